/*
 * Plays sounds through a player, its client base and a stream manager on a fake device, and checks
 * the samples that come out. The manager gives the device a callback, RunBlock calls it to fill
 * the device buffer from the clients and their processors, and Sample reads the result. A stream
 * stops inside a block that finds no client left, so a test has to run a further block after the
 * last client goes. The default manager and the log are shared by the process, so the fixture
 * swaps in its own device and log and later restores the old log.
 */
#include "AllocationCounter.h"

#include "VAudio/VSound.h"
#include "VAudio/VSoundPlayer.h"
#include "VAudio/VStreamManager.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VAudio;

namespace soundplayertest {

// The sound lengths below are chosen against this block size: 40 frames end inside the first
// block, 64 fill it exactly, and 70 and 100 run into a second one.
constexpr uint32_t kChannels = 2;
constexpr uint32_t kFrames = 64;

// A device whose blocks the test runs, on whichever thread calls RunBlock.
class TestDevice : public IStreamDevice
{
public:
    // The reference that comes with the new buffer belongs to the device, and the destructor gives
    // it back.
    TestDevice() : IStreamDevice(nullptr, kChannels, kFrames), buffer(new VAudioBuffer(kChannels, kFrames)) {}
    ~TestDevice() override { buffer->Release(); }

    void SetBlockCallback(BlockCallback function, void* context) override
    {
        // The context goes in before the function because RunBlock reads the function first. In
        // the other order, a block on another thread could call a newly set function with the old
        // or null context.
        m_context.store(context);
        m_callback.store(function);
    }
    bool Start() override
    {
        // A refused start is counted as well, so starts is the number of attempts, not of
        // successes.
        ++starts;
        return startResult;
    }
    void Stop() override { ++stops; }

    bool HasCallback() const { return m_callback.load() != nullptr; }
    void RunBlock()
    {
        // The pointer is loaded once, so the null test and the call use the same value even if
        // another thread changes the callback in between.
        if (BlockCallback function = m_callback.load())
            function(buffer, m_context.load());
    }
    float Sample(uint32_t channel, uint32_t frame)
    {
        // The channel pointer already stands on the channel's first sample, so an interleaved
        // buffer needs a step over the other channel: frame 3 lies 6 floats further on, while in a
        // planar buffer it lies 3 further on.
        const uint32_t step = buffer->IsInterleaved() ? kChannels : 1;
        return buffer->MutableChanDataAsFloat32s(channel)[frame * step];
    }
    // Compares counts instead of keeping a flag, so the tests can also check how many starts and
    // stops there were. Code that resets the counts must reset both, or this answer goes wrong.
    bool Running() const { return starts.load() > stops.load(); }

