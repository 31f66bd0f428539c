/*
 * Turns MIDI numbers into text and back: controller indexes into display names, keys into note
 * names or frequencies, and typed text into keys. The controller names are put together once, at
 * the first lookup, and only read after that. Octave numbering is a process-wide mode that both
 * directions of the key conversion read on each call, so text written under one mode reads back as
 * another key if the mode changes in between. The default converter exists from InitializeClass
 * until UninitializeClass.
 */
#include "VMusic/VMIDI.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

V_DEFINE_CLASS(VMIDI, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VMIDI)

namespace {

// Set on the editor thread, read anywhere.
std::atomic<int32_t> g_keyNamingMode{eMIDIKeyNamingOctaveZero};

// Controllers 0..127, then the further channel data the part state keeps.
// Numbered names ("Controller N") are filled in at first use.
const char* const kNamedControllers[VMIDI::kControllerNameCount] = {
    "Bank Select", "Modulation wheel (coarse)", "Breath controller (coarse)", nullptr,
    "Foot pedal (coarse)", "Portamento time (coarse)", "Data entry (coarse)", "Volume (coarse)",
    "Balance (coarse)", nullptr, "Pan position (coarse)", "Expression (coarse)",
    "Effect control 1 (coarse)", "Effect control 2 (coarse)", nullptr, nullptr,
    "Gen. purpose slider 1", "Gen. purpose slider 2", "Gen. purpose slider 3", "Gen. purpose slider 4",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Bank select (fine)", "Modulation wheel (fine)", "Breath controller (fine)", nullptr,
    "Foot pedal (fine)", "Portamento time (fine)", "Data entry (fine)", "Volume (fine)",
    "Balance (fine)", nullptr, "Pan position (fine)", "Expression (fine)",
    "Effect control 1 (fine)", "Effect control 2 (fine)",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Hold pedal (on/off)", "Portamento (on/off)", "Sustenuto pedal (on/off)", "Soft pedal (on/off)",
    "Legato pedal (on/off)", "Hold 2 pedal (on/off)", "Sound variation", "Sound timbre",
    "Sound release time", "Sound attack time", "Filter cutoff", "Sound control 6",
    "Sound control 7", "Sound control 8", "Sound control 9", "Sound control 10",
    "Gen. purpose button 1 (on/off)", "Gen. purpose button 2 (on/off)", "Gen. purpose button 3 (on/off)",
    "Gen. purpose button 4 (on/off)",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Effects level", "Tremulo level", "Chorus level", "Celeste level", "Phaser level",
    "Data button increment", "Data button decrement", "Non-reg. parameter (fine)",
    "Non-reg. parameter (coarse)", "Reg. parameter (fine)", "Reg. parameter (coarse)",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "All sound off", "All controllers off", "Local keyboard (on/off)", "All notes off",
    "Omni mode off", "Omni mode on", "Mono operation", "Poly operationVelocity",
    "VelocityOn", "VelocityOff", "KeyNumber", "PitchBend", "ChanPress", "PolyPress",
};

struct ControllerNames
{
    // The names pointers of unnamed slots aim into this array, so a copied object would still
    // point at the original's text. Sixteen bytes are enough: "Controller " takes 11, the index up
    // to 3 and the terminator 1.
    char numbered[VMIDI::kControllerNameCount][16];
    const char* names[VMIDI::kControllerNameCount];
    ControllerNames()
    {
        for (int i = 0; i < VMIDI::kControllerNameCount; ++i) {
            if (kNamedControllers[i] != nullptr) {
                names[i] = kNamedControllers[i];
            } else {
                std::snprintf(numbered[i], sizeof numbered[i], "Controller %d", i);
                names[i] = numbered[i];
            }
        }
    }
};

const ControllerNames& Names()
{
    // A local static is built once even if several threads make the first call together, and it is
    // const afterwards, so lookups take no lock.
    static const ControllerNames names;
    return names;
}

// Each entry is two characters long, naturals padded with a space, because IntToKeyName copies
// characters 0 and 1 without looking at the length.
const char* const kKeyLetters[12] = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};

// The octave number a mode writes for octave o of the keys (key / 12).
int OctaveForMode(int octave, int32_t mode)
{
    switch (mode) {
    case eMIDIKeyNamingOctaveMinusTwo: return octave - 2;
    case eMIDIKeyNamingOctaveMinusOne: return octave - 1;
    default: return octave;
    }
}

int FirstOctaveOfMode(int32_t mode)
{
    // The amount to add to a written octave to get back key / 12. In the minus-two mode key 0 lies
    // in octave -2, so this gives 2, and a written octave 3 becomes 5, which starts at key 60.
    return -OctaveForMode(0, mode);
}

// A decimal integer with an optional sign at text; 0 when there is none.
// Saturates far beyond any key rather than overflowing.
long ReadInteger(const char* text)
{
    bool negative = false;
    if (*text == '-' || *text == '+') {
        negative = *text == '-';
        ++text;
    }
    long value = 0;
    while (*text >= '0' && *text <= '9') {
        if (value < 100000000L)
            value = value * 10 + (*text - '0');
        ++text;
    }
    return negative ? -value : value;
}

} // namespace

