/*
 * Shows one strip for each drum engine beside a master strip, and keeps their selection, the
 * effect chain and the two mixer panels in step. Clicks arrive in ControlEvent, which asks the
 * synth to change engine. The synth's messages arrive in HandleMessage, which refreshes the strips
 * and turns the chain to the engine the delegate then reports. When the chain itself is switched
 * between drum and master, ChainVisibilityChanged carries that back to the strips and mixers. Both
 * handlers ignore what comes before SetDelegate has supplied a delegate, except that the master
 * strip can already be selected.
 */
#include "synth_editor/EasyEditor.h"

#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "editor/EditorMixerMasterChannel.h"
#include "editor/EditorUtility.h"
#include "synth_editor/EasyEditorPanel.h"

#include "VCtrl/CtrlStyle.h"

#include "VFoundation/VMethodGuard.h"

#include <string>

V_DEFINE_CLASS_NAMED(EasyEditor, VCtrl::CtrlPanel, "EasyEditor")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EasyEditor)

EasyEditor::EasyEditor(VClass* pClass) : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    LoadSkin();
    SetStyle(VCtrl::CtrlStyle::FindStyleWithName(kStyleName));
    V_GUARD_END("EasyEditor")
}

EasyEditor::~EasyEditor()
{
    // Nothing may reach the page once it is gone.
    StopListening();
}

void EasyEditor::LoadSkin()
{
    V_GUARD_BEGIN
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, false, false);
    for (int n = 0; n < kNumberOfStrips; ++n) {
        // The index ties everything together: strip 3 is the control named "Easy3", has the ID 3
        // and stands for engine 3. Renumbering the skin's controls would make clicks select the
        // wrong drum.
        const std::string name = "Easy" + std::to_string(n);
        VCtrl::Ctrl* found = nullptr;
        VCtrl::Ctrl::Connect(&found, this, name.c_str(), n, EasyEditorPanel::TheClass(), this);
        // An entry may be null, so every loop over the strips tests for it.
        m_strips[n] = static_cast<EasyEditorPanel*>(found);
    }
    if (m_strips[0] != nullptr)
        m_strips[0]->SetSelectionState(true);
    VCtrl::Ctrl* master = nullptr;
    VCtrl::Ctrl::Connect(&master, this, "MasterChannel", kMasterId, EasyMasterMixerChannel::TheClass(), this);
    m_masterStrip = static_cast<EasyMasterMixerChannel*>(master);
    if (m_masterStrip != nullptr)
        m_masterStrip->SetDisplayName("OUT");
    V_GUARD_END("LoadSkin")
}

void EasyEditor::SetEffectChain(EditorEffectChainPanel* chain)
{
    // May be null; the chain is tested before each use.
    m_effectChain = VObjectRef<EditorEffectChainPanel>(chain);
}

void EasyEditor::SetMixerPanels(VCtrl::Ctrl* engineMixer, VCtrl::Ctrl* masterMixer)
{
    m_engineMixer = VObjectRef<VCtrl::Ctrl>(engineMixer);
    m_masterMixer = VObjectRef<VCtrl::Ctrl>(masterMixer);
}

bool EasyEditor::IsMasterSelected() const
{
    return m_masterStrip != nullptr && m_masterStrip->IsSelected();
}

void EasyEditor::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    if (!SetDelegateAndListen(delegate, this))
        return;
    for (EasyEditorPanel* strip : m_strips) {
        if (strip == nullptr)
            continue;
        strip->SetDelegate(delegate);
        ListenFor(Message::TheClass(), strip);
    }
    if (m_masterStrip != nullptr)
        m_masterStrip->SetDelegate(delegate);
    UpdateAllStrips();
    TurnChainToEngine(delegate->GetCurrentEngineIndex());
    V_GUARD_END("SetDelegate")
}

void EasyEditor::SetVisible(bool visible)
{
    V_GUARD_BEGIN
    CtrlPanel::SetVisible(visible);
    // The refresh needs the delegate for the current engine, so without one only the panel's
    // visibility changes.
    if (!visible || m_pDelegate == nullptr)
        return;
    UpdateAllStrips();
    TurnChainToEngine(m_pDelegate->GetCurrentEngineIndex());
    V_GUARD_END("SetVisible")
}

