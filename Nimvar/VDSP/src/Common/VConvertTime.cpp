/*
 * Converts times and note lengths between stored values and text, with linear, logarithmic and
 * cubic scales for times and logarithmic and cubic ones for notes. The time converters turn their
 * value into seconds and share TimeText for output and TypedTime for input. The note converters
 * turn theirs into a power of two of quarter notes, which VTempo::BeatPowerToString spells as a
 * fraction, and read text through TypedNoteLength. Lower bounds ahead of the logarithms and roots
 * keep zero or negative input from giving infinities or NaN.
 */
#include "VDSP/VConvertTime.h"

#include "ConvertSupport.h"
#include "VDSP/VDSPNumberText.h"
#include "VDSP/VDSPStrncpy.h"

#include <cmath>
#include <cstring>

namespace VDSP {

using ConvertSupport::CopyOut;

namespace {

// Seconds from 1 s on, milliseconds below (zero and negative times included).
void TimeText(char* out, int len, float seconds, VDSPPortConvert::ConvertType type)
{
    // 1.5 is shown in seconds and 0.25 as 250 ms. NaN fails the comparison below and takes the
    // millisecond branch.
    const int decimals = ConvertSupport::Decimals(type, 2, 8);
    if (seconds >= 1.0f)
        ConvertSupport::NumberWithUnit(out, len, seconds, decimals, false, "s");
    else
        ConvertSupport::NumberWithUnit(out, len, 1000.0f * seconds, decimals, false, "ms");
}

// A typed time in seconds; the parser's SI prefixes read "500ms" as 0.5.
float TypedTime(const char* text)
{
    // The second argument is the same white-space switch that TypedNoteLength passes on.
    return ConvertFromTextExpression(ConvertSupport::PreparedText(text, true));
}

float TimeLogFromText(const char* text)
{
    // The stored value is log2(seconds) + 1: 1 s gives 1, 0.5 s gives 0 and 2 s gives 2. The floor
    // of 1e-10 keeps zero and negative times out of the logarithm; they end near -32.2.
    return ConvertSupport::Log2(ConvertSupport::AtLeast(TypedTime(text), 1e-10f)) + 1.0f;
}

// Note-length texts are copied one character shorter than other texts.
void CopyNoteText(char* out, int len, const StringFixed<64>& text)
{
    // With room for one character or less nothing is written at all, not even a terminator, so len
    // - 1 below is at least 1.
    if (out == nullptr || len <= 1)
        return;
    CopyOut(out, len - 1, text);
}

// The typed note length (a fraction of a whole note), cut before "note".
float TypedNoteLength(const char* text, bool removeWhiteSpace)
{
    // "1/4 note" is cut to "1/4" and parses to 0.25. The word has to go before parsing, since the
    // expression parser should see only the number.
    StringFixed<64> typed = ConvertSupport::PreparedText(text, removeWhiteSpace);
    ConvertSupport::CutAt(typed, "NOTE");
    return ConvertFromTextExpression(typed);
}

} // namespace

// ---------------------------------------------------------------------------
// VConvertTime

V_DEFINE_CLASS(VConvertTime, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertTime)

VConvertTime::VConvertTime(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertTime::~VConvertTime() = default;

const char* VConvertTime::GetTypeName()
{
    return "Time";
}

const char* VConvertTime::GetTypeDescription()
{
    return "(0.001=1ms 1=1sec)";
}

void VConvertTime::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    TimeText(out, len, value, type);
}

float VConvertTime::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // The floor turns a typed 0 or negative time into 1e-8 s, so this converter does not return
    // zero or less for them.
    return ConvertSupport::AtLeast(TypedTime(text), 1e-8f);
}

// ---------------------------------------------------------------------------
// VConvertTimeLog

V_DEFINE_CLASS(VConvertTimeLog, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertTimeLog)

VConvertTimeLog::VConvertTimeLog(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertTimeLog::~VConvertTimeLog() = default;

VConvertTimeLog* VConvertTimeLog::Get()
{
    // The pointer belongs to this class alone and starts out null; ListedConvertor works from it.
    // InitializeLibrary calls this Get, and those of the other shared converters, at start-up.
    static VConvertTimeLog* s_conv = nullptr;
    return ListedConvertor(s_conv);
}

const char* VConvertTimeLog::GetTypeName()
{
    return "Time";
}

const char* VConvertTimeLog::GetTypeDescription()
{
    return "(0.001=1ms 1=1sec)";
}

void VConvertTimeLog::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // Inverse of TimeLogFromText: 1 gives 1 s, 0 gives 500 ms, and each step down halves the time.
    TimeText(out, len, std::pow(2.0f, value - 1.0f), type);
}

