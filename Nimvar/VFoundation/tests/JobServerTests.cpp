/*
 * Tests a job server whose worker thread moves added jobs from an incoming ring to a waiting list
 * and runs them one at a time by priority. A Recorder gathers the server's reports and the jobs'
 * own notes under one lock, and tests wait on its counts instead of sleeping. Holding the server's
 * gate lock keeps the worker from collecting, and a held TaggedJob keeps it busy, so a test can
 * look at a known state in between. Tests that start a worker end the server before they release
 * it, and the fixture then checks that no thread object is left.
 */
#include "VFoundation/VException.h"
#include "VFoundation/VJob.h"
#include "VFoundation/VJobServer.h"
#include "VFoundation/VPtrArray.h"
#include "VFoundation/VStopWatch.h"
#include "VFoundation/VString.h"
#include "VFoundation/VThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace JobServerTests_ {

namespace {

// Upper bound on any wait the code promises to end; only a hang exceeds it.
constexpr auto kHangLimit = std::chrono::seconds(10);

// Collects what the server reports and what the jobs do, from any thread.
class Recorder : public IVJobDelegate
{
public:
    // The four callbacks come from the server, on the adding thread or on the worker, and all go
    // through Note, so their order in the list is the order in which they took the lock.
    void JobAdded(VJobServer*, VJob* job) override { Note("added", job); }
    void JobStarted(VJobServer*, VJob* job) override { Note("started", job); }
    void JobSucceeded(VJobServer*, VJob* job) override { Note("succeeded", job); }
    void JobFailed(VJobServer*, VJob* job) override { Note("failed", job); }

    // Called by a job at the start of its work, so an entry means that the job has begun, not that
    // it has finished.
    void NoteWork(const std::string& tag)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_work.push_back(tag);
        m_changed.notify_all();
    }

    // Waits until the work list holds n entries; false on a hang.
    bool WaitForWork(size_t n)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        // The condition is checked before the first wait, so work noted earlier counts too, and
        // again after each wake-up. It asks for at least n because more entries may arrive before
        // this thread gets the lock.
        return m_changed.wait_for(guard, kHangLimit, [&] { return m_work.size() >= n; });
    }
    // Waits until n reports of that kind arrived; false on a hang.
    bool WaitForReports(const std::string& kind, size_t n)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        // Uses CountLocked because the wait already holds m_lock while it evaluates the condition;
        // Count would lock the same mutex a second time.
        return m_changed.wait_for(guard, kHangLimit, [&] { return CountLocked(kind) >= n; });
    }

    // Returns a copy, so the caller can examine it while the worker goes on adding entries.
    std::vector<std::string> Work()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_work;
    }
    size_t Count(const std::string& kind)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return CountLocked(kind);
    }
    // Keeps the order of arrival, which lets a test check that a job's start came before its
    // outcome.
    std::vector<std::string> ReportsFor(VJob* job)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> result;
        for (const auto& report : m_reports)
            if (report.second == job)
                result.push_back(report.first);
        return result;
    }

private:
    void Note(const char* kind, VJob* job)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_reports.emplace_back(kind, job);
        m_changed.notify_all();
    }
    // The caller must hold m_lock.
    size_t CountLocked(const std::string& kind) const
    {
        size_t n = 0;
        for (const auto& report : m_reports)
            if (report.first == kind)
                ++n;
        return n;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_work;
    // The job pointers are only compared, never followed, and hold no reference. A job may be gone
    // while its reports remain.
    std::vector<std::pair<std::string, VJob*>> m_reports;
};

// A job that notes its tag when it works, answers a fixed result, and can be
// told to hold its work until it may proceed.
class TaggedJob : public VJob
{
public:
    TaggedJob(Recorder* recorder, const std::string& tag, int priority, bool result = true)
        : m_recorder(recorder), m_tag(tag), m_result(result)
    {
        // The recorder is also the job's delegate, so it receives both the server's reports and
        // the job's own note. It must outlive any work on the job.
        Init(nullptr, recorder, priority);
    }

