#include "FilterTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/Filter/VFilterComb.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPPortArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace FilterCombTests_ {

using namespace VDSP;
using filtertest::cplx;
using filtertest::Db;
using filtertest::FilterRig;
using filtertest::ResponseAt;

namespace {

enum { kDrive, kMode, kPitch, kRes, kPM, kFM };

class FilterComb : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

// o = 1 / (1 + d) as the comb forms it: the square of one Newton step of the
// fast inverse square root (o(0) is 0.9946, not 1).
double TapScale(double res)
{
    const float a = static_cast<float>(1.0 + 1.025 * res * res);
    uint32_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    bits = (0xBE6A3000u - bits) >> 1;
    float y;
    std::memcpy(&y, &bits, sizeof y);
    y = 1.5f * y - 0.5f * a * y * y * y;
    return static_cast<double>(y) * y;
}

// The delay the comb settles on (samples) for a pitch and mode.
double CombDelay(double rate, float pitch, bool negative)
{
    const double period = rate / 440.0 * static_cast<double>(FastPow2(-pitch));
    return negative ? 0.5 * period : period;
}

// Blocks that let the delay glide and its 60 Hz smoothing settle.
int SettleBlocks(double rate, int block)
{
    return static_cast<int>(0.15 * rate / block) + 1;
}

// Small-signal model: the loop of L + 2 frames with its tracker high-pass,
// the direct tap two frames old and the delayed tap.
cplx CombModel(double f, double rate, double loop, double res, bool negative, double c, double gin = 1.0)
{
    const double d = 1.025 * res * res;
    const double o = TapScale(res);
    const double sign = negative ? -1.0 : 1.0;
    const double fb = sign * d, gd = 0.5 * o * o, gc = sign * 0.5 * o;
    const cplx zi = filtertest::ZInv(f, rate);
    const cplx delay = std::polar(1.0, -2.0 * M_PI * f / rate * loop);
    const cplx hp = (1.0 - zi) / (1.0 - (1.0 - c) * zi);
    const cplx w = gin / (1.0 - fb * hp * delay);
    return w * (gc * delay + gd * zi * zi);
}

// The centre (first moment) of the response around frame 'near'.
double EchoCentre(const std::vector<double>& h, double near, double* area = nullptr)
{
    const int from = static_cast<int>(near) - 4;
    double sum = 0.0, moment = 0.0;
    for (int i = std::max(from, 0); i < from + 10 && i < static_cast<int>(h.size()); ++i) {
        sum += h[static_cast<size_t>(i)];
        moment += i * h[static_cast<size_t>(i)];
    }
    if (area != nullptr)
        *area = sum;
    return moment / sum;
}

TEST_F(FilterComb, PortsModesAndIdentity)
{
    VFilterComb* node = VFilterComb::New();
    const char* names[] = {"Drive", "Mode", "Pitch", "Res", "PM", "FM"};
    const float defaults[] = {1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f};
    const float mins[] = {0.0f, 0.0f, -4.0f, 0.0f, 0.0f, 0.0f};
    const float maxs[] = {3.0f, 1.0f, 6.0f, 1.01f, 1.0f, 1.0f};
    ASSERT_EQ(6, node->GetControlInCount());
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
        EXPECT_FLOAT_EQ(defaults[i], node->GetControlIn(i)->GetValue()) << names[i];
        EXPECT_FLOAT_EQ(mins[i], node->GetControlIn(i)->GetMin()) << names[i];
        EXPECT_FLOAT_EQ(maxs[i], node->GetControlIn(i)->GetMax()) << names[i];
    }
    ASSERT_EQ(2, node->GetAudioInCount());
    EXPECT_STREQ("In", node->GetAudioIn(0)->Name());
    EXPECT_STREQ("ModIn", node->GetAudioIn(1)->Name());
    ASSERT_EQ(1, node->GetAudioOutCount());
    EXPECT_STREQ("Out", node->GetAudioOut(0)->Name());
    EXPECT_EQ(0, node->GetControlOutCount());
    EXPECT_EQ(VDSPPortArray::sc_amp, node->GetControlIn(kDrive)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_pitch_relative, node->GetControlIn(kPitch)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_double, node->GetControlIn(kRes)->GetConvert());
    EXPECT_EQ(VFilterComb::ConvertMode::Get(), node->GetControlIn(kMode)->GetConvert());
    EXPECT_STREQ("Orvandel/Filter/A-Comb", node->GetDescriptorString());
    EXPECT_STREQ("VFilterComb", VFilterComb::TheClass()->Name());
    EXPECT_STREQ("VFilterComb::ConvertMode", VFilterComb::ConvertMode::TheClass()->Name());
    VFilterComb::ConvertMode* modes = VFilterComb::ConvertMode::Get();
    ASSERT_EQ(2, modes->EnumCount());
    EXPECT_STREQ("+ve", modes->ItemName(0));
    EXPECT_STREQ("-ve", modes->ItemName(1));
    VFilterComb* copy = node->Copy();
    EXPECT_EQ(6, copy->GetControlInCount());
    copy->Release();
    node->Release();
}

