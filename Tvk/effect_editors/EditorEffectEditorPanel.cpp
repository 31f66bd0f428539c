/*
 * Ties the controls of one effect slot's editor to that effect's parameters, with a control's ID
 * serving as its parameter index throughout. LoadSkin makes that link and has to come before
 * SetDelegate, which registers the connected controls for learning. User input arrives in
 * ControlEvent and CommandEvent, which record undo steps from the effect's present value and send
 * messages to the synth instead of writing to the effect. UpdateToMatchEffect carries values back
 * to the controls, and ATC_Tick moves the modulation markers. The selected modulation source is
 * shared state: it decides which depth the knobs show, send, undo and bind.
 */
#include "effect_editors/EditorEffectEditorPanel.h"

#include "effect_editors/EffectDepthToolTip.h"
#include "editor/FieldEditor.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/Binding.h"
#include "editor/EditorUtility.h"
#include "editor/Options.h"
#include "editor/SmartKnob.h"
#include "model/Engine.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/ToolTipProviders.h"

#include "VDSP/VDSPNodeAdaptor.h"
#include "VDSP/VDSPPort.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VCLocale.h"
#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

V_DEFINE_CLASS_NAMED(EditorEffectEditorPanel, VCtrl::CtrlPanel, "EditorEffectEditorPanel")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorEffectEditorPanel)

namespace {

// Stride for packing a parameter and a modulation source into one message value: parameter *
// stride + source. With a stride of 10, parameter 3 and source 2 would give 32; dividing gives
// back 3 and the remainder 2. Senders, undo, redo and bindings have to use the same stride.
constexpr int kSourcesPerParameter = ModulationSources::kNumberOfModulationValues;
const char* const kModulationTarget = "FX parameter";

// Gives null for a null control as well as for one of another class, so loops over m_controls can
// pass empty entries straight in.
SmartKnob* AsSmartKnob(VCtrl::Ctrl* control)
{
    return control != nullptr && control->IsKindOfClass(SmartKnob::TheClass()) ? static_cast<SmartKnob*>(control) : nullptr;
}

bool IsA(const VCtrl::Ctrl* control, VClass* pClass)
{
    return control != nullptr && control->IsKindOfClass(pClass);
}

// Walks the whole tree below the panel, so labels nested in sub-panels are disabled too, not just
// direct children.
void DisableLabelsBelow(VCtrl::Ctrl& panel)
{
    for (int i = 0; i < panel.ChildCtrlCount(); ++i) {
        VCtrl::Ctrl* child = panel.GetChildAtIndex(i);
        if (child == nullptr)
            continue;
        if (child->IsKindOfClass(VCtrl::CtrlLabel::TheClass()))
            child->SetEnabled(false);
        DisableLabelsBelow(*child);
    }
}

} // namespace

// A derived editor passes its own class; without one the panel registers as this class.
EditorEffectEditorPanel::EditorEffectEditorPanel(VClass* pClass)
    : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    // From here on ticks can arrive, even before a skin or a delegate is set, which is why
    // ATC_Tick checks for both a delegate and an effect.
    VCtrl::CStaticTimer::RegisterCallback(this);
}

EditorEffectEditorPanel::~EditorEffectEditorPanel()
{
    // Before the controls go: a pass must not reach a half-destroyed panel.
    VCtrl::CStaticTimer::UnregisterCallback(this);
    try {
        // Needs the control pointers and the delegate, so it runs while both are still in place.
        RemoveBoundControls();
    } catch (...) {
        // Logged by the guard; a destructor lets nothing out.
    }
    // Lets go of the control whose value was being typed, so the reference does not outlast the
    // editing.
    m_fieldEditorCtrl = VObjectRef<VCtrl::Ctrl>();
    // ShowValueMenu took the shared menu with a listener; giving it up here keeps the menu from
    // calling a panel that is gone.
    EditorUtility::ReleaseSharedRightClickMenu(this);
}

// LoadSkin stores the count it was given unchecked. Loops over m_controls use this limited count
// so that a larger number cannot run past the effect's parameters.
unsigned int EditorEffectEditorPanel::ConnectedCount() const
{
    return std::min<unsigned int>(m_numControls, Effect::kNumberOfParameters);
}

