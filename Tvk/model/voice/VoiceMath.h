#pragma once
// Small guards shared by the voice blocks' sources.

#include <cmath>

namespace VoiceMath {

// The one-pole coefficient of the voice filters' 20 Hz input DC tracker.
inline float DcTrackerCoefficient(float rate)
{
    return static_cast<float>(1.0 - std::exp(-20.0 * 3.14159265358979323846 / rate));
}

// x limited to 0..1; a NaN becomes 0.
inline float Clamp01(float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    return x < 1.0f ? x : 1.0f;
}

// Values this small are written as 0, so nothing near the denormal range
// leaves a block whatever the caller's floating-point flags.
inline float FlushTiny(float x)
{
    return (x > -1e-30f && x < 1e-30f) ? 0.0f : x;
}

} // namespace VoiceMath
