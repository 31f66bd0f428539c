// Images on Windows: the named-image cache, the reader chosen by extension,
// pixel values of DIB sections, bitmaps owned by their image, paths joined
// with backslashes, Targa resources, and PNG and JPEG files decoded by GDI+
// from fixtures that GDI+'s own encoders write.

#include "FileSupportWin32.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VImageIO.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include "../ImageFileSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it needs.
#include <gdiplus.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ImageTests_ {

namespace {

using imagetest::Argb;
using imagetest::Channel;
using imagetest::DataOf;
using imagetest::MakeTarga;
using imagetest::PixelsOf;
using win32filetest::ReadWholeFile;
using win32filetest::TempFolder;
using win32filetest::Wide;
using win32filetest::WriteWholeFile;

// A fatal assertion needs a function that returns nothing, hence void. On failure it leaves only
// this helper: the test is marked as failed, but its caller goes on.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(WriteWholeFile(path, std::string(bytes.begin(), bytes.end())));
}

// The encoder GDI+ has for that MIME type.
bool EncoderFor(const wchar_t* mimeType, CLSID& encoder)
{
    using namespace Gdiplus::DllExports;
    UINT count = 0;
    UINT bytes = 0;
    // The first call only tells sizes. The byte size is asked for separately because the entries
    // point to strings, such as the MIME type, that lie behind them in the same buffer, so count
    // times the entry size would be too little.
    if (GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0)
        return false;
    std::vector<uint8_t> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (GdipGetImageEncoders(count, bytes, codecs) != Gdiplus::Ok)
        return false;
    // The class ID is copied out because the buffer and its entries go when this function returns.
    // The MIME type must match exactly, case included.
    for (UINT i = 0; i < count; ++i)
        if (std::wcscmp(codecs[i].MimeType, mimeType) == 0) {
            encoder = codecs[i].Clsid;
            return true;
        }
    return false;
}

// A file written by GDI+ from a bitmap of that pixel format whose pixels
// (straight ARGB) come from colour.
bool WriteWithGdiplus(const std::string& path, const wchar_t* mimeType, int width, int height,
                      Gdiplus::PixelFormat format, const std::function<Gdiplus::ARGB(int, int)>& colour)
{
    using namespace Gdiplus::DllExports;
    CLSID encoder;
    Gdiplus::GpBitmap* bitmap = nullptr;
    // The encoder is looked up first, so a failure there leaves no bitmap to dispose of. A stride
    // of 0 with no pixel memory lets GDI+ allocate the memory itself.
    if (!EncoderFor(mimeType, encoder) ||
        GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &bitmap) != Gdiplus::Ok)
        return false;
    // The first pixel that cannot be set ends both loops and skips the save, but the bitmap is
    // still disposed of below. In a format without alpha, the alpha that colour gives is dropped.
    bool ok = true;
    for (int y = 0; y < height && ok; ++y)
        for (int x = 0; x < width && ok; ++x)
            ok = GdipBitmapSetPixel(bitmap, x, y, colour(x, y)) == Gdiplus::Ok;
    ok = ok && GdipSaveImageToFile(bitmap, Wide(path).c_str(), &encoder, nullptr) == Gdiplus::Ok;
    GdipDisposeImage(bitmap);
    return ok;
}

// A 24-bit DIB section of the given bytes per row (padded to 4 bytes).
HBITMAP DibSection24(int width, int height, const std::vector<std::vector<uint8_t>>& rows)
{
    // The height is positive, so the section is bottom-up and rows[0] is the bottom row of the
    // picture. The caller owns the returned bitmap until it hands it to an image.
    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Rounds the row up to a multiple of 4: width 2 gives 6 + 3 = 9, cut down to 8, and width 5
    // gives 15 + 3 = 18, cut down to 16. A row passed in must not be longer than this, or it would
    // run into the next one.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    // Nothing is copied if the section could not be made. Fewer rows than the height are allowed,
    // and tests that only care about the size pass none.
    for (size_t r = 0; bits != nullptr && r < rows.size(); ++r)
        std::memcpy(static_cast<uint8_t*>(bits) + r * stride, rows[r].data(), rows[r].size());
    return bitmap;
}

