// The noise sources' filters, four to a vector. Included by
// NoiseOscillator.cpp once per path, inside a namespace that names `Lanes`
// (four lanes of VDSP/SimdLanes.h) and defines KERNEL_TARGET; includes
// nothing.

// FilterSample on four filters at once, term for term; with fused lanes
// (Lanes::kFused) the chain from one band-pass value to the next is a fused
// w - q band, a subtraction and a fused step.
KERNEL_TARGET inline __m128 FilterVectorSample(__m128 F, __m128 q, __m128& lowPass, __m128& bandPass, __m128 w)
{
    const __m128 half = _mm_set1_ps(0.5f);
    if constexpr (Lanes::kFused) {
        lowPass = _mm_fmadd_ps(F, bandPass, lowPass);
        bandPass = _mm_fmadd_ps(F, _mm_sub_ps(_mm_fnmadd_ps(q, bandPass, w), lowPass), bandPass);
        const __m128 b1 = bandPass;
        lowPass = _mm_fmadd_ps(F, bandPass, lowPass);
        bandPass = _mm_fmadd_ps(F, _mm_sub_ps(_mm_fnmadd_ps(q, bandPass, w), lowPass), bandPass);
        return _mm_fmadd_ps(half, b1, _mm_mul_ps(half, bandPass));
    } else {
        lowPass = _mm_add_ps(lowPass, _mm_mul_ps(F, bandPass));
        bandPass =
            _mm_add_ps(bandPass, _mm_mul_ps(F, _mm_sub_ps(_mm_sub_ps(w, _mm_mul_ps(q, bandPass)), lowPass)));
        const __m128 b1 = bandPass;
        lowPass = _mm_add_ps(lowPass, _mm_mul_ps(F, bandPass));
        bandPass =
            _mm_add_ps(bandPass, _mm_mul_ps(F, _mm_sub_ps(_mm_sub_ps(w, _mm_mul_ps(q, bandPass)), lowPass)));
        return _mm_add_ps(_mm_mul_ps(half, b1), _mm_mul_ps(half, bandPass));
    }
}

// Vectors of four sources' filters, V of them in one loop so that their
// feedback chains overlap. w and out hold the lanes of every vector, sample
// after sample.
template <int V>
KERNEL_TARGET void RunNoiseVectors(const float* F, const float* q, float* lowPass, float* bandPass, const float* w,
                                   float* out, int count)
{
    constexpr int kLanes = 4 * V;
    __m128 f[V], d[V], lp[V], bp[V];
    for (int v = 0; v < V; ++v) {
        f[v] = _mm_loadu_ps(F + 4 * v);
        d[v] = _mm_loadu_ps(q + 4 * v);
        lp[v] = _mm_loadu_ps(lowPass + 4 * v);
        bp[v] = _mm_loadu_ps(bandPass + 4 * v);
    }
    for (int i = 0; i < count; ++i)
        for (int v = 0; v < V; ++v)
            _mm_storeu_ps(out + i * kLanes + 4 * v,
                          FilterVectorSample(f[v], d[v], lp[v], bp[v], _mm_loadu_ps(w + i * kLanes + 4 * v)));
    for (int v = 0; v < V; ++v) {
        _mm_storeu_ps(lowPass + 4 * v, lp[v]);
        _mm_storeu_ps(bandPass + 4 * v, bp[v]);
    }
}

// One to four vectors.
KERNEL_TARGET inline void RunVectors(int vectors, const float* F, const float* q, float* lowPass, float* bandPass,
                                     const float* w, float* out, int count)
{
    switch (vectors) {
    case 1: RunNoiseVectors<1>(F, q, lowPass, bandPass, w, out, count); break;
    case 2: RunNoiseVectors<2>(F, q, lowPass, bandPass, w, out, count); break;
    case 3: RunNoiseVectors<3>(F, q, lowPass, bandPass, w, out, count); break;
    default: RunNoiseVectors<4>(F, q, lowPass, bandPass, w, out, count); break;
    }
}

// The low 32 bits of each lane's product with a constant: one instruction
// where the path has it, else two 64-bit products of the even and odd lanes.
KERNEL_TARGET inline __m128i MultiplyLow(__m128i a, __m128i constant)
{
    if constexpr (kMultiplyLow32) {
        return _mm_mullo_epi32(a, constant);
    } else {
        const __m128i even = _mm_mul_epu32(a, constant);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), constant);
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
}

// The next count draws in [-1, 1) of 4 * vectors generators, lane l of
// sample i at w[i * 4 * vectors + l]: GetWhite(-1, 1)'s step and mapping on
// every lane. The integer step is exact and each float step (a difference of
// neighbours, halvings and doublings) too, so the draws are the scalar ones.
KERNEL_TARGET inline void DrawWhite(uint32_t* states, int vectors, float* w, int count)
{
    const __m128i multiplier = _mm_set1_epi32(static_cast<int>(VoiceRandomiser::kMultiplier));
    const __m128i increment = _mm_set1_epi32(static_cast<int>(VoiceRandomiser::kIncrement));
    const __m128i exponent = _mm_set1_epi32(0x40000000);
    const __m128 three = _mm_set1_ps(3.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 low = _mm_set1_ps(-1.0f);
    const int width = 4 * vectors;
    for (int v = 0; v < vectors; ++v) {
        __m128i state = _mm_load_si128(reinterpret_cast<const __m128i*>(states + 4 * v));
        float* out = w + 4 * v;
        for (int i = 0; i < count; ++i) {
            state = _mm_add_epi32(MultiplyLow(state, multiplier), increment);
            const __m128 f = _mm_castsi128_ps(_mm_or_si128(_mm_srli_epi32(state, 9), exponent));
            const __m128 u = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(f, three), half), half);
            _mm_store_ps(out + i * width, _mm_add_ps(low, _mm_mul_ps(u, two)));
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(states + 4 * v), state);
    }
}
