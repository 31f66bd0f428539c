#pragma once
// Small guards shared by the voice blocks' sources.

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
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
// The mode an InputKey compares: rounding control, flush to zero, denormals
// are zero. Reading the control register costs more than a key's compare, so
// a unit that checks several keys in one slice reads it once.
inline unsigned CurrentInputMode()
{
    return _mm_getcsr() & 0xE040u;
}

template <int N>
class InputKey
{
public:
    // True when the inputs and the mode are the stored ones; otherwise
    // stores them and answers false (the caller computes afresh).
    bool Unchanged(const float (&inputs)[N]) { return Unchanged(inputs, CurrentInputMode()); }
    // The same with the mode as CurrentInputMode read it.
    bool Unchanged(const float (&inputs)[N], unsigned mode)
    {
        bool same = m_valid && mode == m_mode;
        // Input by input: the caller has just stored them one by one, and a
        // wider load across two of those stores waits for both to complete.
        for (int i = 0; same && i < N; ++i)
            same = Bits(inputs[i]) == Bits(m_inputs[i]);
        if (same)
            return true;
        std::memcpy(m_inputs, inputs, sizeof m_inputs);
        m_mode = mode;
        m_valid = true;
        return false;
    }
    void Forget() { m_valid = false; }

private:
    static uint32_t Bits(float x)
    {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits;
    }

    float m_inputs[N] = {};
    unsigned m_mode = 0;
    bool m_valid = false;
};

// Takes from x the longest run of at most `most` additions of step that the
// loop `x += step` would make in the current rounding mode, each sum rounded
// by the same amount: while every exact sum stays in x's binade, the sums of
// values on its grid and step round alike (but for a tie when rounding to
// nearest, whose direction follows the parity). Returns the steps taken (0:
// take the next one singly, as for a sum that leaves the binade, a tie, a
// step below 1/2^27 of x's unit in the last place, x not positive normal).
inline int TakeUniformSteps(float& x, float step, int most)
{
    uint32_t xBits;
    uint32_t stepBits;
    std::memcpy(&xBits, &x, sizeof xBits);
    std::memcpy(&stepBits, &step, sizeof stepBits);
    const int xExponent = static_cast<int>(xBits >> 23 & 0xFFu);
    const int stepExponent = static_cast<int>(stepBits >> 23 & 0xFFu);
    if (most <= 0 || (xBits >> 31) != 0 || xExponent == 0 || xExponent == 0xFF || stepExponent == 0 ||
        stepExponent == 0xFF || stepExponent < xExponent - 27)
        return 0;
    // The binade [low, high) and its unit; the values below all lie on a grid
    // of unit / 2^27 within 2^26 units, so every sum and product is exact.
    uint64_t lowBits = static_cast<uint64_t>(xExponent - 127 + 1023) << 52;
    double low;
    std::memcpy(&low, &lowBits, sizeof low);
    const double high = 2.0 * low;
    const double unit = low * 0x1p-23;
    const double xd = x;
    const double s = step;
    const double first = xd + s;
    if (!(first >= low && first < high))
        return 0;
    const double halves = s * (2.0 / unit);
    const int64_t whole = static_cast<int64_t>(halves);
    if (static_cast<double>(whole) == halves && (whole & 1) != 0)
        return 0;
    const float next = x + step;
    const double delta = static_cast<double>(next) - xd;
    int64_t last = most - 1;
    if (delta != 0.0) {
        // The last step k whose exact sum xd + k delta + s is still inside.
        const auto inside = [&](int64_t k) {
            const double v = xd + static_cast<double>(k) * delta + s;
            return delta > 0.0 ? v < high : v >= low;
        };
        const double estimate = ((delta > 0.0 ? high : low) - s - xd) / delta;
        int64_t k = estimate < static_cast<double>(last) ? static_cast<int64_t>(estimate) : last;
        while (k > 0 && !inside(k))
            --k;
        while (k < last && inside(k + 1))
            ++k;
        last = k;
    }
    const int64_t steps = last + 1;
    x = static_cast<float>(xd + static_cast<double>(steps) * delta);
    return static_cast<int>(steps);
}

// x after count additions of step, each rounded in the current mode: what
// the loop `for (...) x += step;` leaves, runs of like sums taken at once.
inline float AddRepeatedly(float x, float step, int count)
{
    while (count > 0) {
        count -= TakeUniformSteps(x, step, count);
        if (count == 0)
            break;
        x += step;
        --count;
    }
    return x;
}

} // namespace VoiceMath
