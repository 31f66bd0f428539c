/*
 * Formats numbers and colours as short, stable text, so that equal drawing arguments give equal
 * strings.
 */
#include "DrawingRecord.h"

#include <cstdio>

namespace drawtest {

std::string Num(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.4f", value);
    std::string text(buffer);
    // Stops at the decimal point, so 10 goes "10.0000", "10.", "10" and keeps its own zero.
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    // A tiny negative such as -0.00001 rounds to "-0.0000" and is stripped to "-0".
    if (text == "-0")
        text = "0";
    return text;
}

std::string Hex(const SColour& colour)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "#%02x%02x%02x%02x", colour.iRed(), colour.iGreen(), colour.iBlue(),
                  colour.iAlpha());
    return buffer;
}

} // namespace drawtest
