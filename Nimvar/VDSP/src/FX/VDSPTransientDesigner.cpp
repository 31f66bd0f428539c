/*
 * Shapes the attack and sustain of audio by following its level through a chain of smoothed states
 * and turning them into a gain per sample. A voice pushes port values that have moved into the
 * engine, which keeps them both as 0 to 1 and in natural units, and its channels glide to the new
 * values while processing. Configure creates the channels, so it has to run before Process, which
 * otherwise returns without touching the outputs. A channel copies its states into a local
 * detector, runs the level, detector and gain steps, and stores the states back at the end. The
 * node owns the engine, while voices and text converters borrow it.
 */
#include "VDSP/FX/VDSPTransientDesigner.h"

#include "VDSP/FX/SoftPlusBound.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace VDSP {

namespace {

// A smooth max(0, y).
inline double SoftPlus(double y)
{
    // The factor 10 sets how sharp the bend at zero is: y = 0 gives 0.1 ln 2 = 0.0693, y = 1 gives
    // 1.0000045, and y = -0.3 gives 0.00486. The result stays above zero for moderate negative y,
    // so states fed from it settle near small positive values.
    return 0.1 * std::log(std::exp(10.0 * y) + 1.0);
}

// 2^(j/64).
alignas(64) constexpr double kExp2Sixtyfourths[64] = {
    0x1.0000000000000p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
    0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92de0p+0,
    0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
    0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
    0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cd0p+0,
    0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
    0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
    0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e50p+0,
    0x1.9c49182a3f090p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
    0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
    0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
    0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e4540p+0, 0x1.fa7c1819e90d8p+0
};

// e^x for |x| below 700, inline and without a library call: x = (64m + j)
// ln2 / 64 + r with |r| at most about ln2 / 128, e^r by its series to r^5
// (the first term left out is below 4e-17). Relative error a few units in
// the last place, in any rounding mode; no table look-up depends on the
// rounding of the index, since any whole index leaves r as small.
inline double ExpInline(double x)
{
    const double scaled = x * 0x1.71547652b82fep+6;  // x * 64 / ln2
    // Adding or subtracting 0.5 before the truncating cast rounds to the nearest whole number.
    // With |x| below 700, |k| stays under 64632, so the cast fits an int. For x = 1, scaled is
    // 92.33, k is 92 and r is about 0.0036.
    const int k = static_cast<int>(scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
    const double r = x - static_cast<double>(k) * 0x1.62e42fefa39efp-7;  // ln2 / 64
    const double r2 = r * r;
    const double series =
        (1.0 + r) + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * ((1.0 / 24.0) + r * (1.0 / 120.0)));
    // k splits into 64 * (k >> 6) + (k & 63), and the shift has to round down for negative k: k =
    // -1 gives an exponent of -1 and table entry 63, thus 2^-1 * 2^(63/64) = 2^(-1/64). The biased
    // exponent runs from 13 to 2032 at the limits of x, so the bits form a normal power of two.
    const std::uint64_t scaleBits = static_cast<std::uint64_t>(1023 + (k >> 6)) << 52;
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    return scale * (kExp2Sixtyfourths[k & 63] * series);
}

void CopyText(const char* text, char* out, int length)
{
    if (out == nullptr || length < 1)
        return;
    // strncpy writes no terminator when the text fills the space, hence the explicit zero after
    // it. A ten-character text with length 5 leaves four characters and the terminator.
    std::strncpy(out, text, static_cast<size_t>(length - 1));
    out[length - 1] = '\0';
}

// libm's fmax/fmin (maxsd/minsd with NaN handling) inlined, with the same
// result for every input including signed zeros and NaNs; the *Const forms
// take a constant that is never NaN, in the argument position the call had.
inline double LibMax(double a, double b)
{
    if (a > b)
        return a;
    // Reached on a tie or when either value is a NaN. A NaN in b yields a, a NaN in a yields b,
    // and a tie yields b, which decides the sign when both are zeros.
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
    // Comparing bits instead of values lets a repeated NaN hit a cache and keeps +0.0 and -0.0
    // apart, which value comparison would do the other way round.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Above this a soft maximum of an argument at or below -0.3 (at most
// 0.1 log(1 + e^-3) = 0.004859) never wins a comparison.
constexpr double kDecidesNothing = 0.005;

// SoftPlus of the last argument seen, bit for bit.
struct SoftPlusCache
{
    std::uint64_t key = 0;
    double value = 0.0;
    // Needed because a key of 0 is also the bit pattern of +0.0; without the flag a first lookup
    // of 0.0 would return the initial value.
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

// The detector steps that depend only on the input level: J, and the
// arguments of the level's two soft maxima, which the detector takes only
// when they can win their comparisons.
struct LevelCache
{
    std::uint32_t xKey = 0, vKey = 0;
    bool xValid = false, vValid = false;
    float v = 0.0f;
    double J = 0.0, qArgument = 0.0, rArgument = 0.0;

    void Update(float x)
    {
        const std::uint32_t k = Bits(x);
        if (xValid && k == xKey)
            return;
        xKey = k;
        xValid = true;
        // v is 0 for levels up to about 1.6e-5 and negative above. At x = 1 it is -0.48, giving J
        // = 1.3344, qArgument = 0.66 and rArgument = 0.56. As v is at most 0, the two arguments do
        // not go below -0.3 and -0.4.
        v = MinConstFirst(0.0f, -0.1f * std::log10(x) - 0.48f);
        // The second key catches different levels that share a v, such as very quiet ones where v
        // is held at 0, and leaves the derived values alone.
        const std::uint32_t kv = Bits(v);
        if (vValid && kv == vKey)
            return;
        vKey = kv;
        vValid = true;
        J = -2.78 * v;
        qArgument = -2.0 * v - 0.3;
        rArgument = -2.0 * v - 0.4;
    }
};

// 10^y as a float, for the last exponent seen: e^(y ln10) inline, which
// rounds to the library's float but in the rarest cases (one unit in its last
// place). The gain feeds nothing back, so nothing adds up.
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
            const double x = y * 0x1.26bb1bbb55516p+1;  // ln 10
            // A NaN also fails the range test and goes to pow, so ExpInline does not cast it to an
            // int. For y = 0.3 the result is about 1.995.
            value = static_cast<float>(std::fabs(x) < 700.0 ? ExpInline(x) : std::pow(10.0, y));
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
        // Attack and release are in dB here. The scales are negated because the attack shaper is
        // at most 0: a positive attack setting times a negative shaper gives a positive f, thus
        // more gain.
        attackScale = -current[TDImpl::kAttack] * 0.2733333333333333;
        sustainScale = -current[TDImpl::kRelease] * 0.05024509803921568;
        // The margin shrinks from 0.5 at sensitivity 0 to 0.1 at sensitivity 1; 0.725 gives 0.21.
        // A jump d below it causes no attack shaping, so higher sensitivity reacts to smaller
        // hits.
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
    // Starts at 0 for each call, so the stored meter is the largest f of that call and is not
    // below 0.
    double meter = 0.0;
    // The members ending in Step hold 1 minus a decay coefficient, while attackRise and
    // sustainRise are applied to the difference as they are. At 44100 Hz attackRise is
    // exp(-0.0036) = 0.9964, so attackShaper nearly reaches its target in one frame.
    const double fastRiseStep, fastFall, peakFall, attackRise, attackFall, levelPeakFall, sustainRise, sustainFall,
        pullUpStep, trackerRiseStep, trackerFall, balanceStep;
    const SoftPlusBound& bound;
    SoftPlusCache tCache, sCache, qCache, rCache;

    explicit Detector(const TDImpl::TDChannel& ch)
        : fast(ch.m_fast), peak(ch.m_peak), attackShaper(ch.m_attackShaper), levelPeak(ch.m_levelPeak),
          sustain(ch.m_sustain), tracker(ch.m_tracker), balance(ch.m_balance), fastRiseStep(1.0 - ch.m_fastRise),
          fastFall(ch.m_fastFall), peakFall(ch.m_peakFall), attackRise(ch.m_attackRise), attackFall(ch.m_attackFall),
          levelPeakFall(ch.m_levelPeakFall), sustainRise(ch.m_sustainRise), sustainFall(ch.m_sustainFall),
          pullUpStep(1.0 - ch.m_sustainPullUp), trackerRiseStep(1.0 - ch.m_trackerRise), trackerFall(ch.m_trackerFall),
          balanceStep(1.0 - ch.m_balanceSmooth), bound(SoftPlusBound::Get())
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
    inline float Step(double J, double qArgument, double rArgument, const ShapingControls& controls)
    {
        // A soft maximum only meets states it is compared with and taken
        // when it is larger: where its bound is not larger than them, it
        // loses every comparison whatever its exact value, so it is not
        // computed. The soft maximum of an argument at or below -0.3 is at
        // most 0.1 log(1 + e^-3), under 0.00486 whatever the rounding, so a
        // quiet input after a hit costs no library call while its states fall.
        const double y = J - 0.3 - 0.318 * fast;
        // The shortcut is exact only while bound returns at least what SoftPlus gives. If it came
        // out lower, a soft maximum that should win would be skipped and the states would fall
        // instead of rise.
        const double tMost = bound(y);
        if ((y <= -0.3 && fast > kDecidesNothing && peak > kDecidesNothing) || (tMost <= fast && tMost <= peak)) {
            fast *= fastFall;
            peak *= peakFall;
        } else {
            // fast climbs by a small fraction per frame while peak takes t at once, so a sudden
            // hit opens a gap between them. That gap is what the attack part measures.
            const double t = tCache.Get(y);
            if (t > fast)
                fast += (t - fast) * fastRiseStep;
            else
                fast *= fastFall;
            if (t > peak)
                peak = t;
            else
                peak *= peakFall;
        }

        // From rest at 44100 Hz, x = 1 gives t of about 1.034: peak jumps there, fast is still
        // near 0.001, and d becomes about 1.79. Once fast is at or above peak, d rests at its
        // floor of -0.05.
        const double d = MaxConst(1.78 * (peak - fast) - 0.05, -0.05);
        // d - 0.3 at or below -0.3 likewise.
        if (!(d <= 0.0 && fast > kDecidesNothing) && !(bound(d - 0.3) <= fast)) {
            // A large jump pulls fast straight up to s, which closes the gap for the next frame:
            // with d = 1.79, fast goes to about 1.49. d is already taken, so the attack step below
            // still sees the whole jump. peak is then checked against the soft maximum for the
            // raised fast.
            const double s = sCache.Get(d - 0.3);
            if (fast < s) {
                fast = s;
                const double np = SoftPlus(J - 0.3 - 0.318 * s);
                if (np > peak)
                    peak = np;
            }
        }

        // m is 0 until d passes the margin, then goes negative by the excess: margin 0.21 and d =
        // 1.79 give -1.58. attackShaper follows it down quickly and decays back towards 0 when m
        // is no longer below it.
        const double m = MinConstFirst(0.0, controls.margin - d);
        if (m < attackShaper)
            attackShaper += (m - attackShaper) * attackRise;
        else
            attackShaper *= attackFall;

        if (bound(qArgument) <= levelPeak) {
            // The fall has a time constant of about 28 seconds, so levelPeak acts as a memory of
            // the loudest recent level.
            levelPeak *= levelPeakFall;
        } else {
            const double q = qCache.Get(qArgument);
            if (q > levelPeak)
                levelPeak = q;
            else
                levelPeak *= levelPeakFall;
        }

        // r is also the sustain's maximum with its fallen value.
        double rp;
        const double rMost = bound(rArgument);
        const double fallen = sustain * sustainFall;
        // r would be used twice, against sustain and then against the fallen sustain, so its bound
        // has to lose to both before the value can be left out.
        if (rMost <= fallen && rMost <= sustain) {
            sustain = fallen;
            rp = fallen;
        } else {
            const double r = rCache.Get(rArgument);
            if (r > sustain)
                sustain += (r - sustain) * sustainRise;
            else
                sustain *= sustainFall;
            // When sustain rose it is still short of r or equal to it, so rp is r; when it fell,
            // rp is the larger of r and the fallen value.
            rp = LibMax(r, sustain);
        }

        double dd = rp - tracker;
        // z is 4.7 times the distance of rp above the tracker, held between 0 and 13. With rp =
        // 0.56 and tracker = 0, z is 2.63, so the tracker jumps past rp and dd turns to about
        // -2.07. A tracker above roughly 0.82 rp makes no such jump.
        const double z = MinConstFirst(13.0, MaxConstFirst(0.0, 4.7 * dd));
        if (z > tracker) {
            tracker = z;
            // dd has to be taken again after the jump, since its sign picks the branch below.
            dd = rp - z;
        }
        if (dd > 0.0) {
            tracker += trackerRiseStep * dd;
        } else {
            // With the tracker at or above rp, sustain is drawn up by a fraction of the distance,
            // which raises rp in later frames, and the tracker decays unless it has just been set
            // to z.
            if (sustain < tracker)
                sustain += pullUpStep * (-dd);
            if (tracker > z)
                tracker *= trackerFall;
        }

        // A fresh hit makes z large and drags balance down, so w grows, up to 0.94. As z returns
        // to 0, balance moves towards levelPeak and w drops to 0.3 - levelPeak, negative for loud
        // material. With a positive release setting that negative w raises the gain after the hit.
        balance += ((levelPeak - z) - balance) * balanceStep;
        const double w = MinConst(0.3 - balance, 0.94);

        // Both products are rounded to float before they are added; summing in double would change
        // the last bits. LibMin takes the deeper of the shaper and this frame's m, so the first
        // frame of a hit gets its full effect.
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
    // The limit is 2^-1021, twice the smallest normal double. States that decay through silence
    // become exactly 0 between calls instead of lingering as subnormal numbers.
    if (std::fabs(state) < 4.450147717014403e-308)
        state = 0.0;
}

} // namespace

// ---------------------------------------------------------------------------
// TDImpl

const TDImpl::ParameterRecord TDImpl::p[TDImpl::kParameterCount] = {
    {"WetMix", "%", 1.0f, 1.0f},     {"Attack", "dB", 0.5f, 0.0f},        {"Release", "dB", 0.5f, 0.0f},
    {"Gain", "dB", 0.5f, 0.0f},      {"Sensitivity", "%", 0.725f, 0.725f}, {"Linked", "", 0.0f, 0.0f},
};

TransientDesigner* CreateNewTransientDesigner()
{
    // The engine has no channels yet, so Process does nothing until Configure is called. The
    // caller takes ownership.
    TDImpl* engine = new TDImpl();
    for (int i = 0; i < TDImpl::kParameterCount; ++i) {
        engine->m_paramValue[i] = TDImpl::p[i].defaultValue;
        engine->m_param01[i] = engine->ConvertParameterValueToParameter01(i, TDImpl::p[i].defaultValue);
    }
    engine->BuildCoeffs();
    return engine;
}

TDImpl::TDImpl() : m_meter(0.0), m_sampleRate(44100.0), m_linked(0.0f), m_channelCount(0), m_channels(nullptr)
{
    for (int i = 0; i < kParameterCount; ++i)
        m_param01[i] = m_paramValue[i] = 0.0f;
}

TDImpl::~TDImpl()
{
    delete[] m_channels;
}

void TDImpl::Configure(float sampleRate, int channels)
{
    m_sampleRate = sampleRate;
    if (channels < 0)
        channels = 0;
    // A changed count replaces the channels, which start from zeroed states with the current
    // parameters. With the same count, states and running glides carry on.
    if (channels != m_channelCount) {
        delete[] m_channels;
        m_channels = channels > 0 ? new TDChannel[static_cast<size_t>(channels)] : nullptr;
        m_channelCount = channels;
        for (int c = 0; c < channels; ++c)
            m_channels[c].Configure(this, sampleRate);
    } else {
        // Same count: a new rate, states kept.
        for (int c = 0; c < channels; ++c)
            m_channels[c].m_sampleRate = sampleRate;
    }
    // Kept channels have just a new rate at this point, so their coefficients would still belong
    // to the old one without this call.
    BuildCoeffs();
}

void TDImpl::BuildCoeffs()
{
    m_linked = m_paramValue[kLinked];
    for (int c = 0; c < m_channelCount; ++c)
        m_channels[c].BuildCoeffs();
}

int TDImpl::GetParameterCount()
{
    return kParameterCount;
}

float TDImpl::GetParameter(int index)
{
    return index >= 0 && index < kParameterCount ? m_param01[index] : 0.0f;
}

float TDImpl::GetParameterValue(int index)
{
    return index >= 0 && index < kParameterCount ? m_paramValue[index] : 0.0f;
}

void TDImpl::GetParameterName(int index, char* text, int length)
{
    if (index < 0 || index >= kParameterCount)
        return;
    CopyText(p[index].name, text, length);
}

void TDImpl::GetParameterDisplay(int index, char* text, int length)
{
    if (index < 0 || index >= kParameterCount)
        return;
    char buffer[96];
    // The cast drops the fraction and the width pads with zeros: 0.725 shows as "072 %". The other
    // parameters show two decimals, such as "7.50 dB".
    if (index == kWetMix || index == kSensitivity)
        std::snprintf(buffer, sizeof buffer, "%03li %s", static_cast<long>(100.0f * m_paramValue[index]), p[index].unit);
    else
        std::snprintf(buffer, sizeof buffer, "%.02f %s", static_cast<double>(m_paramValue[index]), p[index].unit);
    CopyText(buffer, text, length);
}

void TDImpl::SetParameter(int index, float value01)
{
    if (index < 0 || index >= kParameterCount)
        return;
    m_param01[index] = value01;
    // value01 is not clamped, so values outside 0 to 1 extrapolate. 0.75 for attack stores 7.5 dB.
    // Channels pick the new value up as a glide target in their next Process; BuildCoeffs
    // refreshes the linked flag and also recomputes twelve exponentials per channel.
    m_paramValue[index] = ConvertParameter01ToParameterValue(index, value01);
    BuildCoeffs();
}

void TDImpl::SetParameterValue(int index, float value)
{
    if (index < 0 || index >= kParameterCount)
        return;
    m_paramValue[index] = value;
    m_param01[index] = ConvertParameterValueToParameter01(index, value);
    BuildCoeffs();
}

float TDImpl::ConvertParameter01ToParameterValue(int index, float x)
{
    switch (index) {
    case kWetMix:
    case kSensitivity:
    case kLinked:
        return x;
    case kAttack:
        return (x - 0.5f) * 30.0f;
    case kRelease:
        return (x - 0.5f) * 48.0f;
    case kGain:
        return (x - 0.5f) * 24.0f;
    default:
        return 0.0f;
    }
}

float TDImpl::ConvertParameterValueToParameter01(int index, float v)
{
    switch (index) {
    case kAttack:
        return v / 30.0f + 0.5f;
    case kRelease:
        return v / 48.0f + 0.5f;
    case kGain:
        return v / 24.0f + 0.5f;
    default:
        return v;
    }
}

void TDImpl::Process(float** outputs, const float* const* inputs, int frames, int channels)
{
    if (channels > m_channelCount)
        channels = m_channelCount;
    if (m_channelCount < 1)
        return;
    if (m_linked > 0.5f) {
        // Linked mode runs the first channel's detector on the average of the inputs and applies
        // one gain to all of them. The other channels' states and glides stand still meanwhile.
        m_channels[0].Process(outputs, inputs, frames, channels);
        m_meter = m_channels[0].m_meter;
        return;
    }
    if (channels < 1) {
        m_meter = m_channels[0].m_meter;
        return;
    }
    for (int c = 0; c < channels; ++c)
        m_channels[c].Process(outputs + c, inputs + c, frames, 1);
    m_meter = m_channels[0].m_meter;
    for (int c = 1; c < channels; ++c)
        if (m_channels[c].m_meter > m_meter)
            m_meter = m_channels[c].m_meter;
}

int TDImpl::GetOutputParameterCount()
{
    return 1;
}

float TDImpl::GetOutputParameter(int index)
{
    return index == 0 ? static_cast<float>(m_meter) : 0.0f;
}

// ---------------------------------------------------------------------------
// TDImpl::TDChannel

TDImpl::TDChannel::TDChannel()
    : m_engine(nullptr), m_meter(0.0), m_sampleRate(44100.0), m_fast(0.0), m_peak(0.0), m_attackShaper(0.0),
      m_levelPeak(0.0), m_sustain(0.0), m_tracker(0.0), m_balance(0.0), m_fastRise(0.0), m_fastFall(0.0),
      m_peakFall(0.0), m_attackRise(0.0), m_attackFall(0.0), m_levelPeakFall(0.0), m_sustainRise(0.0),
      m_sustainFall(0.0), m_sustainPullUp(0.0), m_trackerRise(0.0), m_trackerFall(0.0), m_balanceSmooth(0.0)
{
    for (int i = 0; i < kParameterCount; ++i) {
        m_target[i] = m_current[i] = m_increment[i] = 0.0f;
        m_remaining[i] = 0;
    }
}

TDImpl::TDChannel::~TDChannel() = default;

void TDImpl::TDChannel::Configure(TDImpl* engine, double sampleRate)
{
    m_engine = engine;
    m_sampleRate = sampleRate;
    m_fast = m_peak = m_attackShaper = m_levelPeak = m_sustain = m_tracker = m_balance = 0.0;
    BuildCoeffs();
    // Current values start at their targets, so a new channel does not glide in. Parameters set
    // after Configure do glide.
    for (int i = 0; i < kParameterCount; ++i) {
        m_target[i] = m_current[i] = engine->m_paramValue[i];
        m_increment[i] = 0.0f;
        m_remaining[i] = 0;
    }
}

void TDImpl::TDChannel::BuildCoeffs()
{
    const double fs = m_sampleRate;
    // Each coefficient is exp(-a / fs), where 1 / a is the time constant in seconds, so the timing
    // holds at any rate. For sustainFall, 1 / 10.83 is 92 ms: at 44100 Hz the factor is 0.99975
    // and a state drops to 37% after about 4073 frames. The rate must be above 0.
    m_fastRise = std::exp(-40.80895976715265 / fs);
    m_fastFall = std::exp(-1.5318088844263265 / fs);
    m_peakFall = std::exp(-1.5915494309189535 / fs);
    m_attackRise = std::exp(-159.15494309189532 / fs);
    m_attackFall = std::exp(-14.468631190172303 / fs);
    m_levelPeakFall = std::exp(-0.03617157797543075 / fs);
    m_sustainRise = std::exp(-33.862753849339434 / fs);
    m_sustainFall = std::exp(-10.826866876999683 / fs);
    m_sustainPullUp = std::exp(-18.293671619758086 / fs);
    m_trackerRise = std::exp(-18.08578898771538 / fs);
    m_trackerFall = std::exp(-5.167368282204394 / fs);
    m_balanceSmooth = std::exp(-36.17157797543076 / fs);
}

void TDImpl::TDChannel::Process(float** outputs, const float* const* inputs, int frames, int channels)
{
    if (m_engine == nullptr)
        return;
    int glideFrames = 0;
    for (int i = 0; i < kParameterCount; ++i) {
        const float value = m_engine->m_paramValue[i];
        // The test is against the target, not the current value, so a running glide is not
        // restarted every call. A new value during a glide starts a fresh 2048 frames from
        // wherever the current value is: 0 to 6 dB moves by 0.0029 per frame.
        if (value != m_target[i]) {
            m_target[i] = value;
            m_increment[i] = (m_target[i] - m_current[i]) / 2048.0f;
            m_remaining[i] = 2048;
        }
        if (m_remaining[i] > glideFrames)
            glideFrames = m_remaining[i];
    }
    Flush(m_fast);
    Flush(m_peak);
    Flush(m_attackShaper);
    Flush(m_levelPeak);
    Flush(m_sustain);
    Flush(m_tracker);
    Flush(m_balance);

    Detector detector(*this);
    ShapingControls controls;
    controls.Take(m_current);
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
            for (int i = 0; i < kParameterCount; ++i) {
                if (m_remaining[i] > 0) {
                    // The last step assigns the target, so rounding in the repeated additions
                    // leaves no offset.
                    if (--m_remaining[i] == 0)
                        m_current[i] = m_target[i];
                    else
                        m_current[i] += m_increment[i];
                }
            }
            controls.Take(m_current);
        }

        // The floor of 1e-5 keeps the logarithm in LevelCache finite for silence. A NaN input also
        // ends up at this level, so it does not enter the detector states.
        double x = 1e-5;
        if (channels >= 1) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += inputs[c][n];
            x = MaxConst(std::fabs(static_cast<double>(sum / static_cast<float>(channels))), 1e-5);
        }
        level.Update(static_cast<float>(x));
        const float f = detector.Step(level.J, level.qArgument, level.rArgument, controls);
        if (channels >= 1) {
            // f is in powers of ten and the gain in dB, so 20 f + gain is in dB and the factor
            // 0.05 turns it back into an exponent. f = 0.3 with 0 dB gain is a factor of 1.995; at
            // wet 0.5 that blends to g = 1.498. The inputs were summed first, so processing in
            // place works.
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
        // Only a call with exactly one channel gets here, since otherwise the loop above runs to
        // the last frame. With 512 frames and 100 left in a glide, that loop does 100 and this
        // part does 412.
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
                q[k] = level.qArgument;
                r[k] = level.rArgument;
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

    // The detector worked on copies, so without this the next call would start from the old states
    // and the meter would not change.
    detector.Store(*this);
}

// ---------------------------------------------------------------------------
// VDSPTransientDesignerConvertParam

V_DEFINE_CLASS(VDSPTransientDesignerConvertParam, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPTransientDesignerConvertParam)

VDSPTransientDesignerConvertParam::VDSPTransientDesignerConvertParam(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()), m_engine(nullptr), m_index(-1)
{
}

VDSPTransientDesignerConvertParam::~VDSPTransientDesignerConvertParam() = default;

void VDSPTransientDesignerConvertParam::Bind(TransientDesigner* engine, int index)
{
    m_engine = engine;
    m_index = index;
}

const char* VDSPTransientDesignerConvertParam::GetTypeName()
{
    return "VST Param";
}

const char* VDSPTransientDesignerConvertParam::GetTypeDescription()
{
    return "(units)";
}

float VDSPTransientDesignerConvertParam::ConvertFromText(const char* text, float, ConvertType)
{
    if (m_engine == nullptr || text == nullptr)
        return 0.0f;
    const double v = std::strtod(text, nullptr);
    // Parsing stops at the first character that is not part of a number, so "6 dB" for attack
    // reads 6 and returns 0.7. Text without a number reads as 0, which is the centre 0.5 for the
    // dB parameters.
    return m_engine->ConvertParameterValueToParameter01(m_index, static_cast<float>(v));
}

void VDSPTransientDesignerConvertParam::ConvertToText(float, char* out, int len, float, ConvertType)
{
    if (out == nullptr || len < 1)
        return;
    // An unbound converter leaves this empty string. Otherwise the text shows the value the engine
    // holds, not the float passed in.
    out[0] = '\0';
    if (m_engine != nullptr)
        m_engine->GetParameterDisplay(m_index, out, len);
}

// ---------------------------------------------------------------------------
// TransientDesignerNode

TransientDesignerNode::TransientDesignerNode(TransientDesigner* engine, VClass* pClass)
    : VDSPNode(pClass), m_engine(engine)
{
    for (int i = 0; i < TDImpl::kParameterCount; ++i) {
        m_converts[i] = new VDSPTransientDesignerConvertParam();
        m_converts[i]->Bind(m_engine, i);
        RegisterOwnedConvert(m_converts[i]);
    }
}

TransientDesignerNode::~TransientDesignerNode()
{
    // Voices keep a plain pointer to the engine, so they have to go before it is deleted.
    DeleteVoices();
    delete m_engine;
    m_engine = nullptr;
    for (VDSPTransientDesignerConvertParam* convert : m_converts)
        convert->Release();
}

TransientDesignerNode::EngineVoice::EngineVoice(VDSPNode* node, int index, int channels, float wetSetUp)
    : VDSPVoice(node, index), m_engine(static_cast<TransientDesignerNode*>(node)->GetEngine()), m_last{},
      m_parameterCount(0), m_channels(channels < kMaxChannels ? channels : kMaxChannels), m_wetSetUp(wetSetUp)
{
    if (m_engine != nullptr)
        m_parameterCount = m_engine->GetParameterCount();
    if (m_parameterCount > TDImpl::kParameterCount)
        m_parameterCount = TDImpl::kParameterCount;
}

TransientDesignerNode::EngineVoice::~EngineVoice()
{
    m_engine = nullptr;
}

void TransientDesignerNode::EngineVoice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    if (m_engine == nullptr || songInfo == nullptr)
        return;
    // Configure comes first so that channels exist when the parameters arrive. The set-up values
    // are 0 dB for attack, release and gain, and 0.5 for linked, which does not count as linked
    // because the test is for above 0.5.
    m_engine->Configure(songInfo->m_sampleRate, m_channels);
    for (int i = 0; i < m_parameterCount; ++i) {
        m_last[i] = i == 0 ? m_wetSetUp : 0.5f;
        m_engine->SetParameter(i, m_last[i]);
    }
}

