/*
 * Runs the sending side of an XDND drag of one file. Start takes the selection and the grabs;
 * motion events then look up the window under the pointer and send it enter, position and leave,
 * while its status messages steer the cursor and the pace. The release turns Dragging into
 * Dropping, with the drop either sent or held back for a status. The target fetches the URI
 * through a selection request. Poll has to be called regularly while Dropping, as the deadline is
 * only checked there; End cleans up and returns to Idle.
 */
#include "VCtrl/linux/XdndSource.h"

#include "application/VXClipboard.h"

#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

namespace VCtrl {

namespace {

// Shared by all sources. StartTimer reads it, so a change leaves a running deadline as it is.
int s_finishTimeoutMs = XdndSource::kFinishTimeoutMs;

constexpr unsigned int kGrabMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

// The version in a window's XdndAware property; 0 without one.
long XdndAwareVersion(Display* display, Window window, Atom aware)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    // Xlib hands out format 32 items as longs, even where a long has 64 bits, hence the cast
    // below. A property of another type or format counts as no version.
    if (XGetWindowProperty(display, window, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_ATOM && format == 32 && count >= 1 && data != nullptr)
        version = *reinterpret_cast<const long*>(data);
    if (data != nullptr)
        XFree(data);
    return version;
}

} // namespace

XdndSource::XdndSource(X11ViewServices& services) : m_services(services) {}

XdndSource::~XdndSource() = default;

void XdndSource::SetFinishTimeoutForTesting(int milliseconds)
{
    s_finishTimeoutMs = milliseconds > 0 ? milliseconds : kFinishTimeoutMs;
}

bool XdndSource::Start(Display* display, const std::string& path, Time time)
{
    const Window view = m_services.ViewWindow();
    if (display == nullptr || view == None || IsActive() || path.empty() || path[0] != '/')
        return false;
    m_atoms.Intern(m_services);
    XSetSelectionOwner(display, m_atoms.selection, view, time);
    // XSetSelectionOwner does not report whether it took effect (the server ignores an outdated
    // time), so the owner is asked for.
    if (XGetSelectionOwner(display, m_atoms.selection) != view)
        return false;
    m_acceptCursor = XCreateFontCursor(display, XC_hand2);
    m_refuseCursor = XCreateFontCursor(display, XC_circle);
    // The button is still down: the pointer is ours already (the implicit
    // grab), so this only changes how it is held.
    if (XGrabPointer(display, view, False, kGrabMask, GrabModeAsync, GrabModeAsync, None, m_refuseCursor,
                     CurrentTime) != GrabSuccess) {
        // Also gives back the selection and both cursors taken above.
        End(display);
        return false;
    }
    m_bPointerGrabbed = true;
    // For Escape; without the keyboard the drag still ends at the release.
    m_bKeyboardGrabbed =
        XGrabKeyboard(display, view, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    // Kept until Forget, as the target may ask for it during the drag as well as after the drop.
    m_uriList = FileUriFromPath(path) + "\r\n";
    m_state = State::Dragging;
    Window root = None;
    Window child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    // The pointer may already be over a target, so the first lookup does not wait for a motion
    // event.
    if (XQueryPointer(display, view, &root, &child, &rootX, &rootY, &x, &y, &mask))
        OnMotion(display, rootX, rootY, time);
    XFlush(display);
    return true;
}

bool XdndSource::HandleEvent(Display* display, const XEvent& event)
{
    if (!IsActive() || display == nullptr)
        return false;
    switch (event.type) {
    case MotionNotify:
        if (m_state == State::Dragging)
            OnMotion(display, event.xmotion.x_root, event.xmotion.y_root, event.xmotion.time);
        return true;
    case ButtonPress:
        // Another button during the drag cancels it, as it does inside the view.
        if (m_state == State::Dragging && event.xbutton.button != Button1)
            Cancel(display);
        return true;
    case ButtonRelease:
        if (event.xbutton.button != Button1)
            return true;
        if (m_state == State::Dragging)
            OnRelease(display, event.xbutton.time);
        // Reported as not handled, so that the caller can still end its own press.
        return false;
    case KeyPress: {
        XKeyEvent key = event.xkey;
        // Index 0 is the key without modifiers, so Shift+Escape cancels too.
        if (m_state == State::Dragging && XLookupKeysym(&key, 0) == XK_Escape)
            Cancel(display);
        return true;
    }
    case KeyRelease: return m_state == State::Dragging;
    case ClientMessage: {
        const XClientMessageEvent& message = event.xclient;
        if (message.format != 32 || (message.message_type != m_atoms.status && message.message_type != m_atoms.finished))
            return false;
        // An answer from a window the pointer has left must not change the state of the current
        // target.
        if (static_cast<Window>(message.data.l[0]) != m_target || m_target == None)
            return true;
        if (message.message_type == m_atoms.status)
            OnStatus(display, message);
        else if (m_state == State::Dropping && !m_bDropPending)
            End(display);
        return true;
    }
    case SelectionRequest:
        if (event.xselectionrequest.selection != m_atoms.selection)
            return false;
        OnSelectionRequest(display, event);
        return true;
    case SelectionClear:
        if (event.xselectionclear.selection != m_atoms.selection)
            return false;
        // Another client took the drag's selection: this drag cannot go on.
        Cancel(display);
        return true;
    default: return false;
    }
}

Window XdndSource::FindTarget(Display* display, int rootX, int rootY, long* version)
{
    const Window root = DefaultRootWindow(display);
    Window window = root;
    // Down from the root through the windows that hold the point: the first
    // one that announces XDND takes the drag.
    for (int depth = 0; depth < 64 && window != None; ++depth) {
        const long announced = XdndAwareVersion(display, window, m_atoms.aware);
        // Version 3 is the oldest spoken here. A window announcing 1 or 2 ends the search, and its
        // children are not tried.
        if (announced >= 3) {
            *version = std::min(announced, XdndAtoms::kVersion);
            return window;
        }
        if (announced > 0)
            return None;
        Window child = None;
        int x = 0;
        int y = 0;
        // child becomes the child of window that holds the point, or None at the innermost one,
        // which ends the loop.
        if (!XTranslateCoordinates(display, root, window, rootX, rootY, &x, &y, &child))
            return None;
        window = child;
    }
    return None;
}

void XdndSource::OnMotion(Display* display, int rootX, int rootY, Time time)
{
    m_rootX = rootX;
    m_rootY = rootY;
    m_time = time;
    long version = 0;
    const Window target = FindTarget(display, rootX, rootY, &version);
    // The old target gets its leave before the new one gets its enter, and what was awaited from
    // the old one is forgotten.
    if (target != m_target) {
        LeaveTarget();
        m_target = target;
        m_version = version;
        m_bAccepted = false;
        m_bWaitingStatus = false;
        m_bPositionPending = false;
        // The version sits in the top byte: 5 gives 0x05000000. Bit 0 stays clear, which says that
        // the types fit the message, here just uriList.
        if (m_target != None)
            SendXdndMessage(m_services, m_target, m_atoms.enter, m_version << 24, static_cast<long>(m_atoms.uriList));
        ShowCursor(display);
    }
    if (m_target == None)
        return;
    // One position at a time: the next waits for the target's status.
    if (m_bWaitingStatus)
        m_bPositionPending = true;
    else
        SendPosition();
}

void XdndSource::SendPosition()
{
    // Root x in the high 16 bits, y in the low ones: (300, 200) gives 0x012C00C8.
    const long packed = (static_cast<long>(m_rootX & 0xFFFF) << 16) | (m_rootY & 0xFFFF);
    SendXdndMessage(m_services, m_target, m_atoms.position, 0, packed, static_cast<long>(m_time),
                    static_cast<long>(m_atoms.actionCopy));
    m_bWaitingStatus = true;
    m_bPositionPending = false;
}

void XdndSource::OnStatus(Display* display, const XClientMessageEvent& message)
{
    m_bWaitingStatus = false;
    m_bAccepted = (message.data.l[1] & 1) != 0;
    // After the release a status matters only while the drop is held back: a yes sends it, a no
    // ends the drag. The timer starts anew, so the target has the full time again to finish.
    if (m_state == State::Dropping) {
        if (!m_bDropPending)
            return;
        m_bDropPending = false;
        if (m_bAccepted) {
            SendDrop();
            StartTimer();
        } else {
            LeaveTarget();
            End(display);
        }
        return;
    }
    ShowCursor(display);
    // Motion during the wait was only noted; one message now carries the latest point, however
    // many events came in.
    if (m_bPositionPending)
        SendPosition();
}

void XdndSource::OnRelease(Display* display, Time time)
{
    m_time = time;
    // The grabs go first, so that the pointer and the keyboard are free while the target takes its
    // time.
    ReleaseGrabs(display);
    if (m_target == None) {
        End(display);
        return;
    }
    if (m_bWaitingStatus) {
        // The answer to the last position decides.
        m_state = State::Dropping;
        m_bDropPending = true;
        StartTimer();
        return;
    }
    if (!m_bAccepted) {
        LeaveTarget();
        End(display);
        return;
    }
    m_state = State::Dropping;
    SendDrop();
    StartTimer();
}

void XdndSource::SendDrop()
{
    SendXdndMessage(m_services, m_target, m_atoms.drop, 0, static_cast<long>(m_time));
}

void XdndSource::LeaveTarget()
{
    if (m_target != None)
        SendXdndMessage(m_services, m_target, m_atoms.leave, 0);
    m_target = None;
}

void XdndSource::OnSelectionRequest(Display* display, const XEvent& event)
{
    std::vector<Atom> offered;
    if (event.xselectionrequest.owner == m_services.ViewWindow())
        offered.push_back(m_atoms.uriList);
    VApplication::VXClipboard::AnswerSelectionRequest(display, event, offered, [&](Atom, std::string* data) {
        *data = m_uriList;
        return true;
    });
}

void XdndSource::ShowCursor(Display* display)
{
    if (m_bPointerGrabbed)
        XChangeActivePointerGrab(display, kGrabMask,
                                 m_target != None && m_bAccepted ? m_acceptCursor : m_refuseCursor, CurrentTime);
}

void XdndSource::StartTimer()
{
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_finishTimeoutMs);
}

void XdndSource::Poll(Display* display)
{
    if (m_state != State::Dropping || display == nullptr || std::chrono::steady_clock::now() < m_deadline)
        return;
    // No answer: the target gets a leave unless it has the drop already.
    if (m_bDropPending)
        LeaveTarget();
    End(display);
}

void XdndSource::Cancel(Display* display)
{
    if (!IsActive() || display == nullptr)
        return;
    // Once the drop is sent the outcome is the target's, so it gets no leave.
    if (m_state == State::Dragging || m_bDropPending)
        LeaveTarget();
    End(display);
}

void XdndSource::ReleaseGrabs(Display* display)
{
    if (m_bPointerGrabbed)
        XUngrabPointer(display, CurrentTime);
    if (m_bKeyboardGrabbed)
        XUngrabKeyboard(display, CurrentTime);
    m_bPointerGrabbed = false;
    m_bKeyboardGrabbed = false;
}

void XdndSource::End(Display* display)
{
    ReleaseGrabs(display);
    // Only the view's own ownership is given up; after a SelectionClear the selection belongs to
    // another client.
    if (m_atoms.selection != None && XGetSelectionOwner(display, m_atoms.selection) == m_services.ViewWindow())
        XSetSelectionOwner(display, m_atoms.selection, None, CurrentTime);
    if (m_acceptCursor != None)
        XFreeCursor(display, m_acceptCursor);
    if (m_refuseCursor != None)
        XFreeCursor(display, m_refuseCursor);
    XFlush(display);
    Forget();
}

// Only resets fields and does not talk to the server, so End has to release the grabs and cursors
// first. The cleared cursor ids keep a later End from freeing them twice.
void XdndSource::Forget()
{
    m_state = State::Idle;
    m_uriList.clear();
    m_bPointerGrabbed = false;
    m_bKeyboardGrabbed = false;
    m_acceptCursor = None;
    m_refuseCursor = None;
    m_target = None;
    m_version = 0;
    m_bAccepted = false;
    m_bWaitingStatus = false;
    m_bPositionPending = false;
    m_bDropPending = false;
}

} // namespace VCtrl
