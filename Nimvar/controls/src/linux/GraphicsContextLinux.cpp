// GraphicsContext on Cairo and Pango, through PlatformCanvas.
//
// The geometry is that of a bottom-up platform space carried over to
// Cairo's top-down one, so that every operation lights the same pixels: a
// caller's point (x, y) is at X = x + origin.x, Y = y + origin.y. One-pixel
// lines and outlines run through pixel centres (X + 0.5, Y + 0.5), while
// poly-lines sit half a pixel higher (X + 0.5, Y - 0.5). Arcs take the
// caller's counter-clockwise angles negated, which is Cairo's clockwise.

#include "VCtrl/GraphicsContext.h"

#include "VCtrl/linux/CairoCanvas.h"
#include "VCtrl/linux/PlatformCanvas.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VImageIO.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace VCtrl {

namespace {

// The angles as single-precision values, as every arc of the library uses them.
constexpr double kPi = static_cast<float>(M_PI);
constexpr double kHalfPi = static_cast<float>(M_PI / 2.0);
constexpr double kThreeHalvesPi = static_cast<float>(3.0 * M_PI / 2.0);
constexpr double kFullTurn = static_cast<float>(2.0 * M_PI);

constexpr double kDashed[] = {4.0, 2.0};
constexpr double kDotted[] = {2.0, 2.0};

constexpr int kWindowFontSize = 11;
constexpr int kOffscreenFontSize = 12;
// The cap height taken when a text has no ink to measure.
constexpr int kCapHeightWithoutInk = 12;

// Scales 0..255 to 0..1, so 128 becomes about 0.502. The colour channels stay unpremultiplied,
// which is what Cairo's colour calls take.
CanvasColour ToCanvas(const SColour& colour)
{
    CanvasColour converted;
    converted.red = colour.iRed() / 255.0;
    converted.green = colour.iGreen() / 255.0;
    converted.blue = colour.iBlue() / 255.0;
    converted.alpha = colour.iAlpha() / 255.0;
    return converted;
}

bool IsValidText(const char* text)
{
    return text != nullptr && g_utf8_validate(text, -1, nullptr);
}

// Halves rounded down.
int HalfDown(int value)
{
    // The shift differs from a division on negative odd values: -3 gives -2 here, while -3 / 2
    // gives -1.
    return value >> 1;
}

// Lays the colour out as a pixel of Cairo's ARGB32 format, alpha in the top byte and the channels
// multiplied by it, so KeyedCopy can compare whole words.
uint32_t PremultipliedWord(const SColour& colour)
{
    const uint32_t alpha = static_cast<uint32_t>(colour.iAlpha());
    return (alpha << 24) | (VFoundation::PremultiplyChannel(colour.iRed(), alpha) << 16) |
           (VFoundation::PremultiplyChannel(colour.iGreen(), alpha) << 8) |
           VFoundation::PremultiplyChannel(colour.iBlue(), alpha);
}

// The part (x, y, width, height) of the image, with every pixel equal to
// the key made transparent; null when that part is empty or no surface
// can be had.
cairo_surface_t* KeyedCopy(const VImage& image, int x, int y, int width, int height, const SColour& key)
{
    // The caller gets the reference to the result. Cairo reports a failed creation through an
    // error surface and not through null, hence the status test.
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    cairo_t* context = cairo_create(copy);
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(context, image.GetImageRef(), -x, -y);
    cairo_paint(context);
    cairo_destroy(context);
    // Cairo asks for a flush before its pixels are touched directly, and for
    // cairo_surface_mark_dirty afterwards, so that it does not go on with stale contents.
    cairo_surface_flush(copy);

    const uint32_t keyWord = PremultipliedWord(key);
    unsigned char* data = cairo_image_surface_get_data(copy);
    const int stride = cairo_image_surface_get_stride(copy);
    for (int row = 0; row < height && data != nullptr; ++row) {
        // The stride is in bytes and may exceed four times the width, so rows are found by it. The
        // cast to size_t keeps the product from overflowing an int on large copies.
        uint32_t* pixels = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(row) * stride);
        // A pixel has to equal the key in alpha too; a shade blended with the key along an edge
        // stays.
        for (int column = 0; column < width; ++column)
            if (pixels[column] == keyWord)
                pixels[column] = 0;
    }
    cairo_surface_mark_dirty(copy);
    return copy;
}

// The stops of a two-colour gradient: the first colour at 0, the second at 1.
struct TwoStops
{
    TwoStops(const SColour& first, const SColour& second) : locations(2), colours(2)
    {
        locations[0] = 0.0f;
        locations[1] = 1.0f;
        colours[0] = first;
        colours[1] = second;
    }
    VArray1<float> locations;
    VArray1<SColour> colours;
};

