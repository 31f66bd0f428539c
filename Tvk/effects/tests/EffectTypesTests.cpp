// The per-type facts of the effect slots: names, categories, parameter
// counts, the module and port each parameter drives, the fixed module
// settings, default mixes and tail lengths.

#include "EffectTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"

#include "VDSP/VDSPNode.h"
#include "VDSP/VDSPNodeAdaptor.h"
#include "VDSP/VDSPPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace EffectTypesTests_ {

namespace {

using fxtest::ModuleExists;
using fxtest::Stereo;
using fxtest::TestSong;

// One expected row per effect type. The tests cast `type` to the enum, call Effect's static
// lookups with it and compare each answer with the columns here. The same row then serves to
// compare the module catalogue and the adaptor registry with Effect.
struct TypeRow
{
    uint32_t type;
    const char* shortName;
    const char* longName;
    // The number is also the position in the category name list tested further down: Gain has 1,
    // which is "Dynamics", and Tin Can Verb has 5, "Reverbs".
    uint32_t category;
    // How many of the six parameter numbers the effect really uses. Names must exist below this
    // count and be empty from it upwards.
    unsigned parameters;
    // Half wet for the Delay and the Tin Can Verb, fully wet for the rest. Both 0.5 and 1.0 are
    // exact floats, so the test can compare without a tolerance.
    float defaultMix;
    const char* moduleClass;
};

// Rows run from type 0 upwards without gaps, and a new effect type needs a row or the count check
// stops the test. The class name does not identify a type: Para EQ and DJ EQ both sit on
// VEQSSLESeriesS and differ in their ports and fixed settings.
const TypeRow kRows[] = {
    {0, "No FX", "No Effect", 4, 0, 1.0f, ""},
    {1, "Gain", "Gain", 1, 1, 1.0f, "VAmpM"},
    {2, "Width", "Stereo Width", 1, 2, 1.0f, "VStereoMixer"},
    {3, "Para EQ", "Parametric EQ", 2, 6, 1.0f, "VEQSSLESeriesS"},
    {4, "DJ EQ", "DJ EQ", 2, 4, 1.0f, "VEQSSLESeriesS"},
    {5, "Vari-EQ", "Vari-EQ", 2, 4, 1.0f, "VFilterEQ2"},
    {6, "Chan Comp", "Channel Compressor", 1, 5, 1.0f, "VCompressorUrei1176S"},
    {7, "Bus Comp", "Bus Compressor", 1, 6, 1.0f, "VCompressorSSLMixbusS"},
    {8, "Gate", "Noise Gate", 1, 6, 1.0f, "VNoiseGateS"},
    {9, "Env Shape", "Envelope Shaper", 1, 5, 1.0f, "VDSPTransientDesigner"},
    {10, "Delay", "Delay", 4, 6, 0.5f, "VDelayStereo"},
    {11, "Flanger", "Flanger", 4, 6, 1.0f, "VFlangerS"},
    {12, "Chorus", "Chorus", 4, 3, 1.0f, "VChorusS"},
    {13, "Phaser", "Phaser", 4, 6, 1.0f, "VFilterPhaser8"},
    {14, "Distortion", "Distortion", 0, 6, 1.0f, "VAudioShaperS"},
    {15, "Bit Crush", "Bit Crusher", 0, 6, 1.0f, "VBitCrusherS"},
    {16, "Ring Mod", "Ring Mod", 0, 3, 1.0f, "VRingModS"},
    {17, "Freq Shift", "Frequency Shifter", 4, 2, 1.0f, "VFreqShifterS"},
    {18, "Filter", "Filter", 3, 4, 1.0f, "VFiltersSSLChanS"},
    {19, "Mod Filter", "Modulated Filter", 3, 6, 1.0f, "VFilterAutoS"},
    {20, "Comb", "Comb Filter", 3, 4, 1.0f, "VFilterComb"},
    {21, "303", "Three Oh! Three Filter", 3, 4, 1.0f, "VFilterTB303"},
    {22, "Hoover", "Hoover Filter", 3, 4, 1.0f, "VFilterJuno106"},
    {23, "Grandad", "Grandad Filter", 3, 4, 1.0f, "VFilterMoog4"},
    {24, "Fatty", "Little Fatty Filter", 3, 4, 1.0f, "VFilterMS20"},
    {25, "Genius", "Child Genius Filter", 3, 4, 1.0f, "VFilterMoogProdigy"},
    {26, "Japan", "Japan Filter", 3, 4, 1.0f, "VFilterSH101"},
    {27, "Freeze", "Audio Freezer", 4, 6, 1.0f, "VAudioFreeze"},
    {28, "Tin Can", "Tin Can Verb", 5, 5, 0.5f, "VReverbS"},
};

// The ports that differ from the parameter's own number.
struct PortRow
{
    uint32_t type;
    // The position is the parameter number and the entry is the port. All six are given even for
    // effects with fewer parameters: the Channel Compressor has five, so its sixth entry, a second
    // 5, is a mapping result but not a driven port.
    int ports[6];
};
// A type that is missing here is expected to map each parameter to the port of the same number, so
// only deviating types need a row.
const PortRow kPortRows[] = {
    {3, {4, 5, 6, 8, 9, 10}},  {4, {2, 10, 9, 14, 4, 5}}, {6, {0, 1, 2, 5, 6, 5}},   {7, {0, 1, 2, 3, 4, 9}},
    {9, {1, 2, 3, 4, 5, 6}},   {10, {0, 2, 5, 6, 3, 1}},  {14, {0, 1, 2, 3, 6, 5}},  {15, {0, 1, 2, 3, 4, 7}},
    {19, {1, 2, 3, 8, 9, 10}}, {27, {0, 1, 2, 4, 5, 6}},
};

Effect::EEffectType T(uint32_t type)
{
    // The cast makes no range check, which lets the tests pass numbers such as 29 or 0xFFFFFFFF on
    // to the lookups.
    return static_cast<Effect::EEffectType>(type);
}

class EffectTypes : public ::testing::Test
{
protected:
    // GoogleTest calls this before each test, so StartLibraries can run several times in one
    // process and must not fill the registry again.
    void SetUp() override { fxtest::StartLibraries(); }

