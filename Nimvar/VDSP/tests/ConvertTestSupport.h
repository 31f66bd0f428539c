#pragma once
// Shorthands for the converter tests: a value's text and a text's value.

#include "VDSP/VDSPConverters.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace converttest {

using VDSP::VDSPPortConvert;

constexpr VDSPPortConvert::ConvertType kNormal = VDSPPortConvert::kConvertNormal;
constexpr VDSPPortConvert::ConvertType kExact = VDSPPortConvert::kConvertExact;
constexpr VDSPPortConvert::ConvertType kValueOnly = VDSPPortConvert::kConvertValueOnly;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The text of value, written into a buffer guarded on both sides so that a
// write past len shows up.
inline std::string Text(VDSPPortConvert& c, float value, VDSPPortConvert::ConvertType type = kNormal,
                        float mode = 0.0f, int len = 64)
{
    char buffer[200];
    std::memset(buffer, '#', sizeof buffer);
    char* out = buffer + 8;
    c.ConvertToText(value, out, len, mode, type);
    for (int i = 0; i < 8; ++i)
        if (buffer[i] != '#')
            return "<wrote before the buffer>";
    const void* end = std::memchr(out, 0, static_cast<size_t>(len > 0 ? len : 0));
    if (end == nullptr) {
        // Some converters write nothing at all into a buffer this short.
        for (int i = 0; i < len; ++i)
            if (out[i] != '#')
                return "<no terminator>";
        return std::string();
    }
    for (char* p = out + len; p < buffer + sizeof buffer; ++p)
        if (*p != '#')
            return "<wrote past the buffer>";
    return std::string(out);
}

inline float Value(VDSPPortConvert& c, const char* text, float mode = 0.0f)
{
    return c.ConvertFromText(text, mode, kNormal);
}

// Every value a text conversion must survive.
constexpr float kHostileValues[] = {kNaN, -kNaN, kInf, -kInf, 1e30f, -1e30f, 3.4e38f, -3.4e38f, 1e-30f, -1e-45f};

// Texts a user (or a hostile document) might type.
constexpr const char* kGarbage[] = {
    "",        " ",         "\t\n",      "abc",        "-",         "+",      ".",       "..",
    "-.",      "e",         "1e",        "1e+",        "1e-.",      "1e999",  "-1e999",  "1e-999",
    "0e999",   "1e39-1e39", "0^-1",      "-8^0.5",     "/",         "*3",     "3/0",     "1/0d",
    "dB",      "-oo",       "oo",        "%%%",        "kHz",       "Hz",     "note",    "s",
    "1/4 notes", "999999999999999999999999999999999999999999999999999999999999999999999999999999",
    "1.2.3.4", "--5",       "+-5",       "5*-",        "5^",        "ttt",    "ddd",     "1dededede",
    "\xff\xfe\x80", "C#4",  "on off",    "-00",        "Y Z P T G", "1Y*1Y*1Y*1Y",           "1y/1Y",
};

} // namespace converttest
