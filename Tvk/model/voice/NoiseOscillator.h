#pragma once
// Filtered white noise: uniform noise through a band-pass state-variable
// filter (run twice per sample) whose centre is the colour and whose
// resonance is the peak; and its stereo pair with a width control.

#include "model/voice/SampleRateUser.h"
#include "model/voice/VoiceMath.h"
#include "model/voice/VoiceRandomiser.h"

#include <cstdint>
#include <vector>

class NoiseOscillator : public SampleRateUser
{
public:
    NoiseOscillator();
    ~NoiseOscillator() override;

    // The band's centre frequency for a colour at a rate: 30 Hz .. 15 kHz
    // (at most 0.49 of the rate).
    static float ComputeCentreFrequency(float colour, float sampleRate);
    // Filter coefficient F and damping q for colour and peak at a rate.
    static void ComputeCoefficients(float colour, float peak, float sampleRate, float& frequencyCoefficient,
                                    float& damping);

    // Sets the filter from colour and peak (0..1); the filter's state carries
    // on, so it may be called every sub-block (the coefficients are computed
    // again only when an input changed).
    // mode: the floating-point mode as CurrentInputMode read it.
    void Initialize(float colour, float peak, unsigned mode = VoiceMath::CurrentInputMode());
    // The coefficients of another source (the same inputs give the same).
    void TakeCoefficients(const NoiseOscillator& other);
    // Overwrites count samples.
    void Process(float* out, int count);
    // Two sources at once, a in lane 0 and b in lane 1 of one vector: the
    // same samples as a.Process(outA, count) and b.Process(outB, count).
    static void ProcessPair(NoiseOscillator& a, NoiseOscillator& b, float* outA, float* outB, int count);
    // Many sources at once, four to a vector and up to four vectors in one
    // loop: the same samples as each source's Process. outs[s] holds count
    // values (at most kMostFrames).
    static constexpr int kMostFrames = 32;
    static void ProcessMany(NoiseOscillator* const* sources, float* const* outs, unsigned n, int count);
    // Re-seeds the generator and clears the filter.
    void Reset();

    // For the visualiser: one second (44100 points) of filtered noise at 44100 Hz,
    // mapped to 0.5 + 0.5 * level * sample.
    static void GetDisplayVisualization(float level, float colour, float peak, std::vector<float>& out);

    // For tests and tools: makes the noise repeatable.
    void SetRandomSeed(uint32_t seed) { m_random.SetFixedSeed(seed); }

    float GetFrequencyCoefficient() const { return m_frequencyCoefficient; }
    float GetDamping() const { return m_damping; }

private:
    VoiceRandomiser m_random;
    VoiceMath::InputKey<3> m_coefficientKey;
    float m_frequencyCoefficient = 0.0f;
    float m_damping = 0.0f;
    float m_lowPass = 0.0f;
    float m_bandPass = 0.0f;
};

class StereoNoiseOscillator : public SampleRateUser
{
public:
    StereoNoiseOscillator();
    ~StereoNoiseOscillator() override;

    // Also sets both sources' rate, so their filters follow the host rate.
    void SetSampleRate(float rate) override;

    // colour and peak for both sources, the target width (0 mono .. 1 apart)
    // and the level (amplitude 2 * level^3).
    void Initialize(float colour, float peak, float width, float level,
                    unsigned mode = VoiceMath::CurrentInputMode());
    // Overwrites both channels.
    void Process(float* left, float* right, int count);
    // Adds the output to what the channels hold (output + held, the sum
    // Process and then adding the held values would give). Many sources run
    // their filters together; count is at most NoiseOscillator::kMostFrames.
    static void AddMany(StereoNoiseOscillator* const* sources, float* const* left, float* const* right, unsigned n,
                        int count);
    // The constant-width mix with the amplitude, four samples at a time.
    void SSE_MixStereoWidth(float width, float* left, float* right, int count) const;
    // The same as plain scalar code, the reference of the vectorised path.
    void MixStereoWidthScalar(float width, float* left, float* right, int count) const;
    void Reset();

    // For tests and tools: makes both sources repeatable (with different sequences).
    void SetRandomSeed(uint32_t seed);

    float GetAmplitude() const { return m_amplitude; }
    float GetWidth() const { return m_width; }
    float GetTargetWidth() const { return m_targetWidth; }
    const NoiseOscillator& GetLeftSource() const { return m_left; }
    const NoiseOscillator& GetRightSource() const { return m_right; }

private:
    // The width mix with the amplitude, in place, as Process makes it.
    void MixWidth(float* left, float* right, int count);

    NoiseOscillator m_left;
    NoiseOscillator m_right;
    float m_width = 0.0f;
    float m_targetWidth = 0.0f;
    float m_widthStep = 0.0f;
    float m_amplitude = 0.7937005f;
};
