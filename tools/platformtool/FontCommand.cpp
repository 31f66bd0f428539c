// platformtool font: the face the libraries choose for a name and the extent
// of a text set in it, measured without a display.

#include "PlatformCommands.h"

#include "application/VFont.h"

#include "VFoundation/VCLocale.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Sizes beyond this are no user-interface font.
constexpr double kLargestSize = 1000.0;

int FontUsage(const char* problem)
{
    if (problem != nullptr)
        std::fprintf(stderr, "platformtool font: %s\n", problem);
    std::fputs("usage: platformtool font <face> <size> <text>\n", stderr);
    return 2;
}

// A size as the C locale writes it ("12", "10.5"); false for anything else.
bool ParseSize(const char* text, double& size)
{
    const char* end = text + std::strlen(text);
    const std::from_chars_result parsed = std::from_chars(text, end, size);
    return parsed.ec == std::errc() && parsed.ptr == end && std::isfinite(size);
}

} // namespace

int RunFontCommand(int argc, char** argv)
{
    if (argc != 4)
        return FontUsage("a face, a size and a text are needed");
    double size = 0.0;
    if (!ParseSize(argv[2], size) || size <= 0.0 || size > kLargestSize)
        return FontUsage("the size is a number above 0 and at most 1000");

    // Fractional sizes are raised to the next whole size.
    VApplication::VFont font;
    font.LoadFont(argv[1], static_cast<int32_t>(std::ceil(size)), 0.0, VApplication::VFont::kWeightNormal, true);
    double width = 0.0;
    double height = 0.0;
    if (!VApplication::MeasureTextExtent(font, argv[3], width, height)) {
        std::fprintf(stderr, "platformtool font: no platform font for %s\n", font.GetFaceName().Buffer());
        return 1;
    }
    const VString drawnIn = VApplication::ResolvedFontFamily(font);
    VFoundation::VCLocaleScope cLocale;
    std::printf("face: %s\n", font.GetFaceName().Buffer());
    std::printf("drawn in: %s\n", drawnIn.Buffer());
    std::printf("size: %d\n", font.GetFontSize());
    std::printf("extent: %g x %g\n", width, height);
    return 0;
}
