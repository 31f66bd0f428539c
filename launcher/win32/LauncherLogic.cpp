/*
 * Works out paths, names and texts from its arguments and from what Windows reports about the
 * library file and the current user; nothing here keeps state between calls. The mutex name and
 * the comparison of programs both start from FileNameOf and ignore case, so a program's folder and
 * spelling matter to neither. Failed queries do not surface as errors: the version falls back to a
 * placeholder text and the user's SID to an empty string.
 */
#include "LauncherLogic.h"

#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace launcher {

std::wstring FileNameOf(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring LibraryPathFor(const std::wstring& programPath)
{
    // A dot in a folder's name is no extension of the program's file.
    const size_t slash = programPath.rfind(L'\\');
    const size_t dot = programPath.rfind(L'.');
    // In C:\My.Tools\App the dot at 5 lies before the backslash at 11, so .dll is appended; in
    // C:\X\App.exe the dot follows it and .exe is replaced.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return programPath + L".dll";
    return programPath.substr(0, dot) + L".dll";
}

void CopyCommandLine(const char* text, char (&buffer)[kCommandLineBytes])
{
    std::memset(buffer, 0, sizeof(buffer));
    if (text != nullptr)
        std::strncpy(buffer, text, kCommandLineBytes - 1);
}

std::string VersionText(const std::wstring& libraryPath)
{
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(libraryPath.c_str(), &handle);
    if (size == 0)
        return kUnknownVersionText;
    std::vector<unsigned char> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoBytes = 0;
    if (!::GetFileVersionInfoW(libraryPath.c_str(), 0, size, block.data()) ||
        !::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &infoBytes) || info == nullptr ||
        infoBytes < sizeof(VS_FIXEDFILEINFO))
        return kUnknownVersionText;
    char text[64];
    // Each 32-bit half holds two numbers, the higher first: 0x00020000 and 0x00010007 give
    // 2.0.1.7.
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d%s", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                  HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS), " (64 Bit)");
    return text;
}

const char* LoadErrorText(DWORD error)
{
    switch (error) {
    case ERROR_MOD_NOT_FOUND:
        return kNotFoundText;
    case ERROR_BAD_EXE_FORMAT:
        return kIncompatibleText;
    default:
        return kLoadFailedText;
    }
}

bool IsSameProgramFile(const std::wstring& a, const std::wstring& b)
{
    return ::lstrcmpiW(FileNameOf(a).c_str(), FileNameOf(b).c_str()) == 0;
}

namespace {

std::wstring UserSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::wstring();
    std::wstring sid;
    DWORD bytes = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &bytes);
    // The first call has no room and just reports the size needed; if it reports 0, the size check
    // below fails and the SID stays empty.
    std::vector<unsigned char> user(bytes);
    wchar_t* text = nullptr;
    if (bytes >= sizeof(TOKEN_USER) && ::GetTokenInformation(token, TokenUser, user.data(), bytes, &bytes) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
        sid = text;
        ::LocalFree(text);
    }
    ::CloseHandle(token);
    return sid;
}

} // namespace

std::wstring InstanceMutexName(const std::wstring& programPath)
{
    std::wstring name = FileNameOf(programPath);
    // Mutex names are case-sensitive, so without this the same program started as app.exe and
    // App.exe would count as two.
    if (!name.empty())
        ::CharUpperBuffW(&name[0], static_cast<DWORD>(name.size()));
    return L"Local\\" + UserSid() + L"_" + name;
}

} // namespace launcher