float VConvertTimeLog::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    return TimeLogFromText(text);
}

float VConvertTimeLog::ConvertFromTextLimit(const char* text, float mode)
{
    (void)mode;
    // The range -8 to 8 spans 2^-9 s (about 1.95 ms) to 2^7 = 128 s. A typed 300 s would be about
    // 9.2 and is held at 8, which ConvertToTextLimit then shows as its "forever" end.
    return ConvertSupport::Clamp(TimeLogFromText(text), -8.0f, 8.0f);
}

void VConvertTimeLog::ConvertToTextLimit(float value, char* out, int len, float mode, ConvertType type)
{
    // The ends stand for "forever" and "no time": 1e10 s and 1e-10 s (1e-7 ms).
    if (value >= 8.0f)
        TimeText(out, len, 1e10f, type);
    else if (value <= -8.0f)
        TimeText(out, len, 1e-10f, type);
    else
        ConvertToText(value, out, len, mode, type);
}

// ---------------------------------------------------------------------------
// VConvertTimeLogFine

V_DEFINE_CLASS(VConvertTimeLogFine, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertTimeLogFine)

VConvertTimeLogFine::VConvertTimeLogFine(VClass* pClass) : VConvertTimeLog(pClass != nullptr ? pClass : TheClass()) {}
VConvertTimeLogFine::~VConvertTimeLogFine() = default;

// ---------------------------------------------------------------------------
// VConvertTimeCube

V_DEFINE_CLASS(VConvertTimeCube, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertTimeCube)

VConvertTimeCube::VConvertTimeCube(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertTimeCube::~VConvertTimeCube() = default;

VConvertTimeCube* VConvertTimeCube::Get()
{
    static VConvertTimeCube* s_conv = nullptr;
    return ListedConvertor(s_conv);
}

const char* VConvertTimeCube::GetTypeName()
{
    return "Time";
}

const char* VConvertTimeCube::GetTypeDescription()
{
    return "(0.001=1ms 1=1sec)";
}

void VConvertTimeCube::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // Cube law with 10 s at value 1: 0.5 gives 10 * 0.125 = 1.25 s, which leaves finer steps for
    // short times. Zero and negative values are raised to 1e-16 s.
    TimeText(out, len, ConvertSupport::MaxBranchFree(10.0f * value * value * value, 1e-16f), type);
}

float VConvertTimeCube::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // The factor 0.1 undoes the 10 in ConvertToText, so 10 s enters the cube-law helper as 1 and
    // 1.25 s as 0.125.
    return ConvertSupport::CubeLawValue(0.1f * TypedTime(text));
}

// ---------------------------------------------------------------------------
// VConvertBPM

V_DEFINE_CLASS(VConvertBPM, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertBPM)

VConvertBPM::VConvertBPM(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertBPM::~VConvertBPM() = default;

VConvertBPM* VConvertBPM::Get()
{
    static VConvertBPM* s_conv = nullptr;
    return ListedConvertor(s_conv);
}

const char* VConvertBPM::GetTypeName()
{
    return "Note";
}

const char* VConvertBPM::GetTypeDescription()
{
    return "(0=1 Note -1=1/2 Note)";
}

void VConvertBPM::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    char note[64];
    // The length passed is 63 for a 64-byte array because BeatPowerToString may put its terminator
    // at index len. A value of 0 is one quarter note and prints "1/4"; from 8 up it prints "oo",
    // from -8 down "0".
    VTempo::BeatPowerToString(note, 63, value, true, 8.0f);
    StringFixed<64> text(note);
    if (type != kConvertValueOnly)
        text.Append(" note");
    CopyNoteText(out, len, text);
}

float VConvertBPM::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // White space is kept here, while VConvertBPMCube has it removed before parsing.
    const float wholeNotes = ConvertSupport::AtLeast(TypedNoteLength(text, false), 1e-10f);
    // Four quarter notes make a whole note: 1/4 gives log2(1) = 0 and 1 gives log2(4) = 2. A typed
    // 0 is raised to 1e-10, lands far below the range and is held at -8, which prints as "0"
    // again.
    return ConvertSupport::Clamp(ConvertSupport::Log2(4.0f * wholeNotes), -8.0f, 8.0f);
}

// ---------------------------------------------------------------------------
// VConvertBPMCube

V_DEFINE_CLASS(VConvertBPMCube, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertBPMCube)

