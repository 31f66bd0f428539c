/*
 * Draws and edits one lane of step levels belonging to a graph engine, in the pattern slot that is
 * current for the current engine. Mouse strokes do not write the pattern: they post values to the
 * synth through DoSendGraphItemChangeMessage, and Draw reads the levels back from the pattern.
 * Until the pattern catches up, m_sent keeps the last posted value for the tool tip, and the timer
 * tick drops it again. A left drag paints, or with Alt lays a straight ramp, and a right drag
 * erases. Both kinds of stroke create their undo step before the first value goes out, and both
 * finish in EndStroke.
 */
#include "pattern_editor/EditorPatternEditorGraph.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/Cursors.h"
#include "editor/EditorUtility.h"
#include "editor/Styles.h"
#include "effects/UndoAllocator.h"
#include "model/EngineState.h"
#include "model/GraphEngine.h"
#include "model/StepPattern.h"
#include "model/Track.h"

#include "application/VMouse.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/IGraphicsContext.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

V_DEFINE_CLASS_NAMED(EditorPatternEditorGraph, EditorPatternEditorTrack, "EditorPatternEditorGraph")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorPatternEditorGraph)

using VCtrl::IGraphicsContext;

namespace {

// A pattern of this length gets no past-length shade in Draw.
constexpr int kLaneFullStepCount = 32;

float LaneClamp01(float value)
{
    return std::min(1.0f, std::max(0.0f, value));
}

// Width and height never below 0.
SRect LaneRect(int x, int y, int width, int height)
{
    return SRect(x, y, std::max(0, width), std::max(0, height));
}

} // namespace

EditorPatternEditorGraph::EditorPatternEditorGraph(int index) : EditorPatternEditorTrack(index, TheClass())
{
    // The timer drives ATC_Tick, so this registration has to be matched by the one removed in the
    // destructor.
    V_GUARD_BEGIN
    VCtrl::CStaticTimer::RegisterCallback(this);
    LoadGraphColours();
    SetToolTipProvider(this);
    V_GUARD_END("EditorPatternEditorGraph")
}

EditorPatternEditorGraph::~EditorPatternEditorGraph()
{
    // Without this the timer would keep a pointer to a destroyed lane.
    VCtrl::CStaticTimer::UnregisterCallback(this);
}

// The colours are looked up by name once and kept, so that Draw does not search for them on each
// repaint.
void EditorPatternEditorGraph::LoadGraphColours()
{
    m_graphColour = Styles::GetNamedColour(VString("GraphColour"));
    m_graphBorderColour = Styles::GetNamedColour(VString("GraphBorderColour"));
    m_playbackColour = Styles::GetNamedColour(VString("PatternPlaybackPositionColour"));
}

// ---------------------------------------------------------------------------
// The model

const StepPattern* EditorPatternEditorGraph::GetGraphPattern()
{
    if (m_pDelegate == nullptr)
        return nullptr;
    return m_pDelegate->GetPatternOfGraphEngine(m_pDelegate->GetCurrentPatternOfCurrentEngineIndex(), m_trackIndex);
}

// A lock on either the pattern or its track 0 is enough. With no delegate or no pattern the lane
// counts as unlocked.
bool EditorPatternEditorGraph::IsLaneLocked()
{
    const StepPattern* pattern = GetGraphPattern();
    if (pattern == nullptr)
        return false;
    const Track* track = pattern->GetTrack(0);
    return pattern->IsObjectLocked() || (track != nullptr && track->IsObjectLocked());
}

// The top edge is 1 and the bottom edge 0: in a lane 100 high, y = 25 gives 0.75. The result is
// not limited here, so y = -10 gives 1.1, and DoSendGraphItemChangeMessage clamps it before it is
// posted. A lane without height gives 0 instead of dividing by zero.
float EditorPatternEditorGraph::ValueAtPoint(const SPoint& point) const
{
    const int h = Height();
    return h > 0 ? 1.0f - static_cast<float>(point.m_y) / static_cast<float>(h) : 0.0f;
}

