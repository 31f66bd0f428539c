// The mouse tools of a pattern row on the real instrument: synthetic events
// on a row, the messages the synth's tap sees, the commands a recording
// listener (standing for the page) receives, the undo steps and the cursors
// a scripted pointer back end is asked to show.

#include "PatternRowFixture.h"
#include "ScriptedMouseBackEnd.h"
#include "TestTemplates.h"

#include "editor/Cursors.h"
#include "effects/IUndoManager.h"
#include "model/Engine.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/InsertablePatterns.h"

#include "VCtrl/CtrlScrollView.h"

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VCmdEvent.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace PatternToolsTests_ {

using brontel::test::AppendTemplate;
using brontel::test::PatternRowFixture;
using brontel::test::SeenMessage;

namespace {

// Calls the mouse handlers of a pattern row directly and checks what comes out: messages to the
// synth, commands to the row's listener, undo steps and cursor changes. A press opens a stroke,
// moves extend it and the release ends it, so the tests keep that order and look at the results in
// between. Messages are posted first and take effect when Block() renders, which is why engine
// state is read after a Block(). Clear() drops what the setup or an earlier phase left in the two
// recorders, so that an exact comparison covers one gesture.
constexpr int kShift = 1;
// The modifiers are separate bits and combine with |: kShift | kAlt is 5, kShift | kCommand is 9.
constexpr int kAlt = 4;
constexpr int kCommand = 8;

// One command as the page received it, with a copy of the drag record.
struct SeenCommand
{
    // 5 opens a selection drag, 6 moves it and 7 ends it; 1 reports a changed brush value, which
    // then stands in value.
    int id = 0;
    float value = 0.0f;
    // Stays at its defaults for a command that brings no drag record.
    EditorPatternEditor::PatternEditorDragInfo info;
};

// Keeps the commands in order of arrival and does nothing else with them, so a drag goes on until
// the test itself releases the button or cancels it.
class CommandRecorder : public VFoundation::ICmdListener
{
public:
    void CommandEvent(CmdEvent* event) override
    {
        SeenCommand seen;
        seen.id = event->GetCmdID();
        VObject* object = event->GetValue().GetValue().ValueAsMutableObject();
        // The static_cast below is valid for a PatternEditorDragInfo alone, so the class is
        // checked first. A null object, or one of another class, is read as a number instead.
        if (object != nullptr && object->IsKindOfClass(EditorPatternEditor::PatternEditorDragInfo::TheClass())) {
            const auto* info = static_cast<const EditorPatternEditor::PatternEditorDragInfo*>(object);
            // Copied field by field because the tests look back at earlier commands after later
            // moves have come in. A kept pointer would depend on the sender's object staying alive
            // and unchanged.
            seen.info.track = info->track;
            seen.info.anchorStep = info->anchorStep;
            seen.info.currentStep = info->currentStep;
            seen.info.isStart = info->isStart;
            seen.info.mouseX = info->mouseX;
            seen.info.mouseY = info->mouseY;
            seen.info.modifiers = info->modifiers;
            seen.info.copy = info->copy;
        } else {
            seen.value = event->GetValue().GetValue().ValueAsFloat();
        }
        commands.push_back(seen);
    }
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const SeenCommand& c : commands)
            ids.push_back(c.id);
        return ids;
    }
    std::vector<SeenCommand> commands;
};

// The scroll views of the wheel test note the wheel they receive.
class WheelRecordingScrollView : public VCtrl::CtrlScrollView
{
public:
    // Reports the wheel as handled without calling the base class, so the record shows exactly
    // which view was reached. to_string writes a float with six decimals: -2.0f becomes -2.000000.
    bool OnMouseWheel(const SPoint& point, float delta, int modifiers) override
    {
        wheels.push_back(std::to_string(point.m_x) + "," + std::to_string(point.m_y) + " " + std::to_string(delta) +
                         " " + std::to_string(modifiers));
        return true;
    }
    std::vector<std::string> wheels;
};

// Adds to the row fixture a recorder in the page's place, a wait hook that renders on the test
// thread, and helpers that post messages and read back the steps of track 0 in the slot's pattern.
class PatternTools : public PatternRowFixture
{
protected:
    void SetUp() override
    {
        PatternRowFixture::SetUp();
        // A fatal failure in the base SetUp() returns from that function alone; without this check
        // the code below would go on to use rows that may not exist.
        if (HasFatalFailure())
            return;
        // The page reads the selection back once the synth has applied it;
        // here the test thread renders the blocks.
        ms_current = this;
        // The lambda captures nothing and reaches the fixture through ms_current, so the pointer
        // has to be set before the hook goes in. The earlier hook is kept for TearDown() to put
        // back.
        m_previousWait = EditorPatternEditorTrack::SetSelectionWaitForTesting([] { ms_current->Block(); });
        for (int i = 0; i < EditorPatternEditor::kNumberOfRows; ++i)
            Row(i).SetCommandListener(&m_page);
    }
    void TearDown() override
    {
        // The hook goes out before ms_current is cleared, since it dereferences that pointer.
        EditorPatternEditorTrack::SetSelectionWaitForTesting(m_previousWait);
        ms_current = nullptr;
        // An assertion that fails in mid-stroke can leave a row as the modal control. That state
        // is static and would carry over into the next test.
        VCtrl::Ctrl::SetModalCtrl(nullptr);
        PatternRowFixture::TearDown();
    }

