#pragma once
// The chunk file on a C stream: nested chunks of a four-character identifier
// and a 32-bit length, numbers in either byte order, optional even padding.
// Lengths read from a file are checked against the file and the enclosing
// chunk, so a truncated or garbage file fails instead of overrunning.

#include "VFoundation/IAIFile.h"
#include "VFoundation/VFile.h"

#include <cstdint>

class VAIFile : public IAIFile, public VFile
{
    V_DECLARE_CLASS(VAIFile)
public:
    // Error codes (ErrorCode).
    enum : uint32_t {
        kErrorNone = 0,
        kErrorCannotOpen = 1,
        kErrorNotOpen = 6,
        kErrorNullPath = 7,
        kErrorTooDeep = 8,
        kErrorNoChunkOpen = 9,
        // Not every byte reached the file (a full disk, a read-only stream);
        // Close and CloseChunk then report failure.
        kErrorWriteFailed = 10,
    };

    VAIFile();
    ~VAIFile() override;
    static VAIFile* New() { return new VAIFile(); }

    // Raw values, byte-swapped when the file's order differs from the host's;
    // never counted against chunks.
    bool Write8Bit(const void* value) override;
    bool Write16Bit(const void* value) override;
    bool Write32Bit(const void* value) override;
    bool Write64Bit(const void* value) override;
    bool Read8Bit(void* value) override;
    bool Read16Bit(void* value) override;
    bool Read32Bit(void* value) override;
    bool Read64Bit(void* value) override;
    bool Read32BitBE(void* value) override;
    bool Write32BitBE(const void* value) override;

    bool Open(const char* path, uint32_t mode) override;
    bool Close() override;
    bool IsStoring() const override;
    bool IsLoading() const override;
    bool IsChunkSafe() const override;
    bool IsLE() const override;
    int64_t GetPos() const override;
    void SetLE(bool littleEndian) override;
    bool Seek(int64_t offset, int origin) override;
    bool Read(void* buffer, uint64_t length) override;
    bool Write(const void* data, uint64_t length) override;
    bool Eof() const override;
    bool ReadChunkHeader(uint32_t& id, uint32_t& length) override;
    void UnreadHeader() override;
    uint64_t ChunkRemaining() const override;
    uint64_t GetFileRemaining() const override;
    uint64_t GetFileLength() const override;
    bool OpenChunk(const char* id) override;
    bool OpenChunk(uint32_t id) override;
    bool CloseChunk() override;
    uint64_t GetChunkLength() const override;

    IAIFile& operator<<(char value) override;
    IAIFile& operator<<(unsigned char value) override;
    IAIFile& operator<<(short value) override;
    IAIFile& operator<<(unsigned short value) override;
    IAIFile& operator<<(int value) override;
    IAIFile& operator<<(unsigned int value) override;
    IAIFile& operator<<(long value) override;
    IAIFile& operator<<(unsigned long value) override;
    IAIFile& operator<<(long long value) override;
    IAIFile& operator<<(unsigned long long value) override;
    IAIFile& operator<<(float value) override;
    IAIFile& operator<<(double value) override;
    IAIFile& operator<<(bool value) override;

    IAIFile& operator>>(char& value) override;
    IAIFile& operator>>(unsigned char& value) override;
    IAIFile& operator>>(short& value) override;
    IAIFile& operator>>(unsigned short& value) override;
    IAIFile& operator>>(int& value) override;
    IAIFile& operator>>(long& value) override;
    IAIFile& operator>>(unsigned long& value) override;
    IAIFile& operator>>(long long& value) override;
    IAIFile& operator>>(unsigned long long& value) override;
    IAIFile& operator>>(unsigned int& value) override;
    IAIFile& operator>>(float& value) override;
    IAIFile& operator>>(double& value) override;
    IAIFile& operator>>(bool& value) override;

    IAIFile& operator<<(VObject& object) override;
    IAIFile& operator>>(VObject& object) override;
    IAIFile& operator<<(const char* text) override;
    IAIFile& operator>>(char** text) override;

    uint32_t ErrorCode() const { return m_liError; }
    uint32_t Mode() const { return m_liMode; }
    uint32_t Depth() const { return m_liDepth; }

private:
    bool WriteSwapped(const void* value, unsigned width, bool littleEndian);
    bool ReadSwapped(void* value, unsigned width, bool littleEndian);
    bool IsReadingChunk() const;
    // Where the innermost chunk being read ends (its pad byte not included).
    uint64_t InnermostChunkEnd() const;
    // Whether a typed read of width bytes may go ahead (chunk-safe mode).
    bool FitsInChunk(uint64_t width) const;
    template <class T>
    IAIFile& ReadTyped(T& value);
    // The bytes a length read from the file may claim here: the rest of the
    // file, and of the innermost chunk when one is being read.
    uint64_t BytesAvailable() const;
    // Moves to the end of the innermost chunk (or of the file) after a
    // header or text that does not fit, so that reading loops end.
    void AbandonEnclosingChunk();
    void NoteWritten(bool complete);
    void ClearErrorUnlessWriteFailed();

    // Chunks are tracked by position, so raw reads, seeks and non-chunk-safe
    // reads cannot make a chunk's remaining count drift from the stream.
    // While reading: each open chunk's header length.
    uint64_t m_chunkLengths[kMaxChunkDepth];
    uint32_t m_liMode = 0;
    uint32_t m_liError = kErrorNone;
    // Where each open chunk's data starts (just after its header).
    uint64_t m_chunkStarts[kMaxChunkDepth];
    uint32_t m_liDepth = 0;
};
