// Brontel_64.exe: starts the standalone application. Keeps one copy per user
// and session, shows the splash picture with the library's version while the
// library beside it (same base name, ".dll") builds its host, then runs the
// library's three standalone entries; all audio, MIDI and window work
// happens inside the library.

#include "LauncherLogic.h"
#include "LauncherResources.h"

#include <windows.h>

#include <gdiplus.h>
#include <psapi.h>

#include <string>
#include <vector>

namespace {

using namespace Gdiplus::DllExports;

// What the splash holds until DestroySplash. A null member means not made, so the state can be
// cleaned up from whichever step failed. The picture reads from the stream, which therefore has to
// outlive it.
struct SplashState
{
    HWND window = nullptr;
    IStream* stream = nullptr;
    Gdiplus::GpBitmap* picture = nullptr;
    UINT width = 0;
    UINT height = 0;
    HFONT font = nullptr;
    std::wstring version = L"A.B.C.D";
};

SplashState g_splash;
HINSTANCE g_instance = nullptr;

// GetModuleFileNameW reports a cut path by returning the whole buffer size, so the buffer doubles,
// 261, 522 and so on, until the path fits. An empty string means that the call failed or that
// 33408 characters were too few.
std::wstring ProgramPath()
{
    std::vector<wchar_t> path(MAX_PATH + 1);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        if (length < path.size())
            return std::wstring(path.data(), length);
        if (path.size() >= 32768)
            return std::wstring();
        path.resize(path.size() * 2);
    }
}

// A length of -1 makes the count include the terminator: "2.0" gives 4 units, and the last is
// dropped again. A count of 1 is an empty text and 0 a failed conversion; both give an empty
// string.
std::wstring WideFromUtf8(const std::string& text)
{
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (units <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], units);
    wide.resize(static_cast<size_t>(units) - 1);
    return wide;
}

// The first three bytes of the resource are red, green and blue; a missing or shorter resource
// gives black.
COLORREF VersionColour()
{
    const HRSRC found = ::FindResourceW(g_instance, MAKEINTRESOURCEW(kVersionColourId), L"COL");
    const HGLOBAL loaded = found != nullptr ? ::LoadResource(g_instance, found) : nullptr;
    const auto* bytes = loaded != nullptr ? static_cast<const unsigned char*>(::LockResource(loaded)) : nullptr;
    if (bytes == nullptr || ::SizeofResource(g_instance, found) < 3)
        return RGB(0, 0, 0);
    return RGB(bytes[0], bytes[1], bytes[2]);
}

// BeginPaint and EndPaint run even when nothing can be drawn, since they clear the window's update
// region and so stop WM_PAINT from coming again and again.
void PaintSplash(HWND window)
{
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(window, &paint);
    Gdiplus::GpGraphics* graphics = nullptr;
    if (dc != nullptr && GdipCreateFromHDC(dc, &graphics) == Gdiplus::Ok) {
        if (g_splash.picture != nullptr) {
            GdipDrawImageRectI(graphics, g_splash.picture, 0, 0, static_cast<INT>(g_splash.width),
                               static_cast<INT>(g_splash.height));
            // GDI draws the text, after GDI+ has flushed the picture.
            GdipDeleteGraphics(graphics);
            // Keeps the deletion below from freeing the same object twice.
            graphics = nullptr;
            if (g_splash.font == nullptr)
                g_splash.font = ::CreateFontW(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, 0, OUT_TT_PRECIS, 0,
                                              CLEARTYPE_QUALITY, 0, L"Arial");
            const COLORREF previousColour = ::SetTextColor(dc, VersionColour());
            const int previousMode = ::SetBkMode(dc, TRANSPARENT);
            // The previous font goes back into the device context afterwards, because a font still
            // selected there must not be deleted.
            const HGDIOBJ previousFont = g_splash.font != nullptr ? ::SelectObject(dc, g_splash.font) : nullptr;
            RECT box = {240, 200, 320, 220};
            ::DrawTextW(dc, g_splash.version.c_str(), -1, &box, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
            if (previousFont != nullptr)
                ::SelectObject(dc, previousFont);
            ::SetBkMode(dc, previousMode);
            ::SetTextColor(dc, previousColour);
        }
        if (graphics != nullptr)
            GdipDeleteGraphics(graphics);
    }
    ::EndPaint(window, &paint);
}

INT_PTR CALLBACK SplashProcedure(HWND window, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_PAINT:
        PaintSplash(window);
        return TRUE;
    default:
        return FALSE;
    }
}