struct Offset
{
    double x;
    double y;
};

// Poly-lines sit half a pixel right of and above the pixel they name.
Offset PolyLineOffset(const SPoint& origin)
{
    // With an origin of (10, 20) the point (3, 4) is drawn at (13.5, 23.5).
    return Offset{origin.m_x + 0.5, origin.m_y - 0.5};
}

// A path through the points (each moved by the offset), closed back to the
// first one when asked.
template <class PointAt>
void TracePoints(PlatformCanvas& canvas, int count, const Offset& offset, bool backToFirst, PointAt pointAt)
{
    // The first point is read before the loop, so count must be at least 1; the callers turn
    // smaller counts away.
    canvas.BeginPath();
    const std::pair<double, double> first = pointAt(0);
    canvas.MoveTo(first.first + offset.x, first.second + offset.y);
    for (int i = 1; i < count; ++i) {
        const std::pair<double, double> point = pointAt(i);
        canvas.LineTo(point.first + offset.x, point.second + offset.y);
    }
    if (backToFirst)
        canvas.LineTo(first.first + offset.x, first.second + offset.y);
}

template <class PointAt>
void StrokePoints(PlatformCanvas& canvas, int count, const Offset& offset, float lineWidth, PointAt pointAt)
{
    canvas.SetLineWidth(lineWidth);
    TracePoints(canvas, count, offset, false, pointAt);
    canvas.StrokePath();
    // Leaves the width at 1 again, as the other stroking methods do after changing it: DrawEllipse
    // and DrawArc set no width and rely on that.
    canvas.SetLineWidth(1.0);
}

template <class PointAt>
void FillPoints(PlatformCanvas& canvas, int count, const Offset& offset, bool backToFirst, PointAt pointAt)
{
    TracePoints(canvas, count, offset, backToFirst, pointAt);
    canvas.FillPath();
}

} // namespace

GraphicsContext::GraphicsContext() : VObject(TheClass())
{
    VFont* font = new VFont();
    font->LoadFont(DefaultFontName(), kWindowFontSize, 0.0, VFont::kWeightNormal, true);
    m_font = VObjectRef<VFont>(font, true);
}

void GraphicsContext::SetFont(VFont* font)
{
    m_font.Exchange(font);
    // A second, typed pointer to the same font, null when it is not a bitmap font; GetTextExtent
    // chooses its way of measuring by it.
    VBitmapFont* bitmapFont = VObjectCastExact<VBitmapFont>(font);
    if (bitmapFont == m_pBitmapFont)
        return;
    // The new font is retained before the old one is released, and the member is switched in
    // between, so m_pBitmapFont points to a font the context holds while the release runs.
    if (bitmapFont != nullptr)
        bitmapFont->Retain();
    VBitmapFont* previous = m_pBitmapFont;
    m_pBitmapFont = bitmapFont;
    if (previous != nullptr)
        previous->Release();
}

// Through the alpha form: Cairo has no plain copy faster than painting.
void GraphicsContext::DrawImage(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    if (dw > 0 && dh > 0 && sw > 0 && sh > 0)
        DrawImageWithAlpha(image, dx, dy, dw, dh, sx, sy, sw, sh, 1.0f);
}

GraphicsContext::~GraphicsContext()
{
    if (m_pBitmapFont != nullptr)
        m_pBitmapFont->Release();
    delete m_pMeasuringCanvas;
}

// ---- binding

void GraphicsContext::Bind(PlatformCanvas* canvas, bool offscreen)
{
    if (canvas == nullptr)
        return;
    m_pCanvas = canvas;
    m_bOffscreen = offscreen;
    // OffscreenUninitialize restores this state, so an offscreen canvas gets back its own
    // settings. A window canvas keeps what is set below.
    if (offscreen)
        canvas->SaveState();
    // Brings the canvas in line with this context's last colours, whatever it was used for before.
    // The other settings start afresh from fixed values.
    canvas->SetFillColour(ToCanvas(m_lastFillColour));
    canvas->SetStrokeColour(ToCanvas(m_lastStrokeColour));
    canvas->SetLineWidth(1.0);
    canvas->SetImageInterpolation(offscreen ? ImageInterpolation::High : ImageInterpolation::None);
    canvas->SetFontSmoothing(false);
    canvas->SetAntialias(true);
    if (m_font.Get() == nullptr) {
        VFont* font = new VFont();
        font->LoadFont(DefaultFontName(), offscreen ? kOffscreenFontSize : kWindowFontSize, 0.0,
                       VFont::kWeightNormal, true);
        m_font = VObjectRef<VFont>(font, true);
    }
    m_bInitialized = true;
}

void GraphicsContext::InitializeWithCanvas(PlatformCanvas* canvas)
{
    Bind(canvas, false);
}

