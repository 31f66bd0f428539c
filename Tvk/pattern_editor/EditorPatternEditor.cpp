/*
 * Runs the pattern page: it connects the skin's controls, passes the delegate on to them, and
 * turns their commands and the engine's messages into changes. A step drag works on three copies
 * of each row's pattern: the steps that stay, the steps that move, and the merge of both, which is
 * posted after each move. Recorded and erased steps are gathered into two pending undo steps,
 * which are closed by messages or by the timer tick. LoadSkin has to run before a delegate or a
 * drag can reach a control, and DoStartDrag before DoDrag has copies to move.
 */
#include "pattern_editor/EditorPatternEditor.h"

#include "core/IEditorDelegate.h"
#include "core/HandOverMessages.h"
#include "core/Kriel.h"
#include "core/Message.h"
#include "editor/EditorUtility.h"
#include "editor/Options.h"
#include "effects/AllocationManager.h"
#include "effects/UndoAllocator.h"
#include "effects/UndoObject.h"
#include "model/Engine.h"
#include "model/EngineState.h"
#include "model/StepPattern.h"
#include "pattern_editor/EditorPatternEditorGlobalPanel.h"
#include "pattern_editor/EditorPatternEditorPanel.h"
#include "pattern_editor/EditorPatternEditorTrack.h"
#include "pattern_editor/EditorPatternTrackControls.h"
#include "pattern_editor/PatternSelectors.h"
#include "pattern_editor/SwingPanel.h"

#include "VCtrl/CStaticTimer.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VStopWatch.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

V_DEFINE_CLASS_NAMED(EditorPatternEditor::PatternEditorDragInfo, VObject, "PatternEditorDragInfo")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorPatternEditor::PatternEditorDragInfo)

V_DEFINE_CLASS_NAMED(EditorPatternEditor, VCtrl::CtrlPanel, "EditorPatternEditor")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorPatternEditor)

EditorPatternEditor::PatternEditorDragInfo::PatternEditorDragInfo() : VObject(TheClass()) {}

EditorPatternEditor::PatternEditorDragInfo::~PatternEditorDragInfo() = default;

namespace {

constexpr int kPatternSteps = EditorPatternEditor::kNumberOfStepAreas;

// Seconds since the first call, when the static watch starts. Only differences between two
// readings mean anything, and that is all the undo timing uses.
double MonotonicSeconds()
{
    static const VStopWatch origin(true);
    return origin.GetElapsedTime();
}

// One clock for all editors in the process, since it is a file-wide variable; SetClockForTesting
// swaps it.
EditorPatternEditor::Clock s_clock = &MonotonicSeconds;

// A working copy: 32 steps of the editor's own, a full copy of the source.
VObjectRef<StepPattern> NewWorkingCopy(const StepPattern& source)
{
    VObjectRef<StepPattern> copy(StepPattern::New(), true);
    copy->Initialize(nullptr, 0);
    copy->AllocateSteps(kPatternSteps, nullptr);
    copy->CopyFrom(source, true);
    return copy;
}

// Steps are looked up in track 0 alone. A missing pattern, a missing track or an index outside the
// allocated steps gives null, so callers can loop over all kPatternSteps and test each result.
Step* StepAt(StepPattern* pattern, int index)
{
    Track* track = pattern != nullptr ? pattern->GetMutableTrack(0) : nullptr;
    if (track == nullptr || index < 0 || index >= track->GetNumberOfAllocatedSteps())
        return nullptr;
    return track->GetMutableStep(index);
}

bool HasSelectedSteps(const VObjectRef<StepPattern>& pattern)
{
    return pattern.Get() != nullptr && pattern->AreStepsSelectedInTheEditor();
}

} // namespace

// Returns the clock it replaces so that a test can put it back; null restores the monotonic one.
EditorPatternEditor::Clock EditorPatternEditor::SetClockForTesting(Clock clock)
{
    Clock previous = s_clock;
    s_clock = clock != nullptr ? clock : &MonotonicSeconds;
    return previous;
}

EditorPatternEditor::EditorPatternEditor(VClass* pClass)
    : CtrlPanel(VCtrl::CtrlStyle::FindStyleWithName("EmptyPanelStyle"), pClass != nullptr ? pClass : TheClass()),
      m_stepAreas(new VArray1<SRect>(), true)
{
    V_GUARD_BEGIN
    // The tick only closes pending undo steps: it also runs while the host
    // sends no idle calls, so recording with the editor closed is undone too.
    SetTickDraws(false);
    VCtrl::CStaticTimer::RegisterCallback(this);
    LoadSkin();
    // This comes after LoadSkin because ShowDragEditItem can reach only controls that are already
    // connected. The option is the one that e_dragEditItem writes, with velocity as the default.
    const VString name = Options::ReadString(OptionKeys::kOptionKeyPatternEditorDragEditType,
                                             VString(Step::GetNameOfStepGraphItem(Step::e_velocity)));
    ShowDragEditItem(Step::GetStepGraphItemForName(name));
    V_GUARD_END("EditorPatternEditor")
}

