#include "model/voice/OutputMixer.h"

#include "model/voice/VectorOp.h"

#include "effects/Convertor.h"

#include <cmath>

const float OutputMixer::kAmpFloor = FastPow2(-12.0f);

OutputMixer::OutputMixer() : m_fLevel(Convertor::kConvertorGainBase) {}

void OutputMixer::Reset()
{
    m_bCutting = false;
    m_fCutGain = 1.0f;
    m_fCutStep = 0.0f;
}

void OutputMixer::StartCutPhase(unsigned n)
{
    if (m_bCutting || n == 0)
        return;
    m_bCutting = true;
    m_fCutStep = 1.0f / static_cast<float>(n);
}

bool OutputMixer::DidCutPhaseFinish() const
{
    return std::fabs(m_fCutGain) < 1e-6f;
}

float OutputMixer::EnvelopeToAmplitude(float envelope)
{
    // Under downward rounding the curve at 0 can land one step below the
    // floor; never let that become a negative (phase-inverted) residue.
    const float e = FastPow2(-12.0f * (1.0f - envelope)) - kAmpFloor;
    return e > 0.0f ? e : 0.0f;
}

void OutputMixer::Process(const float* leftIn, const float* rightIn, float* leftOut, float* rightOut,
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
        const float a = Convertor::ConvertGainToAmpScaling(lvl);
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
