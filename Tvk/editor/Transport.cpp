/*
 * Turns clicks on a strip of transport controls into messages to the synth or calls on the undo
 * manager, and keeps the buttons in step with both. Control events are sorted by control id and
 * handed to a sender; state coming back arrives in HandleMessage, which sets values without
 * echoing them. Undo and redo run at once while the manager is ready; otherwise they are counted,
 * and the timer tick works the counts off one step at a time. Controls are bound when the skin
 * loads, and SetDelegate then makes them learnable and fills in the metronome level.
 */
#include "editor/Transport.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "editor/Binding.h"
#include "editor/EditorToolTipProviders.h"
#include "editor/EditorUtility.h"
#include "editor/Options.h"
#include "editor/RootControl.h"
#include "effects/Convertor.h"
#include "effects/IUndoManager.h"
#include "model/AudioOutputObject.h"
#include "model/Metronome.h"

#include "VCtrl/CDialogRunner.h"
#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/ToolTipProviders.h"

#include "application/VDialogBackEnd.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

#include <algorithm>

V_DEFINE_CLASS(Transport, VCtrl::CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(Transport)

using VCtrl::CtrlButton;
using VCtrl::CtrlOptionMenu;

namespace {

constexpr const char* kTransportSection = "Transport";
constexpr const char* kUnresponsiveAlert =
    "Undo manager is unresponsive.  Please save your work in a new file and restart.";

// The learnable controls' binding prototypes.
struct LearnTarget
{
    // Compared with the control's GetID in GetBindingForControl, so it must be the id LoadSkin
    // gives that control.
    int id;
    const char* path;
    const char* name;
    Binding::EBindingType type;
    // True for undo and redo, whose message types HandleMessage answers by stepping the undo
    // manager.
    bool editorOnly;
    // For play this differs from a click on the button: the binding carries e_togglePlayback,
    // while DoSendPlayMessage posts e_setPlaybackState with the button's value.
    MessageType::EMessageType message;
};
// The first row with a matching id wins, and a control without a row, such as the learn button,
// keeps the defaults of GetBindingForControl. SetDelegate passes the same set of controls to
// AddLearnables, so a new row needs an entry there too.
const LearnTarget kLearnTargets[] = {
    {Transport::e_play, "Transport", "Play", Binding::e_latching, false, MessageType::e_togglePlayback},
    {Transport::e_record, "Transport", "Record", Binding::e_latching, false, MessageType::e_toggleRecord},
    {Transport::e_metronome, "Transport", "Metronome", Binding::e_latching, false, MessageType::e_toggleMetronome},
    {Transport::e_undo, "Global", "Undo", Binding::e_trigger, true, MessageType::e_updateUndo},
    {Transport::e_redo, "Global", "Redo", Binding::e_trigger, true, MessageType::e_updateRedo},
    {Transport::e_metronomeVolume, "Transport", "Metronome Volume", Binding::e_continuous, false,
     MessageType::e_setMetronomeLevel},
    {Transport::e_panic, "Transport", "Panic", Binding::e_trigger, false, MessageType::e_panic},
};

// Without a delegate or a metronome this falls back to the base gain, the same value a
// double-click on the volume knob restores.
float MetronomeGain(IEditorDelegate* delegate)
{
    Metronome* metronome = delegate != nullptr ? delegate->GetMetronome() : nullptr;
    return metronome != nullptr ? metronome->GetGain() : Convertor::kConvertorGainBase;
}

} // namespace

Transport::Transport() : CtrlPanel(nullptr, TheClass())
{
    V_GUARD_BEGIN
    VCtrl::CStaticTimer::RegisterCallback(this);
    // Set after the registration, so the destructor unregisters just what was really registered.
    m_bRegistered = true;
    LoadSkin();
    V_GUARD_END("Transport")
}

Transport::~Transport()
{
    // Before the controls go: a pass must not reach a half-destroyed panel.
    if (m_bRegistered)
        VCtrl::CStaticTimer::UnregisterCallback(this);
    // SetDelegate handed this panel over together with the learnable controls, so they are
    // withdrawn while both still exist.
    WithdrawLearnables();
    EditorUtility::ReleaseSharedRightClickMenu(this);
}

// Loads the panel's skin section, then ties the named controls to the member pointers. A control
// the skin does not have leaves its member null, which is why the other methods test these
// pointers before use.
void Transport::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, kTransportSection, kSkinFileName, false, false);
    struct Slot
    {
        VCtrl::Ctrl** field;
        const char* name;
        int id;
        VClass* kind;
    };
    // The kind in a row must agree with the declared type of the member in the same row: the cast
    // hides a mismatch from the compiler.
    const Slot slots[] = {
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pPlayButton), "PlayButton", e_play, CtrlButton::TheClass()},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pRecordButton), "RecButton", e_record, CtrlButton::TheClass()},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pMetronomeButton), "MetroButton", e_metronome, CtrlButton::TheClass()},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pUndoButton), "UndoButton", e_undo, CtrlButton::TheClass()},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pRedoButton), "RedoButton", e_redo, CtrlButton::TheClass()},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pMetronomeVolumeKnob), "MetroVol", e_metronomeVolume,
         VCtrl::CtrlKnob::TheClass()},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pUndoHistoryButton), "UndoHistory", e_undoHistory,
         CtrlButton::TheClass()},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pRedoHistoryButton), "RedoHistory", e_redoHistory,
         CtrlButton::TheClass()},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pPanicButton), "PanicButton", e_panic, CtrlButton::TheClass()},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pLearnButton), "LearnButton", e_learn, CtrlButton::TheClass()},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pFollowButton), "FollowButton", e_follow, CtrlButton::TheClass()},
    };
    for (const Slot& slot : slots) {
        // Starts as null so that a name Connect does not find stores null in the member instead of
        // an indeterminate pointer.
        VCtrl::Ctrl* found = nullptr;
        VCtrl::Ctrl::Connect(&found, this, slot.name, slot.id, slot.kind, this);
        *slot.field = found;
        // The follow button gets the on/off provider directly because GetToolTipText has no branch
        // for it; the others ask this panel.
        if (found != nullptr)
            found->SetToolTipProvider(found == m_pFollowButton
                                          ? static_cast<VCtrl::ICtrlToolTipProvider*>(
                                                &VCtrl::ToolTipBoolProvider::ms_defaultProvider)
                                          : this);
    }
    // The e_follow case of ControlEvent writes the same key back when the user clicks the button.
    if (m_pFollowButton != nullptr)
        m_pFollowButton->SetValue(
            Options::ReadBoolean(VString(OptionKeys::kOptionKeyPadSelectionFollowsNotes), true));
    V_GUARD_END("LoadSkin")
}