// Keeps the rows and the global panel showing the same item. Both the constructor and the
// e_dragEditItem command come through here, and only the command stores the choice.
void EditorPatternEditor::ShowDragEditItem(Step::EStepGraphItems item)
{
    for (EditorPatternEditorTrack* row : m_tracks)
        if (row != nullptr) {
            row->SetDragEditItem(item);
            row->Invalidate();
        }
    if (m_pGlobalPanel != nullptr)
        m_pGlobalPanel->SetDraggingChangeItem(item);
}

EditorPatternEditor::~EditorPatternEditor()
{
    // Before the members go: a pass on the other thread must not tick a
    // page being taken apart.
    VCtrl::CStaticTimer::UnregisterCallback(this);
    ReleaseWorkingPatterns();
}

// Looks a control up by name and id. The cast relies on Connect being given T's class, and callers
// test the result for null.
template <class T>
T* EditorPatternEditor::ConnectControl(const char* name, int id)
{
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, name, id, T::TheClass(), nullptr);
    return static_cast<T*>(found);
}

void EditorPatternEditor::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, PatternSelectors::kSkinSection, kSkinFileName, true, false);
    m_pPatternSelectors = ConnectControl<PatternSelectors>("PatternSelectors", 0);
    m_pSwingPanel = ConnectControl<SwingPanel>("SwingPanel", 0);
    m_pGlobalPanel = ConnectControl<EditorPatternEditorGlobalPanel>("GlobalPanel", 0);
    m_pPatternPanel = ConnectControl<EditorPatternEditorPanel>("PatternPanel", 0);

    // GetStepAreas appends, so the array is emptied first; a second load would otherwise add
    // another set of areas behind the old one. The panel and the rows are all handed this one
    // array.
    m_stepAreas->SetCount(0);
    const int height = m_pPatternPanel != nullptr ? m_pPatternPanel->Height() / kNumberOfRows : 0;
    GetStepAreas(*m_stepAreas, m_pPatternPanel != nullptr ? m_pPatternPanel->Width() : 0, height, kNumberOfStepAreas);
    if (m_pPatternPanel != nullptr)
        m_pPatternPanel->SetStepAreas(m_stepAreas.Get());

    // The loop index serves as the control's id, as the suffix of its name and as its track index,
    // so a skin has to number its controls from 0.
    for (int i = 0; i < kNumberOfRows; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "TrackControls%d", i);
        m_trackControls[i] = ConnectControl<EditorPatternTrackControls>(name, i);
        if (m_trackControls[i] != nullptr)
            m_trackControls[i]->SetTrackIndex(static_cast<unsigned>(i));
        std::snprintf(name, sizeof name, "Track%d", i);
        m_tracks[i] = ConnectControl<EditorPatternEditorTrack>(name, i);
        if (EditorPatternEditorTrack* row = m_tracks[i]) {
            row->SetTrackIndex(i);
            row->SetStepAreas(m_stepAreas.Get());
            // The rows' and the global panel's commands arrive in CommandEvent through this
            // registration.
            row->SetCommandListener(this);
        }
    }
    if (m_pGlobalPanel != nullptr)
        m_pGlobalPanel->SetCommandListener(this);
    V_GUARD_END("LoadSkin")
}

// Each area is one pixel wider than the pitch, so neighbours share a column: with a pitch of 10,
// area 0 covers columns 0 to 10 and area 1 covers 10 to 20. The areas are added after whatever the
// array already holds.
void EditorPatternEditor::GetStepAreas(VArray1<SRect>& areas, int /*width*/, int height, int count)
{
    for (int i = 0; i < count; ++i)
        areas.Append(SRect(kStepPitch * i, 0, kStepPitch + 1, height));
}

EditorPatternTrackControls* EditorPatternEditor::GetTrackControls(int index) const
{
    return index >= 0 && index < kNumberOfRows ? m_trackControls[static_cast<size_t>(index)] : nullptr;
}

EditorPatternEditorTrack* EditorPatternEditor::GetTrack(int index) const
{
    return index >= 0 && index < kNumberOfRows ? m_tracks[static_cast<size_t>(index)] : nullptr;
}