// Negative steps are dropped, so callers may pass the -1 that stands for no step. The value is
// clamped to 0..1 and addressed by graph engine, current slot and step.
void EditorPatternEditorGraph::DoSendGraphItemChangeMessage(float value, int step)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || step < 0)
        return;
    if (MessagePort* port = m_pDelegate->GetMessagePort()) {
        const int pattern = m_pDelegate->GetCurrentPatternOfCurrentEngineIndex();
        const float clamped = LaneClamp01(value);
        port->PostMessageToSynth(MessageType::e_setGraphState, m_trackIndex, -1, -1, pattern, 0, step,
                                 SValue(clamped));
        // Only the latest post is remembered, with its slot, and it holds the clamped value so
        // that ATC_Tick can compare it with what the pattern ends up holding.
        m_sent = {step, pattern, clamped};
    }
    V_GUARD_END("DoSendGraphItemChangeMessage")
}

// Sets both ends and the steps between them, in either direction, because a fast pointer can skip
// steps between two mouse moves: from 3 to 6 posts 3, 4, 5 and 6. A from of -1 means the stroke
// has no earlier step, so only the step at to is set.
void EditorPatternEditorGraph::SendToSpan(float value, int from, int to)
{
    if (from == -1)
        from = to;
    for (int step = std::min(from, to); step <= std::max(from, to); ++step)
        DoSendGraphItemChangeMessage(value, step);
}

// ---------------------------------------------------------------------------
// Drawing

void EditorPatternEditorGraph::Draw(IGraphicsContext& context)
{
    V_GUARD_BEGIN
    const SRect update = context.GetUpdateRect();
    if (update.m_size.m_width <= 0 || update.m_size.m_height <= 0 || AreaCount() == 0 || m_pDelegate == nullptr)
        return;
    GraphEngine* graph = m_pDelegate->GetGraphEngine(m_trackIndex);
    const StepPattern* pattern = GetGraphPattern();
    const Track* track = pattern != nullptr ? pattern->GetTrack(0) : nullptr;
    if (graph == nullptr || track == nullptr)
        return;
    const int slot = m_pDelegate->GetCurrentPatternOfCurrentEngineIndex();
    // The slot is checked before the cast, since a negative one would turn into a huge unsigned
    // index.
    const float slew = slot >= 0 ? graph->GetSlew(static_cast<unsigned>(slot)) : 0.0f;
    const int n = track->GetNumberOfSteps();
    const int allocated = track->GetNumberOfAllocatedSteps();
    const SRect abs = AbsRect();
    const int h = Height();

    for (int i = 0; i < AreaCount() && i < allocated; ++i) {
        const float a = track->GetStep(i)->GetGraphStatus(Step::e_velocity);
        // Each step's curve heads for the level of the next one, and the last area heads back to
        // step 0.
        const float b = track->GetStep(i + 1 < AreaCount() ? i + 1 : 0)->GetGraphStatus(Step::e_velocity);
        SRect r = Area(i);
        const bool playing = i == m_playingStep;
        // The playing step gets a bar behind it and a smaller graph, so the bar shows around the
        // edges. For an area at x = 100 and 20 wide, the bar starts at 101 and is 18 wide, and the
        // graph ends up at 103 and 13 wide. Without the bar the graph would be at 102 and 15 wide.
        if (playing) {
            context.DrawRectSolid(r.m_origin.m_x + 1, 1, std::max(0, r.m_size.m_width - 4) + 2, h - 1,
                                  m_playbackColour);
            r = LaneRect(r.m_origin.m_x + 2, r.m_origin.m_y + 2, r.m_size.m_width - 4, r.m_size.m_height - 4);
        }
        // The areas are relative to the lane while the update rectangle is compared in window
        // coordinates, so the lane's origin is added for this test only. Drawing goes on with the
        // relative rectangle.
        const SRect inWindow(r.m_origin.m_x + abs.m_origin.m_x, r.m_origin.m_y + abs.m_origin.m_y, r.m_size.m_width,
                             r.m_size.m_height);
        if (!update.RectIntersectsRect(inWindow))
            continue;
        r = playing ? LaneRect(r.m_origin.m_x + 1, r.m_origin.m_y + 3, r.m_size.m_width - 3, r.m_size.m_height - 4)
                    : LaneRect(r.m_origin.m_x + 2, r.m_origin.m_y + 3, r.m_size.m_width - 5, r.m_size.m_height - 4);
        DrawStepGraph(context, r, a, b, slew);
    }

    // Drawn after the graphs so that it lies over the steps past the pattern's end. With 12 steps
    // it runs from the left edge of area 12 to the right end of the areas.
    if (n != kLaneFullStepCount && n >= 0 && n < AreaCount()) {
        const int left = Area(n).m_origin.m_x;
        context.DrawRectSolid(left, 0, AreasRight() - left, h, PastLengthShade());
    }

    // The pointer can be outside the lane during a drag, so the guide line is clipped to the lane,
    // and the saved state is restored to keep that clip from affecting later drawing.
    if (m_bLineMode) {
        context.SaveState();
        context.SetClipRect(0, 0, Width(), h);
        context.DrawLine(m_pressPoint.m_x, m_pressPoint.m_y, m_lastMousePoint.m_x, m_lastMousePoint.m_y,
                         SColour(0, 0, 0, 255), VCtrl::eLineSolid, 1.0f);
        context.RestoreState();
    }
    V_GUARD_END("Draw")
}

