// The pass runner with its library thread beside the host's thread, over a
// hand-advanced clock: pacing of the idle entry, the hand-over to the thread
// and back, passes that refuse to nest, and the last callback going away
// inside a pass on either thread or under a held UI lock, and a module's
// unload clean-up ending the thread wherever it is. After each advance
// the test waits until the thread is parked again, so what it did is fixed.
// Built as a program of its own so the ThreadSanitizer run picks it by label.

#include "TimerTestSupport.h"

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

using timertest::Probe;
using VCtrl::CStaticTimer;
using VCtrl::CTimerPassRunner;
using VCtrl::CUILock;

namespace {

constexpr auto kPatience = std::chrono::seconds(30);

// Threads of this process as the kernel sees them.
int TaskCount()
{
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks))
            count += entry->d_name[0] != '.';
        ::closedir(tasks);
    }
    return count;
}

// Waits for a condition that another thread makes true; false after the limit.
template <class Condition>
bool Eventually(Condition condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A deadlock would otherwise hang the program until the test driver's limit.
class Watchdog
{
public:
    explicit Watchdog(const char* what) : m_what(what), m_thread([this] { Watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(120), [this] { return m_done; })) {
            std::fprintf(stderr, "deadlock: %s did not finish\n", m_what);
            std::abort();
        }
    }

    const char* m_what;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    std::thread m_thread;
};

class TimerThread : public timertest::TimerTest
{
protected:
    // Moves the clock to ms after its start and waits until the library
    // thread has done what that time asks of it.
    static void AdvanceTo(sandbox::FakeUIClock& clock, int64_t ms)
    {
        clock.Advance(ms * 1000 - (clock.Now() - sandbox::FakeUIClock::kStart));
        ASSERT_TRUE(clock.WaitUntilParked([] { return CTimerPassRunner::RunningThreadCount(); }))
            << "the library thread did not settle at " << ms << " ms";
    }

    static void WaitForTheLockWaiter()
    {
        EXPECT_TRUE(Eventually([] { return CUILock::WaitingThreadCount() == 1; })) << "nobody waits for the lock";
    }

    // Wakes the library thread (five periods on) while this thread holds the
    // UI lock, and runs `meanwhile` once it waits for it.
    static void WithTheLockHeldHere(sandbox::FakeUIClock& clock, const std::function<void()>& meanwhile)
    {
        CUILock::Enter();
        clock.AdvanceMs(200);
        WaitForTheLockWaiter();
        meanwhile();
        CUILock::Leave();
    }

    // The same with the lock held by another thread, which runs `onRelease`
    // under it once `meanwhile` is done, then lets go.
    static void WithTheLockHeldElsewhere(sandbox::FakeUIClock& clock, const std::function<void()>& meanwhile,
                                         const std::function<void()>& onRelease)
    {
        std::promise<void> locked, release;
        auto holder = std::async(std::launch::async, [&] {
            VCtrl::CUILockScope lock;
            locked.set_value();
            release.get_future().wait();
            onRelease();
        });
        locked.get_future().wait();
        clock.AdvanceMs(200);
        WaitForTheLockWaiter();
        meanwhile();
        release.set_value();
        ASSERT_EQ(std::future_status::ready, holder.wait_for(kPatience));
    }

    void ExpectNoThreadLeft()
    {
        EXPECT_EQ(nullptr, CStaticTimer::GetIfExists());
        EXPECT_EQ(0, CTimerPassRunner::ThreadCount());
        EXPECT_EQ(0, CTimerPassRunner::RunningThreadCount());
        EXPECT_TRUE(Eventually([this] { return TaskCount() == m_baseTasks; })) << TaskCount() << " threads";
    }

    // Taken once the test's own helper threads run.
    int m_baseTasks = 0;
};

// One row: move the clock to the time, then (when asked) make an idle call
// from the host's thread; then the counts so far.
struct Step
{
    int64_t ms;
    bool idle;
    bool idleRan;  // what the idle call answers
    int drawingTicks;
    int quietTicks;
    int halfTicks;  // a non-drawing callback with divider 2
    uint32_t passes;
};

struct Script
{
    const char* name;
    std::vector<Step> steps;
};

