/*
 * Shows port values in one of two units, an absolute one (seconds or hertz) or a note length, and
 * reads such text back. The converters here do no scaling themselves, apart from a sign change in
 * VConvertFrequencyBeat: each picks a delegate by the port's mode and passes the value on. On the
 * way back ReadTypedBeat first looks for a unit word, which outranks the mode, so a note length
 * can be typed while the port shows seconds. Both directions of a class must use the same pair of
 * delegates, or a shown value would not read back as itself.
 */
#include "VDSP/VConvertBeat.h"

#include "ConvertSupport.h"
#include "VDSP/VConvertFrequency.h"
#include "VDSP/VConvertTime.h"

namespace VDSP {

using ConvertSupport::ModeIndex;

namespace {

// The typed text as the delegates read it, and which reading a unit word in
// it chooses: 0 for the absolute unit, 1 for a note length, -1 for none
// (the mode decides). The text is cut before the unit word.
struct TypedBeat
{
    StringFixed<64> text;
    // Numbered like the result of ModeIndex, so that ConvertFromText can use one in place of the
    // other.
    int reading = -1;
};

// The absolute unit is tried first and wins where both words occur; NOTE is looked for only if it
// was not found. The delegates then get the text without the word that made the choice.
TypedBeat ReadTypedBeat(const char* text, bool removeWhiteSpace, const char* absoluteUnit)
{
    TypedBeat typed;
    typed.text = ConvertSupport::PreparedText(text, removeWhiteSpace);
    if (ConvertSupport::CutAt(typed.text, absoluteUnit))
        typed.reading = 0;
    else if (ConvertSupport::CutAt(typed.text, "NOTE"))
        typed.reading = 1;
    return typed;
}

} // namespace

// ---------------------------------------------------------------------------
// The mode enumerations

V_DEFINE_MODE_ENUM(VConvertTimeBeat, "Seconds", "BPM")
V_DEFINE_MODE_ENUM(VConvertTimeBeatCube, "Seconds", "BPM")
V_DEFINE_MODE_ENUM(VConvertFrequencyBeat, "Freq", "Beats")
V_DEFINE_MODE_ENUM(VConvertFrequencyBeatCube, "Freq", "Beats")

// ---------------------------------------------------------------------------
// VConvertTimeBeat

V_DEFINE_CLASS(VConvertTimeBeat, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertTimeBeat)

VConvertTimeBeat::VConvertTimeBeat(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}
VConvertTimeBeat::~VConvertTimeBeat() = default;

const char* VConvertTimeBeat::GetTypeName()
{
    return "Time/Beat";
}

const char* VConvertTimeBeat::GetTypeDescription()
{
    return "(seconds or beats)";
}

// Index 0 of the mode enumeration is the absolute unit, and any other index goes to the beat
// delegate. The time side uses the Limit pair of VConvertTimeLog in both directions, so a change
// here needs the same change in ConvertFromText.
void VConvertTimeBeat::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    if (ModeIndex(ConvertMode::Get(), mode) == 0)
        VConvertTimeLog::Get()->ConvertToTextLimit(value, out, len, mode, type);
    else
        VConvertBPM::Get()->ConvertToText(value, out, len, mode, type);
}

float VConvertTimeBeat::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)type;
    const TypedBeat typed = ReadTypedBeat(text, false, "S");
    // The mode counts only where no unit word was typed: a reading of 0 or 1 from the text is
    // final.
    const int reading = typed.reading >= 0 ? typed.reading : ModeIndex(ConvertMode::Get(), mode);
    if (reading == 0)
        return VConvertTimeLog::Get()->ConvertFromTextLimit(typed.text.Buffer(), 0.0f);
    // The unit is settled by now, so the delegate gets a fixed mode of 0 and not the caller's.
    return VConvertBPM::Get()->ConvertFromText(typed.text.Buffer(), 0.0f, kConvertNormal);
}

// ---------------------------------------------------------------------------
// VConvertTimeBeatCube

V_DEFINE_CLASS(VConvertTimeBeatCube, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertTimeBeatCube)

VConvertTimeBeatCube::VConvertTimeBeatCube(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
}

VConvertTimeBeatCube::~VConvertTimeBeatCube() = default;

const char* VConvertTimeBeatCube::GetTypeName()
{
    return "Time/Beat Cube";
}

const char* VConvertTimeBeatCube::GetTypeDescription()
{
    return "(seconds or beats)";
}

