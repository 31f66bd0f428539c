#pragma once
// Scopes a floating-point rounding mode around a computation: the constructor
// saves the calling thread's floating-point environment and sets the mode,
// the destructor puts the saved environment back.

#include <cfenv>

class VFpuMode
{
public:
    enum RoundMode { eRoundDown = 0, eRoundNearest = 1, eRoundUp = 2, eRoundTowardZero = 3 };

    explicit VFpuMode(RoundMode mode);
    ~VFpuMode();

    VFpuMode(const VFpuMode&) = delete;
    VFpuMode& operator=(const VFpuMode&) = delete;

    RoundMode Mode() const { return m_mode; }

private:
    RoundMode m_mode;
    std::fenv_t m_savedEnvironment;
};