// 0 picks the steps that stay, 1 the steps that move, and any other number the merge. The result
// is null for a row out of range, before the first drag and after DoForceKillDrag.
const StepPattern* EditorPatternEditor::GetWorkingPattern(int engine, int which) const
{
    if (engine < 0 || engine >= kNumberOfRows)
        return nullptr;
    const auto& set = which == 0 ? m_basePatterns : which == 1 ? m_floatingPatterns : m_mergedPatterns;
    return set[static_cast<size_t>(engine)].Get();
}

// The base class takes the delegate first, then each connected control is given the same one, so
// that the page and its children talk to a single model.
void EditorPatternEditor::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    EditorDelegateUser::SetDelegate(delegate);
    if (m_pPatternSelectors != nullptr)
        m_pPatternSelectors->SetDelegate(delegate);
    if (m_pSwingPanel != nullptr)
        m_pSwingPanel->SetDelegate(delegate);
    for (int i = 0; i < kNumberOfRows; ++i) {
        if (EditorPatternTrackControls* controls = m_trackControls[i]) {
            controls->SetDelegate(delegate);
            controls->DoUpdate();
        }
        if (m_tracks[i] != nullptr)
            m_tracks[i]->SetDelegate(delegate);
        // A second registration besides the controls' own.
        ListenFor(Message::TheClass(), m_trackControls[i]);
    }
    // Both kinds of message end up in HandleMessage, which tells a StepRecordMessage apart by its
    // class before it looks at the message type.
    ListenFor(Message::TheClass(), this);
    ListenFor(StepRecordMessage::TheClass(), this);
    if (m_pGlobalPanel != nullptr)
        m_pGlobalPanel->SetDelegate(delegate);
    if (m_pPatternPanel != nullptr)
        m_pPatternPanel->SetDelegate(delegate);
    V_GUARD_END("SetDelegate")
}

// Read afresh at each use, so the answer can change in the middle of a drag; HandleMessage ends
// the drag when the selection changes. Without a delegate it is 0.
int EditorPatternEditor::CurrentPattern() const
{
    return m_pDelegate != nullptr ? m_pDelegate->GetCurrentPatternOfCurrentEngineIndex() : 0;
}

// ---------------------------------------------------------------- commands

void EditorPatternEditor::CommandEvent(CmdEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr) {
        VLog::Trace("%s, Failed because the event is NULL\n", "CommandEvent");
        return;
    }
    const SValue& value = event->GetValue().GetValue();
    // Gives null unless the value holds a PatternEditorDragInfo. The three drag handlers accept
    // that null, so a command with another value does no harm to the cast.
    const auto dragInfo = [&value]() -> const PatternEditorDragInfo* {
        VObject* object = value.ValueAsMutableObject();
        if (object == nullptr || !object->IsKindOfClass(PatternEditorDragInfo::TheClass()))
            return nullptr;
        return static_cast<const PatternEditorDragInfo*>(object);
    };
    switch (event->GetCmdID()) {
    case e_insertTemplate:
        if (m_pDelegate != nullptr)
            if (EditorPatternEditorTrack* row =
                    GetTrack(static_cast<int>(IndexToTrackIndex(static_cast<unsigned>(m_pDelegate->GetCurrentEngineIndex())))))
                row->InsertEuclidPattern(value.ValueAsInt(), -1, -1);
        break;
    case e_velocityValue:
        for (EditorPatternEditorTrack* row : m_tracks)
            if (row != nullptr)
                row->SetVelocityValue(value.ValueAsFloat());
        break;
    case e_rightPress:
    case e_rightRelease: {
        // The value carries the row that was pressed. It has handled the button itself, so only
        // the other rows get the press or release passed on; without the test it would act twice.
        const VObject* sender = value.ValueAsMutableObject();
        for (EditorPatternEditorTrack* row : m_tracks) {
            if (row == nullptr || row == sender)
                continue;
            if (event->GetCmdID() == e_rightPress)
                row->OnMouseRButtonDown(SPoint(0, 0), 0);
            else
                row->OnMouseRButtonUp(SPoint(0, 0), 0);
        }
        break;
    }
    case e_dragEditItem: {
        const int index = value.ValueAsInt();
        // The number comes from outside the enum, so it is checked against the first and last item
        // before the cast; anything else is ignored and not stored.
        if (index < Step::e_velocity || index > Step::e_probability)
            break;
        const Step::EStepGraphItems item = static_cast<Step::EStepGraphItems>(index);
        ShowDragEditItem(item);
        Options::WriteString(OptionKeys::kOptionKeyPatternEditorDragEditType, VString(Step::GetNameOfStepGraphItem(item)));
        break;
    }
    case e_dragStart:
        DoStartDrag(dragInfo());
        break;
    case e_dragMove:
        DoDrag(dragInfo());
        break;
    case e_dragEnd:
        DoEndDrag(dragInfo());
        break;
    default:
        break;
    }
    V_GUARD_END("CommandEvent")
}

