/*
 * Drives the mixer strip of one synth engine: gain, pan, mute, solo, an audition button, two
 * meters and a text field for typed values. Control events leave as messages to the synth, and
 * messages from the synth bring the engine's values back through UpdateChannel, which sets the
 * controls without sending again. A table links control ids to message types and serves both undo
 * and learning. An undo step has to be taken before the new value is sent, because it reads the
 * engine's present value. Until a delegate is set, events and timer ticks do nothing.
 */
#include "editor/EditorEngineMixerChannel.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "editor/Binding.h"
#include "editor/EditorToolTipProviders.h"
#include "editor/EditorUtility.h"
#include "editor/FieldEditor.h"
#include "editor/LevelMeters.h"
#include "editor/Options.h"
#include "effects/Convertor.h"
#include "effects/ParameterConvertor.h"
#include "effects/UndoObject.h"
#include "model/Engine.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/ToolTipProviders.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cstdio>

V_DEFINE_CLASS(EditorEngineMixerChannel, VCtrl::CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorEngineMixerChannel)

namespace {

// What each learnable or undoable control edits.
struct MixTarget
{
    int id;
    MessageType::EMessageType type;
    const char* undoText;
    const char* bindingName;
    Binding::EBindingType bindingType;
};
// A control without a row here, such as the audition button or a meter, gets no undo step and no
// named binding. A new undoable control needs a row and a case in MixValue, or its step would hold
// an empty value.
const MixTarget kMixTargets[] = {
    {EditorEngineMixerChannel::e_gain, MessageType::e_setEngineGain, "Synth %d gain", "Gain", Binding::e_continuous},
    {EditorEngineMixerChannel::e_mute, MessageType::e_muteEngine, "Synth %d mute", "Mute", Binding::e_latching},
    {EditorEngineMixerChannel::e_solo, MessageType::e_soloEngine, "Synth %d solo", "Solo", Binding::e_latching},
    {EditorEngineMixerChannel::e_pan, MessageType::e_setEnginePan, "Synth %d pan", "Pan", Binding::e_continuous},
};

const MixTarget* TargetOfId(int id)
{
    for (const MixTarget& target : kMixTargets)
        if (target.id == id)
            return &target;
    return nullptr;
}

const MixTarget* TargetOfType(MessageType::EMessageType type)
{
    for (const MixTarget& target : kMixTargets)
        if (target.type == type)
            return &target;
    return nullptr;
}

// The engine's present value for a mix message.
SValue MixValue(const Engine& engine, MessageType::EMessageType type)
{
    switch (type) {
    case MessageType::e_setEngineGain: return SValue(engine.GetGain());
    case MessageType::e_setEnginePan: return SValue(engine.GetPan());
    case MessageType::e_muteEngine: return SValue(engine.IsMuted());
    case MessageType::e_soloEngine: return SValue(engine.IsSoloed());
    default: return SValue();
    }
}

// The index counts from 0 and the text from 1: engine 0 with "Synth %d gain" gives "Synth 1 gain".
// Text beyond 63 characters is cut off.
VString EngineText(const char* format, int engine)
{
    char text[64];
    std::snprintf(text, sizeof text, format, engine + 1);
    return VString(text);
}

} // namespace

EditorEngineMixerChannel::EditorEngineMixerChannel() : CtrlPanel(nullptr, TheClass())
{
    V_GUARD_BEGIN
    VCtrl::CStaticTimer::RegisterCallback(this);
    LoadSkin();
    V_GUARD_END("EditorEngineMixerChannel")
}

// The registry holds this object as the owner of its learnables, so they are withdrawn here, while
// the derived part still exists; the base destructor then finds an empty list.
EditorEngineMixerChannel::~EditorEngineMixerChannel()
{
    m_editTarget = VObjectRef<VCtrl::Ctrl>();
    VCtrl::CStaticTimer::UnregisterCallback(this);
    WithdrawLearnables();
    EditorUtility::ReleaseSharedRightClickMenu(this);
}

