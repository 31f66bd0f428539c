// The standalone host's event loop: idle turns paced by what the idle handler
// asks for, events dispatched from the installed source, and the two ways
// out (the end request and the period). Time is a hand-advanced clock.

#include "FakeUIClock.h"
#include "ScriptedEventSource.h"

#include "application/CApplicationRunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace RunLoopTests_ {

using VApplication::CApplicationRunLoop;
using sandbox::ScriptedEventSource;

namespace {

sandbox::FakeUIClock* g_clock = nullptr;
std::vector<int64_t> g_idleTimes;
int64_t g_idleWish = 10000;
int g_endAtIdleCall = 0;

int64_t RecordingIdle()
{
    g_idleTimes.push_back(g_clock->Now() - sandbox::FakeUIClock::kStart);
    if (static_cast<int>(g_idleTimes.size()) == g_endAtIdleCall)
        CApplicationRunLoop::EndEventLoop();
    return g_idleWish;
}

class RunLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_clock = &m_clock;
        g_idleTimes.clear();
        g_idleWish = 10000;
        g_endAtIdleCall = 0;
        CApplicationRunLoop::SetClock(&m_clock);
    }

    void TearDown() override
    {
        CApplicationRunLoop::SetEventSource(nullptr);
        CApplicationRunLoop::SetIdleHandler(nullptr);
        CApplicationRunLoop::SetClock(nullptr);
        g_clock = nullptr;
    }

    int64_t Elapsed() { return m_clock.Now() - sandbox::FakeUIClock::kStart; }

    sandbox::FakeUIClock m_clock;
};

TEST_F(RunLoop, PeriodRunsIdleTurnsAtTheirWishAndDispatchesEvents)
{
    ScriptedEventSource source(m_clock, {15000, 70000});
    CApplicationRunLoop::SetEventSource(&source);
    CApplicationRunLoop::SetIdleHandler(&RecordingIdle);

    CApplicationRunLoop::RunEventLoopForPeriod(0.1);

    EXPECT_EQ(100000, Elapsed());
    // An event ends its wait early; the next idle turn comes straight after.
    const std::vector<int64_t> expectedIdle = {0, 10000, 15000, 25000, 35000, 45000, 55000,
                                               65000, 70000, 80000, 90000, 100000};
    EXPECT_EQ(expectedIdle, g_idleTimes);
    EXPECT_EQ((std::vector<int64_t>{15000, 70000}), source.dispatchedAt);
    for (int64_t wait : source.waits)
        EXPECT_LE(wait, 10000);
}

TEST_F(RunLoop, WaitsAreCappedByTheLongestWaitAndTheRestOfThePeriod)
{
    ScriptedEventSource source(m_clock, {});
    CApplicationRunLoop::SetEventSource(&source);
    g_idleWish = -1;  // no wish
    CApplicationRunLoop::SetIdleHandler(&RecordingIdle);
    CApplicationRunLoop::RunEventLoopForPeriod(0.1);
    EXPECT_EQ((std::vector<int64_t>{CApplicationRunLoop::kLongestWait, CApplicationRunLoop::kLongestWait, 20000}),
              source.waits);
    EXPECT_EQ(100000, Elapsed());
}

TEST_F(RunLoop, EndRequestsEndTheMainLoopOnly)
{
    ScriptedEventSource source(m_clock, {});
    CApplicationRunLoop::SetEventSource(&source);
    CApplicationRunLoop::SetIdleHandler(&RecordingIdle);

    // Asked for in the third idle turn: the loop returns without waiting again.
    g_endAtIdleCall = 3;
    CApplicationRunLoop::RunEventLoop();
    EXPECT_EQ((std::vector<int64_t>{0, 10000, 20000}), g_idleTimes);
    EXPECT_EQ(1, source.wakes);

    // The period loop does not end early; the request waits for the main loop,
    // which then returns before its first turn, and the request is used up.
    g_idleTimes.clear();
    g_endAtIdleCall = 1;
    CApplicationRunLoop::RunEventLoopForPeriod(0.05);
    EXPECT_EQ(6u, g_idleTimes.size());
    g_idleTimes.clear();
    g_endAtIdleCall = 0;
    CApplicationRunLoop::RunEventLoop();
    EXPECT_TRUE(g_idleTimes.empty());

    g_endAtIdleCall = 2;
    CApplicationRunLoop::RunEventLoop();
    EXPECT_EQ(2u, g_idleTimes.size());
}

TEST_F(RunLoop, EndFromAnotherThreadWakesALoopWaitingWithoutSource)
{
    // The clock never moves: only the end request can bring the loop back.
    auto loop = std::async(std::launch::async, [] { CApplicationRunLoop::RunEventLoop(); });
    ASSERT_TRUE(m_clock.WaitUntilParked([] { return 1; })) << "the loop never started waiting";
    CApplicationRunLoop::EndEventLoop();
    ASSERT_EQ(std::future_status::ready, loop.wait_for(std::chrono::seconds(30))) << "the loop did not end";
    EXPECT_EQ(0, Elapsed());
}

} // namespace

namespace {

TEST(SystemUIClock, AClockMadeAfterAReleaseGoesOnFromWhereTheOldOneStopped)
{
    // Times kept across a library shut-down (the last pass, the last idle)
    // must stay behind the new clock's.
    const int64_t before = VApplication::SystemUIClock().Now();
    VApplication::ReleaseSystemUIClock();
    const int64_t after = VApplication::SystemUIClock().Now();
    EXPECT_GE(after, before);
    EXPECT_LT(after, before + 10000000) << "not a jump ahead either";
}

TEST(SystemUIClock, SleepsUntilItsDeadlineOrAnInterrupt)
{
    VApplication::IUIClock& clock = VApplication::SystemUIClock();
    std::atomic<bool> interrupt{false};
    const int64_t deadline = clock.Now() + 2000;
    clock.SleepUntil(deadline, interrupt);
    EXPECT_GE(clock.Now(), deadline);

    // Set before the sleep: no waiting at all (an hour would time the test out).
    interrupt.store(true);
    clock.SleepUntil(clock.Now() + 3600000000LL, interrupt);

    // Set while another thread sleeps: the wake brings it back.
    std::atomic<bool> stop{false};
    std::promise<void> sleeping;
    auto sleeper = std::async(std::launch::async, [&] {
        sleeping.set_value();
        clock.SleepUntil(clock.Now() + 3600000000LL, stop);
    });
    sleeping.get_future().wait();
    stop.store(true);
    clock.Wake();
    EXPECT_EQ(std::future_status::ready, sleeper.wait_for(std::chrono::seconds(30)));
}

} // namespace

} // namespace RunLoopTests_
