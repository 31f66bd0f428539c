/*
 * Shows one effect slot, an engine's or the master's, and turns its edits into messages to the
 * synth. The live effect is looked up afresh through the delegate, so the panel shows nothing
 * useful until the delegate is set; the panel's own control ID is the slot number. Type and preset
 * choices build a whole new effect and post it in an allocation message, while mix, level and
 * active travel as small parameter messages. Update messages come back through HandleMessage,
 * which refreshes the controls and swaps the nested per-type editor when the type differs. Edits
 * that can be undone store the old state first, through StartUndo or StartUndoForCurrentEffect,
 * and those calls must stay ahead of the change.
 */
#include "effect_editors/EditorEffectPanel.h"

#include "effect_editors/EffectDepthToolTip.h"

#include "core/HandOverMessages.h"
#include "core/IEditorDelegate.h"
#include "core/Kriel.h"
#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/Binding.h"
#include "editor/EditorUtility.h"
#include "editor/Options.h"
#include "editor/RootControl.h"
#include "editor/SmartKnob.h"
#include "effect_editors/EffectEditors.h"
#include "editor/FieldEditor.h"
#include "effects/Clipboard.h"
#include "core/Paths.h"
#include "core/ProductDefines.h"
#include "effects/ParameterConvertor.h"
#include "model/Engine.h"

#include "application/VApplication.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/ToolTipProviders.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <string>

V_DEFINE_CLASS_NAMED(EditorEffectPanel, VCtrl::CtrlPanel, "EditorEffectPanel")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorEffectPanel)

namespace {

// Doubles as a test: UpdateEffectParameters hides the slot's controls when the short type name
// equals this text. It therefore has to match what EffectTypeToString returns for e_noEffect in
// the short form.
const char* const kNoEffectShortName = "No FX";

bool IsOfClass(const VCtrl::Ctrl* control, VClass* pClass)
{
    return control != nullptr && control->IsKindOfClass(pClass);
}

// Every label below the control reports to the listener.
void ListenToLabelsBelow(VCtrl::Ctrl& parent, VCtrl::ICtrlListener* listener)
{
    for (int i = 0; i < parent.ChildCtrlCount(); ++i) {
        VCtrl::Ctrl* child = parent.GetChildAtIndex(i);
        if (child == nullptr)
            continue;
        if (child->IsKindOfClass(VCtrl::CtrlLabel::TheClass()))
            child->SetListener(listener);
        // Goes on into the child whether or not it is a label itself, so labels nested in inner
        // panels are reached too.
        ListenToLabelsBelow(*child, listener);
    }
}

// Null is accepted because a skin may lack the control; UpdateControlVisibility passes its
// pointers on unchecked.
void ShowSlotControl(VCtrl::Ctrl* control, bool show)
{
    if (control != nullptr)
        control->SetUserEnableState(show);
}

} // namespace

// The order counts: LoadSkin connects the name label that SetDisplayName then writes to. The panel
// starts out as an empty slot and stays so until UpdateToShowCurrentEffect runs. The timer
// registration is what drives ATC_Tick, and the destructor takes it back.
EditorEffectPanel::EditorEffectPanel(VClass* pClass) : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    VCtrl::CStaticTimer::RegisterCallback(this);
    LoadSkin();
    SetDisplayName(kNoEffectShortName);
    V_GUARD_END("EditorEffectPanel")
}

EditorEffectPanel::~EditorEffectPanel()
{
    // Before the controls go: a pass must not reach a half-destroyed panel.
    VCtrl::CStaticTimer::UnregisterCallback(this);
    m_editorPanel = VObjectRef<EditorEffectEditorPanel>();
    m_fieldEditorCtrl = VObjectRef<VCtrl::Ctrl>();
    // Nothing may reach the panel once it is gone.
    if (MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr)
        port->UnregisterEditorHandler(this);
    // The controls go with the panel: the learning controller must not keep them.
    WithdrawLearnables();
    // The menus below are taken from the shared menu with this panel as their listener, so the
    // panel has to give it up before it goes.
    EditorUtility::ReleaseSharedRightClickMenu(this);
}

// Connects the skin's controls to the members and puts them in the state of an empty slot. A
// control the skin does not have leaves its member null, which is why the code below and the other
// methods test the pointers before use.
void EditorEffectPanel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, false, false);
    // The class handed to Connect is the one the result is cast to below. The two must be kept in
    // step, as static_cast checks nothing at run time.
    auto connect = [this](const char* name, int id, VClass* pClass, VCtrl::ICtrlListener* listener) {
        VCtrl::Ctrl* found = nullptr;
        VCtrl::Ctrl::Connect(&found, this, name, id, pClass, listener);
        return found;
    };
    m_effectTypeCombo = static_cast<VCtrl::CtrlButton*>(
        connect("EffectTypeCombo", e_typeCombo, VCtrl::CtrlButton::TheClass(), this));
    m_presetCombo =
        static_cast<VCtrl::CtrlButton*>(connect("PresetCombo", e_presetCombo, VCtrl::CtrlButton::TheClass(), this));
    m_mixKnob = static_cast<SmartKnob*>(connect("MixKnob", e_mixKnob, SmartKnob::TheClass(), this));
    m_outputKnob = connect("OutputKnob", e_outputKnob, VCtrl::Ctrl::TheClass(), this);
    m_activeButton =
        static_cast<VCtrl::CtrlButton*>(connect("ActiveButton", e_activeButton, VCtrl::CtrlButton::TheClass(), this));
    // The effect area, the setup panel and later the nested editor share the ID e_area.
    // ControlEvent has no value case for it; a right click on these panels is recognised by class
    // instead, and opens the copy menu.
    m_effectPanel = static_cast<VCtrl::CtrlPanel*>(connect("EffectPanel", e_area, VCtrl::CtrlPanel::TheClass(), this));
    m_setupPanel = static_cast<VCtrl::CtrlPanel*>(connect("SetupPanel", e_area, VCtrl::CtrlPanel::TheClass(), this));
    m_nextPresetButton = static_cast<VCtrl::CtrlButton*>(
        connect("NextPresetButton", e_nextPreset, VCtrl::CtrlButton::TheClass(), this));
    m_lastPresetButton = static_cast<VCtrl::CtrlButton*>(
        connect("LastPresetButton", e_lastPreset, VCtrl::CtrlButton::TheClass(), this));
    // Connected without a listener because it just displays text. StartUndo also reads it back for
    // the undo description.
    m_nameLabel = static_cast<VCtrl::CtrlLabel*>(connect("NameLabel", 0, VCtrl::CtrlLabel::TheClass(), nullptr));
    m_fieldEditor =
        static_cast<VCtrl::CtrlTextBox*>(connect("FieldEditor", e_fieldEditor, VCtrl::CtrlTextBox::TheClass(), this));
    m_labels[0] = static_cast<VCtrl::CtrlLabel*>(connect("Label1", 0, VCtrl::CtrlLabel::TheClass(), nullptr));
    m_labels[1] = static_cast<VCtrl::CtrlLabel*>(connect("Label2", 0, VCtrl::CtrlLabel::TheClass(), nullptr));

    if (m_effectTypeCombo != nullptr)
        m_effectTypeCombo->SetText(Effect::EffectTypeToString(Effect::e_noEffect, false).Buffer());
    // Has to follow the connections, since Connect sets the listener of the labels it finds, in
    // part to null. With the panel as listener, a right click on a label below the setup panel
    // opens the copy menu as well.
    if (m_setupPanel != nullptr)
        ListenToLabelsBelow(*m_setupPanel, this);
    // No effect is known yet, so the slot's controls stay hidden until UpdateEffectParameters
    // finds one that is not the empty type.
    UpdateControlVisibility(false);
    if (m_mixKnob != nullptr) {
        m_mixKnob->SetDisplayName("Mix");
        m_mixKnob->SetToolTipProvider(&EffectMixToolTipProvider::ms_defaultProvider);
    }
    if (m_outputKnob != nullptr)
        m_outputKnob->SetToolTipProvider(&VCtrl::ToolTipLongPercentageProvider::ms_defaultProvider);
    if (m_activeButton != nullptr)
        m_activeButton->SetToolTipProvider(&VCtrl::ToolTipBoolProvider::ms_defaultProvider);
    // The typed-value field stays out of sight until StartFieldEditor opens it over a control.
    if (m_fieldEditor != nullptr)
        m_fieldEditor->SetUserEnableState(false);
    V_GUARD_END("LoadSkin")
}

