#include "VstWrapper/PluginWrapper.h"

namespace VstWrapper {

// Built without the instrument: whoever links one sets its entry.
VstPluginMainProc LinkedInstrumentEntry()
{
    return nullptr;
}

} // namespace VstWrapper
