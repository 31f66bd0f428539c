#pragma once
// The drag source of a root view's window (XDND): an internal drag that
// leaves the window carries on as a file drag to other clients. The view's
// window owns XdndSelection and offers the file as text/uri-list, grabs the
// pointer (and, when it can, the keyboard for Escape) and talks to the
// XdndAware window under the pointer. Nothing here waits: the events arrive
// through the view, and an overdue answer to a drop is noticed by Poll.

#include "VCtrl/linux/XdndProtocol.h"

#include <X11/Xlib.h>

#include <chrono>
#include <string>

namespace VCtrl {

class XdndSource
{
public:
    // How long a drop waits for the target's XdndFinished (or for the status
    // the drop waits on).
    static constexpr int kFinishTimeoutMs = 3000;

    explicit XdndSource(X11ViewServices& services);
    ~XdndSource();
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    // Starts a drag of the file at the absolute path from the pointer's place
    // now; false (nothing held) when the selection or the pointer cannot be
    // taken.
    bool Start(Display* display, const std::string& path, Time time);
    bool IsActive() const { return m_state != State::Idle; }

    // The drag's events: pointer and keys under the grab, the target's
    // messages and the requests for the data. True when the event was the
    // drag's alone; a button release is still the view's as well.
    bool HandleEvent(Display* display, const XEvent& event);
    // Ends a drop whose answer is overdue.
    void Poll(Display* display);
    // Ends the drag now (leave to the target), as Escape does.
    void Cancel(Display* display);
    // The connection is going: forget everything without a request.
    void Forget();

    // Changes the time-out (tests); 0 restores the default.
    static void SetFinishTimeoutForTesting(int milliseconds);

private:
    enum class State { Idle, Dragging, Dropping };

    void OnMotion(Display* display, int rootX, int rootY, Time time);
    void OnRelease(Display* display, Time time);
    void OnStatus(Display* display, const XClientMessageEvent& message);
    void OnSelectionRequest(Display* display, const XEvent& event);
    void SendPosition();
    void SendDrop();
    void LeaveTarget();
    void ShowCursor(Display* display);
    void ReleaseGrabs(Display* display);
    void End(Display* display);
    // The XdndAware window at the point, found down from the screen's root,
    // and the version it speaks; None when there is none that speaks ours.
    Window FindTarget(Display* display, int rootX, int rootY, long* version);
    void StartTimer();

    X11ViewServices& m_services;
    XdndAtoms m_atoms;
    State m_state = State::Idle;
    std::string m_uriList;
    bool m_bPointerGrabbed = false;
    bool m_bKeyboardGrabbed = false;
    Cursor m_acceptCursor = None;
    Cursor m_refuseCursor = None;

    Window m_target = None;
    long m_version = 0;
    bool m_bAccepted = false;
    // A position was sent and its status has not come yet.
    bool m_bWaitingStatus = false;
    // The pointer moved on meanwhile: a position to send with the status.
    bool m_bPositionPending = false;
    // Released while the status was awaited: the drop follows the status.
    bool m_bDropPending = false;
    int m_rootX = 0;
    int m_rootY = 0;
    Time m_time = CurrentTime;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace VCtrl
