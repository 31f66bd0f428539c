// Named semaphores private to the process: a table maps each name to one
// counting semaphore, shared by every VSemaphore opened with that name and
// removed when the last of them closes it.

#include "VFoundation/VSemaphore.h"

#include "VFoundation/VThread.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <semaphore.h>
#include <string>

namespace {

struct NamedSemaphore
{
    std::string name;
    sem_t semaphore;
    int holders = 0;
};

struct SemaphoreTable
{
    std::mutex lock;
    std::map<std::string, NamedSemaphore*> byName;
};

// Made once and never destroyed, so semaphores closed during static
// destruction still find it.
SemaphoreTable& Table()
{
    static SemaphoreTable* table = new SemaphoreTable();
    return *table;
}

} // namespace

// The maximum is not enforced.
void* VSemaphore::PlatformOpen(const char* name, int /*maximum*/, int* errorNumber)
{
    *errorNumber = 0;
    if (name == nullptr || name[0] == '\0') {
        *errorNumber = EINVAL;
        return nullptr;
    }
    SemaphoreTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.byName.find(name);
    if (found != table.byName.end()) {
        ++found->second->holders;
        return found->second;
    }
    NamedSemaphore* entry = new NamedSemaphore();
    entry->name = name;
    if (sem_init(&entry->semaphore, 0, 0) != 0) {
        *errorNumber = errno;
        delete entry;
        return nullptr;
    }
    entry->holders = 1;
    table.byName[entry->name] = entry;
    return entry;
}

void VSemaphore::PlatformClose(void* semaphore)
{
    NamedSemaphore* entry = static_cast<NamedSemaphore*>(semaphore);
    SemaphoreTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    if (--entry->holders > 0)
        return;
    table.byName.erase(entry->name);
    sem_destroy(&entry->semaphore);
    delete entry;
}

namespace {

// Takes a signal, waiting for one when wait is set; retried when interrupted.
bool TakeNamed(void* semaphore, bool wait)
{
    sem_t* sem = &static_cast<NamedSemaphore*>(semaphore)->semaphore;
    for (;;) {
        if ((wait ? sem_wait(sem) : sem_trywait(sem)) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

bool VSemaphore::PlatformWait(void* semaphore, int ms)
{
    if (ms <= 0)
        return TakeNamed(semaphore, true);
    // Polled, in steps of 5 ms while 6 or more remain, then of 1 ms.
    int remaining = ms;
    do {
        if (TakeNamed(semaphore, false))
            return true;
        const int step = remaining >= 6 ? 5 : 1;
        remaining -= step;
        VThread::Sleep(step);
    } while (remaining > 0);
    return false;
}

// Posts one at a time; the previous count is not known.
bool VSemaphore::PlatformRelease(void* semaphore, int n, int* /*previousCount*/)
{
    if (semaphore == nullptr)
        return false;
    sem_t* sem = &static_cast<NamedSemaphore*>(semaphore)->semaphore;
    for (int i = 0; i < n; ++i)
        if (sem_post(sem) != 0)
            return false;
    return true;
}
