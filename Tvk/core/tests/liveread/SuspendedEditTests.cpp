// Edits the editor side posts while the host runs no block (suspended, or
// its engine stopped) reach the model before the host takes the state and
// before the blocks come back: the same state as with blocks running, byte
// for byte. A host that suspends, resumes and saves in the middle of a burst
// of edits from another thread loses none and applies none twice (label
// "liveread": the ThreadSanitizer stage runs it).

#include "InstrumentFixture.h"

#include "core/Kriel.h"
#include "core/MessagePort.h"

#include "effects/AllocationManager.h"

#include "model/Engine.h"
#include "model/EngineState.h"
#include "model/StepPattern.h"
#include "model/Track.h"

#include "VCtrl/CUILock.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using brontel::test::InstrumentFixture;
using brontel::test::TestHost;
using MT = MessageType::EMessageType;

namespace SuspendedEditTests_ {

constexpr int kBlock = 128;
constexpr float kRate = 44100.0f;
constexpr int kEngines = 8;
constexpr int kStepsUsed = 16;

// Counts the step redraws the synth side asks the editor for.
class TrackUpdates : public IMessageHandler
{
public:
    void HandleMessage(Message* message) override
    {
        if (message->GetMessageType() == MessageType::e_updateTrack)
            ++count;
    }
    long count = 0;
};

class SuspendedEdits : public InstrumentFixture
{
protected:
    // A new instrument, started as a host starts it, with the editor-bound
    // queue open.
    Kriel* MakeStarted(TestHost*& host)
    {
        UseBuildTreeFactory();
        Kriel* kriel = Make();
        if (kriel == nullptr)
            return nullptr;
        host = &Host(m_hosts.size() - 1);
        host->Start(kRate, kBlock);
        Tick();
        host->Render(kBlock);
        Tick();
        return kriel;
    }
    static void Suspend(TestHost& host) { host.Stop(); }
    static void Resume(TestHost& host)
    {
        host.Dispatch(effMainsChanged, 0, 1);
        host.Dispatch(effStartProcess);
    }
    static bool NothingWaits(Kriel& kriel)
    {
        MessagePort& port = *kriel.GetMessagePort();
        return port.GetSynthQueue()->UsedCount() == 0 && port.GetHandOversInFlight() == 0 &&
               port.GetEditorQueue()->UsedCount() == 0;
    }
    // Blocks and editor-side passes until nothing waits on either side.
    void Settle(Kriel& kriel, TestHost& host)
    {
        for (int i = 0; i < 2000 && (i < 4 || !NothingWaits(kriel)); ++i) {
            host.Render(kBlock);
            Tick();
        }
        EXPECT_TRUE(NothingWaits(kriel));
    }
    static std::string Chunk(TestHost& host)
    {
        void* data = nullptr;
        const VstIntPtr length = host.Dispatch(effGetChunk, 0, 0, &data);
        return length > 0 && data != nullptr ? std::string(static_cast<const char*>(data), static_cast<size_t>(length))
                                             : std::string();
    }
    static bool StepOn(Kriel& kriel, int engine, int pattern, int step)
    {
        const Track* track = kriel.GetEngine(engine)->GetPattern(static_cast<unsigned>(pattern))->GetTrack(0);
        return track->GetStep(step)->IsStepOn();
    }
    static std::string DrumPath()
    {
        const std::string factory = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory";
        return factory + "/Drums/Claps/Clap.bronteldrum";
    }

