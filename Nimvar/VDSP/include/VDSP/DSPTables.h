#pragma once
// Process-wide read-only tables shared by the modules and the drum voices, so
// that nothing evaluates a logarithm, exponential, hyperbolic tangent or sine
// per sample, and the fast power of two.
//
// The tables are filled before any audio thread runs (VAnalog when the
// library is loaded; VTrig and VBLStep by the instrument's start-up, and also
// at load so that nothing can read them empty) and are only read afterwards,
// without locks. Calling an init function again rebuilds identical contents;
// it must not run while another thread reads the table.
//
// Look-ups convert to an integer with the current rounding mode, as the audio
// thread runs it (toward negative infinity, so the conversion is a floor).
// Every look-up limits its argument to the table first: no float input, NaN
// and infinities included, reads outside the table.

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace VDSP {

// ---------------------------------------------------------------------------
// Limiter curves of diodes, transistors, JFETs and differential pairs.
// Entry i holds the curve at o = (i - 1024) / 32 (o from -32 to +32); entry
// 1024 is 0 in every table. A look-up takes 32 * o. Tables whose names end in
// _s_tab hold the curve times 32, ready to be the argument of a further look-up.
class VAnalog
{
public:
    static constexpr int kTableSize = 2049;
    static constexpr int kCentre = 1024;

    static constexpr float m_fScale = 32.0f;
    static constexpr float m_invFScale = 0.03125f;

    static float ms_diodelim_tab[kTableSize];
    static float ms_diodelim_s_tab[kTableSize];
    static float ms_diodeonelim_tab[kTableSize];
    static float ms_jfetlim_tab[kTableSize];
    static float ms_transisterlim_tab[kTableSize];
    static float ms_mooglim_tab[kTableSize];
    static float ms_mooglim_s_tab[kTableSize];
    static float ms_otalim_tab[kTableSize];
    static float ms_otalim_s_tab[kTableSize];
    static float ms_otalim1_tab[kTableSize];
    static float ms_otasvflim_tab[kTableSize];
    static float ms_tanhlim_tab[kTableSize];
    static float ms_tanhlim_s_tab[kTableSize];
    static float ms_tanhlim1_tab[kTableSize];
    static float ms_diodesvflim_tab[kTableSize];
    // ms_otalim_s_tab as pairs: entry i and the step to entry i + 1 (0 after
    // the last), so that one read gives a look-up both. The curve is smooth
    // enough that every step is exact, in any rounding mode.
    static float ms_otalim_s_steps[2 * kTableSize];

    // Fills the fifteen tables from the device constants: saturation currents
    // and thermal voltages of the positive- and negative-side diodes, and the
    // saturation currents of the OTA pair and of the ladder transistor pair.
    static void init(float Is1, float Is2, float Vt1, float Vt2,
                     float Io1, float Io2, float Im1, float Im2);

    // Linear interpolation in one table at x = 32 * o. Outside the table the
    // result holds the value of the nearest end; NaN reads the centre.
    static float TableLookup(float x, const float* table);
    // The same look-up on lanes 0 and 1 of x, both in one table; the results
    // are in lanes 0 and 1 (lanes 2 and 3 are 0).
    static __m128 TableLookup_io2(__m128 x, const float* table);
    // The same look-up on all four lanes.
    static __m128 TableLookup_io4(__m128 x, const float* table);

    // The argument range a look-up can read: the largest argument is just
    // below the last entry so that interpolation stays inside the table.
    static constexpr float kLookupMin = -1024.0f;
    static constexpr float kLookupMax = 1023.99994f;
};

// ---------------------------------------------------------------------------
// Sine, arcsine-shaped and triangle tables (5122 entries: entry i belongs to
// the phase p = i / 2048 - 0.5 cycles, so phases -0.5 .. 2.0 are read at
// 2048 * p + 1024), each running from -0.5 to +0.5 and in phase; and tanh over
// -16 .. +16 at 64 entries per unit.
class VTrig
{
public:
    static constexpr int kCycleTableSize = 5122;
    static constexpr int kEntriesPerCycle = 2048;
    static constexpr int kTanhTableSize = 2049;

    static float ms_sin_tab[kCycleTableSize];
    static float ms_asin_tab[kCycleTableSize];
    static float ms_tri_tab[kCycleTableSize];
    static float ms_tanh_tab[kTanhTableSize];

    static void init();

    // Interpolated read of ms_sin_tab, ms_asin_tab or ms_tri_tab at a phase in
    // cycles, limited to -0.5 .. 2.0 (NaN reads phase 0).
    static float CycleLookup(float phase, const float* table);
    // Interpolated tanh(x) from ms_tanh_tab; x is limited to -16 .. 16.
    static float TanhLookup(float x);
};

// ---------------------------------------------------------------------------
// A windowed-sinc kernel (16 entries per sample, centre at entry 64) and its
// running integrals, and the residuals (band-limited minus ideal) of step,
// ramp and parabola as 17 rows of 8 taps by sub-sample phase 0/16 .. 16/16.
class VBLStep
{
public:
    static constexpr int kTableSize = 144;
    static constexpr int kTaps = 8;
    static constexpr int kPhases = 16;

    static float ms_sinc[kTableSize];
    static float ms_step[kTableSize];
    static float ms_ramp[kTableSize];
    static float ms_parb[kTableSize];
    static float ms_step_split[kTableSize];
    static float ms_ramp_split[kTableSize];
    static float ms_parb_split[kTableSize];

    // The argument is not used.
    static void init(float);

    // For a jump (or bend) at the fraction t of a sample, adds
    // height * (residual interpolated between the two phase rows around t) to
    // the next eight output samples out[0..7]. t is limited to 0 .. 1
    // (NaN reads 0). Pass ms_step_split for a jump of the value,
    // ms_ramp_split for a jump of the slope.
    static void AddResidual(const float* splitTable, float t, float height, float* out);
};

// ---------------------------------------------------------------------------
// State of a two-path polyphase allpass half-band filter; the user runs the
// recurrence inline with the coefficients of _coef_arr.
class VDownsampler2Flt
{
public:
    VDownsampler2Flt() = default;
    virtual ~VDownsampler2Flt() = default;

    static const float _coef_arr[8];

    float m_prevInA = 0.0f;
    float m_prevInB = 0.0f;
    float m_prevOutA1 = 0.0f;
    float m_prevOutB1 = 0.0f;
    float m_prevOutA2 = 0.0f;
    float m_prevOutB2 = 0.0f;
    float m_prevOutA3 = 0.0f;
    float m_prevOutB3 = 0.0f;
    float m_prevOutA4 = 0.0f;
    float m_spare = 0.0f;
};

class VDownsampler2FltNoDecimate
{
public:
    VDownsampler2Flt m_first;
    VDownsampler2Flt m_second;
    float m_prevIn = 0.0f;
    float m_spare = 0.0f;
};

// A further no-decimate variant of which only the state is kept: 17 values,
// zero after construction and after Reset.
class VDownsampler2FltNoDecimateA
{
public:
    VDownsampler2FltNoDecimateA() { Reset(); }
    virtual ~VDownsampler2FltNoDecimateA() = default;

    // Clears the state; answers 0.
    int Reset()
    {
        for (float& v : m_state)
            v = 0.0f;
        return 0;
    }

    static constexpr int kStateCount = 17;
    float m_state[kStateCount];
};

// ---------------------------------------------------------------------------
// Fast 2^x: a cubic on the remainder in 0.5 .. 1.5 with the integer part added
// to the exponent field; relative error below 0.4 %. x is limited to
// -126 .. 127 (NaN gives 2^-126), which keeps the result finite and normal.
inline float FastPow2(float x)
{
    __m128 v = _mm_set_ss(x);
    v = _mm_min_ss(_mm_max_ss(v, _mm_set_ss(-126.0f)), _mm_set_ss(127.0f));
    const float xl = _mm_cvtss_f32(v);
    // floor(xl - 0.5) in any rounding mode: truncate, then step down when the
    // truncation went up.
    const float h = xl - 0.5f;
    int n = _mm_cvttss_si32(_mm_set_ss(h));
    n -= (static_cast<float>(n) > h) ? 1 : 0;
    const float r = xl - static_cast<float>(n);
    const float p = ((0.079440236f * r + 0.22449434f) * r + 0.69606566f) * r + 1.0f;
    uint32_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    bits += static_cast<uint32_t>(n) << 23;
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

// FastPow2 on four lanes, each lane bit for bit the scalar result.
inline __m128 FastPow2x4(__m128 x)
{
    const __m128 v = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-126.0f)), _mm_set1_ps(127.0f));
    const __m128 h = _mm_sub_ps(v, _mm_set1_ps(0.5f));
    __m128i n = _mm_cvttps_epi32(h);
    // The comparison mask is -1 where the truncation went up.
    n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(n), h)));
    const __m128 r = _mm_sub_ps(v, _mm_cvtepi32_ps(n));
    __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.079440236f), r), _mm_set1_ps(0.22449434f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(0.69606566f));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.0f));
    return _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(p), _mm_slli_epi32(n, 23)));
}

