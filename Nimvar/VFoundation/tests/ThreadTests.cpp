/*
 * GoogleTest cases that pin down how the threading classes block, count and hold references.
 * Contention comes from real threads: a holder or signaller runs beside the test, atomic flags or
 * semaphores tell when it has reached the needed state, and a stop watch times the waits. Objects
 * made by New() start with one reference and end with Release(); elsewhere plain stack objects do.
 * Each std::thread helper is joined before the locals it captured by reference go out of scope,
 * and that order must be kept when a test is changed.
 */
#include "VFoundation/VAtomicOp.h"
#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VLock.h"
#include "VFoundation/VMutex.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VSemaphore.h"
#include "VFoundation/VStopWatch.h"
#include "VFoundation/VThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace ThreadTests_ {

namespace {

// Generous bounds: waits the code promises are checked from below with a
// little slack for clock granularity, and from above only against hangs.
constexpr double kSlack = 0.002;
// In seconds, as GetElapsedTime reports them. Sleep and the timed waits take milliseconds, so a 40
// ms wait is compared with 0.040.
constexpr double kHangLimit = 10.0;

// Runs fn on a separate thread and waits for it.
template <class Fn>
void OnOtherThread(Fn fn)
{
    // The thread gets its own copy of fn, so callers capture by reference to bring results back.
    // Those writes are visible to the caller once join returns.
    std::thread other(fn);
    other.join();
}

// A critical section lets its holder enter again, so a try on the calling thread cannot show
// whether the section is free. Asking from a second thread can.
bool TryEnterFromOtherThread(VCriticalSection* section, int ms)
{
    bool entered = false;
    OnOtherThread([&] {
        entered = section->TryCriticalSection(ms);
        // Leaves on the same thread that entered, so a successful probe gives the section back and
        // does not disturb the checks that follow.
        if (entered)
            section->LeaveCriticalSection();
    });
    return entered;
}

// ---- critical sections

TEST(ThreadsCriticalSection, FreeSectionIsEnteredAtOnce)
{
    VCriticalSection* section = VCriticalSection::New();
    EXPECT_STREQ("VCriticalSection", section->ClassName());
    // A time of 0 asks for the section without waiting for it.
    EXPECT_TRUE(section->TryCriticalSection(0));
    section->LeaveCriticalSection();
    EXPECT_TRUE(TryEnterFromOtherThread(section, 0));
    section->Release();
}

TEST(ThreadsCriticalSection, RecursiveHolderMustLeaveAsOftenAsItEntered)
{
    VCriticalSection section;
    // The hold depth runs 1 here, 2 after the nested try, 1 after the first leave and 0 after the
    // second. The other thread gets in at 0, not at 1.
    section.EnterCriticalSection();
    EXPECT_TRUE(section.TryCriticalSection(0)) << "the holder enters again without waiting";
    EXPECT_FALSE(TryEnterFromOtherThread(&section, 0));
    section.LeaveCriticalSection();
    EXPECT_FALSE(TryEnterFromOtherThread(&section, 0)) << "still held once";
    section.LeaveCriticalSection();
    EXPECT_TRUE(TryEnterFromOtherThread(&section, 0));
}

TEST(ThreadsCriticalSection, TimedTryWaitsThenGivesUp)
{
    VCriticalSection section;
    section.EnterCriticalSection();
    // Started before the helper thread exists, so the time also covers creating and joining it.
    // That can lengthen the result but not shorten it, so the lower bound of 0.038 s still holds.
    VStopWatch watch;
    EXPECT_FALSE(TryEnterFromOtherThread(&section, 40));
    const double waited = watch.GetElapsedTime();
    EXPECT_GE(waited, 0.040 - kSlack);
    EXPECT_LT(waited, kHangLimit);
    section.LeaveCriticalSection();
}

TEST(ThreadsCriticalSection, TimedTrySucceedsWhenTheHolderLeavesInTime)
{
    VCriticalSection section;
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        section.EnterCriticalSection();
        holding = true;
        VThread::Sleep(30);
        section.LeaveCriticalSection();
    });
    // Without this wait the main thread could enter first, and the try below would succeed without
    // meeting any holder.
    while (!holding)
        std::this_thread::yield();
    // The limit of 10 s is far above the holder's 30 ms, so success comes from the holder leaving.
    // The order matters too: the section is left before the join.
    EXPECT_TRUE(section.TryCriticalSection(10000));
    section.LeaveCriticalSection();
    holder.join();
}

