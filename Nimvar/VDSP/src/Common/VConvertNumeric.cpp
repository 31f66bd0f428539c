/*
 * Turns a float value into display text and typed text back into a value, for plain, whole, cubed,
 * base-2 logarithmic and range-scaled numbers. The conversions come in pairs: ConvertToText maps
 * the value to the number shown and formats it, ConvertFromText reads a number and maps it back,
 * so a change to one mapping needs the matching change in the other. The scaled converters work
 * from a ScaledRange that SetMinMax fills; until then the limits from their constructors apply.
 * The mode argument is ignored throughout.
 */
#include "VDSP/VConvertNumeric.h"

#include "ConvertSupport.h"
#include "VDSP/VDSPNumberText.h"

#include <cmath>

namespace VDSP {

using ConvertSupport::CopyOut;

using ConvertSupport::Decimals;
using ConvertSupport::NumberWithUnit;

namespace {

// The typed number of a scaled converter: the text without white space, cut
// before the unit text.
float TypedScaledNumber(const char* text, const StringFixed<64>& unit)
{
    StringFixed<64> typed = ConvertSupport::PreparedText(text, true);
    // An empty unit is found everywhere; it must not cut the text.
    if (!unit.IsEmpty())
        ConvertSupport::CutAt(typed, unit.Buffer());
    return ConvertFromTextExpression(typed);
}

// Where u lies in the range minimum .. minimum + span; a range without width
// maps everything to its start.
float ScaledPosition(float u, float minimum, float span)
{
    // Dividing by the span of a range such as 5 .. 5 would give infinity or NaN.
    if (span == 0.0f)
        return 0.0f;
    // Undoes value * span + min. For 20 .. 120 the span is 100 and a typed 70 gives 0.5. Nothing
    // is clamped: a typed 170 gives 1.5.
    return (u - minimum) / span;
}

// "0" directly followed by the unit text: magnitudes too small to show.
void NoughtText(const ScaledRange& range, char* out, int len)
{
    // Callers decide by magnitude alone, so a tiny negative number also shows without a minus
    // sign.
    StringFixed<64> text("0");
    text.Append(range.unit.Buffer());
    CopyOut(out, len, text);
}

// The clamped decimals of a scaled converter for the conversion type.
int ScaledDecimals(int decimals, VDSPPortConvert::ConvertType type)
{
    // Only the upper end is limited: 20 becomes 16, and Decimals then gets the counts 16 and 22.
    const int d = decimals > 16 ? 16 : decimals;
    return Decimals(type, d, d + 6);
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
    // Anything this close to zero is a bare "0", so -1e-9 shows no minus sign.
    if (std::fabs(value) < 1e-8f) {
        CopyOut(out, len, "0");
        return;
    }
    NumberWithUnit(out, len, value, Decimals(type, 2, 8), false, nullptr);
}

// A number without a decibel unit is the amplitude itself, which is how text from ConvertToText
// reads back. With the unit, 20 gives 10^(20 / 20) = 10 and -20 gives 0.1.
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
    // The limits hold for decibels too: 180 dB would be 1e9 and comes back as 1e8.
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
    // The formatter gets a number that is already whole to go with its zero decimals: 2.7 is
    // written as 3. The value itself keeps its fraction.
    NumberWithUnit(out, len, ConvertSupport::RoundHalfAway(static_cast<double>(value)), 0, false, nullptr);
}

float VConvertInt::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // Rounded on the way in as well, so a typed 2.7 gives 3.
    return ConvertSupport::RoundHalfAway(ConvertFromTextExpression(text));
}

// ---------------------------------------------------------------------------
// VConvertCube

V_DEFINE_CLASS(VConvertCube, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertCube)

VConvertCube::VConvertCube(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertCube::~VConvertCube() = default;

// Five converters here return this same name, so it cannot be used to tell the classes apart.
const char* VConvertCube::GetTypeName()
{
    return "Decimal";
}

const char* VConvertCube::GetTypeDescription()
{
    return "(decimal number)";
}

// The value is the cube root of the number shown: 0.5 stands for 0.125 and 2 for 8. An odd power
// keeps the sign, so negative values need no case of their own.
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
    // Undoes the cube: 8 gives 2 and -8 gives -2. A plain std::pow with a fractional exponent
    // would return NaN for the negative one.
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
    // The value is the base-2 exponent of the number shown: 10 stands for 1024 and -1 for 0.5.
    ConvertSupport::SINumberText(out, len, std::pow(2.0f, value), Decimals(type, 2, 8), true);
}

// Undoes the power of two, so a typed 1024 gives 10. The floor of 1e-10 puts the lowest result for
// such input at about -33.2.
float VConvertDoubleLog::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // Zero and negative numbers have no logarithm: they read as the smallest
    // number the other logarithmic converters accept.
    return ConvertSupport::Log2(ConvertSupport::AtLeast(ConvertFromTextExpression(text), 1e-10f));
}

