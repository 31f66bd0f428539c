// The engine mixer strip on the real instrument with its root skin built:
// loading the current engine's mix without sending, the streams its
// controls send, one undo step per press with redo read at undo time,
// reset and the in-place editor, its learn bindings and its meters.

#include "MixerPanelFixture.h"

#include "editor/Binding.h"
#include "editor/EditorEngineMixerChannel.h"
#include "editor/EditorUtility.h"
#include "editor/Options.h"
#include "editor/RootControl.h"
#include "editor/Styles.h"
#include "effects/ParameterConvertor.h"
#include "effects/UndoManager.h"
#include "model/Engine.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlTextBox.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace EngineMixerChannelTests_ {

using brontel::test::SeenMessage;

namespace {

// Event and Command call the strip's handlers directly, so no mouse position or hit test is
// involved. A test therefore puts a control into its new state itself before it reports the
// change. Every test calls MakeOpened first, because the other helpers that reach the strip work
// through m_strip.
class EngineMixerTest : public brontel::test::MixerPanelFixture<EditorEngineMixerChannel>
{
protected:
    // Hides the base method of the same name and calls it with the panel to open, then keeps the
    // panel as m_strip. The result has to be checked for null with an ASSERT before the strip is
    // used, since nothing here stops on failure.
    Kriel* MakeOpened()
    {
        Kriel* kriel = MixerPanelFixture::MakeOpened("MixerChannel");
        m_strip = m_panel;
        return kriel;
    }
    // The control only serves as the source; its own mouse code does not run. A kMouseLBD sent
    // this way leaves the value alone, and a move is played as SetValue followed by kCtrlValCh.
    void Event(VCtrl::Ctrl* source, int id)
    {
        VCtrl::CtrlEvent event(id, 0, 0, 0, 0, source);
        m_strip->ControlEvent(&event);
    }
    // Stands in for choosing a menu item: the control travels as the event's value, the same form
    // in which the right-click items carry it.
    void Command(int command, VCtrl::Ctrl* control)
    {
        VFoundation::CmdEvent event(command, SValue(control), m_strip);
        m_strip->CommandEvent(&event);
    }
    // Settles before returning, so that the strip has already loaded the new engine when the
    // caller reads its controls or sends events.
    void SelectEngine(int engine)
    {
        SendToSynth(MessageType::e_selectEngine, engine, SValue(0));
        Settle();
    }
    // Keeps the order of arrival and drops all other traffic, so a test can count exactly what the
    // strip's controls caused. The result is a copy and stays valid after the tap is cleared.
    std::vector<SeenMessage> SentMixes() const
    {
        std::vector<SeenMessage> sent;
        for (const SeenMessage& m : m_synthTap.Seen())
            if (m.type == MessageType::e_setEngineGain || m.type == MessageType::e_setEnginePan ||
                m.type == MessageType::e_muteEngine || m.type == MessageType::e_soloEngine ||
                m.type == MessageType::e_playSound)
                sent.push_back(m);
        return sent;
    }

