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
