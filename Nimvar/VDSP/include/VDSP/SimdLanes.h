#pragma once
// The operations the staged kernels are written with, once per vector width
// (see SimdPath.h). A kernel is written once over a `Lanes` type and compiled
// for each width with that width's target (VDSP_TARGET_AVX2,
// VDSP_TARGET_AVX512 on each of its functions). Each operation is the same
// single IEEE operation on every lane at every width. The SSE2 lanes' look-up
// is VAnalog::TableLookup_io4's; lanes types whose kFused is true (the wider
// paths, which have fused multiply-add) round a multiply-add once, in MulAdd
// and in the look-up's interpolation, so their results may differ from the
// SSE2 lanes' in the last place. Nothing here may be called on a path the
// processor lacks.

#include "VDSP/DSPTables.h"

// GCC 12 takes the AVX-512 headers' deliberately undefined start values
// for uninitialised reads.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#define VDSP_TARGET_AVX2 __attribute__((target("avx2,fma")))
#define VDSP_TARGET_AVX512 __attribute__((target("avx512f,avx2,fma")))
#define VDSP_LANES_AVX2 __attribute__((target("avx2,fma"), always_inline)) static inline
#define VDSP_LANES_AVX512 __attribute__((target("avx512f,avx2,fma"), always_inline)) static inline