// GetObjectW returns 0 for a handle that no longer names an object. Ask soon after the deletion,
// since Windows may give the same value to a later object.
bool IsLiveBitmap(HBITMAP bitmap)
{
    BITMAP description;
    return ::GetObjectW(bitmap, sizeof(description), &description) != 0;
}

// Gives each test a running GDI+, which the fixtures are written with. Images held in a test's
// local references are released when its body ends, so before TearDown.
class Win32Images : public win32filetest::TraceFixture
{
protected:
    void SetUp() override
    {
        win32filetest::TraceFixture::SetUp();
        Gdiplus::GdiplusStartupInput input;
        // A fatal failure here makes gtest skip the test's body, so no test runs without GDI+.
        ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&m_gdiplus, &input, nullptr));
    }
    void TearDown() override
    {
        // The reverse of SetUp's order: the image class cleans up while GDI+ is still running,
        // because no GDI+ call may follow the shutdown.
        VImage::UninitializeClass();
        Gdiplus::GdiplusShutdown(m_gdiplus);
        win32filetest::TraceFixture::TearDown();
    }

    // The smallest useful image, one 8-bit grey pixel. Returns the full path, which is what
    // ImageFromFile takes.
    std::string WriteTarga(const std::string& name, uint8_t grey)
    {
        const std::string path = m_folder.File(name);
        WriteBytes(path, MakeTarga(1, 1, 8, {grey}));
        return path;
    }

    TempFolder m_folder;
    ULONG_PTR m_gdiplus = 0;
};

TEST_F(Win32Images, TheCacheKeepsOneImagePerNameWhateverItsSeparators)
{
    EXPECT_FALSE(VImage::IsCacheEnabled()) << "off at start";
    const std::string path = WriteTarga("knob.tga", 7);
    // The same file, spelled with the other separator, to see that both spellings lead to one
    // cache entry.
    std::string forward = path;
    for (char& c : forward)
        if (c == '\\')
            c = '/';
    {
        VObjectRef<VImage> uncached(VImage::ImageFromFile(path.c_str()), true);
        VObjectRef<VImage> again(VImage::ImageFromFile(path.c_str()), true);
        ASSERT_NE(nullptr, uncached.Get());
        EXPECT_NE(uncached.Get(), again.Get()) << "without the cache every load is new";
    }

    VImage::SetCacheEnabled(true);
    VImage* first = VImage::ImageFromFile(path.c_str());
    ASSERT_NE(nullptr, first);
    // The later counts are compared with this one, so the test need not say here how many
    // references the cache holds. Each further load must add exactly one, for its caller.
    const uint32_t count = first->RetainCount();
    VImage* second = VImage::ImageFromFile(path.c_str());
    EXPECT_EQ(first, second);
    EXPECT_EQ(count + 1, first->RetainCount());
    VImage* slashed = VImage::ImageFromFile(forward.c_str());
    EXPECT_EQ(first, slashed) << "forward slashes name the same entry";
    EXPECT_EQ(count + 2, first->RetainCount());
    // Gives back the two extra references, so the count is again the one taken after the first
    // load.
    second->Release();
    slashed->Release();

    VObjectRef<VImage> other(VImage::New(), true);
    // The result is true although the name is already taken by another image. It tells that the
    // name is in the cache, not that this image was put there.
    EXPECT_TRUE(VImage::AddNamedImageToCache(path.c_str(), other));
    EXPECT_EQ(first, VImage::FindImageInCacheWithName(path.c_str())) << "the first image stays";

    // Disabling releases the cache's images; one still held lives on.
    VObjectRef<VImage> held(first, true);
    const std::string other_path = WriteTarga("other.tga", 9);
    VImage* dropped = VImage::ImageFromFile(other_path.c_str());
    ASSERT_NE(nullptr, dropped);
    // The handle is noted now because the image itself must not be touched once the cache lets it
    // go. Whether the image was destroyed is then read from its bitmap.
    const HBITMAP droppedBitmap = dropped->GetImageRef();
    dropped->Release();
    EXPECT_TRUE(IsLiveBitmap(droppedBitmap)) << "the cache still holds it";
    VImage::SetCacheEnabled(false);
    EXPECT_FALSE(IsLiveBitmap(droppedBitmap));
    // Before the cache was disabled, the image had the first load's reference and the cache's. The
    // held reference took over the former without adding one, and the latter is gone, so 1 is
    // left.
    EXPECT_EQ(1u, held->RetainCount());
    EXPECT_TRUE(IsLiveBitmap(held->GetImageRef()));
    // With the cache off, adding is refused and a lookup finds nothing, even for an image that was
    // cached a moment ago.
    EXPECT_FALSE(VImage::AddNamedImageToCache(path.c_str(), held));
    EXPECT_EQ(nullptr, VImage::FindImageInCacheWithName(path.c_str()));
}

