#pragma once
// A test sine and the magnitude of one frequency in a stretch of samples:
// shared by the module tests and the editor tests that check a drawn curve
// against the sound.

#include "SpectrumTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brontel::test {

inline std::vector<float> Sine(int frames, float frequency, float rate, float amplitude = 1.0f)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * i / static_cast<double>(rate)));
    return s;
}

// A stretch of samples under a Hann window, which keeps neighbouring tones
// out of a tone's magnitude.
inline std::vector<double> HannWindowed(const float* samples, int frames)
{
    std::vector<double> windowed(static_cast<size_t>(std::max(frames, 0)));
    for (int i = 0; i < frames; ++i)
        windowed[static_cast<size_t>(i)] = (0.5 - 0.5 * std::cos(2.0 * M_PI * i / frames)) * samples[i];
    return windowed;
}

// Magnitude of one frequency in a stretch of samples (Goertzel), scaled so a
// sine of amplitude a reads a.
inline double ToneMagnitude(const float* samples, int frames, double frequency, double rate)
{
    return frames > 0 ? spectrum::DtftMagnitude(HannWindowed(samples, frames), frequency, rate) : 0.0;
}

} // namespace brontel::test
