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

// The range of the scaled converters: minimum, maximum and their span, the
// decimals shown and a unit text of at most 63 characters.
struct ScaledRange
{
    ScaledRange(float spanValue, float minimum, float maximum, int decimalCount);
    // A null unit text leaves the unit unchanged.
    void Set(float minimum, float maximum, const char* unitText, int decimalCount);

    float span;
    float min;
    float max;
    int decimals;
    StringFixed<64> unit;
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

    float GetMinimum() const { return m_range.min; }
    float GetMaximum() const { return m_range.max; }
    int GetDecimals() const { return m_range.decimals; }
    const char* GetUnit() const { return m_range.unit.Buffer(); }

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;

protected:
    ScaledRange m_range;
};

// A 0..1 value mapped linearly onto minimum..maximum octaves and shown as two
// to the power of the result, with an SI prefix before the unit text. Until
// a range is set (minimum -oo, maximum 0) every value shows as "0".
class VConvertDoubleScaledLog : public VDSPPortConvert
{
    V_DECLARE_CLASS(VConvertDoubleScaledLog)
public:
    static VConvertDoubleScaledLog* New() { return new VConvertDoubleScaledLog(); }
    explicit VConvertDoubleScaledLog(VClass* pClass = nullptr);
    ~VConvertDoubleScaledLog() override;

    // As VConvertDoubleScaled::SetMinMax, minimum and maximum in octaves.
    void SetMinMax(float minimum, float maximum, const char* unit, int decimals);

    float GetMinimum() const { return m_range.min; }
    float GetMaximum() const { return m_range.max; }
    int GetDecimals() const { return m_range.decimals; }
    const char* GetUnit() const { return m_range.unit.Buffer(); }

    const char* GetTypeName() override;
    const char* GetTypeDescription() override;
    // A typed number of 0 or less, which has no logarithm, reads as the
    // range's minimum.
    float ConvertFromText(const char* text, float mode, ConvertType type) override;
    void ConvertToText(float value, char* out, int len, float mode, ConvertType type) override;

protected:
    ScaledRange m_range;
};

} // namespace VDSP