// The base class keeps the name as given, while the label shows it in capitals: "No FX" becomes
// "NO FX". Undo descriptions take the label's text, so they carry the capitals too. A null name
// clears the label.
void EditorEffectPanel::SetDisplayName(const char* name)
{
    CtrlPanel::SetDisplayName(name);
    if (m_nameLabel == nullptr)
        return;
    VString upper(name != nullptr ? name : "");
    upper.UpperCase();
    m_nameLabel->SetText(upper.Buffer());
    m_nameLabel->Invalidate();
}

// The rebinding must come after both members are set, because GetBindingForControl builds its path
// and message from them. Without a delegate there is no learning controller yet, and
// RebindControls returns without doing anything.
void EditorEffectPanel::SetIdentity(EGUIEffectType guiType, int engine)
{
    V_GUARD_BEGIN
    m_guiEffectType = guiType;
    m_engineIndex = engine;
    RebindControls();
    V_GUARD_END("SetIdentity")
}

void EditorEffectPanel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    if (!SetDelegateAndListen(delegate, this))
        return;
    // Reached when SetDelegateAndListen has accepted the delegate. These are the same three
    // controls that RebindControls renews and GetBindingForControl can describe; a control added
    // here needs a case there. The destructor withdraws them.
    AddLearnables({m_mixKnob, m_outputKnob, m_activeButton}, this);
    V_GUARD_END("SetDelegate")
}

// Looks up the live effect of this slot. The control ID must lie from 0 to kNumberOfEffects - 1;
// outside that range, or without a delegate, the result is null, and callers have to expect that.
// Engine -3 addresses the master chain. The pointer is fetched again for each use and not stored,
// since an allocation message may replace the effect in between.
Effect* EditorEffectPanel::GetEffect() const
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return nullptr;
    const int slot = GetID();
    if (slot < 0 || slot >= EffectChain::kNumberOfEffects)
        return nullptr;
    if (m_guiEffectType == e_engineSlot)
        return m_pDelegate->GetEffectForIndicies(m_engineIndex, -1, -1, slot);
    if (m_guiEffectType == e_masterSlot)
        return m_pDelegate->GetEffectForIndicies(-3, -1, -1, slot);
    return nullptr;
    V_GUARD_END("GetEffect")
}

// Engine index -2 stands for whichever engine is current. With -2 stored and engine 4 current this
// returns 4, while a stored 2 or the master's -3 comes back unchanged. Undo steps and the removal
// of modulation use the resolved number, so they stay with that engine when another one becomes
// current.
int EditorEffectPanel::GetActualEngineIndex() const
{
    V_GUARD_BEGIN
    if (m_guiEffectType == e_engineSlot && m_engineIndex == -2 && m_pDelegate != nullptr)
        return m_pDelegate->GetCurrentEngineIndex();
    return m_engineIndex;
    V_GUARD_END("GetActualEngineIndex")
}

// ---------------------------------------------------------------------------
// Showing

void EditorEffectPanel::UpdateToShowCurrentEffect(const Effect* effect)
{
    // Makes the nested editor fit the effect's type, then refreshes the slot's own controls. An
    // editor of the right type is kept and turned to the current slot; otherwise it is dropped and
    // a new one is built. For the empty type GetEffectPanel returns null, so no editor is held,
    // and DoShowCopyPasteMenu reads that as nothing to cut or copy.
    V_GUARD_BEGIN
    if (effect == nullptr)
        return;
    const Effect::EEffectType type = effect->GetEffectType();
    EditorEffectEditorPanel* held = m_editorPanel.Get();
    if (held != nullptr && held->DoesMatchEffectType(type) && IsSameTypeOfPanel(type, held)) {
        // A kept editor may have been set up for another engine, so its identity and delegate are
        // renewed before it reads the effect.
        held->SetIdentity(static_cast<EditorEffectEditorPanel::EGUIEffectType>(m_guiEffectType), m_engineIndex,
                          GetSlotIndex());
        held->SetDelegate(m_pDelegate);
        held->SetID(e_area);
        held->SetListener(this);
        held->UpdateToMatchEffect(effect, false);
        held->Invalidate();
    } else {
        // The old editor goes first, both the reference and its place among the area's children,
        // so that two editors do not lie over each other.
        m_editorPanel = VObjectRef<EditorEffectEditorPanel>();
        if (m_effectPanel != nullptr)
            m_effectPanel->RemoveAllChildren();
        // The true takes over the one reference that GetEffectPanel returns, without adding
        // another.
        VObjectRef<EditorEffectEditorPanel> made(GetEffectPanel(type), true);
        if (made.Get() != nullptr) {
            made->UpdateToMatchEffect(effect, false);
            made->SetID(e_area);
            made->SetListener(this);
            m_editorPanel = made;
        }
    }
    SetDisplayName(Effect::EffectTypeToString(type, true).Buffer());
    UpdateEffectParameters(false);
    Invalidate();
    V_GUARD_END("UpdateToShowCurrentEffect")
}

// Builds the editor for a type inside the effect area, filling it from corner to corner. The
// result is null for the empty type, for numbers above kLastEffectType, for a skin without an
// effect area and for types that have no editor. The caller owns the reference.
EditorEffectEditorPanel* EditorEffectPanel::GetEffectPanel(unsigned int type)
{
    V_GUARD_BEGIN
    if (type == Effect::e_noEffect || type > Effect::kLastEffectType || m_effectPanel == nullptr)
        return nullptr;
    EditorEffectEditorPanel* editor =
        EditorEffectEditorPanel::MakeEditorForType(static_cast<Effect::EEffectType>(type));
    if (editor == nullptr)
        return nullptr;
    // Identity and delegate are set before Init, so the editor knows its slot and can reach the
    // synth by the time its controls come up.
    editor->SetIdentity(static_cast<EditorEffectEditorPanel::EGUIEffectType>(m_guiEffectType), m_engineIndex,
                        GetSlotIndex());
    editor->SetDelegate(m_pDelegate);
    editor->Init(GetID(), SRect(0, 0, m_effectPanel->Width(), m_effectPanel->Height()), m_effectPanel, this);
    return editor;
    V_GUARD_END("GetEffectPanel")
}

// Compares the class of the editor with the class the type would get, in addition to the type
// number the editor stores. Types without an editor class give false, which leads
// UpdateToShowCurrentEffect into its rebuilding branch.
bool EditorEffectPanel::IsSameTypeOfPanel(unsigned int type, const EditorEffectEditorPanel* editor) const
{
    if (editor == nullptr || type == Effect::e_noEffect || type > Effect::kLastEffectType)
        return false;
    VClass* expected = EditorEffectEditorPanel::EditorClassForType(static_cast<Effect::EEffectType>(type));
    return expected != nullptr && editor->IsKindOfClass(expected);
}

// Copies the live effect's values into the slot's controls and then into the nested editor. The
// force flag is for the editor alone; the slot's own controls are written in either case.
void EditorEffectPanel::UpdateEffectParameters(bool force)
{
    V_GUARD_BEGIN
    const Effect* effect = GetEffect();
    if (effect == nullptr)
        return;
    // The control that is modal, such as a knob being dragged, is left alone. Writing the synth's
    // value into it would pull it away from the user's hand.
    VCtrl::Ctrl* modal = VCtrl::Ctrl::ModalCtrl();
    if (m_effectTypeCombo != nullptr && m_effectTypeCombo != modal) {
        const VString shortName = Effect::EffectTypeToString(effect->GetEffectType(), true);
        m_effectTypeCombo->SetText(shortName.Buffer());
        m_effectTypeCombo->Invalidate();
        // An empty slot keeps just the type combo in view. The test works on the short name, not
        // on the type number.
        UpdateControlVisibility(shortName != VString(kNoEffectShortName));
    }
    if (m_mixKnob != nullptr && m_mixKnob != modal) {
        // The primary value is the base mix; the secondary value is the depth of the source chosen
        // in the source panel.
        m_mixKnob->SetSmartValue(ISmartControl::ePrimary, effect->GetMix(ModulationSources::e_actual));
        m_mixKnob->SetSmartValue(ISmartControl::eSecondary,
                                 effect->GetMix(static_cast<ModulationSources::EModulationSources>(m_transmodIndex)));
        m_mixKnob->Invalidate();
    }
    if (m_outputKnob != nullptr && m_outputKnob != modal) {
        // A value shown here must not return as a kCtrlValCh event, because ControlEvent would
        // send it to the synth as a new edit. CtrlKnob offers a silent setter for that; a control
        // of another class gets the plain SetValue.
        if (m_outputKnob->IsKindOfClass(VCtrl::CtrlKnob::TheClass()))
            static_cast<VCtrl::CtrlKnob*>(m_outputKnob)->SetValueAndDontSend(effect->GetLevel());
        else
            m_outputKnob->SetValue(effect->GetLevel());
        m_outputKnob->Invalidate();
    }
    if (m_activeButton != nullptr) {
        m_activeButton->SetValueAndDontSendNotification(effect->IsActive());
        m_activeButton->Invalidate();
    }
    if (m_presetCombo != nullptr) {
        // The stored name may be a path within the preset folders. The combo shows its last part
        // without the extension, so "Sub/Warm" appears as "Warm".
        VString preset = effect->GetPresetName().CopyToVString().GetLastPathComponent();
        preset.DeletePathExtension();
        m_presetCombo->SetText(preset.Buffer());
        m_presetCombo->Invalidate();
    }
    UpdateNextPreviousButtons();
    if (EditorEffectEditorPanel* editor = m_editorPanel.Get())
        editor->UpdateToMatchEffect(effect, force);
    V_GUARD_END("UpdateEffectParameters")
}

