/*
 * Receives XDND drags for the root control and passes them to its drag mapper as strings. An enter
 * names the source and its types; the first position then asks for the data, because the mapper
 * hears of a drag only once its strings are there. The answer arrives as a SelectionNotify and
 * leads to Offered, to the next type or to Refused. Later positions move the drag, and a leave or
 * a drop ends it. Paths that end an Offered drag call OnDragExit before Reset, as long as there is
 * a mapper.
 */
#include "VCtrl/linux/XdndTarget.h"

#include "VCtrl/CDragMapper.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/linux/X11ViewServices.h"

#include <glib.h>

#include <iterator>
#include <utility>

namespace VCtrl {

namespace {

// Valid UTF-8 without NUL bytes: what the controls may show and use as a path.
bool XdndCleanText(const std::string& text)
{
    // With an explicit length GLib also rejects a NUL, which would cut the text short in the
    // c_str() calls below.
    return text.empty() || g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

int XdndHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

XdndTarget::XdndTarget(X11ViewServices& services, CtrlRootVstGui* root) : m_services(services), m_pRoot(root) {}

XdndTarget::~XdndTarget()
{
    // An offered drag gets its exit here, so a root that is still set has to be alive at this
    // point.
    SetRoot(nullptr);
}

void XdndTarget::SetRoot(CtrlRootVstGui* root)
{
    if (root == m_pRoot)
        return;
    // The exit goes to the old root, hence before m_pRoot changes. The source is not told; its
    // next position finds Idle and is refused.
    if (m_state == State::Offered && HasMapper())
        m_pRoot->GetDragMapper()->OnDragExit(m_point);
    Reset();
    m_pRoot = root;
}

bool XdndTarget::HasMapper() const
{
    return m_pRoot != nullptr && m_pRoot->GetDragMapper() != nullptr;
}

void XdndTarget::Reset()
{
    m_state = State::Idle;
    m_source = 0;
    m_wanted.clear();
    m_nextWanted = 0;
    m_requested = 0;
    m_time = 0;
    m_point = SPoint();
}

bool XdndTarget::HandleEvent(const XEvent& event)
{
    if (event.type == SelectionNotify) {
        m_atoms.Intern(m_services);
        if (event.xselection.selection != m_atoms.selection)
            return false;
        OnSelectionNotify(event.xselection);
        return true;
    }
    if (event.type != ClientMessage)
        return false;
    m_atoms.Intern(m_services);
    const XClientMessageEvent& message = event.xclient;
    const Atom type = message.message_type;
    const bool ours = type == m_atoms.enter || type == m_atoms.position || type == m_atoms.leave || type == m_atoms.drop;
    if (!ours)
        return false;
    // XDND messages carry 32-bit items; anything else is not one.
    if (message.format != 32)
        return true;
    if (type == m_atoms.enter)
        OnEnter(message);
    else if (type == m_atoms.position)
        OnPosition(message);
    else if (type == m_atoms.leave)
        OnLeave(message);
    else
        OnDrop(message);
    return true;
}

void XdndTarget::OnEnter(const XClientMessageEvent& message)
{
    // A new drag replaces one that never left.
    if (m_state == State::Offered && HasMapper())
        m_pRoot->GetDragMapper()->OnDragExit(m_point);
    Reset();
    const Window source = static_cast<Window>(message.data.l[0]);
    const long version = (static_cast<unsigned long>(message.data.l[1]) >> 24) & 0xFF;
    // m_source stays 0 when this check fails, so later positions from this source are refused.
    if (source == 0 || version < 2 || !HasMapper())
        return;
    m_source = source;
    m_state = State::Entered;
    const Atom preference[] = {m_atoms.uriList, m_atoms.textUtf8, m_atoms.utf8String};
    if (message.data.l[1] & 1) {
        // More types than fit the message (in the source's type list): ask
        // for ours in turn, a refused conversion tries the next.
        m_wanted.assign(std::begin(preference), std::end(preference));
    } else {
        // Our order wins over the source's: offered UTF8_STRING and then text/uri-list, m_wanted
        // holds the URI list first. Without a match it stays empty, and the first position is
        // refused.
        for (Atom wanted : preference)
            for (int i = 2; i <= 4; ++i)
                if (static_cast<Atom>(message.data.l[i]) == wanted) {
                    m_wanted.push_back(wanted);
                    break;
                }
    }
}

void XdndTarget::OnPosition(const XClientMessageEvent& message)
{
    const Window source = static_cast<Window>(message.data.l[0]);
    if (source == 0)
        return;
    if (source != m_source || m_state == State::Idle || !HasMapper()) {
        // No enter of ours for this source: refuse, the source stays free to go on.
        SendStatus(source, false);
        return;
    }
    // x is the high half, y the low one: 0x012C00C8 is (300, 200) on the root window.
    const unsigned long packed = static_cast<unsigned long>(message.data.l[2]);
    const int rootX = static_cast<int>((packed >> 16) & 0xFFFF);
    const int rootY = static_cast<int>(packed & 0xFFFF);
    int x = 0;
    int y = 0;
    if (!m_services.TranslateFromRoot(rootX, rootY, &x, &y)) {
        x = 0;
        y = 0;
    }
    m_point = SPoint(x, y);
    m_time = static_cast<Time>(message.data.l[3]);
    switch (m_state) {
    case State::Entered:
        m_state = State::Fetching;
        // False here means that the source named none of our types.
        if (!RequestNext(m_time)) {
            m_state = State::Refused;
            SendStatus(m_source, false);
        }
        break;
    case State::Fetching:
        // The status follows the data; the source should wait for it.
        break;
    case State::Offered:
        m_pRoot->GetDragMapper()->OnDragMove(m_point, m_pRoot->GetModifiers());
        SendStatus(m_source, true);
        break;
    case State::Refused: SendStatus(m_source, false); break;
    case State::Idle: break;
    }
}

bool XdndTarget::RequestNext(Time time)
{
    if (m_nextWanted >= m_wanted.size())
        return false;
    // The index moves on before the answer comes, so a failed type is not asked for again;
    // m_requested is what the answer is matched against.
    m_requested = m_wanted[m_nextWanted++];
    m_services.ConvertSelection(m_atoms.selection, m_requested, m_atoms.selection, time);
    return true;
}

void XdndTarget::OnSelectionNotify(const XSelectionEvent& event)
{
    if (event.requestor != m_services.ViewWindow())
        return;
    std::string data;
    Atom type = 0;
    const bool expected = m_state == State::Fetching && event.target == m_requested;
    if (!expected) {
        // A late answer (the drag has gone): its property is only cleared away.
        if (event.property != 0)
            m_services.ReadProperty(event.property, 0, &type, &data);
        return;
    }
    // Property 0 is a refused conversion. It ends like unreadable or empty data: no strings, so
    // the next type is tried.
    const bool read =
        event.property != 0 && m_services.ReadProperty(event.property, kMaxDataBytes, &type, &data);
    std::vector<VString> strings;
    if (read) {
        if (m_requested == m_atoms.uriList)
            strings = StringsFromUriList(data);
        else if (!data.empty() && XdndCleanText(data))
            strings.emplace_back(data.c_str());
    }
    if (!strings.empty()) {
        Offer(std::move(strings));
        return;
    }
    // Out of types: the source has had no status since its first position and gets its refusal
    // now.
    if (!RequestNext(m_time)) {
        m_state = State::Refused;
        SendStatus(m_source, false);
    }
}

void XdndTarget::Offer(std::vector<VString> strings)
{
    if (!HasMapper()) {
        m_state = State::Refused;
        SendStatus(m_source, false);
        return;
    }
    m_state = State::Offered;
    // The strings die when Offer returns, so the pointer is good only during this call.
    m_pRoot->GetDragMapper()->OnDragEnter(m_point, strings.data(), static_cast<int>(strings.size()));
    SendStatus(m_source, true);
}

void XdndTarget::OnLeave(const XClientMessageEvent& message)
{
    if (static_cast<Window>(message.data.l[0]) != m_source || m_source == 0)
        return;
    if (m_state == State::Offered && HasMapper())
        m_pRoot->GetDragMapper()->OnDragExit(m_point);
    Reset();
}

void XdndTarget::OnDrop(const XClientMessageEvent& message)
{
    const Window source = static_cast<Window>(message.data.l[0]);
    if (source == 0)
        return;
    // This includes a drop that comes while the data is still being fetched.
    if (source != m_source || m_state != State::Offered || !HasMapper()) {
        // A drop we never accepted: tell the source so that it does not wait.
        SendFinished(source, false);
        if (source == m_source)
            Reset();
        return;
    }
    CDragMapper* mapper = m_pRoot->GetDragMapper();
    const SPoint point = m_point;
    mapper->OnDrop(point, m_pRoot->GetModifiers());
    mapper->OnDragExit(point);
    // Reset clears m_source and m_point, which is why source and point are local copies. The
    // finished message goes out last, when the mapper is done with the drop.
    Reset();
    SendFinished(source, true);
}

// 3 is bit 0 (accepted) plus bit 1, 2 is bit 1 alone. A refusal names no action.
void XdndTarget::SendStatus(Window source, bool accept)
{
    // Bit 1: send positions everywhere (no rectangle to stay silent in).
    SendXdndMessage(m_services, source, m_atoms.status, accept ? 3 : 2, 0, 0,
                    accept ? static_cast<long>(m_atoms.actionCopy) : 0);
}

void XdndTarget::SendFinished(Window source, bool accepted)
{
    SendXdndMessage(m_services, source, m_atoms.finished, accepted ? 1 : 0,
                    accepted ? static_cast<long>(m_atoms.actionCopy) : 0);
}

bool XdndTarget::PathFromFileUri(const std::string& uri, std::string* path)
{
    static const char kScheme[] = "file://";
    if (uri.size() < sizeof kScheme - 1 || g_ascii_strncasecmp(uri.c_str(), kScheme, sizeof kScheme - 1) != 0)
        return false;
    std::string rest = uri.substr(sizeof kScheme - 1);
    // Only this machine's files: no host, or "localhost".
    if (g_ascii_strncasecmp(rest.c_str(), "localhost/", 10) == 0)
        rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/')
        return false;
    std::string decoded;
    decoded.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        // A literal ? or # would start a query or a fragment; in a file name they have to come as
        // %3F and %23.
        if (c == '?' || c == '#')
            return false;
        if (c != '%') {
            decoded.push_back(c);
            continue;
        }
        // Both digits must lie inside the string, so a "%2" at the end fails.
        const int high = i + 2 < rest.size() ? XdndHexDigit(rest[i + 1]) : -1;
        const int low = high >= 0 ? XdndHexDigit(rest[i + 2]) : -1;
        if (low < 0)
            return false;
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0')
            return false;
        decoded.push_back(byte);
        i += 2;
    }
    // Checked after decoding, since escapes can build invalid bytes, such as a lone %FF.
    if (!XdndCleanText(decoded))
        return false;
    *path = std::move(decoded);
    return true;
}

std::vector<VString> XdndTarget::StringsFromUriList(const std::string& list)
{
    std::vector<VString> files;
    std::vector<VString> others;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string path;
        // A "file:" line without a usable path is dropped, not passed on as text.
        if (PathFromFileUri(line, &path))
            files.emplace_back(path.c_str());
        else if (g_ascii_strncasecmp(line.c_str(), "file:", 5) != 0 && XdndCleanText(line))
            others.emplace_back(line.c_str());
    }
    // Files come first whatever their place in the list, then the other lines, each group in its
    // own order.
    files.insert(files.end(), others.begin(), others.end());
    return files;
}

} // namespace VCtrl
