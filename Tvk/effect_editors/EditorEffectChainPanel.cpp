#include "effect_editors/EditorEffectChainPanel.h"

#include "core/FixedString.h"
#include "core/HandOverMessages.h"
#include "core/IEditorDelegate.h"
#include "core/Message.h"
#include "editor/EditorUtility.h"
#include "effects/EffectChain.h"
#include "effects/UndoAllocator.h"

#include "application/VApplication.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

V_DEFINE_CLASS_NAMED(EditorEffectChainPanel, VCtrl::CtrlPanel, "EditorEffectChainPanel")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorEffectChainPanel)

namespace {
constexpr const char* kNoMessageText = "Could not generate an allocation message to setup the new effect!";
}

EditorEffectChainPanel::EditorEffectChainPanel(VClass* pClass)
    : CtrlPanel(nullptr, pClass != nullptr ? pClass : TheClass())
{
    V_GUARD_BEGIN
    LoadSkin();
    V_GUARD_END("EditorEffectChainPanel")
}

EditorEffectChainPanel::~EditorEffectChainPanel()
{
    if (MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr)
        port->UnregisterEditorHandler(this);
    EditorUtility::ReleaseSharedRightClickMenu(this);
    m_chainDelegates.clear();
    m_fxPanelContainer = VObjectRef<VCtrl::CtrlPanel>();
}

void EditorEffectChainPanel::LoadSkin()
{
    V_GUARD_BEGIN
    auto connect = [this](VCtrl::Ctrl* in, const char* name, int id, VClass* pClass) {
        VCtrl::Ctrl* found = nullptr;
        VCtrl::Ctrl::Connect(&found, in, name, id, pClass, this);
        return found;
    };
    m_fxPanelContainer = VObjectRef<VCtrl::CtrlPanel>(new VCtrl::CtrlPanel(), true);
    EditorUtility::LoadPanelSkin(*m_fxPanelContainer.Get(), kSkinSection, kSlotsSkinFileName, false, false);
    for (int i = 0; i < 3; ++i) {
        VString name;
        name.Format("FX%dPanel", i + 1);
        m_effectPanels[i] = static_cast<EditorEffectPanel*>(
            connect(m_fxPanelContainer.Get(), name.Buffer(), i, EditorEffectPanel::TheClass()));
    }
    EditorUtility::LoadPanelSkin(*this, kSkinSection, kSkinFileName, true, true);
    m_scrollBar = connect(this, "ScrollBar", e_scrollBar, nullptr);
    m_presetCombo = static_cast<VCtrl::CtrlButton*>(connect(this, "PresetCombo", e_presetCombo, VCtrl::CtrlButton::TheClass()));
    m_presetPrev = static_cast<VCtrl::CtrlButton*>(connect(this, "PresetPrev", e_presetPrev, VCtrl::CtrlButton::TheClass()));
    m_presetNext = static_cast<VCtrl::CtrlButton*>(connect(this, "PresetNext", e_presetNext, VCtrl::CtrlButton::TheClass()));
    m_activeButton =
        static_cast<VCtrl::CtrlButton*>(connect(this, "ActiveButton", e_activeButton, VCtrl::CtrlButton::TheClass()));
    m_mixKnob = connect(this, "MixKnob", e_mixKnob, nullptr);
    m_modeGroup =
        static_cast<VCtrl::CtrlButtonGroup*>(connect(this, "ModeGroup", e_modeGroup, VCtrl::CtrlButtonGroup::TheClass()));
    // The slots sit where the skin keeps a place for them, else at the top.
    VCtrl::Ctrl* place = nullptr;
    VCtrl::Ctrl::Connect(&place, this, "ScrollView", -1, nullptr, nullptr);
    VCtrl::Ctrl* parent = place != nullptr && place->GetParent() != nullptr ? place->GetParent() : this;
    if (place != nullptr) {
        m_fxPanelContainer->SetRect(place->GetRect());
        parent->RemoveChild(place);
    }
    parent->AddChild(m_fxPanelContainer.Get());
    m_fxPanelContainer->SetParent(parent);
    V_GUARD_END("LoadSkin")
}

void EditorEffectChainPanel::SetDelegate(IEditorDelegate* delegate)
{
    V_GUARD_BEGIN
    for (EditorEffectPanel* slot : m_effectPanels)
        if (slot != nullptr)
            slot->SetDelegate(delegate);
    SetDelegateAndListen(delegate, this);
    V_GUARD_END("SetDelegate")
}

EffectChain* EditorEffectChainPanel::GetEffectChain() const
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return nullptr;
    if (m_guiEffectType == EditorEffectPanel::e_engineSlot)
        return m_pDelegate->GetEffectChainForIndicies(m_engineIndex, -1, -1);
    if (m_guiEffectType == EditorEffectPanel::e_masterSlot)
        return m_pDelegate->GetEffectChainForIndicies(-3, -1, -1);
    return nullptr;
    V_GUARD_END("GetEffectChain")
}