void EditorEffectPanel::UpdateControlVisibility(bool show)
{
    // The type combo is left out of this list on purpose of use: an empty slot needs it to receive
    // an effect.
    for (VCtrl::Ctrl* control :
         {static_cast<VCtrl::Ctrl*>(m_presetCombo), static_cast<VCtrl::Ctrl*>(m_mixKnob), m_outputKnob,
          static_cast<VCtrl::Ctrl*>(m_activeButton), static_cast<VCtrl::Ctrl*>(m_nextPresetButton),
          static_cast<VCtrl::Ctrl*>(m_lastPresetButton), static_cast<VCtrl::Ctrl*>(m_labels[0]),
          static_cast<VCtrl::Ctrl*>(m_labels[1])})
        ShowSlotControl(control, show);
    Invalidate();
}

// Decides whether an update message concerns this slot. A panel for engine 3 with ID 1 accepts
// messages for engine 3 or for -2, the current engine, when their value 0 is 1. Master messages
// are matched by engine -3 alone, without the slot, so one of them refreshes each master panel
// that gets it.
bool EditorEffectPanel::ShouldUpdate(const Message* message) const
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return false;
    if (m_guiEffectType == e_engineSlot)
        return (message->GetEngineIndex() == m_engineIndex || message->GetEngineIndex() == -2) &&
               message->GetValue0().ValueAsInt() == GetID();
    if (m_guiEffectType == e_masterSlot)
        return message->GetEngineIndex() == -3 && m_engineIndex == -3;
    return false;
    V_GUARD_END("ShouldUpdate")
}

