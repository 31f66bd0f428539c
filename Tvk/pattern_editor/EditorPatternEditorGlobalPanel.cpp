/*
 * Shows the name, step length and sync mode of the current pattern slot and turns clicks on its
 * controls into messages to the synth. Data runs in a circle: ControlEvent picks a DoSend method,
 * which records an undo step and posts a message, and the update messages that reach HandleMessage
 * make DoUpdate read the model back into the controls. Nothing here writes to a pattern directly.
 * Templates and the drag-edit graph take another way, as commands to the listener. The controls
 * come from the skin and may be null, so the code tests them before use.
 */
#include "pattern_editor/EditorPatternEditorGlobalPanel.h"

#include "core/FixedString.h"
#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/Paths.h"
#include "editor/EditorUtility.h"
#include "effects/Clipboard.h"
#include "effects/UndoAllocator.h"
#include "effects/UndoObject.h"
#include "model/StepPattern.h"
#include "pattern_editor/InsertablePatterns.h"
#include "pattern_editor/PatternSelectors.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/ToolTipProviders.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

// Names the base class the runtime class checks see, so it has to agree with the C++ base in the
// header.
V_DEFINE_CLASS_NAMED(EditorPatternEditorGlobalPanel, VCtrl::CtrlPanel, "EditorPatternEditorGlobalPanel")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorPatternEditorGlobalPanel)

namespace {

// Passed as the pattern index in DoUpdate to ask for the current slot; the page's
// kCurrentIndexMarker has the same value, and the two must stay equal.
constexpr int kCurrentIndex = 32767;
const SColour kItemText(0, 0, 0, 255);

// Sync mode from the two buttons: restart adds 1, gate 2.
int SyncModeOf(bool restart, bool gate)
{
    // Restart off and gate on give 2, both on give 3. DoUpdate takes the value apart again with
    // the masks 1 and 2, so a change here needs the same change there.
    return (restart ? 1 : 0) + (gate ? 2 : 0);
}

} // namespace

// Only the controls exist after construction. There is no delegate yet, so the values shown are
// the placeholders LoadSkin sets until SetDelegate runs.
EditorPatternEditorGlobalPanel::EditorPatternEditorGlobalPanel(VClass* pClass)
    : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    LoadSkin();
    V_GUARD_END("EditorPatternEditorGlobalPanel")
}

// The insert menu is shared and its items name this panel as their command target, so the panel
// has to give the menu up before it goes.
EditorPatternEditorGlobalPanel::~EditorPatternEditorGlobalPanel()
{
    EditorUtility::ReleaseSharedRightClickMenu(this);
}

// Passes T's class along with the name, which is what the cast below relies on. The result stays
// null if Connect puts nothing into it.
template <class T>
T* EditorPatternEditorGlobalPanel::ConnectControl(const char* name, int id)
{
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, name, id, T::TheClass(), this);
    return static_cast<T*>(found);
}

void EditorPatternEditorGlobalPanel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, PatternSelectors::kSkinSection, kSkinFileName, true, false);
    // The ids given here are the ones ControlEvent switches on.
    m_pNameBox = ConnectControl<VCtrl::CtrlTextBox>("PatternNameBox", e_nameBox);
    m_pStepLengthCombo = ConnectControl<VCtrl::CtrlComboBox>("StepLengthCombo", e_stepLength);
    m_pInsertButton = ConnectControl<VCtrl::CtrlButton>("InsertButton", e_insert);
    m_pRestartButton = ConnectControl<VCtrl::CtrlButton>("RestartButton", e_restart);
    m_pGateButton = ConnectControl<VCtrl::CtrlButton>("GateButton", e_gate);
    m_pNudgeBackButton = ConnectControl<VCtrl::CtrlButton>("NudgeBack", e_nudgeBack);
    m_pNudgeNextButton = ConnectControl<VCtrl::CtrlButton>("NudgeNext", e_nudgeNext);
    m_pDragEditCombo = ConnectControl<VCtrl::CtrlComboBox>("DragEditButton", e_dragEdit);

    if (m_pNameBox != nullptr)
        m_pNameBox->SetText("Empty Pattern");
    FillStepLengthCombo(m_pStepLengthCombo);
    // The buttons are reset silently: a notification would run ControlEvent and post a sync mode,
    // with an undo step, that nobody chose.
    for (VCtrl::CtrlButton* button : {m_pRestartButton, m_pGateButton})
        if (button != nullptr) {
            button->SetValueAndDontSendNotification(false);
            button->SetToolTipProvider(&VCtrl::ToolTipBoolProvider::ms_defaultProvider);
        }
    for (VCtrl::CtrlButton* button : {m_pInsertButton, m_pNudgeBackButton, m_pNudgeNextButton})
        if (button != nullptr)
            button->SetToolTipProvider(&VCtrl::ToolTipNameProvider::ms_defaultProvider);
    if (m_pDragEditCombo != nullptr) {
        m_pDragEditCombo->RemoveAllItems();
        // The end is inclusive, so e_probability gets a row too. Rows follow the enum's order from
        // 0 because ControlEvent reports the selected row's index and not its text.
        for (int item = 0; item <= Step::e_probability; ++item) {
            const char* name = Step::GetNameOfStepGraphItem(static_cast<Step::EStepGraphItems>(item));
            if (name != nullptr && name[0] != '\0')
                m_pDragEditCombo->AddItem(name, nullptr, kItemText);
        }
        m_pDragEditCombo->SetCurrentSelectionMatchingText(VString(Step::GetNameOfStepGraphItem(m_dragEditItem)));
    }
    V_GUARD_END("LoadSkin")
}