void GraphicsContext::OffscreenInitialize(PlatformCanvas* canvas)
{
    Bind(canvas, true);
}

void GraphicsContext::Uninitialize()
{
    // The canvas belongs to the window.
    m_pCanvas = nullptr;
    m_bInitialized = false;
}

void GraphicsContext::OffscreenUninitialize()
{
    // Undoes the SaveState made in Bind, so the caller's own saves have to be restored by now.
    if (m_bInitialized && m_pCanvas != nullptr)
        m_pCanvas->RestoreState();
    m_pCanvas = nullptr;
    m_bInitialized = false;
}

namespace {

PlatformCanvas* NewImageMeasuringCanvas()
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    PlatformCanvas* canvas = new CairoCanvas(surface);
    cairo_surface_destroy(surface);
    return canvas;
}

GraphicsContext::MeasuringCanvasFactory s_measuringCanvasFactory = &NewImageMeasuringCanvas;

} // namespace

// Null brings back the built-in factory. The previous one is returned for the caller to put back
// later. Contexts that have already made a measuring canvas go on using it.
GraphicsContext::MeasuringCanvasFactory GraphicsContext::SetMeasuringCanvasFactory(MeasuringCanvasFactory factory)
{
    MeasuringCanvasFactory previous = s_measuringCanvasFactory;
    s_measuringCanvasFactory = factory != nullptr ? factory : &NewImageMeasuringCanvas;
    return previous;
}

PlatformCanvas* GraphicsContext::MeasuringCanvas()
{
    // Prefers the canvas that is drawn on, so text is measured with the settings it will be drawn
    // with. The fallback is made on first need and kept until the destructor deletes it.
    if (m_bInitialized && m_pCanvas != nullptr)
        return m_pCanvas;
    if (m_pMeasuringCanvas == nullptr)
        m_pMeasuringCanvas = s_measuringCanvasFactory();
    return m_pMeasuringCanvas;
}

// ---- colours and dashes

void GraphicsContext::StrokeColour(const SColour& colour)
{
    // Remembered for the next Bind. The canvas is not tested here, so the caller must have made
    // sure of the binding, as the drawing methods do.
    m_lastStrokeColour = colour;
    m_pCanvas->SetStrokeColour(ToCanvas(colour));
}

void GraphicsContext::FillColour(const SColour& colour)
{
    m_lastFillColour = colour;
    m_pCanvas->SetFillColour(ToCanvas(colour));
}

void GraphicsContext::ApplyDash(eLineStyle style)
{
    // The dash is canvas state: it lasts until the next call here or until a RestoreState brings
    // back an older one.
    switch (style) {
    case eLineSolid:
        m_pCanvas->SetDash(nullptr, 0);
        break;
    case eLineDashed:
        m_pCanvas->SetDash(kDashed, 2);
        break;
    case eLineDotted:
        m_pCanvas->SetDash(kDotted, 2);
        break;
    default:
        // Any other value keeps the dash of the previous stroke.
        break;
    }
}

// ---- lines

void GraphicsContext::DrawLine(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle style,
                               float lineWidth)
{
    if (!m_bInitialized || m_pCanvas == nullptr)
        return;
    const int ox = m_originOffset.m_x;
    const int oy = m_originOffset.m_y;
    m_pCanvas->SetLineWidth(lineWidth);
    m_pCanvas->SetButtLineCap();
    ApplyDash(style);
    StrokeColour(colour);
    m_pCanvas->BeginPath();
    // With a zero origin, a one-pixel line along row 4 runs at 4.5 and so fills that row from 4 to
    // 5; at 4.0 it would spread over rows 3 and 4. With butt caps a line from column 2 to column 6
    // ends at 2.5 and 6.5.
    m_pCanvas->MoveTo(x1 + ox + 0.5, y1 + oy + 0.5);
    m_pCanvas->LineTo(x2 + ox + 0.5, y2 + oy + 0.5);
    m_pCanvas->StrokePath();
    m_pCanvas->SetLineWidth(1.0);
}

void GraphicsContext::DrawAALine(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle, float)
{
    DrawLine(x1, y1, x2, y2, colour, eLineSolid, 1.0f);
}

void GraphicsContext::DrawPixel(int x, int y, const SColour& colour)
{
    DrawLine(x, y, x + 1, y + 1, colour, eLineSolid, 1.0f);
}