// ---------------------------------------------------------------------------
// ScaledRange

ScaledRange::ScaledRange(float spanValue, float minimum, float maximum, int decimalCount)
    : span(spanValue), min(minimum), max(maximum), decimals(decimalCount)
{}

// The span is stored, not worked out on use, so it has to change together with the limits. A
// maximum below the minimum gives a negative span and a scale that runs backwards: with 120 .. 20,
// a value of 0.25 maps to 95.
void ScaledRange::Set(float minimum, float maximum, const char* unitText, int decimalCount)
{
    min = minimum;
    max = maximum;
    span = maximum - minimum;
    // Null keeps the unit set before, while an empty string replaces it.
    if (unitText != nullptr)
        unit = unitText;
    decimals = decimalCount;
}

// ---------------------------------------------------------------------------
// VConvertDoubleScaled

V_DEFINE_CLASS(VConvertDoubleScaled, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertDoubleScaled)

VConvertDoubleScaled::VConvertDoubleScaled(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()), m_range(1.0f, 0.0f, 1.0f, 2)
{
}

VConvertDoubleScaled::~VConvertDoubleScaled() = default;

// The limits are in the unit shown: value 0 stands for the minimum and 1 for the maximum.
void VConvertDoubleScaled::SetMinMax(float minimum, float maximum, const char* unit, int decimals)
{
    m_range.Set(minimum, maximum, unit, decimals);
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
    // For 20 .. 120 a value of 0.5 gives 0.5 * 100 + 20 = 70. Values outside 0 .. 1 run on past
    // the limits.
    const float u = value * m_range.span + m_range.min;
    if (std::fabs(u) < 1e-24f) {
        NoughtText(m_range, out, len);
        return;
    }
    // Every magnitude is written unscaled, so the number always reads as the
    // value in the unit shown.
    NumberWithUnit(out, len, u, ScaledDecimals(m_range.decimals, type), false, m_range.unit.Buffer());
}

float VConvertDoubleScaled::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    return ScaledPosition(TypedScaledNumber(text, m_range.unit), m_range.min, m_range.span);
}

// ---------------------------------------------------------------------------
// VConvertDoubleScaledLog

V_DEFINE_CLASS(VConvertDoubleScaledLog, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertDoubleScaledLog)

// Unset: minimum log2(0), maximum log2(1), span 1.
VConvertDoubleScaledLog::VConvertDoubleScaledLog(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()), m_range(1.0f, -HUGE_VALF, 0.0f, 1)
{}

VConvertDoubleScaledLog::~VConvertDoubleScaledLog() = default;

// The limits are base-2 logarithms of the numbers shown and are stored as given: for 1 .. 1024 the
// caller passes 0 and 10.
void VConvertDoubleScaledLog::SetMinMax(float minimum, float maximum, const char* unit, int decimals)
{
    m_range.Set(minimum, maximum, unit, decimals);
}

const char* VConvertDoubleScaledLog::GetTypeName()
{
    return "Decimal";
}

const char* VConvertDoubleScaledLog::GetTypeDescription()
{
    return "(decimal number)";
}

void VConvertDoubleScaledLog::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // With limits 0 and 10 a value of 0.5 gives 2^5 = 32, the geometric middle of 1 .. 1024.
    const float y = std::exp2(value * m_range.span + m_range.min);
    // The negated test catches NaN too, which arises when a minimum of minus infinity makes the
    // span infinite and the value is 0. With the constructor's limits exp2 gives 0 for a finite
    // value, so an unset converter also ends here.
    if (!(std::fabs(y) >= 1e-24f)) {
        NoughtText(m_range, out, len);
        return;
    }
    const char* prefix = "";
    const float scaled = ConvertSupport::ScaleSI(y, prefix);
    // The prefix goes directly before the unit, so "k" and "Hz" join to "kHz"; an empty prefix
    // leaves the bare unit.
    StringFixed<64> unit(prefix);
    unit.Append(m_range.unit.Buffer());
    NumberWithUnit(out, len, scaled, ScaledDecimals(m_range.decimals, type), false, unit.Buffer());
}

float VConvertDoubleScaledLog::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // The text is cut at the bare unit, so a prefix typed before it is still part of what is read
    // as the number.
    const float v = TypedScaledNumber(text, m_range.unit);
    // Zero, negative numbers and NaN have no usable logarithm and read as position 0, the minimum.
    if (!(v > 0.0f))
        return 0.0f;
    // With limits 0 and 10 a typed 32 gives 5 / 10 = 0.5.
    return ScaledPosition(std::log2(v), m_range.min, m_range.span);
}

} // namespace VDSP
