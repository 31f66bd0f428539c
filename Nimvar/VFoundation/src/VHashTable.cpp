/*
 * Registers VHashTable as a VObject class and frees its malloc-style storage on destruction.
 */
#include "VFoundation/VHashTable.h"

#include <cstdlib>

V_DEFINE_CLASS(VHashTable, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VHashTable)

VHashTable::VHashTable() : VObject(TheClass()) {}

VHashTable::~VHashTable()
{
    std::free(m_pStorage);
    m_pStorage = nullptr;
}