// Selects as VConvertTimeBeat does, but between the cube delegates. ConvertFromText below has to
// stay with the same two.
void VConvertTimeBeatCube::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    if (ModeIndex(ConvertMode::Get(), mode) == 0)
        VConvertTimeCube::Get()->ConvertToText(value, out, len, mode, type);
    else
        VConvertBPMCube::Get()->ConvertToText(value, out, len, mode, type);
}

float VConvertTimeBeatCube::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)type;
    const TypedBeat typed = ReadTypedBeat(text, true, "S");
    const int reading = typed.reading >= 0 ? typed.reading : ModeIndex(ConvertMode::Get(), mode);
    if (reading == 0)
        return VConvertTimeCube::Get()->ConvertFromText(typed.text.Buffer(), 0.0f, kConvertNormal);
    return VConvertBPMCube::Get()->ConvertFromText(typed.text.Buffer(), 0.0f, kConvertNormal);
}

// ---------------------------------------------------------------------------
// VConvertFrequencyBeat

V_DEFINE_CLASS(VConvertFrequencyBeat, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertFrequencyBeat)

VConvertFrequencyBeat::VConvertFrequencyBeat(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
}

VConvertFrequencyBeat::~VConvertFrequencyBeat() = default;

const char* VConvertFrequencyBeat::GetTypeName()
{
    return "Time/Beat";
}

const char* VConvertFrequencyBeat::GetTypeDescription()
{
    return "(seconds or beats)";
}

// The value follows the log frequency scale, where 0 is 2 Hz and 1 is 4 Hz, so it grows with the
// rate. Only the beat branch turns the sign round; the frequency delegate takes the value as it
// is.
void VConvertFrequencyBeat::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    // A higher rate is a shorter note.
    if (ModeIndex(ConvertMode::Get(), mode) == 0)
        VConvertFrequencyLog::Get()->ConvertToText(value, out, len, mode, type);
    else
        VConvertBPM::Get()->ConvertToText(-value, out, len, mode, type);
}

float VConvertFrequencyBeat::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)type;
    // The cut falls before HZ, so the k of a typed kHz stays in the text for the frequency
    // delegate to read.
    const TypedBeat typed = ReadTypedBeat(text, true, "HZ");
    const int reading = typed.reading >= 0 ? typed.reading : ModeIndex(ConvertMode::Get(), mode);
    if (reading == 0)
        return VConvertFrequencyLog::Get()->ConvertFromText(typed.text.Buffer(), 0.0f, kConvertNormal);
    // Takes back the sign change of ConvertToText: a port value of 1.5 goes to the delegate as
    // -1.5, is read back as -1.5 and leaves here as 1.5.
    return -VConvertBPM::Get()->ConvertFromText(typed.text.Buffer(), 0.0f, kConvertNormal);
}

// ---------------------------------------------------------------------------
// VConvertFrequencyBeatCube

V_DEFINE_CLASS(VConvertFrequencyBeatCube, VDSPPortConvert)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VConvertFrequencyBeatCube)

VConvertFrequencyBeatCube::VConvertFrequencyBeatCube(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
}

VConvertFrequencyBeatCube::~VConvertFrequencyBeatCube() = default;

const char* VConvertFrequencyBeatCube::GetTypeName()
{
    return "Time/Beat";
}

const char* VConvertFrequencyBeatCube::GetTypeDescription()
{
    return "(seconds or beats)";
}

// No sign change here, unlike in VConvertFrequencyBeat. The cube scale already falls in frequency
// as the value rises (0.1 is 100 Hz, 1 is 0.1 Hz), so the value runs the same way as a note
// length.
void VConvertFrequencyBeatCube::ConvertToText(float value, char* out, int len, float mode, ConvertType type)
{
    if (ModeIndex(ConvertMode::Get(), mode) == 0)
        VConvertFrequencyCube::Get()->ConvertToText(value, out, len, mode, type);
    else
        VConvertBPMCube::Get()->ConvertToText(value, out, len, mode, type);
}

float VConvertFrequencyBeatCube::ConvertFromText(const char* text, float mode, ConvertType type)
{
    (void)type;
    const TypedBeat typed = ReadTypedBeat(text, false, "HZ");
    const int reading = typed.reading >= 0 ? typed.reading : ModeIndex(ConvertMode::Get(), mode);
    if (reading == 0)
        return VConvertFrequencyCube::Get()->ConvertFromText(typed.text.Buffer(), 0.0f, kConvertNormal);
    // Returned without a sign change, to match ConvertToText above.
    return VConvertBPMCube::Get()->ConvertFromText(typed.text.Buffer(), 0.0f, kConvertNormal);
}

} // namespace VDSP