void EditorEffectChainPanel::RegisterChainDelegate(IEffectChainDelegate* delegate)
{
    if (delegate != nullptr)
        m_chainDelegates.push_back(delegate);
}

void EditorEffectChainPanel::TellChainDelegates()
{
    const bool master = m_guiEffectType == EditorEffectPanel::e_masterSlot;
    for (IEffectChainDelegate* delegate : m_chainDelegates)
        delegate->ChainVisibilityChanged(master);
}

void EditorEffectChainPanel::SetIdentity(EditorEffectPanel::EGUIEffectType guiType, int engine)
{
    V_GUARD_BEGIN
    m_guiEffectType = guiType;
    m_engineIndex = engine;
    if (m_modeGroup != nullptr) {
        m_modeGroup->SetValue(guiType == EditorEffectPanel::e_masterSlot ? 1 : 0);
        m_modeGroup->Invalidate();
    }
    for (EditorEffectPanel* slot : m_effectPanels)
        if (slot != nullptr) {
            slot->SetIdentity(guiType, engine);
            slot->TransmodIndexWasSelected(m_transmodIndex);
        }
    TellChainDelegates();
    UpdateToShowCurrentChain(GetEffectChain());
    V_GUARD_END("SetIdentity")
}

void EditorEffectChainPanel::UpdateToShowCurrentChain(const EffectChain* chain)
{
    V_GUARD_BEGIN
    if (chain == nullptr)
        return;
    for (unsigned i = 0; i < 3; ++i)
        if (EditorEffectPanel* slot = m_effectPanels[i]) {
            slot->UpdateToShowCurrentEffect(chain->GetEffect(i));
            slot->TransmodIndexWasSelected(m_transmodIndex);
        }
    if (m_activeButton != nullptr) {
        m_activeButton->SetValueAndDontSendNotification(chain->IsActive());
        m_activeButton->Invalidate();
    }
    if (m_mixKnob != nullptr) {
        m_mixKnob->SetValue(chain->GetMix());
        m_mixKnob->Invalidate();
    }
    if (m_presetCombo != nullptr) {
        VString name = VString(chain->GetPresetName().GetString()).GetLastPathComponent();
        name.DeletePathExtension();
        m_presetCombo->SetText(name.Buffer());
        m_presetCombo->Invalidate();
    }
    Invalidate();
    V_GUARD_END("UpdateToShowCurrentChain")
}

void EditorEffectChainPanel::TransmodIndexWasSelected(int source)
{
    m_transmodIndex = source;
    for (EditorEffectPanel* slot : m_effectPanels)
        if (slot != nullptr)
            slot->TransmodIndexWasSelected(source);
}

void EditorEffectChainPanel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_updateAll:
    case MessageType::e_effectInserted:
        UpdateToShowCurrentChain(GetEffectChain());
        break;
    case MessageType::e_updateEffectChain: {
        const int engine = message->GetEngineIndex();
        const bool ours = m_guiEffectType == EditorEffectPanel::e_engineSlot ? (engine == m_engineIndex || engine == -2)
                                                                             : engine == -3;
        if (ours)
            UpdateToShowCurrentChain(GetEffectChain());
        break;
    }
    case MessageType::e_updateMIDILearnStateChanged: {
        const bool learning = message->GetValue0().ValueAsBool();
        for (VCtrl::Ctrl* control : {static_cast<VCtrl::Ctrl*>(m_presetCombo), static_cast<VCtrl::Ctrl*>(m_presetNext),
                                     static_cast<VCtrl::Ctrl*>(m_presetPrev)})
            if (control != nullptr) {
                control->SetEnabled(!learning);
                control->Invalidate();
            }
        break;
    }
    case MessageType::e_updateSelectedEngineChanged:
        if (m_modeGroup != nullptr && m_modeGroup->IntValue() == 0 && m_pDelegate != nullptr)
            SetIdentity(EditorEffectPanel::e_engineSlot, m_pDelegate->GetCurrentEngineIndex());
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMessage")
}

