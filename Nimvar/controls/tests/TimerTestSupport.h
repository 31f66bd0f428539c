#pragma once
// What the timer tests share: a callback that records its calls, and a
// fixture that gives the pass runner a hand-advanced clock and checks that
// every test leaves no timer and no library thread behind.

#include "FakeUIClock.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/CUILock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace timertest {

// The calls of every probe in order: "A" a tick of A, "A!" a completion.
class CallLog
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> entries;
        entries.swap(m_entries);
        return entries;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

class Probe : public VCtrl::CAutoTimerCallback
{
public:
    Probe(CallLog& log, std::string name, bool draws = true) : m_log(log), m_name(std::move(name))
    {
        SetTickDraws(draws);
    }

    void ATC_Tick() override
    {
        ticks.fetch_add(1);
        m_log.Add(m_name);
        if (onTick)
            onTick();
    }

    void ATC_Complete() override
    {
        completions.fetch_add(1);
        m_log.Add(m_name + "!");
        if (onComplete)
            onComplete();
    }

    std::atomic<int> ticks{0};
    std::atomic<int> completions{0};
    // Set before registering; run on whichever thread runs the pass.
    std::function<void()> onTick;
    std::function<void()> onComplete;

private:
    CallLog& m_log;
    std::string m_name;
};

class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(nullptr, VCtrl::CStaticTimer::GetIfExists());
        ASSERT_TRUE(VCtrl::CTimerPassRunner::SetClock(&m_clock));
    }

    void TearDown() override
    {
        EXPECT_EQ(nullptr, VCtrl::CStaticTimer::GetIfExists()) << "a test left the timer running";
        EXPECT_EQ(0, VCtrl::CTimerPassRunner::ThreadCount()) << "a test left a library thread";
        VCtrl::CTimerPassRunner::SetClock(nullptr);
    }

    // Milliseconds since the clock's start.
    int64_t NowMs() { return (m_clock.Now() - sandbox::FakeUIClock::kStart) / 1000; }

    static void FullPass() { VCtrl::CStaticTimer::Get()->ProcessCallbackList(); }
    static void NonDrawingPass() { VCtrl::CStaticTimer::Get()->ProcessNonDrawingCallbackList(); }
    static uint32_t TickCount() { return VCtrl::CStaticTimer::Get()->GetTickCount(); }

    sandbox::FakeUIClock m_clock;
    CallLog m_log;
};

} // namespace timertest
