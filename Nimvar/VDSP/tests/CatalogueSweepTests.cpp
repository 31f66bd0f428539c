// Every effect type the catalogue lists, made by type as the effect slots
// make them, fed loud noise with its controls at their extremes and at
// random, at the instrument's rates and block sizes: outputs and meters stay
// finite and bounded and processing allocates nothing. Then out-of-range text
// typed into every frequency control must not break the output.

#include "ModuleTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPNode.h"
#include "VDSP/VDSPPortConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace CatalogueSweepTests_ {

using namespace VDSP;

namespace {

// 120 dB above full scale: far beyond what any module's gains give a
// full-scale input (the transient designer's onset boost at its maximum
// passes 100 dB); a module that reaches it has run away.
constexpr float kBound = 1.0e6f;

class CatalogueSweep : public brontel::test::AudioThreadTest, public ::testing::WithParamInterface<int>
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }

    static VDSPNode* Make(int type) { return NewModuleForType(type); }

    static void ExpectFiniteAndBounded(moduletest::NodeRig& rig, const std::vector<std::vector<float>>& outs)
    {
        for (const std::vector<float>& o : outs) {
            for (float x : o) {
                ASSERT_TRUE(std::isfinite(x));
                ASSERT_LT(std::fabs(x), kBound);
            }
        }
        VDSPNode::VDSPVoice* voice = rig.Voice();
        for (int i = 0; i < voice->GetControlOutCount(); ++i)
            ASSERT_TRUE(std::isfinite(voice->m_controlOut[i]->load())) << "meter " << i;
    }
};

std::vector<float> LoudSignal(int frames)
{
    // Noise, a loud low tone and silence, so that detectors, resonances
    // and tails all run.
    std::vector<float> s = moduletest::Noise(frames, 777u);
    for (int i = 0; i < frames; ++i) {
        if (i >= frames / 3 && i < 2 * frames / 3)
            s[static_cast<size_t>(i)] = 1.5f * static_cast<float>(std::sin(0.02 * i));
        else if (i >= 2 * frames / 3)
            s[static_cast<size_t>(i)] = 0.0f;
    }
    return s;
}

bool IsFrequencyPort(VDSPPortControlIn* port)
{
    const VDSPPortConvert* convert = port->GetConvert();
    return convert != nullptr && std::strncmp(convert->Class()->Name(), "VConvertFrequency", 17) == 0;
}

TEST_P(CatalogueSweep, ExtremeSettingsStayFiniteAndBounded)
{
    const int type = GetParam();
    uint32_t seed = 4242u + static_cast<uint32_t>(type);
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        for (int block : {1, 64, 4096}) {
            const int frames = block == 1 ? 2048 : 8192;
            const std::vector<float> signal = LoudSignal(frames);
            for (int setting = 0; setting < 4; ++setting) {
                SCOPED_TRACE(::testing::Message()
                             << "type " << type << ", " << rate << " Hz, block " << block << ", setting " << setting);
                VDSPNode* node = Make(type);
                if (node == nullptr)
                    GTEST_SKIP() << "no module for effect type " << type;
                moduletest::NodeRig rig(node, rate, block);
                for (int p = 0; p < node->GetControlInCount(); ++p) {
                    float v01 = setting == 0 ? 0.0f : setting == 1 ? 0.5f : 1.0f;
                    if (setting == 3) {
                        seed = seed * 196314163u + 907633515u;
                        v01 = static_cast<float>(seed >> 8) / 16777216.0f;
                    }
                    node->GetControlIn(p)->SetValue01(v01);
                }
                ExpectFiniteAndBounded(rig, rig.Process(signal));
            }
        }
    }
}

TEST_P(CatalogueSweep, NegativeFrequencyTextStaysFinite)
{
    const int type = GetParam();
    for (float rate : {44100.0f, 192000.0f}) {
        SCOPED_TRACE(::testing::Message() << "type " << type << ", " << rate << " Hz");
        VDSPNode* node = Make(type);
        if (node == nullptr)
            GTEST_SKIP() << "no module for effect type " << type;
        moduletest::NodeRig rig(node, rate, 64);
        for (int p = 0; p < node->GetControlInCount(); ++p) {
            if (IsFrequencyPort(node->GetControlIn(p)))
                rig.Type(p, "-5");
        }
        ExpectFiniteAndBounded(rig, rig.Process(LoudSignal(8192)));
    }
}

INSTANTIATE_TEST_SUITE_P(AllEffectTypes, CatalogueSweep, ::testing::Range(1, kModuleCatalogueCount + 1));

} // namespace

} // namespace CatalogueSweepTests_