    VAudioBuffer* buffer;
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    bool startResult = true;

private:
    std::atomic<BlockCallback> m_callback{nullptr};
    std::atomic<void*> m_context{nullptr};
};

// A client that renders one value everywhere and notes the stream times it is given.
class ConstantClient : public VStreamClient
{
public:
    explicit ConstantClient(float value) : m_value(value) {}
    void ProcessBuffer(double streamTime) override
    {
        // Noted before the null check, so the number of entries is the number of calls even for a
        // client without a stream buffer. The push can allocate, which makes this client unfit for
        // the allocation test.
        times.push_back(streamTime);
        VAudioBuffer* buffer = GetStreamBuffer();
        if (buffer == nullptr)
            return;
        // The index has no interleave step, so this relies on a client's stream buffer keeping
        // each channel in one run, even when the device buffer is interleaved.
        for (uint32_t c = 0; c < buffer->GetChannels(); ++c)
            for (uint32_t k = 0; k < buffer->GetFrames(); ++k)
                buffer->MutableChanDataAsFloat32s(c)[k] = m_value;
    }
    std::vector<double> times;

private:
    float m_value;
};

// Adds a function of each input sample into the output.
class MapProcessor : public IAudioProcessor
{
public:
    explicit MapProcessor(std::function<float(float)> map) : IAudioProcessor(nullptr), m_map(std::move(map)) {}
    void Process(VAudioBuffer& input, VAudioBuffer& output) override
    {
        // The sizes come from the input, so the output must have at least as many channels and
        // frames. Because the result is added, samples left in an output that was not cleared
        // would show up in the sum.
        for (uint32_t c = 0; c < input.GetChannels(); ++c)
            for (uint32_t k = 0; k < input.GetFrames(); ++k)
                output.MutableChanDataAsFloat32s(c)[k] += m_map(input.MutableChanDataAsFloat32s(c)[k]);
    }

private:
    std::function<float(float)> m_map;
};

// Keeps the logged lines so that tests can compare them. The lock lets one thread log from inside
// a block while the test thread counts.
class CollectingLog : public VLog
{
public:
    CollectingLog() : VLog(nullptr) {}
    void AddString(const char* line) override
    {
        std::lock_guard<std::mutex> hold(m_guard);
        // A std::string must not be built from a null pointer. An empty entry still makes the line
        // count in Size.
        m_lines.push_back(line != nullptr ? line : "");
    }
    // Matches whole lines, not parts of them. Tests pair it with Size to show that nothing besides
    // the expected lines was logged.
    int Count(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(m_guard);
        int n = 0;
        for (const std::string& l : m_lines)
            n += l == line;
        return n;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> hold(m_guard);
        return m_lines.size();
    }

private:
    std::mutex m_guard;
    std::vector<std::string> m_lines;
};

// Sample (c, k) of a test sound: distinct for every channel and frame.
float SourceSample(uint32_t channel, uint64_t frame)
{
    // Counting from frame + 1 keeps the first sample off zero, so a lost first frame differs from
    // silence. Channel 0 begins at 0.001 and channel 1 at 0.002, and in any one frame channel 1
    // has twice the value of channel 0, so swapped channels show too.
    return static_cast<float>(channel + 1) * 0.001f * static_cast<float>(frame + 1);
}

// Fills a new sound with the SourceSample ramp, or with one constant if value is not zero. Zero
// selects the ramp, so a silent sound cannot be asked for. The caller takes over the returned
// reference.
VSound* MakeSound(uint32_t channels, uint32_t frames, bool interleaved, float value = 0.0f)
{
    VSound* sound = VSound::New();
    VAudioBuffer* buffer = new VAudioBuffer(0, 0);
    buffer->Init(eAudioFormatFloat, channels, frames, 44100.0f, 32, interleaved, 0);
    const uint32_t step = interleaved ? channels : 1;
    for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t k = 0; k < frames; ++k)
            buffer->MutableChanDataAsFloat32s(c)[k * step] = value != 0.0f ? value : SourceSample(c, k);
    sound->SetAudioBuffer(buffer);
    // From here on the sound's own reference has to keep the buffer alive.
    buffer->Release();
    return sound;
}

// A manager of its own on a test device of its own.
struct PrivateStream
{
    // The body runs after both member initializers, although they are written below it, so the
    // manager and the device exist by then. The device has to be set before a client is added,
    // because adding one tries to start the stream.
    PrivateStream() { manager->SetStreamDevice(device); }
    VObjectRef<VStreamManager> manager{VStreamManager::New(), true};
    VObjectRef<TestDevice> device{new TestDevice(), true};
};

// The caller owns the returned reference. Once a player has dropped a finished performance, the
// caller's reference is the last one, which the mixing test checks with RetainCount.
VSoundPerformance* MakePerformance(VSound* sound)
{
    VSoundPerformance* performance = VSoundPerformance::New();
    performance->SetSound(sound);
    return performance;
}

