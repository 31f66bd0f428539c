#include "VDSP/SimdPath.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace VDSP {

namespace {

char s_choice[160] = "sse2";

SimdPath WidestSupported(SimdPath most)
{
    for (int p = static_cast<int>(most); p > 0; --p)
        if (SimdPathSupported(static_cast<SimdPath>(p)))
            return static_cast<SimdPath>(p);
    return SimdPath::kSse2;
}

int ChooseAtLoad()
{
    const SimdPath widest = WidestSupported(SimdPath::kAvx512);
    const char* asked = std::getenv("BRONTEL_SIMD");
    SimdPath path = widest;
    if (asked == nullptr || asked[0] == 0) {
        std::snprintf(s_choice, sizeof(s_choice), "%s (the widest the processor runs)", SimdPathName(path));
    } else if (!SimdPathFromName(asked, path)) {
        path = widest;
        std::snprintf(s_choice, sizeof(s_choice), "%s (BRONTEL_SIMD not understood)", SimdPathName(path));
    } else if (!SimdPathSupported(path)) {
        const SimdPath wanted = path;
        path = WidestSupported(wanted);
        std::snprintf(s_choice, sizeof(s_choice), "%s (BRONTEL_SIMD asked for %s, which the processor lacks)",
                      SimdPathName(path), SimdPathName(wanted));
    } else {
        std::snprintf(s_choice, sizeof(s_choice), "%s (BRONTEL_SIMD)", SimdPathName(path));
    }
    return static_cast<int>(path);
}

// -1 until chosen. The choice is made on first use, and at the latest by
// this file's initialiser while the library loads: a module constructor or
// another file's initialiser may run before it (the link decides the order)
// and must already see the chosen path and its reason.
std::atomic<int> s_path{-1};

int Chosen()
{
    const int path = s_path.load(std::memory_order_relaxed);
    if (path >= 0)
        return path;
    const int chosen = ChooseAtLoad();
    s_path.store(chosen, std::memory_order_relaxed);
    return chosen;
}

const int s_chosenAtLoad = Chosen();

} // namespace

const char* SimdPathName(SimdPath path)
{
    switch (path) {
    case SimdPath::kAvx2:
        return "avx2";
    case SimdPath::kAvx512:
        return "avx512";
    case SimdPath::kSse2:
        break;
    }
    return "sse2";
}

bool SimdPathFromName(const char* name, SimdPath& path)
{
    if (name == nullptr)
        return false;
    for (int p = 0; p < kSimdPathCount; ++p) {
        if (std::strcmp(name, SimdPathName(static_cast<SimdPath>(p))) == 0) {
            path = static_cast<SimdPath>(p);
            return true;
        }
    }
    return false;
}

bool SimdPathSupported(SimdPath path)
{
    // The processor's flags and the system's saving of the wider registers
    // (libgcc's check reads both).
    __builtin_cpu_init();
    switch (path) {
    case SimdPath::kSse2:
        return true;
    case SimdPath::kAvx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case SimdPath::kAvx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }
    return false;
}

SimdPath ActiveSimdPath()
{
    return static_cast<SimdPath>(Chosen());
}

const char* SimdPathChoice()
{
    Chosen();
    return s_choice;
}

bool UseSimdPath(SimdPath path)
{
    if (!SimdPathSupported(path))
        return false;
    s_path.store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

} // namespace VDSP
