#pragma once
// Runs one disabled case of a test program (this one or a copy of it) as a
// child process, with one variable added to this process's environment and
// its output sent nowhere (its test lines would read as the parent's).

#include "../../../VFoundation/tests/win32/FileSupportWin32.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace win32apptest {

struct ChildRun
{
    bool finished = false;
    DWORD exitCode = 0;
};

// This process's environment with the variable set, without the test
// runner's settings (a shard of the parent's run would run nothing).
inline std::wstring ChildEnvironment(const std::wstring& variable, const std::wstring& value)
{
    std::vector<std::wstring> entries;
    const std::wstring assignment = variable + L"=";
    wchar_t* const block = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry != nullptr && *entry != 0; entry += std::wcslen(entry) + 1) {
        const std::wstring text(entry);
        if (::_wcsnicmp(entry, L"GTEST_", 6) != 0 && ::_wcsnicmp(entry, assignment.c_str(), assignment.size()) != 0)
            entries.push_back(text);
    }
    ::FreeEnvironmentStringsW(block);
    entries.push_back(assignment + value);
    // The system keeps the block sorted by name, ignoring case.
    std::sort(entries.begin(), entries.end(),
              [](const std::wstring& a, const std::wstring& b) { return ::_wcsicmp(a.c_str(), b.c_str()) < 0; });
    std::wstring environment;
    for (const std::wstring& entry : entries)
        environment += entry + L'\0';
    return environment + L'\0';
}

// Waits at most limitMs (a guard against a hung child, not a measure).
inline ChildRun RunChildCase(const std::string& program, const std::string& childCase, const std::wstring& variable,
                             const std::wstring& value, DWORD limitMs)
{
    ChildRun run;
    std::wstring command = L"\"" + win32filetest::Wide(program) +
                           L"\" --gtest_also_run_disabled_tests --gtest_filter=" + win32filetest::Wide(childCase);
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    const HANDLE nowhere = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nowhere;
    startup.hStdOutput = nowhere;
    startup.hStdError = nowhere;
    PROCESS_INFORMATION process = {};
    std::wstring environment = ChildEnvironment(variable, value);
    const BOOL started = ::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                          &environment[0], nullptr, &startup, &process);
    if (nowhere != INVALID_HANDLE_VALUE)
        ::CloseHandle(nowhere);
    if (!started)
        return run;
    if (::WaitForSingleObject(process.hProcess, limitMs) == WAIT_OBJECT_0)
        run.finished = ::GetExitCodeProcess(process.hProcess, &run.exitCode) != 0;
    else
        ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return run;
}

} // namespace win32apptest