TEST_F(Win32Images, TheReaderIsChosenByTheExtensionIgnoringCase)
{
    const auto red = [](int, int) { return Gdiplus::ARGB(0xFFFF0000); };
    const std::string png = m_folder.File("upper.PNG");
    ASSERT_TRUE(WriteWithGdiplus(png, L"image/png", 2, 2, PixelFormat24bppRGB, red));
    const std::string jpeg = m_folder.File("photo.JPG");
    ASSERT_TRUE(WriteWithGdiplus(jpeg, L"image/jpeg", 2, 2, PixelFormat24bppRGB, red));
    // A valid bitmap file, so it is the extension that gets it refused and not its contents.
    const std::string bmp = m_folder.File("picture.bmp");
    ASSERT_TRUE(WriteWithGdiplus(bmp, L"image/bmp", 2, 2, PixelFormat24bppRGB, red));
    WriteTarga("grey.Tga", 3);

    struct Case
    {
        std::string path;
        bool loaded;
    };
    const Case cases[] = {
        {png, true}, {jpeg, true}, {m_folder.File("grey.Tga"), true}, {bmp, false}, {m_folder.File("no-dot"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        VObjectRef<VImage> image(VImage::ImageFromFile(c.path.c_str()), true);
        EXPECT_EQ(c.loaded, image.Get() != nullptr);
    }
}

TEST_F(Win32Images, PixelValuesComeFromTheBitmapsMemory)
{
    // Stored bottom row first: 1, 2 then 3, 4 as grey levels.
    VObjectRef<VImage> image(VImage::New(), true);
    // Calls the Targa reader directly on bytes in memory, so neither a file nor the cache is
    // involved.
    ASSERT_TRUE(VImageIOTarga().ConvertDataToImage(*DataOf(MakeTarga(2, 2, 8, {1, 2, 3, 4})), *image));
    // The second coordinate counts rows as they lie in memory, so row 0 is the bottom of the
    // picture, while PixelsOf below starts at the top.
    EXPECT_EQ(Argb(255, 1, 1, 1), image->GetPixelValue(0, 0)) << "the bottom row comes first in memory";
    EXPECT_EQ(Argb(255, 2, 2, 2), image->GetPixelValue(1, 0));
    EXPECT_EQ(Argb(255, 3, 3, 3), image->GetPixelValue(0, 1));
    EXPECT_EQ((std::vector<uint32_t>{Argb(255, 3, 3, 3), Argb(255, 4, 4, 4), Argb(255, 1, 1, 1), Argb(255, 2, 2, 2)}),
              PixelsOf(*image))
        << "and the last in the pixels, which run top to bottom";
    // One step outside each of the four edges. The 0 cannot be mistaken for a pixel, as every
    // pixel here has alpha 255.
    for (const auto& at : {std::make_pair(2, 0), std::make_pair(0, 2), std::make_pair(-1, 0), std::make_pair(0, -1)})
        EXPECT_EQ(0u, image->GetPixelValue(at.first, at.second)) << at.first << "," << at.second;

    // A 24-bit section: three bytes a pixel, the value masked to them.
    VObjectRef<VImage> rgb(VImage::New(), true);
    // The image takes over the bitmap. Its row of 6 bytes is padded to 8.
    rgb->SetImageRef(DibSection24(2, 1, {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}}));
    EXPECT_EQ(2, rgb->Width());
    // The lowest byte comes first: 11 22 33 reads as 0x332211. Without the mask, the next pixel's
    // first byte, 0x44, would show up in the top byte.
    EXPECT_EQ(0x332211u, rgb->GetPixelValue(0, 0));
    EXPECT_EQ(0x665544u, rgb->GetPixelValue(1, 0));
    EXPECT_TRUE(rgb->HasOnlyOpaquePixels());

    // No memory to read: a device-dependent bitmap, or none at all.
    VObjectRef<VImage> device(VImage::New(), true);
    const uint32_t white = 0xFFFFFFFF;
    // The one pixel is white, so the 0 expected below shows that its value was not read.
    device->SetImageRef(::CreateBitmap(1, 1, 1, 32, &white));
    EXPECT_EQ(0u, device->GetPixelValue(0, 0));
    VObjectRef<VImage> empty(VImage::New(), true);
    EXPECT_EQ(0u, empty->GetPixelValue(0, 0));
}

TEST_F(Win32Images, TheImageOwnsItsBitmapAndKeepsItsSizeWithoutOne)
{
    VObjectRef<VImage> image(VImage::New(), true);
    // No rows are passed, because only the size and the lifetime of these bitmaps matter here.
    const HBITMAP first = DibSection24(3, 2, {});
    const HBITMAP second = DibSection24(5, 4, {});
    image->SetImageRef(first);
    EXPECT_EQ(3, image->Width());
    EXPECT_EQ(2, image->Height());
    image->SetImageRef(second);
    EXPECT_FALSE(IsLiveBitmap(first)) << "replaced, so deleted";
    EXPECT_EQ(5, image->Width());
    // Clearing the image deletes its bitmap too, but the size stays that of the last bitmap, 5 by
    // 4, rather than falling to 0.
    image->SetImageRef(nullptr);
    EXPECT_FALSE(IsLiveBitmap(second));
    EXPECT_EQ(nullptr, image->GetImageRef());
    EXPECT_EQ(5, image->Width());
    EXPECT_EQ(4, image->Height());
}

TEST_F(Win32Images, PathsAreJoinedWithOneBackslash)
{
    WriteTarga("joined.tga", 4);
    const std::string expected = m_folder.File("joined.tga");
    // The folder without and with a closing backslash. Both must give the same name, with the
    // separator neither left out nor doubled.
    for (const std::string& folder : {m_folder.Path(), m_folder.Path() + "\\"}) {
        SCOPED_TRACE(folder);
        VObjectRef<VImage> image(VImage::ImageFromPath(folder.c_str(), "joined.tga"), true);
        ASSERT_NE(nullptr, image.Get());
        EXPECT_EQ(expected, image->GetName().Buffer());
    }
    // A null folder or a null name gives no image.
    EXPECT_EQ(nullptr, VImage::ImageFromPath(nullptr, "joined.tga"));
    EXPECT_EQ(nullptr, VImage::ImageFromPath(m_folder.Path().c_str(), nullptr));
}

TEST_F(Win32Images, TargaResourcesComeFromTheImageFolderAndMissingOnesAreReported)
{
    // Must be set before the loads below, which pass bare file names and find them in this folder.
    VImage::SetDefaultImageResourcePath(m_folder.Path().c_str());
    WriteBytes(m_folder.File("logo.tga"), MakeTarga(1, 1, 32, {1, 2, 3, 255}));
    VObjectRef<VImage> logo(VImage::ImageFromTargaResource("logo.tga"), true);
    ASSERT_NE(nullptr, logo.Get());
    // True although the only pixel has alpha 255, so the answer does not depend on a pixel that
    // can be seen through.
    EXPECT_TRUE(logo->HasTransparency());
    EXPECT_EQ(1, logo->Width());

    // The capture starts only now, so the text compared below is that of the failed load alone.
    StartCapture();
    VObjectRef<VImage> missing(VImage::New(), true);
    EXPECT_FALSE(missing->LoadTargaResource("missing.tga"));
    const std::string traced = StopCapture();
    EXPECT_EQ("Can't find image resource: " + m_folder.File("missing.tga") + "\n", traced);

    StartCapture();
    // The static call adds a second line to the one LoadTargaResource writes. The first line gives
    // the full path, the second the bare name as it was asked for.
    EXPECT_EQ(nullptr, VImage::ImageFromTargaResource(VString("missing.tga")));
    EXPECT_EQ("Can't find image resource: " + m_folder.File("missing.tga") +
                  "\nError loading targa resource: missing.tga\n",
              StopCapture());
}

TEST_F(Win32Images, PngAndJpegFilesAreDecodedByGdiplus)
{
    // The left half opaque orange, the right half blue at a quarter alpha
    // (whole blocks of 16 pixels each, which JPEG's subsampling keeps apart).
    const auto twoColours = [](int x, int) { return Gdiplus::ARGB(x < 16 ? 0xFFFF8000 : 0x400000FF); };
    struct Case
    {
        const char* name;
        const wchar_t* mimeType;
        Gdiplus::PixelFormat format;
        // Taken from the reader and not from the file's pixels: the JPEG case expects true
        // although its colours are all opaque.
        bool transparency;
        // The decoded left and right colours, within tolerance of each channel.
        uint32_t left, right;
        // PNG keeps colours exactly, so it is allowed no difference. JPEG is lossy and may be off
        // by 8 in each channel.
        int tolerance;
    };
    // The expected pixels have their colours multiplied by alpha: blue 255 at alpha 64 becomes 255
    // * 64 / 255 = 64. The 24-bit files store no alpha, so there the same blue comes back as 255
    // and opaque.
    const Case cases[] = {
        {"argb.png", L"image/png", PixelFormat32bppARGB, true, Argb(255, 255, 128, 0), Argb(64, 0, 0, 64), 0},
        {"rgb.png", L"image/png", PixelFormat24bppRGB, false, Argb(255, 255, 128, 0), Argb(255, 0, 0, 255), 0},
        {"rgb.jpg", L"image/jpeg", PixelFormat24bppRGB, true, Argb(255, 255, 128, 0), Argb(255, 0, 0, 255), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder.File(c.name);
        ASSERT_TRUE(WriteWithGdiplus(path, c.mimeType, 32, 16, c.format, twoColours));
        VObjectRef<VImage> image(VImage::ImageFromFile(path.c_str()), true);
        ASSERT_NE(nullptr, image.Get());
        EXPECT_EQ(32, image->Width());
        EXPECT_EQ(16, image->Height());
        EXPECT_EQ(c.transparency, image->HasTransparency());
        const std::vector<uint32_t> pixels = PixelsOf(*image);
        // Fatal, because the indexes below rely on all 512 pixels being there.
        ASSERT_EQ(32u * 16u, pixels.size());
        for (int shift : {0, 8, 16, 24}) {
            // Row 8 of 16, at columns 4 and 27. Both are well inside their half, away from the
            // border at column 16, where JPEG may mix the colours.
            EXPECT_NEAR(Channel(c.left, shift), Channel(pixels[8 * 32 + 4], shift), c.tolerance) << shift;
            EXPECT_NEAR(Channel(c.right, shift), Channel(pixels[8 * 32 + 27], shift), c.tolerance) << shift;
        }

        // The reader names the image with the caller's text, separators and all.
        std::string asked = path;
        for (char& ch : asked)
            if (ch == '\\')
                ch = '/';
        // The wstring makes this a comparison of text, where two bare pointers would compare
        // addresses.
        const bool jpeg = c.mimeType == std::wstring(L"image/jpeg");
        // Calls the reader itself, so no choice by extension comes between the given path and the
        // name checked below.
        VObjectRef<VImage> named(jpeg ? VImageIOJPEG().LoadImageFromFile(asked.c_str())
                                      : VImageIOPNG().LoadImageFromFile(asked.c_str()),
                                 true);
        ASSERT_NE(nullptr, named.Get());
        EXPECT_EQ(asked, named->GetName().Buffer());
    }
}

TEST_F(Win32Images, AnUnreadableFileIsReportedAndRefused)
{
    const std::string path = m_folder.File("broken.png");
    // The extension leads to the PNG reader, but 200 letters x are no PNG, so the failure comes
    // from decoding.
    ASSERT_TRUE(WriteWholeFile(path, std::string(200, 'x')));
    StartCapture();
    EXPECT_EQ(nullptr, VImage::ImageFromFile(path.c_str()));
    // The first message ends without a line break, so the second follows on the same line. The
    // text is compared character by character, spelling included.
    EXPECT_EQ("Failed to aquire HBITMAP from Bitmap image" + std::string("Failed to load image: ") + path + "\n",
              StopCapture());
}

TEST_F(Win32Images, ImagesBeyondTheLimitsOrWithoutTheirDataAreRefused)
{
    const auto black = [](int, int) { return Gdiplus::ARGB(0xFF000000); };
    struct Case
    {
        const char* name;
        const wchar_t* mimeType;
        int width, height;
        bool accepted;
    };
    // Each pair stands on both sides of a limit. A side may be 32767 long but not 32768. An image
    // may have 4096 * 2048 = 8388608 pixels, but 4097 * 2048 = 8390656 is refused, though both
    // sides are short. The tall JPEG has only 262144 pixels, so its height alone refuses it.
    const Case cases[] = {
        {"longest.png", L"image/png", 32767, 1, true},
        {"too-wide.png", L"image/png", 32768, 1, false},
        {"too-tall.jpg", L"image/jpeg", 8, 32768, false},
        {"most-pixels.png", L"image/png", 4096, 2048, true},
        {"too-many-pixels.png", L"image/png", 4097, 2048, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder.File(c.name);
        ASSERT_TRUE(WriteWithGdiplus(path, c.mimeType, c.width, c.height, PixelFormat24bppRGB, black));
        VObjectRef<VImage> image(VImage::ImageFromFile(path.c_str()), true);
        EXPECT_EQ(c.accepted, image.Get() != nullptr);
    }

    // A JPEG whose coded data ends early: refused, as libjpeg's reader does.
    const std::string whole = m_folder.File("whole.jpg");
    // Colours that change from pixel to pixel make the coded data long, so the cut below loses
    // nearly all of it. The sum reaches 28725240 at the far corner, which spills into the alpha
    // byte, but its bits are already set there.
    ASSERT_TRUE(WriteWithGdiplus(whole, L"image/jpeg", 256, 256, PixelFormat24bppRGB,
                                 [](int x, int y) { return Gdiplus::ARGB(0xFF000000 | (x * 7919 + y * 104729)); }));
    std::string bytes = ReadWholeFile(whole);
    // FF DA is the JPEG marker that starts a scan. The tables and the image size stand before it.
    const size_t scan = bytes.find("\xFF\xDA");
    ASSERT_NE(std::string::npos, scan);
    // The whole file must load, so that the refusal below can only come from the cut.
    VObjectRef<VImage> complete(VImage::ImageFromFile(whole.c_str()), true);
    EXPECT_NE(nullptr, complete.Get());
    const std::string cut = m_folder.File("cut.jpg");
    // Keeps everything before the scan, its marker and the 38 bytes after it, then closes with the
    // end marker FF D9. The headers still promise 256 by 256 pixels, but the data for most of them
    // is gone.
    ASSERT_TRUE(WriteWholeFile(cut, bytes.substr(0, scan + 40) + "\xFF\xD9"));
    VObjectRef<VImage> refused(VImage::ImageFromFile(cut.c_str()), true);
    EXPECT_EQ(nullptr, refused.Get());
}

} // namespace

} // namespace ImageTests_
