#pragma once
// Reading a whole file that comes from outside (documents and the like): only
// a regular file is read, and only up to a size limit, so that a named pipe,
// a device or a folder in a document's place never blocks or floods the
// reader, and a huge file is refused before any of it is read.

#include <cstdint>

namespace VFoundation {

// Generous for any document of the system.
constexpr uint64_t kMaxDocumentBytes = 64ull * 1024 * 1024;

class VRegularFileReader
{
public:
    // Opens without waiting for anything and keeps the file only when it is a
    // regular one of at most maxBytes.
    explicit VRegularFileReader(const char* path, uint64_t maxBytes = kMaxDocumentBytes);
    ~VRegularFileReader();

    VRegularFileReader(const VRegularFileReader&) = delete;
    VRegularFileReader& operator=(const VRegularFileReader&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // True when nothing was there to open (as against a file that was refused).
    bool IsMissing() const { return m_missing; }
    // The length the file had when it was opened.
    uint64_t Length() const { return m_length; }
    // Reads Length() bytes into buffer; false on a read error or when the
    // file has become shorter. The file is closed afterwards either way.
    bool ReadAll(void* buffer);

private:
    int m_fd = -1;
    bool m_missing = false;
    uint64_t m_length = 0;
};

} // namespace VFoundation
