/*
 * Shows pitches as note names, signed semitones or frequency ratios, reads typed pitches back and
 * snaps relative ones to a scale. Relative pitch is reckoned in octaves, so 1 is 12 semitones or a
 * ratio of 2, and the helpers at the top hold the arithmetic the converters share. A snap mode
 * list serves two ends: its unit chooses between semitones and ratios, for writing and for typed
 * numbers without a unit, while its mode chooses the snapping. The mode argument of the conversion
 * methods is something else and is ignored.
 */
#include "VDSP/VConvertPitch.h"

#include "ConvertSupport.h"
#include "VDSP/DSPTables.h"
#include "VDSP/VDSPNumberText.h"

#include <cfloat>
#include <cmath>

namespace VDSP {

using ConvertSupport::CopyOut;
using ConvertSupport::Decimals;

namespace {

// Note names, stored twice so that the negative remainders -11..-1 of negative
// keys index the first copy.
const char* const kNoteNames[24] = {" C", "C#", " D", "D#", " E", " F", "F#", " G", "G#", " A", "A#", " B",
                                    " C", "C#", " D", "D#", " E", " F", "F#", " G", "G#", " A", "A#", " B"};
// Valid indices run from -12 to 11; -1 reaches the B that ends the first copy, as 11 reaches the
// one that ends the second. Natural notes carry a leading space so that each name takes two
// characters.
const char* const* const kNoteName = kNoteNames + 12;

// Ratios of the just intervals to the octave's root, by nearest semitone.
const double kJust[13] = {1.0,       16.0 / 15.0, 9.0 / 8.0, 6.0 / 5.0, 5.0 / 4.0, 4.0 / 3.0, 7.0 / 5.0,
                          3.0 / 2.0, 8.0 / 5.0,   5.0 / 3.0, 7.0 / 4.0, 15.0 / 8.0, 2.0};

// Keys beyond this are not note names any more; they show as a plain number.
const double kLargestKey = 1e15;

void MidiKeyText(float value, char* out, int len)
{
    const double key = ConvertSupport::RoundHalfAway(static_cast<double>(value));
    // The negated test sends NaN this way too. Keys that pass are well inside the range of long
    // long; without the test the cast below could be undefined.
    if (!(std::fabs(key) < kLargestKey)) {
        ConvertSupport::NumberWithUnit(out, len, key, 0, false, nullptr);
        return;
    }
    const long long k = static_cast<long long>(key);
    const long long octave = k / 12;
    // Integer division truncates toward zero, so the remainder takes the sign of the key: -13
    // gives octave -1 and note -1, which kNoteName turns into B.
    const int note = static_cast<int>(k - 12 * octave);
    StringFixed<64> text(kNoteName[note]);
    char number[64];
    f2s(number, 64, static_cast<double>(octave), 0, false);
    text.Append(number);
    CopyOut(out, len, text);
}

// A number of semitones with its sign, then " st" unless only the value is wanted.
void SemitoneText(double semitones, char* out, int len, int decimals, bool withUnit)
{
    ConvertSupport::NumberWithUnit(out, len, semitones, decimals, true, withUnit ? "st" : nullptr);
}

// The nearest harmonic (or subharmonic, for negative values) in octaves.
double NearestHarmonic(double v)
{
    // The ratio is at least 1 here, so rounding cannot give 0 and the logarithm stays finite for
    // ordinary values. For 1.6 the ratio 3.03 rounds to 3, and log2(3) is 1.585.
    if (v >= 0.0)
        return std::log2(std::floor(std::pow(2.0, v) + 0.5));
    // Mirrors the upward case through the reciprocal: -1.6 also rounds 3.03 to 3 and gives -1.585,
    // a ratio of 1/3. NaN fails the test above, comes through here and stays NaN.
    const double exact = std::pow(2.0, -v);
    // Narrowed to single precision, beyond its range as infinity.
    const float power = exact > static_cast<double>(FLT_MAX) ? HUGE_VALF : static_cast<float>(exact);
    return -std::log2(std::floor(static_cast<double>(power) + 0.5));
}

// The nearer of the nearest harmonic and the nearest just interval; a tie
// keeps the harmonic.
double NearestJust(double v)
{
    // An infinite value would turn into NaN in a - octave below, and casting NaN to int is
    // undefined.
    if (!std::isfinite(v))
        return v;
    // The search runs on the magnitude and the sign returns at the end, so a downward interval
    // snaps to the mirror image of the upward one.
    const double a = std::fabs(v);
    const double h = NearestHarmonic(a);
    const double octave = std::floor(a);
    // Semitones above the octave, 0 to 12. The 12 comes up just under the next octave, as for 0.98
    // with 11.76 semitones, and is why kJust ends with 2.
    const int semitone = static_cast<int>(std::round((a - octave) * 12.0));
    const double j = std::log2(std::pow(2.0, octave) * kJust[semitone < 0 ? 0 : (semitone > 12 ? 12 : semitone)]);
    // For 0.6 the harmonic is 1, since 2^0.6 = 1.516 rounds to 2. The just interval is 7.2
    // semitones rounded to 7, a ratio of 3/2 or 0.585 octaves, which is nearer and wins.
    const double best = std::fabs(h - a) > std::fabs(j - a) ? j : h;
    return v < 0.0 ? -best : best;
}

// The snap modes of the relative pitch converters after "Off"; from "Just"
// on each is also the unit of the text.
void AppendPitchSnapModes(EnumListUnit& modes)
{
    modes.SetUnitStart(VConvertPitchRelative::kSnapJust);
    modes.AppendItem(VConvertPitchRelative::kSnapJust, "Just");
    modes.AppendItem(VConvertPitchRelative::kSnapHarmonic, "Harmonic");
    modes.AppendItem(VConvertPitchRelative::kSnapEqual, "Equal");
}

// Whether the unit shows frequency ratios rather than semitones.
bool ShowsRatio(const EnumListUnit& modes)
{
    // This asks for the unit, not the snap mode: the two can differ, as they do in a new
    // VConvertPitchRelativeFine. A unit other than these two means semitones.
    const int unit = modes.GetUnit();
    return unit == VConvertPitchRelative::kSnapJust || unit == VConvertPitchRelative::kSnapHarmonic;
}

// Writes the value in semitones unless the unit shows ratios; tells whether
// it did.
bool WroteSemitones(const EnumListUnit& modes, float value, char* out, int len, VDSPPortConvert::ConvertType type)
{
    // On false nothing has been written to out, and the caller has to write the ratio itself.
    if (ShowsRatio(modes))
        return false;
    // Octaves to semitones: 0.5 becomes +6.
    SemitoneText(value * 12.0f, out, len, Decimals(type, 2, 8), true);
    return true;
}

// 2^a by the fast power of two, which only covers the float exponent range.
float FastRatio(float a)
{
    // NaN has to be caught first, because it fails the comparison below and would reach FastPow2.
    if (std::isnan(a))
        return a;
    // Callers pass magnitudes, so only the upper side needs a limit. It lies below the 128 octaves
    // where a float overflows, so ratios in between also count as infinite.
    if (a > 100.0f)
        return HUGE_VALF;
    return FastPow2(a);
}

// Ratios from 10 on lose a decimal.
int RatioDecimals(double ratio, VDSPPortConvert::ConvertType type)
{
    // Keeps the text about equally wide: 9.5 gets the counts 3 and 9, 12.5 gets 2 and 8.
    return ratio >= 10.0 ? Decimals(type, 2, 8) : Decimals(type, 3, 9);
}

// A frequency ratio for an octave value, "1/" in front for a downward
// transposition.
void RatioText(float value, double ratio, int decimals, char* out, int len)
{
    // Expects the ratio of the magnitude, at least 1, and takes the direction from value: -1 with
    // ratio 2 reads as one over two. Passing the ratio 0.5 instead would turn the direction round
    // twice.
    StringFixed<64> text;
    // Downward steps under a millionth of an octave count as unison and get no "1/".
    if (std::fabs(value) >= 0.000001f && value < 0.0f)
        text = "1/";
    char number[64];
    f2s(number, 64, ratio, decimals, false);
    text.Append(number);
    text.Append(" hm");
    CopyOut(out, len, text);
}

// Typed octaves: a ratio before "hm", semitones before "st", else in the unit.
float PitchFromText(const EnumListUnit& modes, const char* text)
{
    // CutAt shortens the string it is given, so it works on a copy.
    StringFixed<64> typed(text);
    bool ratio;
    // "hm" is looked for first, so text that holds both units is read as a ratio.
    if (ConvertSupport::CutAt(typed, "hm"))
        ratio = true;
    else if (ConvertSupport::CutAt(typed, "st"))
        ratio = false;
    else
        ratio = ShowsRatio(modes);
    float number = ConvertFromTextExpression(typed);
    // The factor is 1/12 in single precision: 7 semitones give 0.5833 octaves.
    if (!ratio)
        return number * 0.083333336f;
    // Zero and negative ratios have no logarithm; the floor makes them about -39.9 octaves.
    // Ordinary ratios pass unchanged: 3 gives 1.585 and 0.5 gives -1.
    if (number < 1e-12f)
        number = 1e-12f;
    return ConvertSupport::Log2(number);
}

// The modes can lie far apart: 0.6 octaves snaps to 7/12 = 0.583 in Equal, to 0.585 in Just and to
// 1 in Harmonic. With other modes, "Off" among them, the value is returned unchanged.
float PitchSnapValue(int mode, float value)
{
    switch (mode) {
    case VConvertPitchRelative::kSnapEqual:
        return ConvertSupport::RoundHalfAway(value * 12.0f) / 12.0f;
    case VConvertPitchRelative::kSnapHarmonic:
        return static_cast<float>(NearestHarmonic(static_cast<double>(value)));
    case VConvertPitchRelative::kSnapJust:
        return static_cast<float>(NearestJust(static_cast<double>(value)));
    default:
        return value;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// VConvertMidiKey

V_DEFINE_CLASS(VConvertMidiKey, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertMidiKey)

VConvertMidiKey::VConvertMidiKey(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertMidiKey::~VConvertMidiKey() = default;

const char* VConvertMidiKey::GetTypeName()
{
    return "MidiKey";
}

const char* VConvertMidiKey::GetTypeDescription()
{
    return "(69=A4 57=A3 70=A#4)";
}

void VConvertMidiKey::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    MidiKeyText(value, out, len);
}

float VConvertMidiKey::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // Not rounded here: a typed 60.4 keeps its fraction, though MidiKeyText shows it as key 60.
    return ConvertFromTextExpression(text);
}

// ---------------------------------------------------------------------------
// VConvertPitch

V_DEFINE_CLASS(VConvertPitch, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertPitch)

VConvertPitch::VConvertPitch(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertPitch::~VConvertPitch() = default;

const char* VConvertPitch::GetTypeName()
{
    return "Pitch";
}

const char* VConvertPitch::GetTypeDescription()
{
    return "(0=A4 -1=A3 +1/12=A#4)";
}

void VConvertPitch::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    MidiKeyText(value, out, len);
}

float VConvertPitch::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    return ConvertFromTextExpression(text);
}

// ---------------------------------------------------------------------------
// VConvertPitchRelative

V_DEFINE_CLASS(VConvertPitchRelative, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertPitchRelative)

VConvertPitchRelative::VConvertPitchRelative(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
    AppendPitchSnapModes(m_snapModes);
    // Equal is a unit as well as a snap mode, so a new converter both shows semitones and snaps to
    // them.
    m_snapModes.Set(kSnapEqual);
}

VConvertPitchRelative::~VConvertPitchRelative() = default;

const char* VConvertPitchRelative::GetTypeName()
{
    return "Relative Pitch";
}

const char* VConvertPitchRelative::GetTypeDescription()
{
    return "1=+12 st -1/12=-1st)";
}

void VConvertPitchRelative::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    if (WroteSemitones(m_snapModes, value, out, len, type))
        return;
    // The ratio is taken from the magnitude because RatioText adds the direction: -1 gives ratio 2
    // behind "1/".
    const float ratio = FastRatio(std::fabs(value));
    RatioText(value, ratio, RatioDecimals(ratio, type), out, len);
}

float VConvertPitchRelative::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    return PitchFromText(m_snapModes, text);
}

