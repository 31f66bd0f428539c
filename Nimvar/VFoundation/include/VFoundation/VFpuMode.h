#pragma once
// Scopes a floating-point rounding mode around a computation: the constructor
// saves the calling thread's floating-point environment and sets the mode,
// the destructor puts the saved environment back.

#include <cfenv>
#include <optional>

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

// The same scope for code that usually runs inside one with the same mode
// already (a voice inside the audio block): then it leaves the environment
// alone, so exception flags raised inside stay for the outer scope to put
// back; otherwise it acts as VFpuMode.
class VFpuModeUnlessSet
{
public:
    explicit VFpuModeUnlessSet(VFpuMode::RoundMode mode);

    VFpuModeUnlessSet(const VFpuModeUnlessSet&) = delete;
    VFpuModeUnlessSet& operator=(const VFpuModeUnlessSet&) = delete;

    // Whether this scope set the mode (and puts the environment back).
    bool SetsMode() const { return m_scope.has_value(); }

private:
    std::optional<VFpuMode> m_scope;
};
