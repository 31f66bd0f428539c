/*
 * Reads and writes a binary file of nested, length-prefixed chunks over a stdio stream. Single
 * values go through WriteSwapped and ReadSwapped, which convert between the host's byte order and
 * the file's, while blocks and text bytes pass unchanged. The chunk arrays and m_liDepth form a
 * stack: OpenChunk or ReadChunkHeader pushes an entry, CloseChunk pops it, and the reading methods
 * take their limits from the top one. Open must come first, and chunks close innermost first.
 * Write failures gather in m_liError, so a writer may check once, at Close.
 */
#include "VFoundation/VAIFile.h"

#include "VFoundation/VHostInfo.h"
#include "VFoundation/VLog.h"

#include <cstring>
#include <new>

V_DEFINE_CLASS(VAIFile, VFile)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VAIFile)

namespace {
void ReverseBytes(uint8_t* bytes, unsigned width)
{
    // Swaps from both ends towards the middle: width 4 exchanges bytes 0 and 3, then 1 and 2.
    // Width 1 makes no pass, so single bytes need no special case.
    for (unsigned i = 0; i < width / 2; ++i) {
        const uint8_t b = bytes[i];
        bytes[i] = bytes[width - 1 - i];
        bytes[width - 1 - i] = b;
    }
}

char* NewEmptyText()
{
    VObject__CheckIsNotForbiddenThreadID_Release();
    char* text = new char[1];
    text[0] = 0;
    return text;
}
} // namespace

VAIFile::VAIFile() : VFile(TheClass())
{
    std::memset(m_chunkLengths, 0, sizeof(m_chunkLengths));
    std::memset(m_chunkStarts, 0, sizeof(m_chunkStarts));
}

VAIFile::~VAIFile() = default;

// ---------------------------------------------------------------------------
// Raw values

bool VAIFile::WriteSwapped(const void* value, unsigned width, bool littleEndian)
{
    if (m_pFile == nullptr || value == nullptr)
        return false;
    // The local buffer holds 8 bytes, so width must not exceed 8. Working on a copy also leaves
    // the caller's value in host order.
    uint8_t bytes[8];
    std::memcpy(bytes, value, width);
    // Bytes are turned round only when the file's order differs from the host's: 0x01020304
    // written big-endian from a little-endian host lands in the file as 01 02 03 04.
    if (littleEndian != VHostArchitecture::ms_bIsHostLittleEndian)
        ReverseBytes(bytes, width);
    const bool complete = std::fwrite(bytes, 1, width, m_pFile) == width;
    NoteWritten(complete);
    return complete;
}

// This does not look at chunk limits, even in chunk-safe mode. Callers that must stay inside a
// chunk check first, as ReadTyped does through FitsInChunk.
bool VAIFile::ReadSwapped(void* value, unsigned width, bool littleEndian)
{
    if (m_pFile == nullptr || value == nullptr)
        return false;
    uint8_t bytes[8];
    // A value cut off by the end of the file leaves the target as it was.
    if (std::fread(bytes, 1, width, m_pFile) != width)
        return false;
    if (littleEndian != VHostArchitecture::ms_bIsHostLittleEndian)
        ReverseBytes(bytes, width);
    std::memcpy(value, bytes, width);
    return true;
}

bool VAIFile::Write8Bit(const void* value) { return WriteSwapped(value, 1, IsLE()); }
bool VAIFile::Write16Bit(const void* value) { return WriteSwapped(value, 2, IsLE()); }
bool VAIFile::Write32Bit(const void* value) { return WriteSwapped(value, 4, IsLE()); }
bool VAIFile::Write64Bit(const void* value) { return WriteSwapped(value, 8, IsLE()); }
bool VAIFile::Read8Bit(void* value) { return ReadSwapped(value, 1, IsLE()); }
bool VAIFile::Read16Bit(void* value) { return ReadSwapped(value, 2, IsLE()); }
bool VAIFile::Read32Bit(void* value) { return ReadSwapped(value, 4, IsLE()); }
bool VAIFile::Read64Bit(void* value) { return ReadSwapped(value, 8, IsLE()); }
bool VAIFile::Read32BitBE(void* value) { return ReadSwapped(value, 4, false); }
bool VAIFile::Write32BitBE(const void* value) { return WriteSwapped(value, 4, false); }

