#pragma once
// The clock that paces the user interface: the event loop's idle calls and
// the GUI timer's passes. Times are monotonic microseconds. Tests install a
// clock they advance by hand, so nothing they check depends on real time.

#include <atomic>
#include <cstdint>

namespace VApplication {

class IUIClock
{
public:
    virtual ~IUIClock() = default;

    // Microseconds on a monotonic scale; only differences mean anything.
    virtual int64_t Now() = 0;
    // Blocks until Now() reaches the deadline or the interrupt flag is set
    // (seen at the latest after the next Wake). May return early: callers
    // check again.
    virtual void SleepUntil(int64_t deadline, const std::atomic<bool>& interrupt) = 0;
    // Makes every SleepUntil in progress look at its interrupt flag again.
    // Any thread; call it after setting a flag.
    virtual void Wake() = 0;
};

// The process's monotonic clock (the foundation's stop watch). Not destroyed
// at exit; the application library's last shut-down frees it
// (ReleaseSystemUIClock, with no thread sleeping on it) and the next use
// makes a new one, whose times go on from where the old one stopped.
IUIClock& SystemUIClock();
void ReleaseSystemUIClock();

} // namespace VApplication
