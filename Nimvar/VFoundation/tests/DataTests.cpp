/*
 * Exercises VData as a byte buffer through creation, resizing, a failed resize, comparison,
 * copying, text description, zeroing and writing to disk. Each test makes its own buffers, so no
 * state passes between tests and their order does not matter. Where contents count, a known
 * pattern goes in first, and later checks on bytes, length and block address tell a kept block
 * from a replaced one. Having no block and having a block of length zero are treated as two
 * different states throughout.
 */
#include "VFoundation/VData.h"
#include "VFoundation/VException.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace DataTests_ {

namespace {

// Byte i becomes start + i, wrapping past 255, so start 10 over five bytes gives 0x0a to 0x0e.
void FillPattern(VData& data, uint8_t start)
{
    for (uint64_t i = 0; i < data.Length(); ++i)
        data.Bytes()[i] = static_cast<uint8_t>(start + i);
}

bool IsAligned(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) % 16 == 0;
}

} // namespace

TEST(Data, ConstructionZeroesAndAligns)
{
    VData none;
    EXPECT_EQ(nullptr, none.Bytes());
    EXPECT_EQ(0u, none.Length());
    EXPECT_FALSE(none.IsOwned());
    EXPECT_TRUE(none.SetLength(0, true)); // nothing happens
    EXPECT_EQ(nullptr, none.Bytes());

    // The lengths sit around the 16-byte alignment step: two below it, one exactly on it, and
    // 1000, which is not a multiple of it.
    for (uint64_t n : {1u, 15u, 16u, 1000u}) {
        SCOPED_TRACE(n);
        VData data(n);
        ASSERT_NE(nullptr, data.Bytes());
        EXPECT_TRUE(IsAligned(data.Bytes()));
        EXPECT_EQ(n, data.Length());
        EXPECT_TRUE(data.IsOwned());
        for (uint64_t i = 0; i < n; ++i)
            ASSERT_EQ(0, data.Bytes()[i]);
    }
}

TEST(Data, ResizingKeepsTheLeadingBytesInANewBlock)
{
    VData data(5);
    FillPattern(data, 10);
    const uint8_t* before = data.Bytes();

    EXPECT_TRUE(data.SetLength(5, false)); // same length: same block
    EXPECT_EQ(before, data.Bytes());

    EXPECT_TRUE(data.SetLength(3, true));
    EXPECT_EQ(3u, data.Length());
    EXPECT_TRUE(IsAligned(data.Bytes()));
    EXPECT_EQ(0, std::memcmp(data.Bytes(), "\x0a\x0b\x0c", 3));

    // Growing from 3 to 64 must carry over the three bytes that survived the shrink; the bytes
    // after them are not checked.
    EXPECT_TRUE(data.SetLength(64, true));
    EXPECT_EQ(0, std::memcmp(data.Bytes(), "\x0a\x0b\x0c", 3));

    EXPECT_TRUE(data.SetLength(0, true)); // an empty block, not none
    EXPECT_EQ(0u, data.Length());
    EXPECT_NE(nullptr, data.Bytes());
}

TEST(Data, ImpossibleLengthThrowsAndKeepsTheBlock)
{
    VData data(4);
    FillPattern(data, 1);
    const uint8_t* before = data.Bytes();
    try {
        data.SetLength(UINT64_MAX, true);
        // Reached only if SetLength returns normally, so a silent failure cannot pass as success.
        FAIL() << "no exception";
    } catch (const VException& exception) {
        EXPECT_EQ(1, exception.Code());
        VString text;
        exception.GetDescription(text);
        EXPECT_NE(nullptr, std::strstr(text.Buffer(), "Error setting VData length"));
    }
    // Address, length and first byte together show that the failed call left the object as it was.
    EXPECT_EQ(before, data.Bytes());
    EXPECT_EQ(4u, data.Length());
    EXPECT_EQ(1, data.Bytes()[0]);
}

