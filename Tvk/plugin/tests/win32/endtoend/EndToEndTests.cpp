// Brontel_64.dll end to end in a Windows VST 2.4 host: copied with its
// content folder into a temporary folder, it answers, renders and keeps its
// state as the native build's Brontel.so does through the same host (the
// references, written before this program runs), prints nothing unless
// BRONTEL_DEBUG is 1, shows its editor in a host window and leaves no thread
// behind; copied alone, it says where it looked for its content and plays
// its fallback sound without making folders beside itself.

#include "EndToEndHost.h"

#include "../../../../../Nimvar/application/tests/win32/ChildRunWin32.h"
#include "DibCanvas.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace EndToEndTests_ {

using win32filetest::Narrow;
using win32filetest::TempFolder;
using win32filetest::Wide;

namespace {

// A build path as Wine shows it.
std::string WindowsPath(const std::string& path)
{
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

std::string Reference(const std::string& name)
{
    return WindowsPath(BRONTEL_E2E_REFERENCES) + "\\" + name;
}

std::string ReadReference(const std::string& name)
{
    std::string bytes;
    if (!endtoend::ReadFile(Reference(name), bytes))
        ADD_FAILURE() << "no reference " << Reference(name) << " (written by the test BrontelEndToEndReferences)";
    return bytes;
}

// "" when the states are the same bytes, else where they part.
std::string Difference(const std::string& onLinux, const std::string& onWindows)
{
    if (onLinux == onWindows)
        return std::string();
    const size_t common = std::min(onLinux.size(), onWindows.size());
    const size_t at = static_cast<size_t>(
        std::mismatch(onLinux.begin(), onLinux.begin() + common, onWindows.begin()).first - onLinux.begin());
    const size_t from = at > 40 ? at - 40 : 0;
    return "Linux's " + std::to_string(onLinux.size()) + " bytes and these " + std::to_string(onWindows.size()) +
           " part at byte " + std::to_string(at) + ":\n  Linux:   " + onLinux.substr(from, 100) +
           "\n  Windows: " + onWindows.substr(from, 100);
}

bool CopyTree(const std::wstring& from, const std::wstring& to)
{
    if (!::CreateDirectoryW(to.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((from + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            ok = CopyTree(from + L"\\" + name, to + L"\\" + name) && ok;
        else
            ok = ::CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) && ok;
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return ok;
}

// The names in a folder, sorted.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((Wide(folder) + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(Narrow(name));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<DWORD> ThreadsOfThisProcess()
{
    std::vector<DWORD> threads;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return threads;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId())
            threads.push_back(entry.th32ThreadID);
    ::CloseHandle(snapshot);
    std::sort(threads.begin(), threads.end());
    return threads;
}

// Where a thread started: the file of the code at its start address.
std::string StartOf(DWORD thread)
{
    using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    const HANDLE handle = ::OpenThread(THREAD_QUERY_INFORMATION, FALSE, thread);
    void* start = nullptr;
    // 9: the thread's start address as Win32 sees it.
    if (query == nullptr || handle == nullptr || query(handle, 9, &start, sizeof start, nullptr) != 0)
        start = nullptr;
    if (handle != nullptr)
        ::CloseHandle(handle);
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH] = {};
    if (start != nullptr &&
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             static_cast<LPCWSTR>(start), &module))
        ::GetModuleFileNameW(module, name, MAX_PATH);
    char text[64];
    std::snprintf(text, sizeof text, "thread %lu at %p in ", static_cast<unsigned long>(thread), start);
    return text + (name[0] != 0 ? Narrow(name) : std::string("no loaded module"));
}

// The threads that are not in the list, described.
std::string ThreadsBesides(const std::vector<DWORD>& before)
{
    std::string extra;
    for (DWORD thread : ThreadsOfThisProcess()) {
        const std::string start = StartOf(thread);
        // COM's RPC workers stay for the process once the editor has used COM
        // (drag and drop); they are the system's, not the module's.
        const bool system = start.find("\\rpcrt4.dll") != std::string::npos;
        if (!std::binary_search(before.begin(), before.end(), thread) && !system)
            extra += start + "\n";
    }
    return extra;
}

// Runs messages until done answers true; false after a minute (a guard
// against a hang, not a measure).
bool PumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

struct ChildOutput
{
    bool finished = false;
    DWORD exitCode = 0;
    std::string output; // standard output and error together
};

// The host program on a module, its output streams kept in a file.
ChildOutput RunHost(const std::string& module, const std::string& render, const std::wstring& variable,
                    const std::wstring& value, const std::string& outputFile)
{
    ChildOutput run;
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    const HANDLE output = ::CreateFileW(Wide(outputFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inheritable, CREATE_ALWAYS, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return run;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = output;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process = {};
    std::wstring command = L"\"" + Wide(WindowsPath(BRONTEL_E2E_HOST)) + L"\" \"" + Wide(module) + L"\" \"" +
                           Wide(render) + L"\"";
    std::wstring environment = win32apptest::ChildEnvironment(variable, value);
    const BOOL started = ::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                          &environment[0], nullptr, &startup, &process);
    ::CloseHandle(output);
    if (!started)
        return run;
    // A guard against a hung child, not a measure.
    if (::WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0)
        run.finished = ::GetExitCodeProcess(process.hProcess, &run.exitCode) != 0;
    else
        ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    run.output = win32filetest::ReadWholeFile(outputFile);
    return run;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The module with its content (with\) and alone (without\), copied once
// per process.
class ModuleEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new TempFolder();
        const std::wstring module = Wide(WindowsPath(BRONTEL_E2E_MODULE));
        const std::wstring content = Wide(WindowsPath(BRONTEL_E2E_CONTENT));
        const std::wstring with = Wide(s_folder->File("with"));
        const std::wstring without = Wide(s_folder->File("without"));
        s_copied = ::CreateDirectoryW(with.c_str(), nullptr) && ::CreateDirectoryW(without.c_str(), nullptr) &&
                   ::CopyFileW(module.c_str(), (with + L"\\Brontel_64.dll").c_str(), FALSE) &&
                   ::CopyFileW(module.c_str(), (without + L"\\Brontel_64.dll").c_str(), FALSE) &&
                   ::CreateDirectoryW((with + L"\\Orvandel").c_str(), nullptr) &&
                   ::CreateDirectoryW((with + L"\\Orvandel\\Brontel").c_str(), nullptr);
        // What the module reads: its resources and system folders.
        for (const wchar_t* part : {L"\\Resources", L"\\System"})
            s_copied = s_copied && CopyTree(content + part, with + L"\\Orvandel\\Brontel" + part);
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_copied) << "the module and its content were not copied from " << BRONTEL_E2E_MODULE;
        ::SetEnvironmentVariableW(L"BRONTEL_DEBUG", nullptr);
    }

    static std::string WithContent() { return s_folder->File("with") + "\\Brontel_64.dll"; }
    static std::string WithoutContent() { return s_folder->File("without") + "\\Brontel_64.dll"; }
    static std::string Scratch(const std::string& name) { return s_folder->File(name); }
    static std::string CopiedSystemFolder() { return s_folder->File("with") + "\\Orvandel\\Brontel\\System"; }

    // Loaded from the copy with its content, open and running, on the seed.
    void Start(endtoend::Host& host)
    {
        std::string error;
        ASSERT_TRUE(host.Load(WithContent(), error)) << error;
        host.Start();
        ASSERT_TRUE(host.SetRandomSeed(endtoend::kSeed));
    }

private:
    static TempFolder* s_folder;
    static bool s_copied;
};

TempFolder* ModuleEndToEnd::s_folder = nullptr;
bool ModuleEndToEnd::s_copied = false;

} // namespace