    // What a user does in the editor, through the editor's own roads, each
    // in a pass of its own followed by the editor side's tick.
    void EditAsTheEditorDoes(Kriel& kriel, bool withDrumLoad)
    {
        auto edit = [this, &kriel](MT type, int engine, int pattern, int step, const SValue& v0 = SValue(),
                                   const SValue& v1 = SValue(), const SValue& v2 = SValue()) {
            {
                VCtrl::CUILockScope lock;
                kriel.SendMessageToSynth(type, engine, -1, -1, pattern, -1, step, v0, v1, v2);
            }
            Tick();
        };
        const int current = kriel.GetEngineState(2)->GetCurrentPattern();
        edit(MessageType::e_setStepOn, 2, current, 5, SValue(0.8f));
        edit(MessageType::e_setStepOn, 2, current, 9, SValue(0.4f));
        edit(MessageType::e_setStepOff, 2, current, 5);
        edit(MessageType::e_setStepOn, 0, 3, 1, SValue(0.6f));
        edit(MessageType::e_selectPattern, 0, 3, -1);
        edit(MessageType::e_setStepOn, 0, 3, 7, SValue(0.9f));
        edit(MessageType::e_setEngineParameter, 4, -1, -1, SValue(23), SValue(0), SValue(0.25f));
        edit(MessageType::e_setEngineGain, 1, -1, -1, SValue(0.3f));
        edit(MessageType::e_selectEngine, 3, -1, -1);
        if (withDrumLoad) {
            {
                VCtrl::CUILockScope lock;
                ASSERT_TRUE(kriel.GetAllocationManager()->LoadEngineOnPath(VString(DrumPath().c_str()), 6));
            }
            Tick();
        }
        edit(MessageType::e_setStepOn, 6, current, 2, SValue(0.7f));
    }
};

// The four ways a host can be when the user edits and it then saves.
enum class Way { e_blocksRunning, e_suspendedThenSaved, e_suspendedThenResumed, e_engineStoppedThenSaved };

TEST_F(SuspendedEdits, TheSameEditsGiveTheSameStateWithBlocksOrWithout)
{
    struct Case
    {
        Way way;
        const char* name;
    };
    const Case cases[] = {{Way::e_blocksRunning, "blocks running"},
                          {Way::e_suspendedThenSaved, "suspended, then saved"},
                          {Way::e_suspendedThenResumed, "suspended, then resumed"},
                          {Way::e_engineStoppedThenSaved, "engine stopped, then saved"}};
    for (const bool withDrumLoad : {false, true}) {
        SCOPED_TRACE(withDrumLoad ? "with a drum load" : "edits only");
        std::string reference;
        std::string untouched;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TestHost* host = nullptr;
            Kriel* kriel = MakeStarted(host);
            ASSERT_NE(nullptr, kriel);
            if (untouched.empty())
                untouched = Chunk(*host);
            switch (c.way) {
            case Way::e_blocksRunning:
                EditAsTheEditorDoes(*kriel, withDrumLoad);
                Settle(*kriel, *host);
                reference = Chunk(*host);
                ASSERT_FALSE(reference.empty());
                EXPECT_NE(untouched, reference) << "the edits change the state";
                continue;
            case Way::e_suspendedThenSaved:
                Suspend(*host);
                EditAsTheEditorDoes(*kriel, withDrumLoad);
                EXPECT_EQ(reference, Chunk(*host));
                break;
            case Way::e_suspendedThenResumed:
                Suspend(*host);
                EditAsTheEditorDoes(*kriel, withDrumLoad);
                Resume(*host);
                // In before the first block.
                EXPECT_EQ(0, kriel->GetMessagePort()->GetSynthQueue()->UsedCount());
                EXPECT_EQ(reference, Chunk(*host));
                break;
            case Way::e_engineStoppedThenSaved:
                EditAsTheEditorDoes(*kriel, withDrumLoad);
                // Resumed, but no block for a while.
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                EXPECT_EQ(reference, Chunk(*host));
                break;
            }
            // Nothing is applied again once the blocks come.
            Resume(*host);
            Settle(*kriel, *host);
            EXPECT_EQ(reference, Chunk(*host));
            EXPECT_FALSE(kriel->IsSynthLocked());
        }
    }
}

// A block that is under way keeps the edits for itself or the next one: the
// host's state call does not run the queue beside it.
TEST_F(SuspendedEdits, AStateCallDuringABlockLeavesTheEditsToTheBlocks)
{
    TestHost* host = nullptr;
    Kriel* kriel = MakeStarted(host);
    ASSERT_NE(nullptr, kriel);
    const int current = kriel->GetEngineState(1)->GetCurrentPattern();
    std::atomic<bool> inBlock{false};
    std::atomic<bool> letGo{false};
    host->SetCallHook(audioMasterGetTime, [&] {
        inBlock.store(true);
        while (!letGo.load())
            std::this_thread::yield();
    });
    Suspend(*host);
    const std::string before = Chunk(*host);
    // A host that breaks the rule: a block while suspended, on another thread.
    std::thread blocks([&] { host->Render(kBlock); });
    while (!inBlock.load())
        std::this_thread::yield();
    {
        VCtrl::CUILockScope lock;
        kriel->SendMessageToSynth(MessageType::e_setStepOn, 1, -1, -1, current, -1, 4, SValue(0.5f), SValue(),
                                  SValue());
    }
    // Suspended again while the block runs: only the block under way keeps
    // the host's calls from running the queue.
    Suspend(*host);
    const std::string during = Chunk(*host);
    Resume(*host);
    EXPECT_EQ(1, kriel->GetMessagePort()->GetSynthQueue()->UsedCount()) << "resumed during the block";
    letGo.store(true);
    blocks.join();
    host->SetCallHook(audioMasterGetTime, nullptr);
    EXPECT_EQ(before, during) << "the edit was not applied beside the block";
    Settle(*kriel, *host);
    EXPECT_TRUE(StepOn(*kriel, 1, current, 4)) << "the blocks took the edit";
}

