/*
 * Runs the synth's editor page: kPageConnections ties skin controls to roles and engine
 * parameters, and the page moves values between those controls, the current engine and the synth.
 * LoadSkin connects the controls, and SetDelegate then fills them in and registers them for
 * learning. User events enter through ControlEvent, which records one undo step per gesture and
 * posts a message to the synth. Update messages come back through HandleMessage, which rereads the
 * engine and redraws. The selected modulation source, m_transmodIndex, is shared state: it decides
 * what the secondary part of a smart control shows, edits, undoes and binds.
 */
#include "synth_editor/SynthEditor.h"

#include "core/FixedString.h"
#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "editor/Binding.h"
#include "editor/EditorToolTipProviders.h"
#include "editor/EditorUtility.h"
#include "editor/Options.h"
#include "editor/SmartFader.h"
#include "editor/SmartKnob.h"
#include "editor/Styles.h"
#include "editor/FieldEditor.h"
#include "effects/ParameterConvertor.h"
#include "model/Engine.h"
#include "model/EngineState.h"
#include "model/LFOSettings.h"
#include "model/voice/AHDREnvelope.h"
#include "synth_editor/SynthSetupPanel.h"
#include "synth_editor/TransmodPanel.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/ToolTipProviders.h"

#include "VDSP/SongInfo.h"

#include "VFoundation/VCLocale.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

#include <cmath>
#include <cstring>
#include <string>

V_DEFINE_CLASS_NAMED(SynthEditor, VCtrl::CtrlPanel, "SynthEditor")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(SynthEditor)

namespace {

using C = SynthEditor::Connection;
using R = SynthEditor::ERole;

// The table stores these functions instead of VClass pointers, so building it calls no TheClass()
// during static initialisation. LoadSkin calls them when it connects the controls.
VClass* PageSmartKnobClass() { return SmartKnob::TheClass(); }
VClass* PageSmartFaderClass() { return SmartFader::TheClass(); }
VClass* PageKnobClass() { return VCtrl::CtrlKnob::TheClass(); }
VClass* PageTextBoxClass() { return VCtrl::CtrlTextBox::TheClass(); }
VClass* PageLabelClass() { return VCtrl::CtrlLabel::TheClass(); }
VClass* PageButtonClass() { return VCtrl::CtrlButton::TheClass(); }
VClass* PageButtonGroupClass() { return VCtrl::CtrlButtonGroup::TheClass(); }
VClass* PageTransmodClass() { return TransmodPanel::TheClass(); }
VClass* PageVizClass() { return VizPanel::TheClass(); }
VClass* PageSetupClass() { return SynthSetupPanel::TheClass(); }
VClass* PagePanelClass() { return VCtrl::CtrlPanel::TheClass(); }

constexpr R kParam = SynthEditor::e_parameterRole;

// Every control of the page, in connection order.
const C kPageConnections[] = {
    {"OscPitch", PageSmartKnobClass, 0, kParam, 0, true},
    {"OscFine", PageSmartKnobClass, 1, kParam, 1, true},
    {"OscShape", PageSmartKnobClass, 5, kParam, 5, true},
    {"OscLFOFM", PageSmartKnobClass, 7, kParam, 7, true},
    {"OscPeak", PageSmartKnobClass, 2, kParam, 2, true},
    {"OscRollOff", PageSmartKnobClass, 3, kParam, 3, true},
    {"OscStretch", PageSmartKnobClass, 4, kParam, 4, true},
    {"OscTilt", PageSmartKnobClass, 6, kParam, 6, true},
    {"OscPWM", PageSmartKnobClass, 8, kParam, 8, true},
    {"OscSync", PageSmartKnobClass, 9, kParam, 9, true},
    {"NoiseColour", PageSmartKnobClass, 15, kParam, 15, true},
    {"NoisePeak", PageSmartKnobClass, 16, kParam, 16, true},
    {"NoiseWidth", PageSmartKnobClass, 17, kParam, 17, true},
    {"PreDriveMode", PageSmartKnobClass, 20, kParam, 20, true},
    {"FilterCutoff", PageSmartKnobClass, 23, kParam, 23, true},
    {"FilterResonance", PageSmartKnobClass, 24, kParam, 24, true},
    {"FilterDriveAmount", PageSmartKnobClass, 22, kParam, 22, true},
    {"FilterMode", PageSmartKnobClass, 25, kParam, 25, true},
    {"PostDriveMode", PageSmartKnobClass, 29, kParam, 29, true},
    {"LFO1Rate", PageSmartKnobClass, 44, kParam, 44, true},
    {"LFO1Shape", PageSmartKnobClass, 45, kParam, 45, true},
    {"LFO2Rate", PageSmartKnobClass, 48, kParam, 48, true},
    {"LFO2Shape", PageSmartKnobClass, 49, kParam, 49, true},
    {"SandHRate", PageSmartKnobClass, 52, kParam, 52, true},
    {"SandHSlew", PageSmartKnobClass, 53, kParam, 53, true},
    {"OutputPan", PageSmartKnobClass, 31, kParam, 31, true},
    {"OscLevel", PageSmartKnobClass, 11, kParam, 11, true},
    {"NoiseLevel", PageSmartKnobClass, 14, kParam, 14, true},
    {"SubLevel", PageSmartKnobClass, 12, kParam, 12, true},
    {"Easy1", PageKnobClass, 355, SynthEditor::e_macroKnobRole, 0, true},
    {"Easy2", PageKnobClass, 356, SynthEditor::e_macroKnobRole, 1, true},
    {"Easy3", PageKnobClass, 357, SynthEditor::e_macroKnobRole, 2, true},
    {"Easy4", PageKnobClass, 358, SynthEditor::e_macroKnobRole, 3, true},
    {"Edit1", PageTextBoxClass, 355, SynthEditor::e_macroBoxRole, 0, true},
    {"Edit2", PageTextBoxClass, 356, SynthEditor::e_macroBoxRole, 1, true},
    {"Edit3", PageTextBoxClass, 357, SynthEditor::e_macroBoxRole, 2, true},
    {"Edit4", PageTextBoxClass, 358, SynthEditor::e_macroBoxRole, 3, true},
    {"EditL1", PageLabelClass, 359, SynthEditor::e_macroLabelRole, 0, false},
    {"EditL2", PageLabelClass, 360, SynthEditor::e_macroLabelRole, 1, false},
    {"EditL3", PageLabelClass, 361, SynthEditor::e_macroLabelRole, 2, false},
    {"EditL4", PageLabelClass, 362, SynthEditor::e_macroLabelRole, 3, false},
    {"FilterTypeLabel", PageLabelClass, 363, SynthEditor::e_filterTypeLabelRole, 0, false},
    {"SlowAttack", PageSmartFaderClass, 40, kParam, 40, true},
    {"SlowHold", PageSmartFaderClass, 41, kParam, 41, true},
    {"SlowDecay", PageSmartFaderClass, 42, kParam, 42, true},
    {"FastAttack", PageSmartFaderClass, 36, kParam, 36, true},
    {"FastHold", PageSmartFaderClass, 37, kParam, 37, true},
    {"FastDecay", PageSmartFaderClass, 38, kParam, 38, true},
    {"AmpAttack", PageSmartFaderClass, 32, kParam, 32, true},
    {"AmpHold", PageSmartFaderClass, 33, kParam, 33, true},
    {"AmpDecay", PageSmartFaderClass, 34, kParam, 34, true},
    {"OutputLevel", PageSmartFaderClass, 30, kParam, 30, true},
    {"PostDriveAmount", PageSmartFaderClass, 28, kParam, 28, true},
    {"PreDriveAmount", PageSmartFaderClass, 19, kParam, 19, true},
    {"AmpCurve", PageSmartFaderClass, 35, kParam, 35, true},
    {"FastCurve", PageSmartFaderClass, 39, kParam, 39, true},
    {"SlowCurve", PageSmartFaderClass, 43, kParam, 43, true},
    {"LFO1Phase", PageKnobClass, 46, kParam, 46, true},
    {"LFO2Phase", PageKnobClass, 50, kParam, 50, true},
    {"GLFO1Rate", PageKnobClass, 155, SynthEditor::e_globalRateRole, 0, true},
    {"GLFO1Shape", PageKnobClass, 155, SynthEditor::e_globalShapeRole, 0, true},
    {"GLFO1Phase", PageKnobClass, 155, SynthEditor::e_globalPhaseRole, 0, true},
    {"GLFO2Rate", PageKnobClass, 255, SynthEditor::e_globalRateRole, 1, true},
    {"GLFO2Shape", PageKnobClass, 255, SynthEditor::e_globalShapeRole, 1, true},
    {"GLFO2Phase", PageKnobClass, 255, SynthEditor::e_globalPhaseRole, 1, true},
    {"InputRate", PageKnobClass, 455, SynthEditor::e_inputRateRole, 0, true},
    {"InputCount", PageKnobClass, 455, SynthEditor::e_inputCountRole, 0, true},
    {"FieldEditor", PageTextBoxClass, 555, SynthEditor::e_fieldEditorRole, 0, true},
    {"LFO1Sync", PageButtonClass, 47, kParam, 47, true},
    {"LFO2Sync", PageButtonClass, 51, kParam, 51, true},
    {"SAndHSync", PageButtonClass, 54, kParam, 54, true},
    {"GLFO1Sync", PageButtonClass, 155, SynthEditor::e_globalSyncRole, 0, true},
    {"GLFO2Sync", PageButtonClass, 255, SynthEditor::e_globalSyncRole, 1, true},
    {"FilterType", PageButtonClass, 26, kParam, 26, true},
    {"HarmonicsButton", PageButtonClass, 10, kParam, 10, true},
    {"PreDriveBypass", PageButtonClass, 18, kParam, 18, true},
    {"FilterBypass", PageButtonClass, 21, kParam, 21, true},
    {"PostDriveBypass", PageButtonClass, 27, kParam, 27, true},
    {"SubOctaveGroup", PageButtonGroupClass, 13, kParam, 13, true},
    {"SetupButton", PageButtonClass, 955, SynthEditor::e_setupButtonRole, 0, true},
    {"Transmod", PageTransmodClass, 655, SynthEditor::e_transmodRole, 0, false},
    {"Visualizer", PageVizClass, 755, SynthEditor::e_visualiserRole, 0, false},
    {"SetupPanel", PageSetupClass, 855, SynthEditor::e_setupPanelRole, 0, false},
    {"Overlay1", PagePanelClass, 855, SynthEditor::e_overlayRole, 0, false},
    {"Overlay2", PagePanelClass, 855, SynthEditor::e_overlayRole, 1, false},
    {"Overlay3", PagePanelClass, 855, SynthEditor::e_overlayRole, 2, false},
    {"Overlay4", PagePanelClass, 855, SynthEditor::e_overlayRole, 3, false},
};
// In the rows above, the id and index of a parameter control are the same number, the engine
// parameter. Code relies on this: HandleSmartControlValueChange posts GetID() while ATC_Tick reads
// the index. Other ids are shared, for example 355 by Easy1 and Edit1 and 155 by the first global
// LFO's controls, so a control can't be identified by id alone.
constexpr int kPageConnectionCount = static_cast<int>(sizeof(kPageConnections) / sizeof(kPageConnections[0]));

// Used when the user clears a macro's name: HandleEditBoxValueChange sends the entry at the
// macro's index instead of an empty name. SetupToolTips gives the macro knobs the same four words,
// so the two lists should change together.
const char* const kPageMacroDefaultNames[SynthEditor::kNumberOfMacros] = {"C1", "C2", "FxC", "SxC"};

// Returns null for a plain control, which is how the page tells the two kinds apart. The cast
// names the concrete class first, since the compiler needs it to get from Ctrl to the
// ISmartControl part of the object.
ISmartControl* PageSmart(VCtrl::Ctrl* control)
{
    if (control == nullptr)
        return nullptr;
    if (control->IsKindOfClass(SmartKnob::TheClass()))
        return static_cast<SmartKnob*>(control);
    if (control->IsKindOfClass(SmartFader::TheClass()))
        return static_cast<SmartFader*>(control);
    return nullptr;
}

bool PageIsA(const VCtrl::Ctrl* control, VClass* pClass)
{
    return control != nullptr && control->IsKindOfClass(pClass);
}

// A button group counts as a button too, so ShowMenu disables value editing and reset for the
// sub-octave choice as it does for single buttons.
bool PageIsButton(const VCtrl::Ctrl* control)
{
    return PageIsA(control, VCtrl::CtrlButton::TheClass()) || PageIsA(control, VCtrl::CtrlButtonGroup::TheClass());
}

// A bare cast with no range check. A number that comes from a message or a menu command has to be
// checked against kNumberOfEngineParameters before it is used here.
Engine::EEngineParameters PageParameter(int id)
{
    return static_cast<Engine::EEngineParameters>(id);
}

// Source 0 selects the parameter's base value. Another source selects the depth with which that
// source modulates the parameter.
Defines::EModulationSources PageSource(int source)
{
    return static_cast<Defines::EModulationSources>(source);
}

// The null test matters because building a std::string from a null pointer is undefined. A
// parameter without a name reads as empty text.
std::string PageParameterName(int parameter)
{
    const VString name = Engine::ParameterToUserString(parameter);
    return name.Buffer() != nullptr ? name.Buffer() : "";
}

std::string PageSourceName(int source)
{
    const VString name = Engine::ModulationParameterToUserString(source);
    return name.Buffer() != nullptr ? name.Buffer() : "";
}

// Indexed by the connection's index, which is 0 or 1 for the global LFO roles. These words begin
// the undo descriptions and the binding names.
const char* const kPageGlobalNames[2] = {"Global LFO1", "Global LFO2"};

} // namespace

