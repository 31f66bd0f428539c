#pragma once
// Reads the leading decimal number of a rate text in the C locale, whatever
// locale the host set; 0 when the text does not start with a number.

#include <charconv>
#include <cstring>

namespace RateText {

inline float ReadDecimal(const char* text)
{
    if (text == nullptr)
        return 0.0f;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    if (*text == '+')
        ++text;
    float value = 0.0f;
    const char* end = text + std::strlen(text);
    const std::from_chars_result r = std::from_chars(text, end, value, std::chars_format::general);
    if (r.ec != std::errc())
        return 0.0f;
    return value;
}

} // namespace RateText
