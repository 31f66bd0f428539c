/*
 * Draws through a real GraphicsContext into a Cairo image surface in memory and reads the
 * resulting pixels back. PixelSurface binds surface, canvas and context together for its lifetime;
 * the readers all go through PixelAt, which yields the stored premultiplied value, and ColourAt
 * undoes the premultiplication.
 */
#include "PixelSurface.h"

#include "VCtrl/linux/CairoCanvas.h"

#include "VFoundation/VImage.h"

#include <cairo.h>

#include <cstdlib>

namespace drawtest {

uint32_t PixelAt(cairo_surface_t* surface, int x, int y)
{
    // A null surface or a point outside it reads as 0, the same as a fully transparent pixel.
    if (surface == nullptr || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) ||
        y >= cairo_image_surface_get_height(surface))
        return 0;
    // Cairo requires a flush before its pixel memory is read directly, or pending drawing may be
    // missed.
    cairo_surface_flush(surface);
    // Rows are stride bytes apart, which may exceed width * 4, so the row is found in bytes before
    // x indexes whole pixels.
    const unsigned char* row = cairo_image_surface_get_data(surface) +
                               static_cast<size_t>(y) * static_cast<size_t>(cairo_image_surface_get_stride(surface));
    return reinterpret_cast<const uint32_t*>(row)[x];
}

SColour ColourAt(cairo_surface_t* surface, int x, int y)
{
    const uint32_t pixel = PixelAt(surface, x, y);
    const int alpha = static_cast<int>(pixel >> 24);
    // Zero alpha keeps no colour to recover, and would divide by zero below.
    if (alpha == 0)
        return SColour(0, 0, 0, 0);
    // Adding alpha / 2 rounds to nearest: a stored 64 at alpha 128 gives (16320 + 64) / 128 = 128.
    const auto channel = [&](int shift) { return (static_cast<int>((pixel >> shift) & 0xFF) * 255 + alpha / 2) / alpha; };
    return SColour(channel(16), channel(8), channel(0), alpha);
}

int CountPaintedPixels(cairo_surface_t* surface)
{
    int painted = 0;
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
            if ((PixelAt(surface, x, y) >> 24) != 0)
                ++painted;
    return painted;
}

PixelSurface::PixelSurface(int width, int height, bool offscreenBinding)
    : m_pSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      m_pCanvas(new VCtrl::CairoCanvas(m_pSurface)), m_pContext(new VCtrl::GraphicsContext()),
      m_bOffscreen(offscreenBinding)
{
    m_pContext->SetContextSize(SSize(width, height));
    // The destructor tests the same flag, so that each way of binding is undone by its own
    // counterpart.
    if (offscreenBinding)
        m_pContext->OffscreenInitialize(m_pCanvas);
    else
        m_pContext->InitializeWithCanvas(m_pCanvas);
    m_pContext->SetVisibleRect(SRect(0, 0, width, height));
}

PixelSurface::~PixelSurface()
{
    // Teardown runs from the user to the used: the context is unbound and released before its
    // canvas is deleted, and the surface under the canvas goes last.
    if (m_bOffscreen)
        m_pContext->OffscreenUninitialize();
    else
        m_pContext->Uninitialize();
    m_pContext->Release();
    delete m_pCanvas;
    cairo_surface_destroy(m_pSurface);
}

VImage* NewFilledImage(int width, int height, const SColour& colour, bool transparency)
{
    VImage* image = VImage::New();
    image->SetTransparency(transparency);
    if (width <= 0 || height <= 0)
        return image;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* context = cairo_create(surface);
    cairo_set_source_rgba(context, colour.fRed(), colour.fGreen(), colour.fBlue(), colour.fAlpha());
    // SOURCE stores the colour and its alpha as they are instead of blending them over what is
    // there.
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_paint(context);
    cairo_destroy(context);
    image->SetImageRef(surface);
    return image;
}

bool ColourNear(const SColour& actual, const SColour& expected, int tolerance)
{
    return std::abs(actual.iRed() - expected.iRed()) <= tolerance &&
           std::abs(actual.iGreen() - expected.iGreen()) <= tolerance &&
           std::abs(actual.iBlue() - expected.iBlue()) <= tolerance &&
           std::abs(actual.iAlpha() - expected.iAlpha()) <= tolerance;
}

} // namespace drawtest