// When SetDelegateAndListen returns false, the learnables and the knob stay as they were.
void Transport::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    if (!SetDelegateAndListen(delegate, this))
        return;
    AddLearnables({m_pPlayButton, m_pRecordButton, m_pMetronomeButton, m_pUndoButton, m_pRedoButton,
                   m_pMetronomeVolumeKnob, m_pPanicButton},
                  this);
    // Setting the value sends no control event, so showing the current gain does not send it back
    // to the synth.
    if (m_pMetronomeVolumeKnob != nullptr)
        m_pMetronomeVolumeKnob->SetValue(MetronomeGain(delegate));
    V_GUARD_END("SetDelegate")
}

// A right click matters for the metronome button and a double-click for the volume knob; a value
// change falls through to the second switch, which picks the action by control id. Other events
// are ignored.
void Transport::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr)
        return;
    VCtrl::Ctrl* source = event->GetSource();
    const int id = source->GetID();
    switch (event->GetEventID()) {
    case VCtrl::CtrlEvent::kMouseRBD:
        if (id == e_metronome)
            DoShowMetroMenu();
        return;
    case VCtrl::CtrlEvent::kMouseLDC:
        if (id == e_metronomeVolume) {
            // SetValue raises no event that would reach DoSendMetroVolMessage, so the reset level
            // has to be sent explicitly.
            SendMetronomeLevel(Convertor::kConvertorGainBase);
            source->SetValue(Convertor::kConvertorGainBase);
            source->Invalidate();
        }
        return;
    case VCtrl::CtrlEvent::kCtrlValCh:
        break;
    default:
        return;
    }
    switch (id) {
    case e_play: DoSendPlayMessage(); break;
    case e_record: DoSendRecordMessage(); break;
    case e_metronome: DoSendMetronomeMessage(); break;
    case e_undo: DoSendUndoMessage(); break;
    case e_redo: DoSendRedoMessage(); break;
    case e_metronomeVolume: DoSendMetroVolMessage(); break;
    case e_undoHistory: DoShowUndoRedoMenu(false); break;
    case e_redoHistory: DoShowUndoRedoMenu(true); break;
    case e_panic:
        if (m_pDelegate != nullptr)
            m_pDelegate->SendMessageToSynth(MessageType::e_panic, -1, -1, -1, -1, -1, -1, SValue(0), SValue(0),
                                            SValue(0));
        break;
    case e_learn:
        if (m_pLearnButton != nullptr)
            DoSetMIDILearnState(m_pLearnButton->BoolValue());
        break;
    case e_follow:
        if (m_pFollowButton != nullptr) {
            // The option is stored before the notice is posted, so whoever acts on the notice can
            // already read the new choice.
            Options::WriteBoolean(VString(OptionKeys::kOptionKeyPadSelectionFollowsNotes),
                                  m_pFollowButton->BoolValue());
            if (MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr)
                Options::PostOptionsChangedToSynth(*port);
        }
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

// Sends the value the button has after the click. It does nothing when the skin lacks the button
// or there is no message port.
void Transport::PostButtonState(CtrlButton* button, MessageType::EMessageType type)
{
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    if (button == nullptr || port == nullptr)
        return;
    // The port may have no message to give. The click is then dropped, and the button keeps its
    // new value until an update message sets it again.
    Message* message = port->GetAllocatableMessage(Message::TheClass());
    if (message == nullptr)
        return;
    message->SetMessageType(type);
    // The state travels along even with the types named toggle, so the message says which state
    // the button shows.
    message->GetValue0() = SValue(button->BoolValue());
    port->PostMessageToSynth(message);
    // The pool handed us a reference of our own.
    message->Release();
}

void Transport::DoSendPlayMessage()
{
    V_GUARD_BEGIN
    PostButtonState(m_pPlayButton, MessageType::e_setPlaybackState);
    V_GUARD_END("DoSendPlayMessage")
}

void Transport::DoSendRecordMessage()
{
    V_GUARD_BEGIN
    PostButtonState(m_pRecordButton, MessageType::e_toggleRecord);
    V_GUARD_END("DoSendRecordMessage")
}

void Transport::DoSendMetronomeMessage()
{
    V_GUARD_BEGIN
    PostButtonState(m_pMetronomeButton, MessageType::e_toggleMetronome);
    V_GUARD_END("DoSendMetronomeMessage")
}

void Transport::SendMetronomeLevel(float gain)
{
    if (m_pDelegate != nullptr)
        m_pDelegate->SendMessageToSynth(MessageType::e_setMetronomeLevel, -1, -1, -1, -1, -1, -1, SValue(gain),
                                        SValue(0), SValue(0));
}

void Transport::DoSendMetroVolMessage()
{
    V_GUARD_BEGIN
    if (m_pMetronomeVolumeKnob != nullptr)
        SendMetronomeLevel(m_pMetronomeVolumeKnob->FloatValue());
    V_GUARD_END("DoSendMetroVolMessage")
}

// Takes one step now if the manager is ready, or counts it for ATC_Tick. A request with nothing to
// undo or redo is dropped, not counted. For example, two undo clicks while the manager is busy but
// CanUndo is true leave a count of 2, which two later ready ticks work off.
void Transport::DoSendUndoRedoMessage(bool redo)
{
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (manager == nullptr || !(redo ? manager->CanRedo() : manager->CanUndo()))
        return;
    // Relaxed ordering is enough for the counters, since no other data is published through them.
    if (manager->IsReady()) {
        if (redo)
            manager->DoRedo();
        else
            manager->DoUndo();
    } else {
        (redo ? m_pendingRedoSteps : m_pendingUndoSteps).fetch_add(1, std::memory_order_relaxed);
    }
}

void Transport::DoSendUndoMessage()
{
    V_GUARD_BEGIN
    DoSendUndoRedoMessage(false);
    V_GUARD_END("DoSendUndoMessage")
}

void Transport::DoSendRedoMessage()
{
    V_GUARD_BEGIN
    DoSendUndoRedoMessage(true);
    V_GUARD_END("DoSendRedoMessage")
}

// Opens the menu at the point where the mouse went down, which the root has to supply; without a
// root no menu appears.
void Transport::PopUpMenu(CtrlOptionMenu& menu)
{
    VCtrl::ICtrlRoot* root = RootCtrlInterface();
    if (root == nullptr)
        return;
    menu.Appear(root->GetMouseDownPoint(this), 0, this, 0, 0);
}

// Lists the steps so that choosing an item runs all steps up to and including it. Item i carries
// the command base + i, and CommandEvent turns that into i + 1 steps.
void Transport::DoShowUndoRedoMenu(bool redo)
{
    V_GUARD_BEGIN
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (manager == nullptr)
        return;
    CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(nullptr);
    if (menu == nullptr)
        return;
    VObjectRef<CtrlOptionMenu> keep(menu);
    if (m_pUndoButton != nullptr)
        m_pUndoButton->SetValue(false);
    if (redo ? manager->CanRedo() : manager->CanUndo()) {
        // The cap is also the width of the id range CommandEvent accepts for each direction, so no
        // item's id can run past its own range.
        const int steps = std::min(redo ? manager->GetNumRedoSteps() : manager->GetNumUndoSteps(),
                                   static_cast<int>(kMaxUndoRedoOptions));
        const int base = redo ? e_commandRedoBase : e_commandUndoBase;
        // Counts down so that the next step, index 0, ends up at the bottom. With three steps the
        // order is 2, 1, divider, 0: the divider sets the single step apart from the multiple
        // ones. With one step there is no divider.
        for (int i = steps - 1; i >= 0; --i) {
            const VString& description = redo ? manager->GetRedoDescription(static_cast<unsigned>(i))
                                              : manager->GetUndoDescription(static_cast<unsigned>(i));
            menu->AddItem(nullptr, EditorUtility::OneLineText(description).Buffer(),
                          VFoundation::CmdEvent(base + i, SValue(base + i), this), true);
            if (i == 1)
                menu->AddDivider();
        }
    } else {
        // A single disabled line keeps the menu from opening empty.
        menu->AddItem(nullptr, redo ? "No redo actions available" : "No undo actions available",
                      VFoundation::CmdEvent(0, SValue(0), this), false);
    }
    PopUpMenu(*menu);
    V_GUARD_END("DoShowUndoRedoMenu")
}

// Offers the output locations for the metronome and ticks the current one. The items share one
// command id; the location travels in the event's value.
void Transport::DoShowMetroMenu()
{
    V_GUARD_BEGIN
    CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(nullptr);
    if (menu == nullptr)
        return;
    VObjectRef<CtrlOptionMenu> keep(menu);
    Metronome* metronome = m_pDelegate != nullptr ? m_pDelegate->GetMetronome() : nullptr;
    const int current = metronome != nullptr ? metronome->GetOutputLocation() : -1;
    // Walks the enumeration by number, both ends included, so the locations from e_master to
    // e_subOutput8 must be contiguous.
    for (int location = AudioOutputs::e_master; location <= AudioOutputs::e_subOutput8; ++location)
        menu->AddCheckItem(location == current, AudioOutputs::GetNameOfOutputLocation(location),
                           VFoundation::CmdEvent(e_commandMetronomeOutput, SValue(location), this), true);
    PopUpMenu(*menu);
    V_GUARD_END("DoShowMetroMenu")
}

// Sorts a chosen menu item by its id range. The metronome test comes first and has no upper bound,
// so e_commandMetronomeOutput must lie above the undo and redo ranges or it would swallow their
// commands.
void Transport::CommandEvent(VFoundation::CmdEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr) {
        VLog::Trace("%s, Failed because the event is NULL\n", "CommandEvent");
        return;
    }
    const int command = event->GetCmdID();
    if (command >= e_commandMetronomeOutput) {
        if (MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr)
            port->PostGlobalMessageToSynth(MessageType::e_setMetronomeOutputLocation,
                                           SValue(event->GetValue().GetValue().ValueAsInt()));
    } else if (command >= e_commandRedoBase && command < e_commandRedoBase + kMaxUndoRedoOptions) {
        // The command e_commandRedoBase + 2 makes three calls. If the manager stops being ready
        // after the first, the other two are counted and finished by ATC_Tick, provided CanRedo
        // still holds when they are made.
        for (int i = 0; i <= command - e_commandRedoBase; ++i)
            DoSendRedoMessage();
    } else if (command >= e_commandUndoBase && command < e_commandUndoBase + kMaxUndoRedoOptions) {
        for (int i = 0; i <= command - e_commandUndoBase; ++i)
            DoSendUndoMessage();
    }
    V_GUARD_END("CommandEvent")
}

