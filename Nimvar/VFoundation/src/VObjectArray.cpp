/*
 * Arrays of counted objects on top of the base container, with copying, sorting, lookup by
 * equality, XML storage and a pool of emptied arrays for reuse. NewObjectArray takes from the pool
 * when it can, and Release puts an array back when its last reference goes. InitializeClass must
 * run before any pooling happens; without a pool both fall back to plain creation and destruction.
 * Elements are held by reference count, so the copying and loading code drops its own reference
 * once AddObject has taken one.
 */
#include "VFoundation/VObjectArray.h"

#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VString.h"
#include "VFoundation/VXMLFile.h"

#include <cstdlib>
#include <string>

V_DEFINE_CLASS(VObjectArray, VObjectContainer)

std::atomic<bool> VObjectArray::ms_bRecyclingEnabled{true};
VObjectRingBufferTmpl<VObjectArray>* VObjectArray::ms_recycledArrays = nullptr;

// A second call keeps the existing pool and the arrays waiting in it.
void VObjectArray::InitializeClass()
{
    if (ms_recycledArrays == nullptr)
        ms_recycledArrays = new VObjectRingBufferTmpl<VObjectArray>(kRecyclePoolCapacity);
}

void VObjectArray::UninitializeClass()
{
    ReleaseRecycledArrays();
}

VObjectArray::VObjectArray(VClass* pClass, int initialCapacity)
    : VObjectContainer(pClass != nullptr ? pClass : TheClass(), initialCapacity, false)
{
}

VObjectArray::~VObjectArray() = default;

// The caller owns one reference and must Release it. A recycled array comes back empty but keeps
// the storage it had grown, because RemoveAllObjects does not shrink the capacity.
VObjectArray* VObjectArray::NewObjectArray()
{
    VObjectRingBufferTmpl<VObjectArray>* pool = ms_recycledArrays;
    if (ms_bRecyclingEnabled.load(std::memory_order_relaxed) && pool != nullptr && pool->UsedCount() > 0) {
        VObjectArray* array = nullptr;
        // The count checked above may be out of date by now if another thread popped the last
        // array; a failed Pop falls through to a new one.
        if (pool->Pop(&array) && array != nullptr) {
            // With the mark cleared, the next last Release may pool this array again.
            array->m_bInRecylePool = false;
            return array;
        }
    }
    return new VObjectArray();
}

void VObjectArray::Release() const
{
    VObjectRingBufferTmpl<VObjectArray>* pool = ms_recycledArrays;
    // Only the thread dropping the last reference sees the count at 1, so an
    // array is pooled at most once; a pooled array's own release (when the
    // pool is emptied) finds the mark and is destroyed instead.
    if (ms_bRecyclingEnabled.load(std::memory_order_relaxed) && pool != nullptr && RetainCount() == 1 &&
        !m_bInRecylePool) {
        VObjectArray* self = const_cast<VObjectArray*>(this);
        // Emptied before it is pushed, so that a waiting array keeps none of its former elements
        // alive.
        self->RemoveAllObjects();
        // The mark must be set before Push: once the array is in the pool another thread may pop
        // it and clear the mark, and setting it afterwards would undo that.
        m_bInRecylePool = true;
        if (!pool->Push(self))
            m_bInRecylePool = false;
    }
    // Reached in both cases. After a failed push the mark is off again and this drops the last
    // reference, which destroys the array.
    VObject::Release();
}

void VObjectArray::SetRecyclingEnabled(bool enabled)
{
    ms_bRecyclingEnabled.store(enabled);
}

bool VObjectArray::IsRecyclingEnabled()
{
    return ms_bRecyclingEnabled.load();
}

void VObjectArray::ReleaseRecycledArrays()
{
    VObjectRingBufferTmpl<VObjectArray>* pool = ms_recycledArrays;
    if (pool == nullptr)
        return;
    // Forget the pool first: nothing released from here on may enter it.
    ms_recycledArrays = nullptr;
    pool->RemoveAllObjects();
    pool->Release();
}

// Gives 0 before InitializeClass and after the pool has been released.
int VObjectArray::RecycledArraysCount()
{
    VObjectRingBufferTmpl<VObjectArray>* pool = ms_recycledArrays;
    return pool != nullptr ? pool->UsedCount() : 0;
}

// Shares the elements with the other array: AddObject retains them, nothing is duplicated. Copying
// from itself must return early, since the clearing step would empty the source. A null source
// just empties this array.
void VObjectArray::CopyContents(const VObjectArray* other)
{
    if (other == this)
        return;
    // The other array may be held only by this one: keep it alive meanwhile.
    if (other != nullptr)
        other->Retain();
    try {
        LockScope lockThis(this);
        RemoveAllObjects();
        if (other != nullptr) {
            LockScope lockOther(other);
            for (int i = 0; i < other->m_liNumObjects; ++i)
                AddObject(other->m_pObject[i]);
        }
    } catch (...) {
        if (other != nullptr)
            other->Release();
        throw;
    }
    if (other != nullptr)
        other->Release();
}

void VObjectArray::DeepCopyContents(const VObjectArray* other)
{
    if (other == this)
        return;
    if (other != nullptr)
        other->Retain();
    try {
        LockScope lockThis(this);
        RemoveAllObjects();
        if (other != nullptr) {
            for (int i = 0; i < other->m_liNumObjects; ++i) {
                VObject* element = other->m_pObject[i];
                // The copy starts with one reference, AddObject makes it two, and the Release
                // below leaves one, held by this array. Null elements stay null, so positions
                // match the source.
                VObject* elementCopy = element != nullptr ? element->Copy() : nullptr;
                AddObject(elementCopy);
                if (elementCopy != nullptr)
                    elementCopy->Release();
            }
        }
    } catch (...) {
        if (other != nullptr)
            other->Release();
        throw;
    }
    if (other != nullptr)
        other->Release();
}

