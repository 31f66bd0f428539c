/*
 * Runs queued jobs one at a time on a worker thread that is started on demand. AddJob pushes a job
 * into a ring buffer and signals a semaphore; the worker wakes, moves the ring's content into a
 * waiting array ordered by priority, runs the front job and tells its delegate. m_stateLock guards
 * the waiting array, active job, clock and thread pointers between threads. The worker holds
 * m_runningLock for as long as it loops, so EndServer can tell by trying that lock whether the
 * worker has left. An ending worker parks its thread object for JoinWorker to join later.
 */
#include "VFoundation/VJobServer.h"

#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VPtrArray.h"
#include "VFoundation/VSemaphore.h"
#include "VFoundation/VStopWatch.h"

#include <algorithm>
#include <cstdio>
#include <cxxabi.h>
#include <vector>

V_DEFINE_CLASS(VJobServer, VObject)

V_DEFINE_CLASS(VJobServerPool, VJobServer)

VPtrArray* VJobServer::ms_jobServersArray = nullptr;

namespace {

// Servers are made and destroyed on any thread (the last reference may be
// the worker's own).
// A plain static: nothing to make, nothing left on the heap at unload, and
// nothing destroyed at exit.
std::mutex s_serversArrayLock;

std::mutex& ServersArrayLock()
{
    return s_serversArrayLock;
}

} // namespace

void VJobServer::InitializeClass()
{
    {
        std::lock_guard<std::mutex> guard(ServersArrayLock());
        if (ms_jobServersArray == nullptr)
            ms_jobServersArray = new VPtrArray(false);
    }
    VObjectRingBufferTmpl<VJob>::TheClass();
}

void VJobServer::UninitializeClass()
{
    VPtrArray* servers = nullptr;
    {
        // The pointer is detached under the lock and released outside it. Servers made or
        // destroyed afterwards find null and skip the array.
        std::lock_guard<std::mutex> guard(ServersArrayLock());
        servers = ms_jobServersArray;
        ms_jobServersArray = nullptr;
    }
    if (servers != nullptr)
        servers->Release();
}

void VJobServerPool::InitializeClass()
{
    VObjectRingBufferTmpl<VJobServer>::TheClass();
}

void VJobServerPool::UninitializeClass() {}

// A negative capacity counts as 0, and both job containers get one slot more than asked for: a
// jobCapacity of 8 gives 9 slots, and -3 gives 1.
VJobServer::VJobServer(const char* name, int jobCapacity, VClass* pClass)
    : VObject(pClass != nullptr ? pClass : TheClass()),
      m_incomingJobs(static_cast<unsigned>(std::max(jobCapacity, 0)) + 1u),
      m_waitingJobs(nullptr, std::max(jobCapacity, 0) + 1),
      m_name(name)
{
    // Named after the server, but private to it: servers of the same name must
    // not take each other's signals, and an empty name must still work.
    VString semaphoreName;
    semaphoreName.Format("%s#%p", m_name.Buffer(), static_cast<void*>(this));
    m_pJobSemaphore = new VSemaphore(std::max(jobCapacity, 0), semaphoreName.Buffer());

    std::lock_guard<std::mutex> guard(ServersArrayLock());
    if (ms_jobServersArray != nullptr)
        ms_jobServersArray->AddPtr(this);
}

VJobServer::~VJobServer()
{
    VLog::Trace("VJobServer [DESTRUCTOR]: %s  START\n", m_name.Buffer());
    // This is only a probe for the trace below, so the lock is given straight back.
    const bool taken = m_runningLock.TryLock(100);
    if (taken)
        m_runningLock.Unlock();
    VLog::Trace("VJobServer [DESTRUCTOR]: %s  Server running: %s\n", m_name.Buffer(), taken ? "no" : "yes");

    // Only an ended worker can be left here (a live one holds a reference).
    JoinWorker();

    if (m_pJobSemaphore != nullptr)
        m_pJobSemaphore->Release();
    m_pJobSemaphore = nullptr;
    m_waitingJobs.RemoveAllObjects();
    if (m_pActiveJob != nullptr)
        m_pActiveJob->Release();
    m_pActiveJob = nullptr;
    if (m_pClock != nullptr)
        m_pClock->Release();
    m_pClock = nullptr;
    VLog::Trace("VJobServer [DESTRUCTOR]: %s  END\n", m_name.Buffer());

    std::lock_guard<std::mutex> guard(ServersArrayLock());
    if (ms_jobServersArray != nullptr)
        ms_jobServersArray->RemovePtr(this);
}

