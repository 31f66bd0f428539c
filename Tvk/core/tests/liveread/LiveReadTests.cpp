// The editor side reading and copying the live model while blocks run on
// another thread. Run under ThreadSanitizer (label "liveread"): every read
// an editor panel makes, and every copy of an undo step, the clipboard or the
// host's chunk, must be free of data races against the blocks.

#include "InstrumentFixture.h"
#include "LiveReadHarness.h"

#include "AllocationCounter.h"

#include "core/Kriel.h"

#include "effects/Clipboard.h"
#include "effects/Effect.h"
#include "effects/EffectChain.h"
#include "effects/UndoAllocator.h"
#include "effects/UndoObject.h"

#include "model/Engine.h"

#include "VCtrl/CUILock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using brontel::test::AllocationCounter;
using brontel::test::InstrumentFixture;
using brontel::test::LiveReadHarness;

namespace {

std::chrono::milliseconds RunLength()
{
    const char* text = std::getenv("BRONTEL_LIVEREAD_MILLISECONDS");
    const int value = text != nullptr ? std::atoi(text) : 0;
    return std::chrono::milliseconds(value > 0 ? value : 2000);
}

// The overlap the run must reach: blocks rendered while the editor passes
// ran, and passes.
constexpr long kMinimumBlocks = 1000;
constexpr long kMinimumPasses = 100;
constexpr auto kOverlapLimit = std::chrono::seconds(30);

class LiveRead : public InstrumentFixture
{
protected:
    Kriel* MakeInstrument()
    {
        UseBuildTreeFactory();
        return Make();
    }
};

TEST_F(LiveRead, EditorPassesAgainstRunningBlocks)
{
    Kriel* kriel = MakeInstrument();
    ASSERT_NE(nullptr, kriel);
    LiveReadHarness harness(*kriel, Host());
    harness.Start();
    harness.RunPassesFor(RunLength());
    // A machine busy with other work gets the overlap a little later.
    const auto giveUp = std::chrono::steady_clock::now() + kOverlapLimit;
    while ((harness.BlocksDuringPasses() < kMinimumBlocks || harness.Passes() < kMinimumPasses) &&
           std::chrono::steady_clock::now() < giveUp)
        harness.RunPassesFor(std::chrono::milliseconds(250));
    harness.Stop();
    std::printf("liveread: %ld blocks during %ld editor passes (%ld blocks in all)\n", harness.BlocksDuringPasses(),
                harness.Passes(), harness.Blocks());
    // The two loops overlapped for real.
    EXPECT_GE(harness.BlocksDuringPasses(), kMinimumBlocks);
    EXPECT_GE(harness.Passes(), kMinimumPasses);
    if (AllocationCounter::IsAvailable()) {
        EXPECT_EQ(0, harness.AudioAllocations());
        EXPECT_EQ(0, harness.AudioFrees());
    }
}

// One plain int shared between the blocks and the passes: a race that
// ThreadSanitizer must report, so that a clean run of the harness means
// something. Registered (under ThreadSanitizer only) as a test that must fail.
TEST_F(LiveRead, CanaryPlainSharedInt)
{
    if (std::getenv("BRONTEL_LIVEREAD_CANARY") == nullptr)
        GTEST_SKIP() << "run by the ThreadSanitizer stage, which expects it to fail";
    Kriel* kriel = MakeInstrument();
    ASSERT_NE(nullptr, kriel);
    int shared = 0;
    LiveReadHarness harness(*kriel, Host());
    harness.SetBlockHook([&shared] { ++shared; });
    harness.Start();
    long seen = 0;
    while (harness.Blocks() < 50)
        seen += shared;
    harness.RunPass();
    seen += shared;
    harness.Stop();
    EXPECT_GE(seen, 0);
}

// ---------------------------------------------------------------- whole copies

// A drum of one of four kinds: every value the copies are compared on
// tells the kind.
constexpr int kLoadedEngine = 5;
constexpr int kKinds = 4;
// Types without delay lines: quick to make under the sanitizers.
const Effect::EEffectType kEffectTypes[kKinds + 2] = {Effect::e_gain,       Effect::e_stereoWidth, Effect::e_distortion,
                                                      Effect::e_bitCrusher, Effect::e_ringMod,     Effect::e_filter};

std::string KindName(int kind)
{
    return "Loaded kind " + std::to_string(kind);
}

Engine* MakeDrum(int kind, VDSP::SongInfo* songInfo)
{
    Engine* drum = Engine::New();
    drum->Initialize(kLoadedEngine, nullptr);
    drum->UpdateSongInfo(songInfo);
    drum->SetName(KindName(kind).c_str());
    drum->SetGain(0.1f + 0.2f * static_cast<float>(kind));
    drum->SetChokeGroup(kind + 1);
    drum->SetControlValue(0, 0.1f * static_cast<float>(kind));
    drum->SetEngineParameter(Engine::e_filterCutoff, ModulationSources::e_velocity, 0.2f + 0.1f * kind);
    EffectChain& chain = drum->GetEffectChain();
    chain.SetPresetName(("Chain " + std::to_string(kind)).c_str());
    for (unsigned slot = 0; slot < 3; ++slot) {
        Effect* effect = chain.GetEffect(slot);
        effect->SetEffectType(kEffectTypes[kind + static_cast<int>(slot)], songInfo, false);
        effect->SetParameter(0.1f + 0.2f * static_cast<float>(kind), 0, ModulationSources::e_actual);
        effect->SetPresetName(("Effect " + std::to_string(kind)).c_str());
    }
    return drum;
}

bool EffectIsOfKind(const Effect& effect, int kind, unsigned slot)
{
    return effect.GetEffectType() == kEffectTypes[kind + static_cast<int>(slot)] &&
           effect.GetParameter(0, ModulationSources::e_actual) == 0.1f + 0.2f * static_cast<float>(kind) &&
           std::string(effect.GetPresetName().GetString()) == "Effect " + std::to_string(kind);
}

// The kind whose every value the engine holds, or -1.
int KindOf(const Engine& engine)
{
    for (int kind = 0; kind < kKinds; ++kind) {
        if (std::string(engine.GetName().GetString()) != KindName(kind))
            continue;
        bool whole = engine.GetGain() == 0.1f + 0.2f * static_cast<float>(kind) &&
                     engine.GetChokeGroup() == kind + 1 &&
                     engine.GetControlValue(0) == 0.1f * static_cast<float>(kind) &&
                     engine.GetEngineParameter(Engine::e_filterCutoff, ModulationSources::e_velocity) ==
                         0.2f + 0.1f * kind &&
                     std::string(engine.GetEffectChain().GetPresetName().GetString()) ==
                         "Chain " + std::to_string(kind);
        for (unsigned slot = 0; slot < 3 && whole; ++slot)
            whole = EffectIsOfKind(*engine.GetEffectChain().GetEffect(slot), kind, slot);
        return whole ? kind : -1;
    }
    return -1;
}

// The clipboard's engine and effect copies, and the undo step's engine copy,
// of an engine that blocks keep loading drums into: each copy is one whole
// drum, never the values of one load with the effects of another still on
// their way.
TEST_F(LiveRead, CopiesDuringDrumLoadsAreWholeLoads)
{
    Kriel* kriel = MakeInstrument();
    ASSERT_NE(nullptr, kriel);
    VDSP::SongInfo* songInfo = kriel->GetSongInfo();
    Clipboard& clipboard = *kriel->GetClipboard();
    LiveReadHarness harness(*kriel, Host());
    // The first kind, whole, before the copies start.
    {
        VCtrl::CUILockScope lock;
        Engine* drum = MakeDrum(0, songInfo);
        ASSERT_TRUE(clipboard.PushLoadingEngine(drum, kLoadedEngine));
        drum->Release();
        kriel->SendMessageToSynth(MessageType::e_loadEngine, kLoadedEngine, -1, -1, -1, -1, -1, SValue(), SValue(),
                                  SValue());
    }
    harness.Start();
    for (int i = 0; i < 5; ++i) {
        const long from = harness.Blocks();
        while (harness.Blocks() < from + 3)
            std::this_thread::yield();
        LiveReadHarness::Tick();
    }
    ASSERT_EQ(0, KindOf(*kriel->GetEngineUI(kLoadedEngine)));

    for (int i = 1; i <= 12 && !HasFailure(); ++i) {
        SCOPED_TRACE(i);
        VCtrl::CUILockScope lock;
        Engine* drum = MakeDrum(i % kKinds, songInfo);
        ASSERT_TRUE(clipboard.PushLoadingEngine(drum, kLoadedEngine));
        drum->Release();
        kriel->SendMessageToSynth(MessageType::e_loadEngine, kLoadedEngine, -1, -1, -1, -1, -1, SValue(), SValue(),
                                  SValue());
        // The load lands in a block; its effects wait for the editor side.
        const long from = harness.Blocks();
        while (harness.Blocks() < from + 2)
            std::this_thread::yield();

        const Engine& live = *kriel->GetEngineUI(kLoadedEngine);
        const Effect* liveEffect = kriel->GetEffectForIndicies(kLoadedEngine, -1, -1, 1);
        ASSERT_TRUE(clipboard.CopyEngine(live, kLoadedEngine, songInfo));
        ASSERT_TRUE(clipboard.CopyEffect(*liveEffect, songInfo));
        Engine* engineCopy = nullptr;
        ASSERT_TRUE(clipboard.m_engineCopy.Pop(&engineCopy));
        // The ring's reference, handed over by the pop.
        VObjectRef<Engine> heldEngine(engineCopy, true);
        EXPECT_NE(-1, KindOf(*engineCopy)) << "engine copy named " << engineCopy->GetName().GetString();
        Effect* effectCopy = nullptr;
        ASSERT_TRUE(clipboard.m_effectCopy.Pop(&effectCopy));
        VObjectRef<Effect> heldEffect(effectCopy, true);
        bool whole = false;
        for (int kind = 0; kind < kKinds; ++kind)
            whole = whole || EffectIsOfKind(*effectCopy, kind, 1);
        EXPECT_TRUE(whole) << "effect copy of type " << effectCopy->GetEffectType();

        // The next load, and the undo step of the engine while it lands.
        if (i % 2 == 0) {
            Engine* next = MakeDrum((i + 1) % kKinds, songInfo);
            ASSERT_TRUE(clipboard.PushLoadingEngine(next, kLoadedEngine));
            next->Release();
            kriel->SendMessageToSynth(MessageType::e_loadEngine, kLoadedEngine, -1, -1, -1, -1, -1, SValue(),
                                      SValue(), SValue());
            const long landed = harness.Blocks();
            while (harness.Blocks() < landed + 2)
                std::this_thread::yield();
            VObjectRef<UndoObject> step;
            kriel->GetUndoAllocator()->GetEngineChangeUndoRef(step, VString("Load"), kLoadedEngine);
            ASSERT_NE(nullptr, step.Get());
            const Engine* saved = static_cast<AllocationUndoObject*>(step.Get())->m_savedEngine.Get();
            EXPECT_NE(-1, KindOf(*saved)) << "undo copy named " << saved->GetName().GetString();
        }
        LiveReadHarness::Tick();
    }
    harness.Stop();
}

} // namespace
