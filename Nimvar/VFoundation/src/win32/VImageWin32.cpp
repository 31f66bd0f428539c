// The Windows platform image: a GDI bitmap. The images made here are
// bottom-up 32-bit DIB sections of premultiplied B, G, R, A bytes; PNG and
// JPEG files are decoded by GDI+, started for each load.

#include "VFoundation/VImage.h"
#include "VFoundation/VImageIO.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VString.h"

#include <windows.h>
// After windows.h, which it needs.
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

BITMAPINFO ArgbBitmapInfo(int32_t width, int32_t height)
{
    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // Positive for a bottom-up bitmap, negative for a top-down one.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

bool DescribeBitmap(HBITMAP bitmap, BITMAP& description)
{
    return bitmap != nullptr && ::GetObjectW(bitmap, sizeof(description), &description) == sizeof(description);
}

// A decoded image as the JPEG and PNG readers hand it out: named as the
// caller asked.
VImage* NewDecodedImage(HBITMAP bitmap, const char* requestedPath, bool transparency)
{
    VImage* image = VImage::New();
    image->SetImageRef(bitmap);
    image->SetName(requestedPath);
    image->SetTransparency(transparency);
    return image;
}

// Whether each scan of a JPEG file has at least one bit of coded data for
// every block it must fill (one for the DC value of each block of a
// sequential scan or of a progressive DC scan; AC scans can skip blocks in
// runs). libjpeg on Linux refuses files whose data ends before the image
// does, where GDI+ would make up the missing rows: so a few bytes declaring
// millions of pixels are refused here too. Files this cannot follow (no
// start of image, arithmetic coding) are left to GDI+.
bool JpegScansCanHoldTheirBlocks(const uint8_t* bytes, size_t length)
{
    if (length < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return true;
    struct Component
    {
        uint8_t id, h, v;
    };
    Component components[4] = {};
    int componentCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hMax = 1;
    uint32_t vMax = 1;
    bool progressive = false;
    size_t at = 2;
    while (at < length) {
        // Like libjpeg, skip anything up to the next marker and its fill bytes.
        while (at < length && bytes[at] != 0xFF)
            ++at;
        while (at < length && bytes[at] == 0xFF)
            ++at;
        if (at >= length)
            break;
        const uint8_t marker = bytes[at++];
        if (marker == 0xD9)
            break;
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (at + 2 > length)
            break;
        const size_t segmentLength = (static_cast<size_t>(bytes[at]) << 8) | bytes[at + 1];
        if (segmentLength < 2 || at + segmentLength > length)
            break;
        const uint8_t* segment = bytes + at + 2;
        const size_t segmentBytes = segmentLength - 2;
        at += segmentLength;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (marker >= 0xC9)
                return true;
            if (segmentBytes < 6)
                return true;
            progressive = marker == 0xC2 || marker == 0xC6;
            height = (static_cast<uint32_t>(segment[1]) << 8) | segment[2];
            width = (static_cast<uint32_t>(segment[3]) << 8) | segment[4];
            componentCount = segment[5] <= 4 ? segment[5] : 0;
            if (segmentBytes < 6 + 3 * static_cast<size_t>(componentCount))
                return true;
            hMax = vMax = 1;
            for (int i = 0; i < componentCount; ++i) {
                const uint8_t* c = segment + 6 + 3 * i;
                components[i] = {c[0], static_cast<uint8_t>(c[1] >> 4), static_cast<uint8_t>(c[1] & 15)};
                if (components[i].h == 0 || components[i].v == 0)
                    return true;
                hMax = std::max<uint32_t>(hMax, components[i].h);
                vMax = std::max<uint32_t>(vMax, components[i].v);
            }
            continue;
        }
        if (marker != 0xDA || segmentBytes < 1)
            continue;
        const int scanCount = segment[0];
        if (scanCount < 1 || scanCount > 4 || segmentBytes < 1 + 2 * static_cast<size_t>(scanCount) + 3)
            return true;
        const uint8_t spectralStart = segment[1 + 2 * scanCount];
        // The blocks this scan codes: the component's own blocks when it is
        // alone, else whole MCUs of every component in it.
        uint64_t blocks = 0;
        const uint64_t mcuColumns = (width + 8 * hMax - 1) / (8 * hMax);
        const uint64_t mcuRows = (height + 8 * vMax - 1) / (8 * vMax);
        for (int i = 0; i < scanCount; ++i) {
            const Component* component = nullptr;
            for (int k = 0; k < componentCount; ++k)
                if (components[k].id == segment[1 + 2 * i])
                    component = &components[k];
            if (component == nullptr)
                return true;
            if (scanCount == 1) {
                const uint64_t columns = (static_cast<uint64_t>(width) * component->h + hMax - 1) / hMax;
                const uint64_t rows = (static_cast<uint64_t>(height) * component->v + vMax - 1) / vMax;
                blocks = ((columns + 7) / 8) * ((rows + 7) / 8);
            } else {
                blocks += mcuColumns * mcuRows * component->h * component->v;
            }
        }
        // The coded data runs to the next marker other than a restart.
        uint64_t coded = 0;
        while (at < length) {
            if (bytes[at] == 0xFF && at + 1 < length && bytes[at + 1] != 0x00 &&
                !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7))
                break;
            ++at;
            ++coded;
        }
        if ((!progressive || spectralStart == 0) && coded * 8 < blocks)
            return false;
    }
    return true;
}