namespace VDSP {

struct LanesSse2
{
    using F = __m128;
    static constexpr unsigned kWidth = 4;
    // a * b + c rounds twice.
    static constexpr bool kFused = false;
    static F MulAdd(F a, F b, F c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
    static F Set1(float a) { return _mm_set1_ps(a); }
    static F Load(const float* p) { return _mm_load_ps(p); }  // aligned to 64
    static void Store(float* p, F a) { _mm_store_ps(p, a); }
    static F LoadUnaligned(const float* p) { return _mm_loadu_ps(p); }
    static void StoreUnaligned(float* p, F a) { _mm_storeu_ps(p, a); }
    static F Add(F a, F b) { return _mm_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F Div(F a, F b) { return _mm_div_ps(a, b); }
    // As maxps / minps: a NaN in either operand gives the second.
    static F Max(F a, F b) { return _mm_max_ps(a, b); }
    static F Min(F a, F b) { return _mm_min_ps(a, b); }
    // Lane masks (all ones where true) and bitwise operations.
    static F Greater(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static F Less(F a, F b) { return _mm_cmplt_ps(a, b); }
    static F GreaterEqual(F a, F b) { return _mm_cmpge_ps(a, b); }  // false for a NaN
    static F NotEqual(F a, F b) { return _mm_cmpneq_ps(a, b); }      // true for a NaN
    // Bit k set where lane k of the mask is set.
    static unsigned Bits(F mask) { return static_cast<unsigned>(_mm_movemask_ps(mask)); }
    static F And(F a, F b) { return _mm_and_ps(a, b); }
    static F AndNot(F mask, F b) { return _mm_andnot_ps(mask, b); }  // ~mask & b
    static F Or(F a, F b) { return _mm_or_ps(a, b); }
    static F Xor(F a, F b) { return _mm_xor_ps(a, b); }
    // a where the mask (a comparison's lanes) is set, else b.
    static F Blend(F mask, F a, F b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    // l[0][i], r[0][i], l[1][i], r[1][i], ...: kWidth / 2 channel pairs.
    static F Pairs(const float* const* l, const float* const* r, unsigned i)
    {
        return _mm_setr_ps(l[0][i], r[0][i], l[1][i], r[1][i]);
    }
    // rows[0 .. kWidth - 1] made its columns: lane j of row i goes to lane i of row j.
    static void Transpose(F* rows) { _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]); }
    static F Lookup(F x, const float* table) { return VAnalog::TableLookup_io4(x, table); }
    // FastPow2 on every lane, bit for bit.
    static F Pow2(F x) { return FastPow2x4(x); }
};

// The SSE2 lanes for one voice's left and right alone: the look-up reads
// lanes 0 and 1 only (the others are zero).
struct LanesSse2Pair : LanesSse2
{
    static F Lookup(F x, const float* table) { return VAnalog::TableLookup_io2(x, table); }
};

namespace detail {

// A look-up at x with its interpolation fused, from the entries around each
// lane's index that read(n, lo, hi) gives. For code built for AVX2 or more.
template <class Read>
VDSP_LANES_AVX2 __m128 LookupFused(__m128 x, Read read)
{
    __m128i n;
    const __m128 v = LookupArgument(x, n);
    __m128 lo, hi;
    read(n, lo, hi);
    const __m128 f = _mm_sub_ps(v, _mm_cvtepi32_ps(n));
    return _mm_fmadd_ps(f, _mm_sub_ps(hi, lo), lo);
}

} // namespace detail

// LanesSse2Pair for code built for AVX2 or more, fused as the wider lanes
// are.
struct LanesSse2PairFused : LanesSse2Pair
{
    static constexpr bool kFused = true;
    VDSP_LANES_AVX2 F MulAdd(F a, F b, F c) { return _mm_fmadd_ps(a, b, c); }
    VDSP_LANES_AVX2 F Lookup(F x, const float* table)
    {
        return detail::LookupFused(x, [table](__m128i n, __m128& lo, __m128& hi) {
            detail::ReadTwoPairs(table + VAnalog::kCentre, n, 1, lo, hi);
        });
    }
};

namespace detail {

// LookupArgument from a shorter chain, for code built for AVX2 or more: the
// index is limited as an integer beside the argument's limit instead of
// after it. x's own conversion is -2^31 for NaN and beyond the int range;
// the low limit is the top index past the top end.
VDSP_LANES_AVX2 __m128 LookupArgumentBeside(__m128 x, __m128i& below)
{
    const __m128 ordered = _mm_cmpord_ps(x, x);
    const __m128 v = _mm_and_ps(
        _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(VAnalog::kLookupMin)), _mm_set1_ps(VAnalog::kLookupMax)), ordered);
    const __m128 above = _mm_cmpgt_ps(x, _mm_set1_ps(VAnalog::kLookupMax));
    const __m128i top = _mm_and_si128(_mm_castps_si128(above), _mm_set1_epi32(2 * VAnalog::kCentre - 1));
    // A NaN lane's low limit is the centre, which its conversion (-2^31)
    // takes; the mask stays off the chain from x to the index.
    const __m128i low = _mm_and_si128(_mm_add_epi32(_mm_set1_epi32(-VAnalog::kCentre), top),
                                      _mm_castps_si128(ordered));
    const __m128i n = _mm_min_epi32(_mm_cvtps_epi32(x), _mm_set1_epi32(VAnalog::kCentre - 1));
    below = _mm_max_epi32(n, low);
    return v;
}

} // namespace detail

// LanesSse2Pair for code built for the wider paths, with the same look-up
// results from a shorter chain: the index from LookupArgumentBeside, and a
// table of entries and steps (VAnalog::ms_otalim_s_steps), whose exact steps
// spare the subtraction. Callable only from code built for AVX2 or more.
struct LanesPairSteps : LanesSse2
{
    // steps: entry i at 2 i, the step to entry i + 1 at 2 i + 1.
    VDSP_LANES_AVX2 F Lookup(F x, const float* steps)
    {
        __m128 f, entry, step;
        Read(x, steps, f, entry, step);
        return _mm_add_ps(entry, _mm_mul_ps(f, step));
    }
    // The fraction, entry and step a look-up at x interpolates with.
    VDSP_LANES_AVX2 void Read(F x, const float* steps, F& f, F& entry, F& step)
    {
        __m128i n;
        const __m128 v = detail::LookupArgumentBeside(x, n);
        detail::ReadTwoPairs(steps + 2 * VAnalog::kCentre, n, 2, entry, step);
        f = _mm_sub_ps(v, _mm_cvtepi32_ps(n));
    }
};

// LanesPairSteps with its interpolation and MulAdd fused: one rounding less
// on the look-up's chain.
struct LanesPairStepsFused : LanesPairSteps
{
    static constexpr bool kFused = true;
    VDSP_LANES_AVX2 F MulAdd(F a, F b, F c) { return _mm_fmadd_ps(a, b, c); }
    VDSP_LANES_AVX2 F Lookup(F x, const float* steps)
    {
        __m128 f, entry, step;
        Read(x, steps, f, entry, step);
        return _mm_fmadd_ps(f, step, entry);
    }
};

// Four lanes in code built for AVX2 or more, fused as the wider lanes are.
struct LanesSse2Fused : LanesSse2
{
    static constexpr bool kFused = true;
    VDSP_LANES_AVX2 F MulAdd(F a, F b, F c) { return _mm_fmadd_ps(a, b, c); }
    VDSP_LANES_AVX2 F Lookup(F x, const float* table)
    {
        return detail::LookupFused(x, [table](__m128i n, __m128& lo, __m128& hi) {
            detail::LoadFourPairs(n, table + VAnalog::kCentre, lo, hi);
        });
    }
};

namespace detail {

// Four lanes' entries and steps from a table of both (entry i at 2 i, the
// step to entry i + 1 at 2 i + 1) at the offsets n from `pairs`: one load
// reads a lane's entry and step, two lanes to a register before the
// shuffles. For code built for AVX2 or more (the processor's gathers
// measured slower on the filters' chains).
VDSP_LANES_AVX2 void LoadFourEntriesAndSteps(__m128i n, const float* pairs, __m128& entry, __m128& step)
{
    const long long first = _mm_cvtsi128_si64(n);
    const long long second = _mm_extract_epi64(n, 1);
    const auto at = [pairs](long long i) { return reinterpret_cast<const __m64*>(pairs + 2 * static_cast<int>(i)); };
    const __m128 ab = _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at(first)))),
                                   at(first >> 32));
    const __m128 cd = _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at(second)))),
                                   at(second >> 32));
    entry = _mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0));
    step = _mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1));
}

} // namespace detail

