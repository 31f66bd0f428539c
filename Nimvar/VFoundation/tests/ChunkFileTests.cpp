/*
 * Pins down the chunk file format and the behaviour of its reader and writer. Tests write a small
 * file through the fixture, then compare its raw bytes or open it again with a VAIFile and check
 * values, positions and chunk depth. Each fixture has one default path, so a later write replaces
 * the earlier file, and the reader must be given the byte order and padding the file was written
 * with. A chunk is an identifier, a 32-bit length and its content; each header entered while
 * reading needs its CloseChunk before the parent can go on. The last test covers the plain VFile.
 */
#include "ChunkFileTestSupport.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ChunkFileTests_ {

using chunktest::Bytes;
using chunktest::ChunkFileFixture;
using chunktest::Hex;
using chunktest::kLE;
using chunktest::kPad;
using chunktest::kRead;
using chunktest::kSafe;
using chunktest::kWrite;

namespace {

// ---------------------------------------------------------------------------
// Exact bytes

struct ByteCase
{
    const char* name;
    uint32_t mode;
    std::function<void(IAIFile&)> write;
    Bytes expected;
};

class ChunkFileBytes : public ChunkFileFixture
{
};

TEST_F(ChunkFileBytes, SmallFilesHaveTheExactBytes)
{
    const std::vector<ByteCase> cases = {
        {"chunk of four bytes, big-endian", 0,
         [](IAIFile& f) {
             // The length counts the content alone, so it is 4 here and not 12. It is known only
             // once CloseChunk is reached.
             f.OpenChunk("VArc");
             f << 0x01020304;
             f.CloseChunk();
         },
         {0x56, 0x41, 0x72, 0x63, 0x00, 0x00, 0x00, 0x04, 0x01, 0x02, 0x03, 0x04}},
        {"chunk of four bytes, little-endian", kLE,
         [](IAIFile& f) {
             f.OpenChunk("VArc");
             f << 0x01020304;
             f.CloseChunk();
         },
         {0x56, 0x41, 0x72, 0x63, 0x04, 0x00, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01}},
        {"numeric identifier, big-endian", 0,
         [](IAIFile& f) {
             // This case and the next expect the same bytes: an identifier keeps its reading order
             // in both modes, and only lengths and values follow the byte order.
             f.OpenChunk(IAIFile::MakeID('V', 'A', 'r', 'c'));
             f.CloseChunk();
         },
         {0x56, 0x41, 0x72, 0x63, 0x00, 0x00, 0x00, 0x00}},
        {"numeric identifier, little-endian", kLE,
         [](IAIFile& f) {
             f.OpenChunk(IAIFile::MakeID('V', 'A', 'r', 'c'));
             f.CloseChunk();
         },
         {0x56, 0x41, 0x72, 0x63, 0x00, 0x00, 0x00, 0x00}},
        {"short text identifier is filled with zeros", 0,
         [](IAIFile& f) {
             f.OpenChunk("ab");
             f.CloseChunk();
         },
         {0x61, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"odd chunk without padding", 0,
         [](IAIFile& f) {
             f.OpenChunk("abcd");
             f << char(1) << char(2) << char(3);
             f.CloseChunk();
         },
         {0x61, 0x62, 0x63, 0x64, 0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03}},
        {"odd chunk with padding", kPad,
         [](IAIFile& f) {
             // The pad is a zero byte after the content and is not counted in the chunk's own
             // length, which stays 3.
             f.OpenChunk("abcd");
             f << char(1) << char(2) << char(3);
             f.CloseChunk();
         },
         {0x61, 0x62, 0x63, 0x64, 0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00}},
        {"nested chunks with padding, little-endian", kPad | kLE,
         [](IAIFile& f) {
             // A child's pad does count for its parent: OUTR holds 8 header bytes, 1 content byte
             // and 1 pad, so its length is 10 (0x0a) and it needs no pad itself.
             f.OpenChunk("OUTR");
             f.OpenChunk("INNR");
             f << char(0x7f);
             f.CloseChunk();
             f.CloseChunk();
         },
         {0x4f, 0x55, 0x54, 0x52, 0x0a, 0x00, 0x00, 0x00,  //
          0x49, 0x4e, 0x4e, 0x52, 0x01, 0x00, 0x00, 0x00, 0x7f, 0x00}},
        {"child after an odd byte: padded by its own length", kPad,
         [](IAIFile& f) {
             // INNR has an even length and gets no pad, although it ends at the odd position 19.
             // OUTR holds 1 + 8 + 2 = 11 bytes (0x0b), so the final zero is the pad of OUTR.
             f.OpenChunk("OUTR");
             f << char(0x11);
             f.OpenChunk("INNR");
             f << short(0x2233);
             f.CloseChunk();
             f.CloseChunk();
         },
         {0x4f, 0x55, 0x54, 0x52, 0x00, 0x00, 0x00, 0x0b, 0x11,  //
          0x49, 0x4e, 0x4e, 0x52, 0x00, 0x00, 0x00, 0x02, 0x22, 0x33, 0x00}},
        {"text, big-endian", 0, [](IAIFile& f) { f << "ab"; }, {0x00, 0x03, 0x61, 0x62, 0x00}},
        {"text, little-endian", kLE, [](IAIFile& f) { f << "ab"; }, {0x03, 0x00, 0x61, 0x62, 0x00}},
        {"null text", 0, [](IAIFile& f) { f << static_cast<const char*>(nullptr); }, {0x00, 0x01, 0x00}},
        {"empty text", 0, [](IAIFile& f) { f << ""; }, {0x00, 0x01, 0x00}},
        {"big-endian raw word in little-endian mode", kLE,
         [](IAIFile& f) {
             // Write32BitBE ignores the file's byte order while Write32Bit follows it, so the same
             // word appears both ways round.
             const uint32_t word = 0x01020304;
             f.Write32BitBE(&word);
             f.Write32Bit(&word);
         },
         {0x01, 0x02, 0x03, 0x04, 0x04, 0x03, 0x02, 0x01}},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = WriteFile(c.mode, c.write);
        EXPECT_EQ(Hex(c.expected), Hex(bytes));
    }
}

// The write function runs twice, once for each byte order, so it must not keep state between
// calls. It must also write a single value, because the little-endian bytes are found by reversing
// the whole expectation.
struct NumberCase
{
    const char* name;
    std::function<void(IAIFile&)> write;
    Bytes bigEndian;
};

TEST_F(ChunkFileBytes, NumbersInBothByteOrders)
{
    // The expected bytes need a long of 8 bytes and IEEE floating point. The negative numbers show
    // two's complement: -2 as a short is ff fe.
    const std::vector<NumberCase> cases = {
        {"char", [](IAIFile& f) { f << 'A'; }, {0x41}},
        {"unsigned char", [](IAIFile& f) { f << static_cast<unsigned char>(0xfe); }, {0xfe}},
        {"short", [](IAIFile& f) { f << static_cast<short>(-2); }, {0xff, 0xfe}},
        {"unsigned short", [](IAIFile& f) { f << static_cast<unsigned short>(0x1234); }, {0x12, 0x34}},
        {"int", [](IAIFile& f) { f << 0x01020304; }, {0x01, 0x02, 0x03, 0x04}},
        {"unsigned int", [](IAIFile& f) { f << 0xa1b2c3d4u; }, {0xa1, 0xb2, 0xc3, 0xd4}},
        {"long", [](IAIFile& f) { f << -2L; }, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}},
        {"unsigned long",
         [](IAIFile& f) { f << 0x0102030405060708UL; },
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
        {"float", [](IAIFile& f) { f << 1.0f; }, {0x3f, 0x80, 0x00, 0x00}},
        {"double", [](IAIFile& f) { f << -2.0; }, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"bool true", [](IAIFile& f) { f << true; }, {0x01}},
        {"bool false", [](IAIFile& f) { f << false; }, {0x00}},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(c.bigEndian), Hex(WriteFile(0, c.write)));
        // Reversing works for one value of any width: 12 34 becomes 34 12. With two values it
        // would swap their order too.
        const Bytes littleEndian(c.bigEndian.rbegin(), c.bigEndian.rend());
        EXPECT_EQ(Hex(littleEndian), Hex(WriteFile(kLE, c.write)));
    }
}

// ---------------------------------------------------------------------------
// Round trips

class ChunkFileRoundTrip : public ChunkFileFixture, public ::testing::WithParamInterface<uint32_t>
{
};

TEST_P(ChunkFileRoundTrip, EveryTypedValueReadsBack)
{
    const uint32_t mode = GetParam();
    WriteFile(mode, [](IAIFile& f) {
        f.OpenChunk("DATA");
        // The unsigned values lie above the signed limit of their width, such as 200 above 127 and
        // 3000000000 above 2147483647, so a reader using the signed type where it matters would be
        // noticed.
        f << 'z' << static_cast<unsigned char>(200) << static_cast<short>(-12345)
          << static_cast<unsigned short>(54321) << -123456789 << 3000000000u << -1234567890123L
          << 12345678901234567890UL << 1.5f << -0.1 << true << false << "text" << static_cast<const char*>(nullptr);
        f.CloseChunk();
    });

    VAIFile file;
    OpenForReading(file, mode);
    uint32_t id = 0;
    uint32_t length = 0;
    ASSERT_TRUE(file.ReadChunkHeader(id, length));
    EXPECT_EQ(IAIFile::MakeID('D', 'A', 'T', 'A'), id);
    // The terms follow the order of writing and add up to 54. A text takes 2 count bytes, its
    // characters and a terminator: 7 for "text" and 3 for the null one. As 54 is even, the padded
    // modes add no byte here.
    EXPECT_EQ(1u + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8 + 1 + 1 + 7 + 3, length);

    char c = 0;
    unsigned char uc = 0;
    short s = 0;
    unsigned short us = 0;
    int i = 0;
    unsigned int ui = 0;
    long l = 0;
    unsigned long ul = 0;
    float fl = 0;
    double d = 0;
    // The two flags start as the opposite of what is expected, so a read that leaves them alone
    // fails the test.
    bool yes = false;
    bool no = true;
    // These must be null or come from new[], since the reader frees the old text before it stores
    // the new one.
    char* text = nullptr;
    char* none = nullptr;
    file >> c >> uc >> s >> us >> i >> ui >> l >> ul >> fl >> d >> yes >> no >> &text >> &none;
    EXPECT_EQ('z', c);
    EXPECT_EQ(200, uc);
    EXPECT_EQ(-12345, s);
    EXPECT_EQ(54321, us);
    EXPECT_EQ(-123456789, i);
    EXPECT_EQ(3000000000u, ui);
    EXPECT_EQ(-1234567890123L, l);
    EXPECT_EQ(12345678901234567890UL, ul);
    EXPECT_EQ(1.5f, fl);
    EXPECT_EQ(-0.1, d);
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("text", text);
    // A null text is written like an empty one, so the difference is lost: it comes back as an
    // allocated empty text that has to be freed.
    ASSERT_NE(nullptr, none);
    EXPECT_STREQ("", none);
    delete[] text;
    delete[] none;
    EXPECT_EQ(0u, file.ChunkRemaining());
    EXPECT_TRUE(file.CloseChunk());
    // The chunk was the file's only content, so there is no further header, and the failure is how
    // a reader learns that.
    EXPECT_FALSE(file.ReadChunkHeader(id, length));
    EXPECT_TRUE(file.Close());
}

INSTANTIATE_TEST_SUITE_P(Modes, ChunkFileRoundTrip,
                         ::testing::Values(0u, kLE, kSafe, kSafe | kLE, kSafe | kPad, kSafe | kPad | kLE));

TEST_F(ChunkFileBytes, TextsUpToTheLimitAndLongerOnesCut)
{
    // kMaxTextBytes leaves out the terminator. With it the count is 65535, so the limit is 65534
    // and each text takes 65537 bytes in the file.
    const std::string longest(IAIFile::kMaxTextBytes, 'x');
    const std::string tooLong(IAIFile::kMaxTextBytes + 10, 'y');
    const Bytes bytes = WriteFile(0, [&](IAIFile& f) { f << longest.c_str() << tooLong.c_str(); });
    ASSERT_EQ(2 * (2 + IAIFile::kMaxTextBytes + 1), bytes.size());
    // The count includes the terminator: 65535 fits in 16 bits.
    EXPECT_EQ(0xff, bytes[0]);
    EXPECT_EQ(0xff, bytes[1]);
    // The first terminator stands at index 65536, after the 2 count bytes and 65534 characters.
    EXPECT_EQ(0, bytes[2 + IAIFile::kMaxTextBytes]);

    VAIFile file;
    OpenForReading(file, kSafe);
    char* first = nullptr;
    char* second = nullptr;
    file >> &first >> &second;
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(longest, std::string(first));
    // The longer text loses its last 10 characters but still gets a correct count and terminator,
    // which is why the reader stays in step.
    EXPECT_EQ(tooLong.substr(0, IAIFile::kMaxTextBytes), std::string(second));
    delete[] first;
    delete[] second;
}

TEST_F(ChunkFileBytes, ReadingATextFreesTheOldOne)
{
    WriteFile(0, [](IAIFile& f) { f << "one" << "two"; });
    VAIFile file;
    OpenForReading(file, 0);
    char* text = nullptr;
    file >> &text;
    EXPECT_STREQ("one", text);
    // Passing the same pointer again hands the old text back to the reader. Freeing it before this
    // call without setting it to null would free it twice.
    file >> &text; // the first text is freed here (a leak shows under the sanitizer)
    EXPECT_STREQ("two", text);
    delete[] text;
}

// ---------------------------------------------------------------------------
// Chunk-safe reading

class ChunkFileSafeReads : public ChunkFileFixture
{
};

TEST_F(ChunkFileSafeReads, TypedReadsStopAtTheChunkEnd)
{
    // The short takes positions 8 and 9, and the int after the chunk starts at 10. A reader that
    // ignored the chunk's end would put bytes of 0x7f into the values below.
    WriteFile(0, [](IAIFile& f) {
        f.OpenChunk("TWO ");
        f << static_cast<short>(0x0102);
        f.CloseChunk();
        f << 0x7f7f7f7f;
    });
    VAIFile file;
    OpenForReading(file, kSafe);
    uint32_t id = 0;
    uint32_t length = 0;
    ASSERT_TRUE(file.ReadChunkHeader(id, length));
    EXPECT_EQ(2u, length);
    EXPECT_EQ(2u, file.GetChunkLength());

    int i = 99;
    file >> i;
    // Four bytes do not fit into the two that are left, so the read stores zero and takes nothing.
    // That is why the short can still be read afterwards.
    EXPECT_EQ(0, i);
    EXPECT_EQ(8, file.GetPos()); // nothing read
    short s = 0;
    file >> s;
    EXPECT_EQ(0x0102, s);
    // The starting values differ from zero, so the checks below show that the reads stored
    // something.
    char c = 'x';
    bool b = true;
    double d = 1.0;
    file >> c >> b >> d;
    EXPECT_EQ(0, c);
    EXPECT_FALSE(b);
    EXPECT_EQ(0.0, d);
    EXPECT_EQ(10, file.GetPos());
    char* text = nullptr;
    // With no room left for even the count, the result is an allocated empty text, which the
    // caller still has to free.
    file >> &text;
    EXPECT_STREQ("", text);
    delete[] text;
    EXPECT_EQ(10, file.GetPos());

    // Outside any chunk the readers read whatever the mode.
    EXPECT_TRUE(file.CloseChunk());
    file >> i;
    EXPECT_EQ(0x7f7f7f7f, i);
}

TEST_F(ChunkFileSafeReads, BlockReadIsCutAndZeroFilled)
{
    WriteFile(0, [](IAIFile& f) {
        f.OpenChunk("FOUR");
        f << 0x01020304;
        f.CloseChunk();
        f << 0x05060708;
    });
    VAIFile file;
    OpenForReading(file, kSafe);
    uint32_t id = 0;
    uint32_t length = 0;
    ASSERT_TRUE(file.ReadChunkHeader(id, length));
    uint8_t buffer[10];
    // The fill value shows which bytes Read touched: 4 come from the chunk and the other 6 must be
    // set to zero, not left at 0xee.
    std::memset(buffer, 0xee, sizeof(buffer));
    // False does not mean that nothing arrived. The four bytes that exist are delivered and the
    // position moves to 12, the end of the chunk.
    EXPECT_FALSE(file.Read(buffer, sizeof(buffer))); // not the whole block
    const Bytes expected = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Hex(expected), Hex(Bytes(buffer, buffer + sizeof(buffer))));
    EXPECT_EQ(0u, file.ChunkRemaining());
    EXPECT_EQ(12, file.GetPos());
    EXPECT_FALSE(file.Read(nullptr, 1));
}

