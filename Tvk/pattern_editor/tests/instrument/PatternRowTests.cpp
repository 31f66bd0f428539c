// A pattern row on the real instrument: its step geometry and repaints, what
// it draws on the recording context (velocity, repeats, selection, silenced
// rows, the playing step, the lock, the shading and the arrow), and the
// messages its senders post as the synth's tap sees them.

#include "PatternRowFixture.h"
#include "TestTemplates.h"
#include "DrawingRecord.h"
#include "RecordingGraphicsContext.h"

#include "effects/IUndoManager.h"
#include "effects/UndoObject.h"
#include "model/Step.h"
#include "pattern_editor/InsertablePatterns.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace PatternRowTests_ {

using brontel::test::AppendTemplate;
using brontel::test::PatternRowFixture;
using brontel::test::RectText;
using brontel::test::SeenMessage;
using drawtest::RecordingGraphicsContext;

namespace {

// Checks rows from two sides: it paints them into a recording context and compares the text of the
// draw calls, and it lets them post messages and reads those back from the synth's tap. A test
// changes the model with Apply, which runs a block, or calls a sender on a row and then runs Block
// itself, since a posted message takes effect only in the next block. The tap keeps what it has
// seen until it is cleared, so a count taken after other traffic needs a Clear first or the type
// filter of SeenOf.
class PatternRow : public PatternRowFixture
{
protected:
    // Every call of one whole paint of the row.
    std::vector<std::string> Paint(int row)
    {
        RecordingGraphicsContext context;
        // The update rectangle spans the whole row, so no step falls outside it. The height is
        // asked of the row because one test shrinks its row to 10 pixels.
        context.SetUpdateRect(SRect(0, 0, kRowWidth, Row(row).Height()));
        Row(row).Draw(context);
        return context.Calls();
    }
    // Plain substring search, in call order. The text must be long enough to be distinct:
    // "DrawPolyLine" also finds DrawPolyLineSolid, while "DrawPolyLine([" finds the outline alone.
    static std::vector<std::string> Containing(const std::vector<std::string>& calls, const std::string& part)
    {
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call.find(part) != std::string::npos)
                out.push_back(call);
        return out;
    }
    static std::string Joined(const std::vector<std::string>& calls)
    {
        std::string text;
        for (const std::string& call : calls)
            text += call + "\n";
        return text;
    }
    // Messages of one type since the last Clear, oldest first. Other traffic in the same blocks is
    // left out, so a test that wants proof of silence looks at Seen() itself.
    std::vector<SeenMessage> SeenOf(int type) const
    {
        std::vector<SeenMessage> out;
        for (const SeenMessage& m : m_synthTap.Seen())
            if (m.type == type)
                out.push_back(m);
        return out;
    }
};

TEST_F(PatternRow, StepsUnderPointsAndTheArrowFollowTheAreas)
{
    // Areas start every 30 pixels and are 31 wide, so neighbours overlap. Step 0 answers up to x =
    // 31 and step 1 from 32, although area 1 starts at 30: the lower step wins. The last area
    // starts at 930 and answers up to 961; from 962 on there is no step and the result is -1.
    EditorPatternEditorTrack& row = Row(0);
    const struct
    {
        int x;
        int step;
    } kPoints[] = {{0, 0}, {30, 0}, {31, 0}, {32, 1}, {61, 1}, {62, 2}, {931, 30}, {932, 31}, {961, 31}, {962, -1},
                   {2000, -1}};
    for (const auto& p : kPoints)
        EXPECT_EQ(p.step, row.GetIndexOfStepFromPoint(SPoint(p.x, 500))) << p.x;

    EXPECT_EQ("961 0 20 20", RectText(row.GetPositionArrowRect()));
    const struct
    {
        int steps;
        // The arrow stands at the left edge of the first step that does not play, 30 * steps, so
        // 16 steps give 480. A full pattern has no such step, and the arrow goes to the right end
        // of the last area, 930 + 31 = 961.
        int x;
    } kLengths[] = {{16, 480}, {1, 30}, {31, 930}, {32, 961}};
    for (const auto& l : kLengths) {
        Apply(MessageType::e_setPatternStepCount, 0, -1, SValue(l.steps));
        row.UpdatePositionArrow();
        EXPECT_EQ(std::to_string(l.x) + " 0 20 20", RectText(row.GetPositionArrowRect())) << l.steps;
    }

    // A row that was never given step areas finds no step, even at the origin.
    EditorPatternEditorTrack bare(3);
    EXPECT_EQ(-1, bare.GetIndexOfStepFromPoint(SPoint(0, 0)));
}