    // A point 15 pixels into a step's cell, in the row's own coordinates. With a pitch of 30, step
    // 2 gives x = 30 * 2 + 15 = 75. The default y lies inside the row; a negative y is above it.
    static SPoint At(int step, int y = 10) { return SPoint(EditorPatternEditor::kStepPitch * step + 15, y); }

    std::vector<SeenMessage> SeenOf(int type) const
    {
        std::vector<SeenMessage> out;
        for (const SeenMessage& m : m_synthTap.Seen())
            if (m.type == type)
                out.push_back(m);
        return out;
    }
    // Takes the step from the last of the six indices, which Post() fills as engine, -1, -1, slot,
    // 0, step. Order and duplicates are kept, so a test can tell that a step was sent twice.
    std::vector<int> StepsOf(int type) const
    {
        std::vector<int> steps;
        for (const SeenMessage& m : SeenOf(type))
            steps.push_back(m.indices[5]);
        return steps;
    }
    // Null when the slot holds no pattern for the engine. IsOn() and IsSelected() use the result
    // unchecked, so they need an engine that has one.
    const Track* TrackOf(int engine)
    {
        const StepPattern* pattern = m_kriel->GetPatternOfEngine(m_slot, engine);
        return pattern != nullptr ? pattern->GetTrack(0) : nullptr;
    }
    bool IsOn(int engine, int step) { return TrackOf(engine)->GetStep(step)->IsStepOn(); }
    bool IsSelected(int engine, int step) { return TrackOf(engine)->GetStep(step)->IsSelectedInEditor(); }
    // Ends with a Block(), so the steps are on in the engine when this returns. The messages land
    // in the tap as well, hence the Clear() that follows in the tests that count messages.
    void SwitchOn(int engine, std::initializer_list<int> steps)
    {
        for (int step : steps)
            Post(MessageType::e_setStepOn, engine, step, SValue(1.0f), SValue(1.0f), SValue(false));
        Block();
    }
    void Post(MessageType::EMessageType type, int engine, int step, const SValue& v0 = SValue(),
              const SValue& v1 = SValue(), const SValue& v2 = SValue())
    {
        m_kriel->GetMessagePort()->PostMessageToSynth(type, engine, -1, -1, m_slot, 0, step, v0, v1, v2);
    }
    // Renders before it empties the recorders: a message still queued would otherwise reach the
    // tap in the next Block() and be counted with the following gesture.
    void Clear()
    {
        Block();
        m_synthTap.Clear();
        m_page.commands.clear();
    }
    int UndoSteps() { return m_kriel->GetUndoManager()->GetNumUndoSteps(); }
    // Index 0 is the newest step, so this names what the last press recorded.
    std::string LastUndo() { return m_kriel->GetUndoManager()->GetUndoDescription(0).Buffer(); }

    static PatternTools* ms_current;
    EditorPatternEditorTrack::SelectionWait m_previousWait = nullptr;
    CommandRecorder m_page;
};

PatternTools* PatternTools::ms_current = nullptr;

