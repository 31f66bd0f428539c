// The texts a user types into: every unit converter of the DSP library
// (text to value, in each mode of conversion), the tempo-division names, and
// the drum parameter texts. The first input byte picks the snap mode and
// the conversion type, the rest is the text.
//
// Properties beyond "no crash": a converter's value is never a NaN, except
// the logarithm a resistance or frequency converter gives a negative number
// (kept as it is: the ports' setters ignore a NaN); the drum
// parameter parsers give values in 0..1 (never a NaN), as they promise; a value's
// text fits the converter's buffer.

#include "FuzzSupport.h"

#include "effects/Convertor.h"
#include "effects/ParameterConvertor.h"

#include "VDSP/VDSPConverters.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VString.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace brontel::fuzz;

namespace {

std::vector<VDSP::VDSPPortConvert*>& Converters()
{
    // Held for the life of the process.
    static auto* converters = new std::vector<VDSP::VDSPPortConvert*>();
    return *converters;
}

void CheckUnit(float value, const char* what)
{
    Check(!std::isnan(value) && value >= 0.0f && value <= 1.0f, what, {}, std::to_string(value));
}

// The NaNs converters give by design: the logarithm of a typed resistance or
// frequency below zero (read as the linear converter of that unit reads it;
// the beat converter reads hertz through the frequency logarithm).
bool IsLogOfNegativeNumber(VDSP::VDSPPortConvert& converter, const std::string& text)
{
    static VDSP::VConvertResistance ohms;
    static VDSP::VConvertFrequency hertz;
    VDSP::VDSPPortConvert* linear = nullptr;
    const char* name = converter.ClassName();
    if (std::strcmp(name, "VConvertResistanceLog") == 0)
        linear = &ohms;
    else if (std::strcmp(name, "VConvertFrequencyLog") == 0 || std::strcmp(name, "VConvertFrequencyPitch") == 0 ||
             std::strcmp(name, "VConvertFrequencyBeat") == 0)
        linear = &hertz;
    if (linear == nullptr)
        return false;
    const float number = linear->ConvertFromText(text.c_str(), 0.0f, VDSP::VDSPPortConvert::kConvertNormal);
    return std::isnan(number) || number < 0.0f;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartLibrary();
    VClass* base = VDSP::VDSPPortConvert::TheClass();
    for (int i = 0; i < VClass::ClassesCount(); ++i) {
        VClass* record = VClass::ClassAtIndex(i);
        if (record == nullptr || record == base || !record->IsSubClassOfClass(base))
            continue;
        if (VObject* made = record->NewInstance())
            Converters().push_back(static_cast<VDSP::VDSPPortConvert*>(made));
    }
    Check(!Converters().empty(), "no converter classes are registered");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const uint8_t selector = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto type = static_cast<VDSP::VDSPPortConvert::ConvertType>(selector % 3);
    const float mode = static_cast<float>((selector / 3) % 8);

    for (VDSP::VDSPPortConvert* converter : Converters()) {
        const float value = converter->ConvertFromText(text.c_str(), mode, type);
        Check(!std::isnan(value) || IsLogOfNegativeNumber(*converter, text), "a converter reads a NaN from a text",
              converter->ClassName(), text);
        char shown[64];
        converter->ConvertToText(value, shown, sizeof shown, mode, VDSP::VDSPPortConvert::kConvertExact);
        Check(std::memchr(shown, 0, sizeof shown) != nullptr, "a converter's text overruns its buffer");
    }

    // The drum parameter parsers take the text as the field editor prepares it.
    std::string prepared;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            prepared += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const VString typed(prepared.c_str());
    const float division = Convertor::ConvertTempoDivisionAsStringToFloat(typed);
    Check(!std::isnan(division), "a tempo division text reads as a NaN");

    const bool flag = (selector & 1) != 0;
    const float rate = 44100.0f;
    const float values[] = {
        ParameterConvertor::ConvertOscillatorPitch(typed),   ParameterConvertor::ConvertOscillatorFineTune(typed),
        ParameterConvertor::ConvertOscillatorPeak(typed),    ParameterConvertor::ConvertOscillatorRolloff(typed),
        ParameterConvertor::ConvertOscillatorTilt(typed),    ParameterConvertor::ConvertOscillatorPWM(typed),
        ParameterConvertor::ConvertOscillatorSync(typed),    ParameterConvertor::ConvertOscillatorHarmonicMode(typed),
        ParameterConvertor::ConvertSubOctave(typed),         0.0f,
        ParameterConvertor::ConvertNoiseColour(rate, typed), ParameterConvertor::ConvertNoiseWidth(typed),
        ParameterConvertor::ConvertPercentage(typed),        ParameterConvertor::ConvertBypass(typed),
        ParameterConvertor::ConvertDrive(typed),             ParameterConvertor::ConvertDriveMode(typed),
        ParameterConvertor::ConvertFilterDrive(typed),       0.0f,
        ParameterConvertor::ConvertFilterMode(flag, typed),  ParameterConvertor::ConvertFilterType(typed),
        ParameterConvertor::ConvertPan(typed),               ParameterConvertor::ConvertEnvelope(1.0f, rate, selector % 3, typed),
        ParameterConvertor::ConvertLFORate(flag, typed),     ParameterConvertor::ConvertSAndHRate(flag, typed),
        ParameterConvertor::ConvertPhase(typed),             ParameterConvertor::ConvertSync(typed),
        ParameterConvertor::ConvertRepeaterRate(typed),      ParameterConvertor::ConvertRepeaterCount(typed),
    };
    // These two give a gain and hertz, not a normalised value.
    Check(!std::isnan(ParameterConvertor::ConvertDB15(typed)), "a level text reads as a NaN");
    Check(!std::isnan(ParameterConvertor::ConvertFromFilterCutoff(rate, typed)), "a cutoff text reads as a NaN");
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i)
        CheckUnit(values[i], ("drum parameter parser " + std::to_string(i) + " leaves 0..1").c_str());
    return 0;
}
