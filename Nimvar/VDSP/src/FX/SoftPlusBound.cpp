#include "VDSP/FX/SoftPlusBound.h"

#include <cmath>

namespace VDSP {

namespace {

// Made when the library loads, so the audio thread never runs (or waits on)
// the first call's initialisation.
const SoftPlusBound& s_madeAtLoad = SoftPlusBound::Get();

} // namespace

const SoftPlusBound& SoftPlusBound::Get()
{
    static const SoftPlusBound bound;
    return bound;
}

SoftPlusBound::SoftPlusBound()
{
    for (int i = 0; i <= kSegments; ++i) {
        const double y = kBottom + static_cast<double>(i) / kSegmentsPerUnit;
        m_chord[i] = 0.1 * std::log(std::exp(10.0 * y) + 1.0);
    }
}

} // namespace VDSP
