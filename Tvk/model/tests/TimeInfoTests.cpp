/*
 * Checks how tempo, time signature and transport state are written to a document, read back,
 * converted into samples and beats, reset and copied. Save and Load of the base fixture carry a
 * TimeInfo through its text form, where missing or unusable values must leave the old ones
 * standing. The conversions work from the public fields, which the tests often set directly to
 * reach states such as a tempo or sample rate of 0, and must still give finite results.
 */
#include "ModelDocumentTestSupport.h"

#include "model/TimeInfo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace TimeInfoTests_ {

namespace {

class TimeInfoTest : public modeltest::ModelDocumentTest
{
};

TEST_F(TimeInfoTest, DocumentForm)
{
    TimeInfo info;
    const std::string text = Save(info, "TimeInfo");
    EXPECT_NE(std::string::npos, text.find("Tempo=\"120\"")) << text;
    EXPECT_NE(std::string::npos, text.find("TSN=\"4\"")) << text;
    EXPECT_NE(std::string::npos, text.find("TSD=\"4\"")) << text;
    EXPECT_NE(std::string::npos, text.find("Metro=\"false\"")) << text;
    EXPECT_NE(std::string::npos, text.find("Quantize=\"false\"")) << text;
    EXPECT_EQ(std::string::npos, text.find("Ver=")) << text;

    TimeInfo loaded;
    // An odd value that must disappear: loading a tempo also sets the last tempo and the inverse.
    // The inverse is 1 / 90 for a tempo of 90, without a factor of 60.
    loaded.m_dLastTempo = 33.0;
    ASSERT_TRUE(Load("<root><TimeInfo name=\"TimeInfo\" Tempo=\"90\" TSN=\"7\" Metro=\"true\"/></root>", loaded, "TimeInfo"));
    EXPECT_EQ(90.0, loaded.m_dTempo);
    EXPECT_EQ(90.0, loaded.m_dLastTempo);
    EXPECT_DOUBLE_EQ(1.0 / 90.0, loaded.m_dInverseTempo);
    EXPECT_EQ(7u, loaded.m_uiTimeSigNumerator);
    EXPECT_EQ(4u, loaded.m_uiTimeSigDenominator); // missing: unchanged
    EXPECT_TRUE(loaded.m_bMetronome);
    EXPECT_FALSE(loaded.m_bQuantise);
}

TEST_F(TimeInfoTest, UnusableValuesInADocument)
{
    // Tempos that cannot divide and texts that are not numbers keep the old
    // values; negative time-signature numbers read as 0 (a 4/4 bar).
    const struct {
        const char* doc;
        unsigned numerator;
        unsigned denominator;
    } cases[] = {
        {"<root><TimeInfo name=\"TimeInfo\" Tempo=\"0\" TSN=\"-3\" TSD=\"x\"/></root>", 0, 4},
        {"<root><TimeInfo name=\"TimeInfo\" Tempo=\"nan\" TSN=\"\" TSD=\"-1\"/></root>", 4, 0},
        {"<root><TimeInfo name=\"TimeInfo\" Tempo=\"-120\" TSN=\"4.5\"/></root>", 4, 4},
        {"<root><TimeInfo name=\"TimeInfo\" Tempo=\"inf\" TSN=\"99999999999\"/></root>", 2147483647u, 4},
    };
    for (const auto& c : cases) {
        TimeInfo info;
        // A tempo other than the default of 120 shows that a refused tempo keeps the old value and
        // does not fall back. The inverse must stay in step with it at 0.01.
        info.SetTempo(100.0);
        ASSERT_TRUE(Load(c.doc, info, "TimeInfo")) << c.doc;
        EXPECT_EQ(100.0, info.m_dTempo) << c.doc;
        EXPECT_DOUBLE_EQ(0.01, info.m_dInverseTempo) << c.doc;
        // A whole number too large for an int is held at 2147483647, while 4.5 and an empty text
        // are no whole numbers and keep the 4.
        EXPECT_EQ(c.numerator, info.m_uiTimeSigNumerator) << c.doc;
        EXPECT_EQ(c.denominator, info.m_uiTimeSigDenominator) << c.doc;
        // Holds even where a denominator of 0 was read, so the bar length never divides by it.
        EXPECT_TRUE(std::isfinite(info.BeatsPerBar()));
    }
}

TEST_F(TimeInfoTest, Conversions)
{
    TimeInfo info;
    info.m_fSampleRate = 48000.0f;
    // At 120 beats a minute one beat lasts half a second, which is 24000 samples at 48000 Hz.
    EXPECT_EQ(24000.0, info.SamplesPerBeat());
    info.m_dTempo = 0.0;
    EXPECT_EQ(24000.0, info.SamplesPerBeat()); // half a second
    info.SetTempo(120.0);
    info.m_fSampleRate = 0.0f;
    EXPECT_DOUBLE_EQ(1.0 / 22050.0, info.BeatsPerSample()); // 44100 stands in
    EXPECT_DOUBLE_EQ(3.0 * 1.0 / 22050.0, info.SamplesToDeltaQuarterNotes(1.0, 3.0, 1.0));

    info.m_uiTimeSigNumerator = 6;
    info.m_uiTimeSigDenominator = 8;
    // Beats are quarter notes, so 6/8 gives 6 * 4 / 8 = 3.
    EXPECT_EQ(3.0, info.BeatsPerBar());
    info.m_uiTimeSigNumerator = 0;
    info.m_uiTimeSigDenominator = 0;
    EXPECT_EQ(4.0, info.BeatsPerBar());

    // A beat has 22050 samples here and a step is a quarter of it, 5512.5; the fraction is kept.
    EXPECT_DOUBLE_EQ(5512.5, TimeInfo::SamplesPerStep(120.0, 1.0, 44100.0f, 1.0));
}

TEST_F(TimeInfoTest, ResetAndCopyKeepWhatTheyShould)
{
    TimeInfo info;
    info.SetTempo(140.0);
    info.m_fSampleRate = 96000.0f;
    info.m_uiBlockSize = 512;
    info.m_bCycleActive = true;
    info.m_dCycleEnd = 16.0;
    info.m_bPlaying = true;
    info.m_bCycleChanged = true;
    info.m_dNextBlockPosition = 3.0;
    info.m_uiTimeSigNumerator = 3;

    TimeInfo copy;
    copy.CopyFrom(info);
    EXPECT_EQ(140.0, copy.m_dTempo);
    EXPECT_EQ(512u, copy.m_uiBlockSize);
    EXPECT_TRUE(copy.m_bPlaying);
    EXPECT_EQ(16.0, copy.m_dCycleEnd);
    EXPECT_FALSE(copy.m_bCycleChanged); // per-block flags are not copied
    EXPECT_EQ(0.0, copy.m_dNextBlockPosition);

    // Tempo, time signature and playing state return to their defaults, but the sample rate, the
    // block size and the active cycle stay.
    info.Reset();
    EXPECT_EQ(120.0, info.m_dTempo);
    EXPECT_FALSE(info.m_bPlaying);
    EXPECT_EQ(4u, info.m_uiTimeSigNumerator);
    EXPECT_EQ(96000.0f, info.m_fSampleRate);
    EXPECT_EQ(512u, info.m_uiBlockSize);
    EXPECT_TRUE(info.m_bCycleActive);
}

} // namespace

} // namespace TimeInfoTests_
