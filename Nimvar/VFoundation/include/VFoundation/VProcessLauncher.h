#pragma once
// Starts other programs on the user's behalf, and opens a file, folder or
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
    // Opens the file, folder or address with its default application.
    // Linux: the desktop's opener ("xdg-open") with the target. Windows:
    // VShellOpen::Open, the shell's "open" of what its check lets through
    // (false for the rest); no program of ours runs, so onExit is never told.
    static bool OpenWithDefaultApplication(const char* target, ExitFunction onExit = {});
#ifndef _WIN32
    // The program that OpenWithDefaultApplication starts.
    static constexpr const char* kOpenerProgram = "xdg-open";
#endif

    // The platform launch; a background reaper collects the program when it
    // ends, so no finished child lingers. Linux: the program starts with
    // default signal handling, an empty signal mask and standard input from
    // /dev/null. Windows: CreateProcessW of QuotedCommandLine, inheriting no
    // handles; never through a command interpreter.
    static bool SpawnAndReap(const std::vector<std::string>& arguments, ExitFunction onExit = {});
#ifdef _WIN32
    // The command line that gives the program exactly these arguments as
    // the C runtime and CommandLineToArgvW split it: the program in quotes,
    // each other argument as it is when it needs none, else in quotes with
    // the backslashes before a quote or the closing quote doubled and its
    // quotes escaped. False for text that is not UTF-8, holds a zero byte,
    // or a program name holding a quote.
    static bool QuotedCommandLine(const std::vector<std::string>& arguments, std::wstring& commandLine);
#endif
    // Children started by SpawnAndReap that have not been collected yet.
    static int UncollectedChildrenCount();
    // Ends the reaper thread (library shut-down); a child still running then
    // is collected by the reaper of a later start, if any.
    static void StopReaper();
};

} // namespace VFoundation