void TransientDesignerNode::EngineVoice::ProcessBuffer(const SongInfo* songInfo)
{
    if (m_engine == nullptr || songInfo == nullptr)
        return;
    for (int i = 0; i < m_parameterCount; ++i) {
        const float value = ControlIn(i);
        // The threshold avoids rebuilding coefficients for controls that stand still. m_last
        // changes only on a push, so a slow drift adds up until it passes 1e-6 and is sent.
        if (std::fabs(value - m_last[i]) >= 1e-6f) {
            m_last[i] = value;
            m_engine->SetParameter(i, value);
        }
    }
    float* outputs[kMaxChannels] = {};
    const float* inputs[kMaxChannels] = {};
    for (int c = 0; c < m_channels; ++c) {
        outputs[c] = m_audioOut[c];
        inputs[c] = m_audioIn[c];
    }
    m_engine->Process(outputs, inputs, songInfo->m_oversampledBlockLength, m_channels);
    // Read after Process, which sets the meter for this block.
    SetControlOutValue(0, m_engine->GetOutputParameter(0));
}

// ---------------------------------------------------------------------------
// VDSPTransientDesigner

V_DEFINE_CLASS(VDSPTransientDesigner, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDSPTransientDesigner)

VDSPTransientDesigner::VDSPTransientDesigner(VClass* pClass)
    : TransientDesignerNode(CreateNewTransientDesigner(), pClass != nullptr ? pClass : TheClass())
{
}