// A brush press clears the selections, then sends a set-on message for its step; a move sends one
// for the steps passed since, leaving out those already on. The undo step is recorded at the
// press, before the pointer moves.
TEST_F(PatternTools, TheBrushSwitchesStepsOnAndNeverOff)
{
    EditorPatternEditorTrack& row = Row(0);
    row.SetVelocityValue(0.8f);
    // Step 5 lies inside the coming sweep from 2 to 9, to show that the brush passes over a step
    // that is on.
    SwitchOn(0, {5});
    Clear();
    const int undoBefore = UndoSteps();

    EXPECT_TRUE(row.OnMouseLButtonDown(At(2), 0));
    Block();
    EXPECT_EQ(undoBefore + 1, UndoSteps());
    EXPECT_EQ("Changed pattern", LastUndo());
    ASSERT_EQ(2u, m_synthTap.Seen().size());
    const SeenMessage& clear = m_synthTap.Seen()[0];
    EXPECT_EQ(MessageType::e_clearPatternSelections, clear.type);
    // The last two indices are -1: the clear addresses the whole pattern of engine 0 in this slot,
    // not one step.
    EXPECT_EQ((std::array<int, 6>{{0, -1, -1, m_slot, -1, -1}}), clear.indices);
    const SeenMessage& on = m_synthTap.Seen()[1];
    EXPECT_EQ(MessageType::e_setStepOn, on.type);
    EXPECT_EQ((std::array<int, 6>{{0, -1, -1, m_slot, 0, 2}}), on.indices);
    EXPECT_FLOAT_EQ(0.8f, on.values[0]);
    EXPECT_FLOAT_EQ(1.0f, on.values[1]);
    EXPECT_FALSE(on.bools[2]);

    // One fast move to step 9 fills the gap; step 5 is on already.
    m_synthTap.Clear();
    EXPECT_TRUE(row.OnMouseMove(At(9), 0));
    Block();
    // The move reported a single point, yet the steps between are covered. Step 2 came on at the
    // press and step 5 before it, so neither is sent again.
    EXPECT_EQ((std::vector<int>{3, 4, 6, 7, 8, 9}), StepsOf(MessageType::e_setStepOn));
    for (const SeenMessage& m : SeenOf(MessageType::e_setStepOn))
        EXPECT_FLOAT_EQ(0.8f, m.values[0]);
    EXPECT_TRUE(row.OnMouseLButtonUp(At(9), 0));
    EXPECT_EQ(nullptr, VCtrl::Ctrl::ModalCtrl());

    // A press on an on, unselected step clears the selections and switches
    // nothing off.
    Post(MessageType::e_setStepSelectionState, 0, 20, SValue(true), SValue(0), SValue(0));
    SwitchOn(0, {20});
    Clear();
    EXPECT_TRUE(row.OnMouseLButtonDown(At(4), 0));
    Block();
    EXPECT_EQ((std::vector<int>{MessageType::e_clearPatternSelections}), m_synthTap.Types());
    EXPECT_TRUE(IsOn(0, 4));
    EXPECT_FALSE(IsSelected(0, 20));
    row.OnMouseLButtonUp(At(4), 0);
}

// In mono mode the brush sends set-on messages without looking whether a step is on, and moving up
// does not raise the brush value.
TEST_F(PatternTools, InMonoModeASweepOverAnotherRowSkipsTheOnTestAndPaintsNoValues)
{
    // Rows 0 and 1 under one parent, row 1 above row 0.
    VObjectRef<VCtrl::Ctrl> grid(new VCtrl::Ctrl(), true);
    grid->SetRect(0, 0, kRowWidth, 2 * kRowHeight);
    // With a shared parent the pointer can leave one row and enter the other. Row 0 starts at y =
    // kRowHeight, so its local y of -10 lies ten pixels above row 1's lower edge.
    Row(1).SetParent(grid.Get());
    Row(1).SetRect(0, 0, kRowWidth, kRowHeight);
    Row(0).SetParent(grid.Get());
    Row(0).SetRect(0, kRowHeight, kRowWidth, kRowHeight);
    StepPattern* current = m_kriel->GetMutablePatternOfCurrentEngine(m_slot);
    ASSERT_NE(nullptr, current);
    current->SetMonoModeActive(true);
    // Step 4 is on beforehand and still has to appear among the messages below.
    SwitchOn(0, {4});
    Clear();

    ASSERT_TRUE(Row(0).OnMouseLButtonDown(At(2), 0));
    // Up into row 1, five steps along.
    Row(0).OnMouseMove(At(5, -10), 0);
    Row(0).OnMouseLButtonUp(At(5, -10), 0);
    Block();
    current->SetMonoModeActive(false);
    const std::vector<SeenMessage> on = SeenOf(MessageType::e_setStepOn);
    // The press sends 2; the move then sends 2 to 5, repeating the pressed step and including step
    // 4 although it is on. The messages name engine 0, whose row was pressed, not the row under
    // the pointer.
    EXPECT_EQ((std::vector<int>{2, 2, 3, 4, 5}), StepsOf(MessageType::e_setStepOn));
    for (const SeenMessage& m : on)
        EXPECT_EQ(0, m.indices[0]);
    EXPECT_TRUE(SeenOf(MessageType::e_setStepVelocity).empty());
    EXPECT_TRUE(m_page.commands.empty());
    // The grid belongs to this test and the rows to the fixture, so the rows are detached before
    // the grid goes.
    Row(0).SetParent(nullptr);
    Row(1).SetParent(nullptr);
}

