/*
 * Turns stored proportions into display text and typed text back into stored values: percentages,
 * dry/wet mixes, pan positions and angles. In each converter ConvertToText scales the stored value
 * up and formats it, and ConvertFromText parses the text and applies the inverse factor, so the
 * two factors must change together. The converters keep no state of their own between calls, and
 * none of them uses the mode argument. Only the pan display and the angle switch limit their
 * range; the other conversions pass values beyond 0 to 1 through.
 */
#include "VDSP/VConvertProportion.h"

#include "ConvertSupport.h"
#include "VDSP/VDSPNumberText.h"

#include <cmath>

namespace VDSP {

using ConvertSupport::CopyOut;

namespace {

// Holds the pair 0 and 6 in one place, so the percentage, mix and both angle converters show the
// same precision for a given type. The pan converter passes a fixed 0 instead.
int Decimals(VDSPPortConvert::ConvertType type)
{
    return ConvertSupport::Decimals(type, 0, 6);
}

} // namespace

// ---------------------------------------------------------------------------
// VConvertPercentage

V_DEFINE_CLASS(VConvertPercentage, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertPercentage)

VConvertPercentage::VConvertPercentage(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertPercentage::~VConvertPercentage() = default;

const char* VConvertPercentage::GetTypeName()
{
    return "Percentage";
}

const char* VConvertPercentage::GetTypeDescription()
{
    return "(0=0% 0.5f=50% 1=100%)";
}

void VConvertPercentage::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    ConvertSupport::NumberWithUnit(out, len, value * 100.0f, Decimals(type), false, "%");
}

float VConvertPercentage::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // The text is cut in a local copy, so the caller's string stays as it was.
    StringFixed<64> typed(text);
    // Cut before the parser would read the percent sign as a factor itself.
    ConvertSupport::CutAt(typed, "%");
    // "50%" is cut to "50" and gives 0.5. Nothing is clamped here: "150" gives 1.5.
    return ConvertFromTextExpression(typed) * 0.01f;
}

// ---------------------------------------------------------------------------
// VConvertMix

V_DEFINE_CLASS(VConvertMix, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertMix)

VConvertMix::VConvertMix(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertMix::~VConvertMix() = default;

const char* VConvertMix::GetTypeName()
{
    return "WetMix";
}

const char* VConvertMix::GetTypeDescription()
{
    return "(0=100/0 0.5f=50/50 1=0/100)";
}

void VConvertMix::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // The stored value is the wet share, but the dry share is printed first: 0.25 gives wet 25 and
    // dry 75, so the text reads "75:25" when no decimals are shown.
    const float wet = value * 100.0f;
    const int decimals = Decimals(type);
    char dry[64];
    char wetText[64];
    f2s(dry, 64, 100.0f - wet, decimals, false);
    f2s(wetText, 64, wet, decimals, false);
    StringFixed<64> text(dry);
    text.Append(':');
    text.Append(wetText);
    CopyOut(out, len, text);
}

float VConvertMix::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // The number typed is the dry share.
    return (100.0f - ConvertFromTextExpression(text)) * 0.01f;
}

// ---------------------------------------------------------------------------
// VConvertPan

V_DEFINE_CLASS(VConvertPan, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertPan)

