#pragma once
// Levels in decibels and resistances with an SI prefix.

#include "VDSP/VDSPPortConvert.h"

namespace VDSP {

// Amplitude on a cube law: gain = v^3 (1 is 0 dB, 2 about +18 dB).
class VConvertAmp : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertAmp)
public:
    static VConvertAmp* New() { return new VConvertAmp(); }
    explicit VConvertAmp(VClass* pClass = nullptr);
    ~VConvertAmp() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// Logarithmic amplitude with an offset: gain = 2^v - 0.016367754.
class VConvertAmpLog : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertAmpLog)
public:
    static constexpr float kGainOffset = 0.016367754f;

    static VConvertAmpLog* New() { return new VConvertAmpLog(); }
    explicit VConvertAmpLog(VClass* pClass = nullptr);
    ~VConvertAmpLog() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// The value is the level in dB; -144 and below is silence.
class VConvertDecibel : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertDecibel)
public:
    static VConvertDecibel* New() { return new VConvertDecibel(); }
    explicit VConvertDecibel(VClass* pClass = nullptr);
    ~VConvertDecibel() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// A resistance in ohms, shown with an SI prefix and no unit symbol.
class VConvertResistance : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertResistance)
public:
    static VConvertResistance* New() { return new VConvertResistance(); }
    explicit VConvertResistance(VClass* pClass = nullptr);
    ~VConvertResistance() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// Resistance = 2^v ohms.
class VConvertResistanceLog : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertResistanceLog)
public:
    static VConvertResistanceLog* New() { return new VConvertResistanceLog(); }
    explicit VConvertResistanceLog(VClass* pClass = nullptr);
    ~VConvertResistanceLog() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

} // namespace VDSP