void VAIFile::ClearErrorUnlessWriteFailed()
{
    // A chunk opened or closed clears the code, but lost bytes stay reported.
    if (m_liError != kErrorWriteFailed)
        m_liError = kErrorNone;
}

void VAIFile::NoteWritten(bool complete)
{
    // The first error is kept: a later write failure does not replace a code that is already set,
    // and a complete write clears nothing.
    if (!complete && m_liError == kErrorNone)
        m_liError = kErrorWriteFailed;
}

// ---------------------------------------------------------------------------
// Opening and state

bool VAIFile::Open(const char* path, uint32_t mode)
{
    // The stream of an earlier Open is closed first, and mode and error start afresh, so one
    // object can serve several files in turn.
    CloseStream();
    m_liMode = 0;
    m_liError = kErrorNone;
    if (path == nullptr) {
        m_liError = kErrorNullPath;
    } else if (path[0] == 0) {
        m_liError = kErrorCannotOpen;
    } else if ((mode & kModeRead) != 0) {
        m_pFile = nimvar_fopen(path, "rb");
        // Reading wins over writing: a reader must not be asked to store.
        mode &= ~static_cast<uint32_t>(kModeWrite);
    } else if ((mode & kModeWrite) != 0) {
        m_pFile = nimvar_fopen(path, "wb");
    }
    if (m_liError == kErrorNone) {
        // A mode with neither read nor write set opens no stream and still succeeds. When opening
        // fails, m_liMode stays 0, so IsStoring and IsLoading are both false.
        if ((mode & (kModeRead | kModeWrite)) != 0 && m_pFile == nullptr)
            m_liError = kErrorCannotOpen;
        else
            m_liMode = mode;
    }
    std::memset(m_chunkLengths, 0, sizeof(m_chunkLengths));
    std::memset(m_chunkStarts, 0, sizeof(m_chunkStarts));
    m_liDepth = 0;
    return m_liError == kErrorNone;
}

bool VAIFile::Close()
{
    if (m_pFile == nullptr) {
        m_liError = kErrorNotOpen;
    } else {
        // Buffered bytes that cannot be flushed are lost bytes.
        NoteWritten(CloseStream());
    }
    m_liMode = 0;
    m_liDepth = 0;
    // The result covers the whole time the file was open: a write failure noted earlier makes
    // Close return false even if the final flush went well.
    return m_liError == kErrorNone;
}

bool VAIFile::IsStoring() const { return (m_liMode & kModeWrite) != 0; }
bool VAIFile::IsLoading() const { return (m_liMode & kModeRead) != 0; }
bool VAIFile::IsChunkSafe() const { return (m_liMode & kModeChunkSafe) != 0; }
bool VAIFile::IsLE() const { return (m_liMode & kModeLE) != 0; }

// Takes effect for the values that follow. A chunk's length field is written in the order set when
// CloseChunk runs, not the one set at OpenChunk, so the order should be the same at both points.
void VAIFile::SetLE(bool littleEndian)
{
    if (littleEndian)
        m_liMode |= kModeLE;
    else
        m_liMode &= ~static_cast<uint32_t>(kModeLE);
}

int64_t VAIFile::GetPos() const
{
    if (m_pFile == nullptr)
        return -1;
    return static_cast<int64_t>(GetPosition());
}

bool VAIFile::Seek(int64_t offset, int origin)
{
    return FileSeek(offset, origin);
}

bool VAIFile::Eof() const
{
    return IsEndOfFile();
}

uint64_t VAIFile::GetFileRemaining() const
{
    return GetLengthRemaining();
}

uint64_t VAIFile::GetFileLength() const
{
    return GetLength();
}

// ---------------------------------------------------------------------------
// Blocks

