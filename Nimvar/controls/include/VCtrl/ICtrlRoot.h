#pragma once
// The services of the root control that every control reaches through
// Ctrl::RootCtrlInterface without knowing the root's class: modifiers,
// animation, the controls the root remembers, popups, tool tips and drags.

#include "VCtrl/ICtrlToolTipProvider.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VGeometry.h"

#include <cstdint>

class VImage;
class VObject;
class VString;
class VCriticalSection;

namespace VCtrl {

class Ctrl;
class CDragMapper;
class ICtrlDragSource;

class ICtrlRoot
{
public:
    ICtrlRoot();
    virtual ~ICtrlRoot();
    ICtrlRoot(const ICtrlRoot&) = delete;
    ICtrlRoot& operator=(const ICtrlRoot&) = delete;

    // No root sets a message centre: null.
    virtual void* GetCtrlRootMessageCenter();
    virtual VCriticalSection* GetCriticalSection();
    virtual Ctrl* GetCtrl() = 0;
    virtual bool StartDragFromSourceWithObject(ICtrlDragSource* source, VObject* object) = 0;
    virtual CDragMapper* GetDragMapper() = 0;
    virtual bool IsDragging();
    // The keyboard modifiers held now (Shift 1, Ctrl 2, Alt 4, Cmd 8).
    virtual int32_t GetModifiers() = 0;
    virtual Ctrl* DrillDownToChildAtPoint(const SPoint& point, bool any) = 0;
    virtual void SetBackgroundImage(VImage* image) = 0;
    virtual VImage* GetBackgroundImage() = 0;
    virtual SPoint GetRootOffsetInWindow() = 0;
    virtual void SetAnimate(bool animate);
    virtual bool GetAnimate();
    // Forgets the control as hover and highlighted control, and clears it as
    // modal and focus control. Runs for every control leaving the tree.
    virtual bool CleanupChild(Ctrl* control);
    virtual SPoint GetMouseDownPoint(Ctrl* control) = 0;
    // Replaces the popup shown under the root (null only removes it).
    virtual void SetPopupCtrl(Ctrl* control, Ctrl* anchor);
    virtual void SetToolTipText(const VString* text, Ctrl* control,
                                ICtrlToolTipProvider::EToolTipPosition position) = 0;
    virtual void UpdateFocusCtrlToolTip() = 0;
    virtual void EnabledKeyboardSupport(bool enabled) = 0;
    // The animation list retains its controls; a control may be in it twice.
    virtual void RegisterForAnimation(Ctrl* control) = 0;
    virtual void UnRegisterForAnimation(Ctrl* control) = 0;

    Ctrl* GetHighlightedCtrl() const { return m_pHighlightedCtrl; }
    Ctrl* GetHoverCtrl() const { return m_pHoverCtrl; }
    Ctrl* GetPopupCtrl() const { return m_pPopupCtrl; }
    const SColour& GetBackgroundColour() const { return m_backgroundColour; }
    void SetBackgroundColour(const SColour& colour) { m_backgroundColour = colour; }
    const SColour& GetForegroundColour() const { return m_foregroundColour; }
    void SetForegroundColour(const SColour& colour) { m_foregroundColour = colour; }

protected:
    // Retains the new hover control and releases the old one.
    void SetHoverCtrl(Ctrl* control);
    void SetHighlightedCtrl(Ctrl* control) { m_pHighlightedCtrl = control; }

    void* m_pMessageCenter = nullptr;
    bool m_bAnimate = true;
    Ctrl* m_pHighlightedCtrl = nullptr;
    Ctrl* m_pHoverCtrl = nullptr;
    bool m_bHoverIsRoot = false;
    Ctrl* m_pPopupCtrl = nullptr;
    SColour m_backgroundColour{255, 255, 255, 255};
    SColour m_foregroundColour{0, 0, 0, 255};
};

} // namespace VCtrl
