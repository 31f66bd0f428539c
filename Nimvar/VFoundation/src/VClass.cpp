/*
 * Keeps a VClass record for each registered class in a registry array, and makes, finds, lists and
 * destroys those records. MakeClassRecord starts the registry through TheClass(), builds a record
 * whose constructor registers it, stores it in the class's slot and then runs its initialiser.
 * Records made while the registry's own objects are under construction wait in a pending list.
 * DestroyClassRegistry sorts the records by live instances: idle ones are deleted, while those
 * still in use, and their parents, are handed on to the next registry.
 */
#include "VFoundation/VObject.h"
#include "VFoundation/VClassCreationOrder.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VPtrArray.h"

#include "VClassRetirement.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The record that describes the records themselves. It counts itself, so a live count of 1 means
// no other counted record is left.
VClass* VClass::ms_classVClass = nullptr;
// Cleared whenever a record is added, so that the next lookup by name sorts the array first.
bool VClass::ms_bClassArrayIsSorted = false;
// True while EnsureRegistry builds the registry's objects; Register then uses the pending list and
// does not start the registry again.
bool VClass::ms_bStartUp = false;

namespace {

// Records left alive by registry destructions for their instances, until
// they go. Not a static object: records may go after static destruction.
// Made by the first record kept, freed with the last one.
std::set<const VClass*>* s_keptAliveRecords = nullptr;

std::set<const VClass*>& KeptAliveRecords()
{
    if (s_keptAliveRecords == nullptr)
        s_keptAliveRecords = new std::set<const VClass*>();
    return *s_keptAliveRecords;
}

void ForgetKeptAliveRecord(const VClass* record)
{
    if (s_keptAliveRecords == nullptr)
        return;
    s_keptAliveRecords->erase(record);
    if (s_keptAliveRecords->empty()) {
        delete s_keptAliveRecords;
        s_keptAliveRecords = nullptr;
    }
}
// Null means there is no registry; the queries below then answer 0, null or false.
VPtrArrayTmpl<VClass>* s_classArray = nullptr;
VCriticalSection* s_classArrayCritSection = nullptr;
// Exists only while EnsureRegistry is running.
std::vector<VClass*>* s_pPendingClasses = nullptr;
std::map<std::string, VClass*>* s_classSubstitution = nullptr;
// Which "VClass" record counted a record; records that outlive a registry
// tear-down must not be taken off the counts of the next one.
unsigned s_vclassGeneration = 0;

// When each live record was made. Kept beside the records so that their
// layout, which every class's code sees, stays as it is.
// Constant-initialised and with nothing to undo, so records made or gone
// around static construction and destruction may still take it.
std::mutex s_creationOrderMutex;
std::map<const VClass*, uint64_t>* s_creationOrder = nullptr;
// Incremented before use, so the first record gets 1 and 0 stays free for ClassCreationSequence to
// mean "not known".
uint64_t s_recordsMade = 0;

void NoteRecordMade(const VClass* record)
{
    std::lock_guard<std::mutex> lock(s_creationOrderMutex);
    if (s_creationOrder == nullptr)
        s_creationOrder = new std::map<const VClass*, uint64_t>();
    (*s_creationOrder)[record] = ++s_recordsMade;
}

void ForgetRecordMade(const VClass* record)
{
    std::lock_guard<std::mutex> lock(s_creationOrderMutex);
    if (s_creationOrder == nullptr)
        return;
    s_creationOrder->erase(record);
    if (s_creationOrder->empty()) {
        delete s_creationOrder;
        s_creationOrder = nullptr;
    }
}

char* CopyName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t n = std::strlen(name);
    char* copy = new char[n + 1];
    std::memcpy(copy, name, n + 1);
    return copy;
}

// Holds the registry's critical section for a scope and does nothing when there is none. The
// pointer is taken once, so the same section is left even if the global changes meanwhile.
// ClassForClassName calls SortClassArray with the lock held, so the section has to allow re-entry
// by its own thread.
class RegistryLock
{
public:
    RegistryLock() : m_section(s_classArrayCritSection)
    {
        if (m_section != nullptr)
            m_section->EnterCriticalSection();
    }
    ~RegistryLock()
    {
        if (m_section != nullptr)
            m_section->LeaveCriticalSection();
    }

private:
    VCriticalSection* m_section;
};
} // namespace

// Used only by TheClass(). The general constructor calls TheClass() itself and would recurse here,
// so counting and registering are left to the caller.
VClass::VClass(VClassRecordTag)
    : m_name(CopyName("VClass")), m_classSlot(&ms_classVClass), m_instanceSize(sizeof(VClass))
{
    NoteRecordMade(this);
}

