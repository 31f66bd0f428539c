// The mouse tools of a pattern row: the brush of the left button, the eraser
// of the right one, selection presses that hand a drag to the page, value
// painting by vertical movement (with fades under Alt), template stamping
// by right clicks during a stroke, the length arrow, cursors and the wheel.
// The row never writes the model: each change is a message to the synth,
// recorded beforehand as an undo step.

#include "pattern_editor/EditorPatternEditorTrack.h"

#include "core/IEditorDelegate.h"
#include "editor/Cursors.h"
#include "editor/EditorUtility.h"
#include "effects/UndoAllocator.h"
#include "model/EngineState.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/InsertablePatterns.h"

#include "application/VMouse.h"

#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlToolTip.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VString.h"

#include <algorithm>
#include <chrono>
#include <thread>

using VApplication::VMouse;
using VApplication::VMouseCursor;

namespace {

// The longest pattern the length arrow can set. MoveLengthArrow caps the step count here and also
// uses it when the pointer is over no step and not left of the row.
constexpr int kMaxStepCount = 32;
// Command ids sent to the listener. The brush value travels in its own event; the three selection
// ids go out on m_dragCommand, with the details in the shared drag info. A drag is one start, any
// number of moves and one end, unless CancelDragInProgress drops it without an end.
constexpr int kCmdBrushValue = 1;
constexpr int kCmdSelectionStart = 5;
constexpr int kCmdSelectionMove = 6;
constexpr int kCmdSelectionEnd = 7;
// Vertical painting: value per pixel moved up; fades reach 0 this many row
// heights away from the row.
constexpr float kPaintPerPixel = 0.005f;
constexpr int kFadeRowHeights = 6;

// The page copies the selection from the model when a drag starts, so the
// audio thread must have applied the selection messages by then.
void WaitForSelection()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Shared by all rows. It is never null, since the setter replaces null with the default, so
// DoSelectionDown calls it unchecked.
EditorPatternEditorTrack::SelectionWait s_selectionWait = &WaitForSelection;

float ToolClamp01(float value)
{
    return std::min(1.0f, std::max(0.0f, value));
}

// The right and bottom edges lie outside, so two rectangles that touch never both claim a point,
// and an empty rectangle contains none.
bool ToolContains(const SRect& r, const SPoint& p)
{
    return r.m_origin.m_x <= p.m_x && p.m_x < r.m_origin.m_x + r.m_size.m_width && r.m_origin.m_y <= p.m_y &&
           p.m_y < r.m_origin.m_y + r.m_size.m_height;
}

void ShowToolCursor(Cursors::ECursorType type)
{
    VMouse::SetCursor(Cursors::GetCursor(type));
}

void ShowSystemCursor(int32_t type)
{
    VMouse::SetCursor(VMouseCursor::SystemCursor(type));
}

} // namespace

// Returns the previous function so that a test can put it back; null restores the default wait.
EditorPatternEditorTrack::SelectionWait EditorPatternEditorTrack::SetSelectionWaitForTesting(SelectionWait wait)
{
    SelectionWait previous = s_selectionWait;
    s_selectionWait = wait != nullptr ? wait : &WaitForSelection;
    return previous;
}

// ---------------------------------------------------------------------------
// Helpers

const Step* EditorPatternEditorTrack::StepOfRow(int step)
{
    const Track* track = GetCurrentTrack();
    return track != nullptr ? track->GetStep(step) : nullptr;
}

// In a row 20 high, y 2 to 16 lies on a step, while 0, 1 and 17 to 19 are empty grid. Steps at or
// past the pattern's length count as empty at any height.
bool EditorPatternEditorTrack::IsOnEmptyGrid(const SPoint& point, int step)
{
    if (step == -1 || step >= PatternStepCount())
        return true;
    // Rows too thin to show a gap between their steps have none.
    if (Height() <= kThinRowHeight)
        return false;
    // The rows of steps as drawn leave two pixels above and three below.
    return point.m_y < 2 || point.m_y > Height() - 4;
}

// Must run before the first message of a stroke, so that the undo step is created ahead of the
// changes. The press handlers call it once, which makes a whole sweep a single undo step.
void EditorPatternEditorTrack::RecordChangedPattern()
{
    if (m_pDelegate == nullptr)
        return;
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator())
        undo->CreateSinglePatternUndo(VString("Changed pattern"), m_pDelegate->GetCurrentEngineIndex(),
                                      m_pDelegate->GetCurrentPatternOfCurrentEngineIndex(), false);
}

