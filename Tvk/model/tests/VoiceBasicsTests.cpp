/*
 * Checks the small numeric parts a voice is built from: the stored sample rate, vector ramps and
 * products, modulation sums, a fast power of two, the note repeater, the key for cached results
 * and repeated addition. Most of the fast routines are held against a plain reference or a
 * hand-worked value, often bit for bit and in several rounding modes. The repeater keeps state
 * between calls, so its tests set the rate, initialise it and then walk through slices in order.
 * The tests for the key and for repeated addition choose their floating-point mode themselves.
 */
#include "model/voice/InputTransformer.h"
#include "model/voice/SampleRateUser.h"
#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "VFoundation/VRelaxed.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "VFoundation/VFpuMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace VoiceBasicsTests_ {

namespace {

using VoiceBasicsTest = brontel::test::AudioThreadTest;
using InputTransformerTest = brontel::test::AudioThreadTest;

// Adds nothing, so the base's default rate and its setter can be tested alone.
struct TestBlock : SampleRateUser
{
};

} // namespace

TEST_F(VoiceBasicsTest, SampleRateUserStoresRateAndReciprocal)
{
    TestBlock block;
    EXPECT_EQ(44100.0f, block.GetSampleRate());
    EXPECT_FLOAT_EQ(1.0f / 44100.0f, block.GetInverseSampleRate());
    block.SetSampleRate(96000.0f);
    EXPECT_EQ(96000.0f, block.GetSampleRate());
    EXPECT_FLOAT_EQ(1.0f / 96000.0f, block.GetInverseSampleRate());
}

TEST_F(VoiceBasicsTest, VectorIncrementRampsFromIndexAndEndsOnTarget)
{
    float out[8];
    float current = 0.25f;
    // The start is passed separately from the running value, which is only written: after the call
    // it holds start + count * step.
    VectorOp::VectorIncrement(out, current, 0.25f, 0.0f, 8);
    for (float v : out)
        EXPECT_EQ(0.25f, v);
    EXPECT_EQ(0.25f, current);

    // The first frame already contains one step, 0.5 + 0.125 = 0.625, and the start itself is not
    // written out. The last frame therefore equals the running value that the next slice starts
    // from.
    VectorOp::VectorIncrement(out, current, 0.5f, 0.125f, 1);
    EXPECT_EQ(0.625f, out[0]);
    EXPECT_EQ(0.625f, current);

    // The voice's use: step = (target - current) / count lands on the target.
    current = 0.1f;
    const float target = 0.8f;
    float ramp[32];
    // The running value is both the start and the place for the result. The step is 0.7 / 32 =
    // 0.021875, and rounding may leave the end slightly beside 0.8, hence the tolerance.
    VectorOp::VectorIncrement(ramp, current, current, (target - current) / 32.0f, 32);
    EXPECT_NEAR(target, current, 1e-6f);
    for (int i = 1; i < 32; ++i)
        EXPECT_GT(ramp[i], ramp[i - 1]);

    // A count of 0 leaves everything alone.
    current = 7.0f;
    // The running value stays at 7 and is not even set to the start of 1.
    VectorOp::VectorIncrement(ramp, current, 1.0f, 1.0f, 0);
    EXPECT_EQ(7.0f, current);
}

