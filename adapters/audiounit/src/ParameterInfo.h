#pragma once
// A plug-in parameter described as an Audio Unit parameter: its name, range
// and flags from the plug-in's parameter properties when it gives them
// (dispatcher call 56), else its name and a 0 to 1 range. Values always have
// display texts (the parameter-string property). The name string is the
// caller's to set.

#include "VstWrapper/PluginWrapper.h"

#include <AudioUnit/AudioUnit.h>

namespace VST2AUPluginDetail {

void FillParameterInfo(VST2AU::CPluginWrapperLite& wrapper, int32_t index, AudioUnitParameterInfo& info);

} // namespace VST2AUPluginDetail
