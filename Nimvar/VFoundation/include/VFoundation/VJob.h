#pragma once
// A unit of background work for a job server, and the interface through which
// a server reports what became of it.

#include "VFoundation/VObject.h"

#include <atomic>

class VJob;
class VJobServer;

class IVJobDelegate
{
public:
    virtual ~IVJobDelegate() {}
    // The server accepted the job.
    virtual void JobAdded(VJobServer* server, VJob* job) = 0;
    // Its work is about to begin (on the server's thread).
    virtual void JobStarted(VJobServer* server, VJob* job) = 0;
    // DoJob answered true.
    virtual void JobSucceeded(VJobServer* server, VJob* job) = 0;
    // DoJob answered false.
    virtual void JobFailed(VJobServer* server, VJob* job) = 0;
};

class VJob : public VObject
{
    V_DECLARE_CLASS(VJob)
public:
    // pClass null means "VJob". The description is retained; the delegate is not.
    explicit VJob(VObject* description = nullptr, IVJobDelegate* delegate = nullptr, VClass* pClass = nullptr);
    ~VJob() override;
    // Abstract: nothing to make by class name.
    static VJob* New() { return nullptr; }

    VJob(const VJob&) = delete;
    VJob& operator=(const VJob&) = delete;

    // The work; true for success.
    virtual bool DoJob() = 0;
    virtual float JobProgress() = 0;
    // Asks running work to stop.
    virtual bool AbortJob() = 0;
    virtual void StartedJob();
    virtual void FinishedJob();
    virtual VObject* GetDescriptionObject() const;
    // Clears the running and queued flags, then stores the three.
    virtual void Init(VObject* description, IVJobDelegate* delegate, int priority);
    virtual void SetDescription(VObject* description);
    virtual void SetDelegate(IVJobDelegate* delegate);

    // "A Job".
    void GetDescription(VString& out) const override;

    IVJobDelegate* GetDelegate() const { return m_pDelegate; }
    // Higher values run first.
    int GetPriority() const { return m_liPriority; }
    // True between StartedJob and FinishedJob.
    bool IsRunning() const { return m_bRunning.load(); }
    // True once a server accepted the job, until FinishedJob.
    bool IsQueued() const { return m_bQueued.load(); }
    // Seconds on the server's clock.
    double QueuedTime() const { return m_dQueuedTime.load(); }
    double StartTime() const { return m_dStartTime.load(); }
    double EndTime() const { return m_dEndTime.load(); }

private:
    friend class VJobServer;

    IVJobDelegate* m_pDelegate = nullptr;
    VObject* m_pDescription = nullptr;
    // Written by the adding thread and the server thread, read by either.
    std::atomic<double> m_dQueuedTime{0.0};
    std::atomic<double> m_dStartTime{0.0};
    std::atomic<double> m_dEndTime{0.0};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bQueued{false};
    int m_liPriority = 0;
};

// Class records only: nothing makes either.
class VJobPoolTicket : public VJob
{
    V_DECLARE_CLASS(VJobPoolTicket)
public:
    static VJobPoolTicket* New() { return nullptr; }
};
