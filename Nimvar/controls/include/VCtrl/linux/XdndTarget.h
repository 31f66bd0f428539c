#pragma once
// The drop target of a root view's X11 window (XDND version 5): file lists
// (text/uri-list) and UTF-8 text dragged in from other clients go to the
// root's drag mapper as strings, file paths first. The data is fetched at the
// first position message; until it has arrived the source waits for our
// status. Whatever another client sends is checked: a malformed message,
// list or property refuses the drag and leaves nothing behind.

#include "VCtrl/linux/XdndProtocol.h"

#include "VFoundation/VGeometry.h"
#include "VFoundation/VString.h"

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <vector>

namespace VCtrl {

class CtrlRootVstGui;
class X11ViewServices;

class XdndTarget
{
public:
    // The protocol version the window announces in its XdndAware property.
    static constexpr long kVersion = XdndAtoms::kVersion;
    // Larger drag data is refused.
    static constexpr std::size_t kMaxDataBytes = 4u << 20;

    // The root is not owned and may be null (every drag is then refused).
    XdndTarget(X11ViewServices& services, CtrlRootVstGui* root);
    ~XdndTarget();
    XdndTarget(const XdndTarget&) = delete;
    XdndTarget& operator=(const XdndTarget&) = delete;
    // A drag in progress ends (exit to the mapper) before the root changes.
    void SetRoot(CtrlRootVstGui* root);

    // XDND client messages and the SelectionNotify that brings the data;
    // false for every other event.
    bool HandleEvent(const XEvent& event);

    // The strings a uri-list gives: the paths of local file URIs
    // (percent-decoded) first, then the other URIs; malformed file URIs and
    // comments are left out.
    static std::vector<VString> StringsFromUriList(const std::string& list);
    // The path of a local file URI ("file:///p" or "file://localhost/p");
    // false when it is not one or does not decode to a clean path.
    static bool PathFromFileUri(const std::string& uri, std::string* path);

private:
    enum class State { Idle, Entered, Fetching, Offered, Refused };

    void Reset();
    void OnEnter(const XClientMessageEvent& message);
    void OnPosition(const XClientMessageEvent& message);
    void OnLeave(const XClientMessageEvent& message);
    void OnDrop(const XClientMessageEvent& message);
    void OnSelectionNotify(const XSelectionEvent& event);
    bool RequestNext(Time time);
    void Offer(std::vector<VString> strings);
    void SendStatus(Window source, bool accept);
    void SendFinished(Window source, bool accepted);
    bool HasMapper() const;

    X11ViewServices& m_services;
    CtrlRootVstGui* m_pRoot;
    XdndAtoms m_atoms;

    State m_state = State::Idle;
    Window m_source = 0;
    // The data types still to try, in order of preference.
    std::vector<Atom> m_wanted;
    std::size_t m_nextWanted = 0;
    Atom m_requested = 0;
    Time m_time = 0;
    SPoint m_point;
};

} // namespace VCtrl