TEST(ThreadsCriticalSection, ForbiddenThreadIsRecordedAndCleared)
{
    void* self = VThread::GetCurrentThreadID();
    VCriticalSection::SetForbiddenObjectCreationThreadID(self);
    EXPECT_EQ(self, VCriticalSection::GetForbiddenObjectCreationThreadID());
    // The setting is static and outlives the test, so it is cleared again for whatever runs next
    // in this process.
    VCriticalSection::SetForbiddenObjectCreationThreadID(nullptr);
    EXPECT_EQ(nullptr, VCriticalSection::GetForbiddenObjectCreationThreadID());
}

TEST(ThreadsCriticalSectionScope, HoldsAReferenceAndTheSectionUntilDestroyed)
{
    VCriticalSection* section = VCriticalSection::New();
    {
        // The scope adds its own reference, taking the count from 1 to 2, and enters. Its
        // destructor undoes both, which the checks after the block confirm.
        VCriticalSectionScope scope(section);
        EXPECT_TRUE(scope.IsEntered());
        EXPECT_EQ(2u, section->RetainCount());
        EXPECT_FALSE(TryEnterFromOtherThread(section, 0));
    }
    EXPECT_EQ(1u, section->RetainCount());
    EXPECT_TRUE(TryEnterFromOtherThread(section, 0));
    section->Release();
}

TEST(ThreadsCriticalSectionScope, NullSectionCountsAsEnteredAndDoesNothing)
{
    VCriticalSectionScope scope;
    // A null section reports as entered, so code with an optional section can test IsEntered()
    // without a separate null case.
    scope.SetAndEnter(nullptr);
    EXPECT_TRUE(scope.IsEntered());
    EXPECT_TRUE(scope.SetAndTryToEnter(nullptr, 0));
    EXPECT_TRUE(scope.IsEntered());
    EXPECT_EQ(nullptr, scope.Section());
}

TEST(ThreadsCriticalSectionScope, FailedTryKeepsTheReferenceButDoesNotLeave)
{
    VCriticalSection* section = VCriticalSection::New();
    std::atomic<bool> holding{false};
    std::atomic<bool> done{false};
    std::thread holder([&] {
        section->EnterCriticalSection();
        holding = true;
        // Keeps the section held until the test has finished its checks, so the outcome does not
        // depend on timing.
        while (!done)
            std::this_thread::yield();
        section->LeaveCriticalSection();
    });
    while (!holding)
        std::this_thread::yield();
    {
        VCriticalSectionScope scope;
        // The scope keeps its reference even though the try fails, hence the count of 2. At the
        // end of the block it must drop that reference without leaving a section it did not enter.
        EXPECT_FALSE(scope.SetAndTryToEnter(section, 0));
        EXPECT_FALSE(scope.IsEntered());
        EXPECT_EQ(2u, section->RetainCount());
    }
    // The scope left nothing: the other thread still holds the section.
    EXPECT_EQ(1u, section->RetainCount());
    EXPECT_FALSE(section->TryCriticalSection(0));
    // Must come before the join, because the holder loops until it sees this flag.
    done = true;
    holder.join();
    section->Release();
}