// Gives the mouse back only if this row holds it, so another control's hold is left alone.
void EditorPatternEditorTrack::ReleaseMouse()
{
    if (ModalCtrl() == this)
        SetModalCtrl(nullptr);
}

// Leaves the selection drag flag to the callers, which need it afterwards to send the end command.
// The template index and the running velocity are not cleared here either: DoBrushDown and the
// next left press on a step reset them.
void EditorPatternEditorTrack::ResetStroke()
{
    m_bMouseOperation = false;
    m_bTemplateInserted = false;
    m_downStep = -1;
    m_lastStep = -1;
    m_insertFirst = -1;
    m_insertLast = -1;
    m_pressPoint = SPoint(-1, -1);
}

void EditorPatternEditorTrack::SendDragCommand(int id, const SPoint& point, int modifiers, int step, int anchor,
                                               bool pressOrRelease)
{
    EditorPatternEditor::PatternEditorDragInfo* info = GetDragInfo();
    if (m_pCommandListener == nullptr || info == nullptr)
        return;
    // The event itself carries just the id, so the drag info must be complete before CommandEvent.
    // The copy flag is read from Alt on each send, so pressing or releasing Alt during a drag
    // takes effect with the next command.
    info->modifiers = modifiers;
    info->mouseX = point.m_x;
    info->mouseY = point.m_y;
    info->currentStep = step;
    info->anchorStep = anchor;
    info->isStart = pressOrRelease;
    info->copy = EditorUtility::IsAltDown(modifiers);
    m_dragCommand.SetCmdID(id);
    m_pCommandListener->CommandEvent(&m_dragCommand);
}

// ---------------------------------------------------------------------------
// Cursors

void EditorPatternEditorTrack::SetCursorFromTool(int modifiers)
{
    // Either selection modifier chooses the selection cursor. The lock is not looked at here; the
    // mouse move variant below does that and lets the lock win over the modifiers.
    V_GUARD_BEGIN
    const bool select = EditorUtility::IsNonContiguousSelectDown(modifiers) || EditorUtility::IsShiftDown(modifiers);
    ShowToolCursor(select ? Cursors::Selection : Cursors::Multi);
    V_GUARD_END("SetCursorFromTool")
}

void EditorPatternEditorTrack::SetCursorFromToolOnMouseMove(const SPoint& /*point*/, int modifiers)
{
    V_GUARD_BEGIN
    if (IsTrackLocked())
        ShowToolCursor(Cursors::NotAllowed);
    else
        ShowToolCursor(EditorUtility::IsShiftDown(modifiers) ? Cursors::Selection : Cursors::Multi);
    V_GUARD_END("SetCursorFromToolOnMouseMove")
}

// ---------------------------------------------------------------------------
// Buttons and moves

bool EditorPatternEditorTrack::OnMouseLButtonDown(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    if (AreaCount() == 0)
        return false;
    // A locked row swallows the press: returning true keeps it from being treated as unhandled,
    // and neither the arrow nor the tools see it.
    if (IsTrackLocked())
        return true;
    // Tested before the grid, because the arrow marks the pattern's length and the steps from
    // there on would otherwise count as empty grid.
    if (ToolContains(m_positionArrowRect, point)) {
        StartLengthArrowDrag();
        return true;
    }
    m_bArrowDragged = false;
    const int s = GetIndexOfStepFromPoint(point);
    m_bTemplateInserted = false;
    // A negative value tells DoSetVelocityNoFade to start this stroke from the brush value.
    m_velocityDragValue = -1.0f;
    if (IsOnEmptyGrid(point, s)) {
        // Not handled: the grid under the rows starts a rubber band.
        m_downStep = m_lastStep = -1;
        m_bMouseOperation = false;
        return false;
    }
    m_downStep = m_lastStep = s;
    m_bMouseOperation = true;
    m_pressPoint = m_lastMousePoint = point;
    // Holding the mouse keeps moves outside the row coming here, which the fades above and below
    // the row depend on.
    SetModalCtrl(this);
    // A Shift press changes the selection and not the steps, so it records no pattern change. For
    // the others this has to come before DoMultiDown sends messages.
    if (!EditorUtility::IsShiftDown(modifiers))
        RecordChangedPattern();
    SetCursorFromToolOnMouseMove(point, modifiers);
    return DoMultiDown(point, modifiers, true);
    V_GUARD_END("OnMouseLButtonDown")
}

