/*
 * Turns vertical mouse drags into changes of a knob's main value or modulation depth, and draws
 * the knob as a stack of images. A press picks the drag mode by zone, moves are measured from an
 * anchor point, and the release ends the drag. Drawing starts with the plain back; when a second
 * value is to be shown, a clipped slice of another back goes over it, then the knob's frames, then
 * a glow.
 */
#include "editor/SmartKnob.h"

#include "editor/EditorUtility.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/GraphicsContext.h"

#include "VFoundation/VString.h"

#include <cmath>

V_DEFINE_CLASS(SmartKnob, VCtrl::CtrlKnob)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(SmartKnob)

using VCtrl::CtrlEvent;

SmartKnob::SmartKnob() : CtrlKnob(nullptr, TheClass())
{
    m_modCursorKind = eModCursorRotary;
}

SmartKnob::~SmartKnob() {}

void SmartKnob::SerializeAsXML(VXMLFile& file)
{
    CtrlKnob::SerializeAsXML(file);
    LoadImages(GetDisplayName());
}

void SmartKnob::LoadImages(const VString& name)
{
    // Unlike the fader, the knob shares no images: a display name "Cutoff" takes them all from
    // "Images/Smart/Knob/Cutoff".
    VString folder("Images/Smart/Knob/");
    folder += name.Buffer();
    EditorUtility::GetImage(m_dialModBack, folder, "DialModBack.png");
    EditorUtility::GetImage(m_dialNoModBack, folder, "DialNoModBack.png");
    EditorUtility::GetImage(m_dialTop, folder, "DialTop.png");
    EditorUtility::GetImage(m_dialModGlow, folder, "DialModGlow.png");
    EditorUtility::GetImage(m_dialMod, folder, "DialMod.png");
}

bool SmartKnob::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    BeginDrag(this, KnobZone(point.m_x, point.m_y, Width(), Height(), modifiers), modifiers);
    return CtrlKnob::OnMouseLButtonDown(point, modifiers);
}

bool SmartKnob::OnMouseMove(const SPoint& point, int modifiers)
{
    if (!IsEnabled())
        return true;
    SetCursorForDragMode(m_dragMode != eDragNone ? m_dragMode
                                                 : KnobZone(point.m_x, point.m_y, Width(), Height(), modifiers));
    // A modifier pressed or let go changes the resolution without a jump.
    if (ReanchorOnModifierChange(modifiers)) {
        // 100 pixels mean 0.5 at normal speed but 0.05 with Shift, so the distance has to start
        // again from zero here.
        m_mouseDownPoint = point;
        m_mouseLastPoint = point;
    }
    const float scale = EditorUtility::IsShiftDown(modifiers) ? kFinePixelsPerRange : kPixelsPerRange;
    // 50 pixels up add 50 / 200 = 0.25, or 0.025 with Shift, whatever the knob's size.
    MoveBy(-static_cast<float>(point.m_y - m_mouseDownPoint.m_y) / scale, true);
    m_mouseLastPoint = point;
    FinishMove(this);
    return true;
}

bool SmartKnob::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    EndDrag(this);
    return CtrlKnob::OnMouseLButtonUp(point, modifiers);
}

bool SmartKnob::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    (void)point;
    return ReportClick(this, CtrlEvent::kMouseLDC, modifiers, false, "OnMouseLButtonDblClick");
}

bool SmartKnob::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    (void)point;
    return ReportClick(this, CtrlEvent::kMouseRBD, modifiers, true, "OnMouseRButtonDown");
}

bool SmartKnob::OnMouseRButtonUp(const SPoint& point, int modifiers)
{
    (void)point;
    return ReportClick(this, CtrlEvent::kMouseRBU, modifiers, true, "OnMouseRButtonUp");
}

float SmartKnob::FloatValue() const
{
    return GetValue(ePrimary);
}

void SmartKnob::Redraw()
{
    Ctrl::Invalidate();
}

float SmartKnob::AngleForValue(float value)
{
    const float kPi = 3.14159265358979f;
    // The angle falls as the value rises: 0 gives 230 degrees, 0.5 gives 90, straight up, and 1
    // gives -50. The value is not limited here, so callers clamp it first.
    return (230.0f - 280.0f * value) * kPi / 180.0f;
}

void SmartKnob::Draw(VCtrl::IGraphicsContext& context)
{
    if (m_dialNoModBack.Get() != nullptr)
        context.DrawImage(m_dialNoModBack.Get(), 0, 0);
    if (m_bDrawSecondary)
        DrawKnobWithModulation(context);
    else
        DrawKnobNoModulation(context);
}

void SmartKnob::DrawKnobNoModulation(VCtrl::IGraphicsContext& context)
{
    DrawFrame(context, m_dialTop.Get(), Width(), Height(), Clamp01(m_fPrimary));
    DrawFrame(context, m_dialMod.Get(), Width(), Height(), Clamp01(m_fModulationPosition));
}

void SmartKnob::DrawKnobWithModulation(VCtrl::IGraphicsContext& context)
{
    const float m = Clamp01(m_fPrimary);
    const float s = Clamp01(m_fSecondary);
    // Ends closer than kEpsilon leave no slice to light, and the glow is dropped with it.
    const bool lit = std::fabs(s - m) >= kEpsilon;
    if (lit) {
        context.SaveState();
        // For m = 0.25 and s = 0.75 the ends lie at 160 and 20 degrees. The last argument follows
        // the order of the two values, because the depth may lie on either side of the main value.
        context.IntersectClipArc(Width() / 2, Height() / 2, Width() / 2, AngleForValue(m), AngleForValue(s), m <= s);
        if (m_dialModBack.Get() != nullptr)
            context.DrawImage(m_dialModBack.Get(), 0, 0);
        // The clip has to go before the frames are drawn, or they would be cut to the slice as
        // well.
        context.RestoreState();
    }
    DrawKnobNoModulation(context);
    if (lit && m_dialModGlow.Get() != nullptr)
        context.DrawImage(m_dialModGlow.Get(), 0, 0);
}
