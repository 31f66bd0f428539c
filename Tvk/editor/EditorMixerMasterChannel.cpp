/*
 * Connects the master gain fader and two meters to the synth, for the plain strip and for the
 * selectable form derived from it. Fader events leave as e_setMasterChannelGain messages, and the
 * fader is set from the master channel when a delegate arrives and from e_updateMasterGain
 * messages afterwards. Undo and redo steps are built by the same GetUndoObject, so both replay
 * that gain message with a stored value. Both forms report use to their own listener through
 * NotifyListener. The derived form loads a second skin over the first, which rebinds the shared
 * controls.
 */
#include "editor/EditorMixerMasterChannel.h"

#include "core/IEditorDelegate.h"
#include "core/MasterChannel.h"
#include "core/Message.h"
#include "editor/Binding.h"
#include "editor/EditorToolTipProviders.h"
#include "editor/EditorUtility.h"
#include "editor/LevelMeters.h"
#include "effects/Convertor.h"
#include "effects/UndoObject.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/ToolTipProviders.h"

#include "VFoundation/VMethodGuard.h"

#include <string>

V_DEFINE_CLASS(EditorMixerMasterChannel, VCtrl::CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorMixerMasterChannel)
V_DEFINE_CLASS(EasyMasterMixerChannel, EditorMixerMasterChannel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EasyMasterMixerChannel)

EditorMixerMasterChannel::EditorMixerMasterChannel(VClass* pClass)
    : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    VCtrl::CStaticTimer::RegisterCallback(this);
    // The base skin also for a derived strip, which loads its own over it.
    EditorMixerMasterChannel::LoadSkin();
    SetDisplayName("OUT");
    V_GUARD_END("EditorMixerMasterChannel")
}

EditorMixerMasterChannel::~EditorMixerMasterChannel()
{
    // The timer and the learning side were both given this object, so both are withdrawn while the
    // strip and its fader still exist.
    VCtrl::CStaticTimer::UnregisterCallback(this);
    WithdrawLearnables();
}

void EditorMixerMasterChannel::LoadStripSkin(const char* fileName)
{
    EditorUtility::LoadPanelSkin(*this, kSkinSection, fileName, false, false);
    // An EasyMasterMixerChannel comes through here twice, once per skin. Each pointer is looked up
    // afresh from null, so none is left pointing at a control of the earlier skin.
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "GainSlider", e_gain, VCtrl::Ctrl::TheClass(), this);
    m_pGainSlider = found;
    if (m_pGainSlider != nullptr)
        m_pGainSlider->SetToolTipProvider(&ToolTipDB15Provider::ms_defaultProvider);
    found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "VUMeterLeft", e_meterLeft, VCtrl::CtrlLevelStrip::TheClass(), this);
    m_pLeftMeter = static_cast<VCtrl::CtrlLevelStrip*>(found);
    found = nullptr;
    VCtrl::Ctrl::Connect(&found, this, "VUMeterRight", e_meterRight, VCtrl::CtrlLevelStrip::TheClass(), this);
    m_pRightMeter = static_cast<VCtrl::CtrlLevelStrip*>(found);
    LevelMeters::Pair(m_pLeftMeter, m_pRightMeter);
}

void EditorMixerMasterChannel::LoadSkin()
{
    V_GUARD_BEGIN
    LoadStripSkin(kSkinFileName);
    V_GUARD_END("LoadSkin")
}

void EditorMixerMasterChannel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    if (!SetDelegateAndListen(delegate, this))
        return;
    UpdateChannel();
    // Comes after the delegate has been accepted; a delegate that SetDelegateAndListen turns down
    // leaves the fader unfilled and unregistered.
    AddLearnables({m_pGainSlider}, this);
    V_GUARD_END("SetDelegate")
}

