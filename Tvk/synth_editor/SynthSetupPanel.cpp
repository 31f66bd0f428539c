/*
 * Ties eight skin controls to the settings of one engine, using the control id as the common key:
 * it indexes the name, class and undo text tables and selects the message type. An edit enters
 * through ControlEvent, which has DoSetupUndo read the old value from the engine before SendChange
 * sends the new one. Changes come back through HandleMessage, which has UpdateChannel redraw the
 * controls from the engine. SettingOf puts a setting in message form for both undo and redo, so
 * the two agree on layout. Until a delegate is set, the controls show only their defaults and
 * edits are ignored.
 */
#include "synth_editor/SynthSetupPanel.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "editor/EditorUtility.h"
#include "effects/UndoObject.h"
#include "model/AudioOutputObject.h"
#include "model/Defines.h"
#include "model/Engine.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlValueBox.h"
#include "VCtrl/ToolTipProviders.h"

#include "VFoundation/VMethodGuard.h"

V_DEFINE_CLASS_NAMED(SynthSetupPanel, VCtrl::CtrlPanel, "SynthSetupPanel")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(SynthSetupPanel)

namespace {

// Entries follow the order of EControl, because the index is also the id given to the control when
// it is connected. A new control needs an entry at the same position here, in kDescriptions and in
// the class list in LoadSkin.
const char* const kControlNames[SynthSetupPanel::kNumberOfControls] = {
    "Choke", "Link", "Output", "ChokeSelf", "Retrigger0", "Retrigger1", "EngineNumBox", "EngineDenomBox"};

// The placeholder takes the engine index plus one, so a choke edit on engine 0 reads "Synth 1
// choke group".
const char* const kDescriptions[SynthSetupPanel::kNumberOfControls] = {
    "Synth %d choke group",      "Synth %d link group",      "Synth %d output",
    "Synth %d self choke",       "Synth %d LFO 1 retrigger", "Synth %d LFO 2 retrigger",
    "Synth %d tempo numerator",  "Synth %d tempo denominator"};

// An item's position is the group number that is sent: "B" stands at position 2 and selects group
// 2, while "---" is group 0. Reordering the items would change the meaning of stored groups.
const char* const kChokeItems[] = {"---", "A", "B", "C"};
const char* const kLinkItems[] = {"---", "1", "2", "3"};
constexpr int kPopupLines = 5000;

void FillCombo(VCtrl::CtrlComboBox* combo, const char* const* items, int count)
{
    if (combo == nullptr)
        return;
    // Clearing first keeps a second LoadSkin from appending the items again.
    combo->RemoveAllItems();
    for (int i = 0; i < count; ++i)
        combo->AddItem(items[i], nullptr, SColour(0, 0, 0, 255));
    combo->SetCurrentSelection(0);
    combo->SetNumLines(kPopupLines);
}

// Both halves of the ratio share the range from 1 to kEngineMaxTempoModifier in whole numbers.
// Starting at 1 keeps zero from being offered as a denominator.
void SetUpTempoBox(VCtrl::CtrlValueBox* box)
{
    if (box == nullptr)
        return;
    box->SetToolTipProvider(&VCtrl::ToolTipNameProvider::ms_defaultProvider);
    box->SetMinMax(1.0, static_cast<double>(Defines::kEngineMaxTempoModifier));
    box->SetIntMode();
    box->SetValue(1);
    box->SetText("1");
    box->UpdateDisplay();
    box->Invalidate();
}

void ShowItem(VCtrl::CtrlComboBox* combo, int item)
{
    if (combo == nullptr)
        return;
    combo->SetCurrentSelection(item);
    combo->Invalidate();
}

void ShowFlag(VCtrl::CtrlButton* button, bool on)
{
    if (button == nullptr)
        return;
    // The panel listens to its own buttons, so a notification here would come back through
    // ControlEvent and be sent to the synth as if the user had clicked.
    button->SetValueAndDontSendNotification(on);
    button->Invalidate();
}

void ShowNumber(VCtrl::CtrlValueBox* box, unsigned value)
{
    if (box == nullptr)
        return;
    box->SetValue(static_cast<int>(value));
    box->Invalidate();
}

} // namespace

