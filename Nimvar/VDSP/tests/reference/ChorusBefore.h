/*
 * Runs one block of a stereo chorus directly on a voice's own fields. The controls are turned into
 * per-frame steps once per block; each frame then advances a sine phase and four random walkers,
 * reads four moving taps from one mono delay line, blends them into two outputs and stores the new
 * input. Phases, depth, mix, walkers and write index carry over between calls, so blocks must run
 * in order.
 */
#pragma once
// The chorus's block as it was before its states moved into locals: the
// reference that the faster code must reproduce sample by sample. Only the
// tests include it, from one file.

#include "VDSP/DSPTables.h"
#include "VDSP/FX/VChorusS.h"
#include "VDSP/VBufferPow2.h"

#include <cmath>

#include <xmmintrin.h>

namespace chorus_before {

using VDSP::SongInfo;
using VDSP::VChorusS;
using VDSP::VTrig;
using VDSP::FloorToInt;
using VDSP::ReadLagrange4Lanes;

inline float Clamp01(float x)
{
    return (std::fabs(x) + 1.0f - std::fabs(x - 1.0f)) * 0.5f;
}

// VChorusS::Voice::ProcessBuffer as it was.
inline void ProcessBuffer(VChorusS::Voice& v, const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    if (frames <= 0 || v.m_line.m_buffer == nullptr)
        return;
    const float rate = songInfo->m_sampleRate;
    const float cRaw = v.ControlIn(0) / rate;
    // fmin/fmax also turn a non-number into 0, which keeps the table index in range.
    const float c = std::fmin(std::fmax(cRaw, 0.0f), 0.5f);
    const float cRandom = c / 3.0f;
    const float depth = v.ControlIn(1);
    const float depthTarget = Clamp01(depth * depth * depth) * v.m_base;
    // Control 2 at 1 gives d = 0 and each side keeps its own blend; 0 gives both sides the same
    // blend, and -1 swaps them.
    const float d = Clamp01(0.5f - 0.5f * v.ControlIn(2));
    const float mixStep = (Clamp01(v.ControlIn(3)) - v.m_mix) * songInfo->m_invOversampledBlockLength;
    // Walker steps scale with the rate, so a changed rate re-aims each walker from where it
    // stands.
    if (c != v.m_lastIncrement) {
        v.m_lastIncrement = c;
        for (VChorusS::Voice::Walker& w : v.m_walkers)
            w.increment = (w.target - w.current) * cRandom;
    }
    v.m_denormal = -v.m_denormal;
    v.m_depth += v.m_denormal;

    const float* inL = v.m_audioIn[0];
    const float* inR = v.m_audioIn[1];
    float* outL = v.m_audioOut[0];
    float* outR = v.m_audioOut[1];
    const int32_t mask = v.m_line.m_mask;
    const float* sinTab = VTrig::ms_sin_tab;
    const float* const taps[4] = {v.m_line.m_buffer, v.m_line.m_buffer, v.m_line.m_buffer, v.m_line.m_buffer};
    for (int i = 0; i < frames; ++i) {
        v.m_mix += mixStep;
        const float dry = 1.0f - v.m_mix;
        v.m_lfoPhase += c;
        v.m_randomPhase += cRandom;
        if (v.m_lfoPhase >= 1.0f)
            v.m_lfoPhase -= 1.0f;
        // c is at most 0.5, so one subtraction brings a phase back below 1. The new step covers
        // the distance to the new target in one random cycle, 1 / cRandom frames.
        if (v.m_randomPhase >= 1.0f) {
            v.m_randomPhase -= 1.0f;
            for (VChorusS::Voice::Walker& w : v.m_walkers) {
                w.target = v.Draw();
                w.increment = (w.target - w.current) * cRandom;
            }
        }
        v.m_write = (v.m_write + 1) & mask;
        v.m_depth += (depthTarget - v.m_depth) * v.m_depthCoef;
        for (VChorusS::Voice::Walker& w : v.m_walkers)
            w.current += w.increment;
        const float x = 2048.0f * v.m_lfoPhase;
        int32_t j = FloorToInt(x);
        j = j < 0 ? 0 : (j > 2047 ? 2047 : j);
        const float f = x - static_cast<float>(j);
        const float s = sinTab[j] + f * (sinTab[j + 1] - sinTab[j]);
        // 512 is a quarter of the 2048-step cycle, so k runs a quarter turn ahead of s. The
        // highest index read is 2047 + 513 = 2560.
        const float k = sinTab[j + 512] + f * (sinTab[j + 513] - sinTab[j + 512]);
        const float b = static_cast<float>(v.m_write) - v.m_base;
        const float h = v.m_depth;
        // The four taps read in one vector.
        alignas(16) float y[4];
        _mm_store_ps(y, ReadLagrange4Lanes(taps, mask,
                                           _mm_setr_ps(b + (s + v.m_walkers[0].current) * h,
                                                       b + (k + v.m_walkers[1].current) * h,
                                                       b - (k + v.m_walkers[2].current) * h,
                                                       b - (s + v.m_walkers[3].current) * h)));
        const float y1 = y[0];
        const float y2 = y[1];
        const float y3 = y[2];
        const float y4 = y[3];
        const float wL = y1 + 0.75f * y2 + 0.25f * y3;
        const float wR = y4 + 0.75f * y3 + 0.25f * y2;
        const float xl = inL[i];
        const float xr = inR[i];
        // Even at full mix, half of the input stays in the output.
        outL[i] = dry * xl + 0.5f * v.m_mix * ((1.0f - d) * wL + d * wR + xl);
        outR[i] = dry * xr + 0.5f * v.m_mix * (d * wL + (1.0f - d) * wR + xr);
        v.m_line[v.m_write] = 0.5f * (xl + xr);
    }
}

} // namespace chorus_before