// ---------------------------------------------------------------- step drag

void EditorPatternEditor::DoStartDrag(const PatternEditorDragInfo* info)
{
    V_GUARD_BEGIN
    if (info == nullptr || m_pDelegate == nullptr)
        return;
    // Cleared ahead of the checks below, so that a press given up at one of them leaves DoEndDrag
    // with nothing to post.
    m_bDragMerged = false;
    const int pattern = CurrentPattern();
    // One consistent reading of the live slot, as the undo copies take it.
    Kriel::LiveModelCopy reading(dynamic_cast<Kriel*>(m_pDelegate));
    // The reading object lives to the end of the function, so its span covers the copying of every
    // row and not just this test.
    if (!reading.IsSettled())
        return;
    for (int i = 0; i < kNumberOfRows; ++i) {
        const StepPattern* live = m_pDelegate->GetPatternOfEngine(pattern, i);
        if (live == nullptr)
            return;
        // All three start as full copies and are then cut down. When moving, base loses the
        // selected steps; when copying, it keeps them and loses only the selection marks. Floating
        // keeps nothing but the selected steps, and merged is rebuilt on each merge.
        m_basePatterns[i] = NewWorkingCopy(*live);
        m_floatingPatterns[i] = NewWorkingCopy(*live);
        m_mergedPatterns[i] = NewWorkingCopy(*live);
        if (info->copy)
            m_basePatterns[i]->ClearEditorSelections();
        else
            m_basePatterns[i]->DeleteAllEditorSelectedSteps();
        m_floatingPatterns[i]->DeleteAllNonEditorSelectedSteps();
    }
    // -1 means that no position has been seen yet: DoDrag then measures steps from the anchor and
    // takes the first row it finds as the starting row.
    m_lastDragStep = -1;
    m_lastDragTrack = -1;
    m_bDragCopyMade = false;
    V_GUARD_END("DoStartDrag")
}

void EditorPatternEditor::DoDrag(const PatternEditorDragInfo* info)
{
    V_GUARD_BEGIN
    if (info == nullptr)
        return;
    int rows = 0;
    if (!info->isStart && m_pPatternPanel != nullptr && info->track != nullptr) {
        // The mouse position is relative to the row where the drag began, so that row's origin is
        // added to get a point in the panel, where the row now under the pointer can be found.
        const SRect& r = info->track->GetRect();
        VCtrl::Ctrl* under =
            m_pPatternPanel->ChildAtRelativePoint(SPoint(r.m_origin.m_x + info->mouseX, r.m_origin.m_y + info->mouseY));
        if (under != nullptr && under->IsKindOfClass(EditorPatternEditorTrack::TheClass())) {
            const int index = static_cast<EditorPatternEditorTrack*>(under)->GetTrackIndex();
            // The first row found only sets the reference and gives 0. After that the difference
            // counts from the last row seen: from row 2 to row 4 is 2, and staying on 4 is then 0.
            rows = m_lastDragTrack == -1 ? 0 : index - m_lastDragTrack;
            m_lastDragTrack = index;
        }
    }
    int steps = 0;
    if (info->currentStep != -1) {
        // Each call moves by the change since the last one, because the floating steps have
        // already been shifted. With the anchor at step 4, the pointer at 6 gives 2, and then at 7
        // it gives 1.
        steps = m_lastDragStep == -1 ? info->currentStep - info->anchorStep : info->currentStep - m_lastDragStep;
        m_lastDragStep = info->currentStep;
    }
    // One amount for all rows, limited by the outermost selected step of any of them, so the
    // selection keeps its shape.
    const int move = GetDragMoveAmount(steps);
    if (move == 0 && rows == 0)
        return;
    // Sources are kept only on the first real move of a copying drag. Later moves carry the copy
    // along; keeping again would leave another copy at each position passed.
    const bool keep = info->copy && !m_bDragCopyMade;
    for (VObjectRef<StepPattern>& floating : m_floatingPatterns)
        if (floating.Get() != nullptr)
            floating->ShiftEditorSelectedSteps(move, 0, keep);
    // The sideways shift has left the copy behind already; keeping the
    // sources of the rows' move too would leave a second copy half-way.
    DoShiftTracksDuringDrag(rows, keep && move == 0);
    DoDragMerge();
    // From here on the release posts the merge once more; without a move it posts nothing.
    m_bDragMerged = true;
    if (info->copy)
        m_bDragCopyMade = true;
    V_GUARD_END("DoDrag")
}

