/*
 * Three tempo controls: a box that edits a BPM number by dragging or typing, a box that derives a
 * tempo from the time between clicks, and a knob that returns to its middle after wheel turns. The
 * first keeps its own tempo and reports changes to its listener, while the second keeps none and
 * sends its result to the synth through a delegate. The tap box and the knob each pair a stop
 * watch with callbacks from the static timer, which is how they notice that the user has stopped.
 */
#include "editor/TempoBoxes.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "editor/EditorUtility.h"
#include "editor/Styles.h"
#include "model/Defines.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/IGraphicsContext.h"

#include "VFoundation/VMethodGuard.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

V_DEFINE_CLASS(TempoBox, VCtrl::Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(TempoBox)
V_DEFINE_CLASS(TapTempoBox, VCtrl::Ctrl)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(TapTempoBox)
V_DEFINE_CLASS(TimedKnob, VCtrl::CtrlKnob)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(TimedKnob)

namespace {

constexpr float kMinTempo = static_cast<float>(Defines::kMinTempo);
constexpr float kMaxTempo = static_cast<float>(Defines::kMaxTempo);
const SColour kTempoTextColour(112, 175, 240, 255);
const SColour kTapBackground(45, 56, 69, 255);

// The same text fills the field editor, so confirming it unchanged rounds the tempo to hundredths.
void FormatTempo(float tempo, char (&text)[32])
{
    std::snprintf(text, sizeof(text), "%0.2f", static_cast<double>(tempo));
}

// The tempo as a share of its range: kMinTempo gives 0, kMaxTempo gives 1 and the tempo midway
// 0.5.
float PositionOf(float tempo)
{
    return (tempo - kMinTempo) / (kMaxTempo - kMinTempo);
}

float Clamped01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Left and top edges inside, right and bottom outside.
bool InZone(const SRect& zone, const SPoint& point)
{
    return point.m_x >= zone.m_origin.m_x && point.m_y >= zone.m_origin.m_y &&
           point.m_x < zone.m_origin.m_x + zone.m_size.m_width && point.m_y < zone.m_origin.m_y + zone.m_size.m_height;
}

} // namespace

// ---------------------------------------------------------------------------
// The BPM box

TempoBox::TempoBox(VClass* pClass) : Ctrl(pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    m_fTempoPosition = PositionOf(m_fTempo);
    Invalidate();
    // The box owns this reference until its destructor releases it, and reuses the one editor for
    // each edit.
    m_pFieldEditor = VCtrl::CtrlTextBox::New();
    m_pFieldEditor->SetStyle(VCtrl::CtrlStyle::FindStyleWithName("FieldEditorStyle"));
    // Made by the box, never written into a saved skin.
    m_pFieldEditor->SetDynamicCtrl(true);
    m_pFieldEditor->SetVisible(false);
    char text[32];
    FormatTempo(m_fTempo, text);
    m_pFieldEditor->SetText(text);
    V_GUARD_END("TempoBox")
}

TempoBox::~TempoBox()
{
    if (m_pFieldEditor != nullptr)
        m_pFieldEditor->Release();
}

float TempoBox::Limited(float tempo)
{
    // Comparisons with NaN are false, so the limits below would let it through unchanged.
    if (std::isnan(tempo))
        return kMinTempo;
    return tempo < kMinTempo ? kMinTempo : (tempo > kMaxTempo ? kMaxTempo : tempo);
}

void TempoBox::UpdateZones()
{
    // Rounded down: a width of 100 gives 33, so the whole zone covers columns 0 to 65 and the
    // fraction zone 66 to 98. Column 99 is in neither and drags the hundredths, since a press only
    // tests the whole zone.
    const int third = Width() / 3;
    m_wholeZone = SRect(0, 0, 2 * third, Height());
    m_fractionZone = SRect(2 * third, 0, third, Height());
}

bool TempoBox::Init(int id, const SRect& rect, VCtrl::Ctrl* parent, VCtrl::ICtrlListener* listener)
{
    V_GUARD_BEGIN
    const bool result = Ctrl::Init(id, rect, parent, listener);
    // Needs the size that the base has just taken from the rectangle.
    UpdateZones();
    // The box is both parent and listener, which brings the editor's events to ControlEvent.
    m_pFieldEditor->Init(0, SRect(0, 0, Width(), Height()), this, this);
    m_pFieldEditor->SetVisible(false);
    return result;
    V_GUARD_END("Init")
}

// Sends no event, so a listener can set the tempo without hearing its own change back. The
// position follows the tempo, so that the next drag of the whole part starts from it.
void TempoBox::SetTempo(float tempo)
{
    V_GUARD_BEGIN
    m_fTempo = Limited(tempo);
    m_fTempoPosition = PositionOf(m_fTempo);
    Invalidate();
    V_GUARD_END("SetTempo")
}

void TempoBox::SendValueChanged(int modifiers)
{
    if (m_pListener != nullptr)
        m_pListener->ControlEvent(VCtrl::CtrlEvent::DefaultCtrlEvent(this, VCtrl::CtrlEvent::kCtrlValCh, modifiers));
}

bool TempoBox::OnMouseLButtonDown(const SPoint& point, int /*modifiers*/)
{
    V_GUARD_BEGIN
    m_bDragging = true;
    m_lastPoint = point;
    SetModalCtrl(this);
    // Decided once at the press: a drag that crosses into the other zone goes on changing the same
    // part.
    m_bDragInWholeZone = InZone(m_wholeZone, point);
    return true;
    V_GUARD_END("OnMouseLButtonDown")
}

bool TempoBox::OnMouseMove(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    if (!m_bDragging)
        return false;
    // Measured from the last move, so pressing Shift midway changes the speed of later steps only
    // and needs no new anchor.
    const float dy = static_cast<float>(point.m_y - m_lastPoint.m_y);
    const bool fine = EditorUtility::IsShiftDown(modifiers);
    const float old = m_fTempo;
    if (m_bDragInWholeZone) {
        m_fTempoPosition = Clamped01(m_fTempoPosition + dy * (fine ? kWholeStepFine : kWholeStep));
        // The position keeps what the rounding drops, so slow moves still add up. From 120.25, a
        // position worth 121.7 gives 121 + 0.25 = 121.25.
        m_fTempo = std::floor((kMaxTempo - kMinTempo) * m_fTempoPosition + kMinTempo) + (old - std::floor(old));
    } else {
        m_fFractionPosition = Clamped01(m_fFractionPosition + dy * (fine ? kFractionStepFine : kFractionStep));
        // The factor keeps the top of the drag below the next whole number: at 120, position 0.5
        // gives 120.495 and 1 gives 120.99.
        m_fTempo = std::floor(old) + 0.99f * m_fFractionPosition;
    }
    m_lastPoint = point;
    // The kept hundredths must not carry the tempo past the range.
    m_fTempo = Limited(m_fTempo);
    SendValueChanged(modifiers);
    Invalidate();
    return true;
    V_GUARD_END("OnMouseMove")
}

bool TempoBox::OnMouseLButtonUp(const SPoint& /*point*/, int modifiers)
{
    V_GUARD_BEGIN
    m_bDragging = false;
    SetModalCtrl(nullptr);
    // The release that ends a double click arrives with the editor open, when the new tempo is
    // still being typed.
    if (!m_pFieldEditor->IsVisible())
        SendValueChanged(modifiers);
    return true;
    V_GUARD_END("OnMouseLButtonUp")
}

bool TempoBox::OnMouseLButtonDblClick(const SPoint& /*point*/, int /*modifiers*/)
{
    V_GUARD_BEGIN
    m_bDragging = false;
    // Repeated at each opening so that the editor takes the box's present size.
    m_pFieldEditor->Init(0, SRect(0, 0, Width(), Height()), this, this);
    m_pFieldEditor->SetVisible(true);
    char text[32];
    FormatTempo(m_fTempo, text);
    m_pFieldEditor->SetText(text);
    m_pFieldEditor->StartEdit();
    return true;
    V_GUARD_END("OnMouseLButtonDblClick")
}

void TempoBox::HideFieldEditor()
{
    m_pFieldEditor->SetVisible(false);
    Invalidate();
}

void TempoBox::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr)
        return;
    switch (event->GetEventID()) {
    case VCtrl::CtrlEvent::kCtrlValCh: {
        // Text that is not a number reads as 0, which the limit makes the minimum.
        const int modifiers = event->GetModifiers();
        SetTempo(static_cast<float>(std::atof(m_pFieldEditor->GetText().Buffer())));
        // Sent after the tempo is set, so a listener that reads the box gets the limited value,
        // not the typed one.
        SendValueChanged(modifiers);
        HideFieldEditor();
        break;
    }
    // Losing the focus discards the typed text and leaves the tempo as it was.
    case VCtrl::CtrlEvent::kLostFocus: HideFieldEditor(); break;
    default: break;
    }
    V_GUARD_END("ControlEvent")
}

