// The modulation source panel on the real instrument: its buttons' names
// and tips, who is told of a choice, which sources count as used and which
// messages restyle them, the right-click menu and its undoable commands
// (heard in the render), global-only mode and flashing.

#include "SlotPanelCalls.h"
#include "SynthPanelFixture.h"

#include "editor/FlashingButton.h"
#include "effects/Effect.h"
#include "synth_editor/TransmodPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"

#include <string>
#include <vector>

namespace TransmodPanelTests_ {

using brontel::test::SeenMessage;
using brontel::test::ShownItem;
using brontel::test::SynthPanelFixture;
using RecordingDelegate = brontel::test::RecordingTransmodDelegate;

namespace {

// The place of Velocity in the source order, counted from 0: it is the fourth entry of the names
// list in the first test. The menu rows write the same number out as the value 3 of their items,
// so the two must change together.
constexpr int kVelocity = 3;

// UsedStyled and Flashing read the panel's state back from its buttons, while Deliver and
// RightClick push one message or one mouse event into it, and FillSlot prepares the instrument
// side. Depths set with SetDepth do not restyle the panel by themselves, so a test decides when,
// and by which message, the panel hears of them.
class TransmodPanelTest : public SynthPanelFixture
{
protected:
    // Each call asks Make for another panel, which the flashing test uses to begin every row with
    // no button lit. The tests assert the pointer before they use it.
    TransmodPanel* Panel() { return Make<TransmodPanel>("TransmodPanel", SRect(0, 0, 326, 70)); }