VConvertPan::VConvertPan(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertPan::~VConvertPan() = default;

const char* VConvertPan::GetTypeName()
{
    return "Pan";
}

const char* VConvertPan::GetTypeDescription()
{
    return "(0=L 0.5f=C 1=R)";
}

void VConvertPan::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // NaN has to leave before the cast to int below, which has no defined result for it.
    if (std::isnan(value)) {
        ConvertSupport::NumberWithUnit(out, len, value, 0, true, nullptr);
        return;
    }
    // Infinities are clamped by comparison (the absolute-value clamp would
    // subtract infinity from infinity).
    const float v = ConvertSupport::Clamp(value, -1.0f, 2.0f);
    // Limits v to 0..1 without a branch: v = 2 gives (2 + 1 - 1) / 2 = 1, v = -1 gives (1 + 1 - 2)
    // / 2 = 0, and v = 0.25 gives (0.25 + 1 - 0.75) / 2 = 0.25.
    const float clamped = (std::fabs(v) + 1.0f - std::fabs(v - 1.0f)) * 0.5f;
    // Maps 0..1 to whole steps from -100 to 100, so 0.25 becomes -50. Rounding comes before the
    // tests below, so 0.501 (step 0.2) still reads "C" and 0.999 (step 99.8) already reads "R".
    const int n = static_cast<int>(std::round((clamped - 0.5f) * 200.0f));
    if (n >= 100) {
        CopyOut(out, len, "R");
    } else if (n <= -100) {
        CopyOut(out, len, "L");
    } else if (n == 0) {
        CopyOut(out, len, "C");
    } else {
        ConvertSupport::NumberWithUnit(out, len, n, 0, true, nullptr);
    }
}

float VConvertPan::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // The order of the letter tests matters: "center" also contains an R, so C must be tested
    // before R or the word would be read as hard right.
    const StringFixed<64> typed(text);
    // Letters win over numbers.
    if (typed.FindSubStringIgnoringCase("C") >= 0)
        return 0.5f;
    if (typed.FindSubStringIgnoringCase("L") >= 0)
        return 0.0f;
    if (typed.FindSubStringIgnoringCase("R") >= 0)
        return 1.0f;
    // Inverse of the 200-step scale: -50 * 0.005 + 0.5 = 0.25. The result is not limited here;
    // ConvertToText clamps when it shows the value.
    return ConvertFromTextExpression(typed) * 0.005f + 0.5f;
}

// ---------------------------------------------------------------------------
// VConvertAngle

V_DEFINE_CLASS(VConvertAngle, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertAngle)

VConvertAngle::VConvertAngle(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertAngle::~VConvertAngle() = default;

const char* VConvertAngle::GetTypeName()
{
    return "Angle";
}

const char* VConvertAngle::GetTypeDescription()
{
    return "(0=0 0.5f=180 1=360)";
}

void VConvertAngle::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    ConvertSupport::NumberWithUnit(out, len, value * 360.0f, Decimals(type), false, "deg");
}

float VConvertAngle::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // The factor is 1/360, so 90 gives 0.25. A full turn is no limit: 720 gives 2, where
    // VConvertAngleSwitch would stop at 1.
    return ConvertFromTextExpression(text) * 0.0027777778f;
}

// ---------------------------------------------------------------------------
// VConvertAngleSwitch

V_DEFINE_CLASS(VConvertAngleSwitch, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertAngleSwitch)

VConvertAngleSwitch::VConvertAngleSwitch(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}

VConvertAngleSwitch::~VConvertAngleSwitch() = default;

// Same name and description as VConvertAngle, so these texts cannot tell the two converters apart.
const char* VConvertAngleSwitch::GetTypeName()
{
    return "Angle";
}

const char* VConvertAngleSwitch::GetTypeDescription()
{
    return "(0=0 0.5f=180 1=360)";
}

void VConvertAngleSwitch::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // The negated comparison also sends NaN to "off". Values above -0.05 but below 0 count as on
    // and are clamped to 0 degrees.
    if (!(value > -0.05f)) {
        CopyOut(out, len, "off");
        return;
    }
    ConvertSupport::NumberWithUnit(out, len, ConvertSupport::Clamp(value, 0.0f, 1.0f) * 360.0f, Decimals(type), false,
                                   "deg");
}

float VConvertAngleSwitch::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // "off" becomes -0.1, well below the -0.05 threshold of ConvertToText, so it reads back as
    // "off". A typed negative angle is clamped to 0, so only the word switches off.
    if (StringFixed<64>(text).HasPrefixIgnoringCase("off"))
        return -0.1f;
    return ConvertSupport::Clamp(ConvertFromTextExpression(text) * 0.0027777778f, 0.0f, 1.0f);
}

} // namespace VDSP