VDSPTransientDesigner::~VDSPTransientDesigner() = default;

VDSPTransientDesigner* VDSPTransientDesigner::New()
{
    VDSPTransientDesigner* node = new VDSPTransientDesigner();
    node->InitializePorts();
    return node;
}

VDSPTransientDesigner* VDSPTransientDesigner::Copy() const
{
    return nullptr;
}

void VDSPTransientDesigner::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VDSPTransientDesigner::InitializePorts()
{
    VDSPNode::InitializePorts();
    // Port numbers must match the engine's parameter numbers, because the voice passes control i
    // to parameter i. Port 2, Sustain, thus drives the parameter the engine calls Release.
    AddPort(0, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, m_converts[0]), true);
    AddPort(1, new VDSPPortControlIn("Attack", 0.5f, 0.0f, 1.0f, m_converts[1]), true);
    AddPort(2, new VDSPPortControlIn("Sustain", 0.5f, 0.0f, 1.0f, m_converts[2]), true);
    AddPort(3, new VDSPPortControlIn("Gain", 0.5f, 0.0f, 1.0f, m_converts[3]), true);
    AddPort(4, new VDSPPortControlIn("Sensitivity", 0.5f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(5, new VDSPPortControlIn("Linked", 1.0f, 0.0f, 1.0f, sc_switch), true);
    AddPort(0, new VDSPPortControlOut("Meter"), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
}

void VDSPTransientDesigner::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VDSPTransientDesigner::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VDSPTransientDesigner::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VDSPTransientDesigner::GetDescriptorString()
{
    return kDescriptor;
}

VDSPTransientDesigner::Voice::Voice(VDSPNode* node, int index) : EngineVoice(node, index, 1, 1.0f) {}

} // namespace VDSP