TEST_F(PatternRow, InvalidatingStepsRepaintsTheirAreasOrTheWholeRow)
{
    const struct
    {
        int first;
        int last;
        // A valid range gives the union of its areas: steps 5 to 6 run from 150 to 180 + 31 = 211,
        // hence a width of 61. Steps 0 to 31 end at 961 and leave out the arrow's strip. A
        // negative index, a last step of 32 or a reversed range falls back to the full 981 pixels.
        const char* rect;
    } kCases[] = {
        {5, 6, "150 0 61 20"}, {4, 4, "120 0 31 20"}, {0, 31, "0 0 961 20"},   {31, 32, "0 0 981 20"},
        {-1, -1, "0 0 981 20"}, {6, 5, "0 0 981 20"},  {3, -1, "0 0 981 20"}, {-4, 2, "0 0 981 20"},
    };
    for (const auto& c : kCases) {
        m_parents[0]->rects.clear();
        Row(0).InvalidateSpecifiedSteps(c.first, c.last);
        // Exactly one rectangle per call: a range is merged, not sent step by step. The assertion
        // also guards the access to rects[0] below.
        ASSERT_EQ(1u, m_parents[0]->rects.size()) << c.first << ", " << c.last;
        EXPECT_EQ(c.rect, RectText(m_parents[0]->rects[0])) << c.first << ", " << c.last;
    }
}