void EditorEffectEditorPanel::LoadSkin(const char* fileName, unsigned int parameterCount, Effect::EEffectType type)
{
    V_GUARD_BEGIN
    m_numControls = parameterCount;
    // GetEditedEffect compares the slot's effect with this type, so until it is set no value is
    // sent or shown for the right effect.
    m_effectType = type;
    EditorUtility::LoadPanelSkin(*this, kSkinSection, fileName, false, false);
    for (unsigned int i = 0; i < ConnectedCount(); ++i) {
        // Skin names count from 1 and IDs from 0: "Control1" gets ID 0 and edits parameter 0.
        const std::string name = "Control" + std::to_string(i + 1);
        VCtrl::Ctrl* found = nullptr;
        VCtrl::Ctrl::Connect(&found, this, name.c_str(), static_cast<int>(i), VCtrl::Ctrl::TheClass(), this);
        // A control the skin lacks stays null here; the other loops skip such entries, so a skin
        // may leave gaps.
        m_controls[i] = found;
        // Combo boxes keep the value and name they came with and get no tip from this panel;
        // GetToolTipText skips them as well.
        if (found == nullptr || found->IsKindOfClass(VCtrl::CtrlComboBox::TheClass()))
            continue;
        found->SetValue(0.0f);
        found->SetDisplayName(Effect::GetParameterNameForEffect(type, i).Buffer());
        found->SetToolTipProvider(this);
    }
    VCtrl::Ctrl* field = nullptr;
    VCtrl::Ctrl::Connect(&field, this, "FieldEditor", kFieldEditorID, VCtrl::CtrlTextBox::TheClass(), this);
    m_fieldEditor = static_cast<VCtrl::CtrlTextBox*>(field);
    // The text box is optional in a skin. It stays hidden and disabled until a value is edited,
    // and without it the edit command does nothing.
    if (m_fieldEditor != nullptr) {
        m_fieldEditor->SetVisible(false);
        m_fieldEditor->SetEnabled(false);
    }
    DisableLabelsBelow(*this);
    V_GUARD_END("LoadSkin")
}

// The slot counts from 0. For an engine slot, an engine of -2 stands for whichever drum is
// current, as GetActualEngineIndex resolves it.
void EditorEffectEditorPanel::SetIdentity(EGUIEffectType guiType, int engine, unsigned int slot)
{
    m_guiEffectType = guiType;
    m_engineIndex = engine;
    m_slotIndex = slot;
}

// Returns whatever effect the slot holds now, of any type, or null without a delegate. Code that
// reads or changes this editor's parameters goes through GetEditedEffect instead.
Effect* EditorEffectEditorPanel::GetEffect() const
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return nullptr;
    return m_pDelegate->GetEffectForIndicies(m_engineIndex, -1, -1, static_cast<int>(m_slotIndex));
    V_GUARD_END("GetEffect")
}

Effect* EditorEffectEditorPanel::GetEditedEffect() const
{
    // An emptied slot, or one that took another type, is not this editor's:
    // values sent there would land in another effect's parameters.
    Effect* effect = GetEffect();
    return effect != nullptr && effect->GetEffectType() == m_effectType ? effect : nullptr;
}

// Turns the -2 of an engine slot into the current drum's index: with drum 4 current, -2 gives 4. A
// master slot's index, or a fixed engine, comes back unchanged. Without a delegate even -2 is
// returned as it is.
int EditorEffectEditorPanel::GetActualEngineIndex() const
{
    V_GUARD_BEGIN
    if (m_guiEffectType == e_engineSlot && m_engineIndex == -2 && m_pDelegate != nullptr)
        return m_pDelegate->GetCurrentEngineIndex();
    return m_engineIndex;
    V_GUARD_END("GetActualEngineIndex")
}

// Engine and slot are shown counting from 1: for engine 2, slot 0 and a type called T this gives
// "Synth 3 | T | FX 1" with bars and "Synth 3 T FX 1" without. Both forms end in a line break, so
// text added by a caller starts on a new line.
VString EditorEffectEditorPanel::GetStringIdentifier(bool withBars) const
{
    const std::string type = Effect::EffectTypeToString(m_effectType, false).Buffer();
    std::string first;
    if (m_guiEffectType == e_engineSlot)
        first = "Synth " + std::to_string(GetActualEngineIndex() + 1) + (withBars ? " | " : " ") + type;
    else if (m_guiEffectType == e_masterSlot)
        first = std::string("Master") + (withBars ? " | " : " ") + type;
    const std::string second = std::string(withBars ? " | FX " : " FX ") + std::to_string(m_slotIndex + 1) + "\n";
    return VString((first + second).c_str());
}

// Tests the effect now in the slot, not the type this editor was loaded for; an empty slot matches
// nothing.
bool EditorEffectEditorPanel::DoesMatchEffectType(Effect::EEffectType type) const
{
    V_GUARD_BEGIN
    const Effect* effect = GetEffect();
    return effect != nullptr && effect->GetEffectType() == type;
    V_GUARD_END("DoesMatchEffectType")
}

