// The instrument linked into the process and driven through the in-process
// host as the standalone host drives it: what it reports, a note played
// from queued MIDI, the transport it reads, the state carried from one
// instrument to another, no allocation on the audio path, and its editor in
// a host's window with the passes coming from the run loop.

#include "WrapperFakes.h"

#include "AllocationCounter.h"
#include "HomeSandbox.h"
#include "HostWindow.h"

#include "core/EntryPoints.h"
#include "core/Kriel.h"

#include "application/CApplicationRunLoop.h"

#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/CUILock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace InstrumentTests_ {

using brontel::test::HostWindow;
using brontel::test::StandaloneOwner;
using Wrapper = Vst2Standalone::CPluginWrapperLite;

namespace {

// Sizes both the buffers and the pointer array. ProcessData is given no channel count, so this
// must cover the 18 outputs that the instrument reports.
constexpr int kOutputs = 18;
// Serves as the announced block size, the frame count of each ProcessData call and the length of
// each buffer, so the three cannot drift apart.
constexpr int kFrames = 256;

class LinkedInstrument : public sandbox::HomeSandboxTest
{
protected:
    void SetUp() override
    {
        Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
        // The baseline is read before the library starts. Taken later, it would include threads
        // the library had started, and TearDown could not tell that they were left running.
        m_threadsAtStart = VCtrl::CTimerPassRunner::ThreadCount();
        InitializeLibraryOnLoad();
        for (int c = 0; c < kOutputs; ++c) {
            // The buffers get their full length here and are not resized afterwards, which keeps
            // the pointers in m_channels valid for the whole test.
            m_memory[c].assign(kFrames, 0.0f);
            m_channels[c] = m_memory[c].data();
        }
    }
    void TearDown() override
    {
        // Wrappers go before the library is uninitialized, because their instruments run its code.
        // The editor test has already unloaded its wrapper, so UnloadPlugin is called a second
        // time there.
        for (Wrapper* wrapper : m_wrappers) {
            wrapper->UnloadPlugin();
            wrapper->Release();
        }
        m_wrappers.clear();
        UninitializeLibraryOnUnload();
        // The outermost release of the lock joins a library thread told to stop.
        { VCtrl::CUILockScope lock; }
        EXPECT_EQ(m_threadsAtStart, VCtrl::CTimerPassRunner::ThreadCount());
    }

    // The instrument through the standalone form, set up for blocks.
    Wrapper& Started(StandaloneOwner& owner)
    {
        Wrapper* wrapper = new Wrapper();
        // Listed before it is loaded, so TearDown releases it even when the load fails or an
        // assertion ends the test early.
        m_wrappers.push_back(wrapper);
        wrapper->Initialize(nullptr, &owner);
        wrapper->LoadPlugin("static linked");
        wrapper->SetSampleRate(48000.0f);
        wrapper->SetBlockSize(kFrames);
        return *wrapper;
    }
    static Kriel* InstrumentOf(Wrapper& wrapper)
    {
        AEffect* effect = wrapper.Plugin();
        // The cast takes two steps because effect->object is an untyped pointer to the AudioEffect
        // part. Only the second step can adjust the address if that part does not sit at the start
        // of Kriel.
        return effect != nullptr ? static_cast<Kriel*>(static_cast<AudioEffect*>(effect->object)) : nullptr;
    }
    static std::vector<uint8_t> State(Wrapper& wrapper)
    {
        void* buffer = nullptr;
        // SaveState hands over a buffer that the caller must release with free, so the bytes are
        // copied out first. A null buffer with size 0 gives an empty vector.
        const uint32_t size = wrapper.SaveState(&buffer, 0);
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
        std::free(buffer);
        return bytes;
    }

    int m_threadsAtStart = 0;
    std::vector<Wrapper*> m_wrappers;
    std::vector<float> m_memory[kOutputs];
    float* m_channels[kOutputs] = {};
};

} // namespace

