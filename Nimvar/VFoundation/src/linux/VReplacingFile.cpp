#include "VFoundation/VReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VFoundation {

namespace {
std::atomic<unsigned> s_counter{0};
}

VReplacingFile::VReplacingFile(const std::string& targetPath, int forcedMode) : m_target(targetPath)
{
    if (m_target.empty())
        return;
    // Beside the target, so the rename never crosses file systems.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%ld-%u.saving", static_cast<long>(::getpid()), s_counter.fetch_add(1));
        m_temporary = m_target + suffix;
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_temporary.clear();
        return;
    }
    struct stat existing;
    if (forcedMode >= 0)
        (void)::fchmod(m_fd, static_cast<mode_t>(forcedMode));
    else if (::stat(m_target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        (void)::fchmod(m_fd, existing.st_mode & 07777);
}

VReplacingFile::~VReplacingFile()
{
    Abandon();
}

bool VReplacingFile::Commit()
{
    if (m_fd < 0)
        return false;
    bool ok = ::fsync(m_fd) == 0;
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    if (!ok || ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
        return false;
    }
    m_temporary.clear();
    // Make the rename itself durable.
    const size_t slash = m_target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : m_target.substr(0, slash + 1);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void VReplacingFile::Abandon()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

bool WriteAllToDescriptor(int fd, const void* bytes, size_t length)
{
    const char* at = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, at + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace VFoundation
