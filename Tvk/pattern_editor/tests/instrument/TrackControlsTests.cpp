// A track row's controls on the real instrument: the engine's name, the
// message streams of clicks, double clicks, mute and solo as the synth's tap
// sees them, and the undo and redo of the two flags.

#include "EditorFixture.h"

#include "core/Kriel.h"
#include "editor/Styles.h"
#include "effects/IUndoManager.h"
#include "effects/UndoObject.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/EditorPatternTrackControls.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlLabel.h"

#include <gtest/gtest.h>

namespace TrackControlsTests_ {

using brontel::test::EditorFixture;
using brontel::test::SeenMessage;

namespace {

using RowIndices = std::array<int, 6>;

// Feeds mouse events straight into a single row built for engine 3 and checks the outcome on the
// message tap, in the undo manager and in the model. SetUp wires the row to the instrument and
// fixes m_slot, the pattern slot that the expected indices and the model reads share. A message
// posted to the synth takes effect in Block and one posted to the editor in Pass, so checks of the
// model or the buttons come after the matching call.
class TrackControls : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        m_kriel = MakeWithEditor();
        ASSERT_NE(nullptr, m_kriel);
        Styles::InitializeStyles();
        // Index 3 keeps the engine apart from the track index 0 and from the -1 of unused places
        // in the expected messages.
        m_row = VObjectRef<EditorPatternTrackControls>(new EditorPatternTrackControls(3), true);
        m_row->SetDelegate(m_kriel);
        ASSERT_NE(nullptr, m_row->GetSelectArea());
        ASSERT_NE(nullptr, m_row->GetMuteButton());
        ASSERT_NE(nullptr, m_row->GetSoloButton());
        m_slot = m_kriel->GetCurrentPatternOfCurrentEngineIndex();
        Block();
        Pass();
        // Drops what the setup itself sent, because the tests count messages exactly from here.
        m_synthTap.Clear();
    }
    void TearDown() override
    {
        // Controls go before the library stops.
        m_row = VObjectRef<EditorPatternTrackControls>();
        EditorFixture::TearDown();
    }
    // Reads through the slot saved in SetUp, so it matches the row as long as a test leaves the
    // current slot alone.
    const Track& RowTrack() { return *m_kriel->GetEngine(3)->GetPattern(m_slot)->GetTrack(0); }
    // Press and release land on the same point inside the control, which makes a full click; the
    // release outside has its own test.
    void Click(VCtrl::Ctrl* control)
    {
        control->OnMouseLButtonDown(SPoint(2, 2), 0);
        control->OnMouseLButtonUp(SPoint(2, 2), 0);
    }
    // One round carries a message to the synth and its report back to the editor; the further
    // rounds leave room for messages those reports cause.
    void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            Block();
            Pass();
        }
    }

    Kriel* m_kriel = nullptr;
    VObjectRef<EditorPatternTrackControls> m_row;
    int m_slot = 0;
};

TEST_F(TrackControls, TheLabelShowsTheEnginesNameInCapitals)
{
    VObjectRef<EditorPatternTrackControls> first(new EditorPatternTrackControls(0), true);
    // With no delegate there is no engine name to show, so the text is the index plus one: 0 gives
    // SYNTH 1. SetDelegate alone must then replace it.
    EXPECT_STREQ("SYNTH 1", first->GetSelectArea()->GetText().Buffer());
    first->SetDelegate(m_kriel);
    EXPECT_STREQ("KICK", first->GetSelectArea()->GetText().Buffer());
    EXPECT_EQ(VCtrl::CtrlStyle::FindStyleWithName("StandardLightLabelRightAlignedBoldStyle"),
              first->GetSelectArea()->GetStyle());
    // Rules out a false match above, where a failed style lookup and an unset style would both be
    // null and compare equal.
    ASSERT_NE(nullptr, first->GetSelectArea()->GetStyle());
}

// No release is sent between the two events, so the three messages come from the press and the
// double click alone. Their order matters: the engine is selected first, old selections are
// cleared next, and the steps are selected last, so that the clearing cannot undo the selecting.
TEST_F(TrackControls, APressSelectsTheEngineAndADoubleClickItsSteps)
{
    m_row->GetSelectArea()->OnMouseLButtonDown(SPoint(3, 3), 0);
    m_row->GetSelectArea()->OnMouseLButtonDblClick(SPoint(3, 3), 0);
    Block();
    const std::vector<SeenMessage>& seen = m_synthTap.Seen();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(MessageType::e_selectEngine, seen[0].type);
    EXPECT_EQ((RowIndices{{3, -1, -1, -1, -1, -1}}), seen[0].indices);
    EXPECT_EQ((std::array<int, 3>{{SValue::e_int, SValue::e_int, SValue::e_int}}), seen[0].valueTypes);
    EXPECT_EQ(MessageType::e_clearPatternSelections, seen[1].type);
    EXPECT_EQ((RowIndices{{3, -1, -1, m_slot, -1, -1}}), seen[1].indices);
    EXPECT_EQ((std::array<int, 3>{{SValue::e_int, SValue::e_int, SValue::e_int}}), seen[1].valueTypes);
    EXPECT_EQ(MessageType::e_selectTrackSteps, seen[2].type);
    EXPECT_EQ((RowIndices{{3, -1, -1, m_slot, 0, -1}}), seen[2].indices);
    EXPECT_EQ((std::array<int, 3>{{0, 0, 0}}), seen[2].valueTypes);
    // The model has followed too: the selection took effect in the Block above.
    EXPECT_EQ(3, m_kriel->GetCurrentEngineIndex());
}

