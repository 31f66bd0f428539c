/*
 * Connects a set class and its member nodes to the VObject class system. New hands out members
 * through VSetMember::New, and a dying member zeroes its two words and lets go of its object.
 */
#include "VFoundation/VSet.h"

#include "VFoundation/TRingBuffer.h"

V_DEFINE_CLASS(VSet, VObject)

void VSet::InitializeClass()
{
    VSetMember::TheClass();
    VObjectRingBufferTmpl<VSetMember>::TheClass();
}

void VSet::UninitializeClass() {}

VSet::VSetMember* VSet::New()
{
    return VSetMember::New();
}

VSet::VSet(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass()) {}

VSet::~VSet() = default;

V_DEFINE_CLASS_NAMED(VSet::VSetMember, VObject, "VSetMember")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VSet::VSetMember)

VSet::VSetMember::VSetMember() : VObject(TheClass()) {}

VSet::VSetMember::~VSetMember()
{
    m_word0 = 0;
    m_word1 = 0;
    m_object.Exchange(nullptr);
}
