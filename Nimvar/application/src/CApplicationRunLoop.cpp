/*
 * Runs the event loop as repeated turns: each calls the idle handler, then waits for events or
 * sleeps no longer than that handler and the deadline allow. The endless and the timed loop share
 * RunTurns and differ in what stops them. Source, idle handler, clock and end flag are
 * process-wide atomics, and source and handler are read again every turn, so replacing them
 * affects a running loop.
 */
#include "application/CApplicationRunLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace VApplication {

namespace {

std::atomic<IRunLoopEventSource*> s_source{nullptr};
std::atomic<CApplicationRunLoop::IdleHandler> s_idle{nullptr};
std::atomic<IUIClock*> s_clock{nullptr};
std::atomic<bool> s_endRequested{false};
// Never set: the period loop ignores ends, so its sleeps need no interrupt.
const std::atomic<bool> s_noInterrupt{false};

// The installed source, else the platform's own (Windows: the message queue).
IRunLoopEventSource* Source()
{
    if (IRunLoopEventSource* source = s_source.load())
        return source;
#ifdef _WIN32
    return &CApplicationRunLoop::MessageQueueEventSource();
#else
    return nullptr;
#endif
}

IUIClock& Clock()
{
    IUIClock* clock = s_clock.load();
    return clock != nullptr ? *clock : SystemUIClock();
}

} // namespace

int CApplicationRunLoop::RunEventLoop()
{
    return RunTurns(true, 0);
}

void CApplicationRunLoop::RunEventLoopForPeriod(double seconds)
{
    // Written this way round so that NaN returns too.
    if (!(seconds > 0.0))
        return;
    // 0.25 s gives 250000 microseconds; the cap of 1e9 s keeps the sum within 64 bits.
    const int64_t deadline = Clock().Now() + std::llround(std::min(seconds, 1e9) * 1e6);
    RunTurns(false, deadline);
}

void CApplicationRunLoop::EndEventLoop()
{
    // Set before the wakes, so a woken loop finds it. With no endless loop running it stays set
    // and ends the next one before its first idle call.
    s_endRequested.store(true);
    if (IRunLoopEventSource* source = Source())
        source->Wake();
    Clock().Wake();
}

int CApplicationRunLoop::RunTurns(bool untilEnd, int64_t deadline)
{
    IUIClock& clock = Clock();
    for (;;) {
        // The exchange consumes the request, so it ends one loop only.
        if (untilEnd && s_endRequested.exchange(false))
            return 0;
        int64_t wait = kLongestWait;
        if (IdleHandler idle = s_idle.load()) {
            const int64_t wanted = idle();
            // A negative answer leaves the longest wait in place; 0 means no waiting.
            if (wanted >= 0)
                wait = std::min(wait, wanted);
        }
        // The idle turn may have asked for the end.
        if (untilEnd && s_endRequested.exchange(false))
            return 0;
        // Read after the idle call, whose running time thus counts towards the deadline.
        const int64_t now = clock.Now();
        if (!untilEnd) {
            if (now >= deadline)
                return 0;
            wait = std::min(wait, deadline - now);
        }
        if (IRunLoopEventSource* source = Source()) {
            int quitCode = 0;
            if (source->WaitAndDispatchTurn(wait, untilEnd, quitCode))
                return quitCode;
        } else if (wait > 0)
            clock.SleepUntil(now + wait, untilEnd ? s_endRequested : s_noInterrupt);
    }
}

void CApplicationRunLoop::SetEventSource(IRunLoopEventSource* source)
{
    s_source.store(source);
}

void CApplicationRunLoop::SetIdleHandler(IdleHandler handler)
{
    s_idle.store(handler);
}

CApplicationRunLoop::IdleHandler CApplicationRunLoop::GetIdleHandler()
{
    return s_idle.load();
}

void CApplicationRunLoop::SetClock(IUIClock* clock)
{
    s_clock.store(clock);
}

} // namespace VApplication
