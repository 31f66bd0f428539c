/*
 * Polls started children from one background thread and hands exit codes to their listeners. Add
 * queues a child and starts the thread if none is running; the thread ends once the list is empty,
 * and a later Add starts a fresh one. The lock guards the list and both flags.
 */
#include "ChildReaper.h"

#include <chrono>

namespace VFoundation {

ChildReaper& ChildReaper::Get()
{
    static ChildReaper s_reaper;
    return s_reaper;
}

void ChildReaper::Add(intptr_t child, VProcessLauncher::ExitFunction onExit)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_children.push_back(Child{child, std::move(onExit)});
    if (m_running)
        return;
    // A thread that ran out of children is finished but still joinable, and assigning over a
    // joinable std::thread terminates the process.
    if (m_thread.joinable())
        m_thread.join();
    m_stop = false;
    m_running = true;
    m_thread = std::thread([this] { Run(); });
}

int ChildReaper::Count()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_children.size());
}

void ChildReaper::Stop()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_stop = true;
    m_wake.notify_all();
    // Joined without the lock, because Run needs it to finish.
    std::thread thread = std::move(m_thread);
    guard.unlock();
    if (thread.joinable())
        thread.join();
    guard.lock();
    Ended ended = CollectFinished();
    guard.unlock();
    Tell(ended);
}

void ChildReaper::Run()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        Ended ended = CollectFinished();
        if (!ended.empty()) {
            // Told without the lock: a listener may start another program.
            guard.unlock();
            Tell(ended);
            guard.lock();
        }
        if (m_children.empty() || m_stop)
            break;
        // The predicate lets Stop cut the 50 ms pause short.
        m_wake.wait_for(guard, std::chrono::milliseconds(50), [this] { return m_stop; });
    }
    m_running = false;
}

ChildReaper::Ended ChildReaper::CollectFinished()
{
    Ended ended;
    for (auto it = m_children.begin(); it != m_children.end();) {
        int exitCode = -1;
        const ChildPoll poll = PollChild(it->id, exitCode);
        if (poll == ChildPoll::e_running) {
            ++it;
            continue;
        }
        // A child reported as e_gone is dropped without telling its listener.
        if (poll == ChildPoll::e_ended && it->onExit)
            ended.emplace_back(std::move(it->onExit), exitCode);
        it = m_children.erase(it);
    }
    return ended;
}

void ChildReaper::Tell(const Ended& ended)
{
    for (const auto& [onExit, status] : ended)
        onExit(status);
}

} // namespace VFoundation