float VConvertPitchRelative::GetSnapValue(float value)
{
    // Snapping follows the selected mode, not the unit shown.
    return PitchSnapValue(m_snapModes.Get(), value);
}

float VConvertPitchRelative::GetMouseScale(bool fine)
{
    (void)fine;
    // The scale is the same whether or not fine is set.
    return 0.002f;
}

// ---------------------------------------------------------------------------
// VConvertPitchRelativeInteger

V_DEFINE_CLASS(VConvertPitchRelativeInteger, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertPitchRelativeInteger)

VConvertPitchRelativeInteger::VConvertPitchRelativeInteger(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
}

VConvertPitchRelativeInteger::~VConvertPitchRelativeInteger() = default;

const char* VConvertPitchRelativeInteger::GetTypeName()
{
    return "Relative Pitch Integer";
}

const char* VConvertPitchRelativeInteger::GetTypeDescription()
{
    return "1=+12 st -1/12=-1st)";
}

void VConvertPitchRelativeInteger::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // The unit is left out when only the value is wanted, whereas the other semitone converters
    // write "st" for each conversion type. The standard count is zero decimals, since snapped
    // values are whole semitones.
    SemitoneText(value * 12.0f, out, len, Decimals(type, 0, 6), type != kConvertValueOnly);
}

