#pragma once
// Number reading and formatting shared by the value and document sources (not
// part of the public interface). Numbers in documents always use '.', whatever
// locale the host set, so they are read and written in the C locale.

#include "VFoundation/VCLocale.h"

#include <cctype>
#include <cstdint>

namespace NumberTextSupport {

using CLocaleScope = VFoundation::VCLocaleScope;

// strtod of the text in the C locale.
inline double ReadDouble(const char* text)
{
    return VFoundation::CLocaleStrtod(text, nullptr);
}

// strtoll (base 10) of the text in the C locale: saturates at the 64-bit range.
inline long long ReadLongLong(const char* text)
{
    return VFoundation::CLocaleStrtoll(text, nullptr, 10);
}

// As atoi (leading white space, optional sign, digits), saturating at the
// 32-bit range instead of overflowing. Null reads as 0.
inline int32_t ReadSaturatedInt32(const char* p)
{
    if (p == nullptr)
        return 0;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value <= static_cast<int64_t>(INT32_MAX) + 1)
            value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace NumberTextSupport
