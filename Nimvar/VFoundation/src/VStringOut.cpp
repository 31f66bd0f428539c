#include "VFoundation/VStringOut.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxField = 16;

// Copies at most limit characters of text and terminates.
void StoreCut(char* buffer, const char* text, int limit)
{
    if (limit < 0)
        limit = 0;
    const size_t length = std::strlen(text);
    const size_t n = length < static_cast<size_t>(limit) ? length : static_cast<size_t>(limit);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

} // namespace

void VStringOut::long2string(int32_t value, char* buffer, int32_t width, bool pad, bool sign)
{
    if (buffer == nullptr)
        return;
    int field = width;
    if (field <= 0)
        field = 6;
    else if (field > kMaxField)
        field = kMaxField;

    // Wide enough for any 32-bit value with sign and a 15-character field.
    char text[32];
    if (sign && pad)
        std::snprintf(text, sizeof(text), "%+*d", field - 1, static_cast<int>(value));
    else if (sign)
        std::snprintf(text, sizeof(text), "%+d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
    StoreCut(buffer, text, field);
}

void VStringOut::float2string(double value, char* buffer, int32_t width, bool sign)
{
    if (buffer == nullptr)
        return;
    const int field = width < kMaxField ? static_cast<int>(width) : kMaxField;

    // Not a number cannot be placed on the scale; infinity never fits a field.
    if (std::isnan(value)) {
        StoreCut(buffer, "nan", field);
        return;
    }
    const double magnitude = std::fabs(value);
    if (magnitude < 1e-10) {
        StoreCut(buffer, sign ? "+0" : "0", field + 1);
        return;
    }

    int decimals = -1;
    if (!std::isinf(value)) {
        const double fit = std::floor(static_cast<double>(field) - std::log10(magnitude) - 1.0);
        decimals = fit < static_cast<double>(field - 2) ? static_cast<int>(fit) : field - 2;
    }
    if (decimals < 0) {
        StoreCut(buffer, value < 0 ? "-large" : (sign ? "+large" : "large"), field);
        return;
    }

    // 10^decimals × |x| stays below 10^(field-1) + 1, so it fits 64 bits.
    const double scaled = std::pow(10.0, decimals) * magnitude + 0.5;
    const unsigned long long digitsValue = static_cast<unsigned long long>(scaled);
    char digits[32];
    const int digitCount = std::snprintf(digits, sizeof(digits), "%llu", digitsValue);

    // Sign, integer digits (at least one), '.', then exactly `decimals` digits.
    char text[64];
    int out = 0;
    if (value < 0)
        text[out++] = '-';
    else if (sign)
        text[out++] = '+';
    const int integerDigits = digitCount - decimals;
    if (integerDigits <= 0) {
        text[out++] = '0';
        if (decimals > 0)
            text[out++] = '.';
        for (int i = 0; i < -integerDigits; ++i)
            text[out++] = '0';
        for (int i = 0; i < digitCount; ++i)
            text[out++] = digits[i];
    } else {
        for (int i = 0; i < integerDigits; ++i)
            text[out++] = digits[i];
        if (decimals > 0) {
            text[out++] = '.';
            for (int i = integerDigits; i < digitCount; ++i)
                text[out++] = digits[i];
        }
    }
    text[out] = '\0';

    // Cut to field + 1 characters; a trailing '.' at the cut goes too.
    if (out > field + 1) {
        out = field + 1;
        text[out] = '\0';
    }
    if (out == field + 1 && text[field] == '.')
        text[field] = '\0';
    StoreCut(buffer, text, field + 1);
}
