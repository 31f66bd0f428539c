#pragma once
// Kept so that the set classes exist in the registry: the class's factory
// makes a set member, a pooled record of two words and an object.

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"

#include <cstdint>

class VSet : public VObject
{
    V_DECLARE_CLASS(VSet)
public:
    class VSetMember;

    // The class's factory: a new member.
    static VSetMember* New();

protected:
    explicit VSet(VClass* pClass = nullptr);
    ~VSet() override;
};

class VSet::VSetMember : public VObject
{
    V_DECLARE_CLASS(VSetMember)
public:
    VSetMember();
    ~VSetMember() override;
    static VSetMember* New() { return new VSetMember(); }

    VSetMember(const VSetMember&) = delete;
    VSetMember& operator=(const VSetMember&) = delete;

    uint64_t m_word0 = 0;
    uint64_t m_word1 = 0;
    VObjectRef<VObject> m_object;
};
