// What a panic costs the audio thread: every slot of the kit (eight engine
// chains and the master chain, 27 slots) reset at once, at 192 kHz with
// 128-frame blocks. The slots hold delays (two 8-second lines each), reverbs
// (24 comb and allpass lines), both in turn, or freezers (a 2-second loop
// per channel), set up from their factory defaults and run until their lines
// are full of sound. One iteration is the panic alone (measure 0),
// the panic and the block that follows it in every slot (1), or that block
// alone for reference (2); "block_percent" is the iteration's share of the
// 0.67 ms a block lasts.

#include "AudioBlockFloatingPoint.h"

#include "core/FixedString.h"

#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include "VDSP/SongInfo.h"
#include "VDSP/VDSPLibrary.h"

#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"
#include "VFoundation/VXMLFileIOTinyXml.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr float kRate = 192000.0f;
constexpr unsigned kBlock = 128;
constexpr int kSlots = 27;

// Once per process: the XML back end and the classes an effect's default
// preset names, and the signal-processing library.
void RegisterClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VXMLFile::SetIXMLFileIOFactory(new VXMLFileIOTinyXmlFactory());
    VXMLFile::TheClass();
    VString::TheClass();
    VObjectArray::TheClass();
    FixedString::TheClass();
    Effect::TheClass();
    EffectChain::TheClass();
    VDSP::InitializeLibrary();
}

enum Kind { kDelays, kReverbs, kMixed, kFreezers };
enum Measure { kPanic, kPanicAndBlock, kBlockAlone };

class ResetRig
{
public:
    explicit ResetRig(Kind kind)
    {
        ::setenv("NIMVAR_SYSTEM_APPLICATION_SUPPORT", BRONTEL_BUILD_ROOT, 1);
        RegisterClasses();
        m_setter.SetSongInfo(&m_song);
        m_setter.Initialize(0, 1, 4096, kRate);
        m_setter.SetOversample(1);
        m_setter.SetSampleRate(kRate);
        m_setter.SetBlockLength(static_cast<int>(kBlock));
        m_setter.SetBpm(120.0f);
        m_setter.SetTimeSig(4, 4);
        m_setter.SetTune(440.0f);
        for (int i = 0; i < kSlots; ++i) {
            const bool delay = kind == kDelays || (kind == kMixed && i % 2 == 0);
            const Effect::EEffectType type =
                kind == kFreezers ? Effect::e_audioFreezer : delay ? Effect::e_delay : Effect::e_tinCanVerb;
            Effect* slot = Effect::New();
            slot->UpdateSongInfo(&m_song);
            slot->SetEffectType(type, &m_song, true);
            slot->SetActive(true);
            slot->PushActiveStatus(true);
            slot->SetTargetMix(slot->GetMix(ModulationSources::e_actual));
            m_slots.push_back(slot);
        }
        for (unsigned c = 0; c < 2; ++c) {
            m_in[c].resize(kBlock);
            m_out[c].resize(kBlock);
            m_inPointers[c] = m_in[c].data();
            m_outPointers[c] = m_out[c].data();
        }
        // Nine seconds of noise: every line holds sound from end to end.
        uint32_t state = 1u;
        const unsigned blocks = static_cast<unsigned>(9.0f * kRate) / kBlock;
        for (unsigned b = 0; b < blocks; ++b) {
            for (unsigned c = 0; c < 2; ++c)
                for (float& x : m_in[c]) {
                    state = state * 196314163u + 907633515u;
                    x = 0.25f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
                }
            Block();
        }
    }
    ~ResetRig()
    {
        for (Effect* slot : m_slots)
            slot->Release();
    }
    ResetRig(const ResetRig&) = delete;
    ResetRig& operator=(const ResetRig&) = delete;

    void Panic()
    {
        for (Effect* slot : m_slots)
            slot->Panic();
    }
    void Block()
    {
        for (Effect* slot : m_slots)
            slot->Process(const_cast<const float**>(m_inPointers), m_outPointers, kBlock, false, &m_song);
    }
    float Out() const { return m_out[0][0]; }

private:
    VDSP::SongInfo m_song;
    VDSP::SongInfoSetter m_setter;
    std::vector<Effect*> m_slots;
    std::vector<float> m_in[2], m_out[2];
    float* m_inPointers[2];
    float* m_outPointers[2];
};

// range(0): Kind; range(1): Measure.
void BM_PanicOfTheKitsSlots(benchmark::State& state)
{
    brontel::test::AudioThreadFloatingPoint environment;
    ResetRig rig(static_cast<Kind>(state.range(0)));
    const Measure measure = static_cast<Measure>(state.range(1));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (measure != kBlockAlone)
            rig.Panic();
        if (measure != kPanic)
            rig.Block();
        benchmark::DoNotOptimize(rig.Out());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double blockSeconds = static_cast<double>(kBlock) / kRate;
    state.counters["block_percent"] = 100.0 * seconds / (static_cast<double>(state.iterations()) * blockSeconds);
}
BENCHMARK(BM_PanicOfTheKitsSlots)
    ->ArgNames({"kind", "measure"})
    ->ArgsProduct({{kDelays, kReverbs, kMixed, kFreezers}, {kPanic, kPanicAndBlock, kBlockAlone}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