TEST(ThreadsCriticalSectionScope, SettingAnotherSectionLetsGoOfTheFirst)
{
    VCriticalSection* first = VCriticalSection::New();
    VCriticalSection* second = VCriticalSection::New();
    {
        VCriticalSectionScope scope(first);
        // The same scope moves from one section to the other: first drops from 2 references to 1
        // and is left, second rises from 1 to 2 and is entered.
        EXPECT_TRUE(scope.SetAndTryToEnter(second, 0));
        EXPECT_EQ(1u, first->RetainCount());
        EXPECT_EQ(2u, second->RetainCount());
        EXPECT_TRUE(TryEnterFromOtherThread(first, 0));
        EXPECT_FALSE(TryEnterFromOtherThread(second, 0));
    }
    EXPECT_TRUE(TryEnterFromOtherThread(second, 0));
    first->Release();
    second->Release();
}

// ---- locks

TEST(ThreadsLock, IsNotRecursiveAndAnyThreadMayUnlock)
{
    VLock* lock = VLock::New();
    EXPECT_STREQ("VLock", lock->ClassName());
    EXPECT_TRUE(lock->TryLock(0));
    EXPECT_TRUE(lock->IsLocked());

    VStopWatch watch;
    // Unlike a critical section, a lock refuses its own holder. The failed try also clears the
    // flag, so IsLocked() returns false here while the lock is still taken; it does not tell
    // whether someone holds it.
    EXPECT_FALSE(lock->TryLock(0)) << "the holder waits like anyone else";
    EXPECT_LT(watch.GetElapsedTime(), 1.0);
    EXPECT_FALSE(lock->IsLocked()) << "the flag is the outcome of the last try";

    // The unlock comes from a thread that did not take the lock. The try that follows succeeds
    // because a lock has no owning thread.
    OnOtherThread([&] { lock->Unlock(); });
    EXPECT_TRUE(lock->TryLock(0));
    lock->Unlock();
    EXPECT_FALSE(lock->IsLocked());
    lock->Release();
}

TEST(ThreadsLock, TimedTryGivesUpAfterItsTime)
{
    VLock lock;
    // A negative time means wait without limit. The lock is free here, so the call returns at
    // once.
    ASSERT_TRUE(lock.TryLock(-1));
    // Starts as true so that the check for false passes only if the helper's try has stored its
    // result.
    bool taken = true;
    double waited = 0;
    OnOtherThread([&] {
        // This watch runs inside the helper, so it times the try alone and leaves out the cost of
        // starting the thread.
        VStopWatch watch;
        taken = lock.TryLock(30);
        waited = watch.GetElapsedTime();
    });
    EXPECT_FALSE(taken);
    EXPECT_GE(waited, 0.030 - kSlack);
    EXPECT_LT(waited, kHangLimit);
    lock.Unlock();
}

TEST(ThreadsLock, UnlimitedWaitEndsWhenAnotherThreadUnlocks)
{
    VLock lock;
    ASSERT_TRUE(lock.TryLock(0));
    std::thread opener([&] {
        VThread::Sleep(20);
        lock.Unlock();
    });
    // The same thread already holds the lock, so this blocks until the opener unlocks after about
    // 20 ms. With a recursive lock it would return at once and prove nothing.
    EXPECT_TRUE(lock.TryLock(-1));
    opener.join();
    lock.Unlock();
}

TEST(ThreadsLock, UnlockingTwiceLeavesItAvailableOnce)
{
    VLock lock;
    ASSERT_TRUE(lock.TryLock(0));
    lock.Unlock();
    // Extra unlocks do not add up as semaphore signals do: after two of them one try succeeds and
    // the next fails.
    lock.Unlock();
    EXPECT_TRUE(lock.TryLock(0));
    EXPECT_FALSE(lock.TryLock(0));
    lock.Unlock();
}

// ---- semaphores

// Each test uses its own names: semaphores of one name share one count.
std::string UniqueName(const char* base)
{
    // Shared by all callers, so two calls with the same base still differ: "three-0" and then
    // "three-1" if they are the first two.
    static std::atomic<int> serial{0};
    return std::string(base) + "-" + std::to_string(serial++);
}