const char* VMIDI::CtrlName(int index)
{
    // An index outside the table gives an empty string, not null, so the result can be printed
    // unchecked.
    if (index < 0 || index >= kControllerNameCount)
        return "";
    return Names().names[index];
}

eMIDIKeyNamingMode VMIDI::GetKeyNamingMode()
{
    return static_cast<eMIDIKeyNamingMode>(g_keyNamingMode.load(std::memory_order_relaxed));
}

void VMIDI::SetKeyNamingMode(eMIDIKeyNamingMode mode)
{
    // Relaxed order is enough because the mode is a lone number; no other data is published along
    // with it.
    g_keyNamingMode.store(mode, std::memory_order_relaxed);
}

V_DEFINE_CLASS(VMIDIConvert, VObject)

namespace {
VMIDIConvert* g_defaultConvert = nullptr;
}

void VMIDIConvert::InitializeClass()
{
    // A repeated call keeps the existing converter instead of leaking it.
    if (g_defaultConvert == nullptr)
        g_defaultConvert = new VMIDIConvert();
}

void VMIDIConvert::UninitializeClass()
{
    // The global is cleared before the release, so GetDefault cannot hand out an object that is
    // being destroyed.
    VMIDIConvert* convert = g_defaultConvert;
    g_defaultConvert = nullptr;
    if (convert != nullptr)
        convert->Release();
}

VMIDIConvert::VMIDIConvert() : VObject(TheClass()) {}

VMIDIConvert* VMIDIConvert::GetDefault()
{
    // No reference is added for the caller, and the result is null outside the class's initialized
    // period.
    return g_defaultConvert;
}

float VMIDIConvert::MIDIKeyToFrequency(int key)
{
    // Equal temperament around key 69 at 440 Hz, where twelve keys double the frequency: key 81
    // gives 880 and key 57 gives 220.
    return static_cast<float>(440.0 * std::pow(2.0, (key - 69) / 12.0));
}

// The buffer must have room for five bytes, the longest result with its terminator, such as "C -2"
// or "G 10". Key 60 gives "C 5" with plain octaves and "C 3" in the minus-two mode.
void VMIDIConvert::IntToKeyName(int key, char* buffer, int32_t /*bufferSize*/)
{
    if (key < 0 || key > 127) {
        std::memcpy(buffer, "--", 3);
        return;
    }
    buffer[0] = kKeyLetters[key % 12][0];
    buffer[1] = kKeyLetters[key % 12][1];
    int octave = OctaveForMode(key / 12, VMIDI::GetKeyNamingMode());
    char* out = buffer + 2;
    if (octave < 0) {
        *out++ = '-';
        octave = -octave;
    }
    if (octave >= 10)
        *out++ = static_cast<char>('0' + octave / 10);
    *out++ = static_cast<char>('0' + octave % 10);
    *out = '\0';
}

float VMIDIConvert::KeyNameToFloat(const char* text)
{
    if (text == nullptr || *text == '\0')
        return 0.0f;
    long key = 0;
    // Text that starts with a digit is the key number itself, so "60" means key 60 whatever the
    // naming mode.
    if (*text >= '0' && *text <= '9') {
        key = ReadInteger(text);
    } else {
        // Indexed from 'a', which is why the list starts with A at 9 and reaches C, semitone 0, at
        // the third place.
        static const int kSemitoneOfLetter[7] = {9, 11, 0, 2, 4, 5, 7};
        const char letter = static_cast<char>(*text | 0x20);
        long semitone = letter >= 'a' && letter <= 'g' ? kSemitoneOfLetter[letter - 'a'] : 0;
        const char second = text[1];
        if (second == '#' || second == 's' || second == 'S')
            ++semitone;
        // A '-' straight after the letter separates; it is not a sign.
        const bool skipSecond = second == '#' || second == 's' || second == 'S' || second == ' ' || second == '-';
        // Skipping one character lets IntToKeyName's own "C -1" read as octave -1, while "C-1"
        // reads as octave 1. In the minus-two mode "A#3" gives semitone 10 and octave 3, so (3 +
        // 2) * 12 + 10 = 70.
        const long octave = second == '\0' ? 0 : ReadInteger(text + (skipSecond ? 2 : 1));
        key = (octave + FirstOctaveOfMode(VMIDI::GetKeyNamingMode())) * 12 + semitone;
    }
    // Names can lie beyond the last key: "B 10" with plain octaves works out as 131 and is held to
    // 127.
    if (key > 127)
        key = 127;
    if (key < 0)
        key = 0;
    return static_cast<float>(key);
}

float VMIDIConvert::KeyNameToNormalisedFloat(const char* text)
{
    return KeyNameToFloat(text) / 127.0f;
}

// Fractions are dropped, not rounded: 60.9 names key 60, and -0.5 names key 0.
void VMIDIConvert::ConvertToText(double value, char* buffer, int32_t bufferSize)
{
    // Values no key can have (NaN included) name no key.
    const int key = value > -1.0 && value < 128.0 ? static_cast<int>(value) : -1;
    IntToKeyName(key, buffer, bufferSize);
}

double VMIDIConvert::ConvertFromText(const char* text)
{
    return KeyNameToFloat(text);
}
