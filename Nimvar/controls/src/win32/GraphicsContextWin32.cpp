// GraphicsContext on GDI and GDI+: binding, state and clipping, shapes,
// gradients, images and float paths. Text is in GraphicsContextWin32Text.cpp.

#include "win32/GdiSupport.h"

#include "VCtrl/Ctrl.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VLog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace VCtrl {

using namespace Gdiplus::DllExports;

namespace {

constexpr int kDefaultFontSize = 11;
// The most points DrawAAPolyLineFloat hands to GDI+ in one call; it is also the size of that
// method's buffer on the stack.
constexpr int kPolyLineBatch = 256;
constexpr double kPi = 3.14159265358979323846;

// Shared by every context: all drawing happens on the user-interface thread.
std::vector<Gdiplus::Point> s_points;
// Grown together in FillGradient and not shrunk again, so entries past the current count are left
// over from earlier calls.
std::vector<float> s_gradientPositions;
std::vector<Gdiplus::ARGB> s_gradientColours;
std::vector<Gdiplus::PointF> s_floatPoints;

// Told of each batch in DrawAAPolyLineFloat just before it is drawn; null means nobody listens.
GraphicsContext::LinesBatchObserver s_linesBatchObserver = nullptr;

Gdiplus::DashStyle DashStyleOf(eLineStyle style)
{
    switch (style) {
    case eLineDashed:
        return Gdiplus::DashStyleDash;
    case eLineDotted:
        return Gdiplus::DashStyleDot;
    default:
        return Gdiplus::DashStyleSolid;
    }
}

// A GDI+ pen for one call. With the custom dash the dashes are the exact
// {4, 2} and {2, 2} pixel patterns with flat ends.
class Pen
{
public:
    // The width is in world units and the colour keeps its alpha. If GDI+ makes no pen, m_pPen
    // stays null and the dash set-up is skipped.
    Pen(const SColour& colour, eLineStyle style, float width, bool customDash = false)
    {
        GdipCreatePen1(Gdi::ToArgb(colour), width, Gdiplus::UnitWorld, &m_pPen);
        if (m_pPen == nullptr)
            return;
        GdipSetPenDashStyle(m_pPen, DashStyleOf(style));
        if (customDash && (style == eLineDashed || style == eLineDotted)) {
            static const Gdiplus::REAL kDashed[] = {4.0f, 2.0f};
            static const Gdiplus::REAL kDotted[] = {2.0f, 2.0f};
            // GDI+ counts dash lengths in pen widths: {4, 2} is 4 pixels on and 2 off at width 1,
            // but 8 on and 4 off at width 2. This has to follow GdipSetPenDashStyle, which would
            // put a stock pattern in place of the custom one.
            GdipSetPenDashArray(m_pPen, style == eLineDashed ? kDashed : kDotted, 2);
            GdipSetPenDashCap197819(m_pPen, Gdiplus::DashCapFlat);
        }
    }
    ~Pen()
    {
        if (m_pPen != nullptr)
            GdipDeletePen(m_pPen);
    }
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;
    Gdiplus::GpPen* Get() const { return m_pPen; }

private:
    Gdiplus::GpPen* m_pPen = nullptr;
};

// One axis of an image drawn from a source range that may reach past the
// image: GDI's blits copy nothing (AlphaBlend) or undefined pixels when the
// source leaves the bitmap, where Linux carries the edge pixels on. So the
// destination is cut into the part the image covers and the parts before and
// after it, which stretch the first or last pixel.
struct ImageSpan
{
    // Destination values are in device coordinates, source values in image pixels. ImageSpans
    // writes no span with an empty destination.
    int destination, destinationLength, source, sourceLength;
};

// Returns how many spans it filled, 1 to 3, in rising destination order. Both lengths and
// imageLength must be at least 1, which the callers check: sl is a divisor, and an empty image has
// no edge pixel to stretch.
int ImageSpans(int d, int dl, int s, int sl, int imageLength, ImageSpan (&spans)[3])
{
    // The usual case: the source lies inside the image and goes through uncut. The sum is taken in
    // 64 bits so that a large s and sl cannot overflow.
    if (s >= 0 && static_cast<int64_t>(s) + sl <= imageLength) {
        spans[0] = {d, dl, s, sl};
        return 1;
    }
    const int64_t first = std::max(s, 0);
    const int64_t last = std::min<int64_t>(static_cast<int64_t>(s) + sl, imageLength);
    // The source misses the image altogether, so the nearest edge pixel fills the whole
    // destination: the first one when the source lies before the image, the last one when it lies
    // after.
    if (first >= last) {
        spans[0] = {d, dl, s < 0 ? 0 : imageLength - 1, 1};
        return 1;
    }
    // The covered source range is scaled to the destination. With d = 10, dl = 40, s = -5, sl = 20
    // and a 10-pixel image, first is 0 and last is 10, so from is 20 and to is 40. The spans are
    // 10 to 20 from pixel 0, 20 to 40 from the whole image, and 40 to 50 from pixel 9.
    const int64_t from = d + (first - s) * dl / sl;
    const int64_t to = d + (last - s) * dl / sl;
    int count = 0;
    // Neighbouring spans share from and to, so rounding leaves neither a gap nor an overlap. A
    // part that rounds down to nothing is left out, as GDI should not be given an empty stretch.
    if (from > d)
        spans[count++] = {d, static_cast<int>(from - d), 0, 1};
    if (to > from)
        spans[count++] = {static_cast<int>(from), static_cast<int>(to - from), static_cast<int>(first),
                          static_cast<int>(last - first)};
    const int64_t end = static_cast<int64_t>(d) + dl;
    if (end > to)
        spans[count++] = {static_cast<int>(to), static_cast<int>(end - to), imageLength - 1, 1};
    return count;
}

// Calls blit(columns, rows) for each piece of the destination rectangle.
template <class Blit>
void ForEachImagePiece(const VImage& image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, Blit blit)
{
    // The two axes are cut independently, so a source that reaches past the image on all four
    // sides gives nine pieces: the image, four edges and four corners.
    ImageSpan columns[3];
    ImageSpan rows[3];
    const int columnCount = ImageSpans(dx, dw, sx, sw, image.Width(), columns);
    const int rowCount = ImageSpans(dy, dh, sy, sh, image.Height(), rows);
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < columnCount; ++c)
            blit(columns[c], rows[r]);
}

