#pragma once
// The tool tip a root shows next to a control: a small rounded box with a
// text. A show waits until the mouse rests for a number of idle passes, and
// a shown tip hides itself after a while. All delays count the root's idle
// passes.

#include "VCtrl/Ctrl.h"
#include "VCtrl/ICtrlToolTipProvider.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VObjectRef.h"

namespace VCtrl {

class CtrlRootVstGui;
class GraphicsContext;

class CtrlToolTip : public Ctrl
{
    V_DECLARE_CLASS(CtrlToolTip)
public:
    typedef ICtrlToolTipProvider::EToolTipPosition EToolTipPosition;
    static constexpr int kToolTipHeight = 20;
    static constexpr int kDefaultShowDelay = 50;
    static constexpr int kShownPasses = 150;
    static constexpr int kHideAfterReleasePasses = 100;
    static constexpr int kToolTipCtrlID = -5000;

    CtrlToolTip();
    ~CtrlToolTip() override;
    static Ctrl* New() { return new CtrlToolTip(); }

    // Binds to the root once; the window is not used.
    void Initialise(CtrlRootVstGui* root, void* window);
    void Uninitialise() { m_bInitialised = false; }
    bool IsInitialised() const { return m_bInitialised; }
    // Stores the root only.
    void SetParent(CtrlRootVstGui* root) { m_pRoot = root; }
    // Idle passes the pointer rests before the tip shows.
    void SetShowDelay(int passes) { m_liShowDelay = passes; }
    int GetShowDelay() const { return m_liShowDelay; }
    using Ctrl::SetParent;

    void ShowToolTip(SRect anchor, const VString& text, Ctrl* owner, EToolTipPosition position,
                     const SRect& placement);
    void AppearToolTip(SRect anchor, const VString& text);
    void HideToolTip();
    // Only when the control owns the tip or there is no owner.
    void HideToolTip(Ctrl* control);
    void HideToolTipDelayed();
    // One idle pass of the root.
    void ExtIdle();
    virtual bool OnMouseMoveTT(const SPoint& point, int modifiers);

    using Ctrl::Draw;
    void Draw(IGraphicsContext& context) override;

    bool IsShowing() const { return m_bShowing; }
    bool IsPending() const { return m_bPending; }
    Ctrl* GetOwner() const { return m_pOwner; }
    const SRect& GetTipRect() const { return m_tipRect; }
    const VString& GetTipText() const { return m_text; }

    // Set directly by the code that creates the tip.
    int32_t m_liShowDelay = kDefaultShowDelay;
    SColour m_backgroundColour{255, 255, 0, 200};
    SColour m_borderColour{0, 0, 0, 255};
    SColour m_textColour{0, 0, 0, 255};
    VObjectRef<VFont> m_font;

private:
    VFont* TipFont() const;

    VString m_text;
    bool m_bShowing = false;
    bool m_bInitialised = false;
    SRect m_tipRect;
    bool m_bPending = false;
    int32_t m_liShowCountdown = 0;
    SPoint m_lastMousePoint;
    Ctrl* m_pOwner = nullptr;
    CtrlRootVstGui* m_pRoot = nullptr;
    EToolTipPosition m_position = ICtrlToolTipProvider::eBelowCentred;
    SRect m_placement;
    GraphicsContext* m_pMeasuringContext = nullptr;
    bool m_bHidePending = false;
    int32_t m_liHideCountdown = 0;
};

} // namespace VCtrl
