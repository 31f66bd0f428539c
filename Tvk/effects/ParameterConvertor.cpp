/*
 * Turns normalised parameter values, 0 to 1, into display text and typed text back into such
 * values. A formatter applies the parameter's curve and hands the result to Text or Word, which
 * put the prefix in front. A numeric parser strips the unit, reads the number, limits it to the
 * displayed range and applies the inverse curve. Both directions rely on the same constants and
 * tables, so a curve or a mode list has to be changed on both sides. The parsers expect prepared
 * text, in lower case and without blanks.
 */
#include "effects/ParameterConvertor.h"

#include "effects/Convertor.h"
#include "model/voice/AHDREnvelope.h"
#include "model/voice/Distortion.h"
#include "model/voice/LFO.h"
#include "model/voice/Oscillator.h"
#include "model/voice/SampleAndHold.h"

#include "VDSP/DSPTables.h"
#include "VFoundation/VCLocale.h"
#include "VMusic/VMIDI.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

// Texts show and read '.' as the decimal point whatever locale the host set.
using CLocaleScope = VFoundation::VCLocaleScope;

// The prefix followed by the printf-style value text.
VString Text(const VString& prefix, const char* format, ...) __attribute__((format(printf, 2, 3)));
VString Text(const VString& prefix, const char* format, ...)
{
    // Longer values are cut to 255 characters by vsnprintf; the prefix is added afterwards and
    // does not count.
    char value[256];
    {
        CLocaleScope scope;
        va_list arguments;
        va_start(arguments, format);
        const int n = std::vsnprintf(value, sizeof value, format, arguments);
        va_end(arguments);
        // After a formatting error the buffer content cannot be relied on, so the result is then
        // the prefix alone.
        if (n < 0)
            value[0] = '\0';
    }
    VString result(prefix);
    result.Append(value);
    return result;
}

// The prefix followed by a word, taken as it is.
VString Word(const VString& prefix, const char* word)
{
    VString result(prefix);
    result.Append(word);
    return result;
}

// Toward zero; a NaN gives 0 and values beyond +-10^9 that bound (a plain
// conversion of a value outside the int range would be undefined, and the
// bound leaves room for the small offsets the formats add).
int Trunc(float v)
{
    constexpr float kBound = 1e9f;
    if (!(v == v))
        return 0;
    if (v >= kBound)
        return static_cast<int>(kBound);
    if (v <= -kBound)
        return -static_cast<int>(kBound);
    return static_cast<int>(v);
}

// Nearest, halves away from zero.
int Near(float v)
{
    // The half is added away from zero before Trunc cuts it off: 2.5 gives 3 and -2.5 gives -3. A
    // NaN fails the comparison, and Trunc then makes it 0.
    return v >= 0.0f ? Trunc(v + 0.5f) : Trunc(v - 0.5f);
}