bool VAIFile::Read(void* buffer, uint64_t length)
{
    if (buffer == nullptr || m_pFile == nullptr)
        return false;
    bool shortened = false;
    if (IsChunkSafe() && IsReadingChunk()) {
        const uint64_t remaining = ChunkRemaining();
        if (length > remaining) {
            // The whole requested length is cleared before it is cut down, so the part beyond the
            // chunk reads as zeros. With 10 bytes asked for and 6 left, the caller gets 6 bytes
            // from the file, 4 zeros and a false result.
            std::memset(buffer, 0, static_cast<size_t>(length));
            length = remaining;
            shortened = true;
        }
    }
    if (length > 0 && std::fread(buffer, 1, static_cast<size_t>(length), m_pFile) != length)
        return false;
    return !shortened;
}

bool VAIFile::Write(const void* data, uint64_t length)
{
    if (data == nullptr || m_pFile == nullptr)
        return false;
    if (length == 0)
        return true;
    const bool complete = std::fwrite(data, 1, static_cast<size_t>(length), m_pFile) == length;
    NoteWritten(complete);
    return complete;
}

// ---------------------------------------------------------------------------
// Chunks

bool VAIFile::IsReadingChunk() const
{
    return m_liDepth > 0 && IsLoading();
}

uint64_t VAIFile::InnermostChunkEnd() const
{
    // Needs m_liDepth above 0, since the index would otherwise fall before the arrays; callers
    // check this first. The sum is 64 bits wide, so a start plus a 32-bit length does not wrap for
    // a chunk late in a large file.
    return m_chunkStarts[m_liDepth - 1] + m_chunkLengths[m_liDepth - 1];
}

uint64_t VAIFile::ChunkRemaining() const
{
    if (!IsReadingChunk() || m_pFile == nullptr)
        return 0;
    const uint64_t end = InnermostChunkEnd();
    const uint64_t position = GetPosition();
    if (position >= end)
        return 0;
    // For a chunk of 20 bytes starting at 100, position 110 leaves 10. Position 90 would give 30,
    // which the next step limits to 20.
    const uint64_t remaining = end - position;
    // Seeking back before the chunk does not make it longer.
    return remaining < m_chunkLengths[m_liDepth - 1] ? remaining : m_chunkLengths[m_liDepth - 1];
}

uint64_t VAIFile::GetChunkLength() const
{
    // While storing, this gives 0 for an open chunk, because the length is not worked out until
    // CloseChunk and then goes to the file, not to the array.
    return m_liDepth > 0 ? m_chunkLengths[m_liDepth - 1] : 0;
}

// The smaller of what the file and the innermost chunk still hold. The chunk limit applies here
// whether or not the chunk-safe mode is set.
uint64_t VAIFile::BytesAvailable() const
{
    uint64_t available = GetLengthRemaining();
    if (IsReadingChunk()) {
        const uint64_t remaining = ChunkRemaining();
        if (remaining < available)
            available = remaining;
    }
    return available;
}

// Moves to the end of the innermost chunk being read, or to the end of the file if that comes
// first. The depth does not change, so the caller still has to close its chunk.
void VAIFile::AbandonEnclosingChunk()
{
    if (m_pFile == nullptr)
        return;
    uint64_t target = GetLength();
    if (IsReadingChunk() && InnermostChunkEnd() < target)
        target = InnermostChunkEnd();
    FileSeek(static_cast<int64_t>(target), kFromStart);
}

bool VAIFile::OpenChunk(const char* id)
{
    if (id == nullptr)
        return false;
    // Four bytes as they are; a shorter text is filled up with zeros.
    uint8_t bytes[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && id[i] != 0; ++i)
        bytes[i] = static_cast<uint8_t>(id[i]);
    // The first character ends up in the highest byte: "ABCD" becomes 0x41424344 and "AB" becomes
    // 0x41420000. Written big-endian, the characters then appear in the file in reading order.
    uint32_t number = 0;
    for (int i = 0; i < 4; ++i)
        number = (number << 8) | bytes[i];
    return OpenChunk(number);
}