// The one route by which knob, combo, reset and typed values reach the synth. Source 0 addresses
// the parameter's base value, other sources the depth of that modulation. The source is not range
// checked here, and one outside the stride would spill into a neighbouring parameter.
void EditorEffectEditorPanel::DoSendEffectFloatMessageChange(float value, unsigned int parameter, int source)
{
    V_GUARD_BEGIN
    // With the slot emptied there is nothing the value could land in.
    if (m_pDelegate == nullptr || GetEditedEffect() == nullptr || parameter >= Effect::kNumberOfParameters)
        return;
    // The slot travels in value 0, the packed parameter and source in value 1 and the new value in
    // value 2. Undo, redo and bindings rely on the same layout.
    m_pDelegate->SendMessageToSynth(MessageType::e_setFXParameter, m_engineIndex, -1, -1, -1, -1, -1,
                                    SValue(static_cast<int>(m_slotIndex)),
                                    SValue(static_cast<int>(parameter) * kSourcesPerParameter + source), SValue(value));
    V_GUARD_END("DoSendEffectFloatMessageChange")
}

// The learning controller is reached through the delegate, so the base class has to store that
// first. Controls connected after this call would not be registered.
void EditorEffectEditorPanel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    EditorDelegateUser::SetDelegate(delegate);
    if (ILearningController* learning = GetLearning())
        for (unsigned int i = 0; i < ConnectedCount(); ++i)
            if (m_controls[i] != nullptr)
                learning->AddLearnableControl(m_controls[i], this, true);
    V_GUARD_END("SetDelegate")
}

