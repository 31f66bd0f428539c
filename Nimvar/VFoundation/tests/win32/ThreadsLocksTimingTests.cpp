/*
 * Tests the threads, critical sections, locks, semaphores, stop watches and atomic operations on
 * Windows, and the timed poll on a fake clock. Threads are put in order by one-way events rather
 * than by sleeps; where a sleep occurs beside them, it only makes it likelier that the other side
 * is already waiting. Data shared with a started thread lives on the test's stack, so the thread
 * is joined before the test returns. Elapsed time is checked only against wide bounds.
 */
#include "VFoundation/VAtomicOp.h"
#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VLock.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VSemaphore.h"
#include "VFoundation/VStopWatch.h"
#include "VFoundation/VString.h"
#include "VFoundation/VThread.h"
#include "VFoundation/VTimedPoll.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ThreadsLocksTimingTests_ {

namespace {

// Only a guard against hangs: every wait ends on its event long before.
constexpr auto kHangLimit = std::chrono::seconds(60);

// A one-way signal between threads.
class Event
{
public:
    // The flag changes under the lock, so a waiter cannot miss it between its check and its sleep.
    // It is never cleared: a Set that comes before the Wait still counts, and later waits return
    // at once.
    void Set()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_set = true;
        }
        m_changed.notify_all();
    }
    // Answers false only when the limit passes without a Set. The condition is checked again at
    // each wake-up, so a spurious one does not end the wait.
    bool Wait()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, kHangLimit, [this] { return m_set; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_set = false;
};

// ---- the poll behind a timed critical-section try, on a fake clock

struct PollCase
{
    int ms;
    int succeedingAttempt; // 0-based; -1 never
    // Readings of the fake clock at each attempt, followed by the length of each sleep, in order.
    std::vector<int> attemptsAt;
    std::vector<int> sleeps;
    bool entered;
};

TEST(ThreadsTimedPoll, AttemptsAndSleepsFollowTheTimeOut)
{
    // The time-out is cut into sleeps of at most 5 ms with an attempt before each. For 12 the
    // attempts come at 0, 5 and 10 and the last sleep is the remaining 2; for 10 they come at 0
    // and 5. No attempt follows the last sleep. Zero and negative values give one attempt and no
    // sleep.
    const PollCase cases[] = {
        {0, -1, {0}, {}, false},
        {-7, -1, {0}, {}, false},
        {3, -1, {0}, {3}, false},
        {5, -1, {0}, {5}, false},
        {12, -1, {0, 5, 10}, {5, 5, 2}, false},
        {10, -1, {0, 5}, {5, 5}, false},
        {12, 0, {0}, {}, true},
        {12, 2, {0, 5, 10}, {5, 5}, true},
    };
    for (const PollCase& c : cases) {
        int clock = 0;
        std::vector<int> attemptsAt;
        std::vector<int> sleeps;
        const bool entered = VTimedPoll(
            c.ms,
            [&] {
                attemptsAt.push_back(clock);
                // The attempt just recorded has index size - 1, which is never negative, so -1
                // matches none.
                return static_cast<int>(attemptsAt.size()) - 1 == c.succeedingAttempt;
            },
            [&](int ms) {
                sleeps.push_back(ms);
                // Only sleeping moves the clock, so the readings are exact and the test takes no
                // real time.
                clock += ms;
            });
        EXPECT_EQ(c.entered, entered) << "timeout " << c.ms;
        EXPECT_EQ(c.attemptsAt, attemptsAt) << "timeout " << c.ms;
        EXPECT_EQ(c.sleeps, sleeps) << "timeout " << c.ms;
    }
}

// ---- critical sections

// Holds a section on a thread of its own until released.
class SectionHolder
{
public:
    // Returns only once the section is held, so a try made after the construction is sure to meet
    // a held section. The section must outlive this object.
    explicit SectionHolder(VCriticalSection& section)
        : m_thread([this, &section] {
              section.EnterCriticalSection();
              m_held.Set();
              m_release.Wait();
              section.LeaveCriticalSection();
          })
    {
        m_held.Wait();
    }
    ~SectionHolder()
    {
        // The release has to come before the join, or the join would last until the thread's wait
        // gives up.
        m_release.Set();
        m_thread.join();
    }

private:
    Event m_held;
    Event m_release;
    // Declared last because the thread starts at once and uses both events, which must already be
    // constructed.
    std::thread m_thread;
};

