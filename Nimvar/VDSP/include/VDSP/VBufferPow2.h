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

    // Lazy clearing, for lines too long to zero within one audio block.
    // After Forget every sample counts as silence, at no cost; the owner
    // then calls ZeroStaleReads before each block and Wrote after it, so a
    // block zeroes only the old samples its own reads reach.
    void Forget() { m_written = 0; }
    // Before a block of `frames` samples whose first write goes to index
    // `first` and whose reads at each sample lie `nearest` to `farthest`
    // samples behind that sample's write index: zeroes the samples among
    // them not written since Forget.
    void ZeroStaleReads(int32_t first, int frames, int32_t nearest, int32_t farthest)
    {
        if (farthest > m_written)
            ZeroStale(first, frames, nearest, farthest);
    }
    // After a block that wrote `frames` consecutive samples.
    void Wrote(int frames) { m_written = frames >= m_size - m_written ? m_size : m_written + frames; }

    float& operator[](int32_t index) { return m_buffer[index & m_mask]; }
    float operator[](int32_t index) const { return m_buffer[index & m_mask]; }

    float* m_buffer = nullptr;  // owned; null before the first resize
    int32_t m_size = 0;         // a power of two; 0 before the first resize
    int32_t m_mask = -1;        // m_size - 1
    float m_sizeFloat = 0.0f;
    int32_t m_written = 0;      // samples written since Forget; m_size: all

private:
    void ZeroStale(int32_t first, int frames, int32_t nearest, int32_t farthest);
};

// floor(x) as an integer in any rounding mode. x must lie within the int range.
inline int32_t FloorToInt(float x)
{
    int32_t n = _mm_cvttss_si32(_mm_set_ss(x));
    n -= (static_cast<float>(n) > x) ? 1 : 0;
    return n;
}

// The third-order Lagrange value through four consecutive samples a, b, c,
// d at the fraction t (0 <= t < 1) past b.
inline float Lagrange4(float a, float b, float c, float d, float t)
{
    return b + t * (c - b / 2.0f - a / 3.0f - d / 6.0f + t * ((c + a) / 2.0f - b + t * ((b - c) / 2.0f + (d - a) / 6.0f)));
}

// The same through samples n - 1 .. n + 2 of a line (indices masked).
inline float Lagrange4(const VBufferPow2& line, int32_t n, float t)
{
    const int32_t m = line.m_mask;
    const float* s = line.m_buffer;
    return Lagrange4(s[(n - 1) & m], s[n & m], s[(n + 1) & m], s[(n + 2) & m], t);
}

// A read position limited to +-1e9, NaN taken as 0, so that every float
// reads inside a line.
inline float LinePosition(float position)
{
    __m128 v = _mm_set_ss(position);
    v = _mm_and_ps(v, _mm_cmpord_ss(v, v));
    v = _mm_min_ss(_mm_max_ss(v, _mm_set_ss(-1e9f)), _mm_set_ss(1e9f));
    return _mm_cvtss_f32(v);
}

// The third-order Lagrange value through the four samples around position p
// (N = floor(p), t = p - N, samples N - 1 .. N + 2, indices masked). A NaN
// position reads position 0 and positions are limited to +-1e9, so every
// float reads inside the line. The line must have been sized.
inline float ReadLagrange4(const VBufferPow2& line, float position)
{
    const float p = LinePosition(position);
    const int32_t n = FloorToInt(p);
    return Lagrange4(line, n, p - static_cast<float>(n));
}

// Lagrange4(a, b, c, d, t) on each lane, term by term.
inline __m128 Lagrange4Lanes(__m128 a, __m128 b, __m128 c, __m128 d, __m128 t)
{
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 three = _mm_set1_ps(3.0f);
    const __m128 six = _mm_set1_ps(6.0f);
    const __m128 inner = _mm_add_ps(_mm_div_ps(_mm_sub_ps(b, c), two), _mm_div_ps(_mm_sub_ps(d, a), six));
    const __m128 middle = _mm_add_ps(_mm_sub_ps(_mm_div_ps(_mm_add_ps(c, a), two), b), _mm_mul_ps(t, inner));
    const __m128 outer = _mm_add_ps(
        _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(c, _mm_div_ps(b, two)), _mm_div_ps(a, three)), _mm_div_ps(d, six)),
        _mm_mul_ps(t, middle));
    return _mm_add_ps(b, _mm_mul_ps(t, outer));
}

// The whole parts (n) and fractions of four read positions, limited as
// LinePosition does (a NaN read as 0, every position within +-1e9).
inline __m128 LanePositions(__m128 position, __m128i& n)
{
    __m128 p = _mm_and_ps(position, _mm_cmpord_ps(position, position));
    p = _mm_min_ps(_mm_max_ps(p, _mm_set1_ps(-1e9f)), _mm_set1_ps(1e9f));
    n = _mm_cvttps_epi32(p);
    n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(n), p)));
    return _mm_sub_ps(p, _mm_cvtepi32_ps(n));
}

