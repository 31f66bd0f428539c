#pragma once
// What the automation manager needs from the instrument: the hand-back of a
// MIDI event at the first frame of its sub-block.

struct VstMidiEvent;

class IAutomationDelegate
{
public:
    virtual ~IAutomationDelegate() = default;
    virtual void HandleMIDIEventImmediate(const VstMidiEvent& event) = 0;
};
