// The effect, master-channel and binding messages of the synth side and the
// delivery of effects built on the editor side, all on the audio thread.
// Effects and bindings that leave the model go back to the editor side.

#include "core/Kriel.h"

#include "core/FixedString.h"
#include "core/HandOverMessages.h"

#include "editor/Binding.h"
#include "editor/BindingMap.h"

#include "effects/Clipboard.h"
#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include "VFoundation/VMethodGuard.h"

namespace {

constexpr int kNumberOfEffectSources = ModulationSources::kNumberOfModulationValues;
// e_setFXParameter carries parameter * 21 + source.
constexpr int kNumberOfEffectCells = Effect::kNumberOfParameters * kNumberOfEffectSources;

bool IsEffectSlot(int slot)
{
    return slot >= 0 && slot < EffectChain::kNumberOfEffects;
}

bool IsEffectSource(int source)
{
    return source >= 0 && source < kNumberOfEffectSources;
}

bool IsHostParameter(int parameter)
{
    return parameter >= 0 && parameter < Kriel::kNumberOfParameters;
}

} // namespace

EffectChain* Kriel::GetEffectChainForMessage(const Message* message)
{
    if (message == nullptr)
        return nullptr;
    return GetEffectChainForIndicies(message->GetEngineIndex(), message->GetPadIndex(), message->GetLayerIndex());
}

void Kriel::HandleEffectChangeMessage(Message* message)
{
    V_GUARD_BEGIN
    EffectChain* chain = GetEffectChainForMessage(message);
    if (chain == nullptr || m_pMessagePort == nullptr)
        return;
    MessagePort& port = *m_pMessagePort;
    const int e = ConvertEngineIndex(message->GetEngineIndex());
    const int p = message->GetPadIndex();
    const int l = message->GetLayerIndex();
    const MessageType::EMessageType type = message->GetMessageType();
    SValue& value0 = message->GetValue0();
    const SValue& value1 = message->GetValue1();
    const SValue& value2 = message->GetValue2();

    switch (type) {
    case MessageType::e_swapFXSlots:
        SwapEffectSlots(*chain, message);
        return;
    case MessageType::e_setFXChainActive:
        chain->SetActive(value0.ValueAsBool());
        break;
    case MessageType::e_setFXChainName: {
        VObjectRef<VObject> name;
        if (!TakeObjectFromValue(value0, FixedString::TheClass(), name)) {
            port.PostMessageToEditor(MessageType::e_updateEffectParameter, e, p, l, -1, -1, -1, value0, value1);
            return;
        }
        chain->SetPresetName(*static_cast<FixedString*>(name.Get()));
        HandBackObject(name);
        break;
    }
    case MessageType::e_setFXChainMix:
        chain->SetMix(value0.ValueAsFloat());
        break;
    default: {
        const bool removal =
            type == MessageType::e_removeModFromFXParameter || type == MessageType::e_removeModFromFXMix;
        const int slot = removal ? value2.ValueAsInt() : value0.ValueAsInt();
        Effect* effect = IsEffectSlot(slot) ? chain->GetEffect(static_cast<unsigned>(slot)) : nullptr;
        if (effect == nullptr)
            return;
        switch (type) {
        case MessageType::e_setFXParameter: {
            const int cell = value1.ValueAsInt();
            if (cell < 0 || cell >= kNumberOfEffectCells)
                return;
            const unsigned parameter = static_cast<unsigned>(cell / kNumberOfEffectSources);
            const int source = cell % kNumberOfEffectSources;
            const float value = value2.ValueAsFloat();
            effect->SetParameter(value, parameter, static_cast<ModulationSources::EModulationSources>(source));
            // Stopped, a base value reaches the module at once.
            if (!IsTransportRunning() && source == 0)
                effect->PushParameterValue(value, parameter);
            break;
        }
        case MessageType::e_setFXActive: {
            const bool active = value1.ValueAsBool();
            effect->SetActive(active);
            effect->PushActiveStatus(active);
            break;
        }
        case MessageType::e_setFXMix: {
            const int source = value2.ValueAsInt();
            if (!IsEffectSource(source))
                return;
            effect->SetMix(value1.ValueAsFloat(), static_cast<ModulationSources::EModulationSources>(source));
            effect->SetTargetMix(effect->GetMix(ModulationSources::e_actual));
            port.PostMessageToEditor(MessageType::e_updateEffectMix, e, p, l, -1, -1, -1, value0);
            break;
        }
        case MessageType::e_setFXLevel:
            effect->SetLevel(value1.ValueAsFloat());
            effect->SetPushedLevel(value1.ValueAsFloat());
            break;
        case MessageType::e_removeModFromFXParameter: {
            const int parameter = value0.ValueAsInt();
            const int source = value1.ValueAsInt();
            if (parameter < 0 || parameter >= Effect::kNumberOfParameters ||
                (source != -1 && !IsEffectSource(source)))
                return;
            effect->RemoveModulationFromParameter(parameter, source);
            port.PostMessageToEditor(MessageType::e_updateEffectChain, message->GetEngineIndex(), -1, -1, -1, -1,
                                     -1);
            break;
        }
        case MessageType::e_removeModFromFXMix: {
            const int source = value1.ValueAsInt();
            if (source != -1 && !IsEffectSource(source))
                return;
            effect->RemoveModulationFromMix(source);
            port.PostMessageToEditor(MessageType::e_updateEffectChain, message->GetEngineIndex(), -1, -1, -1, -1,
                                     -1);
            break;
        }
        default:
            return;
        }
        port.PostMessageToEditor(MessageType::e_updateEffectParameter, e, p, l, -1, -1, -1, value0, value1);
        return;
    }
    }
    // The chain rows answer with the chain.
    port.PostMessageToEditor(MessageType::e_updateEffectChain, e, p, l, -1, -1, -1);
    V_GUARD_END("HandleEffectChangeMessage")
}