// Finds the controls by their skin names and stores them in the members through one table. A
// control that is not found leaves its member null, which is why UpdateChannel tests each pointer.
void EditorEngineMixerChannel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, false, false);
    struct Slot
    {
        VCtrl::Ctrl** field;
        const char* name;
        int id;
        VClass* kind;
        VCtrl::ICtrlToolTipProvider* tip;
    };
    const Slot slots[] = {
        {&m_pGainSlider, "GainSlider", e_gain, VCtrl::Ctrl::TheClass(), &ToolTipDB15Provider::ms_defaultProvider},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pMuteButton), "MuteButton", e_mute, VCtrl::CtrlButton::TheClass(),
         &VCtrl::ToolTipBoolProvider::ms_defaultProvider},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pSoloButton), "SoloButton", e_solo, VCtrl::CtrlButton::TheClass(),
         &VCtrl::ToolTipBoolProvider::ms_defaultProvider},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pAuditionButton), "AuditionButton", e_audition,
         VCtrl::CtrlButton::TheClass(), &VCtrl::ToolTipNameProvider::ms_defaultProvider},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pLeftMeter), "VUMeterLeft", e_meterLeft,
         VCtrl::CtrlLevelStrip::TheClass(), nullptr},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pRightMeter), "VUMeterRight", e_meterRight,
         VCtrl::CtrlLevelStrip::TheClass(), nullptr},
        {&m_pPanKnob, "PanKnob", e_pan, VCtrl::Ctrl::TheClass(), &VCtrl::ToolTipPanProvider::ms_defaultProvider},
        {reinterpret_cast<VCtrl::Ctrl**>(&m_pFieldEditor), "FieldEditor", e_fieldEditor,
         VCtrl::CtrlTextBox::TheClass(), nullptr},
    };
    for (const Slot& slot : slots) {
        VCtrl::Ctrl* found = nullptr;
        VCtrl::Ctrl::Connect(&found, this, slot.name, slot.id, slot.kind, this);
        *slot.field = found;
        if (found != nullptr && slot.tip != nullptr)
            found->SetToolTipProvider(slot.tip);
    }
    if (m_pFieldEditor != nullptr) {
        m_pFieldEditor->SetVisible(false);
        m_pFieldEditor->SetUserEnableState(false);
    }
    LevelMeters::Pair(m_pLeftMeter, m_pRightMeter);
    V_GUARD_END("LoadSkin")
}

// Without a delegate the earlier handler registration is withdrawn and the controls keep their
// last values. The controls offered for learning are the ones with a row in kMixTargets.
void EditorEngineMixerChannel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    if (!SetDelegateAndListen(delegate, this))
        return;
    UpdateChannel();
    AddLearnables({m_pGainSlider, m_pMuteButton, m_pSoloButton, m_pPanKnob}, this);
    V_GUARD_END("SetDelegate")
}

void EditorEngineMixerChannel::UpdateChannel()
{
    V_GUARD_BEGIN
    const Engine* engine = m_pDelegate != nullptr ? m_pDelegate->GetEngineUI(m_engineIndex) : nullptr;
    if (engine == nullptr)
        return;
    // The setters send no event, so nothing goes back to the synth.
    if (m_pGainSlider != nullptr) {
        m_pGainSlider->SetValue(engine->GetGain());
        m_pGainSlider->Invalidate();
    }
    if (m_pMuteButton != nullptr) {
        m_pMuteButton->SetValue(engine->IsMuted());
        m_pMuteButton->Invalidate();
    }
    if (m_pSoloButton != nullptr) {
        m_pSoloButton->SetValue(engine->IsSoloed());
        m_pSoloButton->Invalidate();
    }
    if (m_pPanKnob != nullptr) {
        m_pPanKnob->SetValue(engine->GetPan());
        m_pPanKnob->Invalidate();
    }
    SetDisplayName("MIX");
    EditorUtility::UpdateToolTipIfChildOf(this);
    V_GUARD_END("UpdateChannel")
}