// The timer is registered before the skin is loaded, but a tick does nothing until a delegate is
// set, because ATC_Tick returns without one. Values and bindings wait for SetDelegate as well,
// since both come through the delegate.
SynthEditor::SynthEditor(VClass* pClass) : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    static_assert(kPageConnectionCount <= kMaxConnections, "room for every connection");
    VCtrl::CStaticTimer::RegisterCallback(this);
    LoadSkin();
    V_GUARD_END("SynthEditor")
}

SynthEditor::~SynthEditor()
{
    // Nothing may reach the page once it is gone: not the learn registry,
    // which keeps its controls, nor the port's deliveries.
    try {
        // Undoes SetupBindings with the same test, so exactly the kinds of control added there are
        // removed here. If nothing was registered, the learning controller isn't even asked for.
        if (ILearningController* learning = m_bindingsRegistered ? GetLearning() : nullptr)
            for (int i = 0; i < kPageConnectionCount; ++i)
                if (m_controls[i] != nullptr && IsLearnable(kPageConnections[i]))
                    learning->RemoveLearnableControl(m_controls[i], false);
        StopListening();
    } catch (...) {
        // A destructor lets nothing out.
    }
    m_fieldEditorTarget = VObjectRef<VCtrl::Ctrl>();
    m_engineMixer = VObjectRef<VCtrl::Ctrl>();
    m_masterMixer = VObjectRef<VCtrl::Ctrl>();
    // Pairs with RegisterCallback in the constructor.
    VCtrl::CStaticTimer::UnregisterCallback(this);
    EditorUtility::ReleaseSharedRightClickMenu(this);
}

// Hands out the static table itself. The caller doesn't own it, and it stays valid for the whole
// run.
const SynthEditor::Connection* SynthEditor::Connections(int& count)
{
    count = kPageConnectionCount;
    return kPageConnections;
}

// Connects the table to the loaded skin. The skin comes first because the controls are looked up
// in it by name. An entry whose control isn't found stays null in m_controls, so code that walks
// the array has to test for null.
void SynthEditor::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, false, false);
    for (int i = 0; i < kPageConnectionCount; ++i) {
        const Connection& c = kPageConnections[i];
        VCtrl::Ctrl* found = nullptr;
        // The page becomes the listener only where the table says so. Labels, overlays, the
        // transmod panel, the visualiser and the set-up panel are connected without sending their
        // events here.
        VCtrl::Ctrl::Connect(&found, this, c.name, c.id, c.controlClass(), c.listens ? this : nullptr);
        m_controls[i] = found;
        if (found == nullptr)
            continue;
        // The static casts below trust the class function of the table row. If a row's class
        // changes, the cast for its role must change with it.
        switch (c.role) {
        case e_transmodRole:
            m_transmod = static_cast<TransmodPanel*>(found);
            break;
        case e_visualiserRole:
            m_viz = static_cast<VizPanel*>(found);
            break;
        case e_setupPanelRole:
            m_setup = static_cast<SynthSetupPanel*>(found);
            break;
        case e_setupButtonRole:
            m_setupButton = found;
            break;
        case e_fieldEditorRole:
            m_fieldEditor = static_cast<VCtrl::CtrlTextBox*>(found);
            break;
        case e_overlayRole:
            // The index, 0 to 3 in the table, is the overlay's slot. Overlays start disabled and
            // come on when ChainVisibilityChanged(true) is called.
            m_overlays[c.index] = found;
            found->SetUserEnableState(false);
            break;
        default:
            break;
        }
    }
    if (m_transmod != nullptr)
        m_transmod->RegisterTransmodDelegate(this);
    // The set-up panel starts disabled, and the set-up button's value change swaps it with the
    // visualiser.
    if (m_setup != nullptr)
        m_setup->SetUserEnableState(false);
    SetupToolTips();
    // Macro name boxes and the field editor stay disabled until they are wanted: a box is enabled
    // by the rename command, the field editor when a value is to be typed.
    for (int i = 0; i < kPageConnectionCount; ++i)
        if (m_controls[i] != nullptr &&
            (kPageConnections[i].role == e_macroBoxRole || kPageConnections[i].role == e_fieldEditorRole))
            m_controls[i]->SetUserEnableState(false);
    V_GUARD_END("LoadSkin")
}

// Connects the page to its data, and the order counts. The child panels receive the delegate
// before TransmodIndexWasSelected(0), because that call runs UpdateControls, which makes the
// set-up panel update its channel. A null delegate stops after ListenFor and leaves the child
// panels with what they had.
void SynthEditor::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    EditorDelegateUser::SetDelegate(delegate);
    ListenFor(Message::TheClass(), this);
    if (delegate == nullptr)
        return;
    if (m_transmod != nullptr)
        m_transmod->SetDelegate(delegate);
    if (m_viz != nullptr)
        m_viz->SetDelegate(delegate);
    if (m_setup != nullptr)
        m_setup->SetDelegate(delegate);
    // Starts with the base value selected. This also draws the engine's controls and, the first
    // time, registers the bindings by way of UpdateBindings. It doesn't touch the global LFO
    // knobs, so UpdateGlobalControls has to follow.
    TransmodIndexWasSelected(0);
    UpdateControls();
    UpdateGlobalControls();
    SetupBindings();
    V_GUARD_END("SetDelegate")
}

// Either panel may be null; ChainVisibilityChanged tests both. The page keeps references to them
// until it is destroyed.
void SynthEditor::SetMixerPanels(VCtrl::Ctrl* engineMixer, VCtrl::Ctrl* masterMixer)
{
    m_engineMixer = VObjectRef<VCtrl::Ctrl>(engineMixer);
    m_masterMixer = VObjectRef<VCtrl::Ctrl>(masterMixer);
}

// ---------------------------------------------------------------- lookups

const SynthEditor::Connection* SynthEditor::ConnectionOf(const VCtrl::Ctrl* control) const
{
    // Compares pointers, because several controls share an id. The position in m_controls equals
    // the position in the table, so the slot that matches gives the row. Null means the control
    // isn't one of the page's own, for instance a button inside the sub-octave group.
    if (control == nullptr)
        return nullptr;
    for (int i = 0; i < kPageConnectionCount; ++i)
        if (m_controls[i] == control)
            return &kPageConnections[i];
    return nullptr;
}

VCtrl::Ctrl* SynthEditor::GetControl(const char* name) const
{
    // Returns null both for an unknown name and for a known one the skin didn't supply, so callers
    // need just one test.
    for (int i = 0; name != nullptr && i < kPageConnectionCount; ++i)
        if (std::strcmp(kPageConnections[i].name, name) == 0)
            return m_controls[i];
    return nullptr;
}

VCtrl::Ctrl* SynthEditor::GetParameterControl(int parameter) const
{
    // The role has to be tested along with the index, because an index means different things per
    // role: 1 is OscFine, but also Easy2, GLFO2Rate and Overlay2. A parameter with no control on
    // the page gives null.
    for (int i = 0; i < kPageConnectionCount; ++i)
        if (kPageConnections[i].role == e_parameterRole && kPageConnections[i].index == parameter)
            return m_controls[i];
    return nullptr;
}

int SynthEditor::CurrentEngineIndex() const
{
    // Without a delegate this reports engine 0, so the result alone doesn't prove that an engine
    // exists. Use CurrentEngine() for that.
    return m_pDelegate != nullptr ? m_pDelegate->GetCurrentEngineIndex() : 0;
}

Engine* SynthEditor::CurrentEngine() const
{
    return m_pDelegate != nullptr ? m_pDelegate->GetEngineUI(m_pDelegate->GetCurrentEngineIndex()) : nullptr;
}

ILearningController* SynthEditor::GetLearning() const
{
    return m_pDelegate != nullptr ? m_pDelegate->GetLearningController() : nullptr;
}

// Addresses the message to the engine that is current at the time of the call and fills the other
// five indices with -1. Without a delegate or a port the change is dropped silently.
void SynthEditor::PostToSynth(MessageType::EMessageType type, const SValue& value0, const SValue& value1,
                              const SValue& value2)
{
    if (m_pDelegate == nullptr)
        return;
    if (MessagePort* port = m_pDelegate->GetMessagePort())
        port->PostMessageToSynth(type, CurrentEngineIndex(), -1, -1, -1, -1, -1, value0, value1, value2);
}

