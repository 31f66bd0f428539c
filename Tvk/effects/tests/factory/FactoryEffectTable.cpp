/*
 * Holds the authored data behind the factory sounds as three constant tables: effect presets,
 * chains built from those presets, and the measurement that shows what each preset does. The
 * tables are joined by effect type plus preset name, compared as text at run time, so a renamed
 * preset has to be renamed in the chains and the rows as well. The tests make slots and chains
 * from the first two tables, compare their saved bytes with the shipped documents, then render a
 * fixture and hold the result against the bounds in the third. Each table is built on the first
 * call of its function and handed out by const reference.
 */
#include "FactoryEffectTable.h"

namespace factoryfx {

namespace {

using T = Effect;
using F = EFixture;
using M = EMeasure;
// An open end for a row's bounds: -kAny as the lower bound or kAny as the upper leaves that side
// unlimited for finite readings. Mono, for example, has -kAny to -40, so a side level of -55 dB
// passes and -39 dB fails. It is finite on purpose of the comparison: an infinite or NaN reading
// still falls outside and fails.
constexpr double kAny = 1e9;

} // namespace

// Normalised values, in the slot's parameter order (Effect's parameter names).
const std::vector<SFactoryEffect>& TheFactoryEffects()
{
    // An entry is type, name, values, mix and, where given, level. Short value lists are filled up
    // with zeros, but a slot is given just as many values as its type has parameters. With the mix
    // at -1 the slot's mix is not set; chorus Deep alone sets one, 0.5. Where the level is left
    // out it is 1.0; the two distortions lower it to 0.7 and 0.5. The name is also the document's
    // file name in the type's folder, so it must be unique within a type, while Punch can serve
    // both compressors. After a change here the shipped documents must be written again, or the
    // byte comparison fails.
    static const std::vector<SFactoryEffect> presets = {
        // Gain
        {T::e_gain, "Boost 3 dB", {0.5413f}, -1.0f},
        {T::e_gain, "Cut 6 dB", {0.41827f}, -1.0f},
        // Gain, Width
        {T::e_stereoWidth, "Mono", {0.667334f, 0.0f}, -1.0f},
        {T::e_stereoWidth, "Half Width", {0.667334f, 0.5f}, -1.0f},
        // Low Q, Low frequency, Low gain, High Q, High frequency, High gain
        {T::e_parametricEQ, "Mid Scoop", {0.5693f, 0.55f, 0.15f, 0.5693f, 0.15f, 0.3f}, -1.0f},
        {T::e_parametricEQ, "Presence", {0.5693f, 0.6157f, 0.5f, 0.7f, 0.6023f, 0.7f}, -1.0f},
        // Low gain, Mid gain, Mid frequency, High gain
        {T::e_djEQ, "Kill Lows", {0.0f, 0.5f, 0.4531f, 0.5f}, -1.0f},
        {T::e_djEQ, "Kill Highs", {0.5f, 0.0f, 0.65f, 0.0f}, -1.0f},
        // Mode, Frequency, Q, Gain
        {T::e_variEQ, "Kill Lows", {0.75f, 0.4218f, 0.0f, 0.5f}, -1.0f},
        {T::e_variEQ, "Kill Highs", {0.375f, 0.6261f, 0.0f, 0.5f}, -1.0f},
        // Input, Attack, Release, Ratio, Output
        {T::e_channelCompressor, "Punch", {0.8333f, 0.0f, 0.0f, 0.5f, 0.4333f}, -1.0f},
        {T::e_channelCompressor, "Smash", {0.8333f, 0.0f, 0.0f, 1.0f, 0.3833f}, -1.0f},
        // Threshold, Attack, Ratio, Release, Makeup, Analogue limit
        {T::e_busCompressor, "Punch", {0.06f, 0.2f, 0.5f, 0.0f, 0.4f, 1.0f}, -1.0f},
        {T::e_busCompressor, "Smash", {0.0f, 0.0f, 1.0f, 0.0f, 0.45f, 1.0f}, -1.0f},
        // Attack, Hold, Release, Threshold, Hysteresis, LPF
        {T::e_noiseGate, "Tight", {0.0f, 0.5f, 0.25f, 0.2986f, 0.4427f, 1.0f}, -1.0f},
        {T::e_noiseGate, "Gentle", {0.25f, 0.6f, 0.544f, 0.195229f, 0.4427f, 1.0f}, -1.0f},
        // Attack, Sustain, Gain, Sensitivity, Linked
        {T::e_envelopeShaper, "More Attack", {0.0f, 0.5f, 0.5f, 0.5f, 1.0f}, -1.0f},
        {T::e_envelopeShaper, "More Sustain", {0.5f, 1.0f, 0.5f, 0.5f, 1.0f}, -1.0f},
        // Delay time, Feedback, Low cut, Hi cut, Swing, Sync
        {T::e_delay, "Slapback", {0.23973f, 0.1f, 0.3f, 0.75f, 0.5f, 0.0f}, -1.0f},
        {T::e_delay, "Eighth", {0.428571f, 0.35f, 0.3f, 0.8f, 0.5f, 1.0f}, -1.0f},
        {T::e_delay, "Dotted Eighth", {0.52381f, 0.4f, 0.3f, 0.75f, 0.5f, 1.0f}, -1.0f},
        {T::e_delay, "Dub Echo", {0.571429f, 0.65f, 0.45f, 0.6f, 0.5f, 1.0f}, -1.0f},
        // Frequency, Depth, Position, Feedback, Spread, Phase
        {T::e_flanger, "Jet", {0.04f, 0.8f, 0.2f, 0.8f, 1.0f, 0.5f}, -1.0f},
        {T::e_flanger, "Wobble", {0.6f, 0.9f, 0.3f, 0.6f, 0.0f, 0.5f}, -1.0f},
        // Frequency, Depth, Spread
        {T::e_chorus, "Wide", {0.1f, 0.5f, 1.0f}, -1.0f},
        {T::e_chorus, "Deep", {0.4f, 1.0f, 1.0f}, 0.5f},
        // Drive, Mode, Pitch, Resonance, Frequency, Depth
        {T::e_phaser, "Slow Sweep", {0.3333f, 0.714286f, 0.5f, 0.6f, 0.04f, 0.8f}, -1.0f},
        {T::e_phaser, "Fast Sweep", {0.3333f, 0.714286f, 0.5f, 0.6f, 0.6f, 0.8f}, -1.0f},
        // Mode, Drive, Hi Cut, Low Cut, Tone, Clean
        {T::e_distortion, "Crunch", {0.0f, 0.1f, 1.0f, 0.0f, 0.85f, 0.0f}, -1.0f, 0.7f},
        {T::e_distortion, "Fuzz", {1.0f, 1.0f, 1.0f, 0.2f, 1.0f, 0.0f}, -1.0f, 0.5f},
        // Drive, Frequency, Bits, Hi Cut, Low Cut, Tone
        {T::e_bitCrusher, "8 Bit", {0.14678f, 1.0f, 0.5333f, 1.0f, 0.0f, 1.0f}, -1.0f},
        {T::e_bitCrusher, "Lo-Fi", {0.14678f, 0.75f, 0.4f, 1.0f, 0.0f, 1.0f}, -1.0f},
        // Drive, Type, Pitch
        {T::e_ringMod, "Bell", {0.3333f, 0.0f, 0.5833f}, -1.0f},
        {T::e_ringMod, "Robot", {0.3333f, 0.0f, 0.3333f}, -1.0f},
        // Pitch, Drive
        {T::e_frequencyShifter, "Shift Up", {0.5694f, 0.75f}, -1.0f},
        {T::e_frequencyShifter, "Shift Down", {0.4306f, 0.75f}, -1.0f},
        // HP active, HP frequency, LP active, LP frequency
        {T::e_filter, "Low Cut", {1.0f, 0.5886f, 0.0f, 1.0f}, -1.0f},
        {T::e_filter, "Telephone", {1.0f, 0.7658f, 1.0f, 0.4808f}, -1.0f},
        // Mode, Cutoff, Resonance, Attack, Decay, Env depth
        {T::e_modulatedFilter, "Dark", {0.0f, 0.5833f, 0.1667f, 0.25f, 0.5f, 0.5f}, -1.0f},
        {T::e_modulatedFilter, "Resonant", {0.0f, 0.6667f, 0.8333f, 0.25f, 0.5f, 0.5f}, -1.0f},
        // Drive, Mode, Pitch, Resonance
        {T::e_combFilter, "Metallic", {0.3333f, 0.0f, 0.5f, 0.891f}, -1.0f},
        {T::e_combFilter, "Hollow", {0.3333f, 1.0f, 0.4f, 0.6f}, -1.0f},
        {T::e_filter303, "Dark", {0.3333f, 0.1304f, 0.5833f, 0.0833f}, -1.0f},
        {T::e_filter303, "Resonant", {0.3333f, 0.1304f, 0.6667f, 0.75f}, -1.0f},
        {T::e_filterHoover, "Dark", {0.3333f, 0.1304f, 0.5833f, 0.0833f}, -1.0f},
        {T::e_filterHoover, "Resonant", {0.3333f, 0.1304f, 0.6667f, 0.75f}, -1.0f},
        {T::e_filterGrandad, "Dark", {0.5023f, 0.04762f, 0.5f, 0.0833f}, -1.0f},
        {T::e_filterGrandad, "Resonant", {0.5023f, 0.04762f, 0.5372f, 0.75f}, -1.0f},
        {T::e_filterFatty, "Dark", {0.3333f, 0.0f, 0.5833f, 0.0833f}, -1.0f},
        {T::e_filterFatty, "Resonant", {0.3333f, 0.0f, 0.6667f, 0.75f}, -1.0f},
        {T::e_filterGenius, "Dark", {0.3333f, 0.1304f, 0.5833f, 0.0833f}, -1.0f},
        {T::e_filterGenius, "Resonant", {0.3333f, 0.1304f, 0.6667f, 0.75f}, -1.0f},
        {T::e_filterJapan, "Dark", {0.5023f, 0.04762f, 0.5833f, 0.0769f}, -1.0f},
        {T::e_filterJapan, "Resonant", {0.5023f, 0.04762f, 0.6667f, 0.6923f}, -1.0f},
        // Gate, Loop Length, Grain Length, Smooth, Scratch, Speed
        {T::e_audioFreezer, "Stutter", {0.0f, 0.0f, 0.6f, 0.1f, 1.0f, 0.0f}, -1.0f},
        {T::e_audioFreezer, "Beat Repeat", {0.0f, 0.0f, 0.8f, 0.1f, 1.0f, 0.0f}, -1.0f},
        // Decay, Size, Damping, Pinch, Squeeze
        {T::e_tinCanVerb, "Small Room", {0.7f, 0.3f, 0.5f, 0.0f, 0.0f}, -1.0f},
        {T::e_tinCanVerb, "Plate", {0.8f, 0.7f, 0.1f, 0.0f, 0.0f}, -1.0f},
        {T::e_tinCanVerb, "Long Hall", {1.0f, 0.85f, 0.3f, 0.0f, 0.0f}, -1.0f},
    };
    // Lookups by type and name return pointers into this vector. They stay valid because the
    // vector is const and lives until the program ends, so no entry can move.
    return presets;
}

// Each slot names its preset by type and name, and the chain is assembled by looking that pair up
// in the effect table; a pair that isn't found fails the test and the slot is left unset. The main
// index, counted from 0, picks the row the whole chain is measured by. Acid Squelch has 1, so its
// output must meet the row of the 303 filter's Resonant: a peak at least 6 dB up between 300 and
// 4000 Hz, even with the distortion in the chain. The index must point at a filled slot, since its
// preset name is turned into a string without a null check.
const std::vector<SFactoryChain>& TheFactoryChains()
{
    // The empty braces in third place zero the slot, which makes its preset null. The other slot
    // must not undo what the main one is measured for: in Kick Punch the gain raises peak and RMS
    // alike, so the crest factor the compressor lowered stays as it was. The tests expect two
    // chains in each category and twelve in all, so adding one means changing those counts too.
    static const std::vector<SFactoryChain> chains = {
        {T::e_categoryDistortion, "Dirty Drums", {{T::e_distortion, "Crunch"}, {T::e_parametricEQ, "Presence"}, {}}, 0, 1.0f},
        {T::e_categoryDistortion, "Crushed", {{T::e_bitCrusher, "Lo-Fi"}, {T::e_filter, "Low Cut"}, {}}, 0, 1.0f},
        {T::e_categoryDynamics, "Kick Punch", {{T::e_channelCompressor, "Punch"}, {T::e_gain, "Boost 3 dB"}, {}}, 0, 1.0f},
        {T::e_categoryDynamics, "Master Glue", {{T::e_busCompressor, "Punch"}, {T::e_gain, "Cut 6 dB"}, {}}, 0, 1.0f},
        {T::e_categoryEQ, "Clean Lows", {{T::e_filter, "Low Cut"}, {T::e_parametricEQ, "Mid Scoop"}, {}}, 0, 1.0f},
        {T::e_categoryEQ, "Telephone Line", {{T::e_filter, "Telephone"}, {T::e_bitCrusher, "8 Bit"}, {}}, 0, 1.0f},
        {T::e_categoryFX, "Dub Space", {{T::e_delay, "Dub Echo"}, {T::e_filter, "Low Cut"}, {}}, 0, 1.0f},
        {T::e_categoryFX, "Wide Chorus", {{T::e_chorus, "Wide"}, {T::e_parametricEQ, "Presence"}, {}}, 0, 1.0f},
        {T::e_categoryFilters, "Acid Squelch", {{T::e_distortion, "Crunch"}, {T::e_filter303, "Resonant"}, {}}, 1, 1.0f},
        {T::e_categoryFilters, "Low Rumble", {{T::e_filterGrandad, "Dark"}, {T::e_gain, "Boost 3 dB"}, {}}, 0, 1.0f},
        {T::e_categoryReverbs, "Snare Plate", {{T::e_filter, "Low Cut"}, {T::e_tinCanVerb, "Plate"}, {}}, 1, 1.0f},
        {T::e_categoryReverbs, "Big Hall", {{T::e_parametricEQ, "Mid Scoop"}, {T::e_tinCanVerb, "Long Hall"}, {}}, 1, 1.0f},
    };
    // The list test sorts pointers to these entries by category and name, which relies on the
    // vector staying unchanged; the order written here doesn't affect that comparison.
    return chains;
}

// The lookup takes the first row that matches type and name, so a second row for the same preset
// would not be used to judge it. A preset without a row gets an all-zero row whose null name fails
// its test. The fixture run dry must fall outside the bounds of every row, or the row would prove
// nothing.
const std::vector<SRow>& TheRows()
{
    // Bounds are inclusive, and a and b mean what the measure makes of them, 0 where it ignores
    // them. Half Width expects -7 to -5 because halving the side gives 20 log10(0.5) = -6.02 dB.
    // The shifter rows leave 200 to 240 Hz free, where the dry 220 Hz tone lies. The echo windows
    // centre on 0.250 and 0.375 s, an eighth and a dotted eighth at 120 beats a minute. The
    // freezer rows count bursts over 1.1 s, just past the one second its gate is held; the dry
    // snare gives one burst, below both ranges.
    static const std::vector<SRow> rows = {
        {T::e_gain, "Boost 3 dB", F::e_tone, M::e_levelDb, 0, 0, 2.5, 3.5},
        {T::e_gain, "Cut 6 dB", F::e_tone, M::e_levelDb, 0, 0, -6.5, -5.5},
        {T::e_stereoWidth, "Mono", F::e_snare, M::e_sideDb, 0, 0, -kAny, -40.0},
        {T::e_stereoWidth, "Half Width", F::e_snare, M::e_sideChangeDb, 0, 0, -7.0, -5.0},
        {T::e_parametricEQ, "Mid Scoop", F::e_noise, M::e_bandDb, 300, 1500, -kAny, -6.0},
        {T::e_parametricEQ, "Presence", F::e_noise, M::e_bandDb, 2500, 6000, 3.0, kAny},
        {T::e_djEQ, "Kill Lows", F::e_noise, M::e_bandDb, 20, 50, -kAny, -12.0},
        {T::e_djEQ, "Kill Highs", F::e_noise, M::e_bandDb, 5000, 20000, -kAny, -15.0},
        {T::e_variEQ, "Kill Lows", F::e_noise, M::e_bandDb, 20, 200, -kAny, -20.0},
        {T::e_variEQ, "Kill Highs", F::e_noise, M::e_bandDb, 5000, 20000, -kAny, -20.0},
        {T::e_channelCompressor, "Punch", F::e_demo, M::e_crestChangeDb, 0, 0, -kAny, -3.0},
        {T::e_channelCompressor, "Smash", F::e_demo, M::e_crestChangeDb, 0, 0, -kAny, -6.0},
        {T::e_busCompressor, "Punch", F::e_demo, M::e_crestChangeDb, 0, 0, -kAny, -3.0},
        {T::e_busCompressor, "Smash", F::e_demo, M::e_crestChangeDb, 0, 0, -kAny, -6.0},
        {T::e_noiseGate, "Tight", F::e_snare, M::e_lengthRatio, 40, 0, 0.0, 0.5},
        {T::e_noiseGate, "Gentle", F::e_snare, M::e_lengthRatio, 40, 0, 0.5, 0.95},
        {T::e_envelopeShaper, "More Attack", F::e_snare, M::e_crestChangeDb, 0, 0, 2.5, kAny},
        {T::e_envelopeShaper, "More Sustain", F::e_snare, M::e_tailDb, 0.1, 0.5, 4.0, kAny},
        {T::e_delay, "Slapback", F::e_snare, M::e_firstEchoSeconds, 0, 0, 0.080, 0.130},
        {T::e_delay, "Eighth", F::e_snare, M::e_firstEchoSeconds, 0, 0, 0.247, 0.253},
        {T::e_delay, "Dotted Eighth", F::e_snare, M::e_firstEchoSeconds, 0, 0, 0.372, 0.378},
        {T::e_delay, "Dub Echo", F::e_snare, M::e_echoCount, 0, 0, 4, kAny},
        {T::e_flanger, "Jet", F::e_noise, M::e_rippleDb, 200, 8000, 15.0, kAny},
        {T::e_flanger, "Wobble", F::e_noise, M::e_rippleDb, 200, 8000, 10.0, kAny},
        {T::e_chorus, "Wide", F::e_noise, M::e_sideDb, 0, 0, -12.0, kAny},
        {T::e_chorus, "Deep", F::e_tone, M::e_besideToneDb, 0, 0, -30.0, kAny},
        {T::e_phaser, "Slow Sweep", F::e_noise, M::e_rippleDb, 200, 8000, 10.0, kAny},
        {T::e_phaser, "Fast Sweep", F::e_noise, M::e_sweepHz, 0, 0, 2.0, 4.0},
        {T::e_distortion, "Crunch", F::e_tone, M::e_besideToneDb, 0, 0, -30.0, -10.0},
        {T::e_distortion, "Fuzz", F::e_tone, M::e_besideToneDb, 0, 0, -10.0, kAny},
        {T::e_bitCrusher, "8 Bit", F::e_tone, M::e_besideToneDb, 0, 0, -60.0, -30.0},
        {T::e_bitCrusher, "Lo-Fi", F::e_tone, M::e_besideToneDb, 0, 0, -30.0, kAny},
        {T::e_ringMod, "Bell", F::e_tone, M::e_besideToneDb, 0, 0, -3.0, kAny},
        {T::e_ringMod, "Robot", F::e_tone, M::e_besideToneDb, 0, 0, -3.0, kAny},
        {T::e_frequencyShifter, "Shift Up", F::e_tone, M::e_peakHz, 0, 0, 240.0, kAny},
        {T::e_frequencyShifter, "Shift Down", F::e_tone, M::e_peakHz, 0, 0, 0.0, 200.0},
        {T::e_filter, "Low Cut", F::e_noise, M::e_bandDb, 20, 100, -kAny, -12.0},
        {T::e_filter, "Telephone", F::e_noise, M::e_outsideBandDb, 300, 3400, -kAny, -15.0},
        {T::e_modulatedFilter, "Dark", F::e_noise, M::e_centroidRatio, 0, 0, 0.0, 0.7},
        {T::e_modulatedFilter, "Resonant", F::e_noise, M::e_resonanceDb, 300, 4000, 6.0, kAny},
        {T::e_combFilter, "Metallic", F::e_noise, M::e_rippleDb, 200, 8000, 15.0, kAny},
        {T::e_combFilter, "Hollow", F::e_noise, M::e_rippleDb, 200, 8000, 8.0, kAny},
        {T::e_filter303, "Dark", F::e_noise, M::e_centroidRatio, 0, 0, 0.0, 0.7},
        {T::e_filter303, "Resonant", F::e_noise, M::e_resonanceDb, 300, 4000, 6.0, kAny},
        {T::e_filterHoover, "Dark", F::e_noise, M::e_centroidRatio, 0, 0, 0.0, 0.7},
        {T::e_filterHoover, "Resonant", F::e_noise, M::e_resonanceDb, 300, 4000, 6.0, kAny},
        {T::e_filterGrandad, "Dark", F::e_noise, M::e_centroidRatio, 0, 0, 0.0, 0.7},
        {T::e_filterGrandad, "Resonant", F::e_noise, M::e_resonanceDb, 300, 4000, 6.0, kAny},
        {T::e_filterFatty, "Dark", F::e_noise, M::e_centroidRatio, 0, 0, 0.0, 0.7},
        {T::e_filterFatty, "Resonant", F::e_noise, M::e_resonanceDb, 300, 4000, 6.0, kAny},
        {T::e_filterGenius, "Dark", F::e_noise, M::e_centroidRatio, 0, 0, 0.0, 0.7},
        {T::e_filterGenius, "Resonant", F::e_noise, M::e_resonanceDb, 300, 4000, 6.0, kAny},
        {T::e_filterJapan, "Dark", F::e_noise, M::e_centroidRatio, 0, 0, 0.0, 0.7},
        {T::e_filterJapan, "Resonant", F::e_noise, M::e_resonanceDb, 300, 4000, 6.0, kAny},
        {T::e_audioFreezer, "Stutter", F::e_snare, M::e_burstCount, 1.1, 0, 6, kAny},
        {T::e_audioFreezer, "Beat Repeat", F::e_snare, M::e_burstCount, 1.1, 0, 2, 3},
        {T::e_tinCanVerb, "Small Room", F::e_snare, M::e_rt60, 0, 0, 0.25, 0.6},
        {T::e_tinCanVerb, "Plate", F::e_snare, M::e_rt60, 0, 0, 0.8, 2.0},
        {T::e_tinCanVerb, "Long Hall", F::e_snare, M::e_rt60, 0, 0, 2.0, kAny},
    };
    // Callers keep references to single rows while they render and measure, so the rows too must
    // stay in place for the whole run.
    return rows;
}

} // namespace factoryfx