void EasyEditor::UpdateAllStrips()
{
    for (EasyEditorPanel* strip : m_strips)
        if (strip != nullptr)
            strip->UpdateControls();
}

void EasyEditor::TurnChainToEngine(int engine)
{
    if (m_effectChain.Get() != nullptr)
        m_effectChain->SetIdentity(EditorEffectPanel::e_engineSlot, engine);
}

// Lights one strip and clears the others. With master true the engine is ignored: Select(2, false)
// lights drum 2 alone, Select(-1, true) the master alone.
void EasyEditor::Select(int engine, bool master)
{
    for (int n = 0; n < kNumberOfStrips; ++n)
        if (m_strips[n] != nullptr)
            m_strips[n]->SetSelectionState(!master && n == engine);
    if (m_masterStrip != nullptr)
        m_masterStrip->SetSelectionState(master);
}

void EasyEditor::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || m_pDelegate == nullptr)
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_updateSelectedEngineChanged:
        // Second half of a drum click: the delegate now reports the new engine, so the chain can
        // be turned to it.
        UpdateAllStrips();
        TurnChainToEngine(m_pDelegate->GetCurrentEngineIndex());
        break;
    case MessageType::e_updateEngineMixer:
    case MessageType::e_updateEngineParameter:
    case MessageType::e_updateEngineControlSource:
    case MessageType::e_updateEffect:
        // These changes concern one engine, so only its strip is refreshed; an index that yields
        // no strip is dropped.
        if (EasyEditorPanel* strip = GetStrip(message->GetEngineIndex()))
            strip->UpdateControls();
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

void EasyEditor::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetEventID() != VCtrl::CtrlEvent::kCtrlValCh || event->GetSource() == nullptr)
        return;
    VCtrl::Ctrl* source = event->GetSource();
    if (m_masterStrip != nullptr && source == m_masterStrip) {
        if (IsMasterSelected())
            return;
        if (m_effectChain.Get() != nullptr)
            m_effectChain->SetIdentity(EditorEffectPanel::e_masterSlot, kMasterId);
        Select(-1, true);
        return;
    }
    // Stays -1 when the event came from some other control, which is then ignored.
    int engine = -1;
    for (int n = 0; n < kNumberOfStrips; ++n)
        if (m_strips[n] != nullptr && source == m_strips[n])
            engine = n;
    if (engine < 0 || m_pDelegate == nullptr)
        return;
    const int current = m_pDelegate->GetCurrentEngineIndex();
    // Selecting the master leaves the synth's current engine alone. With engine 3 current and the
    // master lit, a click on strip 3 must therefore still pass to bring the drum back; with strip
    // 3 already lit it does nothing.
    if (!IsMasterSelected() && engine == current)
        return;
    // The chain leaves the master now; it follows the new drum once the
    // synth has made it current.
    TurnChainToEngine(current);
    m_pDelegate->SendMessageToSynth(MessageType::e_selectEngine, engine, -1, -1, -1, -1, -1, SValue(0), SValue(0),
                                    SValue(0));
    // HandleMessage does not call Select, so the new strip is lit here.
    Select(engine, false);
    V_GUARD_END("ControlEvent")
}

void EasyEditor::ChainVisibilityChanged(bool master)
{
    V_GUARD_BEGIN
    const int current = m_pDelegate != nullptr ? m_pDelegate->GetCurrentEngineIndex() : -1;
    // Without a delegate the engine is -1, which matches no strip, so no drum is lit.
    Select(master ? -1 : current, master);
    if (m_engineMixer.Get() != nullptr) {
        // Visibility and enabling change together, and the master mixer below gets the opposite
        // values, so one of the two panels is in use at a time.
        m_engineMixer->SetVisible(!master);
        m_engineMixer->SetUserEnableState(!master);
    }
    if (m_masterMixer.Get() != nullptr) {
        m_masterMixer->SetVisible(master);
        m_masterMixer->SetUserEnableState(master);
    }
    V_GUARD_END("ChainVisibilityChanged")
}