float VConvertPitchRelativeInteger::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // A typed number is in semitones here, with no ratio reading: 7 gives 0.583 octaves. Fractions
    // are kept; rounding is left to GetSnapValue.
    return ConvertFromTextExpression(text) / 12.0f;
}

float VConvertPitchRelativeInteger::GetSnapValue(float value)
{
    // Rounds in semitones and goes back to octaves: 0.6 is 7.2 semitones, becomes 7 and returns as
    // 0.583.
    return ConvertSupport::RoundHalfAway(value * 12.0f) / 12.0f;
}

// ---------------------------------------------------------------------------
// VConvertPitchCube

V_DEFINE_CLASS(VConvertPitchCube, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertPitchCube)

VConvertPitchCube::VConvertPitchCube(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertPitchCube::~VConvertPitchCube() = default;

// VConvertPitchRelative returns the same name, although its values are not cubed; the name alone
// does not tell how to read a value.
const char* VConvertPitchCube::GetTypeName()
{
    return "Relative Pitch";
}

const char* VConvertPitchCube::GetTypeDescription()
{
    return "1=+12 st -1/12=-1st)";
}

void VConvertPitchCube::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // The cube of the value is the pitch in octaves, which gives finer steps near zero: 0.5 stands
    // for 0.125 octaves or 1.5 semitones, 1 for 12 semitones.
    SemitoneText(value * value * value * 12.0f, out, len, Decimals(type, 2, 8), true);
}