TEST_F(ChunkFileSafeReads, RawReadsAreNotLimitedButTheChunkCountStaysTrue)
{
    WriteFile(0, [](IAIFile& f) {
        f.OpenChunk("FOUR");
        f << 0x01020304;
        f.CloseChunk();
    });
    VAIFile file;
    OpenForReading(file, kSafe);
    uint32_t id = 0;
    uint32_t length = 0;
    ASSERT_TRUE(file.ReadChunkHeader(id, length));
    uint32_t raw = 0;
    // Read32Bit bypasses the chunk-safe handling of the typed readers. What is left must therefore
    // follow the stream's position, or the typed read below would take bytes from behind the
    // chunk.
    EXPECT_TRUE(file.Read32Bit(&raw));
    EXPECT_EQ(0x01020304u, raw);
    // The raw read moved the stream, so nothing is left for a typed read.
    EXPECT_EQ(0u, file.ChunkRemaining());
    int i = 5;
    file >> i;
    EXPECT_EQ(0, i);
}

TEST_F(ChunkFileSafeReads, CloseChunkSkipsTheRestAndKeepsTheParentCount)
{
    for (uint32_t pad : {0u, kPad}) {
        SCOPED_TRACE(pad);
        WriteFile(pad, [](IAIFile& f) {
            f.OpenChunk("PARN");
            f.OpenChunk("KID1");
            f << char(1) << char(2) << char(3);
            f.CloseChunk();
            f.OpenChunk("KID2");
            f << 0x0a0b0c0d;
            f.CloseChunk();
            f.CloseChunk();
            f << 0x11223344;
        });
        VAIFile file;
        OpenForReading(file, kSafe | pad);
        uint32_t id = 0;
        uint32_t length = 0;
        ASSERT_TRUE(file.ReadChunkHeader(id, length));
        // With padding KID1 takes 8 + 3 + 1 bytes, which makes 24 for the parent; without it the
        // parent holds 23.
        const uint32_t parentLength = pad != 0 ? 8 + 4 + 8 + 4 : 8 + 3 + 8 + 4;
        EXPECT_EQ(parentLength, length);
        ASSERT_TRUE(file.ReadChunkHeader(id, length));
        EXPECT_EQ(IAIFile::MakeID('K', 'I', 'D', '1'), id);
        char c = 0;
        file >> c; // stop early
        EXPECT_TRUE(file.CloseChunk());
        // KID1 used 12 bytes with its pad or 11 without, so 12 are left either way, just enough
        // for KID2 with its header. The parent must be charged for the whole child, although only
        // one of its bytes was read.
        EXPECT_EQ(parentLength - (pad != 0 ? 12u : 11u), file.ChunkRemaining());
        ASSERT_TRUE(file.ReadChunkHeader(id, length));
        EXPECT_EQ(IAIFile::MakeID('K', 'I', 'D', '2'), id);
        int value = 0;
        file >> value;
        EXPECT_EQ(0x0a0b0c0d, value);
        EXPECT_TRUE(file.CloseChunk());
        EXPECT_EQ(0u, file.ChunkRemaining());
        EXPECT_TRUE(file.CloseChunk());
        file >> value;
        EXPECT_EQ(0x11223344, value);
    }
}

