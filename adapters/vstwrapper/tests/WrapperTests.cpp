// The in-process host against a recording plug-in: loading, set-up,
// parameters, events and blocks, state, the editor operations and every
// answer of the host callback.

#include "WrapperFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <type_traits>

namespace WrapperTests_ {

using brontel::test::AudioUnitOwner;
using brontel::test::FakePlugin;
using brontel::test::StandaloneOwner;
using Wrapper = Vst2Standalone::CPluginWrapperLite;

namespace {

// Gives each test a fresh fake and owner, but no wrapper until Loaded is called. Tests that build
// their own wrapper leave m_wrapper null and have to unload or destroy it themselves.
class WrapperFixture : public ::testing::Test
{
protected:
    void SetUp() override { FakePlugin::Install(&m_fake); }
    void TearDown() override
    {
        // Null when the test never called Loaded, or when it released the wrapper itself and
        // cleared the pointer.
        if (m_wrapper != nullptr) {
            // Unloading comes first because Release alone would end the wrapper without sending
            // effClose. A test that has unloaded already loses nothing, since a second unload
            // sends no calls.
            m_wrapper->UnloadPlugin();
            m_wrapper->Release();
        }
        FakePlugin::Uninstall();
    }

    // A wrapper with the owner, its plug-in loaded; the calls made so far forgotten.
    Wrapper& Loaded()
    {
        // Made with new because the wrapper's life ends through Release, not through a scope.
        m_wrapper = new Wrapper();
        // The owner is set before loading, so it is already in place when the plug-in calls the
        // host from effOpen.
        m_wrapper->Initialize(nullptr, &m_owner);
        m_wrapper->LoadPlugin("static linked");
        // Drops effOpen and effSetProgram, which would otherwise stand at the front of every call
        // list a test expects.
        m_fake.calls.clear();
        return *m_wrapper;
    }
    VstIntPtr Host(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return m_fake.CallHost(opcode, index, value, ptr, opt);
    }

