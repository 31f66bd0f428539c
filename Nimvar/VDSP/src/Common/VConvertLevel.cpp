/*
 * Converts port values to and from decibel or resistance text. The gain converters turn the value
 * into a linear gain and pass it to GainText, which takes the logarithm or writes the silence
 * text; VConvertDecibel holds decibels already and skips that step. On the way back ReadTypedLevel
 * first tells whether the text means silence, because silence has no finite decibel number to
 * evaluate, and each level class then returns its own value for it. The resistance classes share
 * one text form and differ only in whether the value is the resistance or its base-2 logarithm.
 */
#include "VDSP/VConvertLevel.h"

#include "ConvertSupport.h"
#include "VDSP/DSPTables.h"
#include "VDSP/VDSPNumberText.h"

#include <cmath>

namespace VDSP {

using ConvertSupport::CopyOut;

namespace {

// Shared by GainText and VConvertDecibel, so silence looks the same in all the level converters
// here.
const char* const kSilence = "-oo dB";

void DecibelText(char* out, int len, double level, VDSPPortConvert::ConvertType type)
{
    ConvertSupport::NumberWithUnit(out, len, level, ConvertSupport::Decimals(type, 1, 7), false, "dB");
}

// Silence for gains at or below the single-precision 1e-5.
void GainText(char* out, int len, float gain, VDSPPortConvert::ConvertType type)
{
    // The limit corresponds to -100 dB and keeps zero and negative gains away from the logarithm.
    // NaN fails the comparison too and shows as silence.
    if (static_cast<double>(gain) > static_cast<double>(1e-5f))
        DecibelText(out, len, 20.0 * std::log10(static_cast<double>(gain)), type);
    else
        CopyOut(out, len, kSilence);
}

using ConvertSupport::ReadTypedLevel;
using ConvertSupport::TypedLevel;

// The resistance with an SI prefix and no unit symbol; without a prefix the
// text ends in the space.
void ResistanceText(char* out, int len, float ohms, VDSPPortConvert::ConvertType type)
{
    ConvertSupport::SINumberText(out, len, ohms, ConvertSupport::Decimals(type, 0, 6), false);
}

} // namespace

// ---------------------------------------------------------------------------
// VConvertAmp

V_DEFINE_CLASS(VConvertAmp, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertAmp)

VConvertAmp::VConvertAmp(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertAmp::~VConvertAmp() = default;

const char* VConvertAmp::GetTypeName()
{
    return "dB";
}

const char* VConvertAmp::GetTypeDescription()
{
    return "(0=-oodB 1=0dB 2=+18dB)";
}

void VConvertAmp::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // The gain is the cube of the value: 1 is 0 dB, 2 is a gain of 8 or about 18 dB, and 0.5 is
    // about -18 dB. A negative value has a negative gain and shows as silence.
    GainText(out, len, value * value * value, type);
}

// The factor in the power is 1/60, which is 1/20 for decibels to gain times 1/3 for the cube root.
// A typed 18 gives 10^0.3, about 1.995, and its cube is back near a gain of 8.
float VConvertAmp::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    const TypedLevel typed = ReadTypedLevel(text);
    if (typed.silentAtStart)
        return 0.0f;
    // The cube root of the gain.
    return std::pow(10.0f, ConvertFromTextExpression(typed.text) * 0.016666668f);
}

// ---------------------------------------------------------------------------
// VConvertAmpLog

V_DEFINE_CLASS(VConvertAmpLog, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertAmpLog)

constexpr float VConvertAmpLog::kGainOffset;

VConvertAmpLog::VConvertAmpLog(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertAmpLog::~VConvertAmpLog() = default;

const char* VConvertAmpLog::GetTypeName()
{
    return "dB";
}

const char* VConvertAmpLog::GetTypeDescription()
{
    return "()";
}

void VConvertAmpLog::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // The same range as the clamp in ConvertFromText, so both directions agree on where the scale
    // ends.
    const float v = ConvertSupport::Clamp(value, -10.0f, 10.0f);
    // NaN stays NaN and shows as silence, as a NaN gain would.
    float gain = (std::isnan(v) ? v : FastPow2(v)) - kGainOffset;
    // Equals the larger of gain and 0 without a branch: -0.2 gives 0, and 0.2 stays 0.2. It is
    // needed because low values fall below the offset that was just subtracted.
    gain = (gain + std::fabs(gain)) * 0.5f;
    GainText(out, len, gain, type);
}

