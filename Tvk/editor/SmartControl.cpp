/*
 * Keeps the values of a knob or fader with a modulation depth and turns mouse drags into changes
 * of them. A press picks a zone, BeginDrag records the mode and the starting values, MoveBy works
 * out new values from those, FinishMove reports them and EndDrag clears the mode. The modulation
 * end is stored as an absolute position, so the depth is always the difference between the two
 * ends. Redraw is left to the concrete control, which also calls these steps in order.
 */
#include "editor/SmartControl.h"

#include "editor/EditorUtility.h"

#include "application/VMouse.h"

#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/GraphicsContext.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cmath>

float SmartControl::Clamp01(float value)
{
    return std::min(1.0f, std::max(0.0f, value));
}

// This affects more than drawing: while it is off, both zone functions answer eDragBoth for the
// whole control, so the depth cannot be dragged alone.
void SmartControl::ShouldDrawSecondary(bool draw)
{
    m_bDrawSecondary = draw;
    Redraw();
}

void SmartControl::SetPolarState(bool polar)
{
    m_bPolarState = polar;
    Redraw();
}

float SmartControl::GetValue(EControlPartID part) const
{
    // The depth is signed: a primary of 0.7 and a secondary of 0.4 give -0.3.
    if (part == eSecondary)
        return m_fSecondary - m_fPrimary;
    return Clamp01(m_fPrimary);
}

void SmartControl::SetSmartValue(EControlPartID part, float value)
{
    // One number cannot set both ends, so the combined part is ignored.
    if (part == ePrimaryAndSecondary)
        return;
    if (part == eSecondary) {
        // The depth is added to the primary of this moment. With a primary of 0.4, a depth of 0.3
        // stores 0.7; moving the primary to 0.5 afterwards leaves 0.7 in place and the depth reads
        // 0.2.
        m_fSecondary = m_fPrimary + value;
        if (std::fabs(value) >= kEpsilon)
            Redraw();
        return;
    }
    const float previous = m_fPrimary;
    m_fPrimary = value;
    // The marker snaps to a new main value.
    SetModulationPosition(value);
    if (std::fabs(value - previous) >= kEpsilon)
        Redraw();
}

void SmartControl::SetModulationPosition(float position)
{
    // Lets the holder feed the marker on every tick without redrawing a control whose marker
    // rests.
    if (std::fabs(position - m_fModulationPosition) < kEpsilon)
        return;
    m_fModulationPosition = Clamp01(position);
    Redraw();
}

float SmartControl::GetFloatValueForToolTip()
{
    switch (m_dragMode) {
    case eDragSecondary:
        // While the depth is dragged the tool tip shows where the modulation ends, not the depth:
        // a primary of 0.4 with a depth of 0.3 shows 0.7.
        return Clamp01(m_fPrimary + GetValue(eSecondary));
    case eDragNone:
    case eDragPrimary:
    case eDragBoth:
        return GetValue(ePrimary);
    }
    return 0.0f;
}

bool SmartControl::CursorTypeForModCursor(EModCursor kind, Cursors::ECursorType& type)
{
    switch (kind) {
    case eModCursorDefault:
    case eModCursorAndRotary:
        type = Cursors::AndModulateRotary;
        return true;
    case eModCursorRotary:
        type = Cursors::ModulateRotary;
        return true;
    case eModCursorUpDown:
        type = Cursors::ModulateUpDown;
        return true;
    case eModCursorAndUpDown:
        type = Cursors::AndModulateUpDown;
        return true;
    }
    // The type is left unwritten here, so callers must test the result before using it, as
    // SetCursor does.
    return false;
}

void SmartControl::SetCursor(EModCursor kind)
{
    Cursors::ECursorType type;
    if (CursorTypeForModCursor(kind, type))
        VApplication::VMouse::SetCursor(Cursors::GetCursor(type));
}