// Chooses the tool in a fixed order: Shift selects with either button, the right button erases, a
// left press on a selected step that is on picks up the selection, and any other left press
// paints. The result tells the caller's caller whether the press was handled.
bool EditorPatternEditorTrack::DoMultiDown(const SPoint& point, int modifiers, bool leftButton)
{
    if (EditorUtility::IsShiftDown(modifiers))
        return DoSelectionDown(point, modifiers);
    if (!leftButton)
        return DoDeleteDown(point, modifiers);
    const Step* step = StepOfRow(GetIndexOfStepFromPoint(point));
    if (step == nullptr)
        return false;
    if (step->IsStepOn() && step->IsSelectedInEditor())
        return DoSelectionDown(point, modifiers);
    // Painting drops the existing selection first. The pattern is the one current in this row's
    // engine; without an engine state it falls back to the current engine's pattern.
    const EngineState* state = m_pDelegate->GetEngineState(m_trackIndex);
    const int pattern = state != nullptr ? state->GetCurrentPattern() : m_pDelegate->GetCurrentPatternOfCurrentEngineIndex();
    m_pDelegate->SendMessageToSynth(MessageType::e_clearPatternSelections, m_trackIndex, -1, -1, pattern, -1, -1,
                                    SValue(0), SValue(0), SValue(0));
    DoBrushDown(point, modifiers);
    return true;
}

bool EditorPatternEditorTrack::DoSelectionDown(const SPoint& point, int modifiers)
{
    const int s = GetIndexOfStepFromPoint(point);
    const Step* step = StepOfRow(s);
    if (step == nullptr)
        return false;
    // A step that is off cannot be selected. The stroke that the press handler already began is
    // undone, mouse included, and false hands the press on as unhandled.
    if (!step->IsStepOn()) {
        ReleaseMouse();
        m_bMouseOperation = false;
        m_downStep = -1;
        return false;
    }
    const int pattern = m_pDelegate->GetCurrentPatternOfCurrentEngineIndex();
    const bool selected = step->IsSelectedInEditor();
    if (EditorUtility::IsNonContiguousSelectDown(modifiers)) {
        m_pDelegate->SendMessageToSynth(MessageType::e_setStepSelectionState, m_trackIndex, -1, -1, pattern, 0, s,
                                        SValue(!selected), SValue(0), SValue(0));
    } else {
        // Pressing a step that is already selected keeps the others selected, so the whole group
        // can be dragged. Pressing an unselected one replaces the selection with that step.
        if (!selected)
            m_pDelegate->SendMessageToSynth(MessageType::e_clearPatternSelections, m_trackIndex, -1, -1, pattern, -1,
                                            -1, SValue(0), SValue(0), SValue(0));
        m_pDelegate->SendMessageToSynth(MessageType::e_setStepSelectionState, m_trackIndex, -1, -1, pattern, 0, s,
                                        SValue(true), SValue(0), SValue(0));
    }
    // Has to stay between the selection messages and the start command; sent earlier, the command
    // could make the page copy the old selection.
    s_selectionWait();
    if (m_pCommandListener != nullptr) {
        SendDragCommand(kCmdSelectionStart, point, modifiers, s, m_downStep, true);
        // From here DoMultiMove sends moves to DoSelectionMove, and the button's release sends the
        // end command.
        m_bSelectionDrag = true;
    }
    Invalidate();
    return true;
}

void EditorPatternEditorTrack::DoSelectionMove(const SPoint& point, int modifiers)
{
    ShowToolCursor(EditorUtility::IsAltDown(modifiers) ? Cursors::DragCopy : Cursors::Drag);
    // The current step is -1 while the pointer is off the steps. The anchor stays the pressed
    // step, because the brush, which moves m_downStep, does not run during a selection drag.
    SendDragCommand(kCmdSelectionMove, point, modifiers, GetIndexOfStepFromPoint(point), m_downStep, false);
}