    bool DoJob() override
    {
        // Both flags are sampled before m_started is set, so they can be read as soon as
        // WaitUntilStarted has returned true.
        m_sawRunningFlag = IsRunning();
        m_sawQueuedFlag = IsQueued();
        m_recorder->NoteWork(m_tag);
        std::unique_lock<std::mutex> guard(m_lock);
        m_started = true;
        m_changed.notify_all();
        // Short waits, so that a stop condition set by Hold is polled.
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        // Goes on until Proceed clears the hold, the stop condition answers true or the limit
        // passes, so a test that fails early cannot block the worker for good. The condition is
        // called with m_lock held and must not call this job's Hold or Proceed. Each wait gives up
        // the lock, which lets Proceed in.
        while (m_hold && !(m_stop && m_stop()) && std::chrono::steady_clock::now() < deadline)
            m_changed.wait_for(guard, std::chrono::milliseconds(2));
        return m_result;
    }
    float JobProgress() override { return 0.0f; }
    // Lets held work proceed, unless it waits for a stop condition.
    bool AbortJob() override
    {
        m_aborted = true;
        // With a stop condition the abort is only noted. The work then ends when the condition
        // itself turns true, not because of this call.
        if (!m_stop)
            Proceed();
        return true;
    }

    // The work holds until Proceed, or until stop answers true when given.
    void Hold(std::function<bool()> stop = nullptr)
    {
        // Call this before the job is added. Once DoJob has passed its loop, a hold has no effect.
        std::lock_guard<std::mutex> guard(m_lock);
        m_hold = true;
        m_stop = stop;
    }
    void Proceed()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_hold = false;
        m_changed.notify_all();
    }
    bool WaitUntilStarted()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        // m_started is never reset, so this answers at once for a job that has begun or finished.
        return m_changed.wait_for(guard, kHangLimit, [&] { return m_started; });
    }

    // Written on other threads than the one that reads them, without the lock, and therefore
    // atomic.
    std::atomic<bool> m_aborted{false};
    std::atomic<bool> m_sawRunningFlag{false};
    std::atomic<bool> m_sawQueuedFlag{false};

private:
    Recorder* m_recorder;
    std::string m_tag;
    bool m_result;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_hold = false;
    bool m_started = false;
    std::function<bool()> m_stop;
};

class ThrowingJob : public VJob
{
public:
    // No recorder and no Init here, so nothing reaches a delegate. The test sees the effect only
    // through stderr and the worker's end.
    explicit ThrowingJob(bool libraryException) : m_libraryException(libraryException) {}
    bool DoJob() override
    {
        if (m_libraryException)
            throw VException(VException::kUnknown, this, "job failed loudly", 5);
        // A plain int matches no handler for the library's or the standard exceptions, so only a
        // catch-all can stop it.
        throw 42;
    }
    float JobProgress() override { return 0.0f; }
    bool AbortJob() override { return true; }

private:
    bool m_libraryException;
};

// Every worker a test starts must have been joined (and its thread object
// released) when the test ends.
class JobServerTest : public ::testing::Test
{
protected:
    // Compared as a difference, so thread objects that existed before the test do not disturb the
    // check.
    void SetUp() override { m_threadsBefore = VThread::TheClass()->LiveCount(); }
    void TearDown() override { EXPECT_EQ(m_threadsBefore, VThread::TheClass()->LiveCount()) << "a worker was left"; }

    // Adds jobs (made with the recorder) and releases the test's references.
    std::vector<TaggedJob*> MakeJobs(const std::vector<std::pair<std::string, int>>& tagsAndPriorities)
    {
        // The jobs are only created here, in the order given. The test adds them itself and holds
        // one reference to each until ReleaseAll.
        std::vector<TaggedJob*> jobs;
        for (const auto& entry : tagsAndPriorities)
            jobs.push_back(new TaggedJob(&m_recorder, entry.first, entry.second));
        return jobs;
    }
    static void ReleaseAll(std::vector<TaggedJob*>& jobs)
    {
        for (TaggedJob* job : jobs)
            job->Release();
        // The test's references are gone, so the pointers must not be used again.
        jobs.clear();
    }

    Recorder m_recorder;
    int m_threadsBefore = 0;
};

// Waits (bounded) until the server's worker has ended.
bool WaitUntilStopped(const VJobServer* server)
{
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    // Polls because a worker that ends by itself sends no signal a test could wait for. Calling
    // EndServer instead would hide whether it stopped on its own.
    while (server->IsRunning()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        VThread::Sleep(5);
    }
    return true;
}

// ---- order and capacity

