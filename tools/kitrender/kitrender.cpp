// kitrender: plays the factory kit through the instrument's sequencer and
// voices into a WAV file, for listening to and profiling the drums outside a
// host.

#include "KitPlayer.h"

#include "AudioBlockFloatingPoint.h"

#include "VAudio/VSound.h"
#include "VAudio/VSoundIODefault.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Usage()
{
    std::fprintf(stderr,
                 "usage: kitrender [--pattern \"x...x...\" (per engine, in engine order) | --demo] [--bars N]\n"
                 "                 [--tempo BPM] [--rate HZ] [--block N] [--outputs 2|18] [--factory FOLDER] out.wav\n");
}

bool ParseNumber(const char* text, double minimum, double maximum, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= minimum && value <= maximum;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> patterns;
    bool demo = false;
    double bars = 2, tempo = 120, rate = 44100, block = 128, outputs = 2;
    std::string factory, outPath;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        bool ok = true;
        if (option == "--demo")
            demo = true;
        else if (option == "--pattern" && hasValue)
            patterns.push_back(argv[++i]);
        else if (option == "--bars" && hasValue)
            ok = ParseNumber(argv[++i], 1, 1000, bars);
        else if (option == "--tempo" && hasValue)
            ok = ParseNumber(argv[++i], 20, 999, tempo);
        else if (option == "--rate" && hasValue)
            ok = ParseNumber(argv[++i], 8000, 192000, rate);
        else if (option == "--block" && hasValue)
            ok = ParseNumber(argv[++i], 1, 8192, block);
        else if (option == "--outputs" && hasValue)
            ok = ParseNumber(argv[++i], 2, 18, outputs) && (outputs == 2 || outputs == 18);
        else if (option == "--factory" && hasValue)
            factory = argv[++i];
        else if (!option.empty() && option[0] != '-' && outPath.empty())
            outPath = option;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "kitrender: bad argument '%s'\n", option.c_str());
            Usage();
            return 2;
        }
    }
    if (outPath.empty() || (demo && !patterns.empty()) || patterns.size() > KitPlayer::kNumberOfEngines) {
        Usage();
        return 2;
    }
    if (patterns.empty())
        demo = true;
    for (const std::string& pattern : patterns)
        if (pattern.size() > 64 || pattern.find_first_not_of("x.") != std::string::npos) {
            std::fprintf(stderr, "kitrender: bad pattern '%s' (use 'x' and '.', at most 64 steps)\n", pattern.c_str());
            return 2;
        }

    // Without a system folder of its own the tool uses the build tree's
    // laid-out factory content.
    ::setenv("NIMVAR_SYSTEM_APPLICATION_SUPPORT", KITRENDER_BUILD_ROOT, 0);
    KitPlayer::RegisterClasses();
    VAudio::VSound::SetSoundIOClass(VAudio::VSoundIODefault::TheClass());
    if (factory.empty())
        factory = KitPlayer::DefaultFactoryDrumsFolder();

    const unsigned blockSize = static_cast<unsigned>(block);
    KitPlayer player(static_cast<float>(rate), blockSize, tempo);
    std::string error;
    if (!player.LoadFactoryDrums(factory, error)) {
        std::fprintf(stderr, "kitrender: %s\n", error.c_str());
        return 1;
    }
    for (unsigned e = 0; e < KitPlayer::kNumberOfEngines; ++e) {
        const std::string pattern = demo ? KitPlayer::DemoPattern(e) : (e < patterns.size() ? patterns[e] : "");
        if (!player.SetPattern(e, pattern)) {
            std::fprintf(stderr, "kitrender: bad pattern '%s' (use 'x' and '.', at most 64 steps)\n", pattern.c_str());
            return 2;
        }
    }

    const unsigned long totalFrames = static_cast<unsigned long>(bars * 16.0 * player.SamplesPerSixteenth() + 0.5);
    std::vector<std::vector<float>> channelData(KitPlayer::kNumberOfOutputs, std::vector<float>(blockSize));
    float* channels[KitPlayer::kNumberOfOutputs];
    for (unsigned c = 0; c < KitPlayer::kNumberOfOutputs; ++c)
        channels[c] = channelData[c].data();
    const unsigned written = static_cast<unsigned>(outputs);
    std::vector<float> interleaved(totalFrames * written);

    player.Start();
    {
        brontel::test::AudioThreadFloatingPoint audioThread;
        for (unsigned long at = 0; at < totalFrames; at += blockSize) {
            const unsigned frames = static_cast<unsigned>(std::min<unsigned long>(blockSize, totalFrames - at));
            player.RenderBlock(channels, frames);
            for (unsigned f = 0; f < frames; ++f)
                for (unsigned c = 0; c < written; ++c)
                    interleaved[(at + f) * written + c] = channels[c][f];
        }
    }

    // Init reports false even when it sized the buffer, so the buffer is
    // checked instead; the writer takes interleaved frames from channel 0.
    VAudio::VSound* sound = VAudio::VSound::New();
    sound->Init(VAudio::eAudioFormatFloat, 32, static_cast<uint32_t>(totalFrames), written, static_cast<float>(rate));
    VAudio::VAudioBuffer* buffer = sound->GetAudioBuffer();
    bool saved = buffer != nullptr && buffer->GetFrames() == totalFrames && buffer->GetChannels() == written;
    if (saved) {
        buffer->SetInterleaved(true);
        std::copy(interleaved.begin(), interleaved.end(), buffer->MutableChanDataAsFloat32s(0));
        saved = sound->SaveToFile(outPath.c_str(), VAudio::eAudioFormatFloat, 32);
    }
    sound->Release();
    if (!saved) {
        std::fprintf(stderr, "kitrender: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("kitrender: %lu frames, %u channels at %.0f Hz into %s\n", totalFrames, written, rate, outPath.c_str());
    return 0;
}