void GraphicsContext::DrawLineFloat(float x1, float y1, float x2, float y2, const SColour& colour, eLineStyle,
                                    float lineWidth)
{
    if (!m_bInitialized || m_pCanvas == nullptr)
        return;
    const double ox = m_originOffset.m_x;
    const double oy = m_originOffset.m_y;
    StrokeColour(colour);
    m_pCanvas->SetLineWidth(lineWidth);
    m_pCanvas->BeginPath();
    // No half-pixel shift, unlike DrawLine: the caller's fractions place the line, so y = 4.5
    // fills row 4 exactly at width 1.
    m_pCanvas->MoveTo(x1 + ox, y1 + oy);
    m_pCanvas->LineTo(x2 + ox, y2 + oy);
    m_pCanvas->StrokePath();
    m_pCanvas->SetLineWidth(1.0);
}

void GraphicsContext::DrawPolyLine(const int* xs, const int* ys, int count, const SColour& colour, eLineStyle,
                                   float lineWidth)
{
    if (!m_bInitialized || m_pCanvas == nullptr || xs == nullptr || ys == nullptr || count <= 0)
        return;
    StrokeColour(colour);
    StrokePoints(*m_pCanvas, count, PolyLineOffset(m_originOffset), lineWidth,
                 [&](int i) { return std::pair<double, double>(xs[i], ys[i]); });
}

void GraphicsContext::DrawPolyLine(const VArray1<SPoint>& points, const SColour& colour, eLineStyle,
                                   float lineWidth)
{
    const int count = points.Count();
    if (!m_bInitialized || m_pCanvas == nullptr || count <= 0)
        return;
    // Stays in force for the rest of the current saved state.
    m_pCanvas->SetImageInterpolation(ImageInterpolation::High);
    StrokeColour(colour);
    StrokePoints(*m_pCanvas, count, PolyLineOffset(m_originOffset), lineWidth,
                 [&](int i) { return std::pair<double, double>(points[i].m_x, points[i].m_y); });
}

void GraphicsContext::DrawPolyLineSolid(const int* xs, const int* ys, int count, const SColour& colour)
{
    if (!m_bInitialized || m_pCanvas == nullptr || xs == nullptr || ys == nullptr || count <= 0)
        return;
    FillColour(colour);
    FillPoints(*m_pCanvas, count, PolyLineOffset(m_originOffset), true,
               [&](int i) { return std::pair<double, double>(xs[i], ys[i]); });
}

void GraphicsContext::DrawPolyLineSolid(const VArray1<SPoint>& points, const SColour& colour)
{
    const int count = points.Count();
    if (!m_bInitialized || m_pCanvas == nullptr || count <= 0)
        return;
    FillColour(colour);
    FillPoints(*m_pCanvas, count, PolyLineOffset(m_originOffset), true,
               [&](int i) { return std::pair<double, double>(points[i].m_x, points[i].m_y); });
}

void GraphicsContext::DrawAAPolyLineFloat(const float* xs, const float* ys, int count, const SColour& colour,
                                          eLineStyle, float lineWidth)
{
    if (!m_bInitialized || m_pCanvas == nullptr || xs == nullptr || ys == nullptr || count <= 0)
        return;
    StrokeColour(colour);
    StrokePoints(*m_pCanvas, count, PolyLineOffset(m_originOffset), lineWidth,
                 [&](int i) { return std::pair<double, double>(xs[i], ys[i]); });
}

void GraphicsContext::DrawAAPolyLineFloatSolid(const float* xs, const float* ys, int count, const SColour& colour)
{
    if (!m_bInitialized || m_pCanvas == nullptr || xs == nullptr || ys == nullptr || count <= 0)
        return;
    FillColour(colour);
    // Whole offsets, without the half-pixel shift that the other poly-lines take: with a zero
    // origin, the corner (2.0, 3.0) stays on pixel edges.
    const Offset offset{static_cast<double>(m_originOffset.m_x), static_cast<double>(m_originOffset.m_y)};
    FillPoints(*m_pCanvas, count, offset, false, [&](int i) { return std::pair<double, double>(xs[i], ys[i]); });
}

// ---- rectangles

void GraphicsContext::DrawRect(int x, int y, int width, int height, const SColour& colour, eLineStyle style,
                               float lineWidth)
{
    // A fully transparent colour ends the call before the remembered colour or the dash changes.
    if (!m_bInitialized || m_pCanvas == nullptr || colour.iAlpha() == 0)
        return;
    StrokeColour(colour);
    m_pCanvas->SetLineWidth(lineWidth);
    m_pCanvas->SetButtLineCap();
    ApplyDash(style);
    m_pCanvas->BeginPath();
    // The stroke's centre lies half a pixel inside the box. At x = 0 and width 10 it runs from 0.5
    // to 9.5, and a one-pixel stroke covers 0 to 10, the same columns that DrawRectSolid fills for
    // these values.
    m_pCanvas->AddRect(x + m_originOffset.m_x + 0.5, y + m_originOffset.m_y + 0.5, width - 1, height - 1);
    m_pCanvas->StrokePath();
    m_pCanvas->SetLineWidth(1.0);
}