// An event's key code carries the part of a smart knob that was touched, which picks between the
// base value and the modulation depth.
void EditorEffectEditorPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr)
        return;
    VCtrl::Ctrl* control = event->GetSource();
    SmartKnob* smart = AsSmartKnob(control);
    switch (event->GetEventID()) {
    case VCtrl::CtrlEvent::kMouseLBD:
        // A smart knob reports its press with the part and then once more
        // through the knob's own press with part 0: one step per press.
        if (smart != nullptr && event->GetKeyCode() == 0)
            break;
        // Has to happen on the press, before any value change goes out, because the step stores
        // the value the effect holds at this moment.
        StartUndo(control, event);
        break;
    case VCtrl::CtrlEvent::kMouseLDC: {
        // Only a smart knob with the option set to "Edit" opens the text box on a double click; in
        // every other case the control is reset.
        const bool edit = smart != nullptr && Options::ReadString(VString(OptionKeys::kOptionKeyDoubleClickMode),
                                                                  VString("")) == VString("Edit");
        // Runs the same command as the menu item, at once, so both ways share one implementation.
        CmdEvent command(edit ? e_editValue : e_resetControl, SValue(control), this);
        CommandEvent(&command);
        break;
    }
    case VCtrl::CtrlEvent::kMouseRBU:
        // Right clicks on the panel's background or on a label open no menu, since neither stands
        // for a parameter.
        if (!IsA(control, VCtrl::CtrlPanel::TheClass()) && !IsA(control, VCtrl::CtrlLabel::TheClass()))
            ShowMenu(event->GetPoint(), control);
        break;
    case VCtrl::CtrlEvent::kMouseEnter:
        // Tells the editor which slot and parameter the mouse is over; other kinds of control post
        // nothing.
        if (smart != nullptr && m_pDelegate != nullptr)
            if (MessagePort* port = m_pDelegate->GetMessagePort())
                port->PostGlobalMessageToEditor(MessageType::e_updateFlashTransmod, SValue(static_cast<int>(m_slotIndex)),
                                                SValue(control->GetID()), SValue());
        break;
    case VCtrl::CtrlEvent::kCtrlValCh: {
        const int parameter = control->GetID();
        // The text box is recognised by its pointer before the ID is read as a parameter index. A
        // change in it means the typed text is ready to be applied.
        if (control == m_fieldEditor) {
            StopFieldEditor();
        } else if (parameter < 0 || parameter >= static_cast<int>(Effect::kNumberOfParameters)) {
        } else if (smart != nullptr) {
            // A secondary change goes to the selected source's depth and a primary one to source
            // 0. A change with any other part sends nothing.
            const int part = event->GetKeyCode();
            if (part == ISmartControl::eSecondary)
                DoSendEffectFloatMessageChange(smart->GetValue(ISmartControl::eSecondary),
                                               static_cast<unsigned int>(parameter), m_transmodIndex);
            else if (part == ISmartControl::ePrimary || part == ISmartControl::ePrimaryAndSecondary)
                DoSendEffectFloatMessageChange(smart->GetValue(static_cast<ISmartControl::EControlPartID>(part)),
                                               static_cast<unsigned int>(parameter), 0);
        } else {
            // A combo box reports no press: its step is recorded here.
            if (control->IsKindOfClass(VCtrl::CtrlComboBox::TheClass()))
                StartUndoForChange(control);
            // The step above must come first. The combo box already shows its new choice, but the
            // effect keeps the old value until this message is handled, so the old value can still
            // be recorded.
            DoSendEffectFloatMessageChange(control->FloatValue(), static_cast<unsigned int>(parameter), 0);
        }
        // Set for every value change, even one whose ID was out of range and sent nothing.
        m_effectChanged = true;
        break;
    }
    case VCtrl::CtrlEvent::kLostFocus:
        if (IsA(control, VCtrl::CtrlTextBox::TheClass())) {
            // Losing the focus ends the editing without reading the text: the control is forgotten
            // and the box hidden, and no value is sent from here.
            m_fieldEditorCtrl = VObjectRef<VCtrl::Ctrl>();
            if (m_fieldEditor != nullptr) {
                m_fieldEditor->SetVisible(false);
                m_fieldEditor->SetEnabled(false);
            }
            Invalidate();
        }
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

// Handles the menu's commands and the double click. Edit and reset carry the control itself in the
// event, while the two removal commands carry its parameter index.
void EditorEffectEditorPanel::CommandEvent(CmdEvent* event)
{
    if (event == nullptr) {
        VLog::Trace("%s, Failed because the event is NULL\n", "CommandEvent");
        return;
    }
    V_GUARD_BEGIN
    VCtrl::Ctrl* control = EditorUtility::CommandControl(*event);
    switch (event->GetCmdID()) {
    case e_editValue:
        if (m_fieldEditor != nullptr && control != nullptr)
            StartFieldEditor(control);
        break;
    case e_resetControl: {
        Effect* effect = GetEditedEffect();
        if (effect == nullptr || control == nullptr)
            break;
        const int parameter = control->GetID();
        if (parameter < 0 || parameter >= static_cast<int>(Effect::kNumberOfParameters))
            break;
        // Stands in for a real change of the primary part, so that StartUndo records the base
        // value (source 0) whatever modulation source is selected.
        VCtrl::CtrlEvent change(VCtrl::CtrlEvent::kCtrlValCh, 0, ISmartControl::ePrimary, 0, 0, control);
        StartUndo(control, &change);
        // The effect fills in the defaults of all its parameters at once; just the one for this
        // control is used.
        float defaults[Effect::kNumberOfParameters] = {};
        effect->GetDefaultParametersForEffect(defaults);
        const float value = defaults[parameter];
        // Resets the base value only. The depths of the parameter's modulation sources stay as
        // they are.
        DoSendEffectFloatMessageChange(value, static_cast<unsigned int>(parameter), 0);
        // The control is set here directly, so that it shows the default without waiting for the
        // next UpdateToMatchEffect.
        if (SmartKnob* smart = AsSmartKnob(control))
            smart->SetSmartValue(ISmartControl::ePrimary, value);
        else
            control->SetValue(value);
        control->Invalidate();
        m_effectChanged = true;
        break;
    }
    case e_removeSelectedModulation:
    case e_removeAllModulation: {
        MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
        if (port == nullptr)
            break;
        // A source of -1 asks for every source's modulation to be removed. Here parameter and
        // source travel as separate values, not packed into one.
        const int source = event->GetCmdID() == e_removeSelectedModulation ? m_transmodIndex : -1;
        // The slot's own engine: the master's chain or the engine this
        // editor's slot belongs to, not whichever drum is current.
        port->PostMessageToSynth(MessageType::e_removeModFromFXParameter, GetActualEngineIndex(), -1, -1, -1, -1, -1,
                                 SValue(event->GetValue().GetValue().ValueAsInt()), SValue(source),
                                 SValue(static_cast<int>(m_slotIndex)));
        break;
    }
    default:
        break;
    }
    V_GUARD_END("CommandEvent")
}

// The click point is not used, since the menu opens at the control's centre. Both typing a value
// and the modulation items are offered for smart knobs only.
void EditorEffectEditorPanel::ShowMenu(const SPoint&, VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    const bool smart = AsSmartKnob(control) != nullptr;
    ShowValueMenu(this, control, m_transmodIndex,
                  {e_editValue, e_resetControl, e_removeSelectedModulation, e_removeAllModulation, smart, smart,
                   kModulationTarget});
    V_GUARD_END("ShowMenu")
}

// Builds the right-click menu from the command numbers and flags in the spec, so that panels with
// other command sets can use it too.
void EditorEffectEditorPanel::ShowValueMenu(VCtrl::Ctrl* panel, VCtrl::ICtrlListener* listener,
                                            VFoundation::ICmdListener* commands, VCtrl::Ctrl* control,
                                            int transmodIndex, const ValueMenu& spec)
{
    if (control == nullptr)
        return;
    // The menu is shared between panels and is taken over for this listener; when none can be had,
    // nothing is shown.
    VCtrl::CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(listener);
    if (menu == nullptr)
        return;
    // Holds the shared menu for as long as this method works on it.
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    // These two items carry the control, whereas the removal items below carry its ID.
    // CommandEvent reads them accordingly, so the two kinds must not be mixed.
    menu->AddItem(nullptr, "Edit value", CmdEvent(spec.edit, SValue(control), commands), spec.editable);
    menu->AddItem(nullptr, "Reset control", CmdEvent(spec.reset, SValue(control), commands), true);
    if (spec.modulated) {
        const SValue parameter(control->GetID());
        menu->AddDivider();
        const std::string source = Engine::ModulationParameterToUserString(transmodIndex).Buffer();
        const std::string remove = "Remove " + source + " modulation from " + spec.target;
        // Greyed out for source 0, which is the base value and has no modulation to remove.
        menu->AddItem(nullptr, remove.c_str(), CmdEvent(spec.removeSelected, parameter, commands), transmodIndex != 0);
        const std::string removeAll = std::string("Remove all modulation from ") + spec.target;
        menu->AddItem(nullptr, removeAll.c_str(), CmdEvent(spec.removeAll, parameter, commands), true);
    }
    // The centre of the control in the panel's coordinates.
    const SPoint centre = EditorUtility::PointInAncestor(
        control->GetParent(), panel,
        SPoint(control->GetRect().m_origin.m_x + control->Width() / 2,
               control->GetRect().m_origin.m_y + control->Height() / 2));
    menu->SetIsAttatchedMenu();
    menu->Appear(centre, 0, panel, 0, 0);
}

// Formats the value held by the effect, not the position of the control. Gives an empty text when
// the slot no longer holds this editor's effect.
VString EditorEffectEditorPanel::GetFieldEditorTextForControl(const VCtrl::Ctrl* control) const
{
    VString text;
    V_GUARD_BEGIN
    const Effect* effect = GetEditedEffect();
    if (effect != nullptr && control != nullptr)
        effect->GetStringParameter(control->GetID(), text);
    V_GUARD_END("GetFieldEditorTextForControl")
    return text;
}

// Turns typed text into the 0 to 1 range the messages carry, using the parameter's own DSP port so
// that its units and scaling apply. Without an effect, control or port the result is 0.
float EditorEffectEditorPanel::GetValueForFieldEditorText(const VString& text, const VCtrl::Ctrl* control) const
{
    V_GUARD_BEGIN
    const Effect* effect = GetEditedEffect();
    if (effect == nullptr || control == nullptr || control->GetID() < 0)
        return 0.0f;
    const std::string typed = EditorUtility::LowerCaseWithoutSpaces(text);
    // A control's ID is a layer parameter index, while the adaptor's ports have their own
    // numbering for each effect type, so the index has to be translated first.
    const unsigned int port =
        Effect::GetEffectParameterIndexFromLayerParameterIndex(m_effectType, static_cast<unsigned int>(control->GetID()));
    VDSP::VDSPPortControlIn* in = effect->GetNodeAdaptor().GetParameterPort(static_cast<int>(port));
    if (in == nullptr)
        return 0.0f;
    return in->ConvertFromText01(typed.c_str());
    V_GUARD_END("GetValueForFieldEditorText")
}

// Opens the text box over the control with its present value as text; m_fieldEditorCtrl keeps the
// control for StopFieldEditor.
void EditorEffectEditorPanel::StartFieldEditor(VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    if (control != nullptr)
        FieldEditor::Start(*this, m_fieldEditor, m_fieldEditorCtrl, control, GetFieldEditorTextForControl(control));
    V_GUARD_END("StartFieldEditor")
}

// Hands the shared field editor three callbacks: one to read the text as a value, one to record
// the undo step and one to send the value.
void EditorEffectEditorPanel::StopFieldEditor()
{
    V_GUARD_BEGIN
    FieldEditor::Stop(
        *this, m_fieldEditor, m_fieldEditorCtrl,
        [this](const VString& text, const VCtrl::Ctrl* control) { return GetValueForFieldEditorText(text, control); },
        [this](VCtrl::Ctrl* control, const VCtrl::CtrlEvent* change) { StartUndo(control, change); },
        [this](VCtrl::Ctrl* control, float value) {
            // Typed values go to the base value, source 0. A negative ID would turn into a huge
            // unsigned number here, which the send rejects as out of range.
            DoSendEffectFloatMessageChange(value, static_cast<unsigned int>(control->GetID()), 0);
            m_effectChanged = true;
        },
        FieldEditor::Reading::kLimited, FieldEditor::Closing::kDisable);
    V_GUARD_END("StopFieldEditor")
}

// Copies the effect's values into the controls. An effect of another type is ignored, because its
// parameters would mean something else on these controls. With force, the current modal control is
// overwritten too.
void EditorEffectEditorPanel::UpdateToMatchEffect(const Effect* effect, bool force)
{
    V_GUARD_BEGIN
    if (effect == nullptr || effect->GetEffectType() != m_effectType)
        return;
    const auto source = static_cast<ModulationSources::EModulationSources>(m_transmodIndex);
    for (unsigned int i = 0; i < ConnectedCount(); ++i) {
        VCtrl::Ctrl* control = m_controls[i];
        // Leaves out the control that is modal at the moment, so a refresh does not pull the value
        // away from the user.
        if (control == nullptr || (!force && control == VCtrl::Ctrl::ModalCtrl()))
            continue;
        const float base = effect->GetParameter(i, ModulationSources::e_actual);
        if (SmartKnob* smart = AsSmartKnob(control)) {
            smart->SetSmartValue(ISmartControl::ePrimary, base);
            // The secondary part shows the depth of the selected source, so it has to be read
            // again whenever that source changes.
            smart->SetSmartValue(ISmartControl::eSecondary, effect->GetParameter(i, source));
        } else if (control->IsKindOfClass(VCtrl::CtrlKnob::TheClass())) {
            // Set without sending: the value came from the effect, and a notification would send
            // it straight back as if the user had changed it.
            static_cast<VCtrl::CtrlKnob*>(control)->SetValueAndDontSend(base);
            control->Invalidate();
        } else if (control->IsKindOfClass(VCtrl::CtrlButton::TheClass())) {
            // Parameters are floats, so a button counts as on from the middle upwards: 0.5 is on,
            // 0.49 is off.
            static_cast<VCtrl::CtrlButton*>(control)->SetValueAndDontSendNotification(base >= 0.5f);
            control->Invalidate();
        } else {
            control->SetValue(base);
            control->Invalidate();
        }
    }
    m_effectChanged = true;
    Invalidate();
    V_GUARD_END("UpdateToMatchEffect")
}

// Moves the markers that show where modulation has taken each smart knob's parameter. It only
// reads the effect and does nothing while the panel is hidden.
void EditorEffectEditorPanel::ATC_Tick()
{
    V_GUARD_BEGIN
    if (!IsHierarchyVisible() || m_pDelegate == nullptr)
        return;
    const Effect* effect = GetEditedEffect();
    if (effect == nullptr)
        return;
    // A master slot counts as live all the time, an engine slot only while the current engine has
    // a voice playing.
    const bool live = m_guiEffectType == e_masterSlot ||
                      m_pDelegate->IsVoicePlayingOnEngine(m_pDelegate->GetCurrentEngineIndex());
    for (unsigned int i = 0; i < ConnectedCount(); ++i) {
        SmartKnob* smart = AsSmartKnob(m_controls[i]);
        if (smart == nullptr)
            continue;
        if (!live) {
            // With nothing playing, the marker rests on the knob's own value instead of staying
            // where the last voice left it.
            smart->SetModulationPosition(smart->FloatValue());
            continue;
        }
        const unsigned int port = Effect::GetEffectParameterIndexFromLayerParameterIndex(m_effectType, i);
        // Reads the value at the DSP port, not the stored parameter, so the marker follows what
        // the effect is using.
        if (VDSP::VDSPPortControlIn* in = effect->GetNodeAdaptor().GetParameterPort(static_cast<int>(port)))
            smart->SetModulationPosition(in->GetValue01());
    }
    V_GUARD_END("ATC_Tick")
}

// The new source has to be stored first, since both the refresh and the rebinding below read it.
// Source 0 hides the knobs' secondary part.
void EditorEffectEditorPanel::TransmodIndexWasSelected(int source)
{
    V_GUARD_BEGIN
    m_transmodIndex = source;
    for (unsigned int i = 0; i < ConnectedCount(); ++i)
        if (SmartKnob* smart = AsSmartKnob(m_controls[i]))
            smart->ShouldDrawSecondary(source != 0);
    // Not forced, so a control in use keeps its value. An empty slot or another type of effect is
    // turned away inside.
    UpdateToMatchEffect(GetEffect(), false);
    RebindControls();
    V_GUARD_END("TransmodIndexWasSelected")
}

// Tries the cases in order: no text for a combo box, name and state for a button, then the depth
// tip, and last the name with the formatted value.
void EditorEffectEditorPanel::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect&)
{
    V_GUARD_BEGIN
    // Tips read the same whatever locale the host set.
    VFoundation::VCLocaleScope cLocale;
    VCtrl::Ctrl* control = request.GetCtrl();
    if (control == nullptr || control->IsKindOfClass(VCtrl::CtrlComboBox::TheClass()))
        return;
    if (control->IsKindOfClass(VCtrl::CtrlButton::TheClass())) {
        VString prefix(control->GetDisplayName());
        prefix += ": ";
        VCtrl::ToolTipBoolProvider::GetToolTipText(prefix, control->BoolValue(), text);
        return;
    }
    // When this supplies a text it replaces the ordinary value tip.
    if (EffectDepthToolTip::GetText(control, text))
        return;
    VString value;
    if (const Effect* effect = GetEditedEffect()) {
        SmartKnob* smart = AsSmartKnob(control);
        // Formats the value shown on the control, not the one stored in the effect, so the tip
        // keeps up even before a sent change has arrived.
        effect->GetStringParameter(control->GetID(), value,
                                   smart != nullptr ? smart->GetFloatValueForToolTip() : control->FloatValue());
    }
    text.Format("%s: %s", control->GetDisplayName().Buffer(), value.Buffer());
    V_GUARD_END("GetToolTipText")
}

