/*
 * Holds what both ends of an X11 drag share: the atoms, the sending of a client message and the
 * encoding of a path as a file URI. Intern has to run before an atom is compared or sent, which is
 * why the source and the target call it before they use theirs.
 */
#include "VCtrl/linux/XdndProtocol.h"

namespace VCtrl {

void XdndAtoms::Intern(X11ViewServices& services)
{
    if (m_bInterned)
        return;
    aware = services.InternAtom("XdndAware");
    enter = services.InternAtom("XdndEnter");
    position = services.InternAtom("XdndPosition");
    status = services.InternAtom("XdndStatus");
    leave = services.InternAtom("XdndLeave");
    drop = services.InternAtom("XdndDrop");
    finished = services.InternAtom("XdndFinished");
    selection = services.InternAtom("XdndSelection");
    actionCopy = services.InternAtom("XdndActionCopy");
    uriList = services.InternAtom("text/uri-list");
    utf8String = services.InternAtom("UTF8_STRING");
    textUtf8 = services.InternAtom("text/plain;charset=utf-8");
    m_bInterned = true;
}

void SendXdndMessage(X11ViewServices& services, Window peer, Atom type, long l1, long l2, long l3, long l4)
{
    XEvent event{};
    XClientMessageEvent& message = event.xclient;
    message.type = ClientMessage;
    message.window = peer;
    message.message_type = type;
    message.format = 32;
    // The first item names the sender's window; the receiver matches it against the peer it is
    // dealing with and answers to it.
    message.data.l[0] = static_cast<long>(services.ViewWindow());
    message.data.l[1] = l1;
    message.data.l[2] = l2;
    message.data.l[3] = l3;
    message.data.l[4] = l4;
    services.SendEvent(peer, NoEventMask, event);
}

std::string FileUriFromPath(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + path.size() * 3);
    for (const char c : path) {
        // Unsigned, because a negative char shifted by 4 would index kHex out of range.
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                           byte == '~' || byte == '/';
        if (plain) {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(kHex[byte >> 4]);
            uri.push_back(kHex[byte & 0xF]);
        }
    }
    return uri;
}

} // namespace VCtrl