// Registers and counts the record, but neither fills the class slot nor runs the initialiser;
// MakeClassRecord does both afterwards.
VClass::VClass(const char* name, VClass* parent, VObjectNewFunction newFn, int version,
               VClassFunction initFn, VClassFunction uninitFn, uint64_t instanceSize, VClass** classSlot)
    : m_name(CopyName(name)), m_version(version), m_parent(parent), m_classSlot(classSlot), m_new(newFn),
      m_init(initFn), m_uninit(uninitFn), m_instanceSize(instanceSize)
{
    NoteRecordMade(this);
    TheClass();
    Register();
    if (ms_classVClass != nullptr) {
        ms_classVClass->NoteCreated();
        // Set only for a record that was counted, so that ~VClass takes it off the same count.
        m_generation = s_vclassGeneration;
    }
}

VClass* VClass::TheClass()
{
    if (ms_classVClass != nullptr)
        return ms_classVClass;
    VClass* record = new VClass(VClassRecordTag{});
    // Stored before Register(), which may start the registry and so make further records. Their
    // constructors call TheClass(), and with the slot still null they would make a second record
    // here.
    ms_classVClass = record;
    ++s_vclassGeneration;
    record->m_generation = s_vclassGeneration;
    record->NoteCreated();
    record->Register();
    return ms_classVClass;
}

// Returns the record already in the slot, or makes one and fills the slot, so repeated calls for
// one class give the same record.
VClass* VClass::MakeClassRecord(const char* name, VClass* parent, VObjectNewFunction newFn, int version,
                                VClassFunction initFn, VClassFunction uninitFn, uint64_t instanceSize,
                                VClass** classSlot)
{
    // The registry comes first: making it may make this very record.
    TheClass();
    if (*classSlot != nullptr)
        return *classSlot;
    VClass* record = new VClass(name, parent, newFn, version, initFn, uninitFn, instanceSize, classSlot);
    *classSlot = record;
    // Runs once the slot is filled, so an initialiser that reaches its class through the slot
    // finds this record.
    record->InitializeClass();
    return record;
}

// Builds the critical section and the array, then moves into the array the records that were
// waiting. A call while a registry exists or is being built returns at once.
void VClass::EnsureRegistry()
{
    if (s_classArray != nullptr || ms_bStartUp)
        return;
    ms_bStartUp = true;
    s_pPendingClasses = new std::vector<VClass*>();
    // Both are objects: their records are made now and wait in the pending list.
    s_classArrayCritSection = new VCriticalSection();
    s_classArray = new VPtrArrayTmpl<VClass>(false);
    for (VClass* pending : *s_pPendingClasses)
        if (!s_classArray->IsPtrInArray(pending))
            s_classArray->AddPtr(pending);
    // Records an earlier registry kept for their instances are the records
    // their classes' TheClass() answers: they belong to this registry too.
    if (s_keptAliveRecords != nullptr)
        for (const VClass* kept : *s_keptAliveRecords)
            if (!s_classArray->IsPtrInArray(const_cast<VClass*>(kept)))
                s_classArray->AddPtr(const_cast<VClass*>(kept));
    ms_bClassArrayIsSorted = false;
    delete s_pPendingClasses;
    s_pPendingClasses = nullptr;
    ms_bStartUp = false;
}

// Adds this record to the array, starting the registry if needed, or to the pending list during
// start-up. Both paths skip a record that is already there.
void VClass::Register()
{
    // The record is not pending at this point, so EnsureRegistry does not add it; the code below
    // does so once the array exists.
    if (s_classArray == nullptr && !ms_bStartUp)
        EnsureRegistry();
    if (s_classArray != nullptr) {
        RegistryLock lock;
        if (!s_classArray->IsPtrInArray(this))
            s_classArray->AddPtr(this);
        ms_bClassArrayIsSorted = false;
    } else if (s_pPendingClasses != nullptr) {
        for (VClass* pending : *s_pPendingClasses)
            if (pending == this)
                return;
        s_pPendingClasses->push_back(this);
    }
}

