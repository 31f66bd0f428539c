/*
 * Shows and reads detune amounts, which are stored on a signed scale that is fine near zero and
 * coarse further out, as hertz or as a note length. Detune expands the stored value and
 * DetuneValue undoes it, so both directions of a converter must pass the same power constant.
 * VConvertFrequencyBeatDetune holds no formula: it chooses between the hertz and the beat
 * converter by a typed unit word or, failing that, by the port's mode.
 */
#include "VDSP/VConvertDetune.h"

#include "ConvertSupport.h"
#include "VDSP/VConvertTime.h"
#include "VDSP/VDSPNumberText.h"

#include <cmath>

namespace VDSP {

using ConvertSupport::CopyOut;
using ConvertSupport::ModeIndex;

namespace {

// The detune of the value x: sign(x) (2^|x| - 1) / 2^p, formed as
// 2^(|x| - p) - 2^-p.
float Detune(float x, float p)
{
    // Working on the magnitude and restoring the sign afterwards makes the curve symmetric about
    // 0, where the two powers cancel to exactly 0. With p = 2, a value of 3 gives 2 - 0.25 = 1.75,
    // and -3 gives -1.75.
    const float d = std::exp2(std::fabs(x) - p) - std::exp2(-p);
    return x < 0.0f ? -d : d;
}

// The value of the detune d: sign(d) log2(1 + 2^p |d|), formed as
// log2(2^-p + |d|) + p.
float DetuneValue(float d, float p)
{
    // The added 2^-p keeps the logarithm's argument above zero, so a detune of 0 gives -p + p = 0
    // and not minus infinity. With p = 2, 1.75 gives log2(2) + 2 = 3.
    const float x = std::log2(std::exp2(-p) + std::fabs(d)) + p;
    return d < 0.0f ? -x : x;
}

// Hz detunes are a quarter, beat detunes half of 2^|x| - 1.
const float kFrequencyPower = 2.0f;
const float kBeatPower = 1.0f;

// Shorter detunes than this show as an endless note and read as none.
const float kShortestBeat = 1.0f / 1024.0f;

} // namespace

// ---------------------------------------------------------------------------
// VConvertFrequencyDetune

V_DEFINE_CLASS(VConvertFrequencyDetune, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertFrequencyDetune)

VConvertFrequencyDetune::VConvertFrequencyDetune(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{}

VConvertFrequencyDetune::~VConvertFrequencyDetune() = default;

VConvertFrequencyDetune* VConvertFrequencyDetune::Get()
{
    static VConvertFrequencyDetune* s_conv = nullptr;
    return ListedConvertor(s_conv);
}

const char* VConvertFrequencyDetune::GetTypeName()
{
    return "Frequency";
}

const char* VConvertFrequencyDetune::GetTypeDescription()
{
    return "(0=0 Hz 100=100 Hz)";
}

void VConvertFrequencyDetune::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    // Only upward detunes reach kilohertz; downward ones always show in Hz.
    StringFixed<64> text;
    // A value of 12 is 1023.75 Hz and shows as "1.02 kHz", while -12 shows as "-1023.75 Hz". The
    // exact form has 8 decimals in place of 2.
    freq2s(text, Detune(value, kFrequencyPower), type == kConvertExact, true);
    CopyOut(out, len, text);
}

float VConvertFrequencyDetune::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    // The sign of the typed frequency carries over into the value, so -1.75 Hz reads as -3.
    return DetuneValue(ConvertSupport::TypedFrequency(text, true), kFrequencyPower);
}

// ---------------------------------------------------------------------------
// VConvertBeatDetune

V_DEFINE_CLASS(VConvertBeatDetune, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertBeatDetune)

