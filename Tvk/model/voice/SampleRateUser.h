#pragma once
// Common base of the drum voice's DSP blocks (envelopes, LFOs, oscillators,
// noise, drive stages, filters). Each block is owned by value inside a voice
// and runs on the audio thread once per sub-block of at most 32 frames.

class SampleRateUser
{
public:
    SampleRateUser() = default;
    // Frees nothing: blocks that own sample buffers free them themselves.
    virtual ~SampleRateUser() = default;

    // Stores the rate and its reciprocal. Blocks with rate-dependent
    // coefficients override it and recompute them.
    virtual void SetSampleRate(float rate)
    {
        m_sampleRate = rate;
        m_inverseSampleRate = 1.0f / rate;
    }

    float GetSampleRate() const { return m_sampleRate; }
    float GetInverseSampleRate() const { return m_inverseSampleRate; }

protected:
    // Every block starts at 44100 Hz until the voice hands it the host's rate.
    float m_sampleRate = 44100.0f;
    float m_inverseSampleRate = 1.0f / 44100.0f;
};