// Another thread posts step edits as fast as the editor could while this one
// suspends, saves, resumes and renders: every edit is applied once, in order.
TEST_F(SuspendedEdits, SuspendingAndResumingAmidABurstOfEditsLosesNoneAndRepeatsNone)
{
    TestHost* host = nullptr;
    Kriel* kriel = MakeStarted(host);
    ASSERT_NE(nullptr, kriel);
    MessagePort& port = *kriel->GetMessagePort();
    TrackUpdates updates;
    port.RegisterEditorHandler(Message::TheClass(), &updates);
    const unsigned synthPostsLost = port.GetNumberOfSynthPostsLost();
    const unsigned editorPostsLost = port.GetNumberOfEditorPostsLost();
    int current[kEngines];
    for (int e = 0; e < kEngines; ++e)
        current[e] = kriel->GetEngineState(e)->GetCurrentPattern();
    // Rounds over every step used: on, off, on... the last round is on.
    constexpr int kRounds = 61;
    constexpr long kEdits = static_cast<long>(kRounds) * kEngines * kStepsUsed;
    // Room for the edits and their redraws in the queues and in the pool the
    // synth side takes its replies from.
    const int room = static_cast<int>(port.GetCapacity() / 4);
    std::atomic<long> posted{0};
    std::thread editor([&] {
        for (long i = 0; i < kEdits; ++i) {
            // The user is slower than a queue nobody empties for a moment.
            while (port.GetSynthQueue()->UsedCount() + port.GetEditorQueue()->UsedCount() > room)
                std::this_thread::yield();
            const int engine = static_cast<int>(i % kEngines);
            const int step = static_cast<int>((i / kEngines) % kStepsUsed);
            const bool on = (i / (kEngines * kStepsUsed)) % 2 == 0;
            VCtrl::CUILockScope lock;
            kriel->SendMessageToSynth(on ? MessageType::e_setStepOn : MessageType::e_setStepOff, engine, -1, -1,
                                      current[engine], -1, step, SValue(0.5f), SValue(), SValue());
            posted.store(i + 1, std::memory_order_release);
        }
    });
    long cycles = 0;
    long suspendedSaves = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (posted.load(std::memory_order_acquire) < kEdits && std::chrono::steady_clock::now() < giveUp) {
        host->Render(kBlock * (1 + cycles % 3));
        Tick();
        Suspend(*host);
        Tick();
        // Every edit posted before a call is in the model when it returns.
        if (cycles % 2 == 0) {
            const long before = posted.load(std::memory_order_acquire);
            EXPECT_FALSE(Chunk(*host).empty());
            Tick();
            EXPECT_GE(updates.count, before) << "saved while suspended";
            ++suspendedSaves;
        }
        const long before = posted.load(std::memory_order_acquire);
        Resume(*host);
        Tick();
        EXPECT_GE(updates.count, before) << "resumed";
        ++cycles;
    }
    editor.join();
    ASSERT_EQ(kEdits, posted.load());
    Settle(*kriel, *host);
    std::printf("suspended edits: %ld suspend and resume cycles, %ld saves while suspended\n", cycles, suspendedSaves);
    EXPECT_GT(cycles, 1);
    EXPECT_EQ(synthPostsLost, port.GetNumberOfSynthPostsLost());
    EXPECT_EQ(editorPostsLost, port.GetNumberOfEditorPostsLost());
    EXPECT_EQ(kEdits, updates.count) << "one redraw per edit: none lost, none repeated";
    for (int e = 0; e < kEngines; ++e)
        for (int s = 0; s < kStepsUsed; ++s)
            EXPECT_TRUE(StepOn(*kriel, e, current[e], s)) << e << " " << s;
    port.UnregisterEditorHandler(&updates);
}

} // namespace SuspendedEditTests_