TEST_F(ModuleEndToEnd, ItAnswersWhatTheLinuxModuleAnswers)
{
    endtoend::Host host;
    ASSERT_NO_FATAL_FAILURE(Start(host));
    const AEffect* effect = host.Effect();
    EXPECT_EQ(kEffectMagic, effect->magic);
    EXPECT_EQ(0, effect->numInputs);
    EXPECT_EQ(18, effect->numOutputs);
    EXPECT_EQ(32, effect->numParams);
    for (VstInt32 flag : {effFlagsIsSynth, effFlagsProgramChunks, effFlagsCanReplacing, effFlagsHasEditor})
        EXPECT_NE(0, effect->flags & flag) << "flag " << flag;
    std::string midi = "receiveVstMidiEvent";
    EXPECT_EQ(1, host.Dispatch(effCanDo, 0, 0, &midi[0]));
    EXPECT_EQ("Orvandel", host.Text(effGetVendorString));
    EXPECT_EQ("Brontel", host.Text(effGetProductString));
    // Everything else a host reads, as the Linux module answers it.
    EXPECT_EQ(ReadReference("answers.txt"), endtoend::Describe(host));
    EXPECT_EQ("", Difference(ReadReference("default.chunk"), host.GetState())) << "a new instrument's state";
}

TEST_F(ModuleEndToEnd, ItPrintsNothingUnlessDebugIsSet)
{
    const ChildOutput quiet =
        RunHost(WithContent(), Scratch("quiet.f32"), L"BRONTEL_E2E", L"1", Scratch("quiet.txt"));
    ASSERT_TRUE(quiet.finished);
    EXPECT_EQ(0u, quiet.exitCode) << quiet.output;
    EXPECT_EQ("", quiet.output);
    std::string render;
    ASSERT_TRUE(endtoend::ReadFile(Scratch("quiet.f32"), render));
    EXPECT_EQ("", endtoend::CheckRender(endtoend::FromBytes(render))) << "the session played";

    const ChildOutput debug =
        RunHost(WithContent(), Scratch("debug.f32"), L"BRONTEL_DEBUG", L"1", Scratch("debug.txt"));
    ASSERT_TRUE(debug.finished);
    EXPECT_EQ(0u, debug.exitCode) << debug.output;
    EXPECT_NE("", debug.output) << "BRONTEL_DEBUG=1 prints the log";
}

