/*
 * Keeps an ordered, growable list of reference-counted objects in one block owned by a VData.
 * Adding retains an object and removing releases it; null is allowed as an element. AllocateArray
 * is where storage is replaced, and the adding methods reach it through MakeRoomForOne. The count,
 * the capacity and the two storage pointers must change together, under the optional lock that
 * LockScope takes.
 */
#include "VFoundation/VObjectContainer.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VData.h"
#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"

#include <climits>
#include <cstring>

V_DEFINE_CLASS(VObjectContainer, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VObjectContainer)

VObjectContainer::VObjectContainer(VClass* pClass, int initialCapacity, bool threadSafe)
    : VObject(pClass != nullptr ? pClass : TheClass())
{
    // Without this object EnterLock and LeaveLock do nothing, and the caller has to keep threads
    // apart.
    if (threadSafe)
        m_critsect = new VCriticalSection();
    if (initialCapacity > 0) {
        // The destructor does not run for an object whose constructor throws, so the lock must be
        // released by hand.
        try {
            AllocateArray(initialCapacity);
        } catch (...) {
            if (m_critsect != nullptr)
                m_critsect->Release();
            m_critsect = nullptr;
            throw;
        }
    }
}

VObjectContainer::~VObjectContainer()
{
    // FreeMem still enters the lock, so the lock object must be released after it.
    VObjectContainer::FreeMem();
    if (m_critsect != nullptr)
        m_critsect->Release();
    m_critsect = nullptr;
}

// Methods holding the lock call others that take it again, as AddObjects does with AddObject, so
// the same thread must be able to enter more than once.
void VObjectContainer::EnterLock() const
{
    if (m_critsect != nullptr)
        m_critsect->EnterCriticalSection();
}

void VObjectContainer::LeaveLock() const
{
    if (m_critsect != nullptr)
        m_critsect->LeaveCriticalSection();
}

// Moves the elements to a block of the given capacity, releasing those that no longer fit. Throws
// when the VData cannot be made; returns false for a negative size or when there are no bytes, and
// the old contents then stay as they were.
bool VObjectContainer::AllocateArray(int newCapacity)
{
    LockScope lock(this);
    if (newCapacity == m_liNumObjects)
        return true;
    if (newCapacity < 0)
        return false;

    VData* data = nullptr;
    try {
        data = new VData(static_cast<uint64_t>(newCapacity) * sizeof(VObject*));
    } catch (...) {
        data = nullptr;
    }
    if (data == nullptr)
        throw VException(1, nullptr, nullptr, -1);
    if (data->Bytes() == nullptr) {
        data->Release();
        return false;
    }

    VObject** storage = reinterpret_cast<VObject**>(data->Bytes());
    // With 5 elements and a new capacity of 3, kept is 3 and elements 3 and 4 are released below.
    // The copied pointers carry their references along, so no counts change for them.
    const int kept = newCapacity < m_liNumObjects ? newCapacity : m_liNumObjects;
    if (kept > 0)
        std::memcpy(storage, m_pObject, static_cast<size_t>(kept) * sizeof(VObject*));

    // Switch to the new storage before the dropped elements are released, so
    // that anything their destruction does sees a consistent container.
    VObject** oldStorage = m_pObject;
    const int oldCount = m_liNumObjects;
    VData* oldData = m_pData;
    m_pData = data;
    m_pObject = storage;
    m_liMaxObjects = newCapacity;
    m_liNumObjects = kept;
    for (int i = kept; i < oldCount; ++i)
        if (oldStorage[i] != nullptr)
            oldStorage[i]->Release();
    // Released last, because the loop above still reads the old slots.
    if (oldData != nullptr)
        oldData->Release();
    return true;
}

// Growth is by a fixed step: a full container with capacity 32 and grow size 32 goes to 64. A grow
// size of 0 or less makes the capacity fixed, and the INT_MAX test keeps the sum from overflowing.
bool VObjectContainer::MakeRoomForOne()
{
    if (m_liNumObjects < m_liMaxObjects)
        return true;
    if (m_liGrowSize <= 0 || m_liMaxObjects > INT_MAX - m_liGrowSize)
        return false;
    return AllocateArray(m_liMaxObjects + m_liGrowSize) && m_liNumObjects < m_liMaxObjects;
}

void VObjectContainer::FreeMem()
{
    LockScope lock(this);
    RemoveAllObjects();
    VData* data = m_pData;
    // The fields are cleared before the block is released, so they do not point at freed memory.
    m_pData = nullptr;
    m_pObject = nullptr;
    m_liMaxObjects = 0;
    if (data != nullptr)
        data->Release();
}

// Leaves the container empty, with room for one grow step, or without storage if the grow size is
// not positive.
void VObjectContainer::Init()
{
    FreeMem();
    if (m_liGrowSize > 0)
        AllocateArray(m_liGrowSize);
}

int VObjectContainer::Count() const
{
    return m_liNumObjects;
}

// The pointer is borrowed: a caller that needs it after the element may have been removed must
// Retain it.
VObject* VObjectContainer::ObjectAtIndex(int index) const
{
    if (index < 0 || index >= m_liNumObjects)
        return nullptr;
    return m_pObject[index];
}

