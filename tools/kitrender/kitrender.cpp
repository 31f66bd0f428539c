// kitrender: plays a kit through the real instrument, loaded from Brontel.so
// and driven only through its VST interface, into a WAV file, for listening
// to and profiling the drums outside a host. The patterns reach the
// instrument in its state chunk and play from its own sequencer under a
// running host transport.

#include "KitHost.h"
#include "SoundMeasures.h"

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
#include <vector>

#include "LeakSuppressions.h"

namespace {

// Where a factory Drums folder sits below the folder that holds the factory root.
const char* const kDrumsBelowSystem = "/Orvandel/Brontel/System/Presets/Factory/Drums";

// Goes to stderr, so stdout carries just the summary and the measures. It does not exit; callers
// return 2 themselves.
void Usage()
{
    std::fprintf(stderr,
                 "usage: kitrender [--pattern \"x...x...\" (per engine, in engine order) | --demo] [--bars N]\n"
                 "                 [--tempo BPM] [--rate HZ] [--block N] [--outputs 2|18] [--factory FOLDER]\n"
                 "                 [--preset file.brontel] [--save-state out.brontel] [--plugin Brontel.so]\n"
                 "                 [--seed N] [--slot N (the next --patterns fill pattern N, 0-23)]\n"
                 "                 [--drum E=file.bronteldrum] [--fx E:S=file.fxpreset (E an engine or master)]\n"
                 "                 [--chain E=file.fxchain (E an engine or master)]\n"
                 "                 [--kit file.brontelkit] [--swing NAME DEPTH (a factory swing template, 0-1)]\n"
                 "                 [--measure] out.wav\n"
                 "Pattern steps: 'x' a hit, '1'-'9' a softer hit (ninths of full velocity), '.' a rest.\n");
}

// Accepts text only when strtod consumes all of it and the number lies within minimum to maximum,
// both included. Empty text, trailing characters such as "12x", infinities and NaN all fail, NaN
// because every comparison with it is false. The value is overwritten even on failure, so callers
// must look at the result first.
bool ParseNumber(const char* text, double minimum, double maximum, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= minimum && value <= maximum;
}

// False means the file could not be opened. An empty file still gives true with empty text, so a
// caller that needs content has to test for that too.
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
    // Closing before the test flushes the buffered bytes, so a write that fails only at that
    // point, for example on a full disk, still makes the result false.
    out.close();
    return static_cast<bool>(out);
}

// The factory root that holds a Drums folder, or "" when the folder is not
// laid out as <root>/Orvandel/Brontel/System/Presets/Factory/Drums.
std::string FactoryRootOf(std::string drums)
{
    // Trailing slashes would defeat the suffix comparison below. The size test keeps a lone "/"
    // from being emptied.
    while (drums.size() > 1 && drums.back() == '/')
        drums.pop_back();
    const std::string tail = kDrumsBelowSystem;
    // The tail starts with a slash, so it matches only at a folder boundary, and the length test
    // demands a non-empty root in front of it. "/opt/x" followed by the tail gives "/opt/x"; the
    // tail alone gives "".
    if (drums.size() <= tail.size() || drums.compare(drums.size() - tail.size(), tail.size(), tail) != 0)
        return std::string();
    return drums.substr(0, drums.size() - tail.size());
}

// "E=value" or "E:S=value" with E an engine 0-7 (or "master" where allowed).
bool ParseTarget(const std::string& text, bool withSlot, bool masterAllowed, int& engine, unsigned& slot,
                 std::string& value)
{
    // The first '=' splits the text, so the value may itself contain '='. An empty value is
    // refused here. On any failure the output parameters may already be partly written, so they
    // count only when the result is true.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals + 1 >= text.size())
        return false;
    std::string who = text.substr(0, equals);
    value = text.substr(equals + 1);
    if (withSlot) {
        // The slot must be a whole number from 0 to 2 and is cut off together with its colon,
        // leaving just the engine. "3:1=a.fxpreset" gives slot 1, then engine 3. Without withSlot
        // a colon stays in the name, and the engine number then fails to parse.
        const size_t colon = who.find(':');
        double s = 0;
        if (colon == std::string::npos || !ParseNumber(who.c_str() + colon + 1, 0, 2, s) || s != std::floor(s))
            return false;
        slot = static_cast<unsigned>(s);
        who.erase(colon);
    }
    if (who == "master") {
        engine = KitHost::kMasterChain;
        return masterAllowed;
    }
    double e = 0;
    if (!ParseNumber(who.c_str(), 0, KitHost::kNumberOfEngines - 1, e) || e != std::floor(e))
        return false;
    engine = static_cast<int>(e);
    return true;
}