TEST(ThreadsCriticalSectionWin32, TryFailsOnASectionHeldElsewhereAndNestsOnItsHolder)
{
    struct Case
    {
        bool heldByCaller;
        int ms;
        bool entered;
    };
    // A negative time-out on a section held elsewhere answers false, so here it does not mean an
    // unlimited wait as it does for VLock. On the thread that already holds the section every
    // time-out succeeds.
    const Case cases[] = {{false, 0, false}, {false, 3, false}, {false, 12, false}, {false, -1, false},
                          {true, 0, true},   {true, 3, true},   {true, -1, true}};
    for (const Case& c : cases) {
        VCriticalSection section;
        if (c.heldByCaller) {
            section.EnterCriticalSection();
            EXPECT_EQ(c.entered, section.TryCriticalSection(c.ms)) << "own, timeout " << c.ms;
            // Two leaves for two entries: the plain one and the nested try.
            section.LeaveCriticalSection();
            section.LeaveCriticalSection();
        } else {
            // The holder goes at the end of this block, which frees the section before the check
            // below.
            SectionHolder holder(section);
            EXPECT_EQ(c.entered, section.TryCriticalSection(c.ms)) << "elsewhere, timeout " << c.ms;
        }
        // Every entry was left: another thread enters at once.
        bool enteredAfter = false;
        // The check needs another thread, because this one could enter a section it still held by
        // mistake.
        std::thread other([&] {
            enteredAfter = section.TryCriticalSection(0);
            if (enteredAfter)
                section.LeaveCriticalSection();
        });
        other.join();
        EXPECT_TRUE(enteredAfter) << "timeout " << c.ms;
    }
}

TEST(ThreadsCriticalSectionWin32, TimedTryEntersOnceTheHolderLeaves)
{
    VCriticalSection section;
    Event held;
    Event trying;
    std::thread holder([&] {
        section.EnterCriticalSection();
        held.Set();
        trying.Wait();
        section.LeaveCriticalSection();
    });
    // Without this wait the try could come before the holder has entered, and nothing would be
    // polled.
    held.Wait();
    trying.Set();
    // Polled until the holder leaves; the limit only guards against a hang.
    EXPECT_TRUE(section.TryCriticalSection(60000));
    section.LeaveCriticalSection();
    holder.join();
}

// ---- locks

TEST(ThreadsLockWin32, HeldLockRefusesAnImmediateTry)
{
    VLock lock;
    ASSERT_TRUE(lock.TryLock(0));
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_FALSE(lock.TryLock(0)) << "not recursive";
    // After a refused try IsLocked answers false although the lock is still taken, as the other
    // thread's refusal shows. It must not be read as a sign that the lock is free.
    EXPECT_FALSE(lock.IsLocked());
    // Starts as true so that the check fails if the thread never stores its result.
    bool takenElsewhere = true;
    std::thread other([&] { takenElsewhere = lock.TryLock(0); });
    other.join();
    EXPECT_FALSE(takenElsewhere);
    lock.Unlock();
}

TEST(ThreadsLockWin32, UnlimitedTryWaitsForAnotherThreadsUnlock)
{
    VLock lock;
    ASSERT_TRUE(lock.TryLock(0));
    std::atomic<bool> unlocked{false};
    Event waiting;
    std::thread opener([&] {
        waiting.Wait();
        VThread::Sleep(20);
        // Stored before the unlock, so whoever gets the lock afterwards must see it. The unlock
        // comes from a thread that did not take the lock, which is allowed here.
        unlocked = true;
        lock.Unlock();
    });
    waiting.Set();
    EXPECT_TRUE(lock.TryLock(-1));
    EXPECT_TRUE(unlocked.load()) << "taken only after the other thread's unlock";
    EXPECT_TRUE(lock.IsLocked());
    // Joined first, so that the opener has finished its Unlock before this thread makes its own.
    opener.join();
    lock.Unlock();
}

TEST(ThreadsLockWin32, SecondUnlockLeavesTheLockAvailableOnce)
{
    VLock* lock = VLock::New();
    ASSERT_TRUE(lock->TryLock(0));
    lock->Unlock();
    // The extra unlock is not saved up: of the two tries that follow, only the first succeeds.
    lock->Unlock();
    EXPECT_FALSE(lock->IsLocked());
    EXPECT_TRUE(lock->TryLock(0));
    EXPECT_FALSE(lock->TryLock(0));
    lock->Unlock();
    lock->Release();
}

