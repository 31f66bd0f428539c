#include "ParameterText.h"

#include <cmath>
#include <cstdio>

namespace VST2AUPluginDetail {

namespace {

constexpr int32_t kFloatToText = VstFourCharCode('F', 't', 'o', 'T');
constexpr size_t kTextBytes = 256;
// Closer than this to the present value shows the plug-in's own text.
constexpr float kSameValue = 0.005f;

} // namespace

std::string ParameterText(VST2AU::CPluginWrapperLite& wrapper, int32_t index, const float* value)
{
    const float current = wrapper.GetParameter(index);
    const float v = value != nullptr ? *value : current;
    char text[kTextBytes] = {};
    if (wrapper.CallPluginDispatcher(effVendorSpecific, kFloatToText, index, text, v) != 0) {
        text[kTextBytes - 1] = 0;
        return text;
    }
    if (std::fabs(v - current) < kSameValue) {
        wrapper.GetParameterString(index, text);
        text[kTextBytes - 1] = 0;
        std::string shown(text);
        char units[kTextBytes] = {};
        wrapper.GetParameterUnits(index, units);
        units[kTextBytes - 1] = 0;
        if (units[0] != 0)
            shown += std::string("  ") + units;
        return shown;
    }
    // Truncated toward zero; printed from a double so that no value (a huge
    // one, not a number) makes the conversion undefined, and -0 shows as 0.
    const double percent = std::trunc(static_cast<double>(v * 100.0f)) + 0.0;
    std::snprintf(text, sizeof(text), "%.0f %%", percent);
    return text;
}

CFStringRef NewParameterText(VST2AU::CPluginWrapperLite& wrapper, int32_t index, const float* value)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, ParameterText(wrapper, index, value).c_str(),
                                     kCFStringEncodingUTF8);
}

} // namespace VST2AUPluginDetail
