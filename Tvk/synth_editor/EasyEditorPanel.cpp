/*
 * Runs one drum's strip: it finds the controls in a skin, shows the engine's values on them and
 * turns user actions into messages for the synth. SetDelegate supplies the engine and fills the
 * controls, so until it is called the strip shows no engine values and ignores control events. A
 * press or value change enters at ControlEvent, which records an undo step from the value the
 * engine still holds, sends the change and tells the listener. Menu choices and double clicks go
 * through CommandEvent, typed values through the field editor. Coming back, UpdateControls reads
 * the whole engine, HandleMessage follows macro changes, and a timer tick drives the meters and
 * the preset picker.
 */
#include "synth_editor/EasyEditorPanel.h"

#include "core/FixedString.h"
#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "editor/Binding.h"
#include "editor/EditorToolTipProviders.h"
#include "editor/EditorUtility.h"
#include "editor/FieldEditor.h"
#include "editor/LevelMeters.h"
#include "editor/Options.h"
#include "effects/Clipboard.h"
#include "effects/Convertor.h"
#include "effects/ParameterConvertor.h"
#include "effects/PresetDatabase.h"
#include "effects/PresetPicker.h"
#include "effects/UndoAllocator.h"
#include "effects/UndoObject.h"
#include "model/AudioOutputObject.h"
#include "model/Engine.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/ToolTipProviders.h"

#include "application/VApplication.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

#include <cctype>
#include <cstdio>
#include <string>

V_DEFINE_CLASS_NAMED(EasyEditorPanel, VCtrl::CtrlPanel, "EasyEditorPanel")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EasyEditorPanel)

namespace {

// The last id still taken for a macro control.
constexpr int kEasyLastMacroId = 776;
constexpr int kEasyPopupLines = 5000;

// The format must take exactly one int. The texts used with it, such as "Synth %d output", fit the
// 64 bytes even with the longest int, and snprintf would cut a longer one short rather than
// overrun.
VString EasyStripText(const char* format, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return VString(text);
}

// Finds a child control by name and hooks it up with an id and a listener. The result is null when
// Connect finds nothing, which is why the strip tests nearly every control pointer before use. The
// static_cast relies on Connect honouring the class passed to it.
template <class T>
T* EasyConnect(VCtrl::Ctrl* parent, const char* name, int id, VCtrl::ICtrlListener* listener)
{
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, parent, name, id, T::TheClass(), listener);
    return static_cast<T*>(found);
}

// Sets a value for display and asks for a redraw. A null control is accepted, so callers need not
// test for parts the skin lacks.
void EasyShowValue(VCtrl::Ctrl* control, float value)
{
    if (control == nullptr)
        return;
    control->SetValue(value);
    control->Invalidate();
}

void EasyShowFlag(VCtrl::Ctrl* control, bool on)
{
    if (control == nullptr)
        return;
    control->SetValue(on);
    control->Invalidate();
}

// Hides and disables together, so an unused macro control neither shows nor takes input.
void EasyShowUsed(VCtrl::Ctrl* control, bool used)
{
    if (control == nullptr)
        return;
    control->SetVisible(used);
    control->SetUserEnableState(used);
}

} // namespace

EasyEditorPanel::EasyEditorPanel(VClass* pClass) : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    VCtrl::CStaticTimer::RegisterCallback(this);
    // Only the controls are set up here; their values arrive later, when SetDelegate calls
    // UpdateControls.
    LoadSkin();
    V_GUARD_END("EasyEditorPanel")
}

EasyEditorPanel::~EasyEditorPanel()
{
    // Before the controls go: a pass must not reach a half-destroyed strip.
    VCtrl::CStaticTimer::UnregisterCallback(this);
    // Lets go of the control under edit before the base class takes the controls apart.
    m_fieldEditorCtrl = VObjectRef<VCtrl::Ctrl>();
    // Nothing may reach the strip once it is gone.
    if (MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr)
        port->UnregisterEditorHandler(this);
    // The counterpart of AddLearnables in SetDelegate, which registered this strip's controls for
    // learning.
    WithdrawLearnables();
    // The right-click menu is shared between users and was taken in this strip's name by
    // DoShowMenu, so it has to be given up before the strip disappears.
    EditorUtility::ReleaseSharedRightClickMenu(this);
}