TEST_F(TimerThread, IdleCallsAndTheLibraryThreadShareOnePassPerPeriod)
{
    const Script scripts[] = {
        {"two idle callers 10 ms apart give one pass",
         {{0, true, true, 1, 1, 1, 1},
          {10, true, false, 1, 1, 1, 1},
          {40, true, true, 2, 2, 1, 2},
          {50, true, false, 2, 2, 1, 2},
          {79, true, false, 2, 2, 1, 2},
          {80, true, true, 3, 3, 2, 3}}},
        {"with no idle call at all the thread starts five periods after the first registration",
         {{199, false, false, 0, 0, 0, 0},
          {200, false, false, 0, 1, 1, 1},
          {239, false, false, 0, 1, 1, 1},
          {240, false, false, 0, 2, 1, 2}}},
        {"idle calls stopping hand over to the thread, whose passes skip the drawing callback",
         {{0, true, true, 1, 1, 1, 1},
          {120, true, true, 2, 2, 1, 2},
          {319, false, false, 2, 2, 1, 2},
          {320, false, false, 2, 3, 2, 3},
          {360, false, false, 2, 4, 2, 4},
          {400, false, false, 2, 5, 3, 5}}},
        {"idle calls resuming end the thread's passes with no pass doubled in a period, the first one drawing "
         "what the thread's last pass skipped",
         {{200, false, false, 0, 1, 1, 1},
          {240, false, false, 0, 2, 1, 2},
          {250, true, true, 1, 2, 1, 2},
          {260, true, false, 1, 2, 1, 2},
          {280, false, false, 1, 2, 1, 2},
          {280, true, true, 2, 3, 2, 3},
          {300, true, false, 2, 3, 2, 3},
          {320, true, true, 3, 4, 2, 4},
          {519, false, false, 3, 4, 2, 4},
          {520, false, false, 3, 5, 3, 5}}},
        {"idle calls further apart than the hand-over delay each draw, though the thread's pass came just before",
         {{0, true, true, 1, 1, 1, 1},
          {200, false, false, 1, 2, 1, 2},
          {210, true, true, 2, 2, 1, 2},
          {410, false, false, 2, 3, 2, 3},
          {420, true, true, 3, 3, 2, 3},
          {620, false, false, 3, 4, 2, 4},
          {630, true, true, 4, 4, 2, 4}}},
    };

    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        Watchdog watchdog(script.name);
        // Each script starts on a fresh clock.
        sandbox::FakeUIClock clock;
        ASSERT_TRUE(CTimerPassRunner::SetClock(&clock));
        m_baseTasks = TaskCount();
        Probe drawing(m_log, "D"), quiet(m_log, "Q", false), half(m_log, "H", false);
        half.SetTickDivider(2);
        for (Probe* probe : {&drawing, &quiet, &half})
            CStaticTimer::RegisterCallback(probe);

        for (const Step& step : script.steps) {
            SCOPED_TRACE(testing::Message() << step.ms << " ms" << (step.idle ? " with an idle call" : ""));
            AdvanceTo(clock, step.ms);
            if (HasFatalFailure())
                return;
            if (step.idle) {
                EXPECT_EQ(step.idleRan, CTimerPassRunner::Idle());
            }
            EXPECT_EQ(step.drawingTicks, drawing.ticks);
            EXPECT_EQ(step.quietTicks, quiet.ticks);
            EXPECT_EQ(step.halfTicks, half.ticks);
            EXPECT_EQ(step.passes, CStaticTimer::Get()->GetTickCount());
        }

        for (Probe* probe : {&drawing, &quiet, &half})
            CStaticTimer::UnregisterCallback(probe);
        ExpectNoThreadLeft();
        ASSERT_TRUE(CTimerPassRunner::SetClock(&m_clock));
    }
}

