/*
 * Shares text with other X11 clients through the CLIPBOARD and PRIMARY selections, keeping one
 * text and one ownership flag for each. Setting a text stores it as UTF-8 and claims the
 * selection; from then on HandleEvent must be given the SelectionRequest and SelectionClear
 * events, because other clients fetch the text only when they want it. Getting a text returns the
 * stored one while we own the selection, and otherwise asks the owner and waits until a deadline.
 * Before the connection closes, the CLIPBOARD text is offered to a clipboard manager; afterwards
 * both states are reset.
 */
#include "application/VXClipboard.h"

#include "application/VXConnection.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace VApplication {

namespace {

// Between calls the text is valid UTF-8 while owned is true, and empty while it is false.
struct ClipboardState
{
    bool owned = false;
    std::string text;
};

enum class ESelection { kClipboard, kPrimary };

ClipboardState& Clip(ESelection which = ESelection::kClipboard)
{
    // Allocated on first use and not freed, so the states can still be reached by a close that
    // runs during static destruction.
    static ClipboardState* const states = new ClipboardState[2];
    return states[which == ESelection::kPrimary ? 1 : 0];
}

// The state of a selection we may serve; null for any other.
ClipboardState* ClipFor(Display* display, Atom selection)
{
    if (selection == XInternAtom(display, "CLIPBOARD", False))
        return &Clip(ESelection::kClipboard);
    if (selection == XA_PRIMARY)
        return &Clip(ESelection::kPrimary);
    // ServeRequest turns null into a refusal, and a SelectionClear for such a selection is
    // ignored.
    return nullptr;
}

Atom SelectionAtom(ESelection which)
{
    return which == ESelection::kPrimary ? XA_PRIMARY : VXConnection::InternAtom("CLIPBOARD");
}

// A steady clock keeps the deadlines right when the system time is changed during a wait.
typedef std::chrono::steady_clock SelectionClock;

// Latin-1 for STRING: what has no Latin-1 form becomes '?'.
std::string Utf8ToLatin1(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // The lead byte gives the length, and a longer character becomes a single '?'. The bytes
        // C3 A9 give (3 << 6) | 0x29 = 0xE9, which fits Latin-1; C4 80 gives 0x100, which does
        // not. The stored text has been through ValidUtf8, so the lengths can be relied on here.
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length == 2 && i + 1 < utf8.size()) {
            const unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
        } else {
            out.push_back('?');
        }
        i += length;
    }
    return out;
}

void AppendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::string Latin1ToUtf8(const std::string& latin1)
{
    // Latin-1 bytes equal their code points. The cast to unsigned char matters where char is
    // signed: without it a byte such as 0xE9 would turn into a huge code.
    std::string out;
    out.reserve(latin1.size());
    for (char c : latin1)
        AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

// Another client's bytes: invalid, overlong and surrogate sequences become
// U+FFFD, so what the text controls get is always valid UTF-8.
std::string ValidUtf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        // A length of 0 marks a byte that cannot start a character: a stray continuation byte (80
        // to BF) or F8 and above.
        size_t length = 0;
        unsigned code = 0;
        // The smallest code that needs this length, used to find overlong forms: C0 AF decodes to
        // 0x2F, below the 0x80 that two bytes must reach.
        unsigned minimum = 0;
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        }
        // The length is checked before the loop reads on, so a sequence cut off at the end of the
        // input is not read past it.
        bool valid = length != 0 && i + length <= bytes.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (valid && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (valid) {
            out.append(bytes, i, length);
            i += length;
        } else {
            AppendUtf8(out, 0xFFFD);
            // Only one byte is skipped, so that a good character right after a broken one
            // survives: E2 followed by 'A' gives U+FFFD and then 'A'. A cut-off E2 82 gives two
            // U+FFFD.
            ++i;
        }
    }
    return out;
}

struct EventMatch
{
    Window window;
    int type;
    Atom atom;  // the selection of a SelectionNotify, the property of a PropertyNotify
};

// Xlib calls this while it holds the display, so it must not call Xlib functions itself.
Bool MatchesEvent(Display*, XEvent* event, XPointer argument)
{
    const EventMatch& match = *reinterpret_cast<const EventMatch*>(argument);
    if (event->type != match.type || event->xany.window != match.window)
        return False;
    if (event->type == SelectionNotify)
        return event->xselection.selection == match.atom;
    // Our own deletions of the property also cause a PropertyNotify. Only the new-value state
    // counts, or a deletion would be taken for the next piece of a transfer.
    if (event->type == PropertyNotify)
        return event->xproperty.atom == match.atom && event->xproperty.state == PropertyNewValue;
    return True;
}