// Loads the skin, then looks up the controls by name and gives them their fixed set-up. It must
// run before UpdateControls, which needs both the pointers and the macro rectangles remembered
// here.
void EasyEditorPanel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, false, false);
    for (int i = 0; i < kNumberOfMacros; ++i) {
        // Skin names count from 1 while ids and arrays count from 0: the knob for macro 0 is
        // "C1Knob" with id kMacroKnobId, the one for macro 3 is "C4Knob" with id kMacroKnobId + 3.
        const std::string number = std::to_string(i + 1);
        m_macroKnobs[i] = EasyConnect<VCtrl::CtrlKnob>(this, ("C" + number + "Knob").c_str(), kMacroKnobId + i, this);
        // Labels get no listener, so the strip receives no events from them.
        m_macroLabels[i] = EasyConnect<VCtrl::CtrlLabel>(this, ("C" + number + "Edit").c_str(), kMacroLabelId + i,
                                                       nullptr);
        if (m_macroKnobs[i] != nullptr) {
            // The place given by the skin is kept because UpdateControls moves the knobs about;
            // reading it back later would give a place that had already been shifted.
            m_macroKnobRects[i] = m_macroKnobs[i]->GetRect();
            m_macroKnobs[i]->SetToolTipProvider(&VCtrl::ToolTipLongPercentageProvider::ms_defaultProvider);
        }
        if (m_macroLabels[i] != nullptr)
            m_macroLabelRects[i] = m_macroLabels[i]->GetRect();
    }
    // The remaining controls all get id 0, so they can only be told apart by pointer. Only the
    // macro knobs are recognised by id.
    m_level = EasyConnect<VCtrl::CtrlSlider>(this, "Level", 0, this);
    m_name = EasyConnect<VCtrl::CtrlTextBox>(this, "Name", 0, this);
    m_mute = EasyConnect<VCtrl::CtrlButton>(this, "MuteButton", 0, this);
    m_solo = EasyConnect<VCtrl::CtrlButton>(this, "SoloButton", 0, this);
    m_presetPicker = EasyConnect<PresetPicker>(this, "PresetPicker", 0, this);
    m_audition = EasyConnect<VCtrl::CtrlButton>(this, "AuditionButton", 0, this);
    m_pan = EasyConnect<VCtrl::Ctrl>(this, "PanKnob", 0, this);
    m_output = EasyConnect<VCtrl::CtrlComboBox>(this, "Output", 0, this);
    m_vuLeft = EasyConnect<VCtrl::CtrlLevelStrip>(this, "VUMeterLeft", 0, nullptr);
    m_vuRight = EasyConnect<VCtrl::CtrlLevelStrip>(this, "VUMeterRight", 0, nullptr);
    m_fieldEditor = EasyConnect<VCtrl::CtrlTextBox>(this, "FieldEditor", 0, this);
    // Looked up directly rather than through EasyConnect, hence the listener set by hand. A right
    // click on this panel brings up the menu for the whole drum.
    m_clickPanel = GetChildWithName("ClickPanel", true);
    if (m_clickPanel != nullptr)
        m_clickPanel->SetListener(this);

    if (m_fieldEditor != nullptr) {
        // The text box stays hidden and disabled until StartFieldEditor puts it to use for a
        // control.
        m_fieldEditor->SetVisible(false);
        m_fieldEditor->SetUserEnableState(false);
    }
    if (m_presetPicker != nullptr)
        m_presetPicker->SetPresetType(PresetDatabase::e_presetTypeDrum);
    if (m_output != nullptr) {
        m_output->RemoveAllItems();
        // The list starts at the master, so a row is the location less one. UpdateControls and
        // SendChange both depend on this offset and must change with it.
        for (int location = AudioOutputs::e_master; location < AudioOutputs::kNumberOfOutputLocations; ++location)
            m_output->AddItem(AudioOutputs::GetNameOfOutputLocation(location), nullptr, SColour(0, 0, 0, 255));
        m_output->SetCurrentSelection(0);
        m_output->SetNumLines(kEasyPopupLines);
        m_output->m_bShortenTitle = true;
    }
    if (m_level != nullptr)
        m_level->SetToolTipProvider(&ToolTipDB15Provider::ms_defaultProvider);
    if (m_mute != nullptr)
        m_mute->SetToolTipProvider(&VCtrl::ToolTipBoolProvider::ms_defaultProvider);
    if (m_solo != nullptr)
        m_solo->SetToolTipProvider(&VCtrl::ToolTipBoolProvider::ms_defaultProvider);
    if (m_audition != nullptr)
        m_audition->SetToolTipProvider(&VCtrl::ToolTipNameProvider::ms_defaultProvider);
    if (m_pan != nullptr)
        m_pan->SetToolTipProvider(&VCtrl::ToolTipPanProvider::ms_defaultProvider);
    // Both meters must have been looked up by now; ATC_Tick later feeds them as one pair.
    LevelMeters::Pair(m_vuLeft, m_vuRight);
    V_GUARD_END("LoadSkin")
}

