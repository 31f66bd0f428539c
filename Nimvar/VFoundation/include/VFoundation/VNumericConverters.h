#pragma once
// Value <-> text converters for parameter displays and typed entry.

#include <cstdint>

template <class T>
class VConvertToTextTmpl
{
public:
    virtual ~VConvertToTextTmpl() {}
    // Writes the value as text into buffer (bufferSize bytes, terminator included).
    virtual void ConvertToText(T value, char* buffer, int32_t bufferSize) = 0;
};

template <class T>
class VConvertFromTextTmpl
{
public:
    virtual ~VConvertFromTextTmpl() {}
    virtual T ConvertFromText(const char* text) = 0;
};

// atof of the text in the C locale; a '/' makes it a fraction ("1/8" is
// 0.125), a zero denominator is ignored ("3/0" is 3). Null gives 0.
double ConvertTextToDouble(const char* text);

class VConvertFloatToText : public VConvertToTextTmpl<float>
{
public:
    VConvertFloatToText() = default;
    // float2string with the digit count as width (the buffer size when the
    // buffer is 5 bytes or less), no '+'; the text never exceeds the buffer.
    void ConvertToText(float value, char* buffer, int32_t bufferSize) override;

protected:
    int32_t m_liDigits = 6;
};

class VConvertDoubleToText : public VConvertToTextTmpl<double>
{
public:
    VConvertDoubleToText() = default;
    void ConvertToText(double value, char* buffer, int32_t bufferSize) override;

protected:
    int32_t m_liDigits = 6;
};

class VConvertTextToFloat : public VConvertFromTextTmpl<float>
{
public:
    float ConvertFromText(const char* text) override;
};

class VConvertTextToDouble : public VConvertFromTextTmpl<double>
{
public:
    double ConvertFromText(const char* text) override;
};
