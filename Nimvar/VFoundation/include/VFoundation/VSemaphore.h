#pragma once
// A counting semaphore shared by name within the process: every VSemaphore
// initialised with the same name shares one count.

#include "VFoundation/VObject.h"

class VString;

class VSemaphore : public VObject
{
    V_DECLARE_CLASS(VSemaphore)
public:
    // No semaphore yet: waits and releases fail until Init.
    VSemaphore();
    VSemaphore(int maximum, const char* name);
    ~VSemaphore() override;
    static VSemaphore* New() { return new VSemaphore(); }

    // Opens the semaphore of that name (made with count 0 when absent),
    // closing any held so far. False (and reported) when it cannot.
    bool Init(int maximum, const char* name);
    // ms 0 or less waits without limit; otherwise polls for at most ms
    // milliseconds. True when a signal was taken.
    bool WaitForSemaphore(int ms);
    // Posts n signals, stopping at the first that fails; true when all were
    // posted. previousCount is never written.
    bool ReleaseSemaphore(int n, int* previousCount = nullptr);

    bool IsValid() const { return m_pSemaphore != nullptr; }
    int Maximum() const { return m_liMaximum; }
    // The name given to the last Init, or null before the first.
    const VString* Name() const { return m_pName; }

private:
    // Platform part: a process-wide table of named counting semaphores.
    static void* PlatformOpen(const char* name, int* errorNumber);
    static void PlatformClose(void* semaphore);
    static bool PlatformWait(void* semaphore);
    static bool PlatformTryWait(void* semaphore);
    static bool PlatformPost(void* semaphore);
    void Close();

    void* m_pSemaphore = nullptr;
    int m_liMaximum = 0;
    VString* m_pName = nullptr;
};