void VJobServer::Retain() const
{
    VObject::Retain();
}

void VJobServer::Release() const
{
    VObject::Release();
}

// Returns false for a null job or a full ring. The caller needs its own reference to the job
// throughout the call: the worker may have run and released it before the delegate is read here,
// so JobAdded can also arrive after JobStarted.
bool VJobServer::AddJob(VJob* job)
{
    if (job == nullptr)
        return false;
    // The result is not looked at. If no worker starts, the job is still queued and stays in the
    // ring until a later one picks it up.
    if (!m_bRunning.load())
        StartServer();

    // Marked before the push: the worker may finish the job before Push returns.
    {
        // The clock belongs to the worker and exists only while one runs; without it the job keeps
        // the queued time it had.
        std::lock_guard<std::mutex> guard(m_stateLock);
        if (m_pClock != nullptr)
            job->m_dQueuedTime.store(m_pClock->GetElapsedTime());
    }
    job->m_bQueued.store(true);
    if (!m_incomingJobs.Push(job)) {
        job->m_bQueued.store(false);
        return false;
    }
    m_pJobSemaphore->ReleaseSemaphore(1);
    if (IVJobDelegate* delegate = job->GetDelegate())
        delegate->JobAdded(this, job);
    return true;
}

// Returns true only when this call created the worker. m_runningLock serves as the gate here, so
// that two callers passing the first checks together cannot both start a thread.
bool VJobServer::StartServer()
{
    if (m_bRunning.load())
        return false;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        if (m_pThread != nullptr)
            return false;
    }
    if (!m_runningLock.TryLock(0))
        return false;
    {
        // Another caller may have started a worker while we took the lock.
        std::lock_guard<std::mutex> guard(m_stateLock);
        if (m_bRunning.load() || m_pThread != nullptr) {
            m_runningLock.Unlock();
            return false;
        }
    }
    // A worker that ended earlier is joined before a new one starts.
    JoinWorker();

    // Set before the worker exists, so that an EndServer straight after this
    // call cannot be overwritten by the starting worker.
    m_bRunning.store(true);
    VThread* thread = VThread::StartThread(&ServerThreadProxy, this, m_name.Buffer());
    if (thread == nullptr) {
        m_bRunning.store(false);
        m_runningLock.Unlock();
        return false;
    }
    thread->SetPriority(m_threadPriority);
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_pThread = thread;
    }
    // Must be given up before the wait below, because the new worker needs this lock and tries for
    // it for at most 500 ms.
    m_runningLock.Unlock();

    // Gives the worker up to 10 x 10 ms = 100 ms to take the running lock, so that an EndServer
    // straight afterwards normally finds it held. A worker that has already ended clears
    // m_bRunning, which stops the wait early.
    for (int i = 0; i < 10 && !m_bWorkerHoldsRunningLock.load() && m_bRunning.load(); ++i)
        VThread::Sleep(10);
    return true;
}