TEST_F(PatternTools, SelectionPressesHandTheDragToThePage)
{
    SwitchOn(0, {3, 7, 9});
    // Step 7 starts out selected, so that the clear of the first Shift press has something to
    // remove.
    Post(MessageType::e_setStepSelectionState, 0, 7, SValue(true), SValue(0), SValue(0));
    Clear();
    EditorPatternEditorTrack& row = Row(0);

    // Shift on an on step: the others cleared first, this one selected, then
    // the drag starts, moves and ends.
    EXPECT_TRUE(row.OnMouseLButtonDown(At(3), kShift));
    Block();
    EXPECT_EQ((std::vector<int>{MessageType::e_clearPatternSelections, MessageType::e_setStepSelectionState}),
              m_synthTap.Types());
    EXPECT_TRUE(m_synthTap.Seen()[1].bools[0]);
    EXPECT_TRUE(IsSelected(0, 3));
    EXPECT_FALSE(IsSelected(0, 7));
    ASSERT_EQ((std::vector<int>{5}), m_page.Ids());
    // A reference into the recorder's vector, good until the next command arrives: push_back may
    // move the elements. That is why the checks after the move index commands again.
    const EditorPatternEditor::PatternEditorDragInfo& start = m_page.commands[0].info;
    EXPECT_EQ(&row, start.track);
    EXPECT_EQ(3, start.anchorStep);
    EXPECT_EQ(3, start.currentStep);
    EXPECT_TRUE(start.isStart);
    EXPECT_EQ(At(3).m_x, start.mouseX);
    EXPECT_EQ(kShift, start.modifiers);
    EXPECT_FALSE(start.copy);
    EXPECT_TRUE(row.IsSelectionDragInProgress());
    // Alt is held for this move but was not for the press, so copy is false in the start command
    // and true in this one: it follows the modifiers of the moment.
    row.OnMouseMove(At(6), kShift | kAlt);
    row.OnMouseLButtonUp(At(6), 0);
    ASSERT_EQ((std::vector<int>{5, 6, 7}), m_page.Ids());
    EXPECT_FALSE(m_page.commands[1].info.isStart);
    EXPECT_EQ(6, m_page.commands[1].info.currentStep);
    EXPECT_EQ(3, m_page.commands[1].info.anchorStep);
    EXPECT_TRUE(m_page.commands[1].info.copy);
    // The end command does not repeat the drag's anchor of 3: it reads -1, and isStart is true
    // again, unlike in the move before it.
    EXPECT_TRUE(m_page.commands[2].info.isStart);
    EXPECT_EQ(-1, m_page.commands[2].info.anchorStep);
    EXPECT_FALSE(row.IsSelectionDragInProgress());

    // Shift with Command toggles without clearing the others.
    Clear();
    // Step 9 is on but not selected, so the toggle selects it. Step 3 keeps its selection because
    // no clear message is sent.
    row.OnMouseLButtonDown(At(9), kShift | kCommand);
    row.OnMouseLButtonUp(At(9), 0);
    Block();
    EXPECT_EQ((std::vector<int>{MessageType::e_setStepSelectionState}), m_synthTap.Types());
    EXPECT_TRUE(IsSelected(0, 3));
    EXPECT_TRUE(IsSelected(0, 9));

    // A plain press on a selected on step drags; Alt copies.
    Clear();
    // Step 9 is still selected from the toggle above, which is what turns a press without Shift
    // into a drag instead of a brush stroke.
    row.OnMouseLButtonDown(At(9), kAlt);
    ASSERT_EQ((std::vector<int>{5}), m_page.Ids());
    EXPECT_TRUE(m_page.commands[0].info.copy);
    row.OnMouseLButtonUp(At(9), 0);
    Block();
    EXPECT_TRUE(SeenOf(MessageType::e_setStepOn).empty());
    EXPECT_TRUE(SeenOf(MessageType::e_clearPatternSelections).empty());

    // Shift on an off step ends the stroke unhandled.
    Clear();
    // Step 12 was not switched on, so there is nothing to select or drag. The row does not keep
    // the mouse, and the move that follows finds no stroke to extend.
    EXPECT_FALSE(row.OnMouseLButtonDown(At(12), kShift));
    EXPECT_EQ(nullptr, VCtrl::Ctrl::ModalCtrl());
    row.OnMouseMove(At(13), kShift);
    Block();
    EXPECT_TRUE(m_page.commands.empty());
    EXPECT_TRUE(m_synthTap.Seen().empty());
}