// Waits for a matching event until the deadline, reading the connection
// without blocking in Xlib; other events stay queued for the next dispatch.
bool WaitForEvent(Display* display, EventMatch match, SelectionClock::time_point deadline, XEvent& event)
{
    for (;;) {
        // The queue is checked before the clock, so even a deadline that has already passed gets
        // one look at the events that have arrived.
        if (XCheckIfEvent(display, &event, &MatchesEvent, reinterpret_cast<XPointer>(&match)))
            return true;
        const auto now = SelectionClock::now();
        if (now >= deadline)
            return false;
        // Less than a millisecond rounds down to 0, which would make the loop spin, so the wait is
        // at least 1 ms. It is at most 50 ms, after which queue and clock are checked again; with
        // 200 ms left, one poll waits 50.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        pollfd descriptor = {ConnectionNumber(display), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(std::clamp<long long>(left, 1, 50)));
    }
}

// Bytes one property may hold in a single request, with room for the
// request's own header.
size_t MaxPropertyBytes(Display* display)
{
    // This is 0 when the server lacks the big-requests extension, and then the ordinary limit
    // applies. Both count units of four bytes: 65535 units give 262140 - 256 = 261884 bytes.
    long units = XExtendedMaxRequestSize(display);
    if (units <= 0)
        units = XMaxRequestSize(display);
    return static_cast<size_t>(units) * 4u - 256u;
}

// Reads and deletes an 8-bit property, following an INCR transfer until the
// deadline. False for another format, a missing property or too many bytes.
bool ReadTextProperty(Display* display, Window window, Atom property, SelectionClock::time_point deadline,
                      Atom& type, std::string& data)
{
    const Atom incr = XInternAtom(display, "INCR", False);
    // Xlib takes the length in units of four bytes, so the byte limit is rounded up: 10 bytes
    // would need 3 units.
    const long maxLongs = static_cast<long>((VXClipboard::kMaxReadBytes + 3) / 4);
    auto readOnce = [&](Atom& readType, std::string& chunk) {
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* bytes = nullptr;
        // The True asks the server to delete the property, which it does only when the read
        // reached the end. This deletion is also the signal that lets the owner of an INCR
        // transfer send its next piece.
        const int status = XGetWindowProperty(display, window, property, 0, maxLongs, True, AnyPropertyType,
                                              &readType, &format, &count, &after, &bytes);
        // A type of None means that the property does not exist, and bytes left over mean that it
        // is larger than the limit.
        bool ok = status == Success && readType != None && after == 0;
        // An INCR property holds no text, so the chunk stays empty and only the type is reported.
        if (ok && readType != incr) {
            ok = format == 8;
            if (ok)
                chunk.assign(reinterpret_cast<const char*>(bytes), count);
        }
        if (bytes != nullptr)
            XFree(bytes);
        return ok;
    };
    data.clear();
    if (!readOnce(type, data))
        return false;
    if (type != incr)
        return true;
    // The deletion above asked the owner for the first piece; an empty
    // piece ends the transfer.
    type = None;
    for (;;) {
        XEvent event;
        // These events arrive only if the window has PropertyChangeMask selected. The same
        // deadline covers the whole transfer and does not start again for each piece.
        if (!WaitForEvent(display, EventMatch{window, PropertyNotify, property}, deadline, event))
            return false;
        Atom pieceType = None;
        std::string piece;
        if (!readOnce(pieceType, piece))
            return false;
        if (piece.empty())
            return true;
        if (type != None && pieceType != type)
            return false;
        type = pieceType;
        // The limit in readOnce covers one piece only, so the sum has to be checked before each
        // append.
        if (data.size() + piece.size() > VXClipboard::kMaxReadBytes)
            return false;
        data += piece;
    }
}

// Answers one request for one of our selections: its text, or a refusal.
void ServeRequest(Display* display, XEvent& event)
{
    ClipboardState* served = ClipFor(display, event.xselectionrequest.selection);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // Left empty when the selection is unknown or no longer ours, which makes
    // AnswerSelectionRequest refuse. The function below is called only for an offered type, so
    // served is not null there.
    std::vector<Atom> offered;
    if (served != nullptr && served->owned)
        offered = {utf8, XA_STRING};
    VXClipboard::AnswerSelectionRequest(display, event, offered, [&](Atom type, std::string* data) {
        *data = type == utf8 ? served->text : Utf8ToLatin1(served->text);
        return true;
    });
}

