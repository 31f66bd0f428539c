#pragma once
// The transient designer's channel kernel as it was before its gain's power
// of ten was computed inline: the reference that the faster code must stay
// close to. Only the tests include it, from one file.

#include "VDSP/FX/VDSPTransientDesigner.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace transient_before {

using VDSP::TDImpl;


// A smooth max(0, y).
inline double SoftPlus(double y)
{
    return 0.1 * std::log(std::exp(10.0 * y) + 1.0);
}


// libm's fmax/fmin (maxsd/minsd with NaN handling) inlined, with the same
// result for every input including signed zeros and NaNs; the *Const forms
// take a constant that is never NaN, in the argument position the call had.
inline double LibMax(double a, double b)
{
    if (a > b)
        return a;
    return b != b ? a : b;
}

inline double LibMin(double a, double b)
{
    if (a < b)
        return a;
    return b != b ? a : b;
}

// fmax(a, c)
inline double MaxConst(double a, double c)
{
    return a > c ? a : c;
}

// fmax(c, a)
inline double MaxConstFirst(double c, double a)
{
    return a >= c ? a : c;
}

// fmin(a, c)
inline double MinConst(double a, double c)
{
    return a < c ? a : c;
}

// fmin(c, a)
inline double MinConstFirst(double c, double a)
{
    return a <= c ? a : c;
}

inline float MinConstFirst(float c, float a)
{
    return a <= c ? a : c;
}

inline std::uint64_t Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// SoftPlus of the last argument seen, bit for bit.
struct SoftPlusCache
{
    std::uint64_t key = 0;
    double value = 0.0;
    bool valid = false;

    double Get(double y)
    {
        const std::uint64_t k = Bits(y);
        if (!valid || k != key) {
            key = k;
            value = SoftPlus(y);
            valid = true;
        }
        return value;
    }
};

// The detector steps that depend only on the input level.
struct LevelCache
{
    std::uint32_t xKey = 0, vKey = 0;
    bool xValid = false, vValid = false;
    float v = 0.0f;
    double J = 0.0, q = 0.0, r = 0.0;

    void Update(float x)
    {
        const std::uint32_t k = Bits(x);
        if (xValid && k == xKey)
            return;
        xKey = k;
        xValid = true;
        v = MinConstFirst(0.0f, -0.1f * std::log10(x) - 0.48f);
        const std::uint32_t kv = Bits(v);
        if (vValid && kv == vKey)
            return;
        vKey = kv;
        vValid = true;
        J = -2.78 * v;
        q = SoftPlus(-2.0 * v - 0.3);
        r = SoftPlus(-2.0 * v - 0.4);
    }
};

// 10^y as a float, for the last exponent seen.
struct GainCache
{
    std::uint64_t key = 0;
    float value = 0.0f;
    bool valid = false;

    float Get(double y)
    {
        const std::uint64_t k = Bits(y);
        if (!valid || k != key) {
            key = k;
            value = static_cast<float>(std::pow(10.0, y));
            valid = true;
        }
        return value;
    }
};

// The current parameter values in the forms the shaping uses.
struct ShapingControls
{
    double attackScale = 0.0, sustainScale = 0.0, margin = 0.0;
    float gain = 0.0f, wet = 0.0f, dry = 0.0f;

    void Take(const float* current)
    {
        attackScale = -current[TDImpl::kAttack] * 0.2733333333333333;
        sustainScale = -current[TDImpl::kRelease] * 0.05024509803921568;
        margin = 0.1 + 0.4 * (1.0 - current[TDImpl::kSensitivity]);
        gain = current[TDImpl::kGain];
        wet = current[TDImpl::kWetMix];
        dry = 1.0f - wet;
    }
};

// The detector chain of one channel, its states held in locals for a call.
struct Detector
{
    double fast, peak, attackShaper, levelPeak, sustain, tracker, balance;
    double meter = 0.0;
    const double fastRiseStep, fastFall, peakFall, attackRise, attackFall, levelPeakFall, sustainRise, sustainFall,
        pullUpStep, trackerRiseStep, trackerFall, balanceStep;
    SoftPlusCache tCache, sCache;

