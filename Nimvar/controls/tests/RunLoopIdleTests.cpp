// The standalone event loop drives the timer's idle entry: while the timer has
// callbacks the loop runs a full pass every 40 ms of its clock and waits in
// between; without callbacks it no longer calls in.

#include "ScriptedEventSource.h"
#include "TimerTestSupport.h"

#include "application/CApplicationRunLoop.h"

namespace RunLoopIdleTests_ {

using timertest::Probe;
using VApplication::CApplicationRunLoop;
using VCtrl::CStaticTimer;
using VCtrl::CTimerPassRunner;

namespace {

class RunLoopIdle : public timertest::TimerTest
{
protected:
    void SetUp() override
    {
        TimerTest::SetUp();
        CApplicationRunLoop::SetClock(&m_clock);
        CApplicationRunLoop::SetEventSource(&m_source);
    }
    void TearDown() override
    {
        CApplicationRunLoop::SetEventSource(nullptr);
        CApplicationRunLoop::SetClock(nullptr);
        TimerTest::TearDown();
    }

    sandbox::ScriptedEventSource m_source{m_clock};
};

TEST_F(RunLoopIdle, TheLoopRunsAFullPassEveryPeriod)
{
    EXPECT_EQ(nullptr, CApplicationRunLoop::GetIdleHandler());
    Probe drawing(m_log, "D");
    std::vector<int64_t> tickTimes;
    drawing.onTick = [&] { tickTimes.push_back(NowMs()); };
    CStaticTimer::RegisterCallback(&drawing);
    EXPECT_NE(nullptr, CApplicationRunLoop::GetIdleHandler());

    CApplicationRunLoop::RunEventLoopForPeriod(0.2);
    EXPECT_EQ((std::vector<int64_t>{0, 40, 80, 120, 160, 200}), tickTimes);
    // Between passes the loop waits for events exactly until the next is due.
    for (int64_t wait : m_source.waits)
        EXPECT_EQ(CTimerPassRunner::kPassPeriod, wait);

    // Ended by a callback: the pass that asks returns the loop.
    drawing.onTick = [&] {
        tickTimes.push_back(NowMs());
        if (tickTimes.size() == 8)
            CApplicationRunLoop::EndEventLoop();
    };
    CApplicationRunLoop::RunEventLoop();
    EXPECT_EQ(8u, tickTimes.size());
    EXPECT_EQ(280, tickTimes.back());

    CStaticTimer::UnregisterCallback(&drawing);
    EXPECT_EQ(nullptr, CApplicationRunLoop::GetIdleHandler());
}

TEST_F(RunLoopIdle, TheIdleHandlerAsksToRunAgainWhenTheNextPassIsDue)
{
    Probe drawing(m_log, "D");
    CStaticTimer::RegisterCallback(&drawing);
    EXPECT_EQ(CTimerPassRunner::kPassPeriod, CTimerPassRunner::RunLoopIdle());
    EXPECT_EQ(1, drawing.ticks);
    m_clock.AdvanceMs(15);
    EXPECT_EQ(25000, CTimerPassRunner::RunLoopIdle());
    m_clock.AdvanceMs(30);
    EXPECT_EQ(CTimerPassRunner::kPassPeriod, CTimerPassRunner::RunLoopIdle());
    EXPECT_EQ(2, drawing.ticks);
    CStaticTimer::UnregisterCallback(&drawing);
}

} // namespace

} // namespace RunLoopIdleTests_
