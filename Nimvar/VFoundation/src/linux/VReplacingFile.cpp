#include "VFoundation/VReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VFoundation {

namespace {

std::atomic<unsigned> s_counter{0};

// Links followed before giving up, as the kernel counts them.
constexpr int kMaxLinks = 40;

// The folder part of a path: empty for a bare name, "/" for the root.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string InFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The file a save to the path replaces: the path itself, or the end of its
// chain of symbolic links, which need not exist yet. Empty for a loop.
std::string FileBehindLinks(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat status;
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        char text[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), text, sizeof text);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof text)
            return std::string();
        const std::string target(text, static_cast<size_t>(n));
        // A relative link names a file beside the link.
        current = target[0] == '/' ? target : InFolder(FolderOf(current), target);
    }
    return std::string();
}

// A short name, whatever the length of the target's: any name the folder
// takes can be saved.
std::string TemporaryName()
{
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mix = (static_cast<uint64_t>(::getpid()) << 32) ^ s_counter.fetch_add(1) ^
                   (static_cast<uint64_t>(now.tv_nsec) << 16) ^ static_cast<uint64_t>(now.tv_sec);
    // splitmix64's finaliser: names that are hard to guess ahead.
    mix ^= mix >> 30;
    mix *= 0xbf58476d1ce4e5b9ULL;
    mix ^= mix >> 27;
    mix *= 0x94d049bb133111ebULL;
    mix ^= mix >> 31;
    char name[32];
    std::snprintf(name, sizeof name, ".saving-%012llx", static_cast<unsigned long long>(mix & 0xffffffffffffULL));
    return name;
}

} // namespace

VReplacingFile::VReplacingFile(const std::string& targetPath, int forcedMode)
{
    if (targetPath.empty())
        return;
    // Saving through a link replaces the file it names and keeps the link.
    m_target = FileBehindLinks(targetPath);
    if (m_target.empty() || m_target.back() == '/')
        return;
    // Beside the file it replaces, so the rename never crosses file systems.
    const std::string folder = FolderOf(m_target);
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = InFolder(folder, TemporaryName());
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
    const std::string folder = FolderOf(m_target);
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
