/*
 * Holds the numbers behind musical timing: a numerator and denominator pair that starts as 4/4,
 * and a named time map owned separately on the heap or elsewhere but reached as a reference. The
 * time signature's setters store what they are given with no range check, so code that divides by
 * the denominator has to rule out zero itself.
 */
#pragma once
// Time signatures and groove templates (a time map with a name).

#include "VFoundation/VFloatVector.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VString.h"

#include <cstdint>

class VTimeSignature : public VObject
{
    V_DECLARE_CLASS(VTimeSignature)
public:
    VTimeSignature() : VTimeSignature(4, 4, nullptr) {}
    VTimeSignature(int32_t numerator, int32_t denominator, VClass* pClass = nullptr);
    static VTimeSignature* New() { return new VTimeSignature(); }

    int32_t GetNumerator() const { return m_numerator; }
    int32_t GetDenominator() const { return m_denominator; }
    void SetNumerator(int32_t n) { m_numerator = n; }
    void SetDenominator(int32_t d) { m_denominator = d; }

private:
    int32_t m_numerator;
    int32_t m_denominator;
};

class VGrooveTemplate : public VObject
{
    V_DECLARE_CLASS(VGrooveTemplate)
public:
    static const char* const ms_strTimeMapTag;

    VGrooveTemplate();
    ~VGrooveTemplate() override;
    static VGrooveTemplate* New() { return new VGrooveTemplate(); }

    VFloatVectorMapXY& GetTimeMap() { return *m_pTimeMap; }
    VString& GetName() { return m_name; }

    void SerializeAsXML(VXMLFile& file) override;

private:
    VGrooveTemplate(const VGrooveTemplate&) = delete;
    VGrooveTemplate& operator=(const VGrooveTemplate&) = delete;

    // GetTimeMap dereferences this without a test, so it must be non-null whenever that accessor
    // is called.
    VFloatVectorMapXY* m_pTimeMap;
    VString m_name;
};