// ---- semaphores

TEST(ThreadsSemaphoreWin32, ReleasesStopAtTheMaximumAndReportThePreviousCount)
{
    struct Step
    {
        bool release; // else a wait of 1 ms
        int n;
        bool succeeds;
        int previous; // for releases
        int count;
    };
    // A release that would pass the maximum adds nothing, not even the part that would fit, and a
    // release of 0 fails as well. A failed release reports 0 as the previous count even when the
    // count is 1, as in the third step.
    const Step steps[] = {
        {true, 2, false, 0, 0}, // past the maximum of 1: nothing changes
        {true, 1, true, 0, 1},  {true, 1, false, 0, 1}, {false, 0, true, 0, 0},
        {false, 0, false, 0, 0}, {true, 0, false, 0, 0}, {true, 1, true, 0, 1},
    };
    VSemaphore semaphore(1, "limited");
    ASSERT_TRUE(semaphore.IsValid());
    EXPECT_STREQ("limited", semaphore.Name()->Buffer());
    EXPECT_EQ(0, semaphore.Count());
    int index = 0;
    for (const Step& step : steps) {
        if (step.release) {
            // An unlikely value, to show that a failed release writes the previous count too.
            int previous = -12345;
            EXPECT_EQ(step.succeeds, semaphore.ReleaseSemaphore(step.n, &previous)) << "step " << index;
            EXPECT_EQ(step.previous, previous) << "step " << index;
        } else {
            EXPECT_EQ(step.succeeds, semaphore.WaitForSemaphore(1)) << "step " << index;
        }
        EXPECT_EQ(step.count, semaphore.Count()) << "step " << index;
        ++index;
    }

    // The steps ended with a count of 1, which is dropped, and the maximum rises from 1 to 4.
    semaphore.Init(4, "limited");
    EXPECT_EQ(0, semaphore.Count()) << "Init starts afresh";
    int previous = -1;
    EXPECT_TRUE(semaphore.ReleaseSemaphore(3, &previous));
    EXPECT_EQ(0, previous);
    EXPECT_TRUE(semaphore.ReleaseSemaphore(1, &previous));
    // The count before the call: 3 from the release above, which this one raises to 4.
    EXPECT_EQ(3, previous);
    EXPECT_EQ(4, semaphore.Count());
}

TEST(ThreadsSemaphoreWin32, WithoutASemaphoreReleasesFailWithPreviousCountZero)
{
    VSemaphore* semaphore = VSemaphore::New();
    // Starts off zero, so the 0 expected below must have been written by the failed release.
    int previous = -1;
    EXPECT_FALSE(semaphore->ReleaseSemaphore(1, &previous));
    EXPECT_EQ(0, previous);
    EXPECT_FALSE(semaphore->WaitForSemaphore(1));
    EXPECT_EQ(0, semaphore->Count());
    semaphore->Release();
}

TEST(ThreadsSemaphoreWin32, WaitOfZeroWaitsUntilAnotherThreadReleases)
{
    VSemaphore semaphore(1, "unlimited");
    std::atomic<bool> released{false};
    Event waiting;
    std::thread signaller([&] {
        waiting.Wait();
        VThread::Sleep(20);
        released = true;
        semaphore.ReleaseSemaphore(1);
    });
    waiting.Set();
    // Zero means no limit here, while for VLock and VCriticalSection it means a single immediate
    // try.
    EXPECT_TRUE(semaphore.WaitForSemaphore(0));
    EXPECT_TRUE(released.load());
    signaller.join();
    EXPECT_EQ(0, semaphore.Count());
}

TEST(ThreadsSemaphoreWin32, SameNameDoesNotShareSignals)
{
    VSemaphore first(5, "same");
    VSemaphore second(5, "same");
    // Each semaphore counts for itself: the signal given to the first is not seen by the second
    // and is still there for the first to take.
    ASSERT_TRUE(first.ReleaseSemaphore(1));
    EXPECT_FALSE(second.WaitForSemaphore(1));
    EXPECT_TRUE(first.WaitForSemaphore(1));
}

// ---- threads