class SolidBrush
{
public:
    // Carries the colour's alpha, unlike a GDI brush, so what is filled with it blends with the
    // background.
    explicit SolidBrush(const SColour& colour) { GdipCreateSolidFill(Gdi::ToArgb(colour), &m_pBrush); }
    ~SolidBrush()
    {
        if (m_pBrush != nullptr)
            GdipDeleteBrush(m_pBrush);
    }
    SolidBrush(const SolidBrush&) = delete;
    SolidBrush& operator=(const SolidBrush&) = delete;
    Gdiplus::GpBrush* Get() const { return m_pBrush; }

private:
    Gdiplus::GpSolidFill* m_pBrush = nullptr;
};

class Path
{
public:
    // With the alternate rule, an area enclosed twice by the path counts as outside.
    Path() { GdipCreatePath(Gdiplus::FillModeAlternate, &m_pPath); }
    ~Path()
    {
        if (m_pPath != nullptr)
            GdipDeletePath(m_pPath);
    }
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;
    Gdiplus::GpPath* Get() const { return m_pPath; }

private:
    Gdiplus::GpPath* m_pPath = nullptr;
};

// The rounded rectangle as four quarter arcs of diameter 2r, which GDI+
// joins with the straight sides.
void AddRoundedRect(Gdiplus::GpPath* path, int x, int y, int width, int height, int radius)
{
    // The extra 1 puts the far edge on the last pixel inside the rectangle. With x = 10, width =
    // 100 and radius = 8, d is 16 and right is 93, so the right-hand arcs end at 109, the last of
    // the columns 10 to 109.
    const int d = 2 * radius;
    const int right = x + width - d - 1;
    const int bottom = y + height - d - 1;
    // Angles run clockwise from the right: 180 is the leftmost point of the arc's box. The corners
    // must follow one another clockwise from the top left, because GDI+ joins the end of each arc
    // to the start of the next.
    GdipAddPathArcI(path, x, y, d, d, 180.0f, 90.0f);
    GdipAddPathArcI(path, right, y, d, d, 270.0f, 90.0f);
    GdipAddPathArcI(path, right, bottom, d, d, 0.0f, 90.0f);
    GdipAddPathArcI(path, x, bottom, d, d, 90.0f, 90.0f);
    GdipClosePathFigure(path);
}

// Anti-aliased, and for the float operations on pixel centres.
Gdi::Graphics* Smooth(Gdi::Graphics& graphics, bool halfPixelOffset)
{
    GdipSetSmoothingMode(graphics.Get(), Gdiplus::SmoothingModeHighQuality);
    // Moves GDI+ to a grid on which whole coordinates are pixel edges and pixel centres lie at .5;
    // DrawAAPolyLineFloat allows for this in its own offset.
    if (halfPixelOffset)
        GdipSetPixelOffsetMode(graphics.Get(), Gdiplus::PixelOffsetModeHalf);
    return &graphics;
}

Gdiplus::Point* ScratchPoints(int count)
{
    // Only grows, so the vector may hold more points than the current shape and the count has to
    // travel beside it. A later, larger request can move the storage, so the pointer is good for
    // one shape only.
    if (static_cast<int>(s_points.size()) < count)
        s_points.resize(count, Gdiplus::Point(0, 0));
    return s_points.data();
}

// A GDI pen or brush selected for one call, then selected out and deleted.
class SelectedObject
{
public:
    SelectedObject(HDC dc, HGDIOBJ object) : m_hDC(dc), m_hObject(object), m_hPrevious(SelectObject(dc, object)) {}
    ~SelectedObject()
    {
        // The old object goes back first: GDI does not delete a pen that is still selected into a
        // device context.
        SelectObject(m_hDC, m_hPrevious);
        DeleteObject(m_hObject);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC m_hDC;
    HGDIOBJ m_hObject;
    HGDIOBJ m_hPrevious;
};

} // namespace

// ---- lifecycle

void GraphicsContext::StartGdiplus()
{
    // Every context starts GDI+ for itself and keeps its own token for the matching shutdown. The
    // flag records whether that worked; the destructor and the float methods depend on it.
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    m_bGdiplusStarted = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    m_gdiplusToken = token;
}

// Binds no device context and sets no font here; InitializeWithWindowsContext has to come before
// drawing.
GraphicsContext::GraphicsContext() : VObject(TheClass())
{
    StartGdiplus();
}