void EditorMixerMasterChannel::UpdateChannel()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    // A root skin's reader sets the name it gives after construction.
    SetDisplayName("OUT");
    // The full refresh reads the gain from the model, whereas HandleMessage takes it from the
    // message itself.
    const MasterChannel* master = m_pDelegate->GetMasterChannel();
    if (m_pGainSlider != nullptr && master != nullptr) {
        m_pGainSlider->SetValue(master->GetGain());
        m_pGainSlider->Invalidate();
    }
    EditorUtility::UpdateToolTipIfChildOf(this);
    V_GUARD_END("UpdateChannel")
}

void EditorMixerMasterChannel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || message->GetMessageType() != MessageType::e_updateMasterGain)
        return;
    if (m_pGainSlider != nullptr) {
        m_pGainSlider->SetValue(message->GetValue0().ValueAsFloat());
        m_pGainSlider->Invalidate();
    }
    V_GUARD_END("HandleMessage")
}

void EditorMixerMasterChannel::ATC_Tick()
{
    // A strip that is hidden, itself or through a parent, skips the meter work on each tick.
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || !IsHierarchyVisible())
        return;
    LevelMeters::ShowMasterPair(m_pDelegate, m_pLeftMeter, m_pRightMeter);
    V_GUARD_END("ATC_Tick")
}

void EditorMixerMasterChannel::NotifyListener(const VCtrl::CtrlEvent& event)
{
    VCtrl::ICtrlListener* listener = GetListener();
    if (listener == nullptr)
        return;
    // Whatever the original event was, the listener sees a value change whose source is the strip,
    // not the inner control. The notice lives on the stack, so it is valid only during the call.
    VCtrl::CtrlEvent notice(VCtrl::CtrlEvent::kCtrlValCh, event.GetModifiers(), 0, 0, 0, this);
    listener->ControlEvent(&notice);
}

void EditorMixerMasterChannel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || m_pDelegate == nullptr)
        return;
    VCtrl::Ctrl* source = event->GetSource();
    const int id = event->GetEventID();
    // The channel and other indices are all -1, since the master gain belongs to no engine.
    auto sendGain = [this](float gain) {
        m_pDelegate->SendMessageToSynth(MessageType::e_setMasterChannelGain, -1, -1, -1, -1, -1, -1, SValue(gain),
                                        SValue(0), SValue(0));
    };
    switch (id) {
    case VCtrl::CtrlEvent::kMouseLBD:
        if (source == m_pGainSlider) {
            // Taken on the press, so a whole drag becomes one step: pressing at 0.5 and dragging
            // to 0.8 sends every value on the way but records only 0.5. Either a missing step or a
            // missing manager means nothing is recorded.
            VObjectRef<UndoObject> step = GetUndoObject(source, source->FloatValue());
            IUndoManager* manager = m_pDelegate->GetUndoManager();
            if (step.Get() != nullptr && manager != nullptr)
                manager->AddUndoObject(step.Get());
        }
        break;
    // A double click sends the base gain. The fader is not moved here; that happens in
    // HandleMessage when a gain update arrives.
    case VCtrl::CtrlEvent::kMouseLDC:
        if (source->GetID() == e_gain)
            sendGain(Convertor::kConvertorGainBase);
        break;
    case VCtrl::CtrlEvent::kCtrlValCh:
        if (source->GetID() == e_gain)
            sendGain(source->FloatValue());
        break;
    default:
        // Other events end here without a notice. The three kinds above reach NotifyListener
        // whichever child sent them, so the listener hears of use even when no gain was sent.
        return;
    }
    NotifyListener(*event);
    V_GUARD_END("ControlEvent")
}

VObjectRef<UndoObject> EditorMixerMasterChannel::GetUndoObject(VCtrl::Ctrl* control, float value)
{
    VObjectRef<UndoObject> step;
    V_GUARD_BEGIN
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    // The empty reference returned here is why callers test the step before using it.
    if (manager == nullptr)
        return step;
    VString description;
    // The text names the value the step will restore, not the one being left. Any other control,
    // or null, yields a step with an empty description that still sets the gain.
    if (control != nullptr && control == m_pGainSlider) {
        VString gain;
        VCtrl::ToolTipDBUnityProvider::GetToolTipText(VString(""), value, gain);
        description = VString(("Master channel gain to " + std::string(gain.Buffer())).c_str());
    }
    manager->GetUndoObject(step, this, description, MessageType::e_setMasterChannelGain, -1, -1, -1, SValue(value),
                           SValue(0), SValue(0));
    V_GUARD_END("GetUndoObject")
    return step;
}