void SmartControl::SetCursorForDragMode(EDragMode mode)
{
    switch (mode) {
    case eDragNone:
    case eDragPrimary:
        SetCursor(eModCursorDefault);
        return;
    case eDragSecondary:
        SetCursor(m_modCursorKind);
        return;
    case eDragBoth:
        // Without a visible depth there is nothing to hint at. Otherwise the combined cursor
        // follows the control's own kind, and kinds other than up-down get the rotary one.
        if (!m_bDrawSecondary)
            SetCursor(eModCursorDefault);
        else if (m_modCursorKind == eModCursorUpDown)
            SetCursor(eModCursorAndUpDown);
        else
            SetCursor(eModCursorAndRotary);
        return;
    }
}

float SmartControl::DetentedMove(float start, float delta, float anchor)
{
    // With start 0.3, anchor 0.5 and detent 0.05, a delta of 0.1 gives 0.4. Deltas from 0.2 to 0.3
    // all give 0.5, and 0.35 gives 0.55, which is 0.1 behind the undetented 0.65.
    const float n = anchor >= start ? start + delta - kDetent : start + delta + kDetent;
    return anchor >= n ? std::min(anchor, n + kDetent) : std::max(anchor, n - kDetent);
}

int SmartControl::PartForDragMode(EDragMode mode)
{
    switch (mode) {
    case eDragPrimary:
        return ePrimary;
    case eDragSecondary:
        return eSecondary;
    case eDragBoth:
        return ePrimaryAndSecondary;
    case eDragNone:
        break;
    }
    return 0;
}

SmartControl::EDragMode SmartControl::KnobZone(int x, int y, int width, int height, int modifiers) const
{
    if (!m_bDrawSecondary)
        return eDragBoth;
    // The distance is taken from the centre: on a knob 50 wide, points 10 or more pixels away edit
    // the depth.
    const float dx = static_cast<float>(x) - static_cast<float>(width) / 2.0f;
    const float dy = static_cast<float>(height) / 2.0f - static_cast<float>(y);
    const float d = std::sqrt(dx * dx + dy * dy);
    // The inner disc, a fifth of the width across, moves the main value.
    if (d >= 0.2f * static_cast<float>(width))
        return eDragSecondary;
    // Alt moves the primary alone, so the modulation end stays put and the depth changes; without
    // it both ends move and the depth is kept.
    return EditorUtility::IsAltDown(modifiers) ? eDragPrimary : eDragBoth;
}

SmartControl::EDragMode SmartControl::FaderZone(int x, int y, int width, int height, int modifiers) const
{
    (void)x;
    (void)width;
    if (!m_bDrawSecondary)
        return eDragBoth;
    // The caps travel h - 19 pixels from 6 below the top.
    const float travel = static_cast<float>(height - 19);
    const float yCap = static_cast<float>(y - 6);
    // Both distances are fractions of the travel. At height 119 the travel is 100, so a primary of
    // 0.4 has its cap at y 66, and a press at y 76 gives dp = 0.1.
    const float dp = (yCap - (1.0f - m_fPrimary) * travel) / travel;
    const float ds = (yCap - (1.0f - m_fSecondary) * travel) / travel;
    const bool depthShown = std::fabs(Clamp01(m_fSecondary) - Clamp01(m_fPrimary)) >= 1e-5f;
    // The depth is picked when its cap is the nearer one or the press is far from the main cap,
    // 17.5 pixels or more in that example. Caps that coincide skip the first test, so a press near
    // them takes the main value.
    if ((depthShown && std::fabs(ds) < std::fabs(dp)) || std::fabs(dp) >= 0.175f)
        return eDragSecondary;
    return EditorUtility::IsAltDown(modifiers) ? eDragPrimary : eDragBoth;
}

void SmartControl::StartDrag()
{
    m_fPrimaryAtDragStart = m_fPrimary;
    m_fSecondaryAtDragStart = m_fSecondary;
}

