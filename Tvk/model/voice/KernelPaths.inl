// Compiles the kernel source named by KERNEL_SOURCE once per vector path,
// in namespaces sse2, avx2 and avx512 that each name `Lanes`
// (VDSP/SimdLanes.h), the wider ones with their targets on every function
// (KERNEL_TARGET), so that nothing of theirs is shared with the baseline
// code. sse2 also names `LanesPair`, the lanes of one voice's left and right
// alone. Include inside an unnamed namespace, after VDSP/SimdLanes.h;
// KERNEL_SOURCE is undefined after.

namespace sse2 {
using Lanes = VDSP::LanesSse2;
using LanesPair = VDSP::LanesSse2Pair;
#define KERNEL_TARGET
#include KERNEL_SOURCE
#undef KERNEL_TARGET
} // namespace sse2

namespace avx2 {
using Lanes = VDSP::LanesAvx2;
#define KERNEL_TARGET VDSP_TARGET_AVX2
#include KERNEL_SOURCE
#undef KERNEL_TARGET
} // namespace avx2

namespace avx512 {
using Lanes = VDSP::LanesAvx512;
#define KERNEL_TARGET VDSP_TARGET_AVX512
#include KERNEL_SOURCE
#undef KERNEL_TARGET
} // namespace avx512

#undef KERNEL_SOURCE

#ifndef BRONTEL_KERNEL_PATHS_LANES
#define BRONTEL_KERNEL_PATHS_LANES
// The floats in one vector of a path: two channels each of kWidth / 2 voices.
[[maybe_unused]] inline unsigned LanesOf(VDSP::SimdPath path)
{
    switch (path) {
    case VDSP::SimdPath::kAvx512:
        return avx512::Lanes::kWidth;
    case VDSP::SimdPath::kAvx2:
        return avx2::Lanes::kWidth;
    case VDSP::SimdPath::kSse2:
        break;
    }
    return sse2::Lanes::kWidth;
}
#endif