// Reads a sync button on the page, not the engine. Values 0 to 2 are the engine's two LFOs and the
// sample and hold, 3 and 4 the global LFOs, so callers pass 3 + index for a global one. An unknown
// number or a missing button counts as not synced.
bool SynthEditor::SyncState(int which) const
{
    static const char* const kSyncButtons[5] = {"LFO1Sync", "LFO2Sync", "SAndHSync", "GLFO1Sync", "GLFO2Sync"};
    const VCtrl::Ctrl* button = which >= 0 && which < 5 ? GetControl(kSyncButtons[which]) : nullptr;
    return button != nullptr && button->BoolValue();
}

bool SynthEditor::FilterIsFat() const
{
    // Taken from the button, so the button must already show the new value when a text that
    // depends on it is made. UpdateControlForEngineParameter keeps to that order.
    const VCtrl::Ctrl* button = GetControl("FilterType");
    return button != nullptr && button->BoolValue();
}

// Gives the position of the chosen button, with a negative value read as 0. The engine stores half
// of this position: positions 0, 1 and 2 stand for 0.0, 0.5 and 1.0.
int SynthEditor::SubOctaveIndex() const
{
    const VCtrl::Ctrl* group = GetParameterControl(Engine::e_subOscOctave);
    return group != nullptr ? std::max(0, group->IntValue()) : 0;
}

// Falls back to 44100 when there is no song information or its rate isn't positive, so the
// conversions that depend on the rate still get a usable number.
float SynthEditor::EffectiveSampleRate() const
{
    const VDSP::SongInfo* song = m_pDelegate != nullptr ? m_pDelegate->GetSongInfo() : nullptr;
    return song != nullptr && song->m_sampleRate > 0.0f ? song->m_sampleRate : 44100.0f;
}

// A control's rectangle is relative to its parent, so the origin is converted from the parent's
// space to the page's. The control must not be null.
SPoint SynthEditor::PointInPage(const VCtrl::Ctrl* control) const
{
    return EditorUtility::PointInAncestor(control->GetParent(), this, control->GetRect().m_origin);
}

// ---------------------------------------------------------------- events

