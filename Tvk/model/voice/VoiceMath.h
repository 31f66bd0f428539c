#pragma once
// Small guards shared by the voice blocks' sources.

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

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

// The inputs a result was last computed from, with the floating-point mode
// (rounding, flush to zero) it was computed under: a unit keeps the result of
// costly per-slice work (powers, exponentials) and computes it again only
// when an input or the mode has changed. Inputs match by their bits: -0 is
// not +0 (a quotient or a copied sign tells them apart), and a NaN matches
// only itself, whose result is the same again.
template <int N>
class InputKey
{
public:
    // True when the inputs and the mode are the stored ones; otherwise
    // stores them and answers false (the caller computes afresh).
    bool Unchanged(const float (&inputs)[N])
    {
        const unsigned mode = _mm_getcsr() & kModeBits;
        bool same = m_valid && mode == m_mode;
        if (same)
            same = std::memcmp(inputs, m_inputs, sizeof m_inputs) == 0;
        if (same)
            return true;
        std::memcpy(m_inputs, inputs, sizeof m_inputs);
        m_mode = mode;
        m_valid = true;
        return false;
    }
    void Forget() { m_valid = false; }

private:
    // Rounding control, flush to zero, denormals are zero.
    static constexpr unsigned kModeBits = 0xE040u;
    float m_inputs[N] = {};
    unsigned m_mode = 0;
    bool m_valid = false;
};

} // namespace VoiceMath