void GraphicsContext::DrawRectSolid(int x, int y, int width, int height, const SColour& colour)
{
    if (!m_bInitialized || m_pCanvas == nullptr || colour.iAlpha() == 0)
        return;
    const double left = x + m_originOffset.m_x;
    const double top = y + m_originOffset.m_y;
    FillColour(colour);
    m_pCanvas->BeginPath();
    m_pCanvas->MoveTo(left, top);
    m_pCanvas->LineTo(left + width, top);
    m_pCanvas->LineTo(left + width, top + height);
    m_pCanvas->LineTo(left, top + height);
    m_pCanvas->ClosePath();
    m_pCanvas->FillPath();
}

void GraphicsContext::AddRoundedRect(int x, int y, int width, int height, int radius, bool moveToStart)
{
    // Outline, filling and clip share this shape, half a pixel inside the box as in DrawRect: 0.5
    // to 9.5 for x = 0 and width 10.
    const double left = x + m_originOffset.m_x + 0.5;
    const double right = x + m_originOffset.m_x + width - 0.5;
    const double top = y + m_originOffset.m_y + 0.5;
    const double bottom = y + m_originOffset.m_y + height - 0.5;
    const double r = radius;
    // The extra start at the square corner adds no area: the path runs down the left edge to the
    // first arc, and closing it comes back up the same edge.
    if (moveToStart)
        m_pCanvas->MoveTo(left, top);
    // The corners go clockwise from the top left; with y growing downwards kPi points left and
    // kThreeHalvesPi up. Cairo joins an arc to the current point with a straight line, which gives
    // the sides, and ClosePath adds the left one.
    m_pCanvas->AddArc(left + r, top + r, r, kPi, kThreeHalvesPi, false);
    m_pCanvas->AddArc(right - r, top + r, r, kThreeHalvesPi, kFullTurn, false);
    m_pCanvas->AddArc(right - r, bottom - r, r, 0.0, kHalfPi, false);
    m_pCanvas->AddArc(left + r, bottom - r, r, kHalfPi, kPi, false);
    m_pCanvas->ClosePath();
}

void GraphicsContext::DrawRoundedRect(int x, int y, int width, int height, int radius, const SColour& colour,
                                      eLineStyle, float lineWidth)
{
    if (!m_bInitialized || m_pCanvas == nullptr)
        return;
    StrokeColour(colour);
    m_pCanvas->SetLineWidth(lineWidth);
    m_pCanvas->BeginPath();
    AddRoundedRect(x, y, width, height, radius, false);
    m_pCanvas->StrokePath();
    m_pCanvas->SetLineWidth(1.0);
}

void GraphicsContext::DrawRoundedRectSolid(int x, int y, int width, int height, int radius, const SColour& colour)
{
    if (!m_bInitialized || m_pCanvas == nullptr || colour.iAlpha() == 0)
        return;
    m_lastStrokeColour = colour;
    m_pCanvas->SetFillColour(ToCanvas(colour));
    m_pCanvas->BeginPath();
    AddRoundedRect(x, y, width, height, radius, false);
    m_pCanvas->FillPath();
}

// ---- gradients

void GraphicsContext::FillGradient(bool rounded, int x, int y, int width, int height, int radius,
                                   const SPoint& start, const SPoint& end, const VArray1<float>& locations,
                                   const VArray1<SColour>& colours)
{
    const int count = locations.Count();
    // A stop without its colour cannot be drawn.
    if (!m_bInitialized || m_pCanvas == nullptr || count < 1 || colours.Count() < count)
        return;
    std::vector<CanvasColour> stopColours(static_cast<size_t>(count));
    std::vector<double> stopLocations(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        stopColours[static_cast<size_t>(i)] = ToCanvas(colours[i]);
        stopLocations[static_cast<size_t>(i)] = locations[i];
    }
    // The gradient fills whatever the clip lets through, so the shape is made by clipping, and
    // RestoreState then lifts the clip.
    SaveState();
    if (rounded) {
        m_pCanvas->BeginPath();
        AddRoundedRect(x, y, width, height, radius, true);
        m_pCanvas->ClipToPath();
    } else {
        // SetClipRect and AddRoundedRect add the origin themselves and get the caller's x and y;
        // the gradient's end points are shifted here instead.
        SetClipRect(x, y, width, height);
    }
    const int ox = m_originOffset.m_x;
    const int oy = m_originOffset.m_y;
    // The canvas paints nothing outside the stretch between start and end, so points that span
    // less than the box leave its remainder as it was.
    m_pCanvas->DrawLinearGradient(stopColours.data(), stopLocations.data(), count, start.m_x + ox, start.m_y + oy,
                                  end.m_x + ox, end.m_y + oy);
    RestoreState();
}