TEST_F(ModuleEndToEnd, ItRendersTheDemoKitAndEachDrumAsTheLinuxModuleDoes)
{
    endtoend::Host host;
    ASSERT_NO_FATAL_FAILURE(Start(host));
    // The same calls in the same order as the references were made with.
    endtoend::Describe(host);
    EXPECT_EQ("", Difference(ReadReference("default.chunk"), host.GetState()));
    // The demo state is handed over between blocks on the thread that runs them.
    const endtoend::Stereo demo = endtoend::RenderDemo(host, ReadReference("demo.chunk"));
    EXPECT_EQ("", Difference(ReadReference("demo-applied.chunk"), host.GetState()))
        << "the state set between blocks was applied";
    double worst = -1000.0;
    std::ostringstream differences;
    const auto compare = [&](const std::string& name, const endtoend::Stereo& render) {
        EXPECT_EQ("", endtoend::CheckRender(render)) << name;
        // Kept beside the references, for comparing by ear or by eye.
        endtoend::WriteFile(Reference("windows-" + name), endtoend::ToBytes(render));
        double difference = 0.0;
        const std::string why = endtoend::CompareRenders(endtoend::FromBytes(ReadReference(name)), render, difference);
        EXPECT_EQ("", why) << name;
        if (!why.empty())
            return;
        EXPECT_LE(difference, -90.0) << name << " differs from the Linux module's render";
        worst = std::max(worst, difference);
        differences << " " << name << " " << difference;
    };
    compare("demo.f32", demo);
    for (unsigned e = 0; e < endtoend::kEngines; ++e) {
        double peaks[2] = {};
        for (int v = 0; v < 2; ++v) {
            const endtoend::Stereo note = endtoend::RenderNote(host, e, endtoend::kVelocities[v]);
            peaks[v] = endtoend::PeakDb(note);
            compare(endtoend::NoteFileName(e, endtoend::kVelocities[v]), note);
        }
        EXPECT_GE(peaks[1] - peaks[0], 12.0) << "engine " << e << ": velocities 30 and 127";
    }
    // The largest difference from the Linux renders, relative to their peaks.
    RecordProperty("WorstDifferenceDb", std::to_string(worst));
    std::printf("difference from the Linux renders (dB of their peaks):%s\nworst %.1f dB\n", differences.str().c_str(),
                worst);
}

