// The overview page in the opened editor on the real instrument: how it is
// built into the global tabs, which strip a click selects and what follows
// for the chain panel and the mixer strips, what each strip shows of its
// drum, its meters and preset picker, and what its controls send.

#include "OverviewFixture.h"

#include "core/SynthBase.h"
#include "editor/TabbedPanel.h"
#include "effects/Convertor.h"
#include "effects/ParameterConvertor.h"
#include "effects/PresetPicker.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlTextBox.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <functional>

namespace brontel::test {
namespace EasyEditorTests_ {

// Checks the overview page in both directions: what the engines hold must appear in the strips
// without any message being sent, and what the user changes must reach the synth once and with the
// right indexes. Selection happens in two stages, as the page marks the strip at the click while
// the chain panel follows another drum only after the synth has answered. The tests therefore look
// once before Block and again after Pass. Many set an engine directly, which the page doesn't hear
// of, and then trigger the refresh under test. The tap is cleared after the preparation so that
// only the tested act is counted.
class OverviewPageTest : public OverviewFixture
{
};

// Pins down the state after opening, which the other tests build on: the page is in front, strip,
// engine and picker share one index, and drum 0 is selected.
TEST_F(OverviewPageTest, TheEditorShowsThePageFirstWithItsNineStrips)
{
    Editor* editor = EditorOf(m_kriel);
    ASSERT_NE(nullptr, editor->GetGlobalTabs());
    EXPECT_EQ(m_page, editor->GetGlobalTabs()->PanelAtIndex(0));
    EXPECT_EQ(m_page, editor->GetGlobalTabs()->GetDisplayedPanel());
    EXPECT_EQ(m_chain, m_page->GetEffectChain());
    for (int n = 0; n < EasyEditor::kNumberOfStrips; ++n) {
        ASSERT_NE(nullptr, Strip(n)) << n;
        EXPECT_EQ(n, Strip(n)->GetID());
        EXPECT_EQ(n, Strip(n)->GetEngineIndex());
        // The cast gives both sides the listener interface's type. In a class with several bases,
        // that pointer may differ from the object's own address.
        EXPECT_EQ(static_cast<VCtrl::ICtrlListener*>(m_page), Strip(n)->GetListener());
        EXPECT_EQ(n, Strip(n)->GetPresetPicker()->GetEngineIndex());
    }
    ASSERT_NE(nullptr, m_page->GetMasterStrip());
    // The master strip uses -3 where the drums use 0 and up; the page's selection reports the same
    // number.
    EXPECT_EQ(-3, m_page->GetMasterStrip()->GetID());
    EXPECT_STREQ("OUT", m_page->GetMasterStrip()->GetDisplayName().Buffer());
    EXPECT_EQ(0, Selection());
    EXPECT_TRUE(m_engineMixer->IsVisible());
    EXPECT_FALSE(m_masterMixer->IsVisible());
}

// The shipped skins give every control the page and its strips connect,
// each of the class asked for, and every image they name is there.
TEST_F(OverviewPageTest, TheShippedSkinsHoldEveryControlAndImage)
{
    // A control missing from a skin would leave a null pointer in its strip, so each pointer is
    // checked before it is used.
    for (int n = 0; n < EasyEditor::kNumberOfStrips; ++n) {
        EasyEditorPanel* strip = Strip(n);
        SCOPED_TRACE(n);
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(nullptr, strip->GetMacroKnob(i));
            ASSERT_NE(nullptr, strip->GetMacroLabel(i));
            EXPECT_EQ(EasyEditorPanel::kMacroLabelId + i, strip->GetMacroLabel(i)->GetID());
            // Labels only show text and report to nobody, unlike the knobs they belong to.
            EXPECT_EQ(nullptr, strip->GetMacroLabel(i)->GetListener());
            EXPECT_EQ(static_cast<VCtrl::ICtrlListener*>(strip), strip->GetMacroKnob(i)->GetListener());
        }
        const VCtrl::Ctrl* listened[] = {strip->GetLevel(),     strip->GetNameBox(),      strip->GetMuteButton(),
                                         strip->GetSoloButton(), strip->GetPresetPicker(), strip->GetAuditionButton(),
                                         strip->GetPanKnob(),    strip->GetOutputMenu(),   strip->GetFieldEditor(),
                                         strip->GetClickPanel()};
        // These are the controls whose events the strip acts on, so each must have the strip
        // itself as its listener.
        for (const VCtrl::Ctrl* control : listened) {
            ASSERT_NE(nullptr, control);
            EXPECT_EQ(static_cast<VCtrl::ICtrlListener*>(strip), control->GetListener()) << control->GetName().Buffer();
        }
        ASSERT_NE(nullptr, strip->GetLeftMeter());
        ASSERT_NE(nullptr, strip->GetRightMeter());
        EXPECT_TRUE(strip->GetPanKnob()->IsKindOfClass(VCtrl::CtrlKnob::TheClass()));
        EXPECT_EQ(PresetDatabase::e_presetTypeDrum, strip->GetPresetPicker()->GetPresetType());
        EXPECT_NE(nullptr, strip->GetMuteButton()->GetStyle()) << "a styled button reports its press";
        EXPECT_NE(nullptr, strip->GetSoloButton()->GetStyle());
    }
    EXPECT_NE(nullptr, VCtrl::CtrlStyle::FindStyleWithName(EasyEditorPanel::kStyleName));
    EXPECT_NE(nullptr, VCtrl::CtrlStyle::FindStyleWithName(EasyEditorPanel::kSelectedStyleName));
    EXPECT_EQ(VCtrl::CtrlStyle::FindStyleWithName("EmptyPanelStyle"), m_page->GetStyle());

