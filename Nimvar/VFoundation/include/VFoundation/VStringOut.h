#pragma once
// Fixed-width number-to-text formatting for parameter displays: the text
// always fits a known field, so callers can size their buffers up front.

#include <cstdint>

class VStringOut
{
public:
    // The field is width when 1..16, 16 when larger, 6 when 0 or negative.
    // sign shows '+' for positive values; with pad as well the number is
    // right-aligned in a field one shorter. The text is cut to the field.
    // buffer must hold the field plus 1 bytes.
    static void long2string(int32_t value, char* buffer, int32_t width, bool pad, bool sign);

    // At most min(width, 16) significant characters: as many decimals as fit,
    // rounded half up, "large" when the integer part does not fit. The text
    // is at most min(width, 16) + 1 characters, so buffer must hold the field
    // plus 2 bytes.
    static void float2string(double value, char* buffer, int32_t width, bool sign);
};
