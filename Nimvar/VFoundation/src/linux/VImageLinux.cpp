// The Linux platform image: a Cairo image surface in premultiplied ARGB32,
// filled by the Targa reader, libpng and libjpeg.

#include "VFoundation/VImage.h"
#include "VFoundation/VImageIO.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VModuleLocation.h"
#include "VFoundation/VString.h"

#include <cairo.h>
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <png.h>

#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

cairo_user_data_key_t s_pixelBufferKey;

// A regular file of acceptable length, opened for reading; null otherwise.
FILE* OpenImageFile(const char* path)
{
    FILE* file = VFileManager::nimvar_fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    struct stat status;
    if (::fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > VFoundation::kMaxImageFileBytes) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// A decoded image as the JPEG and PNG readers hand it out: named as the
// caller asked, and always said to have transparency.
VImage* NewDecodedImage(cairo_surface_t* surface, const char* requestedPath)
{
    VImage* image = VImage::New();
    image->SetImageRef(surface);
    image->SetName(requestedPath);
    image->SetTransparency(true);
    return image;
}

// libpng allocates a chunk of the length its header declares before reading
// it, so a few bytes declaring a huge text chunk would cost that much memory:
// a chunk that runs past the end of the file is refused here (libpng would
// refuse it at the end of the file anyway). Leaves the file at its start.
bool PngChunksFitFile(FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(file);
    if (size < 8)
        return false;
    const uint64_t end = static_cast<uint64_t>(size);
    for (uint64_t at = 8; at + 8 <= end;) {
        unsigned char header[8];
        if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8)
            return false;
        const uint64_t length = (static_cast<uint64_t>(header[0]) << 24) | (static_cast<uint64_t>(header[1]) << 16) |
                                (static_cast<uint64_t>(header[2]) << 8) | header[3];
        // Header, data and CRC.
        const uint64_t next = at + 12 + length;
        if (next > end)
            return false;
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            break;
        at = next;
    }
    std::rewind(file);
    return true;
}

cairo_surface_t* DecodePng(FILE* file)
{
    if (!PngChunksFitFile(file))
        return nullptr;
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&png, file))
        return nullptr;
    if (!VFoundation::IsWithinImageLimits(png.width, png.height)) {
        png_image_free(&png);
        return nullptr;
    }
    // libpng writes each pixel as B, G, R, A: on this little-endian target
    // that is the ARGB32 word cairo takes, so the file decodes straight into
    // the pixels, one word read and written per pixel, and only the
    // translucent ones change (premultiplying by 255 keeps a colour).
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "ARGB32 words are B, G, R, A in memory");
    png.format = PNG_FORMAT_BGRA;
    const uint64_t pixelCount = static_cast<uint64_t>(png.width) * png.height;
    uint32_t* pixels = new (std::nothrow) uint32_t[pixelCount > 0 ? pixelCount : 1];
    if (pixels == nullptr || !png_image_finish_read(&png, nullptr, pixels, 0, nullptr)) {
        png_image_free(&png);
        delete[] pixels;
        return nullptr;
    }
    for (uint64_t i = 0; i < pixelCount; ++i) {
        const uint32_t word = pixels[i];
        const uint32_t alpha = word >> 24;
        if (alpha == 0xffu)
            continue;
        pixels[i] = (alpha << 24) | (VFoundation::PremultiplyChannel((word >> 16) & 0xffu, alpha) << 16) |
                    (VFoundation::PremultiplyChannel((word >> 8) & 0xffu, alpha) << 8) |
                    VFoundation::PremultiplyChannel(word & 0xffu, alpha);
    }
    return VImage::SurfaceFromPixelBuffer(pixels, static_cast<int32_t>(png.width), static_cast<int32_t>(png.height));
}

struct JpegErrorManager
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg reports fatal errors through this, which must not return; only
// plain data lives across the jump (see DecodeJpeg).
[[noreturn]] void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Warnings of damaged but readable files are not worth a line on stderr.
void OnJpegMessage(j_common_ptr) {}

// A file whose data ends before its image does (with the file, or at a
// marker) is refused at once, as an incomplete image is: libjpeg would
// otherwise go on making up every missing row, and a hundred bytes can
// declare millions of pixels.
void OnJpegEmit(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    ++info->err->num_warnings;
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)
        std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

