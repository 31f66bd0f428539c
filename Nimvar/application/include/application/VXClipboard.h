#pragma once
// The X CLIPBOARD selection on the library's connection (VXConnection), in
// UTF-8 text, and the PRIMARY selection (the text last selected, pasted with
// the middle button) in the same way. Every call is made under the UI lock,
// on the host's GUI thread.
//
// Owning: the text is served as UTF8_STRING, STRING (Latin-1) and TARGETS
// while we own the selection and the connection is open. Before the
// connection closes, text we still own is handed to a running clipboard
// manager (CLIPBOARD only); without one it goes with the connection, as for any X client.
//
// Requests come from other clients: each is checked (requestor, target,
// property, size) and anything else is refused, never trusted.

#include "application/VXConnection.h"

#include <functional>
#include <string>
#include <vector>

namespace VApplication {

class VXClipboard
{
public:
    // Takes CLIPBOARD with the text; false when the connection is closed or
    // the server gave the selection to someone else.
    static bool SetText(const std::string& utf8);
    // Whether we own CLIPBOARD now.
    static bool OwnsText();
    // The clipboard's text in UTF-8 (invalid sequences replaced). Waits for
    // the owner at most timeoutMs; false when there is no text, no owner, no
    // connection or no answer in time.
    static bool GetText(std::string& utf8, int timeoutMs = 1000);

    // The same for PRIMARY.
    static bool SetPrimaryText(const std::string& utf8);
    static bool OwnsPrimaryText();
    static bool GetPrimaryText(std::string& utf8, int timeoutMs = 1000);

    // Largest text read from another owner.
    static constexpr size_t kMaxReadBytes = 16u << 20;

    // Answers another client's SelectionRequest (the event) for a selection
    // we own and serve in the given types: TARGETS lists them, a request for
    // one of them gets the bytes dataFor gives (8-bit, at most what one
    // property holds); anything else, and everything while no type is
    // offered, is refused.
    static void AnswerSelectionRequest(Display* display, const XEvent& event, const std::vector<Atom>& offered,
                                       const std::function<bool(Atom type, std::string* data)>& dataFor);

    // The connection's part: a selection event for the service window, and
    // the moments before and after the connection closes.
    static void HandleEvent(XEvent& event);
    static void BeforeClose(Display* display, Window serviceWindow);
    static void AfterClose();
};

} // namespace VApplication
