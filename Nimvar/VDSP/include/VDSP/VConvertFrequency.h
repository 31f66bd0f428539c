#pragma once
// Frequencies in hertz; the classes differ in how the port's value maps to
// the frequency.

#include "VDSP/VDSPPortConvert.h"

namespace VDSP {

// The value is the frequency in Hz.
class VConvertFrequency : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertFrequency)
public:
    static VConvertFrequency* New() { return new VConvertFrequency(); }
    explicit VConvertFrequency(VClass* pClass = nullptr);
    ~VConvertFrequency() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// The value is the frequency in Hz, shown as a bare number.
class VConvertFrequencyTune : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertFrequencyTune)
public:
    static VConvertFrequencyTune* New() { return new VConvertFrequencyTune(); }
    explicit VConvertFrequencyTune(VClass* pClass = nullptr);
    ~VConvertFrequencyTune() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// The value is an octave number: frequency = 2^(v + 1) Hz.
class VConvertFrequencyLog : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertFrequencyLog)
public:
    static VConvertFrequencyLog* New() { return new VConvertFrequencyLog(); }
    explicit VConvertFrequencyLog(VClass* pClass = nullptr);
    ~VConvertFrequencyLog() override;

    // The process-wide instance, made on first call and entered into the converter list.
    static VConvertFrequencyLog* Get();

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// A 0..1 position on an inverse cube law: frequency = 1 / (10 v^3) Hz.
class VConvertFrequencyCube : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertFrequencyCube)
public:
    static VConvertFrequencyCube* New() { return new VConvertFrequencyCube(); }
    explicit VConvertFrequencyCube(VClass* pClass = nullptr);
    ~VConvertFrequencyCube() override;

    // The process-wide instance, made on first call and entered into the converter list.
    static VConvertFrequencyCube* Get();

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// Octaves relative to 800 Hz: frequency = 400 * 2^(v + 1) Hz.
class VConvertFrequencyPitch : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertFrequencyPitch)
public:
    static VConvertFrequencyPitch* New() { return new VConvertFrequencyPitch(); }
    explicit VConvertFrequencyPitch(VClass* pClass = nullptr);
    ~VConvertFrequencyPitch() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

} // namespace VDSP
