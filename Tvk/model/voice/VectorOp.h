#pragma once
// Small vector helpers the voice and its blocks use to build per-sample
// parameter ramps and modulation sums, and the shared fast 2^x. All of them
// touch nothing but their arguments: no allocation, no state.

#include "VDSP/DSPTables.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

// 2^x as a cubic on the remainder with the integer part in the exponent;
// 2^n * (1 + 1.2e-7) at whole numbers n.
using VDSP::FastPow2;

namespace VectorOp {

// out[i] = start + (i + 1) * step for i = 0 .. count - 1, then
// current = out[count - 1]. Each value comes from its index, never from a
// running sum, so the last one lands exactly on start + count * step.
// A count of 0 or less does nothing.
inline void VectorIncrementScalar(float* out, float& current, float start, float step, int count)
{
    if (count <= 0)
        return;
    for (int i = 0; i < count; ++i)
        out[i] = start + static_cast<float>(i + 1) * step;
    current = out[count - 1];
}

inline void VectorIncrement(float* out, float& current, float start, float step, int count)
{
    if (count <= 0)
        return;
    const __m128 s = _mm_set1_ps(start);
    const __m128 d = _mm_set1_ps(step);
    __m128 index = _mm_setr_ps(1.0f, 2.0f, 3.0f, 4.0f);
    const __m128 four = _mm_set1_ps(4.0f);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_ps(out + i, _mm_add_ps(s, _mm_mul_ps(index, d)));
        index = _mm_add_ps(index, four);  // whole numbers: exact
    }
    for (; i < count; ++i)
        out[i] = start + static_cast<float>(i + 1) * step;
    current = out[count - 1];
}

// a[i] = a[i] * b[i] + 1 (the constant 1, not a[i]).
inline void VectorMultiplyAddScalar(float* a, const float* b, int count)
{
    for (int i = 0; i < count; ++i)
        a[i] = a[i] * b[i] + 1.0f;
}

inline void VectorMultiplyAdd(float* a, const float* b, int count)
{
    const __m128 one = _mm_set1_ps(1.0f);
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(a + i, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)), one));
    for (; i < count; ++i)
        a[i] = a[i] * b[i] + 1.0f;
}

// A modulated parameter's sum limited to 0..1; NaN gives 0.
inline float ClampParameterSum(float sum)
{
    if (!(sum > 0.0f))
        return 0.0f;
    return sum >= 1.0f ? 1.0f : sum;
}

// result = values[0] + sum over i = 1 .. count - 1 of
// (scales[i] * sources[i] - offsets[i]) * values[i], accumulated in index
// order and clamped to 0 .. 1; a result not above 0 (a NaN too) becomes 0.
// values is one row of a modulation matrix (base value, then the depths),
// sources the modulation sources' values, scales and offsets their polarity
// (unipolar 1 and 0, bipolar 2 and 1).
inline void VectorParameterSum(float& result, const float* values, const float* sources, const float* scales,
                               const float* offsets, int count)
{
    float sum = values[0];
    for (int i = 1; i < count; ++i)
        sum += (scales[i] * sources[i] - offsets[i]) * values[i];
    result = ClampParameterSum(sum);
}

// The sources' weights, scales[i] * sources[i] - offsets[i], once for all
// the rows that a slice sums.
inline void ModulationWeights(float* weights, const float* sources, const float* scales, const float* offsets,
                              int count)
{
    for (int i = 0; i < count; ++i)
        weights[i] = scales[i] * sources[i] - offsets[i];
}

// VectorParameterSum's result, bit for bit, from weights that
// ModulationWeights made; the row's cells are read one at a time (plain
// floats or relaxed fields, with no copy of the row).
template <class Cell>
inline float WeightedParameterSum(const Cell* values, const float* weights, int count)
{
    float sum = values[0];
    for (int i = 1; i < count; ++i)
        sum += weights[i] * static_cast<float>(values[i]);
    return ClampParameterSum(sum);
}

// Whether every weight is finite (none infinite, none NaN).
inline bool AllFinite(const float* weights, int count)
{
    // x - x is NaN exactly where x is infinite or NaN.
    __m128 ordered = _mm_castsi128_ps(_mm_set1_epi32(-1));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 w = _mm_loadu_ps(weights + i);
        const __m128 d = _mm_sub_ps(w, w);
        ordered = _mm_and_ps(ordered, _mm_cmpord_ps(d, d));
    }
    bool finite = _mm_movemask_ps(ordered) == 0xF;
    for (; i < count; ++i)
        finite = finite && std::isfinite(weights[i]);
    return finite;
}

// WeightedParameterSum's result from the cells in `read` alone (bit i for
// cell i > 0; the others hold zeros). A finite weight times a zero cell is a
// zero, and adding a zero leaves a sum as it is but for the sign of a zero
// sum, which the clamp makes +0 anyway. With a weight that is not finite the
// full row is summed.
template <class Cell>
inline float SparseParameterSum(const Cell* values, const float* weights, uint32_t read, bool finite, int count)
{
    if (!finite)
        return WeightedParameterSum(values, weights, count);
    float sum = values[0];
    for (uint32_t cells = read & ~1u & ((count >= 32 ? 0u : 1u << count) - 1u); cells != 0; cells &= cells - 1u) {
        const int i = __builtin_ctz(cells);
        sum += weights[i] * static_cast<float>(values[i]);
    }
    return ClampParameterSum(sum);
}

// Splits the items i < count for which chosen (i) holds into as few groups
// of at most Most as there can be, spread evenly (seven in groups of at most
// six: four and three), and calls run (indices, n) for each group in turn.
template <unsigned Most, class Chosen, class Run>
inline void ForEvenGroups(unsigned count, Chosen chosen, Run run)
{
    unsigned total = 0;
    for (unsigned i = 0; i < count; ++i)
        total += chosen(i) ? 1u : 0u;
    unsigned groups = (total + Most - 1) / Most;
    unsigned next = 0;
    for (unsigned done = 0; done < total; --groups) {
        const unsigned take = (total - done + groups - 1) / groups;
        unsigned indices[Most];
        for (unsigned n = 0; n < take; ++next)
            if (chosen(next))
                indices[n++] = next;
        run(static_cast<const unsigned*>(indices), take);
        done += take;
    }
}

// Whether a[0 .. count - 1] and b[0 .. count - 1] hold the same bits (NaNs
// and signed zeros as bits): where they do, the same arithmetic on each
// gives the same bits.
inline bool SameBits(const float* a, const float* b, unsigned count)
{
    return a == b || std::memcmp(a, b, count * sizeof(float)) == 0;
}

// Calls run (std::integral_constant<unsigned, V> ()) with V = vectors
// limited to 1 .. Most, so that a kernel templated on its number of
// vectors is picked at run time.
template <unsigned Most, class Run>
inline void WithVectors(unsigned vectors, Run run)
{
    if constexpr (Most > 1) {
        if (vectors < Most) {
            WithVectors<Most - 1>(vectors, run);
            return;
        }
    }
    run(std::integral_constant<unsigned, Most>());
}

} // namespace VectorOp
