/*
 * Ties an output location number, 0 for Parent up to 9 for Sub output 8, to a pair of host
 * channels and to a name. An object holds one such number, which copy, swap and reset treat as a
 * plain value. Documents hold the name instead of the number, so saving and loading go through the
 * same name table in opposite directions.
 */
#include "model/AudioOutputObject.h"

#include "model/Defines.h"

#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <cstring>

namespace {

// Indexed by EAudioOutputs, so the order must follow that enum. The texts are also what documents
// store: after a rename, documents with the old text would load as Parent.
const char* const kLocationNames[AudioOutputs::kNumberOfOutputLocations] = {
    "Parent",       Defines::kMasterBussName, "Sub output 1", "Sub output 2", "Sub output 3",
    "Sub output 4", "Sub output 5",           "Sub output 6", "Sub output 7", "Sub output 8"};

// Long and short names of the nine stereo pairs.
const char* const kPairNames[AudioOutputs::kNumberOfOutputChannels / 2] = {
    "Master", "Sub output 1", "Sub output 2", "Sub output 3", "Sub output 4",
    "Sub output 5", "Sub output 6", "Sub output 7", "Sub output 8"};
const char* const kShortPairNames[AudioOutputs::kNumberOfOutputChannels / 2] = {
    "Mstr", "Sub1", "Sub2", "Sub3", "Sub4", "Sub5", "Sub6", "Sub7", "Sub8"};

const char* const kErrorName = "ERROR";

} // namespace

namespace AudioOutputs {

void GetChannelsForOutputLocation(int location, unsigned& left, unsigned& right)
{
    if (location >= e_subOutput1 && location <= e_subOutput8) {
        // Pair 0 is the master pair, so the sub outputs begin at pair 1: Sub output 3 is location
        // 4, pair 3, channels 6 and 7.
        const unsigned pair = static_cast<unsigned>(location - e_subOutput1 + 1);
        left = 2 * pair;
        right = 2 * pair + 1;
        return;
    }
    // Parent, Master and anything unknown play through the master pair.
    left = 0;
    right = 1;
}

bool IsOutputBuss(int, int&)
{
    return false;
}

const char* GetNameOfOutputLocation(int location)
{
    if (location < 0 || location >= kNumberOfOutputLocations)
        return kErrorName;
    return kLocationNames[location];
}

int GetOutputLocationForName(const VString& name)
{
    for (int i = 0; i < kNumberOfOutputLocations; ++i)
        if (name == kLocationNames[i])
            return i;
    return e_parent;
}

const char* GetNameOfOutputPair(unsigned channel, bool shortName)
{
    if (channel >= kNumberOfOutputChannels)
        return kErrorName;
    // Both channels of a pair halve to the same index: 6 and 7 give 3.
    return shortName ? kShortPairNames[channel / 2] : kPairNames[channel / 2];
}

} // namespace AudioOutputs

AudioOutputObject::~AudioOutputObject() = default;

void AudioOutputObject::CopyOutputsFrom(const AudioOutputObject& other)
{
    m_liOutputLocation = other.m_liOutputLocation;
}

void AudioOutputObject::SwapOutputsWith(AudioOutputObject& other)
{
    const int32_t mine = m_liOutputLocation;
    m_liOutputLocation = other.m_liOutputLocation;
    other.m_liOutputLocation = mine;
}

void AudioOutputObject::ResetOutputState()
{
    m_liOutputLocation = AudioOutputs::e_parent;
}

void AudioOutputObject::SerializeOutputState(VXMLFile& file)
{
    if (file.IsSaving()) {
        // A location outside the table is written as ERROR, which matches no entry and so loads as
        // Parent.
        file.WriteAttribute("OutputLocation", AudioOutputs::GetNameOfOutputLocation(m_liOutputLocation));
        return;
    }
    if (!file.IsLoading())
        return;
    VString name("Parent");
    file.ReadAttribute("OutputLocation", name);
    m_liOutputLocation = AudioOutputs::GetOutputLocationForName(name);
}
