// Chunk-file forms of strings, byte blocks and bit strings.

#include "ChunkFileTestSupport.h"

#include "VFoundation/VBitString.h"
#include "VFoundation/VData.h"
#include "VFoundation/VString.h"

#include <cstring>
#include <string>

namespace BufferSerializeTests_ {

using chunktest::Bytes;
using chunktest::ChunkFileFixture;
using chunktest::Hex;

namespace {

// Mode in which the chunk tests read, where the end of the current chunk limits what can be
// loaded.
constexpr uint32_t kSafe = IAIFile::kModeChunkSafe;
constexpr uint32_t kLE = IAIFile::kModeLE;

class BufferChunkForms : public ChunkFileFixture
{
protected:
    // Reads the file back in the given mode and lets the body load from it.
    void Load(uint32_t mode, const std::function<void(VAIFile&)>& body)
    {
        VAIFile file;
        OpenForReading(file, mode);
        // An ASSERT that fails inside the body leaves only the lambda, so the file is still closed
        // and checked afterwards.
        body(file);
        EXPECT_TRUE(file.Close());
    }
};

TEST_F(BufferChunkForms, StringUsesTheTextForm)
{
    VString text("abc");
    // The two-byte length counts the terminating zero: three characters plus one make 4. Without
    // the little-endian flag the high byte comes first.
    EXPECT_EQ(Hex({0x00, 0x04, 'a', 'b', 'c', 0x00}), Hex(WriteFile(0, [&](IAIFile& f) { f << text; })));
    // Only the length changes its byte order; the characters stay as they are.
    EXPECT_EQ(Hex({0x04, 0x00, 'a', 'b', 'c', 0x00}), Hex(WriteFile(kLE, [&](IAIFile& f) { f << text; })));

    for (const char* sample : {"", "a", "a longer text with spaces and \xC3\xA4 in it"}) {
        SCOPED_TRACE(sample);
        VString original(sample);
        WriteFile(0, [&](IAIFile& f) {
            f.OpenChunk("STR ");
            original.Serialize(f);
            f.CloseChunk();
        });
        // Starts with other text so that a load which does nothing can't pass, not even for the
        // empty sample.
        VString loaded("something else");
        Load(kSafe, [&](VAIFile& f) {
            uint32_t id = 0;
            uint32_t length = 0;
            // The header has to be consumed first, which leaves the file at the chunk's content.
            // Loading uses the operator where storing used Serialize, so the two must agree on the
            // form.
            ASSERT_TRUE(f.ReadChunkHeader(id, length));
            f >> loaded;
        });
        EXPECT_TRUE(loaded == original);
    }
}

TEST_F(BufferChunkForms, StringInAnExhaustedChunkLoadsEmpty)
{
    WriteFile(0, [](IAIFile& f) {
        f.OpenChunk("NONE");
        f.CloseChunk();
    });
    VString loaded("old");
    Load(kSafe, [&](VAIFile& f) {
        uint32_t id = 0;
        uint32_t length = 0;
        ASSERT_TRUE(f.ReadChunkHeader(id, length));
        // There isn't even a length left to read here, and the old text must not stay behind.
        loaded.Serialize(f);
    });
    EXPECT_TRUE(loaded.IsEmpty());
}

TEST_F(BufferChunkForms, DataFormHasLengthThenBytes)
{
    VData data(3);
    data.Bytes()[0] = 0xaa;
    data.Bytes()[1] = 0xbb;
    data.Bytes()[2] = 0xcc;
    EXPECT_EQ(Hex({0, 0, 0, 0, 0, 0, 0, 3, 0xaa, 0xbb, 0xcc}), Hex(WriteFile(0, [&](IAIFile& f) { f << data; })));
    // The eight-byte length is swapped, while the block itself is written byte for byte.
    EXPECT_EQ(Hex({3, 0, 0, 0, 0, 0, 0, 0, 0xaa, 0xbb, 0xcc}), Hex(WriteFile(kLE, [&](IAIFile& f) { f << data; })));
    // The old form is the bytes only.
    EXPECT_EQ(Hex({0xaa, 0xbb, 0xcc}), Hex(WriteFile(0, [&](IAIFile& f) { data.Serialize_YeOldeQMXStyle(f); })));
}

TEST_F(BufferChunkForms, DataRoundTripsInBothForms)
{
    for (uint64_t n : {0u, 1u, 17u, 4096u}) {
        SCOPED_TRACE(n);
        VData original(n);
        // The pattern starts 5, 36, 67 and, as 31 is odd, runs through all 256 byte values before
        // repeating, so bytes that were shifted or dropped show up.
        for (uint64_t i = 0; i < n; ++i)
            original.Bytes()[i] = static_cast<uint8_t>(i * 31 + 5);
        // Both forms go into one file with nothing between them, so they must be read back in the
        // same order and each must consume exactly its own bytes.
        WriteFile(0, [&](IAIFile& f) {
            original.Serialize(f);
            original.Serialize_YeOldeQMXStyle(f);
        });
        // The new form carries its length, so the wrong start length of 2 has to be replaced.
        VData loaded(2);
        VData loadedOld(n); // the old form reads the length the caller set
        Load(kSafe, [&](VAIFile& f) {
            loaded.Serialize(f);
            loadedOld.Serialize_YeOldeQMXStyle(f);
        });
        // Compared by content: a block of no bytes and no block differ for ==.
        ASSERT_EQ(n, loaded.Length());
        // With no bytes the pointers may be null, so memcmp is skipped.
        EXPECT_TRUE(n == 0 || std::memcmp(loaded.Bytes(), original.Bytes(), n) == 0);
        ASSERT_EQ(n, loadedOld.Length());
        EXPECT_TRUE(n == 0 || std::memcmp(loadedOld.Bytes(), original.Bytes(), n) == 0);
    }
}

TEST_F(BufferChunkForms, DataLengthsThatDoNotFitLoadEmpty)
{
    struct Case
    {
        const char* name;
        uint32_t mode;
        Bytes bytes;
    };
    // "beyond the file" claims 4 bytes where 3 remain. In the chunk cases the chunk is 10 bytes
    // long, 8 for the length and 2 for data, while 4 are claimed. The file does hold those 4, so
    // only the chunk's end can rule them out, in either mode.
    const Case cases[] = {
        {"huge", 0, {0x40, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}},
        {"negative", 0, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe, 1, 2, 3}},
        {"beyond the file", 0, {0, 0, 0, 0, 0, 0, 0, 4, 1, 2, 3}},
        {"beyond the chunk", kSafe, {'D', 'A', 'T', 'A', 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4}},
        {"beyond the chunk, not chunk-safe", 0,
         {'D', 'A', 'T', 'A', 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRawFile(c.bytes);
        VData loaded(5);
        Load(c.mode, [&](VAIFile& f) {
            uint32_t id = 0;
            uint32_t length = 0;
            // Only the cases with a chunk header begin with 'D'; the others start directly with
            // the length.
            if (c.bytes[0] == 'D') {
                ASSERT_TRUE(f.ReadChunkHeader(id, length));
            }
            // A bad length must be turned away before it leads to an allocation that throws.
            EXPECT_NO_THROW(loaded.Serialize(f));
        });
        EXPECT_EQ(0u, loaded.Length());
    }
}

TEST_F(BufferChunkForms, BitStringFormIsCountThenDataForm)
{
    VBitString bits(10);
    bits.SetAllBits();
    // The count of 10 takes four bytes, then come the block length of 2 in eight bytes and the
    // block, padding bits included.
    EXPECT_EQ(Hex({0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 2, 0xff, 0xff}),
              Hex(WriteFile(0, [&](IAIFile& f) { f << bits; })));
}

TEST_F(BufferChunkForms, BitStringsRoundTripInBothForms)
{
    // Stops at 128, the most bits the old form gives back, so both forms can return the whole
    // string.
    for (uint32_t count : {0u, 1u, 10u, 128u}) {
        SCOPED_TRACE(count);
        VBitString original(count);
        // Sets every third bit; index 9, for example, goes to byte 1 with mask 0x02.
        for (uint32_t i = 0; i < count; i += 3)
            original.Bits().Bytes()[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        // The new form must be stored first, because storing the old form changes the block to 16
        // bytes, which would then be written as the new form's block. Ten bits give 4 + 8 + 2 + 4
        // + 128 = 146 bytes.
        const Bytes bytes = WriteFile(0, [&](IAIFile& f) {
            original.Serialize(f);
            original.Serialize_YeOldeQMXStyle(f);
        });
        // New form: 4 + 8 + the block; old form: 4 + 128 whatever the count.
        EXPECT_EQ(4u + 8 + (count + 7) / 8 + 4 + 128, bytes.size());
        EXPECT_EQ(16u, original.Bits().Length()); // storing the old form leaves 16 bytes
        // One target starts with fewer bits and the other with more than any count tested, except
        // for the small counts on the first, so loading has to resize in both directions.
        VBitString loaded(3);
        VBitString loadedOld(200);
        Load(0, [&](VAIFile& f) {
            loaded.Serialize(f);
            loadedOld.Serialize_YeOldeQMXStyle(f);
        });
        EXPECT_TRUE(loaded.IsEqual(&original));
        EXPECT_TRUE(loadedOld.IsEqual(&original));
        EXPECT_EQ(16u, loadedOld.Bits().Length());
    }
}

TEST_F(BufferChunkForms, OldFormNeverShrinksALongBitStringWhenStoring)
{
    VBitString original(300);
    for (uint32_t i = 0; i < 300; i += 7)
        original.Bits().Bytes()[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    // Copied before storing, since storing the old form can change the block of the string itself.
    VBitString before(original);
    const Bytes bytes = WriteFile(0, [&](IAIFile& f) { original.Serialize_YeOldeQMXStyle(f); });
    ASSERT_EQ(4u + 128, bytes.size());
    // 300 is 0x012c: the count is written in full although the form returns fewer bits.
    EXPECT_EQ(Hex({0, 0, 1, 0x2c}), Hex(Bytes(bytes.begin(), bytes.begin() + 4)));
    // Every bit below the count is still there to read.
    EXPECT_GE(original.Bits().Length(), 38u);
    EXPECT_TRUE(original.IsEqual(&before));
    // 294 is 42 * 7, the last bit set above, and lies far beyond the 16 bytes that short strings
    // are left with.
    EXPECT_TRUE(original.BitAtIndex(294));

    // Read back, the string keeps the first 128 bits of what it claimed.
    VBitString loaded;
    Load(0, [&](VAIFile& f) { loaded.Serialize_YeOldeQMXStyle(f); });
    // The stored count of 300 is cut to the limit on loading.
    EXPECT_EQ(VBitString::kOldFormatBits, loaded.BitCount());
    for (uint32_t i = 0; i < 128; ++i)
        EXPECT_EQ(before.BitAtIndex(i), loaded.BitAtIndex(i)) << i;
}

TEST_F(BufferChunkForms, BitCountsBeyondTheBlockAreClamped)
{
    struct Case
    {
        const char* name;
        bool oldForm;
        Bytes bytes;
        uint32_t expectedCount;
    };
    Bytes oldForm = {0xff, 0xff, 0xff, 0xff};
    // Fills the 128 bytes after the count, making a complete record in which only the count is
    // wrong.
    oldForm.resize(4 + 128, 0x55);
    // 100 bits over a block of 2 bytes come down to 2 * 8 = 16. With an unusable block length no
    // bytes are loaded, and the count has to follow down to 0.
    const Case cases[] = {
        {"old form claiming 2^32 - 1 bits", true, oldForm, 128},
        {"new form claiming 100 bits over 2 bytes", false, {0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 2, 0xff, 0xff}, 16},
        {"new form with a garbage block length", false, {0, 0, 0, 100, 0x70, 0, 0, 0, 0, 0, 0, 2, 0xff, 0xff}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRawFile(c.bytes);
        VBitString loaded(64);
        Load(0, [&](VAIFile& f) {
            if (c.oldForm)
                loaded.Serialize_YeOldeQMXStyle(f);
            else
                loaded.Serialize(f);
        });
        EXPECT_EQ(c.expectedCount, loaded.BitCount());
        // The rule behind all the cases: the count may not exceed the bits in the block. The
        // comparison is made in 64 bits.
        EXPECT_LE(static_cast<uint64_t>(loaded.BitCount()), loaded.Bits().Length() * 8);
        // Goes eight indexes past the count, which must be answered without reading outside the
        // block.
        for (uint32_t i = 0; i < loaded.BitCount() + 8; ++i)
            loaded.BitAtIndex(i); // within the block (checked by the sanitizer)
    }
}

TEST_F(BufferChunkForms, OldFormInAShortChunkReadsZeros)
{
    // The chunk holds the count and only two bytes of the 128.
    WriteRawFile({'B', 'I', 'T', 'S', 0, 0, 0, 6, 0, 0, 0, 12, 0xff, 0x0f});
    // The chunk length of 6 covers the four-byte count and two data bytes, so the load runs out of
    // data early.
    VBitString loaded(12);
    loaded.SetAllBits();
    Load(kSafe, [&](VAIFile& f) {
        uint32_t id = 0;
        uint32_t length = 0;
        ASSERT_TRUE(f.ReadChunkHeader(id, length));
        loaded.Serialize_YeOldeQMXStyle(f);
    });
    EXPECT_EQ(12u, loaded.BitCount());
    // SetAllBits gives 0xff 0xff and the file held 0xff 0x0f. They are equal because the upper
    // four bits of the second byte are padding for a count of 12.
    VBitString expected(12);
    expected.SetAllBits();
    EXPECT_TRUE(loaded.IsEqual(&expected));
    // What the chunk did not hold reads as zero.
    EXPECT_EQ(0, loaded.Bits().Bytes()[2]);
}

} // namespace

} // namespace BufferSerializeTests_
