// The unit's bus description: one input and one output bus until the
// library's load sets it, then the counts of the layouts' entries before
// their first 0; an absent or empty layout keeps the count.

#include "BusDescriptionScope.h"

#include "AudioUnitAdapter/VST2AUPluginBase.h"

#include <gtest/gtest.h>

namespace BusDescriptionTests_ {

using brontel::autest::BusDescriptionScope;

namespace {

// Read before any test runs: the statics are constant-initialised.
const int32_t kStartInputBuses = CVST2AUPluginBase::s_numInputBuses;
const int32_t kStartOutputBuses = CVST2AUPluginBase::s_numOutputBuses;
const int32_t kStartInputs = CVST2AUPluginBase::s_numInputs;
const int32_t kStartOutputs = CVST2AUPluginBase::s_numOutputs;
const bool kStartWithoutLayouts =
    CVST2AUPluginBase::s_inputConfig == nullptr && CVST2AUPluginBase::s_outputConfig == nullptr;

// Each entry is the channel count of one bus, and the 0 ends the layout.
const int32_t kNineStereo[] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 0};
const int32_t kEmpty[] = {0};
// The entries after the leading 0 must never be counted or read as buses.
const int32_t kZeroFirst[] = {0, 2, 2, 0};
const int32_t kMixed[] = {2, 2, 1, 3, 2, 0};
const int32_t kOneMono[] = {1, 0};

// The layouts given to AU_SetPluginInformation and the bus counts expected afterwards.
struct LayoutCase
{
    const char* name;
    const int32_t* inputs;
    const int32_t* outputs;
    int32_t inputBuses;
    int32_t outputBuses;
};

// Buses are counted by entries, not channels: the mixed layout has five entries before its 0 and
// gives 5 buses, though they add up to 10 channels.
const LayoutCase kCases[] = {
    {"no layouts", nullptr, nullptr, 1, 1},
    {"the product's nine stereo outputs", nullptr, kNineStereo, 1, 9},
    {"empty layouts keep the counts", kEmpty, kEmpty, 1, 1},
    {"a 0 first ends the layout at once", kZeroFirst, kZeroFirst, 1, 1},
    {"every entry before the 0 counts", kOneMono, kMixed, 1, 5},
};

} // namespace

TEST(BusDescription, BeforeTheLibraryLoadsTheUnitHasOneInputAndOneOutputBus)
{
    EXPECT_EQ(1, kStartInputBuses);
    EXPECT_EQ(1, kStartOutputBuses);
    EXPECT_EQ(2, kStartInputs);
    EXPECT_EQ(2, kStartOutputs);
    EXPECT_TRUE(kStartWithoutLayouts);
}

TEST(BusDescription, LayoutsGiveTheBusCounts)
{
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        BusDescriptionScope scope;
        // Back to one bus each way, so that a case whose layout keeps the count has a known count
        // to keep.
        BusDescriptionScope::Untouched();
        AU_SetPluginInformation("Orvandel", "Brontel", 0x4F764272, 3, 18, c.inputs, c.outputs);
        EXPECT_EQ(c.inputBuses, CVST2AUPluginBase::s_numInputBuses);
        EXPECT_EQ(c.outputBuses, CVST2AUPluginBase::s_numOutputBuses);
        // Kept as given.
        EXPECT_EQ(3, CVST2AUPluginBase::s_numInputs);
        // The channel counts are stored without being matched to the layout: 18 stays 18 even
        // beside the mixed layout of 10 channels.
        EXPECT_EQ(18, CVST2AUPluginBase::s_numOutputs);
        // Compares addresses: the layout is kept as a pointer, so the array must outlive its use.
        EXPECT_EQ(c.inputs, CVST2AUPluginBase::s_inputConfig);
        EXPECT_EQ(c.outputs, CVST2AUPluginBase::s_outputConfig);
    }
}

TEST(BusDescription, AnEmptyLayoutKeepsACountSetBefore)
{
    BusDescriptionScope scope;
    BusDescriptionScope::Untouched();
    AU_SetPluginInformation(nullptr, nullptr, 0, 0, 18, kOneMono, kNineStereo);
    // Covers both ways of giving no buses, an empty layout for the inputs and a null one for the
    // outputs. The 9 output buses of the first call must survive.
    AU_SetPluginInformation(nullptr, nullptr, 0, 0, 18, kEmpty, nullptr);
    EXPECT_EQ(1, CVST2AUPluginBase::s_numInputBuses);
    EXPECT_EQ(9, CVST2AUPluginBase::s_numOutputBuses);
}

TEST(BusDescription, LayoutEntriesStopAtTheLayoutsEnd)
{
    BusDescriptionScope scope;
    BusDescriptionScope::Untouched();
    AU_SetPluginInformation(nullptr, nullptr, 0, 0, 18, nullptr, kMixed);
    EXPECT_EQ(2, CVST2AUPluginBase::OutputLayoutEntry(0));
    EXPECT_EQ(1, CVST2AUPluginBase::OutputLayoutEntry(2));
    EXPECT_EQ(3, CVST2AUPluginBase::OutputLayoutEntry(3));
    // Index 5 is the closing 0 itself, and a negative index also answers 0.
    EXPECT_EQ(0, CVST2AUPluginBase::OutputLayoutEntry(5));
    EXPECT_EQ(0, CVST2AUPluginBase::OutputLayoutEntry(-1));
    // A kept count beyond a layout that ends early reads nothing past it.
    AU_SetPluginInformation(nullptr, nullptr, 0, 0, 18, nullptr, kZeroFirst);
    // The layout is empty, so the 5 from the mixed layout stays. Index 1 answers 0 although the
    // array holds a 2 there, because the layout ended at index 0; index 4 would lie outside the
    // four-element array.
    EXPECT_EQ(5, CVST2AUPluginBase::s_numOutputBuses);
    EXPECT_EQ(0, CVST2AUPluginBase::OutputLayoutEntry(1));
    EXPECT_EQ(0, CVST2AUPluginBase::OutputLayoutEntry(4));
}

} // namespace BusDescriptionTests_
