// vdsptool: a developer's window on the unit converters.
//
//   vdsptool convert <ConverterClass> <value> [--mode M] [--type T] [--range MIN MAX]
//       prints the text a port with that converter shows for the value;
//   vdsptool parse <ConverterClass> "<text>" [--mode M] [--type T] [--range MIN MAX]
//       prints the value that typed text gives.
//
// --mode is the value of the port's mode port (time-or-beats converters),
// --type the conversion type (normal, exact, value, or 0..2), --range the
// minimum and maximum of a VConvertDoubleScaled. Unknown classes and bad
// arguments print the usage line and exit with status 2.

#include "VDSP/VDSPConverters.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using VDSP::VDSPPortConvert;

const char* const kUsage =
    "usage: vdsptool convert <ConverterClass> <value> [--mode M] [--type T] [--range MIN MAX]\n"
    "       vdsptool parse <ConverterClass> <text> [--mode M] [--type T] [--range MIN MAX]\n";

int Usage(const char* problem)
{
    if (problem != nullptr)
        std::fprintf(stderr, "vdsptool: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

template <class T>
VDSPPortConvert* Make()
{
    return new T();
}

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
    if (text == nullptr || text[0] == 0)
        return false;
    const char* end = text + std::strlen(text);
    const char* first = text[0] == '+' ? text + 1 : text;
    const std::from_chars_result r = std::from_chars(first, end, value);
    return r.ec == std::errc() && r.ptr == end;
}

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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage(nullptr);
    const std::string command = argv[1];
    if (command != "convert" && command != "parse")
        return Usage("the command is convert or parse");

    const ConverterEntry* entry = nullptr;
    for (const ConverterEntry& candidate : kConverters)
        if (std::strcmp(candidate.name, argv[2]) == 0)
            entry = &candidate;
    if (entry == nullptr)
        return Usage("unknown converter class");

    float mode = 0.0f;
    VDSPPortConvert::ConvertType type = VDSPPortConvert::kConvertNormal;
    bool hasRange = false;
    float minimum = 0.0f;
    float maximum = 1.0f;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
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
            i += 2;
        } else {
            return Usage("unknown or incomplete option");
        }
    }

    VDSPPortConvert* convertor = entry->make();
    if (hasRange) {
        VDSP::VConvertDoubleScaled* scaled = VObjectCastExact<VDSP::VConvertDoubleScaled>(static_cast<VObject*>(convertor));
        if (scaled == nullptr) {
            convertor->Release();
            return Usage("--range applies to VConvertDoubleScaled only");
        }
        scaled->SetMinMax(minimum, maximum, nullptr, scaled->GetDecimals());
    }

    int status = 0;
    if (command == "convert") {
        float value = 0.0f;
        if (!ReadNumber(argv[3], value)) {
            status = Usage("the value must be a number");
        } else {
            char text[64];
            text[0] = 0;
            convertor->ConvertToText(value, text, static_cast<int>(sizeof text), mode, type);
            std::printf("%s\n", text);
        }
    } else {
        const float value = convertor->ConvertFromText(argv[3], mode, type);
        char number[64];
        const std::to_chars_result r = std::to_chars(number, number + sizeof number - 1, value);
        *r.ptr = 0;
        std::printf("%s\n", number);
    }
    convertor->Release();
    return status;
}
