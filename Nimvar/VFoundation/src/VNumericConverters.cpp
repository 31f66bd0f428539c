/*
 * Converts floats and doubles to text in a caller's buffer, and text back to numbers, including
 * simple fractions. Both widths share one formatter and one parser that work in double.
 */
#include "VFoundation/VNumericConverters.h"

#include "VFoundation/VStringOut.h"

#include "NumberTextSupport.h"

#include <cstring>

namespace {

// The formatter may need field + 2 bytes; the caller's buffer may be smaller.
void FormatIntoBuffer(double value, char* buffer, int32_t bufferSize, int32_t digits)
{
    if (buffer == nullptr || bufferSize <= 0)
        return;
    // A buffer of 5 bytes or fewer sets the width itself: with 4 bytes and 8 digits the width is
    // 4, and at most 3 characters plus the terminator are stored.
    const int32_t width = bufferSize > 5 ? digits : bufferSize;
    char text[24];
    VStringOut::float2string(value, text, width, false);
    const size_t length = std::strlen(text);
    const size_t room = static_cast<size_t>(bufferSize) - 1;
    const size_t n = length < room ? length : room;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

} // namespace

double ConvertTextToDouble(const char* text)
{
    if (text == nullptr)
        return 0.0;
    // Typed numbers are read with '.' whatever locale the host set.
    const double value = NumberTextSupport::ReadDouble(text);
    // Text such as 3/4 gives 0.75. A denominator that reads as zero is ignored, so 3/0 gives 3.
    const char* slash = std::strchr(text, '/');
    if (slash == nullptr)
        return value;
    const double denominator = NumberTextSupport::ReadDouble(slash + 1);
    return denominator != 0.0 ? value / denominator : value;
}

void VConvertFloatToText::ConvertToText(float value, char* buffer, int32_t bufferSize)
{
    FormatIntoBuffer(value, buffer, bufferSize, m_liDigits);
}

void VConvertDoubleToText::ConvertToText(double value, char* buffer, int32_t bufferSize)
{
    FormatIntoBuffer(value, buffer, bufferSize, m_liDigits);
}

float VConvertTextToFloat::ConvertFromText(const char* text)
{
    return static_cast<float>(ConvertTextToDouble(text));
}

double VConvertTextToDouble::ConvertFromText(const char* text)
{
    return ConvertTextToDouble(text);
}