bool VAIFile::OpenChunk(uint32_t id)
{
    if (m_pFile == nullptr) {
        m_liError = kErrorNotOpen;
        return false;
    }
    if (m_liDepth >= kMaxChunkDepth) {
        m_liError = kErrorTooDeep;
        return false;
    }
    // The identifier reads the same in both byte orders.
    Write32BitBE(&id);
    // The length is not known yet, so a zero holds its four bytes until CloseChunk comes back to
    // fill them in.
    const uint32_t zero = 0;
    Write32Bit(&zero);
    if (std::fflush(m_pFile) != 0)
        NoteWritten(false);
    // Taken after the 8 header bytes, so the start marks the first data byte. CloseChunk relies on
    // this when it looks for the length field 4 bytes before it.
    m_chunkStarts[m_liDepth] = GetPosition();
    m_chunkLengths[m_liDepth] = 0;
    ++m_liDepth;
    ClearErrorUnlessWriteFailed();
    return m_liError == kErrorNone;
}

bool VAIFile::CloseChunk()
{
    if (IsStoring()) {
        if (m_liDepth == 0) {
            m_liError = kErrorNoChunkOpen;
            return false;
        }
        if (m_pFile == nullptr) {
            m_liError = kErrorNotOpen;
            return false;
        }
        // The length comes from the current position, so the stream must stand at the end of the
        // chunk's data here; a writer that has moved back must return before closing.
        const uint64_t start = m_chunkStarts[m_liDepth - 1];
        uint64_t end = GetPosition();
        const uint64_t length = end > start ? end - start : 0;
        // The pad follows an odd length, as the reader expects, wherever the
        // chunk happens to start.
        if ((m_liMode & kModeEvenPad) != 0 && (length & 1) != 0) {
            const uint8_t pad = 0;
            Write8Bit(&pad);
            ++end;
        }
        if (length > 0xffffffffu)
            NoteWritten(false);
        // The recorded length leaves out the pad. With a start of 108 and 5 bytes of data, the pad
        // goes to 113, the value 5 is stored at 104, and writing continues at 114.
        const uint32_t recorded = static_cast<uint32_t>(length);
        FileSeek(static_cast<int64_t>(start) - 4, kFromStart);
        Write32Bit(&recorded);
        FileSeek(static_cast<int64_t>(end), kFromStart);
        --m_liDepth;
        ClearErrorUnlessWriteFailed();
        return m_liError == kErrorNone;
    }
    // Skips whatever the reader left unread, so a reader can ignore trailing fields it does not
    // know. With no chunk open, the position stays and the result just reports the error state.
    if (IsLoading() && m_liDepth > 0) {
        const uint64_t length = m_chunkLengths[m_liDepth - 1];
        uint64_t end = InnermostChunkEnd();
        if ((m_liMode & kModeEvenPad) != 0 && (length & 1) != 0)
            ++end;
        // Popped before the check below, so that InnermostChunkEnd then means the parent. A child
        // of 5 bytes at 100 wants to end at 106 with its pad; a parent ending at 105 brings that
        // back to 105.
        --m_liDepth;
        // A pad byte the parent or the file does not hold is not skipped.
        if (m_liDepth > 0 && end > InnermostChunkEnd())
            end = InnermostChunkEnd();
        const uint64_t fileLength = GetLength();
        if (end > fileLength)
            end = fileLength;
        FileSeek(static_cast<int64_t>(end), kFromStart);
    }
    return m_liError == kErrorNone;
}