TEST_F(PatternRow, StepsAreDrawnWithTheirVelocityRepeatsAndSelection)
{
    // Velocity v is drawn with opacity 0.15 + 0.85 * v, so a step at velocity 0 stays visible at
    // 0.15, and the 0.5 of step 4 gives 0.575.
    Apply(MessageType::e_setStepOn, 0, 0, SValue(0.0f));
    Apply(MessageType::e_setStepOn, 0, 1, SValue(1.0f));
    Apply(MessageType::e_setStepOn, 0, 2, SValue(1.0f));
    // The repeats graph holds a value from 0 to 1, not a count: 0.5 is drawn as four slices and
    // 1.0 as eight.
    Apply(MessageType::e_setStepGraphState, 0, 2, SValue(static_cast<int>(Step::e_repeats)), SValue(0.5f));
    Apply(MessageType::e_setStepOn, 0, 3, SValue(1.0f));
    Apply(MessageType::e_setStepGraphState, 0, 3, SValue(static_cast<int>(Step::e_repeats)), SValue(1.0f));
    Apply(MessageType::e_setStepOn, 0, 4, SValue(0.5f));
    Apply(MessageType::e_setStepSelectionState, 0, 4, SValue(true));
    const std::vector<std::string> calls = Paint(0);
    const std::string all = Joined(calls);

    const std::string border = drawtest::Hex(Styles::GetNamedColour(VString("TrackBorderColour")));
    // Velocity as opacity, each body outlined.
    EXPECT_EQ(1u, Containing(calls, "DrawImageWithAlpha(image:31x20, 3, 2, 25, 15, 0, 0, 25, 15, 0.15)").size())
        << all;
    EXPECT_EQ(1u, Containing(calls, "DrawImageWithAlpha(image:31x20, 33, 2, 25, 15, 0, 0, 25, 15, 1)").size()) << all;
    EXPECT_EQ(1u, Containing(calls, "DrawRect(3, 2, 25, 15, " + border + ", 0, 1)").size()) << all;
    // Four repeats: a 27-pixel body cut into slices 4 wide at +5, +11, +17, +23.
    for (int x : {65, 71, 77, 83})
        EXPECT_EQ(1u, Containing(calls, "DrawImageWithAlpha(image:31x20, " + std::to_string(x) + ", 2, 4, 15").size())
            << x << "\n" << all;
    // Eight repeats: pitch 3, slices 1 pixel wide.
    for (int k = 0; k < 8; ++k) {
        // Step 3's area starts at 90 and the slices begin 5 pixels in, at 95; the eighth is at 95
        // + 21 = 116, still inside the area, which ends at 121.
        const int x = 95 + k * 3;
        EXPECT_EQ(1u, Containing(calls, "DrawImageWithAlpha(image:31x20, " + std::to_string(x) + ", 2, 1, 15").size())
            << x << "\n" << all;
    }
    // The selected step: its own image and a dashed outline.
    EXPECT_EQ(1u, Containing(calls, "DrawImageWithAlpha(image:32x20, 123, 2, 25, 15, 0, 0, 25, 15, 0.575)").size())
        << all;
    // The argument after the colour is the line style: 0 for the solid outline of step 0 above, 1
    // for the dashed one here.
    EXPECT_EQ(1u, Containing(calls, "DrawRect(123, 2, 25, 15, " + border + ", 1, 1)").size()) << all;
    // The probability mark, white, only while the probability is edited.
    EXPECT_TRUE(Containing(calls, "DrawLine(").empty()) << all;
    // Repeats is the counterexample: editing a graph other than velocity is not enough to bring up
    // the mark.
    for (Step::EStepGraphItems item : {Step::e_repeats, Step::e_probability}) {
        Row(0).SetDragEditItem(item);
        const std::vector<std::string> marked = Containing(Paint(0), "DrawLine(");
        EXPECT_EQ(item == Step::e_probability, !marked.empty()) << item;
        for (const std::string& line : marked)
            EXPECT_NE(std::string::npos, line.find("#ffffffff, 0, 1")) << line;
    }
}

TEST_F(PatternRow, SilencedRowsDrawTheirUnselectedStepsAsRedDashedOutlines)
{
    Apply(MessageType::e_setStepOn, 0, 0, SValue(1.0f));
    Apply(MessageType::e_setStepOn, 1, 0, SValue(1.0f));
    Apply(MessageType::e_setStepOn, 2, 0, SValue(1.0f));
    // The same rectangle as a normal body in area 0: 3 pixels in from the left, 2 from the top, 25
    // by 15.
    const std::string redOutline = "DrawRect(3, 2, 25, 15, #ff0000ff, 1, 1)";

    Apply(MessageType::e_setTrackMuteStatus, 0, -1, SValue(true));
    std::vector<std::string> calls = Paint(0);
    EXPECT_TRUE(Containing(calls, "DrawImageWithAlpha").empty()) << Joined(calls);
    EXPECT_EQ(1u, Containing(calls, redOutline).size()) << Joined(calls);
    // Unmuted again, so that the red outline on row 0 below can only come from the solo.
    Apply(MessageType::e_setTrackMuteStatus, 0, -1, SValue(false));

    // Soloing engine 1 silences every row that is not soloed.
    Apply(MessageType::e_setTrackSoloStatus, 1, -1, SValue(true));
    EXPECT_EQ(1u, Containing(Paint(0), redOutline).size());
    EXPECT_EQ(1u, Containing(Paint(2), redOutline).size());
    calls = Paint(1);
    EXPECT_TRUE(Containing(calls, "#ff0000ff").empty()) << Joined(calls);
    // One image, because step 0 is the only step switched on in this row.
    EXPECT_EQ(1u, Containing(calls, "DrawImageWithAlpha").size()) << Joined(calls);
}

