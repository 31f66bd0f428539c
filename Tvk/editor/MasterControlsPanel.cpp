/*
 * Shows the master levels, song tempo and activity lights, and carries tempo edits to the synth.
 * Construction registers a timer callback and looks the controls up in the skin; a lookup may
 * leave a pointer null, so the code tests each one before calling a method on it. Until
 * SetDelegate connects the panel, ticks and control events return at once. After that,
 * HandleMessage moves the tempo box or starts the voice light, while ATC_Tick refreshes the
 * meters, counts both lights down and compares the wall clock with the last audio block.
 */
#include "editor/MasterControlsPanel.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "core/SynthBase.h"
#include "core/SynthEditorBase.h"
#include "editor/Binding.h"
#include "editor/EditorUtility.h"
#include "editor/LevelMeters.h"
#include "editor/RootControl.h"
#include "editor/TempoBoxes.h"
#include "effects/UndoObject.h"
#include "model/Defines.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/ToolTipProviders.h"

#include "VDSP/SongInfo.h"

#include "VFoundation/VMethodGuard.h"

V_DEFINE_CLASS(MasterControlsPanel, VCtrl::CtrlPanel)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(MasterControlsPanel)

namespace {

time_t SystemWallClock()
{
    return std::time(nullptr);
}

// The static_cast relies on the lookup matching T's class, so the class passed and the type
// returned must stay the same T.
template <class T>
T* ConnectNamed(VCtrl::Ctrl* parent, const char* name, VCtrl::ICtrlListener* listener)
{
    VCtrl::Ctrl* found = nullptr;
    VCtrl::Ctrl::Connect(&found, parent, name, 0, T::TheClass(), listener);
    return static_cast<T*>(found);
}

} // namespace

MasterControlsPanel::MasterControlsPanel() : CtrlPanel(nullptr, TheClass()), m_wallClock(&SystemWallClock)
{
    V_GUARD_BEGIN
    SetTickDivider(1);
    // Ticks may arrive before a delegate is set; ATC_Tick returns early while m_pDelegate is null.
    VCtrl::CStaticTimer::RegisterCallback(this);
    // Set only once registration has returned, so the destructor unregisters nothing that was not
    // registered.
    m_bRegistered = true;
    LoadSkin();
    V_GUARD_END("MasterControlsPanel")
}

MasterControlsPanel::~MasterControlsPanel()
{
    // Before the controls go: a pass must not reach a half-destroyed panel.
    if (m_bRegistered)
        VCtrl::CStaticTimer::UnregisterCallback(this);
}

void MasterControlsPanel::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, false, false);
    m_pLeftMeter = ConnectNamed<VCtrl::CtrlLevelStrip>(this, "MasterVULeft", nullptr);
    m_pRightMeter = ConnectNamed<VCtrl::CtrlLevelStrip>(this, "MasterVURight", nullptr);
    // Only this lookup passes the panel as listener. ControlEvent recognises the box by identifier
    // 0 alone, so a second listened-to control would need an identifier of its own.
    m_pTempoBox = ConnectNamed<TempoBox>(this, "BPMTextBox", this);
    m_pMIDILight = ConnectNamed<VCtrl::CtrlButton>(this, "MIDIIndi", nullptr);
    m_pVoiceLight = ConnectNamed<VCtrl::CtrlButton>(this, "VoiceIndi", nullptr);
    m_pTapBox = ConnectNamed<TapTempoBox>(this, "TapBox", nullptr);
    // The lights are indicators: they are disabled as controls and switched by messages and ticks.
    for (VCtrl::CtrlButton* light : {m_pMIDILight, m_pVoiceLight})
        if (light != nullptr) {
            light->SetEnabled(false);
            light->SetToolTipProvider(&VCtrl::ToolTipNameProvider::ms_defaultProvider);
        }
    LevelMeters::Pair(m_pLeftMeter, m_pRightMeter);
    // A starting value until SetDelegate finds song info or a tempo message arrives.
    if (m_pTempoBox != nullptr)
        m_pTempoBox->SetTempo(static_cast<float>(Defines::kDefaultTempo));
    m_pNormalStyle = VCtrl::CtrlStyle::FindStyleWithName("MIDIIndiStyle");
    m_pWarningStyle = VCtrl::CtrlStyle::FindStyleWithName("MIDIIndiErrorStyle");
    V_GUARD_END("LoadSkin")
}

void MasterControlsPanel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    if (!SetDelegateAndListen(delegate, this))
        return;
    if (m_pTempoBox != nullptr) {
        // Inside another host the host owns the tempo.
        auto* root = dynamic_cast<RootControl*>(RootCtrlInterface());
        if (root != nullptr && root->InVSTHost())
            m_pTempoBox->SetEnabled(false);
        // Without song info the box keeps the tempo it already shows.
        if (VDSP::SongInfo* song = delegate->GetSongInfo())
            m_pTempoBox->SetTempo(song->m_bpm);
    }
    if (m_pTapBox != nullptr)
        m_pTapBox->SetDelegate(delegate);
    V_GUARD_END("SetDelegate")
}

