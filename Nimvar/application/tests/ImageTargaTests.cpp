// The Targa format read and written byte for byte: pixel conversion of each
// depth, the bottom-up rows, the files the reader refuses, the writer's
// exact layout and its flip, and saves that never leave a broken file.

#include "HomeSandbox.h"
#include "ImageTestSupport.h"
#include "LogTestSupport.h"

#include "VFoundation/VData.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VImageIO.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ImageTargaTests_ {

using imagetest::Argb;
using imagetest::DataOf;
using imagetest::MakeTarga;
using imagetest::TargaOptions;

namespace {

// A new image (the caller's) holding these pixels, rows top first.
VImage* ImageWithPixels(int32_t width, int32_t height, const std::vector<uint32_t>& words)
{
    // An empty list still allocates one word, so the surface for a 0 x 0 image gets a real buffer.
    // The buffer passes to the surface and is not used here again.
    uint32_t* buffer = new uint32_t[words.empty() ? 1 : words.size()];
    std::copy(words.begin(), words.end(), buffer);
    VImage* image = VImage::New();
    image->SetImageRef(VImage::SurfaceFromPixelBuffer(buffer, width, height));
    return image;
}

// Fixture that calls the Targa reader and writer directly, without the choice by extension or the
// cache. Decode works on bytes in memory; File names a path in the test's own sandbox, which lets
// a test list everything that a save left behind.
class Targa : public logtest::LogFixture
{
protected:
    // Decodes the bytes into a fresh image; null when refused.
    VObjectRef<VImage> Decode(const std::vector<uint8_t>& bytes)
    {
        VObjectRef<VImage> image(VImage::New(), true);
        const bool decoded = VImageIOTarga().ConvertDataToImage(*DataOf(bytes), *image);
        // Checked on every decode, refused or not, so a reader that answers false but leaves half
        // an image behind fails whichever test called it.
        EXPECT_EQ(decoded, image->GetImageRef() != nullptr) << "success and a platform image go together";
        return decoded ? image : VObjectRef<VImage>();
    }

    std::string File(const char* name) const { return m_sandbox.Root() + "/" + name; }

