#pragma once
// Shorthands for the converter tests: a value's text and a text's value, and
// checks over tables of them.

#include "VDSP/VDSPConverters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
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

// A value and the text one converter shows for it.
struct ShownText
{
    float value;
    VDSPPortConvert::ConvertType type;
    const char* text;
};

// A typed text and the value one converter reads from it.
struct TypedValue
{
    const char* text;
    float value;
};

inline void ExpectTexts(VDSPPortConvert& c, std::initializer_list<ShownText> cases)
{
    for (const ShownText& t : cases)
        EXPECT_EQ(t.text, Text(c, t.value, t.type)) << c.ClassName() << " " << t.value;
}

// kRelative scales the tolerance by 1 + |value|.
enum class Tolerance { kAbsolute, kRelative };

inline void ExpectValues(VDSPPortConvert& c, std::initializer_list<TypedValue> cases, float tolerance = 1e-6f,
                         Tolerance kind = Tolerance::kRelative)
{
    for (const TypedValue& v : cases) {
        const float allowed = kind == Tolerance::kRelative ? tolerance * (1.0f + std::fabs(v.value)) : tolerance;
        EXPECT_NEAR(v.value, Value(c, v.text), allowed) << c.ClassName() << " \"" << v.text << '"';
    }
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