// The pointer is stored even when it is null, which detaches the strip: from then on the engine
// lookup gives null and nothing is sent. With a real delegate the order matters, since
// UpdateControls reads the engine through the pointer just stored.
void EasyEditorPanel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    m_pDelegate = delegate;
    if (delegate == nullptr)
        return;
    UpdateControls();
    if (m_presetPicker != nullptr) {
        m_presetPicker->SetDelegate(delegate);
        // The picker is told its engine before it is asked to show the path last loaded there.
        m_presetPicker->SetEngineIndex(GetEngineIndex());
        m_presetPicker->UpdateLastHandledPathFromEngine(GetEngineIndex());
    }
    AddLearnables({m_macroKnobs[0], m_macroKnobs[1], m_macroKnobs[2], m_macroKnobs[3], m_level, m_mute, m_solo,
                   m_pan},
                  this);
    V_GUARD_END("SetDelegate")
}

// Gives null without a delegate, and callers also allow for a delegate that has no engine to give.
// The pointer is fetched afresh on each call and not kept by the strip.
Engine* EasyEditorPanel::StripEngine() const
{
    return m_pDelegate != nullptr ? m_pDelegate->GetEngineUI(GetEngineIndex()) : nullptr;
}

// Turns a control's id into a macro number: kMacroKnobId + 2 gives 2. A null control or an id
// outside the macro range gives -1, which callers test with macro >= 0.
int EasyEditorPanel::MacroOf(const VCtrl::Ctrl* control)
{
    const int id = control != nullptr ? control->GetID() : -1;
    return id >= kMacroKnobId && id < kMacroKnobId + kNumberOfMacros ? id - kMacroKnobId : -1;
}

// Copies the engine's state onto the controls in one direction only. Without an engine it leaves
// the controls as they were.
void EasyEditorPanel::UpdateControls()
{
    V_GUARD_BEGIN
    const Engine* engine = StripEngine();
    if (engine == nullptr)
        return;
    // The setters send nothing back to the synth.
    EasyShowValue(m_level, engine->GetGain());
    EasyShowValue(m_pan, engine->GetPan());
    EasyShowFlag(m_mute, engine->IsMuted());
    EasyShowFlag(m_solo, engine->IsSoloed());
    if (m_output != nullptr) {
        // Parent and Master both show as Master.
        const int location = engine->GetOutputLocation();
        // Location 3 sits in row 2, and SendChange adds the one back when row 2 is chosen.
        // Location 0 has no row of its own and falls to row 0, where a plain subtraction would
        // give -1.
        m_output->SetCurrentSelection(location > 0 ? location - 1 : 0);
        m_output->Invalidate();
    }
    if (m_name != nullptr) {
        // The audio thread may rename the engine while this reads it.
        char text[FixedString::kBufferSize];
        engine->GetName().CopyTo(text);
        std::string name = text;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which bytes above 127 become where char is signed.
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        m_name->SetText(name.c_str());
        m_name->Invalidate();
    }
    // The macros in use fill the first places, in their order.
    int slot = 0;
    for (int i = 0; i < kNumberOfMacros; ++i) {
        // With macros 0 and 2 in use, macro 0 takes the first place and macro 2 the second, while
        // macros 1 and 3 are hidden. Only the rectangles move: each knob keeps its id, so MacroOf
        // still gives 2 for the knob in the second place.
        const bool used = engine->IsSourceControlUsed(static_cast<unsigned>(i));
        EasyShowUsed(m_macroKnobs[i], used);
        EasyShowUsed(m_macroLabels[i], used);
        if (!used)
            continue;
        // The audio thread may rename the macro while this reads it.
        char macroName[FixedString::kBufferSize];
        engine->GetControlName(static_cast<unsigned>(i)).CopyTo(macroName);
        if (VCtrl::CtrlKnob* knob = m_macroKnobs[i]) {
            knob->SetValue(engine->GetControlValue(static_cast<unsigned>(i)));
            knob->SetRect(m_macroKnobRects[slot]);
            knob->SetDisplayName(macroName);
        }
        if (VCtrl::CtrlLabel* label = m_macroLabels[i]) {
            label->SetText(macroName);
            label->SetRect(m_macroLabelRects[slot]);
        }
        // Reached only for a used macro, so slot never passes i and stays within the rectangle
        // arrays.
        ++slot;
    }
    Invalidate();
    // A tooltip open over one of these controls would otherwise go on showing the old value.
    EditorUtility::UpdateToolTipIfChildOf(this);
    V_GUARD_END("UpdateControls")
}

// Only swaps the style and redraws. The listener is not told, so an owner can call this while
// handling this strip's own event without starting a loop.
void EasyEditorPanel::SetSelectionState(bool selected)
{
    V_GUARD_BEGIN
    SetStyle(VCtrl::CtrlStyle::FindStyleWithName(selected ? kSelectedStyleName : kStyleName));
    Invalidate();
    V_GUARD_END("SetSelectionState")
}

