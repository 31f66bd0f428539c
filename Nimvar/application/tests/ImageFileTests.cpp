// Image files by name: the reader chosen by extension, PNG and JPEG decoded
// into premultiplied pixels, names resolved in the default image folder, the
// named-image cache, the module's Targa resources and the failure messages.

#include "HomeSandbox.h"
#include "ImageTestSupport.h"
#include "LogTestSupport.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VImageIO.h"
#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ImageFileTests_ {

using imagetest::Argb;
using imagetest::Channel;

namespace {

// Fixture for image files: every test gets its own sandbox and an images folder in it. Several
// tests change settings that belong to the VImage class and not to one image, namely the default
// folder, the bundle identifier and the cache, so each test must end with the class being
// uninitialized or the next one would start from what it left.
class ImageFiles : public logtest::LogFixture
{
protected:
    void SetUp() override
    {
        logtest::LogFixture::SetUp();
        // The sandbox is a member, so it is already built when SetUp runs and its root can be used
        // here.
        m_folder = m_sandbox.Root() + "/images";
        VFileManager::CreateFullDirectoryAtPathWithAttributes(VString(m_folder.c_str()), 0700);
    }
    void TearDown() override
    {
        // This runs while the sandbox still exists, since gtest destroys the fixture's members
        // only after TearDown has returned.
        VImage::UninitializeClass();
        logtest::LogFixture::TearDown();
    }

    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    // A 2 x 1 PNG: opaque orange, then blue at a quarter alpha.
    std::string WriteTwoPixelPng(const std::string& name)
    {
        const std::string path = Path(name);
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function
        // returning a string can't do.
        EXPECT_TRUE(imagetest::WritePng(path, 2, 1, {255, 128, 0, 255, 0, 0, 255, 64}));
        return path;
    }

    std::string WriteTarga(const std::string& name, uint8_t grey)
    {
        const std::string path = Path(name);
        // At 8 bits a pixel is one grey byte, so the whole picture is a single sample.
        imagetest::WriteBytes(path, imagetest::MakeTarga(1, 1, 8, {grey}));
        return path;
    }

    sandbox::HomeSandbox m_sandbox;
    std::string m_folder;
};

TEST_F(ImageFiles, PngIsDecodedToPremultipliedPixelsAndNamedAsAsked)
{
    const std::string path = WriteTwoPixelPng("two.png");
    // ImageFromFile gives its caller a reference to release. Passing true lets the VObjectRef take
    // over that reference, so the image goes away with the variable; the cache test below keeps
    // raw pointers and releases them by hand.
    VObjectRef<VImage> image(VImage::ImageFromFile(path.c_str()), true);
    ASSERT_NE(nullptr, image.Get());
    EXPECT_EQ(2, image->Width());
    EXPECT_EQ(1, image->Height());
    EXPECT_TRUE(image->HasTransparency());
    EXPECT_STREQ(path.c_str(), image->GetName().Buffer());
    // Words run alpha, red, green, blue from the top byte down. Orange has full alpha and stays as
    // written; blue is scaled by its alpha, 255 * 64 / 255 = 64, which gives Argb(64, 0, 0, 64).
    EXPECT_EQ((std::vector<uint32_t>{Argb(255, 255, 128, 0), Argb(64, 0, 0, 64)}), imagetest::PixelsOf(*image));
}

TEST_F(ImageFiles, JpegIsDecodedOpaqueAndCloseToItsColours)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> sample;
        int red, green, blue;
    };
    // The length of the sample picks the colour space WriteJpeg uses: one value is grey, three are
    // RGB, four are CMYK. In the last case the black plate scales the others: 200 * 128 / 255 is
    // about 100, 40 becomes 20 and 90 becomes 45.
    const Case cases[] = {
        {"grey", {120}, 120, 120, 120},
        {"rgb", {200, 40, 90}, 200, 40, 90},
        // Full black plate (255: no ink) leaves the other three as they are.
        {"cmyk", {200, 40, 90, 255}, 200, 40, 90},
        {"cmyk-half-black", {200, 40, 90, 128}, 100, 20, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(std::string(c.name) + ".jpg");
        std::vector<uint8_t> samples;
        // The same sample is repeated for all 192 pixels. A flat picture keeps the compression
        // error small enough for the narrow tolerance below.
        for (int i = 0; i < 16 * 12; ++i)
            samples.insert(samples.end(), c.sample.begin(), c.sample.end());
        ASSERT_TRUE(imagetest::WriteJpeg(path, 16, 12, samples, static_cast<int>(c.sample.size())));

        VObjectRef<VImage> image(VImage::ImageFromFile(path.c_str()), true);
        ASSERT_NE(nullptr, image.Get());
        EXPECT_EQ(16, image->Width());
        EXPECT_EQ(12, image->Height());
        EXPECT_TRUE(image->HasTransparency()) << "JPEG images are said to have transparency too";
        for (const uint32_t pixel : imagetest::PixelsOf(*image)) {
            // Alpha is made by the reader and must be exact, while the colours went through lossy
            // compression and may be off by up to 3. ASSERT stops at the first wrong pixel instead
            // of reporting up to 192 of them.
            ASSERT_EQ(255, Channel(pixel, 24));
            ASSERT_NEAR(c.red, Channel(pixel, 16), 3);
            ASSERT_NEAR(c.green, Channel(pixel, 8), 3);
            ASSERT_NEAR(c.blue, Channel(pixel, 0), 3);
        }
    }
}

