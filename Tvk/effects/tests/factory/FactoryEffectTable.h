#pragma once
// The factory effect presets and chains as authored: each preset's six
// normalised parameter values, each chain's slots by preset, and the row of
// measurement that shows each preset does what its name says.

#include "effects/Effect.h"

#include <string>
#include <vector>

namespace factoryfx {

struct SFactoryEffect
{
    Effect::EEffectType type;
    const char* name;
    float values[Effect::kNumberOfParameters];
    // The dry/wet mix; below 0 the type's default.
    float mix;
    // The output level, a gain factor: keeps a loud type's peak in bounds.
    float level = 1.0f;
};

struct SChainSlot
{
    Effect::EEffectType type;
    // A factory effect preset of that type; null leaves the slot empty.
    const char* preset;
};

struct SFactoryChain
{
    Effect::EEffectCategory category;
    const char* name;
    SChainSlot slots[3];
    // The slot whose measurement the chain keeps.
    unsigned main;
    float mix;
};

enum class EFixture
{
    e_snare, // the start kit's snare alone (its noise spread in stereo)
    e_demo,  // the demo beat, at -6 dB
    e_noise, // 1 s of noise, the same on both sides
    e_tone,  // 1 s of 220 Hz, the same on both sides
};

enum class EMeasure
{
    e_levelDb,          // RMS out against in
    e_bandDb,           // power between a and b Hz, out against in
    e_outsideBandDb,    // power outside a..b Hz, out against in
    e_sideDb,           // side against mid of the output
    e_sideChangeDb,     // side against mid, out less in
    e_firstEchoSeconds, // the first echo after the hit
    e_echoCount,        // echoes within 3 s
    e_rt60,             // Schroeder decay, seconds
    e_crestChangeDb,    // crest factor, out less in
    e_lengthRatio,      // length above -a dB, out over in
    e_centroidRatio,    // spectral centroid, out over in
    e_resonanceDb,      // highest transfer between a and b Hz over the transfer well below a
    e_rippleDb,         // highest less lowest transfer between a and b Hz, first 100 ms
    e_sweepHz,          // how often the spectrum sweeps per second
    e_besideToneDb,     // power away from 220 Hz against all of it
    e_peakHz,           // the strongest frequency of the output
    e_burstCount,       // bursts within a seconds
    e_tailDb,           // RMS from a to b seconds, out against in
};

struct SRow
{
    Effect::EEffectType type;
    const char* preset;
    EFixture fixture;
    EMeasure measure;
    double a;
    double b;
    // The bounds the measure keeps.
    double lo;
    double hi;
};

const std::vector<SFactoryEffect>& TheFactoryEffects();
const std::vector<SFactoryChain>& TheFactoryChains();
// One row per factory effect preset.
const std::vector<SRow>& TheRows();

} // namespace factoryfx
