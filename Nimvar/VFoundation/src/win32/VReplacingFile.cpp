#include "VFoundation/VReplacingFile.h"

#include "Utf16Path.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace VFoundation {

namespace {

std::atomic<unsigned> s_counter{0};

// The folder part of a path with its last separator; empty for a bare name.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// A short name, whatever the length of the target's, hard to guess ahead.
std::wstring TemporaryName()
{
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    uint64_t mix = (static_cast<uint64_t>(::GetCurrentProcessId()) << 32) ^ s_counter.fetch_add(1) ^
                   (static_cast<uint64_t>(now.QuadPart) << 16) ^ ::GetTickCount64();
    // splitmix64's finaliser.
    mix ^= mix >> 30;
    mix *= 0xbf58476d1ce4e5b9ULL;
    mix ^= mix >> 27;
    mix *= 0x94d049bb133111ebULL;
    mix ^= mix >> 31;
    wchar_t name[32];
    std::swprintf(name, 32, L".saving-%012llx", static_cast<unsigned long long>(mix & 0xffffffffffffULL));
    return name;
}

// The file a save through a symbolic link replaces: the one it leads to.
// Anything else (or a dangling link) is replaced as named.
std::wstring FileBehindLink(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return path;
    const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return path;
    std::wstring target(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(handle, &target[0], static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
    if (n >= target.size()) {
        target.resize(n + 1);
        n = ::GetFinalPathNameByHandleW(handle, &target[0], static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
    }
    ::CloseHandle(handle);
    if (n == 0 || n >= target.size())
        return path;
    target.resize(n);
    return target;
}

} // namespace

VReplacingFile::VReplacingFile(const std::string& targetPath, int /*forcedMode*/)
{
    // Windows files have no mode bits: a replaced file takes the folder's access.
    std::wstring target;
    if (!win32::Utf16FromUtf8(targetPath.c_str(), target) || target.empty())
        return;
    target = FileBehindLink(target);
    if (target.back() == L'\\' || target.back() == L'/')
        return;
    m_target = win32::Utf8FromUtf16(target.c_str());
    // Beside the file it replaces, so the move never crosses volumes.
    const std::wstring folder = FolderOf(target);
    std::wstring temporary;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        temporary = folder + TemporaryName();
        m_fd = ::_wopen(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                        _S_IREAD | _S_IWRITE);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd >= 0)
        m_temporary = win32::Utf8FromUtf16(temporary.c_str());
}

VReplacingFile::~VReplacingFile()
{
    Abandon();
}

bool VReplacingFile::Commit()
{
    if (m_fd < 0)
        return false;
    bool ok = ::_commit(m_fd) == 0;
    ok = ::_close(m_fd) == 0 && ok;
    m_fd = -1;
    const std::wstring temporary = win32::Utf16FromUtf8(m_temporary.c_str());
    const std::wstring target = win32::Utf16FromUtf8(m_target.c_str());
    // Only what was wholly written and flushed replaces the old file, and the
    // move reaches the disk before the call returns.
    if (!ok ||
        !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::_wunlink(temporary.c_str());
        m_temporary.clear();
        return false;
    }
    m_temporary.clear();
    return true;
}

void VReplacingFile::Abandon()
{
    if (m_fd >= 0) {
        ::_close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::_wunlink(win32::Utf16FromUtf8(m_temporary.c_str()).c_str());
        m_temporary.clear();
    }
}

bool WriteAllToDescriptor(int fd, const void* bytes, size_t length)
{
    const char* at = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < length) {
        const size_t left = length - done;
        const unsigned chunk = left < size_t(INT_MAX) ? static_cast<unsigned>(left) : unsigned(INT_MAX);
        const int n = ::_write(fd, at + done, chunk);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace VFoundation