// ---------------------------------------------------------------------------

inline float VAnalog::TableLookup(float x, const float* table)
{
    __m128 v = _mm_set_ss(x);
    v = _mm_and_ps(v, _mm_cmpord_ss(v, v));  // NaN reads the centre
    v = _mm_min_ss(_mm_max_ss(v, _mm_set_ss(kLookupMin)), _mm_set_ss(kLookupMax));
    const float xl = _mm_cvtss_f32(v);
    const int n = _mm_cvtss_si32(v);  // current rounding mode
    int i = n + kCentre;
    i = i < 0 ? 0 : (i > kTableSize - 2 ? kTableSize - 2 : i);
    // The fraction is taken from the index actually read, so that rounding
    // up at the top end still interpolates toward the last entry.
    const float f = xl - static_cast<float>(i - kCentre);
    return table[i] + f * (table[i + 1] - table[i]);
}

namespace detail {

// The limited argument of a vector look-up and the table index below it, as
// an offset from the centre. The limit and the NaN test run side by side
// (a NaN lane limits to the low end, then the mask zeroes it), since these
// look-ups sit on the filters' feedback paths, where latency is the cost.
inline __m128 LookupArgument(__m128 x, __m128i& below)
{
    const __m128 ordered = _mm_cmpord_ps(x, x);
    __m128 v = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(VAnalog::kLookupMin)), _mm_set1_ps(VAnalog::kLookupMax));
    v = _mm_and_ps(v, ordered);
    // The current rounding mode can round the top end up to kCentre; that
    // lane reads the last pair. The 16-bit minimum is a 32-bit one over
    // -1024 .. 1024.
    below = _mm_min_epi16(_mm_cvtps_epi32(v), _mm_set1_epi32(VAnalog::kCentre - 1));
    return v;
}