// 44.1 kHz sizes the line to 4096 samples (Dmax 4094); every rate gets 50 ms.
TEST_F(FilterComb, LineHoldsFiftyMilliseconds)
{
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
    const int sizes[] = {4096, 4096, 8192, 16384};
    for (int i = 0; i < 4; ++i) {
        FilterRig<VFilterComb> rig(64, rates[i]);
        auto* voice = static_cast<VFilterComb::Voice*>(rig.voice);
        EXPECT_EQ(sizes[i], voice->m_line.m_size) << rates[i];
        EXPECT_EQ(static_cast<float>(sizes[i] - 2), voice->m_Dmax) << rates[i];
    }
}

// Without feedback the delayed tap arrives L + 2 frames after the input and
// the direct tap two frames after it, each at half height (the delayed one
// negated in "-ve").
TEST_F(FilterComb, EchoArrivesAfterTheDelayPlusTwoFrames)
{
    struct Case
    {
        float rate;
        float pitch;
        float mode;
        bool negative;
    };
    const Case cases[] = {
        {44100.0f, 0.0f, 0.0f, false},   // about 102.2 frames
        {44100.0f, 0.0f, 1.0f, true},    // about 52.1 frames
        {44100.0f, 0.0f, 0.49f, false},  // rounds to "+ve"
        {44100.0f, 0.0f, 0.5f, true},    // rounds to "-ve"
        {44100.0f, -4.0f, 0.0f, false},  // about 1605.6 frames
        {48000.0f, 1.3f, 0.0f, false},
        {96000.0f, -2.5f, 1.0f, true},
        {192000.0f, 3.7f, 0.0f, false},
        {192000.0f, -4.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        FilterRig<VFilterComb> rig(128, c.rate);
        rig.Set(kRes, 0.0f);
        rig.Set(kPitch, c.pitch);
        rig.Set(kMode, c.mode);
        const double delay = CombDelay(c.rate, c.pitch, c.negative);
        const std::vector<double> h =
            rig.ImpulseResponse(static_cast<int>(delay) + 64, 1e-3f, SettleBlocks(c.rate, 128));
        const double o = TapScale(0.0);
        EXPECT_NEAR(0.5 * o * o, h[2], 1e-4) << c.pitch;
        double area = 0.0;
        // The 60 Hz delay smoothing stops short of its target once a step
        // falls below the float resolution of the delay.
        const double stall = std::ldexp(1.0, std::ilogb(delay) - 23) / (2.0 * M_PI * 60.0 / c.rate);
        EXPECT_NEAR(delay + 2.0, EchoCentre(h, delay + 2.0, &area), 0.01 + stall) << c.rate << " " << c.pitch;
        EXPECT_NEAR(c.negative ? -0.5 * o : 0.5 * o, area, 1e-4) << c.rate << " " << c.pitch;
    }
    EXPECT_NEAR(102.227, CombDelay(44100.0, 0.0f, false) + 2.0, 0.02);
    EXPECT_NEAR(52.114, CombDelay(44100.0, 0.0f, true) + 2.0, 0.02);
}

// "Res" sets d = 1.025 Res^2 and o = 1 / (1 + d): peaks at multiples of
// R / (L + 2) in "+ve", at odd multiples of R / (2 (L + 2)) in "-ve", with
// the heights the loop gives.
TEST_F(FilterComb, PeaksSitAtHarmonicsOfTheLoop)
{
    struct Case
    {
        float rate;
        float pitch;
        bool negative;
        float res;
    };
    const Case cases[] = {
        {44100.0f, 0.0f, false, 0.9f}, {44100.0f, 0.0f, true, 0.9f},  {48000.0f, -1.5f, false, 0.7f},
        {96000.0f, 1.0f, true, 0.95f}, {192000.0f, 0.5f, false, 0.8f}, {44100.0f, -3.0f, true, 0.6f},
    };
    for (const Case& c : cases) {
        FilterRig<VFilterComb> rig(128, c.rate);
        rig.Set(kRes, c.res);
        rig.Set(kPitch, c.pitch);
        rig.Set(kMode, c.negative ? 1.0f : 0.0f);
        const double loop = CombDelay(c.rate, c.pitch, c.negative) + 2.0;
        // Loud enough that the anti-denormal offsets, which the loop keeps
        // ringing at its own harmonics, stay far below the response.
        const std::vector<double> h = rig.ImpulseResponse(32768, 0.05f, SettleBlocks(c.rate, 128));
        // Tracker: pitch-following in "+ve", 20 Hz in "-ve".
        const double tracker = c.negative ? 2.0 * M_PI * 20.0 / c.rate
                                          : std::min(0.25, 440.0 * std::pow(2.0, c.pitch - 2.0) / c.rate);
        const double spacing = c.rate / loop;
        for (int k = 1; k <= 6; ++k) {
            // Peak k, and the trough half a spacing above it.
            const double peak = c.negative ? (k - 0.5) * spacing : k * spacing;
            if (peak > c.rate / 16.0)
                break;
            double best = peak, bestMag = 0.0;
            for (double f = 0.97 * peak; f <= 1.03 * peak; f += 0.0005 * peak) {
                const double m = std::abs(ResponseAt(h, f, c.rate));
                if (m > bestMag) {
                    bestMag = m;
                    best = f;
                }
            }
            // The tracker high-pass turns the loop's phase by atan(fc / f),
            // which moves a peak by that share of the spacing.
            const double cutoff = tracker * c.rate / (2.0 * M_PI);
            const double shift = spacing * std::atan(cutoff / peak) / (2.0 * M_PI);
            EXPECT_NEAR(peak, best, 0.0015 * peak + shift) << c.rate << " " << c.pitch << " k " << k;
            const double trough = peak + 0.5 * spacing;
            for (double f : {peak, trough, peak + 0.25 * spacing}) {
                const double want = Db(std::abs(CombModel(f, c.rate, loop, c.res, c.negative, tracker)));
                const double got = Db(std::abs(ResponseAt(h, f, c.rate)));
                EXPECT_NEAR(want, got, 0.5) << c.rate << " " << c.pitch << " at " << f;
            }
            EXPECT_GT(Db(bestMag) - Db(std::abs(ResponseAt(h, trough, c.rate))), 10.0) << k;
        }
    }
}

// The tracker follows the pitch only in "+ve" without modulation; "PM" or
// "FM" (even with a silent "ModIn") switch it to the fixed 20 Hz one, which
// shows well below the first peak.
TEST_F(FilterComb, TrackerFollowsPitchOnlyWhenUnmodulated)
{
    const double rate = 44100.0;
    const float pitch = 2.0f;
    const double loop = CombDelay(rate, pitch, false) + 2.0;
    const double pitched = 440.0 * std::pow(2.0, pitch - 2.0) / rate;
    const double fixed = 2.0 * M_PI * 20.0 / rate;
    struct Case
    {
        float pm, fm;
        double c;
    };
    const Case cases[] = {{0.0f, 0.0f, pitched}, {0.0f, 1e-4f, pitched}, {0.01f, 0.0f, fixed}, {0.0f, 0.01f, fixed}};
    for (const Case& c : cases) {
        FilterRig<VFilterComb> rig(128);
        rig.Set(kRes, 0.9f);
        rig.Set(kPitch, pitch);
        rig.Set(kPM, c.pm);
        rig.Set(kFM, c.fm);
        const std::vector<double> h = rig.ImpulseResponse(32768, 0.05f, SettleBlocks(rate, 128));
        for (double f : {20.0, 40.0, 80.0, 200.0}) {
            const double want = Db(std::abs(CombModel(f, rate, loop, 0.9, false, c.c)));
            const double other = Db(std::abs(CombModel(f, rate, loop, 0.9, false, c.c == fixed ? pitched : fixed)));
            const double got = Db(std::abs(ResponseAt(h, f, rate)));
            EXPECT_NEAR(want, got, 0.3) << "pm " << c.pm << " fm " << c.fm << " at " << f;
            if (f <= 40.0) {
                EXPECT_GT(std::fabs(want - other), 1.0) << f;
            }
        }
    }
}

// "FM" scales the delay by 1 + aFM m; "PM" adds aPM times the change of
// "ModIn" since the previous frame; the result is held in 0 .. Dmax.
TEST_F(FilterComb, ModulationBendsTheDelayWithinTheLine)
{
    const double rate = 44100.0;
    const double delay = CombDelay(rate, 0.0f, false);
    struct Case
    {
        float pm, fm;
        float modStart, modStep;
        double want;  // delay during the echo
    };
    const float aFM = 39.47842f;
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f / aFM, 0.0f, 2.0 * delay},
        {0.0f, 0.5f, 1.0f / aFM, 0.0f, delay * (1.0 + 0.25)},
        {1.0f, 0.0f, 0.0f, 10.0f / 6.2831855f, delay + 10.0},
        {1.0f, 0.0f, 0.0f, -10.0f / 6.2831855f, delay - 10.0},
        {0.0f, 1.0f, 2.0f, 0.0f, 4094.0},  // beyond the line: held at Dmax
    };
    for (const Case& c : cases) {
        FilterRig<VFilterComb> rig(128);
        rig.Set(kRes, 0.0f);
        rig.Set(kPM, c.pm);
        rig.Set(kFM, c.fm);
        const int settle = 128 * SettleBlocks(rate, 128);
        const int length = settle + 4200;
        std::vector<float> mod(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i)
            mod[static_cast<size_t>(i)] = c.modStart + c.modStep * static_cast<float>(i - settle);
        std::vector<float> signal(static_cast<size_t>(length), 0.0f);
        signal[static_cast<size_t>(settle)] = 1e-3f;
        const std::vector<float> out = rig.Process(signal, &mod);
        std::vector<double> h(4200);
        for (size_t i = 0; i < h.size(); ++i)
            h[i] = out[static_cast<size_t>(settle) + i] / 1e-3;
        EXPECT_NEAR(0.5 * TapScale(0.0) * TapScale(0.0), h[2], 1e-4);
        EXPECT_NEAR(c.want + 2.0, EchoCentre(h, c.want + 2.0), 0.05) << c.pm << " " << c.fm << " " << c.modStep;
    }
    // Pulled below zero the delayed tap meets the direct one, two frames on.
    FilterRig<VFilterComb> rig(128);
    rig.Set(kRes, 0.0f);
    rig.Set(kFM, 1.0f);
    std::vector<float> mod(20000, -1.0f);
    std::vector<float> signal(20000, 0.0f);
    signal[10000] = 1e-3f;
    const std::vector<float> out = rig.Process(signal, &mod);
    EXPECT_NEAR(0.5 * TapScale(0.0) * (1.0 + TapScale(0.0)), out[10002] / 1e-3, 1e-4);
    double rest = 0.0;
    for (size_t i = 10003; i < out.size(); ++i)
        rest = std::max(rest, std::fabs(static_cast<double>(out[i])));
    EXPECT_LT(rest, 1e-6);
}