cairo_surface_t* DecodeJpeg(FILE* file)
{
    jpeg_decompress_struct info;
    JpegErrorManager error;
    uint32_t* volatile pixels = nullptr;
    uint8_t* volatile row = nullptr;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.output_message = OnJpegMessage;
    error.manager.emit_message = OnJpegEmit;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        delete[] pixels;
        delete[] row;
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    if (!VFoundation::IsWithinImageLimits(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // Four-channel files are CMYK as Adobe writes it (inverted). Everything
    // else comes out of libjpeg as opaque ARGB32 words, in place.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "ARGB32 words are B, G, R, A in memory");
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);

    const uint32_t width = info.output_width;
    const uint32_t height = info.output_height;
    if (info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    pixels = new (std::nothrow) uint32_t[width * height > 0 ? static_cast<uint64_t>(width) * height : 1];
    if (cmyk)
        row = new (std::nothrow) uint8_t[static_cast<uint64_t>(width) * 4 + 1];
    if (pixels == nullptr || (cmyk && row == nullptr)) {
        jpeg_destroy_decompress(&info);
        delete[] pixels;
        delete[] row;
        return nullptr;
    }
    while (info.output_scanline < height) {
        const uint32_t line = info.output_scanline;
        uint32_t* target = pixels + static_cast<uint64_t>(line) * width;
        JSAMPROW rows[1] = {cmyk ? row : reinterpret_cast<JSAMPROW>(target)};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            break;
        for (uint32_t x = 0; cmyk && x < width; ++x) {
            const uint8_t* p = row + x * 4;
            const uint32_t red = (p[0] * p[3] + 127) / 255;
            const uint32_t green = (p[1] * p[3] + 127) / 255;
            const uint32_t blue = (p[2] * p[3] + 127) / 255;
            target[x] = 0xff000000u | (red << 16) | (green << 8) | blue;
        }
    }
    const bool complete = info.output_scanline == height;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    delete[] row;
    if (!complete) {
        delete[] pixels;
        return nullptr;
    }
    return VImage::SurfaceFromPixelBuffer(pixels, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

// Decodes a file with one of the decoders above, closing it afterwards.
cairo_surface_t* DecodeFileWith(cairo_surface_t* (*decode)(FILE*), const char* path)
{
    FILE* file = OpenImageFile(path);
    if (file == nullptr)
        return nullptr;
    cairo_surface_t* surface = decode(file);
    std::fclose(file);
    return surface;
}

} // namespace

// ---- the platform image

VImageRef VImage::SurfaceFromPixelBuffer(uint32_t* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr)
        return nullptr;
    if (width < 0 || height < 0 ||
        !VFoundation::IsWithinImageLimits(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
        ReleaseImageData(pixels);
        return nullptr;
    }
    if (width == 0 || height == 0) {
        // Cairo takes no buffer for an empty image; it makes its own.
        ReleaseImageData(pixels);
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                                   CAIRO_FORMAT_ARGB32, width, height, width * 4);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &s_pixelBufferKey, pixels, &VImage::ReleaseImageData) !=
            CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        ReleaseImageData(pixels);
        return nullptr;
    }
    return surface;
}

void VImage::SetImageRef(VImageRef surface)
{
    if (surface == m_pImageRef)
        return;
    cairo_surface_t* previous = m_pImageRef;
    m_pImageRef = surface;
    m_liWidth = surface != nullptr ? cairo_image_surface_get_width(surface) : 0;
    m_liHeight = surface != nullptr ? cairo_image_surface_get_height(surface) : 0;
    m_opaquePixels.store(-1, std::memory_order_relaxed);
    if (previous != nullptr)
        cairo_surface_destroy(previous);
}

VString VImage::ResourceFolder()
{
    // The identifier com.<maker>.<module> names the factory folder
    // <maker>/<module> beside the library; its "Resources" holds the images.
    const char* identifier = ms_bundleIdentifier != nullptr ? ms_bundleIdentifier->Buffer() : nullptr;
    const char* firstDot = identifier != nullptr ? std::strchr(identifier, '.') : nullptr;
    const char* secondDot = firstDot != nullptr ? std::strchr(firstDot + 1, '.') : nullptr;
    if (secondDot != nullptr && secondDot > firstDot + 1 && secondDot[1] != '\0') {
        VString folder = VFoundation::SystemApplicationSupportFolder();
        if (!folder.IsEmpty()) {
            folder.AppendPathComponent(std::string(firstDot + 1, secondDot).c_str());
            folder.AppendPathComponent(secondDot + 1);
            folder.AppendPathComponent("Resources");
            if (folder.Length() <= 259 && VFileManager::DirectoryExistsAtPath(folder))
                return folder;
        }
    }
    return DefaultImageResourcePath();
}

// ---- drawing bitmaps

VBitmapContextRef VImageIOTarga::CreateARGBBitmapContext(VImageRef image)
{
    if (image == nullptr)
        return nullptr;
    cairo_surface_t* bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(image),
                                                         cairo_image_surface_get_height(image));
    cairo_t* context = cairo_create(bitmap);
    cairo_surface_destroy(bitmap);
    if (cairo_status(context) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(context);
        return nullptr;
    }
    return context;
}

