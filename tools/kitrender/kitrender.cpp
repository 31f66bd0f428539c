// kitrender: plays a kit through the real instrument, loaded from Brontel.so
// and driven only through its VST interface, into a WAV file, for listening
// to and profiling the drums outside a host. The patterns reach the
// instrument in its state chunk and play from its own sequencer under a
// running host transport.

#include "KitHost.h"

#include "VAudio/VSound.h"
#include "VAudio/VSoundIODefault.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

// Under LeakSanitizer: the instrument's fonts fill fontconfig's caches, which
// live as long as the process and hold their blocks behind offsets the leak
// checker cannot follow. They are not leaks of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#include <vector>

namespace {

// Where a factory Drums folder sits below the folder that holds the factory root.
const char* const kDrumsBelowSystem = "/Orvandel/Brontel/System/Presets/Factory/Drums";

void Usage()
{
    std::fprintf(stderr,
                 "usage: kitrender [--pattern \"x...x...\" (per engine, in engine order) | --demo] [--bars N]\n"
                 "                 [--tempo BPM] [--rate HZ] [--block N] [--outputs 2|18] [--factory FOLDER]\n"
                 "                 [--preset file.brontel] [--save-state out.brontel] [--plugin Brontel.so]\n"
                 "                 [--seed N] out.wav\n");
}

bool ParseNumber(const char* text, double minimum, double maximum, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= minimum && value <= maximum;
}

bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// The factory root that holds a Drums folder, or "" when the folder is not
// laid out as <root>/Orvandel/Brontel/System/Presets/Factory/Drums.
std::string FactoryRootOf(std::string drums)
{
    while (drums.size() > 1 && drums.back() == '/')
        drums.pop_back();
    const std::string tail = kDrumsBelowSystem;
    if (drums.size() <= tail.size() || drums.compare(drums.size() - tail.size(), tail.size(), tail) != 0)
        return std::string();
    return drums.substr(0, drums.size() - tail.size());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> patterns;
    bool demo = false;
    double bars = 2, tempo = 120, rate = 44100, block = 128, outputs = 2, seed = -1;
    std::string factory, presetPath, saveStatePath, plugin = KITRENDER_PLUGIN_PATH, outPath;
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
        else if (option == "--preset" && hasValue)
            presetPath = argv[++i];
        else if (option == "--save-state" && hasValue)
            saveStatePath = argv[++i];
        else if (option == "--seed" && hasValue)
            ok = ParseNumber(argv[++i], 0, 4294967295.0, seed) && seed == std::floor(seed);
        else if (option == "--plugin" && hasValue)
            plugin = argv[++i];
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
    if (outPath.empty() || (demo && !patterns.empty()) || patterns.size() > KitHost::kNumberOfEngines) {
        Usage();
        return 2;
    }
    // A preset plays as it is unless patterns are asked for; else the demo.
    if (patterns.empty() && presetPath.empty())
        demo = true;

    // The instrument finds its factory content through this folder; without
    // one of its own, the tool uses the build tree's laid-out content.
    if (!factory.empty()) {
        const std::string root = FactoryRootOf(factory);
        if (root.empty()) {
            std::fprintf(stderr, "kitrender: --factory needs a folder laid out as <root>%s\n", kDrumsBelowSystem);
            return 2;
        }
        ::setenv("NIMVAR_SYSTEM_APPLICATION_SUPPORT", root.c_str(), 1);
    }
    ::setenv("NIMVAR_SYSTEM_APPLICATION_SUPPORT", KITRENDER_BUILD_ROOT, 0);

    KitHost host;
    std::string error;
    if (!host.Load(plugin, error)) {
        std::fprintf(stderr, "kitrender: %s\n", error.c_str());
        return 1;
    }
    const unsigned blockSize = static_cast<unsigned>(block);
    host.Start(static_cast<float>(rate), blockSize, tempo);

    std::string state;
    if (!presetPath.empty()) {
        if (!ReadFile(presetPath, state) || state.empty()) {
            std::fprintf(stderr, "kitrender: cannot read %s\n", presetPath.c_str());
            return 1;
        }
    } else {
        state = host.GetState();
    }
    if (demo || !patterns.empty()) {
        for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e) {
            const std::string pattern = demo ? KitHost::DemoPattern(e) : (e < patterns.size() ? patterns[e] : "");
            if (!KitHost::SetPattern(state, e, pattern, error)) {
                std::fprintf(stderr, "kitrender: %s\n", error.c_str());
                return 2;
            }
        }
    }
    host.SetState(state);
    if (!saveStatePath.empty() && !WriteFile(saveStatePath, host.GetState())) {
        std::fprintf(stderr, "kitrender: cannot write %s\n", saveStatePath.c_str());
        return 1;
    }

    const unsigned long totalFrames = static_cast<unsigned long>(bars * 16.0 * host.SamplesPerSixteenth() + 0.5);
    std::vector<std::vector<float>> channelData(KitHost::kNumberOfOutputs, std::vector<float>(blockSize));
    float* channels[KitHost::kNumberOfOutputs];
    for (unsigned c = 0; c < KitHost::kNumberOfOutputs; ++c)
        channels[c] = channelData[c].data();
    const unsigned written = static_cast<unsigned>(outputs);
    std::vector<float> interleaved(totalFrames * written);

    // The voices' random sources on the seed, in place of the clock: the
    // same arguments render the same file.
    if (seed >= 0 && !host.SetRandomSeed(static_cast<uint32_t>(seed))) {
        std::fprintf(stderr, "kitrender: the instrument does not take a random seed\n");
        return 1;
    }
    host.Play();
    for (unsigned long at = 0; at < totalFrames; at += blockSize) {
        const unsigned frames = static_cast<unsigned>(std::min<unsigned long>(blockSize, totalFrames - at));
        host.RenderBlock(channels, frames);
        for (unsigned f = 0; f < frames; ++f)
            for (unsigned c = 0; c < written; ++c)
                interleaved[(at + f) * written + c] = channels[c][f];
    }

    // Init reports false even when it sized the buffer, so the buffer is
    // checked instead; the writer takes interleaved frames from channel 0.
    VAudio::VSound::SetSoundIOClass(VAudio::VSoundIODefault::TheClass());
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