TEST_F(JobServerTest, HigherPriorityRunsFirstAndEqualPrioritiesInArrivalOrder)
{
    VJobServer* server = new VJobServer("Priorities", 8);
    ASSERT_TRUE(server->GateLock().TryLock(0)); // the worker waits at the gate
    std::vector<TaggedJob*> jobs = MakeJobs({{"one", 1}, {"three-a", 3}, {"three-b", 3}, {"two", 2}});
    for (TaggedJob* job : jobs)
        EXPECT_TRUE(server->AddJob(job));
    EXPECT_TRUE(server->IsRunning());
    // All four must be in the ring before the gate opens. Otherwise the worker could start on
    // "one" before the higher priorities had arrived.
    EXPECT_EQ(4, server->IncomingJobsCount()) << "nothing collected while the gate is held";
    server->GateLock().Unlock();

    // Waits for the outcomes and not for the work notes, as the last job's note is made while it
    // is still at work.
    ASSERT_TRUE(m_recorder.WaitForReports("succeeded", 4));
    EXPECT_EQ((std::vector<std::string>{"three-a", "three-b", "two", "one"}), m_recorder.Work());
    EXPECT_EQ(4u, m_recorder.Count("added"));
    EXPECT_TRUE(server->EndServer(true));
    EXPECT_FALSE(server->IsRunning());
    ReleaseAll(jobs);
    server->Release();
}

// The gate stays locked during the adds. Were the worker free to empty the ring in between, the
// fourth job could find room.
TEST_F(JobServerTest, CapacityTwoTakesThreeUncollectedJobsAndRefusesAFourth)
{
    VJobServer* server = new VJobServer("Capacity", 2);
    ASSERT_TRUE(server->GateLock().TryLock(0));
    std::vector<TaggedJob*> jobs = MakeJobs({{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}});
    EXPECT_TRUE(server->AddJob(jobs[0]));
    EXPECT_TRUE(server->AddJob(jobs[1]));
    EXPECT_TRUE(server->AddJob(jobs[2]));
    EXPECT_FALSE(server->AddJob(jobs[3]));
    EXPECT_FALSE(jobs[3]->IsQueued());
    // One reference is the test's own, so the server must not have kept one, not even for a moment
    // after refusing.
    EXPECT_EQ(1u, jobs[3]->RetainCount()) << "a refused job is not kept";
    EXPECT_TRUE(m_recorder.ReportsFor(jobs[3]).empty()) << "no delegate call for a refused job";
    EXPECT_TRUE(jobs[0]->IsQueued());
    server->GateLock().Unlock();

    ASSERT_TRUE(m_recorder.WaitForReports("succeeded", 3));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), m_recorder.Work());
    server->EndServer(true);
    ReleaseAll(jobs);
    server->Release();
}

TEST_F(JobServerTest, NullJobIsRefusedAndStartsNothing)
{
    VJobServer* server = new VJobServer("Null", 4);
    EXPECT_FALSE(server->AddJob(nullptr));
    EXPECT_FALSE(server->IsRunning());
    // The refusal has to come before a worker is started, so no thread object may have appeared.
    EXPECT_EQ(m_threadsBefore, VThread::TheClass()->LiveCount());
    server->Release();
}

TEST_F(JobServerTest, ManyThreadsAddingRunEveryJobExactlyOnce)
{
    constexpr int kThreads = 4;
    constexpr int kJobsEach = 50;
    // The capacity is the full 200 jobs, so no add may be refused even if the worker has collected
    // nothing yet.
    VJobServer* server = new VJobServer("Crowd", kThreads * kJobsEach);
    std::vector<std::thread> adders;
    std::atomic<int> refused{0};
    for (int t = 0; t < kThreads; ++t)
        adders.emplace_back([&, t] {
            for (int i = 0; i < kJobsEach; ++i) {
                // Tags number the jobs without overlap: thread 2's job 7 is 2 x 50 + 7 = 107. The
                // priorities 0 to 2 mix the order in which they run.
                TaggedJob* job = new TaggedJob(&m_recorder, std::to_string(t * kJobsEach + i), i % 3);
                if (!server->AddJob(job))
                    ++refused;
                // The adder lets go at once, possibly before the job has run, so the server's own
                // reference has to keep it alive.
                job->Release();
            }
        });
    for (std::thread& adder : adders)
        adder.join();
    EXPECT_EQ(0, refused.load());
    ASSERT_TRUE(m_recorder.WaitForReports("succeeded", kThreads * kJobsEach));

    std::vector<std::string> work = m_recorder.Work();
    std::vector<int> seen(kThreads * kJobsEach, 0);
    // Counts by tag and not by job pointer, because the address of a released job may be used
    // again for a new one.
    for (const std::string& tag : work)
        ++seen[static_cast<size_t>(std::stoi(tag))];
    for (int n : seen)
        EXPECT_EQ(1, n);
    server->EndServer(true);
    server->Release();
}