// Lane k reads buffers[k] (masked indices) at the whole part at[k] and the
// fraction in lane k of t.
inline __m128 ReadLagrange4At(const float* const buffers[4], int32_t mask, const int32_t at[4], __m128 t)
{
    // Gathered into registers, not through memory: a vector load from four
    // separate stores would wait for them to retire.
    const auto gather = [&](int32_t offset) {
        return _mm_setr_ps(buffers[0][(at[0] + offset) & mask], buffers[1][(at[1] + offset) & mask],
                           buffers[2][(at[2] + offset) & mask], buffers[3][(at[3] + offset) & mask]);
    };
    return Lagrange4Lanes(gather(-1), gather(0), gather(1), gather(2), t);
}

// ReadLagrange4 on the first Lanes (2 or 4) lanes of a vector: lane k reads
// buffers[k] (lines of one length, mask their common m_mask) at lane k of
// position; other lanes read zeros (and give +-0). Each lane takes the
// scalar read's operations in its order, so the lanes give its bits.
template <int Lanes = 4>
inline __m128 ReadLagrange4Lanes(const float* const buffers[], int32_t mask, __m128 position)
{
    static_assert(Lanes == 2 || Lanes == 4, "two or four lanes");
    __m128i n;
    const __m128 t = LanePositions(position, n);
    alignas(16) int32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), n);
    if (Lanes == 4)
        return ReadLagrange4At(buffers, mask, i, t);
    const auto gather = [&](int32_t offset) {
        return _mm_setr_ps(buffers[0][(i[0] + offset) & mask], buffers[1][(i[1] + offset) & mask], 0.0f, 0.0f);
    };
    return Lagrange4Lanes(gather(-1), gather(0), gather(1), gather(2), t);
}

// A position held in double, limited as LinePosition does: its whole part
// in `whole` and its fraction. The whole part is split off before the
// fraction is rounded to float, so a position far from 0 (a long line's
// write index less a long delay) keeps its sub-sample precision.
inline float SplitLinePosition(double position, int32_t& whole)
{
    __m128d v = _mm_set_sd(position);
    v = _mm_and_pd(v, _mm_cmpord_sd(v, v));
    v = _mm_min_sd(_mm_max_sd(v, _mm_set_sd(-1e9)), _mm_set_sd(1e9));
    const double p = _mm_cvtsd_f64(v);
    int32_t n = _mm_cvttsd_si32(_mm_set_sd(p));
    n -= (static_cast<double>(n) > p) ? 1 : 0;
    whole = n;
    return static_cast<float>(p - static_cast<double>(n));
}

// ReadLagrange4 at a position held in double.
inline float ReadLagrange4(const VBufferPow2& line, double position)
{
    int32_t n;
    const float t = SplitLinePosition(position, n);
    return Lagrange4(line, n, t);
}

// The double-position read on two lines of one mask, line0 at position0 in
// lane 0 and line1 at position1 in lane 1 (lanes 2 and 3 read zeros): each
// lane the scalar read's bits.
inline __m128 ReadLagrange4Pair(const float* line0, const float* line1, int32_t mask, double position0,
                                double position1)
{
    int32_t n0, n1;
    const float t0 = SplitLinePosition(position0, n0);
    const float t1 = SplitLinePosition(position1, n1);
    const auto gather = [&](int32_t offset) {
        return _mm_setr_ps(line0[(n0 + offset) & mask], line1[(n1 + offset) & mask], 0.0f, 0.0f);
    };
    return Lagrange4Lanes(gather(-1), gather(0), gather(1), gather(2), _mm_setr_ps(t0, t1, 0.0f, 0.0f));
}

// ReadLagrange4 for a line whose samples from index `limit` on still hold
// old sound that counts as silence (a line being cleared lazily from its
// start): those read as 0.
inline float ReadLagrange4Below(const VBufferPow2& line, float position, int32_t limit)
{
    const float p = LinePosition(position);
    const int32_t n = FloorToInt(p);
    const int32_t m = line.m_mask;
    const float* s = line.m_buffer;
    const int32_t i[4] = {(n - 1) & m, n & m, (n + 1) & m, (n + 2) & m};
    float x[4];
    for (int k = 0; k < 4; ++k)
        x[k] = i[k] < limit ? s[i[k]] : 0.0f;
    return Lagrange4(x[0], x[1], x[2], x[3], p - static_cast<float>(n));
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

// SoftSaturate on each lane, its operations in its order (/ 16 is exactly
// * 1/16).
inline __m128 SoftSaturateLanes(__m128 r)
{
    __m128 u = _mm_and_ps(r, _mm_cmpord_ps(r, r));
    u = _mm_min_ps(_mm_max_ps(u, _mm_set1_ps(-2.0f)), _mm_set1_ps(2.0f));
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), u);
    const __m128 shape = _mm_sub_ps(_mm_mul_ps(magnitude, _mm_set1_ps(1.0f / 16.0f)), _mm_set1_ps(0.25f));
    return _mm_mul_ps(u, _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_mul_ps(u, u), shape)));
}

} // namespace VDSP
