#pragma once
// To which of the 18 host output channels (9 stereo pairs) an object's audio
// goes, and the names of those outputs.

#include "VFoundation/VRelaxed.h"

#include <cstdint>

class VString;
class VXMLFile;

namespace AudioOutputs {

enum EAudioOutputs : int32_t
{
    e_parent = 0,
    e_master = 1,
    e_subOutput1 = 2,
    e_subOutput2 = 3,
    e_subOutput3 = 4,
    e_subOutput4 = 5,
    e_subOutput5 = 6,
    e_subOutput6 = 7,
    e_subOutput7 = 8,
    e_subOutput8 = 9
};

constexpr int kNumberOfOutputLocations = 10;
constexpr unsigned kNumberOfOutputChannels = 18;

// Parent and Master use channels 0 and 1, Sub output n uses 2n and 2n + 1;
// any other location the master pair.
void GetChannelsForOutputLocation(int location, unsigned& left, unsigned& right);
// No location counts as a bus: always false, the int is left alone.
bool IsOutputBuss(int location, int& buss);
// "Parent", "Master", "Sub output 1" .. "Sub output 8"; "ERROR" for any other.
const char* GetNameOfOutputLocation(int location);
// Exact, case-sensitive; 0 (Parent) for any other text.
int GetOutputLocationForName(const VString& name);
// The name of the stereo pair a channel belongs to ("Master" / "Mstr",
// "Sub output n" / "Subn"); "ERROR" above channel 17.
const char* GetNameOfOutputPair(unsigned channel, bool shortName);

} // namespace AudioOutputs

class AudioOutputObject
{
public:
    AudioOutputObject() = default;
    virtual ~AudioOutputObject();

    int GetOutputLocation() const { return m_liOutputLocation; }
    void SetOutputLocation(int location) { m_liOutputLocation = location; }

    void CopyOutputsFrom(const AudioOutputObject& other);
    void SwapOutputsWith(AudioOutputObject& other);
    // Back to Parent.
    void ResetOutputState();
    // "OutputLocation" as the location's name, both directions; an absent key
    // reads as "Parent".
    void SerializeOutputState(VXMLFile& file);

protected:
    VFoundation::VRelaxed<int32_t> m_liOutputLocation = AudioOutputs::e_parent;
};
