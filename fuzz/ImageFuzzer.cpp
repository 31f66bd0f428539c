// Image files through the platform image decoders, one target per format
// (IMAGE_FORMAT): Targa (VImageIOTarga, from memory as the skins' images are
// converted), PNG and JPEG (libpng and libjpeg, from a file).
//
// Properties beyond "no crash": an accepted image has a platform image of
// its stated size within the limits; a refused Targa image keeps no
// platform image; an accepted Targa image saves and reads back with the same
// size and orientation: a 32-bit one with the same pixels (the writer
// divides the colours back by alpha, the exact inverse of the reader's
// (A x C) >> 8), an 8- or 24-bit one opaque with each colour channel
// multiplied by 255 / 256 (the writer stores the opaque colours it holds).

#include "FuzzSupport.h"

#include "VFoundation/VData.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VImageIO.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <cairo.h>

#include <cstring>
#include <string>

#define FORMAT_TGA 1
#define FORMAT_PNG 2
#define FORMAT_JPEG 3

using namespace brontel::fuzz;

namespace {

#if IMAGE_FORMAT == FORMAT_TGA
std::string Pixels(VImage& image)
{
    cairo_surface_t* surface = image.GetImageRef();
    if (surface == nullptr)
        return {};
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* bytes = cairo_image_surface_get_data(surface);
    std::string pixels;
    for (int y = 0; bytes != nullptr && y < height; ++y)
        pixels.append(reinterpret_cast<const char*>(bytes + y * stride), static_cast<size_t>(width) * 4);
    return pixels;
}

// What the reader makes of opaque pixels the writer stored as they are:
// every colour channel multiplied by alpha again, (A x C) >> 8.
std::string PremultipliedAgain(const std::string& pixels)
{
    std::string result(pixels);
    for (size_t i = 0; i + 4 <= result.size(); i += 4) {
        uint32_t word;
        std::memcpy(&word, result.data() + i, 4);
        const uint32_t alpha = word >> 24;
        uint32_t out = alpha << 24;
        for (int shift = 0; shift < 24; shift += 8)
            out |= ((alpha * ((word >> shift) & 0xff)) >> 8) << shift;
        std::memcpy(&result[i], &out, 4);
    }
    return result;
}
#endif

void CheckAccepted(VImage& image)
{
    cairo_surface_t* surface = image.GetImageRef();
    Check(surface != nullptr, "an accepted image has no platform image");
    Check(cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS, "an accepted image's surface is in error");
    Check(cairo_image_surface_get_width(surface) == image.Width() &&
              cairo_image_surface_get_height(surface) == image.Height(),
          "an image's size differs from its surface's");
    Check(image.Width() >= 0 && image.Height() >= 0 && image.Width() <= VFoundation::kMaxImageSide &&
              image.Height() <= VFoundation::kMaxImageSide &&
              static_cast<uint64_t>(image.Width()) * static_cast<uint64_t>(image.Height()) <=
                  VFoundation::kMaxImagePixels,
          "an accepted image is beyond the limits");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartLibrary();
    // Every run decodes afresh.
    VImage::SetCacheEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#if IMAGE_FORMAT == FORMAT_TGA
    VData bytes(size);
    if (size > 0)
        std::memcpy(bytes.Bytes(), data, size);
    VImageIOTarga targa;
    VObjectRef<VImage> image(VImage::New(), true);
    if (!targa.ConvertDataToImage(bytes, *image)) {
        Check(image->GetImageRef() == nullptr, "a refused Targa image keeps a platform image");
        return 0;
    }
    CheckAccepted(*image);
    const std::string path = Sandbox() + "/copy.tga";
    Check(targa.SaveImageToFile(image.Get(), VString(path.c_str())), "an accepted Targa image cannot be saved");
    VObjectRef<VImage> again(targa.LoadImageFromFile(path.c_str()), true);
    Check(again.Get() != nullptr, "a saved Targa image is refused");
    Check(again->Width() == image->Width() && again->Height() == image->Height(),
          "a saved Targa image reads back at another size");
    const std::string expected = image->HasTransparency() ? Pixels(*image) : PremultipliedAgain(Pixels(*image));
    Check(Pixels(*again) == expected, "a saved Targa image reads back differently");
#else
#if IMAGE_FORMAT == FORMAT_PNG
    VImageIOPNG decoder;
    const std::string path = WriteSandboxFile("input.png", data, size);
#elif IMAGE_FORMAT == FORMAT_JPEG
    VImageIOJPEG decoder;
    const std::string path = WriteSandboxFile("input.jpg", data, size);
#else
#error "IMAGE_FORMAT names no image format"
#endif
    VObjectRef<VImage> image(decoder.LoadImageFromFile(path.c_str()), true);
    if (image.Get() != nullptr)
        CheckAccepted(*image);
#endif
    return 0;
}