    const std::string resources = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/Resources/Synth/";
    // Finds attributes whose names begin with "im" and captures the quoted file name:
    // image="knob.png" gives knob.png. Other attributes are passed over.
    const std::regex image("\\bim[A-Za-z]*=\"([^\"]+)\"");
    for (const char* skin : {"EasyPanel.skin", "EasyControlPanel.skin"}) {
        std::ifstream in(resources + skin);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A skin that could not be opened reads as empty text. It would give no matches and pass
        // unnoticed without this check.
        ASSERT_FALSE(text.empty()) << skin;
        for (std::sregex_iterator it(text.begin(), text.end(), image), end; it != end; ++it)
            EXPECT_TRUE(std::filesystem::is_regular_file(resources + (*it)[1].str())) << skin << ": " << (*it)[1];
    }
}

// (selected before, click) -> (e_selectEngine sent, selection, chain, mixer strips).
TEST_F(OverviewPageTest, AClickSelectsAsTheTableSays)
{
    // One row is one click from a known start. It gives the state right after the click, and the
    // code below adds what must hold once the synth has answered.
    struct Row
    {
        const char* name;
        bool masterBefore;
        int click;  // a strip, or -3 for the master strip
        int sent;   // the engine of e_selectEngine, or -1 for none
        int selection;
        EditorEffectPanel::EGUIEffectType chainType;
        int chainEngine;
    };
    // Drum 0 is the current drum at the start of each row. Clicking it again sends nothing, but
    // clicking it from the master sends a selection even though the synth already has it current.
    // Clicking the master sends none.
    const Row rows[] = {
        {"the current drum again", false, 0, -1, 0, EditorEffectPanel::e_engineSlot, 0},
        {"the current drum from the master", true, 0, 0, 0, EditorEffectPanel::e_engineSlot, 0},
        {"the master again", true, -3, -1, -3, EditorEffectPanel::e_masterSlot, -3},
        {"the master", false, -3, -1, -3, EditorEffectPanel::e_masterSlot, -3},
        {"another drum", false, 3, 3, 3, EditorEffectPanel::e_engineSlot, 0},
        {"another drum from the master", true, 3, 3, 3, EditorEffectPanel::e_engineSlot, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Brings every row to the same start: the synth is put on drum 0, and the click on strip 0
        // then leaves the master if the row before ended there.
        SendToSynth(MessageType::e_selectEngine, 0, SValue(0));
        Settle();
        ClickStrip(0);
        if (row.masterBefore)
            ClickMaster();
        Settle();
        // The preparation may send selections of its own, so the tap is emptied right before the
        // click that counts.
        m_synthTap.Clear();
        if (row.click == -3)
            ClickMaster();
        else
            ClickStrip(row.click);
        // Before the synth answers: the chain shows the drum current before the click.
        EXPECT_EQ(row.selection, Selection());
        EXPECT_EQ(row.chainType, m_chain->GetGUIEffectType());
        EXPECT_EQ(row.chainEngine, m_chain->GetEngineIndex());
        // The two mixers take turns in one place: exactly one is visible and enabled, depending on
        // whether the master is selected.
        const bool master = row.selection == -3;
        EXPECT_EQ(!master, m_engineMixer->IsVisible());
        EXPECT_EQ(!master, m_engineMixer->IsEnabled());
        EXPECT_EQ(master, m_masterMixer->IsVisible());
        EXPECT_EQ(master, m_masterMixer->IsEnabled());
        Block();
        const std::vector<SeenMessage> selects = m_synthTap.OfType(MessageType::e_selectEngine);
        // No message is as much a result as one: a selection sent for the master or for the drum
        // already selected would fail here.
        if (row.sent < 0) {
            EXPECT_TRUE(selects.empty());
        } else {
            ASSERT_EQ(1u, selects.size());
            EXPECT_EQ(row.sent, selects[0].indices[0]);
            EXPECT_EQ(-1, selects[0].indices[1]);
        }
        Pass();
        // After the synth's answer the chain follows the selected drum.
        EXPECT_EQ(row.selection, Selection());
        // Only a drum has an answer to wait for. For drum 3, the chain moves from engine 0 to
        // engine 3 here, and the instrument's own index agrees.
        if (!master) {
            EXPECT_EQ(EditorEffectPanel::e_engineSlot, m_chain->GetGUIEffectType());
            EXPECT_EQ(row.selection, m_chain->GetEngineIndex());
            EXPECT_EQ(row.selection, m_kriel->GetCurrentEngineIndex());
        }
    }
}

// Showing the page must do two things by itself: read the drums afresh and go back from the master
// to the synth's current drum.
TEST_F(OverviewPageTest, ShowingThePageAgainRefreshesItAndLeavesTheMaster)
{
    SendToSynth(MessageType::e_selectEngine, 4, SValue(0));
    Settle();
    ClickMaster();
    ASSERT_EQ(-3, Selection());
    // Moves to another tab first, so that the page is really shown again below instead of being
    // visible all along.
    EditorOf(m_kriel)->GetGlobalTabs()->SelectPanelAtIndex(1);
    // A change the page did not hear of.
    EngineAt(6)->SetGain(0.25f);
    // The refresh comes from this call alone, as no message is posted. The selection goes from -3
    // back to 4, and strip 6 picks up the gain of 0.25.
    m_page->SetVisible(true);
    EXPECT_EQ(4, Selection());
    EXPECT_EQ(EditorEffectPanel::e_engineSlot, m_chain->GetGUIEffectType());
    EXPECT_EQ(4, m_chain->GetEngineIndex());
    EXPECT_FLOAT_EQ(0.25f, Strip(6)->GetLevel()->FloatValue());
}

// Posts update messages by hand and watches the level of strip 2, whose engine has been changed
// behind its back.
TEST_F(OverviewPageTest, OnlyAnUpdateOfADrumRefreshesItsStrip)
{
    const struct
    {
        MessageType::EMessageType type;
        int engine;
        bool refreshes;
    } rows[] = {
        {MessageType::e_updateEffect, -3, false},      {MessageType::e_updateEffect, 2, true},
        {MessageType::e_updateEngineMixer, 2, true},   {MessageType::e_updateEngineParameter, 2, true},
        {MessageType::e_updateEngineControlSource, 2, true}, {MessageType::e_updateEngineMixer, 8, false},
    };
    // Grows by 0.05 in each row, from 0.15 in the first, so the value from one row can't be
    // mistaken for that of the next.
    float gain = 0.1f;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        gain += 0.05f;
        EngineAt(2)->SetGain(gain);
        // Taken after the engine has changed but before the message, so it is the stale value that
        // a row without a refresh must keep showing.
        const float shown = Strip(2)->GetLevel()->FloatValue();
        // The last row updates drum 8: strip 2 must stay stale even though its own engine has a
        // new gain, so a message refreshes only the drum it names.
        m_kriel->GetMessagePort()->PostMessageToEditor(row.type, row.engine, -1, -1, -1, -1, -1, SValue(0));
        Pass();
        EXPECT_FLOAT_EQ(row.refreshes ? gain : shown, Strip(2)->GetLevel()->FloatValue());
    }
}

// Fills drum 2 through the synth, then checks that refreshing its strip shows every setting and
// sends none of them back.
TEST_F(OverviewPageTest, AStripShowsItsDrumWithoutSendingAnything)
{
    const int e = 2;
    SendToSynth(MessageType::e_setEngineGain, e, SValue(0.5f));
    SendToSynth(MessageType::e_setEnginePan, e, SValue(0.25f));
    SendToSynth(MessageType::e_muteEngine, e, SValue(true));
    SendToSynth(MessageType::e_soloEngine, e, SValue(true));
    {
        // The block drops the test's own reference once the message is posted, so from then on the
        // message has to keep the name alive.
        VObjectRef<FixedString> name(new FixedString("Deep kick 2"), true);
        m_kriel->GetMessagePort()->PostMessageToSynth(MessageType::e_setEngineName, e, -1, -1, -1, -1, -1,
                                                      SValue(name.Get()));
    }
    Settle();
    Settle();
    // The settings above went through the tap as well, and the final check wants it empty.
    m_synthTap.Clear();
    EasyEditorPanel* strip = Strip(e);
    strip->UpdateControls();
    EXPECT_FLOAT_EQ(0.5f, strip->GetLevel()->FloatValue());
    EXPECT_FLOAT_EQ(0.25f, strip->GetPanKnob()->FloatValue());
    EXPECT_TRUE(strip->GetMuteButton()->BoolValue());
    EXPECT_TRUE(strip->GetSoloButton()->BoolValue());
    // The name box shows capitals, while the engine keeps the name as it was given.
    EXPECT_STREQ("DEEP KICK 2", strip->GetNameBox()->GetText().Buffer());
    // Output locations: Parent and Master both show the first item.
    for (const auto& [location, item] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {9, 8}}) {
        // Locations from 1 up map to the item one lower, so 2 shows item 1 and 9 shows item 8.
        // Location 0 has no item of its own and shares item 0 with location 1.
        EngineAt(e)->SetOutputLocation(location);
        strip->UpdateControls();
        EXPECT_EQ(item, strip->GetOutputMenu()->IntValue()) << location;
    }
    EXPECT_EQ(9, strip->GetOutputMenu()->GetItemCount());
    Block();
    // Setting a control from the engine must not count as a change by the user. Otherwise each
    // refresh would send the values straight back to the synth.
    EXPECT_TRUE(m_synthTap.Seen().empty());
}

