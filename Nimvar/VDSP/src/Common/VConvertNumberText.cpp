#include "VDSP/VDSPNumberText.h"

#include "VDSP/VDSPStrncpy.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace VDSP {

namespace {

// Exact powers of ten for the decimals 0..16.
const double kPow10[17] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                           1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// 2^63: the first magnitude that no longer fits a 64-bit integer.
const double kTwoPow63 = 9223372036854775808.0;

// Writes text cut to room - 1 characters (room >= 1); returns its length.
int WriteCut(char* out, int room, const char* text)
{
    VDSP::strncpy(out, text, room);
    return static_cast<int>(std::strlen(out));
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int TextLength(const char* text)
{
    const size_t n = std::strlen(text);
    return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// The decimal number in [first, last): digits with at most one point, no
// sign, no exponent. Too large a number reads as infinity, too small as 0.
double ReadDecimal(const char* first, const char* last)
{
    bool anyDigit = false;
    bool nonZero = false;
    bool beforePoint = true;
    bool nonZeroBeforePoint = false;
    for (const char* p = first; p < last; ++p) {
        if (*p == '.') {
            beforePoint = false;
            continue;
        }
        anyDigit = true;
        if (*p != '0') {
            nonZero = true;
            if (beforePoint)
                nonZeroBeforePoint = true;
        }
    }
    if (!anyDigit || !nonZero)
        return 0.0;
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(first, last, value, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range)
        return nonZeroBeforePoint ? HUGE_VAL : 0.0;
    if (r.ec != std::errc())
        return 0.0;
    return value;
}

// An optional sign, then digits with at most one point, read from index p
// on; p is left just behind them.
double ReadSignedDecimal(const char* text, int length, int& p)
{
    bool negative = false;
    if (p < length && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    const int start = p;
    bool point = false;
    while (p < length) {
        if (IsDigit(text[p]))
            ++p;
        else if (text[p] == '.' && !point) {
            point = true;
            ++p;
        } else
            break;
    }
    const double number = ReadDecimal(text + start, text + p);
    return negative ? -number : number;
}

// Narrows to single precision without leaving the float range undefined.
float ToFloat(double value)
{
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

// The factor of an SI-prefix or percent suffix, 0 for any other character.
float SuffixFactor(char c)
{
    switch (c) {
    case 'Y': return 1e24f;
    case 'Z': return 1e21f;
    case 'P': return 1e15f;
    case 'T': return 1e12f;
    case 'G': return 1e9f;
    case 'M': return 1e6f;
    case 'k':
    case 'K': return 1e3f;
    case '%': return 0.01f;
    case 'm': return 1e-3f;
    case 'u': return 1e-6f;
    case 'n': return 1e-9f;
    case 'p': return 1e-12f;
    case 'f': return 1e-15f;
    case 'a': return 1e-18f;
    case 'z': return 1e-21f;
    case 'y': return 1e-24f;
    default: return 0.0f;
    }
}

} // namespace

int f2s(char* out, int len, double value, int decimals, bool plus)
{
    if (out == nullptr || len < 1)
        return 0;
    const int d = decimals < 0 ? 0 : (decimals > 15 ? 16 : decimals);
    const int room = len < 64 ? len : 64;

    const double rounded = std::floor(value * kPow10[d] + 0.5);
    if (std::isnan(rounded))
        return WriteCut(out, room, "nan");
    if (!(rounded < kTwoPow63))
        return WriteCut(out, room, "+big");
    if (!(rounded >= -kTwoPow63))
        return WriteCut(out, room, "-big");

    const long long n = static_cast<long long>(rounded);
    unsigned long long magnitude =
        n < 0 ? static_cast<unsigned long long>(-(n + 1)) + 1ULL : static_cast<unsigned long long>(n);

    // Digits from the right, padded so that one digit stands before the point.
    char digits[40];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count < d + 1)
        digits[count++] = '0';

    char text[64];
    int t = 0;
    if (n < 0)
        text[t++] = '-';
    else if (plus)
        text[t++] = '+';
    for (int i = count - 1; i >= 0; --i) {
        text[t++] = digits[i];
        if (i == d && d > 0)
            text[t++] = '.';
    }
    text[t] = 0;

    if (t <= room - 2) {
        std::memcpy(out, text, static_cast<size_t>(t) + 1);
        return t;
    }
    return WriteCut(out, room, n < 0 ? "-big" : "+big");
}

void freq2s(StringFixed<64>& out, double hz, bool precise, bool withUnit)
{
    const int decimals = precise ? 8 : 2;
    char number[64];
    if (withUnit && hz >= 1000.0) {
        // The single-precision 0.001, as the kilohertz scale has always been.
        f2s(number, 64, hz * static_cast<double>(0.001f), decimals, false);
        out = number;
        out.Append(" kHz");
        return;
    }
    f2s(number, 64, hz, decimals, false);
    out = number;
    if (withUnit)
        out.Append(" Hz");
}

float NextConvertFromTextSI(int start, int& end, const char* text)
{
    if (text == nullptr) {
        end = start;
        return 0.0f;
    }
    const int length = TextLength(text);
    int p = start < 0 ? 0 : (start > length ? length : start);

    while (p < length && IsBlank(text[p]))
        ++p;
    const double number = ReadSignedDecimal(text, length, p);

    while (p < length && IsBlank(text[p]))
        ++p;

    float factor = 1.0f;
    double exponent = 0.0;
    if (p < length) {
        const float suffix = SuffixFactor(text[p]);
        if (suffix != 0.0f) {
            factor = suffix;
            ++p;
        } else if (text[p] == 'e' || text[p] == 'E') {
            // An exponent needs a digit after optional blanks, sign and point;
            // otherwise the letter is left for the caller.
            int q = p + 1;
            while (q < length && IsBlank(text[q]))
                ++q;
            const int signAt = q;
            if (q < length && (text[q] == '+' || text[q] == '-'))
                ++q;
            if (q < length && text[q] == '.')
                ++q;
            if (q < length && IsDigit(text[q])) {
                q = signAt;
                exponent = ReadSignedDecimal(text, length, q);
                factor = std::pow(10.0f, ToFloat(exponent));
                while (q < length && IsBlank(text[q]))
                    ++q;
                p = q;
            }
        }
    }
    end = p;

    // Zero stays zero whatever the factor (no 0 x infinity).
    if (number == 0.0)
        return 0.0f;
    const float value = ToFloat(number) * factor;
    if (!std::isnan(value))
        return value;
    // A number past float's range and an exponent whose factor fell to zero
    // ("1e60e-3000"): their product in double, and 0 where even that is
    // infinity times zero.
    const double wide = number * std::pow(10.0, exponent);
    return std::isnan(wide) ? 0.0f : ToFloat(wide);
}

float NextConvertFromTextSI(int start, int& end, const StringFixed<64>& text)
{
    return NextConvertFromTextSI(start, end, text.Buffer());
}

float ConvertFromTextExpression(const char* text)
{
    if (text == nullptr)
        return 0.0f;
    const int length = TextLength(text);
    int i = 0;
    float x = NextConvertFromTextSI(0, i, text);
    for (;;) {
        while (i < length && IsBlank(text[i]))
            ++i;
        if (i >= length || i == 0)
            break;
        const char op = text[i];
        if (op != '+' && op != '-' && op != '*' && op != '/' && op != '^' && op != 'd' && op != 't')
            break;
        int next = i + 1;
        const float y = NextConvertFromTextSI(i + 1, next, text);
        switch (op) {
        case '+': x = x + y; break;
        case '-': x = x - y; break;
        case '*': x = x * y; break;
        case '^': x = std::pow(x, y); break;
        case '/':
            if (y != 0.0f)
                x = x / y;
            break;
        case 'd':
            if (i + 1 < length && (text[i + 1] == 'e' || text[i + 1] == 'E'))
                break; // "deg": the value stays
            x = x * 1.5f;
            next = i + 1;
            break;
        case 't':
            x = x * 0.6666667f;
            next = i + 1;
            break;
        }
        i = next;
    }
    // Undefined arithmetic (infinity minus infinity, a root of a negative
    // number) reads like text without a number.
    return std::isnan(x) ? 0.0f : x;
}

float ConvertFromTextExpression(const StringFixed<64>& text)
{
    return ConvertFromTextExpression(text.Buffer());
}

} // namespace VDSP
