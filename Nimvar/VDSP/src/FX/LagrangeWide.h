#pragma once
// The four-point Lagrange read of VBufferPow2.h on eight lanes, for the
// wider paths: each lane takes the two- and four-lane code's operations in
// its order, so it gives their bits.

#include "VDSP/SimdLanes.h"

#include <cstdint>

namespace VDSP {

// The whole parts (n) and fractions of eight read positions, a NaN taken
// as 0 and every position limited to +-1e9, as LanePositions does.
VDSP_LANES_AVX2 __m256 LanePositions8(__m256 position, __m256i& n)
{
    __m256 p = _mm256_and_ps(position, _mm256_cmp_ps(position, position, _CMP_ORD_Q));
    p = _mm256_min_ps(_mm256_max_ps(p, _mm256_set1_ps(-1e9f)), _mm256_set1_ps(1e9f));
    n = _mm256_cvttps_epi32(p);
    n = _mm256_add_epi32(n, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(n), p, _CMP_GT_OQ)));
    return _mm256_sub_ps(p, _mm256_cvtepi32_ps(n));
}

// Samples at[k] + o of lines[k] (indices masked).
VDSP_LANES_AVX2 __m256 Gather8(const float* const lines[8], const int32_t at[8], int32_t o, int32_t mask)
{
    return _mm256_setr_ps(lines[0][(at[0] + o) & mask], lines[1][(at[1] + o) & mask], lines[2][(at[2] + o) & mask],
                          lines[3][(at[3] + o) & mask], lines[4][(at[4] + o) & mask], lines[5][(at[5] + o) & mask],
                          lines[6][(at[6] + o) & mask], lines[7][(at[7] + o) & mask]);
}

// Lagrange4Lanes on eight lanes.
VDSP_LANES_AVX2 __m256 Lagrange4Lanes8(__m256 a, __m256 b, __m256 c, __m256 d, __m256 t)
{
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 three = _mm256_set1_ps(3.0f);
    const __m256 six = _mm256_set1_ps(6.0f);
    const __m256 inner = _mm256_add_ps(_mm256_div_ps(_mm256_sub_ps(b, c), two), _mm256_div_ps(_mm256_sub_ps(d, a), six));
    const __m256 middle =
        _mm256_add_ps(_mm256_sub_ps(_mm256_div_ps(_mm256_add_ps(c, a), two), b), _mm256_mul_ps(t, inner));
    const __m256 outer = _mm256_add_ps(
        _mm256_sub_ps(_mm256_sub_ps(_mm256_sub_ps(c, _mm256_div_ps(b, two)), _mm256_div_ps(a, three)),
                      _mm256_div_ps(d, six)),
        _mm256_mul_ps(t, middle));
    return _mm256_add_ps(b, _mm256_mul_ps(t, outer));
}

// The reads of lines[k] at the whole parts `at` and fractions t.
VDSP_LANES_AVX2 __m256 ReadLagrange4At8(const float* const lines[8], int32_t mask, const int32_t at[8], __m256 t)
{
    return Lagrange4Lanes8(Gather8(lines, at, -1, mask), Gather8(lines, at, 0, mask), Gather8(lines, at, 1, mask),
                           Gather8(lines, at, 2, mask), t);
}

} // namespace VDSP
