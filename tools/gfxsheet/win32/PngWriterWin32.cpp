// The sheet's PNG through GDI+: the image's premultiplied pixels wrapped in a
// GDI+ bitmap and saved with the PNG encoder.

#include "GfxSheet.h"

#include <windows.h>

#include <gdiplus.h>

#include "VFoundation/VImage.h"

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

namespace gfxsheet {

using namespace Gdiplus::DllExports;

namespace {

// Turns an image into a PNG file in steps: copy the pixels out, start GDI+, find the encoder by
// its MIME type, wrap the pixels in a bitmap and save it under the UTF-16 form of the path. A
// failed step ends in false, and once GDI+ has started it is shut down on success and failure
// alike.
bool FindPngEncoder(CLSID& encoder)
{
    UINT count = 0;
    UINT bytes = 0;
    if (GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0)
        return false;
    // The byte count covers the strings that the entries point to as well as the entries, so it
    // sizes the buffer, not count.
    std::vector<uint8_t> memory(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(memory.data());
    if (GdipGetImageEncoders(count, bytes, codecs) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i)
        if (codecs[i].MimeType != nullptr && std::wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            encoder = codecs[i].Clsid;
            return true;
        }
    return false;
}

std::wstring Wide(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
    // Passing -1 made the length include the terminating zero, which is cut off here: "a.png"
    // gives 6, then 5.
    wide.resize(static_cast<size_t>(length) - 1);
    return wide;
}

} // namespace

bool WritePng(const VImage& image, const std::string& path)
{
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    if (!image.CopyARGBPixels(pixels, width, height) || width < 1 || height < 1)
        return false;

    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return false;
    bool written = false;
    CLSID encoder;
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (FindPngEncoder(encoder) &&
        GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppPARGB,
                                  reinterpret_cast<BYTE*>(pixels.data()), &bitmap) == Gdiplus::Ok) {
        const std::wstring widePath = Wide(path);
        written = !widePath.empty() && GdipSaveImageToFile(bitmap, widePath.c_str(), &encoder, nullptr) == Gdiplus::Ok;
        // The bitmap uses the pixels vector in place and has to be gone before GdiplusShutdown.
        GdipDisposeImage(bitmap);
    }
    Gdiplus::GdiplusShutdown(token);
    return written;
}

} // namespace gfxsheet
