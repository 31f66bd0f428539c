/*
 * Defines VWindowFunction as a VObject class whose shared m_modes array starts null and is
 * released, then nulled, at class shutdown.
 */
#include "VFoundation/VWindowFunction.h"

#include "VFoundation/VObjectArray.h"

V_DEFINE_CLASS(VWindowFunction, VObject)

VObjectArray* VWindowFunction::m_modes = nullptr;

void VWindowFunction::InitializeClass() {}

void VWindowFunction::UninitializeClass()
{
    if (m_modes != nullptr) {
        m_modes->Release();
        m_modes = nullptr;
    }
}

VWindowFunction::VWindowFunction() : VObject(TheClass()) {}

VWindowFunction::~VWindowFunction() {}
