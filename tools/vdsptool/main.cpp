// vdsptool: a developer's window on the signal-processing library.
//
//   vdsptool convert <ConverterClass> <value> [--mode M] [--type T] [--range MIN MAX]
//       prints the text a port with that converter shows for the value;
//   vdsptool parse <ConverterClass> "<text>" [--mode M] [--type T] [--range MIN MAX]
//       prints the value that typed text gives;
//   vdsptool effects
//       lists the 28 effect types and the module behind each;
//   vdsptool ports --type N
//       prints the ports of effect type N's module with values and texts;
//   vdsptool render --type N [--rate HZ] [--block N] [--set Port="text"]... in.wav out.wav
//       runs a WAV file through effect type N as an effect slot does (stereo,
//       through the module host) and prints the levels;
//   vdsptool tone out.wav [--rate HZ] [--seconds S] [--freq F] [--level DB] [--channels C]
//       writes a sine test file (a second channel an octave higher).
//
// For convert and parse, --mode is the value of the port's mode port
// (time-or-beats converters), --type the conversion type (normal, exact,
// value, or 0..2), --range the minimum and maximum of a VConvertDoubleScaled.
// Unknown classes, types and bad arguments print the usage and exit with status 2.

#include "VDSP/VDSPConverters.h"
#include "VDSP/VDSPLibrary.h"
#include "VDSP/VDSPModuleCatalogue.h"
#include "VDSP/VDSPNodeAdaptor.h"

#include <sndfile.h>

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <xmmintrin.h>