    sandbox::HomeSandbox m_sandbox;
};

TEST_F(Targa, EachDepthDecodesToPremultipliedHostWords)
{
    struct Case
    {
        const char* what;
        uint8_t depth;
        std::vector<uint8_t> stored;
        uint32_t expected;
        bool transparency;
    };
    // Stored bytes run blue, green, red, alpha. The 32-bit results are colour * alpha / 256
    // rounded down: 255 * 255 / 256 gives 254, and 200, 100, 50 at alpha 128 give 100, 50, 25.
    // Depths without alpha skip that step and keep their values, which is why only opaque white at
    // 32 bits gets darker.
    const Case cases[] = {
        {"opaque white at 32 bits rounds down", 32, {255, 255, 255, 255}, Argb(255, 254, 254, 254), true},
        {"half alpha halves the colours", 32, {200, 100, 50, 128}, Argb(128, 25, 50, 100), true},
        {"transparent clears the colours", 32, {9, 8, 7, 0}, Argb(0, 0, 0, 0), true},
        {"24 bits are opaque as stored", 24, {10, 20, 30}, Argb(255, 30, 20, 10), false},
        {"8 bits are grey", 8, {77}, Argb(255, 77, 77, 77), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VObjectRef<VImage> image = Decode(MakeTarga(1, 1, c.depth, c.stored));
        ASSERT_NE(nullptr, image.Get());
        EXPECT_EQ(1, image->Width());
        EXPECT_EQ(1, image->Height());
        // Follows the depth and not the pixels: the opaque white one at 32 bits counts as having
        // transparency.
        EXPECT_EQ(c.transparency, image->HasTransparency());
        EXPECT_EQ(std::vector<uint32_t>{c.expected}, imagetest::PixelsOf(*image));
    }
}

TEST_F(Targa, RowsAreReadBottomUpWhateverTheDescriptorSays)
{
    // Two rows of one 24-bit pixel each: stored bottom (red) first, then top (blue).
    const std::vector<uint8_t> stored = {0, 0, 255, 255, 0, 0};
    // Bit 0x20 of the descriptor says in the Targa format that the rows are stored top first. The
    // reader ignores it, so both values must give the same picture, blue above red.
    for (uint8_t descriptor : {uint8_t(0), uint8_t(0x20)}) {
        TargaOptions options;
        options.descriptor = descriptor;
        options.idLength = 5; // the ID field is skipped
        const VObjectRef<VImage> image = Decode(MakeTarga(1, 2, 24, stored, options));
        ASSERT_NE(nullptr, image.Get());
        EXPECT_EQ((std::vector<uint32_t>{Argb(255, 0, 0, 255), Argb(255, 255, 0, 0)}), imagetest::PixelsOf(*image))
            << "descriptor " << int(descriptor);
    }
}

TEST_F(Targa, MalformedFilesAreRefusedAndLeaveTheImageAsItWas)
{
    const std::vector<uint8_t> pixel = {1, 2, 3, 4};
    // One byte short of the 44 that a header of 18 and a footer of 26 take. The signature is put
    // at offset 25, which is the last 18 bytes, so it can't be the signature that is missing.
    std::vector<uint8_t> tooShort(43, 0);
    std::memcpy(tooShort.data() + 25, "TRUEVISION-XFILE.", 18);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Starts from a good one-pixel file and changes a single option, so each refusal has one
    // cause.
    auto with = [&](auto change) {
        TargaOptions options;
        change(options);
        return MakeTarga(1, 1, 32, pixel, options);
    };
    // 32768 x 32768 x 4 bytes is 2^32: a 32-bit product wraps to 0 and would pass the length check.
    std::vector<uint8_t> overflowing = MakeTarga(1, 1, 32, pixel);
    // Width is in bytes 12 and 13 and height in 14 and 15, low byte first, so 0x80 in the high
    // byte makes 32768.
    overflowing[13] = 0x80;
    overflowing[12] = 0;
    overflowing[15] = 0x80;
    overflowing[14] = 0;
    const Case cases[] = {
        {"43 bytes", tooShort},
        {"no signature", with([](TargaOptions& o) { o.signature = false; })},
        {"pixels cut short", with([](TargaOptions& o) { o.cutPixelBytes = 1; })},
        {"a colour map", with([](TargaOptions& o) { o.colourMapType = 1; })},
        {"run-length pixels", with([](TargaOptions& o) { o.imageType = 10; })},
        {"16-bit pixels", MakeTarga(1, 1, 16, {1, 2})},
        {"sizes whose product overflows 32 bits", overflowing},
        {"nothing at all", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new image for each case: the checks below are that it still has no platform image and
        // no size after the refusal.
        VObjectRef<VImage> image(VImage::New(), true);
        EXPECT_FALSE(VImageIOTarga().ConvertDataToImage(*DataOf(c.bytes), *image));
        EXPECT_EQ(nullptr, image->GetImageRef());
        EXPECT_EQ(0, image->Width());
    }
}

TEST_F(Targa, AOneByOneImageIsWrittenAsFortyEightExactBytes)
{
    // The colours are premultiplied by alpha 0x80, about a half. Dividing them back doubles each:
    // 0x40, 0x20, 0x10 become 0x80, 0x40, 0x20, which the file holds as blue 0x20, green 0x40, red
    // 0x80.
    VObjectRef<VImage> image(ImageWithPixels(1, 1, {Argb(0x80, 0x40, 0x20, 0x10)}), true);
    const std::string path = File("one.tga");
    // With transparency the colours are divided back by alpha; without it
    // the pixel is written opaque.
    const struct
    {
        bool transparency;
        std::vector<uint8_t> pixel;
    } cases[] = {{true, {0x20, 0x40, 0x80, 0x80}}, {false, {0x10, 0x20, 0x40, 0xff}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transparency);
        // The pixels stay the same in both passes; only this flag decides whether alpha is written
        // or replaced by 0xff.
        image->SetTransparency(c.transparency);
        ASSERT_TRUE(VImageIOTarga().SaveImageToFile(image, VString(path.c_str())));

        // The layout adds up to 18 header bytes, 4 for the pixel, 8 zeros and 18 for the
        // signature, 48 in all. In the header, 2 is uncompressed true colour, 12 and 14 are the
        // low bytes of width and height, 16 is the depth, and 17 gives 8 alpha bits with the rows
        // stored bottom first.
        std::vector<uint8_t> expected(18, 0);
        expected[2] = 2;
        expected[12] = 1;
        expected[14] = 1;
        expected[16] = 32;
        expected[17] = 8;
        expected.insert(expected.end(), c.pixel.begin(), c.pixel.end());
        // The footer opens with two 32-bit offsets to optional areas of the file; zero means there
        // are none.
        expected.insert(expected.end(), 8, 0);
        const char signature[] = "TRUEVISION-XFILE.";
        // sizeof counts the terminating zero, which is part of the signature in the file.
        expected.insert(expected.end(), signature, signature + sizeof(signature));
        EXPECT_EQ(expected, imagetest::ReadBytes(path));
    }

    // An empty image is a header and a footer, and reads back empty.
    VObjectRef<VImage> empty(ImageWithPixels(0, 0, {}), true);
    // A 0 x 0 image still has a platform image, and that is what lets it be saved; an image
    // without one is refused in the last test.
    ASSERT_NE(nullptr, empty->GetImageRef());
    ASSERT_TRUE(VImageIOTarga().SaveImageToFile(empty, VString(path.c_str())));
    const std::vector<uint8_t> bytes = imagetest::ReadBytes(path);
    // Header and footer alone, the shortest length the reader takes; the 43-byte case above is
    // refused.
    EXPECT_EQ(44u, bytes.size());
    const VObjectRef<VImage> readBack = Decode(bytes);
    ASSERT_NE(nullptr, readBack.Get());
    EXPECT_EQ(0, readBack->Width());
}

TEST_F(Targa, WrittenFilesReadBackInTheirOrientationOnlyWithFlip)
{
    // Top row red, bottom row green. The reader's premultiplication turns a
    // full 255 into 254, so the values come back a step lower.
    const std::vector<uint32_t> top_to_bottom = {Argb(255, 255, 0, 0), Argb(255, 255, 0, 0), Argb(255, 0, 255, 0),
                                                 Argb(255, 0, 255, 0)};
    const std::vector<uint32_t> read_back = {Argb(255, 254, 0, 0), Argb(255, 254, 0, 0), Argb(255, 0, 254, 0),
                                             Argb(255, 0, 254, 0)};
    VObjectRef<VImage> image(ImageWithPixels(2, 2, top_to_bottom), true);
    const std::string flipped = File("flipped.tga");
    const std::string straight = File("straight.tga");
    VImageIOTarga writer;
    EXPECT_TRUE(writer.GetFlip()) << "files are written the way the reader reads them";
    // With flip the bottom row is written first, which is the order the reader expects, so the
    // picture comes back upright.
    ASSERT_TRUE(writer.SaveImageFromPixelData(image, VString(flipped.c_str()), true));
    ASSERT_TRUE(writer.SaveImageFromPixelData(image, VString(straight.c_str()), false));

    const VObjectRef<VImage> roundTrip = Decode(imagetest::ReadBytes(flipped));
    ASSERT_NE(nullptr, roundTrip.Get());
    EXPECT_TRUE(roundTrip->HasTransparency());
    EXPECT_EQ(read_back, imagetest::PixelsOf(*roundTrip));

    const VObjectRef<VImage> upsideDown = Decode(imagetest::ReadBytes(straight));
    ASSERT_NE(nullptr, upsideDown.Get());
    const std::vector<uint32_t> pixels = imagetest::PixelsOf(*upsideDown);
    // Without flip the top row is stored first and read as the bottom one: green comes out on top
    // and red below.
    EXPECT_EQ(read_back.back(), pixels.front());
    EXPECT_EQ(read_back.front(), pixels.back());
}

TEST_F(Targa, AFailedSaveLeavesTheOldFile)
{
    const std::string path = File("kept.tga");
    imagetest::WriteBytes(path, {1, 2, 3});
    // A new image has no platform image yet, which makes the save fail before there is anything to
    // write. The old three bytes must survive, so the target can't be emptied ahead of that check.
    VObjectRef<VImage> empty(VImage::New(), true);
    EXPECT_FALSE(VImageIOTarga().SaveImageToFile(empty, VString(path.c_str()))) << "no pixels to write";
    EXPECT_FALSE(VImageIOTarga().SaveImageToFile(nullptr, VString(path.c_str())));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), imagetest::ReadBytes(path));

    VObjectRef<VImage> image(ImageWithPixels(1, 1, {Argb(255, 1, 2, 3)}), true);
    const std::string nowhere = File("missing-folder/x.tga");
    EXPECT_FALSE(VImageIOTarga().SaveImageToFile(image, VString(nowhere.c_str())));
    // The listing covers the whole sandbox, so it also shows that the failed save did not create
    // the missing folder.
    EXPECT_TRUE(sandbox::ListTree(m_sandbox.Root()) == std::vector<std::string>{"kept.tga"})
        << "no temporary file is left behind";
}

} // namespace

} // namespace ImageTargaTests_
