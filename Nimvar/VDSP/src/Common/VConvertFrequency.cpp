/*
 * Turns port values into frequency text and back on several scales: plain hertz, two base-2
 * logarithms with different reference points, and an inverse cube. On the way out a class works
 * out hertz and leaves the wording to FrequencyText; on the way in it applies the inverse formula
 * to what TypedFrequency reads. The two formulas of a class therefore have to change together. The
 * log and cube converters also serve as delegates of the frequency and beat converters, which
 * reach them through Get.
 */
#include "VDSP/VConvertFrequency.h"

#include "ConvertSupport.h"
#include "VDSP/VDSPNumberText.h"

#include <cmath>

namespace VDSP {

using ConvertSupport::CopyOut;
using ConvertSupport::TypedFrequency;

namespace {

// Builds the full text in a local buffer and then fits it to the caller's length. With a unit,
// 1000 Hz and above turn into kilohertz, so 1500 shows as "1.50 kHz". The exact form has 8
// decimals, any other type 2.
void FrequencyText(char* out, int len, float hz, VDSPPortConvert::ConvertType type, bool withUnit)
{
    StringFixed<64> text;
    freq2s(text, hz, type == VDSPPortConvert::kConvertExact, withUnit);
    CopyOut(out, len, text);
}

} // namespace

// ---------------------------------------------------------------------------
// VConvertFrequency

V_DEFINE_CLASS(VConvertFrequency, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertFrequency)

VConvertFrequency::VConvertFrequency(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertFrequency::~VConvertFrequency() = default;

const char* VConvertFrequency::GetTypeName()
{
    return "Frequency";
}

const char* VConvertFrequency::GetTypeDescription()
{
    return "(0=0 Hz 100=100 Hz)";
}

void VConvertFrequency::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // The value is already in hertz, so no formula stands between it and the text.
    FrequencyText(out, len, value, type, true);
}

float VConvertFrequency::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    return TypedFrequency(text, false);
}

// ---------------------------------------------------------------------------
// VConvertFrequencyTune

V_DEFINE_CLASS(VConvertFrequencyTune, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertFrequencyTune)

VConvertFrequencyTune::VConvertFrequencyTune(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
}

VConvertFrequencyTune::~VConvertFrequencyTune() = default;

const char* VConvertFrequencyTune::GetTypeName()
{
    return "Frequency Tune";
}

const char* VConvertFrequencyTune::GetTypeDescription()
{
    return "(0=0 Hz 100=100 Hz)";
}

void VConvertFrequencyTune::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // Without the unit the number is not scaled to kilohertz, since nothing in the text would tell
    // the two apart: 2500 shows as "2500.00".
    FrequencyText(out, len, value, type, false);
}

float VConvertFrequencyTune::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    return TypedFrequency(text, false);
}

// ---------------------------------------------------------------------------
// VConvertFrequencyLog

V_DEFINE_CLASS(VConvertFrequencyLog, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertFrequencyLog)

VConvertFrequencyLog::VConvertFrequencyLog(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
}

VConvertFrequencyLog::~VConvertFrequencyLog() = default;

// VConvertFrequencyBeat takes its frequency side from this instance, and its sign change for beats
// relies on this scale rising with frequency.
VConvertFrequencyLog* VConvertFrequencyLog::Get()
{
    static VConvertFrequencyLog* s_conv = nullptr;
    return ListedConvertor(s_conv);
}

const char* VConvertFrequencyLog::GetTypeName()
{
    return "Frequency";
}

const char* VConvertFrequencyLog::GetTypeDescription()
{
    return "(0=0 Hz 100=100 Hz)";
}

void VConvertFrequencyLog::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // A value of 0 is 2 Hz and each step of 1 doubles the frequency: 1 is 4 Hz, -1 is 1 Hz and -2
    // is 0.5 Hz.
    FrequencyText(out, len, std::pow(2.0f, value + 1.0f), type, true);
}

// Inverse of the power in ConvertToText: 8 Hz gives 3 - 1 = 2.
float VConvertFrequencyLog::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // 0 or a negative frequency gives minus infinity or NaN: the port's clamp handles them.
    return ConvertSupport::Log2(TypedFrequency(text, true)) - 1.0f;
}

// ---------------------------------------------------------------------------
// VConvertFrequencyCube

V_DEFINE_CLASS(VConvertFrequencyCube, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertFrequencyCube)

VConvertFrequencyCube::VConvertFrequencyCube(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
}

VConvertFrequencyCube::~VConvertFrequencyCube() = default;

// VConvertFrequencyBeatCube uses this instance and passes its value on unchanged in both
// directions.
VConvertFrequencyCube* VConvertFrequencyCube::Get()
{
    static VConvertFrequencyCube* s_conv = nullptr;
    return ListedConvertor(s_conv);
}

const char* VConvertFrequencyCube::GetTypeName()
{
    return "Frequency";
}

const char* VConvertFrequencyCube::GetTypeDescription()
{
    return "(0=0 Hz 100=100 Hz)";
}

void VConvertFrequencyCube::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // Ten times the cube is a period in seconds and the frequency is its reciprocal, so larger
    // values are slower: 0.1 gives 100 Hz and 1 gives 0.1 Hz. The lower bound keeps a value of 0
    // from dividing by zero and a negative one from giving a negative frequency; both come out
    // near 1e16 Hz.
    const float hz = 1.0f / ConvertSupport::MaxBranchFree(10.0f * value * value * value, 1e-16f);
    FrequencyText(out, len, hz, type, true);
}

float VConvertFrequencyCube::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // A typed 0 divides by zero and gives plus infinity, which the port clamps.
    const float hz = TypedFrequency(text, false);
    // Solving hz = 1 / (10 v^3) for the cube gives v^3 = 0.1 / hz. For 100 Hz that is 0.001, whose
    // cube root is the value 0.1.
    return ConvertSupport::CubeLawValue(0.1f / hz);
}

// ---------------------------------------------------------------------------
// VConvertFrequencyPitch

V_DEFINE_CLASS(VConvertFrequencyPitch, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertFrequencyPitch)

VConvertFrequencyPitch::VConvertFrequencyPitch(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
}

VConvertFrequencyPitch::~VConvertFrequencyPitch() = default;

const char* VConvertFrequencyPitch::GetTypeName()
{
    return "Frequency";
}

const char* VConvertFrequencyPitch::GetTypeDescription()
{
    return "(0=0 Hz 100=100 Hz)";
}

void VConvertFrequencyPitch::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // The same doubling per step as in VConvertFrequencyLog, but 400 times higher: -1 is 400 Hz, 0
    // is 800 Hz and 1 is 1600 Hz.
    FrequencyText(out, len, 400.0f * std::pow(2.0f, value + 1.0f), type, true);
}

float VConvertFrequencyPitch::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // The factor 0.0025 is 1/400 and must stay the reciprocal of the 400 in ConvertToText. 1600 Hz
    // gives log2(4) - 1 = 1, and a frequency of 0 ends in minus infinity.
    return ConvertSupport::Log2(TypedFrequency(text, true) * 0.0025f) - 1.0f;
}

} // namespace VDSP