TEST_F(VoiceBasicsTest, VectorisedPathsEqualScalarReferences)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    // Counts from 1 to 37 cover runs shorter than a vector, whole vectors and those with a
    // remainder. With the largest offset the range ends at 40, well inside the 64 floats.
    for (int count = 1; count <= 37; ++count) {
        for (int offset = 0; offset < 4; ++offset) {  // unaligned starts too
            SCOPED_TRACE(testing::Message() << "count " << count << " offset " << offset);
            const float start = value(rng);
            const float step = value(rng) * 0.01f;
            std::vector<float> a(64, -1.0f);
            std::vector<float> b(64, -1.0f);
            float currentA = 0.0f;
            float currentB = 0.0f;
            VectorOp::VectorIncrement(a.data() + offset, currentA, start, step, count);
            VectorOp::VectorIncrementScalar(b.data() + offset, currentB, start, step, count);
            // Comparing the whole buffers, not just the range, catches a vector store that runs
            // over either end, because everything outside must still hold -1.
            EXPECT_EQ(a, b);
            EXPECT_EQ(currentA, currentB);
            // The end value is one product added to the start. Summing the step count times would
            // round differently and fail this exact comparison.
            EXPECT_EQ(start + static_cast<float>(count) * step, currentA);

            std::vector<float> x(64);
            std::vector<float> y(64);
            for (size_t i = 0; i < 64; ++i) {
                x[i] = value(rng);
                y[i] = value(rng);
            }
            std::vector<float> p = x;
            std::vector<float> q = x;
            VectorOp::VectorMultiplyAdd(p.data() + offset, y.data() + offset, count);
            VectorOp::VectorMultiplyAddScalar(q.data() + offset, y.data() + offset, count);
            EXPECT_EQ(p, q);
            // The first buffer is multiplied by the second and 1 is added, in place. The line
            // after it checks that the element just past the range was left alone.
            EXPECT_EQ(x[static_cast<size_t>(offset)] * y[static_cast<size_t>(offset)] + 1.0f,
                      p[static_cast<size_t>(offset)]);
            EXPECT_EQ(x[static_cast<size_t>(offset + count)], p[static_cast<size_t>(offset + count)]);
        }
    }
    float a[5] = {3.0f, -2.0f, 0.5f, 9.0f, 1e30f};
    const float zeros[5] = {};
    // With factors of zero each result is exactly 1, however large the finite value was before.
    VectorOp::VectorMultiplyAdd(a, zeros, 5);
    for (float v : a)
        EXPECT_EQ(1.0f, v);
}

