#pragma once
// The binding of a control source (a MIDI controller or a host parameter) to
// a message the synth understands. Here: the reader and writer of a
// message's first value, which bindings use as their popper and stuffer.

class Message;

class Binding
{
public:
    // Value 0 read as a float; 0 without a message.
    static float GetValueFromValue0(const Message* message);
    // Stores the float into value 0; nothing without a message.
    static void StuffToValue0(float value, Message* message);
};