void EditorPatternEditorTrack::DoBrushDown(const SPoint& /*point*/, int /*modifiers*/)
{
    m_insertFirst = m_insertLast = m_downStep;
    // With -1 the first right click of this stroke stamps template 0.
    m_templateIndex = -1;
    // A step that is already on gets no message, so a plain click leaves its velocity as it was.
    if (!GetStepStateFromIndex(m_downStep))
        DoSendNoteOnMessage(m_downStep, m_velocityValue, 1.0f, false, -1);
}

void EditorPatternEditorTrack::DoBrushMove(const SPoint& point, int modifiers)
{
    // Once a template is stamped, further movement must not paint over it; ResetStroke lifts this
    // at the release.
    if (m_bTemplateInserted)
        return;
    bool mono = false;
    int rowUnder = -1;
    const StepPattern* current = m_pDelegate->GetCurrentPatternOfEngineUI(m_pDelegate->GetCurrentEngineIndex());
    if (current != nullptr && current->IsMonoModeActive()) {
        mono = true;
        if (VCtrl::Ctrl* parent = GetParent()) {
            // The point is relative to this row, so the row's origin is added to get the parent's
            // coordinates. With this row at y 40, a point at y 25 becomes 65, which finds the row
            // below if rows are 20 high.
            VCtrl::Ctrl* child = parent->ChildAtRelativePoint(point + GetRect().m_origin);
            if (child != nullptr && child->IsKindOfClass(EditorPatternEditorTrack::TheClass()))
                rowUnder = static_cast<EditorPatternEditorTrack*>(child)->m_trackIndex;
        }
    }
    const int s = GetIndexOfStepFromPoint(point);
    if (s == -1)
        return;
    // The covered span only grows. Pressing step 4, sweeping to 7 and returning to 5 leaves it at
    // 4 to 7, and all four steps keep following the value painting.
    if (s > m_insertLast)
        m_insertLast = s;
    else if (s < m_insertFirst)
        m_insertFirst = s;
    // A fast move leaves no gaps: the whole span from the last step painted.
    if (!(mono && s == m_downStep && rowUnder == m_trackIndex)) {
        // With the last painted step 3 and the pointer on 6, steps 3 to 6 are sent, 3 included. In
        // mono mode the block is skipped while the pointer stays on the same step of this same
        // row.
        const int lo = std::max(0, std::min(s, m_downStep));
        const int hi = std::min(AreaCount() - 1, std::max(s, m_downStep));
        for (int step = lo; step <= hi; ++step)
            DoSendNoteOnMessage(step, m_velocityValue, 1.0f, false, rowUnder);
    }
    m_downStep = s;
    m_pressPoint = point;
    // Mono strokes keep the brush value. A fade needs at least two covered steps, since
    // DoSetVelocity divides by the distance between the first and the last.
    if (!mono)
        DoSetVelocity(point, s, m_insertFirst, m_insertLast,
                      EditorUtility::IsAltDown(modifiers) && m_insertFirst != m_insertLast);
}

// With fade set, the pointer's height chooses the shape: above the row a rise, on the step's own
// area a flat value, below the row a fall. A fade requires first and last to differ.
void EditorPatternEditorTrack::DoSetVelocity(const SPoint& point, int step, int first, int last, bool fade)
{
    if (first == -1 || last == -1 || step < 0 ||
        m_pDelegate->GetStepOfTrack(static_cast<unsigned>(step), static_cast<unsigned>(m_trackIndex)) == nullptr)
        return;
    if (!fade) {
        DoSetVelocityNoFade(point, step, first, last);
        return;
    }
    const int lo = std::min(first, last);
    const int hi = std::max(first, last);
    const SRect& a = Area(step);
    const int top = a.m_origin.m_y;
    const int h = a.m_size.m_height;
    const float reach = static_cast<float>(kFadeRowHeights * h);
    if (point.m_y < top) {
        // Above the row: a fade in from start up to the brush value.
        const float start = 1.0f - ToolClamp01(static_cast<float>(top - point.m_y) / reach);
        // With a row height of 20 the reach is 120 pixels, so 60 pixels above the row gives a
        // start of 0.5. For brush value 1 over steps 4 to 8 the increment is 0.125: 0.5, 0.625,
        // 0.75, 0.875, 1.
        const float inc = (m_velocityValue - start) / static_cast<float>(hi - lo);
        for (int i = 0; i <= hi - lo; ++i)
            DoSendVelocitySetMessage(lo + i, start + static_cast<float>(i) * inc);
    } else if (point.m_y < top + h && a.m_origin.m_x <= point.m_x && point.m_x < a.m_origin.m_x + a.m_size.m_width) {
        DoSetVelocityNoFade(point, step, first, last);
    } else if (point.m_y > top + h) {
        // Below the row: a fade out from the brush value down to end.
        const float end = 1.0f - ToolClamp01(static_cast<float>(point.m_y - (top + h)) / reach);
        // The mirror case: 120 or more pixels below a row 20 high gives an end of 0, so brush
        // value 1 over five steps falls as 1, 0.75, 0.5, 0.25, 0.
        const float dec = (m_velocityValue - end) / static_cast<float>(hi - lo);
        for (int i = 0; i <= hi - lo; ++i)
            DoSendVelocitySetMessage(lo + i, m_velocityValue - static_cast<float>(i) * dec);
    }
}

