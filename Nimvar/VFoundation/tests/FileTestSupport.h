#pragma once
// Shared by the tests of readers that take a whole file: files that are not
// regular ones, and large files that cost nothing to make.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>

namespace filetest {

// A file of length bytes that starts with head; the rest is a hole, so even
// a huge one takes no room. False when the file system cannot hold it.
inline bool MakeSparseFile(const std::string& path, const std::string& head, uint64_t length)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
    ok = ok && ::ftruncate(fd, static_cast<off_t>(length)) == 0;
    ::close(fd);
    return ok;
}

// Runs read and tells whether it returned at once (its result in *result).
// A reader left waiting on the named pipe at pipePath is released by writers
// that open and close it, so that a failing test still ends.
inline bool FinishesAtOnce(const std::function<bool()>& read, const std::string& pipePath, bool* result)
{
    std::future<bool> done = std::async(std::launch::async, read);
    const bool atOnce = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int fd = pipePath.empty() ? -1 : ::open(pipePath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    *result = done.get();
    return atOnce;
}

} // namespace filetest
