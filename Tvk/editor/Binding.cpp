#include "editor/Binding.h"

#include "core/Message.h"

float Binding::GetValueFromValue0(const Message* message)
{
    return message != nullptr ? message->GetValue0().ValueAsFloat() : 0.0f;
}

void Binding::StuffToValue0(float value, Message* message)
{
    if (message != nullptr)
        message->GetValue0().SetValueToFloat(value);
}