// A derived class passes its own VClass; null selects this one. The skin is loaded here, before a
// delegate exists, so engine values first appear in SetDelegate.
SynthSetupPanel::SynthSetupPanel(VClass* pClass) : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    LoadSkin();
    V_GUARD_END("SynthSetupPanel")
}

SynthSetupPanel::~SynthSetupPanel() {}

void SynthSetupPanel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, false, false);
    // Connect writes through a base class pointer, so the results are gathered here and cast
    // afterwards. Each cast must match the class at the same index in the list below. An entry
    // that is not filled stays null, which the helpers above accept.
    VCtrl::Ctrl* found[kNumberOfControls] = {};
    VClass* classes[kNumberOfControls] = {
        VCtrl::CtrlComboBox::TheClass(), VCtrl::CtrlComboBox::TheClass(), VCtrl::CtrlComboBox::TheClass(),
        VCtrl::CtrlButton::TheClass(),   VCtrl::CtrlButton::TheClass(),   VCtrl::CtrlButton::TheClass(),
        VCtrl::CtrlValueBox::TheClass(), VCtrl::CtrlValueBox::TheClass()};
    for (int i = 0; i < kNumberOfControls; ++i)
        VCtrl::Ctrl::Connect(&found[i], this, kControlNames[i], i, classes[i], this);
    m_choke = static_cast<VCtrl::CtrlComboBox*>(found[e_choke]);
    m_link = static_cast<VCtrl::CtrlComboBox*>(found[e_link]);
    m_output = static_cast<VCtrl::CtrlComboBox*>(found[e_output]);
    m_chokeSelf = static_cast<VCtrl::CtrlButton*>(found[e_chokeSelf]);
    m_retrigger[0] = static_cast<VCtrl::CtrlButton*>(found[e_retrigger0]);
    m_retrigger[1] = static_cast<VCtrl::CtrlButton*>(found[e_retrigger1]);
    m_tempoNumerator = static_cast<VCtrl::CtrlValueBox*>(found[e_tempoNumerator]);
    m_tempoDenominator = static_cast<VCtrl::CtrlValueBox*>(found[e_tempoDenominator]);

    FillCombo(m_choke, kChokeItems, 4);
    FillCombo(m_link, kLinkItems, 4);
    if (m_output != nullptr) {
        const char* outputs[AudioOutputs::kNumberOfOutputLocations - 1];
        // Location 0 gets no item, so item n stands for location n + 1. The indexing relies on
        // e_master being 1: a lower value would write before the array, a higher one would leave
        // its first entries unset.
        for (int location = AudioOutputs::e_master; location < AudioOutputs::kNumberOfOutputLocations; ++location)
            outputs[location - 1] = AudioOutputs::GetNameOfOutputLocation(location);
        FillCombo(m_output, outputs, AudioOutputs::kNumberOfOutputLocations - 1);
        m_output->m_bShortenTitle = true;
    }
    SetUpTempoBox(m_tempoNumerator);
    SetUpTempoBox(m_tempoDenominator);
    V_GUARD_END("LoadSkin")
}

void SynthSetupPanel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    if (!SetDelegateAndListen(delegate, this))
        return;
    // Shows the engine's settings at once instead of waiting for the next mixer message.
    UpdateChannel();
    V_GUARD_END("SetDelegate")
}

// Looks the engine up on every call, so a change of the current drum cannot leave an old pointer
// behind. The result is null without a delegate, and callers check for that.
Engine* SynthSetupPanel::CurrentEngine() const
{
    return m_pDelegate != nullptr ? m_pDelegate->GetEngineUI(m_pDelegate->GetCurrentEngineIndex()) : nullptr;
}

void SynthSetupPanel::UpdateChannel()
{
    V_GUARD_BEGIN
    const Engine* engine = CurrentEngine();
    if (engine == nullptr)
        return;
    ShowItem(m_choke, engine->GetChokeGroup());
    ShowItem(m_link, engine->GetLinkGroup());
    const int location = engine->GetOutputLocation();
    // Undoes the shift of the output list: location 3 shows item 2. Location 0 has no item of its
    // own and falls back to the first.
    ShowItem(m_output, location > 0 ? location - 1 : 0);
    ShowFlag(m_chokeSelf, engine->CutsSelf());
    ShowFlag(m_retrigger[0], engine->RetriggersLFO(0));
    ShowFlag(m_retrigger[1], engine->RetriggersLFO(1));
    ShowNumber(m_tempoNumerator, engine->GetTempoNumerator());
    ShowNumber(m_tempoDenominator, engine->GetTempoDenominator());
    EditorUtility::UpdateToolTipIfChildOf(this);
    V_GUARD_END("UpdateChannel")
}

