#include "VFoundation/VRegularFileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VFoundation {

namespace {
// One read call takes at most this much.
constexpr size_t kMaxChunk = size_t(1) << 30;
} // namespace

VRegularFileReader::VRegularFileReader(const char* path, uint64_t maxBytes)
{
    if (path == nullptr || path[0] == '\0')
        return;
    // Non-blocking, so that opening a named pipe does not wait for a writer.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        m_missing = errno == ENOENT;
        return;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<uint64_t>(status.st_size) > maxBytes) {
        ::close(fd);
        return;
    }
    // Reads of a regular file then behave as usual, on any file system.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
    m_length = static_cast<uint64_t>(status.st_size);
}

VRegularFileReader::~VRegularFileReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool VRegularFileReader::ReadAll(void* buffer)
{
    if (m_fd < 0 || (buffer == nullptr && m_length > 0))
        return false;
    char* next = static_cast<char*>(buffer);
    uint64_t remaining = m_length;
    bool ok = true;
    while (remaining > 0) {
        const size_t chunk = remaining < kMaxChunk ? static_cast<size_t>(remaining) : kMaxChunk;
        const ssize_t got = ::read(m_fd, next, chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = false;
            break;
        }
        next += got;
        remaining -= static_cast<uint64_t>(got);
    }
    ::close(m_fd);
    m_fd = -1;
    return ok;
}

} // namespace VFoundation
