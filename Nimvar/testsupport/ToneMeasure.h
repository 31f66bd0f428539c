#pragma once
// A test sine and the magnitude of one frequency in a stretch of samples:
// shared by the module tests and the editor tests that check a drawn curve
// against the sound.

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

// Magnitude of one frequency in a stretch of samples (Goertzel), scaled so a
// sine of amplitude a reads a.
inline double ToneMagnitude(const float* samples, int frames, double frequency, double rate)
{
    const double w = 2.0 * M_PI * frequency / rate;
    double re = 0.0;
    double im = 0.0;
    for (int i = 0; i < frames; ++i) {
        // Hann window keeps neighbouring tones out.
        const double win = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / frames);
        re += samples[i] * win * std::cos(w * i);
        im -= samples[i] * win * std::sin(w * i);
    }
    return frames > 0 ? 4.0 * std::sqrt(re * re + im * im) / frames : 0.0;
}

} // namespace brontel::test