// The titles are the resolution names, and the same text serves in both directions: DoUpdate
// selects a row by name and DoSendStepLengthChangeMessage turns the selected title back into a
// resolution. A title worded differently from GetNameOfResolution would break both.
void EditorPatternEditorGlobalPanel::FillStepLengthCombo(VCtrl::CtrlComboBox* combo)
{
    if (combo == nullptr)
        return;
    combo->RemoveAllItems();
    for (int r = 0; r < StepPattern::kNumberOfResolutions; ++r)
        combo->AddItem(StepPattern::GetNameOfResolution(static_cast<StepPattern::EPatternResolution>(r)), nullptr,
                       kItemText);
    combo->SetCurrentSelectionMatchingText(VString("1/16"));
    combo->SetNumLines(800);
}

// Fills the controls at once rather than at the first update message. If SetDelegateAndListen
// returns false, nothing is refreshed.
void EditorPatternEditorGlobalPanel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    if (!SetDelegateAndListen(delegate, this))
        return;
    DoUpdate();
    V_GUARD_END("SetDelegate")
}

void EditorPatternEditorGlobalPanel::DoUpdate()
{
    V_GUARD_BEGIN
    const StepPattern* pattern = m_pDelegate != nullptr ? m_pDelegate->GetPatternOfCurrentEngine(kCurrentIndex) : nullptr;
    // Without a pattern everything stays as it was, including the remembered engine and slot.
    if (pattern == nullptr)
        return;
    const int engine = m_pDelegate->GetCurrentEngineIndex();
    const int slot = m_pDelegate->GetCurrentPatternOfCurrentEngineIndex();
    // A rename under way ends on the slot it began on before the box moves on.
    if (m_pNameBox != nullptr && m_pNameBox->IsEditing() && (engine != m_shownEngine || slot != m_shownPattern))
        m_pNameBox->KillPopUp();
    // These two change only after the popup is closed, because ControlEvent addresses a rename
    // with them. If slot 3 is being renamed when slot 5 becomes current, a name event raised by
    // the closing still goes to slot 3.
    m_shownEngine = engine;
    m_shownPattern = slot;
    // An update of the same slot during typing leaves the user's text alone.
    if (m_pNameBox != nullptr && !m_pNameBox->IsEditing()) {
        // Read as any thread may: the synth may be renaming or swapping the pattern.
        char name[FixedString::kBufferSize];
        pattern->GetNameOfPattern().CopyTo(name);
        m_pNameBox->SetText(name);
    }
    if (m_pStepLengthCombo != nullptr)
        m_pStepLengthCombo->SetCurrentSelectionMatchingText(VString(StepPattern::GetNameOfResolution(
            static_cast<StepPattern::EPatternResolution>(pattern->GetResolution()))));
    const int mode = pattern->GetSyncMode();
    // Mode 2 shows restart off and gate on. A mode outside 0 to 3 leaves both buttons as they are.
    if (m_pRestartButton != nullptr && m_pGateButton != nullptr && mode >= 0 && mode <= 3) {
        m_pRestartButton->SetValueAndDontSendNotification((mode & 1) != 0);
        m_pGateButton->SetValueAndDontSendNotification((mode & 2) != 0);
    }
    // A locked pattern disables the controls that would change it. The drag-edit combo is not in
    // the list, as its choice goes out as a command and not as a pattern message.
    const bool enabled = !pattern->IsObjectLocked();
    VCtrl::Ctrl* lockable[] = {m_pNameBox,   m_pStepLengthCombo, m_pRestartButton,  m_pGateButton,
                               m_pInsertButton, m_pNudgeBackButton, m_pNudgeNextButton};
    for (VCtrl::Ctrl* control : lockable)
        if (control != nullptr)
            control->SetEnabled(enabled);
    Invalidate();
    V_GUARD_END("DoUpdate")
}