void SynthSetupPanel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || m_pDelegate == nullptr)
        return;
    if (message->GetMessageType() == MessageType::e_updateEngineMixer &&
        message->GetEngineIndex() == m_pDelegate->GetCurrentEngineIndex())
        UpdateChannel();
    V_GUARD_END("HandleMessage")
}

// On false, type and value0 keep what the caller put in them; value1 is cleared in either case,
// and only the retrigger settings fill it.
bool SynthSetupPanel::SettingOf(int control, const Engine& engine, MessageType::EMessageType& type, SValue& value0,
                                SValue& value1)
{
    value1 = SValue();
    switch (control) {
    case e_choke:
        type = MessageType::e_setEngineChokeGroup;
        value0 = SValue(engine.GetChokeGroup());
        return true;
    case e_link:
        type = MessageType::e_setEngineLinkGroup;
        value0 = SValue(engine.GetLinkGroup());
        return true;
    case e_output:
        type = MessageType::e_setEngineOutput;
        value0 = SValue(engine.GetOutputLocation());
        return true;
    case e_chokeSelf:
        type = MessageType::e_setEngineChokeSelf;
        value0 = SValue(engine.CutsSelf());
        return true;
    case e_retrigger0:
    case e_retrigger1: {
        // The LFO number travels in value1, 5 - 4 = 1 for the second button. GetRedoObject reads
        // it back to tell the two buttons apart, as they share one message type.
        const int lfo = control - e_retrigger0;
        type = MessageType::e_setEngineLFOTrigger;
        value0 = SValue(engine.RetriggersLFO(static_cast<unsigned>(lfo)));
        value1 = SValue(lfo);
        return true;
    }
    case e_tempoNumerator:
        type = MessageType::e_setEngineTempoNum;
        value0 = SValue(static_cast<int>(engine.GetTempoNumerator()));
        return true;
    case e_tempoDenominator:
        type = MessageType::e_setEngineTempoDenom;
        value0 = SValue(static_cast<int>(engine.GetTempoDenominator()));
        return true;
    default:
        return false;
    }
}

// Must run before the change is sent, because the step takes its value from the engine as it
// stands. If the choke group goes from 1 to 2, the step carries 1.
void SynthSetupPanel::DoSetupUndo(VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    if (control == nullptr || m_pDelegate == nullptr)
        return;
    const int id = control->GetID();
    const Engine* engine = CurrentEngine();
    IUndoManager* manager = m_pDelegate->GetUndoManager();
    if (id < 0 || id >= kNumberOfControls || engine == nullptr || manager == nullptr)
        return;
    MessageType::EMessageType type = MessageType::e_setEngineChokeGroup;
    SValue value0;
    SValue value1;
    if (!SettingOf(id, *engine, type, value0, value1))
        return;
    const int current = m_pDelegate->GetCurrentEngineIndex();
    VString description;
    description.Format(kDescriptions[id], current + 1);
    VObjectRef<UndoObject> step;
    manager->GetUndoObject(step, this, description, type, current, -1, -1, value0, value1, SValue());
    // A step without a message would have nothing to send on undo, so it is not added.
    if (step.Get() != nullptr && step->m_message.Get() != nullptr)
        manager->AddUndoObject(step.Get());
    V_GUARD_END("DoSetupUndo")
}

