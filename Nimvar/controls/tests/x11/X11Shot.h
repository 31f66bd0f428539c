/*
 * Copies a window's contents from the server into a cairo image, pixel by pixel, and writes that
 * out, inside one gtest helper whose checks count against the calling test.
 */
#pragma once
// Keeps a window's pixels as a PNG picture in $BRONTEL_SCREENSHOTS (or the
// working folder), for the developer to look at.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace x11shot {

inline void WritePng(Display* display, Window window, int width, int height, const char* name)
{
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    // A failure here returns from this helper only; the calling test runs on.
    ASSERT_NE(nullptr, image);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // XGetPixel takes care of the image's byte order, and the mask clears the top byte, which
    // RGB24 leaves unused.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] =
                static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    cairo_surface_mark_dirty(surface);
    const char* folder = std::getenv("BRONTEL_SCREENSHOTS");
    const std::string path = std::string(folder != nullptr ? folder : ".") + "/" + name;
    EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(surface, path.c_str()));
    cairo_surface_destroy(surface);
    // Frees the pixel data along with the image.
    XDestroyImage(image);
}

} // namespace x11shot