// The inward half of the drag-edit choice: it stores and shows the item but sends no command
// itself, while ControlEvent sends the user's choice outward. The item is stored before the combo
// is tested, so it is kept even without one.
void EditorPatternEditorGlobalPanel::SetDraggingChangeItem(Step::EStepGraphItems item)
{
    V_GUARD_BEGIN
    m_dragEditItem = item;
    if (m_pDragEditCombo == nullptr)
        return;
    m_pDragEditCombo->SetCurrentSelectionMatchingText(VString(Step::GetNameOfStepGraphItem(item)));
    m_pDragEditCombo->Invalidate();
    V_GUARD_END("SetDraggingChangeItem")
}

void EditorPatternEditorGlobalPanel::SendCommand(int command, int value)
{
    if (m_pCommandListener == nullptr)
        return;
    // The event lives on the stack and is handled before this method returns, so a listener must
    // copy what it needs and not keep the pointer.
    CmdEvent event(command, SValue(value), m_pCommandListener);
    m_pCommandListener->CommandEvent(&event);
}

void EditorPatternEditorGlobalPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || event->GetEventID() != VCtrl::CtrlEvent::kCtrlValCh)
        return;
    VCtrl::Ctrl* control = event->GetSource();
    switch (control->GetID()) {
    case e_nameBox:
        // Uses the slot the box was filled from, not the current one, which may have moved on
        // while the user typed.
        DoSendPatternNameChangeMessage(m_shownPattern, m_shownEngine, control->GetText());
        break;
    case e_stepLength:
        DoSendStepLengthChangeMessage();
        break;
    case e_insert:
        DoShowInsertMenu();
        break;
    case e_restart:
    case e_gate:
        DoSendSyncModeChangeMessage();
        break;
    case e_nudgeBack:
    case e_nudgeNext:
        // One case serves both buttons: the id gives the direction, and Alt on the click selects
        // the track nudge.
        DoSendNudge(control->GetID() == e_nudgeNext, EditorUtility::IsAltDown(event->GetModifiers()));
        break;
    case e_dragEdit:
        if (m_pDragEditCombo != nullptr)
            SendCommand(kDragEditCommand, m_pDragEditCombo->GetIndexOfSelectedItem());
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

// Receives the insert menu's items, whose value is the template index, and passes that index on to
// the listener. The incoming command number is not looked at, so any other command aimed at this
// panel would also go out as a template insertion.
void EditorPatternEditorGlobalPanel::CommandEvent(CmdEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr) {
        VLog::Trace("%s, Failed because the event is NULL\n", "CommandEvent");
        return;
    }
    SendCommand(kInsertTemplateCommand, event->GetValue().GetValue().ValueAsInt());
    V_GUARD_END("CommandEvent")
}

void EditorPatternEditorGlobalPanel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_updateSelectedPatternChanged:
    case MessageType::e_updateSelectedEngineChanged:
    case MessageType::e_updatePattern:
    case MessageType::e_updatePatternName:
    case MessageType::e_updateAll:
        DoUpdate();
        break;
    case MessageType::e_sendPatternNameChange: {
        // A rename request may carry its text as a FixedString object or as a plain string; a null
        // object or one of another class falls back to the string. The slot comes from the message
        // and need not be the one shown.
        const VObject* object = message->GetValue0().ValueAsObject();
        const VString text = object != nullptr && object->IsKindOfClass(FixedString::TheClass())
                                 ? VString(static_cast<const FixedString*>(object)->GetString())
                                 : message->GetValue0().ValueAsString();
        DoSendPatternNameChangeMessage(message->GetPatternIndex(), message->GetEngineIndex(), text);
        break;
    }
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