TEST_F(JobServerTest, ServersOfOneNameOrNoNameEachServeTheirOwnJobs)
{
    // Their wake-up signals must not cross: each serves all of its jobs.
    VJobServer* first = new VJobServer("Twin", 32);
    VJobServer* second = new VJobServer("Twin", 32);
    VJobServer* unnamed = new VJobServer("", 32);
    std::vector<TaggedJob*> jobs;
    // Adds in turn to the three servers, 60 jobs in all, so a wake-up meant for one server often
    // falls close to an add on another.
    for (int i = 0; i < 20; ++i)
        for (VJobServer* server : {first, second, unnamed}) {
            TaggedJob* job = new TaggedJob(&m_recorder, "x", 0);
            EXPECT_TRUE(server->AddJob(job));
            jobs.push_back(job);
        }
    // An expectation and not an assertion, so that the three workers are ended below even when
    // some job never ran.
    EXPECT_TRUE(m_recorder.WaitForReports("succeeded", jobs.size()));
    for (VJobServer* server : {first, second, unnamed}) {
        server->EndServer(true);
        server->Release();
    }
    ReleaseAll(jobs);
}

// ---- reports, flags and times

TEST_F(JobServerTest, OutcomeReachesTheDelegateAfterTheStart)
{
    VJobServer* server = new VJobServer("Outcomes", 4);
    TaggedJob* good = new TaggedJob(&m_recorder, "good", 0, true);
    TaggedJob* bad = new TaggedJob(&m_recorder, "bad", 0, false);
    EXPECT_TRUE(server->AddJob(good));
    EXPECT_TRUE(server->AddJob(bad));
    // The two outcomes are different kinds of report and need a wait each; once both are in, both
    // jobs have been started and finished.
    ASSERT_TRUE(m_recorder.WaitForReports("failed", 1));
    ASSERT_TRUE(m_recorder.WaitForReports("succeeded", 1));

    for (TaggedJob* job : {good, bad}) {
        std::vector<std::string> reports = m_recorder.ReportsFor(job);
        ASSERT_EQ(3u, reports.size());
        // The add is reported by the adding thread and may land anywhere.
        EXPECT_EQ(1, std::count(reports.begin(), reports.end(), "added"));
        reports.erase(std::find(reports.begin(), reports.end(), "added"));
        // With the add taken out, two reports are left, and the start must come before the
        // outcome.
        EXPECT_EQ("started", reports[0]);
        EXPECT_EQ(job == good ? "succeeded" : "failed", reports[1]);
    }
    server->EndServer(true);
    good->Release();
    bad->Release();
    server->Release();
}

TEST_F(JobServerTest, JobIsQueuedAndRunningDuringItsWorkAndNeitherAfter)
{
    VJobServer* server = new VJobServer("Flags", 4);
    ASSERT_TRUE(server->StartServer());
    EXPECT_FALSE(server->StartServer()) << "one worker at a time";
    TaggedJob* job = new TaggedJob(&m_recorder, "flags", 0);
    // The hold keeps the job active while the test looks at the server. Without it the job could
    // be over before ActiveJob is asked.
    job->Hold();
    EXPECT_FALSE(job->IsQueued());
    EXPECT_TRUE(server->AddJob(job));
    ASSERT_TRUE(job->WaitUntilStarted());
    EXPECT_TRUE(job->m_sawRunningFlag.load());
    EXPECT_TRUE(job->m_sawQueuedFlag.load());
    EXPECT_EQ(job, server->ActiveJob().Get());

    VString description;
    server->GetDescription(description);
    // The running job is not counted under "Queued", although its own IsQueued flag is still set
    // during the work.
    EXPECT_STREQ("[VJobServer]  [ACTIVE]  Queued: 0\n\nActive:\nA Job", description.Buffer());

    job->Proceed();
    ASSERT_TRUE(m_recorder.WaitForReports("succeeded", 1));
    // The success report may arrive before the worker has put the job away. Ending the server
    // first makes the flags, times and reference count below final.
    server->EndServer(true);
    EXPECT_FALSE(job->IsRunning());
    EXPECT_FALSE(job->IsQueued());
    EXPECT_EQ(nullptr, server->ActiveJob().Get());
    EXPECT_GE(job->StartTime(), job->QueuedTime());
    EXPECT_GE(job->EndTime(), job->StartTime());
    EXPECT_GT(job->StartTime(), 0.0) << "times are read from the server's running clock";
    EXPECT_EQ(1u, job->RetainCount()) << "the server let go of the finished job";
    job->Release();
    server->Release();
}

