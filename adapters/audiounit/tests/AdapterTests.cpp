// The adapter with a recording plug-in: made on the first request that
// needs it, its parameter and bus names, the channel arrays, the rate and
// block size it starts with, reset, latency and tail; a plug-in that cannot
// be made or does not fit the channel table leaves a unit without one; and
// the unit lets its plug-in go before its scopes.

#include "FakeUnitFixture.h"

#include "FakeAUHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace AdapterTests_ {

using brontel::autest::FakeInstrument;
using brontel::autest::FakeSettings;
using brontel::autest::ProbedMusicDevice;
using brontel::autest::Text;
using brontel::autest::UnitUnderTest;
using Unit = UnitUnderTest<ProbedMusicDevice>;

namespace {

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class Adapter : public brontel::autest::FakeUnitTest
{
};

// One request that has to bring the plug-in into being. The test runs it twice on the same unit,
// so it must be repeatable.
struct NeedCase
{
    const char* name;
    std::function<void(Unit&)> request;
};

} // namespace

TEST_F(Adapter, ThePluginIsMadeOnTheFirstRequestThatNeedsItAndNotBefore)
{
    const NeedCase cases[] = {
        {"initialisation", [](Unit& u) { EXPECT_EQ(noErr, AudioUnitInitialize(u.Instance())); }},
        {"latency", [](Unit& u) { u->GetLatency(); }},
        {"channel configuration", [](Unit& u) { u->SupportedNumChannels(nullptr); }},
        {"stream format",
         [](Unit& u) {
             const AudioStreamBasicDescription format = FakeAUHost::CanonicalFormat(48000.0, 2);
             EXPECT_EQ(noErr, AudioUnitSetProperty(u.Instance(), kAudioUnitProperty_StreamFormat,
                                                   kAudioUnitScope_Output, 0, &format, sizeof(format)));
         }},
        {"frames per slice",
         [](Unit& u) {
             const UInt32 frames = 512;
             EXPECT_EQ(noErr, AudioUnitSetProperty(u.Instance(), kAudioUnitProperty_MaximumFramesPerSlice,
                                                   kAudioUnitScope_Global, 0, &frames, sizeof(frames)));
         }},
        {"connection",
         [](Unit& u) {
             // There is no source unit here and the result is not looked at: what counts is that
             // asking for a connection loads the plug-in.
             AudioUnitConnection connection = {nullptr, 0, 0};
             u->SetConnection(connection);
         }},
    };
    for (const NeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettings settings;
        settings.outputs = 18;
        // Installing also empties the list of made plug-ins, so the count of 1 below belongs to
        // this case alone. The list owns the plug-ins, so the unit of the previous case must be
        // gone by now, which its scope inside the loop ensures.
        FakeInstrument::Install(settings);
        Unit unit;
        ASSERT_EQ(noErr, unit.OpenResult());
        // Neither the version nor a reset needs it.
        EXPECT_EQ(0x15000, GetComponentVersion(unit.Instance()));
        EXPECT_EQ(noErr, unit->Reset(kAudioUnitScope_Global, 0));
        EXPECT_EQ(nullptr, unit->GetWrapper());
        EXPECT_TRUE(FakeInstrument::Made().empty());
        c.request(unit);
        ASSERT_EQ(1u, FakeInstrument::Made().size());
        ASSERT_NE(nullptr, unit->GetWrapper());
        // Compares addresses: the wrapper has to hold the effect inside the recorded plug-in.
        EXPECT_EQ(&Plugin().effect, unit->GetWrapper()->Plugin());
        // Only once.
        c.request(unit);
        EXPECT_EQ(1u, FakeInstrument::Made().size());
    }
}

TEST_F(Adapter, ParameterNamesComeFromTheLabelElseTheName)
{
    Unit unit;
    unit->LoadPluginIfNeeded();
    ASSERT_EQ(4, unit->m_parameterNameCount);
    // The fake answers the parameter properties for even indexes only. Parameters 0 and 2
    // therefore show their labels, while 1 and 3 fall back to the plain names "N1" and "N3".
    const char* const expected[] = {"Label 0", "N1", "Label 2", "N3"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], Text(unit->m_parameterNames[i])) << i;
    // The list ends with an empty entry.
    EXPECT_EQ(nullptr, unit->m_parameterNames[4]);
}

