#pragma once
// Texts of a drum engine's synthesis parameters: normalised values (0..1) to
// the texts the editor shows, and typed text back to normalised values.
//
// Formatters return the prefix followed by the value text (field editors pass
// an empty prefix, tooltips the control's name and ": "). Parsers expect text
// that the caller has lower-cased and stripped of all white space; unless
// noted they return a value limited to 0..1, never a NaN. Numbers are written
// and read with '.' whatever locale the host set.
//
// Static operations only, all reentrant; editor thread (they allocate).

#include "VFoundation/VString.h"

class ParameterConvertor
{
public:
    ParameterConvertor() = delete;

    // --- Formatters -----------------------------------------------------

    // The key trunc(127x + 0.5) by name, with its frequency when asked.
    static VString ConvertOscillatorPitch(float x, bool withFrequency, const VString& prefix);
    // -100 .. +100 cents.
    static VString ConvertOscillatorFineTune(float x, const VString& prefix);
    // "partial 1" .. "partial 9".
    static VString ConvertOscillatorPeak(float x, const VString& prefix);
    // -8 .. 0 dB per partial.
    static VString ConvertOscillatorRolloff(float x, const VString& prefix);
    // The saw, square and triangle levels in percent.
    static VString ConvertOscillatorShape(float x, const VString& prefix);
    // -0 .. -16 dB/8ve.
    static VString ConvertOscillatorTilt(float x, const VString& prefix);
    // -100% .. +100%.
    static VString ConvertOscillatorPWM(float x, const VString& prefix);
    // 0 .. 12 semitones.
    static VString ConvertOscillatorSync(float x, const VString& prefix);
    // "HARMONIC" from 0.5 on, else "MEMBRANE".
    static VString ConvertOscillatorHarmonicMode(float x, const VString& prefix);
    // "-n octaves"; callers pass the octave menu's entry plus 1.
    static VString ConvertSubOctave(int octaves, const VString& prefix);
    // 30 Hz .. min(0.49 x sampleRate, 15000) Hz.
    static VString ConvertNoiseColour(float x, float sampleRate, const VString& prefix);
    // "Mono", "Stereo" or a percentage.
    static VString ConvertNoiseWidth(float x, const VString& prefix);
    // "Active" from 0.5 on, else "Bypassed".
    static VString ConvertBypass(float x, const VString& prefix);
    // 0 .. 50 dB.
    static VString ConvertDrive(float x, const VString& prefix);
    // The drive mode's name; empty (without the prefix) outside the seven modes.
    static VString ConvertDriveMode(float x, const VString& prefix);
    // "-oo dB" .. 24.07 dB.
    static VString ConvertFilterDrive(float x, const VString& prefix);
    // 6.875 Hz .. 28.16 kHz.
    static VString ConvertFilterCutoff(float x, const VString& prefix);
    // The mode's long or short name from the fat (10 modes) or clean (22
    // modes) list; empty (without the prefix) outside the list.
    static VString ConvertFilterMode(bool fat, float x, const VString& prefix, bool shortForm);
    // "FAT" from 0.5 on, else "CLEAN".
    static VString ConvertFilterType(float x, const VString& prefix);
    // The length of stage 0 (attack), 1 (hold) or 2 (decay) in seconds;
    // "ERROR!" (without the prefix) for any other stage.
    static VString ConvertEnvelope(float scale, float sampleRate, unsigned int stage, float x, const VString& prefix);
    // The tempo division's name when synced, else 0.25 .. 1024 Hz.
    static VString ConvertLFORate(bool synced, float x, const VString& prefix);
    // The tempo division's name when synced, else 0.25 .. 16 Hz.
    static VString ConvertSAndHRate(bool synced, float x, const VString& prefix);
    // 0 .. 360 degrees.
    static VString ConvertPhase(float x, const VString& prefix);
    // "Beats" from 0.5 on, else "Frequency".
    static VString ConvertSync(float x, const VString& prefix);
    // 000% .. 100%.
    static VString ConvertPercentage(float x, const VString& prefix);
    // 10 .. 120 msec.
    static VString ConvertRepeaterRate(float x, const VString& prefix);
    // "Off" or 1 .. 12.
    static VString ConvertRepeaterCount(float x, const VString& prefix);

    // --- Parsers (prepared text: lower case, no white space) -------------

    // A key name, or a frequency ending in "hz" snapped to the nearest key.
    static float ConvertOscillatorPitch(const VString& text);
    static float ConvertOscillatorFineTune(const VString& text);
    // Reads a leading number only.
    static float ConvertOscillatorPeak(const VString& text);
    static float ConvertOscillatorRolloff(const VString& text);
    // The inverse of the display law: the number's magnitude over 16 dB/8ve.
    static float ConvertOscillatorTilt(const VString& text);
    static float ConvertOscillatorPWM(const VString& text);
    static float ConvertOscillatorSync(const VString& text);
    static float ConvertOscillatorHarmonicMode(const VString& text);
    // 0, 0.5 or 1 for 1, 2 or 3 octaves.
    static float ConvertSubOctave(const VString& text);
    // A level in dB to the mixer's gain (amplitude 2x^3).
    static float ConvertDB15(const VString& text);
    static float ConvertNoiseColour(float sampleRate, const VString& text);
    static float ConvertNoiseWidth(const VString& text);
    static float ConvertPercentage(const VString& text);
    static float ConvertBypass(const VString& text);
    static float ConvertDrive(const VString& text);
    static float ConvertDriveMode(const VString& text);
    static float ConvertFilterDrive(const VString& text);
    // Hertz (or "khz") limited to 20 .. sampleRate / 2.
    static float ConvertFromFilterCutoff(float sampleRate, const VString& text);
    static float ConvertFilterMode(bool fat, const VString& text);
    static float ConvertFilterType(const VString& text);
    // "c", or a percentage followed by "l" or "r".
    static float ConvertPan(const VString& text);
    // 0 for a stage above 2.
    static float ConvertEnvelope(float scale, float sampleRate, unsigned int stage, const VString& text);
    static float ConvertLFORate(bool synced, const VString& text);
    static float ConvertSAndHRate(bool synced, const VString& text);
    static float ConvertPhase(const VString& text);
    static float ConvertSync(const VString& text);
    static float ConvertRepeaterRate(const VString& text);
    static float ConvertRepeaterCount(const VString& text);
};