void GraphicsContext::DrawRectLinearFill(int x, int y, int width, int height, const SPoint& start, const SPoint& end,
                                         const SColour& first, const SColour& second)
{
    const TwoStops stops(first, second);
    DrawRectLinearFill(x, y, width, height, start, end, stops.locations, stops.colours);
}

void GraphicsContext::DrawRectLinearFill(int x, int y, int width, int height, const SPoint& start, const SPoint& end,
                                         const VArray1<float>& locations, const VArray1<SColour>& colours)
{
    FillGradient(false, x, y, width, height, 0, start, end, locations, colours);
}

void GraphicsContext::DrawRoundedRectLinearFill(int x, int y, int width, int height, int radius, const SPoint& start,
                                                const SPoint& end, const SColour& first, const SColour& second)
{
    const TwoStops stops(first, second);
    DrawRoundedRectLinearFill(x, y, width, height, radius, start, end, stops.locations, stops.colours);
}

void GraphicsContext::DrawRoundedRectLinearFill(int x, int y, int width, int height, int radius, const SPoint& start,
                                                const SPoint& end, const VArray1<float>& locations,
                                                const VArray1<SColour>& colours)
{
    FillGradient(true, x, y, width, height, radius, start, end, locations, colours);
}

// ---- ellipses and arcs

void GraphicsContext::DrawEllipse(int x, int y, int width, int height, const SColour& colour, eLineStyle, float)
{
    if (!m_bInitialized || m_pCanvas == nullptr)
        return;
    StrokeColour(colour);
    m_pCanvas->BeginPath();
    // A circle of radius width / 2; the height just places the centre. A box of 10 by 10 at (0, 0)
    // gives the centre (6, 5) and radius 5. The stroke has the standing line width of 1.
    m_pCanvas->AddArc(x + m_originOffset.m_x + HalfDown(width) + 1, y + m_originOffset.m_y + HalfDown(height),
                      width / 2, 0.0, kFullTurn, false);
    m_pCanvas->StrokePath();
}

void GraphicsContext::DrawEllipseSolid(int x, int y, int width, int height, const SColour& colour)
{
    if (!m_bInitialized || m_pCanvas == nullptr)
        return;
    m_lastStrokeColour = colour;
    m_pCanvas->SetFillColour(ToCanvas(colour));
    const int left = x + m_originOffset.m_x;
    const int top = y + m_originOffset.m_y;
    // Unequal sides fill the box's own ellipse. A square goes on to the circle below, which has
    // the centre and radius of DrawEllipse, so outline and filling match: for 10 by 10 at (0, 0)
    // again (6, 5) and 5.
    if (width != height) {
        m_pCanvas->FillEllipseInRect(left, top, width, height);
        return;
    }
    const int r = HalfDown(height);
    m_pCanvas->BeginPath();
    m_pCanvas->AddArc(left + r + 1, top + r, r, 0.0, kFullTurn, false);
    m_pCanvas->FillPath();
}

void GraphicsContext::DrawArc(int x, int y, int width, int height, float start, float end, const SColour& colour,
                              eLineStyle, float)
{
    if (!m_bInitialized || m_pCanvas == nullptr)
        return;
    const double r = std::min(width * 0.5, height * 0.5);
    StrokeColour(colour);
    m_pCanvas->BeginPath();
    // The negated angles run clockwise on screen: from start pi / 2 to end 0 Cairo gets -pi / 2 to
    // 0, the quarter from the top to the right. When the negated end lies before the negated
    // start, Cairo adds full turns to it, so start 0 and end pi / 2 draw the other three quarters.
    m_pCanvas->AddArc(x + m_originOffset.m_x + 0.5 + r, y + m_originOffset.m_y - 0.5 + r, r, -start, -end, false);
    m_pCanvas->StrokePath();
}

// ---- images