// Applies state reported from outside to the controls, and runs the undo and redo requests that
// arrive as messages.
void Transport::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || !message->IsKindOfClass(Message::TheClass()))
        return;
    CtrlButton* button = nullptr;
    switch (message->GetMessageType()) {
    case MessageType::e_updatePlayButtonState: button = m_pPlayButton; break;
    case MessageType::e_updateRecordButtonState: button = m_pRecordButton; break;
    case MessageType::e_updateMetronomeButtonState: button = m_pMetronomeButton; break;
    // Despite its name this type asks for a step: it is the one kLearnTargets gives the undo
    // control. The redo type below works the same way.
    case MessageType::e_updateUndo: DoSendUndoMessage(); return;
    case MessageType::e_updateRedo: DoSendRedoMessage(); return;
    case MessageType::e_updateMetronomeLevel:
        // While the knob is the modal control, as during a drag, an incoming level is not shown,
        // so the knob does not jump under the user's hand.
        if (m_pMetronomeVolumeKnob != nullptr && VCtrl::Ctrl::ModalCtrl() != m_pMetronomeVolumeKnob) {
            // The gain is read from the metronome itself; the message serves as a notice and its
            // value is not used.
            m_pMetronomeVolumeKnob->SetValue(MetronomeGain(m_pDelegate));
            m_pMetronomeVolumeKnob->Invalidate();
        }
        return;
    default: return;
    }
    if (button != nullptr) {
        // SetValue sends no control event: the synth already knows.
        button->SetValue(message->GetValue0().ValueAsBool());
        button->Invalidate();
    }
    V_GUARD_END("HandleMessage")
}