// Builds a closed outline, filled first and then stroked, with one point per pixel column. Slew
// blends a flat level a with a curve towards b: at 0 the step is a plain bar, at 1 it is all
// curve. For a = 0.2, b = 0.8 and slew 1 the power is 5, so halfway across p is 0.03125 and the
// height 0.21875.
void EditorPatternEditorGraph::DrawStepGraph(IGraphicsContext& context, const SRect& r, float a, float b, float slew)
{
    V_GUARD_BEGIN
    const float x = static_cast<float>(r.m_origin.m_x);
    const float w = static_cast<float>(r.m_size.m_width);
    const float bottom = static_cast<float>(r.m_origin.m_y + r.m_size.m_height);
    const float height = static_cast<float>(r.m_size.m_height);
    const float lo = std::min(a, b);
    const float d = std::fabs(b - a);
    const float power = 4.0f * slew + 1.0f;
    // The point buffers are members that are cleared and refilled, so their storage is reused from
    // step to step.
    m_xs.clear();
    m_ys.clear();
    auto add = [this](float px, float py) {
        m_xs.push_back(px);
        m_ys.push_back(py);
    };
    add(x + 1.0f, bottom);
    add(x + 1.0f, bottom - height * a);
    // Rising curves change late in the step, falling ones early.
    for (int i = 1; i < r.m_size.m_width; ++i) {
        const float f = static_cast<float>(i) / w;
        // Falling curves run the fraction backwards, so that p goes from 1 down to 0 and the
        // height from a down to b.
        const float t = b > a ? f : 1.0f - f;
        const float p = std::pow(std::max(0.0f, std::min(t, 1.0f)), power);
        const float u = (1.0f - slew) * a + slew * (lo + d * p);
        add(x + static_cast<float>(i), bottom - height * u);
    }
    add(x + w - 1.0f, bottom);
    add(x + 1.0f, bottom);
    const int count = static_cast<int>(m_xs.size());
    context.DrawAAPolyLineFloatSolid(m_xs.data(), m_ys.data(), count, m_graphColour);
    context.DrawAAPolyLineFloat(m_xs.data(), m_ys.data(), count, m_graphBorderColour, VCtrl::eLineSolid, 1.0f);
    V_GUARD_END("DrawStepGraph")
}

// ---------------------------------------------------------------------------
// Cursor, timer and tool tip

void EditorPatternEditorGraph::SetCursorFromTool(int /*modifiers*/)
{
    V_GUARD_BEGIN
    VApplication::VMouse::SetCursor(Cursors::GetCursor(Cursors::Pen));
    V_GUARD_END("SetCursorFromTool")
}

void EditorPatternEditorGraph::ATC_Tick()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    GraphEngine* graph = m_pDelegate->GetGraphEngine(m_trackIndex);
    if (graph == nullptr)
        return;
    // While the transport is stopped the step is -1, which matches no area, so the playback bar
    // disappears.
    const int step = m_pDelegate->IsTransportRunning() ? graph->GetEngineState().GetCurrentStep() : -1;
    // Repaints only when the step changes, not on each tick.
    if (step != m_playingStep) {
        m_playingStep = step;
        Invalidate();
    }
    // Out of a drag, the value sent is forgotten once the pattern holds it or
    // the pointer is over another step.
    if (m_sent.step != -1 && !m_bMouseOperation && !m_bRightPressOnStep) {
        const StepPattern* pattern = GetGraphPattern();
        const Track* track = pattern != nullptr ? pattern->GetTrack(0) : nullptr;
        // The step is checked against the allocated count before GetStep, because the pattern may
        // have changed since the value was posted.
        const bool held = track != nullptr && m_sent.step < track->GetNumberOfAllocatedSteps() &&
                          track->GetStep(m_sent.step)->GetGraphStatus(Step::e_velocity) == m_sent.value;
        if (held || (m_hoverStep != -1 && m_hoverStep != m_sent.step))
            m_sent = SentValue();
    }
    V_GUARD_END("ATC_Tick")
}