void EditorPatternEditor::DoEndDrag(const PatternEditorDragInfo* /*info*/)
{
    V_GUARD_BEGIN
    // A click that moved nothing changes nothing: posting the patterns copied
    // at the press would undo what the sequencer recorded since.
    if (m_bDragMerged)
        DoDragMerge();
    V_GUARD_END("DoEndDrag")
}

// Assigning an empty reference lets go of each copy. The drag methods test for null, so a drag
// command that arrives afterwards finds nothing to move or post.
void EditorPatternEditor::ReleaseWorkingPatterns()
{
    for (auto* set : {&m_mergedPatterns, &m_floatingPatterns, &m_basePatterns})
        for (VObjectRef<StepPattern>& pattern : *set)
            pattern = VObjectRef<StepPattern>();
}

// Drops the copies without posting them and tells the rows to give up their own drag state. What
// earlier moves have already posted stays in the pattern.
void EditorPatternEditor::DoForceKillDrag()
{
    V_GUARD_BEGIN
    ReleaseWorkingPatterns();
    for (EditorPatternEditorTrack* row : m_tracks)
        if (row != nullptr)
            row->CancelDragInProgress();
    V_GUARD_END("DoForceKillDrag")
}

// Limits a sideways move so that no selected step leaves the pattern, and returns 0 when nothing
// is selected. With 32 steps, a last selected step of 30 and a wish of 4 give 1; a first selected
// step of 2 and a wish of -5 give -2.
int EditorPatternEditor::GetDragMoveAmount(int steps)
{
    V_GUARD_BEGIN
    if (steps == 0)
        return 0;
    if (steps > 0) {
        int last = -1;
        // Looks for the highest selected step of all rows. Each row is scanned from the end, so
        // its first hit is its highest and the scan can stop there.
        for (VObjectRef<StepPattern>& floating : m_floatingPatterns) {
            if (!HasSelectedSteps(floating))
                continue;
            for (int j = kPatternSteps - 1; j >= 0; --j) {
                const Step* step = StepAt(floating.Get(), j);
                if (step != nullptr && step->IsSelectedInEditor()) {
                    last = std::max(last, j);
                    break;
                }
            }
        }
        if (last < 0)
            return 0;
        return last + steps <= kPatternSteps - 1 ? steps : std::max(0, kPatternSteps - 1 - last);
    }
    // Starts above every valid index, so that finding nothing can be told from finding a step.
    // Each later row is searched only below the lowest step found so far, since only a smaller
    // index could change the result.
    int first = kPatternSteps + 1;
    for (VObjectRef<StepPattern>& floating : m_floatingPatterns)
        for (int j = 0; floating.Get() != nullptr && j < std::min(first, kPatternSteps); ++j) {
            const Step* step = StepAt(floating.Get(), j);
            if (step != nullptr && step->IsSelectedInEditor()) {
                first = j;
                break;
            }
        }
    if (first > kPatternSteps - 1)
        return 0;
    return first + steps < 0 ? -first : steps;
    V_GUARD_END("GetDragMoveAmount")
}

// Limits a move between rows by the outermost row that has selected steps and is not locked. If
// the lowest such row is 2, a wish of -5 becomes -2; if the highest is the last but one, a
// positive wish becomes 1.
int EditorPatternEditor::GetActualVerticalShift(int rows)
{
    V_GUARD_BEGIN
    const auto counts = [this](int r) {
        if (!HasSelectedSteps(m_floatingPatterns[static_cast<size_t>(r)]))
            return false;
        // The patterns are indexed by engine and the row controls by track, hence the conversion
        // before the lock is asked for. A row without a control counts as unlocked.
        EditorPatternEditorTrack* row = GetTrack(static_cast<int>(IndexToTrackIndex(static_cast<unsigned>(r))));
        return row == nullptr || !row->IsTrackLocked();
    };
    if (rows > 0) {
        int highest = -1;
        for (int r = kNumberOfRows - 1; r >= 0 && highest < 0; --r)
            if (counts(r))
                highest = r;
        return std::min(rows, kNumberOfRows - 1 - highest);
    }
    int lowest = kNumberOfRows + 1;
    for (int r = 0; r < kNumberOfRows && lowest > kNumberOfRows; ++r)
        if (counts(r))
            lowest = r;
    return std::max(rows, -lowest);
    V_GUARD_END("GetActualVerticalShift")
}