TEST_F(PatternRow, ThePlayingStepIsOnePixelSmaller)
{
    Apply(MessageType::e_setStepOn, 0, 1, SValue(1.0f));
    Row(0).SetPlayingStep(1);
    const std::vector<std::string> calls = Paint(0);
    // The normal body of step 1 is 33, 2, 25, 15. One pixel comes off each side, so the origin
    // moves by 1 and the width and height shrink by 2, to 34, 3, 23, 13.
    EXPECT_EQ(1u, Containing(calls, "DrawImageWithAlpha(image:31x20, 34, 3, 23, 13, 0, 0, 23, 13, 1)").size())
        << Joined(calls);
}

TEST_F(PatternRow, LockShadingAndTheArrow)
{
    std::vector<std::string> calls = Paint(0);
    // A full-length pattern: no shading, the white arrow at the areas' end.
    EXPECT_TRUE(Containing(calls, "DrawRectSolid").empty()) << Joined(calls);
    ASSERT_EQ(1u, Containing(calls, "DrawPolyLineSolid").size()) << Joined(calls);
    EXPECT_EQ("DrawPolyLineSolid([(961, 10) (971, 4) (971, 16) (961, 10)], #ffffffff)",
              Containing(calls, "DrawPolyLineSolid")[0]);

    Apply(MessageType::e_setPatternStepCount, 0, -1, SValue(16));
    calls = Paint(0);
    // The shade starts at step 16, x = 480, and ends with the areas at 961, which makes it 481
    // wide. The arrow's strip stays unshaded.
    EXPECT_EQ(1u, Containing(calls, "DrawRectSolid(480, 0, 481, 20, " +
                                        drawtest::Hex(EditorPatternEditorTrack::PastLengthShade()) + ")")
                      .size())
        << Joined(calls);
    // The steps past the end are clearly darker than the ones that play.
    const SColour shade = EditorPatternEditorTrack::PastLengthShade();
    // Bounds instead of an exact colour: the shade may be retuned as long as it stays nearly black
    // and mostly opaque.
    EXPECT_LT(shade.iRed() + shade.iGreen() + shade.iBlue(), 60);
    EXPECT_GE(shade.iAlpha(), 160);
    EXPECT_EQ(1u, Containing(calls, "DrawPolyLineSolid([(480, 10) (490, 4) (490, 16) (480, 10)], #ffffffff)").size())
        << Joined(calls);

    Row(0).SetArrowDragged(true);
    // While dragging, the arrow is drawn in this rectangle and not at the pattern's length, which
    // is still 16 steps. It also changes colour and gains an outline.
    Row(0).SetDraggedArrowRect(SRect(600, 0, 20, 20));
    calls = Paint(0);
    EXPECT_EQ(1u, Containing(calls, "DrawPolyLineSolid([(600, 10) (610, 4) (610, 16) (600, 10)], #a8cce2ff)").size())
        << Joined(calls);
    EXPECT_EQ(1u, Containing(calls, "DrawPolyLine([(600, 10) (610, 4) (610, 16) (600, 10)], #1a91bbff, 0, 1)").size())
        << Joined(calls);
    Row(0).SetArrowDragged(false);

    Apply(MessageType::e_lockTrack, 0, -1);
    EXPECT_TRUE(Row(0).IsTrackLocked());
    calls = Paint(0);
    const std::string overlay = drawtest::Hex(Styles::GetNamedColour(VString("TrackLockedOverlayColour")));
    // The overlay covers the step areas only, 961 of the 981 pixels, so the arrow is not dimmed.
    EXPECT_EQ(1u, Containing(calls, "DrawRectSolid(0, 0, 961, 20, " + overlay + ")").size()) << Joined(calls);
    EXPECT_EQ(1u, Containing(calls, "DrawImage(image:10x12, 2, 5)").size()) << Joined(calls);

    // A row ten pixels high has no arrow.
    Row(3).SetRect(0, 0, kRowWidth, 10);
    // Without the bracket this search rules out both the filled arrow and its outline.
    EXPECT_TRUE(Containing(Paint(3), "DrawPolyLine").empty());
}

