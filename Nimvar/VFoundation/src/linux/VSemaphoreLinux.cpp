// Named semaphores private to the process: a table maps each name to one
// counting semaphore, shared by every VSemaphore opened with that name and
// removed when the last of them closes it.

#include "VFoundation/VSemaphore.h"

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

void* VSemaphore::PlatformOpen(const char* name, int* errorNumber)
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

bool VSemaphore::PlatformWait(void* semaphore)
{
    sem_t* sem = &static_cast<NamedSemaphore*>(semaphore)->semaphore;
    for (;;) {
        if (sem_wait(sem) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool VSemaphore::PlatformTryWait(void* semaphore)
{
    sem_t* sem = &static_cast<NamedSemaphore*>(semaphore)->semaphore;
    for (;;) {
        if (sem_trywait(sem) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool VSemaphore::PlatformPost(void* semaphore)
{
    return sem_post(&static_cast<NamedSemaphore*>(semaphore)->semaphore) == 0;
}
