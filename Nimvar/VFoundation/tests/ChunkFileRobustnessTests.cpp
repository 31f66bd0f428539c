// Reading a chunk file is reading outside input: truncated and garbage files
// must give failures, never a crash, an overrun or an endless loop. Run these
// under AddressSanitizer to catch overruns.

#include "ChunkFileTestSupport.h"

#include "VFoundation/VBitString.h"
#include "VFoundation/VData.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ChunkFileRobustnessTests_ {

using chunktest::Bytes;
using chunktest::ChunkFileFixture;
using chunktest::kLE;
using chunktest::kPad;
using chunktest::kSafe;

namespace {

constexpr uint32_t kRoot = IAIFile::MakeID('R', 'O', 'O', 'T');
constexpr uint32_t kElem = IAIFile::MakeID('e', 'l', 'e', 'm');

// A document of every kind of content: numbers, texts, a byte block, a bit
// string and a list of nested chunks.
void WriteDocument(IAIFile& f)
{
    f.OpenChunk(kRoot);
    f << 3 << "hello";
    VData block(10);
    for (uint64_t i = 0; i < block.Length(); ++i)
        block.Bytes()[i] = static_cast<uint8_t>(i * 7);
    block.Serialize(f);
    for (int i = 0; i < 3; ++i) {
        f.OpenChunk(kElem);
        f << 0.5 * i << "member" << static_cast<short>(i);
        f.OpenChunk("leaf");
        f << static_cast<unsigned char>(i);
        f.CloseChunk();
        f.CloseChunk();
    }
    VBitString bits(20);
    bits.SetAllBits();
    bits.Serialize(f);
    f.CloseChunk();
}

struct ReadOutcome
{
    bool rootEntered = false;
    int members = 0;
    int iterations = 0;
};

// The reader of that document, in the usual loop form, tolerant of anything.
ReadOutcome ReadDocument(VAIFile& f)
{
    ReadOutcome outcome;
    uint32_t id = 0;
    uint32_t length = 0;
    // Without a root there is no chunk to bound the later reads, so the reader gives up here,
    // before CloseChunk is due.
    if (!f.ReadChunkHeader(id, length))
        return outcome;
    outcome.rootEntered = true;
    int count = 0;
    char* text = nullptr;
    // The reader hands over a text made with new[], which the caller must free. The pointer starts
    // as null because reading into it frees whatever it held before. The count is read but bounds
    // nothing, so a corrupt one cannot stretch the loop below.
    f >> count >> &text;
    delete[] text;
    VData block;
    block.Serialize(f);
    // ChunkRemaining is tested first, so an ordinary end of the chunk adds no iteration. A header
    // that cannot be entered leaves the loop at once, with no CloseChunk, since no chunk was
    // opened.
    while (f.ChunkRemaining() > 0 && ++outcome.iterations < 10000) {
        if (!f.ReadChunkHeader(id, length))
            break;
        if (id == kElem) {
            double d = 0;
            short s = 0;
            char* name = nullptr;
            f >> d >> &name >> s;
            delete[] name;
            // The inner headers overwrite id and length. That is harmless here because id was
            // already tested, but code after this loop must not take them for the elem's own.
            while (f.ChunkRemaining() > 0 && ++outcome.iterations < 10000) {
                if (!f.ReadChunkHeader(id, length))
                    break;
                unsigned char c = 0;
                f >> c;
                f.CloseChunk();
            }
            ++outcome.members;
        }
        // This closes the elem or a chunk of unknown kind alike, skipping whatever was not read,
        // so the next header is looked for in the right place.
        f.CloseChunk();
    }
    VBitString bits;
    bits.Serialize(f);
    // The bit count may not exceed the bits that the bytes can hold: 20 bits need 3 bytes, which
    // hold 24. A larger count would let later bit accesses run outside the block.
    EXPECT_LE(bits.BitCount(), bits.Bits().Length() * 8);
    f.CloseChunk();
    return outcome;
}

class ChunkFileRobustness : public ChunkFileFixture
{
protected:
    ReadOutcome ReadBytes(const Bytes& bytes, uint32_t mode)
    {
        WriteRawFile(bytes);
        VAIFile file;
        if (!file.Open(Path().c_str(), IAIFile::kModeRead | mode)) {
            ADD_FAILURE() << "cannot open";
            return ReadOutcome();
        }
        const ReadOutcome outcome = ReadDocument(file);
        // A loop stopped by its limit leaves the counter at 10000 or more, so a smaller value
        // proves that the reader ended by itself. The position check below catches a skip past the
        // end, and also a position of -1, which becomes a huge number when cast to unsigned.
        EXPECT_LT(outcome.iterations, 10000);
        EXPECT_LE(static_cast<uint64_t>(file.GetPos()), file.GetFileLength());
        return outcome;
    }
};

TEST_F(ChunkFileRobustness, TheIntactDocumentReadsWhole)
{
    // The same mode must be used for writing and reading, as the file's first bytes are simply the
    // root header and do not record byte order or padding. This test is the baseline for the
    // damaged files: it shows that the reader does find the three members when nothing is wrong.
    for (uint32_t mode : {0u, kSafe, kSafe | kLE | kPad}) {
        SCOPED_TRACE(mode);
        const Bytes bytes = WriteFile(mode, WriteDocument);
        const ReadOutcome outcome = ReadBytes(bytes, mode);
        EXPECT_TRUE(outcome.rootEntered);
        EXPECT_EQ(3, outcome.members);
    }
}

TEST_F(ChunkFileRobustness, TruncatedFilesFailAtTheRoot)
{
    for (uint32_t mode : {kSafe, kSafe | kLE | kPad}) {
        SCOPED_TRACE(mode);
        const Bytes whole = WriteFile(mode, WriteDocument);
        uint64_t rootEnd = 0;
        {
            VAIFile file;
            OpenForReading(file, mode);
            uint32_t id = 0;
            uint32_t length = 0;
            ASSERT_TRUE(file.ReadChunkHeader(id, length));
            // The root's end is its 8 header bytes plus its length, without a pad. If that length
            // is odd in the padded mode, the file is one byte longer than rootEnd, and the cut
            // that removes just the pad must still enter the root.
            rootEnd = 8 + length;
        }
        // The cut stops short of the full size, so each round lacks at least one byte. A cut of 0
        // gives an empty file.
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            SCOPED_TRACE(cut);
            // A root that claims more than the file holds is never entered;
            // only a missing pad byte is forgiven.
            const ReadOutcome outcome = ReadBytes(Bytes(whole.begin(), whole.begin() + cut), mode);
            EXPECT_EQ(cut >= rootEnd, outcome.rootEntered);
        }
    }
}

