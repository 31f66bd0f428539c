// The in-process host on Windows: the editor opens in a child window of a
// class the live wrappers of a form share, one 20 ms thread timer idles
// every wrapper that loaded, and the plug-in's idle request pumps the
// thread's messages. All of it lives on the user-interface thread, without
// locks.

#include "../PluginWrapperPlatform.h"

#include "VFoundation/VLog.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace VstWrapper {

namespace {

constexpr UINT kIdlePeriodMilliseconds = 20;
constexpr DWORD kPumpMilliseconds = 20;

// What one form shares among its wrappers. Each form has its own class
// name, so that wrappers of both forms can live in one process.
template <typename TVendorInt>
struct FormState
{
    static inline HINSTANCE instance = nullptr;
    static inline char className[64] = {};
    // A wrapper stands here once per LoadPlugin and leaves when destroyed.
    static inline std::vector<TPluginWrapperLite<TVendorInt>*> idleList;
    static inline UINT_PTR idleTimer = 0;
};

template <typename TVendorInt>
void FormatClassName()
{
    using State = FormState<TVendorInt>;
    if constexpr (sizeof(TVendorInt) > sizeof(int32_t))
        std::snprintf(State::className, sizeof(State::className), "CPluginWrapperWindowClass2AU_%p",
                      static_cast<void*>(State::instance));
    else
        std::snprintf(State::className, sizeof(State::className), "CPluginWrapperWindowClass2_%p",
                      static_cast<void*>(State::instance));
}

} // namespace

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::SetInstanceHandle(void* instance)
{
    FormState<TVendorInt>::instance = static_cast<HINSTANCE>(instance);
}

template <typename TVendorInt>
const char* TPluginWrapperLite<TVendorInt>::WindowClassName()
{
    return FormState<TVendorInt>::className;
}

template <typename TVendorInt>
uintptr_t TPluginWrapperLite<TVendorInt>::IdleTimerId()
{
    return FormState<TVendorInt>::idleTimer;
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::PlatformConstruct()
{
    using State = FormState<TVendorInt>;
    if (m_nInstanceCount != 0)
        return;
    FormatClassName<TVendorInt>();
    WNDCLASSA description = {};
    description.lpfnWndProc = &TPluginWrapperLite::Win32_WindowProc;
    description.hInstance = State::instance;
    description.lpszClassName = State::className;
    RegisterClassA(&description);
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::PlatformDestruct()
{
    using State = FormState<TVendorInt>;
    // The timer must never reach a wrapper that is gone, nor tick once no
    // wrapper is left to idle.
    State::idleList.erase(std::remove(State::idleList.begin(), State::idleList.end(), this), State::idleList.end());
    if (State::idleList.empty() && State::idleTimer != 0) {
        KillTimer(nullptr, State::idleTimer);
        State::idleTimer = 0;
    }
    if (m_nInstanceCount == 0) {
        UnregisterClassA(State::className, State::instance);
        State::className[0] = 0;
    }
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::PlatformLoaded()
{
    using State = FormState<TVendorInt>;
    if (State::idleList.empty())
        State::idleTimer = SetTimer(nullptr, 0, kIdlePeriodMilliseconds, &TPluginWrapperLite::Win32_IdleTimer);
    State::idleList.push_back(this);
}

template <typename TVendorInt>
void __stdcall TPluginWrapperLite<TVendorInt>::Win32_IdleTimer(HWND__*, unsigned int, uintptr_t, unsigned long)
{
    // By index: the list may change while a tick runs.
    std::vector<TPluginWrapperLite*>& list = FormState<TVendorInt>::idleList;
    for (size_t i = 0; i < list.size(); ++i) {
        TPluginWrapperLite* wrapper = list[i];
        wrapper->Idle();
        if (wrapper->m_pCallback != nullptr)
            wrapper->m_pCallback->IdleTimerCallback();
    }
}

template <typename TVendorInt>
intptr_t __stdcall TPluginWrapperLite<TVendorInt>::Win32_WindowProc(HWND__* window, unsigned int message,
                                                                    uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_CLOSE:
        if (auto* wrapper = reinterpret_cast<TPluginWrapperLite*>(GetWindowLongPtrA(window, GWLP_USERDATA)))
            wrapper->CloseEditor();
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        break;
    case WM_PAINT: {
        // The instrument's own view draws itself.
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        break;
    }
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

template <typename TVendorInt>
bool TPluginWrapperLite<TVendorInt>::OpenEditor(void* parent, int32_t x, int32_t y)
{
    using State = FormState<TVendorInt>;
    if (m_pEffect == nullptr)
        return false;
    if (!m_bEditorOpen) {
        HWND child = CreateWindowExA(0, State::className, "PluginWindow", WS_CHILD | WS_VISIBLE, 0, 30, 5, 5,
                                     static_cast<HWND>(parent), nullptr, State::instance, nullptr);
        if (child == nullptr) {
            // The plug-in never gets a window that is not there.
            VLog::Trace("The editor's window could not be created (error %lu)", GetLastError());
            return false;
        }
        m_hEditorWindow = child;
        SetWindowLongPtrA(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Opened before it is measured: the editor knows its size once it is built.
        if ((m_pEffect->flags & effFlagsHasEditor) != 0) {
            CallDispatcherFP(effEditOpen, 0, 0, child, 0.0f);
            ReadEditorRect();
        }
        SetWindowPos(child, nullptr, x, y, m_editorRect.right - m_editorRect.left,
                     m_editorRect.bottom - m_editorRect.top, SWP_NOZORDER);
        ShowWindow(child, SW_SHOWNORMAL);
        CallDispatcherFP(effEditIdle, 0, 0, nullptr, 0.0f);
        m_bEditorOpen = true;
        SetFocus(child);
    }
    if (m_pCallback != nullptr)
        m_pCallback->ResizeWindow(m_editorRect.right, m_editorRect.bottom);
    SetWindowPos(m_hEditorWindow, nullptr, 0, 0, m_editorRect.right, m_editorRect.bottom,
                 SWP_NOMOVE | SWP_NOZORDER);
    m_bEditorOpen = true;
    return true;
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::DestroyEditorWindow()
{
    HWND child = m_hEditorWindow;
    m_hEditorWindow = nullptr;
    DestroyWindow(child);
}

template <typename TVendorInt>
void TPluginWrapperLite<TVendorInt>::PlatformIdlePump()
{
    const DWORD start = GetTickCount();
    MSG message;
    for (;;) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            // The application's own loop must still end.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (got < 0)
            return;
        TranslateMessage(&message);
        DispatchMessageA(&message);
        if (GetTickCount() - start >= kPumpMilliseconds)
            return;
    }
}

#define BRONTEL_WRAPPER_WIN32_PARTS(T)                                                                             \
    BRONTEL_WRAPPER_PLATFORM_PARTS(T)                                                                              \
    template void TPluginWrapperLite<T>::SetInstanceHandle(void*);                                                 \
    template const char* TPluginWrapperLite<T>::WindowClassName();                                                 \
    template uintptr_t TPluginWrapperLite<T>::IdleTimerId();                                                       \
    template void __stdcall TPluginWrapperLite<T>::Win32_IdleTimer(HWND__*, unsigned int, uintptr_t,              \
                                                                   unsigned long);                                 \
    template intptr_t __stdcall TPluginWrapperLite<T>::Win32_WindowProc(HWND__*, unsigned int, uintptr_t,         \
                                                                        intptr_t);

BRONTEL_WRAPPER_WIN32_PARTS(int64_t)
BRONTEL_WRAPPER_WIN32_PARTS(int32_t)

} // namespace VstWrapper