// Records a message that would set the parameter back to what the effect holds now, so it must be
// called before the change is sent. Nothing is recorded for an ID outside the parameter range or
// when the slot holds another type of effect.
void EditorEffectEditorPanel::StartUndo(VCtrl::Ctrl* control, const VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (control == nullptr || m_pDelegate == nullptr)
        return;
    const int parameter = control->GetID();
    if (parameter < 0 || parameter >= static_cast<int>(Effect::kNumberOfParameters))
        return;
    const Effect* effect = GetEditedEffect();
    IUndoManager* manager = m_pDelegate->GetUndoManager();
    if (effect == nullptr || manager == nullptr)
        return;
    // The step covers the selected source's depth only when the secondary part of a smart knob was
    // touched; everything else is a change of the base value.
    const int source = AsSmartKnob(control) != nullptr && event != nullptr &&
                               event->GetKeyCode() == ISmartControl::eSecondary
                           ? m_transmodIndex
                           : 0;
    VString description = GetStringIdentifier(false);
    description += " ";
    description += Effect::GetParameterNameForEffect(m_effectType, static_cast<unsigned int>(parameter)).Buffer();
    VObjectRef<UndoObject> step;
    // Stores the resolved engine index, not -2, so that undoing still reaches the same drum after
    // another one was selected.
    manager->GetUndoObject(step, this, description, MessageType::e_setFXParameter, GetActualEngineIndex(), -1, -1,
                           -1, -1, -1, SValue(static_cast<int>(m_slotIndex)),
                           SValue(parameter * kSourcesPerParameter + source),
                           SValue(effect->GetParameter(static_cast<unsigned int>(parameter),
                                                       static_cast<ModulationSources::EModulationSources>(source))));
    if (step.Get() != nullptr)
        manager->AddUndoObject(step.Get());
    V_GUARD_END("StartUndo")
}