// Takes the record off the counts, the registry and its slot, and runs the uninitialiser last. By
// then nothing here leads to the record any more, so an exception from the uninitialiser leaves no
// stale entry behind. It is noexcept(false) because that exception is passed on.
VClass::~VClass() noexcept(false)
{
    ForgetKeptAliveRecord(this);
    ForgetRecordMade(this);
    // A record counted by generation 1 and deleted under generation 2 leaves the newer count
    // alone.
    if (ms_classVClass != nullptr && m_generation == s_vclassGeneration) {
        if (this != ms_classVClass) {
            ms_classVClass->NoteDestroyed();
            if (ms_classVClass->LiveCount() == 1) {
                VClass* recordOfRecords = ms_classVClass;
                // Cleared before the delete, so that the nested destructor skips this block and
                // does not touch its own count.
                ms_classVClass = nullptr;
                delete recordOfRecords;
            }
        }
    }

    // Built now because the name is freed before the uninitialiser, whose failure this text
    // reports.
    char message[256];
    if (m_name != nullptr)
        std::snprintf(message, sizeof(message), "~VClass: %s", m_name);
    else
        std::snprintf(message, sizeof(message), "<unknown>\n");

    // A record never stays behind in the registry or the pending list once gone.
    if (s_classArray != nullptr) {
        RegistryLock lock;
        while (s_classArray->RemovePtr(this)) {
        }
    }
    if (s_pPendingClasses != nullptr)
        for (auto it = s_pPendingClasses->begin(); it != s_pPendingClasses->end();)
            it = (*it == this) ? s_pPendingClasses->erase(it) : it + 1;

    delete[] m_name;
    m_name = nullptr;
    // The slot may already be empty or hold a newer record, which must stay.
    if (m_classSlot != nullptr && *m_classSlot == this)
        *m_classSlot = nullptr;
    m_classSlot = nullptr;

    try {
        UninitializeClass();
    } catch (VException& e) {
        // A VException is passed on as a copy; anything else is replaced by one that carries the
        // class name.
        throw VException(e);
    } catch (...) {
        throw VException(0, nullptr, message, -1);
    }
}

uint64_t VFoundation::ClassCreationSequence(const VClass* record)
{
    std::lock_guard<std::mutex> lock(s_creationOrderMutex);
    if (s_creationOrder == nullptr)
        return 0;
    const auto it = s_creationOrder->find(record);
    return it != s_creationOrder->end() ? it->second : 0;
}

VObject* VClass::NewInstance() const
{
    return m_new != nullptr ? m_new() : nullptr;
}

// Walks up the parent chain from this record itself, so a class counts as its own subclass.
bool VClass::IsSubClassOfClass(const VClass* other) const
{
    for (const VClass* c = this; c != nullptr; c = c->m_parent)
        if (c == other)
            return true;
    return false;
}

void VClass::InitializeClass()
{
    if (m_init != nullptr)
        m_init();
}

void VClass::UninitializeClass()
{
    if (m_uninit != nullptr)
        m_uninit();
}

int VClass::ClassesCount()
{
    return s_classArray != nullptr ? s_classArray->Count() : 0;
}

VClass* VClass::ClassAtIndex(int index)
{
    return s_classArray != nullptr ? s_classArray->PtrAtIndex(index) : nullptr;
}

bool VClass::RegistryExists()
{
    return s_classArray != nullptr;
}

// The sort passes pointers to array elements, hence the double indirection. Null entries go to the
// end, which is why ClassForClassName turns left when it meets one.
int VClass::SortFn_Name(const void* a, const void* b)
{
    const VClass* left = *static_cast<VClass* const*>(a);
    const VClass* right = *static_cast<VClass* const*>(b);
    if (left == right)
        return 0;
    if (left == nullptr)
        return 1;
    if (right == nullptr)
        return -1;
    return std::strcmp(left->m_name != nullptr ? left->m_name : "", right->m_name != nullptr ? right->m_name : "");
}

void VClass::SortClassArray()
{
    if (s_classArray == nullptr)
        return;
    RegistryLock lock;
    s_classArray->SortWithComparisonFn(&VClass::SortFn_Name);
    ms_bClassArrayIsSorted = true;
}