    // A button counts as used when its style is the very object the panel returns as its used
    // style; the comparison is by pointer. Sources are visited from 0 upwards, so the result is
    // sorted and can be compared directly with a list such as {4, 6, 13}. A missing button is
    // skipped.
    static std::vector<int> UsedStyled(TransmodPanel& panel)
    {
        std::vector<int> used;
        for (int source = 0; source < TransmodPanel::kNumberOfSources; ++source)
            if (VCtrl::CtrlButton* button = panel.GetButton(source))
                if (button->GetStyle() == panel.GetUsedStyle())
                    used.push_back(source);
        return used;
    }
    // The cast gives null for a missing button as well as for one of another type, so neither can
    // appear as lit. An empty result would therefore also fit a panel without flash buttons; the
    // first test is the one that proves all 21 have the right type.
    static std::vector<int> Flashing(TransmodPanel& panel)
    {
        std::vector<int> lit;
        for (int source = 0; source < TransmodPanel::kNumberOfSources; ++source)
            if (auto* button = dynamic_cast<SingleFlashButton*>(panel.GetButton(source)))
                if (button->IsActive())
                    lit.push_back(source);
        return lit;
    }
    // The type is an int because the tables and loops keep the enumerators as ints. Only the first
    // index, the engine, is filled; the other five stay -1. HandleMessage is called directly
    // instead of posting the message, so the panel's reaction can be checked on return without a
    // Block or Settle.
    static void Deliver(TransmodPanel& panel, int type, int engine, const SValue& v0 = SValue(),
                        const SValue& v1 = SValue())
    {
        Message message;
        message.SetMessageType(static_cast<MessageType::EMessageType>(type));
        message.SetIndicies(engine, -1, -1, -1, -1, -1);
        message.GetValue0() = v0;
        message.GetValue1() = v1;
        panel.HandleMessage(&message);
    }
    // The allocation is posted, so Settle has to run before the effect is looked up; asking
    // earlier could give what the slot held before. A failed post marks the test as failed but
    // does not stop it, which is why callers assert the returned pointer themselves.
    Effect* FillSlot(int engine, unsigned slot, Effect::EEffectType type = Effect::e_delay)
    {
        EXPECT_TRUE(brontel::test::PostEffectAllocation(*m_kriel, type, engine, slot));
        Settle();
        return m_kriel->GetEffectForIndicies(engine, -1, -1, static_cast<int>(slot));
    }
    // The event is handed to the panel as coming from the button group, with the source as its
    // value, and no button takes part. That is why the menu can be opened for Velocity in
    // global-only mode although its button is disabled then.
    void RightClick(TransmodPanel& panel, int source)
    {
        Event(panel, panel.GetButtonGroup(), VCtrl::CtrlEvent::kMouseRBD, source, SPoint(10, 10));
    }
};

TEST_F(TransmodPanelTest, ButtonsCarryTheSourceNamesAsTipsAndTheMacroNamesAsText)
{
    TransmodPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    // The position in this list is the button's number, so an inserted or moved source also shifts
    // the numbers used in the other tests. One list serves both the display name and the tip.
    const char* const names[] = {"Actual parameter", "Fast envelope", "Slow envelope", "Velocity",
                                 "Note on randomisation", "Voice LFO 1", "Voice LFO 2", "Amp envelope * velocity",
                                 "Fast envelope * velocity", "Ramp", "Sample and Hold", "Macro Dial 1",
                                 "Macro Dial 2", "Fast envelope * macro dial 3", "Slow envelope * macro dial 4",
                                 "Global LFO 1", "Global LFO 2", "Graph 1", "Graph 2", "Graph 3", "Graph 4"};
    m_kriel->GetEngineUI(m_kriel->GetCurrentEngineIndex())->SetControlName(0, "Snap tone");
    // The message carries the macro's number, 0, and not its source number, 11. Only the button's
    // text takes the new name, in capitals; the display name and the tip stay Macro Dial 1. The
    // rename comes before the loop so that the loop sees the names after it.
    Deliver(*panel, MessageType::e_updateEngineControlSource, m_kriel->GetCurrentEngineIndex(), SValue(0));
    EXPECT_EQ(VCtrl::ICtrlToolTipProvider::eAboveCentred, panel->GetToolTipPosition());
    // The skin's contract: a group of 21 buttons ordered by id, and the two styles with their images.
    ASSERT_NE(nullptr, panel->GetButtonGroup());
    EXPECT_STREQ("TransmodButtons", panel->GetButtonGroup()->GetName().Buffer());
    EXPECT_EQ(21, panel->GetButtonGroup()->ButtonCount());
    EXPECT_TRUE(panel->GetButtonGroup()->GetUseChildIDs());
    for (VCtrl::CtrlStyle* style : {panel->GetNormalStyle(), panel->GetUsedStyle()}) {
        const auto* buttonStyle = dynamic_cast<const VCtrl::CtrlButtonStyle*>(style);
        ASSERT_NE(nullptr, buttonStyle);
        EXPECT_NE(nullptr, buttonStyle->m_pImUp);
        EXPECT_NE(nullptr, buttonStyle->m_pImDown);
    }
    EXPECT_STREQ("TransmodButtonStyle", panel->GetNormalStyle()->GetName().Buffer());
    EXPECT_STREQ("TransmodUsedButtonStyle", panel->GetUsedStyle()->GetName().Buffer());
    for (int source = 0; source < 21; ++source) {
        SCOPED_TRACE(source);
        VCtrl::CtrlButton* button = panel->GetButton(source);
        ASSERT_NE(nullptr, button);
        EXPECT_NE(nullptr, dynamic_cast<SingleFlashButton*>(button));
        EXPECT_STREQ(names[source], button->GetDisplayName().Buffer());
        VCtrl::CToolTipProviderRequest request(button, SPoint(2, 2), 0, 7);
        VString tip;
        SRect placement;
        // The tip text is asked of the panel directly on the next line, so this check ties it to
        // real use: the button itself must name the panel as its provider.
        ASSERT_EQ(panel, button->GetToolTipProvider());
        panel->GetToolTipText(request, tip, placement);
        EXPECT_STREQ(names[source], tip.Buffer());
    }
    EXPECT_STREQ("SNAP TONE", panel->GetButton(11)->GetText().Buffer());
    EXPECT_STREQ("Macro Dial 1", panel->GetButton(11)->GetDisplayName().Buffer());
}

TEST_F(TransmodPanelTest, AChoiceTellsEveryDelegateInRegistrationOrder)
{
    TransmodPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    std::vector<std::string> log;
    // Both delegates write to one log, so the order between them can be checked as well as the
    // calls themselves.
    RecordingDelegate page("page", log);
    RecordingDelegate chain("chain", log);
    panel->RegisterTransmodDelegate(&page);
    panel->RegisterTransmodDelegate(&chain);
    // A second registration of the same delegate is kept as an entry of its own: page is told once
    // before chain and once after it.
    panel->RegisterTransmodDelegate(&page);
    // The user's click on button 5.
    VCtrl::CtrlButton* button = panel->GetButton(5);
    ASSERT_NE(nullptr, button);
    // The press and release go to the button itself, so the choice runs the whole way from button
    // to group to panel to delegates. Setting the group's value instead would leave the first part
    // untested.
    button->OnMouseLButtonDown(SPoint(4, 4), 0);
    button->OnMouseLButtonUp(SPoint(4, 4), 0);
    EXPECT_EQ(5, panel->GetButtonGroup()->IntValue());
    EXPECT_EQ((std::vector<std::string>{"page:5", "chain:5", "page:5"}), log);
}

TEST_F(TransmodPanelTest, ASourceIsUsedFromADepthOfOneMillionth)
{
    TransmodPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    const int current = m_kriel->GetCurrentEngineIndex();
    // A depth left over elsewhere in the engine could make an expected false come out true, so the
    // modulation is cleared before the one effect is added.
    ClearModulation(current);
    Effect* effect = FillSlot(current, 1);
    ASSERT_NE(nullptr, effect);
    struct Row
    {
        const char* what;
        int source;
        float parameterDepth;
        float mixDepth;
        bool used;
    };
    // The bound is inclusive and taken on the magnitude: 1e-6 and -1e-6 count, 0.99e-6 does not.
    // It is tried separately on an engine parameter and on an effect's mix. Source 0 holds the
    // value itself and not a depth, so 0.7 in both places still leaves it unused.
    const Row rows[] = {
        {"nothing", 5, 0.0f, 0.0f, false},
        {"a parameter depth of 1e-6", 5, 1e-6f, 0.0f, true},
        {"a negative one", 5, -1e-6f, 0.0f, true},
        {"a parameter depth just under", 5, 0.99e-6f, 0.0f, false},
        {"a depth on an effect's mix only", 12, 0.0f, 0.2f, true},
        {"a mix depth just under", 12, 0.0f, 0.99e-6f, false},
        {"the actual value", 0, 0.7f, 0.7f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetDepth(current, Engine::e_filterCutoff, row.source, row.parameterDepth);
        effect->SetMix(row.mixDepth, static_cast<ModulationSources::EModulationSources>(row.source));
        EXPECT_EQ(row.used, panel->IsTransmodSourceUsed(row.source));
        // Each row undoes its own values so that the next starts without depths. For source 0 a
        // zero would wipe out the parameter's own value and the mix, so these go to 0.5 and 1
        // instead.
        SetDepth(current, Engine::e_filterCutoff, row.source, row.source == 0 ? 0.5f : 0.0f);
        effect->SetMix(row.source == 0 ? 1.0f : 0.0f, static_cast<ModulationSources::EModulationSources>(row.source));
    }
}

TEST_F(TransmodPanelTest, TheUsedStyleFollowsTheEditorMessages)
{
    TransmodPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    const int current = m_kriel->GetCurrentEngineIndex();
    // The next of eight engines: 3 gives 4, and 7 wraps round to 0, so the result is a valid index
    // and differs from the current one.
    const int other = (current + 1) % 8;
    ClearModulation(current);
    Effect* effect = FillSlot(current, 0);
    ASSERT_NE(nullptr, effect);
    // One full refresh gives a known start with no button in the used style, so each later change
    // of style comes from a message in the table.
    panel->UpdateControls();
    ASSERT_EQ(std::vector<int>{}, UsedStyled(*panel));
    // Depths set behind the panel's back show only when a message says so.
    SetDepth(current, Engine::e_pitch, 4, 0.5f);
    SetDepth(current, Engine::e_pitch, 9, 0.5f);
    effect->SetMix(0.3f, static_cast<ModulationSources::EModulationSources>(13));
    effect->SetParameter(0.4f, 2, static_cast<ModulationSources::EModulationSources>(6));
    struct Row
    {
        const char* what;
        int type;
        int engine;
        int value1;
        std::vector<int> used;
    };
    // The rows build on each other and must keep this order. Source 9 has a depth from the start
    // but shows only in the last row, where -1 asks for all sources. The mix message brings in 13
    // although its second value is 0, and leaves 6 and 9 alone. An effect parameter packs
    // parameter and source into one number: 2 * 21 + 6 = 48, and 48 / 21 is 2 with 6 left over.
    // Engine -2 is taken as the current one.
    const Row rows[] = {
        {"a parameter of source 0", MessageType::e_updateEngineParameter, current, 0, {}},
        {"a parameter of source 4", MessageType::e_updateEngineParameter, current, 4, {4}},
        {"an effect mix", MessageType::e_updateEffectMix, current, 0, {4, 13}},
        {"an effect parameter of another engine", MessageType::e_updateEffectParameter, other, 2 * 21 + 6, {4, 13}},
        {"an effect parameter of the current one", MessageType::e_updateEffectParameter, -2, 2 * 21 + 6, {4, 6, 13}},
        {"all sources", MessageType::e_updateEngineParameter, current, -1, {4, 6, 9, 13}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Deliver(*panel, row.type, row.engine, SValue(0), SValue(row.value1));
        EXPECT_EQ(row.used, UsedStyled(*panel));
    }
    for (int type : {MessageType::e_updatePresetLoaded, MessageType::e_updateSelectedEngineChanged}) {
        SCOPED_TRACE(type);
        // Button 9 is first brought back to the normal style by a zero depth and a refresh of all
        // sources; then the depth returns without a message. Without these steps the check would
        // pass on the style left by the table above, whatever the message under test did.
        SetDepth(current, Engine::e_pitch, 9, 0.0f);
        Deliver(*panel, MessageType::e_updateEngineParameter, current, SValue(0), SValue(-1));
        SetDepth(current, Engine::e_pitch, 9, 0.5f);
        Deliver(*panel, type, current);
        EXPECT_EQ((std::vector<int>{4, 6, 9, 13}), UsedStyled(*panel));
    }
}

TEST_F(TransmodPanelTest, TheMenuOffersPolarityAndRemovalByTheSourcesState)
{
    TransmodPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    const int current = m_kriel->GetCurrentEngineIndex();
    Engine* engine = EngineAt(current);
    ClearModulation(current);
    struct Row
    {
        const char* what;
        int source;
        bool uniPolar;
        bool used;
        bool globalOnly;
        std::vector<ShownItem> items;
    };
    const char* removeVelocity = "Remove all modulation destinations for Velocity";
    // The text for source 0 is built from the engine's own string, so the row checks that the menu
    // uses that string, while Velocity's line is spelt out in full.
    const std::string removeActual =
        std::string("Remove all modulation destinations for ") + Engine::ModulationParameterToUserString(0).Buffer();
    // Each item lists text, command, value, enabled and checked. Source 0 shows its items disabled
    // and unchecked, although the row sets it uni-polar. In the last row Velocity is stored as
    // bi-polar, yet global-only mode checks uni-polar and bars the other; removal stays open
    // because the depth is 0.5.
    const Row rows[] = {
        {"source 0", 0, true, false, false,
         {{"Uni-polar modulator", 0, 0, false, false},
          {"Bi-polar modulator", 1, 0, false, false},
          {"", -1, 0, true, false},
          {removeActual, 2, 0, false, false}}},
        {"velocity uni-polar, unused", kVelocity, true, false, false,
         {{"Uni-polar modulator", 0, 3, true, true},
          {"Bi-polar modulator", 1, 3, true, false},
          {"", -1, 0, true, false},
          {removeVelocity, 2, 3, false, false}}},
        {"velocity bi-polar, used", kVelocity, false, true, false,
         {{"Uni-polar modulator", 0, 3, true, false},
          {"Bi-polar modulator", 1, 3, true, true},
          {"", -1, 0, true, false},
          {removeVelocity, 2, 3, true, false}}},
        {"velocity bi-polar in global-only mode", kVelocity, false, true, true,
         {{"Uni-polar modulator", 0, 3, true, true},
          {"Bi-polar modulator", 1, 3, false, false},
          {"", -1, 0, true, false},
          {removeVelocity, 2, 3, true, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        engine->SetModulationSourcePolarState(static_cast<Defines::EModulationSources>(row.source), row.uniPolar);
        // The depth is Velocity's even in the row for source 0. Polarity, depth and mode are
        // written in every row, false and zero included, so nothing is carried over from the row
        // before. They precede the click because the menu shows the state it finds then.
        SetDepth(current, Engine::e_outputLevel, kVelocity, row.used ? 0.5f : 0.0f);
        panel->HideNonGlobalTransmodSources(row.globalOnly);
        RightClick(*panel, row.source);
        const std::vector<ShownItem> items = MenuItems();
        // This must stop the test on a mismatch, because the loop uses one index for both lists.
        // The count is also what covers the divider, whose fields are skipped.
        ASSERT_EQ(row.items.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            if (row.items[i].command < 0)
                continue; // the divider
            EXPECT_EQ(row.items[i].text, items[i].text);
            EXPECT_EQ(row.items[i].command, items[i].command);
            EXPECT_EQ(row.items[i].value, items[i].value);
            EXPECT_EQ(row.items[i].enabled, items[i].enabled);
            EXPECT_EQ(row.items[i].checked, items[i].checked);
        }
    }
}

TEST_F(TransmodPanelTest, EachCommandRecordsAnEngineStepThenPostsItsEdit)
{
    TransmodPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    const int current = m_kriel->GetCurrentEngineIndex();
    // Gives the removal row something to remove, and gives the closing check on
    // IsTransmodSourceUsed a meaning, since Velocity is in use up to then.
    SetDepth(current, Engine::e_outputLevel, kVelocity, 0.5f);
    struct Row
    {
        const char* item;
        const char* description;
        int type;
        bool uniPolar;
    };
    // Bi-polar comes before uni-polar, so the second row has to turn the state back and cannot
    // pass on what the first one left. Removal is last because the check after the loop relies on
    // it; its uniPolar field is not read.
    const Row rows[] = {
        {"Bi-polar modulator", "Changed Velocity modulation mode", MessageType::e_setModSourcePolarMode, false},
        {"Uni-polar modulator", "Changed Velocity modulation mode", MessageType::e_setModSourcePolarMode, true},
        {"Remove all modulation destinations for Velocity", "Changed Velocity modulation destinations",
         MessageType::e_removeModDestinations, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        // Both records are emptied for each row, so exactly one step and one message can be
        // expected and neither can stem from an earlier row.
        Undo()->DoForceClear();
        m_synthTap.Clear();
        RightClick(*panel, kVelocity);
        ASSERT_TRUE(Choose(row.item));
        // The step must exist as soon as the item is chosen, before a block is run. The message
        // and the engine's polarity are looked at only after Block, which gives the posted edit
        // its chance to arrive.
        ASSERT_EQ(1, Undo()->GetNumUndoSteps());
        EXPECT_STREQ(row.description, Undo()->GetUndoDescription(0).Buffer());
        Block();
        const std::vector<SeenMessage> sent = m_synthTap.OfType(row.type);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(current, sent[0].indices[0]);
        EXPECT_EQ(kVelocity, sent[0].ints[0]);
        if (row.type == MessageType::e_setModSourcePolarMode) {
            EXPECT_EQ(row.uniPolar, sent[0].bools[1]);
            EXPECT_EQ(row.uniPolar, EngineAt(current)->IsModulationSourceUniPolar(
                                        static_cast<Defines::EModulationSources>(kVelocity)));
        }
    }
    EXPECT_FALSE(panel->IsTransmodSourceUsed(kVelocity));
    // Clearing every source: its own step, and -1 for all sources.
    Undo()->DoForceClear();
    m_synthTap.Clear();
    // The menu tested above has no item for this command, so the event is built by hand. It
    // carries Velocity, yet the message must hold -1: the event's source plays no part here.
    CmdEvent clearAll(TransmodPanel::e_removeAllDestinations, SValue(kVelocity), panel);
    panel->CommandEvent(&clearAll);
    ASSERT_EQ(1, Undo()->GetNumUndoSteps());
    EXPECT_STREQ("Cleared all modulation destinations", Undo()->GetUndoDescription(0).Buffer());
    Block();
    const std::vector<SeenMessage> cleared = m_synthTap.OfType(MessageType::e_removeModDestinations);
    ASSERT_EQ(1u, cleared.size());
    EXPECT_EQ(-1, cleared[0].ints[0]);
    // Commands without an event or out of range change nothing.
    const int steps = Undo()->GetNumUndoSteps();
    // The count stands at 1 from the clearing above. A null event and the unknown command 9 must
    // both return without adding a step.
    panel->CommandEvent(nullptr);
    CmdEvent unknown(9, SValue(kVelocity), panel);
    panel->CommandEvent(&unknown);
    EXPECT_EQ(steps, Undo()->GetNumUndoSteps());
}

TEST_F(TransmodPanelTest, RemovingVelocityDestinationsEvensTheHitsAndUndoBringsTheDifferenceBack)
{
    TransmodPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    const int current = m_kriel->GetCurrentEngineIndex();
    ClearModulation(current);
    Engine* engine = EngineAt(current);
    // A low base with a deep Velocity share makes hits at 30 and 127 differ clearly. The base
    // stays above zero so that there is still sound to compare once the depth is gone.
    engine->SetEngineParameter(Engine::e_outputLevel, ModulationSources::e_actual, 0.2f);
    SetDepth(current, Engine::e_outputLevel, kVelocity, 0.8f);
    engine->SetModulationSourcePolarState(static_cast<Defines::EModulationSources>(kVelocity), true);
    const int note = 36 + current;
    // Two hits, far enough apart that the first is gone, each measured over its own span.
    const auto difference = [&]() {
        // The seeds are fixed before each render so that the three runs differ by the modulation
        // and not by chance. Each level covers 4000 samples from its own note: 100 to 4100 and
        // 22150 to 26150. The result is the hard hit minus the soft one in dB, so equal hits give
        // 0.
        FixSeeds(m_kriel);
        Block(2 * 22050, {Midi(100, 0x90, static_cast<unsigned char>(note), 30),
                          Midi(22150, 0x90, static_cast<unsigned char>(note), 127)});
        return LevelDb(0, 22150, 22150 + 4000) - LevelDb(0, 100, 100 + 4000);
    };
    const double modulated = difference();
    // Guards the rest of the test: had Velocity made no difference at the start, the removal would
    // seem to work whatever it did.
    EXPECT_GT(modulated, 6.0);
    Undo()->DoForceClear();
    RightClick(*panel, kVelocity);
    ASSERT_TRUE(Choose("Remove all modulation destinations for Velocity"));
    Settle();
    EXPECT_NEAR(0.0, difference(), 0.1);
    Undo()->DoUndo();
    // The level may be measured only once the old depth is back in the engine; undo is given six
    // rounds for this, where the removal got one.
    for (int i = 0; i < 6; ++i)
        Settle();
    EXPECT_NEAR(modulated, difference(), 0.1);
}

TEST_F(TransmodPanelTest, GlobalOnlyModeTakesAVoiceSourceAwayAndDisablesItsButtons)
{
    TransmodPanel* panel = Panel();
    ASSERT_NE(nullptr, panel);
    std::vector<std::string> log;
    RecordingDelegate page("page", log);
    RecordingDelegate chain("chain", log);
    panel->RegisterTransmodDelegate(&page);
    panel->RegisterTransmodDelegate(&chain);
    VCtrl::CtrlButtonGroup* group = panel->GetButtonGroup();
    const auto enabled = [&]() {
        std::vector<int> on;
        for (int source = 0; source < 21; ++source)
            if (panel->GetButton(source)->IsEnabled())
                on.push_back(source);
        return on;
    };
    struct Row
    {
        int chosen;
        int after;
        std::vector<std::string> told;
    };
    // Source 7 is not available in this mode, so the choice falls back to 0 and both delegates
    // hear of it. Source 17 stays chosen, and 0 is already the fallback, so in those rows nobody
    // is told.
    const Row rows[] = {{7, 0, {"page:0", "chain:0"}}, {17, 17, {}}, {0, 0, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chosen);
        // From the second row on the mode is still set from the row before, so it has to be left
        // before all 21 buttons can be expected enabled.
        panel->HideNonGlobalTransmodSources(false);
        EXPECT_EQ(21u, enabled().size());
        group->SetValue(row.chosen);
        // Cleared after SetValue, so that the log holds only what the change of mode sends,
        // whether or not the choice itself was reported.
        log.clear();
        panel->HideNonGlobalTransmodSources(true);
        EXPECT_TRUE(panel->IsGlobalOnly());
        EXPECT_EQ(row.after, group->IntValue());
        EXPECT_EQ(row.told, log);
        EXPECT_EQ((std::vector<int>{0, 15, 16, 17, 18, 19, 20}), enabled());
    }
    panel->HideNonGlobalTransmodSources(false);
    EXPECT_FALSE(panel->IsGlobalOnly());
    EXPECT_EQ(21u, enabled().size());
}

TEST_F(TransmodPanelTest, FlashingLightsExactlyTheSourcesOfTheParameter)
{
    const int current = m_kriel->GetCurrentEngineIndex();
    ClearModulation(current);
    // Source 2 sits exactly on the bound, 9 is negative, 16 is just under the bound and 5 belongs
    // to the pitch, so the cutoff must light 2 and 9 alone.
    SetDepth(current, Engine::e_filterCutoff, 2, 1e-6f);
    SetDepth(current, Engine::e_filterCutoff, 9, -0.4f);
    SetDepth(current, Engine::e_filterCutoff, 16, 0.99e-6f);
    SetDepth(current, Engine::e_pitch, 5, 0.5f);
    Effect* effect = FillSlot(current, 2);
    ASSERT_NE(nullptr, effect);
    // Two parameters of one effect get different sources. Asking for parameter 4 must light 18 and
    // not 19, so a search over the whole effect would fail.
    effect->SetParameter(0.3f, 4, static_cast<ModulationSources::EModulationSources>(18));
    effect->SetParameter(0.3f, 3, static_cast<ModulationSources::EModulationSources>(19));
    // An emptied slot keeps no sources of its own, whatever its cells hold.
    Effect* empty = FillSlot(current, 0, Effect::e_noEffect);
    ASSERT_NE(nullptr, empty);
    empty->SetParameter(0.3f, 4, static_cast<ModulationSources::EModulationSources>(20));
    struct Row
    {
        const char* what;
        bool effectVariant;
        // In an effect row a is the slot and b the parameter; otherwise a is the engine parameter
        // and b is not read.
        int a;
        int b;
        std::vector<int> lit;
    };
    const Row rows[] = {
        {"the cutoff", false, Engine::e_filterCutoff, 0, {2, 9}},
        {"an unmodulated parameter", false, Engine::e_noiseLevel, 0, {}},
        {"an effect parameter", true, 2, 4, {18}},
        {"an empty slot", true, 0, 4, {}},
        {"a slot out of range", true, 3, 4, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh panel: nothing lit yet.
        TransmodPanel* panel = Panel();
        ASSERT_NE(nullptr, panel);
        // Effect parameters come in through the message and engine parameters through the direct
        // call, so both ways of starting a flash are covered.
        if (row.effectVariant) {
            Message message;
            message.SetMessageType(MessageType::e_updateFlashTransmod);
            message.SetIndicies(current, -1, -1, -1, -1, -1);
            message.GetValue0() = SValue(row.a);
            message.GetValue1() = SValue(row.b);
            panel->HandleMessage(&message);
        } else {
            panel->FlashTransmodSourcesForParameter(static_cast<Engine::EEngineParameters>(row.a));
        }
        EXPECT_EQ(row.lit, Flashing(*panel));
    }
}

} // namespace

} // namespace TransmodPanelTests_