TEST_F(PatternRow, NoteSendersPostTheStepMessagesOfThisRow)
{
    Apply(MessageType::e_selectPattern, 0, -1);
    EditorPatternEditorTrack& row = Row(2);
    // The second argument is the velocity, and the third decides between on (1.0) and off (0.0).
    row.DoSendNoteOnMessage(5, 0.7f, 1.0f, false, -1);
    Block();
    std::vector<SeenMessage> on = SeenOf(MessageType::e_setStepOn);
    ASSERT_EQ(1u, on.size());
    // Engine, two unused indices at -1, pattern slot, 0 and step, in the order the fixture's Post
    // hands them over.
    EXPECT_EQ((std::array<int, 6>{{2, -1, -1, m_slot, 0, 5}}), on[0].indices);
    EXPECT_FLOAT_EQ(0.7f, on[0].values[0]);
    EXPECT_FLOAT_EQ(1.0f, on[0].values[1]);
    EXPECT_TRUE(row.GetStepStateFromIndex(5));

    // Already on in this row: nothing; a second value of 0 switches it off.
    m_synthTap.Clear();
    row.DoSendNoteOnMessage(5, 0.2f, 1.0f, false, -1);
    Block();
    EXPECT_TRUE(m_synthTap.Seen().empty());
    row.DoSendNoteOnMessage(5, 0.2f, 0.0f, false, -1);
    Block();
    ASSERT_EQ(1u, SeenOf(MessageType::e_setStepOff).size());
    EXPECT_EQ((std::array<int, 6>{{2, -1, -1, m_slot, 0, 5}}), SeenOf(MessageType::e_setStepOff)[0].indices);
    EXPECT_FALSE(row.GetStepStateFromIndex(5));

    // Editing another graph switches steps on at full velocity.
    m_synthTap.Clear();
    row.SetDragEditItem(Step::e_probability);
    row.DoSendNoteOnMessage(6, 0.3f, 1.0f, false, -1);
    Block();
    ASSERT_EQ(1u, SeenOf(MessageType::e_setStepOn).size());
    // The 0.3 belongs to the graph being edited, so it must not end up as the velocity of the new
    // step.
    EXPECT_FLOAT_EQ(1.0f, SeenOf(MessageType::e_setStepOn)[0].values[0]);
}

TEST_F(PatternRow, VelocitySendersClampAndNameTheGraph)
{
    EditorPatternEditorTrack& row = Row(1);
    const struct
    {
        Step::EStepGraphItems item;
        float value;
        int type;
        // Values are clamped to 0 to 1 before they are sent: 1.5 becomes 1 and -0.5 becomes 0.
        float sent;
    } kCases[] = {
        {Step::e_velocity, 1.5f, MessageType::e_setStepVelocity, 1.0f},
        {Step::e_velocity, -0.5f, MessageType::e_setStepVelocity, 0.0f},
        {Step::e_velocity, 0.25f, MessageType::e_setStepVelocity, 0.25f},
        {Step::e_probability, 2.0f, MessageType::e_setStepGraphState, 1.0f},
        {Step::e_repeats, 0.5f, MessageType::e_setStepGraphState, 0.5f},
    };
    for (const auto& c : kCases) {
        m_synthTap.Clear();
        row.SetDragEditItem(c.item);
        row.DoSendVelocitySetMessage(7, c.value);
        Block();
        ASSERT_EQ(1u, m_synthTap.Seen().size()) << c.value;
        const SeenMessage& m = m_synthTap.Seen()[0];
        EXPECT_EQ(c.type, m.type);
        EXPECT_EQ((std::array<int, 6>{{1, -1, -1, m_slot, 0, 7}}), m.indices);
        // Velocity has a message of its own with the value first. The other graphs share one
        // message, which carries the graph's number first and the value second.
        if (c.type == MessageType::e_setStepVelocity) {
            EXPECT_FLOAT_EQ(c.sent, m.values[0]) << c.value;
        } else {
            EXPECT_EQ(static_cast<int>(c.item), m.ints[0]);
            EXPECT_FLOAT_EQ(c.sent, m.values[1]) << c.value;
        }
    }
}

