/*
 * Runs one block of a stereo flanger with feedback on a voice, one delay line per channel.
 * Controls are read once per block; each frame then moves the sweep, glides the delays towards it,
 * reads the swept taps, mixes them with a fixed tap and the input, and writes the saturated sum of
 * input and feedback back to the lines. Running state is held in locals during the loop and stored
 * in the voice at the end, so the next block continues from it.
 */
#pragma once
// The flanger's block as it was before pairs of frames shared one vector:
// the reference that the faster code must reproduce sample by sample. Only
// the tests include it, from one file.

#include "VDSP/DSPTables.h"
#include "VDSP/FX/VFlangerS.h"
#include "VDSP/VBufferPow2.h"

#include <cmath>

#include <xmmintrin.h>

namespace flanger_before {

using VDSP::SongInfo;
using VDSP::VFlangerS;
using VDSP::VTrig;
using VDSP::FloorToInt;
using VDSP::ReadLagrange4Lanes;
using VDSP::SoftSaturateLanes;

// Starts three quarters into the 2048-step cycle, so phase 0 is the low point of the sweep and
// phase 0.5 the high point. Clamping n to 2047 keeps the highest index read at 1537 + 2047 = 3584.
inline float RaisedCosine(float phase)
{
    const float x = 2048.0f * phase;
    int32_t n = FloorToInt(x);
    n = n < 0 ? 0 : (n > 2047 ? 2047 : n);
    const float f = x - static_cast<float>(n);
    const float* t = VTrig::ms_sin_tab;
    return 0.5f + t[1536 + n] + f * (t[1537 + n] - t[1536 + n]);
}

// Wraps in one step however far x has run: 1.25 gives 0.25 and 2.5 gives 0.5. The sum of phase and
// phaseOffset can come close to 2.
inline float Fraction(float x)
{
    return x - std::floor(x);
}

// VFlangerS::Voice::ProcessBuffer as it was.
inline void ProcessBuffer(VFlangerS::Voice& v, const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    // An early return also leaves control output 0 and the output buffers as they were.
    if (frames <= 0 || v.m_lineL.m_buffer == nullptr || v.m_lineR.m_buffer == nullptr)
        return;
    const float rate = songInfo->m_sampleRate;
    const float g = v.m_excursion;
    // Control 2 is in seconds, turned into samples here. Offset and depth are each capped at g, so
    // their sum stays within 2 * g.
    const float offset = std::fmin(rate * std::fmax(v.ControlIn(2), 0.0f), g);
    const float depth = std::fmin(std::fabs(v.ControlIn(1)), 1.0f) * g;
    const float sp = 0.5f - v.ControlIn(4) * 0.5f;
    // Control 4 at 1 gives l = 0, where each output takes its own channel's swept tap; 0 blends
    // both equally, and -1 swaps them.
    const float l = (std::fabs(sp) + 1.0f - std::fabs(sp - 1.0f)) * 0.5f;
    const float phaseOffset = std::fmin(std::fabs(v.ControlIn(5)), 1.0f);
    const float m = std::fmin(std::fabs(v.ControlIn(7)), 1.0f);
    const float mode = std::fmin(std::fmax(v.ControlIn(6), 0.0f), 1.0f);
    // A mode of 0.5 or more inverts the swept tap, in the output and in the feedback alike, since
    // p is applied to r before both uses.
    const float p = static_cast<int>(mode + 0.5f) == 1 ? -1.0f : 1.0f;
    const float fb = std::sqrt(std::fmin(std::fabs(v.ControlIn(3)), 1.0f));
    // Input gain drops as feedback rises: 1 at no feedback, sqrt(0.05), about 0.22, at full.
    const float inGain = std::sqrt(1.0f - 0.95f * fb);
    const float inc = std::fmin(std::fmax(std::fmin(std::fabs(v.ControlIn(0)), 5.0f) / rate, 0.0f), 1.0f);
    // The glide speed follows the sweep rate, and the cap at 1 keeps it from overshooting. At rate
    // 0, k is 0 and the glide stops.
    const float k = std::fmin(8.0f * inc, 1.0f);
    v.m_denormal = -v.m_denormal;
    v.m_delayL += v.m_denormal;
    v.m_delayR += v.m_denormal;
    v.m_fbStateL += v.m_denormal;
    v.m_fbStateR += v.m_denormal;

    const float* inL = v.m_audioIn[0];
    const float* inR = v.m_audioIn[1];
    float* outL = v.m_audioOut[0];
    float* outR = v.m_audioOut[1];
    // The left line's mask wraps both lines, so they must be the same size.
    const int32_t mask = v.m_lineL.m_mask;
    float* const lineL = v.m_lineL.m_buffer;
    float* const lineR = v.m_lineR.m_buffer;
    const float* const lines[2] = {lineL, lineR};
    // Both channels in lanes 0 and 1 of one vector (lanes 2 and 3 idle),
    // each lane the scalar code's operations in its order.
    const __m128 vDepth = _mm_set1_ps(depth), vOffset = _mm_set1_ps(offset), vK = _mm_set1_ps(k);
    const __m128 vP = _mm_set1_ps(p), vM = _mm_set1_ps(m), vDry = _mm_set1_ps(1.0f - m);
    const __m128 vFb = _mm_set1_ps(fb), vInGain = _mm_set1_ps(inGain), vFbCoef = _mm_set1_ps(v.m_fbCoef);
    const __m128 fromL = _mm_setr_ps(1.0f - l, l, 1.0f - l, l), fromR = _mm_setr_ps(l, 1.0f - l, l, 1.0f - l);
    const __m128 half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f);
    __m128 delay = _mm_setr_ps(v.m_delayL, v.m_delayR, v.m_delayL, v.m_delayR);
    __m128 fbState = _mm_setr_ps(v.m_fbStateL, v.m_fbStateR, v.m_fbStateL, v.m_fbStateR);
    int32_t write = v.m_write;
    float phase = v.m_phase;
    for (int i = 0; i < frames; ++i) {
        write = (write + 1) & mask;
        phase = Fraction(phase + inc);
        const float phaseR = Fraction(phase + phaseOffset);
        const __m128 c = _mm_setr_ps(RaisedCosine(phase), RaisedCosine(phaseR), 0.0f, 0.0f);
        delay = _mm_add_ps(delay, _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(c, vDepth), vOffset), delay), vK));
        const __m128 position = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(static_cast<float>(write)), delay), two);
        const __m128 r = _mm_mul_ps(vP, ReadLagrange4Lanes<2>(lines, mask, position));
        const __m128 rL = _mm_shuffle_ps(r, r, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 rR = _mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 1, 1, 1));
        const float xL = inL[i];
        const float xR = inR[i];
        const __m128 x = _mm_setr_ps(xL, xR, xL, xR);
        // With a delay of 0 the swept tap also sits at write - 2, so the two coincide there; with
        // p = -1 and l = 0 they cancel.
        const int32_t tap = (write - 2) & mask;
        const __m128 direct = _mm_setr_ps(lineL[tap], lineR[tap], lineL[tap], lineR[tap]);
        const __m128 wet = _mm_add_ps(_mm_add_ps(_mm_mul_ps(fromL, rL), direct), _mm_mul_ps(fromR, rR));
        const __m128 out = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(wet, vM), half), _mm_mul_ps(vDry, x));
        outL[i] = _mm_cvtss_f32(out);
        outR[i] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
        const __m128 sat = SoftSaturateLanes(_mm_add_ps(_mm_mul_ps(vFb, r), _mm_mul_ps(vInGain, x)));
        // fbState is a slow average of the saturated signal; subtracting it keeps a constant
        // offset from building up in the feedback loop. The old state is subtracted before it is
        // updated.
        const __m128 written = _mm_sub_ps(sat, fbState);
        fbState = _mm_add_ps(fbState, _mm_mul_ps(vFbCoef, written));
        lineL[write] = _mm_cvtss_f32(written);
        lineR[write] = _mm_cvtss_f32(_mm_shuffle_ps(written, written, 1));
    }
    v.m_write = write;
    v.m_phase = phase;
    v.m_delayL = _mm_cvtss_f32(delay);
    v.m_delayR = _mm_cvtss_f32(_mm_shuffle_ps(delay, delay, 1));
    v.m_fbStateL = _mm_cvtss_f32(fbState);
    v.m_fbStateR = _mm_cvtss_f32(_mm_shuffle_ps(fbState, fbState, 1));
    // Reports the left delay in units of 20 ms: 441 samples at 44100 Hz is 10 ms and gives 0.5.
    v.SetControlOutValue(0, v.m_delayL / rate * 50.0f);
}

} // namespace flanger_before
