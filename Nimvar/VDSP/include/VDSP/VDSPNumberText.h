#pragma once
// Number text shared by every converter: fixed-decimal formatting, frequency
// text, and the reader of typed entries (SI prefixes, percent, exponents and a
// small left-to-right expression: 1k, 50%, 1/4d, 3*2). None of these allocate,
// keep state or depend on the process locale.

#include "VDSP/StringFixed.h"

namespace VDSP {

// Writes value with `decimals` decimals (0..16), rounding halves up, with
// "+" in front of non-negative values when plus is set. Returns the number of
// characters written (terminator not counted). Writes nothing when len < 1.
// A text that does not fit in min(len, 64) - 2 characters, or a value whose
// scaled magnitude reaches 2^63, becomes "+big" / "-big"; NaN becomes "nan";
// these are cut to min(len, 64) - 1 characters.
int f2s(char* out, int len, double value, int decimals, bool plus);

// A frequency in hertz with 2 decimals (8 when precise); with the unit,
// " Hz" below 1000 Hz and kilohertz with " kHz" from 1000 Hz on.
void freq2s(StringFixed<64>& out, double hz, bool precise, bool withUnit);

// Reads one number starting at index start: optional sign, digits with at
// most one point, then an optional SI-prefix or percent suffix, or an
// exponent. Writes into end the index just behind what it consumed.
// A null text reads as 0.
float NextConvertFromTextSI(int start, int& end, const char* text);
float NextConvertFromTextSI(int start, int& end, const StringFixed<64>& text);

// Reads a whole typed entry: numbers joined by + - * / ^ applied left to
// right, d (dotted, x1.5) and t (triplet, x2/3). Stops at the first other
// character. Text without a number reads as 0, and so does an entry whose
// arithmetic is undefined (NaN).
float ConvertFromTextExpression(const char* text);
float ConvertFromTextExpression(const StringFixed<64>& text);

} // namespace VDSP