// For changes that come without a press. The made-up event names the primary part, so the base
// value is what gets recorded.
void EditorEffectEditorPanel::StartUndoForChange(VCtrl::Ctrl* control)
{
    VCtrl::CtrlEvent change(VCtrl::CtrlEvent::kCtrlValCh, 0, ISmartControl::ePrimary, 0, 0, control);
    StartUndo(control, &change);
}

// Makes the counterpart of an undo step: the same address, but with the value the effect holds
// now. It has to be asked for before the undo is carried out, or it would store the restored
// value.
VObjectRef<UndoObject> EditorEffectEditorPanel::GetRedoObject(const UndoObject& step)
{
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const Message* message = step.m_message.Get();
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (message == nullptr || manager == nullptr || message->GetMessageType() != MessageType::e_setFXParameter)
        return redo;
    // Looked up from the step's own indices, because the editor may by now point at another engine
    // or slot.
    const Effect* effect = m_pDelegate->GetEffectForIndicies(message->GetEngineIndex(), message->GetPadIndex(),
                                                             message->GetLayerIndex(), message->GetValue0().ValueAsInt());
    // Undoes the packing: the quotient by the stride is the parameter and the remainder the
    // source. Negative values are refused, as they have no valid parameter.
    const int combined = message->GetValue1().ValueAsInt();
    if (effect == nullptr || combined < 0)
        return redo;
    manager->GetUndoObject(redo, this, step.m_description, MessageType::e_setFXParameter, message->GetEngineIndex(),
                           message->GetPadIndex(), message->GetLayerIndex(), -1, -1, -1, message->GetValue0(),
                           message->GetValue1(),
                           SValue(effect->GetParameter(static_cast<unsigned int>(combined / kSourcesPerParameter),
                                                       static_cast<ModulationSources::EModulationSources>(
                                                           combined % kSourcesPerParameter))));
    V_GUARD_END("GetRedoObject")
    return redo;
}

