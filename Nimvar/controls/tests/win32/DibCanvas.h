#pragma once
// What the Windows drawing tests draw into and read back: a top-down 32-bit
// DIB section selected into a memory device context, and images made from a
// function of the position.

#include <windows.h>
// The drawing interface has a DrawText of its own.
#undef DrawText
// Controls have a GetObject of their own.
#undef GetObject

#include "VFoundation/VGeometry.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace dibcanvas {

constexpr uint32_t kWhite = 0xFFFFFF;

// White to start with.
class Canvas
{
public:
    explicit Canvas(int width = 100, int height = 100) : m_width(width), m_height(height)
    {
        m_dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<uint32_t*>(bits);
        m_previous = SelectObject(m_dc, m_bitmap);
        Clear();
    }
    ~Canvas()
    {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return m_dc; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void Clear()
    {
        GdiFlush();
        std::fill(m_bits, m_bits + m_width * m_height, kWhite);
    }
    // 0xRRGGBB.
    uint32_t At(int x, int y) const
    {
        GdiFlush();
        return m_bits[y * m_width + x] & 0xFFFFFF;
    }
    int Red(int x, int y) const { return (At(x, y) >> 16) & 0xFF; }
    int Green(int x, int y) const { return (At(x, y) >> 8) & 0xFF; }
    int Blue(int x, int y) const { return At(x, y) & 0xFF; }
    bool Painted(int x, int y) const { return At(x, y) != kWhite; }
    // The bounds of every painted pixel; empty when none is.
    SRect PaintedBounds() const
    {
        int left = m_width, top = m_height, right = -1, bottom = -1;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (Painted(x, y)) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
        if (right < 0)
            return SRect(0, 0, 0, 0);
        return SRect(left, top, right - left + 1, bottom - top + 1);
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    uint32_t* m_bits = nullptr;
};

// Keeps the canvas as the PPM file <name> in the folder GALLERY_SHOTS names,
// for looking at; nothing without that folder.
inline void KeepAsPpm(const Canvas& canvas, const char* name)
{
    const char* folder = std::getenv("GALLERY_SHOTS");
    if (folder == nullptr)
        return;
    FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
    if (file == nullptr)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", canvas.Width(), canvas.Height());
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(canvas.Red(x, y)),
                                          static_cast<unsigned char>(canvas.Green(x, y)),
                                          static_cast<unsigned char>(canvas.Blue(x, y))};
            std::fwrite(rgb, 1, 3, file);
        }
    std::fclose(file);
}

// An image of premultiplied ARGB words from a function of the position.
inline VObjectRef<VImage> MakeImage(int width, int height, const std::function<uint32_t(int, int)>& pixel,
                                    bool transparency = false)
{
    uint32_t* pixels = new uint32_t[static_cast<size_t>(width) * height];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] = pixel(x, y);
    VImage* image = new VImage();
    image->SetImageRef(VImage::SurfaceFromPixelBuffer(pixels, width, height));
    image->SetTransparency(transparency);
    return VObjectRef<VImage>(image, true);
}

} // namespace dibcanvas
