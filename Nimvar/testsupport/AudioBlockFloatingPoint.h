#pragma once
// The floating-point environment of an audio block, for tests, tools and
// benchmarks: rounding toward negative infinity, flush-to-zero and
// denormals-are-zero, restored when the scope ends.

#include <cfenv>
#include <xmmintrin.h>

namespace brontel::test {

class AudioThreadFloatingPoint
{
public:
    AudioThreadFloatingPoint() : m_savedRounding(std::fegetround()), m_savedCsr(_mm_getcsr())
    {
        std::fesetround(FE_DOWNWARD);
        // FTZ (bit 15) and DAZ (bit 6) of MXCSR.
        _mm_setcsr(_mm_getcsr() | 0x8040u);
    }
    ~AudioThreadFloatingPoint()
    {
        _mm_setcsr(m_savedCsr);
        std::fesetround(m_savedRounding);
    }
    AudioThreadFloatingPoint(const AudioThreadFloatingPoint&) = delete;
    AudioThreadFloatingPoint& operator=(const AudioThreadFloatingPoint&) = delete;

private:
    int m_savedRounding;
    unsigned m_savedCsr;
};

} // namespace brontel::test
