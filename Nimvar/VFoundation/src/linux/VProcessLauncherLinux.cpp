#include "VFoundation/VProcessLauncher.h"

#include "VFoundation/VLog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace VFoundation {

namespace {

// Collects the children this process started, and only those: waiting for
// any child would take the host's own children from it. The thread polls,
// so that it can be stopped when the library shuts down even while a child
// (a browser started in the foreground, say) is still running.
class Reaper
{
public:
    static Reaper& Get()
    {
        static Reaper s_reaper;
        return s_reaper;
    }

    void Add(pid_t child, VProcessLauncher::ExitFunction onExit)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_children.push_back(Child{child, std::move(onExit)});
        if (m_running)
            return;
        if (m_thread.joinable())
            m_thread.join();
        m_stop = false;
        m_running = true;
        m_thread = std::thread([this] { Run(); });
    }

    int Count()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<int>(m_children.size());
    }

    void Stop()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_stop = true;
        m_wake.notify_all();
        std::thread thread = std::move(m_thread);
        guard.unlock();
        if (thread.joinable())
            thread.join();
        guard.lock();
        Ended ended = CollectFinished();
        guard.unlock();
        Tell(ended);
    }

    ~Reaper() { Stop(); }

private:
    Reaper() = default;

    void Run()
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
            m_wake.wait_for(guard, std::chrono::milliseconds(50), [this] { return m_stop; });
        }
        m_running = false;
    }

    struct Child
    {
        pid_t pid;
        VProcessLauncher::ExitFunction onExit;
    };
    using Ended = std::vector<std::pair<VProcessLauncher::ExitFunction, int>>;

    // Under the lock: the listeners of the children collected, with their status.
    Ended CollectFinished()
    {
        Ended ended;
        for (auto it = m_children.begin(); it != m_children.end();) {
            int status = 0;
            const pid_t result = ::waitpid(it->pid, &status, WNOHANG);
            // Collected, or no longer ours to collect.
            if (result == it->pid || (result < 0 && errno != EINTR)) {
                if (it->onExit && result == it->pid)
                    ended.emplace_back(std::move(it->onExit), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
                it = m_children.erase(it);
            } else {
                ++it;
            }
        }
        return ended;
    }

    static void Tell(const Ended& ended)
    {
        for (const auto& [onExit, status] : ended)
            onExit(status);
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<Child> m_children;
    std::thread m_thread;
    bool m_running = false;
    bool m_stop = false;
};

} // namespace

bool VProcessLauncher::OpenWithDefaultApplication(const char* target, ExitFunction onExit)
{
    if (target == nullptr || target[0] == 0)
        return false;
    std::string argument(target);
    // A leading '-' would make the opener read the target as one of its options.
    if (argument[0] == '-')
        argument.insert(0, "./");
    return Launch({kOpenerProgram, argument}, std::move(onExit));
}

bool VProcessLauncher::SpawnAndReap(const std::vector<std::string>& arguments, ExitFunction onExit)
{
    if (arguments.empty() || arguments[0].empty())
        return false;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // The caller may be a host thread with signals blocked or handled: the
    // program starts clean.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    ::posix_spawnattr_setsigmask(&attributes, &noSignals);
    ::posix_spawnattr_setsigdefault(&attributes, &allSignals);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    pid_t child = 0;
    const int error = ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        VLog::Trace("Could not start %s: %s\n", argv[0], std::strerror(error));
        return false;
    }
    Reaper::Get().Add(child, std::move(onExit));
    return true;
}

int VProcessLauncher::UncollectedChildrenCount()
{
    return Reaper::Get().Count();
}

void VProcessLauncher::StopReaper()
{
    Reaper::Get().Stop();
}

} // namespace VFoundation