// GDI+ for one load.
class GdiplusSession
{
public:
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        m_started = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession()
    {
        if (m_started)
            Gdiplus::GdiplusShutdown(m_token);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

    bool Started() const { return m_started; }

private:
    ULONG_PTR m_token = 0;
    bool m_started = false;
};

// The file decoded by GDI+ into a new bitmap, or null. The image's size is
// checked before GDI+ is asked for its pixels; *pixelFormat gets GDI+'s
// format of the file.
HBITMAP DecodeWithGdiplus(const char* path, const char* formatName, Gdiplus::PixelFormat* pixelFormat)
{
    using namespace Gdiplus::DllExports;
    const VString file(path);
    const int64_t length = VFileManager::LengthInBytesOfFileAtPath(file);
    if (length < 0 || length > VFoundation::kMaxImageFileBytes)
        return nullptr;
    GdiplusSession session;
    if (!session.Started()) {
        std::fprintf(stderr, "System doesnt support GDI+ which must be available to load %s images", formatName);
        return nullptr;
    }
    const wchar_t* widePath = file.GetUTF16String();
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (widePath == nullptr || widePath[0] == L'\0' || GdipCreateBitmapFromFile(widePath, &bitmap) != Gdiplus::Ok)
        bitmap = nullptr;
    UINT width = 0;
    UINT height = 0;
    if (bitmap != nullptr &&
        (GdipGetImageWidth(bitmap, &width) != Gdiplus::Ok || GdipGetImageHeight(bitmap, &height) != Gdiplus::Ok ||
         width == 0 || height == 0 || !VFoundation::IsWithinImageLimits(width, height))) {
        GdipDisposeImage(bitmap);
        return nullptr;
    }
    HBITMAP result = nullptr;
    if (bitmap != nullptr) {
        if (GdipGetImagePixelFormat(bitmap, pixelFormat) != Gdiplus::Ok)
            *pixelFormat = 0;
        if (GdipCreateHBITMAPFromBitmap(bitmap, &result, 0) != Gdiplus::Ok)
            result = nullptr;
        GdipDisposeImage(bitmap);
    }
    if (result == nullptr)
        std::fputs("Failed to aquire HBITMAP from Bitmap image", stderr);
    return result;
}

} // namespace

// ---- the platform image

VImageRef VImage::SurfaceFromPixelBuffer(uint32_t* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr)
        return nullptr;
    HBITMAP bitmap = nullptr;
    if (width > 0 && height > 0 &&
        VFoundation::IsWithinImageLimits(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
        const BITMAPINFO info = ArgbBitmapInfo(width, height);
        void* bits = nullptr;
        bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap != nullptr && bits != nullptr) {
            // The buffer's rows run top to bottom, the bitmap's bottom to top.
            const size_t rowBytes = static_cast<size_t>(width) * 4;
            for (int32_t row = 0; row < height; ++row)
                std::memcpy(static_cast<uint8_t*>(bits) + static_cast<size_t>(height - 1 - row) * rowBytes,
                            pixels + static_cast<size_t>(row) * width, rowBytes);
        }
    }
    ReleaseImageData(pixels);
    return bitmap;
}

void VImage::SetImageRef(VImageRef imageRef)
{
    if (imageRef == m_pImageRef)
        return;
    HBITMAP previous = m_pImageRef;
    m_pImageRef = imageRef;
    BITMAP description;
    if (DescribeBitmap(imageRef, description)) {
        m_liWidth = description.bmWidth;
        m_liHeight = std::abs(description.bmHeight);
    }
    m_opaquePixels.store(-1, std::memory_order_relaxed);
    if (previous != nullptr)
        ::DeleteObject(previous);
}

uint32_t VImage::GetPixelValue(int column, int row) const
{
    BITMAP description;
    if (!DescribeBitmap(m_pImageRef, description) || description.bmBits == nullptr || description.bmPlanes != 1)
        return 0;
    const int bytesPerPixel = description.bmBitsPixel / 8;
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || description.bmBitsPixel % 8 != 0)
        return 0;
    if (column < 0 || row < 0 || column >= description.bmWidth || row >= std::abs(description.bmHeight))
        return 0;
    ::GdiFlush();
    const uint8_t* pixel = static_cast<const uint8_t*>(description.bmBits) +
                           static_cast<size_t>(row) * static_cast<size_t>(description.bmWidthBytes) +
                           static_cast<size_t>(column) * bytesPerPixel;
    uint32_t value = 0;
    std::memcpy(&value, pixel, static_cast<size_t>(bytesPerPixel));
    return value;
}