// Called by the timer registered in the constructor. The meters are fed only while the strip can
// be seen, but the tick count goes on when it is hidden.
void EasyEditorPanel::ATC_Tick()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    if (IsHierarchyVisible())
        LevelMeters::ShowEnginePair(m_pDelegate, GetEngineIndex(), m_vuLeft, m_vuRight);
    // The picker follows loads made elsewhere, shown or not.
    if (++m_tickCount > kPickerRefreshTicks && m_presetPicker != nullptr) {
        // The count is raised before it is compared, so with a limit of 10 the refresh would come
        // on the 11th tick and the count would start again from 0.
        m_tickCount = 0;
        m_presetPicker->UpdateLastHandledPathFromEngine(GetEngineIndex());
    }
    V_GUARD_END("ATC_Tick")
}

void EasyEditorPanel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_updateEngineControlSource: {
        // The message names an engine, and a strip reacts only to its own. The value shown is then
        // read from the engine, not taken from the message, which supplies just the macro number.
        if (message->GetEngineIndex() != GetEngineIndex())
            break;
        const int macro = message->GetValue0().ValueAsInt();
        const Engine* engine = StripEngine();
        if (engine != nullptr && IsMacro(macro))
            EasyShowValue(m_macroKnobs[macro], engine->GetControlValue(static_cast<unsigned>(macro)));
        break;
    }
    case MessageType::e_updateMIDILearnStateChanged:
        // The preset picker is disabled while MIDI learn is on and comes back when it ends. No
        // engine is compared here, as the state concerns all strips alike.
        if (m_presetPicker != nullptr)
            m_presetPicker->SetEnabled(!message->GetValue0().ValueAsBool());
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

// Reports the strip itself as the source, whichever control was used, and as a value change even
// when the cause was a press. The listener therefore learns which strip was touched but not which
// control.
void EasyEditorPanel::TellListener(int modifiers)
{
    if (VCtrl::ICtrlListener* listener = GetListener())
        listener->ControlEvent(VCtrl::CtrlEvent::DefaultCtrlEvent(this, VCtrl::CtrlEvent::kCtrlValCh, modifiers));
}

// Sends through the message port with this strip's engine index. Without a delegate or a port the
// message is dropped silently.
void EasyEditorPanel::Post(MessageType::EMessageType type, const SValue& value0, const SValue& value1,
                           const SValue& value2)
{
    if (MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr)
        port->PostMessageToSynth(type, GetEngineIndex(), -1, -1, -1, -1, -1, value0, value1, value2);
}

// Goes through the delegate's own call instead of the port, with one value; the other two are sent
// as 0.
void EasyEditorPanel::Send(MessageType::EMessageType type, const SValue& value0)
{
    if (m_pDelegate != nullptr)
        m_pDelegate->SendMessageToSynth(type, GetEngineIndex(), -1, -1, -1, -1, -1, value0, SValue(0), SValue(0));
}

void EasyEditorPanel::SendName()
{
    if (m_name == nullptr)
        return;
    // The step first, from the name the engine still has.
    DoSetupUndo(m_name);
    // The text is wrapped in a FixedString object because the message carries the name as an
    // object value.
    VObjectRef<FixedString> name(new FixedString(m_name->GetText()), true);
    Post(MessageType::e_setEngineName, SValue(name.Get()));
}

// Translates a changed control into its message. Controls are matched by pointer, and since the
// source is never null here, a control the skin lacks cannot match. Apart from the name and the
// output, no undo step is taken: for a drag it was already taken at the press.
void EasyEditorPanel::SendChange(VCtrl::Ctrl* source)
{
    if (source == m_level) {
        Post(MessageType::e_setEngineGain, SValue(source->FloatValue()));
    } else if (source == m_mute) {
        Post(MessageType::e_muteEngine, SValue(source->BoolValue()));
    } else if (source == m_solo) {
        Post(MessageType::e_soloEngine, SValue(source->BoolValue()));
    } else if (source == m_name) {
        SendName();
    } else if (source == m_audition) {
        // Marked as an audition: the synth does not make the drum current.
        Post(MessageType::e_playSound, SValue(127), SValue(0.0f), SValue(true));
    } else if (source == m_pan) {
        Send(MessageType::e_setEnginePan, SValue(source->FloatValue()));
    } else if (source == m_output) {
        // The menu reports no press: its step is taken here.
        DoSetupUndo(source);
        // Row 0 is the master, so one is added to get the location: row 2 sends 3. DoSetupUndo
        // above still records the old output, because it reads the engine and not the menu.
        Post(MessageType::e_setEngineOutput, SValue(source->IntValue() + 1));
    } else if (const int macro = MacroOf(source); macro >= 0) {
        // The macro number travels as the second value, next to the new setting; SettingOf and
        // GetRedoObject rely on the same layout.
        Post(MessageType::e_setEngineSourceValue, SValue(source->FloatValue()), SValue(macro));
    }
}

