/*
 * Draws and drives a handful of small controls for skins. Presses and releases on the button are
 * sent on at once as its pressed state. The clock polls the editor delegate on timer ticks, stores
 * the step and pattern length, and asks for a redraw that turns them into an angle. The label cuts
 * its text afresh on each drawing, the panel hands its drawing to a lower base class, and the
 * panel's style passes its colours and line position through XML.
 */
#include "editor/SmallWidgets.h"

#include "core/IEditorDelegate.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/IGraphicsContext.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <cmath>

V_DEFINE_CLASS(KickButton, VCtrl::CtrlButton)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(KickButton)
V_DEFINE_CLASS(AutoShorteningLabel, VCtrl::CtrlLabel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(AutoShorteningLabel)
V_DEFINE_CLASS(SyncTimer, VCtrl::Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(SyncTimer)
V_DEFINE_CLASS(AutoBorderedPanel, VCtrl::CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(AutoBorderedPanel)
V_DEFINE_CLASS(AutoBorderedPanelStyle, VCtrl::CtrlPanelStyle)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(AutoBorderedPanelStyle)

// ---------------------------------------------------------------------------
// The kick button

KickButton::KickButton(VClass* pClass) : CtrlButton(nullptr, pClass != nullptr ? pClass : TheClass()) {}

KickButton::~KickButton() {}

// Sends the pressed state right away instead of waiting for a completed click; OnMouseLButtonUp
// sends the matching off.
bool KickButton::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    SetPressedAndSend(true, point, modifiers);
    Invalidate();
    return false;
    V_GUARD_END("OnMouseLButtonDown")
}

bool KickButton::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    SetPressedAndSend(false, point, modifiers);
    Invalidate();
    return false;
    V_GUARD_END("OnMouseLButtonUp")
}

// ---------------------------------------------------------------------------
// The shortening label

AutoShorteningLabel::AutoShorteningLabel(VCtrl::CtrlStyle* style, VClass* pClass)
    : CtrlLabel(style, pClass != nullptr ? pClass : TheClass()), m_pShortened(VString::New())
{
}

AutoShorteningLabel::~AutoShorteningLabel()
{
    // The string made in the constructor is reference counted and this label holds a reference, so
    // it is released here and not deleted.
    if (m_pShortened != nullptr)
        m_pShortened->Release();
}

void AutoShorteningLabel::Draw(VCtrl::IGraphicsContext& context)
{
    V_GUARD_BEGIN
    const int width = Width();
    const int height = Height();
    const VCtrl::CtrlLabelStyle* style = GetLabelStyle();
    context.SaveState();
    // The font must be set before the text is cut or measured, because both results depend on it.
    // SaveState and RestoreState keep the change from reaching whatever is drawn next.
    context.SetFont(style != nullptr ? style->GetFont() : GetDefaultFont());
    const SColour colour = GetColour();
    if (HasText())
        context.ReduceStringToFillTextArea(width, GetText(), *m_pShortened, VCtrl::eReduceTruncateEnd);
    else
        *m_pShortened = "<nil>";
    const char* text = m_pShortened->Buffer();
    if (style != nullptr && style->HasFlag(VCtrl::CtrlLabelStyle::kCenteredText)) {
        context.DrawTextCentered(0, 0, width, height, text, colour);
    } else if (style != nullptr && style->HasFlag(VCtrl::CtrlLabelStyle::kRightAlignText)) {
        // Measures the cut text, not the full one, so that its end meets the right edge: in a
        // label 100 wide, text 60 wide starts at x 40.
        SSize extent;
        context.GetTextExtent(*m_pShortened, extent);
        context.DrawText(width - extent.m_width, 0, text, colour);
    } else {
        context.DrawText(0, 0, text, colour, SRect(0, 0, width, height));
    }
    context.RestoreState();
    V_GUARD_END("Draw")
}

// ---------------------------------------------------------------------------
// The sync clock

SyncTimer::SyncTimer(VClass* pClass) : Ctrl(pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    SetTickDivider(1);
    SetPaused(false);
    VCtrl::CStaticTimer::RegisterCallback(this);
    // Set only once registration has returned, so the destructor unregisters nothing that was
    // never registered.
    m_bRegistered = true;
    V_GUARD_END("SyncTimer")
}

SyncTimer::~SyncTimer()
{
    if (m_bRegistered)
        VCtrl::CStaticTimer::UnregisterCallback(this);
}

void SyncTimer::ATC_Tick()
{
    V_GUARD_BEGIN
    if (!IsHierarchyVisible() || m_pDelegate == nullptr)
        return;
    int step = 0;
    int steps = 0;
    m_pDelegate->GetSyncPatternStepInfo(step, steps);
    bool lengthChanged = false;
    // The length is stored before the step is looked at, because the step is tested against the
    // new length. A length below 1, such as the initial 0, leaves the previous one in place.
    if (steps != m_liNumberOfSteps && steps >= 1) {
        m_liNumberOfSteps = steps;
        lengthChanged = true;
    }
    // A step beyond the pattern length is ignored and the hand stays where it was. A new length
    // still needs a redraw on its own, since the same step then gives another angle.
    if (step != m_liStep && step <= m_liNumberOfSteps) {
        m_liStep = step;
        Invalidate();
    } else if (lengthChanged) {
        Invalidate();
    }
    V_GUARD_END("ATC_Tick")
}

float SyncTimer::HandAngle() const
{
    // A one-step pattern has no turn to share out: the disc stays full.
    if (m_liNumberOfSteps <= 1)
        return 90.0f;
    // Dividing by one less than the number of steps makes the last step complete the turn. With 16
    // steps, step 5 gives 90 - 360 * 5 / 15 = -30 degrees and step 15 gives -270.
    return 90.0f - 360.0f * static_cast<float>(m_liStep) / static_cast<float>(m_liNumberOfSteps - 1);
}

void SyncTimer::Draw(VCtrl::IGraphicsContext& context)
{
    V_GUARD_BEGIN
    const int width = Width();
    const int height = Height();
    const float theta = HandAngle();
    const SColour colour(168, 204, 226, 255);
    context.DrawEllipse(0, 0, width, height, colour, VCtrl::eLineSolid, 1.0f);
    context.SaveState();
    // At 90 degrees the arc would start and end at the same angle, so no clip is set and the whole
    // disc is filled. This is the case at step 0 and for a one-step pattern.
    if (std::fabs(90.0f - theta) >= 1e-6f) {
        const float toRadians = static_cast<float>(M_PI) / 180.0f;
        context.IntersectClipArc(width / 2 + 1, height / 2, static_cast<int>(width * 0.5f), 90.0f * toRadians,
                                 theta * toRadians, false);
    }
    // The disc lies 2 pixels inside the outline on each side, so a control 20 wide gets a disc 16
    // wide. The clip ends with RestoreState.
    context.DrawEllipseSolid(2, 2, width - 4, height - 4, colour);
    context.RestoreState();
    V_GUARD_END("Draw")
}

// ---------------------------------------------------------------------------
// The bordered panel and its style

AutoBorderedPanel::AutoBorderedPanel(VClass* pClass) : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass()) {}