bool VImage::CopyARGBPixels(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height, bool bottomUp) const
{
    cairo_surface_t* source = m_pImageRef;
    cairo_t* context = VImageIOTarga::CreateARGBBitmapContext(source);
    if (context == nullptr)
        return false;
    cairo_surface_t* bitmap = cairo_get_target(context);
    width = cairo_image_surface_get_width(bitmap);
    height = cairo_image_surface_get_height(bitmap);
    if (bottomUp) {
        cairo_translate(context, 0, height);
        cairo_scale(context, 1, -1);
    }
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(context, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_NEAREST);
    cairo_paint(context);
    cairo_surface_flush(bitmap);

    const unsigned char* data = cairo_image_surface_get_data(bitmap);
    const int stride = cairo_image_surface_get_stride(bitmap);
    try {
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        cairo_destroy(context);
        return false;
    }
    for (int32_t y = 0; y < height && data != nullptr; ++y)
        std::memcpy(pixels.data() + static_cast<size_t>(y) * width, data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(width) * 4);
    cairo_destroy(context);
    return true;
}

bool VImage::HasOnlyOpaquePixels() const
{
    int8_t known = m_opaquePixels.load(std::memory_order_relaxed);
    if (known >= 0)
        return known == 1;
    cairo_surface_t* surface = m_pImageRef;
    bool opaque = false;
    if (surface != nullptr && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
        const cairo_format_t format = cairo_image_surface_get_format(surface);
        if (format == CAIRO_FORMAT_RGB24) {
            opaque = true;
        } else if (format == CAIRO_FORMAT_ARGB32) {
            cairo_surface_flush(surface);
            const unsigned char* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            const int width = cairo_image_surface_get_width(surface);
            const int height = cairo_image_surface_get_height(surface);
            opaque = data != nullptr;
            for (int y = 0; y < height && opaque; ++y) {
                const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
                for (int x = 0; x < width && opaque; ++x)
                    opaque = (row[x] >> 24) == 0xFFu;
            }
        }
    }
    known = opaque ? 1 : 0;
    m_opaquePixels.store(known, std::memory_order_relaxed);
    return opaque;
}

// ---- PNG and JPEG

VImage* VImageIOPNG::DecodeFile(const char* resolvedPath, const char* requestedPath, const char*)
{
    cairo_surface_t* surface = DecodeFileWith(&DecodePng, resolvedPath);
    if (surface == nullptr) {
        std::fputs("Failed to load image with PNG Data provider", stderr);
        return nullptr;
    }
    return NewDecodedImage(surface, requestedPath);
}

VImage* VImageIOJPEG::DecodeFile(const char* resolvedPath, const char* requestedPath, const char*)
{
    cairo_surface_t* surface = DecodeFileWith(&DecodeJpeg, resolvedPath);
    if (surface == nullptr) {
        std::fputs("Failed to load image with JPG Data provider", stderr);
        return nullptr;
    }
    return NewDecodedImage(surface, requestedPath);
}
