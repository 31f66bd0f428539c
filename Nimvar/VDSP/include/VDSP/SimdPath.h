#pragma once
// Which vector width the staged kernels run: SSE2 (the baseline every x86-64
// processor has), AVX2 or AVX-512. The path is chosen once when the library
// loads: the widest the processor and the system run, or the one the
// environment variable BRONTEL_SIMD names (sse2, avx2 or avx512; a path the
// processor lacks falls back to the widest it has). Every path runs the same
// arithmetic in the same order, so they render the same samples.

namespace VDSP {

enum class SimdPath : int { kSse2 = 0, kAvx2 = 1, kAvx512 = 2 };

constexpr int kSimdPathCount = 3;

// "sse2", "avx2", "avx512".
const char* SimdPathName(SimdPath path);
// False for a name that is none of those (null included).
bool SimdPathFromName(const char* name, SimdPath& path);
// Whether this processor and system can run the path's code.
bool SimdPathSupported(SimdPath path);

// The path the kernels take now (one relaxed load).
SimdPath ActiveSimdPath();
// How the path was chosen at load, for the log: "avx2 (BRONTEL_SIMD)" and the like.
const char* SimdPathChoice();
// Makes the kernels take another path (tests and benchmarks); false, and no
// change, when the processor cannot run it. Not while blocks run on another
// thread.
bool UseSimdPath(SimdPath path);

} // namespace VDSP