TEST(ThreadsSemaphore, WithoutInitEveryWaitAndReleaseFails)
{
    // New() yields an object with no semaphore behind it. Init or the two-argument constructor is
    // what makes one usable.
    VSemaphore* semaphore = VSemaphore::New();
    EXPECT_STREQ("VSemaphore", semaphore->ClassName());
    EXPECT_FALSE(semaphore->IsValid());
    EXPECT_FALSE(semaphore->WaitForSemaphore(1));
    EXPECT_FALSE(semaphore->ReleaseSemaphore(1));
    semaphore->Release();
}

TEST(ThreadsSemaphore, ThreeReleasesServeThreeWaitsAndTheFourthTimesOut)
{
    VSemaphore semaphore(10, UniqueName("three").c_str());
    ASSERT_TRUE(semaphore.IsValid());
    // An arbitrary marker: if the release wrote to the pointer, the value would change.
    int previous = -12345;
    EXPECT_TRUE(semaphore.ReleaseSemaphore(3, &previous));
    EXPECT_EQ(-12345, previous) << "the previous count is never written";
    // The count starts at 0 and the release made it 3, so these waits bring it back to 0 and the
    // next one has to time out.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(semaphore.WaitForSemaphore(1)) << "wait " << i;
    VStopWatch watch;
    EXPECT_FALSE(semaphore.WaitForSemaphore(1));
    const double waited = watch.GetElapsedTime();
    EXPECT_GE(waited, 0.001 - kSlack / 2);
    EXPECT_LT(waited, kHangLimit);
}

TEST(ThreadsSemaphore, PolledWaitSleepsItsWholeTime)
{
    VSemaphore semaphore(1, UniqueName("polled").c_str());
    VStopWatch watch;
    EXPECT_FALSE(semaphore.WaitForSemaphore(12));
    const double waited = watch.GetElapsedTime();
    EXPECT_GE(waited, 0.012 - kSlack);
    EXPECT_LT(waited, kHangLimit);
}

TEST(ThreadsSemaphore, NonPositiveReleasesSucceedWithoutSignals)
{
    VSemaphore semaphore(1, UniqueName("none").c_str());
    // Zero and negative amounts return true yet leave the count at 0, so the wait below still
    // times out.
    EXPECT_TRUE(semaphore.ReleaseSemaphore(0));
    EXPECT_TRUE(semaphore.ReleaseSemaphore(-2));
    EXPECT_FALSE(semaphore.WaitForSemaphore(1));
}

TEST(ThreadsSemaphore, UnlimitedWaitBlocksUntilASignalArrives)
{
    VSemaphore semaphore(1, UniqueName("block").c_str());
    std::atomic<bool> released{false};
    std::thread signaller([&] {
        VThread::Sleep(20);
        // Set before the signal, so a waiter that wakes and finds it false must have returned too
        // early.
        released = true;
        semaphore.ReleaseSemaphore(1);
    });
    // For a semaphore 0 means wait without limit, the opposite of TryLock(0) and
    // TryCriticalSection(0), which do not wait.
    EXPECT_TRUE(semaphore.WaitForSemaphore(0));
    EXPECT_TRUE(released);
    signaller.join();
}

TEST(ThreadsSemaphore, SignalsCrossThreadsOneForOne)
{
    VSemaphore semaphore(2048, UniqueName("count").c_str());
    constexpr int kSignals = 2000;
    std::thread signaller([&] {
        for (int i = 0; i < kSignals; ++i)
            semaphore.ReleaseSemaphore(1);
    });
    int taken = 0;
    // A wait of -1 has no limit either. A lost signal would make this loop hang, and a surplus one
    // would make the final timed wait succeed.
    for (int i = 0; i < kSignals; ++i)
        taken += semaphore.WaitForSemaphore(-1) ? 1 : 0;
    signaller.join();
    EXPECT_EQ(kSignals, taken);
    EXPECT_FALSE(semaphore.WaitForSemaphore(1));
}