TEST_F(Adapter, BusNamesJoinTheLabelsOfEachBussOutputs)
{
    struct BusCase
    {
        const char* name;
        // Channels per bus, ended by a 0.
        const int32_t* layout;
        int outputs;
        // Pins from this index on answer no label.
        int labelledPins;
        std::vector<std::string> names;
    };
    // Pins are handed out in order: 2, 2 and 1 take pins 0 to 4. The three-channel entry is named
    // "(none)" and uses up no pins, so the last stereo bus starts at pin 5. That gives 2 + 2 + 1 +
    // 2 = 7 outputs.
    static const int32_t kMixed[] = {2, 2, 1, 3, 2, 0};
    // With only pin 0 labelled, the stereo bus joins "L0" with an empty label, and the mono bus on
    // pin 2 has an empty name.
    static const int32_t kStereoMono[] = {2, 1, 0};
    const BusCase cases[] = {
        {"the product's nine stereo buses",
         brontel::autest::kProductLayout,
         18,
         1000,
         {"L0 + L1", "L2 + L3", "L4 + L5", "L6 + L7", "L8 + L9", "L10 + L11", "L12 + L13", "L14 + L15",
          "L16 + L17"}},
        {"stereo, mono, none for three channels", kMixed, 7, 1000, {"L0 + L1", "L2 + L3", "L4", "(none)", "L5 + L6"}},
        {"pins without labels", kStereoMono, 3, 1, {"L0 + ", ""}},
    };
    for (const BusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The layout is process-wide state, so each case sets its own before its unit exists.
        AU_SetPluginInformation(nullptr, nullptr, 0, 0, c.outputs, nullptr, c.layout);
        FakeSettings settings;
        settings.outputs = c.outputs;
        settings.labelledPins = c.labelledPins;
        FakeInstrument::Install(settings);
        Unit unit;
        unit->LoadPluginIfNeeded();
        ASSERT_EQ(static_cast<int32_t>(c.names.size()), unit->m_busNameCount);
        for (size_t b = 0; b < c.names.size(); ++b)
            EXPECT_EQ(c.names[b], Text(unit->m_busNames[b])) << b;
    }
}

TEST_F(Adapter, ChannelArraysHoldAtLeastTwoInputsAndEveryOutput)
{
    struct ArrayCase
    {
        int inputs;
        int outputs;
        int inputEntries;
        int outputEntries;
    };
    // Inputs are raised to at least two: 0 and 1 both give 2, while 3 stays 3. Outputs have no
    // such floor, so 0 outputs give 0 entries.
    const ArrayCase cases[] = {{0, 18, 2, 18}, {3, 2, 3, 2}, {1, 0, 2, 0}};
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputs << " in, " << c.outputs << " out");
        FakeSettings settings;
        settings.inputs = c.inputs;
        settings.outputs = c.outputs;
        FakeInstrument::Install(settings);
        Unit unit;
        unit->LoadPluginIfNeeded();
        EXPECT_EQ(c.inputEntries, unit->m_inputChannelCount);
        EXPECT_EQ(c.outputEntries, unit->m_outputChannelCount);
        // The output array is null exactly when the plug-in has no outputs.
        EXPECT_EQ(c.outputs == 0, unit->m_outputChannels == nullptr);
        // Every channel starts on the scratch buffer.
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(unit->m_scratchBuffer, unit->m_inputChannels[k]);
        for (int k = 0; k < c.outputEntries; ++k)
            EXPECT_EQ(unit->m_scratchBuffer, unit->m_outputChannels[k]);
    }
}

TEST_F(Adapter, InitializeGivesThePluginItsRateAndBlockSizeAndStartsIt)
{
    struct StartCase
    {
        double rate;
        UInt32 maxFrames;
        float pluginRate;
        VstIntPtr pluginBlock;
    };
    // The rates 1.0 and 0.5 are replaced by 44100, and a maximum of 0 by a block of 1024. In the
    // last case 48000 and 256 reach the plug-in unchanged.
    const StartCase cases[] = {{1.0, 0, 44100.0f, 1024}, {0.5, 512, 44100.0f, 512}, {48000.0, 256, 48000.0f, 256}};
    for (const StartCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.maxFrames << " frames");
        FakeSettings settings;
        settings.outputs = 18;
        FakeInstrument::Install(settings);
        Unit unit;
        // An uninitialised unit keeps a maximum of 0 until it is initialised.
        ASSERT_EQ(noErr, AudioUnitInitialize(unit.Instance()));
        ASSERT_EQ(noErr, AudioUnitUninitialize(unit.Instance()));
        unit->m_sampleRate = c.rate;
        // The qualified call goes straight to the base class and past any override, so the raw
        // maximum is stored, 0 included.
        unit->AUBase::SetMaxFramesPerSlice(c.maxFrames);
        ASSERT_EQ(c.maxFrames, unit->GetMaxFramesPerSlice());
        // Marks the end of the first start, so that the opcodes below are those of the second one
        // only.
        const size_t before = Plugin().calls.size();
        EXPECT_EQ(noErr, unit->Initialize());
        const std::vector<VstInt32> opcodes = Plugin().OpcodesFrom(before);
        ASSERT_FALSE(opcodes.empty());
        // Switching on, with value 1, has to be the last call: the plug-in must know its rate and
        // block size before it starts.
        EXPECT_EQ(effMainsChanged, opcodes.back());
        EXPECT_EQ(1, Plugin().calls.back().value);
        ASSERT_NE(nullptr, Plugin().Last(effSetSampleRate));
        EXPECT_EQ(c.pluginRate, Plugin().Last(effSetSampleRate)->opt);
        ASSERT_NE(nullptr, Plugin().Last(effSetBlockSize));
        EXPECT_EQ(c.pluginBlock, Plugin().Last(effSetBlockSize)->value);
        EXPECT_TRUE(unit->GetWrapper()->IsStreaming());
    }
}