TEST_F(JobServerTest, IdleDescriptionSaysInactiveWithNoJob)
{
    VJobServer* server = new VJobServer("Idle", 4);
    VString description;
    server->GetDescription(description);
    EXPECT_STREQ("[VJobServer]  Inactive  Queued: 0\n\nNo active Job.\n", description.Buffer());
    server->Release();

    // Never handed to a server, so this job can live on the stack.
    TaggedJob job(&m_recorder, "j", 0);
    VString jobText;
    job.GetDescription(jobText);
    EXPECT_STREQ("A Job", jobText.Buffer());
}

// ---- stopping

TEST_F(JobServerTest, EndingAServerThatNeverStartedReturnsAtOnce)
{
    VJobServer* server = new VJobServer("Never", 4);
    VStopWatch watch(true);
    // With no worker to join, the call must neither wait for one nor count as a failure.
    EXPECT_TRUE(server->EndServer(true));
    EXPECT_LT(watch.GetElapsedTime(), 1.0);
    EXPECT_FALSE(server->IsRunning());
    server->Release();
}

TEST_F(JobServerTest, StoppingDuringTheWorkAbortsItAndReportsNoOutcome)
{
    VJobServer* server = new VJobServer("Stopping", 4);
    TaggedJob* job = new TaggedJob(&m_recorder, "long", 0);
    // The work ends once the server no longer runs.
    job->Hold([server] { return !server->IsRunning(); });
    ASSERT_TRUE(server->AddJob(job));
    ASSERT_TRUE(job->WaitUntilStarted());

    // While the server stops, IsRunning turns false, the job's next poll sees that and the work
    // returns true. Even so no success may be reported. The server is released only after this
    // call, so the pointer captured by the stop condition stays valid.
    EXPECT_TRUE(server->EndServer(true));

    EXPECT_TRUE(job->m_aborted.load());
    EXPECT_EQ(0u, m_recorder.Count("succeeded"));
    EXPECT_EQ(0u, m_recorder.Count("failed"));
    EXPECT_FALSE(job->IsRunning());
    EXPECT_FALSE(server->IsRunning());
    job->Release();
    server->Release();
}

TEST_F(JobServerTest, StoppedServerStartsAgainOnTheNextJob)
{
    VJobServer* server = new VJobServer("Again", 4);
    std::vector<TaggedJob*> jobs = MakeJobs({{"first", 0}, {"second", 0}});
    ASSERT_TRUE(server->AddJob(jobs[0]));
    ASSERT_TRUE(m_recorder.WaitForReports("succeeded", 1));
    server->EndServer(true);
    EXPECT_FALSE(server->IsRunning());

    ASSERT_TRUE(server->AddJob(jobs[1]));
    EXPECT_TRUE(server->IsRunning());
    // The count is 2 because the recorder still holds the first job's report from before the stop.
    ASSERT_TRUE(m_recorder.WaitForReports("succeeded", 2));
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), m_recorder.Work());
    server->EndServer(true);
    ReleaseAll(jobs);
    server->Release();
}

TEST_F(JobServerTest, StartThenImmediateEndLeavesNoWorker)
{
    // The stop may reach a worker that has hardly begun, before it waits for jobs. Repeating the
    // round gives such timing several chances, and the request must not be lost in any of them.
    for (int i = 0; i < 5; ++i) {
        VJobServer* server = new VJobServer("Blink", 2);
        server->StartServer();
        EXPECT_TRUE(server->EndServer(true));
        EXPECT_FALSE(server->IsRunning());
        server->Release();
    }
}

