#pragma once
// The side-chain high-pass texts both compressors share: value v stands for
// 2^(v + 1) Hz, and 20 Hz or below is "Off".

#include "VDSP/StringFixed.h"
#include "VDSP/VDSPNumberText.h"
#include "VDSP/VDSPStrncpy.h"
#include "VFoundation/VStringOut.h"

#include <cmath>

namespace VDSP {
namespace HighPassFrequencyText {

inline float FromText(const char* text)
{
    StringFixed<64> typed(text != nullptr ? text : "");
    typed.RemoveWhiteSpace();
    // Upper case, as typed texts are read: a typed "m" reads as mega.
    char upper[64];
    int n = 0;
    for (; n < typed.Length() && n < 63; ++n) {
        const char c = typed[n];
        upper[n] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    upper[n] = 0;
    typed = upper;

    float hz = 20.0f;
    if (typed.FindSubStringIgnoringCase("OFF") < 0) {
        const int kilo = typed.FindSubStringIgnoringCase("KHZ");
        if (kilo >= 1) {
            // The parser would read the K of KHZ as a prefix as well.
            typed.Truncate(kilo);
            hz = 1000.0f * ConvertFromTextExpression(typed);
        } else {
            hz = ConvertFromTextExpression(typed);
        }
    }
    hz = std::fmax(hz, 20.0f);
    return std::log2(hz) - 1.0f;
}

inline void ToText(float value, char* out, int len)
{
    if (out == nullptr || len < 1)
        return;
    const double f = std::exp2(static_cast<double>(value) + 1.0);
    StringFixed<64> text("Off");
    if (f > 20.01) {
        char digits[32];
        const int precision = f >= 1000.0 ? 5 : (f >= 100.0 ? 4 : 3);
        VStringOut::float2string(f, digits, precision, false);
        text = digits;
        text.Append(" Hz");
    }
    VDSP::strncpy(out, text.Buffer(), len);
}

} // namespace HighPassFrequencyText
} // namespace VDSP
