/*
 * Does element-wise arithmetic on float buffers in two families. The nimvarSIMD_ functions check
 * their arguments, let an SSE2 template process whole blocks of four where available, and finish
 * the rest with a scalar loop that starts at the index the template returned. The functions in
 * VFoundation are plain loops unrolled by EachElement and do not check their pointers.
 */
#include "VFoundation/VFloatBufferOps.h"

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define NIMVAR_HAVE_SSE2 1
#else
// Without SSE2 the index stays 0 in each public function, so its scalar loop does all the work.
#define NIMVAR_HAVE_SSE2 0
#endif

namespace {

bool Nothing(const void* a, const void* b, int n)
{
    return n <= 0 || a == nullptr || b == nullptr;
}

#if NIMVAR_HAVE_SSE2

bool IsAligned(const void* p)
{
    // The low four address bits must be zero for a 16-byte boundary: an address ending in hex 4
    // gives 4 and counts as unaligned.
    return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

// Aligned and unaligned loads and stores share one body per operation.
struct Aligned {
    // Valid only for addresses on a 16-byte boundary; others can fault. Callers choose this type
    // only after IsAligned has passed for every buffer involved.
    static __m128 Load(const float* p) { return _mm_load_ps(p); }
    static void Store(float* p, __m128 v) { _mm_store_ps(p, v); }
};
struct Unaligned {
    static __m128 Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, __m128 v) { _mm_storeu_ps(p, v); }
};

// Lane-wise reductions, finished in the same order as a scalar pass would
// see the values' extremes (min/max are order independent for non-NaN input).
float HorizontalMax(__m128 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    float m = lanes[0];
    for (int i = 1; i < 4; ++i)
        if (lanes[i] > m)
            m = lanes[i];
    return m;
}

float HorizontalMin(__m128 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    float m = lanes[0];
    for (int i = 1; i < 4; ++i)
        if (lanes[i] < m)
            m = lanes[i];
    return m;
}

template <class Mem>
int ZeroBlocks(float* buffer, int n)
{
    const __m128 zero = _mm_setzero_ps();
    // Rounds down to a multiple of four: n = 10 gives 8, so elements 8 and 9 are left to the
    // caller's loop, and n = 3 gives 0.
    const int blocks = n & ~3;
    for (int i = 0; i < blocks; i += 4)
        Mem::Store(buffer + i, zero);
    return blocks;
}

template <class Mem>
int MulBlocks(float* target, const float* source, int n)
{
    const int blocks = n & ~3;
    for (int i = 0; i < blocks; i += 4)
        Mem::Store(target + i, _mm_mul_ps(Mem::Load(target + i), Mem::Load(source + i)));
    return blocks;
}

template <class Mem>
int AddBlocks(float* target, const float* source, int n)
{
    const int blocks = n & ~3;
    for (int i = 0; i < blocks; i += 4)
        Mem::Store(target + i, _mm_add_ps(Mem::Load(target + i), Mem::Load(source + i)));
    return blocks;
}

template <class Mem>
int MAddBlocks(float* target, const float* source, float gain, int n)
{
    const __m128 g = _mm_set1_ps(gain);
    const int blocks = n & ~3;
    for (int i = 0; i < blocks; i += 4)
        Mem::Store(target + i, _mm_add_ps(Mem::Load(target + i), _mm_mul_ps(Mem::Load(source + i), g)));
    return blocks;
}

// Returns the number of values covered; *result receives their maximum.
template <class Mem>
int MaxBlocks(const float* source, int n, float* result)
{
    const int blocks = n & ~3;
    // Leaves *result alone, so the caller's seed still holds. The check is also needed because the
    // load below reads four values.
    if (blocks == 0)
        return 0;
    __m128 m = Mem::Load(source);
    for (int i = 4; i < blocks; i += 4)
        m = _mm_max_ps(m, Mem::Load(source + i));
    *result = HorizontalMax(m);
    return blocks;
}

template <class Mem>
int MulMinMaxBlocks(float* target, const float* source, float gain, int n, float* minimum, float* maximum)
{
    const int blocks = n & ~3;
    // As in MaxBlocks, too few values leave both extremes as the caller seeded them.
    if (blocks == 0)
        return 0;
    const __m128 g = _mm_set1_ps(gain);
    __m128 lo = _mm_mul_ps(Mem::Load(source), g);
    __m128 hi = lo;
    Mem::Store(target, lo);
    for (int i = 4; i < blocks; i += 4) {
        // Each block is loaded and multiplied before it is stored, so target and source may be the
        // same buffer. The extremes are those of the products, not of the source values.
        const __m128 p = _mm_mul_ps(Mem::Load(source + i), g);
        Mem::Store(target + i, p);
        lo = _mm_min_ps(lo, p);
        hi = _mm_max_ps(hi, p);
    }
    *minimum = HorizontalMin(lo);
    *maximum = HorizontalMax(hi);
    return blocks;
}

#endif // NIMVAR_HAVE_SSE2

} // namespace

void nimvarSIMD_ZeroBuffer(float* buffer, int n)
{
    // The buffer is passed twice because the check expects two pointers.
    if (Nothing(buffer, buffer, n))
        return;
    int i = 0;
#if NIMVAR_HAVE_SSE2
    i = IsAligned(buffer) ? ZeroBlocks<Aligned>(buffer, n) : ZeroBlocks<Unaligned>(buffer, n);
#endif
    for (; i < n; ++i)
        buffer[i] = 0.0f;
}