// During a brush stroke, moving up raises the brush value by 0.5 per 100 pixels, reports it to the
// page and repaints the steps of the stroke. With Alt the same movement writes a ramp over them.
TEST_F(PatternTools, VerticalPaintingRaisesTheBrushValueAndFadesUnderAlt)
{
    EditorPatternEditorTrack& row = Row(0);
    row.SetVelocityValue(0.4f);
    ASSERT_TRUE(row.OnMouseLButtonDown(At(2), 0));
    // The press has sent messages of its own; they are rendered and dropped here, so the lists
    // below hold those of the move.
    Clear();
    // From y = 10 to y = -90 is 100 pixels up, which adds 0.5 to the brush value of 0.4. The steps
    // from the press at 2 to the pointer at 4 take the resulting 0.9, the pressed step included.
    row.OnMouseMove(At(4, 10 - 100), 0);
    Block();
    ASSERT_EQ((std::vector<int>{1}), m_page.Ids());
    EXPECT_NEAR(0.9f, m_page.commands[0].value, 1e-5f);
    EXPECT_NEAR(0.9f, row.GetVelocityValue(), 1e-5f);
    EXPECT_EQ((std::vector<int>{2, 3, 4}), StepsOf(MessageType::e_setStepVelocity));
    for (const SeenMessage& m : SeenOf(MessageType::e_setStepVelocity))
        EXPECT_NEAR(0.9f, m.values[0], 1e-5f);
    // Clamped at 1.
    Clear();
    // Another 100 pixels up would give 0.9 + 0.5 = 1.4, so the limit shows.
    row.OnMouseMove(At(4, 10 - 200), 0);
    ASSERT_EQ(1u, m_page.commands.size());
    EXPECT_FLOAT_EQ(1.0f, m_page.commands[0].value);
    row.OnMouseLButtonUp(At(4), 0);

    // Another graph is painted as that graph.
    row.SetDragEditItem(Step::e_repeats);
    row.SetVelocityValue(0.5f);
    row.OnMouseLButtonDown(At(3), 0);
    Clear();
    // The pointer stays where it was pressed, and the value is painted on the step under it all
    // the same.
    row.OnMouseMove(At(3), 0);
    Block();
    ASSERT_EQ(1u, SeenOf(MessageType::e_setStepGraphState).size());
    EXPECT_EQ(Step::e_repeats, SeenOf(MessageType::e_setStepGraphState)[0].ints[0]);
    EXPECT_FLOAT_EQ(0.5f, SeenOf(MessageType::e_setStepGraphState)[0].values[1]);
    EXPECT_TRUE(SeenOf(MessageType::e_setStepVelocity).empty());
    row.OnMouseLButtonUp(At(3), 0);
    // The fades below look for velocity messages, so the edited graph is put back first.
    row.SetDragEditItem(Step::e_velocity);

    // Alt over a span of steps 0 to 3: a ramp toward the brush value,
    // starting at 0.5 three row heights above the row, at 0 from six.
    const struct
    {
        // In the row's own coordinates: 0 is the upper edge and kRowHeight the lower one, so the
        // last entry lies three row heights below the row.
        int y;
        // Expected values for steps 0 to 3. The faded end is 1 - distance / 6 row heights, not
        // below 0: three heights give 0.5, nine give 0. The steps between are linear, so step 1
        // gets 0.5 + 0.5 * 1 / 3 = 2 / 3.
        std::vector<float> ramp;
    } kFades[] = {
        {-3 * kRowHeight, {0.5f, 2.0f / 3.0f, 5.0f / 6.0f, 1.0f}},
        {-6 * kRowHeight, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}},
        {-9 * kRowHeight, {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f}},
        // Below the row the values fall from the brush value.
        {kRowHeight + 3 * kRowHeight, {1.0f, 5.0f / 6.0f, 2.0f / 3.0f, 0.5f}},
    };
    for (const auto& fade : kFades) {
        // The expected ramps are worked out for a brush value of 1, so it is set before the press.
        row.SetVelocityValue(1.0f);
        row.OnMouseLButtonDown(At(0), kAlt);
        // This sweep at row height makes the span 0 to 3 before the pointer leaves the row.
        // Clear() then drops its messages, so that exactly the four of the fade remain.
        row.OnMouseMove(At(3), kAlt);
        Clear();
        row.OnMouseMove(At(3, fade.y), kAlt);
        Block();
        const std::vector<SeenMessage> set = SeenOf(MessageType::e_setStepVelocity);
        ASSERT_EQ(4u, set.size()) << fade.y;
        for (size_t i = 0; i < set.size(); ++i) {
            EXPECT_EQ(static_cast<int>(i), set[i].indices[5]) << fade.y;
            EXPECT_NEAR(fade.ramp[i], set[i].values[0], 1e-5f) << fade.y << " step " << i;
        }
        // A fade leaves the brush value alone and tells the page nothing.
        EXPECT_TRUE(m_page.commands.empty()) << fade.y;
        EXPECT_FLOAT_EQ(1.0f, row.GetVelocityValue());
        row.OnMouseLButtonUp(At(3), 0);
    }
}