VString VImage::ResourceFolder()
{
    return DefaultImageResourcePath();
}

// ---- drawing bitmaps

VBitmapContextRef VImageIOTarga::CreateARGBBitmapContext(VImageRef image)
{
    BITMAP description;
    if (!DescribeBitmap(image, description))
        return nullptr;
    HDC context = ::CreateCompatibleDC(nullptr);
    if (context == nullptr)
        return nullptr;
    const int32_t height = std::abs(description.bmHeight);
    const BITMAPINFO info = ArgbBitmapInfo(description.bmWidth, -height);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr || ::SelectObject(context, bitmap) == nullptr) {
        if (bitmap != nullptr)
            ::DeleteObject(bitmap);
        ::DeleteDC(context);
        return nullptr;
    }
    std::memset(bits, 0, static_cast<size_t>(description.bmWidth) * static_cast<size_t>(height) * 4);
    return context;
}

bool VImage::CopyARGBPixels(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height, bool bottomUp) const
{
    HDC target = VImageIOTarga::CreateARGBBitmapContext(m_pImageRef);
    if (target == nullptr)
        return false;
    HBITMAP copy = static_cast<HBITMAP>(::GetCurrentObject(target, OBJ_BITMAP));
    BITMAP copyDescription;
    BITMAP sourceDescription;
    bool copied = DescribeBitmap(copy, copyDescription) && DescribeBitmap(m_pImageRef, sourceDescription);
    HDC source = copied ? ::CreateCompatibleDC(nullptr) : nullptr;
    if (source != nullptr) {
        // Fails while the bitmap is selected into another context.
        HGDIOBJ previous = ::SelectObject(source, m_pImageRef);
        copied = previous != nullptr &&
                 ::BitBlt(target, 0, 0, copyDescription.bmWidth, copyDescription.bmHeight, source, 0, 0, SRCCOPY) != 0;
        if (previous != nullptr)
            ::SelectObject(source, previous);
        ::DeleteDC(source);
    } else {
        copied = false;
    }
    ::GdiFlush();
    if (copied) {
        width = copyDescription.bmWidth;
        height = copyDescription.bmHeight;
        try {
            pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        } catch (const std::bad_alloc&) {
            copied = false;
        }
    }
    if (copied) {
        // Bitmaps without an alpha channel are opaque.
        const uint32_t alpha = sourceDescription.bmBitsPixel == 32 ? 0 : 0xFF000000u;
        const uint8_t* bits = static_cast<const uint8_t*>(copyDescription.bmBits);
        for (int32_t y = 0; y < height; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(y) * width * 4);
            uint32_t* out = pixels.data() + static_cast<size_t>(bottomUp ? height - 1 - y : y) * width;
            for (int32_t x = 0; x < width; ++x)
                out[x] = row[x] | alpha;
        }
    }
    ::DeleteDC(target);
    ::DeleteObject(copy);
    return copied;
}

bool VImage::HasOnlyOpaquePixels() const
{
    int8_t known = m_opaquePixels.load(std::memory_order_relaxed);
    if (known >= 0)
        return known == 1;
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    bool opaque = CopyARGBPixels(pixels, width, height);
    for (size_t i = 0; opaque && i < pixels.size(); ++i)
        opaque = (pixels[i] >> 24) == 0xFFu;
    known = opaque ? 1 : 0;
    m_opaquePixels.store(known, std::memory_order_relaxed);
    return opaque;
}

// ---- PNG and JPEG

VImage* VImageIOPNG::DecodeFile(const char* resolvedPath, const char* requestedPath, const char*)
{
    Gdiplus::PixelFormat format = 0;
    HBITMAP bitmap = DecodeWithGdiplus(resolvedPath, "PNG", &format);
    if (bitmap == nullptr)
        return nullptr;
    return NewDecodedImage(bitmap, requestedPath, format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB);
}

VImage* VImageIOJPEG::DecodeFile(const char* resolvedPath, const char* requestedPath, const char*)
{
    const VObjectRef<VData> contents = VFoundation::ReadImageFileContents(resolvedPath);
    if (contents.Get() == nullptr || !JpegScansCanHoldTheirBlocks(contents->Bytes(), contents->Length()))
        return nullptr;
    Gdiplus::PixelFormat format = 0;
    HBITMAP bitmap = DecodeWithGdiplus(resolvedPath, "JPEG", &format);
    if (bitmap == nullptr)
        return nullptr;
    return NewDecodedImage(bitmap, requestedPath, true);
}