TEST(ThreadsSemaphore, SameNameSharesOneCount)
{
    const std::string shared = UniqueName("shared");
    VSemaphore first(5, shared.c_str());
    VSemaphore second(7, shared.c_str());
    VSemaphore other(5, UniqueName("other").c_str());
    // The signal sent through first is taken through second, after which first finds nothing left.
    // The semaphore with another name stays at 0 throughout.
    EXPECT_TRUE(first.ReleaseSemaphore(1));
    EXPECT_FALSE(other.WaitForSemaphore(1));
    EXPECT_TRUE(second.WaitForSemaphore(1));
    EXPECT_FALSE(first.WaitForSemaphore(1));
    // The count is shared, but each object reports the maximum it was given itself: 7 here,
    // although first opened the name with 5.
    EXPECT_EQ(7, second.Maximum());
}

TEST(ThreadsSemaphore, InitAgainClosesTheOldSemaphore)
{
    const std::string oldName = UniqueName("old");
    VSemaphore semaphore(1, oldName.c_str());
    // Leaves two signals behind under the old name. If that semaphore outlived the second Init,
    // the reopened one would find them and its wait would succeed.
    ASSERT_TRUE(semaphore.ReleaseSemaphore(2));
    ASSERT_TRUE(semaphore.Init(3, UniqueName("new").c_str()));
    EXPECT_FALSE(semaphore.WaitForSemaphore(1)) << "the new semaphore starts at 0";
    EXPECT_EQ(3, semaphore.Maximum());
    // The old one had no other holder: it was removed with its signals.
    VSemaphore reopened(1, oldName.c_str());
    EXPECT_FALSE(reopened.WaitForSemaphore(1));
}

TEST(ThreadsSemaphore, FailedInitIsReportedAndLeavesNoSemaphore)
{
    VSemaphore semaphore(1, UniqueName("before").c_str());
    ASSERT_TRUE(semaphore.IsValid());
    testing::internal::CaptureStderr();
    // A failed Init does not fall back to the semaphore held before: the object turns invalid, and
    // releases and waits on it fail.
    EXPECT_FALSE(semaphore.Init(5, ""));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, report.find("Error creating semaphore named  with max signals 5\n")) << report;
    EXPECT_NE(std::string::npos, report.find("reason: EINVAL\n")) << report;
    EXPECT_FALSE(semaphore.IsValid());
    EXPECT_FALSE(semaphore.ReleaseSemaphore(1));
    EXPECT_FALSE(semaphore.WaitForSemaphore(1));

    // GoogleTest allows one stderr capture at a time, so the first had to be ended before this
    // one. It just keeps the expected error text out of the test output.
    testing::internal::CaptureStderr();
    VSemaphore nameless(2, nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(nameless.IsValid());
}

// ---- threads

struct ThreadProbe
{
    // Passed to the thread functions as their void* argument. The probe lives on the test's stack,
    // so the thread must be joined before the test returns.
    std::atomic<int> runs{0};
    std::atomic<void*> identity{nullptr};
    std::atomic<bool> passedEnd{false};
};

void* RecordThread(void* arg)
{
    ThreadProbe* probe = static_cast<ThreadProbe*>(arg);
    probe->identity = VThread::GetCurrentThreadID();
    ++probe->runs;
    return nullptr;
}

void* EndingThread(void* arg)
{
    ThreadProbe* probe = static_cast<ThreadProbe*>(arg);
    ++probe->runs;
    // Ends the thread inside this call. If it returned, the next line would set passedEnd and the
    // test would fail.
    VThread::EndThread();
    probe->passedEnd = true;
    return nullptr;
}

TEST(ThreadsThread, StartRunsTheFunctionOnAnotherThread)
{
    ThreadProbe probe;
    VThread* thread = VThread::StartThread(&RecordThread, &probe, "probe");
    ASSERT_NE(nullptr, thread);
    EXPECT_STREQ("VThread", thread->ClassName());
    // The caller holds the one reference, even though the thread may still be running.
    EXPECT_EQ(1u, thread->RetainCount());
    EXPECT_EQ(VThread::eNormal, thread->GetPriority());
    EXPECT_TRUE(thread->Join());
    EXPECT_FALSE(thread->Join()) << "a thread is joined once";
    EXPECT_EQ(1, probe.runs.load());
    EXPECT_NE(nullptr, probe.identity.load());
    // The ids can be compared after the join because the main thread is still alive, so its id
    // cannot have been reused.
    EXPECT_NE(VThread::GetCurrentThreadID(), probe.identity.load());
    EXPECT_EQ(VThread::GetCurrentThreadID(), VThread::GetCurrentThreadID());
    EXPECT_EQ(reinterpret_cast<void*>(pthread_self()), VThread::GetCurrentThreadID());
    thread->Release();
}