void SynthEditor::ControlEvent(VCtrl::CtrlEvent* event)
{
    // The entry point for what the user does to the connected controls. Events that arrive before
    // a delegate is set are ignored. A press notes the start value, a value change sends, and the
    // menu and double-click actions go through CommandEvent, so they behave alike.
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || m_pDelegate == nullptr)
        return;
    VCtrl::Ctrl* control = event->GetSource();
    ISmartControl* smart = PageSmart(control);
    const Connection* connection = ConnectionOf(control);
    switch (event->GetEventID()) {
    case VCtrl::CtrlEvent::kMouseLBD:
        // A press opens a gesture by noting the value it started from. Text boxes are left out,
        // since their text is handled when they report a change.
        if (smart != nullptr)
            HandleSmartControlMouseDown(control, event);
        else if (!PageIsA(control, VCtrl::CtrlTextBox::TheClass()))
            HandleNonSmartControlMouseDown(control, event);
        break;
    case VCtrl::CtrlEvent::kMouseLDC: {
        // A double click counts on smart controls and knobs only. Elsewhere, as on a button, it
        // has no action of its own.
        if (smart == nullptr && !PageIsA(control, VCtrl::CtrlKnob::TheClass()))
            break;
        const bool edit = Options::ReadString(VString(OptionKeys::kOptionKeyDoubleClickMode), VString("")) ==
                          VString("Edit");
        const bool macro = connection != nullptr && connection->role == e_macroKnobRole;
        // In edit mode a macro knob opens its name box instead of the value editor. The box number
        // is the index plus one, so index 2 opens "Edit3". In the other mode a macro knob is reset
        // like the rest.
        if (edit && macro) {
            CmdEvent command(e_renameMacro, SValue(GetControl(("Edit" + std::to_string(connection->index + 1)).c_str())),
                             this);
            CommandEvent(&command);
        } else {
            CmdEvent command(edit ? e_editValue : e_resetControl, SValue(control), this);
            CommandEvent(&command);
        }
        break;
    }
    case VCtrl::CtrlEvent::kMouseRBU:
        ShowMenu(control);
        break;
    case VCtrl::CtrlEvent::kMouseEnter:
        // The picture the SETUP button's hover takes away comes back with the
        // visualiser when the set-up panel closes.
        if (connection != nullptr && connection->role == e_setupButtonRole && m_viz != nullptr && m_viz->IsVisible())
            m_vizTargetBeforeSetup = m_viz->GetVizTarget();
        UpdateVizPanelDisplayType(control);
        if (smart != nullptr)
            FlashTransmod(control);
        break;
    case VCtrl::CtrlEvent::kCtrlValCh:
        if (connection != nullptr && connection->role == e_setupButtonRole) {
            if (m_setup != nullptr && m_viz != nullptr) {
                // The set-up panel takes the visualiser's present visibility before the next line
                // flips it; swapping the two lines would show or hide both together. With the
                // visualiser visible, a press turns the panel on and the visualiser off. The next
                // press does the reverse, and the saved picture is put back.
                m_setup->SetUserEnableState(m_viz->IsVisible());
                m_viz->SetUserEnableState(!m_viz->IsVisible());
                if (m_viz->IsVisible()) {
                    m_viz->SetVizTarget(m_vizTargetBeforeSetup);
                    m_viz->Invalidate();
                }
            }
            Invalidate();
        } else if (smart != nullptr) {
            // Smart controls are tested before the remaining roles because the event's key code
            // says which of their parts moved, and the plain handler doesn't look at that.
            HandleSmartControlValueChange(control, event);
        } else if (connection != nullptr && connection->role == e_fieldEditorRole) {
            // A value change of the field editor means the typed text is to be taken over. Losing
            // the focus goes the other way and abandons it.
            StopFieldEditor();
        } else if (connection != nullptr && connection->role == e_macroBoxRole) {
            // The name is sent first, then the box is disabled again until the next rename
            // command.
            HandleEditBoxValueChange(control, event);
            control->SetUserEnableState(false);
            Invalidate();
        } else {
            HandleNonSmartControlValueChange(control, event);
        }
        break;
    case VCtrl::CtrlEvent::kLostFocus:
        if (PageIsA(control, VCtrl::CtrlTextBox::TheClass()))
            FieldEditor::Abandon(*this, m_fieldEditor, m_fieldEditorTarget, FieldEditor::Closing::kDisable);
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

void SynthEditor::HandleSmartControlMouseDown(VCtrl::Ctrl* control, VCtrl::CtrlEvent* event)
{
    ISmartControl* smart = PageSmart(control);
    // The control's own press follows with part 0: the gesture already began
    // with the part pressed.
    if (smart == nullptr || event == nullptr || event->GetKeyCode() == 0)
        return;
    // Keeps the value of the very part that was pressed, because the later comparison reads the
    // same part. Clearing m_undoStored lets the next real change record one undo step.
    m_valueAtGestureStart = smart->GetValue(static_cast<ISmartControl::EControlPartID>(event->GetKeyCode()));
    m_undoStored = false;
}

void SynthEditor::HandleNonSmartControlMouseDown(VCtrl::Ctrl* control, VCtrl::CtrlEvent*)
{
    if (control == nullptr)
        return;
    // The same gesture start for plain controls, which have a single value.
    // HandleNonSmartControlValueChange compares against it.
    m_valueAtGestureStart = control->FloatValue();
    m_undoStored = false;
}

// Must run before the change is posted. The step is built from the value the engine holds at that
// moment, so a later call could record the new value as the one to go back to. A control without
// an undo step yields a null reference and nothing is added.
void SynthEditor::RecordUndo(VCtrl::Ctrl* control, const VCtrl::CtrlEvent* event)
{
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (manager == nullptr)
        return;
    VObjectRef<UndoObject> step = GetUndoObject(control, event);
    if (step.Get() != nullptr)
        manager->AddUndoObject(step.Get());
}

void SynthEditor::HandleSmartControlValueChange(VCtrl::Ctrl* control, VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    ISmartControl* smart = PageSmart(control);
    if (smart == nullptr || event == nullptr)
        return;
    // The key code carries the part that moved. The secondary part edits the depth of the selected
    // modulation source, while other parts edit the base value, source 0.
    const int part = event->GetKeyCode();
    const float value = smart->GetValue(static_cast<ISmartControl::EControlPartID>(part));
    const int source = part == ISmartControl::eSecondary ? m_transmodIndex : 0;
    // Gives one undo step per gesture. For a drag from 0.40 to 0.55, the first event far enough
    // from 0.40 records the step, and the events after it just post. A press that barely moves the
    // control leaves no step behind.
    if (!m_undoStored && std::fabs(value - m_valueAtGestureStart) >= kGestureEpsilon) {
        m_undoStored = true;
        RecordUndo(control, event);
    }
    PostToSynth(MessageType::e_setEngineParameter, SValue(control->GetID()), SValue(source), SValue(value));
    V_GUARD_END("HandleSmartControlValueChange")
}

void SynthEditor::HandleNonSmartControlValueChange(VCtrl::Ctrl* control, VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (control == nullptr)
        return;
    const float value = control->FloatValue();
    // A button group records a step without having to pass the threshold, since its choice is read
    // through IntValue() and the float comparison need not show it.
    if (!m_undoStored && (std::fabs(value - m_valueAtGestureStart) >= kGestureEpsilon ||
                          PageIsA(control, VCtrl::CtrlButtonGroup::TheClass()))) {
        m_undoStored = true;
        RecordUndo(control, event);
    }
    SendNonSmartValueChange(control, value, control->BoolValue(), control->IntValue());
    V_GUARD_END("HandleNonSmartControlValueChange")
}

// Takes the value in three forms so that a role can use the one it needs. It reads them from the
// arguments, not from the control, because StopFieldEditor passes a typed value.
void SynthEditor::SendNonSmartValueChange(VCtrl::Ctrl* control, float f, bool b, int i)
{
    V_GUARD_BEGIN
    const Connection* c = ConnectionOf(control);
    if (c == nullptr)
        return;
    switch (c->role) {
    case e_globalRateRole:
        // Global LFO and macro messages carry the value in value 0 and the target's index in value
        // 1. Engine parameter messages differ: parameter, source and value, in that order. The
        // undo, redo and binding code depends on both layouts.
        PostToSynth(MessageType::e_setGlobalLFOFreq, SValue(f), SValue(c->index));
        break;
    case e_globalShapeRole:
        PostToSynth(MessageType::e_setGlobalLFOShape, SValue(f), SValue(c->index));
        break;
    case e_globalPhaseRole:
        PostToSynth(MessageType::e_setGlobalLFOPhase, SValue(f), SValue(c->index));
        break;
    case e_globalSyncRole:
        PostToSynth(MessageType::e_setGlobalLFOSync, SValue(b), SValue(c->index));
        break;
    case e_inputCountRole:
        PostToSynth(MessageType::e_setEngineIPTCount, SValue(f));
        break;
    case e_inputRateRole:
        PostToSynth(MessageType::e_setEngineIPTRate, SValue(f));
        break;
    case e_macroKnobRole:
        PostToSynth(MessageType::e_setEngineSourceValue, SValue(f), SValue(c->index));
        break;
    case e_parameterRole:
        // Turns the chosen position into the engine's value, so position 1 is sent as 0.5.
        // UpdateControlForEngineParameter does the reverse.
        if (c->index == Engine::e_subOscOctave)
            PostToSynth(MessageType::e_setEngineParameter, SValue(static_cast<int>(Engine::e_subOscOctave)), SValue(0),
                        SValue(static_cast<float>(i) * 0.5f));
        else if (PageSmart(control) == nullptr)
            PostToSynth(MessageType::e_setEngineParameter, SValue(c->index), SValue(0), SValue(f));
        break;
    default:
        break;
    }
    V_GUARD_END("SendNonSmartValueChange")
}

// ---------------------------------------------------------------- messages and redraws

void SynthEditor::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    // Messages don't bring the new values along for display; they say what changed, and the update
    // methods read it from the engine or the delegate.
    switch (message->GetMessageType()) {
    case MessageType::e_updateGlobalLFOs:
    case MessageType::e_updateAll:
        UpdateGlobalControls();
        break;
    case MessageType::e_updateSelectedEngineChanged:
        // Redrawing isn't enough when another engine is selected: a binding contains the engine's
        // index, so the learnable controls must be rebound as well.
        UpdateControls();
        UpdateBindings();
        break;
    case MessageType::e_updateEngineMixer:
        UpdateControls();
        break;
    case MessageType::e_updateEngineParameter:
        UpdateControlForEngineParameter(message->GetValue0().ValueAsInt());
        break;
    case MessageType::e_updateEngineInputTransformer:
        UpdateControlsForInputTransformer();
        break;
    case MessageType::e_updateEngineControlSource:
        UpdateControlsForSourceControl(message->GetValue0().ValueAsInt());
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

// The text depends on two controls, the mode knob and the filter type button, so a change of
// either calls this.
void SynthEditor::ShowFilterTypeLabel()
{
    VCtrl::Ctrl* label = GetControl("FilterTypeLabel");
    const VCtrl::Ctrl* mode = GetParameterControl(Engine::e_filterMode);
    if (label == nullptr || mode == nullptr)
        return;
    // The text object is a temporary that lives to the end of this statement, so its buffer may be
    // passed to SetText but not stored for later.
    static_cast<VCtrl::CtrlLabel*>(label)->SetText(
        ParameterConvertor::ConvertFilterMode(FilterIsFat(), mode->FloatValue(), VString(""), true).Buffer());
    label->Invalidate();
}

// Brings one control in line with the engine. The number can come straight from a message, so it
// is range checked before the engine is read. A parameter without a control on this page is
// skipped.
void SynthEditor::UpdateControlForEngineParameter(int parameter)
{
    V_GUARD_BEGIN
    const Engine* engine = CurrentEngine();
    VCtrl::Ctrl* control = GetParameterControl(parameter);
    if (engine == nullptr || control == nullptr || parameter < 0 || parameter >= Engine::kNumberOfEngineParameters)
        return;
    const float base = engine->GetEngineParameter(PageParameter(parameter), PageSource(0));
    if (ISmartControl* smart = PageSmart(control)) {
        // Both parts are set on each update. With source 0 selected the secondary part receives
        // the base value as well, but TransmodIndexWasSelected has then switched off its drawing.
        smart->SetSmartValue(ISmartControl::ePrimary, base);
        smart->SetSmartValue(ISmartControl::eSecondary,
                             engine->GetEngineParameter(PageParameter(parameter), PageSource(m_transmodIndex)));
        smart->Redraw();
        if (parameter == Engine::e_filterMode)
            ShowFilterTypeLabel();
        return;
    }
    if (parameter == Engine::e_subOscOctave) {
        // Doubling gives the button position, and adding 0.5 before the cast rounds it: 0.5
        // becomes 1.5 and is cut to 1, and 1.0 becomes 2.5 and is cut to 2.
        control->SetValue(static_cast<int>(base * 2.0f + 0.5f));
        control->Invalidate();
        return;
    }
    control->SetValue(base);
    if (parameter == Engine::e_harmonicMode) {
        static_cast<VCtrl::CtrlButton*>(control)->SetText(control->BoolValue() ? "HARMONIC" : "MEMBRANE");
    } else if (parameter == Engine::e_filterType) {
        // The button already holds the new value here, which ShowFilterTypeLabel needs, as it
        // reads the filter type from the button. UpdateControls reaches the mode (25) before the
        // type (26), so this second call puts the label right after a change of engine.
        static_cast<VCtrl::CtrlButton*>(control)->SetText(control->BoolValue() ? "FAT" : "CLEAN");
        ShowFilterTypeLabel();
    }
    control->Invalidate();
    V_GUARD_END("UpdateControlForEngineParameter")
}

// Redraws what belongs to the current engine: parameters, macros, input transformer and the set-up
// panel's channel. The global LFOs aren't part of an engine and are drawn by UpdateGlobalControls.
void SynthEditor::UpdateControls()
{
    V_GUARD_BEGIN
    if (CurrentEngine() == nullptr)
        return;
    for (int p = 0; p < Engine::kNumberOfEngineParameters; ++p)
        UpdateControlForEngineParameter(p);
    for (int m = 0; m < kNumberOfMacros; ++m)
        UpdateControlsForSourceControl(m);
    UpdateControlsForInputTransformer();
    if (m_setup != nullptr)
        m_setup->UpdateChannel();
    V_GUARD_END("UpdateControls")
}

// One macro appears in three controls, a name box, a label and a knob, found by the macro number
// plus one: macro 0 uses "Edit1", "EditL1" and "Easy1". The three are updated together so that a
// new name shows in each of them, including the knob's display name. A missing control is passed
// over.
void SynthEditor::UpdateControlsForSourceControl(int macro)
{
    V_GUARD_BEGIN
    const Engine* engine = CurrentEngine();
    if (engine == nullptr || macro < 0 || macro >= kNumberOfMacros)
        return;
    char name[FixedString::kBufferSize];
    engine->GetControlName(static_cast<unsigned>(macro)).CopyTo(name);
    const std::string number = std::to_string(macro + 1);
    if (VCtrl::Ctrl* box = GetControl(("Edit" + number).c_str())) {
        static_cast<VCtrl::CtrlTextBox*>(box)->SetText(name);
        box->Invalidate();
    }
    if (VCtrl::Ctrl* label = GetControl(("EditL" + number).c_str())) {
        static_cast<VCtrl::CtrlLabel*>(label)->SetText(name);
        label->Invalidate();
    }
    if (VCtrl::Ctrl* knob = GetControl(("Easy" + number).c_str())) {
        knob->SetValue(engine->GetControlValue(static_cast<unsigned>(macro)));
        knob->SetDisplayName(name);
        knob->Invalidate();
    }
    V_GUARD_END("UpdateControlsForSourceControl")
}

void SynthEditor::UpdateControlsForInputTransformer()
{
    V_GUARD_BEGIN
    const Engine* engine = CurrentEngine();
    if (engine == nullptr)
        return;
    if (VCtrl::Ctrl* rate = GetControl("InputRate")) {
        rate->SetValue(engine->GetTransformerRate());
        rate->Invalidate();
    }
    if (VCtrl::Ctrl* count = GetControl("InputCount")) {
        count->SetValue(engine->GetTransformerCount());
        count->Invalidate();
    }
    V_GUARD_END("UpdateControlsForInputTransformer")
}

void SynthEditor::UpdateGlobalControls()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    // Control names are put together from the LFO number and a suffix, so LFO 0 fills "GLFO1Rate",
    // "GLFO1Shape", "GLFO1Phase" and "GLFO1Sync". The arrays values and suffixes run in parallel
    // and must keep the same order.
    for (unsigned lfo = 0; lfo < 2; ++lfo) {
        LFOSettings settings;
        m_pDelegate->GetLFOInfo(lfo, settings);
        const std::string prefix = "GLFO" + std::to_string(lfo + 1);
        const float values[3] = {settings.m_fFrequency, settings.m_fShape, settings.m_fPhase};
        const char* const suffixes[3] = {"Rate", "Shape", "Phase"};
        for (int i = 0; i < 3; ++i)
            if (VCtrl::Ctrl* knob = GetControl((prefix + suffixes[i]).c_str())) {
                knob->SetValue(values[i]);
                knob->Invalidate();
            }
        if (VCtrl::Ctrl* sync = GetControl((prefix + "Sync").c_str())) {
            sync->SetValue(static_cast<bool>(settings.m_bSync));
            sync->Invalidate();
        }
    }
    Invalidate();
    V_GUARD_END("UpdateGlobalControls")
}

// Moves the modulation markers of the smart controls on each timer tick, and skips the work while
// the page is hidden.
void SynthEditor::ATC_Tick()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || !IsHierarchyVisible())
        return;
    const int current = m_pDelegate->GetCurrentEngineIndex();
    const Engine* engine = m_pDelegate->GetEngineUI(current);
    if (engine == nullptr)
        return;
    float values[Engine::kNumberOfEngineParameters] = {};
    // While a voice sounds on the engine, the markers follow the values in the engine state.
    // Otherwise they show the engine's own actual parameters.
    if (m_pDelegate->IsVoicePlayingOnEngine(current))
        engine->GetEngineState().GetVisualizerParameters(values);
    else
        engine->GetAllActualParameters(values);
    // Indexing values with the connection's index works because the smart controls in the table
    // all have the parameter role. A smart control with another role would read an unrelated value
    // here.
    for (int i = 0; i < kPageConnectionCount; ++i)
        if (ISmartControl* smart = PageSmart(m_controls[i]))
            smart->SetModulationPosition(values[kPageConnections[i].index]);
    V_GUARD_END("ATC_Tick")
}

// Makes a modulation source current, with 0 meaning the base values. The index is stored first
// because the calls below read it: rebinding asks GetBindingForControl, which puts the source into
// the binding, and UpdateControls loads that source's depths into the secondary parts.
void SynthEditor::TransmodIndexWasSelected(int source)
{
    V_GUARD_BEGIN
    m_transmodIndex = source;
    UpdateBindings();
    for (int i = 0; i < kPageConnectionCount; ++i)
        if (ISmartControl* smart = PageSmart(m_controls[i]))
            smart->ShouldDrawSecondary(source != 0);
    UpdateControls();
    Invalidate();
    V_GUARD_END("TransmodIndexWasSelected")
}