// Macros that modulate nothing are hidden, and the used ones move up to close the gaps. The test
// compares their positions with the places they had at the start.
TEST_F(OverviewPageTest, TheMacrosInUseFillTheFirstPlaces)
{
    const int e = 4;
    EasyEditorPanel* strip = Strip(e);
    Engine* engine = EngineAt(e);
    SRect knobRects[4];
    SRect labelRects[4];
    // The four places are noted before any refresh in this test, as the reference for the moves
    // below.
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(nullptr, strip->GetMacroKnob(i));
        knobRects[i] = strip->GetMacroKnobRect(i);
        labelRects[i] = strip->GetMacroLabelRect(i);
        EXPECT_EQ(EasyEditorPanel::kMacroKnobId + i, strip->GetMacroKnob(i)->GetID());
    }
    // If two places were the same, the checks on position could not tell a moved knob from one
    // that stayed.
    EXPECT_NE(knobRects[0], knobRects[1]);
    struct Row
    {
        std::vector<int> used;
    };
    // For {1, 3}, macro 1 takes the first place and macro 3 the second, while 0 and 2 are hidden.
    // The first row uses none and the last uses all four, where nothing moves.
    const Row rows[] = {{{}}, {{1, 3}}, {{2}}, {{0, 1, 2, 3}}};
    for (const Row& row : rows) {
        // Sources 11 to 14 are the four macros. Their amounts go to zero on every parameter, so a
        // macro used in the row before doesn't count as used in this one.
        for (int i = 0; i < 4; ++i)
            for (int parameter = 0; parameter < Engine::kNumberOfEngineParameters; ++parameter)
                engine->SetEngineParameter(static_cast<Engine::EEngineParameters>(parameter),
                                           static_cast<Defines::EModulationSources>(11 + i), 0.0f);
        engine->RemoveModulationDestinations(-1);
        for (int i : row.used) {
            // A single amount on one parameter is enough to put a macro in use.
            engine->SetEngineParameter(Engine::e_pitch, static_cast<Defines::EModulationSources>(11 + i), 0.5f);
            // Each macro gets its own value, 0.1 for index 0 up to 0.4 for index 3, so a knob that
            // shows another macro's setting fails.
            engine->SetControlValue(static_cast<unsigned>(i), 0.1f * (i + 1));
            engine->SetControlName(static_cast<unsigned>(i), ("Macro " + std::to_string(i)).c_str());
        }
        // Must come before the strip refreshes, because the flags have to reflect the amounts just
        // written.
        engine->RecomputeModulationFlags();
        strip->UpdateControls();
        // Counts only the used macros, so it names the place the next one must take while i still
        // names the macro itself.
        int slot = 0;
        for (int i = 0; i < 4; ++i) {
            const bool used = std::find(row.used.begin(), row.used.end(), i) != row.used.end();
            SCOPED_TRACE(std::to_string(i) + (used ? " used" : " unused"));
            EXPECT_EQ(used, strip->GetMacroKnob(i)->IsVisible());
            EXPECT_EQ(used, strip->GetMacroKnob(i)->IsEnabled());
            EXPECT_EQ(used, strip->GetMacroLabel(i)->IsVisible());
            if (!used)
                continue;
            EXPECT_EQ(knobRects[slot], strip->GetMacroKnob(i)->GetRect());
            EXPECT_EQ(labelRects[slot], strip->GetMacroLabel(i)->GetRect());
            EXPECT_FLOAT_EQ(0.1f * (i + 1), strip->GetMacroKnob(i)->FloatValue());
            EXPECT_EQ("Macro " + std::to_string(i), strip->GetMacroLabel(i)->GetText().Buffer());
            EXPECT_STREQ(("Macro " + std::to_string(i)).c_str(), strip->GetMacroKnob(i)->GetDisplayName().Buffer());
            ++slot;
        }
    }
}