TEST_F(VoiceBasicsTest, VectorParameterSumWeighsSourcesByPolarityAndClamps)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float values[3];
        float sources[3];
        float scales[3];
        float offsets[3];
        int count;
        float expected;
    };
    // Entry 0 is the base and is taken whole; each further value is multiplied by source * scale -
    // offset. A bipolar source at 0 weighs 0 * 2 - 1 = -1, so 0.9 with a depth of 0.5 becomes 0.4.
    // The sum is clamped to 0 to 1 and NaN becomes 0. In the first case the values of 9 lie past
    // the count and must not be read.
    const Case cases[] = {
        {"base only", {0.3f, 9.0f, 9.0f}, {0, 1, 1}, {1, 1, 1}, {0, 0, 0}, 1, 0.3f},
        {"base above 1", {1.7f, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 1, 1.0f},
        {"base below 0", {-0.2f, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 1, 0.0f},
        {"unipolar depth", {0.2f, 0.5f, 0}, {0, 0.6f, 0}, {1, 1, 1}, {0, 0, 0}, 2, 0.5f},
        {"bipolar at 0 lowers by the depth", {0.9f, 0.5f, 0}, {0, 0.0f, 0}, {1, 2, 1}, {0, 1, 0}, 2, 0.4f},
        {"bipolar depth 1 at 0", {0.6f, 1.0f, 0}, {0, 0.0f, 0}, {1, 2, 1}, {0, 1, 0}, 2, 0.0f},
        {"bipolar at 1 raises", {0.1f, 0.25f, 0}, {0, 1.0f, 0}, {1, 2, 1}, {0, 1, 0}, 2, 0.35f},
        {"two sources", {0.5f, 0.25f, -0.5f}, {0, 1.0f, 0.5f}, {1, 1, 1}, {0, 0, 0}, 3, 0.5f},
        {"NaN gives 0", {kNaN, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 1, 0.0f},
        {"NaN source gives 0", {0.5f, 1.0f, 0}, {0, kNaN, 0}, {1, 1, 1}, {0, 0, 0}, 2, 0.0f},
    };
    for (const Case& c : cases) {
        // -1 lies outside the clamped range, so a result that was never written is noticed.
        float result = -1.0f;
        VectorOp::VectorParameterSum(result, c.values, c.sources, c.scales, c.offsets, c.count);
        EXPECT_NEAR(c.expected, result, 1e-6f) << c.name;
        // Weights made once for many rows give the same bits.
        float weights[3];
        VectorOp::ModulationWeights(weights, c.sources, c.scales, c.offsets, c.count);
        const float weighted = VectorOp::WeightedParameterSum(c.values, weights, c.count);
        // The bytes are compared because == would take 0 and -0 as equal.
        EXPECT_EQ(0, std::memcmp(&result, &weighted, sizeof(float))) << c.name;
    }
}

TEST_F(VoiceBasicsTest, WeightedParameterSumEqualsTheSumOfEachRowBitForBit)
{
    // Rows of many sources with random depths and polarities, read from
    // relaxed fields as the voice reads them; the sparse sum reads only the
    // cells other than zero. Zero cells of both signs, sums that cancel to
    // zero, sources that are not finite, in both rounding modes.
    constexpr int kSources = 21;
    // The fixed seed makes a failing trial come back on the next run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (bool roundDown : {false, true}) {
        VFpuMode mode(roundDown ? VFpuMode::eRoundDown : VFpuMode::eRoundNearest);
        for (int trial = 0; trial < 400; ++trial) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << (roundDown ? ", rounding down" : ""));
            float values[kSources], sources[kSources], scales[kSources], offsets[kSources];
            VFoundation::VRelaxed<float> cells[kSources];
            // Bit i says that cell i is other than zero. Bit 0 is never set, as the base is not a
            // modulation depth, and 21 sources fit well into 32 bits.
            uint32_t read = 0;
            for (int i = 0; i < kSources; ++i) {
                const bool bipolar = (random() & 1u) != 0;
                const float zero = random() % 2 == 0 ? 0.0f : -0.0f;
                // The base is a zero in every fifth trial and otherwise lies between 0 and 1.
                // About a third of the depths are other than zero, which leaves the sparse sum
                // plenty to skip.
                values[i] = i == 0 ? (trial % 5 == 0 ? zero : 0.5f + 0.5f * unit(random))
                                   : (random() % 3 == 0 ? unit(random) : zero);
                sources[i] = 0.5f + 0.5f * unit(random);
                scales[i] = bipolar ? 2.0f : 1.0f;
                offsets[i] = bipolar ? 1.0f : 0.0f;
                // -0 compares equal to 0, so cells with either sign of zero stay out of the mask.
                if (i > 0 && values[i] != 0.0f)
                    read |= 1u << i;
            }
            if (trial % 7 == 0) {
                // A depth and its negation on one source: the row sums to zero.
                values[0] = trial % 2 == 0 ? 0.0f : -0.0f;
                values[3] = 0.25f;
                values[4] = -0.25f;
                // Equal source, scale and offset give cells 3 and 4 the same weight, so their
                // products cancel exactly. Such a sum is +0 when rounding to nearest but -0 when
                // rounding down, and a sum that skips zero cells has to end with the same bits.
                sources[4] = sources[3];
                scales[4] = scales[3];
                offsets[4] = offsets[3];
                // 0x18 is bits 3 and 4, which are now both other than zero. Cells from 5 on have
                // become -0, so the mask 0x1F clears their bits; cells 1 and 2 keep what they
                // drew.
                read = (read & ~0x18u) | 0x18u;
                for (int i = 5; i < kSources; ++i)
                    values[i] = -0.0f;
                read &= 0x1Fu;
            }
            // Picks one source from 2 to 18. Trial 22 is even and puts a NaN into source 7; trial
            // 11 is odd and puts an infinity into source 13.
            if (trial % 11 == 0)
                sources[2 + trial % 17] = trial % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                         : std::numeric_limits<float>::infinity();
            for (int i = 0; i < kSources; ++i)
                cells[i] = values[i];
            float expected = -1.0f;
            VectorOp::VectorParameterSum(expected, values, sources, scales, offsets, kSources);
            float weights[kSources];
            VectorOp::ModulationWeights(weights, sources, scales, offsets, kSources);
            const float fromCells = VectorOp::WeightedParameterSum(cells, weights, kSources);
            const float fromFloats = VectorOp::WeightedParameterSum(values, weights, kSources);
            // A zero cell times an infinite or NaN weight gives NaN, which the full sum does not
            // miss. Skipping zero cells is exact only while all weights are finite, so the sparse
            // sum has to be told.
            const bool finite = VectorOp::AllFinite(weights, kSources);
            EXPECT_EQ(trial % 11 != 0, finite);
            const float sparse = VectorOp::SparseParameterSum(cells, weights, read, finite, kSources);
            ASSERT_EQ(0, std::memcmp(&expected, &fromCells, sizeof(float)));
            ASSERT_EQ(0, std::memcmp(&expected, &fromFloats, sizeof(float)));
            ASSERT_EQ(0, std::memcmp(&expected, &sparse, sizeof(float))) << sparse << " against " << expected;
        }
    }
}

