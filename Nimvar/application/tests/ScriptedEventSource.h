#pragma once
// Stands in for a window system behind the event loop: events arrive at
// scripted times (microseconds after FakeUIClock::kStart); a wait advances
// the clock to the next of them or to the time-out, whichever comes first,
// and dispatching records when each event was handed out.

#include "FakeUIClock.h"

#include "application/CApplicationRunLoop.h"

#include <algorithm>
#include <vector>

namespace sandbox {

class ScriptedEventSource : public VApplication::IRunLoopEventSource
{
public:
    explicit ScriptedEventSource(FakeUIClock& clock, std::vector<int64_t> eventTimes = {})
        : m_clock(clock), m_eventTimes(std::move(eventTimes))
    {
    }

    void WaitAndDispatch(int64_t timeout) override
    {
        waits.push_back(timeout);
        const int64_t now = m_clock.Now() - FakeUIClock::kStart;
        int64_t until = now + timeout;
        if (m_next < m_eventTimes.size() && m_eventTimes[m_next] < until)
            until = std::max(now, m_eventTimes[m_next]);
        m_clock.Advance(until - now);
        while (m_next < m_eventTimes.size() && m_eventTimes[m_next] <= until) {
            dispatchedAt.push_back(until);
            ++m_next;
        }
    }

    void Wake() override { ++wakes; }

    std::vector<int64_t> waits;
    std::vector<int64_t> dispatchedAt;
    int wakes = 0;

private:
    FakeUIClock& m_clock;
    std::vector<int64_t> m_eventTimes;
    size_t m_next = 0;
};

} // namespace sandbox