TEST_F(ChunkFileSafeReads, CloseChunkFindsTheEndWithoutChunkSafeCounting)
{
    WriteFile(0, [](IAIFile& f) {
        f.OpenChunk("DATA");
        f << 1 << 2 << 3;
        f.CloseChunk();
        f << 4;
    });
    VAIFile file;
    // Without kSafe the typed readers are not limited by the chunk, but its end is still known:
    // after one of three numbers 8 bytes are left, and closing jumps from position 12 to 20.
    OpenForReading(file, 0);
    uint32_t id = 0;
    uint32_t length = 0;
    ASSERT_TRUE(file.ReadChunkHeader(id, length));
    int value = 0;
    file >> value;
    EXPECT_EQ(8u, file.ChunkRemaining());
    EXPECT_TRUE(file.CloseChunk());
    file >> value;
    EXPECT_EQ(4, value);
}

TEST_F(ChunkFileSafeReads, SequenceLoopHandlesKnownChunksAndSkipsOthers)
{
    WriteFile(0, [](IAIFile& f) {
        f.OpenChunk("LIST");
        // The count says 2, yet the list holds three chunks because of the extra one. A reader
        // that trusted the count would stop before the second elem, so the loop below runs until
        // the chunk is used up.
        f << 2;
        for (int n : {10, 20}) {
            f.OpenChunk("elem");
            f << n;
            f.CloseChunk();
            if (n == 10) {
                f.OpenChunk("xtra");
                f << "ignored" << 1.0;
                f.CloseChunk();
            }
        }
        f.CloseChunk();
    });
    VAIFile file;
    OpenForReading(file, kSafe);
    uint32_t id = 0;
    uint32_t length = 0;
    ASSERT_TRUE(file.ReadChunkHeader(id, length));
    ASSERT_EQ(IAIFile::MakeID('L', 'I', 'S', 'T'), id);
    int count = 0;
    file >> count;
    std::vector<int> members;
    while (file.ChunkRemaining() > 0) {
        ASSERT_TRUE(file.ReadChunkHeader(id, length));
        if (id == IAIFile::MakeID('e', 'l', 'e', 'm')) {
            int n = 0;
            file >> n;
            members.push_back(n);
        }
        // One close for each header entered, known or not. For "xtra" it skips the 18 content
        // bytes, so the next header is read from the right place.
        file.CloseChunk();
    }
    EXPECT_TRUE(file.CloseChunk());
    EXPECT_EQ((std::vector<int>{10, 20}), members);
    EXPECT_EQ(file.GetFileLength(), static_cast<uint64_t>(file.GetPos()));
}

