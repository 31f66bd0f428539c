#pragma once
// Runs the application's alerts and questions as windows of this library,
// and is the platform's dialog back end while the library runs.
//
// A dialog opens at once, in a nested loop on the calling thread, when the
// thread may run passes with a display: not the timer's library thread, not
// inside a timer pass (a pass never runs inside another, and a dialog's loop
// dispatches every window's events). A dialog asked for anywhere else waits:
// the request is queued with the code that receives its answer, and the host
// thread's next pass opens it once the pass has ended, under the UI lock.
// Requests still waiting when the library stops are answered as a process
// without a display would answer them.
//
// The loop dispatches the events of every window of the connection, runs the
// timer's pass when one is due and no pass is under way, and paints, so that
// other editors stay alive; it holds the UI lock throughout. The window is
// transient for the top-level window of the root view the user last pressed
// in or typed into, and centred on it.
//
// The windows need the library's display connection: while it is not open
// (no window of this library in the process) the answers are the headless
// ones.
//
// On Windows the dialogs are the system's (the message box, the common file
// dialogs and the folder browser of MessageBoxDialogBackEnd), opened by the
// same rules: at once outside a timer pass, otherwise after the pass (the
// GUI timer's procedure runs the waiting requests when its pass ends). The
// system dialog's own loop keeps the other editors' passes going; requests
// made in them wait until it closes. The parts about this library's own
// windows below are Linux's.

#include "application/VDialogBackEnd.h"

#include <functional>
#include <string>

namespace VCtrl {

class CDialogWindow;

class CDialogRunner
{
public:
    using Continuation = std::function<void(int)>;
    // True with the chosen path, false when cancelled.
    using FileContinuation = std::function<void(bool, const std::string&)>;
#if !defined(_WIN32)
    // Called on every turn of a dialog's loop, under the UI lock, before it
    // waits for events: tests drive the dialog's controls from here.
    using StepHook = std::function<void(CDialogWindow&)>;
#endif

    // The alert now when it may open on this thread, else once the current
    // pass has ended; the continuation (may be empty) gets the chosen
    // button.
    static void RequestAlert(const VApplication::SAlert& alert, Continuation continuation);
    // The file dialog now or once the current pass has ended, as for alerts.
    static void RequestFilePanel(const VApplication::SFilePanel& panel, FileContinuation continuation);
    // A save panel whose choice gets the forced extension (without the dot)
    // when it lacks it, as FileDialog::RunSaveFileDialogWithForcedExtension
    // does, through requests: when that names an existing file the user is
    // asked whether to overwrite it, and a refusal brings the panel back
    // proposing that name in its folder.
    static void RequestSaveFileWithForcedExtension(const VApplication::SFilePanel& panel,
                                                   const std::string& forcedExtension,
                                                   FileContinuation continuation);
    // Whether a dialog may open on this thread now.
    static bool MayOpenNow();
#if !defined(_WIN32)
    // Shows the alert in a nested loop now: the chosen button, or -1 when no
    // window could be made.
    static int RunAlertWindow(const VApplication::SAlert& alert);
    // Shows the file dialog in a nested loop now: 1 with the chosen path, 0
    // when cancelled, -1 when no window could be made.
    static int RunFileDialogWindow(const VApplication::SFilePanel& panel, std::string& path);
    // Runs the dialog's nested loop until it is answered: false when its
    // window could not be made. The caller holds the UI lock.
    static bool RunDialog(CDialogWindow& window, const char* title);
#endif

    // The pass runner, after a pass on the host's thread: opens the waiting
    // requests in order. Does nothing inside a pass, on the library thread
    // or inside a dialog's loop.
    static void RunWaiting();
    // Answers every waiting request as a process without a display would,
    // with a trace line each.
    static void AnswerWaitingHeadless();
    static int WaitingCount();
    // How many dialog loops are running on the stack.
    static int LoopDepth();

#if !defined(_WIN32)
    // The root view the user last pressed in or typed into (its X window).
    static void NoteUsedView(unsigned long view);

    static void SetStepHook(StepHook hook);
#endif

    // Makes this the platform's dialog back end, and removes it.
    static void Install();
    static void Uninstall();
};

} // namespace VCtrl