GraphicsContext::GraphicsContext(WindowHandle window, DeviceContext dc) : VObject(TheClass())
{
    StartGdiplus();
    // Ctrl's default font is taken when there is one; otherwise this context loads a font of its
    // own.
    VFont* font = Ctrl::GetDefaultFont();
    if (font != nullptr) {
        m_font = VObjectRef<VFont>(font);
    } else {
        font = new VFont();
        font->LoadFont(DefaultFontName(), kDefaultFontSize, 0.0, VFont::kWeightNormal, true);
        m_font = VObjectRef<VFont>(font, true);
    }
    InitializeWithWindowsContext(window, dc);
}

GraphicsContext::~GraphicsContext()
{
    // Runs first, so that the caller's device context gets its own pen and font back before
    // anything else is torn down. The device context itself is the caller's and is not deleted.
    Uninitialize();
    if (m_pMeasuringString != nullptr)
        m_pMeasuringString->Release();
    if (m_bGdiplusStarted) {
        try {
            Gdiplus::GdiplusShutdown(m_gdiplusToken);
        } catch (...) {
            VLog::Trace("Exception when shutting down GDI+\n");
        }
    }
    delete[] m_pTextBuffer;
    if (m_pBitmapFont != nullptr)
        m_pBitmapFont->Release();
}

void GraphicsContext::InitializeWithWindowsContext(WindowHandle window, DeviceContext dc)
{
    // Binding the same pair again changes nothing: the pen from SetColour, the saved states and
    // the memory context all stay.
    if (m_bOwnsImageContext && window == m_hWnd && dc == m_hDC)
        return;
    // Must run while m_hDC still names the old device context, since that is where the old pen and
    // font are selected back.
    Uninitialize();
    m_hWnd = window;
    m_hDC = dc;
    // A memory context that images are selected into as the source of a blit. It can be null; the
    // image methods test for that.
    m_hImageDC = CreateCompatibleDC(dc);
    m_bOwnsImageContext = true;
    // The stored ids belong to the previous device context and mean nothing to the new one.
    m_savedStateCount = 0;
    if (m_pBitmapFont != nullptr) {
        m_pBitmapFont->Release();
        m_pBitmapFont = nullptr;
    }
}

void GraphicsContext::Uninitialize()
{
    // SetColour's pen goes with the binding, so that no paint leaks one.
    if (m_hPen != nullptr) {
        // Selected out before it is deleted, and cleared afterwards, so a second call finds
        // nothing left to undo.
        SelectObject(m_hDC, static_cast<HGDIOBJ>(m_hPreviousPen));
        DeleteObject(m_hPen);
        m_hPen = nullptr;
        m_hPreviousPen = nullptr;
    }
    // The flag also tells whether a binding exists at all, which makes this method harmless when
    // there is none.
    if (!m_bOwnsImageContext)
        return;
    if (m_hInitialFont != nullptr) {
        SelectObject(m_hDC, static_cast<HGDIOBJ>(m_hInitialFont));
        m_hInitialFont = nullptr;
    }
    DeleteDC(m_hImageDC);
    m_hImageDC = nullptr;
    m_bOwnsImageContext = false;
}

GraphicsContext::LinesBatchObserver GraphicsContext::SetLinesBatchObserver(LinesBatchObserver observer)
{
    LinesBatchObserver previous = s_linesBatchObserver;
    s_linesBatchObserver = observer;
    // Handing back the old observer lets a caller put it in place again when done.
    return previous;
}

// ---- state

void GraphicsContext::SetColour(const SColour& colour)
{
    // The device context's own pen is put back before the new one goes in. That frees the old pen
    // for deletion and keeps m_hPreviousPen the pen from before the first SetColour, not one
    // already deleted.
    if (m_hPen != nullptr) {
        SelectObject(m_hDC, static_cast<HGDIOBJ>(m_hPreviousPen));
        DeleteObject(m_hPen);
    }
    // A COLORREF has no alpha, so the lines of LineTo are opaque whatever the colour says.
    m_hPen = CreatePen(PS_SOLID, 1, Gdi::ToColorRef(colour));
    m_hPreviousPen = SelectObject(m_hDC, m_hPen);
}

bool GraphicsContext::SaveState()
{
    if (m_savedStateCount < kMaxSavedStates)
        m_savedStates[m_savedStateCount++] = SaveDC(m_hDC);
    return true;
}

bool GraphicsContext::RestoreState()
{
    // Restores by the id SaveDC gave, last saved first. With nothing saved the device context is
    // left alone.
    if (m_savedStateCount > 0)
        RestoreDC(m_hDC, m_savedStates[--m_savedStateCount]);
    return true;
}

bool GraphicsContext::SetClipRect(int x, int y, int width, int height)
{
    const int left = x + m_originOffset.m_x;
    const int top = y + m_originOffset.m_y;
    // The clip can only shrink here: the new area is the overlap with the old one, and widening it
    // again takes a RestoreState to a state saved earlier. The right and bottom edges are outside,
    // so x = 0 and width = 10 keep columns 0 to 9.
    IntersectClipRect(m_hDC, left, top, left + width, top + height);
    return true;
}

bool GraphicsContext::IntersectClipRegion(const VArray1<SPoint>& polygon)
{
    const int count = static_cast<int>(polygon.Count());
    // No points means no change, not an empty clip.
    if (count == 0)
        return true;
    const int ox = m_originOffset.m_x;
    const int oy = m_originOffset.m_y;
    // Between BeginPath and EndPath the line calls record an outline and draw nothing.
    BeginPath(m_hDC);
    MoveToEx(m_hDC, polygon[0].m_x + ox, polygon[0].m_y + oy, nullptr);
    for (int i = 1; i < count; ++i)
        ::LineTo(m_hDC, polygon[i].m_x + ox, polygon[i].m_y + oy);
    // Closes the outline when the caller's last point is not already the first one.
    if (polygon[count - 1] != polygon[0])
        ::LineTo(m_hDC, polygon[0].m_x + ox, polygon[0].m_y + oy);
    EndPath(m_hDC);
    return !SelectClipPath(m_hDC, RGN_AND);
}

