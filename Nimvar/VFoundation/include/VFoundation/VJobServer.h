#pragma once
// Runs jobs one at a time on a worker thread of its own, highest priority
// first. Any thread adds jobs; the worker sorts them into its waiting list.

#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VJob.h"
#include "VFoundation/VLock.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"
#include "VFoundation/VThread.h"

#include <atomic>
#include <mutex>

class VPtrArray;
class VSemaphore;
class VStopWatch;

class VJobServer : public VObject
{
    V_DECLARE_CLASS(VJobServer)
public:
    // pClass null means "VJobServer". Room for jobCapacity + 1 jobs in the
    // incoming ring and the waiting list. The server is idle until the first
    // AddJob or StartServer.
    VJobServer(const char* name, int jobCapacity, VClass* pClass = nullptr);
    ~VJobServer() override;
    // Not made by class name.
    static VJobServer* New() { return nullptr; }

    VJobServer(const VJobServer&) = delete;
    VJobServer& operator=(const VJobServer&) = delete;

    void Retain() const override;
    void Release() const override;
    void GetDescription(VString& out) const override;

    // Queues the job (retained), starting the server first when it is not
    // running. False for null or a full ring.
    virtual bool AddJob(VJob* job);
    // Hooks around each job's work; they do nothing here.
    virtual void ServerPreDoActiveJob();
    virtual void ServerPostDoActiveJob();
    // True when both exist and a's priority is greater than b's.
    virtual bool CompareJobs(VJob* a, VJob* b);
    // Sorts the waiting list, highest priority first.
    virtual void SortJobArray();

    // Starts the worker. False when one runs (or is starting) already, or
    // when no thread could be started.
    bool StartServer();
    // Stops the worker, aborting the active job, and waits for its thread to
    // end. Always true; a worker that does not stop within about a second is
    // reported and left running.
    bool EndServer(bool wait = true);
    // Drops every queued and waiting job and aborts the active one.
    bool KillAllJobs();
    VObjectRef<VJob> ActiveJob() const;

    // The worker's entry point; arg is the server.
    static void* ServerThreadProxy(void* server);

    // Holding this lock pauses the worker before its next wait.
    VLock& GateLock() { return m_gateLock; }
    const VString& Name() const { return m_name; }
    bool IsRunning() const { return m_bRunning.load(); }
    // Jobs sorted into the waiting list and not yet started.
    int WaitingJobsCount() const;
    // Jobs added and not yet collected by the worker.
    int IncomingJobsCount() const { return m_incomingJobs.UsedCount(); }

    // Every live server (not owned, not retained).
    static VPtrArray* ms_jobServersArray;

protected:
    void ServerThread();

private:
    // Joins and releases the thread object of a worker that has ended (or is
    // ending), unless it is the calling thread.
    void JoinWorker();
    static int CompareWaitingJobs(const void* a, const void* b);

    VSemaphore* m_pJobSemaphore = nullptr;
    VObjectRingBufferTmpl<VJob> m_incomingJobs;
    VObjectArray m_waitingJobs;
    VJob* m_pActiveJob = nullptr;
    std::atomic<bool> m_bRunning{false};
    VLock m_gateLock;
    VString m_name;
    VThread* m_pThread = nullptr;
    VThread::ePriority m_threadPriority = VThread::eNormal;
    VStopWatch* m_pClock = nullptr;
    VLock m_runningLock;

    // Guards the waiting list, the active job, the clock and the thread
    // objects against the callers' threads.
    mutable std::mutex m_stateLock;
    // A worker that has ended, kept so that EndServer or the destructor can
    // join it.
    VThread* m_pEndedThread = nullptr;
    // True while the worker holds the running lock.
    std::atomic<bool> m_bWorkerHoldsRunningLock{false};
};

// A class record only: nothing makes one.
class VJobServerPool : public VJobServer
{
    V_DECLARE_CLASS(VJobServerPool)
public:
    static VJobServerPool* New() { return nullptr; }
};