TEST_F(TimerThread, ACallFromInsideAPassRunsNoNestedPass)
{
    Watchdog watchdog("nested passes");
    m_baseTasks = TaskCount();
    // On the host's thread: a modal loop in a drawing callback calls in again.
    Probe drawing(m_log, "D");
    std::vector<bool> answers;
    drawing.onTick = [&] {
        answers.push_back(CTimerPassRunner::Idle());
        CStaticTimer::GetIfExists()->ProcessCallbackList();
        CStaticTimer::GetIfExists()->ProcessNonDrawingCallbackList();
        answers.push_back(CStaticTimer::IsPassRunning());
    };
    // On the library thread: a non-drawing callback does the same.
    Probe quiet(m_log, "Q", false);
    std::vector<bool> quietAnswers;
    quiet.onTick = [&] {
        if (!CTimerPassRunner::IsLibraryThread())
            return;
        quietAnswers.push_back(CTimerPassRunner::Idle());
        CStaticTimer::GetIfExists()->ProcessNonDrawingCallbackList();
    };
    CStaticTimer::RegisterCallback(&drawing);
    CStaticTimer::RegisterCallback(&quiet);

    EXPECT_TRUE(CTimerPassRunner::Idle());
    EXPECT_EQ((std::vector<bool>{false, true}), answers);
    EXPECT_EQ(1, drawing.ticks);
    EXPECT_EQ(1, quiet.ticks);
    EXPECT_EQ(1u, CStaticTimer::Get()->GetTickCount());

    // The thread's idle calls do not count as the host's: it keeps its period.
    AdvanceTo(m_clock, 200);
    AdvanceTo(m_clock, 240);
    EXPECT_EQ((std::vector<bool>{false, false}), quietAnswers);
    EXPECT_EQ(3, quiet.ticks);
    EXPECT_EQ(3u, CStaticTimer::Get()->GetTickCount());

    CStaticTimer::UnregisterCallback(&drawing);
    CStaticTimer::UnregisterCallback(&quiet);
    ExpectNoThreadLeft();
}

// Where the last callback goes away; every case must end without a deadlock
// and without a thread of ours.
enum class LastGoes {
    InAHostPassWhileTheThreadWaitsForTheLock,
    InAThreadPassWhileTheHostWaitsForTheLock,
    InAThreadPassAloneThenTheNextHostCallJoins,
    UnderTheLockOnTheHostThreadWhileTheThreadWaits,
    DeletedUnderTheLockOnAnotherThreadWhileTheThreadWaits,
};

TEST_F(TimerThread, TheLastCallbackGoingAwayLeavesNoThreadAndNoDeadlock)
{
    // The last callback draws only where the host's pass must tick it; the
    // others are non-drawing, so a thread pass after the stop would show.
    const struct
    {
        const char* name;
        LastGoes where;
        bool draws;
        int ticks;
    } cases[] = {
        {"inside a host pass, the thread waiting for the lock", LastGoes::InAHostPassWhileTheThreadWaitsForTheLock, true, 1},
        {"inside a thread pass, the host waiting for the lock", LastGoes::InAThreadPassWhileTheHostWaitsForTheLock, false, 1},
        {"inside a thread pass, joined by the next host call", LastGoes::InAThreadPassAloneThenTheNextHostCallJoins, false, 1},
        {"under the lock on the host's thread", LastGoes::UnderTheLockOnTheHostThreadWhileTheThreadWaits, false, 0},
        {"deleted under the lock on another thread", LastGoes::DeletedUnderTheLockOnAnotherThreadWhileTheThreadWaits, false, 0},
    };

    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        Watchdog watchdog(entry.name);
        sandbox::FakeUIClock clock;
        ASSERT_TRUE(CTimerPassRunner::SetClock(&clock));
        m_baseTasks = TaskCount();
        auto* last = new Probe(m_log, "L", entry.draws);
        CStaticTimer::RegisterCallback(last);

        switch (entry.where) {
        case LastGoes::InAHostPassWhileTheThreadWaitsForTheLock:
            last->onTick = [&] {
                // Five periods pass inside the tick: the thread wakes and waits.
                clock.AdvanceMs(200);
                WaitForTheLockWaiter();
                CStaticTimer::UnregisterCallback(last);
            };
            EXPECT_TRUE(CTimerPassRunner::Idle());
            break;

        case LastGoes::InAThreadPassWhileTheHostWaitsForTheLock: {
            std::promise<void> ticking;
            last->onTick = [&] {
                ticking.set_value();
                WaitForTheLockWaiter();
                CStaticTimer::UnregisterCallback(last);
            };
            clock.AdvanceMs(200);
            ticking.get_future().wait();
            // Blocks until the thread's pass ends; its own release joins the thread.
            EXPECT_FALSE(CTimerPassRunner::Idle());
            EXPECT_EQ(0, CTimerPassRunner::ThreadCount());
            break;
        }

        case LastGoes::InAThreadPassAloneThenTheNextHostCallJoins:
            last->onTick = [&] { CStaticTimer::UnregisterCallback(last); };
            clock.AdvanceMs(200);
            ASSERT_TRUE(Eventually([] { return CTimerPassRunner::RunningThreadCount() == 0; }));
            // The thread has ended but could not join itself.
            EXPECT_EQ(1, CTimerPassRunner::ThreadCount());
            EXPECT_TRUE(Eventually([this] { return TaskCount() == m_baseTasks; }));
            {
                VCtrl::CUILockScope hostCall;
            }
            break;

        case LastGoes::UnderTheLockOnTheHostThreadWhileTheThreadWaits:
            WithTheLockHeldHere(clock, [&] {
                CStaticTimer::UnregisterCallback(last);
                // Still held: the thread cannot see its stop yet, so no join here.
                EXPECT_EQ(1, CTimerPassRunner::ThreadCount());
            });
            break;

        case LastGoes::DeletedUnderTheLockOnAnotherThreadWhileTheThreadWaits:
            WithTheLockHeldElsewhere(clock, [] {}, [&] {
                // An instrument's destructor: its ticker goes with it, under the lock.
                delete last;
                last = nullptr;
            });
            break;
        }

        if (last != nullptr) {
            EXPECT_EQ(entry.ticks, last->ticks.load()) << "the last callback ticked after it went away";
        }
        ExpectNoThreadLeft();
        delete last;
        ASSERT_TRUE(CTimerPassRunner::SetClock(&m_clock));
    }
}

