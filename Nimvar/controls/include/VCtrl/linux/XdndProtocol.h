#pragma once
// What both ends of an XDND drag share: the protocol's atoms, its client
// messages, and the file URIs of text/uri-list.

#include "VCtrl/linux/X11ViewServices.h"

#include <string>

namespace VCtrl {

struct XdndAtoms
{
    // The protocol version our windows speak (as target and as source).
    static constexpr long kVersion = 5;

    Atom aware = 0, enter = 0, position = 0, status = 0, leave = 0, drop = 0, finished = 0;
    Atom selection = 0, actionCopy = 0, uriList = 0, utf8String = 0, textUtf8 = 0;

    // Interns them on first use.
    void Intern(X11ViewServices& services);

private:
    bool m_bInterned = false;
};

// A 32-bit XDND client message from the view's window to a peer: data l[0]
// names the sender, the other four items follow.
void SendXdndMessage(X11ViewServices& services, Window peer, Atom type, long l1, long l2 = 0, long l3 = 0,
                     long l4 = 0);

// The "file://" URI of an absolute local path: every byte outside the
// unreserved set and '/' percent-encoded.
std::string FileUriFromPath(const std::string& path);

} // namespace VCtrl
