#pragma once
// An array of floats, and a list of (x, y) points made of two of them.

#include "VFoundation/VObject.h"

#include <cstdint>

class VString;

namespace VFoundation {

class VFloatVector : public VObject
{
    V_DECLARE_CLASS(VFloatVector)
public:
    // n zeroed elements.
    explicit VFloatVector(uint32_t n = 0);
    // Deep copies: each vector owns its array.
    VFloatVector(const VFloatVector& other);
    VFloatVector& operator=(const VFloatVector& other);
    ~VFloatVector() override;
    static VFloatVector* New() { return new VFloatVector(0); }

    // Growing makes a new zeroed array (old values are not kept); shrinking
    // only changes the length. Always true.
    bool SetLength(uint32_t n);
    // SetLength(n), then copies n floats (nothing is copied from null).
    void SetElements(const float* elements, uint32_t n);
    // 0 at or beyond the length.
    float ElementAtIndex(uint32_t index) const;
    uint32_t Length() const { return m_liLength; }

    // The elements in use; null when nothing was allocated.
    float* Elements() { return m_pElements; }
    const float* Elements() const { return m_pElements; }

private:
    float* m_pElements = nullptr;
    uint32_t m_liLength = 0;
};

class VFloatVectorMapXY : public VObject
{
    V_DECLARE_CLASS(VFloatVectorMapXY)
public:
    VFloatVectorMapXY();
    ~VFloatVectorMapXY() override;
    static VFloatVectorMapXY* New() { return new VFloatVectorMapXY(); }

    // Attribute "count", then one child "element" with "x" and "y" per point.
    void SerializeAsXML(VXMLFile& file) override;

    // Point i is (x[i], y[i]).
    VFloatVector& XValues() { return m_x; }
    const VFloatVector& XValues() const { return m_x; }
    VFloatVector& YValues() { return m_y; }
    const VFloatVector& YValues() const { return m_y; }

    static const char* const ms_strCountTag;
    static const char* const ms_strElementTag;

private:
    VFloatVector m_x;
    VFloatVector m_y;
};

} // namespace VFoundation

using VFoundation::VFloatVector;
using VFoundation::VFloatVectorMapXY;
