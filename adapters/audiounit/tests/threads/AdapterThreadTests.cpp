// The unit on two threads: MIDI sent on one thread while another renders
// blocks arrives whole, once and in order; and two opens at once are
// carried out one after the other.

#include "FakeInstrument.h"
#include "HostBuffers.h"
#include "UnitUnderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using brontel::autest::FakeInstrument;
using brontel::autest::FakeSettings;
using brontel::autest::HostBus;
using brontel::autest::ProbedMusicDevice;
using brontel::autest::StampAt;
using brontel::autest::UnitUnderTest;

constexpr uint32_t kEvents = 50000;
// After this many events the MIDI thread waits for two blocks, so that no
// block's list fills past its 1024 events.
constexpr uint32_t kEventsBetweenWaits = 512;
constexpr UInt32 kFrames = 64;
// A hang guard, not a timing.
constexpr auto kGuard = std::chrono::minutes(2);

// The event's number from its bytes and frame.
uint32_t Number(const FakeInstrument::Event& event)
{
    return static_cast<uint32_t>(event.delta);
}

bool Whole(const FakeInstrument::Event& event)
{
    const uint32_t n = Number(event);
    return event.type == kVstMidiType && event.bytes[0] == (0x90 | (n % 16)) && event.bytes[1] == (n / 16) % 128 &&
           event.bytes[2] == (n / 2048) % 128 && event.bytes[3] == 0;
}

// A unit whose construction lasts until the other open has begun.
class SlowUnit : public CVST2AUPlugin<CAuEntryPointMusicDeviceBase>
{
public:
    static inline std::atomic<int> s_inside{0};
    static inline std::atomic<int> s_mostInside{0};
    static inline std::atomic<int> s_begun{0};

    explicit SlowUnit(ComponentInstance instance) : CVST2AUPlugin(instance)
    {
        const int now = ++s_inside;
        int most = s_mostInside.load();
        while (now > most && !s_mostInside.compare_exchange_weak(most, now)) {
        }
        const auto until = std::chrono::steady_clock::now() + kGuard;
        while (s_begun.load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        // Room for the other open to come in, were it not held off.
        for (int i = 0; i < 2000; ++i)
            std::this_thread::yield();
        --s_inside;
    }
    static ComponentResult Entry(ComponentParameters* params, void* storage)
    {
        return VST2AUComponentEntry<SlowUnit>(params, storage);
    }
};

} // namespace

TEST(AdapterThreads, MidiSentWhileBlocksRenderArrivesOnceWholeAndInOrder)
{
    FakeSettings settings;
    settings.outputs = 2;
    FakeInstrument::Install(settings);
    {
        UnitUnderTest<ProbedMusicDevice> unit;
        ASSERT_EQ(noErr, AudioUnitInitialize(unit.Instance()));
        FakeInstrument& plugin = *FakeInstrument::Made().at(0);

        std::atomic<uint64_t> blocks{0};
        std::atomic<bool> sent{false};
        std::thread midi([&] {
            for (uint32_t n = 0; n < kEvents; ++n) {
                if (n % kEventsBetweenWaits == 0) {
                    const uint64_t mark = blocks.load();
                    const auto until = std::chrono::steady_clock::now() + kGuard;
                    while (blocks.load() < mark + 2 && std::chrono::steady_clock::now() < until)
                        std::this_thread::yield();
                }
                MusicDeviceMIDIEvent(unit.Instance(), 0x90 | (n % 16), (n / 16) % 128, (n / 2048) % 128, n);
            }
            sent.store(true);
        });
        HostBus bus(2, kFrames);
        Float64 sampleTime = 0.0;
        const auto until = std::chrono::steady_clock::now() + kGuard;
        // Two more blocks after the last event take whatever is still queued.
        uint64_t afterSent = 0;
        while (afterSent < 2 && std::chrono::steady_clock::now() < until) {
            const bool done = sent.load();
            ASSERT_EQ(noErr, brontel::autest::RenderBus(unit.Instance(), 0, bus, StampAt(sampleTime), kFrames));
            sampleTime += kFrames;
            blocks.fetch_add(1);
            if (done)
                ++afterSent;
        }
        midi.join();

        uint32_t next = 0;
        uint32_t faults = 0;
        for (const auto& list : plugin.eventBlocks) {
            EXPECT_LE(list.size(), 1024u);
            for (const FakeInstrument::Event& event : list) {
                if (!Whole(event) || Number(event) != next)
                    ++faults;
                next = Number(event) + 1;
            }
        }
        EXPECT_EQ(0u, faults);
        EXPECT_EQ(kEvents, next);
    }
    FakeInstrument::Uninstall();
}

TEST(AdapterThreads, TwoOpensAtOnceRunOneAfterTheOther)
{
    ComponentDescription description = {brontel::autest::kMusicDeviceType, brontel::autest::kBrontelSubtype,
                                        brontel::autest::kOrvandelManufacturer, 0, 0};
    Component component = AudioUnitStandIn::RegisterEntry(description, &SlowUnit::Entry);
    ComponentInstance instances[2] = {nullptr, nullptr};
    OSErr results[2] = {1, 1};
    auto open = [&](int i) {
        SlowUnit::s_begun.fetch_add(1);
        results[i] = OpenAComponent(component, &instances[i]);
    };
    std::thread first(open, 0);
    std::thread second(open, 1);
    first.join();
    second.join();
    EXPECT_EQ(noErr, results[0]);
    EXPECT_EQ(noErr, results[1]);
    EXPECT_EQ(1, SlowUnit::s_mostInside.load());
    for (ComponentInstance instance : instances)
        if (instance != nullptr)
            CloseComponent(instance);
    UnregisterComponent(component);
}
