#pragma once
// A real drawing target for pixel checks: an ARGB32 Cairo image surface with
// a GraphicsContext bound to it as a window would bind it (or as the
// off-screen renderer does), and readers of the pixels that landed.

#include "VCtrl/GraphicsContext.h"

#include <cstdint>

typedef struct _cairo_surface cairo_surface_t;

namespace drawtest {

// A pixel as stored: premultiplied 0xAARRGGBB.
uint32_t PixelAt(cairo_surface_t* surface, int x, int y);
// The same pixel with its colour divided back out of the alpha.
SColour ColourAt(cairo_surface_t* surface, int x, int y);
inline int AlphaAt(cairo_surface_t* surface, int x, int y)
{
    return static_cast<int>(PixelAt(surface, x, y) >> 24);
}
// How many pixels are not fully transparent.
int CountPaintedPixels(cairo_surface_t* surface);

class PixelSurface
{
public:
    PixelSurface(int width, int height, bool offscreenBinding = false);
    ~PixelSurface();
    PixelSurface(const PixelSurface&) = delete;
    PixelSurface& operator=(const PixelSurface&) = delete;

    VCtrl::GraphicsContext& Context() { return *m_pContext; }
    cairo_surface_t* Surface() const { return m_pSurface; }

    uint32_t Pixel(int x, int y) const { return PixelAt(m_pSurface, x, y); }
    SColour Colour(int x, int y) const { return ColourAt(m_pSurface, x, y); }
    int Alpha(int x, int y) const { return AlphaAt(m_pSurface, x, y); }
    int PaintedPixels() const { return CountPaintedPixels(m_pSurface); }

private:
    cairo_surface_t* m_pSurface;
    VCtrl::PlatformCanvas* m_pCanvas;
    VCtrl::GraphicsContext* m_pContext;
    bool m_bOffscreen;
};

// A new image (the caller's reference) of the size filled with the colour;
// without a size, an image with no platform image.
VImage* NewFilledImage(int width, int height, const SColour& colour, bool transparency);

// True when the colour's components are each within tolerance of the expected ones.
bool ColourNear(const SColour& actual, const SColour& expected, int tolerance = 2);

} // namespace drawtest