// Entry point for events from the child controls. Events without a source, or arriving before
// there is a delegate, are dropped here, so the cases below can use both freely.
void EasyEditorPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || m_pDelegate == nullptr ||
        event->GetEventID() >= VCtrl::CtrlEvent::kGotModal)
        return;
    VCtrl::Ctrl* source = event->GetSource();
    switch (event->GetEventID()) {
    case VCtrl::CtrlEvent::kMouseLBD:
        // An audition leaves the current drum as it is, from the press on.
        if (source == m_audition)
            break;
        // The listener hears of the press before the undo step is taken. Taking the step at the
        // press gives one step for a whole drag, holding the value from before it, instead of one
        // for each change on the way.
        TellListener(event->GetModifiers());
        DoSetupUndo(source);
        break;
    case VCtrl::CtrlEvent::kMouseLDC: {
        // Two quick presses on a button are two presses, not a wish to edit or reset it, and a
        // panel has no value to act on.
        if (source->IsKindOfClass(VCtrl::CtrlButton::TheClass()) || source->IsKindOfClass(VCtrl::CtrlPanel::TheClass()))
            break;
        const VString mode = Options::ReadString(VString(OptionKeys::kOptionKeyDoubleClickMode), VString(""));
        // The option "Edit" opens the field editor and anything else resets the control. The
        // command is built here and handled at once by CommandEvent, the same path the menu
        // entries take.
        VFoundation::CmdEvent command(VString("Edit") == mode ? e_editValue : e_resetControl, SValue(source), this);
        CommandEvent(&command);
        break;
    }
    case VCtrl::CtrlEvent::kMouseRBU:
        DoShowMenu(event->GetPoint(), source);
        break;
    case VCtrl::CtrlEvent::kCtrlValCh:
        if (source == m_fieldEditor)
            StopFieldEditor();
        else
            SendChange(source);
        // An audition leaves the current drum as it is.
        if (source != m_audition)
            TellListener(event->GetModifiers());
        break;
    case VCtrl::CtrlEvent::kLostFocus:
        // Clicking away abandons the typed value.
        if (source->IsKindOfClass(VCtrl::CtrlTextBox::TheClass()))
            AbandonFieldEditor();
        break;
    default:
        break;
    }
    V_GUARD_END("ControlEvent")
}

// ---------------------------------------------------------------- field editor

void EasyEditorPanel::StartFieldEditor(VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    FieldEditor::Start(*this, m_fieldEditor, m_fieldEditorCtrl, control, GetFieldEditorTextForControl(control));
    V_GUARD_END("StartFieldEditor")
}

// Closes the editor without sending a value or taking an undo step; StopFieldEditor is the one
// that commits.
void EasyEditorPanel::AbandonFieldEditor()
{
    FieldEditor::Abandon(*this, m_fieldEditor, m_fieldEditorCtrl, FieldEditor::Closing::kHide);
}

// Commits the typed text. FieldEditor::Stop does the common work and is given three callbacks: one
// to turn text into a value, one to record the undo step and one to send the value to the synth.
void EasyEditorPanel::StopFieldEditor()
{
    V_GUARD_BEGIN
    FieldEditor::Stop(
        *this, m_fieldEditor, m_fieldEditorCtrl,
        [this](const VString& text, const VCtrl::Ctrl* control) {
            // The callback receives a const control while the method takes a plain one. The method
            // only compares the pointer and does not change the control.
            return GetValueForFieldEditorText(text, const_cast<VCtrl::Ctrl*>(control));
        },
        [this](VCtrl::Ctrl* control, const VCtrl::CtrlEvent*) { DoSetupUndo(control); },
        [this](VCtrl::Ctrl* control, float value) {
            // Mirrors the level, pan and macro branches of SendChange, but sends the typed value
            // instead of the control's own. Each message must go out the same way as there.
            if (control == m_level)
                Post(MessageType::e_setEngineGain, SValue(value));
            else if (control == m_pan)
                Send(MessageType::e_setEnginePan, SValue(value));
            else if (const int macro = MacroOf(control); macro >= 0)
                Post(MessageType::e_setEngineSourceValue, SValue(value), SValue(macro));
        },
        FieldEditor::Reading::kAsRead, FieldEditor::Closing::kHide);
    V_GUARD_END("StopFieldEditor")
}

// Writes the starting text in the unit that GetValueForFieldEditorText reads back: decibels for
// the level, a pan text for the pan and a percentage for the rest. The two must branch alike, or
// an unedited text would come back as another value. A null control gives an empty text.
VString EasyEditorPanel::GetFieldEditorTextForControl(VCtrl::Ctrl* control)
{
    VString text;
    V_GUARD_BEGIN
    if (control == nullptr)
        return text;
    if (control == m_level)
        ToolTipDB15Provider::GetToolTipText(VString(""), control->FloatValue(), text);
    else if (control == m_pan)
        VCtrl::ToolTipPanProvider::GetToolTipText(VString(""), control->FloatValue(), text);
    else
        text = ParameterConvertor::ConvertPercentage(control->FloatValue(), VString(""));
    V_GUARD_END("GetFieldEditorTextForControl")
    return text;
}