// One --pattern argument, or one filled in by main. The steps stay as typed; KitHost::SetPattern
// is what interprets them.
struct SPatternArgument
{
    unsigned slot;
    unsigned engine;
    std::string steps;
};

// A drum or an effect chain for one engine (or the master channel).
struct SDrumArgument
{
    // An engine index or KitHost::kMasterChain. The cast to unsigned for drums in main relies on
    // ParseTarget having refused "master" for --drum.
    int engine;
    std::string path;
};

struct SEffectArgument
{
    int engine;
    unsigned slot;
    std::string path;
};

// What --measure prints of the rendered output: each figure of the stereo
// pair's mid, and the peak of either side.
void PrintMeasures(const std::vector<float>& interleaved, unsigned channels, double rate)
{
    using namespace brontel::test::sound;
    // Needs at least two channels, which main ensures by accepting only 2 or 18 outputs. With 18,
    // only the first pair is measured.
    const size_t frames = interleaved.size() / channels;
    std::vector<float> mid(frames);
    double peak = 0.0;
    for (size_t f = 0; f < frames; ++f) {
        const float left = interleaved[f * channels];
        const float right = interleaved[f * channels + 1];
        mid[f] = 0.5f * (left + right);
        // The peak is taken from the sides and not from the mid, since opposite signals cancel
        // there: left 1.0 and right -1.0 give a mid of 0 but a peak of 1.0.
        peak = std::max(peak, static_cast<double>(std::max(std::fabs(left), std::fabs(right))));
    }
    const SMeasures m = MeasureSound(mid, rate);
    std::printf("peak %.2f dBFS\nrms %.2f dBFS\nbelow 150 Hz %.1f %%\n120-500 Hz %.1f %%\nabove 2 kHz %.1f %%\n"
                "centroid %.0f Hz\nlength -40 dB %.3f s\nfundamental 0-10 ms %.1f Hz\nfundamental 40-80 ms %.1f Hz\n"
                "bursts in 40 ms %d\nrt60 %.3f s\nmean %.2e\n",
                AmplitudeToDb(peak), m.rmsDb, 100.0 * m.low, 100.0 * m.tone, 100.0 * m.high, m.centroid, m.length40,
                m.earlyFundamental, m.fundamental, m.bursts, m.rt60, brontel::test::measure::Mean(mid));
    std::printf("echoes");
    for (double t : m.echoes)
        std::printf(" %.3f", t);
    std::printf(" s\n");
}

} // namespace

