// voicetool: renders one drum-voice building block with given parameters to a
// WAV file, for listening to and inspecting the blocks outside the plug-in.
//
//   voicetool <block> [name=value]... [--rate HZ] [--seconds S]
//             [--input in.wav | --signal noise|impulse] out.wav
//   voicetool --list
//
// Blocks run exactly as in a voice: in sub-blocks of 32 frames, Initialize
// before every Process, under the audio thread's floating-point environment
// (rounding toward negative infinity, flush-to-zero, denormals-are-zero).

#include "AudioBlockFloatingPoint.h"
#include "model/voice/AHDREnvelope.h"
#include "model/voice/Distortion.h"
#include "model/voice/DrumOscillator.h"
#include "model/voice/InputTransformer.h"
#include "model/voice/LFO.h"
#include "model/voice/NoiseOscillator.h"
#include "model/voice/Oscillator.h"
#include "model/voice/OutputMixer.h"
#include "model/voice/SH101Filter.h"
#include "model/voice/SampleAndHold.h"
#include "model/voice/StateVariableFilter.h"
#include "model/voice/SubOscillator.h"

#include "effects/Convertor.h"

#include <sndfile.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace {

// Every branch of Render advances by this many frames and sizes its scratch, level and envelope
// buffers to it. A Process call gets at most 32 frames, and the last one of a render may get
// fewer.
constexpr int kSubBlock = 32;  // the voice's sub-block size

// One adjustable value of a block. The name is both the key typed as name=value and the key Render
// looks up, and the value is the default used when the command line does not set it.
struct Param {
    const char* name;
    float value;
    const char* help;
};

// One entry of the block table. The name has to match a branch in Render, and each name that
// branch looks up has to be present in params.
struct BlockInfo {
    const char* name;
    const char* description;
    // When false, main refuses --input and --signal and hands Render a silent buffer of the
    // requested length, which the block then writes to.
    bool processesSignal;  // takes the input file or a test signal
    std::vector<Param> params;
};