// Checks the two things a strip does on its timer: the meters run only while the page is shown,
// but the picker keeps watching for a new load path even when hidden.
TEST_F(OverviewPageTest, MetersMoveWhileShownAndThePickerFollowsLoadsEvenHidden)
{
    const int e = 1;
    EasyEditorPanel* strip = Strip(e);
    SendToSynth(MessageType::e_playSound, e, SValue(127));
    Block();
    float left = 0.0f;
    float right = 0.0f;
    // The levels are read before Pass, so they are the same ones the meters pick up on that tick.
    m_kriel->GetEngineOutputLevels(e, left, right);
    ASSERT_GT(left, 0.0f);
    Pass();
    EXPECT_FLOAT_EQ(SynthBase::LevelToValue(left), strip->GetLeftMeter()->GetValue01());
    EXPECT_FLOAT_EQ(SynthBase::LevelToValue(right), strip->GetRightMeter()->GetValue01());
    // A level of 1 sits at 0.8 of the meter, which leaves the top fifth for anything louder.
    EXPECT_FLOAT_EQ(0.8f, SynthBase::LevelToValue(1.0f));
    EXPECT_EQ(0.0f, Strip(6)->GetLeftMeter()->GetValue01()) << "a silent drum";

    // Hidden: the meters hold still.
    m_page->SetVisible(false);
    // The drum is struck five more times after this reading, so a meter that still moved would
    // very likely leave the held value.
    const float held = strip->GetLeftMeter()->GetValue01();
    for (int i = 0; i < 5; ++i) {
        SendToSynth(MessageType::e_playSound, e, SValue(127));
        Settle();
    }
    EXPECT_EQ(held, strip->GetLeftMeter()->GetValue01());

    // A load made elsewhere reaches the picker within 31 ticks.
    const VString before = strip->GetPresetPicker()->GetLastHandledPath();
    const VString loaded("/somewhere/Other drum.bronteldrum");
    // Only the path is recorded here; no drum is loaded and no message is posted, so the picker
    // must find the change by itself.
    m_kriel->SetLastLoadPathForEngine(loaded, e);
    int ticks = 0;
    // Counts the ticks until the picker has the new path. The limit of 40 lies above the 31
    // allowed, so a late picker is still measured and one that never follows ends the loop.
    while (ticks < 40 && !(strip->GetPresetPicker()->GetLastHandledPath() == loaded)) {
        Pass();
        ++ticks;
    }
    EXPECT_EQ(loaded, strip->GetPresetPicker()->GetLastHandledPath()) << before.Buffer();
    EXPECT_LE(ticks, 31);
    // At least one tick must pass, which shows that the strip polls for the path and isn't told of
    // it by the call above.
    EXPECT_GE(ticks, 1);
    m_page->SetVisible(true);
}

