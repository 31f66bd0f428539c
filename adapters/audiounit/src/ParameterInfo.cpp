#include "ParameterInfo.h"

#include <algorithm>
#include <cstring>

namespace VST2AUPluginDetail {

namespace {

// Steps finer than this many per range make a parameter high resolution.
constexpr float kCoarseSteps = 128.0f;

// Cut to the information record's name field with its end.
void CopyName(AudioUnitParameterInfo& info, const char* text, size_t length)
{
    const size_t kept = std::min(length, sizeof(info.name) - 1);
    std::memcpy(info.name, text, kept);
    info.name[kept] = 0;
}

bool IsHighResolution(const VstParameterProperties& properties, float minimum, float maximum)
{
    // In floating point: a step of 0 gives an infinite count, never a trap.
    const float range = maximum - minimum;
    if ((properties.flags & kVstParameterUsesFloatStep) != 0)
        return range / properties.smallStepFloat > kCoarseSteps;
    if ((properties.flags & kVstParameterUsesIntStep) != 0)
        return range / static_cast<float>(properties.stepInteger) > kCoarseSteps;
    return maximum > 1.0f && range > kCoarseSteps;
}

} // namespace

void FillParameterInfo(VST2AU::CPluginWrapperLite& wrapper, int32_t index, AudioUnitParameterInfo& info)
{
    info.unit = kAudioUnitParameterUnit_Generic;
    info.minValue = 0.0f;
    info.maxValue = 1.0f;
    info.defaultValue = 0.0f;
    info.flags = kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_IsReadable |
                 kAudioUnitParameterFlag_HasCFNameString;

    VstParameterProperties properties;
    std::memset(&properties, 0, sizeof(properties));
    if (wrapper.CallPluginDispatcher(effGetParameterProperties, index, index, &properties, 0.0f) != 0) {
        // A label the plug-in did not end is cut at the record's field.
        const size_t length = strnlen(properties.label, sizeof(properties.label));
        if (length == 0)
            CopyName(info, "  ", 2);
        else
            CopyName(info, properties.label, length);
        if ((properties.flags & kVstParameterUsesIntegerMinMax) != 0) {
            info.minValue = static_cast<float>(properties.minInteger);
            info.maxValue = static_cast<float>(properties.maxInteger);
        }
        if (IsHighResolution(properties, info.minValue, info.maxValue))
            info.flags |= kAudioUnitParameterFlag_IsHighResolution;
    } else {
        char name[256] = {};
        wrapper.GetParameterName(index, name);
        name[sizeof(name) - 1] = 0;
        CopyName(info, name, std::strlen(name));
    }
    info.flags |= kAudioUnitParameterFlag_ValuesHaveStrings;
}

} // namespace VST2AUPluginDetail
