// Real-time factor of the whole factory kit through the instrument's
// processReplacing, the plug-in loaded from Brontel.so: all eight drums play
// every sixteenth at 120 BPM from the instrument's own sequencer, each
// through two effects, the master bus through a bus compressor (all in the
// state chunk handed over), 44.1 kHz in 128-frame host blocks. One iteration
// is one host block; rt_factor is audio time over computing time (how many
// such kits one core could run in real time, shown as a rate, "/s").

#include "KitHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;
constexpr unsigned kBlock = 128;

// Two slots per drum, a spread of the cheap and the costly.
const char* const kEngineEffects[KitHost::kNumberOfEngines][2] = {
    {"Parametric EQ", "Channel Compressor"}, {"Delay", "Parametric EQ"}, {"Filter", "Stereo Width"},
    {"Phaser", "Gain"},                      {"Tin Can Verb", "DJ EQ"},  {"Distortion", "Vari-EQ"},
    {"Chorus", "Envelope Shaper"},           {"Bit Crusher", "Flanger"},
};

// state.range(0): 0 the drums alone, 1 with the effects.
void BM_WholeKit(benchmark::State& state)
{
    ::setenv("NIMVAR_SYSTEM_APPLICATION_SUPPORT", BRONTEL_BUILD_ROOT, 1);
    KitHost host;
    std::string error;
    // BRONTEL_BENCH_PLUGIN names another build of the plug-in, so that two
    // builds run through one benchmark binary in an A/B comparison.
    const char* plugin = std::getenv("BRONTEL_BENCH_PLUGIN");
    if (!host.Load(plugin != nullptr && *plugin != '\0' ? plugin : BRONTEL_PLUGIN_PATH, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    host.Start(kRate, kBlock, 120.0);
    std::string kit = host.GetState();
    bool ok = !kit.empty();
    for (unsigned e = 0; ok && e < KitHost::kNumberOfEngines; ++e) {
        ok = KitHost::SetPattern(kit, e, "xxxxxxxxxxxxxxxx", error);
        for (unsigned slot = 0; ok && state.range(0) == 1 && slot < 2; ++slot)
            ok = KitHost::SetEffect(kit, static_cast<int>(e), slot, host.EffectPresetPath(kEngineEffects[e][slot]),
                                    error);
    }
    if (ok && state.range(0) == 1)
        ok = KitHost::SetEffect(kit, KitHost::kMasterChain, 0, host.EffectPresetPath("Bus Compressor"), error);
    if (!ok) {
        state.SkipWithError(error.c_str());
        return;
    }
    host.SetState(kit);

    std::vector<float> data[KitHost::kNumberOfOutputs];
    float* outputs[KitHost::kNumberOfOutputs];
    for (unsigned c = 0; c < KitHost::kNumberOfOutputs; ++c) {
        data[c].assign(kBlock, 0.0f);
        outputs[c] = data[c].data();
    }
    host.Play();
    // One bar first, so every drum has voices sounding.
    for (unsigned b = 0; b < static_cast<unsigned>(16 * host.SamplesPerSixteenth() / kBlock); ++b)
        host.RenderBlock(outputs, kBlock);
    for (auto _ : state) {
        host.RenderBlock(outputs, kBlock);
        benchmark::DoNotOptimize(outputs[0][0]);
    }
    state.counters["rt_factor"] =
        benchmark::Counter(static_cast<double>(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WholeKit)->Arg(0)->Arg(1);

} // namespace