void nimvarSIMD_VectorMul(float* target, const float* source, int n)
{
    if (Nothing(target, source, n))
        return;
    int i = 0;
#if NIMVAR_HAVE_SSE2
    // One unaligned buffer is enough to choose the unaligned body, since the template uses the
    // same kind of access for both.
    i = IsAligned(target) && IsAligned(source) ? MulBlocks<Aligned>(target, source, n)
                                               : MulBlocks<Unaligned>(target, source, n);
#endif
    for (; i < n; ++i)
        target[i] = target[i] * source[i];
}

void nimvarSIMD_VectorAdd(float* target, const float* source, int n)
{
    if (Nothing(target, source, n))
        return;
    int i = 0;
#if NIMVAR_HAVE_SSE2
    i = IsAligned(target) && IsAligned(source) ? AddBlocks<Aligned>(target, source, n)
                                               : AddBlocks<Unaligned>(target, source, n);
#endif
    for (; i < n; ++i)
        target[i] = target[i] + source[i];
}

void nimvarSIMD_VectorMAdd(float* target, const float* source, float gain, int n)
{
    if (Nothing(target, source, n))
        return;
    int i = 0;
#if NIMVAR_HAVE_SSE2
    i = IsAligned(target) && IsAligned(source) ? MAddBlocks<Aligned>(target, source, gain, n)
                                               : MAddBlocks<Unaligned>(target, source, gain, n);
#endif
    for (; i < n; ++i) {
        // Multiplies and then adds, in the same order as MAddBlocks does for the whole blocks.
        const float product = source[i] * gain;
        target[i] = target[i] + product;
    }
}

void nimvarSIMD_VectorMax(float* result, const float* source, int n)
{
    if (Nothing(result, source, n))
        return;
    int i = 0;
    // Seeding with the first element rather than 0 keeps the result right when all values are
    // negative: for -3, -1, -2 it is -1.
    float m = source[0];
#if NIMVAR_HAVE_SSE2
    i = IsAligned(source) ? MaxBlocks<Aligned>(source, n, &m) : MaxBlocks<Unaligned>(source, n, &m);
#endif
    for (; i < n; ++i)
        if (source[i] > m)
            m = source[i];
    *result = m;
}

void nimvarSIMD_VectorMulAndMinMax_io(float* target, const float* source, float gain, float* minimum,
                                      float* maximum, int n)
{
    // Both extremes are required: if either pointer is null, the target is not written either.
    // With n of 0 or less the extremes keep their old values.
    if (Nothing(target, source, n) || minimum == nullptr || maximum == nullptr)
        return;
    int i = 0;
    // The first product seeds both extremes when there is no vector block.
    float lo = source[0] * gain;
    // Both seeds are taken before anything is stored, because in-place use overwrites source[0].
    float hi = lo;
#if NIMVAR_HAVE_SSE2
    i = IsAligned(target) && IsAligned(source) ? MulMinMaxBlocks<Aligned>(target, source, gain, n, &lo, &hi)
                                               : MulMinMaxBlocks<Unaligned>(target, source, gain, n, &lo, &hi);
#endif
    for (; i < n; ++i) {
        const float p = source[i] * gain;
        target[i] = p;
        if (p < lo)
            lo = p;
        if (p > hi)
            hi = p;
    }
    *minimum = lo;
    *maximum = hi;
}

void nimvarSIMD_VectorMulAndMinMax(float* buffer, float gain, float* minimum, float* maximum, int n)
{
    // Source and target are the same buffer here, which the _io form allows as it reads each
    // element before writing it.
    nimvarSIMD_VectorMulAndMinMax_io(buffer, buffer, gain, minimum, maximum, n);
}

namespace VFoundation {

namespace {

// Four elements a step, then the rest one by one.
template <class Op>
void EachElement(int n, Op op)
{
    // For n = 10 the first loop handles 0 to 7 in two rounds and the second 8 and 9. A zero or
    // negative n runs neither loop.
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        op(i);
        op(i + 1);
        op(i + 2);
        op(i + 3);
    }
    for (; i < n; ++i)
        op(i);
}

} // namespace

// Unlike the functions above, this one and those below have no null check: the pointers must be
// valid for n elements whenever n is positive.
void VectorScale(float x, float* v, int n)
{
    EachElement(n, [=](int i) { v[i] = x * v[i]; });
}

void VectorOffset(float x, float* v, int n)
{
    EachElement(n, [=](int i) { v[i] = x + v[i]; });
}

void VectorSubtractScalar(float x, float* v, int n)
{
    EachElement(n, [=](int i) { v[i] = v[i] - x; });
}

// The result replaces d, the second buffer, while s is only read.
void VectorAccumulate(const float* s, float* d, int n)
{
    EachElement(n, [=](int i) { d[i] = s[i] + d[i]; });
}

void VectorSubtract(const float* s, float* d, int n)
{
    // The order matters: s is taken away from d, so d = 5 and s = 2 leave 3 in d.
    EachElement(n, [=](int i) { d[i] = d[i] - s[i]; });
}

void VectorSum(const float* a, const float* b, float* out, int n)
{
    EachElement(n, [=](int i) { out[i] = a[i] + b[i]; });
}

void VectorMultiply(const float* a, const float* b, float* out, int n)
{
    EachElement(n, [=](int i) { out[i] = a[i] * b[i]; });
}

void VectorDifference(const float* a, const float* b, float* out, int n)
{
    // Here the second input is subtracted from the first, and the result goes to a separate
    // output.
    EachElement(n, [=](int i) { out[i] = a[i] - b[i]; });
}

} // namespace VFoundation
