#pragma once
// A user-interface clock that moves only when a test advances it. Sleepers
// wake when the time reaches their deadline or when they are interrupted, and
// a test can wait until its background threads are parked again, so what
// they do between two advances is fixed.

#include "application/VUIClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace sandbox {

class FakeUIClock : public VApplication::IUIClock
{
public:
    // Far from zero, so that "no time yet" and "time zero" never meet.
    static constexpr int64_t kStart = 1000000000;

    int64_t Now() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }

    void SleepUntil(int64_t deadline, const std::atomic<bool>& interrupt) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        Sleeper sleeper{deadline, &interrupt};
        m_sleepers.push_back(&sleeper);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_now >= deadline || interrupt.load(); });
        m_sleepers.erase(std::find(m_sleepers.begin(), m_sleepers.end(), &sleeper));
        m_changed.notify_all();
    }

    void Wake() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changed.notify_all();
    }

    void Advance(int64_t microseconds)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_now += microseconds;
        m_changed.notify_all();
    }

    void AdvanceMs(int64_t milliseconds) { Advance(milliseconds * 1000); }

    // Waits until as many sleepers as expected() says are parked on a
    // deadline still ahead and uninterrupted. False after the time limit.
    bool WaitUntilParked(const std::function<int()>& expected,
                         std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (ParkedCount() == expected())
                return true;
            if (std::chrono::steady_clock::now() >= giveUp)
                return false;
            // expected() may change without a notification here (a thread
            // ending): look again now and then.
            m_changed.wait_for(lock, std::chrono::milliseconds(2));
        }
    }

    int ParkedSleepers()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return ParkedCount();
    }

private:
    struct Sleeper
    {
        int64_t deadline;
        const std::atomic<bool>* interrupt;
    };

    int ParkedCount() const
    {
        return static_cast<int>(std::count_if(m_sleepers.begin(), m_sleepers.end(), [this](const Sleeper* s) {
            return s->deadline > m_now && !s->interrupt->load();
        }));
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int64_t m_now = kStart;
    std::vector<Sleeper*> m_sleepers;
};

} // namespace sandbox