// Every test starts with the default manager on a new test device and a log
// of its own, and leaves the manager without clients and stopped.
class SoundPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VLog::SetSafeStartup();
        // The previous log is held by a reference of the test's own, so it still exists when
        // TearDown puts it back. It can be null, hence the checks around Retain and Release.
        m_previousLog = VLog::ms_theLog.load();
        if (m_previousLog != nullptr)
            m_previousLog->Retain();
        VLog::SetLog(log);
        VStreamManager::DefaultManager()->SetStreamDevice(device);
    }
    void TearDown() override
    {
        // Clients leave first, since the stream goes on as long as the manager has one. This
        // includes a player whose sounds had not ended when a test failed early.
        for (VStreamClient* client : m_defaultClients)
            if (client->IsConnected())
                client->Disconnect();
        // The stop happens inside a block, so blocks are run until the device has stopped. The
        // limit of 4 turns a stream that never stops into a failed check instead of a hang.
        for (int i = 0; i < 4 && device->Running(); ++i)
            device->RunBlock();
        EXPECT_FALSE(device->Running());
        VStreamManager::DefaultManager()->SetStreamDevice(nullptr);
        VLog::SetLog(m_previousLog);
        if (m_previousLog != nullptr)
            m_previousLog->Release();
    }

    // A client of the default manager, disconnected after the test.
    template <class T>
    T* DefaultClient(T* client)
    {
        // The raw pointer is for disconnecting in TearDown, and the VObjectRef takes over the
        // reference from the caller's new. Clients therefore outlive the test body and are
        // released with the fixture, after TearDown has disconnected them.
        m_defaultClients.push_back(client);
        m_owned.emplace_back(client, true);
        return client;
    }

    // Googletest builds a new fixture object for each test, so counts, callback and log lines
    // start empty every time.
    VObjectRef<TestDevice> device{new TestDevice(), true};
    VObjectRef<CollectingLog> log{new CollectingLog(), true};

private:
    VLog* m_previousLog = nullptr;
    std::vector<VStreamClient*> m_defaultClients;
    std::vector<VObjectRef<VStreamClient>> m_owned;
};

TEST_F(SoundPlayer, ClassRecordsAndProcessWideObjects)
{
    const struct
    {
        VClass* record;
        const char* name;
        const char* parent;
    } cases[] = {
        {VStreamClient::TheClass(), "VStreamClient", "VObject"},
        {VSoundPlayer::TheClass(), "VSoundPlayer", "VStreamClient"},
        {VSoundPerformance::TheClass(), "VSoundPerformance", "VObject"},
        {VStreamManager::TheClass(), "VStreamManager", "VObject"},
    };
    for (const auto& c : cases) {
        // An assertion that ends the test, because the lines below go through the record's
        // pointer.
        ASSERT_EQ(c.record, VClass::ClassForClassName(c.name));
        EXPECT_STREQ(c.parent, c.record->Parent()->Name()) << c.name;
        EXPECT_EQ(1, c.record->Version()) << c.name;
        // An instance made through the record must name that same record as its class, so a class
        // that passed on its parent's factory would fail here.
        VObjectRef<VObject> made(c.record->NewInstance(), true);
        ASSERT_NE(nullptr, made.Get()) << c.name;
        EXPECT_EQ(c.record, made->Class()) << c.name;
    }
    EXPECT_EQ(VStreamManager::DefaultManager(), VStreamManager::DefaultManager());
    VSoundPlayer* player = VSoundPlayer::DefaultPlayer();
    EXPECT_EQ(player, VSoundPlayer::DefaultPlayer());
    EXPECT_EQ(VSoundPlayer::TheClass(), player->Class());
}