struct ListedRun
{
    Event handedOver;
    Event unregistered;
    Event finish;
    // The started thread cannot know its own object until StartThread has returned it, so the test
    // stores it here and then sets handedOver.
    std::atomic<VThread*> self{nullptr};
};

void* UnregisteringThread(void* arg)
{
    ListedRun* run = static_cast<ListedRun*>(arg);
    run->handedOver.Wait();
    run->self.load()->UnregisterThread();
    run->unregistered.Set();
    // Keeps the thread running while the test looks at the list, so its removal comes from
    // unregistering and not from the thread's end.
    run->finish.Wait();
    return nullptr;
}

TEST(ThreadsThreadWin32, StartedThreadIsListedUntilItUnregisters)
{
    VThread::TheClass();
    ASSERT_NE(nullptr, VThread::ms_threads);
    // Counted relative to this value, since other threads may be listed already.
    const int before = VThread::ms_threads->Count();
    ListedRun run;
    VThread* thread = VThread::StartThread(&UnregisteringThread, &run, "listed");
    ASSERT_NE(nullptr, thread);
    EXPECT_TRUE(VThread::ms_threads->ContainsObject(thread));
    EXPECT_EQ(before + 1, VThread::ms_threads->Count());
    EXPECT_EQ(2u, thread->RetainCount()) << "the caller's and the list's";
    ASSERT_NE(nullptr, thread->Name());
    EXPECT_STREQ("listed", thread->Name()->Buffer());
    EXPECT_EQ(VThread::eNormal, thread->GetPriority());

    run.self = thread;
    run.handedOver.Set();
    ASSERT_TRUE(run.unregistered.Wait());
    EXPECT_FALSE(VThread::ms_threads->ContainsObject(thread));
    EXPECT_EQ(before, VThread::ms_threads->Count());
    // Unregistering gave up the list's reference; the caller's is left and is released at the end.
    EXPECT_EQ(1u, thread->RetainCount());

    run.finish.Set();
    EXPECT_TRUE(thread->Join());
    EXPECT_FALSE(thread->Join()) << "a thread is joined once";
    thread->Release();
}

struct WaitingRun
{
    std::atomic<DWORD> id{0};
    Event started;
    Event finish;
};

void* WaitingThread(void* arg)
{
    WaitingRun* run = static_cast<WaitingRun*>(arg);
    // Stored before the event is set, so the test reads a real identifier after its wait.
    run->id = GetCurrentThreadId();
    run->started.Set();
    run->finish.Wait();
    return nullptr;
}

TEST(ThreadsThreadWin32, PriorityChangesReachThePlatformOnlyForNewKnownValues)
{
    WaitingRun run;
    VThread* thread = VThread::StartThread(&WaitingThread, &run, "priority");
    ASSERT_NE(nullptr, thread);
    ASSERT_TRUE(run.started.Wait());
    // A second handle to the same thread, through which the test reads and sets the priority
    // without going through VThread.
    const HANDLE platform = OpenThread(THREAD_QUERY_INFORMATION | THREAD_SET_INFORMATION, FALSE, run.id.load());
    ASSERT_NE(nullptr, platform);

    // Before each step the thread's platform priority is set to lowest: a
    // step that makes no platform call leaves it there.
    struct Step
    {
        int priority;
        int platformPriority;
    };
    // The platform is called only when the value is known and differs from the stored one. The
    // second eHigh therefore changes nothing, nor do 5 and -1. Both unknown values are still
    // stored and answered with true, so the eNormal after eLow counts as new.
    const Step steps[] = {
        {VThread::eNormal, THREAD_PRIORITY_LOWEST}, // the stored value
        {5, THREAD_PRIORITY_LOWEST},
        {VThread::eHigh, THREAD_PRIORITY_ABOVE_NORMAL},
        {VThread::eHigh, THREAD_PRIORITY_LOWEST},
        {VThread::eLow, THREAD_PRIORITY_BELOW_NORMAL},
        {VThread::eNormal, THREAD_PRIORITY_NORMAL},
        {-1, THREAD_PRIORITY_LOWEST},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(SetThreadPriority(platform, THREAD_PRIORITY_LOWEST));
        EXPECT_TRUE(thread->SetPriority(static_cast<VThread::ePriority>(step.priority)));
        EXPECT_EQ(step.priority, static_cast<int>(thread->GetPriority()));
        EXPECT_EQ(step.platformPriority, GetThreadPriority(platform)) << "priority " << step.priority;
    }
    CloseHandle(platform);

    run.finish.Set();
    EXPECT_TRUE(thread->Join());
    thread->Release();
}

