// Cost of one drum voice at 44.1 kHz: one iteration is a 128-frame host
// block rendered through the whole chain (sliced into 32 frames by the
// voice), plus the effect-chain modulation of each slice. The voice is
// restarted whenever its hit ends, so it always sounds. The rt_factor
// counter is audio time over computing time: how many such voices one core
// could run in real time (shown as a rate, "/s").

#include "AudioBlockFloatingPoint.h"
#include "model/Engine.h"
#include "NeutralVoiceDelegate.h"
#include "model/IVoiceDelegate.h"
#include "model/IVoiceHandlerDelegate.h"
#include "model/Step.h"
#include "model/TimeInfo.h"
#include "model/Voice.h"
#include "model/VoiceManager.h"

#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;
constexpr int kHostBlock = 128;
constexpr int kNumberOfBuffers = 27;

class BenchInstrument : public NeutralVoiceDelegate, public IVoiceHandlerDelegate
{
public:
    explicit BenchInstrument(int block = kHostBlock)
    {
        for (auto& buffer : m_buffers)
            buffer.assign(static_cast<size_t>(block), 0.25f);
    }
    Engine* GetEngine(int engine) override { return engine == 0 ? &m_engine : nullptr; }
    float* GetTemporaryAudioBuffer(unsigned index) override
    {
        return index < static_cast<unsigned>(kNumberOfBuffers) ? m_buffers[index].data() : nullptr;
    }
    TimeInfo* GetTimeInfo() override { return &m_timeInfo; }
    void KillVoice(Voice* voice) override { voice->SetState(Voice::e_tail); }
    void RemoveVoiceFromPlayingList(Voice*) override {}
    void KillVoiceWithPrejudice(Voice* voice) override { voice->SetState(Voice::e_tail); }

    std::vector<float>& Buffer(unsigned index) { return m_buffers[index]; }

    Engine m_engine;
    TimeInfo m_timeInfo;

private:
    std::vector<float> m_buffers[kNumberOfBuffers];
};

void StartHit(Voice& voice)
{
    voice.Initialize();
    Step step;
    voice.Initialize(step, 0.0, 0.0, 0, Voice::kPadIsFromLiveMIDI, 0, true, 127, -1.0, 0.0);
}

