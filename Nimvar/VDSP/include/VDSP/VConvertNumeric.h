#pragma once
// Plain numbers without a physical unit of their own.

#include "VDSP/VDSPPortConvert.h"

namespace VDSP {

// A decimal number.
class VConvertFloat : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertFloat)
public:
    static VConvertFloat* New() { return new VConvertFloat(); }
    explicit VConvertFloat(VClass* pClass = nullptr);
    ~VConvertFloat() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
    virtual const char* GetName();
};

// A whole number.
class VConvertInt : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertInt)
public:
    static VConvertInt* New() { return new VConvertInt(); }
    explicit VConvertInt(VClass* pClass = nullptr);
    ~VConvertInt() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// Shows the cube of the value, with an SI prefix.
class VConvertCube : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertCube)
public:
    static VConvertCube* New() { return new VConvertCube(); }
    explicit VConvertCube(VClass* pClass = nullptr);
    ~VConvertCube() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// Shows two to the power of the value, with an SI prefix.
class VConvertDoubleLog : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertDoubleLog)
public:
    static VConvertDoubleLog* New() { return new VConvertDoubleLog(); }
    explicit VConvertDoubleLog(VClass* pClass = nullptr);
    ~VConvertDoubleLog() override;

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;
};

// A 0..1 value mapped linearly onto minimum..maximum, shown with a unit text.
class VConvertDoubleScaled : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertDoubleScaled)
public:
    static VConvertDoubleScaled* New() { return new VConvertDoubleScaled(); }
    explicit VConvertDoubleScaled(VClass* pClass = nullptr);
    ~VConvertDoubleScaled() override;

    // A null unit text leaves the unit unchanged; the unit keeps 63 characters.
    void SetMinMax(float minimum, float maximum, const char* unit, int decimals);

    float GetMinimum() const { return m_min; }
    float GetMaximum() const { return m_max; }
    int GetDecimals() const { return m_decimals; }
    const char* GetUnit() const { return m_unit.Buffer(); }

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;

protected:
    float m_span;
    float m_min;
    float m_max;
    int m_decimals;
    StringFixed<64> m_unit;
};

} // namespace VDSP
