/*
 * Two mirrored sides each feed their input through eight parallel damped combs, then pass the sum
 * through four allpasses in series, and the result is mixed with the dry input. ProcessBuffer
 * turns the controls into gains, and calls ComputeLengths only when the size, pinch or squeeze
 * value has changed or the lengths are marked dirty. All delay lines share one write index, and
 * the state lives in the Voice, so it carries over from block to block.
 */
#pragma once
// The reverb's block as it was before its comb states moved into locals and
// vectors: the reference that the faster code must reproduce sample by
// sample. Only the tests include it, from one file.

#include "VDSP/FX/VReverbS.h"

#include <cmath>

namespace reverb_before {

using VDSP::SongInfo;
using VDSP::VBufferPow2;
using VDSP::VReverbS;

// Base times in seconds. Combs 5 and 6 of each side share one time.
const float kCombTimes[2][VReverbS::kCombs] = {
    {0.0253061f, 0.0269388f, 0.0289569f, 0.0307483f, 0.0322449f, 0.0338095f, 0.0338095f, 0.0353061f},
    {0.0258277f, 0.0274603f, 0.0294785f, 0.0312698f, 0.0327664f, 0.0343311f, 0.0343311f, 0.0358277f},
};
const float kAllpassTimes[2][VReverbS::kAllpasses] = {
    {0.0126077f, 0.01f, 0.00773243f, 0.00510204f},
    {0.0131293f, 0.0105215f, 0.00825397f, 0.00562358f},
};
constexpr float kCombSqueeze = 0.03175f;
constexpr float kAllpassSqueeze = 0.0091f;

inline float Clamp01(float x)
{
    // Branch-free clamp to 0..1: x = 2 gives (2 + 1 - 1) / 2 = 1, and x = -1 gives (1 + 1 - 2) / 2
    // = 0.
    return (std::fabs(x) + 1.0f - std::fabs(x - 1.0f)) * 0.5f;
}


inline void ComputeLengths(VReverbS::Voice& v, float rate)
{
    const float s = v.m_size;
    const float p = Clamp01(1.0f - v.m_pinch);
    const float q = v.m_squeeze;
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k < VReverbS::kCombs; ++k) {
            const float t = (1.0f - q) * kCombTimes[side][k] + kCombSqueeze * q;
            // Squeeze pulls all comb times towards one common value. Adding 5.5 before truncation
            // rounds to nearest and adds 5 samples, so size 0 still leaves a delay of 5. At full
            // pinch factor, size 1, no squeeze and 44100 Hz, 0.0253061 s gives 1121.
            v.m_combLength[side * VReverbS::kCombs + k] = static_cast<int32_t>(t * p * s * rate + 5.5f);
        }
        for (int k = 0; k < VReverbS::kAllpasses; ++k) {
            const float t = (1.0f - q) * kAllpassTimes[side][k] + kAllpassSqueeze * q;
            // Pinch is left out here: it shortens only the combs.
            v.m_allpassLength[side * VReverbS::kAllpasses + k] = static_cast<int32_t>(t * s * rate + 5.5f);
        }
    }
}

// VReverbS::Voice::ProcessBuffer as it was.
inline void ProcessBuffer(VReverbS::Voice& v, const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    // Returns with the outputs untouched.
    if (frames <= 0 || v.m_combs[0].m_buffer == nullptr)
        return;
    const float size = Clamp01(v.ControlIn(0));
    const float s = 3.0f * size * size * size;
    const float p = 0.98f * Clamp01(v.ControlIn(3));
    const float q = 0.98f * Clamp01(v.ControlIn(4));
    // The sample rate is not compared, so a new rate alone reaches the lengths only through
    // m_lengthsDirty.
    if (v.m_lengthsDirty || s != v.m_size || p != v.m_pinch || q != v.m_squeeze) {
        v.m_size = s;
        v.m_pinch = p;
        v.m_squeeze = q;
        v.m_lengthsDirty = false;
        ComputeLengths(v, songInfo->m_sampleRate);
    }
    v.m_allpassCoef = 0.5f;
    // Hold: with no input, unity feedback and no damping, the combs recirculate what they already
    // contain.
    if (v.ControlIn(5) >= 0.5f) {
        v.m_feedback = 1.0f;
        v.m_inputGain = 0.0f;
        v.m_damp = 1.0f;
    } else {
        v.m_feedback = 0.99f * Clamp01(v.ControlIn(1));
        v.m_inputGain = 1.0f;
        v.m_damp = 1.0f - Clamp01(v.ControlIn(2));
    }
    const float wetMix = v.ControlIn(6);
    // 0.125 averages the eight combs. At mix 0.5 both wet and dry are at full level; either side
    // of that only one of them falls.
    const float wet = 0.125f * Clamp01(2.0f * wetMix);
    const float dry = Clamp01(2.0f - 2.0f * wetMix);
    const float g = v.m_allpassCoef;
    const float fb = v.m_feedback;
    const float damp = v.m_damp;
    const float gain = v.m_inputGain;

    // Each line is read at its fixed length behind the write index.
    const int32_t first = v.m_write + 1;
    for (int k = 0; k < 2 * VReverbS::kCombs; ++k)
        v.m_combs[k].ZeroStaleReads(first, frames, v.m_combLength[k], v.m_combLength[k]);
    for (int k = 0; k < 2 * VReverbS::kAllpasses; ++k)
        v.m_allpasses[k].ZeroStaleReads(first, frames, v.m_allpassLength[k], v.m_allpassLength[k]);

    const float* in[2] = {v.m_audioIn[0], v.m_audioIn[1]};
    float* out[2] = {v.m_audioOut[0], v.m_audioOut[1]};
    for (int i = 0; i < frames; ++i) {
        // The sign flips every frame, so the offset cancels over each pair of frames.
        v.m_denormal = -v.m_denormal;
        v.m_write = (v.m_write + 1) & v.m_combs[0].m_mask;
        const int32_t w = v.m_write;
        for (int side = 0; side < 2; ++side) {
            const float x = gain * in[side][i] + v.m_denormal;
            float sum = 0.0f;
            for (int k = side * VReverbS::kCombs; k < (side + 1) * VReverbS::kCombs; ++k) {
                VBufferPow2& line = v.m_combs[k];
                // The mask also wraps negative indices: w = 3, length 10 and mask 15 read slot 9.
                const float y = line.m_buffer[(w - v.m_combLength[k]) & line.m_mask];
                // One-pole lowpass inside the feedback path only; the sum takes the undamped y.
                v.m_combState[k] += (y - v.m_combState[k]) * damp;
                line.m_buffer[w & line.m_mask] = v.m_combState[k] * fb + x;
                sum += y;
            }
            float a = sum;
            for (int k = side * VReverbS::kAllpasses; k < (side + 1) * VReverbS::kAllpasses; ++k) {
                VBufferPow2& line = v.m_allpasses[k];
                // The stored value needs u, so the read comes first. With g = 0.5, an input of 1
                // into an empty line outputs -0.5 and stores 0.75.
                const float u = line.m_buffer[(w - v.m_allpassLength[k]) & line.m_mask] - g * a;
                line.m_buffer[w & line.m_mask] = g * u + a;
                a = u;
            }
            out[side][i] = wet * a + dry * in[side][i];
        }
    }
    for (VBufferPow2& line : v.m_combs)
        line.Wrote(frames);
    for (VBufferPow2& line : v.m_allpasses)
        line.Wrote(frames);
}

} // namespace reverb_before
