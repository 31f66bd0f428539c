/*
 * Scales a voice's stereo slice by a gain that glides towards the drive's target, then filters it
 * in place with one of two filters. Initialize sets the target and configures the chosen filter,
 * so it comes before the slice that ProcessStereo or SkipDrive takes; m_fCurrentGain carries the
 * glide from one slice to the next. VoiceFilterGroup does the same for many voices: it runs each
 * filter's ProcessDrive, sorts the filters by type and hands each type over in one call.
 */
#include "model/voice/VoiceFilter.h"

#include "model/voice/VectorOp.h"

#include "VFoundation/VFloatBufferOps.h"
#include "VFoundation/VMethodGuard.h"

#include <algorithm>

namespace {
// Subtracted so that the smallest drive gives exactly nothing.
constexpr float kGainFloor = 0.016367754f;
} // namespace

VoiceFilter::VoiceFilter() = default;

VoiceFilter::~VoiceFilter() = default;

// The gain is 2^(10 * drive - 6) less the floor. At drive 0 the power is 2^-6 = 0.015625, which is
// below the floor, so the max gives exactly 0; at 0.6 the result is about 0.984 and at 1 about
// 15.98. The exponent's limits take effect only for a drive below -0.4 or above 1.6.
float VoiceFilter::TargetGainForDrive(float drive)
{
    const float x = std::min(std::max(drive * 10.0f - 6.0f, -10.0f), 10.0f);
    return std::max(FastPow2(x) - kGainFloor, 0.0f);
}

void VoiceFilter::Initialize(float cutoff, float resonance, float mode, float drive, bool useSH101)
{
    V_GUARD_BEGIN
    Initialize(cutoff, resonance, mode, drive, useSH101, VoiceMath::CurrentInputMode());
    V_GUARD_END("VoiceFilter::Initialize")
}

void VoiceFilter::Initialize(float cutoff, float resonance, float mode, float drive, bool useSH101,
                             unsigned inputMode)
{
    // Only the chosen filter gets the new settings; the other keeps what it was last given.
    m_bUseSH101 = useSH101;
    if (useSH101)
        m_sh101Filter.Initialize(cutoff, resonance, mode);
    else
        m_stateVariableFilter.Initialize(cutoff, resonance, mode);
    const float inputs[1] = {drive};
    // Unchanged stores the new key as it answers false, so the gain has to be made right here:
    // otherwise the next call would find the key matching and keep the old drive's gain.
    if (!m_driveKey.Unchanged(inputs, inputMode))
        m_fDriveGain = TargetGainForDrive(drive);
    m_fTargetGain = m_fDriveGain;
}

void VoiceFilter::ProcessStereo(float* left, float* right, unsigned count, float inverseCount)
{
    V_GUARD_BEGIN
    ProcessDrive(left, right, count, inverseCount);
    if (m_bUseSH101)
        m_sh101Filter.Process(left, right, left, right, count, inverseCount);
    else
        m_stateVariableFilter.Process(left, right, left, right, count, inverseCount);
    V_GUARD_END("VoiceFilter::ProcessStereo")
}

void VoiceFilter::ProcessDrive(float* left, float* right, unsigned count, float inverseCount)
{
    const int n = static_cast<int>(count);
    // inverseCount has to be 1 / count for the ramp to end on the target. From 0 to 1 over 4
    // frames the step is 0.25 and the gains are 0.25, 0.5, 0.75 and 1, so the first frame is
    // already one step on.
    const float step = (m_fTargetGain - m_fCurrentGain) * inverseCount;
    const float start = m_fCurrentGain;
    if (step == 0.0f && start != 0.0f) {
        // A gain that holds: every value of the ramp, start + k * (+-0), is
        // start itself (a zero start is left to the ramp, whose sums may turn
        // it into -0).
        for (int i = 0; i < n; ++i) {
            left[i] *= start;
            right[i] *= start;
        }
        return;
    }
    if (n <= m_gainRamp.Count()) {
        float* ramp = m_gainRamp.Data();
        // This also moves m_fCurrentGain to the ramp's last value, where the next slice starts.
        VectorOp::VectorIncrement(ramp, m_fCurrentGain, start, step, n);
        nimvarSIMD_VectorMul(left, ramp, n);
        nimvarSIMD_VectorMul(right, ramp, n);
    } else {
        // A slice longer than the ramp buffer: the same ramp, one frame at a time.
        for (int i = 0; i < n; ++i) {
            const float gain = start + static_cast<float>(i + 1) * step;
            left[i] *= gain;
            right[i] *= gain;
            m_fCurrentGain = gain;
        }
    }
}

