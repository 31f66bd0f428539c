// The sound measures the content checks and `kitrender --measure` rest on,
// read against signals whose figures are known by construction.

#include "SoundMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace SoundMeasuresTests_ {

namespace {

namespace sm = brontel::test::sound;
constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// Deterministic noise in -1..1.
float Noise(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
}

TEST(SoundMeasures, LevelsBandsAndCentroidOfTones)
{
    const std::vector<float> low = brontel::test::measure::Sine(100.0, 0.5, kRate, 8820);
    const sm::SMeasures m = sm::MeasureSound(low, kRate);
    EXPECT_NEAR(-6.02, m.peakDb, 0.05);
    EXPECT_NEAR(-9.03, m.rmsDb, 0.05);
    EXPECT_GT(m.low, 0.99);
    EXPECT_LT(m.high, 1e-4);
    EXPECT_NEAR(100.0, m.fundamental, 2.0);

    const std::vector<float> high = brontel::test::measure::Sine(8000.0, 0.5, kRate, 8820);
    const std::vector<double> power = sm::WholeSpectrum(high);
    EXPECT_GT(sm::BandFraction(power, kRate, 2000.0, kRate), 0.99);
    EXPECT_NEAR(8000.0, brontel::test::spectrum::SpectralCentroid(power, kRate, 0.0, kRate / 2.0), 100.0);
}

TEST(SoundMeasures, FallingPitchAndLengthOfADecay)
{
    // A sweep from 200 Hz down towards 50 Hz under a 20 dB-per-100 ms decay.
    std::vector<float> x(static_cast<size_t>(kRate));
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2.0 * kPi * (50.0 + 150.0 * std::exp(-t / 0.02)) / kRate;
        x[i] = static_cast<float>(std::pow(10.0, -10.0 * t) * std::sin(phase));
    }
    const sm::SMeasures m = sm::MeasureSound(x, kRate);
    EXPECT_GT(m.earlyFundamental, 1.5 * m.fundamental);
    EXPECT_NEAR(0.2, m.length40, 0.01) << "-40 dB after 200 ms";
}

TEST(SoundMeasuresBursts, CountsClapBurstsAndEchoTimes)
{
    // Four noise bursts 11 ms apart, each 3 ms long, then a 100 ms tail.
    uint32_t seed = 1;
    std::vector<float> x(static_cast<size_t>(0.3 * kRate), 0.0f);
    for (int b = 0; b < 4; ++b)
        for (size_t i = 0; i < static_cast<size_t>(0.003 * kRate); ++i)
            x[static_cast<size_t>(b * 0.011 * kRate) + i] = 0.5f * Noise(seed);
    EXPECT_EQ(4, sm::BurstCount(x, kRate, 0.040));
    const std::vector<double> echoes = sm::EchoTimes(x, kRate, 0.3);
    ASSERT_EQ(3u, echoes.size());
    for (size_t i = 0; i < echoes.size(); ++i)
        EXPECT_NEAR(0.011 * static_cast<double>(i + 1), echoes[i], 0.001);
    // A smooth decay is one burst.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::exp(-static_cast<double>(i) / (0.05 * kRate))) * Noise(seed);
    EXPECT_EQ(1, sm::BurstCount(x, kRate, 0.040));
}

TEST(SoundMeasuresDecay, ReverbTimeOfAnExponentialTail)
{
    // Noise falling 60 dB in 0.8 s.
    uint32_t seed = 7;
    std::vector<float> x(static_cast<size_t>(2.0 * kRate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::pow(10.0, -3.0 * static_cast<double>(i) / (0.8 * kRate))) * Noise(seed);
    EXPECT_NEAR(0.8, sm::Rt60(x, kRate), 0.04);
    EXPECT_NEAR(0.4 * kRate, static_cast<double>(sm::DecayLength(x, 30.0)), 0.05 * kRate);
    EXPECT_EQ(0.0, sm::Rt60(std::vector<float>(100, 0.0f), kRate));
}

} // namespace

} // namespace SoundMeasuresTests_
