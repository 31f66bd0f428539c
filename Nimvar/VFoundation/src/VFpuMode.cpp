#include "VFoundation/VFpuMode.h"

namespace {

int RoundingDirection(VFpuMode::RoundMode mode)
{
    switch (mode) {
    case VFpuMode::eRoundDown:
        return FE_DOWNWARD;
    case VFpuMode::eRoundUp:
        return FE_UPWARD;
    case VFpuMode::eRoundTowardZero:
        return FE_TOWARDZERO;
    case VFpuMode::eRoundNearest:
    default:
        return FE_TONEAREST;
    }
}

} // namespace

VFpuMode::VFpuMode(RoundMode mode) : m_mode(mode)
{
    std::fegetenv(&m_savedEnvironment);
    std::fesetround(RoundingDirection(mode));
}

VFpuMode::~VFpuMode()
{
    std::fesetenv(&m_savedEnvironment);
}

VFpuModeUnlessSet::VFpuModeUnlessSet(VFpuMode::RoundMode mode)
{
    // Reading the mode is cheap; saving and restoring the whole environment
    // is not, and a voice runs several such scopes a block.
    if (std::fegetround() != RoundingDirection(mode))
        m_scope.emplace(mode);
}