TEST_F(JobServerTest, KillingDropsQueuedAndWaitingJobsAndAbortsTheActiveOne)
{
    VJobServer* server = new VJobServer("Kill", 8);
    ASSERT_TRUE(server->GateLock().TryLock(0));
    std::vector<TaggedJob*> jobs = MakeJobs({{"active", 5}, {"waiting-1", 1}, {"waiting-2", 1}});
    // Held without a stop condition, so the abort from KillAllJobs lets this job finish normally.
    jobs[0]->Hold();
    for (TaggedJob* job : jobs)
        ASSERT_TRUE(server->AddJob(job));
    server->GateLock().Unlock();
    ASSERT_TRUE(jobs[0]->WaitUntilStarted());
    // The active job has left the waiting list, so only the two others are counted.
    EXPECT_EQ(2, server->WaitingJobsCount());

    // Jobs still in the incoming ring go too.
    ASSERT_TRUE(server->GateLock().TryLock(-1));
    // Priority 9 is above all the others, yet the job stays in the ring: the worker is busy and
    // the gate is locked.
    TaggedJob* incoming = new TaggedJob(&m_recorder, "incoming", 9);
    ASSERT_TRUE(server->AddJob(incoming));

    // Must get through although this thread already holds the gate. It empties both the ring and
    // the waiting list and aborts the job at work.
    EXPECT_TRUE(server->KillAllJobs());
    EXPECT_TRUE(jobs[0]->m_aborted.load());
    EXPECT_EQ(0, server->WaitingJobsCount());
    EXPECT_EQ(0, server->IncomingJobsCount());
    EXPECT_EQ(1u, jobs[1]->RetainCount());
    EXPECT_EQ(1u, incoming->RetainCount());
    server->GateLock().Unlock();

    // Only a job added afterwards runs next.
    TaggedJob* later = new TaggedJob(&m_recorder, "later", 0);
    ASSERT_TRUE(server->AddJob(later));
    ASSERT_TRUE(m_recorder.WaitForWork(2));
    // Two successes: the aborted job, whose work still returned true, and the later one. The
    // dropped jobs must not appear in the work list.
    ASSERT_TRUE(m_recorder.WaitForReports("succeeded", 2));
    EXPECT_EQ((std::vector<std::string>{"active", "later"}), m_recorder.Work());
    server->EndServer(true);
    ReleaseAll(jobs);
    incoming->Release();
    later->Release();
    server->Release();
}

// ---- exceptions in the work