void EditorPatternEditorTrack::DoSetVelocityNoFade(const SPoint& point, int /*step*/, int first, int last)
{
    const int lo = std::min(first, last);
    const int hi = std::max(first, last);
    if (m_velocityDragValue < 0.0f)
        m_velocityDragValue = m_velocityValue;
    // Works on the distance since the last painting point, not since the press. Moving from y 50
    // to 30 adds 0.1, so 0.8 becomes 0.9; the full range takes 200 pixels.
    const float v =
        ToolClamp01(m_velocityDragValue + static_cast<float>(point.m_y - m_lastMousePoint.m_y) * -kPaintPerPixel);
    // Stores the clamped value, so after overshooting a limit the value responds as soon as the
    // pointer turns back.
    m_velocityDragValue = v;
    m_lastMousePoint = point;
    if (m_pCommandListener != nullptr) {
        // The painted value becomes the brush value, so steps switched on later start with it, and
        // the listener is told.
        m_velocityValue = v;
        CmdEvent event(kCmdBrushValue, SValue(v), nullptr);
        m_pCommandListener->CommandEvent(&event);
    }
    for (int step = lo; step <= hi; ++step)
        DoSendVelocitySetMessage(step, m_velocityValue);
}

bool EditorPatternEditorTrack::DoDeleteDown(const SPoint& point, int modifiers)
{
    // The press handler has set m_lastStep to the pressed step, so this first move erases just
    // that one step or the selection it belongs to.
    DoDeleteMove(point, modifiers);
    return true;
}

void EditorPatternEditorTrack::DoDeleteMove(const SPoint& point, int /*modifiers*/)
{
    const int s = GetIndexOfStepFromPoint(point);
    if (s == -1)
        return;
    const Step* step = StepOfRow(s);
    // Hitting one selected step that is on clears all selected steps of the pattern with a single
    // message.
    if (step != nullptr && step->IsStepOn() && step->IsSelectedInEditor()) {
        m_pDelegate->SendMessageToSynth(MessageType::e_clearSelectedStepsInPattern,
                                        m_pDelegate->GetCurrentEngineIndex(), -1, -1,
                                        m_pDelegate->GetCurrentPatternOfCurrentEngineIndex(), -1, -1, SValue(0),
                                        SValue(0), SValue(0));
        return;
    }
    // Fills the gap a fast move leaves: with the last step 2 and the pointer on 5, steps 2 to 5
    // are switched off.
    const int from = m_lastStep != -1 ? m_lastStep : s;
    for (int i = std::min(from, s); i <= std::max(from, s); ++i)
        DoSendNoteOffMessage(i, true);
    m_lastStep = s;
}

bool EditorPatternEditorTrack::OnMouseRButtonDown(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return false;
    if (m_bMouseOperation) {
        // During a stroke each right click stamps the next template over it.
        const int n = InsertablePatterns::GetNumberOfInsertablePatterns();
        if (n == 0)
            return true;
        // Steps to the next template and wraps after the last: with three templates the clicks
        // give 0, 1, 2, 0.
        m_templateIndex = m_templateIndex + 1 >= n ? 0 : m_templateIndex + 1;
        InsertEuclidPattern(m_templateIndex, m_insertFirst, m_insertLast);
        m_bTemplateInserted = true;
        return true;
    }
    const int s = GetIndexOfStepFromPoint(point);
    m_downStep = m_lastStep = s;
    // Stays false for a press beside the steps, so moving onto them later with the button held
    // erases nothing.
    m_bRightPressOnStep = s != -1;
    m_pressPoint = m_lastMousePoint = point;
    SetModalCtrl(this);
    SetCursorFromTool(modifiers);
    RecordChangedPattern();
    return DoMultiDown(point, modifiers, false);
    V_GUARD_END("OnMouseRButtonDown")
}