void EditorPatternEditor::DoShiftTracksDuringDrag(int rows, bool keep)
{
    V_GUARD_BEGIN
    if (rows == 0)
        return;
    const int shift = GetActualVerticalShift(rows);
    if (shift == 0)
        return;
    // Copies step by step from one floating pattern to another, with keep deciding in DoCopySteps
    // what happens to the source. A row without selected steps is passed over.
    const auto move = [this, keep](int source, int target) {
        StepPattern* from = m_floatingPatterns[static_cast<size_t>(source)].Get();
        StepPattern* to = m_floatingPatterns[static_cast<size_t>(target)].Get();
        if (from == nullptr || to == nullptr || !from->AreStepsSelectedInTheEditor())
            return;
        for (int j = 0; j < kPatternSteps; ++j) {
            Step* a = StepAt(from, j);
            Step* b = StepAt(to, j);
            if (a != nullptr && b != nullptr)
                from->DoCopySteps(a, b, keep);
        }
    };
    // The order follows the direction, so a row is emptied into its target before another row
    // arrives on it. For a shift of 1 the last but one row goes to the last first, then the row
    // before it; the other way round, one row's steps would be carried on through all the
    // following rows.
    if (shift > 0) {
        for (int r = kNumberOfRows - 1 - shift; r >= 0; --r)
            move(r, r + shift);
    } else {
        // For a negative shift the rows go in rising order for the same reason, and rows that
        // would land below 0 are left out.
        for (int r = 0; r < kNumberOfRows; ++r)
            if (r + shift >= 0)
                move(r, r + shift);
    }
    V_GUARD_END("DoShiftTracksDuringDrag")
}

// Builds each row's merged pattern from base and floating and posts it to the slot that is current
// now. DoDrag calls it after each move, so the result can be heard during the drag; a repeat
// without a move in between builds the same steps again.
void EditorPatternEditor::DoDragMerge()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    AllocationManager* allocator = m_pDelegate->GetAllocationManager();
    const int pattern = CurrentPattern();
    for (int i = 0; i < kNumberOfRows; ++i) {
        StepPattern* merged = m_mergedPatterns[i].Get();
        StepPattern* floating = m_floatingPatterns[i].Get();
        StepPattern* base = m_basePatterns[i].Get();
        // After DoForceKillDrag the copies are null, so a late move or release stops here before
        // anything is posted.
        if (merged == nullptr || floating == nullptr || base == nullptr)
            return;
        // Merged still holds the previous position's result. It is built up anew each time, so a
        // step the drag has only passed over shows its base content again.
        merged->TurnOffAllSteps();
        for (int j = 0; j < kPatternSteps; ++j) {
            Step* target = StepAt(merged, j);
            const Step* below = StepAt(base, j);
            const Step* dragged = StepAt(floating, j);
            if (target == nullptr || below == nullptr)
                continue;
            *target = *below;
            // A step that is on in the base pattern wins over one dropped on it.
            if (dragged != nullptr && dragged->IsStepOn() && !below->IsStepOn())
                *target = *dragged;
        }
        // A fresh copy with steps from the memory manager goes to the synth.
        if (allocator != nullptr)
            allocator->DoAllocatePattern(m_mergedPatterns[i], pattern, i, false);
    }
    V_GUARD_END("DoDragMerge")
}

// ---------------------------------------------------------------- recorded and erased steps

void EditorPatternEditor::Gather(PendingUndo& pending, const char* description, Message* message,
                                 MessageType::EMessageType type, bool convert)
{
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    if (port == nullptr)
        return;
    // IsOverdue answers true only while timing is set, so the flag is off while the step is being
    // added to and goes on again at the end.
    pending.timing = false;
    if (pending.step.Get() == nullptr) {
        pending.step = VObjectRef<MultiMessageUndoObject>(MultiMessageUndoObject::New(), true);
        pending.step->m_pRedoProvider = this;
        pending.step->m_description = VString(description);
        pending.step->m_pMessagePort = port;
    }
    Message* undo = port->GetAllocatableMessage(Message::TheClass());
    if (undo == nullptr)
        return;
    if (convert) {
        int engine = message->GetEngineIndex(), pad = message->GetPadIndex(), layer = message->GetLayerIndex();
        // The indices are copied into locals because ConvertIndicies changes its arguments in
        // place; the incoming message stays as it was.
        int pattern = message->GetPatternIndex(), track = message->GetTrackIndex(), step = message->GetStepIndex();
        if (IUndoManager* manager = m_pDelegate->GetUndoManager())
            manager->ConvertIndicies(engine, pad, layer, pattern, track, step);
        undo->SetIndicies(engine, pad, layer, pattern, track, step);
        undo->GetValue0() = SValue(true);
    } else {
        undo->CopyFrom(*message);
    }
    undo->SetMessageType(type);
    pending.step->AddMessage(undo);
    undo->Release();
    // Each addition restarts the wait, so a steady stream of steps stays in one undo step until a
    // pause or a closing message.
    pending.lastAddition = s_clock();
    pending.timing = true;
}