    FakePlugin m_fake;
    StandaloneOwner m_owner;
    Wrapper* m_wrapper = nullptr;
};

// Gives an empty list both when no block arrived and when several did, so one check of the size
// also proves that there was exactly one effProcessEvents.
std::vector<FakePlugin::Event> OnlyBlock(const FakePlugin& fake)
{
    return fake.eventBlocks.size() == 1 ? fake.eventBlocks[0] : std::vector<FakePlugin::Event>();
}

} // namespace

// The static_asserts make a mix-up of the two forms fail while compiling; the rest compares
// default values and the static members.
TEST(InProcessHostForms, TwoFormsOfOneTemplateDifferOnlyInTheVendorIntegers)
{
    static_assert(!std::is_same_v<VST2AU::CPluginWrapperLite, Vst2Standalone::CPluginWrapperLite>);
    static_assert(!std::is_same_v<VST2AU::MusicalTime, Vst2Standalone::MusicalTime>);
    static_assert(std::is_base_of_v<VST2AU::CPluginWrapperInterface, VST2AU::CPluginWrapperLite>);
    static_assert(std::is_base_of_v<Vst2Standalone::CPluginWrapperInterface, Vst2Standalone::CPluginWrapperLite>);
    // Comparing the member pointer types pins the exact signature: 64-bit vendor integers for one
    // form, 32-bit for the other, with the same result type.
    static_assert(std::is_same_v<decltype(&VST2AU::CPluginWrapperCallback::HostVendorSpecific),
                                 int32_t (VST2AU::CPluginWrapperCallback::*)(int64_t, int64_t, void*, float)>);
    static_assert(std::is_same_v<decltype(&Vst2Standalone::CPluginWrapperCallback::HostVendorSpecific),
                                 int32_t (Vst2Standalone::CPluginWrapperCallback::*)(int32_t, int32_t, void*, float)>);

    // Default-initialised on purpose: the values below must come from the type's own initialisers,
    // giving a stopped 4/4 at tempo 120 from position zero.
    const Vst2Standalone::MusicalTime time;
    EXPECT_EQ(120.0, time.tempo);
    EXPECT_EQ(0, time.playing);
    EXPECT_EQ(0.0, time.quarterPosition);
    EXPECT_EQ(4, time.timeSigNumerator);
    EXPECT_EQ(4, time.timeSigDenominator);
    EXPECT_EQ(0, time.samplePosition);
    EXPECT_EQ(0, time.cycleActive);
    EXPECT_EQ(0.0, time.cycleStart);
    EXPECT_EQ(0.0, time.cycleEnd);

    // Each form counts its own wrappers and has its own idle flag.
    EXPECT_NE(static_cast<void*>(&VST2AU::CPluginWrapperLite::inIdle),
              static_cast<void*>(&Vst2Standalone::CPluginWrapperLite::inIdle));
    // The counts are read first and compared as differences, so wrappers alive elsewhere in the
    // program do not disturb the test.
    const int standalone = Vst2Standalone::CPluginWrapperLite::m_nInstanceCount;
    const int audioUnit = VST2AU::CPluginWrapperLite::m_nInstanceCount;
    // One wrapper of each form is alive inside the inner scope. A shared counter would rise by two
    // there, and each form's check would fail.
    VST2AU::CPluginWrapperLite* adapter = VST2AU::NewPluginWrapper();
    {
        Vst2Standalone::CPluginWrapperLite host;
        EXPECT_EQ(standalone + 1, Vst2Standalone::CPluginWrapperLite::m_nInstanceCount);
        EXPECT_EQ(audioUnit + 1, VST2AU::CPluginWrapperLite::m_nInstanceCount);
    }
    // The local wrapper has left its scope and been counted down, while the adapter lives on until
    // its Release.
    EXPECT_EQ(standalone, Vst2Standalone::CPluginWrapperLite::m_nInstanceCount);
    adapter->Release();
    EXPECT_EQ(audioUnit, VST2AU::CPluginWrapperLite::m_nInstanceCount);
}

TEST_F(WrapperFixture, LoadPluginAdoptsOnlyARealPluginRecordAndAlwaysAnswersTrue)
{
    for (FakePlugin::Answer answer :
         {FakePlugin::Answer::None, FakePlugin::Answer::NoDispatcher, FakePlugin::Answer::OtherMagic}) {
        // Counts of 0 and 18 differ from the wrapper's defaults, so reading 2 and 2 below proves
        // that nothing was taken over from the refused record.
        FakePlugin fake(0, 18);
        FakePlugin::Install(&fake, answer);
        // Declared after the fake so that it is destroyed first; the record has to outlive the
        // wrapper that points at it.
        Wrapper wrapper;
        // True does not mean that a plug-in is there. Callers have to look at Plugin(), which
        // stays null for each of the three refused records.
        EXPECT_TRUE(wrapper.LoadPlugin("static linked"));
        EXPECT_EQ(nullptr, wrapper.Plugin());
        EXPECT_EQ(2, wrapper.GetNumInputs());
        EXPECT_EQ(2, wrapper.GetNumOutputs());
        EXPECT_TRUE(fake.calls.empty());
        // A record that was not adopted is not written to.
        EXPECT_EQ(0, fake.effect.resvd1);
    }

    // Good: the wrapper is findable inside effOpen, then program 0 is set.
    struct Case
    {
        int inputs, outputs, width;
    };
    // The expected width is the larger of inputs and outputs but at least 2: 0 and 18 give 18, 1
    // and 1 give 2, 0 and 0 give 2, 4 and 2 give 4.
    for (const Case& c : {Case{0, 18, 18}, Case{1, 1, 2}, Case{0, 0, 2}, Case{4, 2, 4}}) {
        FakePlugin fake(c.inputs, c.outputs);
        FakePlugin::Install(&fake);
        Wrapper wrapper;
        EXPECT_TRUE(wrapper.LoadPlugin("static linked"));
        EXPECT_EQ(&fake.effect, wrapper.Plugin());
        // The record's resvd1 carries the wrapper's address. It has to be written before effOpen,
        // or host calls made during the opening could not find the wrapper.
        EXPECT_EQ(reinterpret_cast<VstIntPtr>(&wrapper), fake.resvd1AtOpen);
        EXPECT_EQ(44100, fake.sampleRateAtOpen);
        EXPECT_EQ((std::vector<VstInt32>{effOpen, effSetProgram}), fake.Opcodes());
        EXPECT_EQ(0, fake.calls[1].value);
        EXPECT_EQ(c.inputs, wrapper.GetNumInputs());
        EXPECT_EQ(c.outputs, wrapper.GetNumOutputs());
        int32_t width = 0;
        wrapper.GetBufferWidth(&width);
        EXPECT_EQ(c.width, width) << c.inputs << " " << c.outputs;
        // Destroyed without UnloadPlugin: no effClose, and the record no
        // longer leads to the wrapper.
        fake.calls.clear();
    }
}

TEST_F(WrapperFixture, DestructionClosesTheEditorAndStopsStreamingButSendsNoClose)
{
    Wrapper& wrapper = Loaded();
    // Setting the block size ends with a resume, so the plug-in is streaming from here on and the
    // destructor has something to stop.
    wrapper.SetBlockSize(64);
    wrapper.OpenEditor(nullptr, 0, 0);
    m_fake.calls.clear();
    // The fixture must forget the wrapper before it is released, or TearDown would use a destroyed
    // object.
    m_wrapper = nullptr;
    wrapper.Release();
    // The comparison covers the whole list, so an effClose sent by the destructor would show up as
    // a third entry.
    EXPECT_EQ((std::vector<VstInt32>{effEditClose, effMainsChanged}), m_fake.Opcodes());
    EXPECT_EQ(0, m_fake.effect.resvd1);
    // A late call of the plug-in finds no wrapper.
    EXPECT_EQ(0, Host(audioMasterGetTime));
}

TEST_F(WrapperFixture, UnloadClosesTheEditorStopsStreamingAndClosesInThatOrder)
{
    Wrapper& wrapper = Loaded();
    // The rate is set between a suspend and a resume, which leaves the plug-in streaming without
    // an explicit StartStreaming.
    wrapper.SetSampleRate(48000.0f);
    ASSERT_TRUE(wrapper.OpenEditor(nullptr, 0, 0));
    ASSERT_TRUE(wrapper.IsStreaming());
    m_fake.calls.clear();
    EXPECT_TRUE(wrapper.UnloadPlugin());
    // The order matters to the plug-in: its editor goes while it is still running, processing
    // stops next, and only then is the instance closed.
    ASSERT_EQ((std::vector<VstInt32>{effEditClose, effMainsChanged, effClose}), m_fake.Opcodes());
    // A value of 0 with effMainsChanged means suspend; 1 would mean resume.
    EXPECT_EQ(0, m_fake.calls[1].value);
    EXPECT_EQ(nullptr, wrapper.Plugin());
    m_fake.calls.clear();
    // A repeated unload still answers true but has no plug-in left to call. TearDown depends on
    // this, since it unloads once more.
    EXPECT_TRUE(wrapper.UnloadPlugin());
    EXPECT_TRUE(m_fake.calls.empty());
}

TEST_F(WrapperFixture, WithoutAPluginEveryOperationAnswersNothing)
{
    // Replaces the Good answer from SetUp, so the load below finds no record at all.
    FakePlugin::Install(&m_fake, FakePlugin::Answer::None);
    Wrapper wrapper;
    wrapper.Initialize(nullptr, &m_owner);
    wrapper.LoadPlugin("static linked");
    // The -1 is a marker: a refused query has to leave the caller's variable as it was.
    int32_t w = -1, h = -1;
    EXPECT_FALSE(wrapper.GetEditorSize(&w, &h));
    EXPECT_EQ(-1, w);
    EXPECT_FALSE(wrapper.OpenEditor(nullptr, 0, 0));
    EXPECT_FALSE(wrapper.CloseEditor());
    EXPECT_FALSE(wrapper.SetSampleRate(48000.0f));
    EXPECT_FALSE(wrapper.SetBlockSize(256));
    // The size is remembered although SetBlockSize answered false for want of a plug-in.
    EXPECT_EQ(256, wrapper.GetBlockSize());
    EXPECT_EQ(0, wrapper.GetNumParameters());
    EXPECT_EQ(0.0f, wrapper.GetParameter(0));
    wrapper.SetParameter(0, 0.5f);
    // Unlike the sizes, a text is overwritten: the old "x" has to become an empty string, so a
    // caller never shows a stale name.
    char text[16] = "x";
    wrapper.GetParameterName(0, text);
    EXPECT_STREQ("", text);
    EXPECT_FALSE(wrapper.ParameterIsSwitch(0));
    EXPECT_FALSE(wrapper.StartStreaming());
    EXPECT_FALSE(wrapper.StopStreaming());
    wrapper.DoMidi(0x90, 36, 100, 0, 0);
    float channel[4] = {};
    float* channels[2] = {channel, channel};
    wrapper.ProcessData(channels, 4, nullptr);
    // A marker again: the 7 has to survive the refused query.
    uint32_t size = 7;
    EXPECT_FALSE(wrapper.GetStateSize(&size));
    EXPECT_EQ(7u, size);
    void* buffer = nullptr;
    EXPECT_EQ(0u, wrapper.SaveState(&buffer, 0));
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(0, wrapper.RestoreState("abc", 3));
    EXPECT_FALSE(wrapper.IsSynth());
    EXPECT_EQ(0, wrapper.GetInitialDelay());
    EXPECT_EQ(0, wrapper.CallPluginDispatcher(effGetVstVersion, 0, 0, nullptr, 0.0f));
    EXPECT_FALSE(wrapper.UsesChunks());
    EXPECT_EQ(0, wrapper.GetVstID());
    EXPECT_TRUE(m_fake.calls.empty());
    // Neither side heard anything: no call reached the fake, and none of the refused operations
    // was reported to the owner.
    EXPECT_TRUE(m_owner.log.empty());
}

TEST_F(WrapperFixture, ParameterQueriesAnswerOnlyForAParameterThePluginHas)
{
    Wrapper& wrapper = Loaded();
    m_fake.values[3] = 0.75f;
    m_fake.switchParameter = 5;
    // The fake has 32 parameters, so 0 to 31 are valid. The list tries the first index on either
    // side and the most negative one.
    for (int32_t index : {-1, 32, std::numeric_limits<int32_t>::min()}) {
        char name[16] = "old", units[16] = "old", display[16] = "old";
        wrapper.GetParameterName(index, name);
        wrapper.GetParameterUnits(index, units);
        wrapper.GetParameterString(index, display);
        EXPECT_STREQ("", name);
        EXPECT_STREQ("", units);
        EXPECT_STREQ("", display);
        EXPECT_EQ(0.0f, wrapper.GetParameter(index));
        EXPECT_FALSE(wrapper.ParameterIsSwitch(index));
        wrapper.SetParameter(index, 0.5f);
    }
    // The fake does not record reads, so this covers the texts, the switch query and SetParameter.
    // For GetParameter the proof is the 0.0f above.
    EXPECT_TRUE(m_fake.calls.empty());

    char name[16], units[16], display[16];
    wrapper.GetParameterName(3, name);
    wrapper.GetParameterUnits(3, units);
    wrapper.GetParameterString(3, display);
    // The letters differ for each opcode, so a wrapper that mixed up name, units and display would
    // be caught here.
    EXPECT_STREQ("N3", name);
    EXPECT_STREQ("L3", units);
    EXPECT_STREQ("D3", display);
    EXPECT_EQ(0.75f, wrapper.GetParameter(3));
    EXPECT_TRUE(wrapper.ParameterIsSwitch(5));
    EXPECT_FALSE(wrapper.ParameterIsSwitch(4));
    EXPECT_EQ(32, wrapper.GetNumParameters());
}

TEST_F(WrapperFixture, SampleRatesOutsideTheRangeBecome44100AndEachSetIsBracketedBySuspendAndResume)
{
    struct Case
    {
        float rate;
        float sent;
    };
    // NaN compares false with both limits, so a check that only asks "too low or too high" would
    // let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both limits belong to the range: 15000 and 200000 go through unchanged, while 14999.5, just
    // below, already becomes 44100.
    for (const Case& c : {Case{8000.0f, 44100.0f}, Case{250000.0f, 44100.0f}, Case{15000.0f, 15000.0f},
                          Case{200000.0f, 200000.0f}, Case{nan, 44100.0f}, Case{14999.5f, 44100.0f}}) {
        // Each rate gets a wrapper of its own, so no result can come from a rate that an earlier
        // case left behind.
        Wrapper& wrapper = *new Wrapper();
        wrapper.LoadPlugin("static linked");
        m_fake.calls.clear();
        EXPECT_TRUE(wrapper.SetSampleRate(c.rate));
        // The suspend is sent even though this wrapper has never streamed, and the resume leaves
        // it streaming afterwards.
        ASSERT_EQ((std::vector<VstInt32>{effMainsChanged, effSetSampleRate, effMainsChanged}), m_fake.Opcodes());
        EXPECT_EQ(0, m_fake.calls[0].value);
        EXPECT_EQ(c.sent, m_fake.calls[1].opt) << c.rate;
        EXPECT_EQ(1, m_fake.calls[2].value);
        // The callback answers an integer, hence the cast. It reports the corrected rate, not the
        // one asked for: 8000 reads back as 44100.
        EXPECT_EQ(static_cast<VstIntPtr>(c.sent), Host(audioMasterGetSampleRate));
        EXPECT_EQ(c.sent, wrapper.GetTimeInfo()->sampleRate);
        wrapper.UnloadPlugin();
        wrapper.Release();
    }
}

TEST_F(WrapperFixture, BlockSizeReachesThePluginAndRebuildsTheScratchChannels)
{
    FakePlugin fake(0, 18);
    FakePlugin::Install(&fake);
    Wrapper wrapper;
    wrapper.LoadPlugin("static linked");
    // 1024 is what the callback answers as long as no block size has been set.
    EXPECT_EQ(1024, fake.CallHost(audioMasterGetBlockSize));
    // There are no scratch channels before the first SetBlockSize, so code that wants to use them
    // has to set a size first.
    EXPECT_EQ(nullptr, wrapper.DummyBuffers());
    // A smaller size first, so that the next call has to replace existing channels of 128 frames
    // rather than build the first ones.
    wrapper.SetBlockSize(128);
    fake.calls.clear();
    EXPECT_TRUE(wrapper.SetBlockSize(256));
    ASSERT_EQ((std::vector<VstInt32>{effMainsChanged, effSetBlockSize, effMainsChanged}), fake.Opcodes());
    // The size is sent in both index and value, and the test holds the wrapper to both.
    EXPECT_EQ(256, fake.calls[1].index);
    EXPECT_EQ(256, fake.calls[1].value);
    EXPECT_EQ(256, wrapper.GetBlockSize());
    EXPECT_EQ(256, fake.CallHost(audioMasterGetBlockSize));
    ASSERT_NE(nullptr, wrapper.DummyBuffers());
    EXPECT_EQ(256, wrapper.DummyBufferFrames());
    // Eighteen channels of 256 frames each, all writable.
    for (int c = 0; c < 18; ++c)
        for (int f = 0; f < 256; ++f)
            wrapper.DummyBuffers()[c][f] = 1.0f;
    // A negative size is passed on but gives channels of no frames.
    wrapper.SetBlockSize(-5);
    EXPECT_EQ(0, wrapper.DummyBufferFrames());
    // After -5 the callback falls back to the 1024 it answered before any size was set.
    EXPECT_EQ(1024, fake.CallHost(audioMasterGetBlockSize));
    wrapper.UnloadPlugin();
}

TEST_F(WrapperFixture, AnAutomationReportOutsideZeroToOneHoldsThatParameterOnly)
{
    // One value above the range, one below it and one that is no number; each has to lead to the
    // same hold.
    for (float reported : {1.5f, -0.25f, std::numeric_limits<float>::quiet_NaN()}) {
        // A fresh wrapper for each value, so a hold left by the previous round cannot make the
        // check below pass.
        Wrapper& wrapper = *new Wrapper();
        wrapper.Initialize(nullptr, &m_owner);
        wrapper.LoadPlugin("static linked");
        m_fake.calls.clear();
        m_owner.log.clear();
        EXPECT_EQ(0, Host(audioMasterAutomate, 3, 0, nullptr, reported));
        EXPECT_TRUE(m_owner.log.empty());
        EXPECT_TRUE(wrapper.IsParameterHeld(3));
        wrapper.SetParameter(3, 0.2f);
        // The held parameter drops the owner's 0.2 without a call to the plug-in; parameter 4 next
        // shows that its neighbour still gets through.
        EXPECT_EQ(0, m_fake.CountOf(FakePlugin::kSetParameter)) << reported;
        wrapper.SetParameter(4, 0.2f);
        ASSERT_EQ(1, m_fake.CountOf(FakePlugin::kSetParameter));
        EXPECT_EQ(4, m_fake.Last(FakePlugin::kSetParameter)->index);
        // The value the plug-in holds already is not sent again.
        wrapper.SetParameter(4, 0.2f);
        EXPECT_EQ(1, m_fake.CountOf(FakePlugin::kSetParameter));
        // A value that is not a number always goes through.
        wrapper.SetParameter(5, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(2, m_fake.CountOf(FakePlugin::kSetParameter));
        wrapper.UnloadPlugin();
        wrapper.Release();
        // The fake outlives the round. If slot 4 kept its 0.2, the next round's SetParameter(4,
        // 0.2f) would count as already held and would not be sent.
        std::fill(m_fake.values.begin(), m_fake.values.end(), 0.0f);
    }
}

TEST_F(WrapperFixture, OneBlockDeliversAtMost1024MidiEventsWithTheirOffsetsAndBytes)
{
    Wrapper& wrapper = Loaded();
    wrapper.SetBlockSize(256);
    // The scratch channels exist only after SetBlockSize, which is why that call comes first. The
    // fake never looks at the samples.
    float* channels[2] = {wrapper.DummyBuffers()[0], wrapper.DummyBuffers()[1]};

    // No events: no effProcessEvents.
    m_fake.calls.clear();
    wrapper.ProcessData(channels, 256, nullptr);
    EXPECT_EQ((std::vector<VstInt32>{FakePlugin::kProcessReplacing}), m_fake.Opcodes());

    // One event more than fits. Event i carries note i & 0x7F and offset i % 256, so event 200 has
    // note 72 at offset 200, and a lost or swapped event shows up.
    for (int i = 0; i < 1025; ++i)
        wrapper.DoMidi(0x90, static_cast<uint8_t>(i & 0x7F), 100, 0x11, static_cast<uint32_t>(i % 256));
    m_fake.calls.clear();
    wrapper.ProcessData(channels, 256, nullptr);
    EXPECT_EQ((std::vector<VstInt32>{effProcessEvents, FakePlugin::kProcessReplacing}), m_fake.Opcodes());
    // Also checks that the events came as a single list and were not split over several calls.
    const std::vector<FakePlugin::Event> block = OnlyBlock(m_fake);
    ASSERT_EQ(1024u, block.size());
    for (int i = 0; i < 1024; ++i) {
        EXPECT_EQ(kVstMidiType, block[static_cast<size_t>(i)].type);
        EXPECT_EQ(i % 256, block[static_cast<size_t>(i)].delta);
        EXPECT_EQ(0x90, block[static_cast<size_t>(i)].bytes[0]);
        EXPECT_EQ(i & 0x7F, block[static_cast<size_t>(i)].bytes[1]);
        EXPECT_EQ(100, block[static_cast<size_t>(i)].bytes[2]);
        // The fourth argument of DoMidi travels in the last of the four MIDI bytes.
        EXPECT_EQ(0x11, block[static_cast<size_t>(i)].bytes[3]);
    }
    // The next block starts empty.
    m_fake.eventBlocks.clear();
    wrapper.ProcessData(channels, 256, nullptr);
    // The event that did not fit was dropped, not kept for this block.
    EXPECT_TRUE(m_fake.eventBlocks.empty());
    wrapper.DoMidi(0x80, 36, 0, 0, 9);
    wrapper.ProcessData(channels, 256, nullptr);
    ASSERT_EQ(1u, OnlyBlock(m_fake).size());
    EXPECT_EQ(9, OnlyBlock(m_fake)[0].delta);
}

TEST_F(WrapperFixture, SysExBytesAreCopiedAndLandAtTheBlockStartWhileTheStoreHasRoom)
{
    Wrapper& wrapper = Loaded();
    wrapper.SetBlockSize(64);
    float* channels[2] = {wrapper.DummyBuffers()[0], wrapper.DummyBuffers()[1]};

    // The caller's buffer is reused before the block runs, as a MIDI reader does.
    uint8_t reading[4] = {0xF0, 0x7E, 0x01, 0xF7};
    // A note at offset 17 goes in first. It stays first although the SysEx after it lands at 0, so
    // the list keeps the order of arrival and is not sorted by offset.
    wrapper.DoMidi(0x90, 38, 90, 0, 17);
    wrapper.DoMidiSysEx(reading, 4);
    // Overwrites the source before the block runs. A wrapper that kept only the pointer would
    // deliver 0xEE bytes below.
    std::memset(reading, 0xEE, sizeof(reading));
    // A length of zero is accepted and gives an event with an empty payload, the third one in the
    // block.
    wrapper.DoMidiSysEx(reading, 0);
    wrapper.ProcessData(channels, 64, nullptr);
    std::vector<FakePlugin::Event> block = OnlyBlock(m_fake);
    ASSERT_EQ(3u, block.size());
    EXPECT_EQ(17, block[0].delta);
    EXPECT_EQ(kVstSysExType, block[1].type);
    EXPECT_EQ(0, block[1].delta);
    EXPECT_EQ(std::string("\xF0\x7E\x01\xF7", 4), block[1].sysex);
    EXPECT_EQ("", block[2].sysex);

    // 64 KiB per block: what no longer fits is dropped, a smaller one after it still lands.
    const std::vector<uint8_t> half(32 * 1024, 0x42);
    m_fake.eventBlocks.clear();
    wrapper.DoMidiSysEx(half.data(), static_cast<int32_t>(half.size()));
    // 32768 and 32767 bytes make 65535 and leave one byte free, so the 2 bytes that follow are
    // dropped and the single byte after them still fits.
    wrapper.DoMidiSysEx(half.data(), static_cast<int32_t>(half.size()) - 1);
    wrapper.DoMidiSysEx(half.data(), 2);
    wrapper.DoMidiSysEx(half.data(), 1);
    // A null pointer with a length and a negative length are both refused without an event, so the
    // count stays at three.
    wrapper.DoMidiSysEx(nullptr, 5);
    wrapper.DoMidiSysEx(half.data(), -1);
    wrapper.ProcessData(channels, 64, nullptr);
    block = OnlyBlock(m_fake);
    ASSERT_EQ(3u, block.size());
    EXPECT_EQ(half.size(), block[0].sysex.size());
    EXPECT_EQ(half.size() - 1, block[1].sysex.size());
    EXPECT_EQ(1u, block[2].sysex.size());
    // The store is empty again for the next block.
    m_fake.eventBlocks.clear();
    wrapper.DoMidiSysEx(half.data(), static_cast<int32_t>(half.size()));
    wrapper.ProcessData(channels, 64, nullptr);
    ASSERT_EQ(1u, OnlyBlock(m_fake).size());
}

TEST_F(WrapperFixture, ATransportChangeIsFlaggedForOneBlockAndTheMusicalTimeIsCopied)
{
    Wrapper& wrapper = Loaded();
    wrapper.SetSampleRate(48000.0f);
    wrapper.SetBlockSize(32);
    float* channels[2] = {wrapper.DummyBuffers()[0], wrapper.DummyBuffers()[1]};
    Vst2Standalone::MusicalTime time;
    time.tempo = 97.5;
    time.quarterPosition = 8.25;
    time.timeSigNumerator = 7;
    time.timeSigDenominator = 8;
    time.samplePosition = 4800;
    time.cycleActive = 1;
    time.cycleStart = 4.0;
    time.cycleEnd = 12.0;
    // The first block is stopped, as the wrapper was before, so no change is flagged although the
    // other fields are new.
    wrapper.ProcessData(channels, 32, &time);
    time.playing = 1;
    wrapper.ProcessData(channels, 32, &time);
    wrapper.ProcessData(channels, 32, &time);
    // Without a time the last one stays in force: still playing, and with no change flagged.
    wrapper.ProcessData(channels, 32, nullptr);
    time.playing = 0;
    time.cycleActive = 0;
    // Two things differ here, but only the stop raises the changed flag expected in timeFlags[4].
    // The cycle's active flag just goes out, while its positions stay marked as valid.
    wrapper.ProcessData(channels, 32, &time);
    ASSERT_EQ(5u, m_fake.timeFlags.size());
    const VstInt32 valid = kVstTimeSigValid | kVstTempoValid | kVstPpqPosValid | kVstCyclePosValid;
    EXPECT_EQ(valid | kVstTransportCycleActive, m_fake.timeFlags[0]);
    EXPECT_EQ(valid | kVstTransportCycleActive | kVstTransportPlaying | kVstTransportChanged, m_fake.timeFlags[1]);
    EXPECT_EQ(valid | kVstTransportCycleActive | kVstTransportPlaying, m_fake.timeFlags[2]);
    EXPECT_EQ(valid | kVstTransportCycleActive | kVstTransportPlaying, m_fake.timeFlags[3]);
    EXPECT_EQ(valid | kVstTransportChanged, m_fake.timeFlags[4]);
    const VstTimeInfo& info = *wrapper.GetTimeInfo();
    EXPECT_EQ(97.5, info.tempo);
    EXPECT_EQ(8.25, info.ppqPos);
    EXPECT_EQ(7, info.timeSigNumerator);
    EXPECT_EQ(8, info.timeSigDenominator);
    // The position is the one handed in with the last block; the wrapper does not move it on by
    // the 32 frames processed.
    EXPECT_EQ(4800.0, info.samplePos);
    // MusicalTime has no rate, so this value comes from SetSampleRate above.
    EXPECT_EQ(48000.0, info.sampleRate);
    EXPECT_EQ(4.0, info.cycleStartPos);
    EXPECT_EQ(12.0, info.cycleEndPos);

    // An owner's own time info is what the plug-in reads.
    VstTimeInfo owners = {};
    // The owner is asked first; only when it answers null does the plug-in get the wrapper's own
    // record.
    m_owner.timeInfo = &owners;
    EXPECT_EQ(reinterpret_cast<VstIntPtr>(&owners), Host(audioMasterGetTime));
}

TEST_F(WrapperFixture, ChannelsAreOutputsFirstAndWithoutInputsTheArrayStartServesBoth)
{
    // Six channels cover the larger case, four outputs followed by two inputs.
    float data[6][8] = {};
    float* channels[6] = {data[0], data[1], data[2], data[3], data[4], data[5]};
    struct Case
    {
        int inputs, outputs;
    };
    for (const Case& c : {Case{0, 4}, Case{2, 4}}) {
        FakePlugin fake(c.inputs, c.outputs);
        FakePlugin::Install(&fake);
        Wrapper wrapper;
        wrapper.LoadPlugin("static linked");
        wrapper.ProcessData(channels, 8, nullptr);
        // The caller's array is handed on as it is. Comparing addresses shows that no copy lies
        // between the host and the plug-in.
        EXPECT_EQ(channels, fake.lastOutputs);
        // With two inputs and four outputs the inputs start at channels + 4. With no inputs both
        // pointers are equal.
        EXPECT_EQ(c.inputs == 0 ? channels : channels + c.outputs, fake.lastInputs);
        EXPECT_EQ(8, fake.Last(FakePlugin::kProcessReplacing)->value);
        wrapper.UnloadPlugin();
    }
}

TEST_F(WrapperFixture, StateIsSavedIntoANewOrAFittingBufferAndRestoredWhenThereIsSome)
{
    Wrapper& wrapper = Loaded();
    uint32_t size = 0;
    EXPECT_TRUE(wrapper.GetStateSize(&size));
    EXPECT_EQ(m_fake.chunk.size(), size);
    // Index 0 asks for the whole bank; in VST 2 a 1 would mean the current program only.
    EXPECT_EQ(0, m_fake.Last(effGetChunk)->index);

    void* fresh = nullptr;
    // A null pointer with capacity 0 asks SaveState to allocate. The caller then owns the memory
    // and frees it with std::free, as below.
    EXPECT_EQ(size, wrapper.SaveState(&fresh, 0));
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(m_fake.chunk, std::string(static_cast<const char*>(fresh), size));
    std::free(fresh);

    std::vector<char> fits(size, '.');
    void* into = fits.data();
    // A buffer of exactly the chunk's size is enough; no spare byte is needed for a terminator.
    EXPECT_EQ(size, wrapper.SaveState(&into, size));
    EXPECT_EQ(m_fake.chunk, std::string(fits.begin(), fits.end()));
    // The chunk grew beyond the caller's buffer: nothing is copied.
    m_fake.chunk += "-and-more";
    // The chunk is now 20 bytes long and the buffer still 11. The dots have to survive, because
    // half a state would be worse than none.
    std::vector<char> small(size, '.');
    into = small.data();
    EXPECT_EQ(0u, wrapper.SaveState(&into, size));
    EXPECT_EQ(std::string(size, '.'), std::string(small.begin(), small.end()));
    // No chunk: nothing handed out.
    m_fake.chunk.clear();
    fresh = nullptr;
    EXPECT_EQ(0u, wrapper.SaveState(&fresh, 0));
    EXPECT_EQ(nullptr, fresh);

    m_fake.calls.clear();
    // No bytes or no pointer is refused before the plug-in hears of it, which the empty call list
    // confirms.
    EXPECT_EQ(0, wrapper.RestoreState("abc", 0));
    EXPECT_EQ(0, wrapper.RestoreState(nullptr, 3));
    EXPECT_TRUE(m_fake.calls.empty());
    // The 1 is the plug-in's own answer to effSetChunk, passed back to the caller.
    EXPECT_EQ(1, wrapper.RestoreState("abcde", 5));
    EXPECT_EQ("abcde", m_fake.restored);
    EXPECT_EQ(0, m_fake.Last(effSetChunk)->index);
    EXPECT_EQ(5, m_fake.Last(effSetChunk)->value);
}

TEST_F(WrapperFixture, EditorOpensMeasuredWithItsOffsetsOnceAndReportsItsSizeEachTime)
{
    Wrapper& wrapper = Loaded();
    // Only an invented window handle. It is compared, never used, as the fake opens no window.
    void* const parent = reinterpret_cast<void*>(static_cast<uintptr_t>(0x4a00007));
    struct Case
    {
        int32_t x, y;
        std::vector<VstInt32> opcodes;
    };
    // Each offset other than zero adds one effVendorSpecific between measuring and opening. So 3
    // and 4 give four calls, while 0 and 0 give just two.
    const Case cases[] = {{0, 0, {effEditGetRect, effEditOpen}},
                          {12, 0, {effEditGetRect, effVendorSpecific, effEditOpen}},
                          {0, -7, {effEditGetRect, effVendorSpecific, effEditOpen}},
                          {3, 4, {effEditGetRect, effVendorSpecific, effVendorSpecific, effEditOpen}}};
    for (const Case& c : cases) {
        m_fake.calls.clear();
        m_owner.log.clear();
        ASSERT_TRUE(wrapper.OpenEditor(parent, c.x, c.y));
        ASSERT_EQ(c.opcodes, m_fake.Opcodes()) << c.x << " " << c.y;
        EXPECT_EQ(parent, m_fake.Last(effEditOpen)->ptr);
        // Walks only the calls between the first, effEditGetRect, and the last, effEditOpen. For
        // offsets 0 and 0 there are none.
        for (size_t i = 1; i + 1 < m_fake.calls.size(); ++i) {
            const FakePlugin::Call& call = m_fake.calls[i];
            EXPECT_EQ(VstFourCharCode('O', 'V', 'D', 'L'), call.index);
            // The value says which axis is meant, and opt carries the offset as a float, negative
            // ones included.
            const bool isX = call.value == VstFourCharCode('O', 'f', 'f', 'X');
            EXPECT_TRUE(isX || call.value == VstFourCharCode('O', 'f', 'f', 'Y'));
            EXPECT_EQ(static_cast<float>(isX ? c.x : c.y), call.opt);
        }
        EXPECT_TRUE(wrapper.IsEditorOpen());
        // Again while open: nothing to the plug-in, the size to the owner again.
        m_fake.calls.clear();
        EXPECT_TRUE(wrapper.OpenEditor(parent, c.x, c.y));
        EXPECT_TRUE(m_fake.calls.empty());
        EXPECT_EQ((std::vector<std::string>{"resize 1135 640", "resize 1135 640"}), m_owner.log);
        EXPECT_TRUE(wrapper.CloseEditor());
        EXPECT_EQ((std::vector<VstInt32>{effEditClose}), m_fake.Opcodes());
        // Closing a closed editor answers true, yet the count below stays at one.
        EXPECT_TRUE(wrapper.CloseEditor());
        EXPECT_EQ(1, m_fake.CountOf(effEditClose));
    }

    // The size is read afresh without changing the copy the editor opened with.
    int32_t width = 0, height = 0;
    // Bottom is 50 and right is 100, so the height is 50 and the width 100.
    m_fake.rect = {0, 0, 50, 100};
    EXPECT_TRUE(wrapper.GetEditorSize(&width, &height));
    EXPECT_EQ(100, width);
    EXPECT_EQ(50, height);
    m_fake.givesRect = false;
    EXPECT_TRUE(wrapper.GetEditorSize(&width, &height));
    // With no rectangle to read, the copy taken at opening answers: 1135 by 640, not the 100 by 50
    // read a moment ago.
    EXPECT_EQ(1135, width);
    EXPECT_EQ(640, height);
    EXPECT_FALSE(wrapper.GetEditorSize(&width, nullptr));
}

TEST_F(WrapperFixture, AnEditorThatGivesNoRectangleKeepsThePreviousCopy)
{
    // Set before loading, so the wrapper never gets a rectangle and its copy keeps the initial
    // zeros. The query still answers true, and the editor opens.
    m_fake.givesRect = false;
    Wrapper& wrapper = Loaded();
    int32_t width = -1, height = -1;
    EXPECT_TRUE(wrapper.GetEditorSize(&width, &height));
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
    EXPECT_TRUE(wrapper.OpenEditor(nullptr, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"resize 0 0"}), m_owner.log);
}

// ---- the host callback

TEST_F(WrapperFixture, HostCallbackAnswersEveryOpcodeOfItsTable)
{
    Wrapper& wrapper = Loaded();
    // Set after loading, so the "delay 7" expected for audioMasterIOChanged shows that the delay
    // is read from the record at the time of the request.
    m_fake.effect.initialDelay = 7;
    // Negative, so the table also shows that the owner's answer comes back to the plug-in with its
    // sign.
    m_owner.vendorAnswer = -3;
    char text[32];
    VstEvents events = {};
    events.numEvents = 1;
    const VstIntPtr timeInfo = reinterpret_cast<VstIntPtr>(wrapper.GetTimeInfo());
    struct Case
    {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        void* ptr;
        float opt;
        VstIntPtr answer;
        std::vector<std::string> log;
    };
    // Each row names a request, its answer and the exact lines the owner logs, so an empty list
    // also proves silence. A size request has its width in index and its height in value; the edit
    // rows log 1 for begin and 0 for end, each followed by a yield.
    const Case cases[] = {
        {audioMasterAutomate, 3, 0, nullptr, 0.5f, 0, {"automate 3 0.500000"}},
        {audioMasterVersion, 0, 0, nullptr, 0.0f, 2200, {}},
        {audioMasterCurrentId, 0, 0, nullptr, 0.0f, VstFourCharCode('n', 'u', 'l', 'l'), {}},
        {audioMasterIdle, 0, 0, nullptr, 0.0f, 0, {"yield"}},
        {4, 0, 0, nullptr, 0.0f, 0, {}},
        {audioMasterGetTime, 0, kVstTempoValid, nullptr, 0.0f, timeInfo, {}},
        {audioMasterProcessEvents, 0, 0, &events, 0.0f, 0, {}},
        {audioMasterIOChanged, 0, 0, nullptr, 0.0f, 0, {"delay 7"}},
        {audioMasterSizeWindow, 300, 200, nullptr, 0.0f, 1, {"resize 300 200"}},
        {audioMasterGetSampleRate, 0, 0, nullptr, 0.0f, 44100, {}},
        {audioMasterGetBlockSize, 0, 0, nullptr, 0.0f, 1024, {}},
        {audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f, kVstProcessLevelRealtime, {}},
        {audioMasterGetVendorString, 0, 0, text, 0.0f, 1, {}},
        {audioMasterGetProductString, 0, 0, text, 0.0f, 1, {}},
        {audioMasterGetVendorVersion, 0, 0, nullptr, 0.0f, 1000, {}},
        {audioMasterVendorSpecific, 5, 6, nullptr, 0.0f, -3, {"vendor"}},
        {audioMasterCanDo, 0, 0, const_cast<char*>("sizeWindow"), 0.0f, 1, {}},
        {41, 0, 0, nullptr, 0.0f, 0, {}},
        {audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f, 0, {"names"}},
        {audioMasterBeginEdit, 2, 0, nullptr, 0.0f, 1, {"lock 2 1", "yield"}},
        {audioMasterEndEdit, 2, 0, nullptr, 0.0f, 1, {"lock 2 0", "yield"}},
        {audioMasterGetInputLatency, 0, 0, nullptr, 0.0f, 0, {}},
        {audioMasterGetAutomationState, 0, 0, nullptr, 0.0f, 0, {}},
        {audioMasterOpenFileSelector, 0, 0, nullptr, 0.0f, 0, {}},
        {12345, 1, 1, nullptr, 1.0f, 0, {}},
    };
    for (const Case& c : cases) {
        m_owner.log.clear();
        EXPECT_EQ(c.answer, Host(c.opcode, c.index, c.value, c.ptr, c.opt)) << c.opcode;
        EXPECT_EQ(c.log, m_owner.log) << c.opcode;
    }
    // Answering the table never led the wrapper to call back into the plug-in.
    EXPECT_TRUE(m_fake.calls.empty());
    // MIDI output is counted instead of logged, so its row in the table has an empty list and is
    // checked here.
    EXPECT_EQ(1, m_owner.midiCalls);
    EXPECT_EQ(1, m_owner.lastMidiCount);
    EXPECT_EQ(5, m_owner.vendorIndex);
    EXPECT_EQ(6, m_owner.vendorValue);
}

TEST_F(WrapperFixture, HostCanDoOnlyTheEightTextsExactly)
{
    Loaded();
    for (const char* yes : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents",
                            "receiveVstMidiEvent", "reportConnectionChanges", "sizeWindow", "supplyIdle"})
        EXPECT_EQ(1, Host(audioMasterCanDo, 0, 0, const_cast<char*>(yes))) << yes;
    // Near misses: other capitals, a trailing blank, an empty text, a text outside the list and
    // one cut short. Only a match over the full length counts.
    for (const char* no : {"SizeWindow", "sizewindow", "sizeWindow ", "", "openFileSelector", "supplyIdl"})
        EXPECT_EQ(0, Host(audioMasterCanDo, 0, 0, const_cast<char*>(no))) << no;
    EXPECT_EQ(0, Host(audioMasterCanDo, 0, 0, nullptr));
}