TEST_F(VoiceBasicsTest, FastPow2IsCloseToExactAndOneUlpHighAtWholeNumbers)
{
    // The output mixer depends on this exact value.
    EXPECT_EQ(0.00024414065f, FastPow2(-12.0f));
    // The expected value is the next float above 0.25, not 0.25 itself. A more accurate version of
    // the function would fail here on purpose.
    EXPECT_EQ(std::nextafter(0.25f, 1.0f), FastPow2(-2.0f));
    for (float x = -20.0f; x <= 12.0f; x += 0.013f) {
        const double exact = std::exp2(static_cast<double>(x));
        // The quotient makes this a relative error, at most 0.4 percent over the whole range from
        // -20 to 12.
        EXPECT_NEAR(1.0, FastPow2(x) / exact, 0.004) << x;
    }
}

// ---------------------------------------------------------------------------

namespace {

// Drives the transformer as a voice does: slices of `slice` frames, asking
// again for the rest of a slice after each repeat, whose answer k is the
// length of the part played before it; returns the absolute frames of the repeats.
std::vector<int> RepeatFrames(InputTransformer& t, int totalFrames, unsigned slice)
{
    std::vector<int> frames;
    for (int start = 0; start < totalFrames; start += static_cast<int>(slice)) {
        // Frames of this slice that are already played. A slice can hold several repeats when the
        // interval is short.
        unsigned done = 0;
        while (done < slice) {
            // A negative answer means that no repeat falls into the rest of the slice, and the
            // repeater has counted those frames. Otherwise only the k frames before the repeat are
            // counted, so the remainder must be asked for again. With an interval of 40 and slices
            // of 32, the second slice answers 8, which is frame 40.
            const int k = t.GetRetriggerTime(slice - done);
            if (k < 0)
                break;
            frames.push_back(start + static_cast<int>(done) + k);
            done += static_cast<unsigned>(k);
        }
    }
    return frames;
}

} // namespace

TEST_F(InputTransformerTest, CountAndRateGiveRepeatsAndInterval)
{
    struct Case
    {
        float sampleRate;
        float count;
        float rate;
        int repeats;
        int interval;
    };
    // The number of repeats is 12 times the count. The interval is 10 ms at rate 0, 37.5 ms at 0.5
    // and 120 ms at 1, cut down to whole frames: 22050 Hz gives 220.5 and so 220, and 44100 Hz at
    // the middle rate gives 1653.75 and so 1653.
    const Case cases[] = {
        {44100.0f, 1.0f, 1.0f, 12, 5292},
        {48000.0f, 0.5f, 0.0f, 6, 480},
        {22050.0f, 1.0f / 12.0f, 0.0f, 1, 220},
        {96000.0f, 0.25f, 1.0f, 3, 11520},
        {192000.0f, 0.75f, 0.5f, 9, 7200},
        {44100.0f, 0.0f, 0.5f, 0, 1653},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, count " << c.count << ", rate " << c.rate);
        InputTransformer t;
        // The rate is set before Initialize, because the interval is kept as a number of frames.
        t.SetSampleRate(c.sampleRate);
        t.Initialize(c.count, c.rate);
        EXPECT_EQ(c.repeats, t.GetRepeatCount());
        EXPECT_EQ(c.interval, t.GetInterval());

        // Two intervals more than the burst needs are played, so that a repeat too many would show
        // up in the size.
        const std::vector<int> frames = RepeatFrames(t, (c.repeats + 2) * c.interval, 32);
        ASSERT_EQ(static_cast<size_t>(c.repeats), frames.size());
        // Exactly one interval apart, the first one interval after the hit.
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(static_cast<int>(i + 1) * c.interval, frames[i]);
        EXPECT_EQ(-1, t.GetRetriggerTime(32));
    }
}

