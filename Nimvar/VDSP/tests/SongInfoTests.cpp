/*
 * Pins how SongInfoSetter fills a SongInfo record with rates, block lengths, tempo, time signature
 * and voice limits. The setter writes into the record attached by SetSongInfo, and the tests read
 * back both the given values and those derived from them, such as reciprocals. Some values depend
 * on others: a new sample rate can change the oversampling factor, which changes the oversampled
 * block length. The fixture therefore runs a full set-up first, and a test then varies one part.
 */
#include "VDSP/SongInfo.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace SongInfoTests_ {

using VDSP::SongInfo;
using VDSP::SongInfoSetter;

namespace {

// The instrument's set-up sequence for a host rate and block size.
class SongInfoFixture : public ::testing::Test
{
protected:
    // The record must be attached first, since setters without one do nothing. Initialize then
    // fixes the limits that later calls are held to: one voice, the largest block and a top rate
    // of 384000 Hz. An oversampling request of 1 leaves the internal rate equal to the host rate.
    void SetUpAs(float hostRate, int blockSize)
    {
        setter.SetSongInfo(&info);
        setter.Initialize(1, 1, blockSize, 384000.0f);
        setter.SetOversample(1);
        setter.SetSampleRate(hostRate);
        setter.SetBlockLengthMax(blockSize);
        setter.SetBlockLength(blockSize);
        setter.SetBpm(120.0f);
        setter.SetTimeSig(4, 4);
        setter.SetVoiceCount(1);
        setter.SetTune(440.0f);
    }

    // Declared before the setter, so it outlives the setter that points to it.
    SongInfo info;
    SongInfoSetter setter;
};

} // namespace

TEST(SongInfoTest, ConstructionIsAllZeroAndNull)
{
    SongInfo info;
    EXPECT_EQ(0.0f, info.m_maxSampleRate);
    EXPECT_EQ(0, info.m_maxVoices);
    EXPECT_EQ(0, info.m_blockLengthMax);
    EXPECT_EQ(0.0f, info.m_sampleRate);
    EXPECT_EQ(0, info.m_oversample);
    EXPECT_EQ(0.0, info.m_songPhase);
    EXPECT_EQ(0.0f, info.m_bpm);
    EXPECT_EQ(0, info.m_displayVoice);
    EXPECT_EQ(0, info.m_voiceCount);
    for (float* values : info.m_voiceValues)
        EXPECT_EQ(nullptr, values);
    EXPECT_EQ(nullptr, info.m_auxBuffer);
    EXPECT_EQ(nullptr, info.m_zeroBuffer);
}

TEST_F(SongInfoFixture, SetUpAt48kHzDerivesEveryRateValue)
{
    SetUpAs(48000.0f, 256);
    EXPECT_EQ(1, info.m_initArgument);
    EXPECT_EQ(1, info.m_maxVoices);
    EXPECT_EQ(384000.0f, info.m_maxSampleRate);
    EXPECT_EQ(48000.0f, info.m_hostSampleRate);
    EXPECT_EQ(1, info.m_oversample);
    EXPECT_EQ(1.0f, info.m_invOversample);
    EXPECT_EQ(48000.0f, info.m_sampleRate);
    EXPECT_FLOAT_EQ(1.0f / 48000.0f, info.m_invSampleRate);
    EXPECT_EQ(256, info.m_blockLength);
    EXPECT_EQ(256, info.m_oversampledBlockLength);
    EXPECT_FLOAT_EQ(1.0f / 256.0f, info.m_invOversampledBlockLength);

    const double hz[4] = {2.5, 5.0, 10.0, 20.0};
    for (int k = 0; k < 4; ++k) {
        // At 2.5 Hz the coefficient is only about 0.000327. In float, exp gives a value just below
        // 1, where steps are about 6e-8, so rounding alone can cost nearly 1e-4 of the result;
        // hence the relative tolerance.
        const double expected = 1.0 - std::exp(-2.0 * 3.141592653589793 * hz[k] / 48000.0);
        EXPECT_NEAR(expected, info.m_smoothCoef[k], expected * 1e-4) << "k=" << k;
    }
    // 15.707964 is 2 * pi * 2.5; the same formula in float must agree to within a few last-place
    // steps.
    EXPECT_FLOAT_EQ(1.0f - std::exp(-15.707964f / 48000.0f), info.m_smoothCoef[0]);

    EXPECT_FLOAT_EQ(static_cast<float>(0.5 * std::sqrt(48000.0 / 44100.0)),
                    info.m_halfRootRateRatio);
    EXPECT_FLOAT_EQ(1.0f / info.m_halfRootRateRatio, info.m_invHalfRootRateRatio);
    EXPECT_FLOAT_EQ(44100.0f / 48000.0f, info.m_refRateRatio);

    EXPECT_EQ(440.0f, info.m_tune);
    EXPECT_FLOAT_EQ(1.0f / 440.0f, info.m_invTune);
    EXPECT_EQ(1, info.m_voiceCount);
}

