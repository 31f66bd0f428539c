/*
 * Produces one envelope level per sample: a rise to 1, a plateau, then a power-curve fall to zero.
 * Initialize only stores lengths and the requested exponent; Process picks them up and can pass
 * through several stages within one block. The sample rate must be set before Initialize, which
 * converts times to samples with it. Initialize belongs after DoNoteOn, because a new note clears
 * the exponent and the reciprocals but keeps the lengths.
 */
#pragma once
// The envelope as it was before it kept its stage lengths and last decay
// level between calls: the reference that the faster code must reproduce
// sample by sample. Kept apart from the product code; only the tests include
// it. The time law is the product's, unchanged.

#include "model/voice/AHDREnvelope.h"
#include "model/voice/VoiceMath.h"

#include <cmath>

namespace envelope_before {

class AHDREnvelopeBefore
{
public:
    void SetSampleRate(float rate) { m_sampleRate = rate; }

    void Initialize(float attack, float hold, float decay, float curve, float timeScale)
    {
        using VoiceMath::Clamp01;
        AHDREnvelope::ConvertToTimeInSamples(Clamp01(attack), Clamp01(hold), Clamp01(decay), timeScale, m_sampleRate,
                                             m_attackLength, m_holdLength, m_decayLength);
        const float c = Clamp01(curve);
        // The cube gives fine control near a straight decay: curve 0 gives exponent 1, 0.5 gives
        // 2.125 and 1 gives 10.
        m_requestedExponent = 9.0f * c * c * c + 1.0f;
        m_attackReciprocal = 1.0f / m_attackLength;
        m_decayReciprocal = 1.0f / m_decayLength;
    }

    void DoNoteOn()
    {
        m_stage = AHDREnvelope::e_attack;
        m_level = 0.0f;
        m_exponent = 0.0f;
        m_requestedExponent = 0.0f;
        m_attackSlope = 0.0f;
        m_attackAccumulator = 0.0f;
        m_holdCounter = 0;
        m_decayPosition = 0.0f;
        m_decayStep = 0.0f;
        m_attackReciprocal = 0.0f;
        m_decayReciprocal = 0.0f;
    }

    void Process(float* out, int count)
    {
        using VoiceMath::FlushTiny;
        // After DoNoteOn without a new Initialize the request is 0, which becomes 1 here, a
        // straight decay; the step below likewise falls back to the stored length.
        m_exponent = m_requestedExponent >= 1.0f ? m_requestedExponent : 1.0f;
        const float minimumLength = static_cast<float>(AHDREnvelope::kMinSamplesPerStage);
        m_decayStep = m_decayReciprocal > 0.0f ? m_decayReciprocal
                                                : 1.0f / (m_decayLength > minimumLength ? m_decayLength : minimumLength);
        // The exponent and step are refreshed even for an empty block, but no stage moves. The
        // return also protects the division by count below.
        if (count <= 0)
            return;
        const float attackTarget = 1.0f / (m_attackLength > minimumLength ? m_attackLength : minimumLength);
        // The slope glides to its target across the block instead of jumping. From slope 0 to a
        // target of 0.003125 over 32 samples, the level reaches about 0.052, not 0.1.
        const float slopeIncrement = (attackTarget - m_attackSlope) / static_cast<float>(count);
        int i = 0;
        if (m_stage == AHDREnvelope::e_attack) {
            if (m_level >= 1.0f) {
                m_stage = AHDREnvelope::e_hold;
                m_holdCounter = 0;
            } else {
                while (i < count) {
                    m_attackSlope += slopeIncrement;
                    m_attackAccumulator += m_attackSlope;
                    m_level = m_attackAccumulator;
                    // The raw sum is written out, so the sample that ends the attack can lie
                    // slightly above 1, while m_level is then set to exactly 1.
                    out[i++] = m_attackAccumulator;
                    if (m_level >= 1.0f) {
                        m_stage = AHDREnvelope::e_hold;
                        m_holdCounter = 0;
                        m_level = 1.0f;
                        break;
                    }
                }
            }
            if (i >= count)
                return;
        }
        if (m_stage == AHDREnvelope::e_hold) {
            // A zero hold goes straight to decay in the same block. This test also catches a hold
            // that ended exactly on the last sample of the previous block.
            if (m_holdLength <= static_cast<float>(m_holdCounter)) {
                m_stage = AHDREnvelope::e_decay;
                m_decayPosition = 0.0f;
            } else {
                while (i < count) {
                    ++m_holdCounter;
                    m_level = 1.0f;
                    out[i++] = 1.0f;
                    // A fractional length rounds up: 10.5 holds for 11 samples.
                    if (m_holdLength <= static_cast<float>(m_holdCounter)) {
                        if (i < count) {
                            m_stage = AHDREnvelope::e_decay;
                            m_decayPosition = 0.0f;
                        }
                        break;
                    }
                }
                if (i >= count)
                    return;
            }
        }
        if (m_stage == AHDREnvelope::e_decay) {
            const int m = count - i;
            const float p0 = m_decayPosition;
            const float p1 = p0 + static_cast<float>(m) * m_decayStep;
            // The power curve is evaluated only at the two ends of the block, with a straight line
            // between. For p0 = 0, 32 samples, a step of 1/64 and exponent 2, y0 is 1 and y1 is
            // 0.25. Limiting the position to 1 keeps the base of pow from going negative.
            const float y0 = FlushTiny(std::pow(1.0f - (p0 < 1.0f ? p0 : 1.0f), m_exponent));
            const float y1 = FlushTiny(std::pow(1.0f - (p1 < 1.0f ? p1 : 1.0f), m_exponent));
            const float slope = (y1 - y0) / static_cast<float>(m);
            // Starts at k = 1 because y0 belongs to the sample before this stretch; the last
            // sample is y1 itself, free of rounding from the slope.
            for (int k = 1; k < m; ++k)
                out[i++] = y0 + static_cast<float>(k) * slope;
            out[i++] = y1;
            m_level = y1;
            // The negated comparison also ends the envelope if the level is NaN. The block just
            // written keeps y1 as its last sample; zeros follow from the next call.
            if (!(m_level >= AHDREnvelope::kEndOfDecayLevel)) {
                m_stage = AHDREnvelope::e_finished;
                m_level = 0.0f;
            }
            m_decayPosition = p1;
            return;
        }
        // Reached in the finished stage, which is also the state before the first note.
        for (; i < count; ++i)
            out[i] = 0.0f;
    }

    int GetStage() const { return m_stage; }
    float GetLevel() const { return m_level; }

private:
    float m_sampleRate = 44100.0f;
    int m_stage = AHDREnvelope::e_finished;
    float m_level = 0.0f;
    float m_exponent = 0.0f;
    float m_requestedExponent = 0.0f;
    float m_attackLength = 0.0f;
    float m_holdLength = 0.0f;
    float m_decayLength = 0.0f;
    float m_attackReciprocal = 0.0f;
    float m_decayReciprocal = 0.0f;
    float m_decayStep = 0.0f;
    float m_attackSlope = 0.0f;
    float m_attackAccumulator = 0.0f;
    int m_holdCounter = 0;
    float m_decayPosition = 0.0f;
};

} // namespace envelope_before
