#pragma once
// The output mixer as it was before its loops were vectorised: the reference that
// the faster code must reproduce sample by sample. Only the tests include it,
// from one file.

#include "effects/Convertor.h"
#include "model/voice/VectorOp.h"
#include <cmath>

namespace output_mixer_before {
// The last stage of a drum voice: the amp envelope on a 72 dB exponential
// scale, the output level, an equal-power pan and the cut phase (a short
// linear fade used when another voice chokes this one).

class OutputMixerBefore
{
public:
    // 2^-12 as the fast power of two gives it: subtracted from the envelope
    // curve so that an envelope of 0 is silence.
    static const float kAmpFloor;

    OutputMixerBefore();

    // Ends a cut phase. Pan and level keep their values, so a restarted voice
    // glides from them.
    void Reset();
    // Starts a linear fade to silence over n samples; nothing while already
    // cutting or for n = 0.
    void StartCutPhase(unsigned n);
    bool DidCutPhaseFinish() const;
    bool IsCutting() const { return m_bCutting; }

    // out = in * envelope curve * level scaling * pan gain * cut gain, with
    // pan (0..1) and level (0..1) gliding from the previous call's values.
    void Process(const float* leftIn, const float* rightIn, float* leftOut, float* rightOut,
                 const float* envelope, unsigned count, float pan, float level);

    float GetLeftGain() const { return m_fLeftGain; }
    float GetRightGain() const { return m_fRightGain; }
    float GetLevel() const { return m_fLevel; }
    float GetCutGain() const { return m_fCutGain; }

    // The envelope curve alone: 2^(-12 (1 - e)) - kAmpFloor, never below 0.
    static float EnvelopeToAmplitude(float envelope);

private:
    float m_fLeftGain = 0.0f;
    float m_fRightGain = 0.0f;
    float m_fLevel;
    bool m_bCutting = false;
    float m_fCutGain = 1.0f;
    float m_fCutStep = 1.0f / 32.0f;
};





const float OutputMixerBefore::kAmpFloor = FastPow2(-12.0f);

OutputMixerBefore::OutputMixerBefore() : m_fLevel(Convertor::kConvertorGainBase) {}

void OutputMixerBefore::Reset()
{
    m_bCutting = false;
    m_fCutGain = 1.0f;
    m_fCutStep = 0.0f;
}

void OutputMixerBefore::StartCutPhase(unsigned n)
{
    if (m_bCutting || n == 0)
        return;
    m_bCutting = true;
    m_fCutStep = 1.0f / static_cast<float>(n);
}

bool OutputMixerBefore::DidCutPhaseFinish() const
{
    return std::fabs(m_fCutGain) < 1e-6f;
}

float OutputMixerBefore::EnvelopeToAmplitude(float envelope)
{
    // Under downward rounding the curve at 0 can land one step below the
    // floor; never let that become a negative (phase-inverted) residue.
    const float e = FastPow2(-12.0f * (1.0f - envelope)) - kAmpFloor;
    return e > 0.0f ? e : 0.0f;
}

void OutputMixerBefore::Process(const float* leftIn, const float* rightIn, float* leftOut, float* rightOut,
                          const float* envelope, unsigned count, float pan, float level)
{
    if (count == 0)
        return;
    // Out-of-range (or NaN) pan and level read as the nearest end.
    pan = pan > 0.0f ? (pan < 1.0f ? pan : 1.0f) : 0.0f;
    level = level > 0.0f ? (level < 1.0f ? level : 1.0f) : 0.0f;

    // Equal-power pan: both gains are sqrt(0.5) at the centre.
    const float leftTarget = std::sqrt(1.0f - pan);
    const float rightTarget = std::sqrt(pan);
    const float n = static_cast<float>(count);
    const float leftStep = (leftTarget - m_fLeftGain) / n;
    const float rightStep = (rightTarget - m_fRightGain) / n;
    const float levelStep = (level - m_fLevel) / n;

    float leftGain = m_fLeftGain;
    float rightGain = m_fRightGain;
    float lvl = m_fLevel;
    float cut = m_fCutGain;
    // The fade runs only once a cut phase has started, so a mixer used
    // before its first Reset does not fade itself out.
    const float cutStep = m_bCutting ? m_fCutStep : 0.0f;
    for (unsigned i = 0; i < count; ++i) {
        if (i + 1 < count) {
            leftGain += leftStep;
            rightGain += rightStep;
            lvl += levelStep;
        } else {
            // The last sample lands exactly on the targets, so that rounding
            // cannot leave a level of 0 slightly off silence.
            leftGain = leftTarget;
            rightGain = rightTarget;
            lvl = level;
        }
        const float a = 2.0f * lvl * lvl * lvl;  // the former out-of-line gain scaling
        const float e = EnvelopeToAmplitude(envelope[i]);
        leftOut[i] = cut * leftIn[i] * e * a * leftGain;
        rightOut[i] = cut * rightIn[i] * e * a * rightGain;
        cut -= cutStep;
        cut = cut > 0.0f ? cut : 0.0f;
    }
    m_fLeftGain = leftGain;
    m_fRightGain = rightGain;
    m_fLevel = lvl;
    m_fCutGain = cut;
}

} // namespace output_mixer_before

using output_mixer_before::OutputMixerBefore;
