/*
 * Starts a process through a replaceable launch function, or through SpawnAndReap when none is
 * set.
 */
#include "VFoundation/VProcessLauncher.h"

#include <mutex>

namespace VFoundation {

namespace {
std::mutex& LaunchFunctionLock()
{
    static std::mutex s_lock;
    return s_lock;
}
VProcessLauncher::LaunchFunction& CurrentLaunchFunction()
{
    static VProcessLauncher::LaunchFunction s_launch;
    return s_launch;
}
} // namespace

void VProcessLauncher::SetLaunchFunction(LaunchFunction launch)
{
    std::lock_guard<std::mutex> guard(LaunchFunctionLock());
    CurrentLaunchFunction() = std::move(launch);
}

bool VProcessLauncher::Launch(const std::vector<std::string>& arguments, ExitFunction onExit)
{
    // The first argument must not be empty, or nothing is started.
    if (arguments.empty() || arguments[0].empty())
        return false;
    LaunchFunction launch;
    {
        // The function is copied under the lock and called outside it, so it may call
        // SetLaunchFunction itself without deadlocking.
        std::lock_guard<std::mutex> guard(LaunchFunctionLock());
        launch = CurrentLaunchFunction();
    }
    return launch ? launch(arguments) : SpawnAndReap(arguments, std::move(onExit));
}

} // namespace VFoundation
