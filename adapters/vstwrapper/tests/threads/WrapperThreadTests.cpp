// Events queued on one thread while another runs the blocks, as the Audio
// Unit adapter receives MIDI: every event arrives once, whole and in order,
// and the block never waits for the thread that queues.

#include "VstWrapper/PluginWrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

constexpr uint32_t kEvents = 100000;
// Every so often the event is a SysEx message carrying the same number.
constexpr uint32_t kSysExEvery = 16;
// After this many events the queueing thread waits until two blocks have
// run, so one has swapped the lists while nothing was being written: no list
// collects more than this, below its 1024, and no event is dropped for want
// of room.
constexpr uint32_t kEventsBetweenWaits = 512;

// A plug-in that checks every event list it is handed.
struct CheckingPlugin
{
    AEffect effect = {};
    uint32_t next = 0;
    uint32_t fullBlocks = 0;
    uint32_t faults = 0;
    uint32_t delivered = 0;

    static CheckingPlugin*& Current()
    {
        static CheckingPlugin* current = nullptr;
        return current;
    }
    static AEffect* Entry(audioMasterCallback)
    {
        CheckingPlugin* plugin = Current();
        plugin->effect.magic = kEffectMagic;
        plugin->effect.dispatcher = &Dispatch;
        plugin->effect.processReplacing = &Process;
        plugin->effect.numOutputs = 2;
        plugin->effect.object = plugin;
        return &plugin->effect;
    }
    static void Process(AEffect*, float**, float**, VstInt32) {}
    static VstIntPtr Dispatch(AEffect* e, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
    {
        if (opcode == effProcessEvents)
            static_cast<CheckingPlugin*>(e->object)->Check(*static_cast<const VstEvents*>(ptr));
        return 0;
    }

    // The number an event carries, checked against its second copy; ~0u when torn.
    static uint32_t Number(const VstEvent& event)
    {
        if (event.type == kVstMidiType) {
            const auto& midi = reinterpret_cast<const VstMidiEvent&>(event);
            uint32_t n = 0;
            for (int i = 0; i < 4; ++i)
                n = (n << 7) | (static_cast<unsigned char>(midi.midiData[i]) & 0x7F);
            return n == static_cast<uint32_t>(midi.deltaFrames) && midi.byteSize == sizeof(VstMidiEvent) ? n : ~0u;
        }
        const auto& sysex = reinterpret_cast<const VstMidiSysexEvent&>(event);
        uint32_t n = 0, check = 0;
        if (event.type != kVstSysExType || sysex.dumpBytes != 8 || sysex.deltaFrames != 0)
            return ~0u;
        std::memcpy(&n, sysex.sysexDump, 4);
        std::memcpy(&check, sysex.sysexDump + 4, 4);
        return check == ~n ? n : ~0u;
    }

    void Check(const VstEvents& list)
    {
        for (VstInt32 i = 0; i < list.numEvents; ++i) {
            const uint32_t n = Number(*list.events[i]);
            // In order, none twice; a gap only after a full list dropped events.
            if (n == ~0u || n < next || (n > next && fullBlocks == 0))
                ++faults;
            next = n + 1;
        }
        if (list.numEvents == VstWrapper::TPluginWrapperLite<int32_t>::kMaxEvents)
            ++fullBlocks;
        delivered += static_cast<uint32_t>(list.numEvents);
    }
};

} // namespace

TEST(WrapperThreads, EventsQueuedWhileBlocksRunArriveOnceWholeAndInOrder)
{
    CheckingPlugin plugin;
    CheckingPlugin::Current() = &plugin;
    VstWrapper::SetPluginEntry(&CheckingPlugin::Entry);
    Vst2Standalone::CPluginWrapperLite wrapper;
    wrapper.LoadPlugin("static linked");
    wrapper.SetSampleRate(48000.0f);
    wrapper.SetBlockSize(64);
    float* channels[2] = {wrapper.DummyBuffers()[0], wrapper.DummyBuffers()[1]};

    std::atomic<bool> queued{false};
    std::atomic<uint64_t> blocks{0};
    std::thread midi([&] {
        for (uint32_t n = 0; n < kEvents; ++n) {
            if (n % kEventsBetweenWaits == 0) {
                const uint64_t mark = blocks.load();
                while (blocks.load() < mark + 2)
                    std::this_thread::yield();
            }
            if (n % kSysExEvery == 0) {
                uint8_t bytes[8];
                const uint32_t check = ~n;
                std::memcpy(bytes, &n, 4);
                std::memcpy(bytes + 4, &check, 4);
                wrapper.DoMidiSysEx(bytes, 8);
            } else {
                wrapper.DoMidi(static_cast<uint8_t>((n >> 21) & 0x7F), static_cast<uint8_t>((n >> 14) & 0x7F),
                               static_cast<uint8_t>((n >> 7) & 0x7F), static_cast<uint8_t>(n & 0x7F), n);
            }
        }
        queued.store(true, std::memory_order_release);
    });
    // The audio thread: blocks as fast as they come, then one that finds
    // everything queued.
    while (!queued.load(std::memory_order_acquire)) {
        wrapper.ProcessData(channels, 64, nullptr);
        blocks.fetch_add(1);
        std::this_thread::yield();
    }
    midi.join();
    wrapper.ProcessData(channels, 64, nullptr);

    EXPECT_EQ(0u, plugin.faults);
    EXPECT_EQ(0u, plugin.fullBlocks);
    EXPECT_EQ(kEvents, plugin.delivered);
    EXPECT_EQ(kEvents, plugin.next);
    wrapper.UnloadPlugin();
    VstWrapper::SetPluginEntry(nullptr);
}