TEST_F(JobServerTest, ExceptionEndsTheWorkerWhichAFurtherJobRestarts)
{
    struct Case
    {
        bool libraryException;
        const char* expected;
    };
    const Case cases[] = {
        {true, "VJobServer::ServerThread - A VException occured! (stage:9)\n"},
        {false, "VJobServer::ServerThread - An unrecognised exception occured! (stage:9)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The flag is shared by the whole process, so its old value is put back at the end of each
        // round and later tests do not see the exceptions thrown here.
        const bool occurredBefore = VExceptionManager::ExceptionHasOccured();
        VJobServer* server = new VJobServer("Throwing", 4);
        ThrowingJob* thrower = new ThrowingJob(c.libraryException);
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(server->AddJob(thrower));
        // The wait comes before the captured text is fetched, so that the worker has written its
        // message by then.
        const bool stopped = WaitUntilStopped(server);
        std::fflush(stderr);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // Asserted only after the capture has ended; leaving the test earlier at this point would
        // keep stderr redirected.
        ASSERT_TRUE(stopped);
        EXPECT_NE(std::string::npos, errors.find(c.expected)) << errors;

        // A new recorder for each round. In a shared one the first round's success would satisfy
        // the wait of the second before its job had run.
        Recorder recorder;
        TaggedJob* after = new TaggedJob(&recorder, "after", 0);
        // The exception has ended the worker, so this add has to start a new one.
        ASSERT_TRUE(server->AddJob(after));
        ASSERT_TRUE(recorder.WaitForReports("succeeded", 1));
        server->EndServer(true);
        after->Release();
        thrower->Release();
        server->Release();
        VExceptionManager::SetExceptionHasOccured(occurredBefore);
    }
}

// ---- the list of servers, comparison and sorting

TEST_F(JobServerTest, EveryLiveServerIsListed)
{
    // Called first so that the class is set up and the array exists before it is looked at.
    VJobServer::TheClass();
    ASSERT_NE(nullptr, VJobServer::ms_jobServersArray);
    VJobServer* server = new VJobServer("Listed", 1);
    EXPECT_TRUE(VJobServer::ms_jobServersArray->IsPtrInArray(server));
    server->Release();
    // The server is gone by now; its pointer serves only as an address to look for.
    EXPECT_FALSE(VJobServer::ms_jobServersArray->IsPtrInArray(server));
    // Neither class can create an object through its class record, so both answer null.
    EXPECT_EQ(nullptr, VJobServer::TheClass()->NewInstance());
    EXPECT_EQ(nullptr, VJob::TheClass()->NewInstance());
    EXPECT_STREQ("VJobServer", VJobServerPool::TheClass()->Parent()->Name());
    EXPECT_STREQ("VJob", VJobPoolTicket::TheClass()->Parent()->Name());
    EXPECT_NE(nullptr, VClass::ClassForClassName("TRingBuffer_VJob")) << "the job ring's record";
}

TEST_F(JobServerTest, CompareJobsWantsTwoJobsAndAStrictlyHigherPriority)
{
    VJobServer* server = new VJobServer("Compare", 1);
    TaggedJob high(&m_recorder, "h", 2);
    TaggedJob low(&m_recorder, "l", 1);
    TaggedJob same(&m_recorder, "s", 2);
    EXPECT_TRUE(server->CompareJobs(&high, &low));
    EXPECT_FALSE(server->CompareJobs(&low, &high));
    // Equal priorities must answer false. A job then does not go ahead of an equal one that came
    // earlier, which keeps arrival order.
    EXPECT_FALSE(server->CompareJobs(&high, &same));
    EXPECT_FALSE(server->CompareJobs(nullptr, &low));
    EXPECT_FALSE(server->CompareJobs(&high, nullptr));
    server->Release();
}

// Appends every job in arrival order, so that sorting has work to do; and
// counts the hooks around each job.
class ArrivalOrderServer : public VJobServer
{
public:
    ArrivalOrderServer() : VJobServer("Arrival", 8) {}
    // Says for every pair that the first does not go ahead, so each collected job lands at the end
    // of the waiting list.
    bool CompareJobs(VJob*, VJob*) override { return false; }
    // The hooks run on the worker while the test reads the counts, hence the atomic counters.
    void ServerPreDoActiveJob() override { ++m_pre; }
    void ServerPostDoActiveJob() override { ++m_post; }
    std::atomic<int> m_pre{0};
    std::atomic<int> m_post{0};
};

TEST_F(JobServerTest, SortingPutsHigherPrioritiesFirstAndKeepsTiesInOrder)
{
    ArrivalOrderServer* server = new ArrivalOrderServer();
    ASSERT_TRUE(server->GateLock().TryLock(0));
    std::vector<TaggedJob*> jobs =
        MakeJobs({{"blocker", 0}, {"p1", 1}, {"p3-a", 3}, {"p2", 2}, {"p3-b", 3}, {"p0", 0}});
    // The blocker has the lowest priority but arrived first, so this server runs it first, and its
    // hold leaves the other five waiting unsorted.
    jobs[0]->Hold();
    for (TaggedJob* job : jobs)
        ASSERT_TRUE(server->AddJob(job));
    server->GateLock().Unlock();
    ASSERT_TRUE(jobs[0]->WaitUntilStarted());
    EXPECT_EQ(5, server->WaitingJobsCount());
    EXPECT_EQ(1, server->m_pre.load());

    // Turns p1, p3-a, p2, p3-b, p0 into p3-a, p3-b, p2, p1, p0. The order cannot come from
    // CompareJobs, which answers false here, so the sort has to look at the priorities itself.
    server->SortJobArray();
    jobs[0]->Proceed();
    ASSERT_TRUE(m_recorder.WaitForReports("succeeded", 6));
    EXPECT_EQ((std::vector<std::string>{"blocker", "p3-a", "p3-b", "p2", "p1", "p0"}), m_recorder.Work());
    EXPECT_EQ(6, server->m_pre.load());
    // Read before the server is ended, so the hook after the work must have run by the time the
    // last success is reported.
    EXPECT_EQ(6, server->m_post.load());
    server->EndServer(true);
    ReleaseAll(jobs);
    server->Release();
}

} // namespace

} // namespace JobServerTests_
