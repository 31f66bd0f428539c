/*
 * Wraps a platform semaphore handle in a class object that may carry a name. Init does the work
 * for the constructor and can be called again: it stores the name, closes the earlier handle, then
 * opens a new one and reports a failure to the log and stderr. Waiting and releasing go through
 * the platform calls and adjust m_count only when those succeed.
 */
#include "VFoundation/VSemaphore.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VString.h"

#include <cerrno>
#include <cstdio>

V_DEFINE_CLASS(VSemaphore, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VSemaphore)

namespace {

const char* ReasonForError(int errorNumber)
{
    switch (errorNumber) {
    case EACCES: return "reason: EACCES\n";
    case EEXIST: return "reason: EEXIST\n";
    case EINTR: return "reason: EINTR\n";
    case EINVAL: return "reason: EINVAL\n";
    case EMFILE: return "reason: EMFILE\n";
    case ENAMETOOLONG: return "reason: ENAMETOOLONG\n";
    case ENFILE: return "reason: ENFILE\n";
    case ENOENT: return "reason: ENOENT\n";
    case ENOSPC: return "reason: ENOSPC\n";
    default: return nullptr;
    }
}

} // namespace

VSemaphore::VSemaphore() : VObject(TheClass()) {}

VSemaphore::VSemaphore(int maximum, const char* name) : VObject(TheClass())
{
    Init(maximum, name);
}

VSemaphore::~VSemaphore()
{
    if (m_pName != nullptr)
        m_pName->Release();
    m_pName = nullptr;
    Close();
}

void VSemaphore::Close()
{
    if (m_pSemaphore != nullptr)
        PlatformClose(m_pSemaphore);
    m_pSemaphore = nullptr;
}

bool VSemaphore::Init(int maximum, const char* name)
{
    if (m_pName == nullptr)
        m_pName = new VString();
    *m_pName = name != nullptr ? name : "";
    Close();
    // Starts at zero whatever the maximum: it is the net of releases minus waits made through this
    // object, so a wait that comes first takes it to -1.
    m_count = 0;
    m_liMaximum = maximum;

    int errorNumber = 0;
    // The raw name is passed, so the platform code can still tell null from the empty text kept in
    // m_pName.
    m_pSemaphore = PlatformOpen(name, maximum, &errorNumber);
    if (m_pSemaphore != nullptr)
        return true;

    VLog::Trace("Error creating semaphore\n");
    std::fprintf(stderr, "Error creating semaphore named %s with max signals %d\n", m_pName->Buffer(),
                 maximum);
    if (const char* reason = ReasonForError(errorNumber))
        std::fputs(reason, stderr);
    return false;
}

bool VSemaphore::WaitForSemaphore(int ms)
{
    if (m_pSemaphore == nullptr || !PlatformWait(m_pSemaphore, ms))
        return false;
    --m_count;
    return true;
}

bool VSemaphore::ReleaseSemaphore(int n, int* previousCount)
{
    if (!PlatformRelease(m_pSemaphore, n, previousCount))
        return false;
    if (n > 0)
        m_count += n;
    return true;
}
