/*
 * Builds an icon file in memory from cairo surfaces and writes it to disk. IconFileBytes checks
 * all images before it emits anything, then appends the header, one directory entry per image and
 * the image blocks in the same order. The directory states each block's size and offset in
 * advance, so EntryBytes must match what PutImage appends. WriteIcon treats an empty result as
 * failure and commits the file after a complete write.
 */
#include "IconFile.h"

#include "VFoundation/VReplacingFile.h"

#include <cairo.h>

#include <cstdint>

namespace assetgen {

namespace {

constexpr size_t kDirectoryBytes = 6;
constexpr size_t kEntryBytes = 16;
constexpr size_t kInfoHeaderBytes = 40;

// Least significant byte first, as icon files need: 0x0102 becomes 02 01.
void Put16(std::vector<unsigned char>& out, uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void Put32(std::vector<unsigned char>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Mask rows hold one bit per pixel and are padded to 32 bits: a side of 48 takes two words, so 8
// bytes.
size_t MaskRowBytes(int side)
{
    return static_cast<size_t>((side + 31) / 32) * 4;
}

// For a side of 16 this is 40 + 1024 + 64 = 1128 bytes.
size_t EntryBytes(int side)
{
    const size_t s = static_cast<size_t>(side);
    return kInfoHeaderBytes + s * s * 4 + MaskRowBytes(side) * s;
}

unsigned char Unpremultiplied(uint32_t channel, uint32_t alpha)
{
    // Adding half of alpha rounds to the nearest value: 64 at alpha 128 gives 128. Alpha 0 must
    // not reach the division.
    return static_cast<unsigned char>(alpha == 0 ? 0 : (channel * 255 + alpha / 2) / alpha);
}

void PutImage(std::vector<unsigned char>& out, cairo_surface_t* image)
{
    const int side = cairo_image_surface_get_width(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    Put32(out, kInfoHeaderBytes);
    Put32(out, static_cast<uint32_t>(side));
    // The height covers the colour rows and the mask rows.
    Put32(out, static_cast<uint32_t>(side * 2));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(EntryBytes(side) - kInfoHeaderBytes));
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    for (int y = side - 1; y >= 0; --y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < side; ++x) {
            // Cairo keeps a pixel as one native-endian word with alpha on top; the file wants
            // blue, green, red, alpha.
            const uint32_t pixel = row[x];
            const uint32_t alpha = pixel >> 24;
            out.push_back(Unpremultiplied(pixel & 0xFF, alpha));
            out.push_back(Unpremultiplied((pixel >> 8) & 0xFF, alpha));
            out.push_back(Unpremultiplied((pixel >> 16) & 0xFF, alpha));
            out.push_back(static_cast<unsigned char>(alpha));
        }
    }
    out.insert(out.end(), MaskRowBytes(side) * static_cast<size_t>(side), 0);
}

} // namespace

std::vector<unsigned char> IconFileBytes(const std::vector<cairo_surface_t*>& images)
{
    // The directory stores the count in 16 bits.
    if (images.empty() || images.size() > 0xFFFF)
        return {};
    for (cairo_surface_t* image : images) {
        if (image == nullptr || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
            cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32)
            return {};
        const int side = cairo_image_surface_get_width(image);
        if (side < 1 || side > kMaxIconSide || cairo_image_surface_get_height(image) != side)
            return {};
        // Pending drawing must reach the pixels before PutImage reads them.
        cairo_surface_flush(image);
    }
    std::vector<unsigned char> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(images.size()));
    // Image data starts behind the directory, at 6 + 2 * 16 = 38 for two images.
    size_t offset = kDirectoryBytes + kEntryBytes * images.size();
    for (cairo_surface_t* image : images) {
        const int side = cairo_image_surface_get_width(image);
        // A side of 256 is written as 0.
        out.push_back(static_cast<unsigned char>(side & 0xFF));
        out.push_back(static_cast<unsigned char>(side & 0xFF));
        out.push_back(0);
        out.push_back(0);
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<uint32_t>(EntryBytes(side)));
        Put32(out, static_cast<uint32_t>(offset));
        offset += EntryBytes(side);
    }
    for (cairo_surface_t* image : images)
        PutImage(out, image);
    return out;
}

bool WriteIcon(const std::vector<cairo_surface_t*>& images, const std::string& path)
{
    const std::vector<unsigned char> bytes = IconFileBytes(images);
    if (bytes.empty())
        return false;
    VFoundation::VReplacingFile file(path);
    if (!file.IsOpen())
        return false;
    if (!VFoundation::WriteAllToDescriptor(file.Descriptor(), bytes.data(), bytes.size())) {
        file.Abandon();
        return false;
    }
    return file.Commit();
}

} // namespace assetgen
