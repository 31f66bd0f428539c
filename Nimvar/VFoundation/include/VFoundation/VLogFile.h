#pragma once
// A log that writes its lines to a file instead of standard error, with a
// line queue for a background writer thread (the library starts none).

#include "VFoundation/VLog.h"

#include <atomic>
#include <cstdio>

class VSemaphore;
class VString;
class VThread;
template <class T>
class VObjectRingBufferTmpl;

class VLogFile : public VLog
{
    V_DECLARE_CLASS(VLogFile)
public:
    // The size of the path buffer (terminator included).
    static constexpr int kPathBufferSize = 260;
    // The line semaphore's maximum count.
    static constexpr int kLineSemaphoreMaximum = 2048;

    // Opens the file at the path when one is given.
    explicit VLogFile(const char* path = nullptr, VClass* pClass = nullptr);
    ~VLogFile() override;
    static VLogFile* New() { return new VLogFile(); }

    // Opens the file for writing (truncated) and writes the local time as its
    // first line. False when a file is already open or it cannot be opened.
    bool Open(const char* path);
    // Flushes and closes the file; false when none is open.
    bool Close();

    // No file open: standard error. With a writer thread accepting lines, the
    // line is queued; otherwise it is written to the file unchanged.
    void AddString(const char* line) override;

    bool IsLoggingThreadRunning() const { return m_bThreadIsRunning.load(); }
    // Tells the writer thread to end and waits for it; true when it is not
    // running at the end.
    bool ShutdownLoggingThread();

    // The open file's path, or null.
    const char* Path() const { return m_path; }
    bool IsOpen() const { return m_file != nullptr; }

protected:
    char* m_path = nullptr;
    FILE* m_file = nullptr;
    // The writer thread and its queue: the library makes neither, a subclass
    // that adds a writer sets both (the log releases them).
    VThread* m_writingThread = nullptr;
    VObjectRingBufferTmpl<VString>* m_lineQueue = nullptr;
    std::atomic<bool> m_bThreadIsRunning{false};
    std::atomic<bool> m_bMayContinue{true};
    VSemaphore* m_lineSemaphore = nullptr;
    VSemaphore* m_shutdownSemaphore = nullptr;
    std::atomic<bool> m_bAccepting{true};
};