    // A member of the fixture, so it is built before SetUp starts the libraries and is destroyed
    // after the test body has ended.
    sandbox::HomeSandbox m_sandbox;
};

// Walks the rows and requires three sources to agree on each type: Effect's own lookups, the
// module catalogue and the adaptor's registry. Where the module class is present, an instance is
// made as well, to confirm the port count on which the range checks rest.
TEST_F(EffectTypes, EveryTypeNamesItsModuleAndThePortsItDrives)
{
    ASSERT_EQ(static_cast<int>(sizeof kRows / sizeof kRows[0]), Effect::kNumberOfEffectTypes);
    // One fewer than the 29 rows, because type 0 has no registry entry. That gap is the reason for
    // the `- 1` when the registry is indexed below.
    ASSERT_EQ(28, VDSP::VDSPNodeAdaptor::GetStaticEffectTypeCount()) << "the registry is filled once, in type order";
    for (const TypeRow& row : kRows) {
        SCOPED_TRACE(row.longName);
        const Effect::EEffectType type = T(row.type);
        EXPECT_STREQ(row.shortName, Effect::EffectTypeToString(type, true).Buffer());
        EXPECT_STREQ(row.longName, Effect::EffectTypeToString(type, false).Buffer());
        // The reverse lookup goes by the long name; the short name is not accepted, as a later
        // test shows.
        EXPECT_EQ(type, Effect::GetEffectTypeForType(VString(row.longName)));
        EXPECT_EQ(row.category, Effect::GetCategoryForEffect(type));
        EXPECT_EQ(row.parameters, Effect::GetNumberOfParametersForEffect(type));
        EXPECT_EQ(row.defaultMix, Effect::GetDefaultMix(type));
        EXPECT_STREQ(row.moduleClass, Effect::GetModuleClassNameForEffect(type));

        // Starts from the one-to-one mapping and lets a row of kPortRows replace it. For the
        // Flanger, which has no row, parameter 5 stays at port 5; for the Delay it becomes port 1.
        int expectedPorts[6] = {0, 1, 2, 3, 4, 5};
        for (const PortRow& ports : kPortRows)
            if (ports.type == row.type)
                std::copy(std::begin(ports.ports), std::end(ports.ports), expectedPorts);
        // Runs over all six numbers whatever the effect's own count, because the lookup also
        // answers for parameters that the effect does not use.
        for (unsigned p = 0; p < 6; ++p)
            EXPECT_EQ(static_cast<unsigned>(expectedPorts[p]), Effect::GetEffectParameterIndexFromLayerParameterIndex(type, p))
                << "parameter " << p;
        // Compares two truth values, so a missing name and a surplus name both fail. Gain has one
        // parameter: number 0 must have a name and numbers 1 to 5 must not.
        for (unsigned p = 0; p < 6; ++p)
            EXPECT_EQ(p < row.parameters, !Effect::GetParameterNameForEffect(type, p).IsEmpty()) << "parameter " << p;

        // "No Effect" has no module to look up, and its registry index would be -1.
        if (row.type == 0)
            continue;
        // The module catalogue agrees, and the registry entry of the type is its module.
        const VDSP::ModuleCatalogueEntry* entry = VDSP::FindModuleByType(static_cast<int>(row.type));
        // ASSERT rather than EXPECT, since the lines below read through the pointer.
        ASSERT_NE(nullptr, entry);
        EXPECT_STREQ(row.moduleClass, entry->m_className);
        EXPECT_STREQ(row.longName, entry->m_registryName);
        // Registry entries start at the first real effect: Gain, type 1, is entry 0 and Tin Can
        // Verb, type 28, is entry 27.
        const VDSP::VDSPNodeAdaptor::VNodeAndName* registered =
            VDSP::VDSPNodeAdaptor::GetStaticEffectType(static_cast<int>(row.type) - 1);
        ASSERT_NE(nullptr, registered);
        EXPECT_STREQ(row.longName, registered->m_name.Buffer());
        // Compares class pointers, so both tables must lead to the same class object and not just
        // to equal names.
        EXPECT_EQ(VDSP::ModuleClass(entry), registered->m_class);

        // Every driven and every fixed port exists on the module, no two
        // parameters share a port, and no fixed setting hides a parameter
        // (the Delay's sync port excepted: the user value follows the fixed one).
        std::set<int> driven;
        // Stops at the effect's own count. Going on to six would report clashes for entries that
        // are never driven, such as the Channel Compressor's repeated port 5.
        for (unsigned p = 0; p < row.parameters; ++p) {
            const int port = static_cast<int>(Effect::GetEffectParameterIndexFromLayerParameterIndex(type, p));
            EXPECT_LT(port, entry->m_controlIns) << "parameter " << p;
            // `insert` reports false in `second` when the port is already in the set, which means
            // that two parameters would write to the same input.
            EXPECT_TRUE(driven.insert(port).second) << "parameter " << p << " shares port " << port;
        }
        // Filled in by the call below. A type without fixed settings returns a count of 0, and the
        // loop then never reads the pointer.
        const Effect::FixedSetting* fixed = nullptr;
        const int fixedCount = Effect::GetFixedSettingsForEffect(type, &fixed);
        for (int i = 0; i < fixedCount; ++i) {
            EXPECT_LT(fixed[i].m_port, entry->m_controlIns);
            // Fixed settings use the normalised 0..1 scale of the ports, as user parameters do.
            EXPECT_GE(fixed[i].m_value, 0.0f);
            EXPECT_LE(fixed[i].m_value, 1.0f);
            // The Delay lists port 1 among its fixed settings and also maps its parameter 5 there.
            // For any other type such an overlap would mean that a fixed value and a user value
            // compete for one port.
            if (!(row.type == 10 && fixed[i].m_port == 1)) {
                EXPECT_EQ(0u, driven.count(fixed[i].m_port)) << "fixed port " << fixed[i].m_port;
            }
        }
        // The class pointer may be null, and then only the table checks above apply to this type.
        if (VClass* pClass = VDSP::ModuleClass(entry)) {
            VObjectRef<VDSP::VDSPNode> module(static_cast<VDSP::VDSPNode*>(pClass->NewInstance()), true);
            ASSERT_NE(nullptr, module.Get());
            // The catalogue's count bounds the port checks above, so it has to match what a real
            // instance reports.
            EXPECT_EQ(entry->m_controlIns, module->GetControlInCount());
        }
    }
}

// Pins the whole list of fixed settings per type: number, order, ports and values. The comparison
// goes index by index, so reordering a list in Effect fails here even when its content is the
// same.
TEST_F(EffectTypes, FixedSettingsOfEachType)
{
    struct Row
    {
        uint32_t type;
        // Port number and normalised value, in the order in which Effect returns them.
        std::vector<std::pair<int, float>> settings;
    };
    // Types without a row, such as Gain, Width and Comb, must report no settings. The long
    // fractions have nine significant digits, which is enough to name one particular float, so
    // they can be compared exactly.
    const std::vector<Row> rows = {
        {3, {{3, 0}, {7, 1}, {11, 1}, {15, 0}, {16, 0}, {17, 1}}},
        {4, {{3, 1}, {7, 0}, {11, 1}, {15, 1}, {0, 0}, {12, 0}, {1, 0.3f}, {13, 0.75f}, {8, 0.5f}, {16, 0}, {17, 1}}},
        {6, {{7, 1}, {8, 1}, {3, 0.5f}}},
        {7, {{5, 1}, {6, 1}, {7, 0}, {8, 0}}},
        {8, {{6, 0}, {7, 0}, {8, 0}, {9, 1}}},
        {9, {{0, 1}}},
        {10, {{1, 1}, {7, 1}, {4, 0}}},
        {11, {{6, 0}, {7, 1}}},
        {12, {{3, 1}}},
        {13, {{6, 1}, {7, 0}, {8, 0}}},
        {14, {{7, 1}, {4, 1}}},
        {15, {{8, 1}, {5, 1}, {6, 0}}},
        {16, {{3, 1}}},
        {17, {{2, 1}}},
        {18, {{4, 1}}},
        {19, {{5, 1}, {6, 1}, {7, 0}, {11, 0}}},
        {21, {{4, 0.332620025f}, {6, 0}, {5, 0}}},
        {22, {{4, 0.332620025f}, {6, 0}, {5, 0}}},
        {23, {{4, 0.601038814f}, {5, 0}, {6, 0}}},
        {24, {{4, 0.332620025f}, {6, 0}, {5, 0}}},
        {25, {{4, 0.332620025f}, {6, 0}, {5, 0}}},
        {26, {{5, 1}, {4, 0}}},
        {27, {{3, 1}, {8, 0}, {7, 0}, {9, 1}}},
        {28, {{6, 1}, {5, 0}}},
    };
    // Goes two past the last type, 28, so that 29 and 30 are checked to have no settings too.
    for (uint32_t type = 0; type <= 30; ++type) {
        SCOPED_TRACE(type);
        // Created anew for each type, so a type without a row expects an empty list and not that
        // of the type before it.
        std::vector<std::pair<int, float>> expected;
        for (const Row& row : rows)
            if (row.type == type)
                expected = row.settings;
        const Effect::FixedSetting* fixed = nullptr;
        const int count = Effect::GetFixedSettingsForEffect(T(type), &fixed);
        // Must stop the test on a mismatch, because the loop below indexes `expected` up to
        // `count`. A negative count becomes a huge size in the cast and fails here as well.
        ASSERT_EQ(expected.size(), static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(expected[i].first, fixed[i].m_port) << "setting " << i;
            EXPECT_EQ(expected[i].second, fixed[i].m_value) << "setting " << i;
        }
    }
}

// The lookups accept numbers for which there is no effect and have to answer with a neutral value:
// empty text, the FX category, no parameters, full mix and an unchanged parameter number.
TEST_F(EffectTypes, ValuesOutsideTheTableAnswerEmptyOrNeutral)
{
    // 29 is the first number past the table. 0xFFFFFFFF would be -1 as a signed int and would slip
    // through a check that tests only the upper end.
    for (uint32_t type : {29u, 100u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(Effect::EffectTypeToString(T(type), true).IsEmpty());
        EXPECT_TRUE(Effect::EffectTypeToString(T(type), false).IsEmpty());
        EXPECT_EQ(Effect::e_categoryFX, Effect::GetCategoryForEffect(T(type)));
        EXPECT_EQ(0u, Effect::GetNumberOfParametersForEffect(T(type)));
        EXPECT_EQ(1.0f, Effect::GetDefaultMix(T(type)));
        EXPECT_EQ(4u, Effect::GetEffectParameterIndexFromLayerParameterIndex(T(type), 4));
        EXPECT_TRUE(Effect::GetParameterNameForEffect(T(type), 0).IsEmpty());
    }
    // The Delay uses all six parameters, so 6 is the first number past them.
    EXPECT_TRUE(Effect::GetParameterNameForEffect(Effect::e_delay, 6).IsEmpty());
    // The Envelope Shaper's ports run from 1 to 6, so parameter 5 gives port 6 and not 5. The
    // mapping does not look at the parameter count.
    EXPECT_EQ(6u, Effect::GetEffectParameterIndexFromLayerParameterIndex(Effect::e_envelopeShaper, 5))
        << "mapped although the shaper has five parameters";

    // Near misses: wrong case, the short name, a trailing space. Matching is exact, and a miss
    // gives e_noEffect, so a caller cannot tell an unknown name from "No Effect" by the result
    // alone.
    const char* const notLongNames[] = {"tin can verb", "Tin Can", "", "Tin Can Verb ", "No such effect"};
    for (const char* text : notLongNames)
        EXPECT_EQ(Effect::e_noEffect, Effect::GetEffectTypeForType(VString(text))) << "'" << text << "'";

    const char* const categories[] = {"Distortion", "Dynamics", "EQ", "Filters", "FX", "Reverbs"};
    for (uint32_t c = 0; c < 6; ++c)
        EXPECT_STREQ(categories[c], Effect::EffectCategoryToString(static_cast<Effect::EEffectCategory>(c)).Buffer());
    EXPECT_TRUE(Effect::EffectCategoryToString(static_cast<Effect::EEffectCategory>(6)).IsEmpty());
}

// Choosing a type applies its default mix and writes its fixed settings to the module.
TEST_F(EffectTypes, ChoosingATypeSetsItsMixAndFixedSettings)
{
    TestSong song;
    // Bounded by the constant and not by kRows, so a newly added type is covered here without an
    // edit.
    for (uint32_t type = 1; type <= Effect::kLastEffectType; ++type) {
        SCOPED_TRACE(Effect::EffectTypeToString(T(type), false).Buffer());
        // A new slot for each type keeps port values of the previous effect from making a missing
        // write look right.
        VObjectRef<Effect> slot(Effect::New(), true);
        slot->SetEffectType(T(type), song.Info(), false);
        EXPECT_EQ(T(type), slot->GetEffectType());
        EXPECT_EQ(Effect::GetDefaultMix(T(type)), slot->GetMix(ModulationSources::e_actual));
        // A type whose module is not available still takes its number and default mix; it just has
        // no node behind the adaptor.
        if (!ModuleExists(type)) {
            EXPECT_EQ(nullptr, slot->GetNodeAdaptor().GetNode());
            continue;
        }
        ASSERT_NE(nullptr, slot->GetNodeAdaptor().GetNode());
        EXPECT_EQ(static_cast<int>(type) - 1, slot->GetNodeAdaptor().GetEffectIndex());
        const Effect::FixedSetting* fixed = nullptr;
        const int count = Effect::GetFixedSettingsForEffect(T(type), &fixed);
        for (int i = 0; i < count; ++i) {
            // The Delay's sync port receives the user value after the fixed one.
            if (type == Effect::e_delay && fixed[i].m_port == 1)
                continue;
            // Ports with steps snap a value to a step: compare with what a
            // fresh module's port makes of the same value.
            VObjectRef<VDSP::VDSPNode> fresh(VDSP::NewModuleForType(static_cast<int>(type)), true);
            VDSP::VDSPPortControlIn* port = fresh->GetControlIn(fixed[i].m_port);
            ASSERT_NE(nullptr, port);
            port->SetValue01(fixed[i].m_value);
            // Both sides went through a port of the same kind, so any snapping to steps is the
            // same on each and only float rounding is left to tolerate.
            EXPECT_NEAR(port->GetValue01(), slot->GetNodeAdaptor().GetParameter(fixed[i].m_port), 1e-6f)
                << "port " << fixed[i].m_port;
        }
    }
}

// Checks the tail lengths, in samples, that a slot or a chain reports. Slot builds the effect, Set
// changes a parameter, and the tests then ask GetLengthOfTail; the last delay test also renders
// audio and compares the report with what is heard.
class EffectTails : public brontel::test::AudioThreadTest
{
protected:
    void SetUp() override { fxtest::StartLibraries(); }

    // Replaces the fixture's single slot. The returned pointer is borrowed from m_slot and must
    // not be used after the next call, which drops the old effect.
    Effect* Slot(Effect::EEffectType type)
    {
        m_slot.Exchange(nullptr);
        Effect* slot = Effect::New();
        m_slot.Exchange(slot);
        // m_slot holds its own reference after Exchange, so the one that came from New is given
        // back here.
        slot->Release();
        slot->SetEffectType(type, m_song.Info(), false);
        // An inactive slot reports a tail of 0, so the length checks depend on this call.
        slot->SetActive(true);
        return slot;
    }
    // Changes the slot's stored value and then passes it on towards the module, so that both
    // agree. Note the argument order: the Effect methods take the value first and this helper
    // takes the parameter number first. Swapped arguments would still compile.
    void Set(Effect* slot, unsigned parameter, float value)
    {
        slot->SetParameter(value, parameter, ModulationSources::e_actual);
        slot->PushParameterValue(value, parameter);
    }

    sandbox::HomeSandbox m_sandbox;
    TestSong m_song;
    // Declared after m_song, so it is destroyed first and the slot never outlives the song whose
    // info it was given.
    VObjectRef<Effect> m_slot;
};

TEST_F(EffectTails, TailLengthOfEachKind)
{
    Effect* tinCan = Slot(Effect::e_tinCanVerb);
    Set(tinCan, 0, 0.5f);
    // The law is 249 ms plus 49751 ms times the value: at 0.5 that is 25124.5 ms, about 1.1
    // million samples at 44.1 kHz. The expectation uses float arithmetic and cuts to a whole
    // number so that it can be compared exactly.
    EXPECT_EQ(static_cast<uint32_t>(44100.0f * 0.001f * (49751.0f * 0.5f + 249.0f)), tinCan->GetLengthOfTail());
    Set(tinCan, 0, 0.0f);
    EXPECT_NEAR(0.249 * 44100.0, tinCan->GetLengthOfTail(), 2.0);
    Set(tinCan, 0, 1.0f);
    // The top of the same law is 50000 ms, or 2,205,000 samples. The wider tolerance leaves room
    // for float rounding at that size.
    EXPECT_NEAR(50.0 * 44100.0, tinCan->GetLengthOfTail(), 50.0);

    Effect* chorus = Slot(Effect::e_chorus);
    // 661 samples are just under 15 ms at 44.1 kHz.
    EXPECT_EQ(661u, chorus->GetLengthOfTail());
    chorus->SetActive(false);
    EXPECT_EQ(0u, chorus->GetLengthOfTail()) << "an inactive slot has no tail";

    // 441 samples are exactly 10 ms at 44.1 kHz.
    EXPECT_EQ(441u, Slot(Effect::e_flanger)->GetLengthOfTail());

    Effect* freeze = Slot(Effect::e_audioFreezer);
    Set(freeze, 0, 0.25f);
    // 22050 samples are half a second at 44.1 kHz.
    EXPECT_EQ(22050u, freeze->GetLengthOfTail());

    for (uint32_t type : {1u, 3u, 6u, 8u, 14u, 21u}) {
        EXPECT_EQ(0u, Slot(T(type))->GetLengthOfTail()) << type;
    }
    // Made without the helper, because it must be active yet have neither a type nor a song. It is
    // therefore also released by hand.
    Effect* noSong = Effect::New();
    noSong->SetActive(true);
    EXPECT_EQ(0u, noSong->GetLengthOfTail());
    noSong->Release();
}

TEST_F(EffectTails, DelayTailFollowsFeedbackAndIsHeldBelowTheLimit)
{
    if (!ModuleExists(Effect::e_delay))
        GTEST_SKIP() << "no delay module";
    Effect* delay = Slot(Effect::e_delay);
    Set(delay, 0, 0.5f); // time: -4 + 7 x 0.5 in the port's unit
    Set(delay, 5, 0.0f); // sync off: seconds
    // Without feedback one echo sounds: the tail is the delay, 2^(t - 1) s.
    Set(delay, 1, 0.0f);
    // The time value is -4 + 3.5 = -0.5, so the delay lasts 2 to the power -1.5, about 0.354 s or
    // 15592 samples.
    const double one = 44100.0 * std::pow(2.0, -1.5);
    EXPECT_NEAR(one, delay->GetLengthOfTail(), one * 0.005);
    // More feedback, more echoes before they fall away.
    uint32_t previous = delay->GetLengthOfTail();
    // Each tail is compared with the one before, and the first with the tail without feedback.
    // 0.79 stays just below 0.8, from where the limit applies.
    for (float feedback : {0.2f, 0.4f, 0.6f, 0.79f}) {
        Set(delay, 1, feedback);
        const uint32_t tail = delay->GetLengthOfTail();
        EXPECT_GT(tail, previous) << feedback;
        previous = tail;
    }

    // At unity feedback and above the echoes never die: the longest tail,
    // small enough that three of them fit the voice's counter.
    for (float feedback : {0.7999f, 0.8f, 0.80001f, 0.9f, 1.0f}) {
        Set(delay, 1, feedback);
        const uint32_t tail = delay->GetLengthOfTail();
        EXPECT_LE(tail, Effect::kMaxLengthOfTail) << feedback;
        // 0.7999 only has to stay within the limit; from 0.8 on the result must be the limit
        // itself.
        if (feedback >= 0.8f) {
            EXPECT_EQ(Effect::kMaxLengthOfTail, tail) << feedback;
        }
    }
    EXPECT_LE(3ull * Effect::kMaxLengthOfTail, static_cast<unsigned long long>(INT32_MAX));

    // Synced to the tempo: half the tempo, twice the tail.
    Set(delay, 1, 0.4f);
    Set(delay, 5, 1.0f);
    // The song still runs at its starting tempo here; the next check halves it without touching
    // the slot, so the tail must be worked out from the current tempo on each call.
    const uint32_t synced = delay->GetLengthOfTail();
    EXPECT_GT(synced, 0u);
    m_song.SetBpm(60.0f);
    // Doubling a length already cut to whole samples can differ slightly from the length computed
    // at 60 BPM, hence the tolerance.
    EXPECT_NEAR(2.0 * synced, delay->GetLengthOfTail(), 2.0);
    m_song.SetBpm(120.0f);
}

// Renders a 2 ms tone burst through a switched-on slot, block by block,
// after `settle` samples of silence, and returns how long, in samples from
// the burst, the output stays above -60 dB of its peak.
double MeasuredDecay(Effect& slot, VDSP::SongInfo* song, double settle, double longest)
{
    // Audio is handled in whole blocks of this size, so the returned decay is a multiple of it.
    const unsigned block = static_cast<unsigned>(song->m_oversampledBlockLength);
    const double rate = song->m_sampleRate;
    Stereo silence(block), in(block), out(block);
    for (double done = 0.0; done < settle; done += block)
        slot.Process(silence.In(), out.Out(), block, false, song);
    // 88 samples at 44.1 kHz, which holds two cycles of the 1 kHz tone.
    const size_t burst = static_cast<size_t>(0.002 * rate);
    std::vector<double> blockPeaks;
    for (size_t start = 0; static_cast<double>(start) < longest; start += block) {
        for (unsigned k = 0; k < block; ++k) {
            const size_t i = start + k;
            // A raised cosine that is 0 at the start, 1 in the middle and 0 at the end, so the
            // burst begins and stops without a click. It is computed for later samples too, but
            // the choice below ignores it there.
            const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(burst));
            const float x =
                i < burst ? static_cast<float>(0.25 * hann * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / rate))
                          : 0.0f;
            in.Left()[k] = in.Right()[k] = x;
        }
        slot.Process(in.In(), out.Out(), block, false, song);
        double peak = 0.0;
        // Takes the louder channel, so an echo on one side alone still counts.
        for (unsigned k = 0; k < block; ++k)
            peak = std::max(peak, static_cast<double>(std::max(std::fabs(out.Left()[k]), std::fabs(out.Right()[k]))));
        blockPeaks.push_back(peak);
    }
    // Needs at least one rendered block, so `longest` has to be above zero.
    const double peak = *std::max_element(blockPeaks.begin(), blockPeaks.end());
    // Stays 0 when the output is silent: no block is then louder than 0, and the result is one
    // block. The factor 1e-3 below is -60 dB in amplitude.
    size_t last = 0;
    for (size_t b = 0; b < blockPeaks.size(); ++b)
        if (blockPeaks[b] > peak * 1e-3)
            last = b;
    // Counts up to the end of the last loud block.
    return static_cast<double>((last + 1) * block);
}