void EditorEffectPanel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    switch (message->GetMessageType()) {
    // The effect object or its type may have changed, so the nested editor is checked as well. The
    // parameter message below takes the shorter path, which keeps the editor but forces it to show
    // the values.
    case MessageType::e_updateEffect:
        if (ShouldUpdate(message))
            UpdateToShowCurrentEffect(GetEffect());
        break;
    case MessageType::e_updateEffectParameter:
        if (ShouldUpdate(message))
            UpdateEffectParameters(true);
        break;
    case MessageType::e_updateMIDILearnStateChanged: {
        const bool learning = message->GetValue0().ValueAsBool();
        for (VCtrl::Ctrl* control : {m_presetCombo, m_nextPresetButton, m_lastPresetButton})
            if (control != nullptr) {
                // Presets cannot be changed while learning. The type combo is not in this list
                // because ATC_Tick switches it from the root's learn state.
                control->SetEnabled(!learning);
                control->Invalidate();
            }
        // Out of learn mode the buttons follow the preset list again.
        if (!learning)
            UpdateNextPreviousButtons();
        break;
    }
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

void EditorEffectPanel::ATC_Tick()
{
    V_GUARD_BEGIN
    // The editor's root among the parents, also while its window is closed.
    RootControl* root = nullptr;
    // Climbs from the parent upwards until a RootControl turns up. A panel that is not attached
    // finds none, and then the type combo keeps its state.
    for (VCtrl::Ctrl* parent = GetParent(); parent != nullptr && root == nullptr; parent = parent->GetParent())
        root = dynamic_cast<RootControl*>(parent);
    if (root != nullptr) {
        const bool enable = !root->GetMIDILearnState();
        // The comparison avoids a redraw on each timer pass; the combo is touched just when the
        // learn state has changed.
        if (m_effectTypeCombo != nullptr && m_effectTypeCombo->IsEnabled() != enable) {
            m_effectTypeCombo->SetEnabled(enable);
            m_effectTypeCombo->Invalidate();
        }
    }
    const Effect* effect = GetEffect();
    if (effect == nullptr || m_mixKnob == nullptr || m_pDelegate == nullptr)
        return;
    // A master slot counts as live all the time, an engine slot while a voice plays on the current
    // engine. Otherwise the position is set to the knob's own value, so the modulation mark rests
    // there instead of staying at the last value played.
    const bool live = m_guiEffectType == e_masterSlot ||
                      m_pDelegate->IsVoicePlayingOnEngine(m_pDelegate->GetCurrentEngineIndex());
    m_mixKnob->SetModulationPosition(live ? effect->GetCurrentMix() : m_mixKnob->FloatValue());
    V_GUARD_END("ATC_Tick")
}

// Passes the chosen source to the nested editor and remembers it for the mix knob. From then on an
// edit of the secondary part goes to this source. Source 0 is the base value, so the knob draws no
// secondary part for it. The editor is told first, so it hears of the choice even when the skin
// has no mix knob.
void EditorEffectPanel::TransmodIndexWasSelected(int source)
{
    V_GUARD_BEGIN
    if (EditorEffectEditorPanel* editor = m_editorPanel.Get())
        editor->TransmodIndexWasSelected(source);
    m_transmodIndex = source;
    if (m_mixKnob == nullptr)
        return;
    m_mixKnob->ShouldDrawSecondary(source != 0);
    if (const Effect* effect = GetEffect())
        m_mixKnob->SetSmartValue(ISmartControl::eSecondary,
                                 effect->GetMix(static_cast<ModulationSources::EModulationSources>(source)));
    m_mixKnob->Invalidate();
    V_GUARD_END("TransmodIndexWasSelected")
}

// ---------------------------------------------------------------------------
// Events

SPoint EditorEffectPanel::PointInPanel(const VCtrl::Ctrl* control, SPoint point) const
{
    return EditorUtility::PointInAncestor(control, this, point);
}

// A right click on the bare panel arrives with a point already in panel coordinates, unlike the
// clicks on child controls that ControlEvent has to convert.
bool EditorEffectPanel::OnMouseRButtonUp(const SPoint& point, int)
{
    DoShowCopyPasteMenu(point);
    return true;
}

// Sorts the events of the slot's controls. A press stores the undo step, the value changes that
// follow send messages, and so one drag becomes one step however many values it sends. Double
// clicks and right clicks lead to the same commands that the menus use.
void EditorEffectPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr)
        return;
    VCtrl::Ctrl* control = event->GetSource();
    const bool knob = control == m_mixKnob || control == m_outputKnob;
    switch (event->GetEventID()) {
    case VCtrl::CtrlEvent::kMouseLBD:
        // The smart knob reports its press with the part, then once more
        // through the knob's own press with part 0: one step per press.
        if (control == m_mixKnob && event->GetKeyCode() == 0)
            break;
        // The step is taken on the press, while the control still holds its old value.
        if (control == m_mixKnob || control == m_outputKnob || control == m_activeButton)
            StartUndo(control, event);
        break;
    case VCtrl::CtrlEvent::kMouseLDC:
        // The option decides between typing a value and resetting. Unless it reads "Edit" the knob
        // is reset, which is also the outcome when the option is not set. The command is called
        // directly with the control as its value, just as a menu choice would deliver it.
        if (knob) {
            const bool edit =
                Options::ReadString(VString(OptionKeys::kOptionKeyDoubleClickMode), VString("")) == VString("Edit");
            CmdEvent command(edit ? e_editValue : e_resetControl, SValue(control), this);
            CommandEvent(&command);
        }
        break;
    case VCtrl::CtrlEvent::kMouseRBU:
        // The two knobs have a menu of their own for their value; other panels and labels get cut,
        // copy and paste for the whole slot.
        if (knob)
            ShowMenu(event->GetPoint(), control);
        else if (IsOfClass(control, VCtrl::CtrlPanel::TheClass()) || IsOfClass(control, VCtrl::CtrlLabel::TheClass()))
            DoShowCopyPasteMenu(PointInPanel(control, event->GetPoint()));
        break;
    case VCtrl::CtrlEvent::kCtrlValCh:
        // The typed-value field is checked by pointer ahead of the ID switch: its change means the
        // entry is finished, not that a parameter has moved.
        if (control == m_fieldEditor) {
            StopFieldEditor();
            break;
        }
        switch (control->GetID()) {
        case e_typeCombo:
            DoShowEffectTypeMenu();
            break;
        case e_mixKnob:
            if (control == m_mixKnob) {
                // The key code of a smart knob's event tells which part moved. The secondary part
                // sends the depth for the selected source, for example source 3. The other parts
                // send to source 0, the base mix, even while source 3 is selected.
                const int part = event->GetKeyCode();
                if (part == ISmartControl::eSecondary)
                    SendMix(m_mixKnob->GetValue(ISmartControl::eSecondary), m_transmodIndex);
                else
                    SendMix(m_mixKnob->GetValue(part == ISmartControl::ePrimaryAndSecondary
                                                    ? ISmartControl::ePrimaryAndSecondary
                                                    : ISmartControl::ePrimary),
                            0);
            }
            break;
        case e_outputKnob:
            DoSendEffectFloatMessageChange(MessageType::e_setFXLevel, control->FloatValue());
            break;
        case e_activeButton:
            if (m_pDelegate != nullptr)
                m_pDelegate->SendMessageToSynth(MessageType::e_setFXActive, m_engineIndex, -1, -1, -1, -1, -1,
                                                SValue(GetID()), SValue(control->BoolValue()), SValue(0));
            break;
        case e_presetCombo:
            DoShowPresetMenu();
            break;
        case e_nextPreset:
            DoLoadNextPreset();
            break;
        case e_lastPreset:
            DoLoadPreviousPreset();
            break;
        default:
            break;
        }
        break;
    case VCtrl::CtrlEvent::kLostFocus:
        if (IsOfClass(control, VCtrl::CtrlTextBox::TheClass()))
            FieldEditor::Abandon(*this, m_fieldEditor, m_fieldEditorCtrl, FieldEditor::Closing::kDisable);
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

// Value 0 of the message is the slot, value 1 the mix and value 2 the source it belongs to, with 0
// for the base. StartUndo, GetRedoObject and the learn binding use the same layout, so a change
// here has to be made in them too.
void EditorEffectPanel::SendMix(float value, int source)
{
    if (m_pDelegate != nullptr)
        m_pDelegate->SendMessageToSynth(MessageType::e_setFXMix, m_engineIndex, -1, -1, -1, -1, -1, SValue(GetID()),
                                        SValue(value), SValue(source));
}

// Sends a slot value that is a plain number; here that is the output level. The slot is in value 0
// and the number in value 1, as in SendMix.
void EditorEffectPanel::DoSendEffectFloatMessageChange(unsigned int type, float value)
{
    V_GUARD_BEGIN
    if (m_pDelegate != nullptr)
        m_pDelegate->SendMessageToSynth(type, m_engineIndex, -1, -1, -1, -1, -1, SValue(GetID()), SValue(value),
                                        SValue(m_transmodIndex));
    V_GUARD_END("DoSendEffectFloatMessageChange")
}

// ---------------------------------------------------------------------------
// The type

void EditorEffectPanel::DoShowEffectTypeMenu()
{
    // Builds the type menu: the empty type on top, then one submenu per category. The chosen type
    // number travels as the value of the e_changeType command, and CommandEvent continues from
    // there.
    V_GUARD_BEGIN
    VCtrl::CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(this);
    if (menu == nullptr)
        return;
    // Holds a reference of its own while the shared menu is being filled and shown.
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    menu->AddItem(nullptr, Effect::EffectTypeToString(Effect::e_noEffect, false).Buffer(),
                  CmdEvent(e_changeType, SValue(0), this), true);
    for (int category = 0; category < Effect::kNumberOfEffectCategories; ++category) {
        VObjectRef<VCtrl::CtrlOptionMenu> sub(new VCtrl::CtrlOptionMenu(menu->GetMenuStyle()), true);
        // Starts at 1 because type 0, the empty type, is already on top. The types are gone
        // through once per category, so within a submenu they appear in the order of their
        // numbers.
        for (uint32_t type = 1; type <= Effect::kLastEffectType; ++type) {
            const auto t = static_cast<Effect::EEffectType>(type);
            if (static_cast<int>(Effect::GetCategoryForEffect(t)) == category)
                sub->AddItem(nullptr, Effect::EffectTypeToString(t, false).Buffer(),
                             CmdEvent(e_changeType, SValue(static_cast<int>(type)), this), true);
        }
        menu->AddSubMenu(
            Effect::EffectCategoryToString(static_cast<Effect::EEffectCategory>(category)).Buffer(), sub.Get(),
            true, nullptr);
    }
    menu->SetIsAttatchedMenu();
    menu->Appear(BelowControl(m_effectTypeCombo), 0, this, 0, 0);
    V_GUARD_END("DoShowEffectTypeMenu")
}

// Takes the new type from the text of the combo. Callers must put the long type name there just
// before, as e_changeType and a cut do, because UpdateEffectParameters writes the short name into
// the same combo. The undo step comes first, while the old effect is still in place.
void EditorEffectPanel::DoSendEffectChangeMessage()
{
    V_GUARD_BEGIN
    StartUndoForCurrentEffect(0);
    if (m_effectTypeCombo != nullptr)
        DoSendEffectChangeMessage(GetEffect(), m_effectTypeCombo->GetText(), m_engineIndex, -1, -1);
    V_GUARD_END("DoSendEffectChangeMessage")
}

// Changes the type by replacement: a new effect takes over the setup of the source, gets the type
// and is posted to the given place. The live effect itself is read but not written.
void EditorEffectPanel::DoSendEffectChangeMessage(const Effect* source, const VString& typeName, int engine, int pad,
                                                  int layer)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || m_pDelegate->GetMessagePort() == nullptr || source == nullptr)
        return;
    VObjectRef<Effect> made(Effect::New(), true);
    made->UpdateSongInfo(m_pDelegate->GetSongInfo());
    {
        // The live model is read within this block alone. If it is not settled, the change is
        // dropped and no message goes out.
        Kriel::LiveModelCopy reading(dynamic_cast<Kriel*>(m_pDelegate));
        if (!reading.IsSettled())
            return;
        made->CopyEffectSetup(*source);
    }
    made->SetEffectType(Effect::GetEffectTypeForType(typeName), m_pDelegate->GetSongInfo(), true);
    PostEffect(made.Get(), engine, pad, layer);
    V_GUARD_END("DoSendEffectChangeMessage")
}

// Posts the effect to this panel's slot at the given indices. False means that there was no
// effect, no port or no free message. The port can be used unchecked after that test, since
// EffectMessage returns null without one.
bool EditorEffectPanel::PostEffect(Effect* effect, int engine, int pad, int layer)
{
    EffectAllocationMessage* message = EffectMessage(effect, engine, pad, layer, GetSlotIndex());
    if (message == nullptr)
        return false;
    m_pDelegate->GetMessagePort()->PostMessageToSynth(message);
    message->Release();
    return true;
}

// Prepares a message that carries a whole effect to a slot, without sending it. The caller owns
// the reference returned: PostEffect and DoLoadPreset release it after posting, and EffectStep
// gives it to the undo step. Null stands for a missing port, a missing effect or no message to be
// had, and callers must test for it.
EffectAllocationMessage* EditorEffectPanel::EffectMessage(Effect* effect, int engine, int pad, int layer,
                                                          unsigned slot) const
{
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    if (port == nullptr || effect == nullptr)
        return nullptr;
    EffectAllocationMessage* message = port->GetAllocatableMessageOfClass<EffectAllocationMessage>();
    if (message == nullptr)
        return nullptr;
    message->SetIndicies(engine, pad, layer, -1, -1, -1);
    message->SetEffect(effect);
    message->SetSlotIndex(slot);
    return message;
}

