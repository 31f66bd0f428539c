#pragma once
// A growable array of retained objects: adding retains, removing releases,
// destruction releases everything. Made thread-safe, every locked operation
// holds the container's own recursive lock.

#include "VFoundation/IObjectContainer.h"
#include "VFoundation/VObject.h"

class VCriticalSection;
class VCriticalSectionScope;
class VData;

class VObjectContainer : public VObject, public IObjectContainer
{
    V_DECLARE_CLASS(VObjectContainer)
public:
    // pClass null means "VObjectContainer".
    explicit VObjectContainer(VClass* pClass = nullptr, int initialCapacity = 0, bool threadSafe = false);
    ~VObjectContainer() override;
    VObjectContainer(const VObjectContainer&) = delete;
    VObjectContainer& operator=(const VObjectContainer&) = delete;

    static VObjectContainer* New() { return new VObjectContainer(); }

    // A new lock-free container holding the same elements (each retained once more).
    VObjectContainer* Copy() const override;
    // Same class record and operator==.
    bool IsEqual(const VObject* other) const override;

    virtual void FreeMem();
    virtual void Init();
    int Count() const override;
    VObject* ObjectAtIndex(int index) const override;
    bool AddObject(VObject* object) override;
    virtual bool AddObjectNonThreadSafe(VObject* object);
    virtual bool AddObjects(const VObjectContainer* other);
    // Removes the last occurrence of the pointer.
    virtual bool RemoveObject(const VObject* object);
    virtual bool RemoveObjectUnsafe(const VObject* object);
    virtual void RemoveAllObjects();
    virtual void RemoveAllObjectsUnsafe();
    virtual bool RemoveObjectAtIndex(int index);
    virtual bool RemoveObjectAtIndexUnsafe(int index);
    virtual bool RemoveObjects(const VObjectContainer* other);
    // An index equal to the count appends.
    virtual bool ReplaceObjectAtIndex(VObject* object, int index);
    virtual bool InsertObjectAtIndex(VObject* object, int index);
    virtual bool SwapObjectsAtIndicies(int indexA, int indexB);
    virtual bool SwapObjectsAtIndexes(int indexA, int indexB);
    // A new lock-free container of copies; the copies belong to it alone.
    virtual VObjectContainer* DeepCopy() const;
    // The element storage, read under the caller's own care...
    virtual VObject** GetObjectsMutable();
    virtual VObject* const* GetObjects() const;
    // ...or with this container's lock held by the scope until it is left.
    virtual VObject** GetObjectsMutable(VCriticalSectionScope& scope);
    virtual VObject* const* GetObjects(VCriticalSectionScope& scope) const;
    virtual bool ContainsObject(const VObject* object) const;
    virtual int IndexOfObject(const VObject* object) const;
    virtual void SetGrowSize(int size);
    virtual int GetGrowSize() const;
    virtual int AllocatedCapacity() const;
    // True when every element of the other is also held here (a subset test).
    virtual bool operator==(const VObjectContainer& other) const;
    virtual bool operator!=(const VObjectContainer& other) const;

    // Sets the capacity; growing keeps every element, shrinking releases the
    // ones that no longer fit. Throws VException code 1 when storage is exhausted.
    bool AllocateArray(int newCapacity);
    VCriticalSection* CriticalSection() const { return m_critsect; }

protected:
    // Holds a container's lock, when it has one, for the life of the scope.
    class LockScope
    {
    public:
        explicit LockScope(const VObjectContainer* container) : m_container(container)
        {
            if (m_container != nullptr)
                m_container->EnterLock();
        }
        ~LockScope()
        {
            if (m_container != nullptr)
                m_container->LeaveLock();
        }
        LockScope(const LockScope&) = delete;
        LockScope& operator=(const LockScope&) = delete;

    private:
        const VObjectContainer* m_container;
    };

    // Grows by the grow size when full; false when no room could be made.
    bool MakeRoomForOne();
    void EnterLock() const;
    void LeaveLock() const;

    int m_liMaxObjects = 0;
    int m_liGrowSize = 32;
    VData* m_pData = nullptr;
    int m_liNumObjects = 0;
    VObject** m_pObject = nullptr;
    VCriticalSection* m_critsect = nullptr;
};