void HandleSelectionEvent(Display* display, XEvent& event)
{
    if (event.type == SelectionRequest) {
        ServeRequest(display, event);
    } else if (event.type == SelectionClear) {
        // Another client has taken the selection. Dropping our text makes the next read ask the
        // new owner.
        if (ClipboardState* clip = ClipFor(display, event.xselectionclear.selection)) {
            clip->owned = false;
            clip->text.clear();
        }
    }
}

bool SetSelectionText(ESelection which, const std::string& utf8)
{
    Display* display = VXConnection::Get();
    const Window window = VXConnection::ServiceWindow();
    if (display == nullptr || window == None)
        return false;
    ClipboardState& clip = Clip(which);
    const Atom clipboard = SelectionAtom(which);
    clip.text = ValidUtf8(utf8);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    // XSetSelectionOwner does not report whether it worked, so the owner is read back from the
    // server. On failure the earlier text is gone as well.
    clip.owned = XGetSelectionOwner(display, clipboard) == window;
    if (!clip.owned)
        clip.text.clear();
    return clip.owned;
}

bool GetSelectionText(ESelection which, std::string& utf8, int timeoutMs)
{
    Display* display = VXConnection::Get();
    const Window window = VXConnection::ServiceWindow();
    if (display == nullptr || window == None)
        return false;
    ClipboardState& clip = Clip(which);
    // Our own text must come from memory: the wait below leaves SelectionRequest events in the
    // queue, so a request to ourselves would go unanswered until the deadline.
    if (clip.owned) {
        utf8 = clip.text;
        return true;
    }
    const Atom clipboard = SelectionAtom(which);
    if (XGetSelectionOwner(display, clipboard) == None)
        return false;
    const Atom utf8Target = VXConnection::InternAtom("UTF8_STRING");
    const Atom property = VXConnection::InternAtom("_NIMVAR_SELECTION");
    // One deadline serves both targets and any INCR transfer; a negative timeout counts as 0. The
    // caller's string is changed only on success.
    const auto deadline = SelectionClock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    // An answer to an earlier request that gave up must not count for this one.
    XEvent stale;
    while (XCheckTypedWindowEvent(display, window, SelectionNotify, &stale)) {
    }
    // UTF-8 is asked for first because it can hold every character; STRING is the fallback for
    // owners that refuse it.
    for (const Atom target : {utf8Target, static_cast<Atom>(XA_STRING)}) {
        // Removes what an earlier transfer may have left, so that it cannot be read as the answer
        // to this request.
        XDeleteProperty(display, window, property);
        XConvertSelection(display, clipboard, target, property, window, CurrentTime);
        XEvent event;
        if (!WaitForEvent(display, EventMatch{window, SelectionNotify, clipboard}, deadline, event))
            return false;
        if (event.xselection.property == None)
            continue;  // refused: the next target
        Atom type = None;
        std::string data;
        const bool read = ReadTextProperty(display, window, event.xselection.property, deadline, type, data);
        // A read that stopped early, for example at the size limit, leaves the property on the
        // window.
        XDeleteProperty(display, window, property);
        if (!read)
            return false;
        // The type the owner actually wrote decides the decoding, not the target we asked for. Any
        // other type leads to the next target.
        if (type == utf8Target) {
            utf8 = ValidUtf8(data);
            return true;
        }
        if (type == XA_STRING) {
            utf8 = Latin1ToUtf8(data);
            return true;
        }
    }
    return false;
}

} // namespace