SPoint EditorEffectPanel::BelowControl(const VCtrl::Ctrl* control) const
{
    if (control == nullptr)
        return SPoint(0, 0);
    // The control's rectangle is in its parent's coordinates, so the parent is where the
    // conversion starts. A control at (10, 20) with height 15 gives (10, 35) there, its lower left
    // corner, which is then carried over to the panel for the menu.
    return PointInPanel(control->GetParent(), SPoint(control->GetRect().m_origin.m_x,
                                                     control->GetRect().m_origin.m_y + control->Height()));
}

// ---------------------------------------------------------------------------
// Presets

namespace {

// Presets lie in one folder per type, named with the long type name. Saved folders depend on that
// text, so the long names cannot be changed freely.
VString TypeFolder(const VString& base, Effect::EEffectType type)
{
    VString folder(base);
    folder.AppendPathComponent(Effect::EffectTypeToString(type, false));
    return folder;
}

VString DefaultPresetIn(const VString& base, Effect::EEffectType type)
{
    VString path = TypeFolder(base, type);
    path.AppendPathComponent(Effect::kEffectDefaultPresetName);
    path.AddPathExtension(ProductDefines::kFileExtensionFXPreset);
    return path;
}

// An empty prefix counts as no match, so a missing folder path cuts nothing from a title.
bool StartsWith(const VString& text, const VString& prefix)
{
    return prefix.Length() > 0 && text.Length() >= prefix.Length() &&
           std::strncmp(text.Buffer(), prefix.Buffer(), prefix.Length()) == 0;
}
} // namespace

// Asks the root above the panel, as ATC_Tick does. A panel without a root counts as not learning.
bool EditorEffectPanel::IsLearning() const
{
    for (VCtrl::Ctrl* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
        if (auto* root = dynamic_cast<RootControl*>(parent))
            return root->GetMIDILearnState();
    return false;
}

// Turns the preset name stored in the effect into a full path that can be compared with the
// entries of FindPresets. An empty result means that the name could not be expanded, and it
// matches no entry.
VString EditorEffectPanel::CurrentPresetPath(const Effect& effect) const
{
    VString path;
    if (!Effect::DoExpandFXPath(effect.GetPresetName().CopyToVString(),
                                Effect::EffectTypeToString(effect.GetEffectType(), false), path))
        return VString();
    return path;
}

// Fills the list with the presets for the effect and returns the position of the current one, or
// -1. The list is filled even when nothing matches, so -1 with entries means an unlisted preset,
// while an empty list means no presets or no effect. StepPreset tells the two apart by the count.
int EditorEffectPanel::FindPresetsAndMatchCurrentName(VObjectArrayTmpl<VString>& list) const
{
    V_GUARD_BEGIN
    list.RemoveAllObjects();
    const Effect* effect = GetEffect();
    if (m_pDelegate == nullptr || effect == nullptr)
        return -1;
    effect->FindPresets(list);
    const VString current = CurrentPresetPath(*effect);
    for (int i = 0; current.Length() > 0 && i < list.Count(); ++i)
        if (*list[i] == current)
            return i;
    return -1;
    V_GUARD_END("FindPresetsAndMatchCurrentName")
}

void EditorEffectPanel::UpdateNextPreviousButtons()
{
    V_GUARD_BEGIN
    const Effect* effect = GetEffect();
    bool enable = false;
    if (m_pDelegate != nullptr && effect != nullptr && !IsLearning()) {
        VObjectArrayTmpl<VString> list;
        effect->FindPresets(list);
        // Stepping needs somewhere to go, hence at least two presets, and an effect that is
        // switched on.
        enable = list.Count() >= 2 && effect->IsActive();
    }
    for (VCtrl::CtrlButton* button : {m_nextPresetButton, m_lastPresetButton})
        if (button != nullptr && button->IsEnabled() != enable) {
            button->SetEnabled(enable);
            button->Invalidate();
        }
    V_GUARD_END("UpdateNextPreviousButtons")
}

// Opens the preset menu under its combo: the greyed save entries, the way back to the default, the
// rescan for developer mode, then the presets found. Each preset entry carries its full path as
// the command value, which e_loadPreset compares with a fresh list.
void EditorEffectPanel::DoShowPresetMenu()
{
    V_GUARD_BEGIN
    VCtrl::CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(this);
    const Effect* effect = GetEffect();
    if (menu == nullptr || effect == nullptr)
        return;
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    AddGreyedSaveItems(*menu, {"Save preset", "Save as default"}, this);
    menu->AddDivider();
    menu->AddItem(nullptr, "Revert to default", CmdEvent(e_revertToDefault, SValue(), this), true);
    if (Options::ReadBoolean(VString(OptionKeys::kOptionKeyDeveloperMode), false))
        menu->AddItem(nullptr, "Rescan presets", CmdEvent(e_rescanPresets, SValue(), this), true);
    VObjectArrayTmpl<VString> list;
    effect->FindPresets(list);
    // Both type folders are passed so that the titles can be shortened whichever of the two a
    // preset comes from.
    AddPresetItems(*menu, list, CurrentPresetPath(*effect),
                   TypeFolder(Paths::GetUserEffectsPath(), effect->GetEffectType()),
                   TypeFolder(Paths::GetSystemEffectsPath(), effect->GetEffectType()), e_loadPreset, this);
    menu->SetIsAttatchedMenu();
    menu->Appear(BelowControl(m_presetCombo), 0, this, 0, 0);
    V_GUARD_END("DoShowPresetMenu")
}

// Loads a preset into a new effect and sends that to the slot. The file, the type and the message
// are checked in turn before the undo step is stored, so a failed load leaves neither a step nor a
// change behind.
void EditorEffectPanel::DoLoadPreset(const VString& path)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    VObjectRef<Effect> loaded(Effect::New(), true);
    loaded->UpdateSongInfo(m_pDelegate->GetSongInfo());
    if (!loaded->LoadFromFile(path)) {
        Alert("Failed to load the preset from the supplied file - possibly it is corrupt?");
        return;
    }
    const Effect* effect = GetEffect();
    if (effect == nullptr)
        return;
    // A preset belongs to one type. Loading another would change the slot's type behind the user's
    // back, so it is refused with both names in the text.
    if (effect->GetEffectType() != loaded->GetEffectType()) {
        VString text;
        text.Format("The preset chosen is not a %s preset, it is a %s preset!",
                    Effect::EffectTypeToString(effect->GetEffectType(), false).Buffer(),
                    Effect::EffectTypeToString(loaded->GetEffectType(), false).Buffer());
        Alert(text.Buffer());
        return;
    }
    VString reference;
    if (!Effect::DoShortenFXPath(path, Effect::EffectTypeToString(loaded->GetEffectType(), false), reference) ||
        reference.Length() == 0) {
        // A reference that does not fit would name no preset, or another:
        // keep the plain file name.
        reference = path.GetLastPathComponent();
        reference.DeletePathExtension();
    }
    // The short reference is what CurrentPresetPath expands later, to find the preset again for
    // stepping and for the check mark in the menu.
    loaded->SetPresetName(reference);
    // The defaults of the effect now in the slot are carried over to the loaded one, so the preset
    // changes the values but not what the parameters reset to.
    float defaults[Effect::kNumberOfParameters] = {};
    effect->GetDefaultParametersForEffect(defaults);
    loaded->SetDefaultParametersForEffect(defaults);
    // Asked for ahead of the undo step. A null result ends the load before anything has been
    // stored.
    EffectAllocationMessage* message = EffectMessage(loaded.Get(), m_engineIndex, -1, -1, GetSlotIndex());
    if (message == nullptr) {
        Alert("Could not generate an allocation message to setup the new effect!");
        return;
    }
    StartUndoForCurrentEffect(0);
    m_pDelegate->GetMessagePort()->PostMessageToSynth(message);
    message->Release();
    V_GUARD_END("DoLoadPreset")
}

void EditorEffectPanel::DoLoadNextPreset()
{
    StepPreset(true);
}

void EditorEffectPanel::DoLoadPreviousPreset()
{
    StepPreset(false);
}

// Finds the current preset in a fresh list, picks its neighbour and loads it through DoLoadPreset,
// with the same checks and undo step as a choice from the menu.
void EditorEffectPanel::StepPreset(bool next)
{
    V_GUARD_BEGIN
    VObjectArrayTmpl<VString> list;
    const int current = FindPresetsAndMatchCurrentName(list);
    if (list.Count() == 0) {
        Alert(kScanFailedText);
        return;
    }
    const int chosen = StepPresetIndex(current, list.Count(), next);
    DoLoadPreset(*list[chosen]);
    V_GUARD_END("StepPreset")
}