// Fills in the stream, picture and size from the PNG resource. After a failure the picture is
// null, but the stream may remain; DestroySplash releases it.
bool DecodeSplashPicture()
{
    const HRSRC found = ::FindResourceW(g_instance, MAKEINTRESOURCEW(kSplashPictureId), L"PNG");
    const HGLOBAL loaded = found != nullptr ? ::LoadResource(g_instance, found) : nullptr;
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? ::SizeofResource(g_instance, found) : 0;
    if (bytes == nullptr || size == 0)
        return false;
    const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, size);
    void* copy = memory != nullptr ? ::GlobalLock(memory) : nullptr;
    if (copy == nullptr) {
        if (memory != nullptr)
            ::GlobalFree(memory);
        return false;
    }
    ::CopyMemory(copy, bytes, size);
    ::GlobalUnlock(memory);
    // TRUE hands the memory to the stream, whose last Release frees it; GlobalFree is right just
    // while no stream exists.
    if (::CreateStreamOnHGlobal(memory, TRUE, &g_splash.stream) != S_OK) {
        ::GlobalFree(memory);
        g_splash.stream = nullptr;
        return false;
    }
    if (GdipCreateBitmapFromStream(g_splash.stream, &g_splash.picture) != Gdiplus::Ok ||
        GdipGetImageWidth(g_splash.picture, &g_splash.width) != Gdiplus::Ok ||
        GdipGetImageHeight(g_splash.picture, &g_splash.height) != Gdiplus::Ok) {
        if (g_splash.picture != nullptr)
            GdipDisposeImage(g_splash.picture);
        g_splash.picture = nullptr;
        return false;
    }
    return true;
}

// RedrawWindow has the picture painted before this returns: no message loop runs here to deliver
// WM_PAINT while the library loads.
void ShowSplash()
{
    g_splash.window = ::CreateDialogParamW(g_instance, MAKEINTRESOURCEW(kSplashDialogId), ::GetDesktopWindow(),
                                           &SplashProcedure, 0);
    // Without a picture the dialog stays hidden and the launch goes on.
    if (g_splash.window == nullptr || !DecodeSplashPicture())
        return;
    const int width = static_cast<int>(g_splash.width);
    const int height = static_cast<int>(g_splash.height);
    // Centred on the primary screen: a 632 by 232 picture on 1920 by 1080 goes to 644, 424.
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    ::MoveWindow(g_splash.window, x, y, width, height, FALSE);
    ::ShowWindow(g_splash.window, SW_SHOW);
    ::RedrawWindow(g_splash.window, nullptr, nullptr, RDW_UPDATENOW | RDW_INTERNALPAINT);
}

// The window goes first, so that no paint can reach the font or picture, and the picture before
// the stream it reads from. It has to run before GDI+ shuts down, so Launch calls it on each of
// its paths.
void DestroySplash()
{
    if (g_splash.window != nullptr)
        ::DestroyWindow(g_splash.window);
    g_splash.window = nullptr;
    if (g_splash.font != nullptr)
        ::DeleteObject(g_splash.font);
    g_splash.font = nullptr;
    if (g_splash.picture != nullptr)
        GdipDisposeImage(g_splash.picture);
    g_splash.picture = nullptr;
    if (g_splash.stream != nullptr)
        g_splash.stream->Release();
    g_splash.stream = nullptr;
}

void ReportFailure(const char* text)
{
    ::MessageBoxA(nullptr, text, "Error", MB_OK);
}

