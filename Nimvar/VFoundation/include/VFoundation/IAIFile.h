#pragma once
// The tagged-chunk file as the persistence code sees it: one Serialize per
// class reads or writes its members here, asking IsStoring/IsLoading for the
// direction. Nested chunks of a four-character identifier and a 32-bit length.

#include <cstdint>

class VObject;

class IAIFile
{
public:
    // Mode flags given to Open.
    enum : uint32_t {
        kModeRead = 1,       // binary reading (wins over kModeWrite)
        kModeWrite = 2,      // binary writing, the file created or truncated
        kModeChunkSafe = 4,  // typed reads never run past the innermost chunk
        kModeLE = 8,         // little-endian numbers (default big-endian)
        kModeEvenPad = 16,   // chunks padded to an even length
    };

    // Origins of Seek (not the C library's order).
    enum : int {
        kSeekCurrent = 0,
        kSeekStart = 1,
        kSeekEnd = 2,
    };

    // Most chunks open at once.
    static constexpr uint32_t kMaxChunkDepth = 16;
    // Longest text (terminator not included) whose count fits in 16 bits;
    // longer texts are cut to it when written.
    static constexpr uint32_t kMaxTextBytes = 65534;

    // Builds a chunk identifier from its four characters in reading order.
    static constexpr uint32_t MakeID(char a, char b, char c, char d)
    {
        return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
               (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
               static_cast<uint32_t>(static_cast<uint8_t>(d));
    }

    // One value of the given width, in the file's byte order; true when the
    // whole value was transferred. Never counted against chunks.
    virtual bool Write8Bit(const void* value) = 0;
    virtual bool Write16Bit(const void* value) = 0;
    virtual bool Write32Bit(const void* value) = 0;
    virtual bool Write64Bit(const void* value) = 0;
    virtual bool Read8Bit(void* value) = 0;
    virtual bool Read16Bit(void* value) = 0;
    virtual bool Read32Bit(void* value) = 0;
    virtual bool Read64Bit(void* value) = 0;
    // Big-endian whatever the mode.
    virtual bool Read32BitBE(void* value) = 0;
    virtual bool Write32BitBE(const void* value) = 0;

    virtual ~IAIFile() = default;

    // Open closes an open file first; both report true when no error was recorded.
    virtual bool Open(const char* path, uint32_t mode) = 0;
    virtual bool Close() = 0;
    virtual bool IsStoring() const = 0;
    virtual bool IsLoading() const = 0;
    virtual bool IsChunkSafe() const = 0;
    virtual bool IsLE() const = 0;
    // The stream position, -1 without an open file.
    virtual int64_t GetPos() const = 0;
    virtual void SetLE(bool littleEndian) = 0;
    virtual bool Seek(int64_t offset, int origin) = 0;
    // Whole blocks; false for a null pointer. In chunk-safe mode a read
    // longer than the rest of the innermost chunk takes only that rest, zeros
    // the remainder of the buffer and reports false.
    virtual bool Read(void* buffer, uint64_t length) = 0;
    virtual bool Write(const void* data, uint64_t length) = 0;
    virtual bool Eof() const = 0;

    // Reads an identifier and a length and enters that chunk; false at the
    // end of the file or when no further chunk can be entered.
    virtual bool ReadChunkHeader(uint32_t& id, uint32_t& length) = 0;
    // Leaves the chunk just entered and steps back over its header.
    virtual void UnreadHeader() = 0;
    // Bytes left in the innermost chunk being read; 0 when none is open.
    virtual uint64_t ChunkRemaining() const = 0;
    virtual uint64_t GetFileRemaining() const = 0;
    virtual uint64_t GetFileLength() const = 0;
    // Starts a chunk while writing: the first four bytes of the text, or the
    // four characters of the number (most significant first).
    virtual bool OpenChunk(const char* id) = 0;
    virtual bool OpenChunk(uint32_t id) = 0;
    // Writing: fills in the length. Reading: skips to the chunk's end.
    virtual bool CloseChunk() = 0;
    // The header length of the innermost chunk being read.
    virtual uint64_t GetChunkLength() const = 0;

    // Typed values; bool and the char types one byte, short 16 bits, int and
    // float 32 bits, long and double 64 bits.
    virtual IAIFile& operator<<(char value) = 0;
    virtual IAIFile& operator<<(unsigned char value) = 0;
    virtual IAIFile& operator<<(short value) = 0;
    virtual IAIFile& operator<<(unsigned short value) = 0;
    virtual IAIFile& operator<<(int value) = 0;
    virtual IAIFile& operator<<(unsigned int value) = 0;
    virtual IAIFile& operator<<(long value) = 0;
    virtual IAIFile& operator<<(unsigned long value) = 0;
    virtual IAIFile& operator<<(long long value) = 0;
    virtual IAIFile& operator<<(unsigned long long value) = 0;
    virtual IAIFile& operator<<(float value) = 0;
    virtual IAIFile& operator<<(double value) = 0;
    virtual IAIFile& operator<<(bool value) = 0;

    // In chunk-safe mode a value that does not fit in what remains of the
    // innermost chunk reads as 0 and consumes nothing.
    virtual IAIFile& operator>>(char& value) = 0;
    virtual IAIFile& operator>>(unsigned char& value) = 0;
    virtual IAIFile& operator>>(short& value) = 0;
    virtual IAIFile& operator>>(unsigned short& value) = 0;
    virtual IAIFile& operator>>(int& value) = 0;
    virtual IAIFile& operator>>(long& value) = 0;
    virtual IAIFile& operator>>(unsigned long& value) = 0;
    virtual IAIFile& operator>>(long long& value) = 0;
    virtual IAIFile& operator>>(unsigned long long& value) = 0;
    virtual IAIFile& operator>>(unsigned int& value) = 0;
    virtual IAIFile& operator>>(float& value) = 0;
    virtual IAIFile& operator>>(double& value) = 0;
    virtual IAIFile& operator>>(bool& value) = 0;

    // The object's own Serialize with this file.
    virtual IAIFile& operator<<(VObject& object) = 0;
    virtual IAIFile& operator>>(VObject& object) = 0;

    // A text: 16-bit count (terminator included), then the bytes and the
    // terminator. Null is stored as the empty text.
    virtual IAIFile& operator<<(const char* text) = 0;
    // Frees *text (delete[]), then sets it to a new[]-allocated text the
    // caller owns and frees with delete[]; never null afterwards.
    virtual IAIFile& operator>>(char** text) = 0;
};
