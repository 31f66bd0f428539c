/*
 * Tests a ring buffer whose length is a power of two, the four-point interpolated reads from it,
 * and a soft saturation curve. The first tests fix the scalar behaviour with known numbers:
 * lengths, wrapping, exactness on a cubic, extreme positions and the curve's shape. The later ones
 * take those scalar functions as the reference and require the SSE versions to return the same
 * bits, lane by lane, under two rounding modes. Those lane reads take raw buffers and a single
 * mask, so the lines read together must have equal length.
 */
#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "ModuleTestSupport.h"
#include "VDSP/VBufferPow2.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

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
    // The capacity is first rounded to the nearest whole number, halves upward, then raised to a
    // power of two: 4.49 becomes 4 and stays 4, while 4.5 becomes 5 and gives 8. Zero, negative
    // and NaN capacities still give one sample, so the mask is 0 and index 0 stays valid.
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
        // ASSERT stops at the first nonzero sample; the largest case would otherwise be able to
        // report 524288 failures.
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
    // Both 100 and 127 round up to 128, so the buffer must stay in place, with its samples and
    // without allocating.
    EXPECT_NO_ALLOCATION(line.Resize(127.0f));
    EXPECT_EQ(samples, line.m_buffer);
    EXPECT_EQ(0.5f, line[5]);
    // Indices wrap by masking, negative ones included.
    EXPECT_EQ(0.5f, line[5 + 128]);
    // 5 - 384 is -379, and -379 & 127 is 5 in two's complement.
    EXPECT_EQ(0.5f, line[5 - 128 * 3]);
    EXPECT_NO_ALLOCATION(line.Clear());
    EXPECT_EQ(0.0f, line[5]);
    line.Resize(129.0f);
    EXPECT_EQ(256, line.m_size);
    // A line that was never resized has a null buffer and size 0, and clearing it must be
    // harmless.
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
    // These positions keep away from the ends, because the cubic's values at 63 and 0 don't join
    // and a read across the wrap would not follow the curve.
    for (float p : {1.0f, 1.25f, 2.5f, 10.75f, 30.1f, 60.999f}) {
        SCOPED_TRACE(p);
        // The relative part allows for float rounding of large samples: near 60.999 the cubic is
        // about 170, where neighbouring floats are already about 1.5e-5 apart.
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
    // 2147483648 is 2^31, one more than an int32_t holds, and -1e-30 lies just below a whole
    // position, where the fraction is almost 1.
    for (float p : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3e38f, -3e38f, -1e-30f, 2147483648.0f}) {
        SCOPED_TRACE(p);
        const float value = ReadLagrange4(line, p);
        EXPECT_TRUE(std::isfinite(value));
    }
}