bool EditorPatternEditorTrack::OnMouseRButtonUp(const SPoint& point, int modifiers)
{
    // During a left stroke this release belongs to a template click, so the stroke and its hold on
    // the mouse must go on.
    V_GUARD_BEGIN
    if (!m_bMouseOperation) {
        ReleaseMouse();
        m_bRightPressOnStep = false;
        m_downStep = m_lastStep = -1;
        // A selection drag that a Shift right press started ends here too,
        // so the page never keeps a drag that no release ends.
        if (m_bSelectionDrag) {
            SendDragCommand(kCmdSelectionEnd, point, modifiers, GetIndexOfStepFromPoint(point), -1, true);
            m_bSelectionDrag = false;
        }
        Invalidate();
    }
    return true;
    V_GUARD_END("OnMouseRButtonUp")
}

bool EditorPatternEditorTrack::OnMouseMove(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return false;
    // An arrow drag takes the whole move, so neither the cursor choice nor the tools below
    // interfere with it.
    if (m_bArrowDragged) {
        MoveLengthArrow(point, modifiers);
        return true;
    }
    if (ToolContains(m_positionArrowRect, point))
        ShowSystemCursor(VMouseCursor::kHandCursor);
    else
        SetCursorFromToolOnMouseMove(point, modifiers);
    if (m_bMouseOperation || m_bRightPressOnStep)
        DoMultiMove(point, modifiers);
    return true;
    V_GUARD_END("OnMouseMove")
}

void EditorPatternEditorTrack::DoMultiMove(const SPoint& point, int modifiers)
{
    // Must be asked first: m_bMouseOperation is also set while the left button drags a selection,
    // and the brush would paint instead.
    if (m_bSelectionDrag)
        DoSelectionMove(point, modifiers);
    else if (m_bMouseOperation)
        DoBrushMove(point, modifiers);
    else if (m_bRightPressOnStep)
        DoDeleteMove(point, modifiers);
}

bool EditorPatternEditorTrack::OnMouseLButtonUp(const SPoint& point, int modifiers)
{
    V_GUARD_BEGIN
    if (m_bArrowDragged) {
        m_bArrowDragged = false;
        UpdatePositionArrow();
        Invalidate();
        ShowSystemCursor(VMouseCursor::kHandCursor);
    } else {
        SetCursorFromToolOnMouseMove(point, modifiers);
    }
    ResetStroke();
    ReleaseMouse();
    if (m_bSelectionDrag) {
        // Sent wherever the button is released; off the steps the current step is -1. The anchor
        // is -1 in each end command.
        SendDragCommand(kCmdSelectionEnd, point, modifiers, GetIndexOfStepFromPoint(point), -1, true);
        m_bSelectionDrag = false;
    }
    return true;
    V_GUARD_END("OnMouseLButtonUp")
}

bool EditorPatternEditorTrack::OnMouseLButtonDblClick(const SPoint& point, int modifiers)
{
    // With Shift the second click of a quick pair counts as an ordinary press; without it the
    // double click is reported as unhandled.
    V_GUARD_BEGIN
    return EditorUtility::IsShiftDown(modifiers) ? OnMouseLButtonDown(point, modifiers) : false;
    V_GUARD_END("OnMouseLButtonDblClick")
}

bool EditorPatternEditorTrack::OnMouseEntered(const SPoint& /*point*/, int /*modifiers*/)
{
    V_GUARD_BEGIN
    SetCursorFromTool(0);
    return true;
    V_GUARD_END("OnMouseEntered")
}

bool EditorPatternEditorTrack::OnMouseExited(const SPoint& /*point*/, int /*modifiers*/)
{
    // While this row holds the mouse, the tool's cursor stays even outside the row.
    V_GUARD_BEGIN
    if (ModalCtrl() != this)
        ShowSystemCursor(VMouseCursor::kArrowCursor);
    return true;
    V_GUARD_END("OnMouseExited")
}

