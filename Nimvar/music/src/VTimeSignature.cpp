/*
 * Defines two VObject classes: one holds a numerator and a denominator, the other owns a float map
 * that lives exactly as long as its groove and travels through XML as a child object.
 */
#include "VMusic/VTimeSignature.h"

#include "VFoundation/VXMLFile.h"

V_DEFINE_CLASS(VTimeSignature, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VTimeSignature)

VTimeSignature::VTimeSignature(int32_t numerator, int32_t denominator, VClass* pClass)
    : VObject(pClass != nullptr ? pClass : TheClass()), m_numerator(numerator), m_denominator(denominator)
{
}

V_DEFINE_CLASS(VGrooveTemplate, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VGrooveTemplate)

const char* const VGrooveTemplate::ms_strTimeMapTag = "timemap";

VGrooveTemplate::VGrooveTemplate() : VObject(TheClass()), m_pTimeMap(VFloatVectorMapXY::New()) {}

VGrooveTemplate::~VGrooveTemplate()
{
    m_pTimeMap->Release();
}

void VGrooveTemplate::SerializeAsXML(VXMLFile& file)
{
    // The base part goes first, then the map under its tag.
    VObject::SerializeAsXML(file);
    file.SerializeObject(ms_strTimeMapTag, *m_pTimeMap);
}