void SmartControl::MoveBy(float delta, bool withDetent)
{
    // The delta counts from the start of the drag, not from the last move, so repeated calls do
    // not add up.
    switch (m_dragMode) {
    case eDragSecondary:
        m_fSecondary = Clamp01(withDetent ? DetentedMove(m_fSecondaryAtDragStart, delta, m_fPrimary)
                                          : m_fSecondaryAtDragStart + delta);
        break;
    case eDragPrimary:
        m_fPrimary = Clamp01(withDetent ? DetentedMove(m_fPrimaryAtDragStart, delta, m_fSecondary)
                                        : m_fPrimaryAtDragStart + delta);
        break;
    case eDragBoth: {
        const float x = m_fPrimaryAtDragStart + delta;
        // This is a clamp to 0..1: x = 1.3 gives (1.3 + 1 - 0.3) / 2 = 1, and x = -0.2 gives 0.
        const float primary = (std::fabs(x) + 1.0f - std::fabs(x - 1.0f)) / 2.0f;
        // Shifts the secondary by what the primary really moved, which keeps the depth even at the
        // limits. From 0.7 and 0.9, a delta of 0.5 gives 1 and 1.2, so the secondary may leave
        // 0..1.
        m_fSecondary -= m_fPrimary - primary;
        m_fPrimary = primary;
        break;
    }
    case eDragNone:
        break;
    }
}

void SmartControl::ReportPart(VCtrl::Ctrl* source, int32_t eventID, int part, int modifiers)
{
    VCtrl::ICtrlListener* listener = source->GetListener();
    if (listener == nullptr)
        return;
    VCtrl::CtrlEvent* event = VCtrl::CtrlEvent::DefaultCtrlEvent(source, eventID, modifiers);
    event->SetKeyCode(part);
    listener->ControlEvent(event);
}

void SmartControl::DrawFrame(VCtrl::IGraphicsContext& context, VImage* strip, int width, int height, float fraction)
{
    if (strip == nullptr || height <= 0)
        return;
    const int frames = std::max(1, strip->Height() / height);
    // A strip 640 high for a control 64 high has 10 frames; a fraction of 0.5 gives 4.5, cut to
    // frame 4. Fractions outside 0..1 end on the first or last frame.
    const int frame = std::min(frames - 1, std::max(0, static_cast<int>(static_cast<float>(frames - 1) * (1.0f - fraction))));
    context.DrawImage(strip, 0, 0, width, height, 0, frame * height, width, height);
}

void SmartControl::BeginDrag(VCtrl::Ctrl* self, EDragMode zone, int modifiers)
{
    m_dragMode = zone;
    SetCursorForDragMode(zone);
    // The starting values are taken before the listener is told, so values it sets in response do
    // not move the start of the drag.
    StartDrag();
    m_modifiers = modifiers;
    if (zone != eDragNone)
        ReportPart(self, VCtrl::CtrlEvent::kMouseLBD, PartForDragMode(zone), 0);
}

bool SmartControl::ReanchorOnModifierChange(int modifiers)
{
    if (modifiers == m_modifiers)
        return false;
    m_modifiers = modifiers;
    // If a drag took the value from 0.3 to 0.5, the start becomes 0.5. A caller still counting
    // from the old point would apply the 0.2 again and reach 0.7.
    StartDrag();
    return true;
}

void SmartControl::FinishMove(VCtrl::Ctrl* self)
{
    self->Invalidate();
    if (m_dragMode != eDragNone)
        ReportPart(self, VCtrl::CtrlEvent::kCtrlValCh, PartForDragMode(m_dragMode), 0);
}

void SmartControl::EndDrag(VCtrl::Ctrl* self)
{
    // No event is sent from here. With the mode cleared, further MoveBy calls do nothing and the
    // tool tip shows the primary again.
    m_modifiers = 0;
    m_dragMode = eDragNone;
    SetCursorForDragMode(eDragNone);
    self->Invalidate();
}

bool SmartControl::ReportClick(VCtrl::Ctrl* self, int32_t eventID, int modifiers, bool handled, const char* label)
{
    // Unlike the drag reports, which send 0, this passes the real modifiers on. The listener has
    // no say in the result, which the caller chose beforehand.
    V_GUARD_BEGIN
    ReportPart(self, eventID, 0, modifiers);
    V_GUARD_END(label)
    return handled;
}
