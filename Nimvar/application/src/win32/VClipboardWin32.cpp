#include "application/VClipboard.h"

#include "VFoundation/VLog.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <string>

namespace VApplication {

namespace {

// Closes the system clipboard on every way out.
class OpenedClipboard
{
public:
    OpenedClipboard() : m_open(::OpenClipboard(nullptr) != 0) {}
    ~OpenedClipboard()
    {
        if (m_open)
            ::CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;

    bool IsOpen() const { return m_open; }

private:
    bool m_open;
};

// Hands bytes (their terminator included) to the open clipboard in the
// format; the clipboard owns the memory once it took it.
bool PutOnClipboard(UINT format, const void* bytes, size_t size)
{
    const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (memory == nullptr)
        return false;
    void* target = ::GlobalLock(memory);
    if (target == nullptr) {
        ::GlobalFree(memory);
        return false;
    }
    std::memcpy(target, bytes, size);
    ::GlobalUnlock(memory);
    if (::SetClipboardData(format, memory) == nullptr) {
        ::GlobalFree(memory);
        return false;
    }
    return true;
}

// UTF-16 with its terminator; empty when the text is not UTF-8.
std::wstring WideText(const char* text, size_t length)
{
    std::wstring wide;
    if (length == 0)
        return std::wstring(1, L'\0');
    if (length > static_cast<size_t>(INT_MAX))
        return wide;
    const int bytes = static_cast<int>(length);
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, bytes, nullptr, 0);
    if (units <= 0)
        return wide;
    wide.resize(static_cast<size_t>(units) + 1);
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, bytes, &wide[0], units) != units)
        wide.clear();
    return wide;
}

} // namespace

VClipboard* VClipboard::GetDefaultClipboard()
{
    if (ms_pDefaultClipboard == nullptr)
        ms_pDefaultClipboard = New();
    return ms_pDefaultClipboard;
}

bool VClipboard::CopyStringToSystemClipboard(const VString& text)
{
    try {
        const char* bytes = text.Buffer() != nullptr ? text.Buffer() : "";
        const size_t length = text.Buffer() != nullptr ? text.Length() : 0;
        const std::wstring wide = WideText(bytes, length);
        const OpenedClipboard clipboard;
        if (!clipboard.IsOpen() || !::EmptyClipboard())
            return false;
        if (!PutOnClipboard(CF_TEXT, bytes, length + 1))
            return false;
        // Unicode text as well, so that other programs read characters beyond
        // the ANSI code page as they are (text that is not UTF-8 has none).
        if (!wide.empty())
            PutOnClipboard(CF_UNICODETEXT, wide.c_str(), wide.size() * sizeof(wchar_t));
        return true;
    } catch (...) {
        VLog::Trace("Caught unknown exception whilst copying string to system clipboard\n");
        return false;
    }
}

} // namespace VApplication
