// The bindings' reader and writer of a message's first value.

#include "editor/Binding.h"

#include "core/Message.h"

#include <gtest/gtest.h>

TEST(BindingValue0, StuffAndReadBack)
{
    Message message;
    for (float value : {0.0f, 0.25f, 1.0f, -1.0f, 3.5f}) {
        Binding::StuffToValue0(value, &message);
        EXPECT_EQ(value, Binding::GetValueFromValue0(&message));
        EXPECT_EQ(SValue::e_float, message.GetValue0().Type());
    }
    message.GetValue0().SetValueToInt(3);
    EXPECT_EQ(3.0f, Binding::GetValueFromValue0(&message));
    EXPECT_EQ(SValue::e_unknown, message.GetValue1().Type()) << "other values are left alone";
}

TEST(BindingValue0, WithoutAMessage)
{
    EXPECT_EQ(0.0f, Binding::GetValueFromValue0(nullptr));
    Binding::StuffToValue0(0.5f, nullptr);
}