TEST_F(PatternRow, SetStepStateRecordsTheUndoStepFirstAndSkipsLockedRowsAndSameStates)
{
    IUndoManager* undo = m_kriel->GetUndoManager();
    ASSERT_NE(nullptr, undo);
    // Counts are compared with this starting value, so steps recorded earlier do not matter.
    const int before = undo->GetNumUndoSteps();
    Row(0).SetStepState(3, true, 0.6f, 1.0f, false);
    // Checked before Block: the undo step is recorded within the call itself, while the note still
    // waits for the synth.
    EXPECT_EQ(before + 1, undo->GetNumUndoSteps());
    EXPECT_STREQ("Changed pattern", undo->GetUndoDescription(0).Buffer());
    Block();
    ASSERT_EQ(1u, SeenOf(MessageType::e_setStepOn).size());
    EXPECT_TRUE(Row(0).GetStepStateFromIndex(3));

    // The same state again, then a locked row: nothing recorded, nothing sent.
    m_synthTap.Clear();
    Row(0).SetStepState(3, true, 0.6f, 1.0f, false);
    Apply(MessageType::e_lockTrack, 0, -1);
    // Drops the lock message, so the tap holds only what the locked row might send.
    m_synthTap.Clear();
    Row(0).SetStepState(3, false, 0.0f, 0.0f, false);
    Block();
    // Still one step, which covers both the repeated state and the locked row.
    EXPECT_EQ(before + 1, undo->GetNumUndoSteps());
    EXPECT_TRUE(SeenOf(MessageType::e_setStepOff).empty());

    // e_lockTrack toggles: sent a second time, it unlocks the row, and the same call that was
    // ignored above now goes through.
    Apply(MessageType::e_lockTrack, 0, -1);
    Row(0).SetStepState(3, false, 0.0f, 0.0f, false);
    Block();
    EXPECT_EQ(1u, SeenOf(MessageType::e_setStepOff).size());
    EXPECT_FALSE(Row(0).GetStepStateFromIndex(3));
}

TEST_F(PatternRow, TheLengthUndoStepCarriesTheCountOfItsMoment)
{
    // Post addresses m_slot, so from here on every message of the test goes to slot 4.
    m_slot = 4;
    Apply(MessageType::e_selectPattern, 0, -1);
    ASSERT_EQ(4, m_kriel->GetCurrentPatternOfCurrentEngineIndex());
    Apply(MessageType::e_setPatternStepCount, 2, -1, SValue(12));
    IUndoManager* undo = m_kriel->GetUndoManager();
    Row(2).StartUndo();
    // The text counts from one: engine 2 is Synth 3 and slot 4 is Pattern 5.
    EXPECT_STREQ("Synth 3 Pattern 5 length", undo->GetUndoDescription(0).Buffer());
    VObjectRef<UndoObject> step;
    undo->Peek(step);
    ASSERT_NE(nullptr, step.Get());
    ASSERT_NE(nullptr, step->m_message.Get());
    const SeenMessage kept = SeenMessage::Of(*step->m_message);
    EXPECT_EQ(MessageType::e_setPatternStepCount, kept.type);
    EXPECT_EQ((std::array<int, 6>{{2, -1, -1, 4, 0, -1}}), kept.indices);
    EXPECT_EQ(12, kept.ints[0]);

    Apply(MessageType::e_setPatternStepCount, 2, -1, SValue(20));
    // The redo object takes the length at the time it is made, 20, and not the 12 kept in the undo
    // step. Undoing goes back to 12 and redoing returns to 20.
    VObjectRef<UndoObject> redo = Row(2).GetRedoObject(*step);
    ASSERT_NE(nullptr, redo.Get());
    ASSERT_NE(nullptr, redo->m_message.Get());
    const SeenMessage opposite = SeenMessage::Of(*redo->m_message);
    EXPECT_EQ(MessageType::e_setPatternStepCount, opposite.type);
    EXPECT_EQ((std::array<int, 6>{{2, -1, -1, 4, 0, -1}}), opposite.indices);
    EXPECT_EQ(20, opposite.ints[0]);
    EXPECT_STREQ("Synth 3 Pattern 5 length", redo->m_description.Buffer());
}

} // namespace

