/*
 * Wraps one C stream that is opened for binary reading, queried, moved, read in blocks and closed.
 * The object owns the stream, and a null m_pFile means that nothing is open, which each method
 * checks before it touches the stream.
 */
#include "VFoundation/VFile.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VString.h"

#include <cstdio>
#include <sys/types.h>

V_DEFINE_CLASS(VFile, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFile)

VFile::VFile() : VObject(TheClass()) {}

VFile::VFile(VClass* pClass) : VObject(pClass) {}

VFile::~VFile()
{
    CloseStream();
}

bool VFile::CloseStream()
{
    if (m_pFile == nullptr)
        return false;
    const bool closed = std::fclose(m_pFile) == 0;
    // Cleared even when fclose reports an error, because the stream may not be used again in
    // either case.
    m_pFile = nullptr;
    return closed;
}

uint64_t VFile::GetLength() const
{
    if (m_pFile == nullptr)
        return 0;
    // The length is found by seeking to the end, so the position is noted first and put back
    // afterwards for the next read.
    const off_t former = ::ftello(m_pFile);
    if (former < 0 || ::fseeko(m_pFile, 0, SEEK_END) != 0)
        return 0;
    const off_t end = ::ftello(m_pFile);
    ::fseeko(m_pFile, former, SEEK_SET);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

uint64_t VFile::GetPosition() const
{
    if (m_pFile == nullptr)
        return 0;
    const off_t position = ::ftello(m_pFile);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

uint64_t VFile::GetLengthRemaining() const
{
    if (m_pFile == nullptr)
        return 0;
    const uint64_t length = GetLength();
    const uint64_t position = GetPosition();
    // A seek may have gone past the end.
    return position < length ? length - position : 0;
}

// The end flag is set by a read that runs into the end, not by merely standing there: after
// reading exactly the last byte it may still be false.
bool VFile::IsEndOfFile() const
{
    // Nothing more can be read without a stream.
    return m_pFile == nullptr || std::feof(m_pFile) != 0;
}

bool VFile::FileSeek(int64_t offset, int origin)
{
    if (m_pFile == nullptr)
        return true;
    switch (origin) {
    case kFromCurrent:
        ::fseeko(m_pFile, static_cast<off_t>(offset), SEEK_CUR);
        break;
    case kFromStart:
        ::fseeko(m_pFile, static_cast<off_t>(offset), SEEK_SET);
        break;
    case kFromEnd:
        ::fseeko(m_pFile, static_cast<off_t>(offset), SEEK_END);
        break;
    default:
        break;
    }
    return true;
}

bool VFile::ReadBlock(void* buffer, uint64_t length)
{
    if (m_pFile == nullptr || (buffer == nullptr && length > 0))
        return false;
    if (length == 0)
        return true;
    // A short read counts as failure, though the buffer may by then hold some bytes and the
    // position has moved.
    return std::fread(buffer, 1, static_cast<size_t>(length), m_pFile) == length;
}

bool VFile::OpenForReading(const VString& path)
{
    // An open stream is never replaced, as its handle would be lost; call CloseStream first.
    if (m_pFile != nullptr)
        return false;
    m_pFile = VFileManager::nimvar_fopen(path, "rb");
    return m_pFile != nullptr;
}

#ifndef _WIN32
// Windows takes the path in UTF-16: its form is beside its file manager.
FILE* VFile::nimvar_fopen(const char* path, const char* mode)
{
    // Paths are UTF-8 bytes, which the C library takes as they are here.
    if (path == nullptr || mode == nullptr)
        return nullptr;
    return std::fopen(path, mode);
}
#endif

FILE* VFile::nimvar_fopen(const VString& path, const char* mode)
{
    return nimvar_fopen(path.Buffer(), mode);
}