bool EditorPatternEditorTrack::OnMouseWheel(const SPoint& /*point*/, float delta, int modifiers)
{
    V_GUARD_BEGIN
    VCtrl::Ctrl* top = this;
    while (top->GetParent() != nullptr)
        top = top->GetParent();
    if (auto* root = dynamic_cast<VCtrl::CtrlRootVstGui*>(top))
        if (VCtrl::CtrlToolTip* tip = root->GetToolTip())
            tip->HideToolTip();
    // The outer of two nested scroll views scrolls the page; a lone one
    // scrolls itself.
    VCtrl::CtrlScrollView* view = nullptr;
    // Keeps the nearest scroll view and lets the second one replace it and end the search. With
    // just one, the loop runs up to the root and that one remains.
    for (VCtrl::Ctrl* c = GetParent(); c != nullptr; c = c->GetParent()) {
        if (!c->IsKindOfClass(VCtrl::CtrlScrollView::TheClass()))
            continue;
        if (view == nullptr) {
            view = static_cast<VCtrl::CtrlScrollView*>(c);
        } else {
            view = static_cast<VCtrl::CtrlScrollView*>(c);
            break;
        }
    }
    // The view gets a fixed point instead of the pointer's position. Without any scroll view the
    // wheel is reported as unhandled.
    return view != nullptr ? view->OnMouseWheel(SPoint(0, 0), delta, modifiers) : false;
    V_GUARD_END("OnMouseWheel")
}

void EditorPatternEditorTrack::CancelDragInProgress()
{
    // Does nothing unless a selection drag is running. No end command is sent, because the abort
    // comes from the page itself.
    V_GUARD_BEGIN
    if (!m_bSelectionDrag)
        return;
    ResetStroke();
    SetCursorFromTool(0);
    ReleaseMouse();
    m_bSelectionDrag = false;
    V_GUARD_END("CancelDragInProgress")
}

// ---------------------------------------------------------------------------
// The length arrow

void EditorPatternEditorTrack::StartLengthArrowDrag()
{
    // The old length must be recorded before the first move sends a new one.
    StartUndo();
    m_bArrowDragged = true;
    m_draggedArrowRect = m_positionArrowRect;
    Invalidate();
    SetModalCtrl(this);
    ShowSystemCursor(VMouseCursor::kHandCursor);
}

void EditorPatternEditorTrack::MoveLengthArrow(const SPoint& point, int modifiers)
{
    ShowSystemCursor(VMouseCursor::kHandCursor);
    if (AreaCount() == 0 || m_pDelegate == nullptr)
        return;
    const SRect& first = Area(0);
    // Centres the arrow on the pointer, then keeps it between the right edge of the first step and
    // that of the last area, matching the shortest length of one step.
    int x = point.m_x - m_draggedArrowRect.m_size.m_width / 2;
    x = std::max(x, first.m_origin.m_x + first.m_size.m_width);
    x = std::min(x, AreasRight());
    m_draggedArrowRect.m_origin = SPoint(x, 0);
    const int s = GetIndexOfStepFromPoint(point);
    // The index of the step under the pointer is the new length: over index 8 the pattern keeps
    // steps 0 to 7. Index 0 still gives 1; left of the row also gives 1, and elsewhere off the
    // steps gives the maximum.
    const int count = s != -1 ? std::min(kMaxStepCount, std::max(1, s)) : (point.m_x < 0 ? 1 : kMaxStepCount);
    const bool all = EditorUtility::IsAltDown(modifiers);
    const int pattern = m_pDelegate->GetCurrentPatternOfCurrentEngineIndex();
    // Alt gives every row's engine the same length, each time in the pattern with the current
    // engine's pattern index.
    for (int e = 0; e < EditorPatternEditor::kNumberOfRows; ++e)
        if (e == m_trackIndex || all)
            m_pDelegate->SendMessageToSynth(MessageType::e_setPatternStepCount, e, -1, -1, pattern, -1, -1,
                                            SValue(count), SValue(), SValue());
    // With Alt the other rows change too, so the parent is repainted instead of this row alone.
    if (all && GetParent() != nullptr)
        GetParent()->Invalidate();
    else
        Invalidate();
}