namespace {

using VDSP::VDSPPortConvert;

// Each command parses its own options, so an option added to a command has to be added here by
// hand as well.
const char* const kUsage =
    "usage: vdsptool convert <ConverterClass> <value> [--mode M] [--type T] [--range MIN MAX]\n"
    "       vdsptool parse <ConverterClass> <text> [--mode M] [--type T] [--range MIN MAX]\n"
    "       vdsptool effects\n"
    "       vdsptool ports --type N\n"
    "       vdsptool render --type N [--rate HZ] [--block N] [--set Port=text]... in.wav out.wav\n"
    "       vdsptool tone out.wav [--rate HZ] [--seconds S] [--freq F] [--level DB] [--channels C]\n";

// Prints the problem, if there is one, then the usage text, and returns 2 so that a command can
// end with "return Usage(...)". A null problem prints the usage text alone, as when the command
// line is too short.
int Usage(const char* problem)
{
    if (problem != nullptr)
        std::fprintf(stderr, "vdsptool: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

// Counterpart of Usage for well-formed requests that cannot be carried out, such as an unreadable
// file or a module that is not built. It leaves out the usage text and returns 1, so scripts can
// tell the two cases apart by exit status.
int Fail(const std::string& problem)
{
    std::fprintf(stderr, "vdsptool: %s\n", problem.c_str());
    return 1;
}

// Gives the constructors of unrelated converter classes one common function type, so that the
// table can hold them as plain pointers. T needs a default constructor. The caller owns the new
// object and gives it up with Release.
template <class T>
VDSPPortConvert* Make()
{
    return new T();
}

// Pairs the text typed on the command line with the function that builds that class. Nothing is
// constructed until an entry has been chosen.
struct ConverterEntry
{
    const char* name;
    VDSPPortConvert* (*make)();
};

// Every concrete converter class, by its class name.
const ConverterEntry kConverters[] = {
    {"VConvertEnum", &Make<VDSP::VConvertEnum>},
    {"VConvertSwitch", &Make<VDSP::VConvertSwitch>},
    {"VConvertInt", &Make<VDSP::VConvertInt>},
    {"VConvertFloat", &Make<VDSP::VConvertFloat>},
    {"VConvertCube", &Make<VDSP::VConvertCube>},
    {"VConvertDoubleScaled", &Make<VDSP::VConvertDoubleScaled>},
    {"VConvertDoubleLog", &Make<VDSP::VConvertDoubleLog>},
    {"VConvertMidiKey", &Make<VDSP::VConvertMidiKey>},
    {"VConvertPitch", &Make<VDSP::VConvertPitch>},
    {"VConvertPitchRelative", &Make<VDSP::VConvertPitchRelative>},
    {"VConvertPitchRelativeInteger", &Make<VDSP::VConvertPitchRelativeInteger>},
    {"VConvertPitchCube", &Make<VDSP::VConvertPitchCube>},
    {"VConvertPercentage", &Make<VDSP::VConvertPercentage>},
    {"VConvertMix", &Make<VDSP::VConvertMix>},
    {"VConvertPan", &Make<VDSP::VConvertPan>},
    {"VConvertAngle", &Make<VDSP::VConvertAngle>},
    {"VConvertAmp", &Make<VDSP::VConvertAmp>},
    {"VConvertAmpLog", &Make<VDSP::VConvertAmpLog>},
    {"VConvertDecibel", &Make<VDSP::VConvertDecibel>},
    {"VConvertResistance", &Make<VDSP::VConvertResistance>},
    {"VConvertResistanceLog", &Make<VDSP::VConvertResistanceLog>},
    {"VConvertFrequency", &Make<VDSP::VConvertFrequency>},
    {"VConvertFrequencyTune", &Make<VDSP::VConvertFrequencyTune>},
    {"VConvertFrequencyLog", &Make<VDSP::VConvertFrequencyLog>},
    {"VConvertFrequencyCube", &Make<VDSP::VConvertFrequencyCube>},
    {"VConvertFrequencyPitch", &Make<VDSP::VConvertFrequencyPitch>},
    {"VConvertTime", &Make<VDSP::VConvertTime>},
    {"VConvertTimeLog", &Make<VDSP::VConvertTimeLog>},
    {"VConvertTimeLogFine", &Make<VDSP::VConvertTimeLogFine>},
    {"VConvertTimeCube", &Make<VDSP::VConvertTimeCube>},
    {"VConvertBPM", &Make<VDSP::VConvertBPM>},
    {"VConvertBPMCube", &Make<VDSP::VConvertBPMCube>},
    {"VConvertTimeBeat", &Make<VDSP::VConvertTimeBeat>},
    {"VConvertTimeBeatCube", &Make<VDSP::VConvertTimeBeatCube>},
    {"VConvertFrequencyBeat", &Make<VDSP::VConvertFrequencyBeat>},
    {"VConvertFrequencyBeatCube", &Make<VDSP::VConvertFrequencyBeatCube>},
    {"VConvertTimeBeat::ConvertMode", &Make<VDSP::VConvertTimeBeat::ConvertMode>},
    {"VConvertTimeBeatCube::ConvertMode", &Make<VDSP::VConvertTimeBeatCube::ConvertMode>},
    {"VConvertFrequencyBeat::ConvertMode", &Make<VDSP::VConvertFrequencyBeat::ConvertMode>},
    {"VConvertFrequencyBeatCube::ConvertMode", &Make<VDSP::VConvertFrequencyBeatCube::ConvertMode>},
};

// A whole argument as a number, read in the C locale ("nan" and "inf" included).
bool ReadNumber(const char* text, float& value)
{
    // An empty argument is refused here, as is a null pointer, which strlen must not be given.
    if (text == nullptr || text[0] == 0)
        return false;
    const char* end = text + std::strlen(text);
    // from_chars does not accept a leading plus sign, so it is stepped over: "+3.5" is read from
    // the "3".
    const char* first = text[0] == '+' ? text + 1 : text;
    const std::from_chars_result r = std::from_chars(first, end, value);
    // Both tests are needed. from_chars succeeds on a numeric prefix, so "12x" gives 12 with no
    // error, and only the end pointer shows that text is left over. In that case value has already
    // been changed, so callers must not use it after false.
    return r.ec == std::errc() && r.ptr == end;
}

// Decimal integers only, with the same whole-argument rule as ReadNumber: "12.5" stops at the
// point and is refused. A leading plus is not skipped here, so "+5" is refused too. A number too
// large for int reports an error code and also gives false.
bool ReadInt(const char* text, int& value)
{
    if (text == nullptr || text[0] == 0)
        return false;
    const char* end = text + std::strlen(text);
    const std::from_chars_result r = std::from_chars(text, end, value);
    return r.ec == std::errc() && r.ptr == end;
}

// Accepts the word or its digit, matched exactly and with case. On false, type keeps the value it
// had.
bool ReadType(const char* text, VDSPPortConvert::ConvertType& type)
{
    if (std::strcmp(text, "normal") == 0 || std::strcmp(text, "0") == 0)
        type = VDSPPortConvert::kConvertNormal;
    else if (std::strcmp(text, "exact") == 0 || std::strcmp(text, "1") == 0)
        type = VDSPPortConvert::kConvertExact;
    else if (std::strcmp(text, "value") == 0 || std::strcmp(text, "2") == 0)
        type = VDSPPortConvert::kConvertValueOnly;
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// convert, parse

int ConvertCommand(int argc, char** argv)
{
    // The program name, command, class and value make four arguments, which is why argv[2] and
    // argv[3] can be read below without further checks and the options start at index 4.
    if (argc < 4)
        return Usage(nullptr);
    const std::string command = argv[1];

    const ConverterEntry* entry = nullptr;
    for (const ConverterEntry& candidate : kConverters)
        if (std::strcmp(candidate.name, argv[2]) == 0)
            entry = &candidate;
    // The class is looked up before the options are parsed, so a wrong class name is reported
    // first even when an option is wrong too.
    if (entry == nullptr)
        return Usage("unknown converter class");

    // These defaults apply when an option is absent. If an option is repeated, the last one wins.
    float mode = 0.0f;
    VDSPPortConvert::ConvertType type = VDSPPortConvert::kConvertNormal;
    bool hasRange = false;
    float minimum = 0.0f;
    float maximum = 1.0f;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        // The bound on i is part of each match, so an option at the end of the line without its
        // value falls through to the final branch and is reported as incomplete.
        if (option == "--mode" && i + 1 < argc) {
            if (!ReadNumber(argv[++i], mode))
                return Usage("--mode needs a number");
        } else if (option == "--type" && i + 1 < argc) {
            if (!ReadType(argv[++i], type))
                return Usage("--type is normal, exact, value or 0..2");
        } else if (option == "--range" && i + 2 < argc) {
            if (!ReadNumber(argv[i + 1], minimum) || !ReadNumber(argv[i + 2], maximum))
                return Usage("--range needs two numbers");
            hasRange = true;
            // Steps over both numbers; the loop's own increment then moves past the option itself.
            // With --range at index 4, i becomes 6 and the next option is read from index 7.
            i += 2;
        } else {
            return Usage("unknown or incomplete option");
        }
    }

    // Created only after all options have parsed, so the returns above have nothing to release.
    // From here on, each way out has to call Release.
    VDSPPortConvert* convertor = entry->make();
    if (hasRange) {
        // The range can be set only through VConvertDoubleScaled's own interface, so the base
        // pointer is cast first, and a null result means that the chosen class does not take a
        // range.
        VDSP::VConvertDoubleScaled* scaled = VObjectCastExact<VDSP::VConvertDoubleScaled>(static_cast<VObject*>(convertor));
        if (scaled == nullptr) {
            convertor->Release();
            return Usage("--range applies to VConvertDoubleScaled only");
        }
        // The converter's current number of decimals is passed back in, so that setting the range
        // does not alter the precision.
        scaled->SetMinMax(minimum, maximum, nullptr, scaled->GetDecimals());
    }

    // Errors below are kept in status instead of being returned at once, so that both commands
    // reach the single Release at the end.
    int status = 0;
    if (command == "convert") {
        float value = 0.0f;
        if (!ReadNumber(argv[3], value)) {
            status = Usage("the value must be a number");
        } else {
            char text[64];
            // Starts as an empty string, so the print below has a terminated text even if the
            // converter writes nothing.
            text[0] = 0;
            convertor->ConvertToText(value, text, static_cast<int>(sizeof text), mode, type);
            std::printf("%s\n", text);
        }
    } else {
        const float value = convertor->ConvertFromText(argv[3], mode, type);
        char number[64];
        // to_chars writes the shortest digits that read back as the same float, independent of
        // locale: 0.1f prints as 0.1. It adds no terminator, so one byte of the buffer is held
        // back for the zero written next.
        const std::to_chars_result r = std::to_chars(number, number + sizeof number - 1, value);
        *r.ptr = 0;
        std::printf("%s\n", number);
    }
    convertor->Release();
    return status;
}

// ---------------------------------------------------------------------------
// effects, ports

int EffectsCommand(int argc, char** argv)
{
    (void)argv;
    // The program name and the command are the only arguments allowed.
    if (argc != 2)
        return Usage("effects takes no arguments");
    // The library is initialised before the first module is built; the ports and render commands
    // keep the same order.
    VDSP::InitializeLibrary();
    std::printf("type  short       registry name            class                   ports (ctl in, audio in, audio out, ctl out)\n");
    for (int type = 1; type <= VDSP::kModuleCatalogueCount; ++type) {
        const VDSP::ModuleCatalogueEntry* e = VDSP::FindModuleByType(type);
        std::printf("%4d  %-11s %-24s %-23s ", e->m_type, e->m_shortName, e->m_registryName, e->m_className);
        VDSP::VDSPNode* node = VDSP::NewModuleForType(type);
        // A catalogue entry may have no module behind it. Its row is still printed and the loop
        // goes on, so the table shows the whole catalogue.
        if (node == nullptr) {
            std::printf("(not built)\n");
            continue;
        }
        std::printf("%d, %d, %d, %d\n", node->GetControlInCount(), node->GetAudioInCount(), node->GetAudioOutCount(),
                    node->GetControlOutCount());
        // Each module is built only to read its port counts and is released before the next one,
        // so one at most is alive at a time.
        node->Release();
    }
    return 0;
}

// Reads "--type N" among the arguments from index first on; the rest stay for the caller.
bool ReadTypeOption(int argc, char** argv, int first, int& type)
{
    // The bound keeps argv[i + 1] inside the arguments. The first --type found decides the result,
    // even when its number is malformed; with no --type at all the answer is false and type is
    // unchanged.
    for (int i = first; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--type") == 0)
            return ReadInt(argv[i + 1], type);
    return false;
}

// Returns the text in a std::string, so that several results can be used in one printf call
// without sharing a buffer. The conversion uses the port's own converter, unlike the convert
// command, which makes a separate one.
std::string PortText(VDSP::VDSPPortControlIn* port, float value)
{
    char text[64];
    text[0] = 0;
    port->ConvertToText(value, text, static_cast<int>(sizeof text));
    return text;
}

int PortsCommand(int argc, char** argv)
{
    int type = 0;
    // Exactly four arguments are accepted: program, ports, --type and the number.
    if (argc != 4 || !ReadTypeOption(argc, argv, 2, type))
        return Usage("ports needs --type N");
    VDSP::InitializeLibrary();
    const VDSP::ModuleCatalogueEntry* e = VDSP::FindModuleByType(type);
    if (e == nullptr)
        return Usage("the effect type is 1 to 28");
    VDSP::VDSPNode* node = VDSP::NewModuleForType(type);
    // The type is known but cannot be built, so this is a failure with status 1, whereas an
    // unknown type above is a usage error with status 2.
    if (node == nullptr)
        return Fail("effect type " + std::to_string(type) + " (" + e->m_className + ") is not built");
    std::printf("%d %s: %s \"%s\"\n", type, e->m_shortName, e->m_className, node->GetDescriptorString());
    for (int i = 0; i < node->GetControlInCount(); ++i) {
        VDSP::VDSPPortControlIn* port = node->GetControlIn(i);
        const char* convert = port->GetConvert()->ClassName();
        // The minimum and maximum are shown both as numbers and as the port's own text. The
        // temporary strings from PortText live until the whole printf statement ends, so their
        // c_str pointers stay valid during the call.
        std::printf("control_in %d \"%s\" value %g \"%s\" (0..1: %g) range %g .. %g (\"%s\" .. \"%s\") %s\n", i,
                    port->Name(), port->GetValue(), PortText(port, port->GetValue()).c_str(), port->GetValue01(),
                    port->GetMin(), port->GetMax(), PortText(port, port->GetMin()).c_str(),
                    PortText(port, port->GetMax()).c_str(), convert != nullptr ? convert : "?");
    }
    for (int i = 0; i < node->GetAudioInCount(); ++i)
        std::printf("audio_in %d \"%s\"\n", i, node->GetAudioIn(i)->Name());
    for (int i = 0; i < node->GetAudioOutCount(); ++i)
        std::printf("audio_out %d \"%s\"\n", i, node->GetAudioOut(i)->Name());
    for (int i = 0; i < node->GetControlOutCount(); ++i)
        std::printf("control_out %d \"%s\"\n", i, node->GetControlOut(i)->Name());
    node->Release();
    return 0;
}

// ---------------------------------------------------------------------------
// render, tone

// The audio thread's floating-point environment for the scope of a render.
class AudioFloatingPoint
{
public:
    // Both settings are saved in the initialiser list, before the body changes either of them. The
    // floating-point environment belongs to the calling thread, so the object must be created and
    // destroyed on the thread that processes the audio.
    AudioFloatingPoint() : m_rounding(std::fegetround()), m_csr(_mm_getcsr())
    {
        std::fesetround(FE_DOWNWARD);
        // The register is read again here instead of using m_csr, because fesetround has just
        // changed its rounding bits; combining with the saved value would undo the downward
        // rounding for SSE arithmetic.
        _mm_setcsr(_mm_getcsr() | 0x8040u);  // flush-to-zero, denormals-are-zero
    }
    // Puts back the whole saved control register and the rounding mode, so that code after the
    // scope computes as it did before.
    ~AudioFloatingPoint()
    {
        _mm_setcsr(m_csr);
        std::fesetround(m_rounding);
    }
    // A copy would restore the same saved state a second time, possibly in the middle of another
    // scope.
    AudioFloatingPoint(const AudioFloatingPoint&) = delete;
    AudioFloatingPoint& operator=(const AudioFloatingPoint&) = delete;

private:
    int m_rounding;
    unsigned m_csr;
};

// Root of the mean square, summed in double so that long files do not lose small samples. A
// constant 0.5 gives 0.5, and a full-scale sine gives about 0.707. An empty vector gives 0 instead
// of dividing by zero.
double Rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

double Decibels(double rms)
{
    // The floor keeps silence from becoming minus infinity, and it joins up with the formula,
    // since 1e-12 is itself -240 dB. For example, 0.5 gives about -6.0 dB.
    return rms > 1e-12 ? 20.0 * std::log10(rms) : -240.0;
}

int RenderCommand(int argc, char** argv)
{
    int type = 0;
    // Zero means that no --rate was given, and the rate of the input file is used once it is
    // known. The option itself cannot set zero, because values below 8000 are refused.
    float rate = 0.0f;
    int block = 128;
    // Settings are only collected here, since the port names can be checked only once the module
    // exists. They are applied later in command-line order.
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<const char*> files;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--type" && i + 1 < argc) {
            if (!ReadInt(argv[++i], type))
                return Usage("--type needs an effect type");
        } else if (option == "--rate" && i + 1 < argc) {
            // The range test is written as a negated condition so that "nan", which ReadNumber
            // accepts, is refused too: comparisons with it are false.
            if (!ReadNumber(argv[++i], rate) || !(rate >= 8000.0f && rate <= 192000.0f))
                return Usage("--rate is 8000 to 192000 Hz");
        } else if (option == "--block" && i + 1 < argc) {
            if (!ReadInt(argv[++i], block) || block < 1 || block > 4096)
                return Usage("--block is 1 to 4096 frames");
        } else if (option == "--set" && i + 1 < argc) {
            const std::string setting = argv[++i];
            const size_t equals = setting.find('=');
            // The text is split at the first equals sign, so the value may contain more of them,
            // while the port name may not. An empty name is refused; an empty value goes on to the
            // port's converter.
            if (equals == std::string::npos || equals == 0)
                return Usage("--set needs Port=text");
            settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else if (option.size() > 1 && option[0] == '-' && option[1] == '-') {
            return Usage("unknown or incomplete option");
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2)
        return Usage("render needs an input and an output file");
    VDSP::InitializeLibrary();
    const VDSP::ModuleCatalogueEntry* entry = VDSP::FindModuleByType(type);
    if (entry == nullptr)
        return Usage("the effect type is 1 to 28");
    // Tested before any file is opened, so an effect that is not built stops the command without
    // touching the output path.
    if (VDSP::ModuleClass(entry) == nullptr)
        return Fail("effect type " + std::to_string(type) + " (" + entry->m_className + ") is not built");

    // libsndfile requires the format field to be zero when a file is opened for reading, apart
    // from raw files, hence the zeroed structure.
    SF_INFO inInfo{};
    SNDFILE* in = sf_open(files[0], SFM_READ, &inInfo);
    if (in == nullptr)
        return Fail(std::string("cannot read ") + files[0] + ": " + sf_strerror(nullptr));
    if (inInfo.channels < 1 || inInfo.channels > 2 || inInfo.frames < 0) {
        sf_close(in);
        return Fail("the input must be mono or stereo");
    }
    const int channels = inInfo.channels;
    const sf_count_t frames = inInfo.frames;
    std::vector<float> interleaved(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    // The readf variant counts frames, not single samples, so its result compares directly with
    // frames for mono and stereo alike.
    const sf_count_t read = sf_readf_float(in, interleaved.data(), frames);
    sf_close(in);
    if (read != frames)
        return Fail(std::string("cannot read all of ") + files[0]);
    if (rate == 0.0f)
        rate = static_cast<float>(inInfo.samplerate);

    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (sf_count_t i = 0; i < frames; ++i) {
        left[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * channels)];
        // Adding channels - 1 selects the last channel of the frame. Frame 3 of a stereo file
        // takes samples 6 and 7; in a mono file both sides take sample 3, so the effect is fed the
        // same signal twice.
        right[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * channels + channels - 1)];
    }

    // The slot: its song context and its module host.
    VDSP::SongInfo song;
    // The setter is tied to the song first, and the calls after that fill it in. The host is given
    // a pointer to this local song, so song has to outlive host.
    VDSP::SongInfoSetter setter;
    setter.SetSongInfo(&song);
    // The 4096 and 192000 match the upper limits that --block and --rate accept; raising either
    // limit means changing this call as well.
    setter.Initialize(0, 1, 4096, 192000.0f);
    setter.SetOversample(1);
    setter.SetSampleRate(rate);
    setter.SetBlockLength(block);
    setter.SetBpm(120.0f);
    setter.SetTimeSig(4, 4);
    setter.SetTune(440.0f);
    VDSP::RegisterModuleCatalogue();
    VDSP::VDSPNodeAdaptor* host = VDSP::VDSPNodeAdaptor::New();
    // Catalogue types count from 1, while the host's effect index counts from 0, so type 1 is
    // loaded as effect 0.
    host->SetEffect(type - 1, &song, true);
    host->Reset();
    for (const auto& setting : settings) {
        VDSP::VDSPNode* node = host->GetNode();
        const VDSP::VDSPPortID id = node->GetInPortIDFromName(setting.first.c_str());
        // A name that does not resolve to a control input is refused, because its index would not
        // refer to a parameter. The host is released before the early return.
        if (id.m_type != VDSP::kPortControlIn) {
            host->Release();
            return Usage(("no parameter \"" + setting.first + "\" on " + entry->m_className).c_str());
        }
        VDSP::VDSPPortControlIn* port = host->GetParameterPort(id.m_index);
        // SetParameter works on the 0..1 scale, so the text is converted with the 01 variant and
        // not to the port's own units.
        host->SetParameter(id.m_index, port->ConvertFromText01(setting.second.c_str()));
        // The value is read back from the port, not echoed from the command line, so the printout
        // shows what the port holds after the setting.
        std::printf("%s = %s\n", port->Name(), PortText(port, port->GetValue()).c_str());
    }

    std::vector<float> outLeft(static_cast<size_t>(frames)), outRight(static_cast<size_t>(frames));
    {
        // The altered rounding lasts for this block only; writing the file and computing the
        // levels below use the normal environment.
        AudioFloatingPoint environment;
        for (sf_count_t at = 0; at < frames; at += block) {
            // The last block may be shorter: 300 frames in blocks of 128 run as 128, 128 and 44.
            // The song is then told the new length before processing, so that it agrees with the
            // samples actually available in the buffers.
            const int n = static_cast<int>(std::min<sf_count_t>(block, frames - at));
            if (n != song.m_blockLength)
                setter.SetBlockLength(n);
            // The pointers advance by whole frames in separate left and right buffers. The output
            // has its own storage, so the input stays intact for the level comparison at the end.
            const float* inputs[2] = {left.data() + at, right.data() + at};
            float* outputs[2] = {outLeft.data() + at, outRight.data() + at};
            host->ProcessStereo(inputs, outputs, &song);
        }
    }
    host->Release();

    SF_INFO outInfo{};
    outInfo.samplerate = static_cast<int>(rate + 0.5f);
    outInfo.channels = 2;
    // Samples are stored as 32-bit float, so output above full scale is kept instead of being
    // clipped. The file is stereo even when the input was mono.
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(files[1], SFM_WRITE, &outInfo);
    if (out == nullptr)
        return Fail(std::string("cannot write ") + files[1] + ": " + sf_strerror(nullptr));
    std::vector<float> stereo(static_cast<size_t>(frames) * 2);
    for (sf_count_t i = 0; i < frames; ++i) {
        stereo[static_cast<size_t>(2 * i)] = outLeft[static_cast<size_t>(i)];
        stereo[static_cast<size_t>(2 * i + 1)] = outRight[static_cast<size_t>(i)];
    }
    const sf_count_t written = sf_writef_float(out, stereo.data(), frames);
    sf_close(out);
    if (written != frames)
        return Fail(std::string("cannot write all of ") + files[1]);

    const double inL = Rms(left), inR = Rms(right), outL = Rms(outLeft), outR = Rms(outRight);
    std::printf("%s: %lld frames at %g Hz in blocks of %d\n", entry->m_className, static_cast<long long>(frames),
                static_cast<double>(rate), block);
    std::printf("level in: %.1f dB %.1f dB, out: %.1f dB %.1f dB\n", Decibels(inL), Decibels(inR), Decibels(outL),
                Decibels(outR));
    // Gain is the difference of the two levels: -6 dB in and -9 dB out gives -3 dB. Silence on
    // both sides gives 0, since both levels sit on the -240 dB floor.
    std::printf("gain: %.1f dB %.1f dB\n", Decibels(outL) - Decibels(inL), Decibels(outR) - Decibels(inR));
    return 0;
}

int ToneCommand(int argc, char** argv)
{
    float rate = 44100.0f, seconds = 1.0f, frequency = 1000.0f, level = -6.0f;
    int channels = 2;
    const char* path = nullptr;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        // Maps the four float options to their variables so that one branch can parse them all.
        // Anything else leaves target null and goes on to the tests below.
        float* target = option == "--rate"      ? &rate
                        : option == "--seconds" ? &seconds
                        : option == "--freq"    ? &frequency
                        : option == "--level"   ? &level
                                                : nullptr;
        if (target != nullptr && i + 1 < argc) {
            if (!ReadNumber(argv[++i], *target))
                return Usage("tone options take numbers");
        } else if (option == "--channels" && i + 1 < argc) {
            if (!ReadInt(argv[++i], channels) || channels < 1 || channels > 2)
                return Usage("--channels is 1 or 2");
        } else if (option.size() > 1 && option[0] == '-' && option[1] == '-') {
            return Usage("unknown or incomplete option");
        } else if (path == nullptr) {
            path = argv[i];
        } else {
            return Usage("tone writes one file");
        }
    }
    // Checked once after the loop, so defaults and given values pass the same test in whatever
    // order the options came. The negated form refuses "nan" here too.
    if (path == nullptr || !(rate >= 8000.0f && rate <= 192000.0f) || !(seconds > 0.0f && seconds <= 600.0f))
        return Usage("tone needs a file, a rate of 8000 to 192000 Hz and 0 to 600 seconds");
    // The fraction of a frame is dropped: 0.5 seconds at 44100 Hz gives 22050 frames.
    const long frames = static_cast<long>(seconds * rate);
    // Level is the peak of the sine relative to full scale: the default of -6 dB gives an
    // amplitude of about 0.501.
    const double amplitude = std::pow(10.0, level / 20.0);
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    // The phase is computed from the frame index each time, not accumulated, so rounding errors do
    // not build up over a long file. The factor c + 1 doubles the frequency for the second
    // channel: 1000 Hz, then 2000 Hz.
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i * channels + c)] =
                static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * (c + 1) * static_cast<double>(i) / rate));
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate + 0.5f);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(path, SFM_WRITE, &info);
    if (out == nullptr)
        return Fail(std::string("cannot write ") + path + ": " + sf_strerror(nullptr));
    const sf_count_t written = sf_writef_float(out, samples.data(), frames);
    sf_close(out);
    // A short write, as on a full disk, is reported as a failure even though the file was opened.
    return written == frames ? 0 : Fail(std::string("cannot write all of ") + path);
}

} // namespace

// Chooses the command from the first argument and returns its result as the exit status: 0 for
// success, 1 from Fail, 2 from Usage. The convert and parse commands share one function, which
// looks at argv[1] again to tell them apart.
int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage(nullptr);
    const std::string command = argv[1];
    if (command == "convert" || command == "parse")
        return ConvertCommand(argc, argv);
    if (command == "effects")
        return EffectsCommand(argc, argv);
    if (command == "ports")
        return PortsCommand(argc, argv);
    if (command == "render")
        return RenderCommand(argc, argv);
    if (command == "tone")
        return ToneCommand(argc, argv);
    return Usage("the command is convert, parse, effects, ports, render or tone");
}