    explicit Detector(const TDImpl::TDChannel& ch)
        : fast(ch.m_fast), peak(ch.m_peak), attackShaper(ch.m_attackShaper), levelPeak(ch.m_levelPeak),
          sustain(ch.m_sustain), tracker(ch.m_tracker), balance(ch.m_balance), fastRiseStep(1.0 - ch.m_fastRise),
          fastFall(ch.m_fastFall), peakFall(ch.m_peakFall), attackRise(ch.m_attackRise), attackFall(ch.m_attackFall),
          levelPeakFall(ch.m_levelPeakFall), sustainRise(ch.m_sustainRise), sustainFall(ch.m_sustainFall),
          pullUpStep(1.0 - ch.m_sustainPullUp), trackerRiseStep(1.0 - ch.m_trackerRise), trackerFall(ch.m_trackerFall),
          balanceStep(1.0 - ch.m_balanceSmooth)
    {
    }

    void Store(TDImpl::TDChannel& ch) const
    {
        ch.m_fast = fast;
        ch.m_peak = peak;
        ch.m_attackShaper = attackShaper;
        ch.m_levelPeak = levelPeak;
        ch.m_sustain = sustain;
        ch.m_tracker = tracker;
        ch.m_balance = balance;
        ch.m_meter = meter;
    }

    // One frame: the shaping value f (a gain in powers of ten).
    inline float Step(double J, double q, double r, const ShapingControls& controls)
    {
        const double t = tCache.Get(J - 0.3 - 0.318 * fast);
        if (t > fast)
            fast += (t - fast) * fastRiseStep;
        else
            fast *= fastFall;
        if (t > peak)
            peak = t;
        else
            peak *= peakFall;

        const double d = MaxConst(1.78 * (peak - fast) - 0.05, -0.05);
        const double s = sCache.Get(d - 0.3);
        if (fast < s) {
            fast = s;
            const double np = SoftPlus(J - 0.3 - 0.318 * s);
            if (np > peak)
                peak = np;
        }

        const double m = MinConstFirst(0.0, controls.margin - d);
        if (m < attackShaper)
            attackShaper += (m - attackShaper) * attackRise;
        else
            attackShaper *= attackFall;

        if (q > levelPeak)
            levelPeak = q;
        else
            levelPeak *= levelPeakFall;

        if (r > sustain)
            sustain += (r - sustain) * sustainRise;
        else
            sustain *= sustainFall;
        const double rp = LibMax(r, sustain);

        double dd = rp - tracker;
        const double z = MinConstFirst(13.0, MaxConstFirst(0.0, 4.7 * dd));
        if (z > tracker) {
            tracker = z;
            dd = rp - z;
        }
        if (dd > 0.0) {
            tracker += trackerRiseStep * dd;
        } else {
            if (sustain < tracker)
                sustain += pullUpStep * (-dd);
            if (tracker > z)
                tracker *= trackerFall;
        }

        balance += ((levelPeak - z) - balance) * balanceStep;
        const double w = MinConst(0.3 - balance, 0.94);

        const float f = static_cast<float>(controls.attackScale * LibMin(attackShaper, m)) +
                        static_cast<float>(controls.sustainScale * w);
        if (f > meter)
            meter = f;
        return f;
    }
};

// Below 2^-1021 the exponent field is 0 or 1.
inline void Flush(double& state)
{
    if (std::fabs(state) < 4.450147717014403e-308)
        state = 0.0;
}