// LanesSse2Fused reading a table of entries and steps, as LanesPairSteps
// reads it: the same results from a shorter chain (the index limited beside
// the argument, no subtraction of the entries).
struct LanesSse2FusedSteps : LanesSse2Fused
{
    VDSP_LANES_AVX2 F Lookup(F x, const float* steps)
    {
        __m128i n;
        const __m128 v = detail::LookupArgumentBeside(x, n);
        __m128 entry, step;
        detail::LoadFourEntriesAndSteps(n, steps + 2 * VAnalog::kCentre, entry, step);
        const __m128 f = _mm_sub_ps(v, _mm_cvtepi32_ps(n));
        return _mm_fmadd_ps(f, step, entry);
    }
};

struct LanesAvx2
{
    using F = __m256;
    static constexpr unsigned kWidth = 8;
    static constexpr bool kFused = true;
    VDSP_LANES_AVX2 F MulAdd(F a, F b, F c) { return _mm256_fmadd_ps(a, b, c); }
    VDSP_LANES_AVX2 F Set1(float a) { return _mm256_set1_ps(a); }
    VDSP_LANES_AVX2 F Load(const float* p) { return _mm256_load_ps(p); }
    VDSP_LANES_AVX2 void Store(float* p, F a) { _mm256_store_ps(p, a); }
    VDSP_LANES_AVX2 F LoadUnaligned(const float* p) { return _mm256_loadu_ps(p); }
    VDSP_LANES_AVX2 void StoreUnaligned(float* p, F a) { _mm256_storeu_ps(p, a); }
    VDSP_LANES_AVX2 F Add(F a, F b) { return _mm256_add_ps(a, b); }
    VDSP_LANES_AVX2 F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    VDSP_LANES_AVX2 F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    VDSP_LANES_AVX2 F Div(F a, F b) { return _mm256_div_ps(a, b); }
    VDSP_LANES_AVX2 F Max(F a, F b) { return _mm256_max_ps(a, b); }
    VDSP_LANES_AVX2 F Min(F a, F b) { return _mm256_min_ps(a, b); }
    VDSP_LANES_AVX2 F Greater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    VDSP_LANES_AVX2 F Less(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    VDSP_LANES_AVX2 F GreaterEqual(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    VDSP_LANES_AVX2 F NotEqual(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    VDSP_LANES_AVX2 unsigned Bits(F mask) { return static_cast<unsigned>(_mm256_movemask_ps(mask)); }
    VDSP_LANES_AVX2 F And(F a, F b) { return _mm256_and_ps(a, b); }
    VDSP_LANES_AVX2 F AndNot(F mask, F b) { return _mm256_andnot_ps(mask, b); }
    VDSP_LANES_AVX2 F Or(F a, F b) { return _mm256_or_ps(a, b); }
    VDSP_LANES_AVX2 F Xor(F a, F b) { return _mm256_xor_ps(a, b); }
    // As LanesSse2::Blend, in one instruction: a comparison's lanes are all
    // ones or all zeros, so the sign bit alone gives the same choice.
    VDSP_LANES_AVX2 F Blend(F mask, F a, F b) { return _mm256_blendv_ps(b, a, mask); }
    VDSP_LANES_AVX2 F Pairs(const float* const* l, const float* const* r, unsigned i)
    {
        return _mm256_setr_ps(l[0][i], r[0][i], l[1][i], r[1][i], l[2][i], r[2][i], l[3][i], r[3][i]);
    }
    VDSP_LANES_AVX2 void Transpose(F* rows)
    {
        F t[8], u[8];
        for (int i = 0; i < 8; i += 2) {
            t[i] = _mm256_unpacklo_ps(rows[i], rows[i + 1]);
            t[i + 1] = _mm256_unpackhi_ps(rows[i], rows[i + 1]);
        }
        for (int i = 0; i < 8; i += 4) {
            u[i] = _mm256_shuffle_ps(t[i], t[i + 2], 0x44);
            u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], 0xEE);
            u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0x44);
            u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0xEE);
        }
        for (int i = 0; i < 4; ++i) {
            rows[i] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
            rows[i + 4] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
        }
    }
    // As FastPow2x4.
    VDSP_LANES_AVX2 F Pow2(F x)
    {
        const F v = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-126.0f)), _mm256_set1_ps(127.0f));
        const F h = _mm256_sub_ps(v, _mm256_set1_ps(0.5f));
        __m256i n = _mm256_cvttps_epi32(h);
        n = _mm256_add_epi32(n, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(n), h, _CMP_GT_OQ)));
        const F r = _mm256_sub_ps(v, _mm256_cvtepi32_ps(n));
        F p = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.079440236f), r), _mm256_set1_ps(0.22449434f));
        p = _mm256_add_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(0.69606566f));
        p = _mm256_add_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(1.0f));
        return _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(p), _mm256_slli_epi32(n, 23)));
    }
    // As TableLookup_io4 with the interpolation fused: a NaN lane limits to
    // the low end, then the mask zeroes it; the conversion takes the current
    // rounding mode.
    VDSP_LANES_AVX2 F Lookup(F x, const float* table)
    {
        const F ordered = _mm256_cmp_ps(x, x, _CMP_ORD_Q);
        F v = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(VAnalog::kLookupMin)),
                            _mm256_set1_ps(VAnalog::kLookupMax));
        v = _mm256_and_ps(v, ordered);
        const __m256i n = _mm256_min_epi32(_mm256_cvtps_epi32(v), _mm256_set1_epi32(VAnalog::kCentre - 1));
        const float* centre = table + VAnalog::kCentre;
        __m128 lo0, hi0, lo1, hi1;
        detail::LoadFourPairs(_mm256_castsi256_si128(n), centre, lo0, hi0);
        detail::LoadFourPairs(_mm256_extracti128_si256(n, 1), centre, lo1, hi1);
        const F lo = _mm256_insertf128_ps(_mm256_castps128_ps256(lo0), lo1, 1);
        const F hi = _mm256_insertf128_ps(_mm256_castps128_ps256(hi0), hi1, 1);
        const F f = _mm256_sub_ps(v, _mm256_cvtepi32_ps(n));
        return _mm256_fmadd_ps(f, _mm256_sub_ps(hi, lo), lo);
    }
};