// Describes how a learned controller drives this control: a message prototype plus functions that
// put the value in and read it out. The binding is left untouched when the control's ID is not a
// parameter.
void EditorEffectEditorPanel::GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding)
{
    V_GUARD_BEGIN
    if (control == nullptr || control->GetID() < 0 || control->GetID() >= static_cast<int>(Effect::kNumberOfParameters))
        return;
    const int parameter = control->GetID();
    VObjectRef<Binding> made(new Binding(), true);
    VString name = Effect::GetParameterNameForEffect(m_effectType, static_cast<unsigned int>(parameter));
    // With a source selected the binding addresses that source's depth, so its name shows the
    // source to tell it apart from the base value.
    if (m_transmodIndex != 0) {
        VString withSource;
        withSource.Format("%s (%s)", name.Buffer(), Engine::ModulationParameterToUserString(m_transmodIndex).Buffer());
        name = withSource;
    }
    made->SetName(name.Buffer());
    made->SetPath(GetStringIdentifier(true).Buffer());
    made->SetType(Binding::e_continuous);
    made->SetMin(0.0f);
    made->SetMax(1.0f);
    made->SetEnterTargetMode(false);
    // Value 2 is where e_setFXParameter carries the parameter's value; the prototype fills in only
    // the address in values 0 and 1.
    made->SetMessageStuffer(&Binding::StuffToValue2);
    made->SetMessagePopper(&Binding::GetValueFromValue2);
    VObjectRef<Message> prototype(new Message(), true);
    prototype->SetMessageType(MessageType::e_setFXParameter);
    // Uses the same unresolved engine index as DoSendEffectFloatMessageChange, so a bound
    // controller and the knob address the same target.
    prototype->SetIndicies(m_engineIndex, -1, -1, -1, -1, -1);
    prototype->GetValue0() = SValue(static_cast<int>(m_slotIndex));
    prototype->GetValue1() = SValue(parameter * kSourcesPerParameter + m_transmodIndex);
    made->SetMessagePrototype(prototype.Get());
    binding = made;
    V_GUARD_END("GetBindingForControl")
}

