#pragma once
// The tonal source of a drum voice: eight partials tuned to the modes of a
// circular membrane or to a stack of intervals, weighted around a movable
// peak partial with roll-off and a time-dependent decay away from the peak,
// each detuned a little at random every sub-block, plus a sub-oscillator.

#include "model/voice/Oscillator.h"
#include "model/voice/SampleRateUser.h"
#include "model/voice/SubOscillator.h"
#include "model/voice/VoiceMath.h"
#include "model/voice/VoiceRandomiser.h"

#include <cstdint>
#include <vector>

class DrumOscillator : public SampleRateUser
{
public:
    static constexpr int kNumberOfPartials = 8;
    static constexpr float kGainRange = -8.0f;
    // Membrane mode ratios of partials 1..7.
    static const float kMembraneRatios[kNumberOfPartials - 1];
    // Harmonic mode: semitones of partials 0..7 at stretch 1.
    static const float kHarmonicSemitones[kNumberOfPartials];

    DrumOscillator();
    ~DrumOscillator() override;

    // Pitch and fine (0..1) to hertz: key 127 * pitch, fine moving linearly in
    // hertz up to one semitone either way.
    static float ComputeOscillatorFrequency(float pitch, float fine);
    // The eight partial frequencies (before detuning).
    static void GetFrequencySpacing(float fundamental, float stretch, bool membrane, float frequencies[8]);
    // The eight partial gains; returns the normalisation factor 1 / (sum of the
    // gains without their time decay).
    static float GetGainSpacing(float peak, float rollOff, float tilt, float decayCoefficient, float elapsedSamples,
                                float gains[8]);
    // The detune range (relative, plus or minus) for a fundamental at a rate.
    static float ComputeDetuneAmount(float frequency, float sampleRate);

    void SetSampleRate(float rate) override;
    // Reallocates the ramp buffers when n changes (not on the audio thread).
    void SetBlockSize(int n);

    // mode: the floating-point mode as CurrentInputMode read it for the slice
    // (the caller that checks several kept results reads it once).
    void Initialize(float frequency, float shape, float peak, float rollOff, float stretch, float tilt,
                    float oscillatorLevel, float pulseWidth, float sync, float subLevel, float subOctave,
                    float modulationDepth, bool membrane,
                    unsigned mode = VoiceMath::CurrentInputMode());
    // Overwrites count samples of mono output; lfo holds count LFO1 values
    // (0..1). scratch (count floats) is no longer written: the partials add
    // into out directly.
    void Process(float* out, float* scratch, const float* lfo, int count, float reciprocal);
    // In place of Process once the voice is silent for good: only the draws
    // of the partials' generators, which the next hit continues.
    void Skip(int count);
    // In place of Initialize once the voice is silent for good: the detune
    // draws the next hit continues, and the modulation depth, which says
    // whether the first LFO is read. Reset clears the rest it would set.
    void SkipInitialize(float modulationDepth);
    void Reset();

    // For tests and tools: makes the detuning (and the partials' generators) repeatable.
    void SetRandomSeed(uint32_t seed);

    int GetInitializationCount() const { return m_initializationCount; }
    int GetBlockSize() const { return m_blockSize; }
    float GetNormalisation() const { return m_normalisation; }
    float GetDecayCoefficient() const { return m_decayCoefficient; }
    float GetUpperFrequencyLimit() const { return m_upperLimit; }
    const Oscillator& GetPartial(int k) const { return m_partials[k]; }
    const SubOscillator& GetSubOscillator() const { return m_subOscillator; }

    // Whether the next Process reads its modulation input (a frequency
    // modulation depth now or still ramping out); without one every
    // sample's factor is exactly 1, whatever the (finite) input.
    bool ReadsModulationInput() const
    {
        return m_ramps[e_modulationRamp].current != 0.0f || m_ramps[e_modulationRamp].target != 0.0f;
    }

private:
    struct Ramp
    {
        float current = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
        std::vector<float> buffer;
        // The fill the buffer holds: its start, step and mode, for its first
        // `filled` samples (0: none known).
        VoiceMath::InputKey<2> fillKey;
        int filled = 0;
    };
    enum
    {
        e_modulationRamp,
        e_thresholdRamp,
        e_sawRamp,
        e_squareRamp,
        e_triangleRamp,
        e_numberOfRamps
    };

    void ProcessChunk(float* out, const float* lfo, int count, float reciprocal);
    // The ramp's next count values in its buffer, unless it holds them already.
    void FillRamp(Ramp& ramp, int count) const;
    // The frequency factors of count samples, 1 + ramp * lfo, in the
    // modulation ramp's buffer.
    float* FillMultiplier(const float* lfo, int count, float reciprocal);

    Oscillator m_partials[kNumberOfPartials];
    SubOscillator m_subOscillator;
    int m_initializationCount = 0;
    int m_blockSize = 0;
    Ramp m_ramps[e_numberOfRamps];
    float m_normalisation = 0.0f;
    float m_decayCoefficient = 0.0f;
    float m_upperLimit = 22050.0f;
    VoiceRandomiser m_random;
    // The floating-point mode of the last Initialize, which the slice runs in.
    unsigned m_mode = 0;
    // How many ones the modulation buffer holds (the factors without modulation).
    int m_onesFilled = 0;
    // The set-up of the last inputs: partial frequencies before detuning,
    // the detune amount, gains and normalisation.
    VoiceMath::InputKey<3> m_spacingKey;
    float m_spacing[kNumberOfPartials] = {};
    VoiceMath::InputKey<2> m_detuneKey;
    float m_detune = 0.0f;
    VoiceMath::InputKey<5> m_gainKey;
    float m_gains[kNumberOfPartials] = {};
    float m_gainNormalisation = 0.0f;
};
