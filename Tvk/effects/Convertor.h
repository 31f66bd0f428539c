#pragma once
// Conversions between the normalised 0..1 values the model stores and the
// quantities the voices, the sequencer and the editor's texts need. All
// operations are static; the only state is the shared random source of the
// randomised variants, advanced from both threads without a lock (a lost
// update only changes which random number is drawn).

#include "VFoundation/VRandom.h"

#include <string>

class VString;
class Step;
class Track;

class Convertor
{
public:
    // The normalised gain whose amplitude is 1 (0 dB): the cube root of 0.5.
    static constexpr float kConvertorGainBase = 0.7937005f;

    // The number of tempo divisions: 13 groups of dotted, straight, triplet.
    static constexpr int kNumberOfTempoDivisions = 39;

    // -1 .. +1 for 0 .. 1.
    static double ConvertNormalisedValueToPitchInCents(float x);
    // x * 127 truncated toward zero.
    static int ConvertNormalisedValueToVelocity(float x);
    static float ConvertVelocityToNormalisedValue(unsigned int velocity);
    // 440 * 2^((key - 69) / 12) Hz.
    static float ConvertMIDIKeyToFrequency(float key);
    // x^3 * 1000 truncated: 0 .. 1000 ms.
    static int ConvertNormalisedValueToPreDelayInMsec(float x);
    // floor(7x + 1): 1 .. 8.
    static int ConvertNormalisedValueToRepeats(float x);
    // Whole semitones -12 .. +12, halves rounded away from zero.
    static double ConvertNormalisedValueToPitch(float x);
    // 2 * gain^3; inline, as the voice calls it per sample.
    static float ConvertGainToAmpScaling(float gain) { return 2.0f * gain * gain * gain; }

    // The rate of a tempo division at a tempo (BPM); 0 for a division value
    // outside the 39 divisions.
    static float ConvertTempoAndDivisionToRateInHertz(float tempo, float division);
    // The division's name, or "ERROR!" outside the 39 divisions.
    static void ConvertTempoDivisionToString(float division, VString& out);
    // The division value of a name (also short forms such as "1/16T");
    // 0 when nothing matches.
    static float ConvertTempoDivisionAsStringToFloat(const VString& text);

    // The value moved toward the target (amount above 0.5) or away from it
    // (below 0.5); 0.5 leaves it unchanged.
    static float ConvertNormalisedGraphValueToCompressedVariant(float value, float amount, float target);
    // The value moved up (amount above 0.5) or down (below) by a random part of
    // |2 * amount - 1|; 0.5 leaves it unchanged and draws nothing.
    static float ConvertNormalisedGraphValueToRandomisedVariant(float value, float amount);
    // The same, drawing from the caller's generator.
    static float ConvertNormalisedGraphValueToRandomisedVariant(float value, float amount, Randomiser& random);
    // A step's graph value after its track's scale, compression and
    // randomisation (drawn from random); 0.5 without a step, the raw value
    // without a track.
    static float ConvertGraphValueToSynthesisVariant(const Step* step, const Track* track, int graphItem,
                                                     bool unused, Randomiser& random = ms_randomiser);

    static Randomiser ms_randomiser;
};

// Replaces the first occurrence of `what` in `text` by `with`.
void ReplaceString(std::string& text, const std::string& what, const std::string& with);