void TempoBox::Draw(VCtrl::IGraphicsContext& context)
{
    V_GUARD_BEGIN
    context.SaveState();
    context.SetFont(Styles::ms_defaultFontBold);
    char text[32];
    FormatTempo(m_fTempo, text);
    context.DrawTextCentered(0, 0, Width(), Height(), text, kTempoTextColour);
    context.RestoreState();
    V_GUARD_END("Draw")
}

// ---------------------------------------------------------------------------
// The tap box

TapTempoBox::TapTempoBox(VClass* pClass)
    : Ctrl(pClass != nullptr ? pClass : TheClass()), m_watch(new EditorStopWatch())
{
    V_GUARD_BEGIN
    SetTickDivider(1);
    VCtrl::CStaticTimer::RegisterCallback(this);
    // Set after the registration, so the destructor takes back only one that was made; a callback
    // left behind would reach a destroyed object.
    m_bRegistered = true;
    V_GUARD_END("TapTempoBox")
}

TapTempoBox::~TapTempoBox()
{
    if (m_bRegistered)
        VCtrl::CStaticTimer::UnregisterCallback(this);
}

void TapTempoBox::Tap()
{
    // Read before the restart, which begins the next interval.
    const double interval = m_watch->GetElapsedTime();
    m_watch->StartTimer();
    m_bPressed = true;
    Invalidate();
    // Without a measured interval this click only starts the timing; returning here also keeps the
    // division below from a zero.
    if (interval <= 0.0)
        return;
    SetPaused(false);
    if (m_pDelegate == nullptr)
        return;
    // Only the last interval counts.
    const double bpm = 60.0 / interval;
    // Half a second gives 60 / 0.5 = 120. A result at or beyond either limit sends nothing, yet
    // the click still starts the next interval.
    if (bpm > kLowestBpm && bpm < kHighestBpm) {
        SValue tempo;
        tempo.SetValueToDouble(bpm);
        m_pDelegate->SendMessageToSynth(MessageType::e_setTempo, -1, -1, -1, -1, -1, -1, tempo, SValue(0), SValue(0));
    }
}