TEST_F(WrapperFixture, HostStringsAreCopiedWithTheirTerminatorAndOnlyWhereThereIsRoomGiven)
{
    Loaded();
    for (VstInt32 opcode : {audioMasterGetVendorString, audioMasterGetProductString}) {
        char text[32];
        // Filled with x to see how far the copy reaches. "Standalone" takes bytes 0 to 9 and its
        // terminator byte 10, so byte 11 must still be x.
        std::memset(text, 'x', sizeof(text));
        EXPECT_EQ(1, Host(opcode, 0, 0, text));
        const std::string expected = opcode == audioMasterGetVendorString ? "Orvandel" : "Standalone";
        EXPECT_EQ(expected, std::string(text));
        EXPECT_EQ('x', text[expected.size() + 1]);
        // A missing buffer is not written to, yet the answer stays 1.
        EXPECT_EQ(1, Host(opcode, 0, 0, nullptr));
    }
}

TEST_F(WrapperFixture, HostAnswersWithoutWrapperOrOwner)
{
    // The version query inside the entry: no AEffect, no wrapper.
    Wrapper& wrapper = Loaded();
    // Called directly, because CallHost passes the fake's record and these requests need a null
    // one.
    const audioMasterCallback host = m_fake.host;
    EXPECT_EQ(2200, host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f));
    EXPECT_EQ(44100, host(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f));
    EXPECT_EQ(1024, host(nullptr, audioMasterGetBlockSize, 0, 0, nullptr, 0.0f));
    EXPECT_EQ(0, host(nullptr, audioMasterGetTime, 0, 0, nullptr, 0.0f));
    EXPECT_EQ(0, host(nullptr, audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f));
    EXPECT_EQ(1, host(nullptr, audioMasterSizeWindow, 10, 10, nullptr, 0.0f));
    // Without a wrapper an edit is refused with 0. Further down, a wrapper without an owner
    // answers 1, since it can check the index against its plug-in.
    EXPECT_EQ(0, host(nullptr, audioMasterBeginEdit, 0, 0, nullptr, 0.0f));
    EXPECT_EQ(0, host(nullptr, audioMasterAutomate, 0, 0, nullptr, 0.5f));

    // A wrapper without owner.
    wrapper.Initialize(nullptr, nullptr);
    EXPECT_EQ(0, Host(audioMasterGetCurrentProcessLevel));
    EXPECT_EQ(1, Host(audioMasterSizeWindow, 10, 10));
    EXPECT_EQ(1, Host(audioMasterBeginEdit, 3));
    EXPECT_EQ(1, Host(audioMasterEndEdit, 3));
    EXPECT_EQ(0, Host(audioMasterVendorSpecific, 1, 1));
    EXPECT_EQ(0, Host(audioMasterAutomate, 3, 0, nullptr, 0.5f));
    EXPECT_FALSE(wrapper.IsParameterHeld(3));
    EXPECT_EQ(0, Host(audioMasterAutomate, 3, 0, nullptr, 2.0f));
    // The hold belongs to the wrapper, so a report of 2.0 sets it even with no owner there.
    EXPECT_TRUE(wrapper.IsParameterHeld(3));
    EXPECT_EQ(reinterpret_cast<VstIntPtr>(wrapper.GetTimeInfo()), Host(audioMasterGetTime));

    wrapper.Initialize(nullptr, &m_owner);
    m_owner.offline = true;
    EXPECT_EQ(kVstProcessLevelOffline, Host(audioMasterGetCurrentProcessLevel));
    m_owner.offline = false;
    EXPECT_EQ(kVstProcessLevelRealtime, Host(audioMasterGetCurrentProcessLevel));
    // Covers the whole test: nothing reached the owner while it was detached, and the level
    // queries leave no line.
    EXPECT_TRUE(m_owner.log.empty());
}

