#pragma once
// Pitches: MIDI keys as note names, transpositions in octaves as semitones or
// harmonic ratios (with snapping to equal, just or harmonic intervals).

#include "VDSP/VDSPPortConvert.h"

namespace VDSP {

// A MIDI key shown as a note name and octave (key 69 is " A5").
class VConvertMidiKey : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertMidiKey)
public:
    static VConvertMidiKey* New() { return new VConvertMidiKey(); }
    explicit VConvertMidiKey(VClass* pClass = nullptr);
    ~VConvertMidiKey() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// Behaves as VConvertMidiKey under its own name.
class VConvertPitch : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertPitch)
public:
    static VConvertPitch* New() { return new VConvertPitch(); }
    explicit VConvertPitch(VClass* pClass = nullptr);
    ~VConvertPitch() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// A transposition in octaves. Snap modes "Off", "Just", "Harmonic", "Equal"
// (initially "Equal"); the last mode other than "Off" decides whether text is
// in semitones (" st") or a frequency ratio (" hm").
class VConvertPitchRelative : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertPitchRelative)
public:
    enum { kSnapOff = 0, kSnapJust = 1, kSnapHarmonic = 2, kSnapEqual = 3 };

    static VConvertPitchRelative* New() { return new VConvertPitchRelative(); }
    explicit VConvertPitchRelative(VClass* pClass = nullptr);
    ~VConvertPitchRelative() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
    float GetSnapValue(float value) override;
    float GetMouseScale(bool fine) override;
};

// Octaves shown as whole semitones.
class VConvertPitchRelativeInteger : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertPitchRelativeInteger)
public:
    static VConvertPitchRelativeInteger* New() { return new VConvertPitchRelativeInteger(); }
    explicit VConvertPitchRelativeInteger(VClass* pClass = nullptr);
    ~VConvertPitchRelativeInteger() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
    float GetSnapValue(float value) override;
};

// The cube of the value times 12, shown as semitones.
class VConvertPitchCube : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertPitchCube)
public:
    static VConvertPitchCube* New() { return new VConvertPitchCube(); }
    explicit VConvertPitchCube(VClass* pClass = nullptr);
    ~VConvertPitchCube() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// VConvertPitchRelative's reading and snapping under the type name
// "Frequency", starting in "Just" (ratios), with ratios of the exact power.
class VConvertScaleLog : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertScaleLog)
public:
    static VConvertScaleLog* New() { return new VConvertScaleLog(); }
    explicit VConvertScaleLog(VClass* pClass = nullptr);
    ~VConvertScaleLog() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
    float GetSnapValue(float value) override;
    float GetMouseScale(bool fine) override;
};

// VConvertPitchRelative's texts in the unit "Equal" with snapping "Off";
// values never snap, ratios always show 3 decimals, and dragging is finer.
class VConvertPitchRelativeFine : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertPitchRelativeFine)
public:
    static VConvertPitchRelativeFine* New() { return new VConvertPitchRelativeFine(); }
    explicit VConvertPitchRelativeFine(VClass* pClass = nullptr);
    ~VConvertPitchRelativeFine() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
    float GetMouseScale(bool fine) override;
};

} // namespace VDSP