void EditorEffectChainPanel::ControlEvent(VCtrl::CtrlEvent* event)
{
    V_GUARD_BEGIN
    if (event == nullptr || event->GetSource() == nullptr || m_pDelegate == nullptr)
        return;
    VCtrl::Ctrl* control = event->GetSource();
    if (event->GetEventID() == VCtrl::CtrlEvent::kMouseLBD && control == m_scrollBar && m_scrollBar != nullptr) {
        RecordChainStep("Re-ordererd effect chain");
        return;
    }
    if (event->GetEventID() != VCtrl::CtrlEvent::kCtrlValCh)
        return;
    if (control == m_activeButton && m_activeButton != nullptr)
        m_pDelegate->SendMessageToSynth(MessageType::e_setFXChainActive, m_engineIndex, -1, -1, -1, -1, -1,
                                        SValue(control->BoolValue()), SValue(0), SValue(0));
    else if (control == m_mixKnob && m_mixKnob != nullptr)
        m_pDelegate->SendMessageToSynth(MessageType::e_setFXChainMix, m_engineIndex, -1, -1, -1, -1, -1,
                                        SValue(control->FloatValue()), SValue(0), SValue(0));
    else if (control == m_modeGroup && m_modeGroup != nullptr) {
        if (m_modeGroup->IntValue() == 1)
            SetIdentity(EditorEffectPanel::e_masterSlot, -3);
        else
            SetIdentity(EditorEffectPanel::e_engineSlot, m_pDelegate->GetCurrentEngineIndex());
        TellChainDelegates();
    }
    V_GUARD_END("ControlEvent")
}

void EditorEffectChainPanel::CommandEvent(CmdEvent* event)
{
    if (event == nullptr) {
        VLog::Trace("%s, Failed because the event is NULL\n", "CommandEvent");
        return;
    }
    V_GUARD_BEGIN
    if (event->GetCmdID() == e_clearChain)
        DoClearChain();
    V_GUARD_END("CommandEvent")
}

void EditorEffectChainPanel::RecordChainStep(const char* description)
{
    if (UndoAllocator* undo = m_pDelegate != nullptr ? m_pDelegate->GetUndoAllocator() : nullptr)
        undo->CreateEffectChainUndo(VString(description), m_engineIndex, -1, -1);
}

void EditorEffectChainPanel::PostChainName(const char* name)
{
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    Message* message = port != nullptr ? port->GetAllocatableMessage(Message::TheClass()) : nullptr;
    if (message == nullptr)
        return;
    message->SetMessageType(MessageType::e_setFXChainName);
    message->SetIndicies(m_engineIndex, -1, -1, -1, -1, -1);
    VObjectRef<FixedString> text(new FixedString(name), true);
    message->GetValue0() = SValue(text.Get());
    port->PostMessageToSynth(message);
    message->Release();
}

bool EditorEffectChainPanel::PostSlotEffect(Effect* effect, unsigned slot)
{
    MessagePort* port = m_pDelegate != nullptr ? m_pDelegate->GetMessagePort() : nullptr;
    EffectAllocationMessage* message =
        port != nullptr ? port->GetAllocatableMessageOfClass<EffectAllocationMessage>() : nullptr;
    if (message == nullptr) {
        VApplication::AlertBox("%s", kNoMessageText);
        return false;
    }
    message->SetIndicies(m_engineIndex, -1, -1, -1, -1, -1);
    message->SetEffect(effect);
    message->SetSlotIndex(slot);
    port->PostMessageToSynth(message);
    message->Release();
    return true;
}

void EditorEffectChainPanel::DoClearChain()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    RecordChainStep("Cleared effect chain");
    PostChainName("Default");
    for (unsigned slot = 0; slot < 3; ++slot) {
        VObjectRef<Effect> empty(Effect::New(), true);
        empty->UpdateSongInfo(m_pDelegate->GetSongInfo());
        empty->SetEffectType(Effect::e_noEffect, m_pDelegate->GetSongInfo(), true);
        if (!PostSlotEffect(empty.Get(), slot))
            return;
    }
    V_GUARD_END("DoClearChain")
}

void EditorEffectChainPanel::HandleSlotChange(int from, int to)
{
    V_GUARD_BEGIN
    if (from == to || m_pDelegate == nullptr)
        return;
    if (IUndoManager* manager = m_pDelegate->GetUndoManager())
        manager->AddUndoObject(this, VString("Effect Chain Order"), MessageType::e_swapFXSlots, m_engineIndex, -1, -1,
                               SValue(to), SValue(from), SValue(0));
    m_pDelegate->SendMessageToSynth(MessageType::e_swapFXSlots, m_engineIndex, -1, -1, -1, -1, -1, SValue(from),
                                    SValue(to), SValue(0));
    V_GUARD_END("HandleSlotChange")
}

VObjectRef<UndoObject> EditorEffectChainPanel::GetRedoObject(const UndoObject& step)
{
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const Message* message = step.m_message.Get();
    IUndoManager* manager = m_pDelegate != nullptr ? m_pDelegate->GetUndoManager() : nullptr;
    if (message == nullptr || manager == nullptr || message->GetMessageType() != MessageType::e_swapFXSlots)
        return redo;
    // The move back of the move back.
    manager->GetUndoObject(redo, this, step, message->GetValue1(), message->GetValue0(), SValue(0));
    V_GUARD_END("GetRedoObject")
    return redo;
}