bool TapTempoBox::OnMouseLButtonDown(const SPoint& /*point*/, int /*modifiers*/)
{
    V_GUARD_BEGIN
    Tap();
    return true;
    V_GUARD_END("OnMouseLButtonDown")
}

bool TapTempoBox::OnMouseLButtonDblClick(const SPoint& /*point*/, int /*modifiers*/)
{
    // The second of two quick presses arrives as a double click instead of a press, so without
    // this fast tapping would lose taps.
    V_GUARD_BEGIN
    Tap();
    return true;
    V_GUARD_END("OnMouseLButtonDblClick")
}

bool TapTempoBox::OnMouseLButtonUp(const SPoint& /*point*/, int /*modifiers*/)
{
    V_GUARD_BEGIN
    m_bPressed = false;
    Invalidate();
    return true;
    V_GUARD_END("OnMouseLButtonUp")
}

void TapTempoBox::ATC_Tick()
{
    V_GUARD_BEGIN
    if (m_watch->IsRunning() && m_watch->GetElapsedTime() > kIdleSeconds) {
        // Ends the series after kIdleSeconds without a tap. The control then stays paused until a
        // tap with a measured interval wakes it.
        m_watch->StopTimer();
        SetPaused(true);
    }
    V_GUARD_END("ATC_Tick")
}

void TapTempoBox::Draw(VCtrl::IGraphicsContext& context)
{
    V_GUARD_BEGIN
    context.SaveState();
    context.SetFont(Styles::ms_defaultFontBold);
    SColour background = kTapBackground;
    SColour text = kTempoTextColour;
    // Pressed, the word is black on the filled box; otherwise the fill is fully transparent and
    // just the coloured word shows.
    if (m_bPressed)
        text = SColour(0, 0, 0, 255);
    else
        background.iSetAlpha(0);
    context.DrawRectSolid(0, 0, Width(), Height(), background);
    context.DrawTextCentered(0, 0, Width(), Height(), "Tap", text);
    context.RestoreState();
    V_GUARD_END("Draw")
}

// ---------------------------------------------------------------------------
// The timed knob

TimedKnob::TimedKnob(VClass* pClass)
    : CtrlKnob(nullptr, pClass != nullptr ? pClass : TheClass()), m_watch(new EditorStopWatch())
{
    V_GUARD_BEGIN
    SetTickDivider(1);
    VCtrl::CStaticTimer::RegisterCallback(this);
    m_bRegistered = true;
    V_GUARD_END("TimedKnob")
}

TimedKnob::~TimedKnob()
{
    if (m_bRegistered)
        VCtrl::CStaticTimer::UnregisterCallback(this);
}

bool TimedKnob::OnMouseWheel(const SPoint& point, float delta, int modifiers)
{
    V_GUARD_BEGIN
    if (!IsFocused()) {
        // A knob without focus leaves the wheel to its parent, so scrolling across it does not
        // change its value. With no parent the event counts as not handled.
        VCtrl::Ctrl* parent = GetParent();
        return parent != nullptr ? parent->OnMouseWheel(point, delta, modifiers) : false;
    }
    m_bArmed = true;
    // Each wheel step starts the wait again, so the knob returns kSpringBackSeconds after the last
    // step, not the first.
    m_watch->StartTimer();
    return CtrlKnob::OnMouseWheel(point, delta, modifiers);
    V_GUARD_END("OnMouseWheel")
}

void TimedKnob::ATC_Tick()
{
    V_GUARD_BEGIN
    if (m_bArmed && m_watch->IsRunning() && m_watch->GetElapsedTime() > kSpringBackSeconds) {
        SetValue(0.5f);
        Invalidate();
        // Disarmed so that the return happens once per run of wheel steps; otherwise later ticks
        // could force the middle value again.
        m_bArmed = false;
        m_watch->StopTimer();
    }
    V_GUARD_END("ATC_Tick")
}