void GraphicsContext::DrawImageWithAlpha(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                                         int sh, float alpha)
{
    if (!m_bInitialized || m_pCanvas == nullptr || image == nullptr)
        return;
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1)
        return;
    if (!(alpha > 0.0f))
        return;
    alpha = std::min(alpha, 1.0f);
    if (image->GetImageRef() == nullptr)
        return;
    // 64-bit from here on, so the products of image and destination sizes below do not overflow an
    // int.
    const int64_t imageWidth = image->Width();
    const int64_t imageHeight = image->Height();
    const int64_t left = static_cast<int64_t>(dx) + m_originOffset.m_x;
    const int64_t top = static_cast<int64_t>(dy) + m_originOffset.m_y;
    const bool wholeSource = sw == imageWidth && sh == imageHeight;
    // An unscaled whole image covers its destination exactly and needs no clip. Otherwise the clip
    // cuts off what overhangs it.
    const bool clipped = !(wholeSource && dw == sw && dh == sh);
    if (clipped) {
        m_pCanvas->SaveState();
        m_pCanvas->ClipToRect(left, top, dw, dh);
    }
    m_pCanvas->SetAlpha(alpha);
    if (wholeSource) {
        m_pCanvas->DrawImage(*image, left, top, dw, dh);
    } else {
        // The whole image, scaled so that the source part lands on the destination.
        const int64_t width = imageWidth * dw / sw;
        const int64_t height = imageHeight * dh / sh;
        // For an image 100 wide with sx 20, sw 40 and dw 80 at left 0, width is 200 and imageLeft
        // -40: source column 20 lands on 0 and column 60 on 80. Multiplying before dividing keeps
        // the fraction until the final truncation.
        const int64_t imageLeft = left - static_cast<int64_t>(dw) * sx / sw;
        const int64_t imageTop = top - static_cast<int64_t>(dh) * sy / sh;
        m_pCanvas->DrawImage(*image, imageLeft, imageTop, width, height);
    }
    // Without a saved state to go back to, the alpha is put back by hand; SetSource would
    // otherwise fade later drawing as well.
    if (clipped)
        m_pCanvas->RestoreState();
    else
        m_pCanvas->SetAlpha(1.0);
}

void GraphicsContext::DrawImageWithTransparency(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy,
                                                const SColour& key)
{
    if (!m_bInitialized || m_pCanvas == nullptr || image == nullptr || image->GetImageRef() == nullptr)
        return;
    if (dw < 1 || dh < 1)
        return;
    // Only the part of the source inside the image has pixels to copy.
    const SRect source(sx, sy, dw, dh);
    const SRect inside = source.IntersectionWithRect(SRect(0, 0, image->Width(), image->Height()));
    if (inside.m_size.m_width < 1 || inside.m_size.m_height < 1)
        return;
    cairo_surface_t* copy = KeyedCopy(*image, inside.m_origin.m_x, inside.m_origin.m_y, inside.m_size.m_width,
                                      inside.m_size.m_height, key);
    if (copy == nullptr)
        return;
    VObjectRef<VImage> keyed(VImage::New(), true);
    keyed->SetImageRef(copy);
    keyed->SetTransparency(true);
    // The destination moves by as much as the source part was cut at its left and top: with sx =
    // -5 and dw = 20 on a wide image, 15 columns remain and start at dx + 5. Both sizes agree with
    // the keyed image, so it is drawn whole, without scaling or clip.
    DrawImageWithAlpha(keyed, dx + inside.m_origin.m_x - sx, dy + inside.m_origin.m_y - sy, inside.m_size.m_width,
                       inside.m_size.m_height, 0, 0, inside.m_size.m_width, inside.m_size.m_height, 1.0f);
}

// ---- text

void GraphicsContext::DrawText(const char* text, const SColour& colour, int x, int y, int width, int height,
                               eStringHorizontalAlignment horizontal, eStringVerticalAlignment vertical)
{
    if (text == nullptr || !m_bInitialized || m_pCanvas == nullptr)
        return;
    // -1 stands for the whole context size, and x is not taken off it.
    if (width == -1)
        width = m_contextSize.m_width;
    if (height == -1)
        height = m_contextSize.m_height;
    const int boxX = x + m_originOffset.m_x;
    const int boxY = y + m_originOffset.m_y;

    // From here on a return must go through RestoreState, or the text's clip would stay on the
    // canvas.
    SaveState();
    SetClipRect(x, y, width, height);
    VFont* font = m_font.Get();
    // Text that is not UTF-8 has no characters to draw.
    if (font == nullptr || font->GetPlatformFont() == nullptr || !IsValidText(text)) {
        RestoreState();
        return;
    }

    int textWidth = width;
    int capHeight = kCapHeightWithoutInk;
    int rightCorrection = 0;
    TextInkBounds ink;
    if (m_pCanvas->MeasureText(*font, text, ink)) {
        TextFontMetrics metrics;
        m_pCanvas->GetFontMetrics(*font, metrics);
        capHeight = static_cast<int>(metrics.capHeight);
        // Right edge of the ink counted from the pen's start, so the gap before the first glyph is
        // included: ink.x 1.5 and width 40 give 41.
        textWidth = static_cast<int>(ink.x + ink.width);
        if (horizontal == eAlignRight)
            rightCorrection = static_cast<int>(std::ceil(std::fabs(ink.x)));
    }

    int baseline = boxY;
    // Placed by cap height, so descenders do not count. For boxY 0, height 20 and cap height 8,
    // the baseline is 8 at the top, 10 + 4 = 14 in the middle, where capitals fill 6 to 14, and 12
    // at the bottom.
    switch (vertical) {
    case eAlignTop:
        baseline = boxY + capHeight;
        break;
    case eAlignMiddle:
        baseline = boxY + height / 2 + capHeight / 2;
        break;
    case eAlignBottom:
        baseline = boxY + height - capHeight;
        break;
    }
    int startX = boxX;
    // A tenth is added to the measured width. In a box 100 wide a text of 50 counts as 55: centred
    // it starts at 50 - 27 = 23, and right-aligned with a correction of 1 at 100 - 56 = 44.
    switch (horizontal) {
    case eAlignLeft:
        break;
    case eAlignCentre:
        startX = boxX + width / 2 - (textWidth + textWidth / 10) / 2;
        break;
    case eAlignRight:
        startX = boxX + width - (rightCorrection + textWidth + textWidth / 10);
        break;
    }
    // Text wider than its box loses its end, never its start.
    startX = std::max(startX, boxX);
    m_pCanvas->DrawText(*font, text, ToCanvas(colour), startX, baseline);
    RestoreState();
}

