/*
 * Turns image files into VImage objects and writes images back as 32-bit Targa.
 * IImageIO::LoadImageFromFile holds the steps shared by the formats: cache lookup, path
 * resolution, decoding through DecodeFile, and adding to the cache when it is enabled. For Targa,
 * DecodeFile reads the file, and ConvertDataToImage checks it and builds premultiplied ARGB
 * pixels. Saving copies the pixels out, undoes the premultiplying where the image has
 * transparency, and writes header, pixels and footer from one buffer.
 */
#include "VFoundation/VImageIO.h"

#include "VFoundation/VException.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VReplacingFile.h"
#include "VFoundation/VString.h"

#include <cstring>
#include <vector>

namespace {

constexpr char kTargaSignature[] = "TRUEVISION-XFILE.";
// Leaves out the full stop and the terminator, so a footer differing only in these two bytes is
// still accepted.
constexpr size_t kSignatureCompared = 16;
// Shorter data cannot hold a header, a footer and anything between.
constexpr uint64_t kMinimumTargaBytes = 44;
// Image types 9 and above carry run-length or other compressed pixels.
constexpr uint8_t kFirstCompressedImageType = 8;

uint32_t ReadLE16(const uint8_t* bytes)
{
    // Built byte by byte, so the result does not depend on the host's byte order: 0x34, 0x12 gives
    // 0x1234.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8);
}

void PutLE16(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

void PutLE32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The stored colour that the reader's (colour x alpha) >> 8 turns back into
// this premultiplied one: colour x 256 / alpha, rounded up.
uint32_t StoredChannel(uint32_t premultiplied, uint32_t alpha)
{
    if (alpha == 0)
        return 0;
    // Rounding up lets the reader recover the value: 99 at alpha 255 is stored as 100, and (100 x
    // 255) >> 8 is 99 again. Rounding down would store 99 and read back 98.
    const uint32_t stored = (premultiplied * 256 + alpha - 1) / alpha;
    // A premultiplied 255 at alpha 255 would give 256, which does not fit in a byte.
    return stored < 255 ? stored : 255;
}

// A pixel as the file stores it: opaque for an image without transparency,
// else with its colours divided back by its alpha.
uint32_t StoredPixel(uint32_t word, bool transparency)
{
    if (!transparency)
        return word | 0xFF000000u;
    const uint32_t alpha = word >> 24;
    return (alpha << 24) | (StoredChannel((word >> 16) & 0xff, alpha) << 16) |
           (StoredChannel((word >> 8) & 0xff, alpha) << 8) | StoredChannel(word & 0xff, alpha);
}

} // namespace

namespace VFoundation {

VObjectRef<VData> ReadImageFileContents(const char* path)
{
    // The length is tested before the read, so an oversized file is not loaded into memory. Too
    // long, null and a thrown VException all give an empty reference, which callers test with
    // Get().
    if (path == nullptr || VFileManager::LengthInBytesOfFileAtPath(VString(path)) > kMaxImageFileBytes)
        return VObjectRef<VData>();
    try {
        return VFileManager::ContentsAtPath(path);
    } catch (const VException&) {
        return VObjectRef<VData>();
    }
}

} // namespace VFoundation

// ---- the common reading road

VImage* IImageIO::LoadImageFromFile(const VString& path)
{
    return LoadImageFromFile(path.Buffer());
}

VImage* IImageIO::LoadImageFromFile(const char* path)
{
    if (path == nullptr)
        return nullptr;
    VString name(path);
    VFileManager::MakePathUseHostSeparator(name);

    if (VImage::IsCacheEnabled()) {
        VImage* cached = VImage::FindImageInCacheWithName(name.Buffer());
        if (cached != nullptr) {
            cached->Retain();
            cached->SetName(name.Buffer());
            return cached;
        }
    }

    VFileManager::DefaultManager();
    VString resolved(name.Buffer());
    // Only a full path that exists is taken as it stands. A relative name is looked up in the
    // default resource folder even if it exists in the working directory.
    if (!VFileManager::IsFullyQualifiedPath(resolved) || !VFileManager::FileExistsAtPath(resolved)) {
        resolved = VImage::DefaultImageResourcePath();
        resolved.AppendPathComponent(name.Buffer());
    }
    if (!VFileManager::FileExistsAtPath(resolved)) {
        VLog::Trace("Failed to load image: %s\n", resolved.Buffer());
        return nullptr;
    }
    VImage* image = DecodeFile(resolved.Buffer(), path, name.Buffer());
    if (image == nullptr) {
        VLog::Trace("Failed to load image: %s\n", resolved.Buffer());
        return nullptr;
    }
    if (VImage::IsCacheEnabled())
        VImage::AddNamedImageToCache(resolved.Buffer(), image);
    return image;
}

// ---- Targa

VImage* VImageIOTarga::DecodeFile(const char* resolvedPath, const char*, const char* name)
{
    const VObjectRef<VData> contents = VFoundation::ReadImageFileContents(resolvedPath);
    if (contents.Get() == nullptr)
        return nullptr;
    VImage* image = VImage::New();
    if (!ConvertDataToImage(*contents, *image)) {
        image->Release();
        return nullptr;
    }
    image->SetName(name);
    return image;
}

bool VImageIOTarga::ConvertDataToImage(const VData& data, VImage& image)
{
    const uint8_t* bytes = data.Bytes();
    const uint64_t length = data.Length();
    if (bytes == nullptr || length < kMinimumTargaBytes)
        return false;
    // The signature fills the last 18 bytes; the length check above keeps this offset inside the
    // data.
    if (std::memcmp(bytes + length - 18, kTargaSignature, kSignatureCompared) != 0)
        return false;

    const uint32_t idLength = bytes[0];
    const uint8_t colourMapType = bytes[1];
    const uint8_t imageType = bytes[2];
    const uint32_t width = ReadLE16(bytes + 12);
    const uint32_t height = ReadLE16(bytes + 14);
    const uint32_t depth = bytes[16];
    // Only uncompressed true-colour and grey pixels without a colour map are
    // understood; anything else would leave pixels unwritten or misread.
    if (colourMapType != 0 || imageType >= kFirstCompressedImageType || (depth != 8 && depth != 24 && depth != 32))
        return false;

    const uint64_t bytesPerPixel = depth / 8;
    // Widened to 64 bits because the size in bytes can pass 32 bits: 65535 x 65535 pixels of 4
    // bytes are 17179344900.
    const uint64_t pixelCount = static_cast<uint64_t>(width) * height;
    // Pixels start after the optional ID field, so an idLength of 5 moves them 5 bytes on.
    const uint64_t offset = kHeaderBytes + idLength;
    if (length < offset + pixelCount * bytesPerPixel + kFooterBytes)
        return false;
    if (!VFoundation::IsWithinImageLimits(width, height))
        return false;

    uint32_t* pixels = new (std::nothrow) uint32_t[pixelCount > 0 ? pixelCount : 1];
    if (pixels == nullptr)
        return false;
    // Rows are stored bottom first, whatever the descriptor says.
    for (uint32_t row = 0; row < height; ++row) {
        // Counts the stored rows backwards: with height 3, target row 0 reads stored row 2.
        const uint8_t* source = bytes + offset + static_cast<uint64_t>(height - 1 - row) * width * bytesPerPixel;
        uint32_t* target = pixels + static_cast<uint64_t>(row) * width;
        for (uint32_t x = 0; x < width; ++x, source += bytesPerPixel) {
            uint32_t alpha = 255;
            uint32_t red;
            uint32_t green;
            uint32_t blue;
            if (depth == 8) {
                red = green = blue = source[0];
            } else {
                blue = source[0];
                green = source[1];
                red = source[2];
                if (depth == 32) {
                    alpha = source[3];
                    // Premultiplies the colour: red 200 at alpha 128 becomes 25600 >> 8 = 100.
                    red = (alpha * red) >> 8;
                    green = (alpha * green) >> 8;
                    blue = (alpha * blue) >> 8;
                }
            }
            target[x] = (alpha << 24) | (red << 16) | (green << 8) | blue;
        }
    }

    const VImageRef surface =
        VImage::SurfaceFromPixelBuffer(pixels, static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (surface == nullptr)
        return false;
    // The image is touched only from here on, so every earlier failure leaves it as it was.
    image.SetTransparency(depth == 32);
    image.SetImageRef(surface);
    return image.GetImageRef() != nullptr;
}

bool VImageIOTarga::SaveImageToFile(VImage* image, const VString& path)
{
    return SaveImageFromPixelData(image, path, m_bFlip);
}

bool VImageIOTarga::SaveImageFromPixelData(VImage* image, const VString& path, bool flip)
{
    if (image == nullptr || path.IsEmpty())
        return false;
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    if (!image->CopyARGBPixels(pixels, width, height, flip))
        return false;
    // The header holds the image's own size; the pixels are those of a
    // bitmap of the platform image's size (the same for every image made here).
    if (image->Width() != width || image->Height() != height || width > 0xffff || height > 0xffff)
        return false;

    std::vector<uint8_t> file(kHeaderBytes + pixels.size() * 4 + kFooterBytes, 0);
    // The buffer was filled with zeros, so header fields not set below are 0, among them the
    // colour map type, which ConvertDataToImage requires to be 0.
    uint8_t* header = file.data();
    header[2] = 2;
    PutLE16(header + 12, static_cast<uint32_t>(width));
    PutLE16(header + 14, static_cast<uint32_t>(height));
    header[16] = 32;
    // Eight alpha bits; the origin bits stay 0, which means rows run from the bottom up.
    header[17] = 8;
    uint8_t* out = header + kHeaderBytes;
    const bool transparency = image->HasTransparency();
    for (uint32_t word : pixels) {
        // Little-endian order puts blue first: 0xFF112233 is written as 33 22 11 FF, the order
        // ConvertDataToImage reads.
        PutLE32(out, StoredPixel(word, transparency));
        out += 4;
    }
    // Two zero footer offsets, then the signature with its terminator.
    std::memcpy(out + 8, kTargaSignature, sizeof(kTargaSignature));

    return VFoundation::WriteReplacingFile(path.Buffer(), file.data(), file.size());
}