// Writes the data to the requestor's window first and sends the SelectionNotify last, since the
// requestor reads the property as soon as it is notified. A refusal is sent too, so that the
// requestor does not wait in vain.
void VXClipboard::AnswerSelectionRequest(Display* display, const XEvent& event, const std::vector<Atom>& offered,
                                         const std::function<bool(Atom type, std::string* data)>& dataFor)
{
    const XSelectionRequestEvent& request = event.xselectionrequest;
    if (display == nullptr || request.requestor == None)
        return;
    const Atom targets = XInternAtom(display, "TARGETS", False);
    // Clients older than ICCCM 2 name no property: the target names it.
    const Atom property = request.property != None ? request.property : request.target;

    XSelectionEvent reply = {};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // None tells the requestor that it was refused; it is replaced only after a property has been
    // written.
    reply.property = None;

    if (!offered.empty() && property != None) {
        if (request.target == targets) {
            // Format 32 data is passed to Xlib as an array of longs, also where a long has 64
            // bits. Atom is such a type, so the vector can be passed as it is.
            std::vector<Atom> list{targets};
            list.insert(list.end(), offered.begin(), offered.end());
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
            reply.property = property;
        } else if (std::find(offered.begin(), offered.end(), request.target) != offered.end()) {
            std::string data;
            // Larger data would need an incremental transfer: refused.
            if (dataFor(request.target, &data) && data.size() <= MaxPropertyBytes(display)) {
                XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
                reply.property = property;
            }
        }
    }
    // A requestor that has gone makes BadWindow: the connection's handler
    // records and ignores it.
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

bool VXClipboard::SetText(const std::string& utf8)
{
    return SetSelectionText(ESelection::kClipboard, utf8);
}

bool VXClipboard::OwnsText()
{
    // The flag changes only when a SelectionClear is handled, so it reflects the events dispatched
    // so far.
    return Clip(ESelection::kClipboard).owned && VXConnection::IsOpen();
}

bool VXClipboard::GetText(std::string& utf8, int timeoutMs)
{
    return GetSelectionText(ESelection::kClipboard, utf8, timeoutMs);
}

bool VXClipboard::SetPrimaryText(const std::string& utf8)
{
    return SetSelectionText(ESelection::kPrimary, utf8);
}

bool VXClipboard::OwnsPrimaryText()
{
    return Clip(ESelection::kPrimary).owned && VXConnection::IsOpen();
}

bool VXClipboard::GetPrimaryText(std::string& utf8, int timeoutMs)
{
    return GetSelectionText(ESelection::kPrimary, utf8, timeoutMs);
}

void VXClipboard::HandleEvent(XEvent& event)
{
    if (Display* display = VXConnection::Get())
        HandleSelectionEvent(display, event);
}

// Must run while the connection and the window still exist, and may block for about a second. Only
// CLIPBOARD is handed over; a PRIMARY text ends with the connection.
void VXClipboard::BeforeClose(Display* display, Window window)
{
    ClipboardState& clip = Clip(ESelection::kClipboard);
    if (!clip.owned || display == nullptr || window == None)
        return;
    const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    // Someone may have taken the selection before we heard of it.
    if (XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) != window ||
        XGetSelectionOwner(display, manager) == None)
        return;
    // The manager asks for these targets of ours, then answers SAVE_TARGETS.
    const Atom property = XInternAtom(display, "_NIMVAR_SAVE_TARGETS", False);
    // These must stay among the types that ServeRequest offers, or the manager would be refused
    // what it was told to fetch.
    const Atom saved[] = {XInternAtom(display, "UTF8_STRING", False), XA_STRING};
    XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(saved), 2);
    XConvertSelection(display, manager, XInternAtom(display, "SAVE_TARGETS", False), property, window, CurrentTime);
    const auto deadline = SelectionClock::now() + std::chrono::seconds(1);
    for (;;) {
        XEvent event;
        // The manager fetches the text from us before it answers, so requests have to be served
        // inside this wait. Without that it would get nothing.
        if (XCheckTypedWindowEvent(display, window, SelectionRequest, &event) ||
            XCheckTypedWindowEvent(display, window, SelectionClear, &event)) {
            HandleSelectionEvent(display, event);
            continue;
        }
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
            // The manager's answer ends the wait whether it saved the text or refused; an answer
            // for another selection is discarded.
            if (event.xselection.selection == manager)
                break;
            continue;
        }
        const auto now = SelectionClock::now();
        if (now >= deadline)
            break;
        pollfd descriptor = {ConnectionNumber(display), POLLIN, 0};
        ::poll(&descriptor, 1, 20);
    }
}

void VXClipboard::AfterClose()
{
    // The server gives up our selections when the connection closes, so the flags must follow, or
    // a later read would return the old text as ours.
    for (ESelection which : {ESelection::kClipboard, ESelection::kPrimary}) {
        ClipboardState& clip = Clip(which);
        clip.owned = false;
        clip.text.clear();
    }
}

} // namespace VApplication
