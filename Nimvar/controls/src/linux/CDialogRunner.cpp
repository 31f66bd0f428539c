#include "VCtrl/CDialogRunner.h"

#include "CDialogLoopScope.h"

#include "VCtrl/CAlertWindow.h"
#include "VCtrl/CFileDialogWindow.h"
#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/linux/CX11Stage.h"
#include "VCtrl/linux/NativeRootViewX11.h"

#include "application/VApplication.h"
#include "application/VXConnection.h"

#include "VFoundation/VLog.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <cstdint>
#include <vector>
#include <utility>

namespace VCtrl {

using VApplication::SAlert;
using VApplication::VXConnection;

namespace {

// Under the UI lock.
// The dialogs whose loops run, innermost last.
std::vector<CDialogWindow*> s_running;
unsigned long s_usedView = 0;
CDialogRunner::StepHook s_stepHook;

int HeadlessAnswer(const SAlert& alert)
{
    return VApplication::HeadlessDialogBackEnd().RunAlert(alert);
}

// The back end the application's dialogs reach while the library runs.
class WindowDialogBackEnd : public VApplication::IDialogBackEnd
{
public:
    int RunAlert(const SAlert& alert) override
    {
        if (CDialogRunner::MayOpenNow()) {
            const int answer = CDialogRunner::RunAlertWindow(alert);
            return answer >= 0 ? answer : HeadlessAnswer(alert);
        }
        // The caller cannot wait: it gets the headless answer now, and the
        // user sees the dialog once the pass is over.
        VLog::Trace("Dialog deferred to the end of the pass: %s\n", alert.informativeText.Buffer());
        CDialogRunner::RequestAlert(alert, CDialogRunner::Continuation());
        return HeadlessAnswer(alert);
    }