// Edits a state chunk as a string, hands it to the instrument once, then renders into memory and
// saves. Returns 0 on success, 2 for bad arguments or an edit that was refused, and 1 when
// loading, reading, seeding or writing fails.
int main(int argc, char** argv)
{
    std::vector<SPatternArgument> patterns;
    std::vector<SDrumArgument> drums;
    std::vector<SEffectArgument> effects;
    std::vector<SDrumArgument> chains;
    unsigned slot = 0;
    // Counts the patterns given so far for each slot, which is also the next engine to fill in
    // that slot. "--pattern A --pattern B --slot 3 --pattern C" puts A and B on engines 0 and 1 of
    // slot 0, and C on engine 0 of slot 3. Going back to slot 0 would continue with engine 2.
    unsigned enginesInSlot[KitHost::kNumberOfPatterns] = {};
    bool demo = false, measure = false;
    // A seed of -1 means none was given; the parser accepts only 0 and up, so the two cannot be
    // confused.
    double bars = 2, tempo = 120, rate = 44100, block = 128, outputs = 2, seed = -1;
    std::string factory, presetPath, saveStatePath, kitPath, swingName, plugin = KITRENDER_PLUGIN_PATH, outPath;
    double swingDepth = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        bool ok = true;
        if (option == "--demo")
            demo = true;
        else if (option == "--measure")
            measure = true;
        else if (option == "--pattern" && hasValue) {
            // Tested before the count goes up, so one pattern more than there are engines is
            // reported as a bad argument.
            ok = enginesInSlot[slot] < KitHost::kNumberOfEngines;
            patterns.push_back({slot, enginesInSlot[slot]++, argv[++i]});
        } else if (option == "--slot" && hasValue) {
            double n = 0;
            ok = ParseNumber(argv[++i], 0, KitHost::kNumberOfPatterns - 1, n) && n == std::floor(n);
            slot = static_cast<unsigned>(n);
        } else if (option == "--drum" && hasValue) {
            SDrumArgument drum{0, std::string()};
            unsigned unused = 0;
            ok = ParseTarget(argv[++i], false, false, drum.engine, unused, drum.path);
            drums.push_back(drum);
        } else if (option == "--fx" && hasValue) {
            SEffectArgument effect{0, 0, std::string()};
            ok = ParseTarget(argv[++i], true, true, effect.engine, effect.slot, effect.path);
            effects.push_back(effect);
        } else if (option == "--chain" && hasValue) {
            SDrumArgument chain{0, std::string()};
            unsigned unused = 0;
            ok = ParseTarget(argv[++i], false, true, chain.engine, unused, chain.path);
            chains.push_back(chain);
        }
        else if (option == "--kit" && hasValue)
            kitPath = argv[++i];
        else if (option == "--swing" && i + 2 < argc) {
            // The name is turned into a path by the host later, so it must be a bare name without
            // a slash. The depth is the second value, which is why this option needs two more
            // arguments.
            swingName = argv[++i];
            ok = !swingName.empty() && swingName.find('/') == std::string::npos &&
                 ParseNumber(argv[++i], 0, 1, swingDepth);
        } else if (option == "--bars" && hasValue)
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
        // Also reached by an unknown option, an option missing its value and a second output path.
        // Stopping here keeps half-parsed values from being used further down.
        if (!ok) {
            std::fprintf(stderr, "kitrender: bad argument '%s'\n", option.c_str());
            Usage();
            return 2;
        }
    }
    if (outPath.empty() || (demo && !patterns.empty())) {
        Usage();
        return 2;
    }
    // A preset plays as it is unless patterns are asked for; else the demo.
    if (patterns.empty() && presetPath.empty())
        demo = true;

    // The instrument finds its factory content through this folder; without
    // one of its own, the tool uses the build tree's laid-out content.
    if (!factory.empty()) {
        // A given folder overwrites the environment variable. The build tree's content is set
        // without overwriting, so it applies only when neither --factory nor the caller's
        // environment has supplied a root.
        const std::string root = FactoryRootOf(factory);
        if (root.empty()) {
            std::fprintf(stderr, "kitrender: --factory needs a folder laid out as <root>%s\n", kDrumsBelowSystem);
            return 2;
        }
        ::setenv("NIMVAR_SYSTEM_APPLICATION_SUPPORT", root.c_str(), 1);
    }
    ::setenv("NIMVAR_SYSTEM_APPLICATION_SUPPORT", KITRENDER_BUILD_ROOT, 0);

    // The environment is settled by now, so the instrument already sees the right factory root
    // while it loads.
    KitHost host;
    std::string error;
    if (!host.Load(plugin, error)) {
        std::fprintf(stderr, "kitrender: %s\n", error.c_str());
        return 1;
    }
    // A fractional block size is accepted and cut down to whole frames; the minimum of 1 keeps it
    // from becoming 0, which would stall the render loop.
    const unsigned blockSize = static_cast<unsigned>(block);
    host.Start(static_cast<float>(rate), blockSize, tempo);

    std::string state;
    if (!presetPath.empty()) {
        if (!ReadFile(presetPath, state) || state.empty()) {
            std::fprintf(stderr, "kitrender: cannot read %s\n", presetPath.c_str());
            return 1;
        }
    } else {
        // Without a preset, the edits start from the state the freshly started instrument reports.
        state = host.GetState();
    }
    // Patterns of slot 0 replace every engine's; other slots only those given.
    if (demo || !patterns.empty()) {
        // These go in front of the given patterns because later entries overwrite earlier ones.
        // With a single --pattern, engine 0 first gets an empty pattern and then the given one,
        // while the other engines keep the empty one. Appended instead, the empty patterns would
        // wipe out what was asked for.
        for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e)
            if (demo || enginesInSlot[0] > 0)
                patterns.insert(patterns.begin(), {0, e, demo ? KitHost::DemoPattern(e) : ""});
    }
    // The kit first: the drums and effects asked for go over its sounds.
    bool edited = kitPath.empty() || KitHost::SetKit(state, kitPath, error);
    // Once one edit fails, the short-circuit skips all the later ones, so error still holds the
    // message of the first failure.
    for (const SPatternArgument& pattern : patterns)
        edited = edited && KitHost::SetPattern(state, pattern.engine, pattern.steps, error, pattern.slot);
    for (const SDrumArgument& drum : drums)
        edited = edited && KitHost::SetDrum(state, static_cast<unsigned>(drum.engine), drum.path, error);
    // Whole chains before single effects, so --fx can go into a chain given.
    for (const SDrumArgument& chain : chains)
        edited = edited && KitHost::SetChain(state, chain.engine, chain.path, error);
    for (const SEffectArgument& effect : effects)
        edited = edited && KitHost::SetEffect(state, effect.engine, effect.slot, effect.path, error);
    if (!swingName.empty())
        edited = edited && KitHost::SetSwing(state, host.SwingTemplatePath(swingName), swingDepth, error);
    if (!edited) {
        std::fprintf(stderr, "kitrender: %s\n", error.c_str());
        return 2;
    }
    // All edits are in the string by now, so the instrument receives the finished state in one
    // call. What --save-state writes is read back from the instrument, not copied from this
    // string.
    host.SetState(state);
    if (!saveStatePath.empty() && !WriteFile(saveStatePath, host.GetState())) {
        std::fprintf(stderr, "kitrender: cannot write %s\n", saveStatePath.c_str());
        return 1;
    }

    // Sixteen sixteenths to a bar, rounded to the nearest frame; bars may be fractional. If a
    // sixteenth lasts 5512.5 samples, 2 bars make 176400 frames.
    const unsigned long totalFrames = static_cast<unsigned long>(bars * 16.0 * host.SamplesPerSixteenth() + 0.5);
    // The host always gets a buffer for every output, even when only two are written. The pointers
    // taken below stay valid because these vectors are never resized.
    std::vector<std::vector<float>> channelData(KitHost::kNumberOfOutputs, std::vector<float>(blockSize));
    float* channels[KitHost::kNumberOfOutputs];
    for (unsigned c = 0; c < KitHost::kNumberOfOutputs; ++c)
        channels[c] = channelData[c].data();
    const unsigned written = static_cast<unsigned>(outputs);
    std::vector<float> interleaved(totalFrames * written);

    // Every random source of the instrument on the seed, in place of the clock: the
    // same arguments render the same file.
    if (seed >= 0 && !host.SetRandomSeed(static_cast<uint32_t>(seed))) {
        std::fprintf(stderr, "kitrender: the instrument does not take a random seed\n");
        return 1;
    }
    host.Play();
    for (unsigned long at = 0; at < totalFrames; at += blockSize) {
        // The last block is shortened to end exactly at the total: 176400 frames in blocks of 128
        // leave 16 for the end.
        const unsigned frames = static_cast<unsigned>(std::min<unsigned long>(blockSize, totalFrames - at));
        host.RenderBlock(channels, frames);
        // Frame by frame, the channels side by side. With 2 channels, frame 130 on channel 1 lands
        // at 130 * 2 + 1 = 261.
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
    // The exact size match is what keeps the copy below within the buffer, since it moves
    // totalFrames * written samples in one go.
    bool saved = buffer != nullptr && buffer->GetFrames() == totalFrames && buffer->GetChannels() == written;
    if (saved) {
        buffer->SetInterleaved(true);
        std::copy(interleaved.begin(), interleaved.end(), buffer->MutableChanDataAsFloat32s(0));
        saved = sound->SaveToFile(outPath.c_str(), VAudio::eAudioFormatFloat, 32);
    }
    // Released on success and failure alike, before the result is looked at. The buffer came from
    // the sound and is not touched after this.
    sound->Release();
    if (!saved) {
        std::fprintf(stderr, "kitrender: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("kitrender: %lu frames, %u channels at %.0f Hz into %s\n", totalFrames, written, rate, outPath.c_str());
    // Measures the samples still in memory, not the saved file, and only once saving has
    // succeeded.
    if (measure)
        PrintMeasures(interleaved, written, rate);
    return 0;
}