TEST_F(ModuleEndToEnd, EveryFactoryPresetSetAndReadBackGivesTheLinuxModulesBytes)
{
    endtoend::Host host;
    ASSERT_NO_FATAL_FAILURE(Start(host));
    std::istringstream list(ReadReference("presets.txt"));
    std::string preset;
    int n = 0;
    for (; std::getline(list, preset); ++n) {
        SCOPED_TRACE(preset);
        std::string path = CopiedSystemFolder() + "\\" + preset;
        std::replace(path.begin(), path.end(), '/', '\\');
        std::string bytes;
        ASSERT_TRUE(endtoend::ReadFile(path, bytes));
        // Between blocks, on the thread that runs them.
        host.Render(endtoend::kBlock);
        host.SetState(bytes);
        EXPECT_EQ("", Difference(ReadReference("preset-" + std::to_string(n) + ".chunk"), host.GetState()));
    }
    EXPECT_GE(n, 10) << "factory presets";
}

namespace {

constexpr int kEditorWidth = 1135;
constexpr int kEditorHeight = 640;
// Where the skin puts the lower page tabs (pattern, graph, mapping) and the
// page below them, which opens on the pattern editor's step grid.
const RECT kPageTabs = {8, 362, 314, 384};
const RECT kPage = {8, 388, 1127, 632};
const POINT kGraphTab = {161, 373};

LRESULT CALLBACK HostWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeHostWindow()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = HostWindowProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"BrontelEndToEndHostWindow";
    ::RegisterClassW(&windowClass);
    RECT frame = {0, 0, kEditorWidth, kEditorHeight};
    ::AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    return ::CreateWindowW(L"BrontelEndToEndHostWindow", L"Brontel end to end", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                           ::GetModuleHandleW(nullptr), nullptr);
}

void Shoot(HWND window, dibcanvas::Canvas& canvas)
{
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    HDC dc = ::GetDC(window);
    ::BitBlt(canvas.Dc(), 0, 0, canvas.Width(), canvas.Height(), dc, 0, 0, SRCCOPY);
    ::ReleaseDC(window, dc);
}

// How many different colours the region holds (a drawn control has many,
// an empty window one).
size_t Colours(const dibcanvas::Canvas& canvas, const RECT& region)
{
    std::vector<uint32_t> colours;
    for (int y = region.top; y < region.bottom; y += 2)
        for (int x = region.left; x < region.right; x += 2)
            colours.push_back(canvas.At(x, y));
    std::sort(colours.begin(), colours.end());
    return static_cast<size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

// The share of the region's pixels that differ between two pictures.
double Changed(const std::vector<uint32_t>& before, const dibcanvas::Canvas& now, const RECT& region)
{
    size_t changed = 0, all = 0;
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x, ++all)
            changed += before[static_cast<size_t>(y) * kEditorWidth + x] != now.At(x, y);
    return all > 0 ? static_cast<double>(changed) / all : 0.0;
}

std::vector<uint32_t> Pixels(const dibcanvas::Canvas& canvas)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            pixels.push_back(canvas.At(x, y));
    return pixels;
}

void Click(HWND host, POINT at)
{
    HWND target = ::ChildWindowFromPointEx(host, at, CWP_SKIPINVISIBLE);
    while (target != nullptr && target != host) {
        POINT inner = at;
        ::MapWindowPoints(host, target, &inner, 1);
        HWND deeper = ::ChildWindowFromPointEx(target, inner, CWP_SKIPINVISIBLE);
        if (deeper == nullptr || deeper == target)
            break;
        target = deeper;
    }
    if (target == nullptr)
        target = host;
    POINT inner = at;
    ::MapWindowPoints(host, target, &inner, 1);
    const LPARAM position = MAKELPARAM(inner.x, inner.y);
    ::PostMessageW(target, WM_MOUSEMOVE, 0, position);
    ::PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, position);
    ::PostMessageW(target, WM_LBUTTONUP, 0, position);
}

} // namespace

