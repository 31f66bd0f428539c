// What the TB303 and Juno-type filters share beyond their small-signal
// models: the cutoff clamp, the modulation input, the DC blockers, the
// fade-in, robustness and creation by type.

#include "FilterTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/Filter/VFilterFamily.h"
#include "VDSP/Filter/VFilterJuno106.h"
#include "VDSP/Filter/VFilterTB303.h"
#include "VDSP/VDSPModuleCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace PitchFilterCommonTests_ {

using namespace VDSP;
using namespace VDSP::FilterFamily::PitchPorts;
using filtertest::FilterRig;

namespace {

template <class Filter>
class PitchFilterCommon : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

struct FilterName
{
    template <class Filter>
    static std::string GetName(int)
    {
        return Filter::TheClass()->Name();
    }
};

using PitchFilters = ::testing::Types<VFilterJuno106, VFilterTB303>;
TYPED_TEST_SUITE(PitchFilterCommon, PitchFilters, FilterName);

TYPED_TEST(PitchFilterCommon, CutoffClampsAtAQuarterOfTheRate)
{
    const std::vector<float> sine = moduletest::Sine(8192, 3000.0f, 44100.0f, 0.01f);
    FilterRig<TypeParam> top;
    FilterRig<TypeParam> high;
    FilterRig<TypeParam> below;
    top.Set(kPitch, 6.0f);     // 28160 Hz asked
    high.Set(kPitch, 4.7f);    // about 11.4 kHz
    below.Set(kPitch, 4.0f);   // 7040 Hz
    // A silent first block lets the cutoff glide in the same from both.
    const std::vector<float> silence(128, 0.0f);
    top.Process(silence);
    high.Process(silence);
    below.Process(silence);
    // Only the anti-denormal offsets, integrated at different cutoffs during
    // the glide, tell the first two apart.
    const std::vector<float> a = top.Process(sine);
    const std::vector<float> b = high.Process(sine);
    const std::vector<float> c = below.Process(sine);
    double same = 0.0, apart = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        same = std::max(same, static_cast<double>(std::fabs(a[i] - b[i])));
        apart = std::max(apart, static_cast<double>(std::fabs(a[i] - c[i])));
    }
    EXPECT_LT(same, 1e-6);
    EXPECT_GT(apart, 1e-4);
}

TYPED_TEST(PitchFilterCommon, ModInIsReadOnlyWithPmOrFm)
{
    const std::vector<float> sine = moduletest::Sine(4096, 440.0f, 44100.0f, 0.2f);
    std::vector<float> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = (i % 3 == 0) ? 1e30f : -5.0f;
    std::vector<float> wobble = moduletest::Sine(4096, 30.0f, 44100.0f, 0.05f);
    FilterRig<TypeParam> plain;
    FilterRig<TypeParam> unread;
    FilterRig<TypeParam> tiny;
    FilterRig<TypeParam> bent;
    tiny.Set(kPM, 1e-4f);  // aPM + aFM stays under 1e-6
    bent.Set(kFM, 1.0f);
    const std::vector<float> reference = plain.Process(sine);
    EXPECT_TRUE(filtertest::SameSamples(reference, unread.Process(sine, &garbage)));
    EXPECT_TRUE(filtertest::SameSamples(reference, tiny.Process(sine, &garbage)));
    EXPECT_FALSE(filtertest::SameSamples(reference, bent.Process(sine, &wobble)));
}

// "FM" at 1 with "ModIn" at -1/aFM closes the cutoff: the stages hold and

// the output only decays through the output blocker.

TYPED_TEST(PitchFilterCommon, FullFmAgainstTheCutoffClosesTheFilter)
{
    FilterRig<TypeParam> rig(128);
    rig.Set(kFM, 1.0f);
    rig.Set(kRes, 0.0f);
    std::vector<float> closing(44100, -1.0f / 39.47842f);
    const std::vector<float> out = rig.Process(moduletest::Sine(44100, 440.0f, 44100.0f, 0.5f), &closing);
    EXPECT_LT(filtertest::MaxAbs(out), 1e-4);
}

TYPED_TEST(PitchFilterCommon, ConstantInputDecaysThroughTheDcBlockers)
{
    for (int mode : {3, 9}) {  // "L4" and "H4"
        FilterRig<TypeParam> rig(128);
        rig.Set(kMode, static_cast<float>(mode));
        std::vector<float> dc(44100 * 2, 0.2f);
        const std::vector<float> out = rig.Process(dc);
        EXPECT_LT(filtertest::MaxAbs(out, 44100 * 3 / 2), 1e-4) << mode;
    }
}

TYPED_TEST(PitchFilterCommon, FirstBlockFadesIn)
{
    FilterRig<TypeParam> rig(4096);
    rig.Set(kPitch, 3.0f);
    rig.Set(kRes, 0.0f);
    const std::vector<float> out = rig.Process(moduletest::Sine(4096, 300.0f, 44100.0f, 0.5f));
    EXPECT_LT(moduletest::Rms(out.data(), 256), 0.2 * moduletest::Rms(out.data() + 3840, 256));
}

TYPED_TEST(PitchFilterCommon, RobustAcrossPortsRatesAndBlocks)
{
    filtertest::RobustnessSweep<TypeParam>(8.0);
}

TYPED_TEST(PitchFilterCommon, CatalogueCreatesIt)
{
    const ModuleCatalogueEntry* entry = FindModuleByClassName(TypeParam::TheClass()->Name());
    ASSERT_NE(nullptr, entry);
    VDSPNode* node = NewModuleForType(entry->m_type);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(entry->m_controlIns, node->GetControlInCount());
    node->Release();
}

} // namespace

} // namespace PitchFilterCommonTests_
