// What the host's state calls cost: effGetChunk (the whole state written)
// and effSetChunk (the whole state read into a live instrument), the plug-in
// loaded from Brontel.so and started as a host starts it, with a block
// between calls as a playing host runs them. state.range(0): 0 the fresh
// instrument's state, 1 the factory kit with every drum playing a pattern
// and two effects per drum.

#include "KitHost.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;
constexpr unsigned kBlock = 128;

const char* PluginPath()
{
    // As in KitBench: another build of the plug-in, for A/B comparisons.
    const char* plugin = std::getenv("BRONTEL_BENCH_PLUGIN");
    return plugin != nullptr && *plugin != '\0' ? plugin : BRONTEL_PLUGIN_PATH;
}

struct StartedInstrument
{
    KitHost host;
    std::vector<float> data[KitHost::kNumberOfOutputs];
    float* outputs[KitHost::kNumberOfOutputs];
    std::string state;

    bool Start(benchmark::State& bench)
    {
        ::setenv("NIMVAR_SYSTEM_APPLICATION_SUPPORT", BRONTEL_BUILD_ROOT, 1);
        std::string error;
        if (!host.Load(PluginPath(), error)) {
            bench.SkipWithError(error.c_str());
            return false;
        }
        host.Start(kRate, kBlock, 120.0);
        for (unsigned c = 0; c < KitHost::kNumberOfOutputs; ++c) {
            data[c].assign(kBlock, 0.0f);
            outputs[c] = data[c].data();
        }
        state = host.GetState();
        if (bench.range(0) == 1) {
            const char* effects[] = {"Parametric EQ", "Delay"};
            for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e) {
                bool ok = KitHost::SetPattern(state, e, KitHost::DemoPattern(e), error);
                for (unsigned slot = 0; ok && slot < 2; ++slot)
                    ok = KitHost::SetEffect(state, static_cast<int>(e), slot, host.EffectPresetPath(effects[slot]),
                                            error);
                if (!ok) {
                    bench.SkipWithError(error.c_str());
                    return false;
                }
            }
            host.SetState(state);
            host.RenderBlock(outputs, kBlock);
            state = host.GetState();
        }
        if (state.empty()) {
            bench.SkipWithError("the instrument gave no state");
            return false;
        }
        bench.counters["chunk_bytes"] = static_cast<double>(state.size());
        return true;
    }
};

void BM_GetChunk(benchmark::State& state)
{
    StartedInstrument instrument;
    if (!instrument.Start(state))
        return;
    for (auto _ : state) {
        std::string chunk = instrument.host.GetState();
        benchmark::DoNotOptimize(chunk.data());
        state.PauseTiming();
        instrument.host.RenderBlock(instrument.outputs, kBlock);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GetChunk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SetChunk(benchmark::State& state)
{
    StartedInstrument instrument;
    if (!instrument.Start(state))
        return;
    for (auto _ : state) {
        instrument.host.SetState(instrument.state);
        state.PauseTiming();
        instrument.host.RenderBlock(instrument.outputs, kBlock);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SetChunk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// effSetChunk while the host's audio thread runs blocks at the pace of real
// time, as a playing host calls it: the load waits only for the block under
// way, so this stays near BM_SetChunk.
void BM_SetChunkWhileBlocksRun(benchmark::State& state)
{
    StartedInstrument instrument;
    if (!instrument.Start(state))
        return;
    std::atomic<bool> stop{false};
    std::thread audio([&instrument, &stop] {
        const auto period = std::chrono::microseconds(static_cast<int64_t>(1e6f * kBlock / kRate));
        auto next = std::chrono::steady_clock::now();
        while (!stop.load(std::memory_order_relaxed)) {
            instrument.host.RenderBlock(instrument.outputs, kBlock);
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    for (auto _ : state)
        instrument.host.SetState(instrument.state);
    stop.store(true, std::memory_order_relaxed);
    audio.join();
}
BENCHMARK(BM_SetChunkWhileBlocksRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
