// The module globals on Windows: the plug-in library's handle and the names
// taken from its file, the host executable's version texts, and small
// utilities of the Windows library.

#include "VApplicationPlatform.h"
#include "win32/VModuleFileWin32.h"

#include "application/VApplication.h"

#include "VFoundation/VString.h"

#include <sddl.h>
#include <shellapi.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace VApplication {

namespace {

// The plug-in library's own handle, not the host's. It is null before SetModuleInstance and after
// ForgetModuleInstance.
HMODULE s_instance = nullptr;

std::string UTF8(const wchar_t* text)
{
    VString result;
    VString::VStringFromUTF16(text, result);
    return std::string(result.Buffer());
}

// One node of a version block: length, value length and type (1: text), a
// key, a value and children, each part aligned to 4 bytes from the block's
// start. Read from the mapped resource, since version.dll may not be loaded
// under the loader lock that the library's entry runs in.
struct VersionNode
{
    // The pointers lead into the mapped resource and own nothing, so a node is good only as long
    // as that module stays loaded.
    const wchar_t* key = nullptr;
    const BYTE* value = nullptr;
    size_t valueBytes = 0;
    const BYTE* children = nullptr;
    const BYTE* end = nullptr;
};

// Walks the tree of nodes in place, without copying. Read checks a node against its parent's limit
// before filling in the pointers, so Child can step from one sibling to the next by their ends.
class VersionBlock
{
public:
    VersionBlock(const BYTE* data, size_t size) : m_base(data), m_limit(data + size) {}

    bool Root(VersionNode& node) const { return Read(m_base, m_limit, node); }

    // The child of that key (case-insensitive).
    bool Child(const VersionNode& parent, const wchar_t* key, VersionNode& child) const
    {
        // On failure child may hold the last sibling read, so it counts only when the result is
        // true.
        const BYTE* at = parent.children;
        while (at != nullptr && at < parent.end && Read(at, parent.end, child)) {
            if (::_wcsicmp(child.key, key) == 0)
                return true;
            // Siblings start on a 4-byte boundary. Read refuses lengths under 6, so each step
            // moves forward and the loop ends.
            at = Aligned(child.end);
        }
        return false;
    }

private:
    // Rounds the offset from the block's start, not the address: offset 30 becomes 32, and 32
    // stays 32.
    const BYTE* Aligned(const BYTE* at) const { return m_base + ((at - m_base + 3) & ~static_cast<ptrdiff_t>(3)); }

    bool Read(const BYTE* at, const BYTE* limit, VersionNode& node) const
    {
        if (limit - at < 6)
            return false;
        WORD header[3];
        // Copied out rather than read through a WORD pointer, so the alignment of the source does
        // not matter.
        std::memcpy(header, at, sizeof(header));
        if (header[0] < 6 || header[0] > limit - at)
            return false;
        node.end = at + header[0];
        node.key = reinterpret_cast<const wchar_t*>(at + 6);
        const wchar_t* keyEnd = node.key;
        // Stops at the key's terminator or at the node's end; the test after the loop refuses a
        // key that has no terminator inside the node.
        while (reinterpret_cast<const BYTE*>(keyEnd + 1) <= node.end && *keyEnd != 0)
            ++keyEnd;
        if (reinterpret_cast<const BYTE*>(keyEnd + 1) > node.end)
            return false;
        node.value = Aligned(reinterpret_cast<const BYTE*>(keyEnd + 1));
        // Text values give their length in UTF-16 characters, others in bytes: a length of 8 means
        // 16 bytes for type 1 and 8 bytes for type 0.
        node.valueBytes = header[2] == 1 ? header[1] * sizeof(wchar_t) : header[1];
        if (node.value > node.end || node.valueBytes > static_cast<size_t>(node.end - node.value))
            return false;
        // May lie at or past the node's end when there are no children; Child's loop then does not
        // start.
        node.children = Aligned(node.value + node.valueBytes);
        return true;
    }

    const BYTE* m_base;
    const BYTE* m_limit;
};

} // namespace

