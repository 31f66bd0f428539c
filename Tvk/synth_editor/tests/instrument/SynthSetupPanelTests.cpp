// The synth set-up panel on the real instrument: its skin's controls and
// items, what each control sends and records for undo, the redo of an LFO
// retrigger, which messages refresh it, and a choke group set through it
// heard in the render.

#include "OutputOnsets.h"
#include "SynthPanelFixture.h"

#include "model/AudioOutputObject.h"
#include "synth_editor/SynthSetupPanel.h"

#include "VCtrl/CtrlLabel.h"
#include "application/VFont.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlValueBox.h"

#include <algorithm>
#include <string>
#include <vector>

namespace SynthSetupPanelTests_ {

using brontel::test::SeenMessage;
using brontel::test::SynthPanelFixture;

namespace {

// Two directions are checked here. Going in, a test writes to the engine directly, and the panel
// shows it only once it is made or UpdateChannel is called. Going out, a test acts on a control,
// lets Settle run so the resulting message takes effect, and then reads the engine, the undo list,
// the message tap or the rendered sound. Change stands in for the user where only the events
// matter; the tests of clicks, drags and wheel call the controls' own mouse handlers instead.
class SynthSetupPanelTest : public SynthPanelFixture
{
protected:
    // Each call makes a further panel and adds it to the fixture's list, which keeps it alive
    // until TearDown. The result is null when the class name is unknown or gives another type, so
    // callers assert it before use.
    SynthSetupPanel* Panel() { return Make<SynthSetupPanel>("SynthSetupPanel", SRect(0, 0, 236, 104)); }

