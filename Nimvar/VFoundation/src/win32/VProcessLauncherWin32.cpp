#include "VFoundation/VProcessLauncher.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VShellOpen.h"

#include "Utf16Path.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace VFoundation {

namespace {

// Waits for the children this process started, polling so that it can be
// stopped when the library shuts down while a child still runs.
class Reaper
{
public:
    static Reaper& Get()
    {
        static Reaper s_reaper;
        return s_reaper;
    }

    void Add(HANDLE process, VProcessLauncher::ExitFunction onExit)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_children.push_back(Child{process, std::move(onExit)});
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
        HANDLE process;
        VProcessLauncher::ExitFunction onExit;
    };
    using Ended = std::vector<std::pair<VProcessLauncher::ExitFunction, int>>;

    // Under the lock: the listeners of the children that ended, with their
    // exit codes.
    Ended CollectFinished()
    {
        Ended ended;
        for (auto it = m_children.begin(); it != m_children.end();) {
            if (::WaitForSingleObject(it->process, 0) == WAIT_TIMEOUT) {
                ++it;
                continue;
            }
            DWORD code = 0;
            const bool known = ::GetExitCodeProcess(it->process, &code) != 0;
            if (it->onExit)
                ended.emplace_back(std::move(it->onExit), known ? static_cast<int>(code) : -1);
            ::CloseHandle(it->process);
            it = m_children.erase(it);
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

bool WideArgument(const std::string& text, std::wstring& wide)
{
    return text.find('\0') == std::string::npos && win32::Utf16FromUtf8(text.c_str(), wide);
}

void AppendQuoted(const std::wstring& argument, std::wstring& line)
{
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

bool VProcessLauncher::QuotedCommandLine(const std::vector<std::string>& arguments, std::wstring& commandLine)
{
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
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        VLog::Trace("Could not start %s: error %lu\n", arguments[0].c_str(), ::GetLastError());
        return false;
    }
    ::CloseHandle(process.hThread);
    Reaper::Get().Add(process.hProcess, std::move(onExit));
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