// Stops the worker once its current job returns. Jobs still waiting are not dropped and stay for
// the next worker. The argument has no effect.
bool VJobServer::EndServer(bool /*wait*/)
{
    if (m_runningLock.TryLock(100)) {
        // No worker holds the lock: none runs, or one is only starting or ending.
        m_runningLock.Unlock();
        // Cleared before the join: a worker that is still starting then finds the flag false,
        // skips its loop and ends. With the flag left true, the join would wait on a running loop.
        m_bRunning.store(false);
        JoinWorker();
        return true;
    }

    {
        VObjectRef<VJob> active = ActiveJob();
        if (active.Get() != nullptr)
            active->AbortJob();
    }
    for (int i = 0; i < 10; ++i) {
        // An idle worker rereads this flag after about 40 ms at the latest (20 ms on the gate, 20
        // ms on the semaphore), so the first try normally succeeds. A busy one must first come
        // back from DoJob, for which the ten tries allow about one second.
        m_bRunning.store(false);
        if (m_runningLock.TryLock(100)) {
            m_runningLock.Unlock();
            JoinWorker();
            return true;
        }
    }
    VLog::Trace("ERROR: %s - %s aborting - thread stuck?\n", "VJobServer::EndServer", m_name.Buffer());
    std::fprintf(stderr, "%s - %s aborting - thread stuck?\n", "VJobServer::EndServer", m_name.Buffer());
    return true;
}

// Empties the ring and the waiting array, then asks the active job to abort, but leaves the worker
// running. Signals left over from dropped jobs merely wake the worker, which finds no job and goes
// round again.
bool VJobServer::KillAllJobs()
{
    m_incomingJobs.RemoveAllObjects();

    // Released outside the lock: a job's destructor may do anything.
    std::vector<VJob*> dropped;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        const int n = m_waitingJobs.Count();
        dropped.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            VJob* job = static_cast<VJob*>(m_waitingJobs.ObjectAtIndex(i));
            // This extra reference keeps RemoveAllObjects below from being the last release while
            // the lock is held.
            if (job != nullptr)
                job->Retain();
            dropped.push_back(job);
        }
        m_waitingJobs.RemoveAllObjects();
    }
    for (VJob* job : dropped)
        if (job != nullptr)
            job->Release();

    VObjectRef<VJob> active = ActiveJob();
    if (active.Get() != nullptr)
        active->AbortJob();
    return true;
}

VObjectRef<VJob> VJobServer::ActiveJob() const
{
    // The VObjectRef is built while the lock is held, because the worker clears m_pActiveJob under
    // the same lock and releases the job right after.
    std::lock_guard<std::mutex> guard(m_stateLock);
    return VObjectRef<VJob>(m_pActiveJob);
}

int VJobServer::WaitingJobsCount() const
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_waitingJobs.Count();
}

void VJobServer::ServerPreDoActiveJob() {}

void VJobServer::ServerPostDoActiveJob() {}

bool VJobServer::CompareJobs(VJob* a, VJob* b)
{
    // Strictly greater, so equal priorities compare false and a new job is queued behind the
    // earlier ones.
    return a != nullptr && b != nullptr && a->GetPriority() > b->GetPriority();
}

// Takes pointers to array slots, as a qsort comparison does. Higher priority sorts first and null
// last: priorities 5 and 2 give -1, so the 5 goes in front.
int VJobServer::CompareWaitingJobs(const void* a, const void* b)
{
    const VJob* jobA = *static_cast<VJob* const*>(a);
    const VJob* jobB = *static_cast<VJob* const*>(b);
    if (jobA == jobB)
        return 0;
    if (jobA == nullptr)
        return 1;
    if (jobB == nullptr)
        return -1;
    if (jobA->GetPriority() > jobB->GetPriority())
        return -1;
    if (jobA->GetPriority() < jobB->GetPriority())
        return 1;
    return 0;
}

// The worker already inserts in order, so this matters once priorities change while jobs wait.
// Priorities 1, 5, 1 become 5, 1, 1, with the two 1s in their former order.
void VJobServer::SortJobArray()
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    const int n = m_waitingJobs.Count();
    if (n < 2)
        return;
    // Stable, so that jobs of equal priority keep the order they came in.
    VObject** jobs = m_waitingJobs.GetObjectsMutable();
    std::stable_sort(jobs, jobs + n, [](VObject* a, VObject* b) {
        VJob* const jobA = static_cast<VJob*>(a);
        VJob* const jobB = static_cast<VJob*>(b);
        return CompareWaitingJobs(&jobA, &jobB) < 0;
    });
}