// Walks up the parent chain, because a panel that is visible itself may sit inside a hidden
// parent.
bool Transport::IsShownWithParents() const
{
    for (const VCtrl::Ctrl* control = this; control != nullptr; control = control->GetParent())
        if (!control->IsVisible())
            return false;
    return true;
}

// Brings the learn and undo buttons up to date, then works off at most one pending step. While the
// panel is hidden nothing runs, so pending steps wait until it is shown again.
void Transport::ATC_Tick()
{
    V_GUARD_BEGIN
    if (!IsShownWithParents() || m_pDelegate == nullptr)
        return;
    RootControl* root = dynamic_cast<RootControl*>(RootCtrlInterface());
    if (root == nullptr)
        return;
    // The root holds the learn state and the button follows it, which also covers changes made
    // elsewhere than on this button.
    const bool learning = root->GetMIDILearnState();
    if (m_pLearnButton != nullptr && m_pLearnButton->BoolValue() != learning) {
        m_pLearnButton->SetValue(learning);
        m_pLearnButton->Invalidate();
    }
    IUndoManager* manager = m_pDelegate->GetUndoManager();
    if (manager == nullptr)
        return;
    // Both answers are taken before any step below runs, so the effect of such a step on the
    // buttons shows at the next tick.
    const bool canUndo = manager->CanUndo();
    const bool canRedo = manager->CanRedo();
    // Redraws just on a change, since this runs at each tick of a shown panel.
    auto enable = [](CtrlButton* button, bool enabled, bool redraw) {
        if (button == nullptr)
            return;
        const bool changed = button->IsEnabled() != enabled;
        button->SetEnabled(enabled);
        if (changed && redraw)
            button->Invalidate();
    };
    // In learn mode undo and redo stay enabled even with nothing to undo, so they can still be
    // picked as learn targets. The history buttons are not learnable and are disabled meanwhile.
    // With canUndo false and learning true, the undo button is on and its history button off.
    enable(m_pUndoButton, canUndo || learning, true);
    enable(m_pRedoButton, canRedo || learning, true);
    enable(m_pUndoHistoryButton, canUndo && !learning, false);
    enable(m_pRedoHistoryButton, canRedo && !learning, false);

    if (GetPendingUndoSteps() == 0 && GetPendingRedoSteps() == 0)
        return;
    // Pending undo steps go before redo steps. Counts of 2 and 1 take three ready ticks: undo,
    // undo, redo.
    if (manager->IsReady()) {
        if (GetPendingUndoSteps() != 0) {
            if (manager->CanUndo())
                manager->DoUndo();
            // The count drops even when CanUndo was false, for otherwise a step that can no longer
            // run would stay pending and hold up the redo steps behind it.
            m_pendingUndoSteps.fetch_sub(1, std::memory_order_relaxed);
        } else {
            if (manager->CanRedo())
                manager->DoRedo();
            m_pendingRedoSteps.fetch_sub(1, std::memory_order_relaxed);
        }
    } else if (manager->IsUnresponsive()) {
        // Gives up the waiting steps. Clearing both counts also keeps the alert from repeating:
        // the next tick leaves at the zero test above unless new steps were counted. A manager
        // that is merely busy does not come here and keeps its counts.
        m_pendingUndoSteps.store(0, std::memory_order_relaxed);
        m_pendingRedoSteps.store(0, std::memory_order_relaxed);
        // Asked for from a tick: the alert opens once the pass has ended.
        VLog::Trace("ALERT: %s", kUnresponsiveAlert);
        VApplication::SAlert alert;
        alert.messageText = VString("ALERT!");
        alert.informativeText = VString(kUnresponsiveAlert);
        alert.buttons = {"OK"};
        // The empty continuation means nothing further happens here once the alert is dismissed.
        VCtrl::CDialogRunner::RequestAlert(alert, VCtrl::CDialogRunner::Continuation());
    }
    V_GUARD_END("ATC_Tick")
}