// Switches the page between the engine's and the master view. With master true, the overlays and
// the master mixer are enabled, the engine mixer is disabled, and the transmod panel is told to
// hide its non-global sources; false reverses this.
void SynthEditor::ChainVisibilityChanged(bool master)
{
    V_GUARD_BEGIN
    if (m_transmod != nullptr)
        m_transmod->HideNonGlobalTransmodSources(master);
    for (VCtrl::Ctrl* overlay : m_overlays)
        if (overlay != nullptr)
            overlay->SetUserEnableState(master);
    if (m_engineMixer.Get() != nullptr)
        m_engineMixer->SetUserEnableState(!master);
    if (m_masterMixer.Get() != nullptr)
        m_masterMixer->SetUserEnableState(master);
    Invalidate();
    V_GUARD_END("ChainVisibilityChanged")
}

void SynthEditor::FlashTransmod(VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    if (control == nullptr || m_transmod == nullptr || CurrentEngine() == nullptr)
        return;
    // Takes the control's id as the parameter number, which holds for smart controls. ControlEvent
    // calls this for no other kind.
    m_transmod->FlashTransmodSourcesForParameter(PageParameter(control->GetID()));
    V_GUARD_END("FlashTransmod")
}

// Maps a control id to the picture the visualiser shows for it. Both ends of a span are included:
// 5 gives the oscillator, 6 the harmonics, and 7 the oscillator again. An id outside the spans
// gives e_none.
VizPanel::EVizTargets SynthEditor::VizTargetForID(int id)
{
    struct Span
    {
        int first, last;
        VizPanel::EVizTargets target;
    };
    static const Span kSpans[] = {
        {0, 1, VizPanel::e_oscillator},       {5, 5, VizPanel::e_oscillator},
        {7, 9, VizPanel::e_oscillator},       {13, 13, VizPanel::e_oscillator},
        {2, 4, VizPanel::e_harmonics},        {6, 6, VizPanel::e_harmonics},
        {10, 10, VizPanel::e_harmonics},      {15, 17, VizPanel::e_noise},
        {18, 20, VizPanel::e_preDistortion},  {21, 26, VizPanel::e_filter},
        {27, 29, VizPanel::e_postDistortion}, {52, 54, VizPanel::e_sampleAndHold},
        {44, 47, VizPanel::e_lfo1},           {48, 51, VizPanel::e_lfo2},
        {155, 254, VizPanel::e_globalLFO1},   {255, 454, VizPanel::e_globalLFO2},
        {36, 39, VizPanel::e_fastEnvelope},   {40, 43, VizPanel::e_slowEnvelope},
        {32, 35, VizPanel::e_ampEnvelope},    {455, 554, VizPanel::e_inputTransformer},
        {30, 31, VizPanel::e_output},         {11, 12, VizPanel::e_mixer},
        {14, 14, VizPanel::e_mixer},
    };
    for (const Span& span : kSpans)
        if (id >= span.first && id <= span.last)
            return span.target;
    return VizPanel::e_none;
}

void SynthEditor::UpdateVizPanelDisplayType(VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    if (m_viz == nullptr || control == nullptr)
        return;
    int id = control->GetID();
    const VCtrl::Ctrl* group = GetParameterControl(Engine::e_subOscOctave);
    // The buttons inside the sub-octave group are children with ids of their own, so when the
    // pointer is over one of them the group's id is used instead.
    if (group != nullptr && control->GetParent() == group)
        id = group->GetID();
    m_viz->SetVizTarget(VizTargetForID(id));
    V_GUARD_END("UpdateVizPanelDisplayType")
}

// ---------------------------------------------------------------- field editor and texts

void SynthEditor::StartFieldEditor(VCtrl::Ctrl* control)
{
    // Opens the field editor on a control, filled with its present value as text. StopFieldEditor
    // later reads the text back through the matching conversion.
    V_GUARD_BEGIN
    if (control != nullptr)
        FieldEditor::Start(*this, m_fieldEditor, m_fieldEditorTarget, control,
                                 GetFieldEditorTextForControl(control));
    V_GUARD_END("StartFieldEditor")
}

// Hands the typed text to FieldEditor::Stop together with three callbacks: one turns the text into
// a value, one records the undo step, and one sends the value to the synth.
void SynthEditor::StopFieldEditor()
{
    V_GUARD_BEGIN
    FieldEditor::Stop(
        *this, m_fieldEditor, m_fieldEditorTarget,
        [this](const VString& text, const VCtrl::Ctrl* control) {
            return GetValueForFieldEditorText(text, const_cast<VCtrl::Ctrl*>(control));
        },
        [this](VCtrl::Ctrl* control, const VCtrl::CtrlEvent* change) { RecordUndo(control, change); },
        [this](VCtrl::Ctrl* control, float value) {
            const Connection* c = ConnectionOf(control);
            MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
            // Parameters are posted directly because SendNonSmartValueChange sends nothing for a
            // smart control; those normally send through their own handler.
            if (c != nullptr && c->role == e_parameterRole) {
                // The base value whatever source is selected.
                if (port != nullptr)
                    port->PostMessageToSynth(MessageType::e_setEngineParameter, CurrentEngineIndex(), 0, 0, 0, 0, 0,
                                             SValue(c->index), SValue(0), SValue(value));
            } else {
                // The bool argument can be a constant, as buttons don't get this far: the menu
                // disables "Edit value" for them, and a double click on one is ignored.
                SendNonSmartValueChange(control, value, false, static_cast<int>(value));
            }
        },
        FieldEditor::Reading::kLimited, FieldEditor::Closing::kDisable);
    V_GUARD_END("StopFieldEditor")
}

// Gives the text shown when editing starts. It must mirror GetValueForFieldEditorText, which
// parses the same parameters, so a new parameter needs a case in both switches. A control without
// a text gives an empty string.
VString SynthEditor::GetFieldEditorTextForControl(VCtrl::Ctrl* control) const
{
    VString text;
    V_GUARD_BEGIN
    const Connection* c = ConnectionOf(control);
    if (c == nullptr)
        return text;
    // Texts read the same whatever locale the host set.
    VFoundation::VCLocaleScope cLocale;
    const VString none("");
    const float x = control->FloatValue();
    using PC = ParameterConvertor;
    switch (c->role) {
    case e_inputRateRole:
        return PC::ConvertRepeaterRate(x, none);
    case e_inputCountRole:
        return PC::ConvertRepeaterCount(x, none);
    case e_globalPhaseRole:
        return PC::ConvertPhase(x, none);
    case e_globalRateRole:
        return PC::ConvertLFORate(SyncState(3 + c->index), x, none);
    case e_globalShapeRole:
    case e_macroKnobRole:
        return PC::ConvertPercentage(x, none);
    case e_parameterRole:
        break;
    default:
        return text;
    }
    const int p = c->index;
    const float rate = EffectiveSampleRate();
    // The case numbers are the parameter indices from kPageConnections: case 23, for example, is
    // FilterCutoff.
    switch (p) {
    case 0:
        return PC::ConvertOscillatorPitch(x, false, none);
    case 1:
        return PC::ConvertOscillatorFineTune(x, none);
    case 2:
        return PC::ConvertOscillatorPeak(x, none);
    case 3:
        return PC::ConvertOscillatorRolloff(x, none);
    case 4: case 5: case 7: case 16: case 24: case 35: case 39: case 43: case 45: case 49: case 53:
        return PC::ConvertPercentage(x, none);
    case 6:
        return PC::ConvertOscillatorTilt(x, none);
    case 8:
        return PC::ConvertOscillatorPWM(x, none);
    case 9:
        return PC::ConvertOscillatorSync(x, none);
    case 10:
        return PC::ConvertOscillatorHarmonicMode(x, none);
    case 11: case 12: case 14: case 30:
        // This provider writes into its last argument instead of returning the text, and so does
        // the pan provider below.
        ToolTipDB15Provider::GetToolTipText(none, x, text);
        return text;
    case 13:
        // The converter is given a position that counts from 1, while SubOctaveIndex() counts from
        // 0, so the first button passes 1.
        return PC::ConvertSubOctave(SubOctaveIndex() + 1, none);
    case 15:
        return PC::ConvertNoiseColour(x, rate, none);
    case 17:
        return PC::ConvertNoiseWidth(x, none);
    case 18: case 21: case 27:
        return PC::ConvertBypass(x, none);
    case 19: case 28:
        return PC::ConvertDrive(x, none);
    case 20: case 29:
        return PC::ConvertDriveMode(x, none);
    case 22:
        return PC::ConvertFilterDrive(x, none);
    case 23:
        return PC::ConvertFilterCutoff(x, none);
    case 25:
        return PC::ConvertFilterMode(FilterIsFat(), x, none, false);
    case 26:
        return PC::ConvertFilterType(x, none);
    case 31:
        VCtrl::ToolTipPanProvider::GetToolTipText(none, x, text);
        return text;
    // Subtracting the first index of the envelope gives the stage: 32, 33 and 34 become 0, 1 and 2
    // for attack, hold and decay. The fast and slow envelopes do the same from 36 and 40. The
    // curves, 35, 39 and 43, are percentages and are handled above.
    case 32: case 33: case 34:
        return PC::ConvertEnvelope(AHDREnvelope::kAmpEnvelopeScalingFactor, rate, static_cast<unsigned>(p - 32), x, none);
    case 36: case 37: case 38:
        return PC::ConvertEnvelope(AHDREnvelope::kFastEnvelopeScalingFactor, rate, static_cast<unsigned>(p - 36), x,
                                   none);
    case 40: case 41: case 42:
        return PC::ConvertEnvelope(AHDREnvelope::kSlowEnvelopeScalingFactor, rate, static_cast<unsigned>(p - 40), x,
                                   none);
    case 44:
        // A rate reads differently when the LFO is synced, so the state of its sync button goes
        // into the conversion. Parsing passes the same state.
        return PC::ConvertLFORate(SyncState(0), x, none);
    case 48:
        return PC::ConvertLFORate(SyncState(1), x, none);
    case 52:
        return PC::ConvertSAndHRate(SyncState(2), x, none);
    case 46: case 50:
        return PC::ConvertPhase(x, none);
    case 47: case 51: case 54:
        return PC::ConvertSync(x, none);
    default:
        return text;
    }
    V_GUARD_END("GetFieldEditorTextForControl")
}

