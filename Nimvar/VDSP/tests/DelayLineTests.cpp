#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "VDSP/VBufferPow2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace DelayLineTests_ {

using namespace VDSP;

namespace {

class DelayLines : public brontel::test::AudioThreadTest
{
};

TEST_F(DelayLines, LengthIsTheNextPowerOfTwo)
{
    struct Case
    {
        float capacity;
        int32_t length;
    };
    const Case cases[] = {
        {-5.0f, 1}, {0.0f, 1}, {1.0f, 1}, {1.4f, 1}, {1.5f, 2}, {2.0f, 2}, {3.0f, 4}, {4.49f, 4}, {4.5f, 8},
        {1000.0f, 1024}, {1024.0f, 1024}, {1024.6f, 2048}, {352800.0f, 524288},
        {std::numeric_limits<float>::quiet_NaN(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        VBufferPow2 line;
        EXPECT_EQ(0, line.m_size);
        EXPECT_EQ(nullptr, line.m_buffer);
        line.Resize(c.capacity);
        EXPECT_EQ(c.length, line.m_size);
        EXPECT_EQ(c.length - 1, line.m_mask);
        EXPECT_EQ(static_cast<float>(c.length), line.m_sizeFloat);
        for (int32_t i = 0; i < line.m_size; ++i)
            ASSERT_EQ(0.0f, line.m_buffer[i]);
    }
}

TEST_F(DelayLines, ResizingToTheSameLengthKeepsTheSamples)
{
    VBufferPow2 line;
    line.Resize(100.0f);
    float* samples = line.m_buffer;
    line[5] = 0.5f;
    EXPECT_NO_ALLOCATION(line.Resize(127.0f));
    EXPECT_EQ(samples, line.m_buffer);
    EXPECT_EQ(0.5f, line[5]);
    // Indices wrap by masking, negative ones included.
    EXPECT_EQ(0.5f, line[5 + 128]);
    EXPECT_EQ(0.5f, line[5 - 128 * 3]);
    EXPECT_NO_ALLOCATION(line.Clear());
    EXPECT_EQ(0.0f, line[5]);
    line.Resize(129.0f);
    EXPECT_EQ(256, line.m_size);
    VBufferPow2 empty;
    empty.Clear();
}

// Third-order Lagrange interpolation through four points reproduces any cubic.
TEST_F(DelayLines, LagrangeReadIsExactForCubics)
{
    VBufferPow2 line;
    line.Resize(64.0f);
    auto cubic = [](double x) { return 0.001 * x * x * x - 0.02 * x * x + 0.3 * x - 1.0; };
    for (int i = 0; i < 64; ++i)
        line[i] = static_cast<float>(cubic(i));
    for (float p : {1.0f, 1.25f, 2.5f, 10.75f, 30.1f, 60.999f}) {
        SCOPED_TRACE(p);
        EXPECT_NEAR(cubic(p), ReadLagrange4(line, p), 1e-5 + 2e-7 * std::fabs(cubic(p)));
    }
    // Whole positions read the sample itself.
    EXPECT_EQ(line[17], ReadLagrange4(line, 17.0f));
    // Positions wrap around the ring: -63 is 1.
    EXPECT_EQ(ReadLagrange4(line, 1.5f), ReadLagrange4(line, 1.5f - 64.0f));
}

TEST_F(DelayLines, LagrangeReadStaysInsideTheLineForAnyPosition)
{
    VBufferPow2 line;
    line.Resize(16.0f);
    for (int i = 0; i < 16; ++i)
        line[i] = 1.0f;
    const float inf = std::numeric_limits<float>::infinity();
    for (float p : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3e38f, -3e38f, -1e-30f, 2147483648.0f}) {
        SCOPED_TRACE(p);
        const float value = ReadLagrange4(line, p);
        EXPECT_TRUE(std::isfinite(value));
    }
}

TEST_F(DelayLines, SoftSaturationIsLinearNearZeroAndFlatBeyondTwo)
{
    EXPECT_EQ(0.0f, SoftSaturate(0.0f));
    EXPECT_FLOAT_EQ(1.0f, SoftSaturate(2.0f));
    EXPECT_FLOAT_EQ(-1.0f, SoftSaturate(-2.0f));
    EXPECT_FLOAT_EQ(1.0f, SoftSaturate(50.0f));
    EXPECT_FLOAT_EQ(-1.0f, SoftSaturate(-1e30f));
    EXPECT_NEAR(0.001f, SoftSaturate(0.001f), 1e-8f);
    // u (1 + u^2 (|u|/16 - 1/4)) at u = 1: 1 - 3/16.
    EXPECT_FLOAT_EQ(0.8125f, SoftSaturate(1.0f));
    EXPECT_FLOAT_EQ(-0.8125f, SoftSaturate(-1.0f));
    // Monotonic, bounded by 1.
    float previous = SoftSaturate(-3.0f);
    for (float x = -3.0f; x <= 3.0f; x += 0.01f) {
        const float y = SoftSaturate(x);
        ASSERT_GE(y, previous - 1e-6f) << x;
        ASSERT_LE(std::fabs(y), 1.0f) << x;
        previous = y;
    }
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(1.0f, SoftSaturate(inf));
    EXPECT_EQ(-1.0f, SoftSaturate(-inf));
    EXPECT_EQ(0.0f, SoftSaturate(std::numeric_limits<float>::quiet_NaN()));
}

} // namespace

} // namespace DelayLineTests_
