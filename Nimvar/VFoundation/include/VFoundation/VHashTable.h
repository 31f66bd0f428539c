#pragma once
// Kept so that the class exists in the registry: storage and counts, no
// operations of its own.

#include "VFoundation/VObject.h"

#include <cstdint>

class VHashTable : public VObject
{
    V_DECLARE_CLASS(VHashTable)
public:
    VHashTable();
    ~VHashTable() override;
    static VHashTable* New() { return new VHashTable(); }

    VHashTable(const VHashTable&) = delete;
    VHashTable& operator=(const VHashTable&) = delete;

    int32_t Count() const { return m_liCount; }
    int32_t Capacity() const { return m_liCapacity; }
    int32_t GrowStep() const { return m_liGrowStep; }

private:
    void* m_pStorage = nullptr;
    int32_t m_liCount = 0;
    int32_t m_liCapacity = 0;
    int32_t m_liGrowStep = 32;
};
