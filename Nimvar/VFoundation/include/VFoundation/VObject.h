#pragma once
// The object model: reference-counted objects that know their run-time class,
// and the class records that let documents and skins make objects by name.

#include <atomic>
#include <cstddef>
#include <cstdint>

class VClass;
class VString;
class VXMLFile;
class IAIFile;
class VPtrArray;

typedef class VObject* (*VObjectNewFunction)();
typedef void (*VClassFunction)();

// Declares the per-class record pattern inside a class body. The class still
// declares its own typed static New() (returning null for abstract classes).
#define V_DECLARE_CLASS(Cls)                                                     \
public:                                                                          \
    static VClass* TheClass();                                                   \
    /* The record if it exists, without making one. */                           \
    static VClass* ExistingClass() { return ms_theClass; }                       \
    static void InitializeClass();                                               \
    static void UninitializeClass();                                             \
                                                                                 \
private:                                                                         \
    static VClass* ms_theClass;                                                  \
    static VObject* NewForClassRecord_();                                        \
                                                                                 \
public:

// Defines the record of Cls, registered under the given name, child of Parent.
#define V_DEFINE_CLASS_NAMED(Cls, Parent, NameText)                              \
    VClass* Cls::ms_theClass = nullptr;                                          \
    VObject* Cls::NewForClassRecord_() { return Cls::New(); }                    \
    VClass* Cls::TheClass()                                                      \
    {                                                                            \
        if (ms_theClass == nullptr)                                              \
            VClass::MakeClassRecord(NameText, Parent::TheClass(),                \
                                    &Cls::NewForClassRecord_, 1,                 \
                                    &Cls::InitializeClass, &Cls::UninitializeClass, \
                                    sizeof(Cls), &ms_theClass);                  \
        return ms_theClass;                                                      \
    }

#define V_DEFINE_CLASS(Cls, Parent) V_DEFINE_CLASS_NAMED(Cls, Parent, #Cls)

// Empty class set-up and tear-down, for the many classes that need none.
#define V_DEFINE_EMPTY_CLASS_FUNCTIONS(Cls)                                      \
    void Cls::InitializeClass() {}                                               \
    void Cls::UninitializeClass() {}

class VObject
{
public:
    explicit VObject(VClass* pClass = nullptr);
    // A copy is a new object: count 1, same class record.
    VObject(const VObject& other);
    virtual ~VObject();

    virtual void Retain() const;
    virtual void Release() const;
    virtual void DeleteInstance() const;
    virtual VObject* Copy() const;
    virtual void Serialize(IAIFile& file);
    virtual void SerializeAsXML(VXMLFile& file);
    virtual VString Description() const;
    virtual void GetDescription(VString& out) const;
    virtual uint32_t Hash() const;
    virtual bool IsEqual(const VObject* other) const;

    VClass* Class() const { return m_pClass; }
    const char* ClassName() const;
    bool IsMemberOfClass(const VClass* pClass) const;
    bool IsKindOfClass(const VClass* pClass) const;

    // Assignment copies no identity: the class and the count stay.
    VObject& operator=(const VObject&) { return *this; }

    // The low 30 bits of the reference count.
    uint32_t RetainCount() const { return m_liRefCount.load() & kRefCountMask; }

    static VClass* TheClass();
    static VObject* New() { return nullptr; }
    static void InitializeClass() {}
    static void UninitializeClass() {}

    static void InitializeVObject();
    static void UninitializeVObject();

    // The thread on which no object may be made (the audio thread during a block).
    static void SetForbiddenObjectCreationThreadID(void* threadID);
    static void* GetForbiddenObjectCreationThreadID();
    // Checked builds count (and report on standard error) objects and buffers
    // made on the forbidden thread; release builds count nothing.
    static unsigned ForbiddenThreadViolationCount();
    static void CheckIsNotForbiddenThread();

    static constexpr uint32_t kRefCountMask = 0x3fffffff;

protected:
    VClass* m_pClass;
    mutable std::atomic<uint32_t> m_liRefCount;

private:
    static VClass* ms_theClass;
    static std::atomic<void*> ms_forbiddenObjectCreationThreadID;
};

// Called by the allocation points of strings, arrays and buffers.
void VObject__CheckIsNotForbiddenThreadID_Release();

class VClass
{
public:
    VClass(const char* name, VClass* parent, VObjectNewFunction newFn, int version,
           VClassFunction initFn, VClassFunction uninitFn, uint64_t instanceSize,
           VClass** classSlot);
    // May throw: a class tear-down's exception is passed on.
    virtual ~VClass() noexcept(false);

    // Builds a record, stores it in the class slot and runs the class set-up.
    static VClass* MakeClassRecord(const char* name, VClass* parent, VObjectNewFunction newFn,
                                   int version, VClassFunction initFn, VClassFunction uninitFn,
                                   uint64_t instanceSize, VClass** classSlot);

    VObject* NewInstance() const;
    bool IsSubClassOfClass(const VClass* other) const;
    void InitializeClass();
    void UninitializeClass();

    const char* Name() const { return m_name; }
    VClass* Parent() const { return m_parent; }
    int Version() const { return m_version; }
    void SetVersion(int version) { m_version = version; }
    int CreatedCount() const { return m_created.load(std::memory_order_relaxed); }
    int LiveCount() const { return m_live.load(std::memory_order_relaxed); }
    int PeakCount() const { return m_peak; }
    uint64_t InstanceSize() const { return m_instanceSize; }

    // Instance statistics, kept by the object constructor and destructor.
    // Relaxed atomics: statistics only, but objects live and die on any thread.
    void NoteCreated()
    {
        m_created.fetch_add(1, std::memory_order_relaxed);
        m_live.fetch_add(1, std::memory_order_relaxed);
    }
    void NoteDestroyed() { m_live.fetch_sub(1, std::memory_order_relaxed); }

    // A new non-owning array (count 1, the caller's) of every record whose
    // ancestry includes this one.
    VPtrArray* SubClassesArray() const;

    static VClass* TheClass();
    static int ClassesCount();
    static VClass* ClassAtIndex(int index);
    static VClass* ClassForClassName(const char* name);
    static int SortFn_Name(const void* a, const void* b);
    static void SortClassArray();
    static VClass* GetClassSubstitution(const char* name);
    static void DumpClassDetails(bool onlyLiveClasses, bool commaSeparated);
    static bool DestroyClassRegistry();
    static bool RegistryExists();

    static bool ms_bClassArrayIsSorted;
    static bool ms_bStartUp;

private:
    struct VClassRecordTag {};
    explicit VClass(VClassRecordTag);
    void Register();
    static void EnsureRegistry();

    char* m_name;
    std::atomic<int> m_created{0};
    std::atomic<int> m_live{0};
    int m_peak = 0;
    int m_version = 1;
    VClass* m_parent = nullptr;
    VClass** m_classSlot = nullptr;
    VObjectNewFunction m_new = nullptr;
    VClassFunction m_init = nullptr;
    VClassFunction m_uninit = nullptr;
    uint64_t m_instanceSize = 0;
    unsigned m_generation = 0;

    static VClass* ms_classVClass;
};

// The pointer as a T when its record is exactly T's, else null.
template <class T>
T* VObjectCastExact(VObject* object)
{
    if (object != nullptr && object->Class() == T::TheClass())
        return static_cast<T*>(object);
    return nullptr;
}

template <class T>
const T* VObjectCastExact(const VObject* object)
{
    if (object != nullptr && object->Class() == T::TheClass())
        return static_cast<const T*>(object);
    return nullptr;
}