TEST_F(ChunkFileRobustness, EveryCorruptedByteIsSurvived)
{
    for (uint32_t mode : {0u, kSafe | kPad}) {
        SCOPED_TRACE(mode);
        const Bytes whole = WriteFile(mode, WriteDocument);
        for (size_t at = 0; at < whole.size(); ++at) {
            // Zero and 0xff push a byte to both extremes: a length can shrink to nothing or grow
            // far beyond the file. One bad byte may lose members but must not invent any, hence
            // the upper limit of 3 instead of an exact count.
            for (uint8_t value : {0x00, 0xff}) {
                SCOPED_TRACE(at);
                Bytes bytes = whole;
                bytes[at] = value;
                const ReadOutcome outcome = ReadBytes(bytes, mode);
                EXPECT_LE(outcome.members, 3);
            }
        }
    }
}

TEST_F(ChunkFileRobustness, RandomGarbageIsSurvived)
{
    // The fixed seed gives the same bytes on every run, so a failing round can be repeated. Adding
    // or removing a call to random() changes the data of the rounds after it.
    std::mt19937 random(20240611);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Bytes bytes(random() % 200);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        // Sometimes a plausible root header, so the inner paths are reached.
        if (bytes.size() >= 8 && round % 2 == 0) {
            // The length is made to fill the file exactly, so the root is accepted: 50 bytes give
            // a length of 42, stored as 0, 0, 0, 42. It is written big-endian, which fits because
            // neither mode used below is little-endian.
            const uint32_t length = static_cast<uint32_t>(bytes.size() - 8);
            const uint8_t header[8] = {'R', 'O', 'O', 'T', static_cast<uint8_t>(length >> 24),
                                       static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
                                       static_cast<uint8_t>(length)};
            std::memcpy(bytes.data(), header, 8);
        }
        // Headers alternate every 2 rounds and modes repeat every 3, so six rounds meet each
        // pairing. The result is ignored, as the checks inside ReadBytes are what matters for
        // garbage.
        ReadBytes(bytes, round % 3 == 0 ? 0u : kSafe);
    }
}