void EditorEngineMixerChannel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || m_pDelegate == nullptr)
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_updateSelectedEngineChanged: {
        // The index has to change before the steps below: UpdateChannel reads the engine it names,
        // and GetBindingForControl writes it into a binding's path and message. Bindings made for
        // the former engine no longer fit, hence the rebinding.
        m_engineIndex = m_pDelegate->GetCurrentEngineIndex();
        UpdateChannel();
        if (ILearningController* learning = m_pDelegate->GetLearningController()) {
            VCtrl::Ctrl* learnable[] = {m_pGainSlider, m_pMuteButton, m_pSoloButton, m_pPanKnob};
            for (VCtrl::Ctrl* control : learnable)
                if (control != nullptr)
                    learning->RebindLearnableControl(control);
        }
        break;
    }
    case MessageType::e_updateEngineMixer:
        // With index 2 shown, a message for engine 3 does nothing here; that engine's values are
        // read afresh when it is selected.
        if (message->GetEngineIndex() == m_engineIndex)
            UpdateChannel();
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

void EditorEngineMixerChannel::ATC_Tick()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || !IsHierarchyVisible())
        return;
    LevelMeters::ShowEnginePair(m_pDelegate, m_engineIndex, m_pLeftMeter, m_pRightMeter);
    V_GUARD_END("ATC_Tick")
}

void EditorEngineMixerChannel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || !IsEnabled() || m_pDelegate == nullptr)
        return;
    VCtrl::Ctrl* source = event->GetSource();
    switch (event->GetEventID()) {
    // One step is taken at the press and none at the value changes that follow, so dragging gain
    // from 0.3 through 0.5 to 0.8 leaves a single step that holds 0.3.
    case VCtrl::CtrlEvent::kMouseLBD:
        StartUndo(source);
        break;
    case VCtrl::CtrlEvent::kMouseLDC: {
        // Quick clicks on a button are ordinary presses, so they must neither reset it nor open
        // the text field.
        if (source->IsKindOfClass(VCtrl::CtrlButton::TheClass()) ||
            source->IsKindOfClass(VCtrl::CtrlButtonGroup::TheClass()))
            break;
        const VString mode = Options::ReadString(VString(OptionKeys::kOptionKeyDoubleClickMode), VString(""));
        const int command = VString("Edit") == mode ? e_editValue : e_resetControl;
        // Goes through CommandEvent, as the menu's commands do, so both ways of editing or
        // resetting share one path. The event can live on the stack because the call is direct.
        VFoundation::CmdEvent command_event(command, SValue(source), this);
        CommandEvent(&command_event);
        break;
    }
    case VCtrl::CtrlEvent::kMouseRBU:
        DoShowMenu(event->GetPoint(), source);
        break;
    case VCtrl::CtrlEvent::kCtrlValCh:
        switch (source->GetID()) {
        case e_gain: DoSendMessage(MessageType::e_setEngineGain, source->FloatValue()); break;
        case e_mute: DoSendMessage(MessageType::e_muteEngine, source->BoolValue()); break;
        case e_solo: DoSendMessage(MessageType::e_soloEngine, source->BoolValue()); break;
        case e_audition:
            // The button's value is not read, so each value change it reports posts a play message
            // for the engine shown.
            if (MessagePort* port = m_pDelegate->GetMessagePort())
                port->PostMessageToSynth(MessageType::e_playSound, m_engineIndex, -1, -1, -1, -1, -1, SValue(127),
                                         SValue(0.0f), SValue());
            break;
        case e_pan: DoSendMessage(MessageType::e_setEnginePan, source->FloatValue()); break;
        // A value change from the text field ends the edit with its text read; losing focus goes
        // through EndFieldEdit instead.
        case e_fieldEditor: StopFieldEditor(); break;
        default: break;
        }
        break;
    case VCtrl::CtrlEvent::kLostFocus:
        // Clicking away cancels the edit: nothing is sent.
        if (source->IsKindOfClass(VCtrl::CtrlTextBox::TheClass()))
            EndFieldEdit();
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

void EditorEngineMixerChannel::CommandEvent(VFoundation::CmdEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr) {
        VLog::Trace("%s, Failed because the event is NULL\n", "CommandEvent");
        return;
    }
    VCtrl::Ctrl* control = EditorUtility::CommandControl(*event);
    if (control == nullptr)
        return;
    switch (event->GetCmdID()) {
    case e_editValue:
        if (m_pFieldEditor != nullptr)
            StartFieldEditor(control);
        break;
    case e_resetControl:
        // The step must come before the send, since it stores the value the engine has now.
        StartUndo(control);
        // The control itself is not moved here; it shows the new value at the next UpdateChannel.
        // For pan, 0.5 is the middle of the 0 to 1 range that the bindings use.
        if (control == m_pGainSlider)
            DoSendMessage(MessageType::e_setEngineGain, Convertor::kConvertorGainBase);
        else if (control == m_pPanKnob)
            DoSendMessage(MessageType::e_setEnginePan, 0.5f);
        break;
    default:
        break;
    }
    V_GUARD_END("CommandEvent")
}

