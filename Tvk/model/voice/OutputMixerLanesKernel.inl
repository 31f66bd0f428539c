// The output mixer's products, written once over a vector width. Included by
// OutputMixer.cpp once per path, inside a namespace that names `Lanes`
// (VDSP/SimdLanes.h) and defines KERNEL_TARGET; includes nothing.
//
// Lane k is sample j + k. Each lane runs OutputMixer::Process's scalar
// arithmetic in its order, so the paths and the scalar tail give the same bits.

// out = cut * in * envelope curve * level scaling * pan gain for the samples
// from `first` on, kWidth at a time; returns the first sample not done.
KERNEL_TARGET inline unsigned MixProducts(const float (*gains)[32], const float* l, const float* r,
                                          const float* envelope, float* lo, float* ro, unsigned first, unsigned n,
                                          float ampFloorValue)
{
    using L = Lanes;
    using F = L::F;
    const F two = L::Set1(2.0f);
    const F one = L::Set1(1.0f);
    const F minusTwelve = L::Set1(-12.0f);
    const F ampFloor = L::Set1(ampFloorValue);
    const F zero = L::Set1(0.0f);
    unsigned j = first;
    for (; j + L::kWidth <= n; j += L::kWidth) {
        const F g = L::LoadUnaligned(gains[2] + j);
        const F a = L::Mul(L::Mul(L::Mul(two, g), g), g);
        const F curve = L::Pow2(L::Mul(minusTwelve, L::Sub(one, L::LoadUnaligned(envelope + j))));
        const F e = L::Max(L::Sub(curve, ampFloor), zero);
        const F c = L::LoadUnaligned(gains[3] + j);
        const F left = L::Mul(L::Mul(L::Mul(c, L::LoadUnaligned(l + j)), e), a);
        const F right = L::Mul(L::Mul(L::Mul(c, L::LoadUnaligned(r + j)), e), a);
        L::StoreUnaligned(lo + j, L::Mul(left, L::LoadUnaligned(gains[0] + j)));
        L::StoreUnaligned(ro + j, L::Mul(right, L::LoadUnaligned(gains[1] + j)));
    }
    return j;
}
