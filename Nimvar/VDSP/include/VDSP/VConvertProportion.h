/*
 * Five converters translate between a port's float and the text shown for it. ConvertToText turns
 * the value into text, and ConvertFromText turns typed text back into a value, so the two must
 * keep the same scale or an edited value would shift. The classes add no data members, and none
 * overrides GetSnapValue or GetMouseScale, so snapping and drag speed come from VDSPPortConvert.
 */
#pragma once
// Values from 0 to 1 shown as proportions: percentage, dry:wet mix, stereo
// position and angle.

#include "VDSP/VDSPPortConvert.h"

namespace VDSP {

class VConvertPercentage : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertPercentage)
public:
    // Ports do not own their converters, so the object made here must outlive the ports that use
    // it.
    static VConvertPercentage* New() { return new VConvertPercentage(); }
    explicit VConvertPercentage(VClass* pClass = nullptr);
    ~VConvertPercentage() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// 0 all dry, 1 all wet; shown as dry:wet.
class VConvertMix : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertMix)
public:
    static VConvertMix* New() { return new VConvertMix(); }
    explicit VConvertMix(VClass* pClass = nullptr);
    ~VConvertMix() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// 0 left, 0.5 centre, 1 right.
class VConvertPan : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertPan)
public:
    static VConvertPan* New() { return new VConvertPan(); }
    explicit VConvertPan(VClass* pClass = nullptr);
    ~VConvertPan() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// 0..1 is a full turn.
class VConvertAngle : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertAngle)
public:
    static VConvertAngle* New() { return new VConvertAngle(); }
    explicit VConvertAngle(VClass* pClass = nullptr);
    ~VConvertAngle() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// A full turn that can be switched off: 0..1 is 0 to 360 degrees, a value
// below -0.05 is "off".
class VConvertAngleSwitch : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertAngleSwitch)
public:
    static VConvertAngleSwitch* New() { return new VConvertAngleSwitch(); }
    explicit VConvertAngleSwitch(VClass* pClass = nullptr);
    ~VConvertAngleSwitch() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    // "off" gives -0.1; degrees are limited to one turn.
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    // The -0.1 stored for "off" lies below the -0.05 threshold, so it shows as "off" again, while
    // a value slightly under 0, such as -0.01, still counts as an angle.
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

} // namespace VDSP
