#pragma once
// The modulation sources an effect parameter or mix can follow. Entry 0 of
// every 21-value set is the base value itself; entries 1-20 are the depths,
// one per source, in this order.

#include <cstdint>

namespace ModulationSources {

enum EModulationSources : int32_t
{
    e_actual = 0,
    e_fastEnv = 1,
    e_slowEnv = 2,
    e_velocity = 3,
    e_random = 4,
    e_vlfo1 = 5,
    e_vlfo2 = 6,
    e_axVel = 7,
    e_fxVel = 8,
    e_ramp = 9,
    e_sandH = 10,
    e_c1 = 11,
    e_c2 = 12,
    e_c3 = 13,
    e_c4 = 14,
    e_glfo1 = 15,
    e_glfo2 = 16,
    e_graph1 = 17,
    e_graph2 = 18,
    e_graph3 = 19,
    e_graph4 = 20
};

// The base value plus the twenty depths.
constexpr int kNumberOfModulationValues = 21;
// The first macro control (C1); controls 0-3 are sources 11-14.
constexpr int kFirstMacroControl = e_c1;
constexpr int kNumberOfMacroControls = 4;

// The document key of a source: "Actual", "FastEnv", ... "Graph4"; an empty
// text outside 0-20.
const char* ModulationParameterToString(int source);

} // namespace ModulationSources