namespace {
// A new array filled from the source; released again when filling throws.
VObjectArray* NewArrayFilledFrom(const VObjectArray* source, void (VObjectArray::*fill)(const VObjectArray*))
{
    VObjectArray* copy = VObjectArray::NewObjectArray();
    try {
        (copy->*fill)(source);
    } catch (...) {
        // Nobody else knows the half-filled array yet, so it has to be released here before the
        // exception goes on.
        copy->Release();
        throw;
    }
    return copy;
}
} // namespace

VObjectArray* VObjectArray::Copy() const
{
    return NewArrayFilledFrom(this, &VObjectArray::CopyContents);
}

VObjectArray* VObjectArray::DeepCopy() const
{
    return NewArrayFilledFrom(this, &VObjectArray::DeepCopyContents);
}

// Classes are compared exactly: an element of a subclass among elements of its base gives null, as
// do an empty array and a null element.
VClass* VObjectArray::ClassOfContents() const
{
    LockScope lock(this);
    if (m_liNumObjects == 0 || m_pObject[0] == nullptr)
        return nullptr;
    VClass* shared = m_pObject[0]->Class();
    for (int i = 1; i < m_liNumObjects; ++i)
        if (m_pObject[i] == nullptr || m_pObject[i]->Class() != shared)
            return nullptr;
    return shared;
}

// Asks the elements' own IsEqual, so a different object with the same value is found;
// IndexOfObject compares pointers instead.
int VObjectArray::IndexOfEquivalentObject(const VObject* object) const
{
    if (object == nullptr)
        return -1;
    LockScope lock(this);
    for (int i = 0; i < m_liNumObjects; ++i)
        if (m_pObject[i] != nullptr && m_pObject[i]->IsEqual(object))
            return i;
    return -1;
}

// qsort hands the function the addresses of two slots, so it must read them as pointers to
// VObject* and be ready for null elements. The order of elements that compare equal is not
// defined.
void VObjectArray::SortWithComparisonFn(int (*compare)(const void*, const void*))
{
    LockScope lock(this);
    if (compare != nullptr && m_liNumObjects > 1)
        std::qsort(m_pObject, static_cast<size_t>(m_liNumObjects), sizeof(VObject*), compare);
}

void VObjectArray::GetDescription(VString& out) const
{
    LockScope lock(this);
    const char* name = ClassName();
    out.Format("[%s] items: %i", name != nullptr ? name : "<nil>", m_liNumObjects);
    for (int i = 0; i < m_liNumObjects; ++i) {
        if (m_pObject[i] != nullptr)
            out << "\n  " << *m_pObject[i];
        else
            out << "\n  [NULL]";
    }
}

void VObjectArray::SerializeAsXML(VXMLFile& file)
{
    SerializeAsXMLExpecting(file, nullptr);
}

// One routine for both directions. Loading replaces the current contents, and an element of an
// unknown or unexpected class is traced and skipped without ending the load.
void VObjectArray::SerializeAsXMLExpecting(VXMLFile& file, const VClass* expectedClass)
{
    VObject::SerializeAsXML(file);
    if (file.IsSaving())
    {
        LockScope lock(this);
        file.WriteAttribute("count", m_liNumObjects);
        for (int i = 0; i < m_liNumObjects; ++i)
            file.SerializeObject(nullptr, m_pObject[i]);
        return;
    }
    if (!file.IsLoading())
        return;

    RemoveAllObjects();
    // The count only tells whether this is an array element at all; the
    // children decide how many members there are.
    int count = 0;
    if (!file.ReadAttribute("count", count))
        VLog::Trace("VObjectArray::SerializeAsXML - Attribute 'count' not found\n");
    if (!file.OpenFirstChildElement(nullptr))
        return;

    VClass* record = nullptr;
    std::string recordName;
    do
    {
        const char* className = nullptr;
        // An element without a "class" attribute is taken to be named after its class.
        if (!file.ReadAttribute("class", className))
            className = file.GetNodeName();
        // The last lookup is kept, so 500 siblings of one class need a single search. A failed
        // lookup leaves the record null and is tried again for the next sibling.
        if (record == nullptr || recordName != className)
        {
            record = VClass::ClassForClassName(className);
            recordName = className;
        }
        if (record == nullptr)
        {
            VLog::Trace("VObjectArray::SerializeAsXML - No class for className '%s'\n", className);
            // In a do-while, continue goes to the condition, which opens the next sibling; the
            // loop therefore still moves on.
            continue;
        }
        if (expectedClass != nullptr && !record->IsSubClassOfClass(expectedClass))
        {
            VLog::Trace("VObjectArray::SerializeAsXML - Skipped element of class '%s': not a %s\n", className,
                        expectedClass->Name());
            continue;
        }
        VObject* object = record->NewInstance();
        if (object == nullptr)
        {
            VLog::Trace("VObjectArray::SerializeAsXML - Error allocating new object of class: %s\n", className);
            continue;
        }
        try
        {
            object->SerializeAsXML(file);
            AddObject(object);
        }
        catch (...)
        {
            object->Release();
            throw;
        }
        // Drops the reference from NewInstance; the one taken by AddObject keeps the object alive.
        object->Release();
    } while (file.OpenNextSiblingElement(nullptr));
    // Pairs with OpenFirstChildElement, which succeeded if we got here.
    file.CloseChild();
}
