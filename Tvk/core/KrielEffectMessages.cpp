// Effect, master, binding and host-automation messages. Audio thread.

#include "core/Kriel.h"

#include "editor/Binding.h"
#include "editor/BindingMap.h"

#include "VFoundation/VMethodGuard.h"

// Turns an internal message into the host parameter value that matches it and reports that value
// to the host. Kinds and origins that must not be reported are turned away first; the rest is
// matched through the binding map, and the popper function of the binding held here reads the
// value out of the message.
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
    // The placeholders are replaced in the message itself, so the lookup below sees real indices.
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