// Entries i and i + 1 around the centre offset i in lanes 0 and 1.
inline __m128 LoadPair(const float* centre, int i)
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(centre + i)));
}

// Lanes 0 and 1's pairs of entries from the centre, at stride times their
// offsets in n: the first of each pair in lanes 0 and 1 of `first`, the
// second in lanes 0 and 1 of `second`, lanes 2 and 3 zero.
inline void ReadTwoPairs(const float* centre, __m128i n, int stride, __m128& first, __m128& second)
{
    const long long both = _mm_cvtsi128_si64(n);
    const __m128 ab = _mm_unpacklo_ps(LoadPair(centre, stride * static_cast<int>(both)),
                                      LoadPair(centre, stride * static_cast<int>(both >> 32)));
    const __m128 zero = _mm_setzero_ps();
    first = _mm_movelh_ps(ab, zero);
    second = _mm_movehl_ps(zero, ab);
}

// The table's entries i and i + 1 for four centre offsets i, as
// TableLookup_io4 and the wider look-ups read them (two 64-bit loads per pair
// of lanes; the processor's gathers measured slower on the filters' feedback
// chains).
inline void LoadFourPairs(__m128i n, const float* centre, __m128& lo, __m128& hi)
{
    const long long first = _mm_cvtsi128_si64(n);
    const long long second = _mm_cvtsi128_si64(_mm_unpackhi_epi64(n, n));
    const __m128 ab = _mm_unpacklo_ps(LoadPair(centre, static_cast<int>(first)),
                                      LoadPair(centre, static_cast<int>(first >> 32)));
    const __m128 cd = _mm_unpacklo_ps(LoadPair(centre, static_cast<int>(second)),
                                      LoadPair(centre, static_cast<int>(second >> 32)));
    lo = _mm_movelh_ps(ab, cd);
    hi = _mm_movehl_ps(cd, ab);
}

} // namespace detail