// The reverse of GetFieldEditorTextForControl. Its result is the control's value, ready to be
// sent. A control without a conversion gives 0.
float SynthEditor::GetValueForFieldEditorText(const VString& typed, VCtrl::Ctrl* control) const
{
    V_GUARD_BEGIN
    const Connection* c = ConnectionOf(control);
    if (c == nullptr)
        return 0.0f;
    // The text is brought to lower case without spaces first, so the parsers don't have to deal
    // with either: "-6 dB" is parsed as "-6db".
    const VString text(EditorUtility::LowerCaseWithoutSpaces(typed).c_str());
    using PC = ParameterConvertor;
    switch (c->role) {
    case e_inputRateRole:
        return PC::ConvertRepeaterRate(text);
    case e_inputCountRole:
        return PC::ConvertRepeaterCount(text);
    case e_globalPhaseRole:
        return PC::ConvertPhase(text);
    case e_globalRateRole:
        return PC::ConvertLFORate(SyncState(3 + c->index), text);
    case e_globalShapeRole:
    case e_macroKnobRole:
        return PC::ConvertPercentage(text);
    case e_parameterRole:
        break;
    default:
        return 0.0f;
    }
    const int p = c->index;
    const float rate = EffectiveSampleRate();
    switch (p) {
    case 0:
        return PC::ConvertOscillatorPitch(text);
    case 1:
        return PC::ConvertOscillatorFineTune(text);
    case 2:
        return PC::ConvertOscillatorPeak(text);
    case 3:
        return PC::ConvertOscillatorRolloff(text);
    case 4: case 5: case 7: case 16: case 24: case 35: case 39: case 43: case 45: case 49: case 53:
        return PC::ConvertPercentage(text);
    case 6:
        return PC::ConvertOscillatorTilt(text);
    case 8:
        return PC::ConvertOscillatorPWM(text);
    case 9:
        return PC::ConvertOscillatorSync(text);
    case 10:
        return PC::ConvertOscillatorHarmonicMode(text);
    case 11: case 12: case 14: case 30:
        return PC::ConvertDB15(text);
    case 13:
        return PC::ConvertSubOctave(text);
    case 15:
        return PC::ConvertNoiseColour(rate, text);
    case 17:
        return PC::ConvertNoiseWidth(text);
    case 18: case 21: case 27:
        return PC::ConvertBypass(text);
    case 19: case 28:
        return PC::ConvertDrive(text);
    case 20: case 29:
        return PC::ConvertDriveMode(text);
    case 22:
        return PC::ConvertFilterDrive(text);
    case 23:
        // Unlike the conversion to text, reading a cutoff needs the sample rate.
        return PC::ConvertFromFilterCutoff(rate, text);
    case 25:
        return PC::ConvertFilterMode(FilterIsFat(), text);
    case 26:
        return PC::ConvertFilterType(text);
    case 31:
        return PC::ConvertPan(text);
    case 32: case 33: case 34:
        return PC::ConvertEnvelope(AHDREnvelope::kAmpEnvelopeScalingFactor, rate, static_cast<unsigned>(p - 32), text);
    case 36: case 37: case 38:
        return PC::ConvertEnvelope(AHDREnvelope::kFastEnvelopeScalingFactor, rate, static_cast<unsigned>(p - 36), text);
    case 40: case 41: case 42:
        return PC::ConvertEnvelope(AHDREnvelope::kSlowEnvelopeScalingFactor, rate, static_cast<unsigned>(p - 40), text);
    case 44:
        return PC::ConvertLFORate(SyncState(0), text);
    case 48:
        return PC::ConvertLFORate(SyncState(1), text);
    case 52:
        return PC::ConvertSAndHRate(SyncState(2), text);
    case 46: case 50:
        return PC::ConvertPhase(text);
    case 47: case 51: case 54:
        return PC::ConvertSync(text);
    default:
        return 0.0f;
    }
    V_GUARD_END("GetValueForFieldEditorText")
}

// Sends a macro's new name to the synth. The message is built by hand instead of through
// PostToSynth because the text travels as an object inside it.
void SynthEditor::HandleEditBoxValueChange(VCtrl::Ctrl* control, VCtrl::CtrlEvent*)
{
    V_GUARD_BEGIN
    const Connection* c = ConnectionOf(control);
    if (c == nullptr || c->role != e_macroBoxRole || m_pDelegate == nullptr)
        return;
    std::string name = control->GetText().Buffer() != nullptr ? control->GetText().Buffer() : "";
    // A name that is empty or consists of spaces is replaced by the macro's default, so clearing
    // the box on index 2 gives "FxC".
    if (EditorUtility::LowerCaseWithoutSpaces(VString(name.c_str())).empty())
        name = kPageMacroDefaultNames[c->index];
    MessagePort* port = m_pDelegate->GetMessagePort();
    Message* message = port != nullptr ? port->GetAllocatableMessage(Message::TheClass()) : nullptr;
    if (message == nullptr)
        return;
    VObjectRef<FixedString> text(new FixedString(name.c_str()), true);
    message->SetMessageType(MessageType::e_setEngineSourceName);
    message->SetIndicies(CurrentEngineIndex(), -1, -1, -1, -1, -1);
    message->GetValue0() = SValue(text.Get());
    message->GetValue1() = SValue(c->index);
    message->GetValue2() = SValue();
    // The local reference is given up before posting, so from here on the text is reached through
    // the message alone.
    text = VObjectRef<FixedString>();
    port->PostMessageToSynth(message);
    // Gives back this method's hold on the message. It must not be touched after this.
    message->Release();
    V_GUARD_END("HandleEditBoxValueChange")
}

// Gives the controls their display names and tool tip providers. It runs once the controls are
// connected, since it walks m_controls.
void SynthEditor::SetupToolTips()
{
    V_GUARD_BEGIN
    struct Named
    {
        const char* control;
        const char* name;
        VCtrl::ICtrlToolTipProvider* provider;
    };
    VCtrl::ICtrlToolTipProvider* longPercentage = &VCtrl::ToolTipLongPercentageProvider::ms_defaultProvider;
    const Named named[] = {
        {"Easy1", "C1", longPercentage},
        {"Easy2", "C2", longPercentage},
        {"Easy3", "FxC", longPercentage},
        {"Easy4", "SxC", longPercentage},
        {"GLFO1Rate", "Global LFO 1 rate", this},
        {"GLFO1Shape", "Global LFO 1 shape", longPercentage},
        {"GLFO2Rate", "Global LFO 2 rate", this},
        {"GLFO2Shape", "Global LFO 2 shape", longPercentage},
        {"GLFO1Phase", "Global LFO 1 phase", this},
        {"GLFO2Phase", "Global LFO 2 phase", this},
        {"InputRate", "Input transformer time between repeats", this},
        {"InputCount", "Input transformer number of repeats", this},
        {"GLFO1Sync", "Global LFO1 sync", this},
        {"GLFO2Sync", "Global LFO2 sync", this},
        {"SubOctaveGroup", "Sub oscillator tuning", this},
    };
    // This pass has to come before the named one. SubOctaveGroup is a parameter too: it first
    // receives the parameter's name here, and the table above then replaces it with "Sub
    // oscillator tuning".
    for (int i = 0; i < kPageConnectionCount; ++i)
        if (m_controls[i] != nullptr && kPageConnections[i].role == e_parameterRole) {
            m_controls[i]->SetDisplayName(PageParameterName(kPageConnections[i].index).c_str());
            m_controls[i]->SetToolTipProvider(this);
        }
    for (const Named& n : named)
        if (VCtrl::Ctrl* control = GetControl(n.control)) {
            control->SetDisplayName(n.name);
            control->SetToolTipProvider(n.provider);
        }
    V_GUARD_END("SetupToolTips")
}

// Writes the tool tip for a control that has the page as its provider. The text is left as it came
// if the control isn't the page's or its role has no wording here.
void SynthEditor::GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect&)
{
    V_GUARD_BEGIN
    VCtrl::Ctrl* control = request.GetCtrl();
    const Connection* c = ConnectionOf(control);
    if (c == nullptr)
        return;
    VFoundation::VCLocaleScope cLocale;
    ISmartControl* smart = PageSmart(control);
    // A smart control chooses for itself which value the tool tip describes; a plain control has
    // just the one.
    const float x = smart != nullptr ? smart->GetFloatValueForToolTip() : control->FloatValue();
    VString prefix;
    // The converters put this prefix before the value, so a tip reads like "Global LFO 1 phase: "
    // followed by the value. The field editor passes an empty prefix instead.
    prefix.Format("%s: ", control->GetDisplayName().Buffer());
    using PC = ParameterConvertor;
    switch (c->role) {
    case e_globalPhaseRole:
        text = PC::ConvertPhase(x, prefix);
        return;
    case e_globalSyncRole:
        text = PC::ConvertSync(x, prefix);
        return;
    case e_globalRateRole:
        text = PC::ConvertLFORate(SyncState(3 + c->index), control->FloatValue(), prefix);
        return;
    case e_inputRateRole:
        text = PC::ConvertRepeaterRate(x, prefix);
        return;
    case e_inputCountRole:
        text = PC::ConvertRepeaterCount(x, prefix);
        return;
    case e_parameterRole:
        break;
    default:
        return;
    }
    const int p = c->index;
    const float rate = EffectiveSampleRate();
    // Uses the same parameter numbers as the field editor but not always the same wording: shape
    // (5) and pulse width (8), for example, go to different converters here. Don't fold the two
    // switches into one.
    switch (p) {
    case 0:
        text = PC::ConvertOscillatorPitch(x, true, prefix);
        break;
    case 1:
        text = PC::ConvertOscillatorFineTune(x, prefix);
        break;
    case 2:
        text = PC::ConvertOscillatorPeak(x, prefix);
        break;
    case 3:
        text = PC::ConvertOscillatorRolloff(x, prefix);
        break;
    case 5:
        text = PC::ConvertOscillatorShape(x, prefix);
        break;
    case 6:
        text = PC::ConvertOscillatorTilt(x, prefix);
        break;
    case 9:
        text = PC::ConvertOscillatorSync(x, prefix);
        break;
    case 4: case 7: case 16: case 24: case 35: case 39: case 43: case 45: case 49: case 53:
        VCtrl::ToolTipLongPercentageProvider::GetToolTipText(prefix, x, text);
        break;
    case 8:
        VCtrl::ToolTipDepthProvider::GetToolTipText(prefix, x, text);
        break;
    case 10:
        text = PC::ConvertOscillatorHarmonicMode(x, prefix);
        break;
    case 11: case 12: case 14: case 30:
        ToolTipDB15Provider::GetToolTipText(prefix, x, text);
        break;
    case 13:
        text = PC::ConvertSubOctave(SubOctaveIndex() + 1, prefix);
        break;
    case 15:
        text = PC::ConvertNoiseColour(x, rate, prefix);
        break;
    case 17:
        text = PC::ConvertNoiseWidth(x, prefix);
        break;
    case 18: case 21: case 27:
        text = PC::ConvertBypass(x, prefix);
        break;
    case 19: case 28:
        text = PC::ConvertDrive(x, prefix);
        break;
    case 20: case 29:
        text = PC::ConvertDriveMode(x, prefix);
        break;
    case 22:
        text = PC::ConvertFilterDrive(x, prefix);
        break;
    case 23:
        text = PC::ConvertFilterCutoff(x, prefix);
        break;
    case 25:
        text = PC::ConvertFilterMode(FilterIsFat(), x, prefix, false);
        break;
    case 26:
        text = PC::ConvertFilterType(x, prefix);
        break;
    case 31:
        VCtrl::ToolTipPanProvider::GetToolTipText(prefix, x, text);
        break;
    case 32: case 33: case 34:
        text = PC::ConvertEnvelope(AHDREnvelope::kAmpEnvelopeScalingFactor, rate, static_cast<unsigned>(p - 32), x,
                                   prefix);
        break;
    case 36: case 37: case 38:
        text = PC::ConvertEnvelope(AHDREnvelope::kFastEnvelopeScalingFactor, rate, static_cast<unsigned>(p - 36), x,
                                   prefix);
        break;
    case 40: case 41: case 42:
        text = PC::ConvertEnvelope(AHDREnvelope::kSlowEnvelopeScalingFactor, rate, static_cast<unsigned>(p - 40), x,
                                   prefix);
        break;
    case 44:
        text = PC::ConvertLFORate(SyncState(0), control->FloatValue(), prefix);
        break;
    case 48:
        text = PC::ConvertLFORate(SyncState(1), control->FloatValue(), prefix);
        break;
    case 52:
        text = PC::ConvertSAndHRate(SyncState(2), control->FloatValue(), prefix);
        break;
    case 46: case 50:
        text = PC::ConvertPhase(x, prefix);
        break;
    case 47: case 51: case 54:
        text = PC::ConvertSync(x, prefix);
        break;
    default:
        break;
    }
    V_GUARD_END("GetToolTipText")
}