VConvertBPMCube::VConvertBPMCube(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertBPMCube::~VConvertBPMCube() = default;

VConvertBPMCube* VConvertBPMCube::Get()
{
    static VConvertBPMCube* s_conv = nullptr;
    return ListedConvertor(s_conv);
}

const char* VConvertBPMCube::GetTypeName()
{
    return "Note";
}

const char* VConvertBPMCube::GetTypeDescription()
{
    return "(0=1 Note -1=1/2 Note)";
}

void VConvertBPMCube::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // With value 0.5, x is 1.25 and the doubled maximum is 2.5 quarter notes, or 0.625 whole
    // notes. With value 0 the power is about -52, below the limit of 8 octaves, so the text is "0
    // note".
    const float x = 10.0f * value * value * value;
    // log2 of twice max(x, 1e-16): 5 v^3 whole notes as a power of quarter notes.
    const float power = ConvertSupport::Log2((x + 1e-16f) + std::fabs(x - 1e-16f));
    char note[64];
    VTempo::BeatPowerToString(note, 63, power, true, 8.0f);
    StringFixed<64> text(note);
    text.Append(" note");
    CopyNoteText(out, len, text);
}

float VConvertBPMCube::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // Inverse of the 5 v^3 law: 0.625 whole notes give 0.125 and a cube root of 0.5. The floor
    // matters because pow returns NaN for a negative base with a fractional exponent.
    return std::pow(ConvertSupport::AtLeast(0.2f * TypedNoteLength(text, true), 1e-16f), 0.33333334f);
}

// ---------------------------------------------------------------------------
// VTempo

void VTempo::BeatPowerToString(char* out, int len, float power, bool plain, float limit)
{
    // Spells 2^power quarter notes as a fraction of a whole note, with "d" or "t" after it for a
    // dotted or triplet length. Powers at or beyond the limit become "0" or "oo".
    if (out == nullptr)
        return;
    if (len < 0)
        len = 0;
    // NaN counts as no length at all.
    if (!(power > -limit)) {
        VDSP::strncpy(out, "0", len - 1);
        return;
    }
    if (!(power < limit)) {
        VDSP::strncpy(out, "oo", len - 1);
        return;
    }
    // Going from quarter notes to whole notes takes two octaves off: power 0 gives a = -2, which
    // is 1/4.
    const float a = power - 2.0f;
    // Beyond 2^62 the length has no whole-number text (only a huge limit lets it through).
    if (!(std::fabs(a) < 62.0f)) {
        VDSP::strncpy(out, a < 0.0f ? "0" : "oo", len - 1);
        return;
    }
    // n is the nearest whole octave, and e counts the remaining distance in thirds of an octave.
    // Adding or subtracting 0.5 first is needed because the cast cuts towards zero.
    int n = static_cast<int>(a >= 0.0f ? a + 0.5f : a - 0.5f);
    const float d = (a - static_cast<float>(n)) * 3.0f;
    const int e = static_cast<int>(d >= 0.0f ? d + 0.5f : d - 0.5f);

    // A local buffer: callers on different threads cannot overwrite each other's text.
    char text[32];
    int t = 0;
    // Unless plain text is wanted, "=" marks a length within 0.1 of a third, about 0.033 octave,
    // of one of these steps.
    if (!plain && (std::fabs(d + 1.0f) < 0.1f || std::fabs(d) < 0.1f || std::fabs(d - 1.0f) < 0.1f))
        text[t++] = '=';
    char suffix = 0;
    // A dotted quarter, 3/8, has a = -1.415: n = -1 and e = -1, so n moves down to -2 and the text
    // is "1/4d". A triplet quarter, 1/6, has a = -2.585: n = -3 and e = 1, so n moves up to -2 and
    // gives "1/4t".
    if (e == -1) {
        suffix = 'd';
        n -= 1;
    } else if (e == 1) {
        suffix = 't';
        n += 1;
    }
    // Lengths below a whole note are written as 1 over a power of two, so only the positive
    // exponent is needed from here on.
    if (n < 0) {
        text[t++] = '1';
        text[t++] = '/';
        n = -n;
    }
    const unsigned long long whole = static_cast<unsigned long long>(std::pow(2.0f, static_cast<float>(n)) + 0.5f);
    char digits[24];
    int count = 0;
    unsigned long long rest = whole;
    // Digits come out lowest first and are copied in reverse below. The largest number, 2^62, has
    // 19 digits, so it fits both digits and text with the marks around it.
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (count > 0 && t < 30)
        text[t++] = digits[--count];
    if (suffix != 0 && t < 31)
        text[t++] = suffix;
    text[t] = 0;

    // Text longer than len is cut. The terminator follows the copied characters, so out needs room
    // for len + 1 bytes.
    const int copied = len < t ? len : t;
    std::memcpy(out, text, static_cast<size_t>(copied));
    out[copied] = 0;
}

} // namespace VDSP