TEST_F(ChunkFileSafeReads, UnreadHeaderStepsBack)
{
    WriteFile(0, [](IAIFile& f) {
        f.OpenChunk("ONE ");
        f << 1;
        f.CloseChunk();
    });
    VAIFile file;
    OpenForReading(file, kSafe);
    uint32_t id = 0;
    uint32_t length = 0;
    ASSERT_TRUE(file.ReadChunkHeader(id, length));
    // This takes back both effects of ReadChunkHeader, the 8 bytes and the level of nesting, so
    // the caller can pass the same chunk to another reader.
    file.UnreadHeader();
    EXPECT_EQ(0u, file.Depth());
    EXPECT_EQ(0, file.GetPos());
    ASSERT_TRUE(file.ReadChunkHeader(id, length));
    EXPECT_EQ(IAIFile::MakeID('O', 'N', 'E', ' '), id);
    file.UnreadHeader();
    file.UnreadHeader(); // nothing open: nothing happens
    EXPECT_EQ(0, file.GetPos());
}

TEST_F(ChunkFileSafeReads, LittleEndianIdentifiersCompareAsWritten)
{
    WriteFile(kLE, [](IAIFile& f) {
        f.OpenChunk("VArc");
        f.CloseChunk();
    });
    VAIFile file;
    OpenForReading(file, kLE);
    uint32_t id = 0;
    // The 99 shows that a length of zero is really stored. The identifier equals MakeID on a
    // little-endian file too, so readers can compare identifiers without looking at the mode.
    uint32_t length = 99;
    ASSERT_TRUE(file.ReadChunkHeader(id, length));
    EXPECT_EQ(IAIFile::MakeID('V', 'A', 'r', 'c'), id);
    EXPECT_EQ(0u, length);
}