void EditorPatternEditorGlobalPanel::DoSendPatternNameChangeMessage(int pattern, int engine, const VString& text)
{
    V_GUARD_BEGIN
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    const StepPattern* named = m_pDelegate != nullptr ? m_pDelegate->GetPatternOfEngine(pattern, engine) : nullptr;
    if (port == nullptr || named == nullptr)
        return;
    // The old name is copied before the post, since the synth may rename the pattern as soon as it
    // has the message.
    VObjectRef<FixedString> old(new FixedString(named->GetNameOfPattern()), true);
    VObjectRef<FixedString> name(new FixedString(text), true);
    port->PostMessageToSynth(MessageType::e_setPatternName, engine, -1, -1, pattern, -1, -1, SValue(name.Get()));
    // The undo step is the same message with the old name: after a change from A to B it holds A.
    // Without a manager the rename still happens but can't be undone.
    if (manager != nullptr)
        manager->AddUndoObject(this, VString("Change pattern name"), MessageType::e_setPatternName, engine, -2, -1,
                               pattern, -1, -1, SValue(old.Get()), SValue(0), SValue(0));
    V_GUARD_END("DoSendPatternNameChangeMessage")
}

void EditorPatternEditorGlobalPanel::DoSendStepLengthChangeMessage()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || m_pStepLengthCombo == nullptr)
        return;
    const char* title = m_pStepLengthCombo->GetTitleOfSelectedItem();
    const int resolution = StepPattern::GetResolutionForName(VString(title != nullptr ? title : ""));
    // The step length is set in every drum engine's slot: the step keeps each one's own.
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator())
        undo->CreatePatternSlotsUndo(VString("Change step length"),
                                     UndoAllocator::SlotsAcrossEngines(
                                         {m_pDelegate->GetCurrentPatternOfCurrentEngineIndex()}, true, false));
    // Posted after the undo step is made; in the other order the synth could change the slots
    // first and the step would hold the new length.
    if (MessagePort* port = m_pDelegate->GetMessagePort())
        port->PostMessageToSynth(MessageType::e_setPatternStepLength, -2, -2, -1, -2, -1, -1, SValue(resolution));
    V_GUARD_END("DoSendStepLengthChangeMessage")
}

void EditorPatternEditorGlobalPanel::DoSendSyncModeChangeMessage()
{
    V_GUARD_BEGIN
    // Both buttons make the mode: without either there is none to send.
    if (m_pDelegate == nullptr || m_pRestartButton == nullptr || m_pGateButton == nullptr)
        return;
    // Both buttons are read whichever one was clicked, as the message carries the whole mode. With
    // restart already on, switching gate on sends 3.
    const int mode = SyncModeOf(m_pRestartButton->BoolValue(), m_pGateButton->BoolValue());
    // The mode is set in the slot of every drum and graph engine.
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator())
        undo->CreatePatternSlotsUndo(VString("Change sync mode"),
                                     UndoAllocator::SlotsAcrossEngines(
                                         {m_pDelegate->GetCurrentPatternOfCurrentEngineIndex()}, true, true));
    if (MessagePort* port = m_pDelegate->GetMessagePort())
        port->PostMessageToSynth(MessageType::e_setPatternSyncMode, -2, -2, -1, -2, -1, -1, SValue(mode));
    V_GUARD_END("DoSendSyncModeChangeMessage")
}

