/*
 * Gives GetPluginEntry the linked instrument's own entry as its fallback.
 */
#include "VstWrapper/PluginWrapper.h"

#include "core/EntryPoints.h"

namespace VstWrapper {

VstPluginMainProc LinkedInstrumentEntry()
{
    return &orvandel_vstmain;
}

} // namespace VstWrapper