void VJobServer::GetDescription(VString& out) const
{
    // WaitingJobsCount and ActiveJob each take m_stateLock, which is not recursive, so this method
    // must not be called with it held. The count leaves out jobs still in the ring.
    VObject::GetDescription(out);
    out << (m_bRunning.load() ? "  [ACTIVE]" : "  Inactive");
    out << "  Queued: " << WaitingJobsCount() << "\n";
    VObjectRef<VJob> active = ActiveJob();
    if (active.Get() == nullptr) {
        out << "\nNo active Job.\n";
    } else {
        out << "\nActive:\n";
        VString text;
        active->GetDescription(text);
        out << text;
    }
}

void* VJobServer::ServerThreadProxy(void* server)
{
    if (server != nullptr)
        static_cast<VJobServer*>(server)->ServerThread();
    return nullptr;
}

// Both pointers are taken and cleared under the lock, so of two callers only one joins and
// releases a given thread. The join itself is done without the lock, because an ending worker
// needs m_stateLock to hand over its thread.
void VJobServer::JoinWorker()
{
    VThread* threads[2] = {nullptr, nullptr};
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        threads[0] = m_pEndedThread;
        threads[1] = m_pThread;
        m_pEndedThread = nullptr;
        m_pThread = nullptr;
    }
    for (VThread* thread : threads) {
        if (thread == nullptr)
            continue;
        // Join refuses the calling thread itself; its release then lets the
        // thread free itself when it ends.
        thread->Join();
        thread->Release();
    }
}