float VConvertPitchCube::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    const StringFixed<64> typed = ConvertSupport::PreparedText(text, true);
    // Undoes ConvertToText in reverse order, first semitones to octaves, then the root: 1.5 gives
    // 0.125 and then 0.5, and -12 gives -1.
    return ConvertSupport::SignedCubeRoot(ConvertFromTextExpression(typed) / 12.0f);
}

// ---------------------------------------------------------------------------
// VConvertScaleLog

V_DEFINE_CLASS(VConvertScaleLog, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertScaleLog)

VConvertScaleLog::VConvertScaleLog(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
    AppendPitchSnapModes(m_snapModes);
    // Unlike VConvertPitchRelative, a new converter starts in Just, so it shows ratios and reads a
    // number without a unit as a ratio.
    m_snapModes.Set(VConvertPitchRelative::kSnapJust);
}

VConvertScaleLog::~VConvertScaleLog() = default;

const char* VConvertScaleLog::GetTypeName()
{
    return "Frequency";
}

const char* VConvertScaleLog::GetTypeDescription()
{
    return "(0=0 Hz 100=100 Hz)";
}

void VConvertScaleLog::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    if (WroteSemitones(m_snapModes, value, out, len, type))
        return;
    // The exact power, where VConvertPitchRelative uses the fast one.
    const double ratio = std::pow(2.0, std::fabs(static_cast<double>(value)));
    // The double power stays finite up to almost 1024 octaves, so this ratio does not turn
    // infinite beyond 100 octaves as one from FastRatio does.
    RatioText(value, ratio, RatioDecimals(ratio, type), out, len);
}

float VConvertScaleLog::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    return PitchFromText(m_snapModes, text);
}

float VConvertScaleLog::GetSnapValue(float value)
{
    return PitchSnapValue(m_snapModes.Get(), value);
}

float VConvertScaleLog::GetMouseScale(bool fine)
{
    (void)fine;
    return 0.002f;
}

// ---------------------------------------------------------------------------
// VConvertPitchRelativeFine

V_DEFINE_CLASS(VConvertPitchRelativeFine, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertPitchRelativeFine)

VConvertPitchRelativeFine::VConvertPitchRelativeFine(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
    // Semitones, but nothing snaps until a mode is chosen.
    AppendPitchSnapModes(m_snapModes);
    m_snapModes.Set(VConvertPitchRelative::kSnapEqual);
    // Has to come after Equal: that call sets the unit to semitones, and "Off", which is no unit,
    // then changes only the mode. Without the first call the unit would not be chosen here.
    m_snapModes.Set(VConvertPitchRelative::kSnapOff);
}

VConvertPitchRelativeFine::~VConvertPitchRelativeFine() = default;

const char* VConvertPitchRelativeFine::GetTypeName()
{
    return "Relative Pitch Fine";
}

const char* VConvertPitchRelativeFine::GetTypeDescription()
{
    return "1=+12 st -1/12=-1st)";
}

void VConvertPitchRelativeFine::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    if (WroteSemitones(m_snapModes, value, out, len, type))
        return;
    // The decimal counts stay at 3 and 9 for ratios from 10 on too, where RatioDecimals would drop
    // one.
    RatioText(value, FastRatio(std::fabs(value)), Decimals(type, 3, 9), out, len);
}

float VConvertPitchRelativeFine::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // A number without a unit follows the unit last chosen: 3 is a quarter of an octave in Equal
    // but 1.585 octaves in Harmonic or Just.
    return PitchFromText(m_snapModes, text);
}

float VConvertPitchRelativeFine::GetMouseScale(bool fine)
{
    (void)fine;
    // Half the scale of VConvertPitchRelative and VConvertScaleLog, again regardless of fine.
    return 0.001f;
}

} // namespace VDSP