TEST_F(InputTransformerTest, CountZeroNeverRepeatsAndWritesZeros)
{
    InputTransformer t;
    t.Initialize(0.0f, 0.3f);
    // No repeats means a burst of length 0, and the increment must be 0 instead of the result of a
    // division by it.
    EXPECT_EQ(0.0f, t.GetRampIncrement());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(-1, t.GetRetriggerTime(32));
    float out[32];
    // The buffer starts at 5 to show that Process really writes zeros and does not just leave the
    // output alone.
    std::fill(out, out + 32, 5.0f);
    t.Process(out, 32);
    for (float v : out)
        EXPECT_EQ(0.0f, v);
}

TEST_F(InputTransformerTest, RetriggerCountsAcrossCallsAndCanFallOnFrameZero)
{
    InputTransformer t;
    t.SetSampleRate(4000.0f);  // 10 ms: 40 frames
    t.Initialize(1.0f, 0.0f);
    ASSERT_EQ(40, t.GetInterval());
    // The first slice counts 32 of the 40 frames. The next one finds the repeat after 8 more, and
    // the frame counter starts again from 0 there. Asking for no frames at all answers -1.
    EXPECT_EQ(-1, t.GetRetriggerTime(32));
    EXPECT_EQ(8, t.GetRetriggerTime(32));
    EXPECT_EQ(0, t.GetFrameCounter());
    EXPECT_EQ(-1, t.GetRetriggerTime(0));

    // 40 frames counted, so the next slice's repeat is at its frame 0: the
    // caller gets an empty slice before it.
    InputTransformer u;
    u.SetSampleRate(4000.0f);
    u.Initialize(1.0f, 0.0f);
    // The repeat belongs to frame 40, and a slice of 40 ends with frame 39, so it is reported only
    // by the next call.
    EXPECT_EQ(-1, u.GetRetriggerTime(40));
    EXPECT_EQ(0, u.GetRetriggerTime(32));
    EXPECT_EQ(1, u.GetRepeatsDone());
}

TEST_F(InputTransformerTest, RampRisesOverTheBurstThenHoldsAtOne)
{
    InputTransformer t;
    t.Initialize(1.0f, 1.0f);
    // The ramp spans the whole burst: 12 repeats of 5292 frames are 63504 frames.
    EXPECT_FLOAT_EQ(1.0f / 63504.0f, t.GetRampIncrement());

    const int total = 12 * 5292;
    // Room for the burst and some 3200 frames after it, cut to whole slices of 32: 66704 becomes
    // 66688.
    std::vector<float> ramp(static_cast<size_t>((total + 3200) / 32 * 32));
    for (size_t start = 0; start < ramp.size(); start += 32) {
        // Process writes the ramp for a slice before the repeats of that slice are counted, so the
        // very first frame is 0. Neither call may allocate, as both run on the audio thread.
        EXPECT_NO_ALLOCATION(t.Process(ramp.data() + start, 32));
        unsigned done = 0;
        while (done < 32) {
            int k;
            EXPECT_NO_ALLOCATION(k = t.GetRetriggerTime(32 - done));
            if (k < 0)
                break;
            done += static_cast<unsigned>(k);
        }
    }
    EXPECT_EQ(0.0f, ramp[0]);
    EXPECT_NEAR(0.5f, ramp[static_cast<size_t>(total / 2)], 1e-3f);
    EXPECT_NEAR(1.0f, ramp[static_cast<size_t>(total - 1)], 1e-3f);
    // The ramp never falls back when a note is repeated; it runs on through the whole burst.
    for (size_t i = 1; i < ramp.size(); ++i)
        ASSERT_GE(ramp[i], ramp[i - 1]) << i;
    // After the twelfth repeat there are no more, and the ramp stays at 1.
    EXPECT_EQ(12, t.GetRepeatsDone());
    EXPECT_EQ(-1, t.GetRetriggerTime(32));
    // Rounding in the many additions may reach 1 a little late, so the check starts 100 frames
    // after the nominal end.
    for (size_t i = static_cast<size_t>(total) + 100; i < ramp.size(); ++i)
        ASSERT_EQ(1.0f, ramp[i]);
    float more[32];
    t.Process(more, 32);
    EXPECT_EQ(1.0f, more[31]);
}