// ---------------------------------------------------------------------------
// Opening, nesting limits and errors

class ChunkFileErrors : public ChunkFileFixture
{
};

TEST_F(ChunkFileErrors, OpenAndCloseReportTheirErrors)
{
    VAIFile file;
    // A position of -1 stands for "no file", since 0 is a valid position in an open one.
    EXPECT_EQ(-1, file.GetPos());
    EXPECT_FALSE(file.Open(nullptr, kRead));
    EXPECT_EQ(VAIFile::kErrorNullPath, file.ErrorCode());
    // An empty path is a path that cannot be opened, while a null one has its own code. Failed
    // opens leave the object unopened, so Close fails below and it can be used again.
    EXPECT_FALSE(file.Open("", kRead));
    EXPECT_EQ(VAIFile::kErrorCannotOpen, file.ErrorCode());
    EXPECT_FALSE(file.Open(Path("missing.bin").c_str(), kRead));
    EXPECT_EQ(VAIFile::kErrorCannotOpen, file.ErrorCode());
    EXPECT_FALSE(file.IsLoading());
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(VAIFile::kErrorNotOpen, file.ErrorCode());

    // Neither direction: nothing is opened and nothing fails.
    EXPECT_TRUE(file.Open(Path().c_str(), kLE));
    EXPECT_TRUE(file.IsLE());
    EXPECT_FALSE(file.IsStoring());
    EXPECT_FALSE(file.IsLoading());

    // The new Open replaces the mode of the one before: kLE is gone although nobody cleared it.
    // SetLE can change the byte order while the file is open, and Close resets the whole mode to
    // zero.
    ASSERT_TRUE(file.Open(Path().c_str(), kWrite | kSafe | kPad));
    EXPECT_TRUE(file.IsStoring());
    EXPECT_TRUE(file.IsChunkSafe());
    EXPECT_FALSE(file.IsLE());
    file.SetLE(true);
    EXPECT_TRUE(file.IsLE());
    file.SetLE(false);
    EXPECT_FALSE(file.IsLE());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(0u, file.Mode());
}

