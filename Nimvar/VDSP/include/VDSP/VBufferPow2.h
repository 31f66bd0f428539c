#pragma once
// Delay-line helpers shared by the modules: a ring buffer of power-of-two
// length indexed by masking, the four-point Lagrange read from it, and the
// cubic soft saturator of feedback and quantiser inputs.

#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <xmmintrin.h>

namespace VDSP {

class VBufferPow2
{
public:
    VBufferPow2() = default;
    VBufferPow2(const VBufferPow2&) = delete;
    VBufferPow2& operator=(const VBufferPow2&) = delete;
    virtual ~VBufferPow2();

    // Sizes the line for a capacity of c samples: n = c + 0.5 truncated, the
    // length the smallest power of two not below n (1 for n <= 1). Only a
    // change of length frees the old samples and allocates new zeroed ones;
    // never call it on the audio thread. The length is at most 2^30.
    void Resize(float capacity);
    // Zeroes every sample.
    void Clear();

    float& operator[](int32_t index) { return m_buffer[index & m_mask]; }
    float operator[](int32_t index) const { return m_buffer[index & m_mask]; }

    float* m_buffer = nullptr;  // owned; null before the first resize
    int32_t m_size = 0;         // a power of two; 0 before the first resize
    int32_t m_mask = -1;        // m_size - 1
    float m_sizeFloat = 0.0f;
};

// floor(x) as an integer in any rounding mode. x must lie within the int range.
inline int32_t FloorToInt(float x)
{
    int32_t n = _mm_cvttss_si32(_mm_set_ss(x));
    n -= (static_cast<float>(n) > x) ? 1 : 0;
    return n;
}

// The third-order Lagrange value through samples n - 1 .. n + 2 (indices
// masked) at the fraction t (0 <= t < 1) past sample n.
inline float Lagrange4(const VBufferPow2& line, int32_t n, float t)
{
    const int32_t m = line.m_mask;
    const float* s = line.m_buffer;
    const float a = s[(n - 1) & m];
    const float b = s[n & m];
    const float c = s[(n + 1) & m];
    const float d = s[(n + 2) & m];
    return b + t * (c - b / 2.0f - a / 3.0f - d / 6.0f + t * ((c + a) / 2.0f - b + t * ((b - c) / 2.0f + (d - a) / 6.0f)));
}

// The third-order Lagrange value through the four samples around position p
// (N = floor(p), t = p - N, samples N - 1 .. N + 2, indices masked). A NaN
// position reads position 0 and positions are limited to +-1e9, so every
// float reads inside the line. The line must have been sized.
inline float ReadLagrange4(const VBufferPow2& line, float position)
{
    __m128 v = _mm_set_ss(position);
    v = _mm_and_ps(v, _mm_cmpord_ss(v, v));
    v = _mm_min_ss(_mm_max_ss(v, _mm_set_ss(-1e9f)), _mm_set_ss(1e9f));
    const float p = _mm_cvtss_f32(v);
    const int32_t n = FloorToInt(p);
    return Lagrange4(line, n, p - static_cast<float>(n));
}

// The same read at a position held in double: the whole part is split off
// before the fraction is rounded to float, so a position far from 0 (a long
// line's write index less a long delay) keeps its sub-sample precision.
inline float ReadLagrange4(const VBufferPow2& line, double position)
{
    __m128d v = _mm_set_sd(position);
    v = _mm_and_pd(v, _mm_cmpord_sd(v, v));
    v = _mm_min_sd(_mm_max_sd(v, _mm_set_sd(-1e9)), _mm_set_sd(1e9));
    const double p = _mm_cvtsd_f64(v);
    int32_t n = _mm_cvttsd_si32(_mm_set_sd(p));
    n -= (static_cast<double>(n) > p) ? 1 : 0;
    return Lagrange4(line, n, static_cast<float>(p - static_cast<double>(n)));
}

// u = r limited to +-2; u * (1 + u^2 * (|u|/16 - 1/4)): linear near 0,
// reaching +-1 with zero slope at +-2 and staying there. Infinities give +-1
// and a NaN gives 0, so a feedback loop can never lock onto a non-number.
inline float SoftSaturate(float r)
{
    __m128 v = _mm_set_ss(r);
    v = _mm_and_ps(v, _mm_cmpord_ss(v, v));
    v = _mm_min_ss(_mm_max_ss(v, _mm_set_ss(-2.0f)), _mm_set_ss(2.0f));
    const float u = _mm_cvtss_f32(v);
    return u * (1.0f + u * u * (std::fabs(u) / 16.0f - 0.25f));
}

} // namespace VDSP
