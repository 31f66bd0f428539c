#include "model/voice/OutputMixer.h"

#include "model/voice/VectorOp.h"

#include "effects/Convertor.h"

#include "VDSP/SimdLanes.h"
#include "VDSP/SimdPath.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr unsigned kChunk = 32;

// The products once per path.
#define KERNEL_SOURCE "model/voice/OutputMixerLanesKernel.inl"
#include "model/voice/KernelPaths.inl"

} // namespace

const float OutputMixer::kAmpFloor = FastPow2(-12.0f);

OutputMixer::OutputMixer() : m_fLevel(Convertor::kConvertorGainBase) {}

void OutputMixer::Reset()
{
    m_bCutting = false;
    m_fCutGain = 1.0f;
    m_fCutStep = 0.0f;
    m_uiCutDelay = 0;
}

void OutputMixer::StartCutPhase(unsigned n)
{
    if (m_bCutting || n == 0)
        return;
    m_bCutting = true;
    m_fCutStep = 1.0f / static_cast<float>(n);
    m_uiCutDelay = 0;
}

void OutputMixer::StartCutPhaseAt(unsigned delay, unsigned n)
{
    if (m_bCutting || n == 0)
        return;
    StartCutPhase(n);
    m_uiCutDelay = delay;
}

void OutputMixer::CutRendered(float* left, float* right, unsigned count, unsigned n)
{
    if (m_bCutting || n == 0)
        return;
    StartCutPhase(n);
    float cut = m_fCutGain;
    for (unsigned i = 0; i < count; ++i) {
        left[i] *= cut;
        right[i] *= cut;
        cut -= m_fCutStep;
        cut = cut > 0.0f ? cut : 0.0f;
    }
    m_fCutGain = cut;
}

bool OutputMixer::DidCutPhaseFinish() const
{
    return std::fabs(m_fCutGain) < 1e-6f;
}

unsigned OutputMixer::GetCutFramesLeft() const
{
    if (!m_bCutting || !(m_fCutStep > 0.0f))
        return UINT_MAX;
    // One step more than the division gives, whatever its rounding.
    const double steps = std::ceil(static_cast<double>(m_fCutGain) / static_cast<double>(m_fCutStep)) + 1.0;
    if (!(steps < 1e6))
        return UINT_MAX;
    return m_uiCutDelay + static_cast<unsigned>(steps);
}

float OutputMixer::EnvelopeToAmplitude(float envelope)
{
    // Under downward rounding the curve at 0 can land one step below the
    // floor; never let that become a negative (phase-inverted) residue.
    const float e = FastPow2(-12.0f * (1.0f - envelope)) - kAmpFloor;
    return e > 0.0f ? e : 0.0f;
}

OutputMixer::Targets OutputMixer::TargetsFor(float pan, float level)
{
    pan = pan > 0.0f ? (pan < 1.0f ? pan : 1.0f) : 0.0f;
    level = level > 0.0f ? (level < 1.0f ? level : 1.0f) : 0.0f;
    // Equal-power pan: both gains are sqrt(0.5) at the centre.
    return Targets{std::sqrt(1.0f - pan), std::sqrt(pan), level};
}

void OutputMixer::Skip(unsigned count, float pan, float level)
{
    if (count == 0)
        return;
    // Process's last sample lands exactly on the targets.
    const Targets targets = TargetsFor(pan, level);
    m_fLeftGain = targets.left;
    m_fRightGain = targets.right;
    m_fLevel = targets.level;
    if (m_bCutting) {
        float cut = m_fCutGain;
        const unsigned delay = m_uiCutDelay < count ? m_uiCutDelay : count;
        m_uiCutDelay -= delay;
        for (unsigned i = delay; i < count; ++i) {
            cut -= m_fCutStep;
            cut = cut > 0.0f ? cut : 0.0f;
        }
        m_fCutGain = cut;
    }
}

void OutputMixer::Process(const float* leftIn, const float* rightIn, float* leftOut, float* rightOut,
                          const float* envelope, unsigned count, float pan, float level)
{
    if (count == 0)
        return;
    const Targets targets = TargetsFor(pan, level);
    const float leftTarget = targets.left;
    const float rightTarget = targets.right;
    level = targets.level;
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
    // A fade that starts inside the call holds its gain until then.
    const unsigned cutDelay = m_uiCutDelay < count ? m_uiCutDelay : count;
    m_uiCutDelay -= cutDelay;

    // The running ramps first, one sample after another, then the products
    // as many samples at a time as the path's vectors hold.
    alignas(64) float gains[4][kChunk];
    const VDSP::SimdPath path = VDSP::ActiveSimdPath();
    // Gains that one step leaves as they are (the same bits) hold until the
    // last sample, and a cut gain above 0 (or +0) that does not move holds
    // throughout: their rows are then filled, not stepped.
    const auto holds = [](float value, float step) {
        const float stepped = value + step;
        return std::memcmp(&stepped, &value, sizeof value) == 0;
    };
    const float positiveZero = 0.0f;
    const bool held = holds(leftGain, leftStep) && holds(rightGain, rightStep) && holds(lvl, levelStep) &&
                      cutStep == 0.0f && (cut > 0.0f || std::memcmp(&cut, &positiveZero, sizeof cut) == 0);
    for (unsigned done = 0; done < count; done += kChunk) {
        const unsigned n = count - done < kChunk ? count - done : kChunk;
        if (held) {
            for (unsigned j = 0; j < n; ++j) {
                gains[0][j] = leftGain;
                gains[1][j] = rightGain;
                gains[2][j] = lvl;
                gains[3][j] = cut;
            }
            if (done + n == count) {
                leftGain = gains[0][n - 1] = leftTarget;
                rightGain = gains[1][n - 1] = rightTarget;
                lvl = gains[2][n - 1] = level;
            }
        } else {
            for (unsigned j = 0; j < n; ++j) {
                if (done + j + 1 < count) {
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
                gains[0][j] = leftGain;
                gains[1][j] = rightGain;
                gains[2][j] = lvl;
                gains[3][j] = cut;
                if (done + j >= cutDelay) {
                    cut -= cutStep;
                    cut = cut > 0.0f ? cut : 0.0f;
                }
            }
        }
        const float* l = leftIn + done;
        const float* r = rightIn + done;
        const float* env = envelope + done;
        float* lo = leftOut + done;
        float* ro = rightOut + done;
        unsigned j = 0;
        if (path == VDSP::SimdPath::kAvx512)
            j = avx512::MixProducts(gains, l, r, env, lo, ro, j, n, kAmpFloor);
        if (path != VDSP::SimdPath::kSse2)
            j = avx2::MixProducts(gains, l, r, env, lo, ro, j, n, kAmpFloor);
        j = sse2::MixProducts(gains, l, r, env, lo, ro, j, n, kAmpFloor);
        for (; j < n; ++j) {
            const float a = Convertor::ConvertGainToAmpScaling(gains[2][j]);
            const float e = EnvelopeToAmplitude(env[j]);
            lo[j] = gains[3][j] * l[j] * e * a * gains[0][j];
            ro[j] = gains[3][j] * r[j] * e * a * gains[1][j];
        }
    }
    m_fLeftGain = leftGain;
    m_fRightGain = rightGain;
    m_fLevel = lvl;
    m_fCutGain = cut;
}
