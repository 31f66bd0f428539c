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

// A metronome sound: one folder of the metronomes folder. The player turns
// "Beat.wav" down (x 0.75) and "Bar.wav" up (x 1.2), so the accent's peak
// stays well above 1.6 times the plain click's.
struct ClickSet
{
    const char* folder;
    ClickShape accent;
    ClickShape plain;
};

constexpr ClickSet kClickSets[] = {
    {"Default", kAccent, kPlain},
    // Lower and rounder, for long sessions.
    {"Soft", {1500.0, 0.45, 0.06, 0.08}, {1000.0, 0.22, 0.05, 0.07}},
    // Short and woody.
    {"Woodblock", {1200.0, 0.7, 0.03, 0.045}, {900.0, 0.36, 0.025, 0.04}},
};

// A sine body under an exponential decay with a 1 ms attack (no click at
// the start beyond the intended one) and a 5 ms fade at the end.
std::vector<float> Synthesize(const ClickShape& shape, int sampleRate = kSampleRate);

// Writes "Beat.wav" and "Bar.wav" (mono, 16-bit) of the set into the
// folder; false when either could not be written whole.
bool WriteClicks(const std::string& folder, const ClickSet& set = kClickSets[0]);

} // namespace metronomeclicks
