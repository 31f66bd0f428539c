#pragma once
// The display text of a parameter value (the parameter-string property): the
// plug-in's own answer to the "FtoT" request when it gives one; else, for
// the value the parameter stands at, its display text and unit label; else
// the value as a whole percentage.

#include "VstWrapper/PluginWrapper.h"

#include <CoreFoundation/CoreFoundation.h>

#include <string>

namespace VST2AUPluginDetail {

// value null: the parameter's present value.
std::string ParameterText(VST2AU::CPluginWrapperLite& wrapper, int32_t index, const float* value);
// The text as a new string for the caller (UTF-8).
CFStringRef NewParameterText(VST2AU::CPluginWrapperLite& wrapper, int32_t index, const float* value);

} // namespace VST2AUPluginDetail