    // A null combo gives an empty list, so a missing control fails the comparison instead of
    // crashing the test.
    static std::vector<std::string> Items(VCtrl::CtrlComboBox* combo)
    {
        std::vector<std::string> items;
        for (int i = 0; combo != nullptr && i < combo->GetItemCount(); ++i)
            items.push_back(combo->GetTitleOfItemAtIndex(i));
        return items;
    }
    // The control's change as the user makes it: a press where the control
    // reports one, then the new value and its change event.
    void Change(SynthSetupPanel& panel, VCtrl::Ctrl* control, int value)
    {
        // The press has to come before the new value is set, while the control still holds the old
        // one that undo must return to. Combos get only the change event.
        if (dynamic_cast<VCtrl::CtrlComboBox*>(control) == nullptr)
            Event(panel, control, VCtrl::CtrlEvent::kMouseLBD);
        // The button is set without a notification, so the panel hears of its change once, from
        // the event sent below.
        if (auto* combo = dynamic_cast<VCtrl::CtrlComboBox*>(control))
            combo->SetCurrentSelection(value);
        else if (auto* button = dynamic_cast<VCtrl::CtrlButton*>(control))
            button->SetValueAndDontSendNotification(value != 0);
        else
            control->SetValue(value);
        Event(panel, control, VCtrl::CtrlEvent::kCtrlValCh);
    }
};

TEST_F(SynthSetupPanelTest, TheSkinGivesEveryControlItsItemsAndRange)
{
    SynthSetupPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ((std::vector<std::string>{"---", "A", "B", "C"}), Items(panel->GetChokeCombo()));
    EXPECT_EQ((std::vector<std::string>{"---", "1", "2", "3"}), Items(panel->GetLinkCombo()));
    // The expected list has nine entries: Master at index 0, then each sub output at the index
    // equal to its number.
    std::vector<std::string> outputs = {"Master"};
    for (int i = 1; i <= 8; ++i)
        outputs.push_back("Sub output " + std::to_string(i));
    EXPECT_EQ(outputs, Items(panel->GetOutputCombo()));
    for (VCtrl::CtrlComboBox* combo : {panel->GetChokeCombo(), panel->GetLinkCombo(), panel->GetOutputCombo()})
        EXPECT_EQ(5000, combo->GetNumLines());
    // The skin's contract: names, classes and ids; the switches drawn from their images.
    const char* const names[] = {"Choke", "Link", "Output", "ChokeSelf", "Retrigger0", "Retrigger1", "EngineNumBox",
                                 "EngineDenomBox"};
    const VCtrl::Ctrl* const controls[] = {panel->GetChokeCombo(),        panel->GetLinkCombo(),
                                           panel->GetOutputCombo(),       panel->GetChokeSelfButton(),
                                           panel->GetRetriggerButton(0),  panel->GetRetriggerButton(1),
                                           panel->GetTempoNumeratorBox(), panel->GetTempoDenominatorBox()};
    // The index into both arrays is also the id the control must have, so the two lists have to
    // stay in the same order. Swapping two entries in one of them would fail the name or id check.
    for (int id = 0; id < 8; ++id) {
        SCOPED_TRACE(names[id]);
        ASSERT_NE(nullptr, controls[id]);
        EXPECT_EQ(id, controls[id]->GetID());
        EXPECT_STREQ(names[id], controls[id]->GetName().Buffer());
        // The cast picks out the switches; combos and value boxes skip this block. A switch must
        // not be momentary, because it has to keep its state after the mouse is released.
        if (const auto* button = dynamic_cast<const VCtrl::CtrlButton*>(controls[id])) {
            const VCtrl::CtrlButtonStyle* style = button->GetButtonStyle();
            ASSERT_NE(nullptr, style);
            EXPECT_NE(nullptr, style->m_pImUp);
            EXPECT_NE(nullptr, style->m_pImDown);
            EXPECT_FALSE(style->HasFlag(VCtrl::CtrlButtonStyle::kOptMomentary));
        }
    }
    // Whole numbers 1 to 16 only.
    struct Typed
    {
        double value;
        int shown;
    };
    // 7.6 must show as 8, which proves rounding and not truncation. 0 and -3 are raised to 1, and
    // 40 is lowered to 16, so neither part of the ratio can become zero or negative.
    const Typed typed[] = {{0.0, 1}, {1.0, 1}, {7.6, 8}, {16.0, 16}, {40.0, 16}, {-3.0, 1}};
    for (VCtrl::CtrlValueBox* box : {panel->GetTempoNumeratorBox(), panel->GetTempoDenominatorBox()}) {
        ASSERT_NE(nullptr, box);
        EXPECT_DOUBLE_EQ(1.0, box->GetMinimum());
        EXPECT_DOUBLE_EQ(16.0, box->GetMaximum());
        for (const Typed& t : typed) {
            box->SetValue(t.value);
            EXPECT_EQ(t.shown, box->IntValue()) << t.value;
        }
    }
}

// The captions read as the rest of the page: no larger than the choosers'
// text and not bold.
TEST_F(SynthSetupPanelTest, TheCaptionsUseThePagesPlainSmallFont)
{
    SynthSetupPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    // The choke combo's font is the yardstick, so the test follows a change of the page's text
    // size without a fixed number here.
    const VApplication::VFont* chooser = panel->GetChokeCombo()->GetStyle()->GetFont();
    ASSERT_NE(nullptr, chooser);
    int captions = 0;
    for (int i = 0; i < panel->ChildCtrlCount(); ++i) {
        VCtrl::Ctrl* child = panel->GetChildAtIndex(i);
        if (child == nullptr || !child->IsKindOfClass(VCtrl::CtrlLabel::TheClass()))
            continue;
        ++captions;
        const VApplication::VFont* font = child->GetStyle() != nullptr ? child->GetStyle()->GetFont() : nullptr;
        ASSERT_NE(nullptr, font) << child->GetName().Buffer();
        EXPECT_LE(font->GetFontSize(), chooser->GetFontSize()) << child->GetName().Buffer();
        EXPECT_EQ(VApplication::VFont::kWeightNormal, font->GetWeight()) << child->GetName().Buffer();
    }
    // Without this count the loop would pass on a panel that has no labels, since it would then
    // check nothing.
    EXPECT_EQ(8, captions);
}

TEST_F(SynthSetupPanelTest, ItShowsTheCurrentEnginesSettings)
{
    // The engine is set before the panel exists, so the first group of checks proves that a new
    // panel reads the engine without a call to UpdateChannel. Retrigger 0 is left alone, so its
    // check relies on the engine starting with it off.
    Engine* engine = EngineAt(m_kriel->GetCurrentEngineIndex());
    engine->SetChokeGroup(3);
    engine->SetLinkGroup(2);
    engine->SetOutputLocation(AudioOutputs::e_parent);
    engine->SetCutsSelf(false);
    engine->SetRetriggersLFO(1, true);
    engine->SetTempoNumerator(3);
    engine->SetTempoDenominator(12);
    SynthSetupPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(3, panel->GetChokeCombo()->GetIndexOfSelectedItem());
    EXPECT_EQ(2, panel->GetLinkCombo()->GetIndexOfSelectedItem());
    EXPECT_EQ(0, panel->GetOutputCombo()->GetIndexOfSelectedItem()) << "Parent shows as the first item";
    EXPECT_FALSE(panel->GetChokeSelfButton()->BoolValue());
    EXPECT_FALSE(panel->GetRetriggerButton(0)->BoolValue());
    EXPECT_TRUE(panel->GetRetriggerButton(1)->BoolValue());
    EXPECT_EQ(3, panel->GetTempoNumeratorBox()->IntValue());
    EXPECT_EQ(12, panel->GetTempoDenominatorBox()->IntValue());
    // Writing to the engine does not refresh the panel by itself, hence the call that follows. Sub
    // output 3 is item 3, because Master takes item 0.
    engine->SetOutputLocation(AudioOutputs::e_subOutput3);
    panel->UpdateChannel();
    EXPECT_EQ(3, panel->GetOutputCombo()->GetIndexOfSelectedItem());
}

TEST_F(SynthSetupPanelTest, EveryControlSendsItsMessageAfterRecordingTheValueBefore)
{
    SynthSetupPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    // An engine other than the first shows that the panel addresses the current one. Index 2
    // appears in the undo texts as "Synth 3", counted from one.
    const int current = 2;
    m_kriel->SendMessageToSynth(MessageType::e_selectEngine, current, -1, -1, -1, -1, -1, SValue(), SValue(), SValue());
    Settle();
    ASSERT_EQ(current, m_kriel->GetCurrentEngineIndex());
    Engine* engine = EngineAt(current);
    // Each starting value differs from the one its row chooses below, so a change or an undo that
    // did nothing would be noticed.
    engine->SetChokeGroup(1);
    engine->SetLinkGroup(3);
    engine->SetOutputLocation(AudioOutputs::e_subOutput2);
    engine->SetCutsSelf(true);
    engine->SetRetriggersLFO(0, false);
    engine->SetRetriggersLFO(1, true);
    engine->SetTempoNumerator(5);
    engine->SetTempoDenominator(7);
    panel->UpdateChannel();

    struct Row
    {
        VCtrl::Ctrl* control;
        int value; // what the user chooses
        int type;
        // These are the first and second values the message carries. For the LFO rows the first is
        // the on or off state and the second is the LFO's index.
        int sent0;
        int sent1; // -100: none
        const char* description;
        int before0;
    };
    // The output row is the one where the item and the sent value differ: the message carries the
    // item's index plus one. Choosing Master, item 0, sends 1, and undoing to Sub output 2, item
    // 2, sends 3.
    const Row rows[] = {
        {panel->GetChokeCombo(), 2, MessageType::e_setEngineChokeGroup, 2, -100, "Synth 3 choke group", 1},
        {panel->GetLinkCombo(), 0, MessageType::e_setEngineLinkGroup, 0, -100, "Synth 3 link group", 3},
        {panel->GetOutputCombo(), 0, MessageType::e_setEngineOutput, 1, -100, "Synth 3 output", 3},
        {panel->GetChokeSelfButton(), 0, MessageType::e_setEngineChokeSelf, 0, -100, "Synth 3 self choke", 1},
        {panel->GetRetriggerButton(0), 1, MessageType::e_setEngineLFOTrigger, 1, 0, "Synth 3 LFO 1 retrigger", 0},
        {panel->GetRetriggerButton(1), 0, MessageType::e_setEngineLFOTrigger, 0, 1, "Synth 3 LFO 2 retrigger", 1},
        {panel->GetTempoNumeratorBox(), 9, MessageType::e_setEngineTempoNum, 9, 0, "Synth 3 tempo numerator", 5},
        {panel->GetTempoDenominatorBox(), 16, MessageType::e_setEngineTempoDenom, 16, 0, "Synth 3 tempo denominator",
         7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        // Undo steps and seen messages are cleared for each row, so the counts of one below belong
        // to this row alone.
        Undo()->DoForceClear();
        m_synthTap.Clear();
        Change(*panel, row.control, row.value);
        ASSERT_EQ(1, Undo()->GetNumUndoSteps()) << "one step for the press and change together";
        EXPECT_STREQ(row.description, Undo()->GetUndoDescription(0).Buffer());
        Block();
        const std::vector<SeenMessage> sent = m_synthTap.OfType(row.type);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(current, sent[0].indices[0]);
        // The message is addressed by engine alone, so the other five indices must stay at -1.
        for (int i = 1; i < 6; ++i)
            EXPECT_EQ(-1, sent[0].indices[static_cast<size_t>(i)]);
        EXPECT_EQ(row.sent0, sent[0].ints[0]);
        if (row.sent1 != -100) {
            EXPECT_EQ(row.sent1, sent[0].ints[1]);
        }
        // Undo brings the value before back.
        m_synthTap.Clear();
        // Undo works by sending the same type of message with the old value. At least one must
        // arrive, and the first is checked.
        Undo()->DoUndo();
        Settle();
        const std::vector<SeenMessage> restored = m_synthTap.OfType(row.type);
        ASSERT_FALSE(restored.empty());
        EXPECT_EQ(row.before0, restored[0].ints[0]);
        // The LFO's index must come back too; with only the state restored, undo could switch the
        // wrong LFO.
        if (row.type == MessageType::e_setEngineLFOTrigger) {
            EXPECT_EQ(row.sent1, restored[0].ints[1]);
        }
    }
    // Every row was undone, so the engine must hold its starting values again. This shows that the
    // restoring messages were acted on and not merely sent.
    EXPECT_EQ(1, engine->GetChokeGroup());
    EXPECT_EQ(3, engine->GetLinkGroup());
    EXPECT_EQ(AudioOutputs::e_subOutput2, engine->GetOutputLocation());
    EXPECT_TRUE(engine->CutsSelf());
    EXPECT_FALSE(engine->RetriggersLFO(0));
    EXPECT_TRUE(engine->RetriggersLFO(1));
    EXPECT_EQ(5u, engine->GetTempoNumerator());
    EXPECT_EQ(7u, engine->GetTempoDenominator());
}

TEST_F(SynthSetupPanelTest, UndoAndRedoOfTheSecondRetriggerActOnTheSecondLFO)
{
    SynthSetupPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    // Both retriggers start off, and LFO 0 must stay off throughout. An undo or redo that lost the
    // LFO's index would show up there.
    Engine* engine = EngineAt(m_kriel->GetCurrentEngineIndex());
    engine->SetRetriggersLFO(0, false);
    engine->SetRetriggersLFO(1, false);
    panel->UpdateChannel();
    Undo()->DoForceClear();
    // A real click: the switch's style makes it report the press before its change.
    VCtrl::CtrlButton* button = panel->GetRetriggerButton(1);
    button->OnMouseLButtonDown(SPoint(4, 4), 0);
    button->OnMouseLButtonUp(SPoint(4, 4), 0);
    // The undo step exists as soon as the click ends, but the engine is read only after Settle,
    // because the change reaches it as a message.
    ASSERT_EQ(1, Undo()->GetNumUndoSteps());
    EXPECT_STREQ("Synth 1 LFO 2 retrigger", Undo()->GetUndoDescription(0).Buffer());
    Settle();
    ASSERT_TRUE(engine->RetriggersLFO(1));
    Undo()->DoUndo();
    Settle();
    EXPECT_FALSE(engine->RetriggersLFO(1));
    EXPECT_FALSE(engine->RetriggersLFO(0));
    ASSERT_EQ(1, Undo()->GetNumRedoSteps());
    Undo()->DoRedo();
    Settle();
    EXPECT_TRUE(engine->RetriggersLFO(1)) << "the redo restores what was set before the undo";
    EXPECT_FALSE(engine->RetriggersLFO(0));
}

TEST_F(SynthSetupPanelTest, OnlyAMixerUpdateOfTheCurrentEngineRefreshesThePanel)
{
    SynthSetupPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    const int current = m_kriel->GetCurrentEngineIndex();
    // The panel is brought to 0 and the engine then moved to 2 behind its back. The shown choke
    // group therefore tells whether a message made the panel read the engine again.
    EngineAt(current)->SetChokeGroup(0);
    panel->UpdateChannel();
    EngineAt(current)->SetChokeGroup(2);
    struct Row
    {
        int type;
        int engine;
        int shown;
    };
    // The order matters: the two messages that must be ignored come first, while the panel still
    // shows 0. Once the last row has refreshed it to 2, an unwanted refresh could no longer be
    // seen. The remainder keeps the other engine's index within 0 to 7.
    const Row rows[] = {
        {MessageType::e_updateEngineMixer, (current + 1) % 8, 0},
        {MessageType::e_updateEngineParameter, current, 0},
        {MessageType::e_updateEngineMixer, current, 2},
    };
    for (const Row& row : rows) {
        Message message;
        message.SetMessageType(static_cast<MessageType::EMessageType>(row.type));
        message.SetIndicies(row.engine, -1, -1, -1, -1, -1);
        panel->HandleMessage(&message);
        EXPECT_EQ(row.shown, panel->GetChokeCombo()->GetIndexOfSelectedItem()) << row.type << " " << row.engine;
    }
}

// The tempo ratio boxes as the user changes them: a drag up, the wheel, and a
// double click that opens the field for typing; each change reaches the
// current drum within 1 to 16.
TEST_F(SynthSetupPanelTest, TheTempoBoxesChangeByDragWheelAndTyping)
{
    SynthSetupPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    // Every case starts from 1. Dragging 40 pixels adds 3 and gives 4; six wheel notches add 2 and
    // give 3, so three notches make one step. The 400 pixel drags go far past the range and must
    // stop at its ends.
    const struct
    {
        const char* what;
        bool numerator;
        int wheelNotches;
        int dragPixels;
        unsigned expected;
    } cases[] = {
        {"drag up the numerator", true, 0, 40, 4},
        {"wheel up the denominator", false, 6, 0, 3},
        {"drag far up stops at 16", true, 0, 400, 16},
        {"drag far down stops at 1", false, 0, -400, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Engine* engine = EngineAt(m_kriel->GetCurrentEngineIndex());
        // Both parts are reset and copied to the boxes, so a case does not start from the value
        // the one before it left.
        engine->SetTempoNumerator(1);
        engine->SetTempoDenominator(1);
        panel->UpdateChannel();
        VCtrl::CtrlValueBox* box = c.numerator ? panel->GetTempoNumeratorBox() : panel->GetTempoDenominatorBox();
        const SPoint at(20, 9);
        if (c.dragPixels != 0) {
            box->OnMouseLButtonDown(at, 0);
            // Screen y grows downwards, so a positive dragPixels is subtracted to move up. 40
            // pixels from y 9 ends at -31, outside the box, and the drag must still count.
            box->OnMouseMove(SPoint(at.m_x, at.m_y - c.dragPixels), 0);
            box->OnMouseLButtonUp(SPoint(at.m_x, at.m_y - c.dragPixels), 0);
        }
        for (int i = 0; i < c.wheelNotches; ++i)
            box->OnMouseWheel(at, 1.0f, 0);
        Settle();
        EXPECT_EQ(c.expected, c.numerator ? engine->GetTempoNumerator() : engine->GetTempoDenominator());
        EXPECT_EQ(static_cast<int>(c.expected), box->IntValue());
        // A double click opens the field: the box takes typed text.
        box->OnMouseLButtonDblClick(at, 0);
        EXPECT_TRUE(box->IsEditing());
        // The field is closed again so that the next case does not begin with the box still in
        // editing.
        box->KillPopUp();
        box->EditorClosed();
    }
}

// The drum's pattern under the host's transport at 120 BPM, a hit every
// eighth step:
// a ratio of 2/1 set on the numerator box by the wheel halves the time from
// hit to hit.
TEST_F(SynthSetupPanelTest, ARatioOfTwoOverOnePlaysTheDrumsPatternTwiceAsFast)
{
    SynthSetupPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    const int engine = m_kriel->GetCurrentEngineIndex();
    const int slot = m_kriel->GetCurrentPatternOfCurrentEngineIndex();
    Engine* drum = EngineAt(engine);
    // Alone on its own output, short enough to leave silence between hits.
    drum->SetOutputLocation(AudioOutputs::e_subOutput1);
    drum->SetEngineParameter(Engine::e_ampEnvHold, ModulationSources::e_actual, 0.0f);
    drum->SetEngineParameter(Engine::e_ampEnvDecay, ModulationSources::e_actual, 0.2f);
    // The pattern is emptied first so that only the four steps set below sound. They lie eight
    // apart, which also keeps the gap the same when the 32 steps start over.
    for (int s = 0; s < 32; ++s)
        if (Step* step = m_kriel->GetStep(s, slot, engine))
            step->SetStepOff();
    for (int s : {0, 8, 16, 24})
        m_kriel->GetStep(s, slot, engine)->SetStepOn();
    panel->UpdateChannel();
    SetHostPlaying(true);
    // The median time from hit to hit over four seconds.
    const auto period = [&]() {
        // The seeds are fixed before each measurement, so the two renders differ by the tempo
        // ratio and not by chance.
        FixSeeds(m_kriel);
        Block(4 * static_cast<int>(kRate));
        std::vector<long> onsets = brontel::test::OutputOnsets(Host().Output(2));
        std::vector<long> gaps;
        for (size_t i = 1; i < onsets.size(); ++i)
            gaps.push_back(onsets[i] - onsets[i - 1]);
        // With fewer than two onsets there is no gap to measure. The 0 returned then fails the
        // comparison with one second, so a silent drum cannot pass.
        if (gaps.empty())
            return 0L;
        std::sort(gaps.begin(), gaps.end());
        // The median keeps one stray or missed onset from moving the result, as it would with a
        // mean. Four seconds hold about four hits at the plain ratio and eight at double speed.
        return gaps[gaps.size() / 2];
    };
    const long even = period();
    // Eight sixteenths at 120 BPM: one second.
    EXPECT_NEAR(static_cast<double>(kRate), static_cast<double>(even), kRate * 0.01);

    // Three notches make one step, from 1 to 2. The asserts after Settle confirm the ratio in the
    // engine before the second measurement depends on it.
    for (int i = 0; i < 3; ++i)
        panel->GetTempoNumeratorBox()->OnMouseWheel(SPoint(20, 9), 1.0f, 0);
    Settle();
    ASSERT_EQ(2u, drum->GetTempoNumerator());
    ASSERT_EQ(1u, drum->GetTempoDenominator());
    const long doubled = period();
    EXPECT_NEAR(static_cast<double>(even) / 2.0, static_cast<double>(doubled), kRate * 0.01);
    SetHostPlaying(false);
}

TEST_F(SynthSetupPanelTest, AChokeGroupChosenForTwoDrumsCutsTheFirstDrumsLongHit)
{
    SynthSetupPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    // Engine 0 rings long on sub output 1, engine 1 plays on the master pair.
    Engine* first = EngineAt(0);
    // The two drums play on separate outputs, so the render of sub output 1, read as host output
    // 2, holds the first drum alone. The choking hit of the second drum would otherwise cover the
    // cut.
    first->SetOutputLocation(AudioOutputs::e_subOutput1);
    first->SetEngineParameter(Engine::e_ampEnvDecay, ModulationSources::e_actual, 1.0f);
    first->SetEngineParameter(Engine::e_ampEnvHold, ModulationSources::e_actual, 0.6f);
    EngineAt(1)->SetOutputLocation(AudioOutputs::e_master);
    const int frames = 44100;
    const int chokeAt = 11025;
    // Note 36 plays engine 0 near the start, and note 37 plays engine 1 a quarter of a second
    // later, at frame 11025 of 44100.
    const std::vector<brontel::test::TestHost::MidiEvent> hits = {Midi(100, 0x90, 36, 120), Midi(chokeAt, 0x90, 37, 120)};
    const auto render = [&]() {
        FixSeeds(m_kriel);
        Block(frames, hits);
        return Host().Output(2);
    };
    const std::vector<float> open = render();

    // The panel edits the current engine, so each drum has to be selected, and the selection
    // settled, before the combo is changed. Item 1 is group A for both; a choke needs the two
    // drums in the same group.
    for (int engine : {0, 1}) {
        m_kriel->SendMessageToSynth(MessageType::e_selectEngine, engine, -1, -1, -1, -1, -1, SValue(), SValue(),
                                    SValue());
        Settle();
        panel->UpdateChannel();
        panel->GetChokeCombo()->SetCurrentSelection(1);
        Event(*panel, panel->GetChokeCombo(), VCtrl::CtrlEvent::kCtrlValCh);
        Settle();
    }
    ASSERT_EQ(1, EngineAt(0)->GetChokeGroup());
    ASSERT_EQ(1, EngineAt(1)->GetChokeGroup());
    // Some time passes between the renders, so that what still sounds from the first does not run
    // straight into the second.
    Block(8192);
    const std::vector<float> choked = render();

    const auto energy = [](const std::vector<float>& out, size_t from) {
        double sum = 0.0;
        for (size_t i = from; i < out.size(); ++i)
            sum += static_cast<double>(out[i]) * out[i];
        return sum;
    };
    // Measuring starts 128 frames after the second hit, at frame 11153, which leaves the cut a
    // moment to take effect.
    const size_t from = static_cast<size_t>(chokeAt + 2 * 64);
    // Subtracting the two sums leaves the energy of the 4000 frames just before the second hit,
    // from 7025 up to 11025.
    const double before = energy(open, static_cast<size_t>(chokeAt) - 4000) - energy(open, static_cast<size_t>(chokeAt));
    // These two asserts keep a silent render from passing as a perfect choke, and they keep the
    // divisor below well above zero.
    ASSERT_GT(before, 1e-4) << "the first drum sounds before the choke";
    ASSERT_GT(energy(open, from), 1e-3) << "and rings on without a choke group";
    // Energy is already squared, so the factor is 10 and not 20: -40 dB means less than a
    // ten-thousandth of the open energy remains. The tiny term keeps the logarithm finite when the
    // choked output is fully silent, giving -300 dB.
    EXPECT_LT(10.0 * std::log10(energy(choked, from) / energy(open, from) + 1e-30), -40.0);
}

} // namespace

} // namespace SynthSetupPanelTests_