// The single table behind --list, the defaults and the check of parameter names. A new block needs
// an entry here and a branch in Render. A parameter that Render reads but this table lacks makes
// the map lookup throw, while one listed here but not read in Render is accepted and has no
// effect.
const std::vector<BlockInfo>& Blocks()
{
    // Built on the first call and kept until the program ends, so the pointer main keeps to its
    // chosen entry stays valid. The ranges in the help texts are for the reader only: main checks
    // that a value is a finite number, not that it lies in the range.
    static const std::vector<BlockInfo> blocks = {
        {"envelope", "AHDR envelope (mono, 0..1), note on at frame 0", false,
         {{"attack", 0.1f, "attack 0..1"},
          {"hold", 0.1f, "hold 0..1"},
          {"decay", 0.5f, "decay 0..1"},
          {"curve", 0.5f, "decay curve 0..1"},
          {"scale", 1.0f, "time scale (1 amp, 0.5 slow, 0.05 fast)"}}},
        {"lfo", "LFO (mono, 0..1)", false,
         {{"rate", 0.5f, "rate 0..1 (free: 0.25 .. 1024 Hz)"},
          {"shape", 0.5f, "shape 0..1: saw, square, sine, triangle, arcsine"},
          {"phase", 0.0f, "start phase 0..1"}}},
        {"sandh", "sample-and-hold (mono, 0..1)", false,
         {{"rate", 0.5f, "rate 0..1 (0.25 .. 16 Hz)"},
          {"slew", 0.3f, "slew 0..1"},
          {"seed", 1.0f, "random seed"}}},
        {"oscillator", "one band-limited partial (mono)", false,
         {{"frequency", 220.0f, "frequency in Hz"},
          {"level", 0.8f, "level 0..1"},
          {"shape", 0.25f, "shape 0..1: saw, square, triangle"},
          {"pw", 0.5f, "pulse width 0..1"},
          {"sync", 0.0f, "sync 0..1"},
          {"seed", 1.0f, "random seed"}}},
        {"drum", "drum oscillator: eight partials and the sub-oscillator (mono)", false,
         {{"pitch", 0.35f, "pitch 0..1 (MIDI key 127 * pitch)"},
          {"fine", 0.5f, "fine tune 0..1"},
          {"shape", 0.0f, "shape 0..1"},
          {"peak", 0.0f, "peak partial 0..1"},
          {"rolloff", 0.5f, "roll-off 0..1"},
          {"stretch", 0.5f, "stretch 0..1"},
          {"tilt", 0.5f, "tilt 0..1"},
          {"level", 0.8f, "oscillator level 0..1"},
          {"pw", 0.5f, "pulse width 0..1"},
          {"sync", 0.0f, "sync 0..1"},
          {"sublevel", 0.0f, "sub-oscillator level 0..1"},
          {"suboctave", 0.0f, "sub-oscillator octave 0..1"},
          {"moddepth", 0.0f, "LFO frequency-modulation depth"},
          {"lforate", 0.5f, "rate of the modulating LFO 0..1"},
          {"membrane", 1.0f, "1 membrane ratios, 0 harmonic stack"},
          {"seed", 1.0f, "random seed"}}},
        {"sub", "sub-oscillator (mono)", false,
         {{"frequency", 220.0f, "fundamental in Hz"},
          {"octave", 0.0f, "octave 0..1 (/2, /4, /8)"},
          {"level", 0.8f, "level 0..1"}}},
        {"noise", "stereo filtered noise", false,
         {{"colour", 0.5f, "colour 0..1 (band centre)"},
          {"peak", 0.3f, "peak 0..1 (resonance)"},
          {"width", 0.5f, "stereo width 0..1"},
          {"level", Convertor::kConvertorGainBase, "level 0..1"},
          {"seed", 1.0f, "random seed"}}},
        {"transformer", "input transformer: burst ramp (mono); prints the repeat frames", false,
         {{"count", 0.5f, "repeats 0..1 (0 .. 12)"}, {"rate", 0.5f, "interval 0..1 (10 .. 120 ms)"}}},
        {"distortion", "drive stage (stereo, processes the signal)", true,
         {{"drive", 0.5f, "drive 0..1"},
          {"mode", 0.0f, "mode 0..1: diode, OTA, op-amp, half rectifier, shredder, clipper, tannin"}}},
        {"svf", "state-variable filter, FAT (stereo, processes the signal)", true,
         {{"cutoff", 0.5f, "cutoff 0..1 (0.5 = 440 Hz, one octave per 1/12)"},
          {"resonance", 0.3f, "resonance 0..1"},
          {"mode", 0.0f, "mode 0..1: LPF2 LPF4 HPF2 HPF4 BPF2 BPF4 NCH2 NCH4 PK2 PK4"}}},
        {"sh101", "SH-101 filter, CLEAN (stereo, processes the signal)", true,
         {{"cutoff", 0.5f, "cutoff 0..1 (0.5 = 440 Hz, one octave per 1/12)"},
          {"resonance", 0.3f, "resonance 0..1"},
          {"mode", 0.0f, "mode 0..1 (22 mixes; 0 LPF2, 1/21 LPF4, ...)"}}},
        {"mixer", "output mixer with a built-in AHDR amp envelope (stereo, processes the signal)", true,
         {{"pan", 0.5f, "pan 0..1"},
          {"level", Convertor::kConvertorGainBase, "level 0..1 (0.7937 = 0 dB)"},
          {"attack", 0.05f, "envelope attack 0..1"},
          {"hold", 0.1f, "envelope hold 0..1"},
          {"decay", 0.4f, "envelope decay 0..1"},
          {"curve", 0.5f, "envelope curve 0..1"},
          {"cutat", -1.0f, "start a cut phase at this second (-1: never)"},
          {"cutlen", 441.0f, "cut phase length in frames"}}},
    };
    return blocks;
}

void PrintUsage(FILE* out)
{
    std::fprintf(out,
                 "usage: voicetool <block> [name=value]... [--rate HZ] [--seconds S]\n"
                 "                 [--input in.wav | --signal noise|impulse] out.wav\n"
                 "       voicetool --list\n");
}

void PrintList()
{
    // Walks the same table that main searches, so the names and defaults printed are the ones a
    // render uses.
    for (const BlockInfo& b : Blocks()) {
        std::printf("%s: %s\n", b.name, b.description);
        for (const Param& p : b.params)
            std::printf("    %-10s %-10g %s\n", p.name, static_cast<double>(p.value), p.help);
    }
    std::printf("signal blocks read --input (any rate, first two channels) or a built-in\n"
                "--signal: noise (white, amplitude 0.5; the default) or impulse (1 at frame 0).\n");
}