TEST(ThreadsThread, EndThreadStopsTheCallingThread)
{
    ThreadProbe probe;
    VThread* thread = VThread::StartThread(&EndingThread, &probe, nullptr);
    ASSERT_NE(nullptr, thread);
    // Join succeeds for a thread that stopped through EndThread just as for one whose function
    // returned.
    EXPECT_TRUE(thread->Join());
    EXPECT_EQ(1, probe.runs.load());
    EXPECT_FALSE(probe.passedEnd.load());
    thread->Release();
}

// A thread that drops the last reference to its own VThread, as servers do.
struct SelfReleasingRun
{
    // Both semaphores belong to the test. self is filled in after StartThread returns, so the
    // thread may read it only once started has been signalled.
    VSemaphore* started;
    VSemaphore* finished;
    std::atomic<VThread*> self{nullptr};
};

void* SelfReleasingThread(void* arg)
{
    SelfReleasingRun* run = static_cast<SelfReleasingRun*>(arg);
    run->started->WaitForSemaphore(0);
    // Takes the pointer out of the shared struct, so nothing there refers to the object once it
    // has been released.
    VThread* self = run->self.exchange(nullptr);
    EXPECT_FALSE(self->Join()) << "a thread cannot join itself";
    // Drops the last reference, so self must not be used afterwards. The signal follows the
    // release, so the test compares live counts after the object is gone.
    self->Release();
    run->finished->ReleaseSemaphore(1);
    return nullptr;
}

TEST(ThreadsThread, ThreadMayReleaseItsOwnObject)
{
    const std::string name = UniqueName("self");
    VSemaphore started(1, (name + "-start").c_str());
    VSemaphore finished(1, (name + "-end").c_str());
    SelfReleasingRun run{&started, &finished};
    // Compared as a before and after value, so VThread objects that already exist do not matter.
    const int liveBefore = VThread::TheClass()->LiveCount();
    VThread* thread = VThread::StartThread(&SelfReleasingThread, &run, "self");
    ASSERT_NE(nullptr, thread);
    // From the signal below on, the reference belongs to the thread. The test neither joins nor
    // releases it.
    run.self = thread;
    started.ReleaseSemaphore(1);
    // Uses a 10 s limit instead of 0, so a thread that fails to finish makes the test fail and not
    // hang.
    EXPECT_TRUE(finished.WaitForSemaphore(10000));
    EXPECT_EQ(liveBefore, VThread::TheClass()->LiveCount());
}

TEST(ThreadsThread, PriorityIsOnlyRecorded)
{
    ThreadProbe probe;
    VThread* thread = VThread::StartThread(&RecordThread, &probe, "priority");
    ASSERT_NE(nullptr, thread);
    EXPECT_TRUE(thread->SetPriority(VThread::eHigh));
    EXPECT_EQ(VThread::eHigh, thread->GetPriority());
    // Setting the priority already in force counts as success too.
    EXPECT_TRUE(thread->SetPriority(VThread::eHigh));
    EXPECT_EQ(VThread::eHigh, thread->GetPriority());
    EXPECT_TRUE(thread->SetPriority(VThread::eLow));
    EXPECT_EQ(VThread::eLow, thread->GetPriority());
    EXPECT_TRUE(thread->Join());
    thread->Release();
}

