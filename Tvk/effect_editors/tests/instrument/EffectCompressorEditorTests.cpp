// The two compressor editors on the real instrument: the channel
// compressor's ratio list, and the needle meter that follows control output
// 0 of the slot's module tick by tick and climbs to the top when it stops
// changing.

#include "EffectEditorFixture.h"

#include "effect_editors/EffectEditors.h"
#include "effects/IUndoManager.h"

#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlMeter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace EffectCompressorEditorTests_ {

using brontel::test::EffectEditorFixture;

namespace {

// Runs the two compressor editors against the real synth and checks both directions: what a ratio
// choice sends, and how the meter moves with the module's output. Audio blocks and editor ticks
// are issued by hand, so a test decides whether the output changes between two ticks. A tick that
// finds a new output shows it; one that finds the same output raises the needle by 0.01, up to 1.
// The later tests produce that steady output in different ways: by running no blocks, or by
// switching the slot off.
class CompressorEditorTest : public EffectEditorFixture
{
protected:
    // The meter is reached through the two concrete editor classes, so the panel is cast to each
    // in turn. Another kind of editor gives null.
    static VCtrl::CtrlMeter* MeterOf(EditorEffectEditorPanel& editor)
    {
        if (auto* channel = dynamic_cast<EditorEffectChannelComp*>(&editor))
            return channel->GetMeter();
        if (auto* bus = dynamic_cast<EditorEffectBusComp*>(&editor))
            return bus->GetMeter();
        return nullptr;
    }
    // One block, then one tick of the editor; the value of the module's
    // output that tick read.
    float BlockAndTick(EditorEffectEditorPanel& editor, const std::vector<brontel::test::TestHost::MidiEvent>& events = {})
    {
        // The block has to come first: it produces the output that the tick then reads. The other
        // way round, the needle would lag one block behind the returned value.
        Block(kBlock, events);
        editor.ATC_Tick();
        return editor.GetEffect()->GetOutputParameter(0);
    }
};

TEST_F(CompressorEditorTest, TheRatioListSendsAndShowsTheNamedRatios)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_channelCompressor, 0, 0);
    ASSERT_NE(nullptr, editor);
    auto* combo = dynamic_cast<VCtrl::CtrlComboBox*>(editor->GetControl(3));
    ASSERT_NE(nullptr, combo);
    EXPECT_EQ(50, combo->GetNumLines());
    struct Row
    {
        int item;
        const char* text;
        float sent;
    };
    // The five items are spread evenly over 0 to 1, so an item sends its index divided by four:
    // item 3, "20", sends 3 / 4 = 0.75.
    const Row rows[] = {{0, "4", 0.0f}, {1, "8", 0.25f}, {2, "12", 0.5f}, {3, "20", 0.75f}, {4, "Nuke!", 1.0f}};
    ASSERT_EQ(5, combo->GetItemCount());
    IUndoManager* undo = m_kriel->GetUndoManager();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(row.text, combo->GetItemAtIndex(row.item)->GetText().Buffer());
        undo->DoForceClear();
        const float before = Cell(0, 0, 3);
        combo->SetCurrentSelection(row.item);
        // Cleared after the selection is set and right before the event, so the one message
        // counted below comes from handling the event.
        m_synthTap.Clear();
        Event(*editor, combo, VCtrl::CtrlEvent::kCtrlValCh);
        Block();
        ASSERT_EQ(1u, SentParameters().size());
        // Control 3 travels as 3 * 21 = 63, the same number that the messages sent directly to the
        // synth below use.
        EXPECT_EQ(3 * 21, SentParameters()[0].ints[1]);
        EXPECT_FLOAT_EQ(row.sent, SentParameters()[0].values[2]);
        EXPECT_FLOAT_EQ(row.sent, Cell(0, 0, 3));
        ASSERT_EQ(1, undo->GetNumUndoSteps());
        // The undo also puts the old value back for the next row, so the rows start from the same
        // state. Settle comes before the read so that the restored value has arrived.
        undo->DoUndo();
        Settle();
        EXPECT_FLOAT_EQ(before, Cell(0, 0, 3));
    }
    // A stored value between two items shows the lower one: 0.99 * 4 is 3.96, which gives item 3,
    // "20", where rounding would give "Nuke!".
    for (const auto& stored : {std::make_pair(0.5f, "12"), std::make_pair(0.99f, "20")}) {
        m_kriel->SendMessageToSynth(MessageType::e_setFXParameter, 0, -1, -1, -1, -1, -1, SValue(0), SValue(3 * 21),
                                    SValue(stored.first));
        Settle();
        editor->UpdateToMatchEffect(editor->GetEffect(), false);
        EXPECT_STREQ(stored.second, combo->GetTitleOfSelectedItem());
    }
}