// ---------------------------------------------------------------- menus and commands

void SynthEditor::ShowMenu(VCtrl::Ctrl* control)
{
    // Builds the right-click menu for one control. Items carry either the control itself or its id
    // as their value, and CommandEvent reads them back in the same form, so the two must change
    // together.
    V_GUARD_BEGIN
    if (control == nullptr)
        return;
    VCtrl::CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(this);
    if (menu == nullptr)
        return;
    // Holds a reference so that the shared menu stays alive until this method is done with it.
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    const Connection* c = ConnectionOf(control);
    const bool button = PageIsButton(control);
    const bool macroBox = c != nullptr && c->role == e_macroBoxRole;
    const bool macroKnob = c != nullptr && c->role == e_macroKnobRole;
    const bool smart = PageSmart(control) != nullptr;
    menu->AddItem(nullptr, "Edit value", CmdEvent(e_editValue, SValue(control), this), !macroBox && !button);
    menu->AddItem(nullptr, "Reset control", CmdEvent(e_resetControl, SValue(control), this), !button);
    // Modulation items appear on smart controls only. Removing the selected source is disabled
    // while source 0 is selected, because that is the base value and not a modulation.
    if (smart) {
        const SValue id(control->GetID());
        const std::string parameter = PageParameterName(control->GetID());
        menu->AddDivider();
        const std::string remove = "Remove " + PageSourceName(m_transmodIndex) + " modulation from " + parameter;
        menu->AddItem(nullptr, remove.c_str(), CmdEvent(e_removeSelectedModulation, id, this), m_transmodIndex != 0);
        const std::string removeAll = "Remove all modulation from " + parameter;
        menu->AddItem(nullptr, removeAll.c_str(), CmdEvent(e_removeAllModulation, id, this), true);
    }
    menu->AddDivider();
    const std::string lockText = m_viz != nullptr ? m_viz->GetLockTargetAsString() : "";
    const bool locked = m_viz != nullptr && m_viz->IsLocked();
    const SValue id(control->GetID());
    menu->AddItem(nullptr, ("Lock visualizer to this (" + lockText + ")").c_str(), CmdEvent(e_lockVisualiser, id, this),
                  !macroKnob);
    // The joined string is a temporary that lasts until the end of the statement, so its pointer
    // is valid for this call.
    menu->AddItem(nullptr, locked ? ("Unlock visualizer from " + lockText).c_str() : "Unlock visualizer",
                  CmdEvent(e_unlockVisualiser, id, this), !macroKnob && locked);
    if (macroKnob) {
        menu->AddDivider();
        // The command carries the name box, not the knob that was clicked, because the rename
        // command accepts a control with the macro box role alone.
        menu->AddItem(nullptr, "Rename macro parameter",
                      CmdEvent(e_renameMacro, SValue(GetControl(("Edit" + std::to_string(c->index + 1)).c_str())), this),
                      true);
    }
    const SPoint origin = PointInPage(control);
    // The menu is placed at the control's centre in page coordinates: an origin of 100 and a width
    // of 40 give 120.
    const SPoint centre(origin.m_x + control->Width() / 2, origin.m_y + control->Height() / 2);
    menu->SetIsAttatchedMenu();
    menu->Appear(centre, -1, this, 20, 0);
    V_GUARD_END("ShowMenu")
}

// Carries out menu items as well as the commands ControlEvent makes up for double clicks. The
// meaning of the command's value depends on its id: a control, a parameter number or a control id.
void SynthEditor::CommandEvent(CmdEvent* event)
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
    case e_resetControl:
        HandleControlReset(event);
        break;
    case e_removeSelectedModulation:
    case e_removeAllModulation: {
        const int parameter = event->GetValue().GetValue().ValueAsInt();
        if (parameter < 0 || parameter >= Engine::kNumberOfEngineParameters)
            break;
        // Value 1 names the source to remove, and -1 stands for the whole set of sources.
        PostToSynth(MessageType::e_removeModFromParameter, SValue(parameter),
                    SValue(event->GetCmdID() == e_removeSelectedModulation ? m_transmodIndex : -1));
        break;
    }
    case e_lockVisualiser:
        if (m_viz != nullptr)
            m_viz->LockToVizTarget(VizTargetForID(event->GetValue().GetValue().ValueAsInt()));
        break;
    case e_unlockVisualiser:
        if (m_viz != nullptr)
            m_viz->Unlock();
        break;
    case e_renameMacro: {
        const Connection* c = ConnectionOf(control);
        // The role test also protects the cast below, which is valid for a text box only.
        if (c == nullptr || c->role != e_macroBoxRole)
            break;
        // The box is normally disabled, so it has to be enabled before editing starts.
        // ControlEvent disables it again when the name arrives.
        control->SetUserEnableState(true);
        static_cast<VCtrl::CtrlTextBox*>(control)->StartEdit();
        Invalidate();
        break;
    }
    default:
        break;
    }
    V_GUARD_END("CommandEvent")
}

// Posts the default value for a control after recording an undo step. It doesn't set the control
// itself.
void SynthEditor::HandleControlReset(CmdEvent* event)
{
    V_GUARD_BEGIN
    VCtrl::Ctrl* control = nullptr;
    // The command's value may be some other object or none, hence the checked cast. A null control
    // finds no connection, and the method returns.
    if (event != nullptr)
        if (VObject* object = event->GetValue().GetValue().ValueAsMutableObject())
            control = dynamic_cast<VCtrl::Ctrl*>(object);
    const Connection* c = ConnectionOf(control);
    // A text box has no value of its own to go back to.
    if (c == nullptr || PageIsA(control, VCtrl::CtrlTextBox::TheClass()) || CurrentEngine() == nullptr)
        return;
    // A made-up change event for the undo step. Its primary part makes GetUndoObject record the
    // base value, source 0, which is also what the reset writes for a parameter. Modulation depths
    // aren't touched.
    VCtrl::CtrlEvent change(VCtrl::CtrlEvent::kCtrlValCh, 0, ISmartControl::ePrimary, 0, 0, control);
    switch (c->role) {
    case e_inputCountRole:
        RecordUndo(control, &change);
        PostToSynth(MessageType::e_setEngineIPTCount, SValue(0.0f));
        break;
    case e_inputRateRole:
        RecordUndo(control, &change);
        PostToSynth(MessageType::e_setEngineIPTRate, SValue(0.5f));
        break;
    case e_globalRateRole:
        RecordUndo(control, &change);
        PostToSynth(MessageType::e_setGlobalLFOFreq, SValue(0.5f), SValue(c->index));
        break;
    case e_globalShapeRole:
        RecordUndo(control, &change);
        PostToSynth(MessageType::e_setGlobalLFOShape, SValue(0.5f), SValue(c->index));
        break;
    case e_globalPhaseRole:
        RecordUndo(control, &change);
        PostToSynth(MessageType::e_setGlobalLFOPhase, SValue(0.5f), SValue(c->index));
        break;
    case e_globalSyncRole:
        RecordUndo(control, &change);
        PostToSynth(MessageType::e_setGlobalLFOSync, SValue(true), SValue(c->index));
        break;
    case e_macroKnobRole:
        RecordUndo(control, &change);
        PostToSynth(MessageType::e_setEngineSourceValue, SValue(0.5f), SValue(c->index));
        break;
    case e_parameterRole:
        RecordUndo(control, &change);
        // The sub-octave is set to 0.0, the first button, instead of asking the engine for its
        // default. The other parameters use the engine's default.
        PostToSynth(MessageType::e_setEngineParameter, SValue(c->index), SValue(0),
                    SValue(c->index == Engine::e_subOscOctave ? 0.0f
                                                              : Engine::GetParameterDefaultValue(PageParameter(c->index))));
        break;
    default:
        break;
    }
    V_GUARD_END("HandleControlReset")
}

// ---------------------------------------------------------------- undo and redo