void EditorEngineMixerChannel::DoShowMenu(const SPoint&, VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    if (control == nullptr || (control != m_pPanKnob && control != m_pGainSlider))
        return;
    VCtrl::CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(this);
    if (menu == nullptr)
        return;
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    EditorUtility::ShowValueMenu(*menu, *this, *control, this, e_editValue, e_resetControl);
    V_GUARD_END("DoShowMenu")
}

void EditorEngineMixerChannel::StartFieldEditor(VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    FieldEditor::Start(*this, m_pFieldEditor, m_editTarget, control, GetFieldEditorTextForControl(control));
    V_GUARD_END("StartFieldEditor")
}

// Drops the edit and hides the field. No send callback is passed, so the typed text does not reach
// the synth.
void EditorEngineMixerChannel::EndFieldEdit()
{
    FieldEditor::Abandon(*this, m_pFieldEditor, m_editTarget, FieldEditor::Closing::kHide);
}

// Ends an edit with the typed value. FieldEditor::Stop gets the parts that are particular to this
// panel: reading the text, taking the undo step and sending the result for gain or pan.
void EditorEngineMixerChannel::StopFieldEditor()
{
    V_GUARD_BEGIN
    FieldEditor::Stop(
        *this, m_pFieldEditor, m_editTarget,
        [this](const VString& text, const VCtrl::Ctrl* control) {
            // The cast changes nothing: the reader just compares the pointer and does not touch
            // the control.
            return GetValueForFieldEditorText(text, const_cast<VCtrl::Ctrl*>(control));
        },
        [this](VCtrl::Ctrl* control, const VCtrl::CtrlEvent*) { StartUndo(control); },
        [this](VCtrl::Ctrl* control, float value) {
            if (control == m_pGainSlider)
                DoSendMessage(MessageType::e_setEngineGain, value);
            else if (control == m_pPanKnob)
                DoSendMessage(MessageType::e_setEnginePan, value);
        },
        FieldEditor::Reading::kAsRead, FieldEditor::Closing::kHide);
    V_GUARD_END("StopFieldEditor")
}

// Uses the same providers as the tool tips, so the field opens with the text the tip shows. Other
// controls, and null, give an empty text.
VString EditorEngineMixerChannel::GetFieldEditorTextForControl(VCtrl::Ctrl* control)
{
    VString text;
    V_GUARD_BEGIN
    if (control == nullptr)
        return text;
    if (control == m_pGainSlider)
        ToolTipDB15Provider::GetToolTipText(VString(""), control->FloatValue(), text);
    else if (control == m_pPanKnob)
        VCtrl::ToolTipPanProvider::GetToolTipText(VString(""), control->FloatValue(), text);
    V_GUARD_END("GetFieldEditorTextForControl")
    return text;
}

float EditorEngineMixerChannel::GetValueForFieldEditorText(const VString& text, VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    if (control == nullptr || (control != m_pGainSlider && control != m_pPanKnob))
        return 0.0f;
    const VString typed(EditorUtility::LowerCaseWithoutSpaces(text).c_str());
    return control == m_pGainSlider ? ParameterConvertor::ConvertDB15(typed) : ParameterConvertor::ConvertPan(typed);
    V_GUARD_END("GetValueForFieldEditorText")
}