TEST_F(LinkedInstrument, ReportsItselfPlaysQueuedMidiAndReadsTheWrappersTransport)
{
    StandaloneOwner owner;
    Wrapper& wrapper = Started(owner);
    ASSERT_NE(nullptr, wrapper.Plugin());
    EXPECT_EQ(32, wrapper.GetNumParameters());
    EXPECT_EQ(0, wrapper.GetNumInputs());
    EXPECT_EQ(18, wrapper.GetNumOutputs());
    EXPECT_TRUE(wrapper.IsSynth());
    EXPECT_TRUE(wrapper.UsesChunks());
    EXPECT_EQ(0x7242764F, wrapper.GetVstID());
    EXPECT_EQ(0, wrapper.GetInitialDelay());
    int32_t width = 0;
    wrapper.GetBufferWidth(&width);
    EXPECT_EQ(18, width);

    // Note-on for note 36 at velocity 127, queued at frame 0. It is heard only through the
    // ProcessData calls that follow.
    wrapper.DoMidi(0x90, 36, 127, 0, 0);
    double sum[2] = {0.0, 0.0};
    bool finite = true;
    for (int block = 0; block < 10; ++block) {
        wrapper.ProcessData(m_channels, kFrames, nullptr);
        for (int c = 0; c < 2; ++c)
            for (float sample : m_memory[c]) {
                // Checked apart from the level, since an infinite sample would still pass the
                // loudness comparison below.
                finite = finite && std::isfinite(sample);
                sum[c] += static_cast<double>(sample) * sample;
            }
    }
    EXPECT_TRUE(finite);
    // Root mean square over 10 blocks of 256 frames: the squares of 2560 samples must add up to
    // more than 0.00256.
    EXPECT_GT(std::sqrt(sum[0] / (10 * kFrames)), 1e-3);
    EXPECT_GT(std::sqrt(sum[1] / (10 * kFrames)), 1e-3);

    // The instrument asked for the time through the owner, got the wrapper's record.
    EXPECT_GT(owner.timeRequests, 0);
    const VstTimeInfo& time = *wrapper.GetTimeInfo();
    EXPECT_EQ(120.0, time.tempo);
    EXPECT_EQ(4, time.timeSigNumerator);
    EXPECT_EQ(4, time.timeSigDenominator);
    EXPECT_EQ(48000.0, time.sampleRate);
    Kriel* kriel = InstrumentOf(wrapper);
    ASSERT_NE(nullptr, kriel);
    // Read from the instrument itself, which shows that the record's values arrived there and not
    // only in the wrapper.
    EXPECT_EQ(120.0f, kriel->GetTempo());
    EXPECT_EQ(4, kriel->GetConstSongInfo().m_timeSigNumerator.load());
    Vst2Standalone::MusicalTime transport;
    // Tempo and numerator both differ from the 120 and 4 seen so far, so a value left over from
    // the earlier blocks would show.
    transport.tempo = 90.0;
    transport.timeSigNumerator = 3;
    wrapper.ProcessData(m_channels, kFrames, &transport);
    EXPECT_EQ(90.0f, kriel->GetTempo());
    EXPECT_EQ(3, kriel->GetConstSongInfo().m_timeSigNumerator.load());
}

TEST_F(LinkedInstrument, OneInstrumentsStateRestoredIntoAnotherSavesTheSameBytes)
{
    StandaloneOwner ownerA, ownerB;
    Wrapper& first = Started(ownerA);
    Wrapper& second = Started(ownerB);
    // Something of the first's own, so the two differ before the restore.
    first.SetParameter(3, 0.25f);
    first.ProcessData(m_channels, kFrames, nullptr);
    const std::vector<uint8_t> saved = State(first);
    ASSERT_FALSE(saved.empty());
    uint32_t size = 0;
    ASSERT_TRUE(first.GetStateSize(&size));
    EXPECT_EQ(saved.size(), size);

    // Without this check the final comparison would also pass if RestoreState did nothing.
    ASSERT_NE(saved, State(second));
    second.RestoreState(saved.data(), static_cast<uint32_t>(saved.size()));
    EXPECT_EQ(saved, State(second));
}