TEST_F(SongInfoFixture, ReferenceRateGivesUnitRatios)
{
    SetUpAs(44100.0f, 128);
    EXPECT_FLOAT_EQ(0.5f, info.m_halfRootRateRatio);
    EXPECT_FLOAT_EQ(2.0f, info.m_invHalfRootRateRatio);
    EXPECT_FLOAT_EQ(1.0f, info.m_refRateRatio);
}

TEST_F(SongInfoFixture, OversamplingFitsUnderTheMaximumRateButNeverBelowOne)
{
    struct Case
    {
        int requested;
        float hostRate;
        int expectedFactor;
        float expectedRate;
    };
    // A factor is cut until host rate times factor fits 384000 Hz: 8 at 96000 Hz would be 768000,
    // so 4 remains. Requests of 0 or less count as 1.
    const Case cases[] = {
        {4, 44100.0f, 4, 176400.0f},
        {4, 192000.0f, 2, 384000.0f},  // exactly the maximum is allowed
        {8, 96000.0f, 4, 384000.0f},
        {2, 48000.0f, 2, 96000.0f},
        {1, 48000.0f, 1, 48000.0f},
        {1, 768000.0f, 1, 768000.0f},  // above the maximum the factor stays 1
        {4, 1000000.0f, 1, 1000000.0f},
        {0, 48000.0f, 1, 48000.0f},
        {-3, 48000.0f, 1, 48000.0f},
    };
    for (const Case& c : cases) {
        SetUpAs(c.hostRate, 100);
        setter.SetOversample(c.requested);
        SCOPED_TRACE(testing::Message() << "factor " << c.requested << " at " << c.hostRate);
        EXPECT_EQ(c.expectedFactor, info.m_oversample);
        EXPECT_FLOAT_EQ(1.0f / c.expectedFactor, info.m_invOversample);
        EXPECT_EQ(c.expectedRate, info.m_sampleRate);
        EXPECT_FLOAT_EQ(1.0f / c.expectedRate, info.m_invSampleRate);
        EXPECT_EQ(100 * c.expectedFactor, info.m_oversampledBlockLength);
        EXPECT_FLOAT_EQ(1.0f / (100 * c.expectedFactor), info.m_invOversampledBlockLength);
        // The coefficients grow with their frequency, so checking the first and the last bounds
        // all four.
        EXPECT_GT(info.m_smoothCoef[0], 0.0f);
        EXPECT_LT(info.m_smoothCoef[3], 1.0f);
    }
}

TEST_F(SongInfoFixture, RateChangeReappliesTheRequestedFactor)
{
    SetUpAs(44100.0f, 64);
    setter.SetOversample(4);
    // 4 * 192000 is 768000, above the limit, so 2 applies and the block of 64 becomes 128.
    setter.SetSampleRate(192000.0f);
    EXPECT_EQ(2, info.m_oversample);
    EXPECT_EQ(384000.0f, info.m_sampleRate);
    EXPECT_EQ(128, info.m_oversampledBlockLength);

    setter.SetSampleRate(44100.0f);  // the request of 4 is remembered
    EXPECT_EQ(4, info.m_oversample);
    EXPECT_EQ(176400.0f, info.m_sampleRate);
    EXPECT_EQ(256, info.m_oversampledBlockLength);

    setter.SetBlockLength(32);
    EXPECT_EQ(32, info.m_blockLength);
    EXPECT_EQ(128, info.m_oversampledBlockLength);
    EXPECT_FLOAT_EQ(1.0f / 128.0f, info.m_invOversampledBlockLength);
}

TEST_F(SongInfoFixture, TempoHasAFloor)
{
    SetUpAs(44100.0f, 128);
    struct Case
    {
        float bpm;
        float expected;
    };
    // The floor of 1e-8 keeps the reciprocals finite for a zero or negative tempo. NaN compares
    // false with everything, so a clamp that only asks whether the tempo is below the floor would
    // let it through.
    const Case cases[] = {
        {120.0f, 120.0f},
        {1e-8f, 1e-8f},
        {0.0f, 1e-8f},
        {-60.0f, 1e-8f},
        {std::numeric_limits<float>::quiet_NaN(), 1e-8f},
        {-std::numeric_limits<float>::infinity(), 1e-8f},
    };
    for (const Case& c : cases) {
        setter.SetBpm(c.bpm);
        SCOPED_TRACE(testing::Message() << "bpm " << c.bpm);
        EXPECT_EQ(c.expected, info.m_bpm);
        EXPECT_FLOAT_EQ(1.0f / c.expected, info.m_invBpm);
        EXPECT_FLOAT_EQ(c.expected * 0.016666668f, info.m_beatsPerSecond);
        EXPECT_FLOAT_EQ(1.0f / info.m_beatsPerSecond, info.m_secondsPerBeat);
    }
    // At the floor a beat lasts 60 / 1e-8 = 6e9 seconds, large but finite. The normal tempo set
    // next shows that nothing of the floor sticks.
    setter.SetBpm(0.0f);
    EXPECT_NEAR(6e9, info.m_secondsPerBeat, 6e9 * 1e-6);
    setter.SetBpm(120.0f);
    EXPECT_FLOAT_EQ(2.0f, info.m_beatsPerSecond);
    EXPECT_FLOAT_EQ(0.5f, info.m_secondsPerBeat);
}