void VoiceFilter::SkipDrive(unsigned count, float inverseCount)
{
    const int n = static_cast<int>(count);
    // An empty slice leaves the gain where it was, as it does in ProcessDrive.
    if (n <= 0)
        return;
    // The ramp's last value, as both of ProcessDrive's paths compute it.
    const float step = (m_fTargetGain - m_fCurrentGain) * inverseCount;
    m_fCurrentGain = m_fCurrentGain + static_cast<float>(n) * step;
}

void VoiceFilter::Reset()
{
    m_stateVariableFilter.Reset();
    m_sh101Filter.Reset();
}

void VoiceFilter::SetSampleRate(float rate)
{
    m_stateVariableFilter.SetSampleRate(rate);
    m_sh101Filter.SetSampleRate(rate);
}

void VoiceFilter::SetBlockSize(int frames)
{
    V_GUARD_BEGIN
    m_gainRamp.internal_init(frames, true);
    V_GUARD_END("VoiceFilter::SetBlockSize")
}

// ---- VoiceFilterGroup ------------------------------------------------------

bool VoiceFilterGroup::Add(VoiceFilter* filter, float* left, float* right)
{
    if (m_uiCount >= kCapacity || filter == nullptr)
        return false;
    // The group holds plain pointers, so the filter and both buffers have to stay alive until
    // Process has run.
    m_filters[m_uiCount] = filter;
    m_left[m_uiCount] = left;
    m_right[m_uiCount] = right;
    ++m_uiCount;
    return true;
}

void VoiceFilterGroup::Process(unsigned count, float inverseCount)
{
    V_GUARD_BEGIN
    const unsigned total = m_uiCount;
    // The next Add starts again at slot 0; the entries of this run are still read below, up to
    // total.
    m_uiCount = 0;
    unsigned sh101 = 0;
    unsigned stateVariable = 0;
    for (unsigned i = 0; i < total; ++i) {
        VoiceFilter& filter = *m_filters[i];
        filter.ProcessDrive(m_left[i], m_right[i], count, inverseCount);
        if (filter.IsUsingSH101()) {
            m_sh101[sh101] = &filter.GetSH101Filter();
            m_sh101Left[sh101] = m_left[i];
            m_sh101Right[sh101] = m_right[i];
            ++sh101;
        } else {
            m_stateVariable[stateVariable] = &filter.GetStateVariableFilter();
            m_stateVariableLeft[stateVariable] = m_left[i];
            m_stateVariableRight[stateVariable] = m_right[i];
            ++stateVariable;
        }
    }
    // Each filter went into exactly one list, so neither can outgrow kCapacity, and either may be
    // empty. The same buffers serve as input and output.
    SH101Filter::ProcessMany(m_sh101, m_sh101Left, m_sh101Right, m_sh101Left, m_sh101Right, sh101, count,
                             inverseCount);
    StateVariableFilter::ProcessMany(m_stateVariable, m_stateVariableLeft, m_stateVariableRight, m_stateVariableLeft,
                                     m_stateVariableRight, stateVariable, count, inverseCount);
    V_GUARD_END("VoiceFilterGroup::Process")
}