TEST_F(TrackControls, MuteAndSoloRecordTheOldFlagThenPostTheNewOne)
{
    IUndoManager* undo = m_kriel->GetUndoManager();
    const struct
    {
        bool mute;
        int type;
    } kButtons[] = {{false, MessageType::e_setTrackSoloStatus}, {true, MessageType::e_setTrackMuteStatus}};
    for (const auto& b : kButtons) {
        VCtrl::CtrlButton* button = b.mute ? m_row->GetMuteButton() : m_row->GetSoloButton();
        // Reads the model afresh at each call, so the same lambda serves before the click, after
        // it and after each undo.
        auto flag = [&] { return b.mute ? RowTrack().IsMuted() : RowTrack().IsSoloed(); };
        ASSERT_FALSE(flag());
        // The second round would otherwise still see the messages of the first round's undo and
        // redo.
        m_synthTap.Clear();
        const int steps = undo->GetNumUndoSteps();
        Click(button);
        // Checked before Block runs, so the step has to be recorded by the click itself and not by
        // the synth's answer.
        EXPECT_EQ(steps + 1, undo->GetNumUndoSteps());
        EXPECT_STREQ("Synth 4 pattern solo", undo->GetUndoDescription(0).Buffer());
        Block();
        const std::vector<SeenMessage>& seen = m_synthTap.Seen();
        ASSERT_EQ(2u, seen.size());
        EXPECT_EQ(MessageType::e_selectEngine, seen[0].type);
        EXPECT_EQ(3, seen[0].indices[0]);
        EXPECT_EQ(b.type, seen[1].type);
        EXPECT_EQ((RowIndices{{3, -1, -1, m_slot, -1, -1}}), seen[1].indices);
        EXPECT_EQ((std::array<int, 3>{{SValue::e_bool, SValue::e_int, SValue::e_int}}), seen[1].valueTypes);
        // The posted value is the new flag, true, while the undo step keeps the old one, false.
        EXPECT_TRUE(seen[1].bools[0]);
        EXPECT_TRUE(flag());

        // Undo posts the flag before the click; redo the one at the undo.
        m_synthTap.Clear();
        undo->DoUndo();
        Settle();
        EXPECT_FALSE(flag());
        // Guards the [0] below. Filtering by type lets other messages travel along with the undo
        // without upsetting the check.
        ASSERT_FALSE(m_synthTap.OfType(b.type).empty());
        EXPECT_FALSE(m_synthTap.OfType(b.type)[0].bools[0]);
        undo->DoRedo();
        Settle();
        EXPECT_TRUE(flag());
        // Leaves the flag off again, which is the state the button is compared with at the end of
        // the round.
        undo->DoUndo();
        Settle();
        EXPECT_FALSE(flag());
        // The buttons follow the model on the synth's reports.
        m_kriel->GetMessagePort()->PostMessageToEditor(MessageType::e_updatePattern, -1, -1, -1, -1, -1, -1);
        Pass();
        EXPECT_FALSE(button->BoolValue());
    }
}

// Down on the button and up at (500, 500) is not a completed click, yet the undo count must still
// grow by one.
TEST_F(TrackControls, APressReleasedOutsideStillRecordsItsStep)
{
    IUndoManager* undo = m_kriel->GetUndoManager();
    const int steps = undo->GetNumUndoSteps();
    m_row->GetMuteButton()->OnMouseLButtonDown(SPoint(2, 2), 0);
    m_row->GetMuteButton()->OnMouseLButtonUp(SPoint(500, 500), 0);
    EXPECT_EQ(steps + 1, undo->GetNumUndoSteps());
    VObjectRef<UndoObject> step;
    undo->Peek(step);
    ASSERT_NE(nullptr, step.Get());
    ASSERT_NE(nullptr, step->m_message.Get());
    EXPECT_EQ(MessageType::e_setTrackMuteStatus, step->m_message->GetMessageType());
    // The step holds the value to go back to: the track was not muted before the press, so false.
    EXPECT_FALSE(step->m_message->GetValue0().ValueAsBool());
}

TEST_F(TrackControls, UpdateMessagesRefreshTheButtonsAndTheLabel)
{
    const int kUpdates[] = {MessageType::e_updateAll, MessageType::e_updatePresetLoaded,
                            MessageType::e_updateSelectedEngineChanged, MessageType::e_updateSelectedPatternChanged,
                            MessageType::e_updatePattern};
    // Mute gets this value and solo its opposite, and it flips after each update type. Round one
    // expects mute on and solo off, round two the reverse, so a button that misses an update keeps
    // its old state and fails.
    bool on = true;
    for (int type : kUpdates) {
        m_kriel->GetMessagePort()->PostMessageToSynth(MessageType::e_setTrackMuteStatus, 3, -1, -1, m_slot, -1, -1,
                                                      SValue(on));
        m_kriel->GetMessagePort()->PostMessageToSynth(MessageType::e_setTrackSoloStatus, 3, -1, -1, m_slot, -1, -1,
                                                      SValue(!on));
        Block();
        // Plants a text the row would never produce, so that only a rewritten label passes.
        m_row->GetSelectArea()->SetText("stale");
        // The update names engine 0 although the row belongs to engine 3; the row is expected to
        // refresh all the same.
        m_kriel->GetMessagePort()->PostMessageToEditor(static_cast<MessageType::EMessageType>(type), 0, -1, -1,
                                                       m_slot, -1, -1);
        Pass();
        EXPECT_EQ(on, m_row->GetMuteButton()->BoolValue()) << type;
        EXPECT_EQ(!on, m_row->GetSoloButton()->BoolValue()) << type;
        EXPECT_STRNE("stale", m_row->GetSelectArea()->GetText().Buffer()) << type;
        on = !on;
    }
}

} // namespace

} // namespace TrackControlsTests_