TEST_F(CompressorEditorTest, TheNeedleFollowsTheOutputAndClimbsToTheTopWhenItStops)
{
    for (Effect::EEffectType type : {Effect::e_channelCompressor, Effect::e_busCompressor}) {
        SCOPED_TRACE(type);
        DropEditors();
        EditorEffectEditorPanel* editor = InstallWithEditor(type, 0, 0);
        ASSERT_NE(nullptr, editor);
        VCtrl::CtrlMeter* meter = MeterOf(*editor);
        ASSERT_NE(nullptr, meter);
        EXPECT_EQ(666, meter->GetID());
        // Without a listener, a needle moved by a tick is not reported back as if the user had
        // changed a control.
        EXPECT_EQ(nullptr, meter->GetListener());
        m_host->SetVisible(true);
        // The first tick shows the output as it is.
        editor->ATC_Tick();
        EXPECT_NEAR(editor->GetEffect()->GetOutputParameter(0), meter->FloatValue(), 0.0011f);
        if (type == Effect::e_channelCompressor)
            // The input raised, so a hit reaches deep into the compressor.
            m_kriel->SendMessageToSynth(MessageType::e_setFXParameter, 0, -1, -1, -1, -1, -1, SValue(0), SValue(0),
                                        SValue(1.0f));
        Settle();

        // A loud hit: tick by tick the needle shows each new output.
        std::vector<float> shown;
        float output = BlockAndTick(*editor, {Midi(0, 0x90, 36, 127)});
        float previous = output;
        int followed = 0;
        for (int i = 0; i < 60; ++i) {
            output = BlockAndTick(*editor);
            // Ticks with an unchanged output are left out, because there the needle climbs and no
            // longer matches the output.
            if (std::fabs(output - previous) >= 1e-6f) {
                EXPECT_NEAR(output, meter->FloatValue(), 0.0011f) << i;
                ++followed;
            }
            previous = output;
            shown.push_back(meter->FloatValue());
        }
        // Guards against a run in which the output hardly changed and the comparison above was
        // skipped nearly throughout.
        EXPECT_GT(followed, 10);
        EXPECT_GT(*std::max_element(shown.begin(), shown.end()) - *std::min_element(shown.begin(), shown.end()), 0.05f)
            << "the hit moved the needle";
        Block(kBlock, {Midi(0, 0x80, 36, 0)});

        // The sound ends: the needle settles.
        for (int i = 0; i < 400; ++i)
            BlockAndTick(*editor);
        const float settled = meter->FloatValue();
        for (int i = 0; i < 5; ++i)
            BlockAndTick(*editor);
        EXPECT_FLOAT_EQ(settled, meter->FloatValue());

        // Another hit, then no blocks: the needle climbs 0.01 a tick from
        // where it stood to the top and stays there.
        BlockAndTick(*editor, {Midi(0, 0x90, 36, 127)});
        // (The bus compressor's gentler reading dips to about 0.91.)
        for (int i = 0; i < 100 && meter->FloatValue() >= 0.95f; ++i)
            BlockAndTick(*editor);
        const float stood = meter->FloatValue();
        ASSERT_LT(stood, 0.95f);
        // Starting from 0.91, the needle reaches 1.0 at the ninth tick, and the remaining ticks
        // check that it stays there. Even from 0, 130 ticks are more than the climb needs.
        for (int k = 1; k <= 130; ++k) {
            editor->ATC_Tick();
            EXPECT_NEAR(std::min(1.0f, stood + 0.01f * static_cast<float>(k)), meter->FloatValue(), 2e-3f) << k;
        }
        // Releases the note struck for the climb, which would otherwise still be held when the
        // next compressor type is installed.
        Block(kBlock, {Midi(0, 0x80, 36, 0)});
    }
}

TEST_F(CompressorEditorTest, ASwitchedOffSlotLetsTheNeedleClimb)
{
    EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_channelCompressor, 0, 0);
    ASSERT_NE(nullptr, editor);
    VCtrl::CtrlMeter* meter = MeterOf(*editor);
    m_host->SetVisible(true);
    m_kriel->SendMessageToSynth(MessageType::e_setFXParameter, 0, -1, -1, -1, -1, -1, SValue(0), SValue(0),
                                SValue(1.0f));
    Settle();
    BlockAndTick(*editor, {Midi(0, 0x90, 36, 127)});
    for (int i = 0; i < 4; ++i)
        BlockAndTick(*editor);
    m_kriel->SendMessageToSynth(MessageType::e_setFXActive, 0, -1, -1, -1, -1, -1, SValue(0), SValue(false), SValue(0));
    // One block lets the switch-off reach the synth before the starting height is read; the climb
    // is counted from there.
    BlockAndTick(*editor);
    const float stood = meter->FloatValue();
    ASSERT_LT(stood, 0.9f);
    for (int k = 1; k <= 20; ++k) {
        // Blocks keep running here, unlike in the climb above, so it is the switched-off slot that
        // holds the output still and not a lack of audio.
        BlockAndTick(*editor);
        EXPECT_NEAR(stood + 0.01f * static_cast<float>(k), meter->FloatValue(), 2e-3f) << k;
    }
    Block(kBlock, {Midi(0, 0x80, 36, 0)});
}

TEST_F(CompressorEditorTest, OnlyThePanelsOwnVisibleFlagStopsTheMeter)
{
    struct Row
    {
        bool hostVisible;
        bool panelVisible;
        bool updates;
    };
    // The second row hides the host and the needle must still move; the third hides the panel
    // itself and it must not.
    const Row rows[] = {{true, true, true}, {false, true, true}, {true, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.hostVisible) + " " + std::to_string(row.panelVisible));
        DropEditors();
        EditorEffectEditorPanel* editor = InstallWithEditor(Effect::e_busCompressor, 0, 0);
        ASSERT_NE(nullptr, editor);
        VCtrl::CtrlMeter* meter = MeterOf(*editor);
        ASSERT_NE(nullptr, meter);
        m_host->SetVisible(row.hostVisible);
        editor->SetVisible(row.panelVisible);
        // The needle is put at a known height after the flags are set. No block runs afterwards,
        // so a changed value can come only from the ticks.
        meter->SetValue(0.5f);
        // A steady output: each tick raises the needle.
        for (int i = 0; i < 3; ++i)
            editor->ATC_Tick();
        EXPECT_EQ(row.updates, meter->FloatValue() != 0.5f);
    }
}

} // namespace

} // namespace EffectCompressorEditorTests_