VConvertBeatDetune::VConvertBeatDetune(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertBeatDetune::~VConvertBeatDetune() = default;

VConvertBeatDetune* VConvertBeatDetune::Get()
{
    static VConvertBeatDetune* s_conv = nullptr;
    return ListedConvertor(s_conv);
}

const char* VConvertBeatDetune::GetTypeName()
{
    return "Frequency";
}

const char* VConvertBeatDetune::GetTypeDescription()
{
    return "(0=0 Hz 100=100 Hz)";
}

void VConvertBeatDetune::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    const float beats = Detune(value, kBeatPower);
    StringFixed<64> text;
    // The sign is written separately because only the magnitude can go through the logarithm
    // below. A tiny negative detune therefore shows as "-oo note".
    if (beats < 0.0f)
        text = "-";
    const float a = std::fabs(beats);
    // The limit also bounds the logarithm: at 1/1024 the power is log2(4096) = 12, and a detune of
    // 0 never reaches the division. NaN fails the comparison and shows as an endless note.
    if (a >= kShortestBeat) {
        // One beat is a quarter note: the power is log2 of quarter notes.
        char note[64];
        // The length of 63 leaves the last character of the buffer free. A value of 1 is 0.5 beats
        // and passes a power of log2(8) = 3.
        VTempo::BeatPowerToString(note, 63, std::log2(4.0f / a), true, 10.0f);
        text.Append(note);
    } else {
        text.Append("oo");
    }
    text.Append(" note");
    CopyOut(out, len, text);
}

float VConvertBeatDetune::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)mode;
    (void)type;
    StringFixed<64> typed(text);
    // An endless note stands for no detune. The spellings are looked for anywhere in the text, so
    // "-oo note" also reads as plain 0 and its sign is dropped.
    if (typed.FindSubStringIgnoringCase("OO") >= 0 || typed.FindSubStringIgnoringCase("+00") >= 0 ||
        typed.FindSubStringIgnoringCase("-00") >= 0)
        return 0.0f;
    // The word has to go before the number is read: in "1/4 note" the n would count as the nano
    // suffix and turn the 4 into 4e-9.
    ConvertSupport::CutAt(typed, "NOTE");
    // A note of length a holds 1 / a detune beats.
    const float a = ConvertFromTextExpression(typed);
    // Stays 0 for lengths too close to zero, which keeps the reciprocal finite. A typed 1/4 gives
    // 4 beats and the value log2(0.5 + 4) + 1, about 3.17; 1/8t evaluates to 0.0833 and gives 12
    // beats.
    float beats = 0.0f;
    if (std::fabs(a) >= kShortestBeat)
        beats = 1.0f / a;
    return DetuneValue(beats, kBeatPower);
}

// ---------------------------------------------------------------------------
// VConvertFrequencyBeatDetune

V_DEFINE_MODE_ENUM(VConvertFrequencyBeatDetune, "Freq", "Beats")

V_DEFINE_CLASS(VConvertFrequencyBeatDetune, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertFrequencyBeatDetune)

VConvertFrequencyBeatDetune::VConvertFrequencyBeatDetune(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{}

VConvertFrequencyBeatDetune::~VConvertFrequencyBeatDetune() = default;

const char* VConvertFrequencyBeatDetune::GetTypeName()
{
    return "Freq/Beat";
}

const char* VConvertFrequencyBeatDetune::GetTypeDescription()
{
    return "(freq or beats)";
}

// Both delegates get the same stored value but expand it with different powers, so the mode
// changes the amount as well as the unit: a value of 1 is 0.25 Hz or 0.5 beats.
void VConvertFrequencyBeatDetune::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    if (ModeIndex(ConvertMode::Get(), mode) == 0)
        VConvertFrequencyDetune::Get()->ConvertToText(value, out, len, mode, type);
    else
        VConvertBeatDetune::Get()->ConvertToText(value, out, len, mode, type);
}

float VConvertFrequencyBeatDetune::ConvertFromText(const char* text, float mode, ConvertType type)
{
    // This copy serves only the search for a unit word. HZ is tested before NOTE and wins if both
    // occur.
    const StringFixed<64> typed(text);
    int reading;
    if (typed.FindSubStringIgnoringCase("HZ") >= 0)
        reading = 0;
    else if (typed.FindSubStringIgnoringCase("NOTE") >= 0)
        reading = 1;
    else
        reading = ModeIndex(ConvertMode::Get(), mode);
    // The delegate reads the whole text as it was typed.
    if (reading == 0)
        return VConvertFrequencyDetune::Get()->ConvertFromText(text, mode, type);
    // The beat converter removes the word NOTE and recognises endless notes itself, so nothing may
    // be cut from the text here.
    return VConvertBeatDetune::Get()->ConvertFromText(text, mode, type);
}

} // namespace VDSP