inline __m128 VAnalog::TableLookup_io2(__m128 x, const float* table)
{
    __m128i n;
    const __m128 v = detail::LookupArgument(x, n);
    __m128 lo, hi;
    detail::ReadTwoPairs(table + kCentre, n, 1, lo, hi);
    const __m128 f = _mm_sub_ps(v, _mm_cvtepi32_ps(n));
    return _mm_add_ps(lo, _mm_mul_ps(f, _mm_sub_ps(hi, lo)));
}

inline __m128 VAnalog::TableLookup_io4(__m128 x, const float* table)
{
    __m128i n;
    const __m128 v = detail::LookupArgument(x, n);
    __m128 lo, hi;
    detail::LoadFourPairs(n, table + kCentre, lo, hi);
    const __m128 f = _mm_sub_ps(v, _mm_cvtepi32_ps(n));
    return _mm_add_ps(lo, _mm_mul_ps(f, _mm_sub_ps(hi, lo)));
}

inline float VTrig::CycleLookup(float phase, const float* table)
{
    __m128 v = _mm_set_ss(phase);
    v = _mm_and_ps(v, _mm_cmpord_ss(v, v));
    v = _mm_min_ss(_mm_max_ss(v, _mm_set_ss(-0.5f)), _mm_set_ss(2.0f));
    const float x = _mm_cvtss_f32(v) * static_cast<float>(kEntriesPerCycle)
                    + static_cast<float>(kEntriesPerCycle / 2);
    const int n = _mm_cvtss_si32(_mm_set_ss(x));
    const int i = n < 0 ? 0 : (n > kCycleTableSize - 2 ? kCycleTableSize - 2 : n);
    const float f = x - static_cast<float>(i);
    return table[i] + f * (table[i + 1] - table[i]);
}

inline float VTrig::TanhLookup(float x)
{
    __m128 v = _mm_set_ss(x);
    v = _mm_and_ps(v, _mm_cmpord_ss(v, v));
    v = _mm_min_ss(_mm_max_ss(v, _mm_set_ss(-16.0f)), _mm_set_ss(16.0f));
    const float xi = _mm_cvtss_f32(v) * 64.0f + 1024.0f;
    const int n = _mm_cvtss_si32(_mm_set_ss(xi));
    const int i = n < 0 ? 0 : (n > kTanhTableSize - 2 ? kTanhTableSize - 2 : n);
    const float f = xi - static_cast<float>(i);
    return ms_tanh_tab[i] + f * (ms_tanh_tab[i + 1] - ms_tanh_tab[i]);
}

inline void VBLStep::AddResidual(const float* splitTable, float t, float height, float* out)
{
    __m128 v = _mm_set_ss(t);
    v = _mm_and_ps(v, _mm_cmpord_ss(v, v));
    v = _mm_min_ss(_mm_max_ss(v, _mm_setzero_ps()), _mm_set_ss(1.0f));
    const float x = _mm_cvtss_f32(v) * static_cast<float>(kPhases);
    int p = _mm_cvtss_si32(_mm_set_ss(x));
    p = p < 0 ? 0 : (p > kPhases - 1 ? kPhases - 1 : p);
    const float d = x - static_cast<float>(p);
    const float* row0 = splitTable + kTaps * p;
    const float* row1 = row0 + kTaps;
    for (int j = 0; j < kTaps; ++j)
        out[j] += height * ((1.0f - d) * row0[j] + d * row1[j]);
}

} // namespace VDSP