    // Null until MakeOpened has run; Event and Command use it without a check.
    EditorEngineMixerChannel* m_strip = nullptr;
};

TEST_F(EngineMixerTest, ShowsTheCurrentEnginesMixWithoutSending)
{
    ASSERT_NE(nullptr, MakeOpened());
    EditorEngineMixerChannel& s = *m_strip;
    ASSERT_TRUE(s.GetGainSlider() && s.GetMuteButton() && s.GetSoloButton() && s.GetPanKnob());
    EXPECT_STREQ("MIX", s.GetDisplayName().Buffer());
    // Engine 3's mix changed elsewhere, then engine 3 selected.
    SendToSynth(MessageType::e_setEngineGain, 3, SValue(0.25f));
    SendToSynth(MessageType::e_setEnginePan, 3, SValue(0.75f));
    SendToSynth(MessageType::e_muteEngine, 3, SValue(true));
    SendToSynth(MessageType::e_soloEngine, 3, SValue(true));
    Settle();
    // The four messages name engine 3 while engine 0 is still current, so they may change engine
    // 3's mix but neither the strip's index nor its gain.
    EXPECT_EQ(0, s.GetEngineIndex());
    EXPECT_NE(0.25f, s.GetGainSlider()->FloatValue()) << "another engine's change is not shown";
    // Selecting is what makes the strip read the stored mix: gain 0.25, pan 0.75, muted and soloed
    // all have to appear without a further message for engine 3.
    SelectEngine(3);
    EXPECT_EQ(3, s.GetEngineIndex());
    EXPECT_FLOAT_EQ(0.25f, s.GetGainSlider()->FloatValue());
    EXPECT_FLOAT_EQ(0.75f, s.GetPanKnob()->FloatValue());
    EXPECT_TRUE(s.GetMuteButton()->BoolValue());
    EXPECT_TRUE(s.GetSoloButton()->BoolValue());
    // The engine's own change reloads the strip.
    SendToSynth(MessageType::e_setEngineGain, 3, SValue(0.5f));
    Settle();
    EXPECT_FLOAT_EQ(0.5f, s.GetGainSlider()->FloatValue());
    // Loading sent nothing back.
    m_synthTap.Clear();
    // The tap was cleared after the test's own messages had settled, so a mix message seen after
    // this Block could only be a reply to the loading.
    Block();
    EXPECT_TRUE(SentMixes().empty());
}

TEST_F(EngineMixerTest, EachControlSendsItsMessageForItsEngine)
{
    ASSERT_NE(nullptr, MakeOpened());
    SelectEngine(2);
    EditorEngineMixerChannel& s = *m_strip;
    // The type tags are taken from sample values, so the table below can state which kind of value
    // each message carries. A bool sent as an int, for example, would fail even if it read as 1.
    const int kBool = static_cast<int>(SValue(true).Type());
    const int kFloat = static_cast<int>(SValue(0.5f).Type());
    const int kInt = static_cast<int>(SValue(1).Type());
    const int kEmpty = static_cast<int>(SValue().Type());
    // One row per control action: set changes the control, and the rest describes the single
    // message expected. valueTypes covers all three values of the message, while value is the
    // first of them read as a float, so true is written as 1 and the int 127 as 127.
    struct Case
    {
        const char* what;
        VCtrl::Ctrl* control;
        std::function<void()> set;
        int type;
        std::array<int, 3> valueTypes;
        float value;
    };
    // The rows run in this order on one strip. The audition button is turned on by the fifth row
    // and off by the sixth, so both directions of the change are played, and both expect the same
    // message.
    const Case cases[] = {
        {"gain", s.GetGainSlider(), [&] { s.GetGainSlider()->SetValue(0.3f); }, MessageType::e_setEngineGain,
         {{kFloat, kInt, kInt}}, 0.3f},
        {"pan", s.GetPanKnob(), [&] { s.GetPanKnob()->SetValue(0.2f); }, MessageType::e_setEnginePan,
         {{kFloat, kInt, kInt}}, 0.2f},
        {"mute", s.GetMuteButton(), [&] { s.GetMuteButton()->SetValue(true); }, MessageType::e_muteEngine,
         {{kBool, kInt, kInt}}, 1.0f},
        {"solo", s.GetSoloButton(), [&] { s.GetSoloButton()->SetValue(true); }, MessageType::e_soloEngine,
         {{kBool, kInt, kInt}}, 1.0f},
        // Every value change auditions, whichever way the button went.
        {"audition on", s.GetAuditionButton(), [&] { s.GetAuditionButton()->SetValue(true); },
         MessageType::e_playSound, {{kInt, kFloat, kEmpty}}, 127.0f},
        {"audition off", s.GetAuditionButton(), [&] { s.GetAuditionButton()->SetValue(false); },
         MessageType::e_playSound, {{kInt, kFloat, kEmpty}}, 127.0f},
    };
    for (const Case& c : cases) {
        ASSERT_NE(nullptr, c.control) << c.what;
        m_synthTap.Clear();
        c.set();
        Event(c.control, VCtrl::CtrlEvent::kCtrlValCh);
        Block();
        const std::vector<SeenMessage> sent = SentMixes();
        // Exactly one message is required. A control that also sent its neighbour's message, or
        // sent its own twice, would fail here, before the first element is read.
        ASSERT_EQ(1u, sent.size()) << c.what;
        EXPECT_EQ(c.type, sent[0].type) << c.what;
        // Only the first index, the engine, is filled in. It is 2 because engine 2 was selected
        // above; the other five stay at -1.
        EXPECT_EQ((std::array<int, 6>{{2, -1, -1, -1, -1, -1}}), sent[0].indices) << c.what;
        EXPECT_EQ(c.valueTypes, sent[0].valueTypes) << c.what;
        EXPECT_FLOAT_EQ(c.value, sent[0].values[0]) << c.what;
        // The trailing values differ by message: e_playSound has a float 0 and an empty value, the
        // mix messages have two ints. Each has to be read through the member that fits its type.
        if (c.type == MessageType::e_playSound)
            EXPECT_EQ(0.0f, sent[0].values[1]) << c.what;
        else
            EXPECT_EQ(0, sent[0].ints[1] + sent[0].ints[2]) << c.what;
    }
}

TEST_F(EngineMixerTest, EveryPressRecordsOneStepAndUndoAndRedoRestore)
{
    ASSERT_NE(nullptr, MakeOpened());
    SelectEngine(3);
    EditorEngineMixerChannel& s = *m_strip;
    // The pointer is kept through the whole test and read again after each Settle and Replay, so
    // it relies on the editor's engine object staying in place while its values change.
    const Engine* engine = m_kriel->GetEngineUI(3);
    struct Case
    {
        VCtrl::Ctrl* control;
        const char* description;
    };
    // The descriptions count engines from 1, so index 3 reads as "Synth 4".
    const Case cases[] = {
        {s.GetGainSlider(), "Synth 4 gain"},
        {s.GetPanKnob(), "Synth 4 pan"},
        {s.GetMuteButton(), "Synth 4 mute"},
        {s.GetSoloButton(), "Synth 4 solo"},
    };
    for (const Case& c : cases) {
        // The count is taken anew for each control. Two presses must add two steps: equal values
        // are neither skipped nor merged into the step before.
        const int before = m_undo->GetNumUndoSteps();
        Event(c.control, VCtrl::CtrlEvent::kMouseLBD);
        Event(c.control, VCtrl::CtrlEvent::kMouseLBD);
        ASSERT_EQ(before + 2, m_undo->GetNumUndoSteps()) << c.description << ": a press without a move records too";
        // Index 0 is the newest step, here the one from the second press.
        EXPECT_STREQ(c.description, m_undo->GetUndoDescription(0).Buffer());
    }
    // The buttons record nothing else: the audition button and the meters.
    const int steps = m_undo->GetNumUndoSteps();
    Event(s.GetAuditionButton(), VCtrl::CtrlEvent::kMouseLBD);
    Event(s.GetLeftMeter(), VCtrl::CtrlEvent::kMouseLBD);
    EXPECT_EQ(steps, m_undo->GetNumUndoSteps());

    // A gain edit: press, move, undo back, redo forward again.
    const float original = engine->GetGain();
    // The press has to come before the change, because the step keeps the value found at that
    // moment. Pressing after SetValue would record 0.2 and the undo would lead nowhere.
    Event(s.GetGainSlider(), VCtrl::CtrlEvent::kMouseLBD);
    s.GetGainSlider()->SetValue(0.2f);
    Event(s.GetGainSlider(), VCtrl::CtrlEvent::kCtrlValCh);
    Settle();
    ASSERT_FLOAT_EQ(0.2f, engine->GetGain());
    // Replay(false) undoes and Replay(true) redoes. At the press only the original gain was known,
    // so the 0.2 that redo brings back has to be picked up while the undo runs. Both the engine
    // and the slider are checked, since the strip must follow a replayed change as well.
    Replay(false);
    EXPECT_FLOAT_EQ(original, engine->GetGain());
    EXPECT_FLOAT_EQ(original, s.GetGainSlider()->FloatValue());
    ASSERT_EQ(1, m_undo->GetNumRedoSteps());
    EXPECT_STREQ("Synth 4 gain", m_undo->GetRedoDescription(0).Buffer());
    Replay(true);
    EXPECT_FLOAT_EQ(0.2f, engine->GetGain());
    EXPECT_FLOAT_EQ(0.2f, s.GetGainSlider()->FloatValue());

    // Mute: the same for a bool.
    Event(s.GetMuteButton(), VCtrl::CtrlEvent::kMouseLBD);
    // Engine 3 is still unmuted here: the earlier presses on this button recorded steps but
    // changed no value. That makes false the value to which the undo returns.
    s.GetMuteButton()->SetValue(true);
    Event(s.GetMuteButton(), VCtrl::CtrlEvent::kCtrlValCh);
    Settle();
    ASSERT_TRUE(engine->IsMuted());
    Replay(false);
    EXPECT_FALSE(engine->IsMuted());
    Replay(true);
    EXPECT_TRUE(engine->IsMuted());
}

TEST_F(EngineMixerTest, ResetAndTheMenuCoverOnlyGainAndPan)
{
    ASSERT_NE(nullptr, MakeOpened());
    EditorEngineMixerChannel& s = *m_strip;
    // One static menu is shared by its users, so what it holds depends on who filled it last. The
    // test empties it between uses for that reason.
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_NE(nullptr, menu);
    struct Case
    {
        VCtrl::Ctrl* control;
        int type;
        float value;
    };
    // The reset values are also the neutral ones in the field editor test, where gain 0.7937005 is
    // shown as 0.00dB and a typed "c" gives pan 0.5.
    const Case cases[] = {
        {s.GetGainSlider(), MessageType::e_setEngineGain, 0.7937005f},
        {s.GetPanKnob(), MessageType::e_setEnginePan, 0.5f},
    };
    for (const Case& c : cases) {
        // From the menu, whose items carry the control.
        EditorUtility::TakeSharedRightClickMenu(nullptr);
        Event(c.control, VCtrl::CtrlEvent::kMouseRBU);
        ASSERT_EQ(2, menu->Count());
        EXPECT_STREQ("Edit value", menu->GetItemAtIndex(0)->GetText().Buffer());
        EXPECT_STREQ("Reset control", menu->GetItemAtIndex(1)->GetText().Buffer());
        // The item must carry the very control that was clicked, since the reset command has no
        // other way to tell gain from pan.
        EXPECT_EQ(c.control, menu->GetItemAtIndex(1)->GetClickEvent().GetValue().GetValue().ValueAsMutableObject());
        // The menu opens over the control's centre.
        const SRect rect = c.control->AbsRect();
        // Only the horizontal place is checked. A control 40 wide at x 100 would put the menu at
        // 120.
        EXPECT_EQ(rect.m_origin.m_x + rect.m_size.m_width / 2, menu->AbsRect().m_origin.m_x);
        m_synthTap.Clear();
        const int steps = m_undo->GetNumUndoSteps();
        // The first reset comes from the command, the second from the double click. The second
        // finds the value already at its default, yet it still has to send and record, which gives
        // two messages and two steps.
        Command(EditorEngineMixerChannel::e_resetControl, c.control);
        // And by a double click with no double-click mode set.
        Event(c.control, VCtrl::CtrlEvent::kMouseLDC);
        Block();
        const std::vector<SeenMessage> sent = m_synthTap.OfType(c.type);
        ASSERT_EQ(2u, sent.size());
        EXPECT_FLOAT_EQ(c.value, sent[0].values[0]);
        EXPECT_FLOAT_EQ(c.value, sent[1].values[0]);
        EXPECT_EQ(steps + 2, m_undo->GetNumUndoSteps());
    }
    EditorUtility::TakeSharedRightClickMenu(nullptr);

    // The buttons have no menu and no double-click action.
    VCtrl::Ctrl* buttons[] = {s.GetMuteButton(), s.GetSoloButton(), s.GetAuditionButton()};
    m_synthTap.Clear();
    const int steps = m_undo->GetNumUndoSteps();
    for (VCtrl::Ctrl* button : buttons) {
        Event(button, VCtrl::CtrlEvent::kMouseRBU);
        EXPECT_EQ(0, menu->Count());
        Event(button, VCtrl::CtrlEvent::kMouseLDC);
    }
    // Switched only now, because the double clicks above had to mean reset. The buttons are tried
    // in both modes, and neither may send, record or open the field.
    Options::WriteString(VString(OptionKeys::kOptionKeyDoubleClickMode), VString("Edit"));
    for (VCtrl::Ctrl* button : buttons)
        Event(button, VCtrl::CtrlEvent::kMouseLDC);
    Block();
    EXPECT_TRUE(SentMixes().empty());
    EXPECT_EQ(steps, m_undo->GetNumUndoSteps());
    EXPECT_FALSE(s.GetFieldEditor()->IsVisible());
}

TEST_F(EngineMixerTest, TheFieldEditorShowsAndReadsTypedValues)
{
    ASSERT_NE(nullptr, MakeOpened());
    EditorEngineMixerChannel& s = *m_strip;
    VCtrl::CtrlTextBox* field = s.GetFieldEditor();
    ASSERT_NE(nullptr, field);
    EXPECT_FALSE(field->IsVisible());
    // With this mode set, a double click opens the field instead of resetting the control.
    Options::WriteString(VString(OptionKeys::kOptionKeyDoubleClickMode), VString("Edit"));

    // Opened by a double click, centred over the control, showing its value.
    SendToSynth(MessageType::e_setEngineGain, 0, SValue(0.7937005f));
    SendToSynth(MessageType::e_setEnginePan, 0, SValue(0.25f));
    Settle();
    struct Shown
    {
        VCtrl::Ctrl* control;
        const char* text;
    };
    // Pan runs from 0 on the left through 0.5 in the middle, so 0.25 lies halfway to the left and
    // reads as 50% L. The leading space belongs to the expected text.
    const Shown shown[] = {{s.GetGainSlider(), "0.00dB"}, {s.GetPanKnob(), " 50% L"}};
    for (const Shown& c : shown) {
        Event(c.control, VCtrl::CtrlEvent::kMouseLDC);
        ASSERT_TRUE(field->IsVisible());
        EXPECT_STREQ(c.text, field->GetText().Buffer());
        const SPoint corner = EditorUtility::PointInAncestor(c.control, &s, SPoint(0, 0));
        // The field is centred and then held within 0 and the strip's width less 1. A control at x
        // 10 and 20 wide with a field 60 wide gives 10 + 10 - 30 = -10, which becomes 0. The
        // vertical place is not limited.
        const int x = std::min(std::max(corner.m_x + c.control->Width() / 2 - field->Width() / 2, 0), s.Width() - 1);
        EXPECT_EQ(x, field->GetRect().m_origin.m_x);
        EXPECT_EQ(corner.m_y + c.control->Height() / 2 - field->Height() / 2, field->GetRect().m_origin.m_y);
        // Clicking away cancels: nothing sent, nothing recorded.
        m_synthTap.Clear();
        const int steps = m_undo->GetNumUndoSteps();
        Event(field, VCtrl::CtrlEvent::kLostFocus);
        EXPECT_FALSE(field->IsVisible());
        Block();
        EXPECT_TRUE(SentMixes().empty());
        EXPECT_EQ(steps, m_undo->GetNumUndoSteps());
    }

    // Typed values, read as the converters read them.
    struct Typed
    {
        VCtrl::Ctrl* control;
        const char* text;
        int type;
        float value;
    };
    // The expected gain comes from the converter itself, so the test ties the strip to that
    // conversion and does not fix a number of its own.
    const float minus6 = ParameterConvertor::ConvertDB15(VString("-6db"));
    // The order matters. The second gain row types the value already set, which must still send
    // and record. The pan rows end with 0.25 followed by 0.5, and the undo at the end of the test
    // depends on that pair.
    const Typed typed[] = {
        {s.GetGainSlider(), " -6 DB ", MessageType::e_setEngineGain, minus6},
        {s.GetGainSlider(), "-6db", MessageType::e_setEngineGain, minus6},
        {s.GetPanKnob(), "50% L", MessageType::e_setEnginePan, 0.25f},
        {s.GetPanKnob(), "c", MessageType::e_setEnginePan, 0.5f},
    };
    for (const Typed& c : typed) {
        Command(EditorEngineMixerChannel::e_editValue, c.control);
        ASSERT_TRUE(field->IsVisible()) << c.text;
        field->SetText(c.text);
        m_synthTap.Clear();
        const int steps = m_undo->GetNumUndoSteps();
        // A value change from the field commits the text. The new step and the hidden field are
        // checked before Block, so both must be done within the event itself, while the message is
        // looked for afterwards.
        Event(field, VCtrl::CtrlEvent::kCtrlValCh);
        EXPECT_EQ(steps + 1, m_undo->GetNumUndoSteps()) << c.text;
        EXPECT_FALSE(field->IsVisible()) << c.text;
        Block();
        const std::vector<SeenMessage> sent = m_synthTap.OfType(c.type);
        ASSERT_EQ(1u, sent.size()) << c.text;
        EXPECT_FLOAT_EQ(c.value, sent[0].values[0]) << c.text;
    }
    // The step holds the value from before the typed one.
    Settle();
    EXPECT_FLOAT_EQ(0.5f, m_kriel->GetEngineUI(0)->GetPan());
    // Takes back only the newest step, the "c", so pan returns from 0.5 to the 0.25 typed just
    // before it.
    Replay(false);
    EXPECT_FLOAT_EQ(0.25f, m_kriel->GetEngineUI(0)->GetPan());
}

TEST_F(EngineMixerTest, LearnBindingsFollowTheCurrentEngine)
{
    ASSERT_NE(nullptr, MakeOpened());
    EditorEngineMixerChannel& s = *m_strip;
    std::vector<const VCtrl::Ctrl*> registered;
    // The root's list also serves other delegates, so the entries are narrowed to those that name
    // this strip.
    for (const auto& entry : m_root->GetLearnableControls())
        if (entry.delegate == static_cast<ILearnDelegate*>(&s))
            registered.push_back(entry.ctrl.Get());
    // The vectors are compared whole, so the order of registration counts too, and an extra entry
    // such as the audition button would fail.
    const std::vector<const VCtrl::Ctrl*> expected = {s.GetGainSlider(), s.GetMuteButton(), s.GetSoloButton(),
                                                      s.GetPanKnob()};
    EXPECT_EQ(expected, registered);

    SelectEngine(3);
    struct Row
    {
        VCtrl::Ctrl* control;
        const char* name;
        Binding::EBindingType type;
        int message;
    };
    // The slider and the knob bind as continuous, the two buttons as latching, so that a learned
    // controller toggles them.
    const Row rows[] = {
        {s.GetGainSlider(), "Gain", Binding::e_continuous, MessageType::e_setEngineGain},
        {s.GetMuteButton(), "Mute", Binding::e_latching, MessageType::e_muteEngine},
        {s.GetSoloButton(), "Solo", Binding::e_latching, MessageType::e_soloEngine},
        {s.GetPanKnob(), "Pan", Binding::e_continuous, MessageType::e_setEnginePan},
    };
    for (const Row& row : rows) {
        VObjectRef<Binding> binding;
        s.GetBindingForControl(row.control, binding);
        ASSERT_NE(nullptr, binding.Get()) << row.name;
        EXPECT_STREQ("Synth 4", binding->GetPath().GetString()) << row.name;
        EXPECT_STREQ(row.name, binding->GetName().GetString());
        EXPECT_EQ(row.type, binding->GetType()) << row.name;
        EXPECT_TRUE(binding->GetEnterTargetMode()) << row.name;
        EXPECT_EQ(0.0f, binding->GetMin());
        EXPECT_EQ(1.0f, binding->GetMax());
        Message* prototype = binding->GetMessagePrototype();
        ASSERT_NE(nullptr, prototype);
        EXPECT_EQ(row.message, prototype->GetMessageType()) << row.name;
        // The prototype has to name the engine selected now, 3, and leave pad and step at -1. A
        // binding made while engine 0 was current would still steer engine 0.
        EXPECT_EQ(3, prototype->GetEngineIndex()) << row.name;
        EXPECT_EQ(-1, prototype->GetPadIndex());
        EXPECT_EQ(-1, prototype->GetStepIndex());
    }
    // The root's resolved bindings were dropped to be asked for again.
    for (const auto& entry : m_root->GetLearnableControls())
        if (entry.delegate == static_cast<ILearnDelegate*>(&s) && entry.binding.Get() != nullptr) {
            // An entry without a binding has not been resolved again yet and is passed over; one
            // that has a binding must already aim at engine 3.
            EXPECT_EQ(3, entry.binding->GetMessagePrototype()->GetEngineIndex());
        }
}

TEST_F(EngineMixerTest, MetersFollowTheEngineOnlyWhileShown)
{
    ASSERT_NE(nullptr, MakeOpened());
    EditorEngineMixerChannel& s = *m_strip;
    ASSERT_TRUE(s.GetLeftMeter() && s.GetRightMeter());
    EXPECT_EQ(s.GetRightMeter(), s.GetLeftMeter()->m_pPartner);
    EXPECT_EQ(s.GetLeftMeter(), s.GetRightMeter()->m_pPartner);
    // The levels are written straight into the state of engine 0, the current one, so no sound has
    // to be played.
    m_kriel->GetEngineState(0)->UpdateLevels(1.0f, 0.5f, 0.0f, 0.0f);
    Pass();
    // The scale is not linear: a full level reads 0.8, and half of it reads 0.6395, not 0.4.
    EXPECT_NEAR(0.8f, s.GetLeftMeter()->GetValue01(), 1e-4f);
    EXPECT_NEAR(0.6395f, s.GetRightMeter()->GetValue01(), 1e-4f);
    // No new level arrives during these passes, so the meter has to fall all the way to 0. The
    // hidden check below needs that start.
    Passes(10);
    EXPECT_EQ(0.0f, s.GetLeftMeter()->GetValue01());
    // Hidden, the meters stand still.
    s.SetVisible(false);
    m_kriel->GetEngineState(0)->UpdateLevels(1.0f, 1.0f, 0.0f, 0.0f);
    Pass();
    // A meter that still followed would read 0.8 after this pass, as it did above for the same
    // left level.
    EXPECT_EQ(0.0f, s.GetLeftMeter()->GetValue01());
    s.SetVisible(true);
}

} // namespace

} // namespace EngineMixerChannelTests_
