#include "VDSP/VConvertNumeric.h"

#include "ConvertSupport.h"
#include "VDSP/VDSPNumberText.h"

#include <cmath>

namespace VDSP {

using ConvertSupport::CopyOut;

using ConvertSupport::Decimals;
using ConvertSupport::NumberWithUnit;

// ---------------------------------------------------------------------------
// VConvertFloat

V_DEFINE_CLASS(VConvertFloat, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertFloat)

VConvertFloat::VConvertFloat(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertFloat::~VConvertFloat() = default;

const char* VConvertFloat::GetTypeName()
{
    return "Decimal";
}

const char* VConvertFloat::GetTypeDescription()
{
    return "(decimal number)";
}

const char* VConvertFloat::GetName()
{
    return "Decimal";
}

void VConvertFloat::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    if (std::fabs(value) < 1e-8f) {
        CopyOut(out, len, "0");
        return;
    }
    NumberWithUnit(out, len, value, Decimals(type, 2, 8), false, nullptr);
}

float VConvertFloat::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    const ConvertSupport::TypedLevel typed = ConvertSupport::ReadTypedLevel(text);
    float result;
    if (typed.hadUnit) {
        // Decibels give an amplitude.
        if (typed.silentAnywhere)
            result = 0.0f;
        else
            result = std::pow(10.0f, ConvertFromTextExpression(typed.text) / 20.0f);
    } else {
        result = ConvertFromTextExpression(typed.text);
    }
    return ConvertSupport::Clamp(result, -100000000.0f, 100000000.0f);
}

// ---------------------------------------------------------------------------
// VConvertInt

V_DEFINE_CLASS(VConvertInt, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertInt)

VConvertInt::VConvertInt(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertInt::~VConvertInt() = default;

const char* VConvertInt::GetTypeName()
{
    return "Integer";
}

const char* VConvertInt::GetTypeDescription()
{
    return "(integer)";
}

void VConvertInt::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    if (std::fabs(value) < 1e-8f) {
        CopyOut(out, len, "0");
        return;
    }
    NumberWithUnit(out, len, ConvertSupport::RoundHalfAway(static_cast<double>(value)), 0, false, nullptr);
}

float VConvertInt::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    return ConvertSupport::RoundHalfAway(ConvertFromTextExpression(text));
}

// ---------------------------------------------------------------------------
// VConvertCube

V_DEFINE_CLASS(VConvertCube, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertCube)

VConvertCube::VConvertCube(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertCube::~VConvertCube() = default;

const char* VConvertCube::GetTypeName()
{
    return "Decimal";
}

const char* VConvertCube::GetTypeDescription()
{
    return "(decimal number)";
}

void VConvertCube::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // The number with an SI prefix, "0" for nothing.
    ConvertSupport::SINumberText(out, len, value * value * value, Decimals(type, 2, 8), true);
}

float VConvertCube::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    return ConvertSupport::SignedCubeRoot(ConvertFromTextExpression(text));
}

// ---------------------------------------------------------------------------
// VConvertDoubleLog

V_DEFINE_CLASS(VConvertDoubleLog, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertDoubleLog)

VConvertDoubleLog::VConvertDoubleLog(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertDoubleLog::~VConvertDoubleLog() = default;

const char* VConvertDoubleLog::GetTypeName()
{
    return "Decimal";
}

const char* VConvertDoubleLog::GetTypeDescription()
{
    return "(decimal number)";
}

void VConvertDoubleLog::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    ConvertSupport::SINumberText(out, len, std::pow(2.0f, value), Decimals(type, 2, 8), true);
}

float VConvertDoubleLog::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // Zero and negative numbers have no logarithm: they read as the smallest
    // number the other logarithmic converters accept.
    return ConvertSupport::Log2(ConvertSupport::AtLeast(ConvertFromTextExpression(text), 1e-10f));
}

// ---------------------------------------------------------------------------
// VConvertDoubleScaled

V_DEFINE_CLASS(VConvertDoubleScaled, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertDoubleScaled)

VConvertDoubleScaled::VConvertDoubleScaled(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()), m_span(1.0f), m_min(0.0f), m_max(1.0f), m_decimals(2)
{
}

VConvertDoubleScaled::~VConvertDoubleScaled() = default;

void VConvertDoubleScaled::SetMinMax(float minimum, float maximum, const char* unit, int decimals)
{
    m_min = minimum;
    m_max = maximum;
    m_span = maximum - minimum;
    if (unit != nullptr)
        m_unit = unit;
    m_decimals = decimals;
}

const char* VConvertDoubleScaled::GetTypeName()
{
    return "Decimal";
}

const char* VConvertDoubleScaled::GetTypeDescription()
{
    return "(decimal number)";
}

void VConvertDoubleScaled::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    const float u = value * m_span + m_min;
    if (std::fabs(u) < 1e-24f) {
        StringFixed<64> text("0");
        text.Append(m_unit.Buffer());
        CopyOut(out, len, text);
        return;
    }
    // Every magnitude is written unscaled, so the number always reads as the
    // value in the unit shown.
    const int decimals = m_decimals > 16 ? 16 : m_decimals;
    NumberWithUnit(out, len, u, Decimals(type, decimals, decimals + 6), false, m_unit.Buffer());
}

float VConvertDoubleScaled::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    StringFixed<64> typed = ConvertSupport::PreparedText(text, true);
    // An empty unit is found everywhere; it must not cut the text.
    if (!m_unit.IsEmpty())
        ConvertSupport::CutAt(typed, m_unit.Buffer());
    const float u = ConvertFromTextExpression(typed);
    // A range without width maps everything to its start.
    if (m_span == 0.0f)
        return 0.0f;
    return (u - m_min) / m_span;
}

} // namespace VDSP