namespace Win32 {

std::wstring ModuleFileName(HMODULE module)
{
    std::vector<wchar_t> path(MAX_PATH + 1);
    for (;;) {
        // A cut path returns the full buffer size, so only a smaller length is a complete name.
        // The buffer doubles from 261 characters and is last tried at 33408. A null module means
        // the host's executable.
        const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        if (length < path.size())
            return std::wstring(path.data(), length);
        // Long paths reach 32767 characters.
        if (path.size() > 32768)
            return std::wstring();
        path.resize(path.size() * 2);
    }
}

// Uses the first translation listed to pick the string table. Returns false and leaves text
// untouched if the resource or one of the nodes on the way is absent.
bool HostVersionText(const wchar_t* name, std::string& text)
{
    const HMODULE executable = ::GetModuleHandleW(nullptr);
    const HRSRC resource = ::FindResourceW(executable, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
    const HGLOBAL loaded = resource != nullptr ? ::LoadResource(executable, resource) : nullptr;
    const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (data == nullptr)
        return false;
    const VersionBlock block(static_cast<const BYTE*>(data), ::SizeofResource(executable, resource));

    VersionNode root, files, translation, strings, table, value;
    if (!block.Root(root) || !block.Child(root, L"VarFileInfo", files) ||
        !block.Child(files, L"Translation", translation) || translation.valueBytes < 4)
        return false;
    WORD pair[2];
    std::memcpy(pair, translation.value, sizeof(pair));
    wchar_t tableKey[16];
    // Language and code page form the table's key in hex: 0x0409 and 0x04b0 give 040904b0.
    std::swprintf(tableKey, 16, L"%04x%04x", pair[0], pair[1]);
    if (!block.Child(root, L"StringFileInfo", strings) || !block.Child(strings, tableKey, table) ||
        !block.Child(table, name, value))
        return false;
    // The text may lack its terminator at the node's end.
    const wchar_t* characters = reinterpret_cast<const wchar_t*>(value.value);
    std::wstring wide(characters, value.valueBytes / sizeof(wchar_t));
    // Cuts at the first null, so a length that counts the terminator and one that does not give
    // the same text.
    wide.resize(std::wcslen(wide.c_str()));
    text = UTF8(wide.c_str());
    return true;
}

} // namespace Win32

std::string Platform::ModuleInstancePath()
{
    return s_instance != nullptr ? UTF8(Win32::ModuleFileName(s_instance).c_str()) : std::string();
}

void ForgetModuleInstance()
{
    s_instance = nullptr;
}

// Stores the path and file name, then derives the module's name from the file name, so the handle
// must be set before the rest.
void SetModuleInstance(void* module)
{
    s_instance = static_cast<HMODULE>(module);
    const std::string path = Platform::ModuleInstancePath();
    StoreModuleString(kApplicationPathString, path.c_str());
    const std::string fileName = GetApplicationPath().GetLastPathComponent().Buffer();
    StoreModuleString(kApplicationFilenameString, fileName.c_str());

    // Brontel_64.dll and Brontel.dll are both the module Brontel.
    std::string name = fileName;
    // Cuts from the first _64 to the end, extension included. Without it only the last extension
    // goes: my.tool.dll gives my.tool.
    const size_t architecture = name.find("_64");
    if (architecture != std::string::npos)
        name.erase(architecture);
    else if (name.rfind('.') != std::string::npos)
        name.erase(name.rfind('.'));
    SetModuleAndManufacturer(name.c_str(), kDefaultManufacturerName);
}

void* GetModuleInstance()
{
    return s_instance;
}

VString GetModuleFilePath()
{
    return VString(Platform::ModuleInstancePath().c_str());
}

VString GetHostProductVersion()
{
    // Stays empty if the host has no such version text, so the caller gets an empty string.
    std::string text;
    Win32::HostVersionText(L"ProductVersion", text);
    return VString(text.c_str());
}

VString GetHostFileVersion()
{
    std::string text;
    Win32::HostVersionText(L"FileVersion", text);
    return VString(text.c_str());
}

namespace {

// The user's SID as text ("S-1-5-21-..."); empty when it cannot be read.
std::wstring UserSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::wstring();
    std::wstring text;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // The call above only asks for the size needed. The SID pointer in TOKEN_USER leads into this
    // same buffer, which must therefore live until the conversion is done.
    std::vector<BYTE> user(size);
    wchar_t* sid = nullptr;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
        text = sid;
        ::LocalFree(sid);
    }
    ::CloseHandle(token);
    return text;
}

} // namespace

bool IsFirstInstance()
{
    // Worked out once per process: asking again would find the mutex this process made itself and
    // answer false.
    static const bool s_first = [] {
        const std::wstring executable = Win32::ModuleFileName(nullptr);
        // Per user: another user's instance on the machine does not count.
        const std::wstring name =
            L"Local\\" + UserSid() + L"_" + executable.substr(executable.find_last_of(L'\\') + 1);
        // Held until the process ends.
        const HANDLE mutex = ::CreateMutexW(nullptr, TRUE, name.c_str());
        // GetLastError must directly follow CreateMutexW, as another call could change it. If no
        // mutex could be made, the process counts as the first.
        return !(mutex != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS);
    }();
    return s_first;
}

// The caller owns the icon and frees it with DestroyIcon.
void* ExtractModuleIcon(const VString& path, int index)
{
    const HICON icon = ::ExtractIconW(s_instance, path.GetUTF16String(), static_cast<UINT>(index));
    // 1 says the file is no module or icon file.
    return icon == reinterpret_cast<HICON>(1) ? nullptr : icon;
}

// Returns a null-terminated array that the caller must free with delete[]. Slashes and colons
// stay, so a path or a scheme keeps its shape, while a percent sign is escaped again: "a b%" gives
// a%20b%25.
char* EscapeForURL(const char* bytes, size_t length)
{
    static const char kHex[] = "0123456789ABCDEF";
    // Room for the worst case, three characters for each byte, and the terminator.
    char* escaped = new char[length * 3 + 1];
    char* out = escaped;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                           std::strchr("-._/:", byte) != nullptr;
        // strchr also finds the terminator of its list, so a zero byte would pass as plain without
        // this test; it is written as %00.
        if (plain && byte != 0) {
            *out++ = static_cast<char>(byte);
        } else {
            *out++ = '%';
            *out++ = kHex[byte >> 4];
            *out++ = kHex[byte & 0xf];
        }
    }
    *out = 0;
    return escaped;
}

} // namespace VApplication