TEST_F(ModuleEndToEnd, TheEditorOpensInAHostWindowDrawsTakesAClickAndClosesAndNoThreadIsLeft)
{
    const std::vector<DWORD> threadsBefore = ThreadsOfThisProcess();
    {
        endtoend::Host host;
        ASSERT_NO_FATAL_FAILURE(Start(host));
        ERect* rect = nullptr;
        ASSERT_NE(0, host.Dispatch(effEditGetRect, 0, 0, &rect));
        ASSERT_NE(nullptr, rect);
        EXPECT_EQ(kEditorWidth, rect->right - rect->left);
        EXPECT_EQ(kEditorHeight, rect->bottom - rect->top);
        const HWND window = MakeHostWindow();
        ASSERT_NE(nullptr, window);
        host.Dispatch(effEditOpen, 0, 0, window);
        EXPECT_NE(nullptr, ::GetWindow(window, GW_CHILD)) << "the editor is a child of the host's window";

        // Drawn: the page tabs and the step grid below them, where the skin
        // puts them on every platform. The server may take its time.
        dibcanvas::Canvas canvas(kEditorWidth, kEditorHeight);
        const auto drawn = [&] {
            host.Dispatch(effEditIdle);
            host.Render(endtoend::kBlock);
            Shoot(window, canvas);
            return Colours(canvas, kPageTabs) >= 3 && Colours(canvas, kPage) >= 3;
        };
        EXPECT_TRUE(PumpUntil(drawn)) << "tabs: " << Colours(canvas, kPageTabs) << " colours, page "
                                      << Colours(canvas, kPage);
        EXPECT_GE(Colours(canvas, RECT{0, 0, kEditorWidth, kEditorHeight}), 16u) << "not blank";
        dibcanvas::KeepAsPpm(canvas, "endtoend-editor-win32.ppm");
        // Controls whose images the skins name show those images' colours,
        // where a control without its image is a white box.
        struct Spot
        {
            const char* what;
            POINT at;
            uint32_t colour;
        };
        const Spot spots[] = {
            {"the logo on the backdrop", {34, 13}, 0xFF8A1F},
            {"the transport's play button", {240, 16}, 0x3A3F47},
            {"the SYNTH 2 tab", {110, 62}, 0x3A3F47},
            {"the first strip's mute button", {56, 289}, 0x3A3F47},
            {"the pattern's insert button", {370, 438}, 0x2C3037},
        };
        for (const Spot& spot : spots) {
            const uint32_t seen = canvas.At(spot.at.x, spot.at.y);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR((spot.colour >> shift) & 0xFF, (seen >> shift) & 0xFF, 8)
                    << spot.what << ": 0x" << std::hex << seen;
        }

        // The graph tab shows the graph editor in the page's place.
        const std::vector<uint32_t> before = Pixels(canvas);
        Click(window, kGraphTab);
        const auto switched = [&] {
            host.Dispatch(effEditIdle);
            host.Render(endtoend::kBlock);
            Shoot(window, canvas);
            return Changed(before, canvas, kPage) > 0.1;
        };
        EXPECT_TRUE(PumpUntil(switched)) << "the page changed in " << Changed(before, canvas, kPage) * 100
                                         << "% of its pixels";
        dibcanvas::KeepAsPpm(canvas, "endtoend-editor-graph-win32.ppm");

        host.Dispatch(effEditClose);
        EXPECT_EQ(nullptr, ::GetWindow(window, GW_CHILD)) << "the editor's window went with it";
        ::DestroyWindow(window);
        host.Unload();
    }
    // The module's timer thread is stopped and joined before it goes.
    EXPECT_TRUE(PumpUntil([&] { return ThreadsBesides(threadsBefore).empty(); }))
        << "left after the unload:\n" << ThreadsBesides(threadsBefore);
}

TEST_F(ModuleEndToEnd, WithoutItsContentItSaysWhereItLookedPlaysItsFallbackSoundAndMakesNoFolder)
{
    const std::string folder = WithoutContent().substr(0, WithoutContent().rfind('\\'));
    const ChildOutput run =
        RunHost(WithoutContent(), Scratch("fallback.f32"), L"BRONTEL_E2E", L"1", Scratch("fallback.txt"));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "Brontel cannot find its factory content")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(folder + "\\Orvandel\\Brontel")) << run.output;
    std::string render;
    ASSERT_TRUE(endtoend::ReadFile(Scratch("fallback.f32"), render));
    EXPECT_EQ("", endtoend::CheckRender(endtoend::FromBytes(render))) << "the fallback sound plays";
    EXPECT_EQ(std::vector<std::string>{"Brontel_64.dll"}, Entries(folder)) << "nothing was made beside the module";
}

} // namespace EndToEndTests_