// Turns learning on and off through the editor's messages and expects the pickers of all the
// strips to follow both ways.
TEST_F(OverviewPageTest, LearnModeDisablesThePickers)
{
    // The message concerns the whole instrument, so all of its indexes are -1 and the state
    // travels in the value.
    m_kriel->GetMessagePort()->PostMessageToEditor(MessageType::e_updateMIDILearnStateChanged, -1, -1, -1, -1, -1,
                                                   -1, SValue(true));
    Pass();
    for (int n = 0; n < EasyEditor::kNumberOfStrips; ++n)
        EXPECT_FALSE(Strip(n)->GetPresetPicker()->IsEnabled()) << n;
    m_kriel->GetMessagePort()->PostMessageToEditor(MessageType::e_updateMIDILearnStateChanged, -1, -1, -1, -1, -1,
                                                   -1, SValue(false));
    Pass();
    for (int n = 0; n < EasyEditor::kNumberOfStrips; ++n)
        EXPECT_TRUE(Strip(n)->GetPresetPicker()->IsEnabled()) << n;
}

// Each control of strip 5 as the user changes it: what the synth gets, and
// whether the page makes drum 5 current.
TEST_F(OverviewPageTest, AStripSendsEachChangeAndTellsThePageButForTheAudition)
{
    // The other rows use the same drum, so 5 is both the engine index expected in the messages and
    // the drum that must become current.
    const int e = 5;
    EasyEditorPanel* strip = Strip(e);
    struct Row
    {
        const char* name;
        // Sets the control as the user would and returns it, so the same control can be handed on
        // as the source of the event.
        std::function<VCtrl::Ctrl*()> change;
        MessageType::EMessageType type;
        int valueType0;
        float value0;
        int int1;
        bool selects;
    };
    // Values are compared as floats, so true reads 1.0. The output sends item 3 as location 4, one
    // higher, matching how the menu shows locations. The audition sends 127 and is the one row
    // that selects nothing.
    const Row rows[] = {
        {"level", [&] { strip->GetLevel()->SetValue(0.3f); return strip->GetLevel(); }, MessageType::e_setEngineGain,
         SValue::e_float, 0.3f, 0, true},
        {"mute", [&] { strip->GetMuteButton()->SetValue(true); return strip->GetMuteButton(); },
         MessageType::e_muteEngine, SValue::e_bool, 1.0f, 0, true},
        {"solo", [&] { strip->GetSoloButton()->SetValue(true); return strip->GetSoloButton(); },
         MessageType::e_soloEngine, SValue::e_bool, 1.0f, 0, true},
        {"pan", [&] { strip->GetPanKnob()->SetValue(0.75f); return strip->GetPanKnob(); },
         MessageType::e_setEnginePan, SValue::e_float, 0.75f, 0, true},
        {"output", [&] { strip->GetOutputMenu()->SetCurrentSelection(3); return strip->GetOutputMenu(); },
         MessageType::e_setEngineOutput, SValue::e_int, 4.0f, 0, true},
        {"macro 3", [&] { strip->GetMacroKnob(2)->SetValue(0.6f); return strip->GetMacroKnob(2); },
         MessageType::e_setEngineSourceValue, SValue::e_float, 0.6f, 2, true},
        {"audition", [&] { return strip->GetAuditionButton(); }, MessageType::e_playSound, SValue::e_int, 127.0f, 0,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row that selects leaves drum 5 current. Going back to drum 0 makes the next selection
        // necessary, and so visible in the tap.
        SendToSynth(MessageType::e_selectEngine, 0, SValue(0));
        Settle();
        m_synthTap.Clear();
        Event(*strip, row.change(), VCtrl::CtrlEvent::kCtrlValCh);
        Block();
        const std::vector<SeenMessage> sent = m_synthTap.OfType(row.type);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(e, sent[0].indices[0]);
        // The message names the engine and nothing below it, so the other five indexes stay at -1.
        for (int i = 1; i < 6; ++i)
            EXPECT_EQ(-1, sent[0].indices[i]);
        EXPECT_EQ(row.valueType0, sent[0].valueTypes[0]);
        EXPECT_FLOAT_EQ(row.value0, sent[0].values[0]);
        if (row.type == MessageType::e_setEngineSourceValue) {
            EXPECT_EQ(row.int1, sent[0].ints[1]);
        }
        if (row.type == MessageType::e_playSound) {
            EXPECT_FLOAT_EQ(0.0f, sent[0].values[1]);
        }
        // For the audition, a count of zero shows that the strip keeps the event from the page,
        // while for the other controls the page sends one selection.
        EXPECT_EQ(row.selects ? 1u : 0u, m_synthTap.CountOf(MessageType::e_selectEngine));
        Pass();
        // The synth itself may follow a played drum; the page sent nothing for it.
        if (row.selects) {
            EXPECT_EQ(e, m_kriel->GetCurrentEngineIndex());
        }
    }
    // A press tells the page as well, before anything changes.
    SendToSynth(MessageType::e_selectEngine, 0, SValue(0));
    Settle();
    m_synthTap.Clear();
    // Only the button goes down and the value stays the same: the page selects the drum at once,
    // but no gain is sent.
    Event(*strip, strip->GetLevel(), VCtrl::CtrlEvent::kMouseLBD);
    Block();
    EXPECT_EQ(1u, m_synthTap.CountOf(MessageType::e_selectEngine));
    EXPECT_EQ(0u, m_synthTap.CountOf(MessageType::e_setEngineGain));
}

// The typed case must reach the engine unchanged. The capitals belong to the display and appear
// only when the strip is refreshed.
TEST_F(OverviewPageTest, ATypedNameIsSentAsTyped)
{
    EasyEditorPanel* strip = Strip(3);
    strip->GetNameBox()->SetText("Snare Two");
    Event(*strip, strip->GetNameBox(), VCtrl::CtrlEvent::kCtrlValCh);
    Settle();
    EXPECT_STREQ("Snare Two", EngineAt(3)->GetName().GetString());
    strip->UpdateControls();
    EXPECT_STREQ("SNARE TWO", strip->GetNameBox()->GetText().Buffer());
}

// Covers the text field opened over a control: the text it shows, how typed text becomes a value,
// where it is placed, and what leaving it or pressing Enter does.
TEST_F(OverviewPageTest, TheFieldEditorShowsConvertsAndSendsTypedValues)
{
    const int e = 2;
    EasyEditorPanel* strip = Strip(e);
    VCtrl::CtrlTextBox* field = strip->GetFieldEditor();
    ASSERT_NE(nullptr, field);
    EXPECT_FALSE(field->IsVisible());

    // The texts shown.
    strip->GetLevel()->SetValue(ParameterConvertor::ConvertDB15(VString("-6db")));
    // Levels are shown with two decimals, however few were typed.
    EXPECT_STREQ("-6.00dB", strip->GetFieldEditorTextForControl(strip->GetLevel()).Buffer());
    strip->GetPanKnob()->SetValue(0.5f);
    EXPECT_STREQ("C", strip->GetFieldEditorTextForControl(strip->GetPanKnob()).Buffer());
    strip->GetPanKnob()->SetValue(0.25f);
    // Pan runs from 0 to 1 with its centre at 0.5, so 0.25 lies halfway to the left edge and reads
    // 50% L. The leading space pads the number to three places.
    EXPECT_STREQ(" 50% L", strip->GetFieldEditorTextForControl(strip->GetPanKnob()).Buffer());
    strip->GetMacroKnob(0)->SetValue(0.25f);
    // Macros read as a percentage padded with zeros to three digits.
    EXPECT_STREQ("025%", strip->GetFieldEditorTextForControl(strip->GetMacroKnob(0)).Buffer());

    // Typed texts, lower-cased and stripped of spaces.
    EXPECT_NEAR(0.25f, strip->GetValueForFieldEditorText(VString(" 25 %"), strip->GetMacroKnob(0)), 1e-6f);
    EXPECT_FLOAT_EQ(ParameterConvertor::ConvertDB15(VString("-6db")),
                    strip->GetValueForFieldEditorText(VString("-6 DB"), strip->GetLevel()));
    EXPECT_FLOAT_EQ(ParameterConvertor::ConvertPan(VString("50%l")),
                    strip->GetValueForFieldEditorText(VString(" 50 % L"), strip->GetPanKnob()));

    // Centred over the control, its left edge kept inside the strip.
    for (VCtrl::Ctrl* control : {static_cast<VCtrl::Ctrl*>(strip->GetLevel()), strip->GetPanKnob(),
                                 static_cast<VCtrl::Ctrl*>(strip->GetMacroKnob(1))}) {
        strip->StartFieldEditor(control);
        EXPECT_TRUE(field->IsVisible());
        EXPECT_EQ(control, strip->GetFieldEditorTarget());
        const SRect& r = control->GetRect();
        const int centred = r.m_origin.m_x + r.m_size.m_width / 2 - field->Width() / 2;
        // A control near the left edge may give a negative position, for example -7, which becomes
        // 0. The upper bound limits the left edge only, so the field may reach beyond the strip's
        // right side.
        EXPECT_EQ(std::max(0, std::min(centred, strip->Width() - 1)), field->GetRect().m_origin.m_x);
        EXPECT_EQ(r.m_origin.m_y + r.m_size.m_height / 2 - field->Height() / 2, field->GetRect().m_origin.m_y);
        // Losing focus abandons the edit.
        m_synthTap.Clear();
        // The field has to forget its target as well as hide, or a later event could be applied to
        // the control left behind. The empty tap shows that nothing was sent.
        Event(*strip, field, VCtrl::CtrlEvent::kLostFocus);
        EXPECT_FALSE(field->IsVisible());
        EXPECT_EQ(nullptr, strip->GetFieldEditorTarget());
        Block();
        EXPECT_TRUE(m_synthTap.Seen().empty());
    }

    // Enter sends the typed macro value.
    strip->StartFieldEditor(strip->GetMacroKnob(3));
    field->SetText(" 25 %");
    m_synthTap.Clear();
    // The same event that reports a changed control also ends the edit: the text is converted for
    // macro 4, sent as 0.25 with index 3, and the field closes.
    Event(*strip, field, VCtrl::CtrlEvent::kCtrlValCh);
    Block();
    const std::vector<SeenMessage> sent = m_synthTap.OfType(MessageType::e_setEngineSourceValue);
    ASSERT_EQ(1u, sent.size());
    EXPECT_NEAR(0.25f, sent[0].values[0], 1e-6f);
    EXPECT_EQ(3, sent[0].ints[1]);
    EXPECT_FALSE(field->IsVisible());
}

} // namespace EasyEditorTests_
} // namespace brontel::test