// 0..1; a NaN gives 0.
float Clamp(float v)
{
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

// lo..hi; a NaN gives lo.
float Limit(float v, float lo, float hi)
{
    if (!(v > lo))
        return lo;
    return v < hi ? v : hi;
}

float AtLeast(float v, float lo)
{
    // A NaN gives lo because the comparison fails. There is no upper bound, so an infinite value
    // passes through.
    return v > lo ? v : lo;
}

// The leading decimal number of a text, as atof reads it but always with
// '.' as the decimal point; 0 when the text does not start with a number.
// Typed text may spell infinities or NaN, or overflow a float: a NaN reads
// as 0 and an infinity as the largest float of its sign, so that every
// limit and formula below stays finite.
float ReadNumber(const VString& text)
{
    const char* s = text.Buffer();
    if (s == nullptr)
        return 0.0f;
    const float v = static_cast<float>(VFoundation::CLocaleStrtod(s, nullptr));
    if (v != v)
        return 0.0f;
    if (v == HUGE_VALF)
        return FLT_MAX;
    if (v == -HUGE_VALF)
        return -FLT_MAX;
    return v;
}

// The leading integer as atoi reads it; out-of-range values give the nearest
// end of the int range.
int ReadInteger(const VString& text)
{
    const char* s = text.Buffer();
    if (s == nullptr)
        return 0;
    const long v = std::strtol(s, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// The text without the suffix when it ends with it (case-sensitive), then
// with all white space removed.
VString WithoutSuffix(const VString& text, const char* suffix)
{
    // The suffix is matched before blanks are removed, so "dbperpartial" fits only text that is
    // already stripped. A unit that stays behind does no harm to a number, since reading stops at
    // the first character that cannot belong to it.
    VString result(text);
    VString shorter;
    if (text.RemoveSuffix(suffix, shorter))
        result = shorter;
    result.StripAllWhiteSpace();
    return result;
}

bool Contains(const VString& text, const char* word)
{
    // Finds the word anywhere in the text, unlike IsOneOf, which compares the whole text.
    return text.FindSubStringIgnoringCase(VString(word)) >= 0;
}

bool IsOneOf(const VString& text, std::initializer_list<const char*> words)
{
    for (const char* word : words)
        if (text == word)
            return true;
    return false;
}

// The text with every '%' made a blank, then stripped.
VString WithoutPercent(const VString& text)
{
    VString result(text);
    result.ReplaceCharWithChar('%', ' ');
    result.StripAllWhiteSpace();
    return result;
}

// A frequency text: "khz" means kilohertz, else a trailing "hz" is dropped.
float ReadFrequency(const VString& text)
{
    VString shorter;
    // Tested first because "khz" also ends in "hz": "2.5khz" gives 2500. The largest float times
    // 1000 becomes infinite, so callers must limit the result.
    if (text.RemoveSuffix("khz", shorter)) {
        shorter.StripAllWhiteSpace();
        return ReadNumber(shorter) * 1000.0f;
    }
    return ReadNumber(WithoutSuffix(text, "hz"));
}

// A level text in dB. The displays write silence as "-oo dB"; read that as
// the lowest level rather than as the 0 dB a plain number read would give.
float ReadDecibels(const VString& text, float lowest)
{
    const VString number = WithoutSuffix(text, "db");
    if (number.HasPrefix("-oo"))
        return lowest;
    return ReadNumber(number);
}

// The noise colour's top frequency at a sample rate.
float NoiseColourLimit(float sampleRate)
{
    // The 15 kHz ceiling takes effect from about 30.6 kHz upwards; a rate of 22050 gives 10804.5.
    // Formatter and parser both use this limit, so a text reads back correctly only at the sample
    // rate it was made for.
    const float limit = 0.49f * sampleRate;
    return limit >= 15000.0f ? 15000.0f : limit;
}

// Offset of the filter-drive curve: its gain is P2(10x - 6) less this.
constexpr float kFilterDriveOffset = 0.016367754f;

// "20 log10(g) dB", or minus infinity for gains at or below 1e-5.
VString Decibels(const VString& prefix, float gain)
{
    // The threshold corresponds to -100 dB and also keeps zero and negative gains away from the
    // logarithm.
    if (gain > 1e-5f)
        return Text(prefix, "%0.02f dB", static_cast<double>(20.0f * std::log10(gain)));
    return Word(prefix, "-oo dB");
}

// Position i belongs to the parameter value i/6. A change of order or number also affects the
// values in kDriveModeWords and the factor 6 in ConvertDriveMode.
const char* const kDriveModeNames[] = {"Diode", "OTA", "Op-amp", "Half rectifier", "Shredder", "Clipper", "Tannin"};

struct DriveModeWord
{
    const char* word;
    // The mode's position in kDriveModeNames divided by 6, for example 3/6 = 0.5 for the half
    // rectifier.
    float value;
};

// Searched in this order.
const DriveModeWord kDriveModeWords[] = {{"diode", 0.0f},           {"halfrect", 0.5f},    {"op-amp", 0.33333334f},
                                         {"ota", 0.16666667f},      {"shredder", 0.6666667f}, {"clipper", 0.8333334f},
                                         {"tannin", 1.0f}};

// The two names are for display; the parsers search only for the code. The code has no blanks, and
// the long name with its blanks removed must contain it, or a displayed name would not read back.
struct FilterModeName
{
    const char* longName;
    const char* shortName;
    const char* code;
};

// The position decides the parameter value, i/9, so a new order would change the meaning of
// existing values. The formatter takes the count from the table, but the parser divides by a
// literal 9.
const FilterModeName kFatModes[] = {
    {"2 pole low pass (2L)", "LPF 2", "2L"},   {"4 pole low pass (4L)", "LPF 4", "4L"},
    {"2 pole high pass (2H)", "HPF 2", "2H"},  {"4 pole high pass (4H)", "HPF 4", "4H"},
    {"2 pole band pass (2B)", "BPF 2", "2B"},  {"4 pole band pass (4B)", "BPF 4", "4B"},
    {"2 pole notch (2N)", "NCH 2", "2N"},      {"4 pole notch (4N)", "NCH 4", "4N"},
    {"2 pole peak (2P)", "PK 2", "2P"},        {"4 pole peak (4P)", "PK 4", "4P"},
};

// Works like kFatModes with the value i/21, the divisor again being a literal in the parser. The
// search follows kCleanSearchOrder rather than this order, because several codes contain others.
const FilterModeName kCleanModes[] = {
    {"2 pole low pass (2L)", "LPF 2", "2L"},
    {"4 pole low pass (4L)", "LPF 4", "4L"},
    {"2 pole band pass (2B)", "BPF 2", "2B"},
    {"4 pole band pass (4B)", "BPF 4", "4B"},
    {"2 pole high pass (2H)", "HPF 2", "2H"},
    {"4 pole high pass (4H)", "HPF 4", "4H"},
    {"2 pole peak (2P)", "PK 2", "2P"},
    {"1N + 2P", "1N2P", "1N+2P"},
    {"2N + 2P (8ve)", "2N2P", "2N+2P(8ve)"},
    {"2N + 2L (8ve)", "2N2L", "2N+2L(8ve)"},
    {"2N + 1H + 1L (8ve)", "2N1H1L", "2N+1H+1L(8ve)"},
    {"2P + 2N (8ve)", "2P2N", "2P+2N(8ve)"},
    {"2H + 2N (8ve)", "2H2N", "2H+2N(8ve)"},
    {"1H + 1L + 2N (8ve)", "1H1L2N", "1H+1L+2N(8ve)"},
    {"2N + 2P + 2N (8ve)", "2N2P2N", "2N+2P+2N(8ve)"},
    {"2N", "NCH 2", "2N"},
    {"4N", "NCH 4", "4N"},
    {"2N + 2L", "2N2L", "2N+2L"},
    {"2H + 2N", "2H2N", "2H+2N"},
    {"1H + 2N + 1L (8ve)", "1H2N1L", "1H+2N+1L(8ve)"},
    {"2N + 2N (+8ve)", "2N2N+", "2N+2N(+8ve)"},
    {"2N + 2N (-8ve)", "2N2N-", "2N+2N(-8ve)"},
};

constexpr int kFatModeCount = static_cast<int>(sizeof kFatModes / sizeof kFatModes[0]);
constexpr int kCleanModeCount = static_cast<int>(sizeof kCleanModes / sizeof kCleanModes[0]);

// A code is always tried before any shorter code that it contains.
const int kCleanSearchOrder[] = {7, 14, 8, 9, 17, 10, 20, 21, 11, 12, 18, 13, 19, 0, 1, 4, 5, 2, 3, 15, 16, 6};

// Checks the number of entries only. Each index from 0 to 21 must also appear once, since a mode
// left out would never be matched.
static_assert(sizeof kCleanSearchOrder / sizeof kCleanSearchOrder[0] == kCleanModeCount,
              "every clean mode is searched");

} // namespace

// --- Formatters ------------------------------------------------------------

VString ParameterConvertor::ConvertOscillatorPitch(float x, bool withFrequency, const VString& prefix)
{
    // Rounds to the nearest of the 128 keys: 0.5 gives 63.5 + 0.5, so key 64.
    const int key = Trunc(127.0f * x + 0.5f);
    char name[64];
    VMIDIConvert::IntToKeyName(key, name, static_cast<int32_t>(sizeof name));
    if (withFrequency)
        return Text(prefix, "%s (%0.02f Hz)", name, static_cast<double>(VMIDIConvert::MIDIKeyToFrequency(key)));
    return Word(prefix, name);
}

VString ParameterConvertor::ConvertOscillatorFineTune(float x, const VString& prefix)
{
    // Maps 0 to 1 onto -100 to +100 cents, with 0.5 as no detune: 0.75 shows +50, and the parser
    // returns (50 + 100) * 0.005 = 0.75.
    return Text(prefix, "%+02d cents", Trunc((2.0f * x - 1.0f) * 100.0f));
}

VString ParameterConvertor::ConvertOscillatorPeak(float x, const VString& prefix)
{
    // Gives partials 1 to 9 in steps of 1/8: 0.5 shows partial 5, and only a full 1.0 reaches 9.
    return Text(prefix, "partial %d", Trunc(8.0f * x) + 1);
}

VString ParameterConvertor::ConvertOscillatorRolloff(float x, const VString& prefix)
{
    // The quadratic curve gives finer control near 0 dB: 0.5 shows -8 * 0.25 = -2 dB, and 1.0
    // shows no fall at all.
    const float fall = 1.0f - x;
    return Text(prefix, "%0.02f dB per partial", static_cast<double>(-8.0f * fall * fall));
}

VString ParameterConvertor::ConvertOscillatorShape(float x, const VString& prefix)
{
    float square = 0.0f;
    float saw = 0.0f;
    float triangle = 0.0f;
    // The levels come back as square, saw, triangle, while the text shows saw first; the arguments
    // of the two calls differ in order on purpose.
    Oscillator::ConvertShapeToLevels(x, square, saw, triangle);
    return Text(prefix, "Saw (%03d%%) Sqr (%03d%%) Tri (%03d%%)", Trunc(saw * 100.0f), Trunc(square * 100.0f),
                Trunc(triangle * 100.0f));
}

VString ParameterConvertor::ConvertOscillatorTilt(float x, const VString& prefix)
{
    return Text(prefix, "-%0.02f dB/8ve", static_cast<double>(16.0f * x));
}

VString ParameterConvertor::ConvertOscillatorPWM(float x, const VString& prefix)
{
    return Text(prefix, "%+04d%%", Trunc((2.0f * x - 1.0f) * 100.0f));
}

VString ParameterConvertor::ConvertOscillatorSync(float x, const VString& prefix)
{
    return Text(prefix, "%0.02f semitones", static_cast<double>(12.0f * x));
}

VString ParameterConvertor::ConvertOscillatorHarmonicMode(float x, const VString& prefix)
{
    return Word(prefix, x >= 0.5f ? "HARMONIC" : "MEMBRANE");
}

VString ParameterConvertor::ConvertSubOctave(int octaves, const VString& prefix)
{
    return Text(prefix, "-%d octaves", octaves);
}

VString ParameterConvertor::ConvertNoiseColour(float x, float sampleRate, const VString& prefix)
{
    const float limit = NoiseColourLimit(sampleRate);
    const float x2 = x * x;
    // The fourth power spends more of the range on low frequencies. At 44100 Hz, 0.5 gives 14970 *
    // 0.0625 + 30, about 965.6 Hz, and the parser takes the fourth root to get back.
    return Text(prefix, "%0.02f Hz", static_cast<double>((limit - 30.0f) * (x2 * x2) + 30.0f));
}

VString ParameterConvertor::ConvertNoiseWidth(float x, const VString& prefix)
{
    // The words stand only for the two ends, with a small tolerance for rounding; values between
    // are shown as a percentage.
    if (std::fabs(x) < 1e-6f)
        return Word(prefix, "Mono");
    if (std::fabs(x - 1.0f) < 1e-6f)
        return Word(prefix, "Stereo");
    return Text(prefix, "%03d%%", Trunc(100.0f * x));
}

VString ParameterConvertor::ConvertBypass(float x, const VString& prefix)
{
    return Word(prefix, x >= 0.5f ? "Active" : "Bypassed");
}

VString ParameterConvertor::ConvertDrive(float x, const VString& prefix)
{
    // The amplitude is cubed for the display, so the level is 60 * log10(amplitude). That is why
    // the parser divides the decibels by 60 and not by 20.
    const float amplitude = 1.0f + (Distortion::kDistortionDriveMax - 1.0f) * x * x;
    return Decibels(prefix, amplitude * amplitude * amplitude);
}

VString ParameterConvertor::ConvertDriveMode(float x, const VString& prefix)
{
    // Rounds to the nearest of seven modes: 0.5 gives 3.5, cut to 3, the half rectifier. An index
    // outside the table gives an empty text, without even the prefix.
    const int i = Trunc(6.0f * x + 0.5f);
    if (i < 0 || i > 6)
        return VString();
    return Word(prefix, kDriveModeNames[i]);
}

VString ParameterConvertor::ConvertFilterDrive(float x, const VString& prefix)
{
    const float y = Limit(10.0f * x - 6.0f, -10.0f, 10.0f);
    // At x = 0 the power is 2^-6 = 0.015625, less than the offset, so the gain would be negative;
    // it is raised to 0 and shown as silence. At x = 1 it is about 15.98, or 24.07 dB, the upper
    // limit of the parser.
    float gain = VDSP::FastPow2(y) - kFilterDriveOffset;
    if (gain < 0.0f)
        gain = 0.0f;
    return Decibels(prefix, gain);
}

VString ParameterConvertor::ConvertFilterCutoff(float x, const VString& prefix)
{
    // Twelve octaves centred on 440 Hz: 0 gives 6.875 Hz, 0.5 gives 440 Hz and 1 gives 28160 Hz,
    // shown as 28.16 kHz.
    const float y = Limit(12.0f * x - 6.0f, -12.0f, 12.0f);
    const float f = 440.0f * VDSP::FastPow2(y);
    if (f >= 1000.0f)
        return Text(prefix, "%0.02f kHz", static_cast<double>(f * 0.001f));
    return Text(prefix, "%0.02f Hz", static_cast<double>(f));
}

VString ParameterConvertor::ConvertFilterMode(bool fat, float x, const VString& prefix, bool shortForm)
{
    const FilterModeName* modes = fat ? kFatModes : kCleanModes;
    const int count = fat ? kFatModeCount : kCleanModeCount;
    // Rounds to the nearest table position: for the fat modes 0.5 gives 4.5 + 0.5 = 5, the 4 pole
    // band pass. A value outside the table gives an empty text without the prefix.
    const int i = Trunc(static_cast<float>(count - 1) * x + 0.5f);
    if (i < 0 || i >= count)
        return VString();
    return Word(prefix, shortForm ? modes[i].shortName : modes[i].longName);
}

VString ParameterConvertor::ConvertFilterType(float x, const VString& prefix)
{
    return Word(prefix, x >= 0.5f ? "FAT" : "CLEAN");
}

VString ParameterConvertor::ConvertEnvelope(float scale, float sampleRate, unsigned int stage, float x,
                                            const VString& prefix)
{
    // Must come before the array access below, which has room for stages 0 to 2 only. The error
    // text carries no prefix.
    if (stage > 2)
        return VString("ERROR!");
    float samples[3] = {0.0f, 0.0f, 0.0f};
    // Converts x for all three stages at once, each with its own result; only the requested one is
    // shown, divided by the sample rate to give seconds.
    AHDREnvelope::ConvertToTimeInSamples(x, x, x, scale, sampleRate, samples[0], samples[1], samples[2]);
    return Text(prefix, "%0.3f secs", static_cast<double>(samples[stage] / sampleRate));
}

VString ParameterConvertor::ConvertLFORate(bool synced, float x, const VString& prefix)
{
    if (synced) {
        VString division;
        Convertor::ConvertTempoDivisionToString(x, division);
        return Word(prefix, division.Buffer());
    }
    return Text(prefix, "%0.02f Hz", static_cast<double>(LFO::ComputeLFORate(x, false, 0.0f)));
}

VString ParameterConvertor::ConvertSAndHRate(bool synced, float x, const VString& prefix)
{
    if (synced) {
        VString division;
        Convertor::ConvertTempoDivisionToString(x, division);
        return Word(prefix, division.Buffer());
    }
    return Text(prefix, "%0.02f Hz", static_cast<double>(SampleAndHold::ComputeSampleAndHoldRate(x, false, 0.0f)));
}

VString ParameterConvertor::ConvertPhase(float x, const VString& prefix)
{
    return Text(prefix, "%03d degrees", Trunc(360.0f * x));
}

VString ParameterConvertor::ConvertSync(float x, const VString& prefix)
{
    return Word(prefix, x >= 0.5f ? "Beats" : "Frequency");
}

VString ParameterConvertor::ConvertPercentage(float x, const VString& prefix)
{
    // Cuts off rather than rounds, so 0.999 shows 099% and only a full 1.0 shows 100%.
    return Text(prefix, "%03d%%", Trunc(100.0f * x));
}

VString ParameterConvertor::ConvertRepeaterRate(float x, const VString& prefix)
{
    return Text(prefix, "%03d msec", Trunc(110.0f * x * x + 10.0f));
}

VString ParameterConvertor::ConvertRepeaterCount(float x, const VString& prefix)
{
    // Rounds to 0 to 12 repeats; values below 1/24 come to 0 and show Off.
    const int n = Near(12.0f * x);
    if (n == 0)
        return Word(prefix, "Off");
    return Text(prefix, "%d", n);
}

// --- Parsers ---------------------------------------------------------------

float ParameterConvertor::ConvertOscillatorPitch(const VString& text)
{
    // Text without "hz" is taken as a key name.
    if (!Contains(text, "hz"))
        return Clamp(VMIDIConvert::KeyNameToNormalisedFloat(text.Buffer()));
    // A frequency snaps to the nearest key, through the key's name.
    const float f = AtLeast(ReadNumber(WithoutSuffix(text, "hz")), 5.0f);
    // The factor is 1/440, and 440 Hz is key 69: 445 Hz gives about 69.2 and so key 69. The floor
    // of 5 Hz keeps the argument of the logarithm above zero.
    const int key = Near(12.0f * std::log(f * 0.0022727272f) / std::log(2.0f) + 69.0f);
    char name[64];
    VMIDIConvert::IntToKeyName(key, name, static_cast<int32_t>(sizeof name));
    return Clamp(VMIDIConvert::KeyNameToNormalisedFloat(name));
}

float ParameterConvertor::ConvertOscillatorFineTune(const VString& text)
{
    const float cents = Limit(ReadNumber(WithoutSuffix(text, "cents")), -100.0f, 100.0f);
    return Clamp((cents + 100.0f) * 0.005f);
}

float ParameterConvertor::ConvertOscillatorPeak(const VString& text)
{
    int n = ReadInteger(text);
    // The sign is ignored, so "-3" counts as 3 and gives 0.25. INT_MIN has no positive counterpart
    // in an int, so negating it would overflow; it becomes INT_MAX and is then limited to 9.
    n = n < 0 ? (n == INT_MIN ? INT_MAX : -n) : n;
    n = n < 1 ? 1 : (n > 9 ? 9 : n);
    return Clamp(static_cast<float>(n - 1) * 0.125f);
}

float ParameterConvertor::ConvertOscillatorRolloff(const VString& text)
{
    // The limit keeps v at or below 0, so the quotient under the root is never negative. A
    // positive number counts as 0 dB and gives 1.0.
    const float v = Limit(ReadNumber(WithoutSuffix(text, "dbperpartial")), -8.0f, 0.0f);
    return 1.0f - Clamp(std::sqrt(v / -8.0f));
}

float ParameterConvertor::ConvertOscillatorTilt(const VString& text)
{
    // The display shows a cut, -16x dB/8ve; the sign typed makes no difference.
    const float v = Limit(std::fabs(ReadNumber(WithoutSuffix(text, "db/8ve"))), 0.0f, 16.0f);
    return Clamp(v * 0.0625f);
}

float ParameterConvertor::ConvertOscillatorPWM(const VString& text)
{
    // Read in base 10, so the zero padding of the display does no harm: "+050%" gives 50 and then
    // 0.75. Clamp takes care of numbers beyond 100 either way.
    const int v = ReadInteger(WithoutPercent(text));
    return Clamp((static_cast<float>(v) + 100.0f) * 0.005f);
}

float ParameterConvertor::ConvertOscillatorSync(const VString& text)
{
    const float v = Limit(ReadNumber(WithoutSuffix(text, "semitones")), 0.0f, 12.0f);
    return Clamp(v * 0.083333336f);
}

float ParameterConvertor::ConvertOscillatorHarmonicMode(const VString& text)
{
    return IsOneOf(text, {"harmonic", "harm", "h"}) ? 1.0f : 0.0f;
}

float ParameterConvertor::ConvertSubOctave(const VString& text)
{
    int n = ReadInteger(WithoutSuffix(text, "octaves"));
    // The display writes a minus sign, which is dropped here: "-2 octaves" gives 2 and then 0.5.
    // The three settings lie at 0, 0.5 and 1.
    n = n < 0 ? (n == INT_MIN ? INT_MAX : -n) : n;
    n = n < 1 ? 1 : (n > 3 ? 3 : n);
    return static_cast<float>(n - 1) * 0.5f;
}

float ParameterConvertor::ConvertDB15(const VString& text)
{
    // Inverts gain = 2 * x^3, hence the division by 60 and the cube root of one half. 0 dB gives
    // about 0.794, 6.02 dB gives 1.0, and silence gives a value so small that it is practically 0.
    const float v = Limit(ReadDecibels(text, -1000.0f), -1000.0f, 6.02f);
    return Clamp(std::pow(10.0f, v * 0.016666668f) * std::pow(2.0f, -0.33333334f));
}

float ParameterConvertor::ConvertNoiseColour(float sampleRate, const VString& text)
{
    const float limit = NoiseColourLimit(sampleRate);
    // Rates too low (or no number) leave no range to read into.
    if (!(limit > 30.0f))
        return 0.0f;
    const float f = Limit(ReadFrequency(text), 30.0f, limit);
    return Clamp(std::pow((f - 30.0f) / (limit - 30.0f), 0.25f));
}

float ParameterConvertor::ConvertNoiseWidth(const VString& text)
{
    if (Contains(text, "mono"))
        return 0.0f;
    if (Contains(text, "stereo"))
        return 1.0f;
    return ConvertPercentage(text);
}

float ParameterConvertor::ConvertPercentage(const VString& text)
{
    const float v = Limit(ReadNumber(WithoutPercent(text)), 0.0f, 100.0f);
    return Clamp(v * 0.01f);
}

float ParameterConvertor::ConvertBypass(const VString& text)
{
    return IsOneOf(text, {"bypass", "false", "no", "n"}) ? 0.0f : 1.0f;
}

float ParameterConvertor::ConvertDrive(const VString& text)
{
    // The floor of 0 dB makes the amplitude at least 1, so the difference under the root below
    // cannot be negative. Silence is read as 0 dB too, the lowest drive, and gives 0.
    const float v = AtLeast(ReadDecibels(text, 0.0f), 0.0f);
    const float amplitude = std::pow(10.0f, v * 0.016666668f);
    return Clamp(std::sqrt((amplitude - 1.0f) / (Distortion::kDistortionDriveMax - 1.0f)));
}

float ParameterConvertor::ConvertDriveMode(const VString& text)
{
    // The first word contained in the text decides, so "halfrectifier" is found through "halfrect"
    // and gives 0.5. Text without a known word gives 0, the diode.
    for (const DriveModeWord& mode : kDriveModeWords)
        if (Contains(text, mode.word))
            return mode.value;
    return 0.0f;
}

float ParameterConvertor::ConvertFilterDrive(const VString& text)
{
    const float v = Limit(ReadDecibels(text, -1000.0f), -1000.0f, 24.07f);
    float gain = std::pow(10.0f, 0.05f * v);
    if (gain < 0.0f)
        gain = 0.0f;
    // The factor 1.442695 is 1/ln 2, which turns the logarithm into base 2. Adding the offset
    // first undoes the formatter and keeps the argument positive at zero gain: silence gives about
    // -5.93 and so 0.0067, the point where the curve reaches zero.
    const float y = Limit(std::log(gain + kFilterDriveOffset) * 1.442695f, -10.0f, 10.0f);
    return Clamp((y + 6.0f) / 10.0f);
}

float ParameterConvertor::ConvertFromFilterCutoff(float sampleRate, const VString& text)
{
    // Typed frequencies start at 20 Hz, about 0.128, although the curve itself goes down to 6.875
    // Hz. They end at half the sample rate; a rate of 0 leads to the logarithm of 0, minus
    // infinity, which Clamp turns into 0.
    float f = AtLeast(ReadFrequency(text), 20.0f);
    const float nyquist = sampleRate / 2.0f;
    if (!(f <= nyquist))
        f = nyquist;
    const float ln2 = std::log(2.0f);
    // The factor is 1/55, and three octaves below 55 Hz is 6.875 Hz, the bottom of the curve. For
    // 440 Hz this gives (3 + 3) / 12 = 0.5.
    return Clamp((std::log(f * 0.018181818f) + 3.0f * ln2) / (12.0f * ln2));
}

float ParameterConvertor::ConvertFilterMode(bool fat, const VString& text)
{
    if (fat) {
        // Table order matters here: with blanks removed, "2 pole notch (2N)" also contains "2p"
        // and the four pole names contain "4p". The peak modes therefore have to stay last.
        for (int i = 0; i < kFatModeCount; ++i)
            if (Contains(text, kFatModes[i].code))
                return Clamp(static_cast<float>(i) / 9.0f);
        return 0.0f;
    }
    // The first match wins: "2n+2l(8ve)" is found at position 9, giving 9/21, before 17, whose
    // shorter code it also contains. Plain "2P" comes last because "2pole" contains it.
    for (const int i : kCleanSearchOrder)
        if (Contains(text, kCleanModes[i].code))
            return Clamp(static_cast<float>(i) / 21.0f);
    return 0.0f;
}

float ParameterConvertor::ConvertFilterType(const VString& text)
{
    return IsOneOf(text, {"fat", "f"}) ? 1.0f : 0.0f;
}

float ParameterConvertor::ConvertPan(const VString& text)
{
    // Percent signs go first, so "30%l" and "30l" read alike.
    const VString pan = WithoutPercent(text);
    if (pan == "c")
        return 0.5f;
    if (pan.HasSuffix("l")) {
        // The letter gives the side and the number the distance from the centre: "30l" gives 0.35
        // and "30r" gives 0.65. A negative number is limited to 0, the centre, and does not change
        // sides.
        const float p = Limit(ReadNumber(WithoutSuffix(pan, "l")), 0.0f, 100.0f);
        return Clamp(0.5f - 0.005f * p);
    }
    if (pan.HasSuffix("r")) {
        const float p = Limit(ReadNumber(WithoutSuffix(pan, "r")), 0.0f, 100.0f);
        return Clamp(0.5f * (1.0f + 0.01f * p));
    }
    // A number without a side letter, or any other text, gives the centre.
    return 0.5f;
}

float ParameterConvertor::ConvertEnvelope(float scale, float sampleRate, unsigned int stage, const VString& text)
{
    if (stage > 2)
        return 0.0f;
    const float seconds = ReadNumber(WithoutSuffix(text, "secs"));
    return Clamp(
        AHDREnvelope::ConverFromTimeInSecondsToNormalisedFloat(seconds, static_cast<int>(stage), scale, sampleRate));
}

float ParameterConvertor::ConvertLFORate(bool synced, const VString& text)
{
    // Only "Khz" so written is dropped, which prepared text never holds.
    return Clamp(LFO::ConvertStringToLFORate(WithoutSuffix(WithoutSuffix(text, "Khz"), "hz"), synced));
}

float ParameterConvertor::ConvertSAndHRate(bool synced, const VString& text)
{
    return Clamp(
        SampleAndHold::ConvertStringToSampleAndHoldRate(WithoutSuffix(WithoutSuffix(text, "Khz"), "hz"), synced));
}

float ParameterConvertor::ConvertPhase(const VString& text)
{
    // The factor is 1/360: "090degrees" gives 0.25, and a full turn gives 1.0 rather than wrapping
    // to 0.
    const float v = Limit(ReadNumber(WithoutSuffix(text, "degrees")), 0.0f, 360.0f);
    return Clamp(v * 0.0027777778f);
}

float ParameterConvertor::ConvertSync(const VString& text)
{
    return IsOneOf(text, {"beats", "true", "yes", "y", "b"}) ? 1.0f : 0.0f;
}

float ParameterConvertor::ConvertRepeaterRate(const VString& text)
{
    const float v = Limit(ReadNumber(WithoutSuffix(text, "msec")), 10.0f, 110.0f);
    return Clamp(std::sqrt((v - 10.0f) * 0.009090909f));
}

float ParameterConvertor::ConvertRepeaterCount(const VString& text)
{
    if (IsOneOf(text, {"off", "o"}))
        return 0.0f;
    // The number is not rounded to whole repeats: "3" gives 0.25, while "2.5" gives about 0.208,
    // which lies between two counts.
    const float v = Limit(ReadNumber(text), 0.0f, 12.0f);
    return Clamp(v * 0.083333336f);
}