VObjectRef<UndoObject> EditorMixerMasterChannel::GetRedoObject(const UndoObject&)
{
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const MasterChannel* master = m_pDelegate != nullptr ? m_pDelegate->GetMasterChannel() : nullptr;
    // The step passed in is ignored, because this strip only makes gain steps. The present gain is
    // what redo needs: when an undo is about to go from 0.8 back to 0.5, the redo step holds 0.8.
    if (master != nullptr)
        redo = GetUndoObject(m_pGainSlider, master->GetGain());
    V_GUARD_END("GetRedoObject")
    return redo;
}

void EditorMixerMasterChannel::GetBindingForControl(const VCtrl::Ctrl* control, VObjectRef<Binding>& binding)
{
    // The caller's binding is replaced before the control is looked at. A null control or a meter
    // therefore still gets a binding with the path and the 0 to 1 range, but no name or message
    // type is set for it.
    V_GUARD_BEGIN
    binding = VObjectRef<Binding>(Binding::New(), true);
    binding->SetPath("Master");
    binding->SetMin(0.0f);
    binding->SetMax(1.0f);
    binding->SetType(Binding::e_continuous);
    binding->SetMessageStuffer(&Binding::StuffToValue0);
    binding->SetMessagePopper(&Binding::GetValueFromValue0);
    binding->SetEnterTargetMode(false);
    VObjectRef<Message> prototype(Message::New(), true);
    binding->SetMessagePrototype(prototype.Get());
    if (control != nullptr && control->GetID() == e_gain) {
        prototype->SetMessageType(MessageType::e_setMasterChannelGain);
        binding->SetName("Gain");
    }
    V_GUARD_END("GetBindingForControl")
}

EasyMasterMixerChannel::EasyMasterMixerChannel() : EditorMixerMasterChannel(TheClass())
{
    // While the base constructor runs, virtual calls do not reach this class, so its own skin has
    // to be loaded here. By now m_pClickPanel has had its null initialiser, so the pointer found
    // by LoadSkin is kept.
    V_GUARD_BEGIN
    LoadSkin();
    SetDisplayName("OUT");
    V_GUARD_END("EasyMasterMixerChannel")
}

EasyMasterMixerChannel::~EasyMasterMixerChannel() {}

void EasyMasterMixerChannel::LoadSkin()
{
    V_GUARD_BEGIN
    LoadStripSkin(kEasySkinFileName);
    // Looked up after the skin is loaded, since it comes from this skin and the base class does
    // not bind it.
    m_pClickPanel = GetChildWithName("ClickPanel", true);
    if (m_pClickPanel != nullptr)
        m_pClickPanel->SetListener(this);
    V_GUARD_END("LoadSkin")
}

void EasyMasterMixerChannel::ControlEvent(VCtrl::CtrlEvent* event)
{
    // Events of the click panel stop here, so they never reach the gain handling, and only a left
    // press counts as use. Everything else, including a null event, goes to the base class.
    V_GUARD_BEGIN
    if (event != nullptr && m_pClickPanel != nullptr && event->GetSource() == m_pClickPanel) {
        if (event->GetEventID() == VCtrl::CtrlEvent::kMouseLBD)
            NotifyListener(*event);
        return;
    }
    EditorMixerMasterChannel::ControlEvent(event);
    V_GUARD_END("ControlEvent")
}

void EasyMasterMixerChannel::SetSelectionState(bool selected)
{
    // Changes only the flag and the look and sends no notice, so a listener may call it in answer
    // to one without starting a loop.
    V_GUARD_BEGIN
    m_bSelected = selected;
    SetStyle(VCtrl::CtrlStyle::FindStyleWithName(selected ? kSelectedStyleName : kStyleName));
    Invalidate();
    V_GUARD_END("SetSelectionState")
}
