#pragma once
// Small helpers shared by the converter sources (not part of the public interface).

#include "VDSP/StringFixed.h"
#include "VDSP/VDSPNumberText.h"
#include "VDSP/VDSPPortConvert.h"
#include "VDSP/VDSPStrncpy.h"

#include <cmath>
#include <limits>

namespace VDSP {
namespace ConvertSupport {

// Copies text into out: at most len - 1 characters and a terminator; nothing
// when out is null or len < 1.
inline void CopyOut(char* out, int len, const char* text)
{
    if (len >= 1)
        VDSP::strncpy(out, text, len);
}

template <int N>
inline void CopyOut(char* out, int len, const StringFixed<N>& text)
{
    CopyOut(out, len, text.Buffer());
}

// The number of decimals a conversion of this type shows.
inline int Decimals(VDSPPortConvert::ConvertType type, int normal, int exact)
{
    return type == VDSPPortConvert::kConvertExact ? exact : normal;
}

// Writes the number (see f2s), then, when unit is not null, a space and the
// unit (the space alone for an empty unit).
inline void NumberWithUnit(char* out, int len, double number, int decimals, bool plus, const char* unit)
{
    char digits[64];
    f2s(digits, 64, number, decimals, plus);
    StringFixed<64> text(digits);
    if (unit != nullptr) {
        text.Append(' ');
        text.Append(unit);
    }
    CopyOut(out, len, text);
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

// The value a cube law reads from a typed quantity x: the cube root of
// max(x, 1e-16). Minus infinity (a negative number too large for a float, or
// 0.1 over a negative number too small for one, as in "-1/1e83") would make
// the branch-free maximum a NaN; it reads as 0, as every large negative
// number does (the floor is lost beside it).
inline float CubeLawValue(float x)
{
    if (x == -std::numeric_limits<float>::infinity())
        return 0.0f;
    return std::pow(MaxBranchFree(x, 1e-16f), 0.33333334f);
}

// Limits v to lo .. hi; NaN stays NaN.
inline float Clamp(float v, float lo, float hi)
{
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}

// v, or floor when v is not above it (NaN included): the smallest number a
// logarithm or root may see.
inline float AtLeast(float v, float floor)
{
    return v > floor ? v : floor;
}

// The real cube root, keeping the sign.
inline float SignedCubeRoot(float u)
{
    const float root = std::pow(std::fabs(u), 0.33333334f);
    return u < 0.0f ? -root : root;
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

// Cuts the text before the first occurrence of word (ignoring case), so that
// the parser does not read a unit's letters; tells whether it occurred.
inline bool CutAt(StringFixed<64>& text, const char* word)
{
    const int at = text.FindSubStringIgnoringCase(word);
    if (at < 0)
        return false;
    text.Truncate(at);
    return true;
}

// A typed level: the text without white space, cut before "dB" (whose d the
// parser would read as a dotted-note factor). Tells whether "dB" was there,
// and whether "-oo" or "-00" stands at its start or anywhere.
struct TypedLevel
{
    StringFixed<64> text;
    bool hadUnit = false;
    bool silentAtStart = false;
    bool silentAnywhere = false;
};

inline TypedLevel ReadTypedLevel(const char* text)
{
    TypedLevel typed;
    typed.text = PreparedText(text, true);
    typed.hadUnit = CutAt(typed.text, "DB");
    const int oo = typed.text.FindSubStringIgnoringCase("-OO");
    const int zeros = typed.text.FindSubStringIgnoringCase("-00");
    typed.silentAtStart = oo == 0 || zeros == 0;
    typed.silentAnywhere = oo >= 0 || zeros >= 0;
    return typed;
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

// u scaled by its SI prefix, a space and the prefix letter (the space alone
// without a prefix). With zeroAsNought a scaled magnitude below 1e-24 is
// written as a bare "0".
inline void SINumberText(char* out, int len, float u, int decimals, bool zeroAsNought)
{
    const char* prefix = "";
    const float scaled = ScaleSI(u, prefix);
    if (zeroAsNought && std::fabs(scaled) < 1e-24f) {
        CopyOut(out, len, "0");
        return;
    }
    NumberWithUnit(out, len, scaled, decimals, false, prefix);
}

// The item a mode value selects on a mode enumeration: clamped to the items,
// then rounded (NaN selects the first).
inline int ModeIndex(const VDSPPortConvert* modes, float mode)
{
    const float last = static_cast<float>(modes->EnumCount() - 1);
    float m = mode;
    if (!(m > 0.0f))
        m = 0.0f;
    if (m > last)
        m = last;
    return static_cast<int>(m + 0.5f);
}

// The typed frequency in Hz. With kiloHz set, a "kHz" after the number
// multiplies what stands before it by 1000 (the unit alone at the start is
// not cut and reads as 0).
inline float TypedFrequency(const char* text, bool kiloHz)
{
    StringFixed<64> typed = PreparedText(text, true);
    if (kiloHz) {
        const int at = typed.FindSubStringIgnoringCase("KHZ");
        if (at >= 1) {
            typed.Truncate(at);
            return 1000.0f * ConvertFromTextExpression(typed);
        }
    }
    return ConvertFromTextExpression(typed);
}

} // namespace ConvertSupport
} // namespace VDSP

// Defines Outer::ConvertMode, a VConvertEnum of two items named
// "Outer::ConvertMode", and its shared instance Get() in the converter list.
#define V_DEFINE_MODE_ENUM(Outer, Item0, Item1)                                  \
    V_DEFINE_CLASS_NAMED(Outer::ConvertMode, VConvertEnum, #Outer "::ConvertMode") \
    V_DEFINE_EMPTY_CLASS_FUNCTIONS(Outer::ConvertMode)                           \
    Outer::ConvertMode* Outer::ConvertMode::s_ConvertMode = nullptr;             \
    Outer::ConvertMode::ConvertMode(VClass* pClass)                              \
        : VConvertEnum(pClass != nullptr ? pClass : TheClass())                  \
    {                                                                            \
        ClearItems();                                                            \
        AppendItem(Item0);                                                       \
        AppendItem(Item1);                                                       \
    }                                                                            \
    Outer::ConvertMode::~ConvertMode() = default;                                \
    Outer::ConvertMode* Outer::ConvertMode::Get()                                \
    {                                                                            \
        return ListedConvertor(s_ConvertMode);                                   \
    }