// Whether anything shows through an image goes by its pixels, not by the
// transparency a file format reports: what a key colour draws on depends on it.
TEST_F(ImageFiles, AnImageIsOpaqueOnlyWhenEveryPixelHasFullAlpha)
{
    // One pixel decides: an alpha of 254 in the second pixel, or 0 in the first, is enough to make
    // the answer false although the other pixel is opaque.
    const struct
    {
        const char* name;
        std::vector<uint8_t> rgba;
        bool opaque;
    } cases[] = {
        {"opaque.png", {0, 128, 0, 255, 80, 88, 96, 255}, true},
        {"partial.png", {0, 128, 0, 255, 80, 88, 96, 254}, false},
        {"clear.png", {0, 0, 0, 0, 80, 88, 96, 255}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(imagetest::WritePng(Path(c.name), 2, 1, c.rgba));
        VObjectRef<VImage> image(VImage::ImageFromFile(Path(c.name).c_str()), true);
        ASSERT_NE(nullptr, image.Get());
        // True for all three files, even the fully opaque one, so this answer can't stand in for
        // HasOnlyOpaquePixels.
        EXPECT_TRUE(image->HasTransparency());
        EXPECT_EQ(c.opaque, image->HasOnlyOpaquePixels());
    }

    // A JPEG and a grey Targa have full alpha everywhere.
    ASSERT_TRUE(imagetest::WriteJpeg(Path("grey.jpg"), 2, 2, {9, 9, 9, 9}, 1));
    VObjectRef<VImage> jpeg(VImage::ImageFromFile(Path("grey.jpg").c_str()), true);
    ASSERT_NE(nullptr, jpeg.Get());
    EXPECT_TRUE(jpeg->HasOnlyOpaquePixels());
    VObjectRef<VImage> targa(VImage::ImageFromFile(WriteTarga("grey.tga", 9).c_str()), true);
    ASSERT_NE(nullptr, targa.Get());
    EXPECT_TRUE(targa->HasOnlyOpaquePixels());

    // A new platform image is looked at afresh; no platform image shows nothing.
    VObjectRef<VImage> clear(VImage::ImageFromFile(Path("clear.png").c_str()), true);
    ASSERT_FALSE(clear->HasOnlyOpaquePixels());
    // The pixel buffer is handed to the surface and the surface to the image; the test keeps no
    // pointer to either. The answer must change from false to true here, so a result remembered
    // from the old pixels would show up as a failure.
    clear->SetImageRef(VImage::SurfaceFromPixelBuffer(new uint32_t[2]{Argb(255, 1, 2, 3), Argb(255, 0, 0, 0)}, 2, 1));
    EXPECT_TRUE(clear->HasOnlyOpaquePixels());
    clear->SetImageRef(nullptr);
    EXPECT_FALSE(clear->HasOnlyOpaquePixels());
}

// A JPEG whose data ends before its last row is refused, as any incomplete
// image is, instead of being filled with made-up rows: a few bytes could
// otherwise declare millions of pixels and have them all made. The data may
// end with the file, or with a marker (the end-of-image one here).
TEST_F(ImageFiles, AJpegCutShortIsRefused)
{
    const std::string whole = Path("noise.jpg");
    std::vector<uint8_t> rgb;
    // A fixed seed gives the same noise in every run. Noise hardly compresses, which keeps the
    // file long. The unsigned arithmetic wraps by definition, and the top byte is taken because
    // the low bits of such a generator repeat after short periods.
    uint32_t state = 12345;
    for (int i = 0; i < 64 * 64 * 3; ++i) {
        state = state * 1664525u + 1013904223u;
        rgb.push_back(static_cast<uint8_t>(state >> 24));
    }
    ASSERT_TRUE(imagetest::WriteJpeg(whole, 64, 64, rgb));
    // The control case: the refusals below mean something only if the uncut file is readable.
    VObjectRef<VImage> image(VImage::ImageFromFile(whole.c_str()), true);
    ASSERT_NE(nullptr, image.Get()) << "the whole file reads";

    std::ifstream in(whole, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Above this size, half of the file reaches well beyond the headers and tables, so the cut
    // falls in the pixel data and not in a header that would be refused for another reason.
    ASSERT_GT(bytes.size(), 2000u);
    bytes.resize(bytes.size() / 2);
    imagetest::WriteBytes(Path("cut.jpg"), bytes);
    // With the marker added the data has a formal end, so the decoder meets a finished file with
    // rows missing instead of running out of bytes.
    bytes.insert(bytes.end(), {0xff, 0xd9});
    imagetest::WriteBytes(Path("cut-then-ended.jpg"), bytes);
    // Captured only to keep the expected failure messages out of the test output; the text itself
    // is not checked here.
    StartCapture();
    EXPECT_EQ(nullptr, VImage::ImageFromFile(Path("cut.jpg").c_str()));
    EXPECT_EQ(nullptr, VImage::ImageFromFile(Path("cut-then-ended.jpg").c_str()));
    StopCapture();
}

TEST_F(ImageFiles, TheReaderFollowsTheExtensionIgnoringCase)
{
    // The upper-case extension is the point: the file must still reach the Targa reader.
    const std::string targa = WriteTarga("grey.TGA", 9);
    VObjectRef<VImage> image(VImage::ImageFromFile(targa.c_str()), true);
    ASSERT_NE(nullptr, image.Get());
    EXPECT_EQ(std::vector<uint32_t>{Argb(255, 9, 9, 9)}, imagetest::PixelsOf(*image));

    // The same bytes under other names: read by what the name says, or not at all.
    for (const char* name : {"grey.bmp", "grey", "grey.png", "dir.tga/grey"}) {
        SCOPED_TRACE(name);
        // The last name has its dot in the folder and none in the file name, so an extension
        // searched for in the whole path would wrongly find one.
        const std::string other = Path(name);
        if (std::string(name).find('/') != std::string::npos)
            VFileManager::CreateFullDirectoryAtPathWithAttributes(VString(Path("dir.tga").c_str()), 0700);
        imagetest::WriteBytes(other, imagetest::ReadBytes(targa));
        StartCapture();
        EXPECT_EQ(nullptr, VImage::ImageFromFile(other.c_str()));
        StopCapture();
    }
}

TEST_F(ImageFiles, NamesThatAreNotFullPathsComeFromTheDefaultFolder)
{
    WriteTarga("knob.tga", 1);
    VImage::SetDefaultImageResourcePath(m_folder.c_str());
    VObjectRef<VImage> image(VImage::ImageFromFile("knob.tga"), true);
    ASSERT_NE(nullptr, image.Get());
    // The image is named by what was asked for, not by the full path it was found under.
    EXPECT_STREQ("knob.tga", image->GetName().Buffer());

    // ImageFromPath takes the folder explicitly. A null folder is refused even though a default
    // folder is set at this point, so it does not fall back to it.
    VObjectRef<VImage> byPath(VImage::ImageFromPath(m_folder.c_str(), "knob.tga"), true);
    ASSERT_NE(nullptr, byPath.Get());
    EXPECT_EQ(nullptr, VImage::ImageFromPath(nullptr, "knob.tga"));
    EXPECT_EQ(nullptr, VImage::ImageFromPath(m_folder.c_str(), nullptr));
}

TEST_F(ImageFiles, FailuresAnswerNullAndSayWhy)
{
    VImage::SetDefaultImageResourcePath(m_folder.c_str());
    // The PNG and JPEG files begin like their formats and then go wrong, and the Targa is three
    // bytes long, shorter than the 18-byte header.
    imagetest::WriteBytes(Path("broken.png"), {0x89, 'P', 'N', 'G', 1, 2, 3});
    imagetest::WriteBytes(Path("broken.jpg"), {0xff, 0xd8, 0xff, 0, 1});
    imagetest::WriteBytes(Path("broken.tga"), {1, 2, 3});

    struct Case
    {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"missing.png", ""},
        {"broken.png", "Failed to load image with PNG Data provider"},
        {"broken.jpg", "Failed to load image with JPG Data provider"},
        {"broken.tga", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCapture();
        EXPECT_EQ(nullptr, VImage::ImageFromFile(c.name));
        const std::string output = StopCapture();
        EXPECT_NE(std::string::npos, output.find(c.message));
        // This closing line is expected in all four cases, after any message of the reader. It
        // holds the full path although only the bare name was asked for, so it also shows where
        // the name was resolved.
        EXPECT_NE(std::string::npos, output.find("Failed to load image: " + Path(c.name) + "\n")) << output;
    }
}

TEST_F(ImageFiles, TheCacheSharesOneImagePerPath)
{
    const std::string path = WriteTwoPixelPng("shared.png");
    VImage::SetCacheEnabled(true);
    // Raw pointers, so that no wrapper adds to or takes from the count checked below.
    VImage* first = VImage::ImageFromFile(path.c_str());
    VImage* second = VImage::ImageFromFile(path.c_str());
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(3u, first->RetainCount()) << "the cache's and one per call";
    EXPECT_EQ(first, VImage::FindImageInCacheWithName(path.c_str()));

    VObjectRef<VImage> other(VImage::New(), true);
    // Adding under a name already taken still answers true, so the result doesn't tell whether the
    // new image went in; the look-up that follows does.
    EXPECT_TRUE(VImage::AddNamedImageToCache(path.c_str(), other));
    EXPECT_EQ(first, VImage::FindImageInCacheWithName(path.c_str())) << "the first image stays";
    // Gives back the two references from the calls above and leaves the cache its own.
    first->Release();
    second->Release();
}

TEST_F(ImageFiles, TargaResourcesComeFromTheModulesResourceFolder)
{
    // The factory folder of com.Orvandel.Brontel beside the library (here the sandbox's).
    const std::string resources = m_sandbox.System() + "/Orvandel/Brontel/Resources";
    VFileManager::CreateFullDirectoryAtPathWithAttributes(VString(resources.c_str()), 0700);
    // The stored order is blue, green, red, alpha. Multiplying by alpha rounds down even at 255,
    // so red 3, green 2 and blue 1 come out one lower, as Argb(255, 2, 1, 0).
    imagetest::WriteBytes(resources + "/logo.tga", imagetest::MakeTarga(1, 1, 32, {1, 2, 3, 255}));
    WriteTarga("fallback.tga", 5);
    VImage::SetDefaultImageResourcePath(m_folder.c_str());

    VImage::SetBundleIdentifier("com.Orvandel.Brontel");
    EXPECT_STREQ(resources.c_str(), VImage::ResourceFolder().Buffer());
    VObjectRef<VImage> logo(VImage::ImageFromTargaResource("logo.tga"), true);
    ASSERT_NE(nullptr, logo.Get());
    EXPECT_TRUE(logo->HasTransparency());
    EXPECT_EQ(std::vector<uint32_t>{Argb(255, 2, 1, 0)}, imagetest::PixelsOf(*logo));

    StartCapture();
    // The file exists in the default folder, yet it is not found: once the module's folder is in
    // use, a single missing file does not send the search elsewhere. Two messages follow, one from
    // the look-up with the full path and one from the loader with the bare name.
    EXPECT_EQ(nullptr, VImage::ImageFromTargaResource("fallback.tga"));
    const std::string output = StopCapture();
    EXPECT_NE(std::string::npos, output.find("Can't find image resource: " + resources + "/fallback.tga\n"));
    EXPECT_NE(std::string::npos, output.find("Error loading targa resource: fallback.tga\n"));

    // Without a module folder the default image folder serves.
    for (const char* identifier : {"com.Orvandel", "com.Other.Brontel", ""}) {
        SCOPED_TRACE(identifier);
        // The folder is chosen as a whole by the identifier, so the file refused above now loads.
        // No resource folder was made for com.Other.Brontel in the sandbox.
        VImage::SetBundleIdentifier(identifier);
        EXPECT_STREQ(m_folder.c_str(), VImage::ResourceFolder().Buffer());
        VObjectRef<VImage> fallback(VImage::ImageFromTargaResource("fallback.tga"), true);
        EXPECT_NE(nullptr, fallback.Get());
    }
}

} // namespace

} // namespace ImageFileTests_