TEST_F(WrapperFixture, ParameterRequestsOutsideTheParametersTouchNothing)
{
    Wrapper& wrapper = Loaded();
    for (VstInt32 index : {-1, 32, 40, std::numeric_limits<VstInt32>::min()}) {
        // A value inside the range would be reported to the owner, one outside it would set a
        // hold. Both have to be stopped by the index alone.
        for (float value : {0.5f, -1.0f}) {
            EXPECT_EQ(0, Host(audioMasterAutomate, index, 0, nullptr, value)) << index;
        }
        EXPECT_EQ(0, Host(audioMasterBeginEdit, index)) << index;
        EXPECT_EQ(0, Host(audioMasterEndEdit, index)) << index;
        // A display update carries an index too: with 0 the owner is told to refresh its names,
        // with these it hears nothing.
        EXPECT_EQ(0, Host(audioMasterUpdateDisplay, index)) << index;
    }
    EXPECT_TRUE(m_owner.log.empty());
    for (int32_t i = 0; i < 32; ++i)
        EXPECT_FALSE(wrapper.IsParameterHeld(i)) << i;

    // A valid index with a bad value, as the counterpart: it is not reported, but it does hold
    // parameter 3 and leaves 2 and 4 free.
    EXPECT_EQ(0, Host(audioMasterAutomate, 3, 0, nullptr, -1.0f));
    EXPECT_TRUE(m_owner.log.empty());
    EXPECT_TRUE(wrapper.IsParameterHeld(3));
    EXPECT_FALSE(wrapper.IsParameterHeld(2));
    EXPECT_FALSE(wrapper.IsParameterHeld(4));
}

