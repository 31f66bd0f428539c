// The transport bar on the real instrument with its root skin built: what
// each control sends, how the synth's answers set it, the undo and redo
// histories with the real undo manager on a clock of the test's, the
// metronome menu, its learnable controls and its tool tips.

#include "EditorFixture.h"
#include "RecordingNativeRootView.h"
#include "ScriptedDialogs.h"

#include "editor/Binding.h"
#include "editor/EditorToolTipProviders.h"
#include "editor/EditorUtility.h"
#include "editor/Options.h"
#include "editor/RootControl.h"
#include "editor/Styles.h"
#include "editor/Transport.h"
#include "effects/UndoDisplay.h"
#include "effects/UndoManager.h"
#include "effects/UndoObject.h"
#include "model/Metronome.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/ToolTipProviders.h"

#include <string>
#include <vector>

namespace TransportTests_ {

using brontel::test::EditorFixture;
using brontel::test::SeenMessage;
using brontel::test::TestHost;

namespace {

// Drives the transport bar with hand-made control events, commands and messages, and checks both
// directions: what reaches the synth, and how answers change the buttons, the knob and the menus.
// Each test opens the editor first, which also empties the recorders. A sent message is seen by
// the synth in Block, and the editor catches up in Pass, whose tick also carries on with pending
// undo and redo. The undo manager stays busy after a replay until its checkpoint is answered, so
// the order of Block and Pass decides how many steps run.
void* const kTransportParent = reinterpret_cast<void*>(static_cast<uintptr_t>(0x7070));

// Redo steps that replay the same harmless message under the step's name.
class EchoRedo : public IRedoProvider
{
public:
    // Set by MakeOpened and used below without a check, so it has to be in place before a step is
    // undone.
    IUndoManager* manager = nullptr;
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override
    {
        VObjectRef<UndoObject> redo;
        // The object is filled in through the reference. Passing this as the provider again lets
        // the redone step be undone and redone in turn, and reusing the description keeps its name
        // the same in both histories.
        manager->GetUndoObject(redo, this, step.m_description, MessageType::e_setMetronomeLevel, -1, -1, -1,
                               SValue(0.5f), SValue(0), SValue(0));
        return redo;
    }
};

// Flattens a menu to one string per item, with "-" for a divider. Dividers keep their place, so a
// position in the result is also the item's index in the menu.
std::vector<std::string> TransportMenuTexts(VCtrl::CtrlOptionMenu* menu)
{
    std::vector<std::string> texts;
    for (int i = 0; i < menu->Count(); ++i) {
        VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
        texts.push_back(item->IsKindOfClass(VCtrl::CtrlOptionMenuDivider::TheClass()) ? "-"
                                                                                       : item->GetText().Buffer());
    }
    return texts;
}

class TransportBar : public EditorFixture
{
protected:
    // Opens the editor and lets its start-up traffic run out before a test begins. It returns null
    // only when the editor is absent or does not open; the transport and the undo manager are not
    // checked here, so tests that need them assert on them.
    Kriel* MakeOpened()
    {
        Kriel* kriel = MakeWithEditor();
        Editor* editor = EditorOf(kriel);
        // The parent handle is just a number cast to a pointer, with no window behind it; the view
        // factory held by this fixture is the recording one.
        if (editor == nullptr || Host().Dispatch(effEditOpen, 0, 0, kTransportParent) != 1)
            return nullptr;
        // The first Pass runs the editor, Block lets the synth handle what that sent, and the
        // second Pass delivers the answers.
        Pass();
        Block();
        Pass();
        m_kriel = kriel;
        m_transport = editor->GetTransport();
        m_root = editor->GetRoot();
        m_undo = dynamic_cast<UndoManager*>(kriel->GetUndoManager());
        // The manager reads time through m_now, so a test makes time pass by adding to that field
        // instead of waiting.
        if (m_undo != nullptr)
            m_undo->SetClock([this]() { return m_now; });
        m_echo.manager = m_undo;
        // Both recorders are emptied last, so messages from opening the editor do not enter a
        // test's counts.
        m_editorRecorder.Clear();
        m_synthTap.Clear();
        return kriel;
    }
    // Tells the listener about a control without going through the mouse. The event carries no
    // value, so a test sets the control's value before calling this.
    static void Change(VCtrl::Ctrl* control, VCtrl::ICtrlListener* listener, int id = VCtrl::CtrlEvent::kCtrlValCh)
    {
        VCtrl::CtrlEvent event(id, 0, 0, 0, 0, control);
        listener->ControlEvent(&event);
    }
    // Stands in for choosing a menu item: the command id says what to do, and the value carries
    // the choice where several items share one id.
    void Command(int command, int value)
    {
        VFoundation::CmdEvent event(command, SValue(value), m_transport);
        m_transport->CommandEvent(&event);
    }
    // Adds steps named "Step 0" upwards, so the highest number is the most recent. All of them
    // share the echo provider, which lets them be redone as well.
    void AddSteps(int count)
    {
        for (int i = 0; i < count; ++i)
            m_undo->AddUndoObject(&m_echo, VString(("Step " + std::to_string(i)).c_str()),
                                  MessageType::e_setMetronomeLevel, -1, -1, -1, SValue(0.5f), SValue(0), SValue(0));
    }
    // The synth answers the replay's checkpoint: the manager is ready again.
    void Answer()
    {
        // Besides readying the manager, the Pass here ticks the transport, so one call may also
        // start the next pending step.
        Block();
        Pass();
    }
    // Hands the message straight to the transport, bypassing the synth and its queue. Types that
    // carry no value, such as the metronome level, leave the argument at its default and the
    // transport looks the state up itself.
    void Deliver(MessageType::EMessageType type, const SValue& value = SValue())
    {
        VObjectRef<Message> message(new Message(), true);
        message->SetMessageType(type);
        message->GetValue0() = value;
        m_transport->HandleMessage(message.Get());
    }