// Shortens a full path to a menu title. With the folder "C:\FX\Type", the entry
// "C:\FX\Type\Sub\Warm" plus its extension first loses the folder, then the extension, which
// leaves "\Sub\Warm". The separators are turned round and the leading one is removed, so the menu
// gets "Sub/Warm". A path outside both folders keeps its full length.
VString EditorEffectPanel::PresetMenuTitle(const VString& entry, const VString& userFolder, const VString& factoryFolder)
{
    std::string text = entry.Buffer();
    for (const VString* folder : {&userFolder, &factoryFolder})
        if (StartsWith(VString(text.c_str()), *folder))
            text.erase(0, folder->Length());
    VString shown(text.c_str());
    shown.DeletePathExtension();
    text = shown.Buffer();
    std::replace(text.begin(), text.end(), '\\', '/');
    if (!text.empty() && text[0] == '/')
        text.erase(0, 1);
    return VString(text.c_str());
}

// Adds entries that are visible but cannot be chosen. They are disabled, so the command number 0
// they carry is just a filler.
void EditorEffectPanel::AddGreyedSaveItems(VCtrl::CtrlOptionMenu& menu, std::initializer_list<const char*> titles,
                                           VFoundation::ICmdListener* listener)
{
    for (const char* title : titles)
        menu.AddItem(nullptr, title, CmdEvent(0, SValue(), listener), false);
}

// Adds one entry per preset with a check mark at the current one. An empty current path marks none
// of the listed files. The caller supplies the command and the listener, so the method itself
// depends on no panel.
void EditorEffectPanel::AddPresetItems(VCtrl::CtrlOptionMenu& menu, const VObjectArrayTmpl<VString>& list,
                                       const VString& current, const VString& userFolder,
                                       const VString& factoryFolder, int command, VFoundation::ICmdListener* listener)
{
    menu.SetTokenise(true);
    if (list.Count() > 0)
        menu.AddDivider();
    for (int i = 0; i < list.Count(); ++i) {
        const VString& entry = *list[i];
        menu.AddCheckItem(entry == current, PresetMenuTitle(entry, userFolder, factoryFolder).Buffer(),
                          CmdEvent(command, SValue(list[i]), listener), true);
    }
}

// Steps round in a circle. With three presets, next goes from 2 to 0 and previous from 0 to 2. The
// result is a valid index as long as the count is above 0, which StepPreset makes sure of
// beforehand.
int EditorEffectPanel::StepPresetIndex(int current, int count, bool next)
{
    // A name not in the list starts from the first preset either way.
    if (current < 0 || count <= 0)
        return 0;
    if (next)
        return current + 1 < count ? current + 1 : 0;
    return current == 0 ? count - 1 : current - 1;
}

void EditorEffectPanel::DoRevertToDefault()
{
    V_GUARD_BEGIN
    const Effect* effect = GetEffect();
    if (effect == nullptr)
        return;
    // The user's folder comes first, so a default of the user's own wins over the factory one.
    // When neither file exists, nothing is changed.
    for (const VString& base : {Paths::GetUserEffectsPath(), Paths::GetSystemEffectsPath()}) {
        const VString path = DefaultPresetIn(base, effect->GetEffectType());
        if (VFileManager::FileExistsAtPath(path)) {
            DoLoadPreset(path);
            return;
        }
    }
    V_GUARD_END("DoRevertToDefault")
}

void EditorEffectPanel::DoRescanPresets()
{
    Effect::ScanForAllPresets();
}

// ---------------------------------------------------------------------------
// Commands and menus

void EditorEffectPanel::CommandEvent(CmdEvent* event)
{
    // Receives the choices from the menus and the double click. Commands that concern one control
    // carry it as their value, and those cases test it for null because the other commands come
    // without one.
    if (event == nullptr) {
        VLog::Trace("%s, Failed because the event is NULL\n", "CommandEvent");
        return;
    }
    V_GUARD_BEGIN
    VCtrl::Ctrl* control = EditorUtility::CommandControl(*event);
    switch (event->GetCmdID()) {
    case e_copy:
        DoCopyEffect(false);
        break;
    case e_cut:
        DoCopyEffect(true);
        break;
    case e_paste:
        DoPasteEffect();
        break;
    case e_changeType: {
        // The number must lie from 0, the empty type, to kLastEffectType before it is cast. The
        // long name then goes into the combo, where DoSendEffectChangeMessage picks it up.
        const int type = event->GetValue().GetValue().ValueAsInt();
        if (type < 0 || type > static_cast<int>(Effect::kLastEffectType))
            break;
        if (m_effectTypeCombo != nullptr)
            m_effectTypeCombo->SetText(Effect::EffectTypeToString(static_cast<Effect::EEffectType>(type), false).Buffer());
        DoSendEffectChangeMessage();
        break;
    }
    case e_editValue:
        if (m_fieldEditor != nullptr && control != nullptr)
            StartFieldEditor(control);
        break;
    case e_resetControl: {
        const Effect* effect = GetEffect();
        if (effect == nullptr || control == nullptr)
            break;
        // A reset has no press that could store the undo step, so an event naming the primary part
        // stands in for it. StartUndo then records source 0, the same one the reset writes to.
        VCtrl::CtrlEvent change(VCtrl::CtrlEvent::kCtrlValCh, 0, ISmartControl::ePrimary, 0, 0, control);
        StartUndo(control, &change);
        if (control == m_mixKnob) {
            // The base mix, whatever source is selected.
            SendMix(Effect::GetDefaultMix(effect->GetEffectType()), 0);
        } else if (control == m_outputKnob) {
            // Full level, 1.0, is the default for the output. StartUndo has already read the old
            // value from the knob, so the knob may be overwritten now.
            control->SetValue(1.0f);
            control->Invalidate();
            DoSendEffectFloatMessageChange(MessageType::e_setFXLevel, control->FloatValue());
        }
        break;
    }
    case e_removeSelectedModulation:
    case e_removeAllModulation: {
        MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
        if (port == nullptr)
            break;
        // Source -1 asks for the modulation of all sources to be removed, a source number for that
        // one alone.
        const int source = event->GetCmdID() == e_removeSelectedModulation ? m_transmodIndex : -1;
        // The slot's own chain (the master's, or its engine's), not whichever
        // drum is current.
        port->PostMessageToSynth(MessageType::e_removeModFromFXMix, GetActualEngineIndex(), -1, -1, -1, -1, -1,
                                 SValue(0), SValue(source), SValue(GetID()));
        break;
    }
    case e_loadPreset: {
        // Only the listed presets of the slot's type are opened.
        const VString path = event->GetValue().GetValue().ValueAsString();
        // The list is made anew because the presets may have changed since the menu was opened. A
        // path no longer in it is ignored.
        VObjectArrayTmpl<VString> list;
        FindPresetsAndMatchCurrentName(list);
        for (int i = 0; i < list.Count(); ++i)
            if (*list[i] == path) {
                DoLoadPreset(path);
                break;
            }
        break;
    }
    case e_revertToDefault:
        DoRevertToDefault();
        break;
    case e_rescanPresets:
        DoRescanPresets();
        break;
    default:
        break;
    }
    V_GUARD_END("CommandEvent")
}

// The menu appears at the control's centre, so the clicked point is not needed. Smart knobs get
// the entries for removing modulation, since they are the ones that show a depth.
void EditorEffectPanel::ShowMenu(const SPoint&, VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    const bool smart = control != nullptr && control->IsKindOfClass(SmartKnob::TheClass());
    EditorEffectEditorPanel::ShowValueMenu(
        this, control, m_transmodIndex,
        {e_editValue, e_resetControl, e_removeSelectedModulation, e_removeAllModulation, true, smart, "mix"});
    V_GUARD_END("ShowMenu")
}

