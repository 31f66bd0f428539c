// Icon files as the Windows resource compiler and loader read them: the
// directory, each entry's header, straight-alpha pixels bottom-up, the mask.

#include "IconFile.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Puts four bytes together with the lowest first. The top byte is cast before its shift because as
// an int a value of 0x80 or more would run into the sign bit. Nothing checks the bounds, so at + 3
// must lie inside the vector.
uint32_t Read32(const std::vector<unsigned char>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint32_t Read16(const std::vector<unsigned char>& bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8;
}

// The top row in one colour, the rest clear.
cairo_surface_t* TopRowImage(int width, int height, double red, double green, double blue, double alpha)
{
    // A new image surface starts fully transparent, so only the filled row holds any colour.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* context = cairo_create(surface);
    cairo_set_source_rgba(context, red, green, blue, alpha);
    cairo_rectangle(context, 0, 0, width, 1);
    cairo_fill(context);
    cairo_destroy(context);
    return surface;
}

} // namespace

TEST(IconFile, EntriesHoldEachImageAsStraightAlphaRowsBottomUpWithAClearMask)
{
    cairo_surface_t* large = TopRowImage(256, 256, 1.0, 0.0, 0.0, 0.5);
    cairo_surface_t* small = TopRowImage(16, 16, 0.0, 0.0, 1.0, 1.0);
    const std::vector<unsigned char> bytes = assetgen::IconFileBytes({large, small});
    cairo_surface_destroy(large);
    cairo_surface_destroy(small);

    // Header, colour rows and mask: 40 + 262144 + 8192 = 270376 bytes. A mask row has one bit a
    // pixel, padded to four bytes, so 256 pixels take 32 bytes and 16 pixels take 4 instead of 2.
    const size_t largeBytes = 40 + 256 * 256 * 4 + 32 * 256;
    const size_t smallBytes = 40 + 16 * 16 * 4 + 4 * 16;
    ASSERT_EQ(6 + 2 * 16 + largeBytes + smallBytes, bytes.size());
    EXPECT_EQ(0u, Read16(bytes, 0));
    EXPECT_EQ(1u, Read16(bytes, 2));
    EXPECT_EQ(2u, Read16(bytes, 4));
    struct EntryRow
    {
        int side;
        size_t size;
        size_t offset;
    };
    const EntryRow entries[] = {{256, largeBytes, 38}, {16, smallBytes, 38 + largeBytes}};
    for (size_t i = 0; i < 2; ++i) {
        const size_t at = 6 + 16 * i;
        const EntryRow& row = entries[i];
        // The side is kept in a single byte, where 256 becomes 0 and 16 stays 16.
        EXPECT_EQ(row.side & 0xFF, bytes[at]) << i;
        EXPECT_EQ(row.side & 0xFF, bytes[at + 1]) << i;
        EXPECT_EQ(1u, Read16(bytes, at + 4)) << i;
        EXPECT_EQ(32u, Read16(bytes, at + 6)) << i;
        EXPECT_EQ(row.size, Read32(bytes, at + 8)) << i;
        // This one must stop the test, since the reads below use the offset as an index.
        ASSERT_EQ(row.offset, Read32(bytes, at + 12)) << i;
        EXPECT_EQ(40u, Read32(bytes, row.offset));
        EXPECT_EQ(static_cast<uint32_t>(row.side), Read32(bytes, row.offset + 4));
        // The stored height counts the colour rows and the mask rows together, so 16 becomes 32.
        EXPECT_EQ(static_cast<uint32_t>(row.side * 2), Read32(bytes, row.offset + 8));
        EXPECT_EQ(32u, Read16(bytes, row.offset + 14));
    }
    // The image's top row is the last colour row: blue, green, red, alpha.
    const size_t largeTop = 38 + 40 + 255 * 256 * 4;
    // Cairo keeps red at half alpha premultiplied, as about 128; the 255 expected here shows that
    // the alpha was divided out again.
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 255, 128}),
              std::vector<unsigned char>(bytes.begin() + largeTop, bytes.begin() + largeTop + 4));
    EXPECT_EQ(0u, Read32(bytes, 38 + 40));
    const size_t smallTop = 38 + largeBytes + 40 + 15 * 16 * 4;
    // Read with the lowest byte first, this is blue 255, green 0, red 0, alpha 255.
    EXPECT_EQ(0xFF0000FFu, Read32(bytes, smallTop));
    for (size_t at = 38 + largeBytes + 40 + 16 * 16 * 4; at < bytes.size(); ++at)
        ASSERT_EQ(0, bytes[at]) << at;
}

TEST(IconFile, ImagesThatAreNotSquaresOfUpTo256PixelsMakeNoIcon)
{
    struct SizeRow
    {
        int width;
        int height;
    };
    // The first size is not a square; the second is one, but a pixel too large.
    for (const SizeRow& row : {SizeRow{16, 24}, SizeRow{257, 257}}) {
        cairo_surface_t* image = TopRowImage(row.width, row.height, 0, 0, 0, 1);
        EXPECT_TRUE(assetgen::IconFileBytes({image}).empty()) << row.width << "x" << row.height;
        cairo_surface_destroy(image);
    }
    EXPECT_TRUE(assetgen::IconFileBytes({}).empty());
    EXPECT_TRUE(assetgen::IconFileBytes({nullptr}).empty());
    EXPECT_FALSE(assetgen::WriteIcon({}, ::testing::TempDir() + "/never.ico"));
}