float VConvertAmpLog::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    const TypedLevel typed = ReadTypedLevel(text);
    // Silence is a gain of 0, and the offset is what gives it a finite logarithm. Here silence
    // counts wherever it stands in the text, while VConvertAmp and VConvertDecibel accept it only
    // at the start.
    if (typed.silentAnywhere)
        return ConvertSupport::Log2(kGainOffset);
    const float level = ConvertFromTextExpression(typed.text);
    // Decibels to linear gain: 20 dB gives 10^1 = 10.
    float gain = std::pow(10.0f, 0.05f * level);
    if (gain < 0.0f)
        gain = 0.0f;
    // Adds the offset that ConvertToText subtracts; the two must use the same constant, or quiet
    // levels would drift with each round trip.
    return ConvertSupport::Clamp(ConvertSupport::Log2(gain + kGainOffset), -10.0f, 10.0f);
}

// ---------------------------------------------------------------------------
// VConvertDecibel

V_DEFINE_CLASS(VConvertDecibel, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertDecibel)

VConvertDecibel::VConvertDecibel(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertDecibel::~VConvertDecibel() = default;

const char* VConvertDecibel::GetTypeName()
{
    return "Decibels";
}

const char* VConvertDecibel::GetTypeDescription()
{
    return "(0=0 dB 30=+30 dB)";
}

void VConvertDecibel::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // Levels of -144 dB and below show as silence, and so does NaN, which fails the comparison.
    // ConvertFromText returns -144 for typed silence, so that value shows as silence again.
    if (value > -144.0f)
        DecibelText(out, len, value, type);
    else
        CopyOut(out, len, kSilence);
}

float VConvertDecibel::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    const TypedLevel typed = ReadTypedLevel(text);
    if (typed.silentAtStart)
        return -144.0f;
    // A typed number is not limited here: -200 is returned as -200, although it then shows as
    // silence.
    return ConvertFromTextExpression(typed.text);
}

// ---------------------------------------------------------------------------
// VConvertResistance

V_DEFINE_CLASS(VConvertResistance, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertResistance)

VConvertResistance::VConvertResistance(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertResistance::~VConvertResistance() = default;

const char* VConvertResistance::GetTypeName()
{
    return "Resistance";
}

const char* VConvertResistance::GetTypeDescription()
{
    return "";
}

void VConvertResistance::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    ResistanceText(out, len, value, type);
}

float VConvertResistance::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // The expression reader knows SI suffixes and tells upper from lower case in some of them:
    // "4.7k" gives 4700, "1M" a million and "1m" 0.001. Null text reads as 0.
    return ConvertFromTextExpression(text);
}

// ---------------------------------------------------------------------------
// VConvertResistanceLog

V_DEFINE_CLASS(VConvertResistanceLog, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertResistanceLog)

VConvertResistanceLog::VConvertResistanceLog(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
}

VConvertResistanceLog::~VConvertResistanceLog() = default;

const char* VConvertResistanceLog::GetTypeName()
{
    return "Resistance Log";
}

const char* VConvertResistanceLog::GetTypeDescription()
{
    return "";
}

void VConvertResistanceLog::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // Each step of 1 doubles the resistance: 0 is 1 ohm and 10 is 1024 ohms.
    ResistanceText(out, len, std::pow(2.0f, value), type);
}

// Inverse of the power in ConvertToText, with the same suffixes as in VConvertResistance: "4k"
// gives log2(4000), about 11.97.
float VConvertResistanceLog::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // Zero or negative resistances give minus infinity or NaN: the port's clamp handles them.
    return ConvertSupport::Log2(ConvertFromTextExpression(text));
}

} // namespace VDSP