AutoBorderedPanel::~AutoBorderedPanel() {}

void AutoBorderedPanel::Draw(VCtrl::IGraphicsContext& context)
{
    // Names Ctrl explicitly to bypass CtrlPanel's own drawing; calling the direct base here would
    // bring the panel's decoration back.
    V_GUARD_BEGIN
    Ctrl::Draw(context, 0, 32767);
    V_GUARD_END("Draw")
}

// These four serve twice: as the starting values of the style's members and as the defaults handed
// to the XML attributes. Changing one therefore changes each skin that leaves that colour out.
const SColour AutoBorderedPanelStyle::kDefaultGradientPeak(248, 248, 248, 255);
const SColour AutoBorderedPanelStyle::kDefaultGradientBase(222, 222, 222, 255);
const SColour AutoBorderedPanelStyle::kDefaultUnderline(212, 212, 212, 255);
const SColour AutoBorderedPanelStyle::kDefaultTitle(49, 49, 49, 255);

AutoBorderedPanelStyle::AutoBorderedPanelStyle(VClass* pClass)
    : CtrlPanelStyle(pClass != nullptr ? pClass : TheClass())
{
}

AutoBorderedPanelStyle::~AutoBorderedPanelStyle() {}

void AutoBorderedPanelStyle::SerializeAsXML(VXMLFile& file)
{
    // The base's attributes go first, then the ones added here. The attribute names are what skins
    // spell out, so renaming one stops existing skins from matching it.
    CtrlPanelStyle::SerializeAsXML(file);
    file.SerializeColourAttribute("GradientPeakColour", m_colGradientPeak, kDefaultGradientPeak);
    file.SerializeColourAttribute("GradientBaseColour", m_colGradientBase, kDefaultGradientBase);
    file.SerializeColourAttribute("UnderlineColour", m_colUnderline, kDefaultUnderline);
    file.SerializeColourAttribute("TitleColour", m_colTitle, kDefaultTitle);
    // Read only when present: a skin without it keeps the default.
    file.SerializeAttribute("LinePos", m_liLinePos);
}