TEST_F(ChunkFileErrors, ReadingWinsOverWriting)
{
    WriteFile(0, [](IAIFile& f) { f << 42; });
    VAIFile file;
    // Getting 42 back also shows that asking for both directions did not empty the file, as
    // opening it for writing would.
    ASSERT_TRUE(file.Open(Path().c_str(), kRead | kWrite));
    EXPECT_TRUE(file.IsLoading());
    // A reader must not be told to store into a stream opened for reading.
    EXPECT_FALSE(file.IsStoring());
    int value = 0;
    file >> value;
    EXPECT_EQ(42, value);
}

TEST_F(ChunkFileErrors, SeventeenthNestedChunkFailsAndWritesNothing)
{
    VAIFile file;
    ASSERT_TRUE(file.Open(Path().c_str(), kWrite));
    for (uint32_t i = 0; i < IAIFile::kMaxChunkDepth; ++i)
        ASSERT_TRUE(file.OpenChunk("NEST"));
    const int64_t before = file.GetPos();
    // A refused OpenChunk opens nothing, so it must not be matched by a CloseChunk: the loop below
    // closes 16 chunks, not 17.
    EXPECT_FALSE(file.OpenChunk("NEST"));
    EXPECT_EQ(VAIFile::kErrorTooDeep, file.ErrorCode());
    EXPECT_EQ(before, file.GetPos());
    EXPECT_EQ(IAIFile::kMaxChunkDepth, file.Depth());
    // The number goes into the innermost chunk that did open, and so counts in the length of all
    // sixteen.
    file << 7;
    for (uint32_t i = 0; i < IAIFile::kMaxChunkDepth; ++i)
        EXPECT_TRUE(file.CloseChunk());
    EXPECT_TRUE(file.Close());

    // Every level reads back with the right length, and a 17th level cannot be entered.
    VAIFile reader;
    OpenForReading(reader, kSafe);
    uint32_t id = 0;
    uint32_t length = 0;
    for (uint32_t i = 0; i < IAIFile::kMaxChunkDepth; ++i) {
        ASSERT_TRUE(reader.ReadChunkHeader(id, length));
        // Each level holds the 4 bytes of the number and a header for every level below it: 4 + 8
        // * 15 = 124 for the outermost and 4 for the innermost.
        EXPECT_EQ(4 + 8 * (IAIFile::kMaxChunkDepth - 1 - i), length);
    }
    int value = 0;
    reader >> value;
    EXPECT_EQ(7, value);
}