void MasterControlsPanel::SetTempo(float bpm)
{
    V_GUARD_BEGIN
    // While the user drags or holds the box, reports from elsewhere wait.
    if (m_pTempoBox != nullptr && VCtrl::Ctrl::ModalCtrl() != m_pTempoBox)
        m_pTempoBox->SetTempo(bpm);
    V_GUARD_END("SetTempo")
}

// The tempo travels in the first value, the same slot from which HandleMessage reads the synth's
// own tempo reports.
void MasterControlsPanel::SendTempo()
{
    V_GUARD_BEGIN
    if (m_pDelegate != nullptr && m_pTempoBox != nullptr)
        m_pDelegate->SendMessageToSynth(MessageType::e_setTempo, -1, -1, -1, -1, -1, -1,
                                        SValue(m_pTempoBox->GetTempo()), SValue(0), SValue(0));
    V_GUARD_END("SendTempo")
}

// m_wallClock starts as the system clock and null is replaced here, so UpdateProcessingWarning can
// call it without a check.
void MasterControlsPanel::SetWallClock(WallClock clock)
{
    m_wallClock = clock != nullptr ? clock : &SystemWallClock;
}

// Answers every step with an empty reference.
VObjectRef<UndoObject> MasterControlsPanel::GetRedoObject(const UndoObject& /*step*/)
{
    return VObjectRef<UndoObject>();
}

// Leaves the caller's binding reference untouched.
void MasterControlsPanel::GetBindingForControl(const VCtrl::Ctrl* /*control*/, VObjectRef<Binding>& /*binding*/) {}

void MasterControlsPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || m_pDelegate == nullptr)
        return;
    // The BPM box is the one listened-to control (identifier 0).
    if (event->GetEventID() == VCtrl::CtrlEvent::kCtrlValCh && event->GetSource()->GetID() == 0)
        SendTempo();
    V_GUARD_END("ControlEvent")
}

void MasterControlsPanel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || !message->IsKindOfClass(Message::TheClass()))
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_updateSetTempo: SetTempo(message->GetValue0().ValueAsFloat()); break;
    case MessageType::e_updateVoiceStolen:
        if (m_pVoiceLight != nullptr) {
            m_pVoiceLight->SetValue(true);
            // Another stolen voice while the light is on restarts the full count.
            m_liVoiceCountdown = kLightTicks;
        }
        break;
    default: break;
    }
    V_GUARD_END("HandleMessage")
}

// Needs a delegate, which ATC_Tick has checked. The style is changed only when the warning state
// flips, so a steady state causes no redraw on every tick.
void MasterControlsPanel::UpdateProcessingWarning()
{
    SynthEditorBase* editor = m_pDelegate->GetSynthEditorBase();
    SynthBase* plugIn = editor != nullptr ? editor->GetPlugIn() : nullptr;
    // Suspended, the light keeps whichever style it has.
    if (plugIn == nullptr || !plugIn->IsAudioRunning())
        return;
    double seconds = std::difftime(m_wallClock(), m_pDelegate->GetLastProcessTime());
    // A clock set back makes the last block look as if it came later.
    if (seconds < 0.0)
        seconds = 0.0;
    // The limit itself counts as stalled: with a last block at 100 s, a clock of 101 gives 1.0 and
    // no warning, while 102 gives 2.0 and warns.
    if (!m_bProcessingWarning && seconds >= kStalledSeconds) {
        m_bProcessingWarning = true;
        if (m_pMIDILight != nullptr) {
            m_pMIDILight->SetStyle(m_pWarningStyle);
            m_pMIDILight->Invalidate();
        }
    } else if (m_bProcessingWarning && seconds < kStalledSeconds) {
        m_bProcessingWarning = false;
        if (m_pMIDILight != nullptr) {
            m_pMIDILight->SetStyle(m_pNormalStyle);
            m_pMIDILight->Invalidate();
        }
    }
}

void MasterControlsPanel::ATC_Tick()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    LevelMeters::ShowMasterPair(m_pDelegate, m_pLeftMeter, m_pRightMeter);
    if (m_pDelegate->WasMidiMessageRecieved()) {
        // The countdown below already runs in this same tick, so the count goes from 10 to 9 at
        // once and the light goes out nine ticks later if no more MIDI arrives.
        m_liMIDICountdown = kLightTicks;
        if (m_pMIDILight != nullptr)
            m_pMIDILight->SetValue(true);
    }
    // Testing for zero first keeps an idle counter from running below zero.
    if (m_liMIDICountdown != 0 && --m_liMIDICountdown == 0 && m_pMIDILight != nullptr)
        m_pMIDILight->SetValue(false);
    // The light's own value says whether a countdown is running, so the counter is left alone
    // while the light is dark.
    if (m_pVoiceLight != nullptr && m_pVoiceLight->BoolValue() && --m_liVoiceCountdown <= 0) {
        m_liVoiceCountdown = 0;
        m_pVoiceLight->SetValue(false);
    }
    UpdateProcessingWarning();
    V_GUARD_END("ATC_Tick")
}