TEST_F(FilterComb, ModInIsReadOnlyWithPmOrFm)
{
    const std::vector<float> sine = moduletest::Sine(8192, 330.0f, 44100.0f, 0.3f);
    std::vector<float> garbage(8192);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = (i % 3 == 0) ? std::nanf("") : ((i % 3 == 1) ? 1e30f : -5.0f);
    const std::vector<float> wobble = moduletest::Sine(8192, 30.0f, 44100.0f, 0.05f);
    for (float mode : {0.0f, 1.0f}) {
        FilterRig<VFilterComb> plain;
        FilterRig<VFilterComb> unread;
        FilterRig<VFilterComb> tiny;
        FilterRig<VFilterComb> bent;
        for (auto* rig : {&plain, &unread, &tiny, &bent})
            rig->Set(kMode, mode);
        tiny.Set(kPM, 3e-4f);  // aPM stays under 1e-6
        tiny.Set(kFM, 1e-4f);
        bent.Set(kPM, 0.5f);
        const std::vector<float> reference = plain.Process(sine);
        EXPECT_TRUE(filtertest::SameSamples(reference, unread.Process(sine, &garbage)));
        EXPECT_TRUE(filtertest::SameSamples(reference, tiny.Process(sine, &garbage)));
        EXPECT_FALSE(filtertest::SameSamples(reference, bent.Process(sine, &wobble)));
    }
}