    Kriel* m_kriel = nullptr;
    Transport* m_transport = nullptr;
    RootControl* m_root = nullptr;
    UndoManager* m_undo = nullptr;
    EchoRedo m_echo;
    // The clock's current reading; it stands still unless a test changes it.
    double m_now = 1000.0;
    drawtest::RecordingViewFactory m_views;
    dialogs::ScriptedDialogs m_dialogs;
};

TEST_F(TransportBar, EachControlSendsItsMessage)
{
    ASSERT_NE(nullptr, MakeOpened());
    ASSERT_NE(nullptr, m_transport);
    struct Case
    {
        const char* what;
        std::function<void()> act;
        int type;
        // Lists the types of the leading values to check. Three entries mark a message that
        // carries three values, whose last two are then expected to be zero integers.
        std::vector<int> valueTypes;
        float value;
    };
    Transport& t = *m_transport;
    // Type codes are read from sample values, so the table does not depend on how the types are
    // numbered.
    const int kBool = static_cast<int>(SValue(true).Type());
    const int kFloat = static_cast<int>(SValue(0.5f).Type());
    const int kInt = static_cast<int>(SValue(1).Type());
    // Each row performs one action, and exactly one message of its type must follow. As SetValue
    // comes before Change in the rows that use both, a count of one also shows that setting the
    // value does not send a second message.
    const Case cases[] = {
        {"play", [&] { t.GetPlayButton()->SetValue(true); Change(t.GetPlayButton(), &t); },
         MessageType::e_setPlaybackState, {kBool}, 1.0f},
        {"record", [&] { t.GetRecordButton()->SetValue(true); Change(t.GetRecordButton(), &t); },
         MessageType::e_toggleRecord, {kBool}, 1.0f},
        {"metronome", [&] { t.GetMetronomeButton()->SetValue(false); Change(t.GetMetronomeButton(), &t); },
         MessageType::e_toggleMetronome, {kBool}, 0.0f},
        {"level", [&] { t.GetMetronomeVolumeKnob()->SetValue(0.25f); Change(t.GetMetronomeVolumeKnob(), &t); },
         MessageType::e_setMetronomeLevel, {kFloat, kInt, kInt}, 0.25f},
        {"double click",
         [&] { Change(t.GetMetronomeVolumeKnob(), &t, VCtrl::CtrlEvent::kMouseLDC); },
         MessageType::e_setMetronomeLevel, {kFloat, kInt, kInt}, 0.7937005f},
        {"panic", [&] { Change(t.GetPanicButton(), &t); }, MessageType::e_panic, {kInt, kInt, kInt}, 0.0f},
        {"output", [&] { Command(Transport::e_commandMetronomeOutput, 3); },
         MessageType::e_setMetronomeOutputLocation, {kInt}, 3.0f},
    };
    for (const Case& c : cases) {
        // Cleared for each row because several rows use the same message type, for example the
        // knob's change and its double click.
        m_synthTap.Clear();
        c.act();
        Block();
        const std::vector<SeenMessage> seen = m_synthTap.OfType(c.type);
        ASSERT_EQ(1u, seen.size()) << c.what;
        EXPECT_EQ((std::array<int, 6>{{-1, -1, -1, -1, -1, -1}}), seen[0].indices) << c.what;
        for (size_t i = 0; i < c.valueTypes.size(); ++i)
            EXPECT_EQ(c.valueTypes[i], seen[0].valueTypes[i]) << c.what << " value " << i;
        // The recorder gives booleans and integers as floats here too, so one column serves all
        // rows: true is 1.0 and output 3 is 3.0.
        EXPECT_FLOAT_EQ(c.value, seen[0].values[0]) << c.what;
        if (c.valueTypes.size() == 3) {
            EXPECT_EQ(0, seen[0].ints[1] + seen[0].ints[2]) << c.what;
        }
    }
    // The loop runs no Pass, so the knob shows the reset value without waiting for the synth's
    // answer.
    EXPECT_FLOAT_EQ(0.7937005f, t.GetMetronomeVolumeKnob()->FloatValue());

    // Follow off: stored as "False" and the three options told at once.
    m_synthTap.Clear();
    t.GetFollowButton()->SetValue(false);
    Change(t.GetFollowButton(), &t);
    EXPECT_STREQ("False",
                 Options::ReadString(VString(OptionKeys::kOptionKeyPadSelectionFollowsNotes), VString("")).Buffer());
    // The stored option is checked before this point because it is written during the event; only
    // the message has to wait for the synth.
    Block();
    const std::vector<SeenMessage> options = m_synthTap.OfType(MessageType::e_registryOptionsChanged);
    ASSERT_EQ(1u, options.size());
    EXPECT_EQ((std::array<bool, 3>{{false, false, false}}), options[0].bools);

    // Learn: the root learns and the editor hears it.
    m_editorRecorder.Clear();
    t.GetLearnButton()->SetValue(true);
    Change(t.GetLearnButton(), &t);
    EXPECT_TRUE(m_root->GetMIDILearnState());
    // The root's own state changes at once, but the editor hears of it as a message, which takes a
    // Pass to arrive.
    Pass();
    ASSERT_EQ(1u, m_editorRecorder.CountOf(MessageType::e_updateMIDILearnStateChanged));
    EXPECT_TRUE(m_editorRecorder.OfType(MessageType::e_updateMIDILearnStateChanged)[0].bools[0]);
    // Learn mode is switched off again so that it does not outlast the test.
    m_root->SetMIDILearnState(false);
}

TEST_F(TransportBar, TheSynthsAnswersSetTheControlsWithoutSending)
{
    ASSERT_NE(nullptr, MakeOpened());
    Transport& t = *m_transport;
    Deliver(MessageType::e_updatePlayButtonState, SValue(true));
    Deliver(MessageType::e_updateRecordButtonState, SValue(true));
    Deliver(MessageType::e_updateMetronomeButtonState, SValue(true));
    EXPECT_TRUE(t.GetPlayButton()->BoolValue());
    EXPECT_TRUE(t.GetRecordButton()->BoolValue());
    EXPECT_TRUE(t.GetMetronomeButton()->BoolValue());
    // Without this Block an echoed message would still be waiting unseen, and the count of zero
    // would prove nothing.
    Block();
    EXPECT_EQ(0u, m_synthTap.Seen().size());

    // The level message has no value of its own: the transport reads the gain from the metronome,
    // so the model is changed first.
    m_kriel->GetMetronome()->SetGain(0.3f);
    Deliver(MessageType::e_updateMetronomeLevel);
    EXPECT_FLOAT_EQ(0.3f, t.GetMetronomeVolumeKnob()->FloatValue());
    // Not while the user drags it.
    VCtrl::Ctrl::SetModalCtrl(t.GetMetronomeVolumeKnob());
    // The knob is the modal control now, as in a drag, so the new 0.6 must not pull it from the
    // 0.3 it shows.
    m_kriel->GetMetronome()->SetGain(0.6f);
    Deliver(MessageType::e_updateMetronomeLevel);
    // The modal control is static and shared by all controls, so it is released before anything
    // else runs.
    VCtrl::Ctrl::SetModalCtrl(nullptr);
    EXPECT_FLOAT_EQ(0.3f, t.GetMetronomeVolumeKnob()->FloatValue());

    ASSERT_NE(nullptr, m_undo);
    AddSteps(2);
    // The update message makes the transport undo one step: two become one.
    Deliver(MessageType::e_updateUndo);
    EXPECT_EQ(1, m_undo->GetNumUndoSteps());
    // The manager is busy until the checkpoint is answered; without this the redo below would not
    // run at once.
    Answer();
    Deliver(MessageType::e_updateRedo);
    EXPECT_EQ(2, m_undo->GetNumUndoSteps());
}

TEST_F(TransportBar, HistoriesListAtMostEightStepsWithTheMostRecentLast)
{
    ASSERT_NE(nullptr, MakeOpened());
    ASSERT_NE(nullptr, m_undo);
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_NE(nullptr, menu);
    m_transport->DoShowUndoRedoMenu(false);
    // An empty history still shows one item, a disabled line saying there is nothing to undo.
    EXPECT_EQ(std::vector<std::string>{"No undo actions available"}, TransportMenuTexts(menu));
    EXPECT_FALSE(menu->GetItemAtIndex(0)->IsEnabled());
    m_transport->DoShowUndoRedoMenu(true);
    EXPECT_EQ(std::vector<std::string>{"No redo actions available"}, TransportMenuTexts(menu));

    // Twelve steps against a limit of eight: "Step 0" to "Step 3" fall off the top, and a divider
    // sets the most recent one apart.
    AddSteps(12);
    m_transport->DoShowUndoRedoMenu(false);
    // Index 0 names the most recent step, "Step 11".
    const std::vector<std::string> expected = {"Step 4", "Step 5", "Step 6",  "Step 7", "Step 8",
                                               "Step 9", "Step 10", "-", "Step 11"};
    EXPECT_EQ(expected, TransportMenuTexts(menu));
    // Command ids count back from the most recent step. "Step 4" is seven steps behind "Step 11",
    // so it carries base + 7, while "Step 11" after the divider carries the base itself.
    EXPECT_EQ(Transport::e_commandUndoBase + 7, menu->GetItemAtIndex(0)->GetClickEvent().GetCmdID());
    EXPECT_EQ(Transport::e_commandUndoBase, menu->GetItemAtIndex(8)->GetClickEvent().GetCmdID());
    EXPECT_TRUE(menu->GetItemAtIndex(8)->IsEnabled());
    EditorUtility::TakeSharedRightClickMenu(nullptr);
}

// An effect slot's name is two lines; the history and the replay caption
// show each step on one line, the slot name and the control word joined by
// one space.
TEST_F(TransportBar, TwoLineSlotNamesShowOnOneLineInTheHistoryAndTheCaption)
{
    ASSERT_NE(nullptr, MakeOpened());
    ASSERT_NE(nullptr, m_undo);
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_NE(nullptr, menu);
    // Each name has a line break followed by a space. Both together must become a single space,
    // not two.
    for (const char* description : {"Synth 1 Parametric EQ FX 2\n Low Q", "Master Delay FX 1\n Feedback"})
        m_undo->AddUndoObject(&m_echo, VString(description), MessageType::e_setMetronomeLevel, -1, -1, -1,
                              SValue(0.5f), SValue(0), SValue(0));
    m_transport->DoShowUndoRedoMenu(false);
    EXPECT_EQ((std::vector<std::string>{"Synth 1 Parametric EQ FX 2 Low Q", "-", "Master Delay FX 1 Feedback"}),
              TransportMenuTexts(menu));
    EditorUtility::TakeSharedRightClickMenu(nullptr);
    // Undo takes the most recent step, the delay's, so the caption names that one and the
    // equalizer's step moves up to index 0.
    m_undo->DoUndo();
    ASSERT_NE(nullptr, m_undo->GetCaption());
    EXPECT_STREQ("Undo - Master Delay FX 1 Feedback", m_undo->GetCaption()->GetCaptionText().Buffer());
    // The step itself keeps the slot's own name.
    EXPECT_STREQ("Synth 1 Parametric EQ FX 2\n Low Q", m_undo->GetUndoDescription(0).Buffer());
}

TEST_F(TransportBar, AMultiStepChoiceUndoesOneStepPerTickAsTheManagerAllows)
{
    ASSERT_NE(nullptr, MakeOpened());
    ASSERT_NE(nullptr, m_undo);
    AddSteps(5);
    // Base + 2 asks for three steps. The first runs immediately, leaving four of five in the
    // history, and the other two stay pending.
    Command(Transport::e_commandUndoBase + 2, Transport::e_commandUndoBase + 2);
    EXPECT_EQ(4, m_undo->GetNumUndoSteps());
    EXPECT_EQ(2, m_transport->GetPendingUndoSteps());
    // Busy: a tick waits.
    Pass(false);
    // A tick alone changes nothing, because no Block has let the synth answer the checkpoint.
    EXPECT_EQ(4, m_undo->GetNumUndoSteps());
    Answer();
    EXPECT_EQ(3, m_undo->GetNumUndoSteps());
    EXPECT_EQ(1, m_transport->GetPendingUndoSteps());

    // Redo asked for while undo is pending: undo goes first, one per tick.
    Command(Transport::e_commandRedoBase, Transport::e_commandRedoBase);
    // The redo is queued behind the undo still pending and does not cancel it.
    EXPECT_EQ(1, m_transport->GetPendingRedoSteps());
    Answer();
    EXPECT_EQ(2, m_undo->GetNumUndoSteps());
    EXPECT_EQ(0, m_transport->GetPendingUndoSteps());
    EXPECT_EQ(1, m_transport->GetPendingRedoSteps());
    Answer();
    // Five steps less three undone plus one redone gives three.
    EXPECT_EQ(3, m_undo->GetNumUndoSteps());
    EXPECT_EQ(0, m_transport->GetPendingRedoSteps());
}

TEST_F(TransportBar, AnUnresponsiveManagerEndsPendingWorkWithOneAlertAfterThePass)
{
    ASSERT_NE(nullptr, MakeOpened());
    ASSERT_NE(nullptr, m_undo);
    AddSteps(4);
    // Base + 3 asks for four steps; one runs now and three wait for an answer that this test
    // withholds.
    Command(Transport::e_commandUndoBase + 3, Transport::e_commandUndoBase + 3);
    EXPECT_EQ(3, m_transport->GetPendingUndoSteps());
    // Time moves on with no Block in between, so the manager is still waiting for its checkpoint
    // when the next tick looks at it.
    m_now += 15.5;
    // The tick alone asks for the alert; it opens after the pass.
    {
        VCtrl::CUILockScope lock;
        VCtrl::CStaticTimer::GetIfExists()->ProcessCallbackList();
    }
    // The pending steps are dropped in the tick itself, while no dialog has been opened yet.
    EXPECT_EQ(0, m_transport->GetPendingUndoSteps());
    EXPECT_EQ(0u, m_dialogs.alerts.size());
    // The reply is scripted before the alert can open, as the passes below are what open it.
    m_dialogs.AnswerAlert(0);
    Pass();
    // A second Pass shows that the alert is not raised again.
    Pass();
    ASSERT_EQ(1u, m_dialogs.alerts.size());
    EXPECT_STREQ("Undo manager is unresponsive.  Please save your work in a new file and restart.",
                 m_dialogs.alerts[0].informativeText.Buffer());
    EXPECT_EQ(0, m_transport->GetPendingRedoSteps());
}

TEST_F(TransportBar, LearnModeKeepsUndoAndRedoEnabledAndTheHistoriesOff)
{
    ASSERT_NE(nullptr, MakeOpened());
    Transport& t = *m_transport;
    // Button states are refreshed by the editor's pass rather than when the history changes, so a
    // Pass precedes each group of checks.
    Pass();
    EXPECT_FALSE(t.GetUndoButton()->IsEnabled());
    EXPECT_FALSE(t.GetRedoHistoryButton()->IsEnabled());
    AddSteps(1);
    Pass();
    EXPECT_TRUE(t.GetUndoButton()->IsEnabled());
    EXPECT_TRUE(t.GetUndoHistoryButton()->IsEnabled());
    m_root->SetMIDILearnState(true);
    Pass();
    // The learn button follows the root.
    EXPECT_TRUE(t.GetLearnButton()->BoolValue());
    EXPECT_TRUE(t.GetUndoButton()->IsEnabled());
    // There is nothing to redo here, yet the button is enabled: undo and redo are learnable
    // controls and must be open to clicks in learn mode. The history buttons are not learnable.
    EXPECT_TRUE(t.GetRedoButton()->IsEnabled());
    EXPECT_FALSE(t.GetUndoHistoryButton()->IsEnabled());
    EXPECT_FALSE(t.GetRedoHistoryButton()->IsEnabled());
    m_root->SetMIDILearnState(false);
    Pass();
    EXPECT_FALSE(t.GetLearnButton()->BoolValue());
}

TEST_F(TransportBar, TheMetronomeMenuOffersEveryOutputButParent)
{
    ASSERT_NE(nullptr, MakeOpened());
    // Output locations start at 1 for "Master", so 3 is "Sub output 2", at index 2 of the menu.
    m_kriel->GetMetronome()->SetOutputLocation(3);
    m_transport->DoShowMetroMenu();
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_NE(nullptr, menu);
    const std::vector<std::string> expected = {"Master",       "Sub output 1", "Sub output 2",
                                               "Sub output 3", "Sub output 4", "Sub output 5",
                                               "Sub output 6", "Sub output 7", "Sub output 8"};
    ASSERT_EQ(expected, TransportMenuTexts(menu));
    for (int i = 0; i < menu->Count(); ++i) {
        auto* item = dynamic_cast<VCtrl::CtrlOptionMenuCheckItem*>(menu->GetItemAtIndex(i));
        // Every entry has to be a check item; a divider or plain item would give null here.
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(i + 1 == 3, item->IsChecked()) << i;
        // All nine entries share one command id, so the value checked next is the only thing that
        // tells the outputs apart.
        EXPECT_EQ(Transport::e_commandMetronomeOutput, item->GetClickEvent().GetCmdID());
        EXPECT_EQ(i + 1, item->GetClickEvent().GetValue().GetValue().ValueAsInt());
    }
    EditorUtility::TakeSharedRightClickMenu(nullptr);
}

TEST_F(TransportBar, RegistersItsLearnableControlsWithTheirBindings)
{
    ASSERT_NE(nullptr, MakeOpened());
    Transport& t = *m_transport;
    // The sequence counts, not just the membership: the registered controls are compared with this
    // list position by position.
    const VCtrl::Ctrl* order[] = {t.GetPlayButton(), t.GetRecordButton(), t.GetMetronomeButton(),
                                  t.GetUndoButton(), t.GetRedoButton(),   t.GetMetronomeVolumeKnob(),
                                  t.GetPanicButton()};
    std::vector<const VCtrl::Ctrl*> registered;
    for (const auto& entry : m_root->GetLearnableControls())
        if (entry.delegate == static_cast<ILearnDelegate*>(&t))
            registered.push_back(entry.ctrl.Get());
    EXPECT_EQ(std::vector<const VCtrl::Ctrl*>(std::begin(order), std::end(order)), registered);

    struct Row
    {
        const VCtrl::Ctrl* control;
        const char* path;
        const char* name;
        Binding::EBindingType type;
        // True for undo and redo alone, the two bindings meant for the editor and not for the
        // synth.
        bool editorOnly;
        // Kept as an integer because some rows give a named message type and others a bare number.
        int prototype;
    };
    // Play is bound to the toggle message, while a click on the button sends the playback state. A
    // controller therefore flips playback whatever value it sends.
    const Row rows[] = {
        {order[0], "Transport", "Play", Binding::e_latching, false, MessageType::e_togglePlayback},
        {order[1], "Transport", "Record", Binding::e_latching, false, MessageType::e_toggleRecord},
        {order[2], "Transport", "Metronome", Binding::e_latching, false, MessageType::e_toggleMetronome},
        {order[3], "Global", "Undo", Binding::e_trigger, true, 274},
        {order[4], "Global", "Redo", Binding::e_trigger, true, 275},
        {order[5], "Transport", "Metronome Volume", Binding::e_continuous, false, MessageType::e_setMetronomeLevel},
        {order[6], "Transport", "Panic", Binding::e_trigger, false, MessageType::e_panic},
    };
    for (const Row& row : rows) {
        // A fresh reference for each row, so a binding from the previous row cannot stand in for
        // one that was not filled.
        VObjectRef<Binding> binding;
        t.GetBindingForControl(row.control, binding);
        ASSERT_NE(nullptr, binding.Get()) << row.name;
        EXPECT_STREQ(row.path, binding->GetPath().GetString()) << row.name;
        EXPECT_STREQ(row.name, binding->GetName().GetString());
        EXPECT_EQ(row.type, binding->GetType()) << row.name;
        EXPECT_EQ(row.editorOnly, binding->IsEditorOnly()) << row.name;
        EXPECT_FALSE(binding->GetEnterTargetMode()) << row.name;
        EXPECT_FLOAT_EQ(0.0f, binding->GetMin());
        EXPECT_FLOAT_EQ(1.0f, binding->GetMax());
        ASSERT_NE(nullptr, binding->GetMessagePrototype()) << row.name;
        EXPECT_EQ(row.prototype, static_cast<int>(binding->GetMessagePrototype()->GetMessageType())) << row.name;
        EXPECT_EQ(-1, binding->GetMessagePrototype()->GetEngineIndex());
    }
}

// Learnt in learn mode, a controller plays and stops: every change of its
// value toggles playback.
TEST_F(TransportBar, ALearntControllerTogglesPlayback)
{
    ASSERT_NE(nullptr, MakeOpened());
    VCtrl::Ctrl* play = m_transport->GetPlayButton();
    ASSERT_NE(nullptr, play);
    {
        // The lock covers the direct calls into the root and is released at the end of the block,
        // before audio and passes run.
        VCtrl::CUILockScope lock;
        m_root->SetMIDILearnState(true);
        const SPoint origin = play->AbsoluteOffset();
        // The middle of the button in the root's coordinates, so the press goes through the root's
        // own hit testing.
        const SPoint at(origin.m_x + play->Width() / 2, origin.m_y + play->Height() / 2);
        m_root->OnMouseLButtonDown(at, 0);
        m_root->OnMouseLButtonUp(at, 0);
    }
    // In learn mode the click picks the button as the learn target.
    ASSERT_EQ(play, m_root->GetLearnTarget());
    Block();
    // A control change for controller 20 while the target is waiting; this is what ties the
    // controller to the button.
    Block(kBlock, {TestHost::Midi(0, 0xB0, 20, 127)});
    Pass();
    Pass();
    {
        VCtrl::CUILockScope lock;
        m_root->SetMIDILearnState(false);
    }
    Block();
    Pass();
    // The state is read, not assumed, since the test only cares that each change flips it.
    const bool before = m_kriel->IsTransportRunning();
    Block(kBlock, {TestHost::Midi(0, 0xB0, 20, 100)});
    Block();
    EXPECT_NE(before, m_kriel->IsTransportRunning());
    // The value falls from 100 to 20 and playback flips back. Each change counts as a toggle,
    // whichever way the value moves.
    Block(kBlock, {TestHost::Midi(0, 0xB0, 20, 20)});
    Block();
    EXPECT_EQ(before, m_kriel->IsTransportRunning());
}

TEST_F(TransportBar, ToolTipsStandAboveAndUseTheSharedProviders)
{
    ASSERT_NE(nullptr, MakeOpened());
    Transport& t = *m_transport;
    EXPECT_EQ(VCtrl::ICtrlToolTipProvider::eAboveCentred, t.GetToolTipPosition());
    // The provider is an interface pointer, so it is cast back to the transport before the
    // addresses are compared.
    EXPECT_EQ(&t, static_cast<Transport*>(dynamic_cast<Transport*>(t.GetPlayButton()->GetToolTipProvider())));
    EXPECT_EQ(&VCtrl::ToolTipBoolProvider::ms_defaultProvider, t.GetFollowButton()->GetToolTipProvider());
    auto tip = [&t](VCtrl::Ctrl* control) {
        VCtrl::CToolTipProviderRequest request(control, SPoint(), 0, 0);
        // The text starts with a marker, so a request the transport leaves alone can be told from
        // one it answers.
        VString text("unchanged");
        SRect placement;
        t.GetToolTipText(request, text, placement);
        return std::string(text.Buffer());
    };
    // The button's state is part of its tip, so it is fixed first; panic and the history button
    // show only their names.
    t.GetPlayButton()->SetValue(false);
    EXPECT_EQ("Play: Off", tip(t.GetPlayButton()));
    EXPECT_EQ("Panic", tip(t.GetPanicButton()));
    EXPECT_EQ("Undo history", tip(t.GetUndoHistoryButton()));
    t.GetMetronomeVolumeKnob()->SetValue(1.0f);
    // At the top of its range the knob reads 6.02dB, which is a gain of two.
    EXPECT_EQ("Metronome volume: 6.02dB", tip(t.GetMetronomeVolumeKnob()));
    // The follow button takes its tip from the shared provider checked above, so the transport
    // must leave the text as it was.
    EXPECT_EQ("unchanged", tip(t.GetFollowButton()));
}

} // namespace

} // namespace TransportTests_
