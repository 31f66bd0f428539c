/*
 * Writes click files into a temporary folder, loads them back and checks their loudness, length,
 * ends and pitch. Load reduces a file to a Measure, and the tests then compare those numbers
 * between the accent and the plain click. Both tests select the sound file class before they write
 * or load.
 */
#include "MetronomeClicks.h"

#include "LogTestSupport.h"
#include "VAudio/VSound.h"
#include "VAudio/VSoundIODefault.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Measure
{
    double peak = 0.0;
    double startLevel = 0.0; // first and last millisecond
    double endLevel = 0.0;
    double frequency = 0.0;
    int frames = 0;
};

Measure Load(const std::string& path)
{
    Measure m;
    VAudio::VSound* sound = VAudio::VSound::New();
    EXPECT_TRUE(sound->LoadFromFile(path.c_str(), VAudio::eAudioFormatFloat, 32, 0)) << path;
    VAudio::VAudioBuffer* buffer = sound->GetAudioBuffer();
    // A missing or empty buffer leaves the Measure at zero, which then fails the callers' check
    // for a peak above 0.1.
    if (buffer != nullptr && buffer->GetFrames() > 0) {
        const float* s = buffer->MutableChanDataAsFloat32s(0);
        m.frames = static_cast<int>(buffer->GetFrames());
        int crossings = 0;
        for (int i = 0; i < m.frames; ++i) {
            EXPECT_TRUE(std::isfinite(s[i]));
            m.peak = std::max(m.peak, static_cast<double>(std::fabs(s[i])));
            // Zero counts as positive here, so a sample that only touches zero from above adds no
            // crossing.
            if (i > 0 && (s[i - 1] < 0.0f) != (s[i] < 0.0f))
                ++crossings;
        }
        // A single sample is read at each end. The attack makes the first one 0, and the fade
        // scales the last by 1/220.5.
        m.startLevel = std::fabs(s[0]);
        m.endLevel = std::fabs(s[m.frames - 1]);
        // A sine crosses zero twice per cycle: about 240 crossings in 0.06 s give 240 / 2 / 0.06 =
        // 2000 Hz.
        m.frequency = crossings / 2.0 / (static_cast<double>(m.frames) / buffer->GetSampleRate());
    }
    sound->Release();
    return m;
}

TEST(MetronomeClicks, BeatIsTheAccent)
{
    VAudio::VSound::SetSoundIOClass(VAudio::VSoundIODefault::TheClass());
    logtest::TempFolder folder;
    ASSERT_TRUE(metronomeclicks::WriteClicks(folder.Path()));
    const Measure beat = Load(folder.File("Beat.wav"));
    const Measure bar = Load(folder.File("Bar.wav"));
    for (const Measure* m : {&beat, &bar}) {
        EXPECT_GT(m->peak, 0.1);
        EXPECT_LT(m->peak, 1.0);
        EXPECT_LT(m->frames, 44100 / 10); // short clicks
        EXPECT_LT(m->startLevel, 0.01);   // no step at either end
        EXPECT_LT(m->endLevel, 0.01);
    }
    // The levels 0.7 and 0.35 are a factor of 2 apart, which leaves room for the differing decays.
    EXPECT_GT(beat.peak, 1.5 * bar.peak);
    EXPECT_NEAR(2000.0, beat.frequency, 200.0);
    EXPECT_NEAR(1300.0, bar.frequency, 150.0);
}

TEST(MetronomeClicks, EverySetIsShortCleanAndAccentsTheBarAfterThePlayersGains)
{
    VAudio::VSound::SetSoundIOClass(VAudio::VSoundIODefault::TheClass());
    for (const metronomeclicks::ClickSet& set : metronomeclicks::kClickSets) {
        // The file names are the same for each set, so each gets a folder of its own.
        logtest::TempFolder folder;
        ASSERT_TRUE(metronomeclicks::WriteClicks(folder.Path(), set)) << set.folder;
        const Measure beat = Load(folder.File("Beat.wav"));
        const Measure bar = Load(folder.File("Bar.wav"));
        for (const Measure* m : {&beat, &bar}) {
            EXPECT_GT(m->peak, 0.1) << set.folder;
            EXPECT_LT(m->frames, 44100 / 10) << set.folder;
            EXPECT_LT(m->startLevel, 0.01) << set.folder;
            EXPECT_LT(m->endLevel, 0.01) << set.folder;
        }
        // The bar's first click plays "Beat.wav" at 0.75, the others "Bar.wav" at 1.2.
        EXPECT_GT(0.75 * beat.peak, 1.1 * 1.2 * bar.peak) << set.folder;
    }
}

} // namespace
