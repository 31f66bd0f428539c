#include "SignalMeasure.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "model/voice/VoiceFilter.h"
#include "model/voice/VoiceMath.h"
#include "VFoundation/VFpuMode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace VoiceFilterTests_ {

namespace {

using namespace brontel::test::measure;

constexpr float kRate = 44100.0f;
constexpr unsigned kSlice = 32;

class VoiceFilterTest : public brontel::test::AudioThreadTest
{
protected:
    void SetUp() override
    {
        brontel::test::AudioThreadTest::SetUp();
        filter.SetSampleRate(kRate);
        filter.SetBlockSize(128);
    }

    // Runs the signal through in slices with one setting; both channels get it.
    std::vector<float> Run(const std::vector<float>& in, float cutoff, float drive, bool sh101, float mode = 0.0f)
    {
        std::vector<float> left(in), right(in);
        for (size_t at = 0; at + kSlice <= in.size(); at += kSlice) {
            filter.Initialize(cutoff, 0.0f, mode, drive, sh101);
            EXPECT_NO_ALLOCATION(filter.ProcessStereo(left.data() + at, right.data() + at, kSlice, 1.0f / kSlice));
        }
        EXPECT_EQ(left, right);
        return left;
    }

    VoiceFilter filter;
};

TEST_F(VoiceFilterTest, DriveGain)
{
    const struct {
        float drive;
        float gain;
    } cases[] = {{0.0f, 0.0f}, {0.6f, 0.98363f}, {1.0f, 15.98363f}, {-5.0f, 0.0f}, {7.0f, 1023.98363f}}; // 2^-10..2^10 at most
    for (const auto& c : cases)
        EXPECT_NEAR(c.gain, VoiceFilter::TargetGainForDrive(c.drive), 1e-3f * std::max(1.0f, c.gain)) << c.drive;
    // Drive 0.7 doubles the gain of 0.6 (one octave of drive per tenth).
    EXPECT_NEAR(2.0, (VoiceFilter::TargetGainForDrive(0.7f) + 0.016367754) /
                         (VoiceFilter::TargetGainForDrive(0.6f) + 0.016367754), 0.01);
}

// The gain kept from slice to slice is the one the drive gives in the
// slice's rounding mode: drives held, changed and back, modes switched.
TEST_F(VoiceFilterTest, KeptDriveGainFollowsTheDriveAndTheMode)
{
    const struct {
        float drive;
        bool roundDown;
    } slices[] = {{0.6f, true}, {0.6f, true}, {0.61f, true}, {0.6f, true},  {0.6f, false},
                  {0.6f, false}, {0.6f, true}, {0.0f, true}, {0.93f, false}, {0.93f, true}};
    VoiceFilter kept;
    kept.SetSampleRate(kRate);
    for (const auto& slice : slices) {
        VFpuMode mode(slice.roundDown ? VFpuMode::eRoundDown : VFpuMode::eRoundNearest);
        kept.Initialize(0.5f, 0.1f, 0.0f, slice.drive, true, VoiceMath::CurrentInputMode());
        const float expected = VoiceFilter::TargetGainForDrive(slice.drive);
        const float gain = kept.GetTargetGain();
        EXPECT_EQ(0, std::memcmp(&expected, &gain, sizeof gain)) << slice.drive << (slice.roundDown ? " down" : "");
    }
}

// The drive's gain ramp, held or gliding, silent or not, in both rounding
// modes: each sample times start + (i + 1) * step, as the ramp was always
// made, bit for bit.
TEST_F(VoiceFilterTest, DriveRampEqualsItsValuesFromTheIndexBitForBit)
{
    const float drives[] = {0.0f, 0.0f, 0.6f, 0.6f, 0.6f, 0.8f, 0.8f, 0.0f, 0.0f, 0.0f, 0.45f, 0.45f, 1.0f, 1.0f};
    for (bool roundDown : {false, true}) {
        VFpuMode mode(roundDown ? VFpuMode::eRoundDown : VFpuMode::eRoundNearest);
        VoiceFilter drive;
        drive.SetSampleRate(kRate);
        drive.SetBlockSize(128);
        for (unsigned call = 0; call < sizeof(drives) / sizeof(drives[0]); ++call) {
            SCOPED_TRACE(testing::Message() << "call " << call << (roundDown ? ", rounding down" : ""));
            drive.Initialize(0.5f, 0.0f, 0.0f, drives[call], true);
            const unsigned n = call % 3 == 2 ? 7u : kSlice;
            const float inverse = 1.0f / static_cast<float>(n);
            const float start = drive.GetCurrentGain();
            const float step = (drive.GetTargetGain() - start) * inverse;
            std::vector<float> left(n), right(n), expectedLeft(n), expectedRight(n);
            for (unsigned i = 0; i < n; ++i) {
                left[i] = 0.3f * std::sin(0.7f * static_cast<float>(i + call)) - 0.1f;
                right[i] = call % 2 == 0 ? -0.0f : 0.2f * std::cos(0.3f * static_cast<float>(i));
                const float gain = start + static_cast<float>(i + 1) * step;
                expectedLeft[i] = left[i] * gain;
                expectedRight[i] = right[i] * gain;
            }
            drive.ProcessDrive(left.data(), right.data(), n, inverse);
            ASSERT_EQ(0, std::memcmp(expectedLeft.data(), left.data(), n * sizeof(float)));
            ASSERT_EQ(0, std::memcmp(expectedRight.data(), right.data(), n * sizeof(float)));
            const float end = start + static_cast<float>(n) * step;
            const float current = drive.GetCurrentGain();
            ASSERT_EQ(0, std::memcmp(&end, &current, sizeof(float)));
        }
    }
}

TEST_F(VoiceFilterTest, FirstSliceRampsUpFromSilence)
{
    // Wide open state-variable filter, unity drive: the gain ramp shows.
    std::vector<float> ones(kSlice, 1.0f), right(kSlice, 1.0f);
    filter.Initialize(1.0f, 0.0f, 0.0f, 0.6f, false);
    EXPECT_EQ(0.0f, filter.GetCurrentGain());
    filter.ProcessStereo(ones.data(), right.data(), kSlice, 1.0f / kSlice);
    EXPECT_NEAR(0.98363f, filter.GetCurrentGain(), 1e-4f);
    // The first frame's gain is a thirty-second of the target.
    EXPECT_LT(std::fabs(ones[0]), 0.1f);

    // Drive 0 lets none of the input reach the filter.
    filter.Reset();
    const std::vector<float> out = Run(Sine(1000.0, 0.5, kRate, 4096), 1.0f, 0.0f, false);
    EXPECT_EQ(0.0f, filter.GetCurrentGain());
    EXPECT_LT(ToneAmplitude(out, 1024, 1000.0, kRate), 1e-4);
}

TEST_F(VoiceFilterTest, SelectsTheFilterAndKeepsTheOtherOnesMemory)
{
    // A low cutoff on either filter takes the top off a 10 kHz tone but
    // passes 100 Hz.
    for (bool sh101 : {true, false}) {
        SCOPED_TRACE(sh101 ? "SH-101" : "state-variable");
        filter.Reset();
        const std::vector<float> low = Run(Sine(100.0, 0.25, kRate, 8192), 0.3f, 0.6f, sh101);
        filter.Reset();
        const std::vector<float> high = Run(Sine(10000.0, 0.25, kRate, 8192), 0.3f, 0.6f, sh101);
        EXPECT_EQ(sh101, filter.IsUsingSH101());
        EXPECT_GT(Rms(low, 4096), 4.0 * Rms(high, 4096));
        EXPECT_EQ(0u, CountBadSamples(low));
    }

    // Ring the state-variable filter, switch to the SH-101 for a slice of
    // silence, switch back: the state-variable filter's memory is still there.
    filter.Reset();
    Run(Sine(200.0, 0.5, kRate, 1024), 0.4f, 0.6f, false);
    Run(std::vector<float>(kSlice, 0.0f), 0.4f, 0.6f, true);
    const std::vector<float> tail = Run(std::vector<float>(kSlice, 0.0f), 0.4f, 0.6f, false);
    EXPECT_GT(Peak(tail, 0), 1e-4);
    filter.Reset();
    const std::vector<float> cleared = Run(std::vector<float>(kSlice, 0.0f), 0.4f, 0.6f, false);
    EXPECT_EQ(0.0, Peak(cleared, 0));
}

TEST_F(VoiceFilterTest, SliceLongerThanTheRampStillRamps)
{
    VoiceFilter small;
    small.SetSampleRate(kRate);
    small.SetBlockSize(8);
    std::vector<float> left(kSlice, 1.0f), right(kSlice, 1.0f);
    small.Initialize(1.0f, 0.0f, 0.0f, 0.6f, false);
    EXPECT_NO_ALLOCATION(small.ProcessStereo(left.data(), right.data(), kSlice, 1.0f / kSlice));
    EXPECT_NEAR(0.98363f, small.GetCurrentGain(), 1e-4f);
}

} // namespace

} // namespace VoiceFilterTests_
