/*
 * Maps a modulation source number to its document key by table position, so the names must stay in
 * the order of EModulationSources; other numbers give an empty text.
 */
#include "effects/ModulationSources.h"

namespace ModulationSources {

const char* ModulationParameterToString(int source)
{
    static const char* const kNames[kNumberOfModulationValues] = {
        "Actual", "FastEnv", "SlowEnv", "Velocity", "Random", "VLFO1", "VLFO2",
        "AxVel",  "FxVel",   "Ramp",    "SandH",    "C1",     "C2",    "C3",
        "C4",     "GLFO1",   "GLFO2",   "Graph1",   "Graph2", "Graph3", "Graph4"};
    if (source < 0 || source >= kNumberOfModulationValues)
        return "";
    return kNames[source];
}

} // namespace ModulationSources