TEST_F(DelayLines, SoftSaturationIsLinearNearZeroAndFlatBeyondTwo)
{
    EXPECT_EQ(0.0f, SoftSaturate(0.0f));
    // At u = 2 the polynomial gives 2 (1 + 4 (1/8 - 1/4)) = 1 with slope 0, so it meets the flat
    // part without a corner.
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
        // The small slack lets rounding lower a result slightly where the curve is nearly flat.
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

namespace {

// Comparing bits tells -0 from 0 and lets identical NaNs match, neither of which float equality
// does.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A line sized for `capacity` samples and filled with noise of the seed and level.
void FillWithNoise(VBufferPow2& line, float capacity, unsigned seed, float level)
{
    line.Resize(capacity);
    const std::vector<float> noise = moduletest::Noise(line.m_size, seed, level);
    for (int32_t i = 0; i < line.m_size; ++i)
        line.m_buffer[i] = noise[static_cast<size_t>(i)];
}

// The vector read and saturator of the modulation effects give, lane by
// lane, the scalar forms' bits, in the audio thread's rounding and in the
// default one: positions all around the line, fractions near 0 and 1, huge,
// infinite and non-number positions; lines of two contents.
TEST_F(DelayLines, LaneReadsAndSaturationEqualTheScalarFormsBitForBit)
{
    VBufferPow2 first, second;
    FillWithNoise(first, 1000.0f, 17u, 1.5f);
    FillWithNoise(second, 1000.0f, 99u, 0.01f);
    std::vector<float> positions = {0.0f, -0.0f, 1e-30f, 0.999999f, 1.0f, -1.0f, -1.5f, 511.25f, 1023.9999f,
                                    1024.0f, -3000.7f, 1e9f, -1e9f, 3e9f, -3e9f,
                                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN()};
    const std::vector<float> spread = moduletest::Noise(400, 5u, 3000.0f);
    positions.insert(positions.end(), spread.begin(), spread.end());
    // Lanes 0 and 1 read different lines, as do lanes 2 and 3, so a read from the wrong line shows
    // up. lineOf names the same lines for the scalar read.
    const float* const lines[4] = {first.m_buffer, second.m_buffer, second.m_buffer, first.m_buffer};
    const VBufferPow2* const lineOf[4] = {&first, &second, &second, &first};
    const int saved = std::fegetround();
    for (int rounding : {FE_DOWNWARD, FE_TONEAREST}) {
        std::fesetround(rounding);
        // Stepping by one rather than four moves each position through different lanes, hence the
        // unaligned load.
        for (size_t at = 0; at + 4 <= positions.size(); ++at) {
            alignas(16) float four[4], two[4], saturated[4];
            const __m128 p = _mm_loadu_ps(&positions[at]);
            _mm_store_ps(four, ReadLagrange4Lanes<4>(lines, first.m_mask, p));
            _mm_store_ps(two, ReadLagrange4Lanes<2>(lines, first.m_mask, p));
            // The scaling brings positions of a few thousand into the curved range: 1024 becomes
            // 1.024, while 1e9 lands on the flat part.
            _mm_store_ps(saturated, SoftSaturateLanes(_mm_mul_ps(p, _mm_set1_ps(1e-3f))));
            for (int k = 0; k < 4; ++k) {
                SCOPED_TRACE(testing::Message() << "rounding " << rounding << ", position " << positions[at + k]);
                const float scalar = ReadLagrange4(*lineOf[k], positions[at + k]);
                EXPECT_EQ(Bits(scalar), Bits(four[k]));
                // The two-lane form fills only lanes 0 and 1 and must leave the upper two at zero.
                if (k < 2)
                    EXPECT_EQ(Bits(scalar), Bits(two[k]));
                else
                    EXPECT_EQ(0.0f, two[k]);
                EXPECT_EQ(Bits(SoftSaturate(positions[at + k] * 1e-3f)), Bits(saturated[k]));
            }
        }
    }
    // The rounding mode belongs to the thread and would outlast the test. The checks in the loop
    // are EXPECTs, which don't return early, so this line is reached after a failed comparison
    // too.
    std::fesetround(saved);
}

// The stereo delay's two-line read at double positions gives each lane the
// scalar double read's bits: positions far from 0 with small fractions,
// around the line's ends, beyond the limits, infinite and not a number.
TEST_F(DelayLines, PairReadAtDoublePositionsEqualsTheScalarReadBitForBit)
{
    VBufferPow2 first, second;
    FillWithNoise(first, 5000.0f, 23u, 1.0f);
    FillWithNoise(second, 5000.0f, 41u, 0.2f);
    const double inf = std::numeric_limits<double>::infinity();
    // A float near 1234567 has steps of 0.125 and would lose the fraction .0000001; the values
    // around 2147483647.5 straddle the int32_t limits.
    std::vector<double> positions = {0.0, -0.0, 1e-300, 0.9999999999, 1.0, -1.0, -2.5, 8191.75, 8192.0,
                                     1234567.0000001, 2147483647.5, -2147483648.5, 1e9, -1e9, 3e9, -3e12,
                                     inf, -inf, std::numeric_limits<double>::quiet_NaN()};
    for (float x : moduletest::Noise(300, 3u, 20000.0f))
        positions.push_back(static_cast<double>(x) * 1.0001);
    const int saved = std::fegetround();
    for (int rounding : {FE_DOWNWARD, FE_TONEAREST}) {
        std::fesetround(rounding);
        // Overlapping pairs put neighbouring positions in the two lanes, so each lane must use its
        // own position and fraction.
        for (size_t at = 0; at + 2 <= positions.size(); ++at) {
            const double p0 = positions[at], p1 = positions[at + 1];
            alignas(16) float pair[4];
            _mm_store_ps(pair, ReadLagrange4Pair(first.m_buffer, second.m_buffer, first.m_mask, p0, p1));
            SCOPED_TRACE(testing::Message() << "rounding " << rounding << ", positions " << p0 << ", " << p1);
            EXPECT_EQ(Bits(ReadLagrange4(first, p0)), Bits(pair[0]));
            EXPECT_EQ(Bits(ReadLagrange4(second, p1)), Bits(pair[1]));
            EXPECT_EQ(0.0f, pair[2]);
            EXPECT_EQ(0.0f, pair[3]);
        }
    }
    std::fesetround(saved);
}

} // namespace

} // namespace DelayLineTests_