TEST_F(ChunkFileErrors, SeventeenthNestedHeaderIsNotEntered)
{
    WriteFile(0, [](IAIFile& f) {
        for (uint32_t i = 0; i < IAIFile::kMaxChunkDepth; ++i)
            f.OpenChunk("NEST");
        // A seventeenth level, written by hand.
        const uint32_t id = IAIFile::MakeID('D', 'E', 'E', 'P');
        const uint32_t length = 4;
        // A header made by hand has to match OpenChunk: the identifier is big-endian in either
        // mode, while the length follows the mode. Together with the 9 this puts 12 bytes into the
        // innermost chunk.
        f.Write32BitBE(&id);
        f.Write32Bit(&length);
        f << 9;
        for (uint32_t i = 0; i < IAIFile::kMaxChunkDepth; ++i)
            f.CloseChunk();
    });
    VAIFile reader;
    OpenForReading(reader, kSafe);
    uint32_t id = 0;
    uint32_t length = 0;
    for (uint32_t i = 0; i < IAIFile::kMaxChunkDepth; ++i)
        ASSERT_TRUE(reader.ReadChunkHeader(id, length));
    // The header is well formed and its 4 bytes are there, so depth is the only reason for the
    // refusal. Sixteen closes are still due, and they must end exactly at the end of the file.
    EXPECT_FALSE(reader.ReadChunkHeader(id, length));
    EXPECT_EQ(IAIFile::kMaxChunkDepth, reader.Depth());
    // The unreadable rest ends the innermost chunk, so a reading loop ends.
    EXPECT_EQ(0u, reader.ChunkRemaining());
    for (uint32_t i = 0; i < IAIFile::kMaxChunkDepth; ++i)
        EXPECT_TRUE(reader.CloseChunk());
    EXPECT_EQ(reader.GetFileLength(), static_cast<uint64_t>(reader.GetPos()));
}

TEST_F(ChunkFileErrors, CloseChunkWithoutAnOpenChunk)
{
    VAIFile file;
    ASSERT_TRUE(file.Open(Path().c_str(), kWrite));
    // A close without a chunk is an error when writing but succeeds when reading, as the second
    // half shows. Nothing may be written for it, so the position stays 0.
    EXPECT_FALSE(file.CloseChunk());
    EXPECT_EQ(VAIFile::kErrorNoChunkOpen, file.ErrorCode());
    EXPECT_EQ(0, file.GetPos());
    // A chunk opened afterwards clears the code.
    EXPECT_TRUE(file.OpenChunk("OKAY"));
    EXPECT_TRUE(file.CloseChunk());
    EXPECT_TRUE(file.Close());

    // Reading: nothing open, nothing happens.
    VAIFile reader;
    OpenForReading(reader, kSafe);
    EXPECT_TRUE(reader.CloseChunk());
    EXPECT_EQ(0, reader.GetPos());
}

