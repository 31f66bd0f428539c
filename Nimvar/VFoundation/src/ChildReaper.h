#pragma once
// Collects the children this process started, and only those: waiting for
// any child would take the host's own children from it. The thread polls,
// so that it can be stopped when the library shuts down even while a child
// (a browser started in the foreground, say) is still running.

#include "VFoundation/VProcessLauncher.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace VFoundation {

// The platform's part: a child's process id (POSIX) or process handle
// (Windows), and one look at it without waiting.
enum class ChildPoll { e_running, e_ended, e_gone };
// e_ended fills the exit code (-1 when unknown) and releases what the
// platform held for the child; e_gone means it is no longer ours to collect.
ChildPoll PollChild(intptr_t child, int& exitCode);

class ChildReaper
{
public:
    static ChildReaper& Get();

    void Add(intptr_t child, VProcessLauncher::ExitFunction onExit);
    int Count();
    void Stop();

    ~ChildReaper() { Stop(); }

private:
    ChildReaper() = default;
    using Ended = std::vector<std::pair<VProcessLauncher::ExitFunction, int>>;

    void Run();
    // Under the lock: the listeners of the children collected, with their status.
    Ended CollectFinished();
    static void Tell(const Ended& ended);

    struct Child
    {
        intptr_t id;
        VProcessLauncher::ExitFunction onExit;
    };

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<Child> m_children;
    std::thread m_thread;
    bool m_running = false;
    bool m_stop = false;
};

} // namespace VFoundation