void EditorPatternEditorGraph::GetToolTipText(const VCtrl::CToolTipProviderRequest& /*request*/, VString& text,
                                              SRect& placement)
{
    V_GUARD_BEGIN
    const StepPattern* pattern = GetGraphPattern();
    const Track* track = pattern != nullptr ? pattern->GetTrack(0) : nullptr;
    if (m_hoverStep < 0 || track == nullptr || m_hoverStep >= track->GetNumberOfAllocatedSteps()) {
        text = VString("");
        return;
    }
    float value = track->GetStep(m_hoverStep)->GetGraphStatus(Step::e_velocity);
    // The synth takes a value sent during a drag only at its next block: till
    // then the tip shows what was sent.
    if (m_hoverStep == m_sent.step && m_sent.slot == m_pDelegate->GetCurrentPatternOfCurrentEngineIndex())
        value = m_sent.value;
    char buffer[32];
    // Steps are shown from 1 and the percentage is cut, not rounded: index 4 with 0.75 reads "Step
    // 5: 075%".
    std::snprintf(buffer, sizeof buffer, "Step %d: %03d%%", m_hoverStep + 1, static_cast<int>(value * 100.0f));
    text = VString(buffer);
    // The tip is centred under the lane: moved across to the hovered step.
    if (m_hoverStep < AreaCount()) {
        const SRect& area = Area(m_hoverStep);
        // This is the distance from the lane's centre to the step's centre. In a lane 640 wide, an
        // area at 100 and 20 wide gives 110 - 320 = -210.
        placement.m_origin.m_x = area.m_origin.m_x + area.m_size.m_width / 2 - Width() / 2;
    }
    V_GUARD_END("GetToolTipText")
}

// ---------------------------------------------------------------------------
// The mouse

bool EditorPatternEditorGraph::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || !m_pDelegate->IsEnginesPatternPowerEnabled(-2))
        return true;
    m_bMouseOperation = true;
    // The undo step has to exist before the first value is posted, so that it holds the lane as it
    // was before the stroke.
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator()) {
        char description[32];
        std::snprintf(description, sizeof description, "Changed graph %d", m_trackIndex + 1);
        undo->CreateGraphUndo(VString(description), m_trackIndex);
    }
    if (IsLaneLocked())
        return true;
    SetModalCtrl(this);
    m_bLineMode = false;
    // The press point stays put as the fixed end of the Alt guide line, while m_lastMousePoint
    // follows the pointer.
    m_pressPoint = m_lastMousePoint = point;
    const int s = GetIndexOfStepFromPoint(point);
    if (s == -1) {
        SetCursorFromTool(modifiers);
        return true;
    }
    m_bLineMode = EditorUtility::IsAltDown(modifiers);
    // m_downStep is where an Alt ramp starts, and m_lastStep is where the next freehand or erase
    // span starts.
    m_hoverStep = m_downStep = m_lastStep = s;
    m_anchorValue = ValueAtPoint(point);
    DoSendGraphItemChangeMessage(m_anchorValue, s);
    if (m_bLineMode)
        Invalidate();
    SetCursorFromTool(modifiers);
    return true;
    V_GUARD_END("OnMouseLButtonDown")
}