bool VObjectContainer::AddObject(VObject* object)
{
    LockScope lock(this);
    return AddObjectNonThreadSafe(object);
}

// The caller must hold the lock if the container is shared. Room is made before the Retain, so a
// failed call leaves the object's count unchanged.
bool VObjectContainer::AddObjectNonThreadSafe(VObject* object)
{
    if (!MakeRoomForOne())
        return false;
    if (object != nullptr)
        object->Retain();
    m_pObject[m_liNumObjects++] = object;
    return true;
}

bool VObjectContainer::AddObjects(const VObjectContainer* other)
{
    if (other == nullptr)
        return true;
    LockScope lockThis(this);
    LockScope lockOther(other);
    // Counted at entry, so that adding a container to itself ends.
    const int n = other->m_liNumObjects;
    // The storage pointer is read again on each pass, since adding a container to itself may move
    // its block.
    for (int i = 0; i < n && i < other->m_liNumObjects; ++i)
        AddObject(other->m_pObject[i]);
    return true;
}

// Searches from the end and removes one occurrence: taking A from [A, B, A] leaves [A, B].
bool VObjectContainer::RemoveObject(const VObject* object)
{
    LockScope lock(this);
    for (int i = m_liNumObjects - 1; i >= 0; --i)
        if (m_pObject[i] == object)
            return RemoveObjectAtIndex(i);
    return false;
}

bool VObjectContainer::RemoveObjectUnsafe(const VObject* object)
{
    for (int i = m_liNumObjects - 1; i >= 0; --i)
        if (m_pObject[i] == object)
            return RemoveObjectAtIndex(i);
    return false;
}

void VObjectContainer::RemoveAllObjects()
{
    LockScope lock(this);
    RemoveAllObjectsUnsafe();
}

void VObjectContainer::RemoveAllObjectsUnsafe()
{
    if (m_liNumObjects == 0)
        return;
    const int n = m_liNumObjects;
    for (int i = 0; i < n; ++i) {
        VObject* object = m_pObject[i];
        // The slot is cleared before the release, so code run by the object's destruction finds
        // null there and not a dying object. The storage is kept for reuse.
        m_pObject[i] = nullptr;
        if (object != nullptr)
            object->Release();
    }
    m_liNumObjects = 0;
}

bool VObjectContainer::RemoveObjectAtIndex(int index)
{
    LockScope lock(this);
    return RemoveObjectAtIndexUnsafe(index);
}

bool VObjectContainer::RemoveObjectAtIndexUnsafe(int index)
{
    if (index >= m_liNumObjects) {
        VLog::TraceDebug("VObjectContainer::RemoveObjectAtIndex - Warn: liIndex (%i) > numObjects (%i)\n", index,
                         m_liNumObjects);
        return false;
    }
    if (index < 0) {
        VLog::TraceDebug("VObjectContainer::RemoveObjectAtIndex - Warn: liIndex (%i) < 0\n", index);
        return false;
    }
    VObject* object = m_pObject[index];
    // With 5 elements and index 1, the 3 later ones move down one slot and the freed last slot
    // becomes null.
    const int later = m_liNumObjects - index - 1;
    if (later > 0)
        std::memmove(m_pObject + index, m_pObject + index + 1, static_cast<size_t>(later) * sizeof(VObject*));
    m_pObject[--m_liNumObjects] = nullptr;
    // Released after the gap is closed, so a destructor that looks at this container sees the new
    // order and count.
    if (object != nullptr)
        object->Release();
    return true;
}

bool VObjectContainer::RemoveObjects(const VObjectContainer* other)
{
    if (other == nullptr)
        return true;
    LockScope lockThis(this);
    // Walking the list while shrinking it would skip elements, so removing a container from itself
    // is a plain clear.
    if (other == this) {
        RemoveAllObjects();
        return true;
    }
    LockScope lockOther(other);
    const int n = other->m_liNumObjects;
    for (int i = 0; i < n && i < other->m_liNumObjects; ++i)
        RemoveObject(other->m_pObject[i]);
    return true;
}

// An index equal to the count appends. The new object is retained before the old one is released,
// so putting the same object back cannot destroy it.
bool VObjectContainer::ReplaceObjectAtIndex(VObject* object, int index)
{
    LockScope lock(this);
    if (index == m_liNumObjects)
        return AddObject(object);
    if (index < 0 || index > m_liNumObjects) {
        VLog::TraceDebug("VObjectContainer::ReplaceObjectAtIndex - Warn: liIndex (%i) > numObjects (%i)\n", index,
                         m_liNumObjects);
        return false;
    }
    if (object != nullptr)
        object->Retain();
    VObject* previous = m_pObject[index];
    m_pObject[index] = object;
    if (previous != nullptr)
        previous->Release();
    return true;
}