// A recorded step is undone by switching it off, an erased one by switching it on again. The two
// are gathered apart, each with its own description and its own timing.
void EditorPatternEditor::AddToUndoStack(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    if (message->IsKindOfClass(StepRecordMessage::TheClass()))
        Gather(m_recorded, "Recorded steps", message, MessageType::e_setStepOff, true);
    else
        Gather(m_erased, "Erased steps", message, MessageType::e_setStepOn, false);
    V_GUARD_END("AddToUndoStack")
}

void EditorPatternEditor::Commit(PendingUndo& pending)
{
    pending.timing = false;
    // The step is moved out and the pending one emptied before anything else, so the next Gather
    // starts a new step. The local reference keeps this one alive until the undo manager has been
    // given it; a step without messages is dropped.
    VObjectRef<MultiMessageUndoObject> step = std::move(pending.step);
    pending.step = VObjectRef<MultiMessageUndoObject>();
    if (step.Get() == nullptr || step->GetNumberOfMessages() == 0 || m_pDelegate == nullptr)
        return;
    if (IUndoManager* manager = m_pDelegate->GetUndoManager())
        manager->AddUndoObject(step.Get());
}

// Closes the recorded steps only. Erased steps have no closing message and wait for the tick.
void EditorPatternEditor::DoSequencerCycle()
{
    V_GUARD_BEGIN
    Commit(m_recorded);
    V_GUARD_END("DoSequencerCycle")
}

// The wait has to be exceeded, not just reached, and it counts from the last addition, not from
// the first.
bool EditorPatternEditor::IsOverdue(const PendingUndo& pending) const
{
    return pending.timing && s_clock() - pending.lastAddition > kUndoGatherSeconds;
}

void EditorPatternEditor::ATC_Tick()
{
    V_GUARD_BEGIN
    if (IsOverdue(m_recorded))
        DoSequencerCycle();
    if (IsOverdue(m_erased))
        Commit(m_erased);
    V_GUARD_END("ATC_Tick")
}

// Makes the counterpart of an undo step: a snapshot of the pattern slots that the step's messages
// name, taken before the undo changes them. The result is an empty reference when there is no
// delegate, no allocator or no usable slot.
VObjectRef<UndoObject> EditorPatternEditor::GetRedoObject(const UndoObject& step)
{
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return redo;
    UndoAllocator* allocator = m_pDelegate->GetUndoAllocator();
    IUndoManager* manager = m_pDelegate->GetUndoManager();
    if (allocator == nullptr)
        return redo;
    // Every slot the step touches, as it is now: one step may hold the
    // recorded hits of several drums.
    std::vector<const Message*> messages;
    if (step.IsKindOfClass(MultiMessageUndoObject::TheClass())) {
        const auto& several = static_cast<const MultiMessageUndoObject&>(step);
        for (int i = 0; i < several.GetNumberOfMessages(); ++i)
            messages.push_back(several.GetMessage(i));
    } else {
        messages.push_back(step.m_message.Get());
    }
    std::set<std::pair<int, int>> seen;
    std::vector<UndoAllocator::PatternSlot> slots;
    for (const Message* message : messages) {
        if (message == nullptr)
            continue;
        // Only engine and pattern matter for a slot, so the other indices are passed as -1 just to
        // satisfy the conversion.
        int engine = message->GetEngineIndex(), pad = -1, layer = -1, pattern = message->GetPatternIndex();
        int track = -1, index = -1;
        if (manager != nullptr)
            manager->ConvertIndicies(engine, pad, layer, pattern, track, index);
        if (engine < 0 || pattern < 0 || m_pDelegate->GetPatternOfEngine(pattern, engine) == nullptr)
            continue;
        // Several hits in one slot need only one snapshot. Messages for engine and pattern (2, 5),
        // (2, 5) and (3, 5) give two slots, in the order first met.
        if (seen.insert({engine, pattern}).second)
            slots.push_back(UndoAllocator::PatternSlot{engine, pattern, false});
    }
    if (!slots.empty())
        allocator->GetPatternSlotsUndoRef(redo, step.m_description, slots, false);
    V_GUARD_END("GetRedoObject")
    return redo;
}