// The input soft clip holds a loud input to +-1 and the saturated write never
// leaves +-1, even with the loop gain above one.
TEST_F(FilterComb, LoudInputAndRunawayFeedbackStayWithinTheLine)
{
    for (float mode : {0.0f, 1.0f}) {
        FilterRig<VFilterComb> rig(64);
        rig.Set(kMode, mode);
        rig.Set(kDrive, 3.0f);
        rig.Set(kRes, 1.01f);
        rig.Set(kPitch, -1.0f);
        auto* voice = static_cast<VFilterComb::Voice*>(rig.voice);
        const std::vector<float> loud = moduletest::Sine(44100, 97.0f, 44100.0f, 50.0f);
        const std::vector<float> out = rig.Process(loud);
        ASSERT_TRUE(moduletest::AllFinite(out));
        double line = 0.0;
        for (int i = 0; i < voice->m_line.m_size; ++i)
            line = std::max(line, std::fabs(static_cast<double>(voice->m_line.m_buffer[i])));
        EXPECT_LE(line, 1.0 + 1e-6);
        EXPECT_GT(line, 0.9);
        // Past the first block, where the taps ease down from unity, the
        // output is at most 0.5 o |q| + 0.5 o^2 with o = 0.49.
        EXPECT_LT(filtertest::MaxAbs(out, 64), 0.5);
        // Left alone with the loop gain above one it keeps ringing, bounded.
        std::vector<float> silence(44100, 0.0f);
        const std::vector<float> tail = rig.Process(silence);
        ASSERT_TRUE(moduletest::AllFinite(tail));
        EXPECT_LT(filtertest::MaxAbs(tail), 0.5);
    }
}