namespace {

// Asks for idle again from inside its own idle, as a plug-in's idle may.
class ReenteringWrapper : public Vst2Standalone::CPluginWrapperLite
{
public:
    void Idle() override
    {
        ++idles;
        // Only the first run asks again. If the guard failed, the count would reach 2 and stop
        // there instead of recursing without end.
        if (fake != nullptr && idles == 1)
            fake->CallHost(audioMasterIdle);
    }
    FakePlugin* fake = nullptr;
    int idles = 0;
};

} // namespace

TEST_F(WrapperFixture, AnIdleRequestInsideAnIdleRequestSkipsIdleButStillYields)
{
    ReenteringWrapper wrapper;
    wrapper.Initialize(nullptr, &m_owner);
    wrapper.LoadPlugin("static linked");
    // Set only after loading, so an Idle before this point could not call the host.
    wrapper.fake = &m_fake;
    EXPECT_EQ(0, Host(audioMasterIdle));
    EXPECT_EQ(1, wrapper.idles);
    // One yield from the inner request and one from the outer: the guard skips Idle, not the
    // owner's turn.
    EXPECT_EQ((std::vector<std::string>{"yield", "yield"}), m_owner.log);
    // The flag is static and shared by all wrappers of this form. Left set, it would block idle
    // requests in later tests as well.
    EXPECT_EQ(0, Vst2Standalone::CPluginWrapperLite::inIdle);
    // Served again once the first has ended.
    EXPECT_EQ(0, Host(audioMasterIdle));
    EXPECT_EQ(2, wrapper.idles);
    wrapper.UnloadPlugin();
}