TEST_F(Adapter, ResetStopsAndRestartsThePlugin)
{
    Unit unit;
    ASSERT_EQ(noErr, AudioUnitInitialize(unit.Instance()));
    const size_t before = Plugin().calls.size();
    EXPECT_EQ(noErr, AudioUnitReset(unit.Instance(), kAudioUnitScope_Global, 0));
    // Exactly two calls, off and then on: a reset does not send the rate or the block size again.
    ASSERT_EQ((std::vector<VstInt32>{effMainsChanged, effMainsChanged}), Plugin().OpcodesFrom(before));
    EXPECT_EQ(0, Plugin().calls[before].value);
    EXPECT_EQ(1, Plugin().calls[before + 1].value);
}

TEST_F(Adapter, LatencyIsThePluginsDelayInSecondsAndThereIsNoTail)
{
    FakeSettings settings;
    settings.outputs = 18;
    settings.initialDelay = 512;
    FakeInstrument::Install(settings);
    Unit unit;
    // The unit was never initialised; asking for the latency makes the plug-in. 512 samples at
    // 44100 Hz last about 0.01161 seconds.
    EXPECT_NEAR(0.011610, unit->GetLatency(), 5e-7);
    Float64 latency = 0.0;
    UInt32 size = sizeof(latency);
    EXPECT_EQ(noErr, AudioUnitGetProperty(unit.Instance(), kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                          &latency, &size));
    EXPECT_NEAR(512.0 / 44100.0, latency, 1e-12);
    // The delay is kept in samples and divided by the current rate at each request, so the same
    // 512 samples now last about 0.01067 seconds.
    unit->m_sampleRate = 48000.0;
    EXPECT_NEAR(512.0 / 48000.0, unit->GetLatency(), 1e-12);
    // A rate the plug-in does not run at counts as 44100.
    unit->m_sampleRate = 0.0;
    EXPECT_NEAR(512.0 / 44100.0, unit->GetLatency(), 1e-12);
    EXPECT_EQ(0.0, unit->GetTailTime());
    EXPECT_FALSE(unit->SupportsTail());
}

TEST_F(Adapter, WithoutAPluginTheUnitHasTwoInputsTwoOutputsAndNoParameters)
{
    struct NoPluginCase
    {
        const char* name;
        FakeSettings settings;
        // True where the entry made a plug-in that the adapter then closed. False where nothing
        // was made, so there is no recording to look at.
        bool madeAndLetGo;
    };
    FakeSettings none;
    none.none = true;
    FakeSettings tooWide;
    // 200 inputs and 57 outputs come to 257 channels.
    tooWide.inputs = 200;
    tooWide.outputs = 57;
    FakeSettings negative;
    negative.outputs = -1;
    const NoPluginCase cases[] = {
        {"the entry gives none", none, false},
        {"outputs and inputs beyond the channel table", tooWide, true},
        {"a negative output count", negative, true},
    };
    for (const NoPluginCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeInstrument::Install(c.settings);
        Unit unit;
        // Initialisation succeeds all the same: the wrapper exists but holds no plug-in, and the
        // unit falls back to two channels each way.
        EXPECT_EQ(noErr, AudioUnitInitialize(unit.Instance()));
        ASSERT_NE(nullptr, unit->GetWrapper());
        EXPECT_EQ(nullptr, unit->GetWrapper()->Plugin());
        EXPECT_EQ(2, unit->GetWrapper()->GetNumInputs());
        EXPECT_EQ(2, unit->GetWrapper()->GetNumOutputs());
        EXPECT_EQ(0, unit->m_parameterNameCount);
        EXPECT_EQ(2, unit->m_inputChannelCount);
        EXPECT_EQ(2, unit->m_outputChannelCount);
        if (c.madeAndLetGo) {
            ASSERT_EQ(1u, FakeInstrument::Made().size());
            // A refused plug-in must still be sent effClose, not merely be dropped.
            EXPECT_TRUE(Plugin().closed);
        }
        // A block renders without the plug-in.
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp stamp = {};
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        EXPECT_EQ(noErr, unit->Render(flags, stamp, 64));
    }
}

TEST_F(Adapter, TheUnitLetsItsPluginGoBeforeItsScopes)
{
    Unit unit;
    unit->LoadPluginIfNeeded();
    ProbedMusicDevice* probed = &unit.Unit();
    UInt32 busesAtClose = 0;
    // Neither starting value can match what is expected below, so the test also fails if the close
    // callback never runs.
    long objectsAtClose = -1;
    // Runs inside effClose, in the middle of the unit's destruction. It reads the output scope
    // through the pointer taken above, so the scope must still have its elements at that moment.
    Plugin().onClose = [&] {
        busesAtClose = probed->Outputs().GetNumberOfElements();
        objectsAtClose = AudioUnitStandIn::LiveCFObjectCount();
    };
    unit.Close();
    // The recording belongs to the list of made plug-ins, not to the unit, so it can still be read
    // after the unit is gone.
    EXPECT_TRUE(Plugin().closed);
    EXPECT_EQ(9u, busesAtClose);
    // The names went first.
    EXPECT_EQ(m_cfAtStart, objectsAtClose);
}

} // namespace AdapterTests_