// Ends through EndThread and has no return statement, so that call must not come back.
void* IdentifyingThread(void* arg)
{
    *static_cast<std::atomic<void*>*>(arg) = VThread::GetCurrentThreadID();
    VThread::EndThread();
}

TEST(ThreadsThreadWin32, IdentityIsThePlatformThreadIdentifier)
{
    EXPECT_EQ(reinterpret_cast<void*>(static_cast<uintptr_t>(GetCurrentThreadId())), VThread::GetCurrentThreadID());
    std::atomic<void*> identity{nullptr};
    VThread* thread = VThread::StartThread(&IdentifyingThread, &identity, nullptr);
    ASSERT_NE(nullptr, thread);
    EXPECT_TRUE(thread->Join()) << "a thread that ends itself is joined too";
    EXPECT_NE(nullptr, identity.load());
    EXPECT_NE(VThread::GetCurrentThreadID(), identity.load());
    // Never unregistered: it stays listed, holding its reference.
    EXPECT_TRUE(VThread::ms_threads->ContainsObject(thread));
    // Works from another thread and after the join as well, and drops the list's reference.
    thread->UnregisterThread();
    EXPECT_EQ(1u, thread->RetainCount());
    thread->Release();
}

// ---- stop watches

TEST(ThreadsStopWatchWin32, StoppedWatchGrowsAndRestartCountsFromTheNewStart)
{
    VStopWatch watch(false);
    EXPECT_FALSE(watch.IsRunning());
    VThread::Sleep(5);
    EXPECT_EQ(0.0, watch.GetElapsedTime()) << "never started";

    watch.StartTimer();
    EXPECT_TRUE(watch.IsRunning());
    watch.StopTimer();
    EXPECT_FALSE(watch.IsRunning());
    const double stopped = watch.GetElapsedTime();
    VThread::Sleep(30);
    // Stopping does not freeze the elapsed time. It is still measured from the start, so it has
    // grown by the sleep of about 30 ms.
    const double later = watch.GetElapsedTime();
    EXPECT_GT(later, stopped);
    // In seconds, not ticks: a generous band around the sleep.
    EXPECT_GT(later, 0.015);
    EXPECT_LT(later, 60.0);

    watch.StartTimer();
    // The new start discards the earlier time, so the reading is smaller again.
    EXPECT_LT(watch.GetElapsedTime(), later);
    EXPECT_GE(watch.GetElapsedTime(), 0.0);
}

TEST(ThreadsStopWatchWin32, FactoryMakesARunningWatchAndSeedsAdvance)
{
    VStopWatch* watch = VStopWatch::New();
    EXPECT_TRUE(watch->IsRunning());
    EXPECT_GE(watch->GetElapsedTime(), 0.0);
    watch->Release();
    const uint64_t first = VStopWatch::GetSeedTime();
    VThread::Sleep(2);
    // Only a difference is expected after 2 ms, not an amount.
    EXPECT_NE(first, VStopWatch::GetSeedTime());
}

// ---- atomic operations

TEST(ThreadsAtomicWin32, CompareAndSwapStoresOnlyOverTheExpectedValue)
{
    // Only the addresses of these two matter; their values are not used.
    int a = 0;
    int b = 0;
    struct Case
    {
        void* initial;
        bool swapped;
        void* after;
    };
    // Always new value &a, expected value &b.
    const Case cases[] = {{&b, true, &a}, {&a, false, &a}, {nullptr, false, nullptr}};
    // Only the first case holds the expected &b and receives &a. The other two keep what they had,
    // the null one included.
    for (const Case& c : cases) {
        void* volatile target = c.initial;
        EXPECT_EQ(c.swapped, VAtomicOp::AtomicCompareAndSwapPtr(&target, &a, &b));
        EXPECT_EQ(c.after, target);
    }
    volatile int value = 41;
    // Both operations answer the value after the change: 41 becomes 42, then 41 again.
    EXPECT_EQ(42, VAtomicOp::AtomicIncrement32(&value));
    EXPECT_EQ(41, VAtomicOp::AtomicDecrement32(&value));
}

} // namespace

} // namespace ThreadsLocksTimingTests_