// size is written only on success, so the caller has to give it a starting value.
void GraphicsContext::GetTextExtent(const char* text, SSize& size)
{
    if (text == nullptr)
        return;
    if (m_pBitmapFont != nullptr) {
        size = SSize(BitmapTextWidth(text), m_pBitmapFont->GetFontSize());
        return;
    }
    VFont* font = m_font.Get();
    if (font == nullptr || font->GetPlatformFont() == nullptr || !IsValidText(text))
        return;
    PlatformCanvas* canvas = MeasuringCanvas();
    TextInkBounds ink;
    TextFontMetrics metrics;
    // Empty or blank text has no ink: the size stays as it was.
    if (!canvas->MeasureText(*font, text, ink) || !canvas->GetFontMetrics(*font, metrics))
        return;
    // The width is that of the ink, while the height comes from the font and is the same for "a"
    // and "Ag". Both are cut to whole pixels: 12.5 + 3.25 + 0.5 gives 16.
    size = SSize(static_cast<int>(ink.width), static_cast<int>(metrics.ascent + metrics.descent + metrics.leading));
}

// ---- clipping and state

bool GraphicsContext::SaveState()
{
    if (!m_bInitialized || m_pCanvas == nullptr)
        return false;
    m_pCanvas->SaveState();
    return true;
}

bool GraphicsContext::RestoreState()
{
    if (!m_bInitialized || m_pCanvas == nullptr)
        return false;
    m_pCanvas->RestoreState();
    return true;
}

bool GraphicsContext::SetClipRect(int x, int y, int width, int height)
{
    if (!m_bInitialized || m_pCanvas == nullptr)
        return false;
    // The clip can only shrink until a RestoreState brings back the earlier one, so callers save
    // first, as DrawText and FillGradient do.
    m_pCanvas->ClipToRect(x + m_originOffset.m_x, y + m_originOffset.m_y, width, height);
    return true;
}

bool GraphicsContext::IntersectClipRegion(const VArray1<SPoint>& polygon)
{
    const int count = polygon.Count();
    // An empty polygon leaves the clip alone and counts as success, even without a canvas.
    if (count == 0)
        return true;
    if (!m_bInitialized || m_pCanvas == nullptr)
        return false;
    const int ox = m_originOffset.m_x;
    const int oy = m_originOffset.m_y;
    m_pCanvas->BeginPath();
    m_pCanvas->MoveTo(polygon[0].m_x + ox, polygon[0].m_y + oy);
    for (int i = 1; i < count; ++i)
        m_pCanvas->LineTo(polygon[i].m_x + ox, polygon[i].m_y + oy);
    if (polygon[0] != polygon[count - 1])
        m_pCanvas->ClosePath();
    m_pCanvas->ClipToPath();
    return true;
}

bool GraphicsContext::IntersectClipArc(int centreX, int centreY, int radius, float start, float end, bool clockwise)
{
    if (!m_bInitialized || m_pCanvas == nullptr)
        return false;
    const double cx = centreX + m_originOffset.m_x;
    const double cy = centreY + m_originOffset.m_y;
    m_pCanvas->BeginPath();
    m_pCanvas->MoveTo(cx, cy);
    // The way from the centre out and back makes a slice of the circle. With start 0, end pi / 2
    // and clockwise false, Cairo runs backwards from 0 to -pi / 2 and keeps the upper right
    // quarter; with clockwise true it goes forwards and keeps the other three.
    m_pCanvas->AddArc(cx, cy, radius, -start, -end, !clockwise);
    m_pCanvas->LineTo(cx, cy);
    m_pCanvas->ClipToPath();
    return true;
}

} // namespace VCtrl
