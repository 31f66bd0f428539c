#pragma once
// A counting semaphore. On Linux it is shared by name within the process:
// every VSemaphore initialised with the same name shares one count. On
// Windows each is its own, limited to its maximum; the name is only kept.

#include "VFoundation/VObject.h"

#include <atomic>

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

    // Opens the semaphore (on Linux the one of that name, made with count 0
    // when absent; on Windows a new one with count 0), closing any held so
    // far. False (and reported) when it cannot.
    bool Init(int maximum, const char* name);
    // ms 0 or less waits without limit; otherwise waits (on Linux polls) for
    // at most ms milliseconds. True when a signal was taken.
    bool WaitForSemaphore(int ms);
    // On Linux posts n signals, stopping at the first that fails, and never
    // writes previousCount. On Windows releases n at once, or nothing when
    // that would pass the maximum, and writes the count before the release
    // (0 on failure). True when all were posted.
    bool ReleaseSemaphore(int n, int* previousCount = nullptr);

    bool IsValid() const { return m_pSemaphore != nullptr; }
    int Maximum() const { return m_liMaximum; }
    // The name given to the last Init, or null before the first.
    const VString* Name() const { return m_pName; }
    // The signals this object released less those it took since Init.
    int Count() const { return m_count.load(); }

private:
    // Platform part. Wait: ms 0 or less waits without limit. Release: true
    // when all n signals were posted; fails on a null semaphore.
    static void* PlatformOpen(const char* name, int maximum, int* errorNumber);
    static void PlatformClose(void* semaphore);
    static bool PlatformWait(void* semaphore, int ms);
    static bool PlatformRelease(void* semaphore, int n, int* previousCount);
    void Close();

    void* m_pSemaphore = nullptr;
    int m_liMaximum = 0;
    // Changed by the releasing and the waiting threads.
    std::atomic<int> m_count{0};
    VString* m_pName = nullptr;
};
