// The unit with the instrument linked into the bundle, loaded as macOS
// loads the bundle: its parameters and nine stereo buses named from its pin
// labels, no latency, two units with two instruments, a note rendered into
// the nine buses at 48000 Hz with sound on the master pair, and rendering
// that allocates nothing.

#include "HostBuffers.h"
#include "LoadedLibrary.h"
#include "UnitUnderTest.h"

#include "AllocationCounter.h"

#include "AudioUnitAdapter/AUEntries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace InstrumentTests_ {

using brontel::autest::HostBus;
using brontel::autest::StampAt;
using MusicDevice = CVST2AUPlugin<CAuEntryPointMusicDeviceBase>;
using Unit = brontel::autest::UnitUnderTest<MusicDevice>;

namespace {

constexpr UInt32 kFrames = 256;
constexpr UInt32 kBuses = 9;

std::string Text(CFStringRef string)
{
    char text[256] = {};
    if (string == nullptr || !CFStringGetCString(string, text, sizeof(text), kCFStringEncodingUTF8))
        return "(none)";
    return text;
}

// Asks the plug-in itself for the label of one output pin, so the bus names can be compared with
// their source rather than with fixed texts. A dispatcher answer of 0 means the pin was not
// described.
std::string PinLabel(VST2AU::CPluginWrapperLite& wrapper, int32_t pin)
{
    VstPinProperties properties = {};
    if (wrapper.CallPluginDispatcher(effGetOutputProperties, pin, 0, &properties, 0.0f) == 0)
        return "(unanswered)";
    // The length is bounded by the field, since a label that fills it completely has no
    // terminating zero.
    return std::string(properties.label, strnlen(properties.label, sizeof(properties.label)));
}

class LinkedInstrument : public brontel::autest::LoadedLibraryTest
{
protected:
    void SetUp() override
    {
        // The base class counts threads and live CoreFoundation objects here, so it has to run
        // before Load. Counted afterwards, the library's own objects would be part of the starting
        // figures and the comparison in TearDown would fail.
        LoadedLibraryTest::SetUp();
        Load();
    }
    // 48000 Hz on every bus, blocks of kFrames, initialised.
    void Start(Unit& unit)
    {
        // Rate and block size are set before AudioUnitInitialize, because the unit allocates its
        // render resources for the format and slice size it has at that moment.
        for (UInt32 b = 0; b < kBuses; ++b) {
            const Float64 rate = 48000.0;
            ASSERT_EQ(noErr, AudioUnitSetProperty(unit.Instance(), kAudioUnitProperty_SampleRate,
                                                  kAudioUnitScope_Output, b, &rate, sizeof(rate)));
        }
        const UInt32 frames = kFrames;
        ASSERT_EQ(noErr, AudioUnitSetProperty(unit.Instance(), kAudioUnitProperty_MaximumFramesPerSlice,
                                              kAudioUnitScope_Global, 0, &frames, sizeof(frames)));
        ASSERT_EQ(noErr, AudioUnitInitialize(unit.Instance()));
    }
    // One block: every bus pulled at one time stamp.
    void RenderBlock(Unit& unit, std::vector<HostBus>& buses)
    {
        for (UInt32 b = 0; b < kBuses; ++b)
            ASSERT_EQ(noErr, brontel::autest::RenderBus(unit.Instance(), b, buses[b], StampAt(m_sampleTime), kFrames));
        // The time moves on only after all nine buses were pulled, so they share one stamp and
        // count as one block: 0, then 256, then 512.
        m_sampleTime += kFrames;
    }

    Float64 m_sampleTime = 0.0;
};

} // namespace