VObjectRef<UndoObject> SynthEditor::GetUndoObject(VCtrl::Ctrl* control, const VCtrl::CtrlEvent* event)
{
    // Builds the step that puts back what the engine holds now, so it must be called before the
    // change is posted. The reference stays null for text boxes, for roles without a step, and
    // when there is no undo manager or engine.
    VObjectRef<UndoObject> step;
    V_GUARD_BEGIN
    const Connection* c = ConnectionOf(control);
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    const Engine* engine = CurrentEngine();
    if (c == nullptr || manager == nullptr || engine == nullptr || PageIsA(control, VCtrl::CtrlTextBox::TheClass()))
        return step;
    const int e = CurrentEngineIndex();
    LFOSettings lfo;
    // Relies on the four global LFO roles standing together in the enum, from rate to sync. For
    // other roles the index isn't an LFO number, so nothing is read.
    if (c->role >= e_globalRateRole && c->role <= e_globalSyncRole)
        m_pDelegate->GetLFOInfo(static_cast<unsigned>(c->index), lfo);
    const std::string global = c->index >= 0 && c->index < 2 ? kPageGlobalNames[c->index] : "";
    auto add = [&](const std::string& description, MessageType::EMessageType type, const SValue& v0,
                   const SValue& v1 = SValue(), const SValue& v2 = SValue()) {
        manager->GetUndoObject(step, this, VString(description.c_str()), type, e, -1, -1, v0, v1, v2);
    };
    switch (c->role) {
    case e_parameterRole: {
        // Decides which value was changed in the same way as HandleSmartControlValueChange, so the
        // step restores the depth when the depth was moved and the base value otherwise.
        const int source =
            PageSmart(control) != nullptr && event != nullptr && event->GetKeyCode() == ISmartControl::eSecondary
                ? m_transmodIndex
                : 0;
        std::string description = PageParameterName(c->index);
        // Tells a depth apart from the base value in the undo list: the parameter's name, then " -
        // ", the source's name and " depth".
        if (source != 0)
            description += " - " + PageSourceName(source) + " depth";
        add(description, MessageType::e_setEngineParameter, SValue(c->index), SValue(source),
            SValue(engine->GetEngineParameter(PageParameter(c->index), PageSource(source))));
        break;
    }
    case e_globalRateRole:
        add(global + " rate", MessageType::e_setGlobalLFOFreq, SValue(static_cast<float>(lfo.m_fFrequency)),
            SValue(c->index));
        break;
    case e_globalShapeRole:
        add(global + " shape", MessageType::e_setGlobalLFOShape, SValue(static_cast<float>(lfo.m_fShape)),
            SValue(c->index));
        break;
    case e_globalPhaseRole:
        add(global + " phase", MessageType::e_setGlobalLFOPhase, SValue(static_cast<float>(lfo.m_fPhase)),
            SValue(c->index));
        break;
    case e_globalSyncRole:
        add(global + " sync", MessageType::e_setGlobalLFOSync, SValue(static_cast<bool>(lfo.m_bSync)),
            SValue(c->index));
        break;
    case e_inputCountRole:
        add("Input transformer count", MessageType::e_setEngineIPTCount, SValue(engine->GetTransformerCount()));
        break;
    case e_inputRateRole:
        add("Input transformer rate", MessageType::e_setEngineIPTRate, SValue(engine->GetTransformerRate()));
        break;
    case e_macroKnobRole: {
        char name[FixedString::kBufferSize];
        engine->GetControlName(static_cast<unsigned>(c->index)).CopyTo(name);
        add(name, MessageType::e_setEngineSourceValue,
            SValue(engine->GetControlValue(static_cast<unsigned>(c->index))), SValue(c->index));
        break;
    }
    default:
        break;
    }
    V_GUARD_END("GetUndoObject")
    return step;
}

VObjectRef<UndoObject> SynthEditor::GetRedoObject(const UndoObject& undo)
{
    // Makes the counterpart of an undo step: same message type, same engine and same target, but
    // with the value in force now. If undoing will set 0.40 and the engine holds 0.55, the redo
    // step carries 0.55. It has to be built before the undo message takes effect.
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const Message* m = undo.m_message.Get();
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (m == nullptr || manager == nullptr)
        return redo;
    // Takes the engine from the step and not the current one, since the user may have selected
    // another engine after making the change.
    const Engine* engine = m_pDelegate->GetEngineUI(m->GetEngineIndex());
    // Value 1 means a modulation source, a macro or a global LFO depending on the message type, so
    // the cases that use it check it against their own limit.
    const int v1 = m->GetValue1().ValueAsInt();
    SValue value0;
    SValue value1;
    SValue value2;
    switch (m->GetMessageType()) {
    case MessageType::e_setEngineParameter: {
        const int parameter = m->GetValue0().ValueAsInt();
        if (engine == nullptr || parameter < 0 || parameter >= Engine::kNumberOfEngineParameters || v1 < 0 ||
            v1 >= Defines::kNumberOfModulationSources)
            return redo;
        value0 = m->GetValue0();
        value1 = m->GetValue1();
        value2 = SValue(engine->GetEngineParameter(PageParameter(parameter), PageSource(v1)));
        break;
    }
    case MessageType::e_setEngineSourceValue:
        if (engine == nullptr || v1 < 0 || v1 >= kNumberOfMacros)
            return redo;
        value0 = SValue(engine->GetControlValue(static_cast<unsigned>(v1)));
        value1 = m->GetValue1();
        break;
    case MessageType::e_setEngineIPTRate:
        if (engine == nullptr)
            return redo;
        value0 = SValue(engine->GetTransformerRate());
        break;
    case MessageType::e_setEngineIPTCount:
        if (engine == nullptr)
            return redo;
        value0 = SValue(engine->GetTransformerCount());
        break;
    case MessageType::e_setGlobalLFOFreq:
    case MessageType::e_setGlobalLFOShape:
    case MessageType::e_setGlobalLFOPhase:
    case MessageType::e_setGlobalLFOSync: {
        if (v1 < 0 || v1 > 1)
            return redo;
        LFOSettings lfo;
        m_pDelegate->GetLFOInfo(static_cast<unsigned>(v1), lfo);
        const MessageType::EMessageType type = m->GetMessageType();
        if (type == MessageType::e_setGlobalLFOSync)
            value0 = SValue(static_cast<bool>(lfo.m_bSync));
        else
            value0 = SValue(static_cast<float>(type == MessageType::e_setGlobalLFOFreq    ? lfo.m_fFrequency
                                               : type == MessageType::e_setGlobalLFOShape ? lfo.m_fShape
                                                                                          : lfo.m_fPhase));
        value1 = m->GetValue1();
        break;
    }
    default:
        break;
    }
    manager->GetUndoObject(redo, this, undo.m_description, m->GetMessageType(), m->GetEngineIndex(), -1, -1, value0,
                           value1, value2);
    V_GUARD_END("GetRedoObject")
    return redo;
}

// ---------------------------------------------------------------- learn

bool SynthEditor::IsLearnable(const Connection& c)
{
    // Decides which controls take part in learning. Registering, rebinding, removing and making
    // bindings all ask this, which keeps the four in step.
    switch (c.role) {
    case e_parameterRole:
    case e_macroKnobRole:
    case e_globalRateRole:
    case e_globalShapeRole:
    case e_globalPhaseRole:
    case e_globalSyncRole:
    case e_inputRateRole:
    case e_inputCountRole:
        return true;
    default:
        return false;
    }
}

void SynthEditor::SetupBindings()
{
    V_GUARD_BEGIN
    ILearningController* learning = GetLearning();
    // Registers once. While there is no learning controller the flag stays false, so a later call
    // can try again.
    if (m_bindingsRegistered || learning == nullptr)
        return;
    m_bindingsRegistered = true;
    for (int i = 0; i < kPageConnectionCount; ++i)
        if (m_controls[i] != nullptr && IsLearnable(kPageConnections[i]))
            learning->AddLearnableControl(m_controls[i], this, false);
    V_GUARD_END("SetupBindings")
}

// Call this when the current engine or the selected source changes, as both are written into the
// bindings. The first call registers the controls; later ones rebind those already registered.
void SynthEditor::UpdateBindings()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    if (!m_bindingsRegistered) {
        SetupBindings();
        return;
    }
    if (ILearningController* learning = GetLearning())
        for (int i = 0; i < kPageConnectionCount; ++i)
            if (m_controls[i] != nullptr && IsLearnable(kPageConnections[i]))
                learning->RebindLearnableControl(m_controls[i]);
    V_GUARD_END("UpdateBindings")
}

// Describes how an outside controller value becomes a synth message for this control, given the
// current engine and source. The result is cleared first, so a control that can't be learned
// leaves it null.
void SynthEditor::GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding)
{
    V_GUARD_BEGIN
    binding = VObjectRef<Binding>();
    const Connection* c = ConnectionOf(control);
    if (c == nullptr || !IsLearnable(*c))
        return;
    const int e = CurrentEngineIndex();
    VObjectRef<Binding> made(new Binding(), true);
    // Engines count from 0 but are shown from 1, so engine 0 has the path "Synth 1".
    made->SetPath(("Synth " + std::to_string(e + 1)).c_str());
    made->SetMin(0.0f);
    made->SetMax(1.0f);
    made->SetType(Binding::e_continuous);
    made->SetEnterTargetMode(true);
    // Value 2 is the starting choice because an engine parameter message holds its value there,
    // after the parameter and the source.
    made->SetMessageStuffer(&Binding::StuffToValue2);
    made->SetMessagePopper(&Binding::GetValueFromValue2);
    VObjectRef<Message> prototype(new Message(), true);
    prototype->SetIndicies(e, -1, -1, -1, -1, -1);
    // For the messages that carry their value in value 0. The stuffer and the popper are changed
    // as a pair, so that writing and reading use the same place.
    const auto toValue0 = [&made]() {
        made->SetMessageStuffer(&Binding::StuffToValue0);
        made->SetMessagePopper(&Binding::GetValueFromValue0);
    };
    const std::string global = c->index >= 0 && c->index < 2 ? kPageGlobalNames[c->index] : "";
    switch (c->role) {
    case e_parameterRole: {
        prototype->SetMessageType(MessageType::e_setEngineParameter);
        prototype->GetValue0() = SValue(c->index);
        prototype->GetValue1() = SValue(m_transmodIndex);
        std::string name = PageParameterName(c->index);
        if (m_transmodIndex != 0) {
            name += " (" + PageSourceName(m_transmodIndex) + ")";
            // A modulation depth can be negative, so its range becomes -1 to 1, while a base value
            // keeps 0 to 1.
            made->SetMin(-1.0f);
        }
        made->SetName(name.c_str());
        break;
    }
    case e_macroKnobRole:
        prototype->SetMessageType(MessageType::e_setEngineSourceValue);
        prototype->GetValue1() = SValue(c->index);
        toValue0();
        made->SetName(("Macro " + std::to_string(c->index + 1)).c_str());
        break;
    case e_inputCountRole:
        prototype->SetMessageType(MessageType::e_setEngineIPTCount);
        toValue0();
        made->SetName("Retrigger count");
        break;
    case e_inputRateRole:
        prototype->SetMessageType(MessageType::e_setEngineIPTRate);
        toValue0();
        made->SetName("Retrigger rate");
        break;
    case e_globalRateRole:
    case e_globalShapeRole:
    case e_globalPhaseRole:
    case e_globalSyncRole: {
        static const MessageType::EMessageType kTypes[4] = {
            MessageType::e_setGlobalLFOFreq, MessageType::e_setGlobalLFOShape, MessageType::e_setGlobalLFOPhase,
            MessageType::e_setGlobalLFOSync};
        static const char* const kWords[4] = {" Rate", " Shape", " Phase", " Sync"};
        // Uses the distance from the rate role as the index into both arrays: the phase role gives
        // 2, hence the phase message and " Phase". The enum order must stay rate, shape, phase,
        // sync.
        const int which = c->role - e_globalRateRole;
        prototype->SetMessageType(kTypes[which]);
        prototype->GetValue1() = SValue(c->index);
        toValue0();
        made->SetName((global + kWords[which]).c_str());
        // Sync is an on/off setting, so it gets a latching binding instead of a continuous one.
        if (c->role == e_globalSyncRole)
            made->SetType(Binding::e_latching);
        break;
    }
    default:
        return;
    }
    // The prototype is attached once its fields are filled in, and the result is handed over last,
    // so the caller gets either a complete binding or none.
    made->SetMessagePrototype(prototype.Get());
    binding = made;
    V_GUARD_END("GetBindingForControl")
}