namespace {

TEST_F(PatternRow, InsertingATemplateRepeatsItOverThePattern)
{
    ASSERT_NE(nullptr, InsertablePatterns::ms_insertablePatterns);
    // One hit in every three steps. Over 8 steps that gives hits at 0, 3 and 6, with the last
    // repeat cut short.
    const int index = AppendTemplate({true, false, false});

    Apply(MessageType::e_setPatternStepCount, 0, -1, SValue(8));
    Apply(MessageType::e_setStepOn, 0, 1, SValue(1.0f));
    Apply(MessageType::e_setStepOn, 0, 3, SValue(0.3f));
    m_synthTap.Clear();
    IUndoManager* undo = m_kriel->GetUndoManager();
    const int before = undo->GetNumUndoSteps();

    // An index outside the list does nothing, not even its undo step.
    for (int outside : {index + 1, -1})
        Row(0).InsertEuclidPattern(outside, -1, -1);
    // Runs the block first, so that a message posted by mistake would have reached the tap.
    Block();
    EXPECT_EQ(before, undo->GetNumUndoSteps());
    EXPECT_TRUE(m_synthTap.Seen().empty());

    Row(0).InsertEuclidPattern(index, -1, -1);
    EXPECT_EQ(before + 1, undo->GetNumUndoSteps());
    EXPECT_STREQ("Inserted pattern", undo->GetUndoDescription(0).Buffer());
    Block();
    for (int step = 0; step < 8; ++step)
        EXPECT_EQ(step % 3 == 0, Row(0).GetStepStateFromIndex(step)) << step;
    // Step 9 would be a hit if the template ran on, but it lies past the length of 8 and stays
    // untouched.
    EXPECT_FALSE(Row(0).GetStepStateFromIndex(9));
    // A hit on a step that is already on keeps that step's own velocity.
    EXPECT_NEAR(0.3f, m_kriel->GetStepOfTrack(3, 0)->GetGraphStatus(Step::e_velocity), 1e-6);
    // Step 3 was on already: only 0 and 6 are switched on.
    EXPECT_EQ(2u, SeenOf(MessageType::e_setStepOn).size());
    // Steps 1, 2, 4, 5 and 7. Each gap gets an off message, although only step 1 was on before.
    EXPECT_EQ(5u, SeenOf(MessageType::e_setStepOff).size());
}

} // namespace

namespace {

TEST_F(PatternRow, EveryInstrumentReadsTheOneTemplateList)
{
    VArray1<InsertablePattern>* list = InsertablePatterns::ms_insertablePatterns;
    ASSERT_NE(nullptr, list);
    const int count = InsertablePatterns::GetNumberOfInsertablePatterns();
    // Makes another instrument while the fixture's own is alive. It must neither replace the
    // shared list nor add its templates a second time, so the pointer and the count both have to
    // stay the same.
    ASSERT_NE(nullptr, Make());
    EXPECT_EQ(list, InsertablePatterns::ms_insertablePatterns);
    EXPECT_EQ(count, InsertablePatterns::GetNumberOfInsertablePatterns());
}

} // namespace

} // namespace PatternRowTests_
