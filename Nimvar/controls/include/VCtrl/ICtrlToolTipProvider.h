#pragma once
// Tool-tip providers turn a control and its value into the text of its tip.
// A control names its provider by a plain pointer; the shared library
// providers hold no state.

#include "VFoundation/VGeometry.h"
#include "VFoundation/VString.h"

#include <cstdint>

namespace VCtrl {

class Ctrl;

// One question to a provider: which control, and what prompted it (0 mouse
// move, 1 left press, 3 double click or focus refresh, 7 mouse entered,
// 23 wheel).
class CToolTipProviderRequest
{
public:
    // The control is retained for the request's life.
    CToolTipProviderRequest(Ctrl* control, const SPoint& point, int modifiers, int reason);
    virtual ~CToolTipProviderRequest();
    CToolTipProviderRequest(const CToolTipProviderRequest&) = delete;
    CToolTipProviderRequest& operator=(const CToolTipProviderRequest&) = delete;

    Ctrl* GetCtrl() const { return m_pCtrl; }
    int32_t GetModifiers() const { return m_liModifiers; }
    const SPoint& GetPoint() const { return m_point; }
    int32_t GetReason() const { return m_liReason; }

private:
    Ctrl* m_pCtrl;
    int32_t m_liModifiers;
    SPoint m_point;
    int32_t m_liReason;
};

class ICtrlToolTipProvider
{
public:
    // Where the tip stands relative to its anchor rectangle.
    enum EToolTipPosition : int32_t {
        eAboveCentred = 0,
        eAboveFromRight = 1,
        eRightMiddle = 2,
        eBelowRight = 3,
        eBelowCentred = 4,
        eBelowLeft = 5,
        eLeftMiddle = 6,
        eAboveLeftTight = 7,
        // Also hidden at once on a left release.
        eOverLeftMiddle = 8,
    };

    virtual ~ICtrlToolTipProvider() = default;
    // The caller clears the text and the placement first. A placement's x
    // and y move the tip; a non-zero width or height fixes its size.
    virtual void GetToolTipText(const CToolTipProviderRequest& request, VString& text, SRect& placement) = 0;
    virtual EToolTipPosition GetToolTipPosition() const { return eBelowCentred; }
};

} // namespace VCtrl