TEST(ThreadsThread, FactoryMakesNoThreadAndNullFunctionFails)
{
    // Both generic factories return null, because a VThread comes from StartThread, which needs a
    // function to run.
    EXPECT_EQ(nullptr, VThread::New());
    EXPECT_EQ(nullptr, VThread::TheClass()->NewInstance());
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, VThread::StartThread(nullptr, nullptr, "none"));
    testing::internal::GetCapturedStderr();
}

TEST(ThreadsThread, UnregisterRemovesTheThreadFromTheRegistry)
{
    VThread::TheClass();
    ASSERT_NE(nullptr, VThread::ms_threads);
    ThreadProbe probe;
    VThread* thread = VThread::StartThread(&RecordThread, &probe, "registered");
    ASSERT_NE(nullptr, thread);
    // Taken after the thread has started, so the difference of one comes from the AddObject call
    // below alone.
    const int before = VThread::ms_threads->Count();
    ASSERT_TRUE(VThread::ms_threads->AddObject(thread));
    EXPECT_EQ(before + 1, VThread::ms_threads->Count());
    thread->UnregisterThread();
    EXPECT_EQ(before, VThread::ms_threads->Count());
    EXPECT_FALSE(VThread::ms_threads->ContainsObject(thread));
    // Adding to and removing from the registry must balance: the caller's single reference
    // remains.
    EXPECT_EQ(1u, thread->RetainCount());
    // The thread is no longer registered, so this call has nothing to remove and must leave the
    // object usable for the join and release.
    thread->UnregisterThread();
    EXPECT_TRUE(thread->Join());
    thread->Release();
}

TEST(ThreadsThread, SleepSuspendsAtLeastItsTime)
{
    VStopWatch watch;
    VThread::Sleep(25);
    const double slept = watch.GetElapsedTime();
    EXPECT_GE(slept, 0.025 - kSlack);
    EXPECT_LT(slept, kHangLimit);
    // Zero and negative times must simply return.
    VThread::Sleep(0);
    VThread::Sleep(-5);
}

TEST(ThreadsMutex, IsAPlainObject)
{
    VMutex* mutex = VMutex::New();
    EXPECT_STREQ("VMutex", mutex->ClassName());
    // VMutex derives directly from VObject and is not a kind of VLock or VCriticalSection.
    EXPECT_EQ(VObject::TheClass(), mutex->Class()->Parent());
    mutex->Release();
}

// ---- atomic operations

TEST(ThreadsAtomic, OperationsReturnTheNewValue)
{
    // The value runs 5, 6, 5, then 5 - 7 = -2. AtomicAdd32 takes the amount first and the address
    // second.
    volatile int value = 5;
    EXPECT_EQ(6, VAtomicOp::AtomicIncrement32(&value));
    EXPECT_EQ(5, VAtomicOp::AtomicDecrement32(&value));
    EXPECT_EQ(-2, VAtomicOp::AtomicAdd32(-7, &value));
    EXPECT_EQ(-2, value);
}

TEST(ThreadsAtomic, CompareAndSwapTakesTheNewValueFirst)
{
    int a = 0;
    int b = 0;
    // The pointer itself is volatile, not what it points to, as the swap function works on the
    // pointer's own storage.
    void* volatile target = &a;
    // The arguments are target, new value, expected value. Swapping the last two still compiles,
    // since both are plain pointers; this failing call and the succeeding one below pin the order.
    EXPECT_FALSE(VAtomicOp::AtomicCompareAndSwapPtr(&target, &a, &b)) << "expected &b, found &a";
    EXPECT_EQ(static_cast<void*>(&a), target);
    EXPECT_TRUE(VAtomicOp::AtomicCompareAndSwapPtr(&target, &b, &a));
    EXPECT_EQ(static_cast<void*>(&b), target);
}

