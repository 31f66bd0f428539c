// Each semaphore is its own Win32 counting semaphore, unnamed so that no
// other process can open it and signal or take our signals.

#include "VFoundation/VSemaphore.h"

#include <cerrno>
#include <windows.h>

void* VSemaphore::PlatformOpen(const char* /*name*/, int maximum, int* errorNumber)
{
    *errorNumber = 0;
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, maximum, nullptr);
    if (semaphore == nullptr)
        *errorNumber = GetLastError() == ERROR_INVALID_PARAMETER ? EINVAL : ENOSPC;
    return semaphore;
}

void VSemaphore::PlatformClose(void* semaphore)
{
    CloseHandle(static_cast<HANDLE>(semaphore));
}

bool VSemaphore::PlatformWait(void* semaphore, int ms)
{
    const DWORD limit = ms <= 0 ? INFINITE : static_cast<DWORD>(ms);
    return WaitForSingleObject(static_cast<HANDLE>(semaphore), limit) == WAIT_OBJECT_0;
}

// All n or nothing: a release past the maximum fails and changes no count.
// So does a release of no signals, which the system call refuses too.
bool VSemaphore::PlatformRelease(void* semaphore, int n, int* previousCount)
{
    LONG previous = 0;
    const bool released = semaphore != nullptr && n > 0 &&
                          ::ReleaseSemaphore(static_cast<HANDLE>(semaphore), n, &previous) != FALSE;
    if (previousCount != nullptr)
        *previousCount = released ? static_cast<int>(previous) : 0;
    return released;
}
