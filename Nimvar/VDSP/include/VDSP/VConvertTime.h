#pragma once
// Times in seconds and note lengths. The converters do not know the song
// tempo: modules turn note lengths into seconds themselves.

#include "VDSP/VDSPPortConvert.h"

namespace VDSP {

// The value is the time in seconds.
class VConvertTime : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertTime)
public:
    static VConvertTime* New() { return new VConvertTime(); }
    explicit VConvertTime(VClass* pClass = nullptr);
    ~VConvertTime() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// Logarithmic time: 2^(v - 1) seconds (0 is half a second).
class VConvertTimeLog : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertTimeLog)
public:
    static VConvertTimeLog* New() { return new VConvertTimeLog(); }
    explicit VConvertTimeLog(VClass* pClass = nullptr);
    ~VConvertTimeLog() override;

    // The process-wide instance, made on first call and entered into the converter list.
    static VConvertTimeLog* Get();

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
    // As ConvertFromText, clamped to -8 .. 8.
    virtual float ConvertFromTextLimit(const char* text, float mode);
    // As ConvertToText, except that 8 and above show 1e10 s and -8 and below 1e-10 s.
    virtual void ConvertToTextLimit(float value, char* out, int len, float mode, ConvertType type);
};

// Behaves exactly as VConvertTimeLog under its own class record.
class VConvertTimeLogFine : public VConvertTimeLog
{
    V_DECLARE_CLASS(VConvertTimeLogFine)
public:
    static VConvertTimeLogFine* New() { return new VConvertTimeLogFine(); }
    explicit VConvertTimeLogFine(VClass* pClass = nullptr);
    ~VConvertTimeLogFine() override;
};

// A 0..1 position on a cube law: 10 v^3 seconds.
class VConvertTimeCube : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertTimeCube)
public:
    static VConvertTimeCube* New() { return new VConvertTimeCube(); }
    explicit VConvertTimeCube(VClass* pClass = nullptr);
    ~VConvertTimeCube() override;

    // The process-wide instance, made on first call and entered into the converter list.
    static VConvertTimeCube* Get();

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// log2 of a note length in quarter notes (0 is 1/4 note, 2 a whole note).
class VConvertBPM : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertBPM)
public:
    static VConvertBPM* New() { return new VConvertBPM(); }
    explicit VConvertBPM(VClass* pClass = nullptr);
    ~VConvertBPM() override;

    // The process-wide instance, made on first call and entered into the converter list.
    static VConvertBPM* Get();

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// A 0..1 position on a cube law: 5 v^3 whole notes.
class VConvertBPMCube : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertBPMCube)
public:
    static VConvertBPMCube* New() { return new VConvertBPMCube(); }
    explicit VConvertBPMCube(VClass* pClass = nullptr);
    ~VConvertBPMCube() override;

    // The process-wide instance, made on first call and entered into the converter list.
    static VConvertBPMCube* Get();

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

class VTempo
{
public:
    // Writes a note length, given as log2 of quarter notes, as a fraction of a
    // whole note in steps of a third of an octave ("1/4", "1/8d", "1/2t").
    // Powers at or below -limit give "0", at or above limit "oo"; with plain
    // false a value that sits on a step starts with "=". Writes at most len
    // characters and a terminator at out[len]: out must hold len + 1.
    static void BeatPowerToString(char* out, int len, float power, bool plain, float limit);
};

} // namespace VDSP
