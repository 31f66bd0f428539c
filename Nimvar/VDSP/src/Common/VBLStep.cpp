/*
 * Builds tables for band-limited steps, ramps and parabolas while the library loads. VBLStep::init
 * makes a windowed sinc centred on entry 64, then sums it into a step, the step into a ramp and
 * the ramp into a parabola, so each stage needs the one before. The split tables regroup these by
 * phase and tap, less the ideal shape after the discontinuity.
 */
#include "VDSP/DSPTables.h"

#include <cmath>

namespace VDSP {

float VBLStep::ms_sinc[VBLStep::kTableSize];
float VBLStep::ms_step[VBLStep::kTableSize];
float VBLStep::ms_ramp[VBLStep::kTableSize];
float VBLStep::ms_parb[VBLStep::kTableSize];
float VBLStep::ms_step_split[VBLStep::kTableSize];
float VBLStep::ms_ramp_split[VBLStep::kTableSize];
float VBLStep::ms_parb_split[VBLStep::kTableSize];

namespace {

// S(c) = sum over n of (c^n / n!)^2, which is I0(2c): terms are added while
// the previous one exceeded 1e-6.
float BesselSeries(float c)
{
    const float c2 = c * c;
    float sum = 1.0f + c2;
    if (c2 <= 1e-6f)
        return sum;
    float power = c;  // c^n / n!
    float previous = c2;
    // The terms for n = 0 and 1 are already in sum. For c = 1 the loop adds 0.25, 0.0278 and so
    // on, ending near 2.2796.
    for (int n = 2; previous > 1e-6f; ++n) {
        power = power * c / static_cast<float>(n);
        const float term = power * power;
        sum += term;
        previous = term;
    }
    return sum;
}

struct BLStepTablesAtLoad
{
    BLStepTablesAtLoad() { VBLStep::init(1.0f); }
};
const BLStepTablesAtLoad s_blStepTablesAtLoad;

} // namespace

void VBLStep::init(float)
{
    float kernel[kTableSize] = {};
    float running[kTableSize] = {};
    for (int i = 0; i < kTableSize; ++i) {
        ms_step[i] = 0.0f;
        ms_ramp[i] = 0.0f;
        ms_step_split[i] = 0.0f;
        ms_ramp_split[i] = 0.0f;
        ms_parb_split[i] = 0.0f;
    }

    // Kaiser window of half-width 4 (beta 16) times sinc.
    const float windowNorm = BesselSeries(8.0f);
    float sum = 0.0f;
    for (int i = 0; i < kTableSize; ++i) {
        const float x = static_cast<float>(i - 64) * 0.05882353f;
        float w = 0.0f;
        if (std::fabs(x) < 4.0f) {
            const float u = x / 4.0f;
            const float c = 8.0f * std::sqrt(1.0f - u * u);
            w = BesselSeries(c) / windowNorm;
        }
        const float y = 1.5707964f * x;
        const float s = std::fabs(y) < 1e-20f ? 1.0f : std::sin(y) / y;
        kernel[i] = w * s;
        sum += kernel[i];
        running[i] = sum;
    }

    // Dividing by the total makes the step end at 1, up to rounding; the step residual below
    // relies on this when it subtracts 1.
    const float norm = 1.0f / running[kTableSize - 1];
    for (int i = 0; i < kTableSize; ++i) {
        ms_sinc[i] = norm * kernel[i];
        ms_step[i] = norm * running[i];
    }

    float stepSum = 0.0f;
    float rampSum = 0.0f;
    for (int i = 0; i < kTableSize; ++i) {
        stepSum += ms_step[i];
        ms_ramp[i] = 0.0625f * stepSum;
        rampSum += ms_ramp[i];
        ms_parb[i] = 0.0625f * rampSum;
    }

    // Offsets that make the ramp and parabola residuals settle at 0.
    const float Cr = ms_ramp[120] - 3.5625f;
    // Entry 120 lies 3.5625 samples after the discontinuity (j = 7, k = 7); 6.345703 is half the
    // square of that, and 0.111328125 is 3.5625 / 32.
    const float Cp = ms_parb[120] - 6.345703f - 0.111328125f;

    for (int k = 0; k <= kPhases; ++k) {
        for (int j = 0; j < kTaps; ++j) {
            int s = 16 * j + 15 - k;
            // j = 0 with k = 16 gives -1.
            if (s < 0)
                s = 0;
            const int e = kTaps * k + j;
            // These taps do not lie after the discontinuity, so the ideal shape is still 0 and the
            // table value is itself the residual.
            if (j < 4) {
                ms_step_split[e] = ms_step[s];
                ms_ramp_split[e] = ms_ramp[s];
                ms_parb_split[e] = ms_parb[s];
            } else {
                // Time since the discontinuity, in samples.
                const float y = static_cast<float>(j - 3) - static_cast<float>(k) / 16.0f;
                ms_step_split[e] = ms_step[s] - 1.0f;
                ms_ramp_split[e] = ms_ramp[s] - y - Cr;
                // Summing a ramp in steps of 1/16 overshoots y*y/2 by y/32, which the last term
                // removes.
                ms_parb_split[e] = ms_parb[s] - 0.5f * y * y - Cp - 0.03125f * y;
            }
        }
    }
}

} // namespace VDSP