// Each case plays its performances to the end, block by block, and compares
// every device sample with the sum of what should sound there.
TEST_F(SoundPlayer, PerformancesAreMixedUntilTheirSoundsEnd)
{
    // The 64-frame case ends exactly on a block boundary: its first block is full and tells
    // nothing about the end, so a second, silent block has to find it.
    const struct
    {
        const char* name;
        uint32_t soundChannels;
        uint32_t soundFrames;
        bool soundInterleaved;
        int performances;
        bool otherClient;
        bool deviceInterleaved;
    } cases[] = {
        {"mono sound on both channels", 1, 40, true, 1, false, false},
        {"over two blocks", 1, 100, true, 1, false, false},
        {"stereo, one channel each", 2, 64, true, 1, false, false},
        {"planar stereo", 2, 70, false, 1, false, false},
        {"two performances sum", 1, 40, true, 2, false, false},
        {"another client after the player", 1, 40, true, 1, true, false},
        {"interleaved device buffer", 2, 100, true, 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device->buffer->SetInterleaved(c.deviceInterleaved);
        VObjectRef<VSound> sound(MakeSound(c.soundChannels, c.soundFrames, c.soundInterleaved), true);
        VSoundPlayer* player = DefaultClient(VSoundPlayer::New());
        std::vector<VObjectRef<VSoundPerformance>> performances;
        for (int p = 0; p < c.performances; ++p) {
            performances.emplace_back(MakePerformance(sound), true);
            // Nothing here calls Connect: adding a performance is what connects the player, as the
            // check after the loop shows.
            EXPECT_TRUE(player->AddPerformance(performances.back()));
        }
        EXPECT_TRUE(player->IsConnected());
        // Connected after the player, so it is mixed later. If clients replaced the device samples
        // instead of adding to them, the player's sound would be lost here.
        ConstantClient* other = c.otherClient ? DefaultClient(new ConstantClient(0.25f)) : nullptr;
        if (other != nullptr) {
            EXPECT_TRUE(other->Connect());
        }
        const float background = other != nullptr ? 0.25f : 0.0f;

        // The block that finds the end of the sound still plays its start.
        const uint32_t playerBlocks = c.soundFrames / kFrames + 1;
        for (uint32_t block = 0; block < playerBlocks; ++block) {
            device->RunBlock();
            int wrong = 0;
            for (uint32_t ch = 0; ch < kChannels; ++ch) {
                for (uint32_t k = 0; k < kFrames; ++k) {
                    const uint64_t frame = static_cast<uint64_t>(block) * kFrames + k;
                    // Device channel 1 takes source channel 0 when the sound is mono. Past the
                    // sound's last frame the player must add nothing, so the rest of the final
                    // block is just the background.
                    const float sounding =
                        frame < c.soundFrames ? SourceSample(ch < c.soundChannels ? ch : 0, frame) : 0.0f;
                    // An exact comparison works because both sides round alike: there is at most
                    // one addition to the background, and x + x equals 2 * x in floats. Mismatches
                    // are counted, so a bad block gives one failure instead of up to 128.
                    wrong += device->Sample(ch, k) != background + static_cast<float>(c.performances) * sounding;
                }
            }
            EXPECT_EQ(0, wrong) << "block " << block;
            // The player leaves within its last block, not one later. With 100 frames it is
            // connected after block 0 and gone after block 1.
            EXPECT_EQ(block + 1 < playerBlocks, player->IsConnected()) << "block " << block;
        }
        for (const auto& performance : performances)
            EXPECT_EQ(1u, performance->RetainCount());

        // Only the other client is left: the stream runs on without the player.
        device->RunBlock();
        // With no client left the background is 0, so this also shows that the block cleared the
        // buffer and did not repeat the samples of the one before.
        EXPECT_EQ(background, device->Sample(0, 0));
        EXPECT_EQ(background, device->Sample(1, kFrames - 1));
        EXPECT_EQ(other != nullptr, device->Running());
        if (other != nullptr) {
            EXPECT_TRUE(other->Disconnect());
            device->RunBlock();
        }
        // One start and one stop per case, however many performances and clients took part. The
        // device serves all the cases, so both counts go back to zero for the next one.
        EXPECT_EQ(1, device->stops.load());
        EXPECT_EQ(1, device->starts.load());
        device->starts = 0;
        device->stops = 0;
    }
}

TEST_F(SoundPlayer, PlaybackAllocatesNothingOnTheCallback)
{
    if (!brontel::test::AllocationCounter::IsAvailable())
        GTEST_SKIP() << "no allocation counter in this build";
    // 150 frames cover two blocks of 64 and 22 frames of a third. Sound, performances and player
    // are made before the measured calls, so their allocations do not count.
    VObjectRef<VSound> sound(MakeSound(1, 150, true), true);
    VObjectRef<VSoundPerformance> first(MakePerformance(sound), true);
    VObjectRef<VSoundPerformance> second(MakePerformance(sound), true);
    VSoundPlayer* player = DefaultClient(VSoundPlayer::New());
    player->AddPerformance(first);
    player->AddPerformance(second);
    // Two whole blocks, then the one that finds the end and drops both.
    for (int block = 0; block < 3; ++block)
        EXPECT_NO_ALLOCATION(device->RunBlock());
    EXPECT_FALSE(player->IsConnected());
    // The block that finds no client and stops the stream is held to the same rule.
    EXPECT_NO_ALLOCATION(device->RunBlock());
    EXPECT_FALSE(device->Running());
}

// The caller's thread adds performances while another thread runs the
// blocks: every performance is heard whole, none is lost or doubled.
TEST_F(SoundPlayer, PerformancesAddedWhileBlocksRunAreAllHeard)
{
    // Every performance adds 64 frames of 1.0 to channel 0, so the sum must be 2000 * 64 = 128000.
    // One lost would leave 127936 and one doubled would give 128064. These are whole numbers that
    // float and double hold exactly, so the total can be compared for equality.
    constexpr int kPerformances = 2000;
    VObjectRef<VSound> sound(MakeSound(1, kFrames, true, 1.0f), true);
    VSoundPlayer* player = DefaultClient(VSoundPlayer::New());
    std::atomic<bool> added{false};
    std::thread adder([&] {
        for (int p = 0; p < kPerformances; ++p) {
            // The adder drops its reference right after the add, so the player must hold one of
            // its own for as long as the performance sounds.
            VObjectRef<VSoundPerformance> performance(MakePerformance(sound), true);
            player->AddPerformance(performance);
        }
        added = true;
    });
    const double expected = static_cast<double>(kPerformances) * kFrames;
    double heard = 0.0;
    // A hang guard only: the adder's last performance ends two blocks after it.
    for (long block = 0; block < 50000000 && !(added && heard >= expected); ++block) {
        device->RunBlock();
        for (uint32_t k = 0; k < kFrames; ++k)
            heard += device->Sample(0, k);
    }
    adder.join();
    EXPECT_EQ(expected, heard);
    // The sound fills its block exactly, so a further block is needed to find the end and let the
    // player go.
    for (int block = 0; block < 2; ++block)
        device->RunBlock();
    EXPECT_FALSE(player->IsConnected());
    // Adds that race with blocks must not log even a warning, such as the one for a client that is
    // already connected.
    EXPECT_EQ(0u, log->Size());
}

// A sound started just as the last one ends, while the block that found no
// client is stopping the stream: it is heard, on a stream running again.
// Blocks come only while the device runs, as from a real one.
TEST_F(SoundPlayer, ASoundStartedAsTheStreamStopsIsHeard)
{
    constexpr int kPerformances = 1000;
    VObjectRef<VSound> sound(MakeSound(1, kFrames, true, 1.0f), true);
    VSoundPlayer* player = DefaultClient(VSoundPlayer::New());
    std::atomic<bool> done{false};
    std::atomic<long> heard{0};
    std::thread blocks([&] {
        while (!done) {
            // If a start got lost, the device would stay stopped, no block would run and heard
            // would stand still, which is how the failure shows.
            if (!device->Running()) {
                std::this_thread::yield();
                continue;
            }
            device->RunBlock();
            long block = 0;
            for (uint32_t k = 0; k < kFrames; ++k)
                block += device->Sample(0, k) > 0.5f ? 1 : 0;
            // Added after the block has returned. The main thread then adds its next sound while
            // this thread runs the blocks that find the end and stop the stream, which is the
            // overlap under test.
            heard += block;
        }
    });
    int played = 0;
    for (; played < kPerformances; ++played) {
        VObjectRef<VSoundPerformance> performance(MakePerformance(sound), true);
        player->AddPerformance(performance);
        // A guard against a hang only: a lost sound is never heard.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The target grows by 64 frames per sound: 64 for the first, 128 for the second. The next
        // sound is therefore not added before the last one has been heard in full.
        while (heard < static_cast<long>(played + 1) * kFrames && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        // Leaves the loop instead of the test, because the thread must still be joined: destroying
        // a joinable std::thread ends the process. played then stays below 1000 and the final
        // check reports it.
        if (heard < static_cast<long>(played + 1) * kFrames)
            break;
    }
    done = true;
    blocks.join();
    EXPECT_EQ(kPerformances, played) << "a sound started as the stream stopped was never heard";
}

TEST_F(SoundPlayer, ProcessorsRunInOrderAfterTheClientAndAMissingOneIsSkipped)
{
    // The numbers tell the order apart: 1 doubled plus 0.5 is 2.5, while the reverse order would
    // give (1 + 0.5) * 2 = 3.
    PrivateStream stream;
    VStreamManager* manager = stream.manager;
    TestDevice* own = stream.device;
    VObjectRef<ConstantClient> client(new ConstantClient(1.0f), true);
    VObjectRef<MapProcessor> doubling(new MapProcessor([](float x) { return 2.0f * x; }), true);
    VObjectRef<MapProcessor> offset(new MapProcessor([](float x) { return x + 0.5f; }), true);
    client->GetProcessors()->AddObject(doubling);
    // The null entry keeps its place in the list, so the message names index 1 and the processor
    // after it still runs.
    client->GetProcessors()->AddObject(nullptr);
    client->GetProcessors()->AddObject(offset);
    ASSERT_TRUE(manager->AddClient(client));

    // 1 doubled, then offset: each processor writes into a cleared buffer.
    own->RunBlock();
    EXPECT_EQ(2.5f, own->Sample(0, 0));
    EXPECT_EQ(2.5f, own->Sample(1, kFrames - 1));
    EXPECT_EQ(1, log->Count("VStreamClient::DoNextBuffer - Audio processor 1 is NULL?"));
    // Called directly, without the device, to show that the missing processor is logged again on
    // each pass and not just once.
    EXPECT_EQ(3, client->DoNextBuffer(0.0));
    EXPECT_EQ(2, log->Count("VStreamClient::DoNextBuffer - Audio processor 1 is NULL?"));
    EXPECT_EQ(2u, log->Size());

    EXPECT_TRUE(manager->RemoveClient(client));
    // TearDown watches the fixture's device alone, so a test with its own stream has to run the
    // stopping block itself.
    own->RunBlock();
    EXPECT_FALSE(own->Running());
}

TEST_F(SoundPlayer, StreamTimeAdvancesByTheBlockOverTheDeviceRate)
{
    // The time given to a client is that of the block's start: at 48000 it gets 0, then 64 /
    // 48000, then 128 / 48000. A rate of 0 must leave the time at 0 and not divide by it.
    const struct
    {
        float rate;
        double step;
    } cases[] = {{48000.0f, 64.0 / 48000.0}, {44100.0f, 64.0 / 44100.0}, {0.0f, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        PrivateStream stream;
        VStreamManager* manager = stream.manager;
        TestDevice* own = stream.device;
        // Set before the client is added, since that starts the stream. The new stream per case
        // makes the time begin at 0 again.
        own->buffer->SetSampleRate(c.rate);
        VObjectRef<ConstantClient> client(new ConstantClient(0.0f), true);
        ASSERT_TRUE(manager->AddClient(client));
        for (int block = 0; block < 3; ++block)
            own->RunBlock();
        ASSERT_EQ(3u, client->times.size());
        for (int block = 0; block < 3; ++block)
            EXPECT_DOUBLE_EQ(block * c.step, client->times[block]) << block;
        manager->RemoveClient(client);
    }
}

// A second add keeps one entry, and a second start leaves the running stream
// alone.
TEST_F(SoundPlayer, RepeatedAddsAndStartsWarnAndChangeNothing)
{
    PrivateStream stream;
    VStreamManager* manager = stream.manager;
    TestDevice* own = stream.device;
    VObjectRef<ConstantClient> client(new ConstantClient(0.5f), true);
    // The first add also starts the stream. The second still returns true, as the client is
    // connected, while the explicit start returns false because it started nothing.
    EXPECT_TRUE(manager->AddClient(client));
    EXPECT_TRUE(manager->AddClient(client));
    EXPECT_FALSE(manager->StartStreaming());
    EXPECT_EQ(1, log->Count("VStreamManager::AddClient - WARN: Client is already connected to manager!"));
    EXPECT_EQ(1, log->Count("VStreamManager::StartStreaming - WARN: stream is already active!"));
    EXPECT_EQ(2u, log->Size());
    EXPECT_EQ(1, own->starts.load());
    EXPECT_EQ(0, own->stops.load());

    own->RunBlock();
    // A client listed twice would be mixed twice and give 1.0 here, and would have two entries in
    // times after one block.
    EXPECT_EQ(0.5f, own->Sample(0, 0));
    EXPECT_EQ(0.5f, own->Sample(1, kFrames - 1));
    EXPECT_EQ(1u, client->times.size());
    // One removal empties the list: the next block stops the stream.
    manager->RemoveClient(client);
    own->RunBlock();
    EXPECT_FALSE(own->Running());
}

TEST_F(SoundPlayer, StreamingWithoutADeviceFails)
{
    VObjectRef<VStreamManager> manager(VStreamManager::New(), true);
    EXPECT_FALSE(manager->StartStreaming());
    EXPECT_EQ(1, log->Count("VStreamManager::StartStreaming - ERR: No stream manager!"));

    // The client stays listed, without a stream buffer, and is passed over
    // once a device plays the others.
    VObjectRef<ConstantClient> bufferless(new ConstantClient(0.25f), true);
    // With no device the stream cannot start, so the add reports failure.
    EXPECT_FALSE(manager->AddClient(bufferless));
    EXPECT_FALSE(bufferless->IsConnected());
    VObjectRef<TestDevice> own(new TestDevice(), true);
    manager->SetStreamDevice(own);
    VObjectRef<VStreamClient> plain(VStreamClient::New(), true);
    VObjectRef<ConstantClient> playing(new ConstantClient(0.5f), true);
    EXPECT_TRUE(manager->AddClient(playing));
    own->RunBlock();
    // 0.5 and not 0.75: the client without a buffer adds nothing, and it does not keep the next
    // one from playing.
    EXPECT_EQ(0.5f, own->Sample(0, 3));
    manager->RemoveClient(bufferless);
    manager->RemoveClient(playing);

    // A device that does not start leaves the manager inactive.
    own->startResult = false;
    own->RunBlock();
    EXPECT_FALSE(manager->AddClient(plain));
    // One start that worked and one that was refused.
    EXPECT_EQ(2, own->starts.load());
    manager->RemoveClient(plain);
}

TEST_F(SoundPlayer, TheManagerOfAConnectedClientCannotChange)
{
    ConstantClient* client = DefaultClient(new ConstantClient(0.5f));
    ASSERT_TRUE(client->Connect());
    VObjectRef<VStreamManager> other(VStreamManager::New(), true);
    client->SetStreamManager(other);
    EXPECT_EQ(1, log->Count("VStreamClient::SetStreamManager - ERR: Can't set manager whilst active!"));
    // The refused manager was not retained: the test's reference is still the only one.
    EXPECT_EQ(1u, other->RetainCount());

    // Still the default manager's: leaving it silences the stream.
    EXPECT_TRUE(client->Disconnect());
    EXPECT_FALSE(client->IsConnected());
    device->RunBlock();
    EXPECT_EQ(0.0f, device->Sample(0, 0));
    EXPECT_FALSE(device->Running());
    // A client that has already left reports failure and changes nothing.
    EXPECT_FALSE(client->Disconnect());
}

} // namespace soundplayertest
