#pragma once
// A plain file on a C stream: length, position and seeking for its
// subclasses (the chunk file), and the one place files are opened by path.

#include "VFoundation/VObject.h"

#include <cstdint>
#include <cstdio>

class VString;

class VFile : public VObject
{
    V_DECLARE_CLASS(VFile)
public:
    // Seek origins (not the C library's order).
    enum : int {
        kFromCurrent = 0,
        kFromStart = 1,
        kFromEnd = 2,
    };

    VFile();
    // Closes the stream when one is open.
    ~VFile() override;
    // Made only by construction or through subclasses.
    static VFile* New() { return nullptr; }

    VFile(const VFile&) = delete;
    VFile& operator=(const VFile&) = delete;

    // 0 without a stream.
    virtual uint64_t GetLength() const;
    virtual uint64_t GetPosition() const;
    virtual uint64_t GetLengthRemaining() const;
    virtual bool IsEndOfFile() const;
    // Any origin but the three above does nothing. Always true.
    virtual bool FileSeek(int64_t offset, int origin);

    // True when a stream is open and the whole block was read.
    bool ReadBlock(void* buffer, uint64_t length);
    // Binary reading through the file manager; false when a stream is
    // already open or the path cannot be opened.
    bool OpenForReading(const VString& path);
    bool IsOpen() const { return m_pFile != nullptr; }

    // The C library's open by UTF-8 path; null on failure or a null argument.
    static FILE* nimvar_fopen(const char* path, const char* mode);
    static FILE* nimvar_fopen(const VString& path, const char* mode);

protected:
    explicit VFile(VClass* pClass);
    // Closes the stream; true when one was open and closed cleanly.
    bool CloseStream();

    FILE* m_pFile = nullptr;
};