// Cut and Copy are offered while a nested editor is held, that is, for a slot showing an effect
// with an editor. Paste needs something in the clipboard; DoPasteEffect checks again, as the
// content can change while the menu is open.
void EditorEffectPanel::DoShowCopyPasteMenu(const SPoint& point)
{
    V_GUARD_BEGIN
    VCtrl::CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(this);
    if (menu == nullptr)
        return;
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    const bool held = m_editorPanel.Get() != nullptr;
    Clipboard* clipboard = m_pDelegate != nullptr ? m_pDelegate->GetClipboard() : nullptr;
    menu->AddItem(nullptr, "Cut", CmdEvent(e_cut, SValue(), this), held);
    menu->AddItem(nullptr, "Copy", CmdEvent(e_copy, SValue(), this), held);
    menu->AddItem(nullptr, "Paste", CmdEvent(e_paste, SValue(), this),
                  clipboard != nullptr && clipboard->m_effectCopy.UsedCount() > 0);
    menu->SetIsAttatchedMenu();
    menu->Appear(point, 0, this, 0, 0);
    V_GUARD_END("DoShowCopyPasteMenu")
}

void EditorEffectPanel::Alert(const char* text) const
{
    VApplication::AlertBox("%s", text);
}

// Puts a copy of the slot's effect on the clipboard. A cut goes on to change the slot to the empty
// type, with its undo step; if the copy fails, the method returns before that and the effect
// stays.
void EditorEffectPanel::DoCopyEffect(bool cut)
{
    V_GUARD_BEGIN
    Clipboard* clipboard = m_pDelegate != nullptr ? m_pDelegate->GetClipboard() : nullptr;
    const Effect* effect = GetEffect();
    if (clipboard == nullptr || effect == nullptr)
        return;
    // The ring's object is reused as the copy; a full ring drops it.
    if (!clipboard->CopyEffect(*effect, m_pDelegate->GetSongInfo())) {
        Alert("Failed to copy the effect, because there is no free capacity in the clipboard - Is someone else "
              "writing to the same location?");
        return;
    }
    if (!cut)
        return;
    if (m_effectTypeCombo != nullptr)
        m_effectTypeCombo->SetText(Effect::EffectTypeToString(Effect::e_noEffect, false).Buffer());
    DoSendEffectChangeMessage();
    V_GUARD_END("DoCopyEffect")
}

// Takes the effect off the clipboard, sends a copy of it to the slot and puts it back. The synth
// thus receives an object of its own, and the clipboard's one can be pasted again.
void EditorEffectPanel::DoPasteEffect()
{
    V_GUARD_BEGIN
    Clipboard* clipboard = m_pDelegate != nullptr ? m_pDelegate->GetClipboard() : nullptr;
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    if (clipboard == nullptr || port == nullptr)
        return;
    if (clipboard->m_effectCopy.UsedCount() == 0) {
        Alert("No effect on the clipboard!");
        return;
    }
    Effect* held = nullptr;
    // Pop can fail even after the count was above 0, since the ring may have been emptied in
    // between.
    if (!clipboard->m_effectCopy.Pop(&held) || held == nullptr) {
        Alert("Unable to access the clipboard at the moment. It is possible that it is being access from elsewhere");
        return;
    }
    // Takes over the reference that came with the popped object, so it is released at the end of
    // the method.
    VObjectRef<Effect> clipped(held, true);
    VObjectRef<Effect> made(Effect::New(), true);
    made->UpdateSongInfo(m_pDelegate->GetSongInfo());
    made->CopyFrom(*clipped.Get(), true);
    PostEffect(made.Get(), m_engineIndex, -1, -1);
    // Back for the next paste; a ring filled meanwhile drops it.
    clipboard->m_effectCopy.Push(clipped.Get());
    V_GUARD_END("DoPasteEffect")
}

// ---------------------------------------------------------------------------
// The typed-value field

VString EditorEffectPanel::GetFieldEditorTextForControl(const VCtrl::Ctrl* control) const
{
    VString text;
    V_GUARD_BEGIN
    const Effect* effect = GetEffect();
    if (effect == nullptr || control == nullptr)
        return text;
    // The base mix is shown, not the depth of the selected source, because StopFieldEditor writes
    // a typed mix to source 0 as well. A control other than the mix knob is taken to be the output
    // knob.
    const float value = control == m_mixKnob ? effect->GetMix(ModulationSources::e_actual) : effect->GetLevel();
    // The cast cuts off the fraction: a value of 0.456 is shown as 45%.
    text.Format("%d%%", static_cast<int>(100.0f * value));
    V_GUARD_END("GetFieldEditorTextForControl")
    return text;
}

float EditorEffectPanel::GetValueForFieldEditorText(const VString& text, const VCtrl::Ctrl*) const
{
    // Capitals and spaces are removed before the conversion, so " 45 %" is read as "45%".
    return ParameterConvertor::ConvertPercentage(VString(EditorUtility::LowerCaseWithoutSpaces(text).c_str()));
}

void EditorEffectPanel::StartFieldEditor(VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    if (control != nullptr)
        FieldEditor::Start(*this, m_fieldEditor, m_fieldEditorCtrl, control, GetFieldEditorTextForControl(control));
    V_GUARD_END("StartFieldEditor")
}

void EditorEffectPanel::StopFieldEditor()
{
    // Hands three steps to the shared field code: reading the text as a value, storing the undo
    // step and sending the value. The field is given up by disabling it, the state in which
    // LoadSkin left it.
    V_GUARD_BEGIN
    FieldEditor::Stop(
        *this, m_fieldEditor, m_fieldEditorCtrl,
        [this](const VString& text, const VCtrl::Ctrl* control) { return GetValueForFieldEditorText(text, control); },
        [this](VCtrl::Ctrl* control, const VCtrl::CtrlEvent* change) { StartUndo(control, change); },
        [this](VCtrl::Ctrl* control, float value) {
            if (control == m_mixKnob)
                SendMix(value, 0);
            else
                DoSendEffectFloatMessageChange(MessageType::e_setFXLevel, value);
        },
        FieldEditor::Reading::kLimited, FieldEditor::Closing::kDisable);
    V_GUARD_END("StopFieldEditor")
}

// ---------------------------------------------------------------------------
// Undo and redo

VString EditorEffectPanel::TypeStepDescription() const
{
    // Slots and engines count from 0 inside and from 1 in the text: the master slot with ID 0
    // gives "Master FX 1 type", engine 2 with slot 1 gives "Synth 3 FX 2 type".
    VString description;
    if (m_guiEffectType == e_masterSlot)
        description.Format("Master FX %d type", GetID() + 1);
    else
        description.Format("Synth %d FX %d type", GetActualEngineIndex() + 1, GetID() + 1);
    return description;
}

// Makes a full copy of a live effect for an undo or redo step. The delegate must be set, which the
// callers check beforehand. When the model is not settled the result is empty; EffectMessage then
// refuses the null effect, and no step comes about.
VObjectRef<Effect> EditorEffectPanel::CopyOfEffect(const Effect& source) const
{
    VObjectRef<Effect> copy(Effect::New(), true);
    copy->UpdateSongInfo(m_pDelegate->GetSongInfo());
    Kriel::LiveModelCopy reading(dynamic_cast<Kriel*>(m_pDelegate));
    if (!reading.IsSettled())
        return VObjectRef<Effect>();
    copy->CopyFrom(source, true);
    return copy;
}

// Wraps a whole effect in a step whose message would put it back in its place. The panel makes
// itself the redo provider, so GetRedoObject is asked for the opposite step. The result is empty
// when no message could be made.
VObjectRef<UndoObject> EditorEffectPanel::EffectStep(Effect* effect, int engine, int pad, int layer, unsigned slot,
                                                     const VString& description)
{
    VObjectRef<UndoObject> step;
    EffectAllocationMessage* message = EffectMessage(effect, engine, pad, layer, slot);
    if (message == nullptr)
        return step;
    VObjectRef<UndoObject> made(UndoObject::New(), true);
    // The true hands the reference from EffectMessage to the step, so there is no Release here.
    made->m_message = VObjectRef<Message>(message, true);
    made->m_pRedoProvider = this;
    made->m_description = description;
    step = made;
    return step;
}

// Stores the complete effect as it is now, for changes that replace it: a new type, a preset or a
// cut. The engine is resolved first, so undoing goes back to the engine that was changed, even
// when another one is current by then.
void EditorEffectPanel::StartUndoForCurrentEffect(int)
{
    V_GUARD_BEGIN
    const Effect* effect = GetEffect();
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (effect == nullptr || manager == nullptr)
        return;
    VObjectRef<Effect> copy = CopyOfEffect(*effect);
    VObjectRef<UndoObject> step = EffectStep(copy.Get(), GetActualEngineIndex(), -1, -1, GetSlotIndex(), TypeStepDescription());
    if (step.Get() != nullptr)
        manager->AddUndoObject(step.Get());
    V_GUARD_END("StartUndoForCurrentEffect")
}