void Kriel::SwapEffectSlots(EffectChain& chain, Message* message)
{
    MessagePort& port = *m_pMessagePort;
    const int engine = message->GetEngineIndex();
    const int e = ConvertEngineIndex(engine);
    const int p = message->GetPadIndex();
    const int l = message->GetLayerIndex();
    const int a = message->GetValue0().ValueAsInt();
    const int b = message->GetValue1().ValueAsInt();
    if (!IsEffectSlot(a) || !IsEffectSlot(b))
        return;
    if (a == b) {
        port.PostMessageToEditor(MessageType::e_updateEffectParameter, e, p, l, -1, -1, -1, message->GetValue0(),
                                 message->GetValue1());
        return;
    }
    int layout[EffectChain::kNumberOfEffects];
    EffectChain::GetLayoutWhenEffectIsMoved(a, b, layout);
    if (m_pBindingMap != nullptr)
        m_pBindingMap->UpdateEffectMessages(layout, engine, p, l);
    chain.MoveEffect(static_cast<unsigned>(a), static_cast<unsigned>(b), layout);
    port.PostMessageToEditor(MessageType::e_updateEffectChain, engine, p, l, -1, -1, -1);
    port.PostMessageToEditor(MessageType::e_updateEffect, engine, p, l, -1, -1, -1, SValue(a));
    port.PostMessageToEditor(MessageType::e_updateEffect, engine, p, l, -1, -1, -1, SValue(b));
    port.PostGlobalMessageToEditor(MessageType::e_updateBindingChanged);
    port.PostMessageToEditor(MessageType::e_updateEffectChain, e, p, l, -1, -1, -1);
}

void Kriel::HandleMasterMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || m_pMessagePort == nullptr)
        return;
    switch (message->GetMessageType()) {
    case MessageType::e_loadMasterChannel: {
        MasterChannel* popped = nullptr;
        if (m_pClipboard == nullptr || !m_pClipboard->m_loadingMaster.Pop(&popped) || popped == nullptr)
            return;
        VObjectRef<VObject> loaded(popped, true);
        m_masterChannel.CopyFrom(*popped, false);
        HandBackObject(loaded);
        m_pMessagePort->PostGlobalMessageToEditor(MessageType::e_updateMasterGain, SValue(m_masterChannel.GetGain()));
        break;
    }
    case MessageType::e_setMasterChannelGain:
        m_masterChannel.SetGain(message->GetValue0().ValueAsFloat());
        // The editor hears the value it sent, not the stored one.
        m_pMessagePort->PostGlobalMessageToEditor(MessageType::e_updateMasterGain,
                                                  SValue(message->GetValue0().ValueAsFloat()));
        break;
    default:
        break;
    }
    V_GUARD_END("HandleMasterMessage")
}

