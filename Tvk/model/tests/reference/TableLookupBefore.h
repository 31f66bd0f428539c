#pragma once
// The limiter tables' two-lane look-up as it was before it was rebuilt for
// latency; the voice filters' references read their tables through it.

#include "VDSP/DSPTables.h"

#include <emmintrin.h>

namespace lookup_before {

// The two-lane look-up as it was: integer clamps and lanes built one by one.
inline __m128 TableLookupTwoLanes(__m128 x, const float* table)
{
    constexpr int kCentre = VDSP::VAnalog::kCentre;
    constexpr int kTableSize = VDSP::VAnalog::kTableSize;
    __m128 v = _mm_and_ps(x, _mm_cmpord_ps(x, x));
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(VDSP::VAnalog::kLookupMin)), _mm_set1_ps(VDSP::VAnalog::kLookupMax));
    const __m128i n = _mm_cvtps_epi32(v);
    int i0 = _mm_cvtsi128_si32(n) + kCentre;
    int i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(n, _MM_SHUFFLE(1, 1, 1, 1))) + kCentre;
    i0 = i0 < 0 ? 0 : (i0 > kTableSize - 2 ? kTableSize - 2 : i0);
    i1 = i1 < 0 ? 0 : (i1 > kTableSize - 2 ? kTableSize - 2 : i1);
    const __m128 f = _mm_sub_ps(v, _mm_setr_ps(static_cast<float>(i0 - kCentre),
                                               static_cast<float>(i1 - kCentre), 0.0f, 0.0f));
    const __m128 lo = _mm_setr_ps(table[i0], table[i1], 0.0f, 0.0f);
    const __m128 hi = _mm_setr_ps(table[i0 + 1], table[i1 + 1], 0.0f, 0.0f);
    return _mm_add_ps(lo, _mm_mul_ps(f, _mm_sub_ps(hi, lo)));
}

} // namespace lookup_before