bool GraphicsContext::IntersectClipArc(int centreX, int centreY, int radius, float start, float end, bool clockwise)
{
    const int cx = centreX + m_originOffset.m_x;
    const int cy = centreY + m_originOffset.m_y;
    // Radians become degrees, which AngleArc counts counter-clockwise. From 0 to pi / 2, clockwise
    // gives a start of 0 and a sweep of 90; otherwise the start is 90 and the sweep -90.
    const float startDegrees = static_cast<float>((clockwise ? start : end) * 180.0 / kPi);
    const float sweepDegrees = static_cast<float>((clockwise ? end - start : start - end) * 180.0 / kPi);
    BeginPath(m_hDC);
    // Starting at the centre makes the path a pie slice: AngleArc first draws a line from the
    // current position to the start of the arc, and the last line comes back to the centre.
    MoveToEx(m_hDC, cx, cy, nullptr);
    // A negative radius would turn into a huge DWORD, so it becomes 0.
    AngleArc(m_hDC, cx, cy, static_cast<DWORD>(std::max(radius, 0)), startDegrees, sweepDegrees);
    ::LineTo(m_hDC, cx, cy);
    EndPath(m_hDC);
    return !SelectClipPath(m_hDC, RGN_AND);
}

// ---- images

void GraphicsContext::DrawImage(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    // Empty sizes stop here because ImageSpans divides by the source length.
    if (image == nullptr || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // BitBlt and StretchBlt with SRCCOPY ignore alpha, so an image with transparency goes through
    // AlphaBlend at full strength.
    if (image->HasTransparency()) {
        DrawImageWithAlpha(image, dx, dy, dw, dh, sx, sy, sw, sh, 1.0f);
        return;
    }
    if (image->GetImageRef() == nullptr || m_hImageDC == nullptr || image->Width() < 1 || image->Height() < 1)
        return;
    HGDIOBJ previous = SelectObject(m_hImageDC, image->GetImageRef());
    ForEachImagePiece(*image, dx + m_originOffset.m_x, dy + m_originOffset.m_y, dw, dh, sx, sy, sw, sh,
                      [&](const ImageSpan& x, const ImageSpan& y) {
                          // The choice is made for each piece: the covered middle may be a plain
                          // copy while an edge piece stretches its single pixel.
                          if (x.destinationLength == x.sourceLength && y.destinationLength == y.sourceLength)
                              BitBlt(m_hDC, x.destination, y.destination, x.destinationLength, y.destinationLength,
                                     m_hImageDC, x.source, y.source, SRCCOPY);
                          else
                              StretchBlt(m_hDC, x.destination, y.destination, x.destinationLength,
                                         y.destinationLength, m_hImageDC, x.source, y.source, x.sourceLength,
                                         y.sourceLength, SRCCOPY);
                      });
    // The old bitmap goes back so that the image's bitmap is not left selected: GDI allows a
    // bitmap in one device context at a time and does not delete it while selected.
    SelectObject(m_hImageDC, previous);
}

void GraphicsContext::DrawImageWithTransparency(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy,
                                                const SColour& key)
{
    if (image == nullptr || dw < 1 || dh < 1 || image->GetImageRef() == nullptr || m_hImageDC == nullptr)
        return;
    HGDIOBJ previous = SelectObject(m_hImageDC, image->GetImageRef());
    // Pixels of the key colour are left out. Source and destination have the same size, so nothing
    // is scaled, and the source rectangle is passed on without the cutting ImageSpans does for the
    // other image methods.
    TransparentBlt(m_hDC, dx + m_originOffset.m_x, dy + m_originOffset.m_y, dw, dh, m_hImageDC, sx, sy, dw, dh,
                   Gdi::ToColorRef(key));
    SelectObject(m_hImageDC, previous);
}

void GraphicsContext::DrawImageWithAlpha(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                                         float alpha)
{
    if (image == nullptr || dw < 1 || dh < 1 || sw < 1 || sh < 1)
        return;
    alpha = std::min(alpha, 1.0f);
    // Also refuses NaN.
    if (!(alpha > 0.0f) || image->GetImageRef() == nullptr || m_hImageDC == nullptr || image->Width() < 1 ||
        image->Height() < 1)
        return;
    // The overall alpha is cut to a byte: 1.0 gives 255 and 0.5 gives 127. AC_SRC_ALPHA multiplies
    // it with each pixel's own alpha and expects colours already multiplied by that alpha.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(alpha * 255.0f), AC_SRC_ALPHA};
    HGDIOBJ previous = SelectObject(m_hImageDC, image->GetImageRef());
    ForEachImagePiece(*image, dx + m_originOffset.m_x, dy + m_originOffset.m_y, dw, dh, sx, sy, sw, sh,
                      [&](const ImageSpan& x, const ImageSpan& y) {
                          AlphaBlend(m_hDC, x.destination, y.destination, x.destinationLength, y.destinationLength,
                                     m_hImageDC, x.source, y.source, x.sourceLength, y.sourceLength, blend);
                      });
    SelectObject(m_hImageDC, previous);
}

// ---- GDI lines and pixels

void GraphicsContext::MoveTo(int x, int y)
{
    // The position is kept by the device context, not by this class. DrawGrid, DrawLine and the
    // clip paths move it too, so none of them may come between a MoveTo and its LineTo.
    MoveToEx(m_hDC, x + m_originOffset.m_x, y + m_originOffset.m_y, nullptr);
}

// Draws with the pen SetColour selected. GDI leaves out the end pixel itself.
void GraphicsContext::LineTo(int x, int y)
{
    ::LineTo(m_hDC, x + m_originOffset.m_x, y + m_originOffset.m_y);
}

void GraphicsContext::DrawGrid(int x1, int y1, int x2, int y2, const SColour& colour, int step)
{
    // A step of 0 or less would keep the loops below from ending.
    if (step < 1)
        return;
    const int ox = m_originOffset.m_x;
    const int oy = m_originOffset.m_y;
    SelectedObject pen(m_hDC, CreatePen(PS_SOLID, 1, Gdi::ToColorRef(colour)));
    // Lines start at the first edge and the far edge gets one only when the step meets it: from 0
    // to 10 with step 4 they stand at 0, 4 and 8.
    for (int x = x1; x <= x2; x += step) {
        MoveToEx(m_hDC, x + ox, y1 + oy, nullptr);
        ::LineTo(m_hDC, x + ox, y2 + oy);
    }
    for (int y = y1; y <= y2; y += step) {
        MoveToEx(m_hDC, x1 + ox, y + oy, nullptr);
        ::LineTo(m_hDC, x2 + ox, y + oy);
    }
}

void GraphicsContext::DrawLine(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle style, float lineWidth)
{
    const int ox = m_originOffset.m_x;
    const int oy = m_originOffset.m_y;
    // A plain one-pixel line along an axis needs no blending, so GDI draws it sharp. Slanted,
    // dashed, wide or translucent lines take the anti-aliased way through GDI+.
    if ((x1 == x2 || y1 == y2) && colour.iAlpha() == 255 && lineWidth == 1.0f && style == eLineSolid) {
        SelectedObject pen(m_hDC, CreatePen(PS_SOLID, 1, Gdi::ToColorRef(colour)));
        const int previousMode = SetBkMode(m_hDC, TRANSPARENT);
        MoveToEx(m_hDC, x1 + ox, y1 + oy, nullptr);
        ::LineTo(m_hDC, x2 + ox, y2 + oy);
        SetBkMode(m_hDC, previousMode);
        return;
    }
    Gdi::Graphics graphics(m_hDC);
    Smooth(graphics, false);
    Pen pen(colour, style, lineWidth, true);
    GdipDrawLineI(graphics.Get(), pen.Get(), x1 + ox, y1 + oy, x2 + ox, y2 + oy);
}

void GraphicsContext::BlendPixel(int x, int y, const SColour& colour, int weight)
{
    // Takes device coordinates: DrawAALine has already added the origin.
    const COLORREF old = GetPixel(m_hDC, x, y);
    auto channel = [weight](int before, int after) {
        // Mixes by weight / 255 and rounds, with a shift in place of the division. For before = 0,
        // after = 255 and weight = 128, v is 32768, and (32768 + 128) >> 8 gives 128. Weight 0
        // keeps the old value and weight 255 gives the new one exactly.
        const int v = (255 - weight) * before + weight * after + 128;
        return (v + v / 256) >> 8;
    };
    SetPixelV(m_hDC, x, y,
              RGB(channel(GetRValue(old), colour.iRed()), channel(GetGValue(old), colour.iGreen()),
                  channel(GetBValue(old), colour.iBlue())));
}

// Style and width have no names because they are not used: the line is solid and of fixed
// thickness.
void GraphicsContext::DrawAALine(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle, float)
{
    x1 += m_originOffset.m_x;
    x2 += m_originOffset.m_x;
    y1 += m_originOffset.m_y;
    y2 += m_originOffset.m_y;
    // Also keeps the division for step safe: when the ends differ, the distance along the longer
    // axis is not 0.
    if (x1 == x2 && y1 == y2)
        return;
    const int alpha = colour.iAlpha();
    // Along the longer axis, one step a pixel; the position across it is
    // kept in 1/256 pixel and spread over the pixel and its two neighbours.
    const bool alongX = std::abs(y2 - y1) < std::abs(x2 - x1);
    // From here on a runs along the longer axis and b across it, so one loop serves both
    // directions; the ends are swapped if needed so that a rises.
    int a1 = alongX ? x1 : y1;
    int b1 = alongX ? y1 : x1;
    int a2 = alongX ? x2 : y2;
    int b2 = alongX ? y2 : x2;
    if (a1 > a2) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    // From (0, 0) to (4, 2) the step is 2 * 256 / 4 = 128, half a pixel, and position runs 0, 128,
    // 256, 384. The end pixel at a2 is not drawn.
    const int step = (b2 - b1) * 256 / (a2 - a1);
    int position = b1 * 256;
    for (int a = a1; a < a2; ++a, position += step) {
        // Rounds to the nearest pixel: position 128, which is half a pixel, gives 1.
        const int nearest = (position + 128) >> 8;
        // The two neighbours share a weight of 255 before alpha, leaning to the side where the
        // exact position lies. At position 0 below gets 128 and above 127; at 128 nearest is 1,
        // below gets 0 and above 255, as the line lies midway between pixels 0 and 1.
        const int below = ((position - 128) & 255) * alpha / 255;
        const int above = (127 - static_cast<int8_t>(position & 255)) * alpha / 255;
        if (alongX) {
            BlendPixel(a, nearest, colour, alpha);
            BlendPixel(a, nearest + 1, colour, below);
            BlendPixel(a, nearest - 1, colour, above);
        } else {
            BlendPixel(nearest, a, colour, alpha);
            BlendPixel(nearest + 1, a, colour, below);
            BlendPixel(nearest - 1, a, colour, above);
        }
    }
}

void GraphicsContext::DrawPixel(int x, int y, const SColour& colour)
{
    // Alpha is dropped here: the pixel is replaced, not blended.
    SetPixel(m_hDC, x + m_originOffset.m_x, y + m_originOffset.m_y, Gdi::ToColorRef(colour));
}

// ---- poly-lines

void GraphicsContext::StrokePolygon(int count, const SColour& colour, eLineStyle style, float lineWidth)
{
    // Draws the first count points of s_points, which CopyPoints must have filled just before,
    // origin included. The line stays open: the last point is not joined to the first.
    Gdi::Graphics graphics(m_hDC);
    Smooth(graphics, false);
    Pen pen(colour, style, lineWidth);
    GdipDrawLinesI(graphics.Get(), pen.Get(), s_points.data(), count);
}

void GraphicsContext::FillPolygon(int count, const SColour& colour)
{
    Gdi::Graphics graphics(m_hDC);
    Smooth(graphics, false);
    SolidBrush brush(colour);
    // Unlike the stroke, the fill closes the shape from the last point back to the first.
    GdipFillPolygonI(graphics.Get(), brush.Get(), s_points.data(), count, Gdiplus::FillModeAlternate);
}

namespace {

int CopyPoints(const int* xs, const int* ys, int count, const SPoint& origin)
{
    // A result of 0 tells the callers to draw nothing, so null arrays and empty counts end here.
    if (xs == nullptr || ys == nullptr || count <= 0)
        return 0;
    Gdiplus::Point* points = ScratchPoints(count);
    for (int i = 0; i < count; ++i)
        points[i] = Gdiplus::Point(xs[i] + origin.m_x, ys[i] + origin.m_y);
    return count;
}

int CopyPoints(const VArray1<SPoint>& source, const SPoint& origin)
{
    const int count = static_cast<int>(source.Count());
    Gdiplus::Point* points = ScratchPoints(count);
    for (int i = 0; i < count; ++i)
        points[i] = Gdiplus::Point(source[i].m_x + origin.m_x, source[i].m_y + origin.m_y);
    return count;
}

} // namespace

void GraphicsContext::DrawPolyLine(const int* xs, const int* ys, int count, const SColour& colour, eLineStyle style,
                                   float lineWidth)
{
    if (const int copied = CopyPoints(xs, ys, count, m_originOffset))
        StrokePolygon(copied, colour, style, lineWidth);
}

void GraphicsContext::DrawPolyLine(const VArray1<SPoint>& points, const SColour& colour, eLineStyle style,
                                   float lineWidth)
{
    if (const int copied = CopyPoints(points, m_originOffset))
        StrokePolygon(copied, colour, style, lineWidth);
}

void GraphicsContext::DrawPolyLineSolid(const int* xs, const int* ys, int count, const SColour& colour)
{
    if (const int copied = CopyPoints(xs, ys, count, m_originOffset))
        FillPolygon(copied, colour);
}

void GraphicsContext::DrawPolyLineSolid(const VArray1<SPoint>& points, const SColour& colour)
{
    if (const int copied = CopyPoints(points, m_originOffset))
        FillPolygon(copied, colour);
}

// ---- rectangles and gradients

void GraphicsContext::DrawRect(int x, int y, int width, int height, const SColour& colour, eLineStyle style,
                               float lineWidth)
{
    if (colour.iAlpha() == 0)
        return;
    Gdi::Graphics graphics(m_hDC);
    Pen pen(colour, style, lineWidth, true);
    // GDI+ draws the outline through both x and x + width, so 1 is taken off to stay inside: at x
    // = 0 with width 10 the edges lie in columns 0 and 9.
    GdipDrawRectangleI(graphics.Get(), pen.Get(), x + m_originOffset.m_x, y + m_originOffset.m_y, width - 1,
                       height - 1);
}

void GraphicsContext::DrawRectSolid(int x, int y, int width, int height, const SColour& colour)
{
    if (colour.iAlpha() == 0)
        return;
    const int left = x + m_originOffset.m_x;
    const int top = y + m_originOffset.m_y;
    // An opaque fill needs no blending and goes through plain GDI, where FillRect leaves out the
    // right and bottom edge. Translucent colours need the GDI+ brush below.
    if (colour.iAlpha() == 255) {
        const RECT rect = {left, top, left + width, top + height};
        HBRUSH brush = CreateSolidBrush(Gdi::ToColorRef(colour));
        FillRect(m_hDC, &rect, brush);
        DeleteObject(brush);
        return;
    }
    Gdi::Graphics graphics(m_hDC);
    SolidBrush brush(colour);
    GdipFillRectangleI(graphics.Get(), brush.Get(), left, top, width, height);
}

// Behind all the linear fills. A negative radius means a plain rectangle; the rounded callers
// raise theirs to at least 0, so they always take the path branch.
void GraphicsContext::FillGradient(int x, int y, int width, int height, int radius, const SPoint& start,
                                   const SPoint& end, const VArray1<float>& locations, const VArray1<SColour>& colours)
{
    // When the two lists differ in length, the extra entries of the longer one are ignored.
    const int count = static_cast<int>(std::min(locations.Count(), colours.Count()));
    if (count == 0)
        return;
    const int ox = m_originOffset.m_x;
    const int oy = m_originOffset.m_y;
    if (static_cast<int>(s_gradientPositions.size()) < count) {
        s_gradientPositions.resize(count, 0.0f);
        s_gradientColours.resize(count, 0xFF000000u);
    }
    for (int i = 0; i < count; ++i) {
        s_gradientPositions[i] = locations[i];
        s_gradientColours[i] = Gdi::ToArgb(colours[i]);
    }
    // The brush lies in the same coordinates as the shape, so its ends need the origin too;
    // without it the gradient would slide against the rectangle.
    const Gdiplus::Point p1(start.m_x + ox, start.m_y + oy);
    const Gdiplus::Point p2(end.m_x + ox, end.m_y + oy);
    Gdiplus::GpLineGradient* brush = nullptr;
    // The end colours given here are those of the first and last stop; the preset blend then sets
    // all the stops. Tiling repeats the gradient where the shape reaches beyond start and end.
    GdipCreateLineBrushI(&p1, &p2, s_gradientColours[0], s_gradientColours[count - 1], Gdiplus::WrapModeTile, &brush);
    if (brush == nullptr)
        return;
    // GDI+ wants the first position to be 0 and the last to be 1, as TwoStops provides; lists from
    // a caller must do the same.
    GdipSetLinePresetBlend(brush, s_gradientColours.data(), s_gradientPositions.data(), count);
    Gdi::Graphics graphics(m_hDC);
    if (radius < 0) {
        GdipFillRectangleI(graphics.Get(), brush, x + ox, y + oy, width, height);
    } else {
        Smooth(graphics, false);
        Path path;
        AddRoundedRect(path.Get(), x + ox, y + oy, width, height, radius);
        GdipFillPath(graphics.Get(), brush, path.Get());
    }
    GdipDeleteBrush(brush);
}

namespace {

// The two-colour gradient as its two stops.
struct TwoStops
{
    TwoStops(const SColour& first, const SColour& second)
    {
        positions.Append(0.0f);
        positions.Append(1.0f);
        colours.Append(first);
        colours.Append(second);
    }
    VArray1<float> positions;
    VArray1<SColour> colours;
};

} // namespace

void GraphicsContext::DrawRectLinearFill(int x, int y, int width, int height, const SPoint& start, const SPoint& end,
                                         const SColour& first, const SColour& second)
{
    // Both forms of the fill go through FillGradient, the two-colour one as a list with stops at 0
    // and 1.
    const TwoStops stops(first, second);
    FillGradient(x, y, width, height, -1, start, end, stops.positions, stops.colours);
}

void GraphicsContext::DrawRectLinearFill(int x, int y, int width, int height, const SPoint& start, const SPoint& end,
                                         const VArray1<float>& locations, const VArray1<SColour>& colours)
{
    FillGradient(x, y, width, height, -1, start, end, locations, colours);
}

void GraphicsContext::DrawRoundedRectLinearFill(int x, int y, int width, int height, int radius, const SPoint& start,
                                                const SPoint& end, const SColour& first, const SColour& second)
{
    const TwoStops stops(first, second);
    // Clamped because a negative radius is FillGradient's sign for a plain rectangle.
    FillGradient(x, y, width, height, std::max(radius, 0), start, end, stops.positions, stops.colours);
}

void GraphicsContext::DrawRoundedRectLinearFill(int x, int y, int width, int height, int radius, const SPoint& start,
                                                const SPoint& end, const VArray1<float>& locations,
                                                const VArray1<SColour>& colours)
{
    FillGradient(x, y, width, height, std::max(radius, 0), start, end, locations, colours);
}

// ---- curves

void GraphicsContext::DrawRoundedRect(int x, int y, int width, int height, int radius, const SColour& colour,
                                      eLineStyle style, float lineWidth)
{
    Gdi::Graphics graphics(m_hDC);
    Smooth(graphics, false);
    Pen pen(colour, style, lineWidth);
    Path path;
    AddRoundedRect(path.Get(), x + m_originOffset.m_x, y + m_originOffset.m_y, width, height, radius);
    GdipDrawPath(graphics.Get(), pen.Get(), path.Get());
}

void GraphicsContext::DrawRoundedRectSolid(int x, int y, int width, int height, int radius, const SColour& colour)
{
    if (colour.iAlpha() == 0)
        return;
    Gdi::Graphics graphics(m_hDC);
    Smooth(graphics, false);
    SolidBrush brush(colour);
    Path path;
    AddRoundedRect(path.Get(), x + m_originOffset.m_x, y + m_originOffset.m_y, width, height, radius);
    GdipFillPath(graphics.Get(), brush.Get(), path.Get());
}

void GraphicsContext::DrawEllipse(int x, int y, int width, int height, const SColour& colour, eLineStyle style,
                                  float lineWidth)
{
    Gdi::Graphics graphics(m_hDC);
    Smooth(graphics, false);
    Pen pen(colour, style, lineWidth);
    // The box goes in whole, without the 1 that DrawRect takes off, so the curve touches x + width
    // and y + height.
    GdipDrawEllipseI(graphics.Get(), pen.Get(), x + m_originOffset.m_x, y + m_originOffset.m_y, width, height);
}

void GraphicsContext::DrawEllipseSolid(int x, int y, int width, int height, const SColour& colour)
{
    Gdi::Graphics graphics(m_hDC);
    Smooth(graphics, false);
    SolidBrush brush(colour);
    GdipFillEllipseI(graphics.Get(), brush.Get(), x + m_originOffset.m_x, y + m_originOffset.m_y, width, height);
}

void GraphicsContext::DrawArc(int x, int y, int width, int height, float start, float end, const SColour& colour,
                              eLineStyle style, float lineWidth)
{
    // GDI+ turns clockwise on screen, the interface counter-clockwise.
    const float startDegrees = static_cast<float>(-start * 180.0 / kPi);
    // end is an angle, not a length, while GDI+ wants a sweep. From pi / 2 to pi the start is -90
    // and the sweep -180 + 90 = -90, a quarter turn counter-clockwise.
    const float sweepDegrees = static_cast<float>(-end * 180.0 / kPi) - startDegrees;
    Gdi::Graphics graphics(m_hDC);
    Smooth(graphics, false);
    Pen pen(colour, style, lineWidth);
    GdipDrawArcI(graphics.Get(), pen.Get(), x + m_originOffset.m_x, y + m_originOffset.m_y, width, height, startDegrees,
                 sweepDegrees);
}

void GraphicsContext::DrawBezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 const SColour& colour, eLineStyle style, float lineWidth)
{
    const float ox = static_cast<float>(m_originOffset.m_x);
    const float oy = static_cast<float>(m_originOffset.m_y);
    Gdi::Graphics graphics(m_hDC);
    Smooth(graphics, true);
    Pen pen(colour, style, lineWidth);
    // The curve runs from the first point to the fourth; the second and third only pull it.
    GdipDrawBezier(graphics.Get(), pen.Get(), x1 + ox, y1 + oy, x2 + ox, y2 + oy, x3 + ox, y3 + oy, x4 + ox, y4 + oy);
}