bool EditorPatternEditorGraph::OnMouseMove(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    SetCursorFromTool(modifiers);
    const int under = GetIndexOfStepFromPoint(point);
    m_hoverStep = under;
    // Erasing is tested first, so it wins over painting if both buttons are down.
    if (m_bRightPressOnStep) {
        // m_lastStep is left alone off the steps, so coming back fills the gap: leaving at 5 and
        // returning at 9 clears 5 to 9.
        if (under == -1)
            return true;
        SendToSpan(0.0f, m_lastStep, under);
        m_lastStep = under;
        return true;
    }
    if (!m_bMouseOperation)
        return true;
    // Alt is read again on each move, so the stroke can switch between ramp and freehand while the
    // button is held.
    m_bLineMode = EditorUtility::IsAltDown(modifiers);
    if (m_bLineMode) {
        m_lastMousePoint = point;
        if (under != -1) {
            const float v = ValueAtPoint(point);
            // On the press step itself the pointer moves the ramp's start value. Handling this
            // case apart also keeps span from being 0 in the division below.
            if (under == m_downStep) {
                m_anchorValue = v;
                DoSendGraphItemChangeMessage(v, under);
            } else {
                // A straight line from the press step's value to this one.
                const int direction = under > m_downStep ? 1 : -1;
                const float span = static_cast<float>(under - m_downStep);
                // Both the offset and span are negative for a leftward drag, so the fraction still
                // runs from 0 to 1. From 0.2 at step 2 to 0.8 at step 5 the values are 0.2, 0.4,
                // 0.6 and 0.8.
                for (int step = m_downStep;; step += direction) {
                    DoSendGraphItemChangeMessage(
                        m_anchorValue + (v - m_anchorValue) * static_cast<float>(step - m_downStep) / span, step);
                    if (step == under)
                        break;
                }
            }
        }
        Invalidate();
        return true;
    }
    if (under == -1)
        return true;
    // Dragging above or below the lane holds the value at 1 or 0, and the minimum height of 1
    // avoids a division by zero.
    const float v = 1.0f - LaneClamp01(static_cast<float>(point.m_y) / static_cast<float>(std::max(1, Height())));
    m_anchorValue = v;
    SendToSpan(v, m_lastStep, under);
    m_lastStep = under;
    return true;
    V_GUARD_END("OnMouseMove")
}

// Shared by both button releases. Resetting the steps to -1 keeps the next stroke from joining up
// with this one, and the tool tip stays empty until the pointer moves again.
void EditorPatternEditorGraph::EndStroke()
{
    ReleaseMouse();
    m_downStep = m_lastStep = m_insertFirst = m_insertLast = -1;
    m_hoverStep = -1;
}

bool EditorPatternEditorGraph::OnMouseLButtonUp(const SPoint& /*point*/, int modifiers)
{
    V_GUARD_BEGIN
    EndStroke();
    // With this flag down, ATC_Tick may forget the sent value.
    m_bMouseOperation = false;
    m_pressPoint = SPoint(-1, -1);
    if (m_bLineMode) {
        m_bLineMode = false;
        Invalidate();
    }
    SetCursorFromTool(modifiers);
    return true;
    V_GUARD_END("OnMouseLButtonUp")
}

bool EditorPatternEditorGraph::OnMouseRButtonDown(const SPoint& point, int /*modifiers*/)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return true;
    m_downStep = m_lastStep = m_insertFirst = m_insertLast = -1;
    m_hoverStep = -1;
    m_bRightPressOnStep = true;
    m_pressPoint = m_lastMousePoint = point;
    m_downStep = GetIndexOfStepFromPoint(point);
    // The erase changes the graph engine's pattern, so its undo step keeps
    // that engine, as the left button's does.
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator())
        undo->CreateGraphUndo(VString("Changed patterns' graphs"), m_trackIndex);
    LaunchDeleteTool(point);
    return true;
    V_GUARD_END("OnMouseRButtonDown")
}

void EditorPatternEditorGraph::LaunchDeleteTool(const SPoint& point)
{
    V_GUARD_BEGIN
    if (IsLaneLocked())
        return;
    m_downStep = GetIndexOfStepFromPoint(point);
    SetModalCtrl(this);
    // A press that misses the steps clears the flag, so the moves that follow do not erase.
    m_bRightPressOnStep = m_downStep != -1;
    if (!m_bRightPressOnStep)
        return;
    m_pressPoint = point;
    // A fast drag erases every step from here on, leaving no gaps.
    m_lastStep = m_downStep;
    DoSendGraphItemChangeMessage(0.0f, m_downStep);
    V_GUARD_END("LaunchDeleteTool")
}

bool EditorPatternEditorGraph::OnMouseRButtonUp(const SPoint& /*point*/, int /*modifiers*/)
{
    V_GUARD_BEGIN
    EndStroke();
    m_bRightPressOnStep = false;
    return true;
    V_GUARD_END("OnMouseRButtonUp")
}

bool EditorPatternEditorGraph::OnMouseLButtonDblClick(const SPoint& /*point*/, int /*modifiers*/)
{
    return false;
}
