// Real-time factor of the whole factory kit: all eight drums play every
// sixteenth at 120 BPM, each through two effects, the master bus through a
// bus compressor, 44.1 kHz in 128-frame host blocks. One iteration is one
// host block; rt_factor is audio time over computing time (how many such
// kits one core could run in real time, shown as a rate, "/s").

#include "KitPlayer.h"

#include "AudioBlockFloatingPoint.h"

#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;
constexpr unsigned kBlock = 128;

// Two slots per drum, a spread of the cheap and the costly.
const Effect::EEffectType kEngineEffects[KitPlayer::kNumberOfEngines][2] = {
    {Effect::e_parametricEQ, Effect::e_channelCompressor}, {Effect::e_delay, Effect::e_parametricEQ},
    {Effect::e_filter, Effect::e_stereoWidth},            {Effect::e_phaser, Effect::e_gain},
    {Effect::e_tinCanVerb, Effect::e_djEQ},               {Effect::e_distortion, Effect::e_variEQ},
    {Effect::e_chorus, Effect::e_envelopeShaper},         {Effect::e_bitCrusher, Effect::e_flanger},
};

// As the editor does: the type with its default preset (without it every
// parameter is 0 and many effects fall silent), then the slot switched on,
// both as set and as the audio side sees it.
void SwitchOn(Effect& effect, Effect::EEffectType type, KitPlayer& player)
{
    effect.SetEffectType(type, player.GetSongInfo(), true);
    effect.SetActive(true);
    effect.PushActiveStatus(true);
}

// state.range(0): 0 the drums alone, 1 with the effects.
void BM_WholeKit(benchmark::State& state)
{
    ::setenv("NIMVAR_SYSTEM_APPLICATION_SUPPORT", BRONTEL_BUILD_ROOT, 1);
    KitPlayer::RegisterClasses();
    KitPlayer player(kRate, kBlock, 120.0);
    std::string error;
    if (!player.LoadFactoryDrums(KitPlayer::DefaultFactoryDrumsFolder(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (unsigned e = 0; e < KitPlayer::kNumberOfEngines; ++e) {
        player.SetPattern(e, "xxxxxxxxxxxxxxxx");
        if (state.range(0) == 1)
            for (unsigned slot = 0; slot < 2; ++slot)
                if (Effect* effect = player.GetEngineAt(e).GetEffectChain().GetEffect(slot))
                    SwitchOn(*effect, kEngineEffects[e][slot], player);
    }
    if (state.range(0) == 1)
        if (Effect* effect = player.GetMasterChannel().GetEffectChain().GetEffect(0))
            SwitchOn(*effect, Effect::e_busCompressor, player);

    std::vector<float> data[KitPlayer::kNumberOfOutputs];
    float* outputs[KitPlayer::kNumberOfOutputs];
    for (unsigned c = 0; c < KitPlayer::kNumberOfOutputs; ++c) {
        data[c].assign(kBlock, 0.0f);
        outputs[c] = data[c].data();
    }
    player.Start();
    brontel::test::AudioThreadFloatingPoint environment;
    // One bar first, so every drum has voices sounding.
    for (unsigned b = 0; b < static_cast<unsigned>(16 * player.SamplesPerSixteenth() / kBlock); ++b)
        player.RenderBlock(outputs, kBlock);
    for (auto _ : state) {
        player.RenderBlock(outputs, kBlock);
        benchmark::DoNotOptimize(outputs[0][0]);
    }
    state.counters["rt_factor"] =
        benchmark::Counter(static_cast<double>(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WholeKit)->Arg(0)->Arg(1);

} // namespace