// Null without a delegate or when the delegate has no controller; callers check before use.
ILearningController* EditorEffectEditorPanel::GetLearning() const
{
    return m_pDelegate != nullptr ? m_pDelegate->GetLearningController() : nullptr;
}

void EditorEffectEditorPanel::RemoveBoundControls()
{
    V_GUARD_BEGIN
    // The bindings stay in the map: a new editor of the slot takes them up.
    if (ILearningController* learning = GetLearning())
        for (unsigned int i = 0; i < ConnectedCount(); ++i)
            if (m_controls[i] != nullptr)
                learning->RemoveLearnableControl(m_controls[i], false);
    V_GUARD_END("RemoveBoundControls")
}

// GetBindingForControl depends on the selected source, so bindings have to be renewed whenever
// that source changes.
void EditorEffectEditorPanel::RebindControls()
{
    V_GUARD_BEGIN
    if (ILearningController* learning = GetLearning())
        for (unsigned int i = 0; i < ConnectedCount(); ++i)
            if (m_controls[i] != nullptr)
                learning->RebindLearnableControl(m_controls[i]);
    V_GUARD_END("RebindControls")
}

void EditorEffectEditorPanel::ShowComboItem(VCtrl::Ctrl* control, float value, float scale)
{
    if (control == nullptr || !control->IsKindOfClass(VCtrl::CtrlComboBox::TheClass()))
        return;
    auto* combo = static_cast<VCtrl::CtrlComboBox*>(control);
    combo->SetCurrentSelection(static_cast<int>(value * scale));
    combo->Invalidate();
}

// Adds the items without clearing the list, so it is meant to be called once per combo box. A line
// count of 0 or less keeps the box's own setting.
void EditorEffectEditorPanel::FillCombo(VCtrl::Ctrl* control, const char* const* items, int count, int lines)
{
    if (control == nullptr || !control->IsKindOfClass(VCtrl::CtrlComboBox::TheClass()))
        return;
    auto* combo = static_cast<VCtrl::CtrlComboBox*>(control);
    for (int i = 0; i < count; ++i)
        combo->AddItem(items[i], nullptr, SColour(0, 0, 0, 255));
    combo->SetCurrentSelection(0);
    if (lines > 0)
        combo->SetNumLines(lines);
}
