/*
 * Draws a random value each period and moves from the previous value towards it along a power
 * curve, with slew setting how much of that movement is heard. Initialize changes period and slew
 * without restarting the running step, while Reset draws a fresh pair of values and starts over.
 */
#pragma once
// The sample and hold as it was before a slice could run it without writing
// its values: every value computed, with its power curve. The reference that
// the faster code must reproduce; kept apart from the product code, only the
// tests include it.

#include "model/voice/VoiceMath.h"
#include "model/voice/VoiceRandomiser.h"

#include <cmath>
#include <cstdint>

namespace sample_and_hold_before {

class SampleAndHoldBefore
{
public:
    void SetSampleRate(float rate) { m_sampleRate = rate; }
    void SetRandomSeed(uint32_t seed) { m_random.SetFixedSeed(seed); }

    void Initialize(float rate, float slew)
    {
        const float p = (1.0f / rate) * m_sampleRate;
        // Truncates to whole samples: rate 4 at 44100 Hz gives 11025. The negated test also sends
        // NaN to 1, and the cap keeps the cast within int when the rate is near 0.
        m_period = !(p >= 1.0f) ? 1 : (p >= 1073741824.0f ? 1073741824 : static_cast<int>(p));
        m_slew = VoiceMath::Clamp01(slew);
        m_periodReciprocal = 1.0f / static_cast<float>(m_period);
        m_increment = m_rising ? m_periodReciprocal : -m_periodReciprocal;
    }

    void Reset()
    {
        m_random.Seed();
        m_target = m_random.GetWhite(0.0f, 1.0f);
        m_random.Seed();
        m_counter = 0;
        m_previous = m_target;
        m_target = m_random.GetWhite(0.0f, 1.0f);
        StartStep();
    }

    void Process(float* out, int count)
    {
        for (int i = 0; i < count; ++i) {
            m_position += m_increment;
            const float c = m_position >= 1.0f ? 1.0f : (m_position <= 0.0f ? 0.0f : m_position);
            const float curve = VoiceMath::FlushTiny(std::pow(c, 4.0f * m_slew + 1.0f));
            // From 0.2 to 0.8 with slew 0.5, halfway gives 0.5^3 = 0.125, a glide of 0.275 and an
            // output of 0.2375. Slew 0 holds the previous value.
            out[i] = (curve * m_amplitude + m_base) * m_slew + (1.0f - m_slew) * m_previous;
            if (++m_counter >= m_period) {
                m_random.Seed();
                m_counter = 0;
                m_previous = m_target;
                m_target = m_random.GetWhite(0.0f, 1.0f);
                StartStep();
            }
        }
    }

    int GetCounter() const { return m_counter; }
    float GetPreviousValue() const { return m_previous; }
    float GetTargetValue() const { return m_target; }

private:
    void StartStep()
    {
        m_amplitude = std::fabs(m_target - m_previous);
        m_base = m_target < m_previous ? m_target : m_previous;
        m_rising = m_target > m_previous;
        // A falling step runs from 1 down to 0 above the target, so it too starts at the previous
        // value. Equal values also land here, with amplitude 0.
        m_position = m_rising ? 0.0f : 1.0f;
        m_increment = m_rising ? m_periodReciprocal : -m_periodReciprocal;
    }

    VoiceRandomiser m_random;
    float m_sampleRate = 44100.0f;
    int m_counter = 0;
    int m_period = 1000;
    float m_previous = 0.0f;
    float m_target = 0.0f;
    float m_periodReciprocal = 0.001f;
    float m_increment = 0.001f;
    float m_base = 0.0f;
    float m_amplitude = 0.0f;
    float m_position = 0.0f;
    float m_slew = 0.0f;
    bool m_rising = true;
};

} // namespace sample_and_hold_before