// Where the library thread is when a module's unload clean-up ends it, a
// callback still registered (an instrument the host never closed).
enum class ThreadIs {
    Parked,
    WaitingForTheLockThisThreadHolds,
    WaitingForTheLockAnotherThreadHolds,
    InAPass,
};

TEST_F(TimerThread, EndingTheThreadsJoinsThemWhateverHoldsTheLock)
{
    const struct
    {
        const char* name;
        ThreadIs where;
        int ticks;
    } cases[] = {
        {"parked", ThreadIs::Parked, 0},
        {"waiting for the lock the ending thread holds (an exit inside a host call)",
         ThreadIs::WaitingForTheLockThisThreadHolds, 0},
        {"waiting for the lock another thread holds throughout", ThreadIs::WaitingForTheLockAnotherThreadHolds, 0},
        {"in the middle of a pass", ThreadIs::InAPass, 1},
    };

    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        Watchdog watchdog(entry.name);
        sandbox::FakeUIClock clock;
        ASSERT_TRUE(CTimerPassRunner::SetClock(&clock));
        m_baseTasks = TaskCount();
        auto* probe = new Probe(m_log, "P", false);
        CStaticTimer::RegisterCallback(probe);
        ASSERT_EQ(1, CTimerPassRunner::ThreadCount());

        switch (entry.where) {
        case ThreadIs::Parked:
            AdvanceTo(clock, 100);
            CTimerPassRunner::EndThreads();
            break;

        case ThreadIs::WaitingForTheLockThisThreadHolds:
            WithTheLockHeldHere(clock, [] {
                CTimerPassRunner::EndThreads();
                EXPECT_EQ(0, CTimerPassRunner::ThreadCount());
            });
            break;

        case ThreadIs::WaitingForTheLockAnotherThreadHolds:
            WithTheLockHeldElsewhere(
                clock,
                [] {
                    CTimerPassRunner::EndThreads();
                    EXPECT_EQ(0, CTimerPassRunner::ThreadCount()) << "joined while another thread holds the lock";
                },
                [] {});
            break;

        case ThreadIs::InAPass: {
            std::promise<void> ticking, finish;
            std::shared_future<void> finished = finish.get_future().share();
            probe->onTick = [&ticking, finished] {
                ticking.set_value();
                finished.wait();
            };
            clock.AdvanceMs(200);
            ticking.get_future().wait();
            auto ending = std::async(std::launch::async, [] { CTimerPassRunner::EndThreads(); });
            // The pass is not cut short: the ending waits for it.
            EXPECT_EQ(std::future_status::timeout, ending.wait_for(std::chrono::milliseconds(50)));
            finish.set_value();
            ASSERT_EQ(std::future_status::ready, ending.wait_for(kPatience));
            break;
        }
        }

        EXPECT_EQ(0, CTimerPassRunner::ThreadCount());
        EXPECT_EQ(0, CTimerPassRunner::RunningThreadCount());
        EXPECT_TRUE(Eventually([this] { return TaskCount() == m_baseTasks; })) << TaskCount() << " threads";
        // Nothing ticks the callback that is still registered any more.
        clock.AdvanceMs(400);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(entry.ticks, probe->ticks.load());
        CStaticTimer::UnregisterCallback(probe);
        delete probe;
        ExpectNoThreadLeft();
        ASSERT_TRUE(CTimerPassRunner::SetClock(&m_clock));
    }
}

} // namespace
