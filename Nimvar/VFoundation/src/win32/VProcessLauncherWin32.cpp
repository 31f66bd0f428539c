/*
 * Starts programs on Windows from a list of UTF-8 arguments and lets their exit be polled later.
 * The list is first joined into one quoted UTF-16 command line, because CreateProcessW takes a
 * single string that the child splits again. The new process's handle then goes to the shared
 * ChildReaper as an integer, the form in which PollChild takes a child.
 */
#include "VFoundation/VProcessLauncher.h"

#include "../ChildReaper.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VShellOpen.h"

#include "Utf16Path.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace VFoundation {

namespace {

bool WideArgument(const std::string& text, std::wstring& wide)
{
    // The conversion reads a C string, so an embedded null would silently cut the argument short;
    // such text is refused instead.
    return text.find('\0') == std::string::npos && win32::Utf16FromUtf8(text.c_str(), wide);
}

void AppendQuoted(const std::wstring& argument, std::wstring& line)
{
    // An empty argument needs quotes too, or it would vanish from the line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // Before the closing quote too.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

} // namespace

// Returns at once. Once it reports e_ended the handle is closed, so the same child must not be
// polled again. While the child runs, exitCode is left untouched; -1 means the code could not be
// read.
ChildPoll PollChild(intptr_t child, int& exitCode)
{
    HANDLE process = reinterpret_cast<HANDLE>(child);
    if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
        return ChildPoll::e_running;
    DWORD code = 0;
    exitCode = ::GetExitCodeProcess(process, &code) != 0 ? static_cast<int>(code) : -1;
    ::CloseHandle(process);
    return ChildPoll::e_ended;
}

bool VProcessLauncher::QuotedCommandLine(const std::vector<std::string>& arguments, std::wstring& commandLine)
{
    // Stays empty on failure, as the line is built apart and moved in last.
    commandLine.clear();
    std::wstring program;
    // The program's name is read up to the next quote, without escapes.
    if (arguments.empty() || !WideArgument(arguments[0], program) || program.empty() ||
        program.find(L'"') != std::wstring::npos)
        return false;
    std::wstring line = L"\"" + program + L"\"";
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::wstring argument;
        if (!WideArgument(arguments[i], argument))
            return false;
        line += L' ';
        AppendQuoted(argument, line);
    }
    commandLine = std::move(line);
    return true;
}

bool VProcessLauncher::OpenWithDefaultApplication(const char* target, ExitFunction)
{
    return VShellOpen::Open(target);
}

bool VProcessLauncher::SpawnAndReap(const std::vector<std::string>& arguments, ExitFunction onExit)
{
    std::wstring commandLine;
    if (!QuotedCommandLine(arguments, commandLine)) {
        VLog::Trace("Could not start a program: its name or arguments cannot be passed\n");
        return false;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, hence the mutable buffer.
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        VLog::Trace("Could not start %s: error %lu\n", arguments[0].c_str(), ::GetLastError());
        return false;
    }
    ::CloseHandle(process.hThread);
    ChildReaper::Get().Add(reinterpret_cast<intptr_t>(process.hProcess), std::move(onExit));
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