bool VObjectContainer::InsertObjectAtIndex(VObject* object, int index)
{
    LockScope lock(this);
    if (index < 0 || index > m_liNumObjects)
        return false;
    if (!MakeRoomForOne())
        return false;
    if (object != nullptr)
        object->Retain();
    // Inserting at 1 among 4 elements moves 3 of them up. At index 4 nothing moves and the object
    // is appended. The move needs the spare slot made above.
    const int later = m_liNumObjects - index;
    if (later > 0)
        std::memmove(m_pObject + index + 1, m_pObject + index, static_cast<size_t>(later) * sizeof(VObject*));
    m_pObject[index] = object;
    ++m_liNumObjects;
    return true;
}

bool VObjectContainer::SwapObjectsAtIndicies(int indexA, int indexB)
{
    if (indexA < 0 || indexA >= m_liNumObjects || indexB < 0 || indexB >= m_liNumObjects)
        return false;
    LockScope lock(this);
    // The container may have shrunk while we waited for the lock.
    if (indexA >= m_liNumObjects || indexB >= m_liNumObjects)
        return false;
    // The two references trade places, so no counts change.
    VObject* a = m_pObject[indexA];
    m_pObject[indexA] = m_pObject[indexB];
    m_pObject[indexB] = a;
    return true;
}

bool VObjectContainer::SwapObjectsAtIndexes(int indexA, int indexB)
{
    return SwapObjectsAtIndicies(indexA, indexB);
}

// Elements are duplicated through their own Copy, and the result is owned by the caller. The grow
// size is set to the element count for the filling, then put back to the source's value.
VObjectContainer* VObjectContainer::DeepCopy() const
{
    VObjectContainer* copy = new VObjectContainer();
    try {
        LockScope lock(this);
        // One allocation holds everything.
        copy->SetGrowSize(m_liNumObjects > 0 ? m_liNumObjects : m_liGrowSize);
        for (int i = 0; i < m_liNumObjects; ++i) {
            VObject* element = m_pObject[i];
            VObject* elementCopy = element != nullptr ? element->Copy() : nullptr;
            copy->AddObject(elementCopy);
            if (elementCopy != nullptr)
                elementCopy->Release();
        }
    } catch (...) {
        copy->Release();
        throw;
    }
    copy->SetGrowSize(m_liGrowSize);
    return copy;
}

// The new container shares the elements, each retained once more by AddObject. The caller must
// Release the result.
VObjectContainer* VObjectContainer::Copy() const
{
    VObjectContainer* copy = new VObjectContainer();
    try {
        LockScope lock(this);
        if (m_liNumObjects > 0) {
            copy->AllocateArray(m_liNumObjects);
            for (int i = 0; i < m_liNumObjects; ++i)
                copy->AddObject(m_pObject[i]);
        }
    } catch (...) {
        copy->Release();
        throw;
    }
    copy->SetGrowSize(m_liGrowSize);
    return copy;
}

// Points straight into the container's block, without retaining anything. Growing or freeing the
// container replaces that block, so the pointer must not be kept across such calls.
VObject** VObjectContainer::GetObjectsMutable()
{
    return m_pObject;
}

VObject* const* VObjectContainer::GetObjects() const
{
    return m_pObject;
}

VObject** VObjectContainer::GetObjectsMutable(VCriticalSectionScope& scope)
{
    // The lock is entered before the pointer is read, so that another thread cannot replace the
    // block in between.
    scope.SetAndEnter(m_critsect);
    return m_pObject;
}

VObject* const* VObjectContainer::GetObjects(VCriticalSectionScope& scope) const
{
    scope.SetAndEnter(m_critsect);
    return m_pObject;
}

bool VObjectContainer::ContainsObject(const VObject* object) const
{
    return IndexOfObject(object) >= 0;
}

// Compares pointers and gives the first match. Null gives -1 even if null elements are stored.
int VObjectContainer::IndexOfObject(const VObject* object) const
{
    if (object == nullptr)
        return -1;
    LockScope lock(this);
    for (int i = 0; i < m_liNumObjects; ++i)
        if (m_pObject[i] == object)
            return i;
    return -1;
}

// Takes effect at the next growth; the present storage is not touched.
void VObjectContainer::SetGrowSize(int size)
{
    m_liGrowSize = size;
}

int VObjectContainer::GetGrowSize() const
{
    return m_liGrowSize;
}

int VObjectContainer::AllocatedCapacity() const
{
    LockScope lock(this);
    return m_liMaxObjects;
}

bool VObjectContainer::operator==(const VObjectContainer& other) const
{
    if (&other == this)
        return true;
    LockScope lockThis(this);
    LockScope lockOther(&other);
    for (int i = 0; i < other.m_liNumObjects; ++i)
        if (!ContainsObject(other.m_pObject[i]))
            return false;
    return true;
}

bool VObjectContainer::operator!=(const VObjectContainer& other) const
{
    return !(*this == other);
}

bool VObjectContainer::IsEqual(const VObject* other) const
{
    // Both must have the very same class record; a subclass instance does not match.
    if (other == nullptr || other->Class() != Class())
        return false;
    const VObjectContainer* container = dynamic_cast<const VObjectContainer*>(other);
    return container != nullptr && *this == *container;
}