TEST(Data, Equality)
{
    struct Case {
        const char* name;
        VData left;
        VData right;
        bool equal;
    };
    Case cases[] = {
        {"both without a block", VData(), VData(), true},
        {"same bytes", VData(4), VData(4), true},
        {"different bytes", VData(4), VData(4), false},
        {"different lengths", VData(4), VData(5), false},
        {"empty with a block and without", VData(), VData(), false},
        {"both empty with blocks", VData(), VData(), true},
    };
    // Rows are picked by index, so a row inserted above these must shift the numbers here too. New
    // blocks are zeroed, so this one byte is the whole difference in row 2.
    cases[2].right.Bytes()[3] = 7;
    // Going through length 2 first is what creates a block; setting length 0 on an object without
    // one would leave it without one.
    cases[4].left.SetLength(2, false);
    cases[4].left.SetLength(0, false);
    cases[5].left.SetLength(1, false);
    cases[5].left.SetLength(0, false);
    cases[5].right.SetLength(1, false);
    cases[5].right.SetLength(0, false);

    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.equal, c.left == c.right);
        EXPECT_EQ(c.equal, c.right == c.left);
        EXPECT_EQ(!c.equal, c.left != c.right);
        EXPECT_EQ(c.equal, c.left.IsEqual(&c.right));
    }
    VData data(2);
    EXPECT_TRUE(data == data);
    EXPECT_FALSE(data.IsEqual(nullptr));
    VString notData;
    EXPECT_FALSE(data.IsEqual(&notData));
}

TEST(Data, CopiesAreEqualAndIndependent)
{
    VData original(32);
    FillPattern(original, 3);

    VData* copy = original.Copy();
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(copy->IsMemberOfClass(VData::TheClass()));
    EXPECT_NE(original.Bytes(), copy->Bytes());
    EXPECT_TRUE(*copy == original);
    // The pattern began with 3, so 0xff differs, and the original must not follow the change.
    copy->Bytes()[0] = 0xff;
    EXPECT_FALSE(*copy == original);
    copy->Release();

    VData assigned(2);
    assigned = original;
    EXPECT_TRUE(assigned == original);
    EXPECT_TRUE(IsAligned(assigned.Bytes()));
    // Self-assignment must not discard the bytes before they are copied.
    assigned = assigned;
    EXPECT_TRUE(assigned == original);

    VData constructed(original);
    EXPECT_TRUE(constructed == original);
    EXPECT_NE(original.Bytes(), constructed.Bytes());
}

TEST(Data, DescriptionAndZeroing)
{
    VData data(12);
    VString text;
    data.GetDescription(text);
    // Built at run time because the address changes between runs; the cast keeps its low 32 bits
    // to fit the format.
    char expected[128];
    std::snprintf(expected, sizeof expected, "[VData] Length: 12  Ptr: 0x%08X  Owned: yes",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(data.Bytes())));
    EXPECT_STREQ(expected, text.Buffer());

    FillPattern(data, 1);
    // The bytes are 1 to 12, so clearing four from offset 2 zeroes indexes 2 to 5, while 2 at
    // index 1 and 7 at index 6 guard the edges.
    VData::FastZeroMemory(data.Bytes() + 2, 4);
    EXPECT_EQ(2, data.Bytes()[1]);
    EXPECT_EQ(0, data.Bytes()[2]);
    EXPECT_EQ(0, data.Bytes()[5]);
    EXPECT_EQ(7, data.Bytes()[6]);
    VData::FastZeroMemory(nullptr, 4);
}

TEST(Data, WriteToFileAtPath)
{
    char folder[] = "/tmp/brontel-data-XXXXXX";
    // mkdtemp rewrites the X characters in place, so the template has to be a writable array.
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/out.bin";

    VData data(300);
    FillPattern(data, 0);
    ASSERT_TRUE(data.WriteToFileAtPath(path.c_str()));
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    // Larger than the 300 bytes written, so a file that came out too long would show in the count.
    unsigned char back[400];
    const size_t read = std::fread(back, 1, sizeof back, file);
    std::fclose(file);
    ASSERT_EQ(300u, read);
    EXPECT_EQ(0, std::memcmp(back, data.Bytes(), 300));

    VData empty;
    EXPECT_TRUE(empty.WriteToFileAtPath(path.c_str()));
    EXPECT_FALSE(data.WriteToFileAtPath(nullptr));
    EXPECT_FALSE(data.WriteToFileAtPath((std::string(folder) + "/missing/out.bin").c_str()));

    // rmdir removes only an empty directory, so the file goes first.
    std::remove(path.c_str());
    rmdir(folder);
}

} // namespace DataTests_