class ChunkFileGarbageLengths : public ChunkFileFixture
{
};

TEST_F(ChunkFileGarbageLengths, ChildClaimingMoreThanItsParentIsNotEntered)
{
    // PARN (8 bytes): a child header claiming 100 bytes. Then a value after PARN.
    WriteRawFile({'P', 'A', 'R', 'N', 0, 0, 0, 8, 'K', 'I', 'D', ' ', 0, 0, 0, 100, 0, 0, 0, 42});
    for (uint32_t mode : {0u, kSafe}) {
        SCOPED_TRACE(mode);
        VAIFile file;
        OpenForReading(file, mode);
        uint32_t id = 0;
        uint32_t length = 0;
        ASSERT_TRUE(file.ReadChunkHeader(id, length));
        // The child's claim of 100 bytes is held against the parent, whose 8 bytes the child's
        // header has already used up. The depth stays 1, so just one CloseChunk is due, and it
        // lands at position 16, where the 42 starts.
        EXPECT_FALSE(file.ReadChunkHeader(id, length));
        EXPECT_EQ(1u, file.Depth());
        // The parent's rest is garbage: its loop ends, and closing it goes on after it.
        EXPECT_EQ(0u, file.ChunkRemaining());
        EXPECT_TRUE(file.CloseChunk());
        int value = 0;
        file >> value;
        EXPECT_EQ(42, value);
    }
}

TEST_F(ChunkFileGarbageLengths, ChunkClaimingMoreThanTheFileIsNotEntered)
{
    // The claimed length is 0x7fffffff, while 3 bytes follow the header. No parent limits a chunk
    // at the top level, so the file's own length has to.
    WriteRawFile({'B', 'I', 'G', ' ', 0x7f, 0xff, 0xff, 0xff, 1, 2, 3});
    VAIFile file;
    OpenForReading(file, kSafe);
    uint32_t id = 0;
    uint32_t length = 0;
    EXPECT_FALSE(file.ReadChunkHeader(id, length));
    EXPECT_EQ(0u, file.Depth());
    EXPECT_FALSE(file.ReadChunkHeader(id, length));

    // A header cut short fails too.
    WriteRawFile({'B', 'I', 'G', ' ', 0});
    VAIFile shortFile;
    OpenForReading(shortFile, kSafe);
    EXPECT_FALSE(shortFile.ReadChunkHeader(id, length));
}

TEST_F(ChunkFileGarbageLengths, PadByteTheFileLacksIsNotSkippedPastTheEnd)
{
    WriteRawFile({'O', 'D', 'D', ' ', 0, 0, 0, 1, 9});
    VAIFile file;
    OpenForReading(file, kSafe | kPad);
    uint32_t id = 0;
    uint32_t length = 0;
    ASSERT_TRUE(file.ReadChunkHeader(id, length));
    EXPECT_TRUE(file.CloseChunk());
    // The content ends at position 9, which is also the end of the file. Skipping the pad blindly
    // would give 10.
    EXPECT_EQ(9, file.GetPos());
    EXPECT_EQ(0u, file.GetFileRemaining());
}

