#include "AudioBlockFloatingPoint.h"
#include "VDSP/FX/SoftPlusBound.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>

namespace SoftPlusBoundTests_ {

using VDSP::SoftPlusBound;

// The detectors' smooth maximum, as they call the library.
double SoftPlus(double y)
{
    return 0.1 * std::log(std::exp(10.0 * y) + 1.0);
}

// Never below the library's value in either rounding the detectors meet,
// across and beyond the chords, at the chords' ends and just beside them; and
// close enough above it inside them that the bound still decides.
TEST(SoftPlusBound, LiesAboveTheLibrarysValueAndCloseToIt)
{
    const SoftPlusBound& bound = SoftPlusBound::Get();
    for (const bool audioThread : {false, true}) {
        SCOPED_TRACE(audioThread ? "rounding down" : "rounding to nearest");
        brontel::test::AudioThreadFloatingPoint* environment =
            audioThread ? new brontel::test::AudioThreadFloatingPoint() : nullptr;
        double worstInside = 0.0;
        int below = 0;
        double firstBelow = 0.0;
        auto check = [&](double y) {
            const double exact = SoftPlus(y);
            const double most = bound(y);
            if (!(most >= exact)) {
                if (below++ == 0)
                    firstBelow = y;
            }
            if (y >= -1.0 && y < 3.0)
                worstInside = std::fmax(worstInside, most - exact);
        };
        for (int i = 0; i <= 400000; ++i)
            check(-5.0 + 80.0 * i / 400000.0);  // to past the overflow
        for (int end = 0; end <= 128; ++end) {
            const double y = -1.0 + end / 32.0;
            check(y);
            check(std::nextafter(y, -10.0));
            check(std::nextafter(y, 10.0));
        }
        for (const double y : {-1e300, -750.0, -1.0e-300, 0.0, -0.0, 70.0, 70.98, 71.0, 1e300})
            check(y);
        delete environment;
        EXPECT_EQ(below, 0) << "first at " << firstBelow;
        EXPECT_LT(worstInside, 4e-4);
    }
    EXPECT_TRUE(std::isnan(bound(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(bound(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

} // namespace SoftPlusBoundTests_
