// A small Windows VST 2.4 host, run as a child by the end-to-end tests:
//
//   BrontelEndToEndHost <module> <render.f32>
//
// loads the module, plays one session (a note of the first drum, the state
// read and handed back, the editor open in a window for a few passes while
// blocks run) and unloads it, writing the note's master pair. It prints only its own failures, so that what the
// tests read from its output streams is the module's.

#include "EndToEndHost.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The editor in a window of this host, for a few idle passes and blocks.
void ShowEditor(endtoend::Host& host)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"BrontelEndToEndHostMain";
    ::RegisterClassW(&windowClass);
    const HWND window = ::CreateWindowW(L"BrontelEndToEndHostMain", L"Brontel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                       1200, 720, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        return;
    host.Dispatch(effEditOpen, 0, 0, window);
    for (int pass = 0; pass < 20; ++pass) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        host.Dispatch(effEditIdle);
        host.Render(endtoend::kBlock);
    }
    host.Dispatch(effEditClose);
    ::DestroyWindow(window);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: BrontelEndToEndHost <module> <render.f32>\n");
        return 2;
    }
    endtoend::Host host;
    std::string error;
    if (!host.Load(argv[1], error)) {
        std::fprintf(stderr, "BrontelEndToEndHost: %s\n", error.c_str());
        return 1;
    }
    host.Start();
    const endtoend::Stereo note = endtoend::RenderNote(host, 0, 127);
    host.SetState(host.GetState());
    ShowEditor(host);
    host.Unload();
    if (!endtoend::WriteFile(argv[2], endtoend::ToBytes(note))) {
        std::fprintf(stderr, "BrontelEndToEndHost: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
