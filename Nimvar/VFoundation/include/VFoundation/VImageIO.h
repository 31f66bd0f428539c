#pragma once
// Image files: the Targa format, read and written here byte for byte, and PNG
// and JPEG, decoded by libpng and libjpeg (Linux) or GDI+ (Windows). Every
// reader gives a new image holding a premultiplied ARGB32 platform image, or
// null after logging "Failed to load image: <path>"; nothing throws.

#include "VFoundation/VData.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

#include <cstdint>

class VString;

#ifdef _WIN32
struct HDC__;
typedef HDC__* VBitmapContextRef;
#else
typedef struct _cairo cairo_t;
typedef cairo_t* VBitmapContextRef;
#endif

class IImageIO
{
public:
    virtual ~IImageIO() = default;
    // Both forms: null for a null path; a cached image of that name (a new
    // reference); else the file at the path when it is fully qualified and
    // exists, otherwise the name inside the default image-resource folder.
    virtual VImage* LoadImageFromFile(const VString& path);
    virtual VImage* LoadImageFromFile(const char* path);
    virtual bool SaveImageToFile(VImage* image, const VString& path) = 0;
    // Null in every implementation.
    virtual const char* const* SupportedFileExtensions() { return nullptr; }
    virtual bool ConvertDataToImage(const VData& data, VImage& image) = 0;

protected:
    // Decodes the file at the resolved path into a new image named for the
    // request; null on failure (the caller logs).
    virtual VImage* DecodeFile(const char* resolvedPath, const char* requestedPath, const char* name) = 0;
};

class VImageIOTarga : public IImageIO
{
public:
    // Files are written bottom row first, as the format and its reader expect.
    explicit VImageIOTarga(bool flip = true) : m_bFlip(flip) {}

    bool SaveImageToFile(VImage* image, const VString& path) override;
    // The reader: refuses data that is too short, lacks the footer signature,
    // has a colour map, compressed pixels, a depth other than 8, 24 or 32
    // bits, or too few bytes for its pixels. A refused image keeps no
    // platform image.
    bool ConvertDataToImage(const VData& data, VImage& image) override;
    // The writer: an 18-byte header, the pixels as bytes B, G, R, A (bottom
    // row first when flip is set), and the 26-byte footer; saved through a
    // temporary file, so a failed write leaves the old file as it was. An
    // image without transparency is written opaque; one with it with its
    // colours divided back by alpha, so that the reader, which multiplies
    // them again, gives the same pixels.
    bool SaveImageFromPixelData(VImage* image, const VString& path, bool flip);

    bool GetFlip() const { return m_bFlip; }
    void SetFlip(bool flip) { m_bFlip = flip; }

    // A drawing context on a new, cleared ARGB32 bitmap of the image's size;
    // null for a null image. On Linux a Cairo context (the caller destroys
    // it); on Windows a memory device context with a top-down 32-bit DIB
    // section selected (the caller deletes the context, then the bitmap).
    static VBitmapContextRef CreateARGBBitmapContext(VImageRef image);

    // Exposed for the tests of the format's limits.
    static constexpr size_t kHeaderBytes = 18;
    static constexpr size_t kFooterBytes = 26;

protected:
    VImage* DecodeFile(const char* resolvedPath, const char* requestedPath, const char* name) override;

private:
    bool m_bFlip;
};

class VImageIOJPEG : public IImageIO
{
public:
    bool SaveImageToFile(VImage*, const VString&) override { return false; }
    bool ConvertDataToImage(const VData&, VImage&) override { return false; }

protected:
    VImage* DecodeFile(const char* resolvedPath, const char* requestedPath, const char* name) override;
};

class VImageIOPNG : public IImageIO
{
public:
    bool SaveImageToFile(VImage*, const VString&) override { return false; }
    bool ConvertDataToImage(const VData&, VImage&) override { return false; }

protected:
    VImage* DecodeFile(const char* resolvedPath, const char* requestedPath, const char* name) override;
};

namespace VFoundation {

// Limits on what an image file may make us allocate: Cairo's largest side,
// and at most this many pixels (32 MiB of ARGB32, a 4K screen) in one image,
// so that a decoder's own buffers (a progressive JPEG's coefficients take
// more than the pixels) stay well within a quarter of a gigabyte.
constexpr int32_t kMaxImageSide = 32767;
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 23;
// Image files larger than this are refused unread.
constexpr int64_t kMaxImageFileBytes = int64_t(1) << 28;

// Whether an image of that size is within the limits above.
inline bool IsWithinImageLimits(uint64_t width, uint64_t height)
{
    return width <= static_cast<uint64_t>(kMaxImageSide) && height <= static_cast<uint64_t>(kMaxImageSide) &&
           width * height <= kMaxImagePixels;
}

// The whole of a regular file of at most kMaxImageFileBytes; empty otherwise.
VObjectRef<VData> ReadImageFileContents(const char* path);

// Premultiplies one 8-bit colour channel by an 8-bit alpha, rounded.
inline uint32_t PremultiplyChannel(uint32_t colour, uint32_t alpha)
{
    const uint32_t t = colour * alpha + 0x80;
    return (t + (t >> 8)) >> 8;
}

} // namespace VFoundation