TEST_F(EffectTails, DelayTailIsTheTimeItsEchoesTakeToFallSixtyDecibels)
{
    if (!ModuleExists(Effect::e_delay))
        GTEST_SKIP() << "no delay module";
    // Time in the port's unit: log2 of beats ("BPM") or 1 + log2 of seconds.
    struct Case
    {
        const char* what;
        float sync;
        // With sync on, 3 means 8 beats, which is 4 s at 120 BPM. With sync off, 3 means 2
        // squared, also 4 s.
        float time;
        float bpm;
        float feedback;
    };
    const Case cases[] = {
        {"2 note at 120 BPM", 1.0f, 3.0f, 120.0f, 0.5f},
        {"1/64 note at 120 BPM", 1.0f, -4.0f, 120.0f, 0.5f},
        {"1 beat at 90 BPM", 1.0f, 0.0f, 90.0f, 0.75f},
        {"dotted 1/8 at 140 BPM", 1.0f, -4.0f / 3.0f, 140.0f, 0.3f},
        {"0.25 s, no feedback", 0.0f, -1.0f, 120.0f, 0.0f},
        {"1 s", 0.0f, 1.0f, 120.0f, 0.6f},
        {"4 s", 0.0f, 3.0f, 100.0f, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_song.SetBpm(c.bpm);
        Effect* delay = Slot(Effect::e_delay);
        Set(delay, 5, c.sync);
        // Fetched again for each case, because Slot has just replaced the effect and with it the
        // port.
        const VDSP::VDSPPortControlIn* time = delay->GetNodeAdaptor().GetParameterPort(0);
        // Inverts the port's linear scale. With a range of -4 to 3, a time of 1 becomes 5/7, about
        // 0.714.
        Set(delay, 0, (c.time - time->GetMin()) / (time->GetMax() - time->GetMin()));
        // If the port had landed on another time, the measurement below would say nothing about
        // the case named in the trace.
        ASSERT_NEAR(c.time, time->GetValue(), 1e-5f);
        Set(delay, 1, c.feedback);
        Set(delay, 2, 0.0f); // the loop filters wide open
        Set(delay, 3, 1.0f);
        Set(delay, 4, 0.5f); // no swing
        // No chain runs here, so the active state and the mix are handed over directly before
        // Process is called.
        delay->PushActiveStatus(true);
        delay->SetTargetMix(delay->GetMix(ModulationSources::e_actual));
        const double tail = delay->GetLengthOfTail();
        // Rendered well past the echo that falls below -60 dB (about 10 %
        // of rounding in the times, a gain of 0.99 times the feedback).
        const double echo = 1.1 * 44100.0 * (c.sync > 0.5f ? std::exp2(c.time) * 60.0 / c.bpm : std::exp2(c.time - 1.0));
        // Number of echoes until the level has dropped by a factor of 1000. For a feedback of 0.5
        // that is 1 + 6.91 / 0.70, about 10.8. Without feedback a single echo is enough.
        const double echoes = c.feedback > 0.0f ? 1.0 + std::log(1e-3) / std::log(0.99 * c.feedback) : 1.0;
        // The burst comes once the delay has glided from its reset to its time.
        const double measured = MeasuredDecay(*delay, m_song.Info(), echo, 1.5 * echo * echoes + 44100.0);
        // The tolerance is relative to the measured time, so short and long delays are held to the
        // same proportion.
        EXPECT_NEAR(measured, tail, 0.2 * measured) << measured / 44100.0 << " s measured, " << tail / 44100.0
                                                    << " s reported";
    }
    m_song.SetBpm(120.0f);
}

// The chain's tail must be the sum of its three slots and must still fit a signed 32-bit counter
// when each slot is at its limit.
TEST_F(EffectTails, ChainSumsItsSlotsWithoutOverflow)
{
    EffectChain chain;
    chain.UpdateSongInfo(m_song.Info());
    for (unsigned i = 0; i < 3; ++i) {
        Effect* slot = chain.GetEffect(i);
        slot->SetEffectType(Effect::e_tinCanVerb, m_song.Info(), false);
        slot->SetActive(true);
        slot->SetParameter(1.0f, 0, ModulationSources::e_actual);
    }
    // Raised after the slots were set up, to make the numbers large: 50 s at 192 kHz are 9.6
    // million samples per slot.
    m_song.SetRate(192000.0f);
    // Held in 64 bits so that three times the value cannot wrap and hide a sum that did.
    const uint64_t one = chain.GetEffect(0)->GetLengthOfTail();
    EXPECT_EQ(3 * one, chain.GetLengthOfTail());

    if (ModuleExists(Effect::e_delay)) {
        for (unsigned i = 0; i < 3; ++i) {
            Effect* slot = chain.GetEffect(i);
            slot->SetEffectType(Effect::e_delay, m_song.Info(), false);
            // A feedback of 0.9 is above 0.8, where the delay reports the longest permitted tail.
            slot->SetParameter(0.9f, 1, ModulationSources::e_actual);
            slot->PushParameterValue(0.9f, 1);
        }
        uint32_t sum = 0;
        // The sum is declared outside so that the macro watches nothing but the call, which must
        // not use the heap.
        EXPECT_NO_ALLOCATION(sum = chain.GetLengthOfTail());
        // The unsigned product does not wrap, because the delay test holds three times the limit
        // at or below INT32_MAX.
        EXPECT_EQ(3u * Effect::kMaxLengthOfTail, sum);
        EXPECT_LE(sum, static_cast<uint32_t>(INT32_MAX));
        EXPECT_GT(static_cast<int32_t>(sum), 0) << "fits a signed counter";
    }
}

} // namespace

} // namespace EffectTypesTests_