// ---- float paths

void GraphicsContext::DrawLineFloat(float x1, float y1, float x2, float y2, const SColour& colour, eLineStyle style,
                                    float lineWidth)
{
    if (!m_bGdiplusStarted)
        return;
    const float ox = static_cast<float>(m_originOffset.m_x);
    const float oy = static_cast<float>(m_originOffset.m_y);
    Gdi::Graphics graphics(m_hDC);
    Smooth(graphics, true);
    Pen pen(colour, style, lineWidth);
    GdipSetPenLineJoin(pen.Get(), Gdiplus::LineJoinRound);
    // Square caps carry the line half its width past both ends.
    GdipSetPenStartCap(pen.Get(), Gdiplus::LineCapSquare);
    GdipSetPenEndCap(pen.Get(), Gdiplus::LineCapSquare);
    GdipDrawLine(graphics.Get(), pen.Get(), x1 + ox, y1 + oy, x2 + ox, y2 + oy);
}

void GraphicsContext::DrawAAPolyLineFloat(const float* xs, const float* ys, int count, const SColour& colour,
                                          eLineStyle style, float lineWidth)
{
    // One point makes no line, and the loop below counts on having at least two.
    if (!m_bGdiplusStarted || xs == nullptr || ys == nullptr || count < 2)
        return;
    // Under Smooth's half-pixel mode whole coordinates are pixel edges, so the extra half puts
    // them on pixel centres: 3 becomes 3.5, the middle of pixel 3.
    const float ox = static_cast<float>(m_originOffset.m_x) + 0.5f;
    const float oy = static_cast<float>(m_originOffset.m_y) + 0.5f;
    Gdi::Graphics graphics(m_hDC);
    Smooth(graphics, true);
    Pen pen(colour, style, lineWidth);
    GdipSetPenLineJoin(pen.Get(), Gdiplus::LineJoinRound);
    GdipSetPenStartCap(pen.Get(), Gdiplus::LineCapSquare);
    Gdiplus::PointF batch[kPolyLineBatch];
    // Each batch starts where the last one ended, so the line has no gap.
    for (int first = 0; first < count - 1;) {
        // For 600 points the batches begin at 0, 255 and 510 and hold 256, 256 and 90 points;
        // first then reaches 599 and the loop ends. n is at least 2, so first moves on each time.
        const int n = std::min(kPolyLineBatch, count - first);
        for (int i = 0; i < n; ++i)
            batch[i] = Gdiplus::PointF(xs[first + i] + ox, ys[first + i] + oy);
        // The observer sees n pairs of x and y, one after the other, with the origin and the half
        // pixel already added.
        if (s_linesBatchObserver != nullptr)
            s_linesBatchObserver(&batch[0].X, n);
        GdipDrawLines(graphics.Get(), pen.Get(), batch, n);
        first += n - 1;
    }
}

void GraphicsContext::DrawAAPolyLineFloatSolid(const float* xs, const float* ys, int count, const SColour& colour)
{
    if (!m_bGdiplusStarted || xs == nullptr || ys == nullptr || count <= 0)
        return;
    // No half pixel here, unlike the line above: whole coordinates stay on pixel edges, so a
    // filled shape covers whole pixels along its straight sides.
    const float ox = static_cast<float>(m_originOffset.m_x);
    const float oy = static_cast<float>(m_originOffset.m_y);
    // Kept between calls and only grown, so GDI+ is told count and not the size of the vector.
    if (static_cast<int>(s_floatPoints.size()) < count)
        s_floatPoints.resize(count);
    for (int i = 0; i < count; ++i)
        s_floatPoints[i] = Gdiplus::PointF(xs[i] + ox, ys[i] + oy);
    Gdi::Graphics graphics(m_hDC);
    Smooth(graphics, true);
    SolidBrush brush(colour);
    GdipFillPolygon(graphics.Get(), brush.Get(), s_floatPoints.data(), count, Gdiplus::FillModeAlternate);
}

} // namespace VCtrl
