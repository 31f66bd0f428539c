#pragma once
// The list of retained objects most code uses: copies of contents, search by
// equality, sorting, a description, and a pool of emptied arrays that
// NewObjectArray hands out again before making new ones.

#include "VFoundation/VObjectContainer.h"

#include <atomic>

template <class T>
class VObjectRingBufferTmpl;

class VObjectArray : public VObjectContainer
{
    V_DECLARE_CLASS(VObjectArray)
public:
    // pClass null means "VObjectArray". Arrays never have a lock.
    explicit VObjectArray(VClass* pClass = nullptr, int initialCapacity = 0);
    ~VObjectArray() override;

    // An empty array, from the pool when it holds one.
    static VObjectArray* NewObjectArray();
    static VObjectArray* New() { return NewObjectArray(); }

    // The last release of an array pools it (emptied) while recycling is on.
    void Release() const override;
    VObjectArray* Copy() const override;
    void GetDescription(VString& out) const override;
    VObjectArray* DeepCopy() const override;
    // XML: "count", then one object element per member. Reading replaces the
    // contents with objects made by class name (of any class).
    void SerializeAsXML(VXMLFile& file) override;
    // The same, except that reading makes only objects of expectedClass or
    // its subclasses (null: any); other elements are skipped with a trace line.
    void SerializeAsXMLExpecting(VXMLFile& file, const VClass* expectedClass);

    // Replaces the contents with the other's elements (retained); null empties.
    virtual void CopyContents(const VObjectArray* other);
    // Replaces the contents with copies of the other's elements; null empties.
    virtual void DeepCopyContents(const VObjectArray* other);
    // The class shared by every element; null when empty, when an element is
    // null or when the classes differ.
    virtual VClass* ClassOfContents() const;
    // The index of the first element IsEqual to the object, or -1.
    virtual int IndexOfEquivalentObject(const VObject* object) const;

    VObject* operator[](int index) const { return ObjectAtIndex(index); }
    // compare receives pointers to element pointers, as qsort gives them.
    void SortWithComparisonFn(int (*compare)(const void*, const void*));

    bool IsInRecyclePool() const { return m_bInRecylePool; }

    static void SetRecyclingEnabled(bool enabled);
    static bool IsRecyclingEnabled();
    // Destroys every pooled array and the pool itself.
    static void ReleaseRecycledArrays();
    // The number of arrays waiting in the pool (0 without a pool).
    static int RecycledArraysCount();

    static constexpr unsigned kRecyclePoolCapacity = 8192;

protected:
    mutable bool m_bInRecylePool = false;

    static std::atomic<bool> ms_bRecyclingEnabled;
    static VObjectRingBufferTmpl<VObjectArray>* ms_recycledArrays;
};

// A typed front end: the same array (record "VObjectArray") with typed access.
// Typed arrays are never pooled. T must be a complete VObject class where the
// template is used.
template <class T>
class VObjectArrayTmpl : public VObjectArray
{
public:
    explicit VObjectArrayTmpl(int initialCapacity = 0) : VObjectArray(VObjectArray::TheClass(), initialCapacity) {}

    // A new, empty typed array, never from the pool.
    static VObjectArrayTmpl* NewTyped() { return new VObjectArrayTmpl(); }
    static VObjectArrayTmpl* New() { return NewTyped(); }

    void Release() const override { VObject::Release(); }

    // Reading makes only elements of T (or its subclasses).
    void SerializeAsXML(VXMLFile& file) override { SerializeAsXMLExpecting(file, T::TheClass()); }

    VObjectArrayTmpl* DeepCopy() const override
    {
        VObjectArrayTmpl* copy = NewTyped();
        copy->DeepCopyContents(this);
        return copy;
    }

    T* ObjectAtIndex(int index) const override { return static_cast<T*>(VObjectArray::ObjectAtIndex(index)); }
    T* operator[](int index) const { return ObjectAtIndex(index); }

    virtual int IndexOfEquivalentObjectTyped(const T* object) const { return IndexOfEquivalentObject(object); }

    // True when every append succeeded (also for a null or empty source).
    virtual bool AddObjectsTyped(const VObjectArrayTmpl* other)
    {
        if (other == nullptr)
            return true;
        bool allAdded = true;
        LockScope lockThis(this);
        LockScope lockOther(other);
        // Counted at entry, so that adding an array to itself ends.
        const int n = other->m_liNumObjects;
        for (int i = 0; i < n && i < other->m_liNumObjects; ++i)
            if (!AddObject(other->m_pObject[i]))
                allAdded = false;
        return allAdded;
    }

    virtual bool RemoveObjectTyped(const T* object) { return RemoveObject(object); }
    virtual bool ReplaceObjectAtIndexTyped(T* object, int index) { return ReplaceObjectAtIndex(object, index); }
    virtual bool InsertObjectAtIndexTyped(T* object, int index) { return InsertObjectAtIndex(object, index); }

    // Appends the element unless it is already held (same pointer).
    bool AddObjectTyped(T* object)
    {
        LockScope lock(this);
        return !ContainsObject(object) && AddObject(object);
    }
};
