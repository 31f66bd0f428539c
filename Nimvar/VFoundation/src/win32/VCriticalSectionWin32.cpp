#include "VFoundation/VCriticalSection.h"

#include "VFoundation/VThread.h"
#include "VFoundation/VTimedPoll.h"

#include <climits>

// Polled in steps of at most 5 ms, so a short time-out holds the caller for
// about its own length.
bool VCriticalSection::TryCriticalSection(int ms) const
{
    // The longest time-out stands for no limit.
    if (ms == INT_MAX)
        return Enter(-1);
    return VTimedPoll(ms, [this] { return Enter(0); }, [](int sleepMs) { VThread::Sleep(sleepMs); });
}