// Picks one of three scopes: Alt nudges the track, otherwise a selection nudges the selected
// steps, otherwise the pattern moves. Alt wins even when steps are selected.
void EditorPatternEditorGlobalPanel::DoSendNudge(bool forward, bool alt)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    const int engine = m_pDelegate->GetCurrentEngineIndex();
    const int pattern = m_pDelegate->GetCurrentPatternOfCurrentEngineIndex();
    bool selected = false;
    // Looks through this slot in the engines until one has selected steps, so a selection in
    // another engine's row counts too. Engines without a pattern are skipped.
    for (int e = 0; e < Clipboard::kNumberOfEngines && !selected; ++e) {
        const StepPattern* p = m_pDelegate->GetPatternOfEngine(pattern, e);
        selected = p != nullptr && p->AreStepsSelectedInTheEditor();
    }
    const char* description = "Nudged pattern";
    MessageType::EMessageType type = forward ? MessageType::e_nudgePatternForward : MessageType::e_nudgePatternBackwards;
    if (alt) {
        description = "Nudged selected track";
        type = forward ? MessageType::e_nudgeTrackForward : MessageType::e_nudgeTrackBackwards;
    } else if (selected) {
        description = "Nudged selected steps";
        type = forward ? MessageType::e_nudgeSelectedForward : MessageType::e_nudgeSelectedBackwards;
    }
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator())
        undo->CreateSinglePatternUndo(VString(description), engine, pattern, false);
    if (MessagePort* port = m_pDelegate->GetMessagePort())
        port->PostMessageToSynth(type, engine, -1, -1, pattern, -1, -1, SValue(0), SValue(0), SValue(0));
    V_GUARD_END("DoSendNudge")
}

void EditorPatternEditorGlobalPanel::DoShowInsertMenu()
{
    V_GUARD_BEGIN
    VCtrl::CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(this);
    if (menu == nullptr)
        return;
    // Holds a reference until this method returns, so the menu can't be destroyed while it is
    // filled and shown.
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    menu->SetIsAttatchedMenu();
    // Has to come before the loop, which fetches the images.
    InsertablePatterns::GenerateImages();
    const int count = InsertablePatterns::GetNumberOfInsertablePatterns();
    for (int i = 0; i < count; ++i) {
        // A missing image still gets its row. The index travels in the item's own command, so it
        // doesn't depend on the row's position.
        VObjectRef<VImage>* image = InsertablePatterns::GetImageAtIndex(static_cast<unsigned>(i));
        menu->AddItem(image != nullptr ? image->Get() : nullptr, "",
                      CmdEvent(kInsertTemplateCommand, SValue(i), this), true);
    }
    menu->SetIsAttatchedMenu();
    SPoint at(0, 0);
    if (m_pInsertButton != nullptr) {
        // Opens the menu at the button's lower left corner: a button at (100, 40) with height 20
        // gives (100, 60). Without a button it opens at (0, 0).
        const SRect& button = m_pInsertButton->GetRect();
        at = SPoint(button.m_origin.m_x, button.m_origin.m_y + button.m_size.m_height);
    }
    menu->Appear(at, 0, this, PatternSelectors::kMenuZOrder, 0);
    V_GUARD_END("DoShowInsertMenu")
}

// Builds the counterpart of an undo step by reading the value the pattern has now, so it must run
// before the undo is applied. If a step holds mode 1 and the pattern has 3, the redo gets 3. The
// result is empty when the delegate, manager, message or pattern is missing.
VObjectRef<UndoObject> EditorPatternEditorGlobalPanel::GetRedoObject(const UndoObject& step)
{
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const Message* message = step.m_message.Get();
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (message == nullptr || manager == nullptr)
        return redo;
    const StepPattern* pattern = m_pDelegate->GetPatternOfEngine(message->GetPatternIndex(), message->GetEngineIndex());
    if (pattern == nullptr)
        return redo;
    SValue value;
    // Declared outside the switch so that the string outlives its case and is still there when
    // GetUndoObject takes the value.
    VObjectRef<FixedString> name;
    switch (message->GetMessageType()) {
    case MessageType::e_setPatternStepLength:
        value = SValue(pattern->GetResolution());
        break;
    case MessageType::e_setPatternName:
        name = VObjectRef<FixedString>(new FixedString(pattern->GetNameOfPattern()), true);
        value = SValue(name.Get());
        break;
    case MessageType::e_setPatternSyncMode:
        value = SValue(pattern->GetSyncMode());
        break;
    case MessageType::e_setPatternMonoMode:
        value = SValue(pattern->IsMonoModeActive());
        break;
    // Other message types go on with the default value, so the manager is still asked for a redo
    // step.
    default:
        break;
    }
    manager->GetUndoObject(redo, this, step, value, SValue(0), SValue(0));
    V_GUARD_END("GetRedoObject")
    return redo;
}