void Kriel::HandleBindingMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || m_pMessagePort == nullptr)
        return;
    MessagePort& port = *m_pMessagePort;
    SValue& value0 = message->GetValue0();
    switch (message->GetMessageType()) {
    case MessageType::e_setTargetLearnBinding:
    case MessageType::e_clearTargetLearnBinding: {
        VObjectRef<VObject> previous(m_targetLearnBinding.Get());
        m_targetLearnBinding.Exchange(nullptr);
        HandBackObject(previous);
        VObjectRef<VObject> binding;
        if (message->GetMessageType() == MessageType::e_setTargetLearnBinding &&
            TakeObjectFromValue(value0, Binding::TheClass(), binding))
            m_targetLearnBinding.Exchange(static_cast<Binding*>(binding.Get()));
        break;
    }
    case MessageType::e_bindToVSTParameter: {
        const int parameter = value0.ValueAsInt();
        if (m_targetLearnBinding.Get() == nullptr || m_pBindingMap == nullptr || !IsHostParameter(parameter))
            break;
        Binding* binding = m_targetLearnBinding.Get();
        m_pBindingMap->AddHostBinding(static_cast<unsigned>(parameter), *binding);
        port.PostGlobalMessageToEditor(MessageType::e_updateBindingChanged);
        port.PostGlobalMessageToEditor(MessageType::e_updateParameterNameChanged);
        const bool posted =
            port.PostGlobalMessageToEditor(MessageType::e_updateHostParameters, SValue(parameter), SValue(binding));
        // The bound value reaches the host at once.
        if (Message* prototype = binding->GetMessagePrototype())
            HandleHostAutomationMessage(prototype);
        VObjectRef<VObject> learnt(binding);
        m_targetLearnBinding.Exchange(nullptr);
        // A posted reply holds the binding; otherwise it goes back itself.
        if (posted)
            learnt.Exchange(nullptr);
        else
            HandBackObject(learnt);
        break;
    }
    case MessageType::e_bindingChanged:
    case MessageType::e_removeBinding: {
        VObjectRef<VObject> binding;
        if (m_pBindingMap == nullptr || !TakeObjectFromValue(value0, Binding::TheClass(), binding))
            break;
        if (message->GetMessageType() == MessageType::e_bindingChanged)
            m_pBindingMap->UpdateMatchingBinding(*static_cast<Binding*>(binding.Get()));
        else
            m_pBindingMap->RemoveBinding(*static_cast<Binding*>(binding.Get()));
        HandBackObject(binding);
        port.PostGlobalMessageToEditor(MessageType::e_updateBindingChanged);
        port.PostGlobalMessageToEditor(MessageType::e_updateParameterNameChanged);
        break;
    }
    case MessageType::e_removeAllBindings:
        if (m_pBindingMap == nullptr)
            break;
        m_pBindingMap->RemoveAllBindings();
        port.PostGlobalMessageToEditor(MessageType::e_updateBindingChanged);
        break;
    case MessageType::e_lockBindings:
        if (m_pBindingMap != nullptr)
            m_pBindingMap->SetBindingsLocked(value0.ValueAsBool());
        break;
    default:
        // e_sendBeginEdit, e_sendEndEdit, e_setVSTParameter: nothing.
        break;
    }
    V_GUARD_END("HandleBindingMessage")
}

void Kriel::HandleEffectAllocationMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || !message->IsKindOfClass(EffectAllocationMessage::TheClass()) ||
        m_pMessagePort == nullptr)
        return;
    EffectAllocationMessage* allocation = static_cast<EffectAllocationMessage*>(message);
    EffectChain* chain = GetEffectChainForMessage(allocation);
    const unsigned slot = allocation->GetSlotIndex();
    Effect* effect = allocation->GetEffect();
    // Left in the message, an unused effect goes back with it.
    if (chain == nullptr || effect == nullptr || slot >= static_cast<unsigned>(EffectChain::kNumberOfEffects))
        return;
    VObjectRef<Effect> previous;
    chain->SetEffect(effect, slot, previous);
    if (allocation->GetPushFlag()) {
        effect->PushAllParameterValues();
    } else {
        effect->SetActive(true);
        effect->PushActiveStatus(true);
        effect->SetTargetMix(effect->GetMix(ModulationSources::e_actual));
        effect->SetPushedLevel(effect->GetLevel());
    }
    VObjectRef<VObject> old(previous.Get());
    previous.Exchange(nullptr);
    HandBackObject(old);
    const int e = ConvertEngineIndex(allocation->GetEngineIndex());
    m_pMessagePort->PostMessageToEditor(MessageType::e_updateEffect, e, allocation->GetPadIndex(),
                                        allocation->GetLayerIndex(), -1, -1, -1, SValue(static_cast<int>(slot)));
    m_pMessagePort->PostGlobalMessageToEditor(MessageType::e_effectInserted);
    V_GUARD_END("HandleEffectAllocationMessage")
}

void Kriel::HandleHostAutomationMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    const MessageType::EMessageType type = message->GetMessageType();
    if (type == MessageType::e_sendBeginEdit || type == MessageType::e_sendEndEdit ||
        type == MessageType::e_setVSTParameter)
        return;
    // A value that came from a host parameter or a controller is not echoed.
    if (!message->IsMemberOfClass(Message::TheClass()) || message->IsFromBinding())
        return;
    if (m_pBindingMap == nullptr || m_automationBinding.Get() == nullptr)
        return;
    if (message->GetEngineIndex() == kCurrentIndex)
        message->SetEngineIndex(ConvertEngineIndex(kCurrentIndex));
    if (message->GetPatternIndex() == kCurrentIndex)
        message->SetPatternIndex(ConvertPatternIndex(kCurrentIndex));
    Binding& binding = *m_automationBinding.Get();
    const int parameter = m_pBindingMap->GetIndexOfHostBindingWithMatchingPrototype(message, binding);
    if (parameter < 0 || binding.GetMessagePopper() == nullptr)
        return;
    const float value = binding.GetMessagePopper()(message);
    m_pBindingMap->SetVSTParameter(parameter, value);
    SendAutomationToHost(parameter, value, false);
    V_GUARD_END("HandleHostAutomationMessage")
}