TEST_F(InputTransformerTest, DisplayCurveAndMarks)
{
    std::vector<float> curve;
    std::vector<int> marks;
    InputTransformer::GetDisplayVisualization(1.0f / 12.0f, 0.0f, curve, marks);
    ASSERT_EQ(512u, curve.size());
    // One point stands for 2.8125 ms, and the curve falls over the 10 ms interval, so each point
    // loses 0.28125. The fifth would be -0.125 and is held at 0.
    const float head[] = {1.0f, 0.71875f, 0.4375f, 0.15625f, 0.0f};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(head[i], curve[i], 1e-6f) << i;
    for (size_t i = 4; i < curve.size(); ++i)
        ASSERT_EQ(0.0f, curve[i]);
    ASSERT_EQ(1u, marks.size());
    // 10 ms divided by 2.8125 ms is 3.56, cut down to point 3.
    EXPECT_EQ(3, marks[0]);

    // Both vectors are emptied first, so that finding them empty after the call proves that a
    // count of 0 adds nothing.
    curve.clear();
    marks.clear();
    InputTransformer::GetDisplayVisualization(0.0f, 0.5f, curve, marks);
    EXPECT_TRUE(curve.empty());
    EXPECT_TRUE(marks.empty());

    InputTransformer::GetDisplayVisualization(1.0f, 1.0f, curve, marks);
    ASSERT_EQ(12u, marks.size());
    EXPECT_EQ(42, marks[0]);  // 120 ms in 2.8125 ms points
    // The 512 points cover 1440 ms, exactly twelve intervals of 120 ms, so the last point still
    // lies inside the burst and the curve has not reached 0.
    EXPECT_GT(curve[511], 0.0f);
}