TEST_F(ChunkFileErrors, LostBytesAreReportedByClose)
{
    VAIFile file;
    // On Linux this device opens normally but fails every write for lack of space. It makes a
    // write error possible without filling a disk.
    ASSERT_TRUE(file.Open("/dev/full", kWrite));
    std::vector<char> block(1 << 16, 'a');
    // The results of the writes are not checked, because buffered output may report the loss only
    // when it is flushed. Close is the place where a caller can rely on hearing of it.
    file.Write(block.data(), block.size());
    file << 1;
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(VAIFile::kErrorWriteFailed, file.ErrorCode());
    // The next open starts clean.
    EXPECT_TRUE(file.Open(Path().c_str(), kWrite));
    EXPECT_TRUE(file.Close());
}

TEST_F(ChunkFileErrors, OperationsWithoutAFileDoNothing)
{
    VAIFile file;
    uint32_t value = 0;
    // Without a file the calls report failure and the queries give zero, with Eof true, so a loop
    // that tests either one ends.
    EXPECT_FALSE(file.Write32Bit(&value));
    EXPECT_FALSE(file.Read32Bit(&value));
    EXPECT_FALSE(file.Read(&value, 4));
    EXPECT_FALSE(file.Write(&value, 4));
    EXPECT_FALSE(file.OpenChunk("NONE"));
    uint32_t id = 0;
    EXPECT_FALSE(file.ReadChunkHeader(id, value));
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(0u, file.GetFileLength());
    EXPECT_EQ(0u, file.GetFileRemaining());
    EXPECT_EQ(0u, file.ChunkRemaining());
    file << 5;
    int i = 3;
    file >> i;
    // With no file the target keeps its value, as it does at the end of a file; only the end of a
    // chunk gives zero.
    EXPECT_EQ(3, i);
}

class ChunkFileTrace : public logtest::LogFixture
{
};

TEST_F(ChunkFileTrace, TextThatDoesNotReachTheStreamIsTraced)
{
    VAIFile file;
    StartCapture();
    // The stream operator returns no success flag, so the log is where a lost text shows.
    // Capturing has to start before this line.
    file << "lost";
    const std::string out = StopCapture();
    EXPECT_NE(std::string::npos, out.find("VAIFile::<< ARGH!")) << out;
}

// ---------------------------------------------------------------------------
// The plain file

TEST_F(ChunkFileBytes, PlainFileLengthPositionAndSeeking)
{
    WriteRawFile({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    VFile file;
    EXPECT_EQ(0u, file.GetLength());
    ASSERT_TRUE(file.OpenForReading(VString(Path().c_str())));
    // A file that is already open refuses a second open and stays usable, as the reads below show.
    EXPECT_FALSE(file.OpenForReading(VString(Path().c_str())));
    EXPECT_EQ(10u, file.GetLength());
    uint8_t buffer[3] = {};
    EXPECT_TRUE(file.ReadBlock(buffer, 3));
    EXPECT_EQ(3u, file.GetPosition());
    EXPECT_EQ(7u, file.GetLengthRemaining());
    EXPECT_EQ(3u, file.GetPosition()); // the length left the position alone

    struct SeekCase
    {
        int64_t offset;
        int origin;
        uint64_t expected;
    };
    // The seeks run in order from position 3, and each starts where the last one ended: 3 + 2 = 5,
    // then 1 from the start, then 10 - 2 = 8. The origins 3 and -1 are unknown: the call succeeds,
    // but the offset is ignored and the position stays 8.
    const SeekCase seeks[] = {
        {2, VFile::kFromCurrent, 5}, {1, VFile::kFromStart, 1}, {-2, VFile::kFromEnd, 8}, {4, 3, 8}, {4, -1, 8},
    };
    for (const SeekCase& s : seeks) {
        SCOPED_TRACE(s.origin);
        EXPECT_TRUE(file.FileSeek(s.offset, s.origin));
        EXPECT_EQ(s.expected, file.GetPosition());
    }
    // Depends on the last seek having left the position at 8 of 10. End of file is set only after
    // a read has asked for more than is there.
    EXPECT_FALSE(file.ReadBlock(buffer, 3)); // only two left
    EXPECT_TRUE(file.IsEndOfFile());
    EXPECT_EQ(nullptr, VFile::nimvar_fopen(static_cast<const char*>(nullptr), "rb"));
    EXPECT_EQ(nullptr, VFile::New());
}

} // namespace

} // namespace ChunkFileTests_