TEST_F(WrapperFixture, TheAudioUnitFormGetsVendorIntegersWidenedWithoutSign)
{
    AudioUnitOwner owner;
    owner.vendorAnswer = -2;
    VST2AU::CPluginWrapperLite* wrapper = VST2AU::NewPluginWrapper();
    wrapper->Initialize(nullptr, &owner);
    wrapper->LoadPlugin("Static Linked");
    // One bit above the low 32 and a 5 below them. The upper half is cut off, so the owner sees 5.
    const VstIntPtr wide = static_cast<VstIntPtr>((int64_t{1} << 32) | 5);
    EXPECT_EQ(-2, Host(audioMasterVendorSpecific, -1, wide));
    // The index -1 is taken as an unsigned 32-bit number before it is widened, so it arrives as
    // 4294967295 and not as -1.
    EXPECT_EQ(int64_t{0xFFFFFFFF}, owner.vendorIndex);
    EXPECT_EQ(5, owner.vendorValue);
    wrapper->UnloadPlugin();
    wrapper->Release();

    // The standalone form keeps the sign.
    Wrapper& standalone = Loaded();
    (void)standalone;
    // The same fake has been loaded again by a wrapper of the other form. The 0 is that owner's
    // default vendorAnswer.
    EXPECT_EQ(0, Host(audioMasterVendorSpecific, -1, wide));
    EXPECT_EQ(-1, m_owner.vendorIndex);
    EXPECT_EQ(5, m_owner.vendorValue);
}

TEST_F(WrapperFixture, ADisplayUpdateFromTheAudioThreadOnlyReachesTheOwner)
{
    Loaded();
    std::thread audio([this] { EXPECT_EQ(0, Host(audioMasterUpdateDisplay)); });
    // The log has no lock, so the test waits for the thread to end before reading it.
    audio.join();
    EXPECT_EQ((std::vector<std::string>{"names"}), m_owner.log);
    // The wrapper must not query the plug-in for its names on this thread; it only passes the
    // notice on.
    EXPECT_TRUE(m_fake.calls.empty());
}

} // namespace WrapperTests_