struct LanesAvx512
{
    using F = __m512;
    static constexpr unsigned kWidth = 16;
    static constexpr bool kFused = true;
    VDSP_LANES_AVX512 F MulAdd(F a, F b, F c) { return _mm512_fmadd_ps(a, b, c); }
    VDSP_LANES_AVX512 F Set1(float a) { return _mm512_set1_ps(a); }
    VDSP_LANES_AVX512 F Load(const float* p) { return _mm512_load_ps(p); }
    VDSP_LANES_AVX512 void Store(float* p, F a) { _mm512_store_ps(p, a); }
    VDSP_LANES_AVX512 F LoadUnaligned(const float* p) { return _mm512_loadu_ps(p); }
    VDSP_LANES_AVX512 void StoreUnaligned(float* p, F a) { _mm512_storeu_ps(p, a); }
    VDSP_LANES_AVX512 F Add(F a, F b) { return _mm512_add_ps(a, b); }
    VDSP_LANES_AVX512 F Sub(F a, F b) { return _mm512_sub_ps(a, b); }
    VDSP_LANES_AVX512 F Mul(F a, F b) { return _mm512_mul_ps(a, b); }
    VDSP_LANES_AVX512 F Div(F a, F b) { return _mm512_div_ps(a, b); }
    VDSP_LANES_AVX512 F Max(F a, F b) { return _mm512_max_ps(a, b); }
    VDSP_LANES_AVX512 F Min(F a, F b) { return _mm512_min_ps(a, b); }
    VDSP_LANES_AVX512 F Pow2(F x)
    {
        const F v = _mm512_min_ps(_mm512_max_ps(x, _mm512_set1_ps(-126.0f)), _mm512_set1_ps(127.0f));
        const F h = _mm512_sub_ps(v, _mm512_set1_ps(0.5f));
        __m512i n = _mm512_cvttps_epi32(h);
        n = _mm512_mask_sub_epi32(n, _mm512_cmp_ps_mask(_mm512_cvtepi32_ps(n), h, _CMP_GT_OQ), n,
                                  _mm512_set1_epi32(1));
        const F r = _mm512_sub_ps(v, _mm512_cvtepi32_ps(n));
        F p = _mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(0.079440236f), r), _mm512_set1_ps(0.22449434f));
        p = _mm512_add_ps(_mm512_mul_ps(p, r), _mm512_set1_ps(0.69606566f));
        p = _mm512_add_ps(_mm512_mul_ps(p, r), _mm512_set1_ps(1.0f));
        return _mm512_castsi512_ps(_mm512_add_epi32(_mm512_castps_si512(p), _mm512_slli_epi32(n, 23)));
    }
    VDSP_LANES_AVX512 F Lookup(F x, const float* table)
    {
        const __mmask16 ordered = _mm512_cmp_ps_mask(x, x, _CMP_ORD_Q);
        F v = _mm512_min_ps(_mm512_max_ps(x, _mm512_set1_ps(VAnalog::kLookupMin)),
                            _mm512_set1_ps(VAnalog::kLookupMax));
        v = _mm512_maskz_mov_ps(ordered, v);
        const __m512i n = _mm512_min_epi32(_mm512_cvtps_epi32(v), _mm512_set1_epi32(VAnalog::kCentre - 1));
        const float* centre = table + VAnalog::kCentre;
        __m128 lo0, hi0, lo1, hi1, lo2, hi2, lo3, hi3;
        detail::LoadFourPairs(_mm512_castsi512_si128(n), centre, lo0, hi0);
        detail::LoadFourPairs(_mm512_extracti32x4_epi32(n, 1), centre, lo1, hi1);
        detail::LoadFourPairs(_mm512_extracti32x4_epi32(n, 2), centre, lo2, hi2);
        detail::LoadFourPairs(_mm512_extracti32x4_epi32(n, 3), centre, lo3, hi3);
        F lo = _mm512_castps128_ps512(lo0);
        F hi = _mm512_castps128_ps512(hi0);
        lo = _mm512_insertf32x4(_mm512_insertf32x4(_mm512_insertf32x4(lo, lo1, 1), lo2, 2), lo3, 3);
        hi = _mm512_insertf32x4(_mm512_insertf32x4(_mm512_insertf32x4(hi, hi1, 1), hi2, 2), hi3, 3);
        const F f = _mm512_sub_ps(v, _mm512_cvtepi32_ps(n));
        return _mm512_fmadd_ps(f, _mm512_sub_ps(hi, lo), lo);
    }
};

} // namespace VDSP