// One voice at a rate and host block; `busy` as below.
void RunDrumVoice(benchmark::State& state, bool busy, float rate, int block)
{
    BenchInstrument instrument(block);
    Engine& engine = instrument.m_engine;
    using Src = ModulationSources::EModulationSources;
    engine.SetEngineParameter(Engine::e_ampEnvDecay, ModulationSources::e_actual, 1.0f);
    if (busy) {
        engine.SetEngineParameter(Engine::e_noiseLevel, ModulationSources::e_actual, 0.6f);
        engine.SetEngineParameter(Engine::e_pfDrive, ModulationSources::e_actual, 0.4f);
        engine.SetEngineParameter(Engine::e_outputDrive, ModulationSources::e_actual, 0.3f);
        engine.SetEngineParameter(Engine::e_filterType, ModulationSources::e_actual, 0.0f);
        engine.SetEngineParameter(Engine::e_filterRes, ModulationSources::e_actual, 0.5f);
        engine.SetEngineParameter(Engine::e_subOscLevel, ModulationSources::e_actual, 0.5f);
        engine.SetEngineParameter(Engine::e_lfoFM, ModulationSources::e_actual, 0.3f);
        engine.SetEngineParameter(Engine::e_filterCutoff, ModulationSources::e_fastEnv, 0.3f);
        engine.SetEngineParameter(Engine::e_pitch, ModulationSources::e_vlfo1, 0.05f);
        engine.SetEngineParameter(Engine::e_outputPan, ModulationSources::e_sandH, 0.2f);
        engine.SetEngineParameter(Engine::e_noiseColour, static_cast<Src>(ModulationSources::e_graph1), 0.2f);
        engine.GetEffectChain().GetEffect(0)->SetMix(0.3f, ModulationSources::e_slowEnv);
    }

    Voice voice;
    voice.SetVoiceHandlerDelegate(&instrument);
    voice.SetVoiceDelegate(&instrument);
    voice.SetSampleRate(rate);
    voice.SetBlockSize(block);
    StartHit(voice);

    std::vector<float>& sumLeft = instrument.Buffer(Voice::e_bufferEngineSumLeft);
    std::vector<float>& sumRight = instrument.Buffer(Voice::e_bufferEngineSumRight);
    brontel::test::AudioThreadFloatingPoint environment;
    for (auto _ : state) {
        std::fill(sumLeft.begin(), sumLeft.end(), 0.0f);
        std::fill(sumRight.begin(), sumRight.end(), 0.0f);
        voice.Process(0, block, nullptr);
        for (int slice = 0; slice < block; slice += Voice::kSubProcessBlockSize)
            voice.UpdateEffectChainParameters();
        benchmark::DoNotOptimize(sumLeft.data());
        benchmark::ClobberMemory();
        if (voice.GetState() != Voice::e_playing) {
            state.PauseTiming();
            StartHit(voice);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["rt_factor"] = benchmark::Counter(static_cast<double>(block) / rate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

// state.range(0): 0 the engine's defaults, 1 every stage busy (noise, both
// drives, the SH-101 filter, modulated parameters and a modulated effect slot).
void BM_DrumVoice(benchmark::State& state)
{
    RunDrumVoice(state, state.range(0) == 1, kRate, kHostBlock);
}
BENCHMARK(BM_DrumVoice)->Arg(0)->Arg(1);

// The default voice at another rate (Hz) and host block (frames).
void BM_DrumVoiceAt(benchmark::State& state)
{
    RunDrumVoice(state, false, static_cast<float>(state.range(0)), static_cast<int>(state.range(1)));
}
BENCHMARK(BM_DrumVoiceAt)->Args({96000, 128})->Args({44100, 32})->Args({44100, 1024});

// Several engines' voices through the voice manager, each engine with one
// sounding default voice (the SH-101 type filter), 44.1 kHz, 128 frames.
class ManagerInstrument : public NeutralVoiceDelegate
{
public:
    ManagerInstrument()
    {
        for (auto& buffer : m_buffers)
            buffer.assign(static_cast<size_t>(kHostBlock), 0.0f);
        m_timeInfo.m_uiBlockSize = kHostBlock;
        m_timeInfo.m_bRecord = false;
        for (int e = 0; e < 8; ++e) {
            m_engines[e].SetEngineParameter(Engine::e_ampEnvDecay, ModulationSources::e_actual, 1.0f);
            m_engines[e].SetEngineParameter(Engine::e_pitch, ModulationSources::e_actual, 0.2f + 0.08f * e);
        }
    }
    Engine* GetEngine(int engine) override { return engine >= 0 && engine < 8 ? &m_engines[engine] : nullptr; }
    float* GetTemporaryAudioBuffer(unsigned index) override
    {
        return index < static_cast<unsigned>(kNumberOfBuffers) ? m_buffers[index].data() : nullptr;
    }
    TimeInfo* GetTimeInfo() override { return &m_timeInfo; }
    void VoiceDidStart(Voice* voice) override { m_pManager->VoiceDidStart(voice); }

    Engine m_engines[8];
    TimeInfo m_timeInfo;
    VoiceManager* m_pManager = nullptr;

private:
    std::vector<float> m_buffers[kNumberOfBuffers];
};

// state.range(0): 1 voices in stages, 0 one voice at a time; state.range(1):
// the number of engines sounding. rt_factor counts the whole set.
void BM_DrumVoices(benchmark::State& state)
{
    ManagerInstrument instrument;
    VoiceManager manager;
    instrument.m_pManager = &manager;
    manager.SetVoicesInStages(state.range(0) == 1);
    manager.SetVoiceDelegate(&instrument);
    manager.SetSampleRate(kRate);
    manager.SetBlockSize(kHostBlock);
    manager.InitializeVoices();
    const unsigned engines = static_cast<unsigned>(state.range(1));
    const auto sounds = [&manager](unsigned engine) {
        const VArray1<Voice*>& list = manager.GetSortedList();
        for (int i = 0; i < list.Count(); ++i)
            if (list[i]->GetEngineIndex() == static_cast<int>(engine) && list[i]->GetState() == Voice::e_playing)
                return true;
        return false;
    };
    const auto restart = [&]() {
        for (unsigned e = 0; e < engines; ++e)
            if (!sounds(e))
                manager.NoteOn(0, e, -1, 0, true, 0, 127, 0.0, -1.0, 0.0, 0.0);
    };
    restart();
    brontel::test::AudioThreadFloatingPoint environment;
    for (auto _ : state) {
        manager.ProcessAllVoices(0, kHostBlock, nullptr);
        benchmark::ClobberMemory();
        bool silent = false;
        for (unsigned e = 0; e < engines && !silent; ++e)
            silent = !sounds(e);
        if (silent) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kHostBlock * engines);
    state.counters["rt_factor"] = benchmark::Counter(static_cast<double>(kHostBlock) / kRate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DrumVoices)->Args({0, 4})->Args({1, 4})->Args({0, 5})->Args({1, 5})->Args({0, 8})->Args({1, 8});

} // namespace