TEST_F(LinkedInstrument, QueueingAndBlocksAllocateNothing)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "no allocation counter in this build";
    StandaloneOwner owner;
    Wrapper& wrapper = Started(owner);
    const uint8_t sysex[6] = {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7};
    long allocations = 0, frees = 0;
    for (int block = 0; block < 1000; ++block) {
        // Starts after the load and setup, whose allocations are allowed, and covers queueing as
        // well as processing in each round.
        brontel::test::AllocationCounter counter;
        // Note and offset both move with the block: block 300 plays note 40 at frame 44.
        wrapper.DoMidi(0x90, static_cast<uint8_t>(36 + block % 8), 100, 0, static_cast<uint32_t>(block % kFrames));
        // Releases the note begun four blocks earlier: block 4 ends note 36 from block 0. When the
        // note-on offset is above 200, as in block 230, the events are queued out of time order.
        wrapper.DoMidi(0x80, static_cast<uint8_t>(36 + (block + 4) % 8), 0, 0, 200);
        if (block % 10 == 0)
            wrapper.DoMidiSysEx(sysex, sizeof(sysex));
        wrapper.ProcessData(m_channels, kFrames, nullptr);
        allocations += counter.Count();
        frees += counter.FreeCount();
    }
    EXPECT_EQ(0, allocations);
    EXPECT_EQ(0, frees);
}

TEST_F(LinkedInstrument, TheEditorOpensInTheHostsWindowAndTheRunLoopDrivesIt)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        GTEST_SKIP() << "no DISPLAY";
    HostWindow window;
    std::string error;
    ASSERT_TRUE(window.Open(1135, 640, error)) << error;
    StandaloneOwner owner;
    Wrapper& wrapper = Started(owner);

    ASSERT_TRUE(wrapper.OpenEditor(window.Id(), 0, 0));
    VApplication::CApplicationRunLoop::RunEventLoopForPeriod(0.2);
    // The editor also asks its own vendor-specific questions.
    EXPECT_EQ(1, std::count(owner.log.begin(), owner.log.end(), "resize 1135 640"));
    // Searching backwards from position 0 can match only at the start, so this finds lines that
    // begin with "resize" but carry another size.
    EXPECT_EQ(0, std::count_if(owner.log.begin(), owner.log.end(),
                               [](const std::string& line) { return line.rfind("resize", 0) == 0 && line != "resize 1135 640"; }));
    EXPECT_EQ(1, window.ChildCount());
    ::mkdir(BRONTEL_BUILD_ROOT "/test-shots", 0755);
    EXPECT_TRUE(window.WritePng(BRONTEL_BUILD_ROOT "/test-shots/inproc-editor.png"));
    // The editor draws into the window: not one plain colour.
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(window.Pixels(pixels));
    // The first pixel stands for the background; more than 1000 of the 726400 pixels must differ
    // from it.
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) { return p != pixels[0]; }), 1000);

    EXPECT_TRUE(wrapper.CloseEditor());
    VApplication::CApplicationRunLoop::RunEventLoopForPeriod(0.05);
    EXPECT_EQ(0, window.ChildCount());
    // Opening again works only if CloseEditor cleared the open flag; otherwise OpenEditor would
    // skip effEditOpen and no child would appear.
    ASSERT_TRUE(wrapper.OpenEditor(window.Id(), 0, 0));
    VApplication::CApplicationRunLoop::RunEventLoopForPeriod(0.05);
    EXPECT_EQ(1, window.ChildCount());

    // Unloaded with the editor open: the editor goes first.
    EXPECT_TRUE(wrapper.UnloadPlugin());
    EXPECT_FALSE(wrapper.IsEditorOpen());
    VApplication::CApplicationRunLoop::RunEventLoopForPeriod(0.05);
    EXPECT_EQ(0, window.ChildCount());
}

} // namespace InstrumentTests_
