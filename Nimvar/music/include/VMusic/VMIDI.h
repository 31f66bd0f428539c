#pragma once
// MIDI key names, key frequencies and controller names.

#include "VFoundation/VNumericConverters.h"
#include "VFoundation/VObject.h"

#include <cstdint>

enum eMIDIKeyNamingMode : int32_t {
    // Key 0 is in octave 0, -2 or -1.
    eMIDIKeyNamingOctaveZero = 0,
    eMIDIKeyNamingOctaveMinusTwo = 1,
    eMIDIKeyNamingOctaveMinusOne = 2,
};

class VMIDI : public VObject
{
    V_DECLARE_CLASS(VMIDI)
public:
    static constexpr int kControllerNameCount = 134;

    static VMIDI* New() { return nullptr; }

    // The name of controller (or further channel datum) index; "" outside 0..133.
    static const char* CtrlName(int index);

    static eMIDIKeyNamingMode GetKeyNamingMode();
    static void SetKeyNamingMode(eMIDIKeyNamingMode mode);

private:
    VMIDI() = delete;
};

class VMIDIConvert : public VObject, public VConvertDoubleToText, public VConvertTextToDouble
{
    V_DECLARE_CLASS(VMIDIConvert)
public:
    VMIDIConvert();
    static VMIDIConvert* New() { return new VMIDIConvert(); }
    // The shared instance; null outside the class's life.
    static VMIDIConvert* GetDefault();

    // 440 * 2^((key - 69) / 12).
    static float MIDIKeyToFrequency(int key);
    static void SetKeyNamingMode(eMIDIKeyNamingMode mode) { VMIDI::SetKeyNamingMode(mode); }
    // "C#3" and the like; "--" outside 0..127. The buffer holds at least 5
    // bytes; its size is not consulted.
    static void IntToKeyName(int key, char* buffer, int32_t bufferSize);
    // The key a name (or a plain number) gives, clamped to 0..127.
    static float KeyNameToFloat(const char* text);
    static float KeyNameToNormalisedFloat(const char* text);

    // The key name of the value truncated to an integer.
    void ConvertToText(double value, char* buffer, int32_t bufferSize) override;
    double ConvertFromText(const char* text) override;
};