bool VAIFile::ReadChunkHeader(uint32_t& id, uint32_t& length)
{
    if (m_pFile == nullptr || !IsLoading())
        return false;
    uint32_t readID = 0;
    uint32_t readLength = 0;
    // Read in big-endian order, the identifier compares equal to the same
    // four-character constant whatever the file's order.
    if (!Read32BitBE(&readID))
        return false;
    if (!Read32Bit(&readLength))
        return false;
    const uint64_t dataStart = GetPosition();
    // One side is 64 bits wide, so even a length of 0xffffffff cannot wrap round and slip under
    // the limits below.
    const uint64_t dataEnd = dataStart + readLength;
    const bool tooDeep = m_liDepth >= kMaxChunkDepth;
    const bool pastParent = m_liDepth > 0 && dataEnd > InnermostChunkEnd();
    const bool pastFile = dataEnd > GetLength();
    // A header that does not fit is refused before anything is pushed: id and length keep the
    // caller's values, and the stream moves to the end of the enclosing chunk or file.
    if (tooDeep || pastParent || pastFile) {
        AbandonEnclosingChunk();
        return false;
    }
    id = readID;
    length = readLength;
    m_chunkLengths[m_liDepth] = readLength;
    m_chunkStarts[m_liDepth] = dataStart;
    ++m_liDepth;
    return true;
}

void VAIFile::UnreadHeader()
{
    if (m_liDepth == 0)
        return;
    // Goes back over the 4-byte identifier and the 4-byte length: a chunk whose data starts at 108
    // has its header at 100. The recorded start is used, so this works however much of the chunk
    // was read, and the next ReadChunkHeader finds the same header again.
    const uint64_t headerStart = m_chunkStarts[m_liDepth - 1] - 8;
    --m_liDepth;
    FileSeek(static_cast<int64_t>(headerStart), kFromStart);
}

// ---------------------------------------------------------------------------
// Typed values

IAIFile& VAIFile::operator<<(char value) { Write8Bit(&value); return *this; }
IAIFile& VAIFile::operator<<(unsigned char value) { Write8Bit(&value); return *this; }
IAIFile& VAIFile::operator<<(short value) { Write16Bit(&value); return *this; }
IAIFile& VAIFile::operator<<(unsigned short value) { Write16Bit(&value); return *this; }
IAIFile& VAIFile::operator<<(int value) { Write32Bit(&value); return *this; }
IAIFile& VAIFile::operator<<(unsigned int value) { Write32Bit(&value); return *this; }
IAIFile& VAIFile::operator<<(float value) { Write32Bit(&value); return *this; }
IAIFile& VAIFile::operator<<(double value) { Write64Bit(&value); return *this; }

// A long has 32 bits on some platforms and 64 on others, so it is stored as 64 bits everywhere to
// keep the file layout the same.
IAIFile& VAIFile::operator<<(long value)
{
    const int64_t wide = value;
    Write64Bit(&wide);
    return *this;
}

IAIFile& VAIFile::operator<<(unsigned long value)
{
    const uint64_t wide = value;
    Write64Bit(&wide);
    return *this;
}

IAIFile& VAIFile::operator<<(long long value)
{
    const int64_t wide = value;
    Write64Bit(&wide);
    return *this;
}

IAIFile& VAIFile::operator<<(unsigned long long value)
{
    const uint64_t wide = value;
    Write64Bit(&wide);
    return *this;
}

IAIFile& VAIFile::operator<<(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    Write8Bit(&byte);
    return *this;
}

bool VAIFile::FitsInChunk(uint64_t width) const
{
    // Outside any chunk every reader reads, as the stream allows.
    if (!IsChunkSafe() || !IsReadingChunk())
        return true;
    return ChunkRemaining() >= width;
}

template <class T>
IAIFile& VAIFile::ReadTyped(T& value)
{
    // The two ways to fail differ: a value that does not fit in the chunk becomes 0 and consumes
    // nothing, while one cut off by the end of the file keeps its old content.
    if (!FitsInChunk(sizeof(T))) {
        value = 0;
        return *this;
    }
    switch (sizeof(T)) {
    case 1:
        Read8Bit(&value);
        break;
    case 2:
        Read16Bit(&value);
        break;
    case 4:
        Read32Bit(&value);
        break;
    default:
        Read64Bit(&value);
        break;
    }
    return *this;
}

