#pragma once
// A growable array of untyped pointers that retains nothing; it may own the
// blocks its entries point to, which must then come from malloc (they are
// freed with free() on removal, FreeMem and destruction).

#include "VFoundation/VObject.h"

class VPtrArray : public VObject
{
    V_DECLARE_CLASS(VPtrArray)
public:
    explicit VPtrArray(bool ownsBlocks = true);
    ~VPtrArray() override;
    // A copy would free the same storage (and blocks) twice.
    VPtrArray(const VPtrArray&) = delete;
    VPtrArray& operator=(const VPtrArray&) = delete;
    static VPtrArray* New() { return new VPtrArray(true); }

    bool AddPtr(void* ptr);
    bool ExpandArray();
    bool IsPtrInArray(const void* ptr) const;
    void* PtrAtIndex(int index) const;
    bool RemovePtrAtIndex(int index);
    bool RemovePtr(const void* ptr);
    void SortWithComparisonFn(int (*compare)(const void*, const void*));
    void FreeMem();

    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    int GetGrowSize() const { return m_growSize; }
    void SetGrowSize(int size) { m_growSize = size; }
    bool OwnsBlocks() const { return m_owns != 0; }
    void** Storage() const { return m_ptrs; }

private:
    void** m_ptrs = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    int m_growSize = 32;
    int m_owns = 0;
};

template <class T>
class VPtrArrayTmpl : public VPtrArray
{
public:
    explicit VPtrArrayTmpl(bool ownsBlocks = true) : VPtrArray(ownsBlocks) {}
    bool AddPtr(T* ptr) { return VPtrArray::AddPtr(static_cast<void*>(ptr)); }
    bool IsPtrInArray(const T* ptr) const { return VPtrArray::IsPtrInArray(ptr); }
    T* PtrAtIndex(int index) const { return static_cast<T*>(VPtrArray::PtrAtIndex(index)); }
    bool RemovePtr(const T* ptr) { return VPtrArray::RemovePtr(ptr); }
    T* operator[](int index) const { return PtrAtIndex(index); }
};