    bool RunFilePanel(const VApplication::SFilePanel& panel, VString& chosenPath) override
    {
        if (CDialogRunner::MayOpenNow()) {
            std::string path;
            const int answer = CDialogRunner::RunFileDialogWindow(panel, path);
            if (answer >= 0) {
                if (answer == 1)
                    chosenPath = path.c_str();
                return answer == 1;
            }
        } else {
            // A panel's answer cannot wait for the pass to end: its caller
            // asks with a continuation instead (RequestFilePanel).
            VLog::Trace("File dialog asked for during a pass, cancelled: %s\n", panel.message.Buffer());
        }
        return VApplication::HeadlessDialogBackEnd().RunFilePanel(panel, chosenPath);
    }
};

WindowDialogBackEnd s_windowBackEnd;

// The top-level window (a child of the root window) that holds the view.
Window TopLevelOf(Display* display, Window view)
{
    Window current = view;
    for (int depth = 0; depth < 64 && current != 0; ++depth) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, current, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            return current;
        current = parent;
    }
    return 0;
}

// Centres the dialog on the parent's frame.
void CentreOn(Display* display, Window parent, CDialogWindow& window)
{
    XWindowAttributes attributes = {};
    if (XGetWindowAttributes(display, parent, &attributes) == 0 || attributes.map_state != IsViewable)
        return;
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, parent, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const SSize size = window.ContentSize();
    window.SetOrigin(x + (attributes.width - size.m_width) / 2, y + (attributes.height - size.m_height) / 2);
}

// True when the window is the ancestor or one of its inferiors.
bool IsInside(Display* display, Window window, Window ancestor)
{
    Window current = window;
    for (int depth = 0; depth < 64 && current != 0; ++depth) {
        if (current == ancestor)
            return true;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, current, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree(children);
        if (current == root)
            return false;
        current = parent;
    }
    return false;
}

bool OnScreen(Display* display, Window window)
{
    XWindowAttributes attributes = {};
    return window != 0 && XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// The window that has the keyboard now.
Window FocusWindow(Display* display)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

// The dialog's control tree's own window.
Window ViewOf(CDialogWindow& window)
{
    CtrlRootVstGui* root = window.GetRootControl();
    auto* view = root != nullptr ? dynamic_cast<NativeRootViewX11*>(root->GetNativeView()) : nullptr;
    return view != nullptr ? view->ViewWindow() : 0;
}

// Keys typed while a dialog is up are its own: its view takes the keyboard
// once the window is on screen, and back from a window manager that gives
// it to the frame. A field of the dialog (a child of the view) keeps it.
void KeepKeyboard(Display* display, CDialogWindow& window, Window top, bool first)
{
    const Window view = ViewOf(window);
    if (view == 0)
        return;
    const Window focus = FocusWindow(display);
    if (first ? focus != view && !IsInside(display, focus, view) : focus == top)
        XSetInputFocus(display, view, RevertToPointerRoot, CurrentTime);
}

// A dialog under another one takes no input until the one over it ends.
void SetTakesInput(CDialogWindow* window, bool takes)
{
    CtrlRootVstGui* root = window != nullptr ? window->GetRootControl() : nullptr;
    if (root == nullptr)
        return;
    root->SetEnabled(takes);
    root->EnabledKeyboardSupport(takes);
}

// Waits up to one timer period for the connection.
void WaitForEvents()
{
    if (VXConnection::PendingEvents() > 0)
        return;
    pollfd descriptor = {VXConnection::FileDescriptor(), POLLIN, 0};
    ::poll(&descriptor, 1, static_cast<int>(CTimerPassRunner::kPassPeriod / 1000));
}

} // namespace

bool CDialogRunner::MayOpenNow()
{
    CUILockScope lock;
    // Nor while windows are painted: a loop there would paint inside the
    // painting.
    return !CTimerPassRunner::IsLibraryThread() && !CStaticTimer::IsPassRunning() && !CX11Stage::IsPainting();
}

bool CDialogRunner::RunDialog(CDialogWindow& window, const char* title)
{
    CUILockScope lock;
    Display* display = VXConnection::IsOpen() ? CX11Stage::AcquireConnection() : nullptr;
    if (display == nullptr)
        return false;
    const uint32_t generation = VXConnection::Generation();
    // A menu whose command asked for the dialog would stay drawn under it.
    CtrlOptionMenuPanel::RemoveAllMenusFromRoots();
    const Window parent = s_usedView != 0 ? TopLevelOf(display, s_usedView) : 0;
    // The keyboard goes back where it was when the dialog ends.
    const Window previousFocus = FocusWindow(display);
    const bool opened = window.Open(title, parent);
    if (opened) {
        if (parent != 0)
            CentreOn(display, parent, window);
        const Window top = static_cast<Window>(reinterpret_cast<uintptr_t>(window.GetWindowHandle()));
        bool shown = false;
        CDialogWindow* under = s_running.empty() ? nullptr : s_running.back();
        SetTakesInput(under, false);
        s_running.push_back(&window);
        {
            CDialogLoopScope loop;
            while (!window.IsAnswered()) {
                if (s_stepHook)
                    s_stepHook(window);
                if (window.IsAnswered() || !VXConnection::IsOpen())
                    break;
                CX11Stage::DispatchEvents();
                // Other editors keep their passes, unless the dialog was asked
                // for inside one.
                CTimerPassRunner::Idle();
                if (CtrlRootVstGui* root = window.GetRootControl())
                    root->ExtIdle();
                // The keyboard and a field may be taken only by a window on screen.
                if (!window.IsAnswered() && VXConnection::IsOpen() && OnScreen(display, top)) {
                    KeepKeyboard(display, window, top, !shown);
                    shown = true;
                    window.Idle();
                }
                CX11Stage::PaintWindows();
                CX11Stage::Flush();
                if (!window.IsAnswered())
                    WaitForEvents();
            }
        }
        s_running.pop_back();
        SetTakesInput(under, true);
        if (VXConnection::IsOpen()) {
            window.Close();
            if (shown && previousFocus > PointerRoot && OnScreen(display, previousFocus))
                XSetInputFocus(display, previousFocus, RevertToPointerRoot, CurrentTime);
        }
    }
    CX11Stage::ReleaseConnection(generation);
    return opened;
}

int CDialogRunner::RunFileDialogWindow(const VApplication::SFilePanel& panel, std::string& path)
{
    CUILockScope lock;
    if (!VXConnection::IsOpen())
        return -1;
    auto* window = new CFileDialogWindow(panel);
    int answer = -1;
    if (RunDialog(*window, panel.message.Buffer()))
        answer = window->Result(path) ? 1 : 0;
    window->Release();
    return answer;
}

int CDialogRunner::RunAlertWindow(const SAlert& alert)
{
    CUILockScope lock;
    if (!VXConnection::IsOpen())
        return -1;
    auto* window = new CAlertWindow(alert);
    const int answer = RunDialog(*window, alert.messageText.Buffer()) ? window->Answer() : -1;
    window->Release();
    return answer;
}

void CDialogRunner::NoteUsedView(unsigned long view)
{
    // A dialog's own views do not count.
    if (LoopDepth() == 0)
        s_usedView = view;
}

void CDialogRunner::SetStepHook(StepHook hook)
{
    CUILockScope lock;
    s_stepHook = std::move(hook);
}

void CDialogRunner::Install()
{
    VApplication::SetPlatformDialogBackEnd(&s_windowBackEnd);
}

void CDialogRunner::Uninstall()
{
    VApplication::SetPlatformDialogBackEnd(nullptr);
    AnswerWaitingHeadless();
}

} // namespace VCtrl