// Prints the message, then the usage text, and returns 2 so that main can write "return
// UsageError(...)". The format must hold exactly one %s, which what fills; a fixed message goes in
// as what with a bare "%s" format.
int UsageError(const char* format, const char* what)
{
    std::fprintf(stderr, "voicetool: ");
    std::fprintf(stderr, format, what);
    std::fprintf(stderr, "\n");
    PrintUsage(stderr);
    return 2;
}

// Accepts text only if the whole of it is one finite number: "0.25" and "1e-1" pass, while "",
// "0.5x", "nan" and "inf" fail. On failure value keeps what it had.
bool ParseFloat(const char* text, float& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // The first test catches text with no number at its start, the second catches leftovers such
    // as the "x" in "0.5x".
    if (end == text || *end != '\0' || !std::isfinite(v))
        return false;
    value = static_cast<float>(v);
    return true;
}

using AudioFloatingPoint = brontel::test::AudioThreadFloatingPoint;

using Params = std::map<std::string, float>;

// The audio passed from main through Render to WriteOutput. Both vectors have the same length,
// also for mono blocks, which write just to left.
struct Signal {
    std::vector<float> left, right;
    // Starts as stereo; the mono branches of Render set it to 1, which makes WriteOutput leave out
    // the right channel. A mono input file still gives a stereo result, since the signal blocks do
    // not change this.
    int channels = 2;
};

