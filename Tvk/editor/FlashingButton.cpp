/*
 * Animates a coloured highlight over ordinary buttons by changing the alpha of an overlay colour
 * on timer ticks. Starting a flash sets the state and unpauses the timer callback; each tick moves
 * the alpha and invalidates the button, and Draw paints the overlay above the normal face. A
 * pulsing button goes on until it is told to stop, while a single flash pauses its own timer once
 * it has faded.
 */
#include "editor/FlashingButton.h"

#include "editor/Styles.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/GraphicsContext.h"

#include "VFoundation/VMethodGuard.h"

V_DEFINE_CLASS(FlashingButton, VCtrl::CtrlButton)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(FlashingButton)
V_DEFINE_CLASS(AutoHideFlashingButton, FlashingButton)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(AutoHideFlashingButton)
V_DEFINE_CLASS(SingleFlashButton, VCtrl::CtrlButton)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(SingleFlashButton)

namespace {

// The named highlight colour, transparent until a flash lights it.
VObjectRef<VColour> MakeOverlay()
{
    // Each button gets its own colour object, so changing its alpha does not affect the other
    // buttons. The holder adopts the new object's reference.
    VObjectRef<VColour> overlay(new VColour(Styles::GetNamedColour("HighlightedObjectColour")), true);
    overlay->iSetAlpha(0);
    return overlay;
}

// Every flash ticks on each pass, and only while one is in progress.
void JoinTimerPaused(VCtrl::CAutoTimerCallback* client)
{
    client->SetTickDivider(1);
    // Paused before it is registered, so no tick arrives until a flash starts.
    client->SetPaused(true);
    VCtrl::CStaticTimer::RegisterCallback(client);
}

} // namespace

FlashingButton::FlashingButton(VClass* pClass)
    : CtrlButton(nullptr, pClass != nullptr ? pClass : TheClass()), m_overlay(MakeOverlay())
{
    V_GUARD_BEGIN
    JoinTimerPaused(this);
    V_GUARD_END("FlashingButton")
}

FlashingButton::~FlashingButton() {}

void FlashingButton::DoStartFlashing()
{
    V_GUARD_BEGIN
    m_bFlashing = true;
    m_bRising = true;
    m_overlay->iSetAlpha(0);
    Invalidate();
    // Unpaused last, when flag, direction and alpha are already set for the first tick.
    SetPaused(false);
    V_GUARD_END("DoStartFlashing")
}

void FlashingButton::DoStopFlashing()
{
    V_GUARD_BEGIN
    m_bFlashing = false;
    Invalidate();
    SetPaused(true);
    V_GUARD_END("DoStopFlashing")
}

void FlashingButton::ATC_Tick()
{
    V_GUARD_BEGIN
    // A pulse inside a hidden panel waits until it is shown again.
    if (!IsHierarchyVisible())
        return;
    int alpha;
    // Alpha climbs 10, 20 up to 120; the next step would be 130, so it is held at 120 for one more
    // tick while the direction turns. The same happens at 0, which makes a full pulse 26 ticks
    // long.
    if (m_bRising) {
        alpha = m_overlay->iAlpha() + kPulseStep;
        if (alpha > kPulseTop) {
            alpha = kPulseTop;
            m_bRising = false;
        }
    } else {
        alpha = m_overlay->iAlpha() - kPulseStep;
        if (alpha < 0) {
            alpha = 0;
            m_bRising = true;
        }
    }
    m_overlay->iSetAlpha(alpha);
    Invalidate();
    V_GUARD_END("ATC_Tick")
}

void FlashingButton::Draw(VCtrl::IGraphicsContext& context)
{
    V_GUARD_BEGIN
    CtrlButton::Draw(context);
    // The flag decides, not the alpha, because a stopped pulse can leave the alpha above zero. The
    // button is drawn first so that the highlight lies on top.
    if (m_bFlashing)
        context.DrawRoundedRectSolid(0, 0, Width(), Height(), kCornerRadius, *m_overlay);
    V_GUARD_END("Draw")
}

AutoHideFlashingButton::AutoHideFlashingButton() : FlashingButton(TheClass())
{
    // The qualified calls go straight to Ctrl's versions, without virtual dispatch.
    V_GUARD_BEGIN
    Ctrl::SetVisible(false);
    Ctrl::SetEnabled(false);
    V_GUARD_END("AutoHideFlashingButton")
}

AutoHideFlashingButton::~AutoHideFlashingButton() {}

void AutoHideFlashingButton::DoStartFlashing()
{
    V_GUARD_BEGIN
    FlashingButton::DoStartFlashing();
    SetUserEnableState(true);
    Invalidate();
    V_GUARD_END("DoStartFlashing")
}

void AutoHideFlashingButton::DoStopFlashing()
{
    // The pulse is stopped and its timer paused before the button is disabled for the user.
    V_GUARD_BEGIN
    FlashingButton::DoStopFlashing();
    SetUserEnableState(false);
    Invalidate();
    V_GUARD_END("DoStopFlashing")
}

SingleFlashButton::SingleFlashButton(VClass* pClass)
    : CtrlButton(nullptr, pClass != nullptr ? pClass : TheClass()), m_overlay(MakeOverlay())
{
    V_GUARD_BEGIN
    JoinTimerPaused(this);
    V_GUARD_END("SingleFlashButton")
}

SingleFlashButton::~SingleFlashButton() {}

void SingleFlashButton::DoFlash()
{
    V_GUARD_BEGIN
    m_bActive = true;
    // From 190 in steps of 5 the alpha reaches 0 after 38 visible ticks, and the 39th ends the
    // flash.
    m_overlay->iSetAlpha(kFlashStart);
    Invalidate();
    SetPaused(false);
    V_GUARD_END("DoFlash")
}

void SingleFlashButton::ATC_Tick()
{
    V_GUARD_BEGIN
    if (!IsHierarchyVisible())
        return;
    const int alpha = m_overlay->iAlpha() - kFadeStep;
    // The end is the first step below zero. The flag is cleared before the last redraw, which
    // removes the highlight, and the timer then rests until the next DoFlash.
    if (alpha < 0) {
        m_bActive = false;
        Invalidate();
        SetPaused(true);
        m_overlay->iSetAlpha(0);
        return;
    }
    m_overlay->iSetAlpha(alpha);
    Invalidate();
    V_GUARD_END("ATC_Tick")
}

void SingleFlashButton::Draw(VCtrl::IGraphicsContext& context)
{
    V_GUARD_BEGIN
    CtrlButton::Draw(context);
    // Unlike the pulsing button's rounded highlight, this one fills the whole rectangle.
    if (m_bActive)
        context.DrawRectSolid(0, 0, Width(), Height(), *m_overlay);
    V_GUARD_END("Draw")
}
