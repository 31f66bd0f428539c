#pragma once
// The built launcher and test libraries as Wine shows them, copies of the
// launcher in folders of their own, runs of it, and the windows it shows.

#include "../../../Nimvar/VFoundation/tests/win32/FileSupportWin32.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace launchertest {

using win32filetest::Wide;

// A built file of the cross build, on drive Z: with backslashes.
inline std::string BuiltFile(const char* path)
{
    std::string windowsPath = std::string("Z:") + path;
    for (char& c : windowsPath) {
        if (c == '/')
            c = '\\';
    }
    return windowsPath;
}

inline std::string Program()
{
    return BuiltFile(BRONTEL_LAUNCHER_PROGRAM);
}
inline std::string RecordingLibrary()
{
    return BuiltFile(BRONTEL_LAUNCHER_RECORDING_LIBRARY);
}
inline std::string CorruptLibrary()
{
    return BuiltFile(BRONTEL_LAUNCHER_CORRUPT_LIBRARY);
}

// What lies beside the launcher's copy under its base name.
enum class Beside { kNothing, kRecordingLibrary, kCorruptLibrary, kTextFile };

// The launcher as Brontel_64.exe in a folder of its own.
class LauncherCopy
{
public:
    explicit LauncherCopy(Beside beside)
    {
        m_ready = ::CopyFileW(Wide(Program()).c_str(), Wide(ProgramPath()).c_str(), FALSE) != 0;
        const std::string library = m_folder.File("Brontel_64.dll");
        if (beside == Beside::kRecordingLibrary)
            m_ready = m_ready && ::CopyFileW(Wide(RecordingLibrary()).c_str(), Wide(library).c_str(), FALSE) != 0;
        else if (beside == Beside::kCorruptLibrary)
            m_ready = m_ready && ::CopyFileW(Wide(CorruptLibrary()).c_str(), Wide(library).c_str(), FALSE) != 0;
        else if (beside == Beside::kTextFile)
            m_ready = m_ready && win32filetest::WriteWholeFile(library, "not a program\r\n");
    }

    bool Ready() const { return m_ready && !m_folder.Path().empty(); }
    std::string ProgramPath() const { return m_folder.File("Brontel_64.exe"); }
    std::string File(const std::string& name) const { return m_folder.File(name); }

    // The library's log, one entry a line; empty when it logged nothing.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        const std::string text = win32filetest::ReadWholeFile(File("launcher.log"));
        if (text == "<missing>")
            return lines;
        std::istringstream stream(text);
        std::string line;
        while (std::getline(stream, line))
            lines.push_back(line);
        return lines;
    }

private:
    win32filetest::TempFolder m_folder;
    bool m_ready = false;
};

// One run of a launcher copy; ended by force when a test leaves it running.
class LauncherRun
{
public:
    LauncherRun(const std::string& program, const std::string& arguments)
    {
        std::wstring command = L"\"" + Wide(program) + L"\" " + Wide(arguments);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        m_started = ::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                     &m_process) != 0;
    }
    ~LauncherRun()
    {
        if (!m_started)
            return;
        if (::WaitForSingleObject(m_process.hProcess, 0) != WAIT_OBJECT_0)
            ::TerminateProcess(m_process.hProcess, 99);
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
    }
    LauncherRun(const LauncherRun&) = delete;
    LauncherRun& operator=(const LauncherRun&) = delete;

    bool Started() const { return m_started; }
    DWORD ProcessId() const { return m_process.dwProcessId; }
    // The exit code; kStillRunning when the run outlived a guard of a minute.
    DWORD Finish() const
    {
        if (!m_started || ::WaitForSingleObject(m_process.hProcess, 60000) != WAIT_OBJECT_0)
            return kStillRunning;
        DWORD code = kStillRunning;
        ::GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

    static constexpr DWORD kStillRunning = 0xFFFFFFFF;

private:
    PROCESS_INFORMATION m_process = {};
    bool m_started = false;
};

struct WindowSearch
{
    DWORD processId;
    const std::function<bool(HWND)>* matches;
    HWND found;
};

inline BOOL CALLBACK MatchWindow(HWND window, LPARAM searchAddress)
{
    auto& search = *reinterpret_cast<WindowSearch*>(searchAddress);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (processId == search.processId && ::IsWindowVisible(window) && (*search.matches)(window)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// The first visible top-level window of the process that matches, or null.
inline HWND FindWindowWhere(DWORD processId, const std::function<bool(HWND)>& matches)
{
    WindowSearch search = {processId, &matches, nullptr};
    ::EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline bool HasClass(HWND window, const char* className)
{
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    return std::strcmp(name, className) == 0;
}

// A visible top-level window of the process of that class and title (null:
// any title but "Error"), or null.
inline HWND FindWindowOf(DWORD processId, const char* className, const char* title)
{
    return FindWindowWhere(processId, [&](HWND window) {
        char text[64] = {};
        ::GetWindowTextA(window, text, sizeof text);
        return HasClass(window, className) &&
               (title != nullptr ? std::strcmp(text, title) == 0 : std::strcmp(text, "Error") != 0);
    });
}

// The splash: a visible dialog of the picture's size.
inline bool SplashShows(DWORD processId)
{
    const HWND splash = FindWindowOf(processId, "#32770", nullptr);
    RECT box = {};
    return splash != nullptr && ::GetWindowRect(splash, &box) && box.right - box.left == 632 &&
           box.bottom - box.top == 232;
}

// Polls for a condition; the limit only guards against a hang.
template <typename Condition>
bool WaitUntil(Condition condition)
{
    for (int i = 0; i < 6000; ++i) {
        if (condition())
            return true;
        ::Sleep(10);
    }
    return condition();
}

// What a message box showed, and what showed beside it.
struct SeenBox
{
    std::string caption;
    std::string text;
    bool splashShowed = false;
    bool unownedWithOkOnly = false;
};

// Watches a run for its message boxes (dialogs with a text): keeps what each
// showed and presses Yes where it offers Yes, else OK.
class MessageBoxWatcher
{
public:
    explicit MessageBoxWatcher(DWORD processId) : m_processId(processId)
    {
        m_thread = std::thread([this] { Watch(); });
    }
    ~MessageBoxWatcher() { Stop(); }
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    // The boxes seen, once the watching has stopped.
    std::vector<SeenBox> Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_boxes;
    }

private:
    void Watch()
    {
        HWND answered = nullptr;
        while (!m_stop) {
            const HWND box = FindWindowWhere(m_processId, [&](HWND window) {
                return window != answered && HasClass(window, "#32770") && ::GetDlgItem(window, 0xFFFF) != nullptr;
            });
            if (box != nullptr) {
                SeenBox seen;
                char caption[128] = {};
                char text[512] = {};
                ::GetWindowTextA(box, caption, sizeof caption);
                ::GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                seen.caption = caption;
                seen.text = text;
                seen.splashShowed = SplashShows(m_processId);
                seen.unownedWithOkOnly = ::GetWindow(box, GW_OWNER) == nullptr && ::GetDlgItem(box, IDOK) != nullptr &&
                                         ::GetDlgItem(box, IDCANCEL) == nullptr && ::GetDlgItem(box, IDNO) == nullptr;
                m_boxes.push_back(seen);
                ::PostMessageW(box, WM_COMMAND, ::GetDlgItem(box, IDYES) != nullptr ? IDYES : IDOK, 0);
                answered = box;
            }
            ::Sleep(10);
        }
    }

    DWORD m_processId;
    std::atomic<bool> m_stop{false};
    std::vector<SeenBox> m_boxes;
    std::thread m_thread;
};

} // namespace launchertest
