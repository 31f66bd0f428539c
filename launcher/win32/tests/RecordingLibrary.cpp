// A library the launcher runs in the tests: it logs each entry, what it saw
// of the splash, and its own unloading into launcher.log beside itself, and
// keeps a picture of the splash as splash.ppm. A command line starting with
// "wait" makes StandAloneMain show a window and run until it is closed.

#include "DibCanvas.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Records what a host process does with this library, so that a test can read it from files
// afterwards. DllMain stores the module handle first, and BesideLibrary derives the folder for the
// files from it. The exported entries each add a line through Log, which goes through WriteFile,
// and PostLoadInitialize also copies the splash's pixels. StandAloneMain returns at once unless
// told to wait, when it runs a message loop until its window is destroyed.
HMODULE g_module = nullptr;

std::wstring BesideLibrary(const wchar_t* name)
{
    wchar_t path[MAX_PATH + 1];
    const DWORD length = ::GetModuleFileNameW(g_module, path, MAX_PATH + 1);
    std::wstring folder(path, length);
    return folder.substr(0, folder.rfind(L'\\') + 1) + name;
}

// Shares its name with the Win32 function, so the call inside needs its leading :: to reach that
// one.
void WriteFile(const wchar_t* name, const std::string& bytes, bool append)
{
    // Append access alone puts the bytes at the end of the file, and OPEN_ALWAYS creates it for
    // the first line. Without append, CREATE_ALWAYS discards earlier contents.
    const HANDLE file = ::CreateFileW(BesideLibrary(name).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                                      FILE_SHARE_READ, nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

void Log(const std::string& line)
{
    WriteFile(L"launcher.log", line + "\n", true);
}

BOOL CALLBACK FindSplash(HWND window, LPARAM found)
{
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    char className[16] = {};
    ::GetClassNameA(window, className, sizeof className);
    RECT box = {};
    ::GetWindowRect(window, &box);
    // Message boxes share the class #32770, so the size of 632 by 232 is what tells the splash
    // apart.
    if (processId == ::GetCurrentProcessId() && std::strcmp(className, "#32770") == 0 &&
        ::IsWindowVisible(window) && box.right - box.left == 632 && box.bottom - box.top == 232) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND VisibleSplash()
{
    HWND found = nullptr;
    ::EnumWindows(&FindSplash, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The window's pixels as a binary PPM.
void KeepPicture(HWND window)
{
    // A client rectangle starts at 0,0, so right and bottom are the width and height.
    RECT box = {};
    ::GetClientRect(window, &box);
    dibcanvas::Canvas canvas(box.right, box.bottom);
    const HDC source = ::GetDC(window);
    ::BitBlt(canvas.Dc(), 0, 0, canvas.Width(), canvas.Height(), source, 0, 0, SRCCOPY);
    ::ReleaseDC(window, source);
    // Exactly one newline may follow 255, as the reader takes the byte after it to be the first
    // pixel.
    std::string ppm = "P6\n" + std::to_string(canvas.Width()) + " " + std::to_string(canvas.Height()) + "\n255\n";
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            ppm += static_cast<char>(canvas.Red(x, y));
            ppm += static_cast<char>(canvas.Green(x, y));
            ppm += static_cast<char>(canvas.Blue(x, y));
        }
    }
    WriteFile(L"splash.ppm", ppm, false);
}

LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// The class is unregistered at the end because its window procedure lies in this library, and
// Windows does not drop a library's classes when it is unloaded.
void RunMainWindow()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &MainWindowProcedure;
    windowClass.hInstance = g_module;
    windowClass.lpszClassName = L"RecordingStandalone";
    ::RegisterClassW(&windowClass);
    const HWND window = ::CreateWindowW(L"RecordingStandalone", L"Recording Standalone", WS_OVERLAPPEDWINDOW,
                                        100, 100, 300, 200, nullptr, nullptr, g_module, nullptr);
    ::ShowWindow(window, SW_SHOW);
    Log("window " + std::to_string(reinterpret_cast<uintptr_t>(window)));
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error, and either ends the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::UnregisterClassW(L"RecordingStandalone", g_module);
}

} // namespace

extern "C" __declspec(dllexport) void PostLoadInitialize()
{
    const HWND splash = VisibleSplash();
    std::string seen = "none";
    if (splash != nullptr) {
        KeepPicture(splash);
        RECT box = {};
        ::GetWindowRect(splash, &box);
        // On a 1920 by 1080 screen a centred splash gives "shown at 644,424".
        seen = "shown at " + std::to_string(box.left) + "," + std::to_string(box.top);
    }
    Log("PostLoadInitialize splash=" + seen);
}

extern "C" __declspec(dllexport) void StandAloneMain(char* commandLine)
{
    const size_t length = std::strlen(commandLine);
    Log(std::string("StandAloneMain splash=") + (VisibleSplash() != nullptr ? "shown" : "none") +
        " length=" + std::to_string(length) + " [" + commandLine + "]");
    // Only the first four characters count, so "wait" with more after it also opens the window.
    if (std::strncmp(commandLine, "wait", 4) == 0)
        RunMainWindow();
}

extern "C" __declspec(dllexport) void PreUnloadUninitialize()
{
    Log("PreUnloadUninitialize");
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    // Freed by FreeLibrary, not torn down with the process.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        Log("freed");
    return TRUE;
}