TEST_F(SongInfoFixture, TimeSignatureGivesQuarterNotesPerBar)
{
    SetUpAs(44100.0f, 128);
    struct Case
    {
        int numerator, denominator;
        float quarterNotes;
    };
    // Quarter notes per bar are numerator * 4 / denominator: 7/16 gives 1.75.
    const Case cases[] = {{4, 4, 4.0f}, {6, 8, 3.0f}, {3, 4, 3.0f}, {7, 16, 1.75f}, {2, 2, 4.0f}};
    for (const Case& c : cases) {
        setter.SetTimeSig(c.numerator, c.denominator);
        EXPECT_EQ(c.numerator, info.m_timeSigNumerator);
        EXPECT_EQ(c.denominator, info.m_timeSigDenominator);
        EXPECT_FLOAT_EQ(1.0f / c.numerator, info.m_invTimeSigNumerator);
        EXPECT_FLOAT_EQ(1.0f / c.denominator, info.m_invTimeSigDenominator);
        EXPECT_FLOAT_EQ(c.quarterNotes, info.m_quarterNotesPerBar);
        EXPECT_FLOAT_EQ(1.0f / c.quarterNotes, info.m_invQuarterNotesPerBar);
    }
}

TEST_F(SongInfoFixture, VoiceCountIsLimitedToTheMaximum)
{
    SetUpAs(44100.0f, 128);
    // The set-up allows one voice, so 16 is cut to 1, while 0 is kept. Once Initialize raises the
    // limit to 8, 5 passes and 9 becomes 8.
    setter.SetVoiceCount(16);
    EXPECT_EQ(1, info.m_voiceCount);
    setter.SetVoiceCount(0);
    EXPECT_EQ(0, info.m_voiceCount);

    setter.Initialize(1, 8, 128, 384000.0f);
    setter.SetVoiceCount(5);
    EXPECT_EQ(5, info.m_voiceCount);
    setter.SetVoiceCount(9);
    EXPECT_EQ(8, info.m_voiceCount);
}

TEST_F(SongInfoFixture, BuffersAreZeroFilledAtEverySize)
{
    SetUpAs(44100.0f, 128);
    setter.Initialize(1, 4, 64, 384000.0f);
    for (float* values : info.m_voiceValues) {
        ASSERT_NE(nullptr, values);
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(0.0f, values[v]);
    }
    // The sizes shrink and grow in turn, so frames left unfilled after growing from 1 to 4096
    // would show.
    for (int size : {64, 1, 4096, 256}) {
        setter.SetBlockLengthMax(size);
        EXPECT_EQ(size, info.m_blockLengthMax);
        ASSERT_NE(nullptr, info.m_zeroBuffer);
        ASSERT_NE(nullptr, info.m_auxBuffer);
        for (int i = 0; i < size; ++i) {
            ASSERT_EQ(0.0f, info.m_zeroBuffer[i]) << "size " << size << " frame " << i;
            ASSERT_EQ(0.0f, info.m_auxBuffer[i]) << "size " << size << " frame " << i;
        }
    }
}

TEST_F(SongInfoFixture, NegativeSizesGiveEmptyBuffersInsteadOfFailing)
{
    SetUpAs(44100.0f, 128);
    setter.Initialize(1, -2, -5, 384000.0f);
    // The negative length is recorded as given, so it is no usable count; the buffers are non-null
    // but hold nothing to read.
    EXPECT_EQ(-5, info.m_blockLengthMax);
    EXPECT_NE(nullptr, info.m_zeroBuffer);
    for (float* values : info.m_voiceValues)
        EXPECT_NE(nullptr, values);
}

TEST(SongInfoSetterTest, WithoutARecordEverySetterDoesNothing)
{
    // SetSongInfo is not called, so there is no record to write to. The test passes when no call
    // crashes; SUCCEED itself checks nothing.
    SongInfoSetter setter;
    setter.Initialize(1, 1, 128, 384000.0f);
    setter.SetBlockLengthMax(64);
    setter.SetOversample(2);
    setter.SetSampleRate(48000.0f);
    setter.SetBlockLength(64);
    setter.SetBpm(120.0f);
    setter.SetTimeSig(4, 4);
    setter.SetTune(440.0f);
    setter.SetSongGate(1.0f);
    setter.SetSongPhase(3.0);
    setter.SetVoiceCount(1);
    SUCCEED();
}

TEST_F(SongInfoFixture, TransportSettersAllocateNothing)
{
    SetUpAs(44100.0f, 128);
    // The block length of 64 stays within the maximum of 128 from the set-up. The reads afterwards
    // show that the setters did their work and did not merely return early.
    EXPECT_NO_ALLOCATION({
        setter.SetBpm(133.0f);
        setter.SetTimeSig(7, 8);
        setter.SetSongPhase(17.25);
        setter.SetSongGate(1.0f);
        setter.SetBlockLength(64);
    });
    EXPECT_EQ(133.0f, info.m_bpm);
    EXPECT_EQ(17.25, info.m_songPhase);
    EXPECT_EQ(1.0f, info.m_songGate);
}

} // namespace SongInfoTests_