float EasyEditorPanel::GetValueForFieldEditorText(const VString& text, VCtrl::Ctrl* control)
{
    // Spaces and capitals are removed first, so "-6 dB" reaches the converter as "-6db".
    V_GUARD_BEGIN
    const VString typed(EditorUtility::LowerCaseWithoutSpaces(text).c_str());
    // The null test matters: if the skin lacks the level slider, m_level is null as well and a
    // null control would match it.
    if (control != nullptr && control == m_level)
        return ParameterConvertor::ConvertDB15(typed);
    if (control != nullptr && control == m_pan)
        return ParameterConvertor::ConvertPan(typed);
    return ParameterConvertor::ConvertPercentage(typed);
    V_GUARD_END("GetValueForFieldEditorText")
}

// ---------------------------------------------------------------- menus and commands

void EasyEditorPanel::DoShowMenu(const SPoint& point, VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    if (control == nullptr)
        return;
    const bool clickArea = control == m_clickPanel;
    // Only the click area, the pan, the level and the knobs have a menu; a right click on anything
    // else does nothing.
    if (!clickArea && control != m_pan && control != m_level && !control->IsKindOfClass(VCtrl::CtrlKnob::TheClass()))
        return;
    VCtrl::CtrlOptionMenu* menu = EditorUtility::TakeSharedRightClickMenu(this);
    if (menu == nullptr)
        return;
    // Holds a reference to the menu for as long as this call uses it.
    VObjectRef<VCtrl::CtrlOptionMenu> keep(menu);
    if (clickArea) {
        const char* items[] = {"Cut", "Copy", "Paste", "Reset"};
        // The command number doubles as the index into the names, so e_cut to e_reset must run
        // from 0 to 3 in the order of the list.
        for (int command = e_cut; command <= e_reset; ++command)
            menu->AddItem(nullptr, items[command], VFoundation::CmdEvent(command, SValue(0), this), true);
        menu->Appear(point, 0, m_clickPanel, 0, 0);
        return;
    }
    // A control gets the edit and reset entries instead, and the choice comes back through
    // CommandEvent.
    EditorUtility::ShowValueMenu(*menu, *this, *control, this, e_editValue, e_resetControl);
    V_GUARD_END("DoShowMenu")
}

void EasyEditorPanel::CommandEvent(VFoundation::CmdEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr) {
        VLog::Trace("%s, Failed because the event is NULL\n", "CommandEvent");
        return;
    }
    VCtrl::Ctrl* control = nullptr;
    // The four drum commands carry 0 instead of a control, so the value is read as an object only
    // from e_editValue on. The dynamic_cast leaves control null if the object is something else,
    // and both value commands then do nothing.
    if (event->GetCmdID() >= e_editValue)
        if (VObject* object = event->GetValue().GetValue().ValueAsMutableObject())
            control = dynamic_cast<VCtrl::Ctrl*>(object);
    switch (event->GetCmdID()) {
    case e_cut: DoCopyEngine(true); break;
    case e_copy: DoCopyEngine(false); break;
    case e_paste: DoPasteEngine(); break;
    case e_reset: DoResetEngine(); break;
    case e_editValue:
        if (m_fieldEditor != nullptr && control != nullptr)
            StartFieldEditor(control);
        break;
    case e_resetControl:
        if (control == nullptr)
            break;
        // The step has to come before the message, while the engine still holds the value about to
        // be reset. The pan returns to 0.5, the middle of its range, and so does a macro.
        DoSetupUndo(control);
        if (control == m_level)
            Post(MessageType::e_setEngineGain, SValue(Convertor::kConvertorGainBase));
        else if (control == m_pan)
            Send(MessageType::e_setEnginePan, SValue(0.5f));
        else if (const int macro = MacroOf(control); macro >= 0)
            Post(MessageType::e_setEngineSourceValue, SValue(0.5f), SValue(macro));
        break;
    default:
        break;
    }
    V_GUARD_END("CommandEvent")
}

// Copies the strip's drum to the clipboard and, for a cut, resets it afterwards. The reset takes
// its own undo step, so undoing a cut brings the drum back.
void EasyEditorPanel::DoCopyEngine(bool cut)
{
    V_GUARD_BEGIN
    Clipboard* clipboard = m_pDelegate != nullptr ? m_pDelegate->GetClipboard() : nullptr;
    // The engine is looked up only when there is a clipboard, so the one test below covers both
    // being missing.
    const Engine* engine = clipboard != nullptr ? StripEngine() : nullptr;
    if (engine == nullptr)
        return;
    if (!clipboard->CopyEngine(*engine, GetEngineIndex(), m_pDelegate->GetSongInfo())) {
        VApplication::AlertBox("%s", kCopyFailedAlert);
        // A drum that reached no clipboard stays where it is.
        return;
    }
    if (cut)
        DoResetEngine();
    V_GUARD_END("DoCopyEngine")
}