// A cached per-slice result is used again only for the very inputs and
// floating-point mode it was computed from.
TEST(VoiceMathInputKey, MatchesOnlyTheSameBitsUnderTheSameMode)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The comparison goes by bits, not by ==. Minus zero differs from plus zero although the two
    // are equal as numbers, and the same NaN matches although it never equals itself.
    const struct
    {
        const char* name;
        float first[2];
        float second[2];
        bool unchanged;
    } cases[] = {
        {"the same values", {1.5f, 2.0f}, {1.5f, 2.0f}, true},
        {"one input moved", {1.5f, 2.0f}, {1.5f, 2.5f}, false},
        {"minus zero after plus zero", {0.0f, 2.0f}, {-0.0f, 2.0f}, false},
        {"the same NaN", {nan, 2.0f}, {nan, 2.0f}, true},
        {"a NaN after a number", {1.0f, 2.0f}, {nan, 2.0f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceMath::InputKey<2> key;
        // Unchanged compares and stores in one call. This first call must return false and leaves
        // the first inputs behind for the next line to be compared with.
        EXPECT_FALSE(key.Unchanged(c.first)) << "nothing is stored at first";
        EXPECT_EQ(c.unchanged, key.Unchanged(c.second));
        EXPECT_TRUE(key.Unchanged(c.second)) << "the second inputs are stored";
        // After Forget even identical inputs count as changed, so the caller computes its result
        // again.
        key.Forget();
        EXPECT_FALSE(key.Unchanged(c.second));
    }

    // The same inputs under another rounding mode are computed afresh.
    VoiceMath::InputKey<1> key;
    const float one[1] = {1.0f};
    EXPECT_FALSE(key.Unchanged(one));
    {
        // The object switches the floating-point mode until the end of this block. The first call
        // inside misses because of the mode alone and stores the inputs under the new one, so the
        // second call matches.
        brontel::test::AudioThreadFloatingPoint rounding;
        EXPECT_FALSE(key.Unchanged(one));
        EXPECT_TRUE(key.Unchanged(one));
    }
    // The old mode is back, but the key now belongs to the mode of the block, so this call misses
    // as well.
    EXPECT_FALSE(key.Unchanged(one));
}

// Runs of like sums taken at once leave exactly what one sum at a time
// leaves, in every rounding mode: ties when rounding to nearest, binades
// crossed up and down, steps too small to move a value or barely large
// enough to be taken in runs, values at the ends of the normal range, the
// phase of a slow and of a fast LFO, a falling sample-and-hold ramp.
TEST(VoiceMathAddRepeatedly, EqualsOneSumAtATimeInEveryRoundingMode)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::min();
    // From 0.75 on, a unit is 2^-24. A step of 3/2 units from an even unit ties and goes to the
    // even neighbour, so it moves by 2 each time. From an odd unit the first sum moves by 1 and
    // only the later ones by 2, so a run cannot simply multiply its first move.
    const struct
    {
        const char* name;
        float start;
        float step;
        int count;
    } cases[] = {
        {"slow LFO", 0.3f, 0.25f / 44100.0f, 3000},
        {"fast LFO", 0.01f, 1000.0f / 96000.0f, 500},
        {"a tie at 1/2 unit", 1.0f, 0x1p-24f, 40},
        {"ties at 3/2 units", 0.75f, 3.0f * 0x1p-25f, 4000},
        {"ties from an odd unit, whose first sum rounds another way", 0.75f + 0x1p-24f, 3.0f * 0x1p-25f, 400},
        {"below half a unit", 0.75f, 0x1p-26f, 300},
        {"just under a tie", 0.5f, 0x1p-25f - 0x1p-49f, 300},
        {"the smallest step taken in runs", 0.5f, 0x1p-28f, 100},
        {"one below it", 0.5f, 0x1p-29f, 100},
        {"a step that stops moving past the binade above", 0.5f - 30.0f * 0x1p-25f, 5.0f * 0x1p-27f, 200},
        {"up across binades from zero", 0.0f, 1.0f / 11025.0f, 11025},
        {"down across binades from one", 1.0f, -1.0f / 11025.0f, 11025},
        {"down through zero", 0.001f, -0.0003f, 20},
        {"a step of many binades", 1e-6f, 3.0f, 9},
        {"at the smallest normal", tiny, tiny, 64},
        {"a subnormal step", 1e-30f, tiny / 8.0f, 64},
        {"near the largest float", 3e38f, 1e31f, 64},
        {"an infinite step", 0.5f, inf, 3},
        {"a NaN start", nan, 0.1f, 3},
        {"a negative start", -0.5f, 0.001f, 600},
        {"no steps", 0.5f, 0.1f, 0},
    };
    // A tie moves differently in each mode: adding half a unit to 1 leaves it at 1 when rounding
    // to nearest, down or toward zero, but climbs by a unit at every sum when rounding up.
    const VFpuMode::RoundMode modes[] = {VFpuMode::eRoundDown, VFpuMode::eRoundNearest, VFpuMode::eRoundUp,
                                         VFpuMode::eRoundTowardZero};
    for (VFpuMode::RoundMode mode : modes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", rounding mode " << mode);
            // The mode holds for one case and ends with its scope, before the next case sets its
            // own.
            VFpuMode rounding(mode);
            // Reading a volatile step forces each reference addition to be done at run time under
            // the chosen rounding mode. Without it the compiler might work out sums beforehand as
            // if rounding to nearest.
            volatile float step = c.step;
            float expected = c.start;
            float now = c.start;
            // Counted in pieces as a caller does, and checked after each.
            for (int done = 0; done < c.count;) {
                // The pieces vary between 1 and 97 steps, starting with 41 and then 82, and the
                // last is cut to what is left. Runs thus begin at many different places within a
                // binade.
                const int n = std::min(c.count - done, 1 + (done + 40) % 97);
                for (int i = 0; i < n; ++i)
                    expected += step;
                // Each piece goes on from the routine's own last result and not from the
                // reference, so an error in one piece cannot be hidden by the next.
                now = VoiceMath::AddRepeatedly(now, c.step, n);
                done += n;
                uint32_t a;
                uint32_t b;
                // The bits are compared because a NaN never equals itself, while zeros of both
                // signs do equal each other.
                std::memcpy(&a, &expected, sizeof a);
                std::memcpy(&b, &now, sizeof b);
                ASSERT_EQ(a, b) << "after " << done << " steps: " << expected << " against " << now;
            }
        }
    }
}

} // namespace VoiceBasicsTests_
