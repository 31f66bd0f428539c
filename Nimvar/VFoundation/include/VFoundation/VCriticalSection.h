#pragma once
// A recursive lock with a timed try, and the scope that holds one.

#include "VFoundation/VObject.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class VCriticalSection : public VObject
{
    V_DECLARE_CLASS(VCriticalSection)
public:
    VCriticalSection();
    ~VCriticalSection() override;
    static VCriticalSection* New() { return new VCriticalSection(); }

    void EnterCriticalSection() const;
    // Enters within ms milliseconds (0: no waiting); true when entered.
    bool TryCriticalSection(int ms) const;
    void LeaveCriticalSection() const;

    // Recorded with the object model's forbidden thread; never consulted.
    static void SetForbiddenObjectCreationThreadID(void* threadID);
    static void* GetForbiddenObjectCreationThreadID();

private:
    // A recursive region with a timed entry: an owner and an entry depth
    // under a plain mutex. Leaving from a thread that does not hold the
    // region is ignored.
    struct Region
    {
        std::mutex guard;
        std::condition_variable freed;
        std::thread::id owner;
        int depth = 0;
    };
    bool Enter(int ms) const;

    mutable Region m_critsectData;
    static std::atomic<void*> ms_forbiddenObjectCreationThreadID;
};

// Holds one reference to a section and, while entered, the section itself.
// A null section means no locking and counts as entered.
class VCriticalSectionScope
{
public:
    VCriticalSectionScope() = default;
    explicit VCriticalSectionScope(VCriticalSection* section) { SetAndEnter(section); }
    ~VCriticalSectionScope() { Clear(); }
    VCriticalSectionScope(const VCriticalSectionScope&) = delete;
    VCriticalSectionScope& operator=(const VCriticalSectionScope&) = delete;

    void SetAndEnter(VCriticalSection* section);
    bool SetAndTryToEnter(VCriticalSection* section, int ms);
    bool IsEntered() const { return m_bEntered; }
    VCriticalSection* Section() const { return m_pSection; }

private:
    void Clear();

    VCriticalSection* m_pSection = nullptr;
    bool m_bEntered = false;
};