void VJobServer::ServerThread()
{
    // Only reported in the exception messages, to show how far the worker had got.
    int stage = -3;
    bool holdsRunningLock = false;
    // The worker's own reference keeps the server alive until the matching Release at the end of
    // this method.
    Retain();
    stage = -1;
    try {
        VStopWatch* clock = new VStopWatch(true);
        {
            std::lock_guard<std::mutex> guard(m_stateLock);
            if (m_pClock != nullptr)
                m_pClock->Release();
            m_pClock = clock;
        }
        stage = 1;

        // StartServer may still hold the lock while it stores the thread pointer, hence the wait.
        if (!m_runningLock.TryLock(500)) {
            VLog::Trace("[%s] (server thread) ERROR: did not obtain server running lock! Aborting.\n",
                        m_name.Buffer());
        } else {
            holdsRunningLock = true;
            m_bWorkerHoldsRunningLock.store(true);
            VStopWatch localWatch(true);
            stage = 2;
            while (m_bRunning.load()) {
                stage = 3;
                // While someone else holds m_gateLock, the worker takes no new job. The short wait
                // keeps it coming back to m_bRunning.
                if (!m_gateLock.TryLock(20)) {
                    stage = 4;
                    continue;
                }
                m_gateLock.Unlock();
                if (!m_pJobSemaphore->WaitForSemaphore(20))
                    continue;

                localWatch.StartTimer();
                stage = 6;
                VJob* job = nullptr;
                {
                    std::lock_guard<std::mutex> guard(m_stateLock);
                    VJob* incoming = nullptr;
                    // One signal drains the whole ring, but each pass runs only one job. With
                    // three jobs added, the first wake moves all three and runs one; the two
                    // remaining signals then find the ring empty and run the others from the
                    // waiting array.
                    while (m_incomingJobs.UsedCount() != 0 && m_incomingJobs.Pop(&incoming)) {
                        // In front of the first job of lower priority, behind
                        // all of equal or higher priority.
                        const int n = m_waitingJobs.Count();
                        // With waiting priorities 9, 5, 5, 2 and an incoming 5, the loop stops at
                        // the 2 and inserts at index 3. If nothing is lower, the job goes to the
                        // end.
                        int at = n;
                        for (int i = 0; i < n; ++i) {
                            VJob* waiting = static_cast<VJob*>(m_waitingJobs.ObjectAtIndex(i));
                            if (waiting != nullptr && CompareJobs(incoming, waiting)) {
                                at = i;
                                break;
                            }
                        }
                        m_waitingJobs.InsertObjectAtIndex(incoming, at);
                        incoming->Release();
                    }

                    stage = 7;
                    if (m_waitingJobs.Count() > 0 && m_waitingJobs.ObjectAtIndex(0) != nullptr) {
                        job = static_cast<VJob*>(m_waitingJobs.ObjectAtIndex(0));
                        // Retained before the array drops its reference; this one belongs to
                        // m_pActiveJob.
                        job->Retain();
                        if (m_pActiveJob != nullptr)
                            m_pActiveJob->Release();
                        m_pActiveJob = job;
                        m_waitingJobs.RemoveObjectAtIndex(0);
                    }
                }
                if (job == nullptr)
                    continue;

                stage = 8;
                job->StartedJob();
                if (IVJobDelegate* delegate = job->GetDelegate())
                    delegate->JobStarted(this, job);
                stage = 9;
                ServerPreDoActiveJob();
                job->m_dStartTime.store(clock->GetElapsedTime());
                // Runs without m_stateLock, so other threads can add, count or abort jobs
                // meanwhile.
                const bool succeeded = job->DoJob();
                job->m_dEndTime.store(clock->GetElapsedTime());
                ServerPostDoActiveJob();

                stage = 13;
                // Once the server has been told to stop, neither success nor failure is reported,
                // though FinishedJob still clears the job's flags.
                if (m_bRunning.load()) {
                    if (IVJobDelegate* delegate = job->GetDelegate()) {
                        if (succeeded)
                            delegate->JobSucceeded(this, job);
                        else
                            delegate->JobFailed(this, job);
                    }
                }
                stage = 16;
                job->FinishedJob();
                stage = 17;
                {
                    std::lock_guard<std::mutex> guard(m_stateLock);
                    // If m_pActiveJob is no longer this job, its reference is not this pass's to
                    // give back, so the local pointer is cleared. The release waits until the lock
                    // is free, as it may run the job's destructor.
                    if (m_pActiveJob == job)
                        m_pActiveJob = nullptr;
                    else
                        job = nullptr;
                }
                if (job != nullptr)
                    job->Release();
                stage = 18;
            }
            stage = 14;
        }

        {
            std::lock_guard<std::mutex> guard(m_stateLock);
            if (m_pClock != nullptr)
                m_pClock->Release();
            m_pClock = nullptr;
        }
    } catch (abi::__forced_unwind&) {
        // Thread cancellation and pthread_exit unwind the stack with this exception. It has to be
        // passed on, because the runtime aborts the process if a catch-all swallows it.
        throw;
    } catch (const VException& exception) {
        VLog::Trace("VException in server: %s (stage:%i)\n", m_name.Buffer(), stage);
        VLog::Trace(exception);
        std::fprintf(stderr, "VJobServer::ServerThread - A VException occured! (stage:%i)\n", stage);
        VString text;
        exception.GetDescription(text);
        std::fprintf(stderr, "%s\n", text.Buffer());
    } catch (...) {
        VLog::Trace("Exception in server: %s (stage:%d)\n", m_name.Buffer(), stage);
        std::fprintf(stderr, "VJobServer::ServerThread - An unrecognised exception occured! (stage:%i)\n", stage);
    }

    VThread* self = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        // Cleared here, so that a later AddJob or StartServer starts a new worker.
        m_bRunning.store(false);
        // Null when JoinWorker has already taken the thread and is waiting for it; then there is
        // nothing to park.
        self = m_pThread;
        m_pThread = nullptr;
        // Kept (not released) so that whoever stops the server can join it.
        if (self != nullptr)
            m_pEndedThread = self;
    }
    if (self != nullptr)
        self->UnregisterThread();
    VLog::Trace("[%s] thread ENDED\n", m_name.Buffer());
    if (holdsRunningLock) {
        // Cleared before the unlock, so that a StartServer that gets the lock next does not
        // mistake this worker's flag for the new one's.
        m_bWorkerHoldsRunningLock.store(false);
        m_runningLock.Unlock();
    }
    // This may be the last reference and destroy the server, so no member may be touched after it.
    Release();
    VThread::EndThread();
}