// "Drive" 0 silences the input: the line only decays.
TEST_F(FilterComb, ZeroDriveSilencesTheInput)
{
    FilterRig<VFilterComb> rig(128);
    rig.Set(kRes, 0.8f);
    rig.Process(moduletest::Sine(8192, 200.0f, 44100.0f, 0.5f));
    rig.Set(kDrive, 0.0f);
    const std::vector<float> out = rig.Process(moduletest::Sine(44100, 200.0f, 44100.0f, 0.5f));
    EXPECT_GT(filtertest::MaxAbs(out), 1e-3);          // the line still rings out
    EXPECT_LT(filtertest::MaxAbs(out, 22050), 1e-5);   // and then is quiet
}

// After a reset the delay glides from one sample and the taps from unity.
TEST_F(FilterComb, ResetClearsTheLineAndRestartsTheGlides)
{
    FilterRig<VFilterComb> rig(128);
    rig.Process(moduletest::Sine(4096, 200.0f, 44100.0f, 0.5f));
    rig.node->Reset();
    auto* voice = static_cast<VFilterComb::Voice*>(rig.voice);
    EXPECT_EQ(1.0f, voice->m_D);
    EXPECT_EQ(1.0f, voice->m_ds);
    EXPECT_EQ(1.0f, voice->m_gd);
    EXPECT_EQ(1.0f, voice->m_gc);
    EXPECT_EQ(0.0f, voice->m_fb);
    for (int i = 0; i < voice->m_line.m_size; ++i)
        ASSERT_EQ(0.0f, voice->m_line.m_buffer[i]);
    // A held input with no feedback: the first block starts at full gain on
    // both taps, which then ease to half.
    rig.Set(kRes, 0.0f);
    std::vector<float> dc(128, 0.1f);
    const std::vector<float> out = rig.Process(dc);
    EXPECT_NEAR(0.2, out[4], 0.01);
    EXPECT_NEAR(0.1, out[127], 0.005);
}

TEST_F(FilterComb, RobustAcrossPortsRatesAndBlocks)
{
    filtertest::RobustnessSweep<VFilterComb>(4.0);
}

TEST_F(FilterComb, CatalogueCreatesIt)
{
    const ModuleCatalogueEntry* entry = FindModuleByClassName("VFilterComb");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(20, entry->m_type);
    VDSPNode* node = NewModuleForType(entry->m_type);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(entry->m_controlIns, node->GetControlInCount());
    EXPECT_STREQ("Orvandel/Filter/A-Comb", node->GetDescriptorString());
    node->Release();
}

} // namespace

} // namespace FilterCombTests_
