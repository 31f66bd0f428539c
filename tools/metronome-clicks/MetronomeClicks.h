#pragma once
// The factory metronome sounds: two short synthesised clicks. "Beat.wav"
// sounds at the start of each bar, so it is the accent: higher and louder
// than "Bar.wav", which marks the other beats.

#include <string>
#include <vector>

namespace metronomeclicks {

constexpr int kSampleRate = 44100;

struct ClickShape
{
    double frequency; // Hz of the body
    double level;     // peak, full scale 1
    double decay;     // seconds to fall by 60 dB
    double length;    // seconds
};

// The accent ("Beat.wav") and the plain click ("Bar.wav").
constexpr ClickShape kAccent{2000.0, 0.7, 0.045, 0.06};
constexpr ClickShape kPlain{1300.0, 0.35, 0.035, 0.05};

// A sine body under an exponential decay with a 1 ms attack (no click at
// the start beyond the intended one) and a 5 ms fade at the end.
std::vector<float> Synthesize(const ClickShape& shape, int sampleRate = kSampleRate);

// Writes "Beat.wav" and "Bar.wav" (mono, 16-bit) into the folder; false
// when either could not be written whole.
bool WriteClicks(const std::string& folder);

} // namespace metronomeclicks
