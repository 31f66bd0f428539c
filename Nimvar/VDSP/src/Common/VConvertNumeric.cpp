#include "VDSP/VConvertNumeric.h"

#include "ConvertSupport.h"
#include "VDSP/VDSPNumberText.h"

#include <cmath>

namespace VDSP {

using ConvertSupport::CopyOut;

namespace {

int Decimals(VDSPPortConvert::ConvertType type, int normal, int exact)
{
    return type == VDSPPortConvert::kConvertExact ? exact : normal;
}

// The number with an SI prefix: "0" for nothing, else the scaled number, a
// space and the prefix letter (nothing after the space without a prefix).
void PrefixedNumberText(char* out, int len, float u, int decimals)
{
    const char* prefix = "";
    const float scaled = ConvertSupport::ScaleSI(u, prefix);
    if (std::fabs(scaled) < 1e-24f) {
        CopyOut(out, len, "0");
        return;
    }
    char number[64];
    f2s(number, 64, scaled, decimals, false);
    StringFixed<64> text(number);
    text.Append(' ');
    text.Append(prefix);
    CopyOut(out, len, text);
}

} // namespace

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
    char number[64];
    f2s(number, 64, value, Decimals(type, 2, 8), false);
    CopyOut(out, len, number);
}

float VConvertFloat::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    StringFixed<64> typed = ConvertSupport::PreparedText(text, true);
    float result;
    const int db = typed.FindSubStringIgnoringCase("DB");
    if (db >= 0) {
        // Decibels give an amplitude.
        typed.Truncate(db);
        if (typed.FindSubStringIgnoringCase("-OO") >= 0 || typed.FindSubStringIgnoringCase("-00") >= 0)
            result = 0.0f;
        else
            result = std::pow(10.0f, ConvertFromTextExpression(typed) / 20.0f);
    } else {
        result = ConvertFromTextExpression(typed);
    }
    if (result < -100000000.0f)
        result = -100000000.0f;
    if (result > 100000000.0f)
        result = 100000000.0f;
    return result;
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
    char number[64];
    f2s(number, 64, ConvertSupport::RoundHalfAway(static_cast<double>(value)), 0, false);
    CopyOut(out, len, number);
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
    PrefixedNumberText(out, len, value * value * value, Decimals(type, 2, 8));
}

float VConvertCube::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    const float u = ConvertFromTextExpression(text);
    const float root = std::pow(std::fabs(u), 0.33333334f);
    return u < 0.0f ? -root : root;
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
    PrefixedNumberText(out, len, std::pow(2.0f, value), Decimals(type, 2, 8));
}

float VConvertDoubleLog::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    float u = ConvertFromTextExpression(text);
    // Zero and negative numbers have no logarithm: they read as the smallest
    // number the other logarithmic converters accept.
    if (!(u > 1e-10f))
        u = 1e-10f;
    return ConvertSupport::Log2(u);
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
    StringFixed<64> text;
    if (std::fabs(u) < 1e-24f) {
        text = "0";
        text.Append(m_unit.Buffer());
    } else {
        // Every magnitude is written unscaled, so the number always reads as
        // the value in the unit shown.
        const int decimals = m_decimals > 16 ? 16 : m_decimals;
        char number[64];
        f2s(number, 64, u, type == kConvertExact ? decimals + 6 : decimals, false);
        text = number;
        text.Append(' ');
        text.Append(m_unit.Buffer());
    }
    CopyOut(out, len, text);
}

float VConvertDoubleScaled::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    StringFixed<64> typed = ConvertSupport::PreparedText(text, true);
    // An empty unit is found everywhere; it must not cut the text.
    if (!m_unit.IsEmpty()) {
        const int at = typed.FindSubStringIgnoringCase(m_unit);
        if (at >= 0)
            typed.Truncate(at);
    }
    const float u = ConvertFromTextExpression(typed);
    // A range without width maps everything to its start.
    if (m_span == 0.0f)
        return 0.0f;
    return (u - m_min) / m_span;
}

} // namespace VDSP