// Called for each top-level window. TRUE keeps the enumeration going, so all windows of the
// running copy get their turn and not just the first.
BOOL CALLBACK RaiseWindowOfProgram(HWND window, LPARAM programPath)
{
    const std::wstring& ownPath = *reinterpret_cast<const std::wstring*>(programPath);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (process == nullptr)
        return TRUE;
    wchar_t image[MAX_PATH + 1];
    // This path begins with a device name such as \Device\HarddiskVolume1 while ownPath begins
    // with a drive, so the two are compared by file name.
    const DWORD length = ::GetProcessImageFileNameW(process, image, MAX_PATH + 1);
    ::CloseHandle(process);
    wchar_t title[32] = {};
    ::GetWindowTextW(window, title, 32);
    // A window titled "GDI+ Window" is a helper of GDI+ and not one to bring forward.
    if (length == 0 || !launcher::IsSameProgramFile(std::wstring(image, length), ownPath) ||
        std::wstring(title) == L"GDI+ Window")
        return TRUE;
    if (::IsIconic(window))
        ::ShowWindow(window, SW_RESTORE);
    if (::IsWindowVisible(window))
        ::SetForegroundWindow(window);
    return TRUE;
}

using Entry = void (*)();
using MainEntry = void (*)(char*);

// Through a function type without arguments, which any function pointer may
// be cast to and from.
template <typename Function>
Function FindEntry(HMODULE library, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
}

// The exit code: 1 when a message box reported a failure.
int Launch(const std::wstring& programPath, const char* commandLine)
{
    const std::wstring libraryPath = launcher::LibraryPathFor(programPath);
    Gdiplus::GdiplusStartupInput startup;
    ULONG_PTR gdiplus = 0;
    // A failed start does not end the launch: the picture then cannot be decoded and the splash
    // stays hidden.
    const bool gdiplusStarted = Gdiplus::GdiplusStartup(&gdiplus, &startup, nullptr) == Gdiplus::Ok;
    g_splash.version = WideFromUtf8(launcher::VersionText(libraryPath));
    ShowSplash();

    int exitCode = 0;
    const HMODULE library = ::LoadLibraryW(libraryPath.c_str());
    if (library != nullptr) {
        const auto postLoad = FindEntry<Entry>(library, "PostLoadInitialize");
        const auto standAloneMain = FindEntry<MainEntry>(library, "StandAloneMain");
        const auto preUnload = FindEntry<Entry>(library, "PreUnloadUninitialize");
        // All three are looked up before the first is called, so an incomplete library has none of
        // them run.
        if (postLoad != nullptr && standAloneMain != nullptr && preUnload != nullptr) {
            postLoad();
            // The splash stays up through PostLoadInitialize and is gone before StandAloneMain
            // runs.
            DestroySplash();
            // StandAloneMain takes a writable char*, so it gets a buffer of its own that stays
            // valid as long as the process.
            static char buffer[launcher::kCommandLineBytes];
            launcher::CopyCommandLine(commandLine, buffer);
            standAloneMain(buffer);
            preUnload();
        } else {
            ReportFailure(launcher::kCorruptedText);
            exitCode = 1;
            DestroySplash();
        }
    } else {
        // GetLastError is read before the message box or the cleanup can replace LoadLibraryW's
        // error.
        ReportFailure(launcher::LoadErrorText(::GetLastError()));
        exitCode = 1;
        DestroySplash();
    }
    if (gdiplusStarted)
        Gdiplus::GdiplusShutdown(gdiplus);
    if (library != nullptr)
        ::FreeLibrary(library);
    return exitCode;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    g_instance = instance;
    const std::wstring programPath = ProgramPath();
    // Held until the process ends.
    const HANDLE instanceMutex = ::CreateMutexW(nullptr, TRUE, launcher::InstanceMutexName(programPath).c_str());
    // The creation succeeds even when the name exists already; the error code tells the two apart.
    // Without a mutex handle the launch goes ahead.
    if (instanceMutex != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::EnumWindows(&RaiseWindowOfProgram, reinterpret_cast<LPARAM>(&programPath));
        return 0;
    }
    return Launch(programPath, commandLine);
}
