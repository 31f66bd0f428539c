#include "VDSP/DSPTables.h"

#include <cmath>

namespace VDSP {

float VTrig::ms_sin_tab[VTrig::kCycleTableSize];
float VTrig::ms_asin_tab[VTrig::kCycleTableSize];
float VTrig::ms_tri_tab[VTrig::kCycleTableSize];
float VTrig::ms_tanh_tab[VTrig::kTanhTableSize];

namespace {

// The start-up builds the tables again before the first voice exists; building
// them at load as well means no reader can ever see them empty.
struct TrigTablesAtLoad
{
    TrigTablesAtLoad() { VTrig::init(); }
};
const TrigTablesAtLoad s_trigTablesAtLoad;

} // namespace

void VTrig::init()
{
    for (int i = 0; i < kCycleTableSize; ++i) {
        float a = static_cast<float>(i) * (1.0f / 2048.0f) - 0.5f;
        a = a - std::floor(a);
        ms_sin_tab[i] = 0.5f * std::sin(6.2831855f * a);

        // Fold the phase into a triangle in -0.25 .. 0.25.
        if (a >= 0.75f)
            a = a - 1.0f;
        if (a >= 0.25f)
            a = 0.5f - a;
        ms_asin_tab[i] = std::asin(4.0f * a) * 0.31830987f;
        ms_tri_tab[i] = 2.0f * a;
    }
    for (int i = 0; i < kTanhTableSize; ++i)
        ms_tanh_tab[i] = std::tanh(static_cast<float>(i - 1024) * 0.015625f);
}

} // namespace VDSP