void EasyEditorPanel::DoPasteEngine()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    // Taken before any message goes out, while the engine still holds the drum that the paste will
    // replace.
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator())
        undo->CreateEngineUndo(VString("Pasting engine"), GetEngineIndex());
    // The drum is made the current one first and the paste follows; both messages carry this
    // strip's engine index.
    Send(MessageType::e_selectEngine, SValue(0));
    Send(MessageType::e_pasteEngine, SValue(0));
    // The drum no longer comes from the engine's document.
    m_pDelegate->SetLastLoadPathForEngine(VString(""), GetEngineIndex());
    V_GUARD_END("DoPasteEngine")
}

void EasyEditorPanel::DoResetEngine()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    if (UndoAllocator* undo = m_pDelegate->GetUndoAllocator())
        undo->CreateEngineUndo(VString("Resetting engine"), GetEngineIndex());
    Send(MessageType::e_resetEngine, SValue(0));
    // After a reset the drum no longer matches the file it was loaded from, so the path is cleared
    // just as after a paste.
    m_pDelegate->SetLastLoadPathForEngine(VString(""), GetEngineIndex());
    V_GUARD_END("DoResetEngine")
}

// ---------------------------------------------------------------- undo, redo and learn

bool EasyEditorPanel::UndoTypeOf(const VCtrl::Ctrl* control, MessageType::EMessageType& type) const
{
    // Keeps a null control from matching a member that is null because the skin lacks it. For
    // controls without an undoable setting, such as the audition button, the result is false and
    // type is left untouched.
    if (control == nullptr)
        return false;
    if (control == m_level)
        type = MessageType::e_setEngineGain;
    else if (control == m_pan)
        type = MessageType::e_setEnginePan;
    else if (control == m_solo)
        type = MessageType::e_soloEngine;
    else if (control == m_mute)
        type = MessageType::e_muteEngine;
    else if (control == m_name)
        type = MessageType::e_setEngineName;
    else if (control == m_output)
        type = MessageType::e_setEngineOutput;
    else if (MacroOf(control) >= 0)
        type = MessageType::e_setEngineSourceValue;
    else
        return false;
    return true;
}

// Reads the current setting behind a message type and lays it out as that message carries it, so
// sending it again restores the state. For a macro, value0 is the setting and value1 the macro
// number; the other types leave value1 empty.
void EasyEditorPanel::SettingOf(const Engine& engine, MessageType::EMessageType type, int macro, SValue& value0,
                                SValue& value1)
{
    value0 = SValue();
    value1 = SValue();
    switch (type) {
    case MessageType::e_muteEngine: value0 = SValue(engine.IsMuted()); break;
    case MessageType::e_soloEngine: value0 = SValue(engine.IsSoloed()); break;
    case MessageType::e_setEngineName: {
        VObjectRef<FixedString> name(new FixedString(engine.GetName()), true);
        value0 = SValue(name.Get());
        break;
    }
    case MessageType::e_setEngineGain: value0 = SValue(engine.GetGain()); break;
    case MessageType::e_setEnginePan: value0 = SValue(engine.GetPan()); break;
    case MessageType::e_setEngineOutput: value0 = SValue(engine.GetOutputLocation()); break;
    case MessageType::e_setEngineSourceValue:
        if (IsMacro(macro))
            value0 = SValue(engine.GetControlValue(static_cast<unsigned>(macro)));
        value1 = SValue(macro);
        break;
    default: break;
    }
}