// ---------------------------------------------------------------- messages

void EditorPatternEditor::UpdatePlayingSteps()
{
    for (int i = 0; i < kNumberOfRows; ++i) {
        Engine* engine = m_pDelegate != nullptr ? m_pDelegate->GetEngineUI(i) : nullptr;
        const int step = engine != nullptr ? engine->GetEngineState().GetCurrentStep() : -1;
        if (m_pPatternPanel != nullptr)
            m_pPatternPanel->SetCurrentStep(step, i);
        if (EditorPatternEditorTrack* row = GetTrack(static_cast<int>(IndexToTrackIndex(static_cast<unsigned>(i)))))
            row->SetPlayingStep(step);
    }
}

void EditorPatternEditor::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    // Tested before the switch, since these are recognised by class and not by type.
    if (message->IsKindOfClass(StepRecordMessage::TheClass())) {
        AddToUndoStack(message);
        return;
    }
    const auto invalidateGrid = [this]() {
        if (m_pPatternPanel != nullptr)
            m_pPatternPanel->Invalidate();
    };
    switch (message->GetMessageType()) {
    case MessageType::e_updateSelectedEngineChanged:
        // The copies belong to the pattern that was current at the press, while DoDragMerge posts
        // to the one current at that moment. A drag that went on after a change could write the
        // old pattern's steps into another slot.
        DoForceKillDrag();
        invalidateGrid();
        break;
    case MessageType::e_updateSelectedPadChanged:
        invalidateGrid();
        break;
    case MessageType::e_updateSelectedPatternChanged:
        DoForceKillDrag();
        // Closes the recorded steps gathered so far, so that what is recorded after the change
        // starts an undo step of its own.
        DoSequencerCycle();
        for (EditorPatternEditorTrack* row : m_tracks)
            if (row != nullptr)
                row->UpdatePositionArrow();
        UpdatePlayingSteps();
        invalidateGrid();
        break;
    case MessageType::e_updatePattern:
        for (EditorPatternEditorTrack* row : m_tracks)
            if (row != nullptr)
                row->UpdatePositionArrow();
        invalidateGrid();
        break;
    case MessageType::e_updateTrack:
        if (EditorPatternEditorTrack* row = GetTrack(message->GetEngineIndex()))
            row->InvalidateSpecifiedSteps(message->GetValue1().ValueAsInt(), message->GetValue2().ValueAsInt());
        break;
    case MessageType::e_updatePatternPosition: {
        const int engine = message->GetEngineIndex();
        // -1 stands for all engines, so each position is read from the engines' states; otherwise
        // the message brings the step itself in its first value.
        if (engine == -1) {
            UpdatePlayingSteps();
            break;
        }
        const int step = message->GetValue0().ValueAsInt();
        if (m_pPatternPanel != nullptr)
            m_pPatternPanel->SetCurrentStep(step, engine);
        if (engine >= 0)
            if (EditorPatternEditorTrack* row = GetTrack(static_cast<int>(IndexToTrackIndex(static_cast<unsigned>(engine)))))
                row->SetPlayingStep(step);
        break;
    }
    case MessageType::e_updatePatternCycled:
    case MessageType::e_updatePatternRetroRecorded:
    case MessageType::e_updateStorePatternUndo:
        DoSequencerCycle();
        break;
    case MessageType::e_updateStepErased:
        AddToUndoStack(message);
        break;
    case MessageType::e_controlSurfaceSetStepOn:
    case MessageType::e_controlSurfaceSetStepOff:
        // Only track 0 is taken, and it goes to the first row. On and off share this path, with
        // the message type giving the state and the three values passed along.
        if (message->GetTrackIndex() == 0)
            if (EditorPatternEditorTrack* row = GetTrack(0))
                row->SetStepState(message->GetStepIndex(),
                                  message->GetMessageType() == MessageType::e_controlSurfaceSetStepOn,
                                  message->GetValue0().ValueAsFloat(), message->GetValue1().ValueAsFloat(),
                                  message->GetValue2().ValueAsBool());
        break;
    case MessageType::e_updatePlayButtonState:
    case MessageType::e_updateRecordButtonState:
        // Only switching play or record off closes the recorded steps; switching on leaves the
        // pending step open.
        if (!message->GetValue0().ValueAsBool())
            DoSequencerCycle();
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

void EditorPatternEditor::GetToolTipText(const VCtrl::CToolTipProviderRequest& /*request*/, VString& /*text*/,
                                         SRect& /*placement*/)
{
}
