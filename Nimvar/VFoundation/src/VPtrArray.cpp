/*
 * A growable array of raw pointers that can own the blocks it points to. Adding goes through
 * ExpandArray when the array is full, and removal keeps the order of the rest. There is no lock
 * here, so sharing between threads is up to the caller.
 */
#include "VFoundation/VPtrArray.h"

#include <climits>
#include <cstdlib>
#include <cstring>

V_DEFINE_CLASS(VPtrArray, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VPtrArray)

VPtrArray::VPtrArray(bool ownsBlocks) : VObject(TheClass()), m_owns(ownsBlocks ? 1 : 0) {}

VPtrArray::~VPtrArray()
{
    FreeMem();
}

bool VPtrArray::ExpandArray()
{
    VObject__CheckIsNotForbiddenThreadID_Release();
    // A grow size of 0 would leave a full array full.
    const int grow = m_growSize > 0 ? m_growSize : 32;
    if (m_capacity > INT_MAX - grow)
        return false;
    const int newCapacity = m_capacity + grow;
    void** storage = static_cast<void**>(std::calloc(static_cast<size_t>(newCapacity), sizeof(void*)));
    if (storage == nullptr)
        return false;
    if (m_ptrs != nullptr && m_count > 0)
        std::memcpy(storage, m_ptrs, static_cast<size_t>(m_count) * sizeof(void*));
    // The old block is freed once the new one is filled; a failed allocation above leaves the
    // array as it was.
    std::free(m_ptrs);
    m_ptrs = storage;
    m_capacity = newCapacity;
    return true;
}

bool VPtrArray::AddPtr(void* ptr)
{
    if (m_count == m_capacity && !ExpandArray())
        return false;
    m_ptrs[m_count++] = ptr;
    return true;
}

bool VPtrArray::IsPtrInArray(const void* ptr) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_ptrs[i] == ptr)
            return true;
    return false;
}

void* VPtrArray::PtrAtIndex(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_ptrs[index];
}

bool VPtrArray::RemovePtrAtIndex(int index)
{
    if (index < 0 || index >= m_count)
        return false;
    // Owned blocks go to free, so they must come from malloc or calloc, not from new.
    if (m_owns != 0)
        std::free(m_ptrs[index]);
    // Removing index 1 of 5 moves 3 pointers down.
    std::memmove(m_ptrs + index, m_ptrs + index + 1, static_cast<size_t>(m_count - index - 1) * sizeof(void*));
    m_ptrs[--m_count] = nullptr;
    return true;
}

// Removes the first match; later duplicates stay.
bool VPtrArray::RemovePtr(const void* ptr)
{
    for (int i = 0; i < m_count; ++i)
        if (m_ptrs[i] == ptr)
            return RemovePtrAtIndex(i);
    return false;
}

void VPtrArray::SortWithComparisonFn(int (*compare)(const void*, const void*))
{
    if (m_count > 1 && compare != nullptr)
        std::qsort(m_ptrs, static_cast<size_t>(m_count), sizeof(void*), compare);
}

void VPtrArray::FreeMem()
{
    if (m_owns != 0)
        for (int i = 0; i < m_count; ++i)
            std::free(m_ptrs[i]);
    std::free(m_ptrs);
    m_ptrs = nullptr;
    m_count = 0;
    m_capacity = 0;
}