// Deterministic white noise, amplitude 0.5.
void FillNoise(std::vector<float>& x, uint32_t seed)
{
    // Unsigned arithmetic wraps modulo 2^32, which the generator depends on; the same seed
    // therefore gives the same samples in every run.
    uint32_t s = seed;
    for (float& v : x) {
        s = s * 1664525u + 1013904223u;
        // The shift keeps the upper 24 bits, which a float holds exactly. They are scaled to 0 up
        // to just below 2, moved down by 1 and halved: 0 gives -0.5, 8388608 gives 0, and the
        // largest value, 16777215, gives slightly less than 0.5.
        v = 0.5f * (static_cast<float>(s >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
}

void Render(const std::string& block, const Params& p, float rate, Signal& io, std::vector<int>& marks)
{
    // Uses at() rather than operator[], so a name missing from the block's table entry throws
    // instead of quietly reading as 0.
    auto P = [&](const char* name) { return p.at(name); };
    const size_t frames = io.left.size();
    // A second name for the left channel, used by the mono branches.
    std::vector<float>& out = io.left;

    if (block == "envelope") {
        io.channels = 1;
        AHDREnvelope env;
        env.SetSampleRate(rate);
        // The parameters are set once before the note-on, so the note starts with them in place;
        // the loop then sets them again for each sub-block.
        env.Initialize(P("attack"), P("hold"), P("decay"), P("curve"), P("scale"));
        env.DoNoteOn();
        for (size_t s = 0; s < frames; s += kSubBlock) {
            // The final sub-block is cut to what is left. One second at 44100 Hz is 1378 full
            // sub-blocks, 44096 frames, and a last one of 4. Without the limit Process would write
            // past the end of the buffer.
            const int n = static_cast<int>(std::min<size_t>(kSubBlock, frames - s));
            env.Initialize(P("attack"), P("hold"), P("decay"), P("curve"), P("scale"));
            env.Process(out.data() + s, n);
        }
    } else if (block == "lfo") {
        io.channels = 1;
        LFO lfo;
        lfo.SetSampleRate(rate);
        lfo.Reset(P("phase"));
        // The knob value is turned into Hz once, outside the loop, because it cannot change during
        // a render.
        const float hz = LFO::ComputeLFORate(P("rate"), false, 120.0f);
        for (size_t s = 0; s < frames; s += kSubBlock) {
            const int n = static_cast<int>(std::min<size_t>(kSubBlock, frames - s));
            lfo.Initialize(hz, P("shape"));
            lfo.Process(out.data() + s, n);
        }
    } else if (block == "sandh") {
        io.channels = 1;
        SampleAndHold sh;
        sh.SetSampleRate(rate);
        sh.SetRandomSeed(static_cast<uint32_t>(P("seed")));
        const float hz = SampleAndHold::ComputeSampleAndHoldRate(P("rate"), false, 120.0f);
        // Rate and slew are set before Reset here, and then again for every sub-block in the loop.
        sh.Initialize(hz, P("slew"));
        sh.Reset();
        for (size_t s = 0; s < frames; s += kSubBlock) {
            const int n = static_cast<int>(std::min<size_t>(kSubBlock, frames - s));
            sh.Initialize(hz, P("slew"));
            sh.Process(out.data() + s, n);
        }
    } else if (block == "oscillator") {
        io.channels = 1;
        Oscillator osc;
        osc.SetSampleRate(rate);
        osc.SetBlockSize(kSubBlock);
        osc.SetRandomSeed(static_cast<uint32_t>(P("seed")));
        osc.Reset();
        float square = 0.0f, saw = 0.0f, triangle = 0.0f;
        Oscillator::ConvertShapeToLevels(P("shape"), square, saw, triangle);
        // Process takes pulse width, the three waveform levels and a multiplier as one value per
        // frame. Nothing modulates them here, so each is a constant array of 32 entries; a short
        // last sub-block uses just the first n.
        std::vector<float> threshold(kSubBlock, P("pw")), sawLevel(kSubBlock, saw), squareLevel(kSubBlock, square),
            triangleLevel(kSubBlock, triangle), multiplier(kSubBlock, 1.0f);
        for (size_t s = 0; s < frames; s += kSubBlock) {
            const int n = static_cast<int>(std::min<size_t>(kSubBlock, frames - s));
            osc.Initialize(P("frequency"), P("level"), P("sync"));
            // The last argument is the step per frame for a ramp over this sub-block: 1/32 for a
            // full one, 1/4 for one of 4 frames. It is worked out from n, not from kSubBlock, so
            // that a ramp over a short sub-block still covers its whole range.
            osc.Process(out.data() + s, threshold.data(), sawLevel.data(), squareLevel.data(), triangleLevel.data(),
                        multiplier.data(), n, 1.0f / static_cast<float>(n));
        }
    } else if (block == "drum") {
        io.channels = 1;
        DrumOscillator drum;
        drum.SetSampleRate(rate);
        drum.SetBlockSize(kSubBlock);
        drum.SetRandomSeed(static_cast<uint32_t>(P("seed")));
        drum.Reset();
        // The drum oscillator takes its frequency modulation as a buffer, so this branch runs an
        // LFO of its own. Its start phase and shape are fixed at 0 and 0.5; the command line sets
        // its rate and, through moddepth, how strongly it acts.
        LFO lfo;
        lfo.SetSampleRate(rate);
        lfo.Reset(0.0f);
        const float frequency = DrumOscillator::ComputeOscillatorFrequency(P("pitch"), P("fine"));
        const float lfoHz = LFO::ComputeLFORate(P("lforate"), false, 120.0f);
        std::vector<float> scratch(kSubBlock), lfoBuffer(kSubBlock);
        for (size_t s = 0; s < frames; s += kSubBlock) {
            const int n = static_cast<int>(std::min<size_t>(kSubBlock, frames - s));
            lfo.Initialize(lfoHz, 0.5f);
            // Has to run before drum.Process, which reads the same n frames of modulation.
            lfo.Process(lfoBuffer.data(), n);
            // The command line has just numbers, so membrane becomes a yes/no choice at 0.5: 1
            // selects the membrane ratios and 0 the harmonic stack.
            drum.Initialize(frequency, P("shape"), P("peak"), P("rolloff"), P("stretch"), P("tilt"), P("level"),
                            P("pw"), P("sync"), P("sublevel"), P("suboctave"), P("moddepth"), P("membrane") >= 0.5f);
            drum.Process(out.data() + s, scratch.data(), lfoBuffer.data(), n, 1.0f / static_cast<float>(n));
        }
    } else if (block == "sub") {
        io.channels = 1;
        SubOscillator sub;
        sub.SetSampleRate(rate);
        sub.Reset();
        // The octave choice is folded into the frequency here, so Initialize gets the final pitch
        // and no octave.
        const float frequency = SubOscillator::GetSubOscillatorFrequency(P("frequency"), P("octave"));
        std::fill(out.begin(), out.end(), 0.0f);  // the sub-oscillator adds
        for (size_t s = 0; s < frames; s += kSubBlock) {
            const int n = static_cast<int>(std::min<size_t>(kSubBlock, frames - s));
            sub.Initialize(frequency, P("level"));
            sub.Process(out.data() + s, n, 1.0f / static_cast<float>(n));
        }
    } else if (block == "noise") {
        StereoNoiseOscillator noise;
        noise.SetSampleRate(rate);
        noise.SetRandomSeed(static_cast<uint32_t>(P("seed")));
        noise.Reset();
        for (size_t s = 0; s < frames; s += kSubBlock) {
            const int n = static_cast<int>(std::min<size_t>(kSubBlock, frames - s));
            noise.Initialize(P("colour"), P("peak"), P("width"), P("level"));
            // Fills both channels, so channels stays at 2, unlike in the other generator branches.
            noise.Process(io.left.data() + s, io.right.data() + s, n);
        }
    } else if (block == "transformer") {
        io.channels = 1;
        InputTransformer transformer;
        transformer.SetSampleRate(rate);
        transformer.Initialize(P("count"), P("rate"));
        for (size_t s = 0; s < frames; s += kSubBlock) {
            const unsigned n = static_cast<unsigned>(std::min<size_t>(kSubBlock, frames - s));
            // Asked once per sub-block, ahead of Process. A negative answer means that no repeat
            // falls into these n frames.
            const int at = transformer.GetRetriggerTime(n);
            if (at >= 0)
                marks.push_back(static_cast<int>(s) + at);
            transformer.Process(out.data() + s, n);
        }
    } else if (block == "distortion") {
        Distortion d;
        d.SetSampleRate(rate);
        d.Reset();
        for (size_t s = 0; s < frames; s += kSubBlock) {
            const unsigned n = static_cast<unsigned>(std::min<size_t>(kSubBlock, frames - s));
            d.Initialize(P("drive"), P("mode"));
            // Works in place: the two channel pointers serve as input and output at once.
            d.Process(io.left.data() + s, io.right.data() + s, n);
        }
    } else if (block == "svf") {
        StateVariableFilter f;
        f.SetSampleRate(rate);
        f.Reset();
        for (size_t s = 0; s < frames; s += kSubBlock) {
            const unsigned n = static_cast<unsigned>(std::min<size_t>(kSubBlock, frames - s));
            float* l = io.left.data() + s;
            float* r = io.right.data() + s;
            f.Initialize(P("cutoff"), P("resonance"), P("mode"));
            // The same pointers are passed as input and as output, so the filter overwrites the
            // signal it reads and no second buffer is needed.
            f.Process(l, r, l, r, n, 1.0f / static_cast<float>(n));
        }
    } else if (block == "sh101") {
        SH101Filter f;
        f.SetSampleRate(rate);
        f.Reset();
        for (size_t s = 0; s < frames; s += kSubBlock) {
            const unsigned n = static_cast<unsigned>(std::min<size_t>(kSubBlock, frames - s));
            float* l = io.left.data() + s;
            float* r = io.right.data() + s;
            f.Initialize(P("cutoff"), P("resonance"), P("mode"));
            // Called like the state-variable filter, in place and with the ramp step taken from n.
            f.Process(l, r, l, r, n, 1.0f / static_cast<float>(n));
        }
    } else if (block == "mixer") {
        OutputMixer mixer;
        mixer.Reset();
        AHDREnvelope env;
        env.SetSampleRate(rate);
        // The envelope uses the amp scaling constant in place of a scale parameter, which is why
        // the mixer entry in the table has none.
        env.Initialize(P("attack"), P("hold"), P("decay"), P("curve"), AHDREnvelope::kAmpEnvelopeScalingFactor);
        env.DoNoteOn();
        const double cutAt = P("cutat");
        // A negative cutat gives -1, which switches the cut off. Otherwise the time in seconds
        // becomes a frame number: 0.5 at 44100 Hz is frame 22050.
        const long cutFrame = cutAt >= 0.0 ? std::lround(cutAt * rate) : -1;
        // Negative lengths are raised to 0 first, because converting a negative float to unsigned
        // is undefined.
        const unsigned cutLength = static_cast<unsigned>(std::fmax(P("cutlen"), 0.0f));
        std::vector<float> envelope(kSubBlock);
        for (size_t s = 0; s < frames; s += kSubBlock) {
            const unsigned n = static_cast<unsigned>(std::min<size_t>(kSubBlock, frames - s));
            // The cut can start only at a sub-block boundary, so it is put off to the first one at
            // or after cutFrame: 22050 becomes 22080, which is 690 times 32. From there on the
            // call is repeated for each sub-block.
            if (cutFrame >= 0 && static_cast<long>(s) >= cutFrame)
                mixer.StartCutPhase(cutLength);
            env.Initialize(P("attack"), P("hold"), P("decay"), P("curve"), AHDREnvelope::kAmpEnvelopeScalingFactor);
            // Fills the gain curve for the same n frames just before the mixer reads it; both must
            // advance by the same amount to stay in step.
            env.Process(envelope.data(), static_cast<int>(n));
            float* l = io.left.data() + s;
            float* r = io.right.data() + s;
            mixer.Process(l, r, l, r, envelope.data(), n, P("pan"), P("level"));
        }
    }
}

// Loads a whole sound file into signal and stores its sample rate in rate. On failure it prints
// the reason, returns false and leaves both arguments untouched.
bool ReadInput(const char* path, Signal& signal, int& rate)
{
    SF_INFO info;
    // libsndfile needs the format field to be zero before it opens a file for reading.
    std::memset(&info, 0, sizeof info);
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "voicetool: cannot read %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    // Counts in frames, not single samples. The result may be lower than the header promises, so
    // the channels are sized by got and not by info.frames.
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    signal.left.resize(static_cast<size_t>(got));
    signal.right.resize(static_cast<size_t>(got));
    for (sf_count_t i = 0; i < got; ++i) {
        const float* frame = interleaved.data() + i * info.channels;
        signal.left[static_cast<size_t>(i)] = frame[0];
        // A mono file is copied to both sides; channels beyond the second are dropped.
        signal.right[static_cast<size_t>(i)] = info.channels > 1 ? frame[1] : frame[0];
    }
    rate = info.samplerate;
    return true;
}

bool WriteOutput(const char* path, const Signal& signal, int rate)
{
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = rate;
    info.channels = signal.channels;
    // Float samples keep values beyond -1..1 as they are, so a loud block can be inspected without
    // clipping by the file format.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "voicetool: cannot write %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    const size_t frames = signal.left.size();
    std::vector<float> interleaved(frames * static_cast<size_t>(signal.channels));
    for (size_t i = 0; i < frames; ++i) {
        // Frame i starts at i times the channel count: in stereo, frame 3 fills entries 6 and 7,
        // in mono just entry 3.
        interleaved[i * signal.channels] = signal.left[i];
        if (signal.channels > 1)
            interleaved[i * signal.channels + 1] = signal.right[i];
    }
    const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    // The result of closing counts too, as data or header updates may reach the disk only then. A
    // short write or a failed close makes the whole call fail.
    const int closed = sf_close(file);
    if (written != static_cast<sf_count_t>(frames) || closed != 0) {
        std::fprintf(stderr, "voicetool: writing %s failed\n", path);
        return false;
    }
    return true;
}

} // namespace

// Checks the command line, prepares the signal, renders it in place and writes it out. Returns 0
// on success, 2 for a command line it rejects, and 1 when reading, rendering length or writing
// fails.
int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        PrintList();
        return 0;
    }
    if (argc < 3)
        return UsageError("%s", argc < 2 ? "no block given" : "no output file given");

    // The block comes first because each later name=value is checked against its parameters.
    const std::string blockName = argv[1];
    const BlockInfo* block = nullptr;
    for (const BlockInfo& b : Blocks())
        if (blockName == b.name)
            block = &b;
    if (block == nullptr)
        return UsageError("unknown block '%s' (see --list)", argv[1]);

    Params params;
    // Starts with every default in place, so Render finds all of the block's parameters however
    // few are given.
    for (const Param& p : block->params)
        params[p.name] = p.value;

    float rate = 44100.0f;
    bool rateGiven = false;
    float seconds = 1.0f;
    bool secondsGiven = false;
    const char* inputPath = nullptr;
    std::string signalKind = "noise";
    bool signalGiven = false;
    const char* outputPath = nullptr;

    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Reads the argument after the current option as a number and steps over it. i is captured
        // by reference, so on success the loop does not see the value again; a missing or
        // malformed value returns false.
        auto needValue = [&](float& target) {
            if (i + 1 >= argc || !ParseFloat(argv[i + 1], target))
                return false;
            ++i;
            return true;
        };
        if (arg == "--rate") {
            if (!needValue(rate) || !(rate >= 8000.0f && rate <= 384000.0f))
                return UsageError("%s needs a sample rate from 8000 to 384000 Hz", "--rate");
            rateGiven = true;
        } else if (arg == "--seconds") {
            if (!needValue(seconds) || !(seconds > 0.0f && seconds <= 600.0f))
                return UsageError("%s needs a length above 0 and up to 600 seconds", "--seconds");
            secondsGiven = true;
        } else if (arg == "--input") {
            if (i + 1 >= argc)
                return UsageError("%s needs a file", "--input");
            inputPath = argv[++i];
        } else if (arg == "--signal") {
            if (i + 1 >= argc)
                return UsageError("%s needs noise or impulse", "--signal");
            signalKind = argv[++i];
            if (signalKind != "noise" && signalKind != "impulse")
                return UsageError("unknown signal '%s' (noise or impulse)", signalKind.c_str());
            signalGiven = true;
        } else if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
            // Tested before the '=' case, so that an argument like "--foo=1" is reported as an
            // unknown option and not as an unknown parameter.
            return UsageError("unknown option '%s'", arg.c_str());
        } else if (arg.find('=') != std::string::npos) {
            // Splits at the first '='. Any argument that reaches this test and holds one counts as
            // a parameter, even if it was meant as a file name.
            const std::string name = arg.substr(0, arg.find('='));
            const std::string text = arg.substr(arg.find('=') + 1);
            auto it = params.find(name);
            if (it == params.end())
                return UsageError("block has no parameter '%s' (see --list)", name.c_str());
            // Writes straight into the map, so when a parameter is given twice the later value
            // wins.
            if (!ParseFloat(text.c_str(), it->second))
                return UsageError("'%s' is not a number", text.c_str());
        } else if (outputPath == nullptr) {
            outputPath = argv[i];
        } else {
            return UsageError("unexpected argument '%s'", arg.c_str());
        }
    }
    if (outputPath == nullptr)
        return UsageError("%s", "no output file given");
    // These checks wait until the loop is done, because options may come in any order.
    if (!block->processesSignal && (inputPath != nullptr || signalGiven))
        return UsageError("block '%s' makes its own signal: no --input or --signal", block->name);
    if (inputPath != nullptr && signalGiven)
        return UsageError("%s", "give either --input or --signal, not both");

    Signal signal;
    // A WAV header stores a whole number of Hz, so the rate is rounded for the file; ReadInput
    // replaces it with the rate of the input.
    int fileRate = static_cast<int>(std::lround(rate));
    if (inputPath != nullptr) {
        if (!ReadInput(inputPath, signal, fileRate))
            return 1;
        // An input is not resampled. With --input, --rate works only as a check against the file's
        // own rate, and a difference ends the run.
        if (rateGiven && fileRate != static_cast<int>(std::lround(rate))) {
            std::fprintf(stderr, "voicetool: %s is at %d Hz, not %g Hz\n", inputPath, fileRate,
                         static_cast<double>(rate));
            return 1;
        }
        rate = static_cast<float>(fileRate);
        // Without --seconds the render is as long as the input. With it, the input is cut short or
        // padded with silence: 0.5 seconds at 48000 Hz is 24000 frames.
        if (secondsGiven) {
            const size_t frames = static_cast<size_t>(std::lround(seconds * rate));
            signal.left.resize(frames, 0.0f);
            signal.right.resize(frames, 0.0f);
        }
    } else {
        const size_t frames = static_cast<size_t>(std::lround(static_cast<double>(seconds) * rate));
        signal.left.assign(frames, 0.0f);
        signal.right.assign(frames, 0.0f);
        if (block->processesSignal) {
            if (signalKind == "impulse") {
                if (frames > 0)
                    signal.left[0] = signal.right[0] = 1.0f;
            } else {
                // Different seeds give the two channels different noise, so a mix-up of left and
                // right shows in the result.
                FillNoise(signal.left, 12345u);
                FillNoise(signal.right, 67890u);
            }
        }
    }
    // Reached with an empty input file, or when the length rounds to no frames: 0.00001 seconds at
    // 44100 Hz is 0.441 frames, which becomes 0.
    if (signal.left.empty()) {
        std::fprintf(stderr, "voicetool: nothing to render\n");
        return 1;
    }

    std::vector<int> marks;
    {
        // Lives just for this inner scope, so its destructor has run before the marks are printed
        // and the file is written.
        AudioFloatingPoint environment;
        Render(blockName, params, rate, signal, marks);
    }
    for (int frame : marks)
        std::printf("repeat at frame %d\n", frame);

    if (!WriteOutput(outputPath, signal, fileRate))
        return 1;
    return 0;
}
