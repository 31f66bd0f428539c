/*
 * Starts programs with posix_spawnp and collects their exit status so that they don't stay behind
 * as zombies. A started child's pid goes, with its exit callback, to the one shared ChildReaper,
 * which the count and stop calls also reach. PollChild checks a single pid without blocking and
 * tells running, ended and uncollectable apart.
 */
#include "VFoundation/VProcessLauncher.h"

#include "../ChildReaper.h"

#include "VFoundation/VLog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

extern char** environ;

namespace VFoundation {

ChildPoll PollChild(intptr_t child, int& exitCode)
{
    int status = 0;
    const pid_t pid = static_cast<pid_t>(child);
    const pid_t result = ::waitpid(pid, &status, WNOHANG);
    if (result == pid) {
        // An exit code of 3 gives 3; a child killed by a signal has no exit code and gives -1.
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return ChildPoll::e_ended;
    }
    // No longer ours to collect.
    if (result < 0 && errno != EINTR)
        return ChildPoll::e_gone;
    // Reached when waitpid returns 0, or was interrupted and can simply be asked again later.
    return ChildPoll::e_running;
}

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
    // These pointers borrow from the strings in arguments, which must stay unchanged until the
    // spawn returns. The closing null marks the end of the list.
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
    // posix_spawnp returns its error number instead of setting errno.
    if (error != 0) {
        VLog::Trace("Could not start %s: %s\n", argv[0], std::strerror(error));
        return false;
    }
    // Only a child that really started is handed over; on each false return above, onExit is
    // dropped without being called.
    ChildReaper::Get().Add(static_cast<intptr_t>(child), std::move(onExit));
    return true;
}

int VProcessLauncher::UncollectedChildrenCount()
{
    return ChildReaper::Get().Count();
}

void VProcessLauncher::StopReaper()
{
    ChildReaper::Get().Stop();
}

} // namespace VFoundation