TEST_F(ChunkFileGarbageLengths, TextCountBeyondTheChunkOrFileGivesAnEmptyText)
{
    struct Case
    {
        const char* name;
        uint32_t mode;
        Bytes bytes;
        // Where reading must go on: 14 is the chunk's end (8 + 6), leaving the bytes 1 and 2
        // unread, and 5 is the end of the file without a chunk.
        int64_t positionAfter;
    };
    const Case cases[] = {
        // TEXT (6 bytes): count 200, then "abcd". The chunk is abandoned.
        {"beyond the chunk, chunk-safe", kSafe, {'T', 'E', 'X', 'T', 0, 0, 0, 6, 0, 200, 'a', 'b', 'c', 'd', 1, 2}, 14},
        {"beyond the chunk, not chunk-safe", 0, {'T', 'E', 'X', 'T', 0, 0, 0, 6, 0, 200, 'a', 'b', 'c', 'd', 1, 2}, 14},
        {"beyond the file", 0, {0xff, 0xff, 'a', 'b', 'c'}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRawFile(c.bytes);
        VAIFile file;
        OpenForReading(file, c.mode);
        uint32_t id = 0;
        uint32_t length = 0;
        // The first byte tells whether the case has a chunk to enter; the case without one starts
        // with 0xff, the high byte of its text count.
        if (c.bytes[0] == 'T') {
            ASSERT_TRUE(file.ReadChunkHeader(id, length));
        }
        char* text = nullptr;
        file >> &text;
        ASSERT_NE(nullptr, text);
        EXPECT_STREQ("", text);
        delete[] text;
        EXPECT_EQ(c.positionAfter, file.GetPos());
    }
}

TEST_F(ChunkFileGarbageLengths, ReadsAtTheEndOfTheFileLeaveTargetsAlone)
{
    WriteRawFile({1, 2});
    VAIFile file;
    OpenForReading(file, 0);
    // At the end of the file a typed read keeps the old value, unlike a chunk-safe read past the
    // end of a chunk, which stores zero. The 77 would reveal a partial read of the two bytes.
    int value = 77;
    file >> value; // only two bytes there
    EXPECT_EQ(77, value);
    EXPECT_TRUE(file.Eof());
    uint32_t raw = 5;
    EXPECT_FALSE(file.Read32Bit(&raw));
    EXPECT_EQ(5u, raw);
}

TEST_F(ChunkFileGarbageLengths, OddChildAfterAnOddByteReadsBackWithPadding)
{
    // The pad follows the child's odd length wherever the child starts, so
    // the reader (which skips a pad after an odd length) stays in step.
    WriteFile(kPad, [](IAIFile& f) {
        f.OpenChunk("OUTR");
        f << char(1);
        f.OpenChunk("KID ");
        f << char(2) << char(3) << char(4);
        f.CloseChunk();
        f << 0x05060708;
        f.CloseChunk();
        f << 0x090a0b0c;
    });
    VAIFile file;
    OpenForReading(file, kSafe | kPad);
    uint32_t id = 0;
    uint32_t length = 0;
    ASSERT_TRUE(file.ReadChunkHeader(id, length));
    char c = 0;
    file >> c;
    ASSERT_TRUE(file.ReadChunkHeader(id, length));
    EXPECT_EQ(3u, length);
    // None of KID's content was read, so closing has to skip its three bytes and the pad, from
    // position 17 to 21.
    EXPECT_TRUE(file.CloseChunk());
    int value = 0;
    file >> value;
    EXPECT_EQ(0x05060708, value);
    EXPECT_TRUE(file.CloseChunk());
    file >> value;
    EXPECT_EQ(0x090a0b0c, value);
}

} // namespace

} // namespace ChunkFileRobustnessTests_