// Stores the old value of one slot control as a message that would set it again. It has to run
// before the control or the effect changes: output and active are read from the control, the mix
// from the effect. Controls without a case here leave no step.
void EditorEffectPanel::StartUndo(VCtrl::Ctrl* control, const VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    const Effect* effect = GetEffect();
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (control == nullptr || effect == nullptr || manager == nullptr)
        return;
    const char* word = nullptr;
    MessageType::EMessageType type;
    SValue value1;
    SValue value2(0);
    switch (control->GetID()) {
    case e_outputKnob:
        word = "Output";
        type = MessageType::e_setFXLevel;
        value1 = SValue(control->FloatValue());
        break;
    case e_activeButton:
        word = "Active";
        type = MessageType::e_setFXActive;
        value1 = SValue(control->BoolValue());
        break;
    case e_mixKnob: {
        word = "Mix";
        type = MessageType::e_setFXMix;
        // With source 3 selected and the secondary part pressed, the step keeps the depth of
        // source 3 and the number 3. A press on the other parts keeps the base mix with source 0.
        // This mirrors the choice made in ControlEvent when the value is sent.
        const int source = event != nullptr && event->GetKeyCode() == ISmartControl::eSecondary ? m_transmodIndex : 0;
        value1 = SValue(effect->GetMix(static_cast<ModulationSources::EModulationSources>(source)));
        value2 = SValue(source);
        break;
    }
    default:
        return;
    }
    // The label holds the short type name in capitals, so a mix step on engine 0 reads "Synth 1",
    // the name, "Mix".
    const VString name = m_nameLabel != nullptr ? m_nameLabel->GetText() : VString("");
    VString description;
    if (m_guiEffectType == e_masterSlot)
        description.Format("Master %s %s", name.Buffer(), word);
    else
        description.Format("Synth %d %s %s", GetActualEngineIndex() + 1, name.Buffer(), word);
    VObjectRef<UndoObject> step;
    manager->GetUndoObject(step, this, description, type, GetActualEngineIndex(), -1, -1, SValue(GetID()), value1,
                           value2);
    if (step.Get() != nullptr)
        manager->AddUndoObject(step.Get());
    V_GUARD_END("StartUndo")
}

// Builds the counterpart of a step: the same target, but with the value the effect holds at this
// moment. It must therefore be called before the step's own message takes effect. An empty result
// means that there is no redo for it.
VObjectRef<UndoObject> EditorEffectPanel::GetRedoObject(const UndoObject& step)
{
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const Message* message = step.m_message.Get();
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (message == nullptr || manager == nullptr)
        return redo;
    // Steps that carry a whole effect need a copy of the present one, not a single value.
    if (message->IsKindOfClass(EffectAllocationMessage::TheClass()))
        return GetRedoEffectTypeObject(step);
    // The address comes from the message and not from this panel, which may show another engine
    // since the step was stored.
    const Effect* effect = m_pDelegate->GetEffectForIndicies(message->GetEngineIndex(), message->GetPadIndex(),
                                                             message->GetLayerIndex(), message->GetValue0().ValueAsInt());
    if (effect == nullptr)
        return redo;
    switch (message->GetMessageType()) {
    case MessageType::e_setFXMix: {
        const int source = message->GetValue2().ValueAsInt();
        // The source is used to pick a value of the effect, so it must lie from 0 to
        // kNumberOfValues - 1.
        if (source < 0 || source >= Effect::kNumberOfValues)
            return redo;
        manager->GetUndoObject(redo, this, step, message->GetValue0(),
                               SValue(effect->GetMix(static_cast<ModulationSources::EModulationSources>(source))),
                               SValue(source));
        break;
    }
    case MessageType::e_setFXLevel:
        manager->GetUndoObject(redo, this, step, message->GetValue0(), SValue(effect->GetLevel()),
                               message->GetValue2());
        break;
    case MessageType::e_setFXActive:
        manager->GetUndoObject(redo, this, step, message->GetValue0(), SValue(effect->IsActive()),
                               message->GetValue2());
        break;
    default:
        break;
    }
    V_GUARD_END("GetRedoObject")
    return redo;
}

// Copies the effect now in the step's slot and gives it the same indices and description. Undo and
// redo can so be exchanged any number of times, each time keeping the effect that is about to be
// replaced.
VObjectRef<UndoObject> EditorEffectPanel::GetRedoEffectTypeObject(const UndoObject& step)
{
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const auto* message = dynamic_cast<const EffectAllocationMessage*>(step.m_message.Get());
    if (message == nullptr || m_pDelegate == nullptr)
        return redo;
    const Effect* effect =
        m_pDelegate->GetEffectForIndicies(message->GetEngineIndex(), message->GetPadIndex(), message->GetLayerIndex(),
                                          static_cast<int>(message->GetSlotIndex()));
    if (effect == nullptr)
        return redo;
    VObjectRef<Effect> copy = CopyOfEffect(*effect);
    redo = EffectStep(copy.Get(), message->GetEngineIndex(), message->GetPadIndex(), message->GetLayerIndex(),
                      message->GetSlotIndex(), step.m_description);
    V_GUARD_END("GetRedoEffectTypeObject")
    return redo;
}

// ---------------------------------------------------------------------------
// MIDI learn

void EditorEffectPanel::GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding)
{
    // Describes to the learning controller how a hardware control drives this one: a path and name
    // to show, a range from 0 to 1, and a prototype message to be filled with the incoming value.
    V_GUARD_BEGIN
    if (control == nullptr || m_pDelegate == nullptr)
        return;
    // ConvertIndicies works on these variables directly, so the path and the prototype below use
    // what it leaves in them. The members of the panel stay as they are.
    int engine = m_engineIndex, pad = -1, layer = -1, pattern = 0, track = 0, step = 0;
    if (IUndoManager* manager = m_pDelegate->GetUndoManager())
        manager->ConvertIndicies(engine, pad, layer, pattern, track, step);
    VString path;
    if (m_guiEffectType == e_engineSlot)
        path.Format("Synth %d | Effect %d", engine + 1, GetID() + 1);
    else if (m_guiEffectType == e_masterSlot)
        path.Format("Master | Effect %d", GetID() + 1);
    VObjectRef<Binding> made(new Binding(), true);
    made->SetPath(path.Buffer());
    made->SetMin(0.0f);
    made->SetMax(1.0f);
    made->SetType(Binding::e_continuous);
    made->SetEnterTargetMode(false);
    // The incoming value goes into value 1 and is read back from there, the place where SendMix
    // and the other slot messages carry it. Value 0 is fixed in the prototype as the slot.
    made->SetMessageStuffer(&Binding::StuffToValue1);
    made->SetMessagePopper(&Binding::GetValueFromValue1);
    VObjectRef<Message> prototype(new Message(), true);
    prototype->SetIndicies(engine, pad, layer, -1, -1, -1);
    prototype->GetValue0() = SValue(GetID());
    switch (control->GetID()) {
    case e_mixKnob:
        prototype->SetMessageType(MessageType::e_setFXMix);
        made->SetName("Wet dry mix");
        break;
    case e_outputKnob:
        prototype->SetMessageType(MessageType::e_setFXLevel);
        made->SetName("Output level");
        break;
    case e_activeButton:
        prototype->SetMessageType(MessageType::e_setFXActive);
        made->SetName("Active");
        // A switch has two states, so it replaces the continuous type set above.
        made->SetType(Binding::e_latching);
        break;
    default:
        break;
    }
    made->SetMessagePrototype(prototype.Get());
    binding = made;
    V_GUARD_END("GetBindingForControl")
}

// Renews the bindings of the three learnable controls after the slot's engine or kind has changed.
// The controller is told to update its current bindings once at the end, after the controls have
// been dealt with.
void EditorEffectPanel::RebindControls()
{
    V_GUARD_BEGIN
    ILearningController* learning = m_pDelegate != nullptr ? m_pDelegate->GetLearningController() : nullptr;
    if (learning == nullptr)
        return;
    for (VCtrl::Ctrl* control :
         {static_cast<VCtrl::Ctrl*>(m_mixKnob), m_outputKnob, static_cast<VCtrl::Ctrl*>(m_activeButton)})
        if (control != nullptr)
            learning->RebindLearnableControl(control);
    learning->UpdateCurrentBindings(false);
    V_GUARD_END("RebindControls")
}