// Hands the new state to the root, then tells the rest of the editor. The button's value is not
// set here: the click has already changed it, and ATC_Tick corrects it if the root's state
// differs.
void Transport::DoSetMIDILearnState(bool learning)
{
    V_GUARD_BEGIN
    RootControl* root = dynamic_cast<RootControl*>(RootCtrlInterface());
    if (root == nullptr)
        return;
    root->SetMIDILearnState(learning);
    if (MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr)
        port->PostGlobalMessageToEditor(MessageType::e_updateMIDILearnStateChanged, SValue(learning));
    if (m_pLearnButton != nullptr)
        m_pLearnButton->Invalidate();
    V_GUARD_END("DoSetMIDILearnState")
}

// Fills in a new binding with defaults first and then overrides them from the control's row in
// kLearnTargets. The caller therefore receives a binding object even for a null control or one
// without a row.
void Transport::GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding)
{
    V_GUARD_BEGIN
    binding = VObjectRef<Binding>(new Binding(), true);
    binding->SetPath("Transport");
    // The rows have no range of their own, so the metronome volume uses 0 to 1 just as the buttons
    // do.
    binding->SetMin(0.0f);
    binding->SetMax(1.0f);
    binding->SetType(Binding::e_latching);
    // The bound value is written to and read from value 0, the slot PostButtonState fills and
    // HandleMessage reads for the buttons.
    binding->SetMessageStuffer(&Binding::StuffToValue0);
    binding->SetMessagePopper(&Binding::GetValueFromValue0);
    binding->SetEnterTargetMode(false);
    VObjectRef<Message> prototype(new Message(), true);
    binding->SetMessagePrototype(prototype.Get());
    if (control == nullptr)
        return;
    for (const LearnTarget& target : kLearnTargets) {
        if (target.id != control->GetID())
            continue;
        binding->SetPath(target.path);
        binding->SetName(target.name);
        binding->SetType(target.type);
        binding->SetEditorOnly(target.editorOnly);
        prototype->SetMessageType(target.message);
        break;
    }
    V_GUARD_END("GetBindingForControl")
}

// Chooses a shared provider by comparing pointers. A member the skin left null cannot match,
// because a null control has already returned. For a control that is not listed, text and
// placement stay unchanged.
void Transport::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement)
{
    V_GUARD_BEGIN
    VCtrl::Ctrl* control = request.GetCtrl();
    if (control == nullptr)
        return;
    // Each shared provider is called by its own type: through a base pointer
    // the compiler guesses the call might come back here.
    if (control == m_pPlayButton || control == m_pRecordButton || control == m_pMetronomeButton ||
        control == m_pLearnButton)
        VCtrl::ToolTipBoolProvider::ms_defaultProvider.GetToolTipText(request, text, placement);
    else if (control == m_pUndoButton || control == m_pRedoButton || control == m_pUndoHistoryButton ||
             control == m_pRedoHistoryButton || control == m_pPanicButton)
        VCtrl::ToolTipNameProvider::ms_defaultProvider.GetToolTipText(request, text, placement);
    else if (control == m_pMetronomeVolumeKnob)
        ToolTipDB15Provider::ms_defaultProvider.GetToolTipText(request, text, placement);
    V_GUARD_END("GetToolTipText")
}