TEST_F(LinkedInstrument, NamesItsParametersAndItsNineStereoBusesFromItsPins)
{
    brontel::autest::UnitUnderTest<brontel::autest::ProbedMusicDevice> unit;
    ASSERT_EQ(noErr, unit.OpenResult());
    EXPECT_EQ(9u, unit->Outputs().GetNumberOfElements());
    EXPECT_EQ(1u, unit->Inputs().GetNumberOfElements());
    // The names and counts below come from the plug-in, so it has to be loaded before the wrapper
    // is asked for them.
    unit->LoadPluginIfNeeded();
    VST2AU::CPluginWrapperLite* wrapper = unit->GetWrapper();
    ASSERT_NE(nullptr, wrapper);
    ASSERT_NE(nullptr, wrapper->Plugin());
    EXPECT_EQ(32, wrapper->GetNumParameters());
    EXPECT_EQ(18, wrapper->GetNumOutputs());
    EXPECT_EQ(0.0, unit->GetLatency());
    EXPECT_EQ(0.0, unit->GetTailTime());

    const brontel::autest::ProbedMusicDevice& names = unit.Unit();
    for (int32_t b = 0; b < 9; ++b) {
        // Bus b is made of pins 2b and 2b + 1, so bus 3 is named from pins 6 and 7, their labels
        // joined by " + ".
        const std::string expected = PinLabel(*wrapper, 2 * b) + " + " + PinLabel(*wrapper, 2 * b + 1);
        EXPECT_EQ(expected, Text(names.m_busNames[b])) << b;
        // If the plug-in gave no pin properties, PinLabel would put "(unanswered)" into the
        // expected name. This check reports that case by itself instead of leaving it to the
        // comparison above.
        EXPECT_EQ(std::string::npos, expected.find("unanswered")) << b;
    }
    for (int32_t i = 0; i < 32; ++i)
        EXPECT_NE("(none)", Text(names.m_parameterNames[i])) << i;
    // The entry after the last parameter holds no string, so exactly the 32 names were made.
    EXPECT_EQ(nullptr, names.m_parameterNames[32]);
}

TEST_F(LinkedInstrument, TwoUnitsHostTwoInstruments)
{
    Unit first(&CVST2AUPluginEntry);
    Unit second(&CVST2AUPluginEntry);
    first->LoadPluginIfNeeded();
    second->LoadPluginIfNeeded();
    ASSERT_NE(nullptr, first->GetWrapper()->Plugin());
    ASSERT_NE(nullptr, second->GetWrapper()->Plugin());
    // Distinct effect pointers show that the second unit did not get the first one's instrument.
    EXPECT_NE(first->GetWrapper()->Plugin(), second->GetWrapper()->Plugin());
}

TEST_F(LinkedInstrument, ANoteSoundsOnTheMasterBusAndRenderingAllocatesNothing)
{
    Unit unit(&CVST2AUPluginEntry);
    Start(unit);
    std::vector<HostBus> buses;
    for (UInt32 b = 0; b < kBuses; ++b)
        buses.emplace_back(2, kFrames);
    // Settle the instrument's first blocks.
    for (int block = 0; block < 4; ++block)
        RenderBlock(unit, buses);

    // Status 0x90 is a note-on on the first channel, here key 36 at full velocity 127 and at frame
    // 0 of the next block. It is sent outside the allocation check, which covers the rendering
    // alone.
    ASSERT_EQ(noErr, MusicDeviceMIDIEvent(unit.Instance(), 0x90, 36, 127, 0));
    double energy[kBuses] = {};
    bool finite = true;
    for (int block = 0; block < 20; ++block) {
        // Where allocations cannot be counted the block is rendered all the same, so the sound
        // checks below work on the same 20 blocks in either build.
        if (brontel::test::AllocationCounter::IsAvailable()) {
            EXPECT_NO_ALLOCATION(RenderBlock(unit, buses));
        } else {
            RenderBlock(unit, buses);
        }
        for (UInt32 b = 0; b < kBuses; ++b)
            for (UInt32 c = 0; c < 2; ++c)
                for (float s : buses[b].Channel(c)) {
                    // Once a sample is infinite or not a number the flag stays false for the rest
                    // of the test, so one check after the loops covers all samples of all buses.
                    finite = finite && std::isfinite(s);
                    energy[b] += static_cast<double>(s) * s;
                }
    }
    EXPECT_TRUE(finite);
    // The sum runs over 20 blocks of 256 frames on 2 channels, 10240 samples, so the limit asks
    // for a mean square of only about 1e-10: any audible note passes and silence fails. The other
    // buses are summed but not required to sound.
    EXPECT_GT(energy[0], 1e-6);
    // The instrument played at the unit's rate.
    EXPECT_EQ(48000, unit->GetWrapper()->GetSampleRateHz());
}

} // namespace InstrumentTests_