// Binary search that sorts first if records were added since the last sort. The sort moves
// entries, so an index used with ClassAtIndex may mean another record after a lookup by name.
VClass* VClass::ClassForClassName(const char* name)
{
    if (name == nullptr || s_classArray == nullptr)
        return nullptr;
    RegistryLock lock;
    if (!ms_bClassArrayIsSorted)
        SortClassArray();
    int low = 0;
    int high = s_classArray->Count() - 1;
    while (low <= high) {
        // With five records the first probe is index 2; a name that sorts after it leaves 3 to 4,
        // and the next probe is 3.
        const int middle = low + (high - low) / 2;
        VClass* record = s_classArray->PtrAtIndex(middle);
        const int order = (record == nullptr || record->m_name == nullptr) ? -1 : std::strcmp(name, record->m_name);
        if (order == 0)
            return record;
        if (order > 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

// The result includes this class and is empty without a registry. The caller has to release the
// array, as DumpClassDetails does.
VPtrArray* VClass::SubClassesArray() const
{
    VPtrArray* result = new VPtrArray(false);
    if (s_classArray == nullptr)
        return result;
    RegistryLock lock;
    for (int i = 0; i < s_classArray->Count(); ++i) {
        VClass* record = s_classArray->PtrAtIndex(i);
        if (record != nullptr && record->IsSubClassOfClass(this))
            result->AddPtr(record);
    }
    return result;
}

VClass* VClass::GetClassSubstitution(const char* name)
{
    // The map is made on the first call, even for a null name, and deleted by
    // DestroyClassRegistry.
    if (s_classSubstitution == nullptr)
        s_classSubstitution = new std::map<std::string, VClass*>();
    if (name == nullptr)
        return nullptr;
    auto it = s_classSubstitution->find(name);
    return it != s_classSubstitution->end() ? it->second : nullptr;
}

// Logs one row per record, with the log's timestamp and line format flags switched off for the
// table and put back at the end.
void VClass::DumpClassDetails(bool onlyLiveClasses, bool commaSeparated)
{
    if (s_classArray == nullptr)
        return;
    RegistryLock lock;
    VLog* log = VLog::GetDefaultLog();
    bool savedTimestamps = false;
    bool savedSecondFlag = false;
    if (log != nullptr) {
        savedTimestamps = log->GetTimestampsFlag();
        savedSecondFlag = log->GetSecondLineFormatFlag();
        log->SetTimestampsFlag(false);
        log->SetSecondLineFormatFlag(false);
    }

    if (commaSeparated) {
        VLog::Divider();
        VLog::Trace("  Num , Classname                        , Create , Exist  , MaxSim , Size   , SubCr  , SubCls  \n");
    } else {
        VLog::Trace("\n");
        VLog::Trace("%i classes\n", s_classArray->Count());
        VLog::Trace("\n");
        VLog::TraceDebug("SRect  size: %d  SPoint size: %d  SSize  size: %d  SValue  size: %d\n", 0, 0, 0, 0);
        VLog::Trace("+-----+----------------------------------+--------+--------+--------+--------+--------+--------+\n");
        VLog::Trace("| Num | Classname                        | Create | Exist  | MaxSim | Size   | SubCr  | SubCls |\n");
        VLog::Trace("+-----+----------------------------------+--------+--------+--------+--------+--------+--------+\n");
    }

    long totalCreated = 0;
    long totalLive = 0;
    for (int i = 0; i < s_classArray->Count(); ++i) {
        VClass* record = s_classArray->PtrAtIndex(i);
        if (record == nullptr)
            continue;
        // Added before the filter, so the totals cover the records that onlyLiveClasses leaves out
        // as well.
        totalCreated += record->CreatedCount();
        totalLive += record->LiveCount();
        if (onlyLiveClasses && record->LiveCount() <= 0)
            continue;
        VPtrArray* subclasses = record->SubClassesArray();
        long subCreated = 0;
        // The list holds the record itself, so this sum includes the instances of the class as
        // well as those of its subclasses.
        for (int s = 0; s < subclasses->Count(); ++s)
            subCreated += static_cast<VClass*>(subclasses->PtrAtIndex(s))->CreatedCount();
        const char* format = commaSeparated
                                 ? "  %03i , %32s , %6li , %6li , %6li , %6li , %6li , %6li  \n"
                                 : "| %03i | %32s | %6li | %6li | %6li | %6li | %6li | %6li |\n";
        VLog::Trace(format, i, record->m_name != nullptr ? record->m_name : "", static_cast<long>(record->CreatedCount()),
                    static_cast<long>(record->LiveCount()), static_cast<long>(record->m_peak),
                    static_cast<long>(record->m_instanceSize), subCreated, static_cast<long>(subclasses->Count()));
        subclasses->Release();
    }

    if (!commaSeparated) {
        VLog::Trace("+-----+----------------------------------+--------+--------+--------+--------+--------+--------+\n");
        VLog::Trace("Total created: %6li  existing: %6li  size: VObject: %3li\n", totalCreated, totalLive,
                    static_cast<long>(sizeof(VObject)));
    }

    if (log != nullptr) {
        log->SetTimestampsFlag(savedTimestamps);
        log->SetSecondLineFormatFlag(savedSecondFlag);
    }
}

int KeptAliveClassRecordCount()
{
    return s_keptAliveRecords != nullptr ? static_cast<int>(s_keptAliveRecords->size()) : 0;
}

// Tears the registry down in three steps: empty the array and sort its records into idle and live,
// delete idle ones until nothing changes, then release the registry's own objects. Returns false
// only when there was no registry.
bool VClass::DestroyClassRegistry()
{
    if (s_classArray == nullptr)
        return false;
    VCriticalSection* section = s_classArrayCritSection;
    section->EnterCriticalSection();
    VClass* criticalSectionRecord = section->Class();
    VClass* objectRecord = VObject::TheClass();
    // Records kept for their live instances. Some of those instances belong to
    // a class that the walk reaches later (a string held by another class),
    // so they may be gone by the end of it.
    std::vector<VClass*> keptAlive;
    // Records without instances, deleted after the walk unless a kept
    // record's parent chain leads through them.
    std::vector<VClass*> unused;

    // An exception ends the sorting but not the shutdown; the registry's objects are still
    // released below.
    try {
        // Goes from the end down, so that removing entry i does not shift the entries still to be
        // visited.
        for (int i = s_classArray->Count() - 1; i >= 0; --i) {
            VClass* record = s_classArray->PtrAtIndex(i);
            if (record == nullptr || record == ms_classVClass)
                continue;
            s_classArray->RemovePtrAtIndex(i);
            if (record->m_classSlot == nullptr || *record->m_classSlot == nullptr)
                continue;
            if (record->LiveCount() <= 0) {
                // An idle "VObject" record goes on neither list, since ReleaseRetiredObjectRecord
                // is there to free it.
                if (record != objectRecord)
                    unused.push_back(record);
                continue;
            }
            // The one instance is the section held by this very function, so its record is neither
            // deleted nor listed as kept.
            if (record == criticalSectionRecord && record->LiveCount() == 1)
                continue;
            // Lets the class drop the instances it holds itself, as VColour does with its named
            // colours, before the count is read again. If the record is then deleted, ~VClass runs
            // the uninitialiser a second time, so it has to tolerate a repeat.
            if (record->m_name == nullptr || std::strcmp(record->m_name, "VMemoryProfiler") != 0)
                record->UninitializeClass();
            if (record->LiveCount() <= 0)
                unused.push_back(record);
            else if (record != objectRecord)
                keptAlive.push_back(record);
        }
        // A record left behind with no instances would be found by its class's
        // next TheClass(): out of the next registry, with its set-up not run
        // again. The kept records' parents stay with them, though: the next
        // start-up finds the kept records again and walks their parent chains.
        // Deleting a record may let instances go, so this runs until it settles.
        for (bool changed = true; changed;) {
            // Say a kept record A has an idle parent B. B is found among the ancestors and moves
            // to keptAlive; the next pass takes it out as idle and puts it back for the same
            // reason. With nothing deleted in that pass, the loop ends.
            changed = false;
            for (auto it = keptAlive.begin(); it != keptAlive.end();) {
                if ((*it)->LiveCount() > 0) {
                    ++it;
                    continue;
                }
                unused.push_back(*it);
                it = keptAlive.erase(it);
            }
            std::set<const VClass*> ancestors;
            for (const VClass* record : keptAlive)
                for (const VClass* parent = record->m_parent; parent != nullptr; parent = parent->m_parent)
                    ancestors.insert(parent);
            std::vector<VClass*> stillNeeded;
            for (VClass* record : unused) {
                // The live count is read again because an uninitialiser run by an earlier delete
                // may have made or released instances.
                if (ancestors.count(record) != 0 || record->LiveCount() > 0) {
                    stillNeeded.push_back(record);
                    continue;
                }
                if (*record->m_classSlot == record)
                    *record->m_classSlot = nullptr;
                delete record;
                changed = true;
            }
            unused.clear();
            for (VClass* record : stillNeeded)
                keptAlive.push_back(record);
        }
        for (VClass* record : keptAlive)
            KeptAliveRecords().insert(record);
    } catch (...) {
    }

    // The globals are cleared while the section is still held and before anything is released, so
    // code reached from the releases finds no registry. The section is left before its own
    // release.
    VPtrArrayTmpl<VClass>* registry = s_classArray;
    s_classArray = nullptr;
    s_classArrayCritSection = nullptr;
    section->LeaveCriticalSection();
    registry->Release();
    section->Release();
    delete s_classSubstitution;
    s_classSubstitution = nullptr;
    // This may already be null, as ~VClass deletes the record of records when no other counted
    // record remains; the delete then does nothing. Clearing the global first makes the destructor
    // skip its counting.
    VClass* recordOfRecords = ms_classVClass;
    ms_classVClass = nullptr;
    try {
        delete recordOfRecords;
    } catch (...) {
    }
    ms_bClassArrayIsSorted = false;
    return true;
}
