// The overview strips' menus, whole-drum commands, undo, redo and learning
// on the real instrument, and the sound that follows their edits: a typed
// level, mute, output, audition, and a drum pasted from another.

#include "OverviewFixture.h"

#include "core/FixedString.h"
#include "editor/Binding.h"
#include "editor/RootControl.h"
#include "effects/Clipboard.h"
#include "effects/Convertor.h"
#include "effects/PresetPicker.h"
#include "effects/UndoObject.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlTextBox.h"

#include <functional>

namespace brontel::test {
namespace EasyEditorCommandsTests_ {

// Strips are driven here through events and commands, and the outcome is read from the undo stack,
// from the messages caught on the way to the synth, and from the engines. Most tests set engine
// values directly, act on a strip, then compare the top undo step with the old values. The tap
// m_synthTap is cleared just before an act, read after Block, and the engine or editor is looked
// at after Pass or Settle. Tests of the sound render hits and compare their levels in dB, so
// MakeSteady first removes what would make two hits of one drum differ.
class OverviewCommandsTest : public OverviewFixture
{
protected:
    // Calls the strip's handler directly, with no menu opened. A command for one control carries
    // that control as its value; a whole-drum command such as copy or paste carries the integer 0
    // instead.
    void Command(EasyEditorPanel* strip, int command, VCtrl::Ctrl* control = nullptr)
    {
        VFoundation::CmdEvent event(command, control != nullptr ? SValue(control) : SValue(0), strip);
        strip->CommandEvent(&event);
    }
    // Looks at the newest undo step without replaying it and returns the message it holds, or null
    // when there is no step or the step has no message. Callers check for null before reading
    // values.
    const Message* TopStepMessage()
    {
        VObjectRef<UndoObject> top;
        m_undo->Peek(top);
        // The caller gets a plain pointer into the step, so the fixture keeps a reference to that
        // step. The pointer stays good until the next call puts another step here.
        m_peeked = top;
        return top.Get() != nullptr ? top->m_message.Get() : nullptr;
    }
    // A drum with no random source and nothing that runs on between hits
    // (global LFOs, graphs), so that its hits match.
    void MakeSteady(int engine)
    {
        // Edits the engine directly rather than through messages, so nothing lands on the undo
        // stack or in the tap.
        Engine* drum = EngineAt(engine);
        for (int source : {Defines::EModulationSources::e_random, Defines::EModulationSources::e_sandH,
                           Defines::EModulationSources::e_glfo1, Defines::EModulationSources::e_glfo2,
                           Defines::EModulationSources::e_graph1, Defines::EModulationSources::e_graph2,
                           Defines::EModulationSources::e_graph3, Defines::EModulationSources::e_graph4})
            drum->RemoveModulationDestinations(source);
        // Noise differs from one hit to the next, so its level goes to zero, and the oscillator is
        // turned up so that the hit still has something to measure.
        drum->SetEngineParameter(Engine::e_noiseLevel, Defines::EModulationSources(0), 0.0f);
        drum->SetEngineParameter(Engine::e_oscLevel, Defines::EModulationSources(0), 0.8f);
        // The flags are derived from the destinations and amounts changed above, so they are
        // brought up to date last.
        drum->RecomputeModulationFlags();
    }
    VObjectRef<UndoObject> m_peeked;
};

// Right-clicks each control and reads back the shared context menu, so a row proves both which
// items are offered and that nothing is left over from an earlier menu.
TEST_F(OverviewCommandsTest, TheMenusOfferWhatEachControlTakes)
{
    EasyEditorPanel* strip = Strip(1);
    struct Row
    {
        const char* name;
        VCtrl::Ctrl* control;
        std::vector<std::string> items;
    };
    // Stands for a menu the strip did not touch: the marker item put in before the click is still
    // the only one.
    const std::vector<std::string> none = {"(left alone)"};
    const Row rows[] = {
        {"click area", strip->GetClickPanel(), {"Cut", "Copy", "Paste", "Reset"}},
        {"level", strip->GetLevel(), {"Edit value", "Reset control"}},
        {"pan", strip->GetPanKnob(), {"Edit value", "Reset control"}},
        {"macro 2", strip->GetMacroKnob(1), {"Edit value", "Reset control"}},
        {"mute", strip->GetMuteButton(), none},
        {"name", strip->GetNameBox(), none},
        {"output", strip->GetOutputMenu(), none},
        {"audition", strip->GetAuditionButton(), none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The marker makes both outcomes visible. A control with its own menu must clear it, since
        // the expected lists don't contain it, and a control without one must leave it in place.
        Styles::ms_defaultRightClickMenu->RemoveAllItems();
        Styles::ms_defaultRightClickMenu->AddItem(nullptr, "(left alone)", VFoundation::CmdEvent(99, SValue(0), nullptr),
                                                  true);
        Event(*strip, row.control, VCtrl::CtrlEvent::kMouseRBU, SPoint(5, 5));
        EXPECT_EQ(row.items, MenuTexts());
        // The menu is one static object shared by the rows, so it is put away before the next
        // click.
        Styles::ms_defaultRightClickMenu->Disappear();
    }
}

// Resets one level, one pan and one macro, and checks that the undo step keeps the old value while
// the message to the synth carries the default.
TEST_F(OverviewCommandsTest, ResetControlSendsTheDefaultAfterItsUndoStep)
{
    const int e = 1;
    EasyEditorPanel* strip = Strip(e);
    // The start values all differ from the defaults (0.3 against about 0.794, 0.9 and 0.2 against
    // 0.5), so a step or message holding the wrong one of the two can't pass.
    EngineAt(e)->SetGain(0.3f);
    EngineAt(e)->SetPan(0.9f);
    EngineAt(e)->SetControlValue(2, 0.2f);
    struct Row
    {
        const char* name;
        VCtrl::Ctrl* control;
        MessageType::EMessageType type;
        float sent;
        int index;
        const char* description;
        float before;
    };
    // Texts count from one and indexes from zero: engine 1 reads "Synth 2" and macro index 2 reads
    // "macro 3". An index of -1 means the message has no macro index to check.
    const Row rows[] = {
        {"level", strip->GetLevel(), MessageType::e_setEngineGain, 0.7937005f, -1, "Synth 2 gain", 0.3f},
        {"pan", strip->GetPanKnob(), MessageType::e_setEnginePan, 0.5f, -1, "Synth 2 pan", 0.9f},
        {"macro 3", strip->GetMacroKnob(2), MessageType::e_setEngineSourceValue, 0.5f, 2, "Synth 2 macro 3", 0.2f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Later();
        m_synthTap.Clear();
        Command(strip, EasyEditorPanel::e_resetControl, row.control);
        EXPECT_EQ(row.description, UndoText());
        // Read before Block, so the old value must have been stored while the command ran, not
        // once the synth had applied the default.
        const Message* step = TopStepMessage();
        ASSERT_NE(nullptr, step);
        EXPECT_FLOAT_EQ(row.before, step->GetValue0().ValueAsFloat());
        Block();
        const std::vector<SeenMessage> sent = m_synthTap.OfType(row.type);
        ASSERT_EQ(1u, sent.size());
        EXPECT_FLOAT_EQ(row.sent, sent[0].values[0]);
        // The macro message carries its macro index as second value, next to the new setting in
        // the first.
        if (row.index >= 0) {
            EXPECT_EQ(row.index, sent[0].ints[1]);
        }
        Pass();
    }
    // The level's row ran first and the later rows leave gain alone, so this ties the literal
    // 0.7937005 to the constant the convertor uses.
    EXPECT_FLOAT_EQ(Convertor::kConvertorGainBase, EngineAt(e)->GetGain());
}

// Each control's step holds the engine's setting before the change.
TEST_F(OverviewCommandsTest, EachChangeRecordsTheSettingBeforeIt)
{
    // Index 3 is the drum that the undo texts call "Synth 4".
    const int e = 3;
    EasyEditorPanel* strip = Strip(e);
    Engine* engine = EngineAt(e);
    // Each setting differs from what the rows below put into the controls, so a step that took its
    // value from the control instead of the engine would show.
    engine->SetGain(0.4f);
    engine->SetPan(0.2f);
    engine->SetControlValue(1, 0.7f);
    engine->SetOutputLocation(5);
    engine->SetName("Clap");
    struct Row
    {
        const char* name;
        std::function<void()> act;
        const char* description;
        MessageType::EMessageType type;
        // Checks the old setting in its own type: float for level, pan and macro, bool for mute
        // and solo, int for the output, an object for the name.
        std::function<void(const Message&)> holds;
    };
    const Row rows[] = {
        {"level press", [&] { Event(*strip, strip->GetLevel(), VCtrl::CtrlEvent::kMouseLBD); }, "Synth 4 gain",
         MessageType::e_setEngineGain, [](const Message& m) { EXPECT_FLOAT_EQ(0.4f, m.GetValue0().ValueAsFloat()); }},
        {"pan press", [&] { Event(*strip, strip->GetPanKnob(), VCtrl::CtrlEvent::kMouseLBD); }, "Synth 4 pan",
         MessageType::e_setEnginePan, [](const Message& m) { EXPECT_FLOAT_EQ(0.2f, m.GetValue0().ValueAsFloat()); }},
        {"mute press", [&] { Event(*strip, strip->GetMuteButton(), VCtrl::CtrlEvent::kMouseLBD); }, "Synth 4 mute",
         MessageType::e_muteEngine, [](const Message& m) { EXPECT_FALSE(m.GetValue0().ValueAsBool()); }},
        {"solo press", [&] { Event(*strip, strip->GetSoloButton(), VCtrl::CtrlEvent::kMouseLBD); }, "Synth 4 solo",
         MessageType::e_soloEngine, [](const Message& m) { EXPECT_FALSE(m.GetValue0().ValueAsBool()); }},
        {"macro 2 press", [&] { Event(*strip, strip->GetMacroKnob(1), VCtrl::CtrlEvent::kMouseLBD); },
         "Synth 4 macro 2", MessageType::e_setEngineSourceValue,
         [](const Message& m) {
             // Two values are needed to undo a macro: the old setting and which macro it belongs
             // to, here index 1 for macro 2.
             EXPECT_FLOAT_EQ(0.7f, m.GetValue0().ValueAsFloat());
             EXPECT_EQ(1, m.GetValue1().ValueAsInt());
         }},
        {"output change",
         [&] {
             // The menu already shows item 0 when the event arrives, yet the step must hold
             // location 5, so the old value has to come from the engine.
             strip->GetOutputMenu()->SetCurrentSelection(0);
             Event(*strip, strip->GetOutputMenu(), VCtrl::CtrlEvent::kCtrlValCh);
         },
         "Synth 4 output", MessageType::e_setEngineOutput,
         [](const Message& m) { EXPECT_EQ(5, m.GetValue0().ValueAsInt()); }},
        {"name typed",
         [&] {
             strip->GetNameBox()->SetText("Rim");
             Event(*strip, strip->GetNameBox(), VCtrl::CtrlEvent::kCtrlValCh);
         },
         "Synth 4 name", MessageType::e_setEngineName,
         [](const Message& m) {
             // A name travels as an object, so its class is checked before the cast. A failed
             // ASSERT in this lambda leaves only the lambda; the test goes on to the next row.
             const VObject* name = m.GetValue0().ValueAsObject();
             ASSERT_NE(nullptr, name);
             ASSERT_TRUE(name->IsKindOfClass(FixedString::TheClass()));
             EXPECT_STREQ("Clap", static_cast<const FixedString*>(name)->GetString());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Later();
        // Counting around the act proves that one press or change makes exactly one step, not none
        // and not a second one for the same act.
        const int before = m_undo->GetNumUndoSteps();
        row.act();
        ASSERT_EQ(before + 1, m_undo->GetNumUndoSteps());
        EXPECT_EQ(row.description, UndoText());
        const Message* step = TopStepMessage();
        ASSERT_NE(nullptr, step);
        EXPECT_EQ(row.type, step->GetMessageType());
        EXPECT_EQ(e, step->GetEngineIndex());
        // The settings belong to the whole drum, so no pad is named in the step.
        EXPECT_EQ(-1, step->GetPadIndex());
        row.holds(*step);
    }
    // A press on the click area or the audition records nothing.
    const int steps = m_undo->GetNumUndoSteps();
    // Neither event changes a setting that could be taken back, so the count must stay as it was.
    Event(*strip, strip->GetClickPanel(), VCtrl::CtrlEvent::kMouseLBD);
    Event(*strip, strip->GetAuditionButton(), VCtrl::CtrlEvent::kCtrlValCh);
    EXPECT_EQ(steps, m_undo->GetNumUndoSteps());

    // The name comes back with its undo.
    Settle();
    // The name was the last row, so its step is on top of the stack and is the one the next replay
    // takes.
    ASSERT_STREQ("Rim", engine->GetName().GetString());
    // False replays the undo and true the redo: the name goes from "Rim" to "Clap" and back to
    // "Rim".
    Replay(false);
    EXPECT_STREQ("Clap", engine->GetName().GetString());
    Replay(true);
    EXPECT_STREQ("Rim", engine->GetName().GetString());
}

// Follows one macro through change, undo and redo. The step made at the press knows only 0.2, so
// the redo can bring back 0.65 only if that value is picked up when the undo runs.
TEST_F(OverviewCommandsTest, TheRedoOfAMacroStepHoldsTheValueBeforeTheUndo)
{
    EasyEditorPanel* strip = Strip(1);
    EngineAt(1)->SetControlValue(2, 0.2f);
    Later();
    // The press comes first because it records the step, while the engine still holds 0.2. The
    // value event that follows then moves the engine to 0.65.
    Event(*strip, strip->GetMacroKnob(2), VCtrl::CtrlEvent::kMouseLBD);
    strip->GetMacroKnob(2)->SetValue(0.65f);
    Event(*strip, strip->GetMacroKnob(2), VCtrl::CtrlEvent::kCtrlValCh);
    Settle();
    ASSERT_FLOAT_EQ(0.65f, EngineAt(1)->GetControlValue(2));
    // The macro's step must still be on top after the change, or the replay below would undo
    // something else.
    ASSERT_EQ("Synth 2 macro 3", UndoText());
    m_synthTap.Clear();
    Replay(false);
    EXPECT_FLOAT_EQ(0.2f, EngineAt(1)->GetControlValue(2));
    ASSERT_EQ(1, m_undo->GetNumRedoSteps());
    EXPECT_STREQ("Synth 2 macro 3", m_undo->GetRedoDescription(0).Buffer());
    // Drops the undo's own message of the same type, so that the count of one below belongs to the
    // redo alone.
    m_synthTap.Clear();
    Replay(true);
    const std::vector<SeenMessage> redone = m_synthTap.OfType(MessageType::e_setEngineSourceValue);
    ASSERT_EQ(1u, redone.size());
    EXPECT_EQ(1, redone[0].indices[0]);
    // The redo must name the macro too: without index 2 the value could land on another macro of
    // the same engine.
    EXPECT_EQ(2, redone[0].ints[1]);
    EXPECT_FLOAT_EQ(0.65f, redone[0].values[0]);
    EXPECT_FLOAT_EQ(0.65f, EngineAt(1)->GetControlValue(2));
}

// Asks the editor's root which strip controls can be learned, and checks the binding that a strip
// builds for each one that can.
TEST_F(OverviewCommandsTest, LearnableControlsAndTheirBindings)
{
    const int n = 6;
    EasyEditorPanel* strip = Strip(n);
    struct Row
    {
        const char* name;
        VCtrl::Ctrl* control;
        bool learnable;
        MessageType::EMessageType type;
        const char* binding;
        Binding::EBindingType kind;
        // The macro index expected as the prototype's second value, or -1 for messages that need
        // none.
        int value1;
    };
    const Row rows[] = {
        {"level", strip->GetLevel(), true, MessageType::e_setEngineGain, "Gain", Binding::e_continuous, -1},
        {"mute", strip->GetMuteButton(), true, MessageType::e_muteEngine, "Mute", Binding::e_latching, -1},
        {"solo", strip->GetSoloButton(), true, MessageType::e_soloEngine, "Solo", Binding::e_latching, -1},
        {"pan", strip->GetPanKnob(), true, MessageType::e_setEnginePan, "Pan", Binding::e_continuous, -1},
        {"macro 1", strip->GetMacroKnob(0), true, MessageType::e_setEngineSourceValue, "Macro 1", Binding::e_continuous, 0},
        {"macro 2", strip->GetMacroKnob(1), true, MessageType::e_setEngineSourceValue, "Macro 2", Binding::e_continuous, 1},
        {"macro 4", strip->GetMacroKnob(3), true, MessageType::e_setEngineSourceValue, "Macro 4", Binding::e_continuous, 3},
        {"name", strip->GetNameBox(), false, MessageType::e_noMessage, nullptr, Binding::e_continuous, -1},
        {"output", strip->GetOutputMenu(), false, MessageType::e_noMessage, nullptr, Binding::e_continuous, -1},
        {"audition", strip->GetAuditionButton(), false, MessageType::e_noMessage, nullptr, Binding::e_continuous, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.learnable, m_root->IsLearnable(row.control));
        // The rest of such a row only fills the struct: controls that can't be learned are not
        // asked for a binding.
        if (!row.learnable)
            continue;
        VObjectRef<Binding> binding;
        strip->GetBindingForControl(row.control, binding);
        ASSERT_NE(nullptr, binding.Get());
        EXPECT_STREQ(row.binding, binding->GetName().GetString());
        // The path shows the drum counted from one, while the prototype's engine index below stays
        // at 6.
        EXPECT_STREQ("Synth 7", binding->GetPath().GetString());
        EXPECT_EQ(row.kind, binding->GetType());
        EXPECT_FLOAT_EQ(0.0f, binding->GetMin());
        EXPECT_FLOAT_EQ(1.0f, binding->GetMax());
        EXPECT_TRUE(binding->GetEnterTargetMode());
        // The incoming value is written to and read from the first value of the message. This
        // leaves the second free for the macro index set in the prototype.
        EXPECT_EQ(&Binding::StuffToValue0, binding->GetMessageStuffer());
        EXPECT_EQ(&Binding::GetValueFromValue0, binding->GetMessagePopper());
        const Message* prototype = binding->GetMessagePrototype();
        ASSERT_NE(nullptr, prototype);
        EXPECT_EQ(row.type, prototype->GetMessageType());
        EXPECT_EQ(n, prototype->GetEngineIndex());
        EXPECT_EQ(-1, prototype->GetPadIndex());
        if (row.value1 >= 0) {
            EXPECT_EQ(row.value1, prototype->GetValue1().ValueAsInt());
        }
    }
}

// The second copy must replace the first. If copies piled up, the ring would fill and a later copy
// would find no room.
TEST_F(OverviewCommandsTest, CopyingTwiceLeavesOneEngineInTheRing)
{
    Clipboard* clipboard = m_kriel->GetClipboard();
    for (int i = 0; i < 2; ++i) {
        Command(Strip(2), EasyEditorPanel::e_copy);
        EXPECT_EQ(1, clipboard->m_engineCopy.UsedCount()) << i;
    }
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

// Copies drum 2 onto drum 5 and judges the result by ear, so to speak: the two hits are subtracted
// sample by sample, and what remains must be next to nothing.
TEST_F(OverviewCommandsTest, PasteCopiesTheSoundAndOneUndoTakesItBack)
{
    MakeSteady(2);
    // The mix is the engine's own; the paste brings the sound.
    EngineAt(5)->SetGain(EngineAt(2)->GetGain());
    EngineAt(5)->SetPan(EngineAt(2)->GetPan());
    // Both hits are recorded before the paste: one is what drum 5 must become, the other what the
    // undo must bring back.
    const std::vector<float> source = Hit(2);
    const std::vector<float> before5 = Hit(5);
    // Guards against silence, since two silent hits would match whatever the paste did.
    ASSERT_GT(Db(RmsOf(source)), -80.0);
    std::vector<float> difference(source.size());
    for (size_t i = 0; i < source.size(); ++i)
        difference[i] = source[i] - before5[i];
    // The drums must differ clearly beforehand, by more than -70 dB, or a paste that did nothing
    // could still pass the -80 dB check.
    ASSERT_GT(Db(RmsOf(difference)), -70.0) << "two different drums";
    const std::string name5 = EngineAt(5)->GetName().GetString();

    Command(Strip(2), EasyEditorPanel::e_copy);
    Later();
    m_synthTap.Clear();
    Command(Strip(5), EasyEditorPanel::e_paste);
    EXPECT_EQ("Pasting engine", UndoText());
    Block();
    // Keeps only the select and paste messages in the order they were sent. Drum 5 must be made
    // current before the paste reaches the synth.
    std::vector<int> order;
    for (const SeenMessage& seen : m_synthTap.Seen())
        if (seen.type == MessageType::e_selectEngine || seen.type == MessageType::e_pasteEngine) {
            order.push_back(seen.type);
            EXPECT_EQ(5, seen.indices[0]);
        }
    EXPECT_EQ((std::vector<int>{MessageType::e_selectEngine, MessageType::e_pasteEngine}), order);
    Pass();
    EXPECT_EQ(1, m_kriel->GetClipboard()->m_engineCopy.UsedCount()) << "the clipboard keeps its engine";

    const std::vector<float> pasted = Hit(5);
    // The subtraction needs hits of equal length, so this stops the test rather than reading past
    // the shorter one.
    ASSERT_EQ(source.size(), pasted.size());
    for (size_t i = 0; i < source.size(); ++i)
        difference[i] = source[i] - pasted[i];
    EXPECT_LT(Db(RmsOf(difference)), -80.0) << Db(RmsOf(source));
    EXPECT_STREQ(EngineAt(2)->GetName().GetString(), EngineAt(5)->GetName().GetString());

    // One undo: drum 5 sounds and is named as before.
    Replay(false);
    // The paste also brought the name of drum 2, so the single undo has to restore the name along
    // with the sound.
    EXPECT_EQ(name5, EngineAt(5)->GetName().GetString());
    const std::vector<float> undone = Hit(5);
    for (size_t i = 0; i < undone.size(); ++i)
        difference[i] = before5[i] - undone[i];
    EXPECT_LT(Db(RmsOf(difference)), -80.0);
}

// Cut is a copy followed by the same reset, so one loop checks both commands and adds the
// clipboard check for the cut.
TEST_F(OverviewCommandsTest, ResetAndCutResetTheDrumAndClearItsLoadPath)
{
    const int e = 4;
    EasyEditorPanel* strip = Strip(e);
    const std::string name = EngineAt(e)->GetName().GetString();
    // There must be a path to begin with, or finding it empty later would prove nothing.
    ASSERT_FALSE(m_kriel->GetLastLoadPathForEngine(e).IsEmpty());
    for (const int command : {EasyEditorPanel::e_reset, EasyEditorPanel::e_cut}) {
        SCOPED_TRACE(command);
        Later();
        const int steps = m_undo->GetNumUndoSteps();
        m_synthTap.Clear();
        Command(strip, command);
        EXPECT_EQ(steps + 1, m_undo->GetNumUndoSteps());
        EXPECT_EQ("Resetting engine", UndoText());
        // Checked before Block: the path is cleared as the command runs, without waiting for the
        // synth to reset the drum.
        EXPECT_TRUE(m_kriel->GetLastLoadPathForEngine(e).IsEmpty());
        Block();
        const std::vector<SeenMessage> resets = m_synthTap.OfType(MessageType::e_resetEngine);
        ASSERT_EQ(1u, resets.size());
        EXPECT_EQ(e, resets[0].indices[0]);
        Pass();
        EXPECT_NE(name, EngineAt(e)->GetName().GetString());
        if (command == EasyEditorPanel::e_cut) {
            // The cut drum waits on the clipboard.
            Engine* held = nullptr;
            // The ring is read by popping. The engine is pushed back so the clipboard still holds
            // it, and the reference that came with the pop is then released.
            ASSERT_TRUE(m_kriel->GetClipboard()->m_engineCopy.Pop(&held));
            EXPECT_EQ(name, held->GetName().GetString());
            m_kriel->GetClipboard()->m_engineCopy.Push(held);
            held->Release();
        }
        // The picker shows "Default" at its next refresh.
        Passes(EasyEditorPanel::kPickerRefreshTicks + 1);
        EXPECT_TRUE(strip->GetPresetPicker()->GetLastHandledPath().IsEmpty());
        // Takes the reset back and so also gives the cut, which runs second, a drum with its own
        // name to work on.
        Replay(false);
        EXPECT_EQ(name, EngineAt(e)->GetName().GetString());
    }
    EXPECT_TRUE(m_dialogs.alerts.empty());
}

// A copy that finds no room in the clipboard alerts, and a cut stops there:
// the drum is left in its engine rather than in neither place.
TEST_F(OverviewCommandsTest, ACutWhoseCopyFailsLeavesTheDrumAlone)
{
    // Fills the clipboard by hand so that the copy inside the cut can't be stored, then checks
    // that none of the reset's effects took place.
    Clipboard* clipboard = m_kriel->GetClipboard();
    VObjectRef<CrowdingEngine> filling(new CrowdingEngine(), true);
    filling->Initialize(0, nullptr);
    filling->clipboard = clipboard;
    // Empties the ring first so that the filling engine is sure of its place. The popped engine
    // comes with a reference that must be released here.
    Engine* previous = nullptr;
    if (clipboard->m_engineCopy.Pop(&previous))
        previous->Release();
    ASSERT_TRUE(clipboard->m_engineCopy.Push(filling.Get()));
    const std::string name = EngineAt(2)->GetName().GetString();
    const VString path = m_kriel->GetLastLoadPathForEngine(2);

    // The answer is queued beforehand because the alert comes up while the command is still
    // running.
    m_dialogs.AnswerAlert(0);
    Later();
    const int steps = m_undo->GetNumUndoSteps();
    m_synthTap.Clear();
    Command(Strip(2), EasyEditorPanel::e_cut);
    ASSERT_EQ(1u, m_dialogs.alerts.size());
    EXPECT_STREQ(EasyEditorPanel::kCopyFailedAlert, m_dialogs.alerts[0].informativeText.Buffer());
    // An undo step, a reset message and a cleared path are the marks of a cut that went through.
    // Each is checked, since any one of them would mean the drum had been partly reset.
    EXPECT_EQ(steps, m_undo->GetNumUndoSteps());
    Block();
    EXPECT_EQ(0u, m_synthTap.CountOf(MessageType::e_resetEngine));
    Pass();
    EXPECT_EQ(name, EngineAt(2)->GetName().GetString());
    EXPECT_EQ(path, m_kriel->GetLastLoadPathForEngine(2));
}

// Works through level, mute, output and audition on one drum, each judged by the rendered sound
// instead of by the messages sent.
TEST_F(OverviewCommandsTest, TheSoundFollowsTheStripsEdits)
{
    const int e = 2;
    EasyEditorPanel* strip = Strip(e);
    MakeSteady(e);
    Command(strip, EasyEditorPanel::e_resetControl, strip->GetLevel());
    Settle();
    // The level at its default serves as the reference, so later readings are differences and the
    // drum's own loudness cancels out.
    const double full = Db(RmsOf(Hit(e)));
    ASSERT_GT(full, -80.0);

    // "-6 dB" typed into the level's field.
    Command(strip, EasyEditorPanel::e_editValue, strip->GetLevel());
    // The typed text is applied to the field's target, so the command must have opened the field
    // for the level before any text goes in.
    ASSERT_EQ(strip->GetLevel(), strip->GetFieldEditorTarget());
    strip->GetFieldEditor()->SetText("-6 dB");
    Event(*strip, strip->GetFieldEditor(), VCtrl::CtrlEvent::kCtrlValCh);
    Settle();
    // With a reference of, say, -20 dB the new hit must measure about -26 dB; a tenth of a dB
    // either way is allowed.
    EXPECT_NEAR(-6.0, Db(RmsOf(Hit(e))) - full, 0.1);

    // Muted: silence.
    strip->GetMuteButton()->SetValue(true);
    Event(*strip, strip->GetMuteButton(), VCtrl::CtrlEvent::kCtrlValCh);
    Settle();
    EXPECT_LT(Db(RmsOf(Hit(e))), -120.0);
    // Unmuted again, because the output and audition checks below need the drum to sound.
    strip->GetMuteButton()->SetValue(false);
    Event(*strip, strip->GetMuteButton(), VCtrl::CtrlEvent::kCtrlValCh);
    Settle();

    // "Sub output 2": the hit leaves by channels 4 and 5, the master pair is silent.
    strip->GetOutputMenu()->SetCurrentSelection(2);
    // Confirms that the item chosen by number is the one meant before the channels are measured.
    ASSERT_STREQ("Sub output 2", strip->GetOutputMenu()->GetText().Buffer());
    Event(*strip, strip->GetOutputMenu(), VCtrl::CtrlEvent::kCtrlValCh);
    Settle();
    EXPECT_LT(Db(RmsOf(Hit(e, 0))), -120.0);
    EXPECT_LT(Db(RmsOf(Hit(e, 1))), -120.0);
    EXPECT_GT(Db(RmsOf(Hit(e, 4))), -80.0);
    EXPECT_GT(Db(RmsOf(Hit(e, 5))), -80.0);

    // The audition plays the drum with the transport stopped.
    SetHostPlaying(false);
    // Renders with the transport stopped before the audition, giving sound from the earlier hits
    // time to die away.
    RenderLeft(40, 4);
    Event(*strip, strip->GetAuditionButton(), VCtrl::CtrlEvent::kCtrlValCh);
    // The drum still goes to sub output 2, so the audition is listened for on channel 4 rather
    // than on the master pair.
    EXPECT_GT(Db(RmsOf(RenderLeft(60, 4))), -80.0);
}

} // namespace EasyEditorCommandsTests_
} // namespace brontel::test