// Alone, the right button erases; while the left button holds a brush stroke, a right click stamps
// a template over the stroke's span instead. Both record one undo step at the press, under
// different names.
TEST_F(PatternTools, TheRightButtonErasesAndStampsTemplatesDuringAStroke)
{
    SwitchOn(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Clear();
    EditorPatternEditorTrack& row = Row(0);
    const int undoBefore = UndoSteps();
    EXPECT_TRUE(row.OnMouseRButtonDown(At(10), 0));
    EXPECT_EQ(undoBefore + 1, UndoSteps());
    EXPECT_EQ("Changed pattern", LastUndo());
    row.OnMouseMove(At(4), 0);
    EXPECT_TRUE(row.OnMouseRButtonUp(At(4), 0));
    Block();
    // The press sends 10. The move then sends the whole range in rising order, although the
    // pointer ran downward, and repeats step 10.
    EXPECT_EQ((std::vector<int>{10, 4, 5, 6, 7, 8, 9, 10}), StepsOf(MessageType::e_setStepOff));
    for (const SeenMessage& m : SeenOf(MessageType::e_setStepOff))
        EXPECT_TRUE(m.bools[0]);
    for (int step = 4; step <= 10; ++step)
        EXPECT_FALSE(IsOn(0, step)) << step;
    EXPECT_TRUE(IsOn(0, 11));

    // On a selected on step: every selected step goes, in one message.
    Post(MessageType::e_setStepSelectionState, 0, 12, SValue(true), SValue(0), SValue(0));
    // The press hits step 12 alone; step 0, at the other end, shows that the whole selection is
    // erased and not just the step under the pointer.
    Post(MessageType::e_setStepSelectionState, 0, 0, SValue(true), SValue(0), SValue(0));
    Clear();
    row.OnMouseRButtonDown(At(12), 0);
    row.OnMouseRButtonUp(At(12), 0);
    Block();
    EXPECT_EQ((std::vector<int>{MessageType::e_clearSelectedStepsInPattern}), m_synthTap.Types());
    EXPECT_FALSE(IsOn(0, 12));
    EXPECT_FALSE(IsOn(0, 0));

    // Right clicks during a brush stroke over steps 0 to 7 stamp templates
    // 0 and then 1 over the stroke.
    // Without a template list of the machine's, two of the test's own.
    const int templatesBefore = InsertablePatterns::GetNumberOfInsertablePatterns();
    // The two clicks below read templates 0 and 1, so the list needs at least two entries. Their
    // lengths, 3 and 2, do not divide the stroke in the same way.
    if (templatesBefore < 2) {
        AppendTemplate({true, false, false});
        AppendTemplate({false, true});
    }
    row.OnMouseLButtonDown(At(0), 0);
    row.OnMouseMove(At(7), 0);
    Clear();
    // The left button stays down through both clicks, and each click moves on to the next
    // template.
    for (unsigned index : {0u, 1u}) {
        const int before = UndoSteps();
        EXPECT_TRUE(row.OnMouseRButtonDown(At(7), 0));
        EXPECT_TRUE(row.OnMouseRButtonUp(At(7), 0));
        Block();
        EXPECT_EQ(before + 1, UndoSteps());
        EXPECT_EQ("Inserted pattern", LastUndo());
        // Repeated over steps 0 to 7, {true, false, false} leaves 0, 3 and 6 on, and {false, true}
        // leaves 1, 3, 5 and 7. Steps the template has off must be switched off too, since the
        // brush had turned them on.
        const VArray1<bool>& elements = *InsertablePatterns::GetPatternAtIndex(index);
        for (int step = 0; step <= 7; ++step)
            EXPECT_EQ(elements[step % elements.Count()], IsOn(0, step)) << "template " << index << " step " << step;
        EXPECT_TRUE(IsOn(0, 11)) << "outside the stroke";
    }
    // The brush paints no more until the release.
    m_synthTap.Clear();
    row.OnMouseMove(At(14, -40), 0);
    row.OnMouseLButtonUp(At(14), 0);
    Block();
    EXPECT_TRUE(m_synthTap.Seen().empty());
    // The list is static and outlives this test, so templates added above are cut off again. If
    // none were added, the count stays as it was.
    InsertablePatterns::ms_insertablePatterns->SetCount(templatesBefore);
}

TEST_F(PatternTools, TheLengthArrowSetsTheStepCount)
{
    mousetest::ScopedScriptedBackEnd pointer;
    EditorPatternEditorTrack& row = Row(0);
    // Taken from the row itself because the arrow moves with the step count; five pixels in puts
    // the point inside the arrow.
    const SPoint onArrow(row.GetPositionArrowRect().m_origin.m_x + 5, 10);
    row.OnMouseMove(onArrow, 0);
    const std::string hand = "theme " + std::to_string(VApplication::VMouseCursor::ThemeCursorForType(
                                            VApplication::VMouseCursor::kHandCursor));
    std::vector<std::string> calls = pointer.BackEnd().TakeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(0u, calls.front().find(hand)) << calls.front();

    const int undoBefore = UndoSteps();
    EXPECT_TRUE(row.OnMouseLButtonDown(onArrow, 0));
    EXPECT_EQ(undoBefore + 1, UndoSteps());
    char length[48];
    // m_slot counts from 0 and the text from 1, so slot 0 reads "Pattern 1".
    std::snprintf(length, sizeof length, "Synth 1 Pattern %d length", m_slot + 1);
    EXPECT_EQ(length, LastUndo());
    EXPECT_TRUE(row.IsArrowDragged());
    const struct
    {
        int x;
        int modifiers;
        // The count is the index of the step under the pointer, held to 1 to 32: -40 and step 0
        // both give 1, and 3000 gives 32. The repeated move to step 5 still sends its message.
        int count;
        // With Alt the count goes to eight engines, one message each, in order from engine 0.
        // Without it the row's own engine alone gets one.
        size_t engines;
    } kMoves[] = {
        {At(5).m_x, 0, 5, 1}, {At(5).m_x, 0, 5, 1}, {-40, 0, 1, 1}, {3000, 0, 32, 1}, {At(0).m_x, 0, 1, 1},
        {At(12).m_x, kAlt, 12, 8},
    };
    for (const auto& move : kMoves) {
        Clear();
        row.OnMouseMove(SPoint(move.x, 10), move.modifiers);
        Block();
        const std::vector<SeenMessage> counts = SeenOf(MessageType::e_setPatternStepCount);
        ASSERT_EQ(move.engines, counts.size()) << move.x;
        for (size_t e = 0; e < counts.size(); ++e) {
            EXPECT_EQ((std::array<int, 6>{{static_cast<int>(e), -1, -1, m_slot, -1, -1}}), counts[e].indices);
            EXPECT_EQ(move.count, counts[e].ints[0]) << move.x;
        }
    }
    // Alt is no longer held, so engine 0 goes back to 5 while engine 7 keeps the 12 of the last
    // Alt move, as checked below.
    row.OnMouseMove(At(5), 0);
    Block();
    row.OnMouseLButtonUp(At(5), 0);
    EXPECT_FALSE(row.IsArrowDragged());
    EXPECT_EQ(5, TrackOf(0)->GetNumberOfSteps());
    // At(5) is 15 pixels into step 5, so the arrow stands at that step's left edge, just past the
    // five steps that play.
    EXPECT_EQ(At(5).m_x - 15, row.GetPositionArrowRect().m_origin.m_x);
    EXPECT_EQ(12, TrackOf(7)->GetNumberOfSteps());
}

// The cursor each situation shows, by the name of its kind.
std::string CursorName(const std::string& call)
{
    for (int type = 0; type < Cursors::kCursorCount; ++type) {
        VApplication::VMouseCursor* cursor = Cursors::GetCursor(static_cast<Cursors::ECursorType>(type));
        // The space after the serial number keeps serial 1 from matching a call for serial 12.
        // Kinds without a platform cursor are passed over.
        if (cursor != nullptr && cursor->GetPlatformCursor() != nullptr &&
            call.rfind("image " + std::to_string(cursor->GetPlatformCursor()->serial) + " ", 0) == 0)
            return Cursors::FileNameForCursorType(static_cast<Cursors::ECursorType>(type)).Buffer();
    }
    // A cursor that matches no kind, such as a theme cursor, keeps its recorded text up to " on ".
    // If that part is absent, find() gives npos and the whole call is returned.
    return call.substr(0, call.find(" on "));
}

TEST_F(PatternTools, CursorsFollowTheToolAndALockedRowTakesOnlyTheRightButton)
{
    mousetest::ScopedScriptedBackEnd pointer;
    auto shown = [&](const std::function<void()>& act) {
        // Throws away the calls recorded before the action, so the names returned are those the
        // action itself caused, in order.
        pointer.BackEnd().TakeCalls();
        act();
        std::vector<std::string> names;
        for (const std::string& call : pointer.BackEnd().TakeCalls())
            if (call.rfind("image", 0) == 0 || call.rfind("theme", 0) == 0)
                names.push_back(CursorName(call));
        return names;
    };
    auto name = [](Cursors::ECursorType type) { return std::string(Cursors::FileNameForCursorType(type).Buffer()); };
    const std::string arrow = "theme " + std::to_string(VApplication::VMouseCursor::ThemeCursorForType(
                                             VApplication::VMouseCursor::kArrowCursor));
    EditorPatternEditorTrack& row = Row(0);
    SwitchOn(0, {3});
    Clear();

    EXPECT_EQ(std::vector<std::string>{name(Cursors::Multi)}, shown([&] { row.OnMouseMove(At(1), 0); }));
    EXPECT_EQ(std::vector<std::string>{name(Cursors::Selection)}, shown([&] { row.OnMouseMove(At(1), kShift); }));
    // Shift is held here too, yet entering the row shows Multi: unlike a move, the entry does not
    // take the modifiers into account.
    EXPECT_EQ(std::vector<std::string>{name(Cursors::Multi)}, shown([&] { row.OnMouseEntered(At(1), kShift); }));
    EXPECT_EQ(std::vector<std::string>{arrow}, shown([&] { row.OnMouseExited(At(1), 0); }));
    EXPECT_EQ(std::vector<std::string>{name(Cursors::Selection)}, shown([&] { row.SetCursorFromTool(kCommand); }));

    // Dragging a selection: Drag, or DragCopy with Alt.
    row.OnMouseLButtonDown(At(3), kShift);
    // back() checks the cursor that stands at the end of the move, whatever was set on the way
    // there.
    EXPECT_EQ(name(Cursors::Drag), shown([&] { row.OnMouseMove(At(4), kShift); }).back());
    EXPECT_EQ(name(Cursors::DragCopy), shown([&] { row.OnMouseMove(At(5), kShift | kAlt); }).back());
    // While the row holds the mouse, leaving it keeps the tool's cursor.
    EXPECT_TRUE(shown([&] { row.OnMouseExited(At(5), 0); }).empty());
    row.OnMouseLButtonUp(At(5), 0);

    // A locked row: NotAllowed, left presses ignored, right presses still
    // record and erase.
    Post(MessageType::e_lockTrack, 0, -1);
    Clear();
    EXPECT_EQ(std::vector<std::string>{name(Cursors::NotAllowed)}, shown([&] { row.OnMouseMove(At(3), kShift); }));
    const int undoBefore = UndoSteps();
    // The press counts as handled although it sends no message and records no undo step.
    EXPECT_TRUE(row.OnMouseLButtonDown(At(6), 0));
    row.OnMouseLButtonUp(At(6), 0);
    Block();
    EXPECT_TRUE(m_synthTap.Seen().empty());
    EXPECT_EQ(undoBefore, UndoSteps());
    row.OnMouseRButtonDown(At(6), 0);
    row.OnMouseRButtonUp(At(6), 0);
    Block();
    EXPECT_EQ(undoBefore + 1, UndoSteps());
    EXPECT_EQ((std::vector<int>{6}), StepsOf(MessageType::e_setStepOff));
}

TEST_F(PatternTools, DoubleClicksTheWheelAndCancel)
{
    SwitchOn(0, {3});
    Clear();
    EditorPatternEditorTrack& row = Row(0);
    // Step 3 is on but not selected, so a plain double click is left unhandled. With Shift it
    // opens a drag, as a Shift press does.
    EXPECT_FALSE(row.OnMouseLButtonDblClick(At(3), 0));
    EXPECT_TRUE(m_page.commands.empty());
    EXPECT_TRUE(row.OnMouseLButtonDblClick(At(3), kShift));
    EXPECT_EQ((std::vector<int>{5}), m_page.Ids());

    // The page cancels the drag: the stroke ends without a command.
    row.CancelDragInProgress();
    EXPECT_FALSE(row.IsSelectionDragInProgress());
    EXPECT_EQ(nullptr, VCtrl::Ctrl::ModalCtrl());
    // After the cancel a late move and release must not send commands 6 and 7, so the list still
    // holds the single 5.
    row.OnMouseMove(At(6), 0);
    row.OnMouseLButtonUp(At(6), 0);
    EXPECT_EQ((std::vector<int>{5}), m_page.Ids());

    // A Shift right press starts a drag; its right release ends it.
    m_page.commands.clear();
    row.OnMouseRButtonDown(At(3), kShift);
    row.OnMouseMove(At(4), kShift);
    row.OnMouseRButtonUp(At(4), 0);
    EXPECT_EQ((std::vector<int>{5, 6, 7}), m_page.Ids());
    EXPECT_FALSE(row.IsSelectionDragInProgress());

    // The wheel: the outer of two nested scroll views, the only one, none.
    VObjectRef<WheelRecordingScrollView> outer(new WheelRecordingScrollView(), true);
    VObjectRef<WheelRecordingScrollView> inner(new WheelRecordingScrollView(), true);
    VObjectRef<EditorPatternEditorTrack> wheeled(new EditorPatternEditorTrack(0), true);
    outer->SetRect(0, 0, 1000, 200);
    inner->SetParent(outer.Get());
    wheeled->SetParent(inner.Get());
    // The view receives the point 0,0 and not the row's 40,5; delta and modifiers arrive
    // unchanged. The inner view is passed over as long as it lies in an outer one.
    EXPECT_TRUE(wheeled->OnMouseWheel(SPoint(40, 5), -2.0f, kShift));
    EXPECT_EQ((std::vector<std::string>{"0,0 -2.000000 1"}), outer->wheels);
    EXPECT_TRUE(inner->wheels.empty());
    inner->SetParent(nullptr);
    EXPECT_TRUE(wheeled->OnMouseWheel(SPoint(40, 5), 1.0f, 0));
    EXPECT_EQ((std::vector<std::string>{"0,0 1.000000 0"}), inner->wheels);
    wheeled->SetParent(nullptr);
    EXPECT_FALSE(wheeled->OnMouseWheel(SPoint(40, 5), 1.0f, 0));
}

} // namespace

} // namespace PatternToolsTests_
