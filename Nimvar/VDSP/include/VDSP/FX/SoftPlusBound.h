#pragma once
// An upper bound of the smooth maximum 0.1 log(e^(10y) + 1) without a library
// call: a detector that only compares the smooth maximum with its states, and
// takes it when it is larger, can skip the call when the bound cannot win.

#include <limits>

namespace VDSP {

class SoftPlusBound
{
public:
    // The chords are computed once, when the library is loaded.
    static const SoftPlusBound& Get();

    // At or above 0.1 log(e^(10y) + 1) as the library computes it in any
    // rounding mode; NaN for NaN, infinite where the library's value may be.
    double operator()(double y) const
    {
        if (y >= kTop)
            return y < kOverflow ? y + kSlack : kInfinity;
        if (!(y > kBottom))
            return y == y ? m_chord[0] + kSlack : y;
        // The function is convex: its chord over a segment lies above it.
        const double at = (y - kBottom) * kSegmentsPerUnit;
        int i = static_cast<int>(at);
        i = i < kSegments ? i : kSegments - 1;  // y just below the top may round to the last end
        return m_chord[i] + (at - static_cast<double>(i)) * (m_chord[i + 1] - m_chord[i]) + kSlack;
    }

private:
    SoftPlusBound();

    static constexpr double kBottom = -1.0;
    static constexpr double kTop = 3.0;
    static constexpr double kSegmentsPerUnit = 32.0;
    static constexpr int kSegments = 128;  // (kTop - kBottom) * kSegmentsPerUnit
    // e^(10y) overflows a double from y = 70.98 on, and the library's value is infinite.
    static constexpr double kOverflow = 70.0;
    static constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // Far above the roundings of the library, of the chords and of their
    // reading (a few units in the last place of values below 71), and far
    // below the chords' own distance from the curve (up to 3e-4).
    static constexpr double kSlack = 1e-9;

    double m_chord[kSegments + 1];
};

} // namespace VDSP