TEST(ThreadsAtomic, ConcurrentUpdatesAreNeverLost)
{
    volatile int counter = 0;
    void* volatile token = nullptr;
    std::atomic<int> swaps{0};
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Its address differs in each running thread, which makes it a unique mark for who
            // holds the token.
            int mine = 0;
            for (int i = 0; i < kRounds; ++i) {
                // Each round adds 1 + 2 - 1 = 2, so 4 threads of 20000 rounds must end at exactly
                // 160000. One lost update would change the total.
                VAtomicOp::AtomicIncrement32(&counter);
                VAtomicOp::AtomicAdd32(2, &counter);
                VAtomicOp::AtomicDecrement32(&counter);
                // Take the token, then give it back.
                if (VAtomicOp::AtomicCompareAndSwapPtr(&token, &mine, nullptr)) {
                    ++swaps;
                    // Other threads swap only when they find null, so the token still holds this
                    // thread's mark and giving it back must succeed.
                    EXPECT_TRUE(VAtomicOp::AtomicCompareAndSwapPtr(&token, nullptr, &mine)) << t;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(2 * kThreads * kRounds, counter);
    EXPECT_EQ(nullptr, token);
    // How often a thread wins the token depends on scheduling, so the number of swaps has no exact
    // expected value.
    EXPECT_GT(swaps.load(), 0);
}

// ---- stop watches

TEST(ThreadsStopWatch, StoppedWatchKeepsMeasuringFromItsStart)
{
    VStopWatch watch(false);
    EXPECT_FALSE(watch.IsRunning());
    watch.StartTimer();
    EXPECT_TRUE(watch.IsRunning());
    // Stopping clears the running flag but does not freeze the time: the second reading is later
    // than the first by the 5 ms sleep, less the slack.
    watch.StopTimer();
    EXPECT_FALSE(watch.IsRunning());
    const double first = watch.GetElapsedTime();
    VThread::Sleep(5);
    const double second = watch.GetElapsedTime();
    EXPECT_GE(first, 0.0);
    EXPECT_GT(second, first);
    EXPECT_GE(second - first, 0.005 - kSlack);
}

TEST(ThreadsStopWatch, FactoryMakesARunningWatch)
{
    VStopWatch* watch = VStopWatch::New();
    EXPECT_STREQ("VStopWatch", watch->ClassName());
    EXPECT_TRUE(watch->IsRunning());
    EXPECT_LT(watch->GetElapsedTime(), kHangLimit);
    watch->Release();
    EXPECT_TRUE(VStopWatch(true).IsRunning());
}

TEST(ThreadsStopWatch, RestartMeasuresFromTheNewStart)
{
    VStopWatch watch;
    VThread::Sleep(30);
    // At least about 30 ms. After the restart the reading begins again near zero, so it must be
    // smaller.
    const double before = watch.GetElapsedTime();
    watch.StartTimer();
    EXPECT_LT(watch.GetElapsedTime(), before);
}

TEST(ThreadsStopWatch, MeasuresAWaitForAnotherThread)
{
    VSemaphore semaphore(1, UniqueName("watch").c_str());
    // Started before the signaller exists, so its span contains the whole 30 ms sleep that comes
    // before the signal.
    VStopWatch watch;
    std::thread signaller([&] {
        VStopWatch own;
        VThread::Sleep(30);
        EXPECT_GE(own.GetElapsedTime(), 0.030 - kSlack);
        semaphore.ReleaseSemaphore(1);
    });
    EXPECT_TRUE(semaphore.WaitForSemaphore(0));
    const double waited = watch.GetElapsedTime();
    signaller.join();
    EXPECT_GE(waited, 0.030 - kSlack);
    EXPECT_LT(waited, kHangLimit);
}

TEST(ThreadsStopWatch, SeedTimeAdvances)
{
    VStopWatch::InitializeClass();
    // Initializing a second time must do no harm; the seed time is still expected to advance
    // afterwards.
    VStopWatch::InitializeClass();
    const uint64_t first = VStopWatch::GetSeedTime();
    // Gives the clock time to move, since the comparison below is strict and two readings in a row
    // might be equal.
    VThread::Sleep(2);
    const uint64_t second = VStopWatch::GetSeedTime();
    EXPECT_GT(second, first);
}

} // namespace

} // namespace ThreadTests_
