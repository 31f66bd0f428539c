#include "VFoundation/VObject.h"

#include "VClassRetirement.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VPtrArray.h"
#include "VFoundation/VString.h"

#include <pthread.h>
#include <unistd.h>

#include <vector>

VClass* VObject::ms_theClass = nullptr;
std::atomic<void*> VObject::ms_forbiddenObjectCreationThreadID{nullptr};

namespace {
// The records of earlier library lives, until nothing leads up to them.
// Not a static object: they are freed by a shutdown, never at exit; the list
// itself goes with its last record.
std::vector<VClass*>* s_retiredRecords = nullptr;

std::vector<VClass*>& RetiredRecords()
{
    if (s_retiredRecords == nullptr)
        s_retiredRecords = new std::vector<VClass*>();
    return *s_retiredRecords;
}
// Set while the "VObject" record itself is being made.
bool s_bStartup = false;
std::atomic<unsigned> s_forbiddenThreadViolations{0};
} // namespace

VObject::VObject(VClass* pClass) : m_pClass(pClass != nullptr ? pClass : VObject::TheClass()), m_liRefCount(1)
{
    CheckIsNotForbiddenThread();
    if (m_pClass != nullptr)
        m_pClass->NoteCreated();
}

VObject::VObject(const VObject& other) : m_pClass(other.m_pClass), m_liRefCount(1)
{
    CheckIsNotForbiddenThread();
    if (m_pClass != nullptr)
        m_pClass->NoteCreated();
}

VObject::~VObject()
{
    if (m_pClass != nullptr)
        m_pClass->NoteDestroyed();
}

void VObject::Retain() const
{
    m_liRefCount.fetch_add(1);
}

void VObject::Release() const
{
    const uint32_t now = m_liRefCount.fetch_sub(1) - 1;
    if ((now & kRefCountMask) == 0)
        DeleteInstance();
}

void VObject::DeleteInstance() const
{
    delete this;
}

VObject* VObject::Copy() const
{
    return m_pClass != nullptr ? m_pClass->NewInstance() : nullptr;
}

void VObject::Serialize(IAIFile&) {}

void VObject::SerializeAsXML(VXMLFile&) {}

VString VObject::Description() const
{
    VString text;
    GetDescription(text);
    return text;
}

void VObject::GetDescription(VString& out) const
{
    out.Format("[%s]", ClassName());
}

uint32_t VObject::Hash() const
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
}

bool VObject::IsEqual(const VObject* other) const
{
    return other != nullptr && Hash() == other->Hash();
}

const char* VObject::ClassName() const
{
    return m_pClass != nullptr ? m_pClass->Name() : nullptr;
}

bool VObject::IsMemberOfClass(const VClass* pClass) const
{
    return m_pClass == pClass;
}

bool VObject::IsKindOfClass(const VClass* pClass) const
{
    return m_pClass != nullptr && m_pClass->IsSubClassOfClass(pClass);
}

VClass* VObject::TheClass()
{
    if (ms_theClass != nullptr)
        return ms_theClass;
    // Making the class registry makes objects, whose records need this one:
    // bring the registry up first, then look again.
    VClass::TheClass();
    if (ms_theClass != nullptr)
        return ms_theClass;
    if (s_bStartup)
        return nullptr;
    s_bStartup = true;
    VClass::MakeClassRecord("VObject", nullptr, nullptr, 1, nullptr, nullptr, sizeof(VObject),
                            &ms_theClass);
    s_bStartup = false;
    return ms_theClass;
}

void VObject::InitializeVObject()
{
    s_bStartup = false;
}

void VObject::UninitializeVObject()
{
    if (ms_theClass != nullptr)
        RetiredRecords().push_back(ms_theClass);
    ms_theClass = nullptr;
    s_bStartup = false;
}

void ReleaseRetiredObjectRecord()
{
    // Records kept alive for instances outliving the library lead up to this
    // one: it stays (reachable from them) while any of them exists.
    if (KeptAliveClassRecordCount() > 0)
        return;
    if (s_retiredRecords == nullptr)
        return;
    for (VClass* record : *s_retiredRecords)
        delete record;
    delete s_retiredRecords;
    s_retiredRecords = nullptr;
}

void VObject::SetForbiddenObjectCreationThreadID(void* threadID)
{
    ms_forbiddenObjectCreationThreadID.store(threadID);
}

void* VObject::GetForbiddenObjectCreationThreadID()
{
    return ms_forbiddenObjectCreationThreadID.load();
}

unsigned VObject::ForbiddenThreadViolationCount()
{
    return s_forbiddenThreadViolations.load();
}

void VObject::CheckIsNotForbiddenThread()
{
#if defined(VFOUNDATION_THREAD_CHECKS)
    void* forbidden = ms_forbiddenObjectCreationThreadID.load(std::memory_order_relaxed);
    if (forbidden != nullptr && forbidden == reinterpret_cast<void*>(pthread_self())) {
        s_forbiddenThreadViolations.fetch_add(1);
        // A diagnostic like the log's lines: on standard error only in
        // verbose mode. No formatting and no allocation: this runs on the
        // thread that must not allocate.
        if (!VFoundation::ms_bVerbose)
            return;
        static const char kMessage[] = "VObject: object or buffer made on the audio thread\n";
        ssize_t ignored = ::write(2, kMessage, sizeof(kMessage) - 1);
        (void)ignored;
    }
#endif
}

void VObject__CheckIsNotForbiddenThreadID_Release()
{
    VObject::CheckIsNotForbiddenThread();
}