// Records how to get back to the present state. The values come from the engine and not from the
// control, so this must run before the change is sent; afterwards the step could hold the new
// value. Without an engine, an undo manager or an undoable control nothing is recorded.
void EasyEditorPanel::DoSetupUndo(VCtrl::Ctrl* control)
{
    V_GUARD_BEGIN
    MessageType::EMessageType type = MessageType::e_setEngineGain;
    const Engine* engine = StripEngine();
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (engine == nullptr || manager == nullptr || !UndoTypeOf(control, type))
        return;
    const int macro = MacroOf(control);
    const char* descriptions[] = {"Synth %d gain", "Synth %d pan", "Synth %d solo", "Synth %d mute",
                                  "Synth %d name", "Synth %d output"};
    VString description;
    switch (type) {
    case MessageType::e_setEngineGain: description = EasyStripText(descriptions[0], GetEngineIndex() + 1); break;
    case MessageType::e_setEnginePan: description = EasyStripText(descriptions[1], GetEngineIndex() + 1); break;
    case MessageType::e_soloEngine: description = EasyStripText(descriptions[2], GetEngineIndex() + 1); break;
    case MessageType::e_muteEngine: description = EasyStripText(descriptions[3], GetEngineIndex() + 1); break;
    case MessageType::e_setEngineName: description = EasyStripText(descriptions[4], GetEngineIndex() + 1); break;
    case MessageType::e_setEngineOutput: description = EasyStripText(descriptions[5], GetEngineIndex() + 1); break;
    default: {
        char text[64];
        // Both numbers are shown counting from 1: engine index 2 with macro 0 reads "Synth 3 macro
        // 1".
        std::snprintf(text, sizeof text, "Synth %d macro %d", GetEngineIndex() + 1, macro + 1);
        description = VString(text);
        break;
    }
    }
    SValue value0;
    SValue value1;
    SettingOf(*engine, type, macro, value0, value1);
    VObjectRef<UndoObject> step;
    manager->GetUndoObject(step, this, description, type, GetEngineIndex(), -1, -1, value0, value1, SValue());
    // No message to be had: no step.
    if (step.Get() != nullptr && step->m_message.Get() != nullptr)
        manager->AddUndoObject(step.Get());
    V_GUARD_END("DoSetupUndo")
}

// Builds the step that reverses an undo, and must be called before that undo is carried out. The
// engine is the one named in the step's message, and an empty reference is returned if there is no
// message, engine or undo manager.
VObjectRef<UndoObject> EasyEditorPanel::GetRedoObject(const UndoObject& step)
{
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const Message* message = step.m_message.Get();
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    const Engine* engine =
        message != nullptr && m_pDelegate != nullptr ? m_pDelegate->GetEngineUI(message->GetEngineIndex()) : nullptr;
    if (engine == nullptr || manager == nullptr)
        return redo;
    // The state the undo is about to replace.
    SValue value0;
    SValue value1;
    // For an undo that takes macro 2 back from 0.8 to 0.3, the step's message holds 0.3 and 2. The
    // engine is still at 0.8, so the redo gets 0.8 and 2.
    SettingOf(*engine, message->GetMessageType(), message->GetValue1().ValueAsInt(), value0, value1);
    if (message->GetMessageType() != MessageType::e_setEngineSourceValue)
        value1 = SValue();
    manager->GetUndoObject(redo, this, step.m_description, message->GetMessageType(), message->GetEngineIndex(), -1,
                           -1, value0, value1, SValue());
    if (redo.Get() != nullptr && redo->m_message.Get() == nullptr)
        redo = VObjectRef<UndoObject>();
    V_GUARD_END("GetRedoObject")
    return redo;
}

// Describes a control for learning: its path, name, range and the message that an incoming value
// is to be put into. All ranges are 0 to 1, and mute and solo latch instead of running
// continuously. A null control gets a binding without name or message type.
void EasyEditorPanel::GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding)
{
    V_GUARD_BEGIN
    binding = VObjectRef<Binding>(Binding::New(), true);
    binding->SetPath(EasyStripText("Synth %d", GetEngineIndex() + 1).Buffer());
    binding->SetMin(0.0f);
    binding->SetMax(1.0f);
    binding->SetType(Binding::e_continuous);
    binding->SetMessageStuffer(&Binding::StuffToValue0);
    binding->SetMessagePopper(&Binding::GetValueFromValue0);
    binding->SetEnterTargetMode(true);
    VObjectRef<Message> prototype(Message::New(), true);
    prototype->SetEngineIndex(GetEngineIndex());
    binding->SetMessagePrototype(prototype.Get());
    if (control == nullptr)
        return;
    const int id = control->GetID();
    if (control == m_level) {
        prototype->SetMessageType(MessageType::e_setEngineGain);
        binding->SetName("Gain");
    } else if (control == m_mute) {
        prototype->SetMessageType(MessageType::e_muteEngine);
        binding->SetName("Mute");
        binding->SetType(Binding::e_latching);
    } else if (control == m_solo) {
        prototype->SetMessageType(MessageType::e_soloEngine);
        binding->SetName("Solo");
        binding->SetType(Binding::e_latching);
    } else if (control == m_pan) {
        prototype->SetMessageType(MessageType::e_setEnginePan);
        binding->SetName("Pan");
    } else if (id >= kMacroKnobId && id <= kEasyLastMacroId) {
        prototype->SetMessageType(MessageType::e_setEngineSourceValue);
        // The macro number is fixed in the second value, while the stuffer set above fills the
        // first. For id kMacroKnobId + 1 the number is 1 and the name "Macro 2".
        prototype->GetValue1() = SValue(id - kMacroKnobId);
        binding->SetName(EasyStripText("Macro %d", id - kMacroKnobId + 1).Buffer());
    }
    V_GUARD_END("GetBindingForControl")
}