// Uses the control and the delegate unchecked; ControlEvent has tested both before calling.
void SynthSetupPanel::SendChange(VCtrl::Ctrl* control)
{
    MessagePort* port = m_pDelegate->GetMessagePort();
    const int engine = m_pDelegate->GetCurrentEngineIndex();
    const auto post = [&](MessageType::EMessageType type, const SValue& value0, const SValue& value1) {
        if (port != nullptr)
            port->PostMessageToSynth(type, engine, -1, -1, -1, -1, -1, value0, value1);
    };
    switch (control->GetID()) {
    case e_choke:
        post(MessageType::e_setEngineChokeGroup, SValue(control->IntValue()), SValue());
        break;
    case e_link:
        post(MessageType::e_setEngineLinkGroup, SValue(control->IntValue()), SValue());
        break;
    case e_output:
        // The reverse of the shift in UpdateChannel: item 2 is sent as location 3.
        post(MessageType::e_setEngineOutput, SValue(control->IntValue() + 1), SValue());
        break;
    case e_chokeSelf:
        post(MessageType::e_setEngineChokeSelf, SValue(control->BoolValue()), SValue());
        break;
    case e_retrigger0:
    case e_retrigger1:
        // State first, LFO number second, the same layout as in SettingOf, so an edit and its undo
        // message can be read alike.
        post(MessageType::e_setEngineLFOTrigger, SValue(control->BoolValue()), SValue(control->GetID() - e_retrigger0));
        break;
    case e_tempoNumerator:
        // Both tempo values go through the delegate instead of the port, so the null port test
        // above does not apply to them.
        m_pDelegate->SendMessageToSynth(MessageType::e_setEngineTempoNum, engine, -1, -1, -1, -1, -1,
                                        SValue(control->IntValue()), SValue(0), SValue(0));
        break;
    case e_tempoDenominator:
        m_pDelegate->SendMessageToSynth(MessageType::e_setEngineTempoDenom, engine, -1, -1, -1, -1, -1,
                                        SValue(control->IntValue()), SValue(0), SValue(0));
        break;
    default:
        break;
    }
}

void SynthSetupPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || !IsEnabled() || m_pDelegate == nullptr)
        return;
    VCtrl::Ctrl* control = event->GetSource();
    const int id = control->GetID();
    switch (event->GetEventID()) {
    // The step is taken on the press and not on each value change, so dragging a tempo box through
    // many values leaves a single step.
    case VCtrl::CtrlEvent::kMouseLBD:
        DoSetupUndo(control);
        break;
    case VCtrl::CtrlEvent::kCtrlValCh:
        if (id < 0 || id >= kNumberOfControls)
            break;
        // Combo boxes report no press: their step is taken here, before the change goes.
        if (id == e_choke || id == e_link || id == e_output)
            DoSetupUndo(control);
        SendChange(control);
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

// Builds the counterpart of an undo step from the value the engine holds now, so it has to be
// called before the step's message takes effect. If a step restores choke group 1 while the engine
// has 2, the redo carries 2. An unknown message type or a missing engine gives an empty reference.
VObjectRef<UndoObject> SynthSetupPanel::GetRedoObject(const UndoObject& step)
{
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const Message* message = step.m_message.Get();
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (message == nullptr || manager == nullptr)
        return redo;
    // Takes the engine from the step, not the current one, as the user may have selected another
    // drum since the edit.
    const Engine* engine = m_pDelegate->GetEngineUI(message->GetEngineIndex());
    if (engine == nullptr)
        return redo;
    int control = -1;
    switch (message->GetMessageType()) {
    case MessageType::e_setEngineChokeGroup: control = e_choke; break;
    case MessageType::e_setEngineLinkGroup: control = e_link; break;
    case MessageType::e_setEngineOutput: control = e_output; break;
    case MessageType::e_setEngineChokeSelf: control = e_chokeSelf; break;
    case MessageType::e_setEngineTempoNum: control = e_tempoNumerator; break;
    case MessageType::e_setEngineTempoDenom: control = e_tempoDenominator; break;
    case MessageType::e_setEngineLFOTrigger:
        control = message->GetValue1().ValueAsInt() == 1 ? e_retrigger1 : e_retrigger0;
        break;
    default:
        return redo;
    }
    MessageType::EMessageType type = MessageType::e_setEngineChokeGroup;
    SValue value0;
    SValue value1;
    // The result needs no check: each case that reaches this point has set a control id that
    // SettingOf knows.
    SettingOf(control, *engine, type, value0, value1);
    manager->GetUndoObject(redo, this, step.m_description, type, message->GetEngineIndex(), -1, -1, value0, value1,
                           SValue());
    // Drops a redo that got no message, so the caller sees the same empty reference as in the
    // early returns.
    if (redo.Get() != nullptr && redo->m_message.Get() == nullptr)
        redo = VObjectRef<UndoObject>();
    V_GUARD_END("GetRedoObject")
    return redo;
}
