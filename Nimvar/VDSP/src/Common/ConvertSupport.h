#pragma once
// Small helpers shared by the converter sources (not part of the public interface).

#include "VDSP/StringFixed.h"

#include <cmath>

namespace VDSP {
namespace ConvertSupport {

// Copies text into out: at most len - 1 characters and a terminator; nothing
// when out is null or len < 1.
inline void CopyOut(char* out, int len, const char* text)
{
    if (out == nullptr || len < 1 || text == out)
        return;
    int n = 0;
    if (text != nullptr)
        while (n < len - 1 && text[n] != 0) {
            out[n] = text[n];
            ++n;
        }
    out[n] = 0;
}

template <int N>
inline void CopyOut(char* out, int len, const StringFixed<N>& text)
{
    CopyOut(out, len, text.Buffer());
}

// log2 as the converters compute it: natural logarithm times 1.442695, in
// single precision.
inline float Log2(float x)
{
    return std::log(x) * 1.442695f;
}

// Nearest whole number, halves away from zero (NaN and infinities pass).
inline double RoundHalfAway(double x)
{
    return std::round(x);
}

inline float RoundHalfAway(float x)
{
    return std::round(x);
}

// The larger of a and b formed without a branch, as the cube laws do.
inline float MaxBranchFree(float a, float b)
{
    return (a + b + std::fabs(a - b)) * 0.5f;
}

// A typed text prepared for reading: the first 63 characters, optionally
// without white space.
inline StringFixed<64> PreparedText(const char* text, bool removeWhiteSpace)
{
    StringFixed<64> s(text);
    if (removeWhiteSpace)
        s.RemoveWhiteSpace();
    return s;
}

// Chooses an SI prefix by the number of digits of u before the point
// (milli below 0.01, kilo from 1000, mega from 1000000) and returns u scaled
// by it. NaN and infinities take the mega branch and stay what they are.
inline float ScaleSI(float u, const char*& prefix)
{
    const double e = std::floor(std::log10(std::fabs(static_cast<double>(u)) + 1e-10));
    if (e <= -3.0) {
        prefix = "m";
        return u * 1000.0f;
    }
    if (e <= 2.0) {
        prefix = "";
        return u;
    }
    if (e <= 5.0) {
        prefix = "k";
        return u * 0.001f;
    }
    prefix = "M";
    return u * 0.000001f;
}

} // namespace ConvertSupport
} // namespace VDSP
