#pragma once
// Text forms of drawing arguments shared by the recording context and the
// recording canvas: numbers without trailing zeros, colours as #rrggbbaa.

#include "VFoundation/VColour.h"

#include <string>

namespace drawtest {

// Up to four decimals, trailing zeros dropped ("10.5", "3", "-1.5708").
std::string Num(double value);
// "#rrggbbaa".
std::string Hex(const SColour& colour);

} // namespace drawtest
