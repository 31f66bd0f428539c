/*
 * Sends the log to a file, directly or through a queue served by a writing thread. AddString picks
 * the route: standard error while no file is open, the queue and a semaphore signal while the
 * writing thread exists and lines are accepted, and otherwise a direct write.
 * ShutdownLoggingThread stops the queueing, tells the thread to finish and waits for it. The
 * destructor relies on that order: first the thread, then the file, and last the queue and
 * semaphores they use.
 */
#include "VFoundation/VLogFile.h"

#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VDate.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VSemaphore.h"
#include "VFoundation/VString.h"
#include "VFoundation/VThread.h"

#include <cstring>

V_DEFINE_CLASS(VLogFile, VLog)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VLogFile)

namespace {
constexpr int kLockWaitMs = 100;
// Shut-down gives up after this many one-second waits without progress.
constexpr int kMaxUnproductiveWaits = 25;
constexpr int kShutdownWaitMs = 1000;

const char* YesNo(bool value)
{
    return value ? "YES" : "NO";
}
} // namespace

VLogFile::VLogFile(const char* path, VClass* pClass)
    : VLog(pClass != nullptr ? pClass : TheClass()),
      m_lineSemaphore(new VSemaphore(kLineSemaphoreMaximum, "VLogFile")),
      m_shutdownSemaphore(new VSemaphore(1, "VLogFileShutdown"))
{
    // A failed Open is not reported here; without a file the log simply behaves like VLog and
    // writes to standard error.
    if (path != nullptr)
        Open(path);
}

VLogFile::~VLogFile()
{
    if (m_writingThread != nullptr)
        ShutdownLoggingThread();
    if (m_file != nullptr)
        Close();
    if (m_lineQueue != nullptr) {
        m_lineQueue->Release();
        m_lineQueue = nullptr;
    }
    if (m_lineSemaphore != nullptr) {
        m_lineSemaphore->Release();
        m_lineSemaphore = nullptr;
    }
    if (m_shutdownSemaphore != nullptr) {
        m_shutdownSemaphore->Release();
        m_shutdownSemaphore = nullptr;
    }
}

bool VLogFile::Open(const char* path)
{
    // An open log keeps its file: a second Open fails until Close has been called.
    if (m_file != nullptr || path == nullptr)
        return false;
    // A path cut to fit the buffer would name some other file.
    if (std::strlen(path) > static_cast<size_t>(kPathBufferSize - 1))
        return false;
    VObject__CheckIsNotForbiddenThreadID_Release();
    // The buffer is zero-filled and at most kPathBufferSize - 1 characters are copied, so the path
    // always ends in a null.
    char* buffer = new char[kPathBufferSize]();
    std::strncpy(buffer, path, kPathBufferSize - 1);
    // Mode "w" empties a file that already exists.
    FILE* file = VFileManager::nimvar_fopen(buffer, "w");
    if (file == nullptr) {
        delete[] buffer;
        return false;
    }
    // The buffer now belongs to m_path, and Close deletes it.
    m_path = buffer;
    m_file = file;
    // Comes after m_file is set, since AddString would otherwise send the date to standard error.
    AddString(VDate::NowAsString().Buffer());
    AddString("\n");
    return true;
}

bool VLogFile::Close()
{
    if (m_file == nullptr)
        return false;
    // Remembered so that only a lock that was really entered is left again below.
    const bool locked = m_pLock != nullptr && m_pLock->TryCriticalSection(kLockWaitMs);
    std::fflush(m_file);
    std::fclose(m_file);
    m_file = nullptr;
    delete[] m_path;
    m_path = nullptr;
    if (locked)
        m_pLock->LeaveCriticalSection();
    return true;
}

void VLogFile::AddString(const char* line)
{
    if (m_file == nullptr) {
        VLog::AddString(line);
        return;
    }
    if (line == nullptr)
        return;
    if (m_writingThread != nullptr && m_bAccepting.load()) {
        if (m_lineQueue == nullptr)
            return;
        VString* copy = VString::NewString(line);
        m_lineQueue->Push(copy); // a full queue drops the line
        // The queue keeps its own reference to a line it accepted; for a dropped line this release
        // frees the copy.
        copy->Release();
        if (m_lineSemaphore != nullptr)
            m_lineSemaphore->ReleaseSemaphore(1);
        return;
    }
    // No line feed is added here, unlike in WriteToStandardError, which is why Open writes one
    // after the date.
    std::fputs(line, m_file);
}

