#pragma once
// Small guards shared by the voice blocks' sources.

namespace VoiceMath {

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