// The argument's type picks the overload, so mute and solo travel as a bool, gain and pan as a
// float. The engine is the one index set; the others are -1.
void EditorEngineMixerChannel::DoSendMessage(MessageType::EMessageType type, bool value)
{
    V_GUARD_BEGIN
    if (m_pDelegate != nullptr)
        m_pDelegate->SendMessageToSynth(type, m_engineIndex, -1, -1, -1, -1, -1, SValue(value), SValue(0), SValue(0));
    V_GUARD_END("DoSendMessage")
}

void EditorEngineMixerChannel::DoSendMessage(MessageType::EMessageType type, float value)
{
    V_GUARD_BEGIN
    if (m_pDelegate != nullptr)
        m_pDelegate->SendMessageToSynth(type, m_engineIndex, -1, -1, -1, -1, -1, SValue(value), SValue(0), SValue(0));
    V_GUARD_END("DoSendMessage")
}

// Builds a step that holds the engine's present value, but does not add it to the manager; that is
// the caller's part. The engine is a parameter because a redo may concern one that is not shown.
// Without a manager or an engine the returned reference is empty, which callers must expect.
VObjectRef<UndoObject> EditorEngineMixerChannel::DoSetupUndo(MessageType::EMessageType type, int engine,
                                                             const VString* description)
{
    VObjectRef<UndoObject> step;
    const MixTarget* target = TargetOfType(type);
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    const Engine* model = m_pDelegate != nullptr ? m_pDelegate->GetEngineUI(engine) : nullptr;
    if (manager == nullptr || model == nullptr)
        return step;
    // A redo keeps the description of the step it reverses; a new step gets its own, so pan on
    // engine 1 reads "Synth 2 pan".
    const VString text = description != nullptr ? *description
                                                : (target != nullptr ? EngineText(target->undoText, engine) : VString());
    manager->GetUndoObject(step, this, text, type, engine, -1, -1, MixValue(*model, type), SValue(0), SValue(0));
    return step;
}

void EditorEngineMixerChannel::StartUndo(VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    const MixTarget* target = control != nullptr ? TargetOfId(control->GetID()) : nullptr;
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (target == nullptr || manager == nullptr)
        return;
    VObjectRef<UndoObject> step = DoSetupUndo(target->type, m_engineIndex, nullptr);
    if (step.Get() != nullptr)
        manager->AddUndoObject(step.Get());
    V_GUARD_END("StartUndo")
}

// Builds the opposite of a step that is being undone: if gain went from 0.3 to 0.8, the step holds
// 0.3 and the redo made here holds 0.8. The engine comes from the step's message, not from
// m_engineIndex.
VObjectRef<UndoObject> EditorEngineMixerChannel::GetRedoObject(const UndoObject& step)
{
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const Message* message = step.m_message.Get();
    if (message == nullptr)
        return redo;
    // The value that holds now, read as the step is undone.
    redo = DoSetupUndo(message->GetMessageType(), message->GetEngineIndex(), &step.m_description);
    V_GUARD_END("GetRedoObject")
    return redo;
}

// Describes how a learned controller drives a control of the engine shown. A control without a row
// in kMixTargets, or null, still gets a binding, but with no name or message type set.
void EditorEngineMixerChannel::GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding)
{
    V_GUARD_BEGIN
    binding = VObjectRef<Binding>(Binding::New(), true);
    // Index 2 gives the path "Synth 3", so the same control has another path on each engine.
    binding->SetPath(EngineText("Synth %d", m_engineIndex).Buffer());
    binding->SetMin(0.0f);
    binding->SetMax(1.0f);
    binding->SetType(Binding::e_continuous);
    binding->SetMessageStuffer(&Binding::StuffToValue0);
    binding->SetMessagePopper(&Binding::GetValueFromValue0);
    binding->SetEnterTargetMode(true);
    VObjectRef<Message> prototype(Message::New(), true);
    prototype->SetEngineIndex(m_engineIndex);
    binding->SetMessagePrototype(prototype.Get());
    const MixTarget* target = control != nullptr ? TargetOfId(control->GetID()) : nullptr;
    if (target == nullptr)
        return;
    prototype->SetMessageType(target->type);
    binding->SetName(target->bindingName);
    // Replaces the continuous type set above where the row says otherwise, as for mute and solo.
    binding->SetType(target->bindingType);
    V_GUARD_END("GetBindingForControl")
}