bool VLogFile::ShutdownLoggingThread()
{
    int stage = 0;
    VLog::VLogContext* context = nullptr;
    if (!VLog::IsInStartupOrShutdown())
        context = new VLog::VLogContext("ShutdownLoggingThread", nullptr);
    // From here AddString writes straight to the file, so the queue is no longer refilled and its
    // length can serve below as a measure of the thread's progress.
    m_bAccepting.store(false);

    VThread* thread = nullptr;
    try {
        VLog::Trace("Writing thread handle exists?: %s\n", YesNo(m_writingThread != nullptr));
        VLog::Trace("Writing thread is running?     %s\n", YesNo(m_bThreadIsRunning.load()));
        VLog::Trace("Writing thread can continue?   %s\n", YesNo(m_bMayContinue.load()));

        if (m_writingThread == nullptr) {
            if (m_bThreadIsRunning.load())
                VLog::Trace("m_writingThread has already been set to zero, but thread is still running according "
                            "to m_bThreadIsRunning\n");
        } else {
            thread = m_writingThread;
            // An own reference for the length of the shutdown. The pointer is set to null once it
            // is given back, so that the catch block does not release it twice.
            thread->Retain();
            stage = 1;

            VLog::Trace("Signalling logging thread to die...\n");
            stage = 2;
            // Cleared before the semaphore is signalled, so that a thread woken by that signal
            // finds the flag already false.
            m_bMayContinue.store(false);
            VLog::Trace("Semaphoring logging thread to die...\n");
            if (m_lineSemaphore != nullptr)
                m_lineSemaphore->ReleaseSemaphore(1);
            stage = 3;
            VLog::Trace("Setting logging thread priority to high...\n");
            thread->SetPriority(VThread::eHigh);

            VLog::Trace("Checking outstanding lines...\n");
            stage = 5;
            int outstanding = m_lineQueue != nullptr ? m_lineQueue->UsedCount() : 0;
            VLog::Trace("Outstanding lines are: %i\n", outstanding);

            // A thread that has already ended left its signal, so the first
            // wait returns at once and takes it.
            int unproductiveWaits = 0;
            do {
                VLog::Trace("waiting for shutdown semaphore...(%i/25)\n", unproductiveWaits);
                const bool got =
                    m_shutdownSemaphore != nullptr && m_shutdownSemaphore->WaitForSemaphore(kShutdownWaitMs);
                stage = 8;
                VLog::Trace(got ? "got shutdown semaphore!\n" : "didn't get shutdown semaphore!\n");
                const int nowOutstanding = m_lineQueue != nullptr ? m_lineQueue->UsedCount() : 0;
                // Only a shrinking queue counts as progress. With 10 lines outstanding, a wait
                // that still sees 10 raises the counter to 1; one that then sees 4 resets it to 0
                // and makes 4 the new mark. A queue that never shrinks ends the wait after about
                // 25 seconds.
                if (nowOutstanding < outstanding) {
                    unproductiveWaits = 0;
                    outstanding = nowOutstanding;
                } else if (++unproductiveWaits >= kMaxUnproductiveWaits) {
                    break;
                }
            } while (m_bThreadIsRunning.load());
            stage = 9;
            if (m_bThreadIsRunning.load())
                VLog::Trace("WARNING! Logging thread is still running after being told to shutdown! Bad Thread!\n");
            else
                VLog::Trace("Logging thread has been shutdown safely\n");

            stage = 10;
            VLog::Trace("Unregistering logging thread...\n");
            thread->UnregisterThread();
            stage = 11;
            VLog::Trace("Releasing logging thread...\n");
            VThread* writingThread = m_writingThread;
            m_writingThread = nullptr;
            writingThread->Release();
            thread->Release();
            thread = nullptr;
        }
    } catch (...) {
        // Nothing is thrown onward, which matters because the destructor calls this method and an
        // exception leaving a destructor ends the program.
        VLog::Trace("Exception caught shutting down logging thread, stage: %i\n", stage);
        if (thread != nullptr)
            thread->Release();
    }

    if (context != nullptr)
        context->Release();
    return !m_bThreadIsRunning.load();
}
