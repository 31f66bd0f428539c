#pragma once
// Starts other programs on the user's behalf, for opening a file, folder or
// web address with its default application. Programs are started with an
// argument vector, never through a shell, so no text handed in can change
// what runs. Every start goes through one launch function, which tests
// replace to see the argument vectors without starting anything.

#include <functional>
#include <string>
#include <vector>

namespace VFoundation {

class VProcessLauncher
{
public:
    // arguments[0] names the program (looked up on PATH); true when it started.
    using LaunchFunction = std::function<bool(const std::vector<std::string>& arguments)>;

    // Told the exit status of a program that ended (-1: ended by a signal),
    // on the reaper's thread.
    using ExitFunction = std::function<void(int status)>;

    // Replaces the launch function; an empty one restores SpawnAndReap.
    static void SetLaunchFunction(LaunchFunction launch);
    // Starts the program through the current launch function; false for an
    // empty vector or when it could not be started. Only SpawnAndReap tells
    // onExit how the program ended.
    static bool Launch(const std::vector<std::string>& arguments, ExitFunction onExit = {});
    // The desktop's opener ("xdg-open") with the file, folder or address.
    static bool OpenWithDefaultApplication(const char* target, ExitFunction onExit = {});
    // The program that OpenWithDefaultApplication starts.
    static constexpr const char* kOpenerProgram = "xdg-open";

    // The platform launch: the program starts with default signal handling,
    // an empty signal mask and standard input from /dev/null; a background
    // reaper collects it when it ends, so no finished child lingers.
    static bool SpawnAndReap(const std::vector<std::string>& arguments, ExitFunction onExit = {});
    // Children started by SpawnAndReap that have not been collected yet.
    static int UncollectedChildrenCount();
    // Ends the reaper thread (library shut-down); a child still running then
    // is collected by the reaper of a later start, if any.
    static void StopReaper();
};

} // namespace VFoundation