inline void ProcessChannel(TDImpl::TDChannel& ch, float** outputs, const float* const* inputs, int frames, int channels)
{
    if (ch.m_engine == nullptr)
        return;
    int glideFrames = 0;
    for (int i = 0; i < TDImpl::kParameterCount; ++i) {
        const float value = ch.m_engine->m_paramValue[i];
        if (value != ch.m_target[i]) {
            ch.m_target[i] = value;
            ch.m_increment[i] = (ch.m_target[i] - ch.m_current[i]) / 2048.0f;
            ch.m_remaining[i] = 2048;
        }
        if (ch.m_remaining[i] > glideFrames)
            glideFrames = ch.m_remaining[i];
    }
    Flush(ch.m_fast);
    Flush(ch.m_peak);
    Flush(ch.m_attackShaper);
    Flush(ch.m_levelPeak);
    Flush(ch.m_sustain);
    Flush(ch.m_tracker);
    Flush(ch.m_balance);

    Detector detector(ch);
    ShapingControls controls;
    controls.Take(ch.m_current);
    // Level-only and gain results are kept only for this call: the
    // floating-point environment may differ between calls.
    LevelCache level;
    GainCache gain;

    int n = 0;
    // While a glide runs, or with several channels summed, one frame at a time.
    const int fusedEnd = channels == 1 && glideFrames < frames ? glideFrames : frames;
    for (; n < fusedEnd; ++n) {
        if (glideFrames > 0) {
            --glideFrames;
            for (int i = 0; i < TDImpl::kParameterCount; ++i) {
                if (ch.m_remaining[i] > 0) {
                    if (--ch.m_remaining[i] == 0)
                        ch.m_current[i] = ch.m_target[i];
                    else
                        ch.m_current[i] += ch.m_increment[i];
                }
            }
            controls.Take(ch.m_current);
        }

        double x = 1e-5;
        if (channels >= 1) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += inputs[c][n];
            x = MaxConst(std::fabs(static_cast<double>(sum / static_cast<float>(channels))), 1e-5);
        }
        level.Update(static_cast<float>(x));
        const float f = detector.Step(level.J, level.q, level.r, controls);
        if (channels >= 1) {
            const float g = gain.Get((20.0 * f + controls.gain) * 0.05) * controls.wet + controls.dry;
            for (int c = 0; c < channels; ++c)
                outputs[c][n] = inputs[c][n] * g;
        }
    }

    // One channel with the controls settled: the level steps, the detector
    // chain and the gains in separate passes over short runs, so the
    // independent library calls can overlap. (0 + s) / 1 is s, and fabs
    // drops the sign, so the level is read straight from the input.
    if (n < frames) {
        const float* in = inputs[0];
        float* out = outputs[0];
        constexpr int kRun = 64;
        double J[kRun], q[kRun], r[kRun];
        float f[kRun];
        while (n < frames) {
            const int run = frames - n < kRun ? frames - n : kRun;
            for (int k = 0; k < run; ++k) {
                level.Update(static_cast<float>(MaxConst(std::fabs(static_cast<double>(in[n + k])), 1e-5)));
                J[k] = level.J;
                q[k] = level.q;
                r[k] = level.r;
            }
            for (int k = 0; k < run; ++k)
                f[k] = detector.Step(J[k], q[k], r[k], controls);
            for (int k = 0; k < run; ++k) {
                const float g = gain.Get((20.0 * f[k] + controls.gain) * 0.05) * controls.wet + controls.dry;
                out[n + k] = in[n + k] * g;
            }
            n += run;
        }
    }

    detector.Store(ch);
}

// TDImpl::Process with the former channel kernel.
inline void Process(TDImpl& engine, float** outputs, const float* const* inputs, int frames, int channels)
{
    if (channels > engine.m_channelCount)
        channels = engine.m_channelCount;
    if (engine.m_channelCount < 1)
        return;
    if (engine.m_linked > 0.5f) {
        ProcessChannel(engine.m_channels[0], outputs, inputs, frames, channels);
        engine.m_meter = engine.m_channels[0].m_meter;
        return;
    }
    if (channels < 1) {
        engine.m_meter = engine.m_channels[0].m_meter;
        return;
    }
    for (int c = 0; c < channels; ++c)
        ProcessChannel(engine.m_channels[c], outputs + c, inputs + c, frames, 1);
    engine.m_meter = engine.m_channels[0].m_meter;
    for (int c = 1; c < channels; ++c)
        if (engine.m_channels[c].m_meter > engine.m_meter)
            engine.m_meter = engine.m_channels[c].m_meter;
}

} // namespace transient_before