IAIFile& VAIFile::operator>>(char& value) { return ReadTyped(value); }
IAIFile& VAIFile::operator>>(unsigned char& value) { return ReadTyped(value); }
IAIFile& VAIFile::operator>>(short& value) { return ReadTyped(value); }
IAIFile& VAIFile::operator>>(unsigned short& value) { return ReadTyped(value); }
IAIFile& VAIFile::operator>>(int& value) { return ReadTyped(value); }
IAIFile& VAIFile::operator>>(unsigned int& value) { return ReadTyped(value); }
IAIFile& VAIFile::operator>>(float& value) { return ReadTyped(value); }
IAIFile& VAIFile::operator>>(double& value) { return ReadTyped(value); }

IAIFile& VAIFile::operator>>(long& value)
{
    // Starts from the caller's value, so that a read cut off by the end of the file hands the same
    // value back. Where long has 32 bits, the upper half of the stored number is dropped.
    int64_t wide = value;
    ReadTyped(wide);
    value = static_cast<long>(wide);
    return *this;
}

IAIFile& VAIFile::operator>>(unsigned long& value)
{
    uint64_t wide = value;
    ReadTyped(wide);
    value = static_cast<unsigned long>(wide);
    return *this;
}

IAIFile& VAIFile::operator>>(long long& value)
{
    int64_t wide = value;
    ReadTyped(wide);
    value = wide;
    return *this;
}

IAIFile& VAIFile::operator>>(unsigned long long& value)
{
    uint64_t wide = value;
    ReadTyped(wide);
    value = wide;
    return *this;
}

IAIFile& VAIFile::operator>>(bool& value)
{
    int8_t byte = value ? 1 : 0;
    ReadTyped(byte);
    // The byte is read as signed: 1 to 127 give true, while 0 and 128 to 255 give false.
    value = byte > 0;
    return *this;
}

IAIFile& VAIFile::operator<<(VObject& object)
{
    // The same call serves operator>>, so Serialize can learn the direction only from the file it
    // is given.
    object.Serialize(*this);
    return *this;
}

IAIFile& VAIFile::operator>>(VObject& object)
{
    object.Serialize(*this);
    return *this;
}

// ---------------------------------------------------------------------------
// Texts

IAIFile& VAIFile::operator<<(const char* text)
{
    size_t length = text != nullptr ? std::strlen(text) : 0;
    // Longer texts are cut so that the count still fits.
    if (length > kMaxTextBytes)
        length = kMaxTextBytes;
    // The count includes the closing zero: "abc" is stored as the count 4, three letters and a
    // zero, 6 bytes in all. A null text is stored like an empty one, with count 1.
    const uint16_t count = static_cast<uint16_t>(length + 1);
    bool complete = Write16Bit(&count);
    if (length > 0)
        complete = Write(text, length) && complete;
    const uint8_t terminator = 0;
    complete = Write8Bit(&terminator) && complete;
    if (!complete)
        VLog::Trace("VAIFile::<< ARGH!");
    return *this;
}

IAIFile& VAIFile::operator>>(char** text)
{
    if (text == nullptr)
        return *this;
    // The old text is released with delete[], so *text must be null or come from new[] on entry.
    // The caller owns the new text, which is never null, whichever way the read ends.
    delete[] *text;
    *text = nullptr;
    // Two bytes hold no more than the count itself, so there is no text to read. Nothing is
    // consumed here; CloseChunk steps over the rest.
    if (IsChunkSafe() && IsReadingChunk() && ChunkRemaining() <= 2) {
        *text = NewEmptyText();
        return *this;
    }
    uint16_t count = 0;
    if (!Read16Bit(&count)) {
        *text = NewEmptyText();
        return *this;
    }
    // A count the file or the chunk cannot hold marks the rest as garbage.
    if (count > BytesAvailable()) {
        AbandonEnclosingChunk();
        *text = NewEmptyText();
        return *this;
    }
    VObject__CheckIsNotForbiddenThreadID_Release();
    // One byte more than the count, so the text ends in a zero even when the stored bytes lack
    // one. A short read gives an empty text rather than a partial one.
    char* result = new char[static_cast<size_t>(count) + 1];
    std::memset(result, 0, static_cast<size_t>(count) + 1);
    if (count > 0 && std::fread(result, 1, count, m_pFile) != count)
        result[0] = 0;
    result[count] = 0;
    *text = result;
    return *this;
}
