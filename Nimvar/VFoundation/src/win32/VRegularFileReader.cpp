#include "VFoundation/VRegularFileReader.h"

#include "Utf16Path.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <string>

namespace VFoundation {

namespace {
// One read call takes at most this much.
constexpr DWORD kMaxChunk = DWORD(1) << 30;
} // namespace

VRegularFileReader::VRegularFileReader(const char* path, uint64_t maxBytes)
{
    std::wstring wide;
    if (!win32::Utf16FromUtf8(path, wide) || wide.empty())
        return;
    // Opening never waits (not even for a pipe), and others may go on
    // reading, writing, renaming or replacing the file meanwhile. A folder
    // does not open without backup semantics.
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        m_missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return;
    }
    // Only a file on a disk: pipes, consoles and devices could block or never end.
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER size;
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !::GetFileSizeEx(handle, &size) ||
        size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > maxBytes) {
        ::CloseHandle(handle);
        return;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return;
    }
    m_fd = fd;
    m_length = static_cast<uint64_t>(size.QuadPart);
}

VRegularFileReader::~VRegularFileReader()
{
    if (m_fd >= 0)
        ::_close(m_fd);
}

bool VRegularFileReader::ReadAll(void* buffer)
{
    if (m_fd < 0 || (buffer == nullptr && m_length > 0))
        return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(m_fd));
    char* next = static_cast<char*>(buffer);
    uint64_t remaining = m_length;
    bool ok = true;
    while (remaining > 0) {
        const DWORD chunk = remaining < kMaxChunk ? static_cast<DWORD>(remaining) : kMaxChunk;
        DWORD got = 0;
        if (!::ReadFile(handle, next, chunk, &got, nullptr) || got == 0) {
            ok = false;
            break;
        }
        next += got;
        remaining -= got;
    }
    ::_close(m_fd);
    m_fd = -1;
    return ok;
}

} // namespace VFoundation
