/*
 * Gives a drawing surface its base behaviour: overloads taking points, sizes and rectangles unpack
 * them into plain numbers, and the forms they end in have empty bodies. A call therefore passes
 * from the structured form to the integer form of the same name, and draws nothing if it ends in a
 * body defined here. The forwarding calls are unqualified, so an integer form overridden as a
 * virtual also serves the overloads that forward to it. The methods that return bool answer false,
 * and only the text fitting at the end computes a result.
 */
#include "VCtrl/IGraphicsContext.h"

namespace VCtrl {

IGraphicsContext::IGraphicsContext() = default;

IGraphicsContext::~IGraphicsContext() = default;

// ---- images

void IGraphicsContext::DrawImage(VImage*) {}

// Takes the point apart and ends in the overload with two ints. The form without a position has
// its own empty body and is not reached from here.
void IGraphicsContext::DrawImage(VImage* image, const SPoint& position)
{
    DrawImage(image, position.m_x, position.m_y);
}

void IGraphicsContext::DrawImage(VImage*, int, int) {}

// Takes eight plain ints and is not the target of the point and size form below, so an
// implementation of one does not serve the other.
void IGraphicsContext::DrawImage(VImage*, int, int, int, int, int, int, int, int) {}

// Unlike the transparency and alpha forms that take points and sizes, this one does not unpack its
// arguments into the integer overload; a derived class has to handle it separately.
void IGraphicsContext::DrawImage(VImage*, const SPoint&, const SSize&, const SPoint&, const SSize&) {}

// One size serves both the destination and the source area, so this form cannot ask for scaling.
// The integer form expects destination, size, then source position, in that order.
void IGraphicsContext::DrawImageWithTransparency(VImage* image, const SPoint& destination, const SSize& size,
                                                 const SPoint& source, const SColour& key)
{
    DrawImageWithTransparency(image, destination.m_x, destination.m_y, size.m_width, size.m_height, source.m_x,
                              source.m_y, key);
}

void IGraphicsContext::DrawImageWithTransparency(VImage*, int, int, int, int, int, int, const SColour&) {}

// Destination and source each bring their own size, so the two may differ. Alpha is handed on as
// given, without a clamp to any range.
void IGraphicsContext::DrawImageWithAlpha(VImage* image, const SPoint& destination, const SSize& destinationSize,
                                          const SPoint& source, const SSize& sourceSize, float alpha)
{
    DrawImageWithAlpha(image, destination.m_x, destination.m_y, destinationSize.m_width, destinationSize.m_height,
                       source.m_x, source.m_y, sourceSize.m_width, sourceSize.m_height, alpha);
}

void IGraphicsContext::DrawImageWithAlpha(VImage*, int, int, int, int, int, int, int, int, float) {}

void IGraphicsContext::DrawImageEdgeTiled(VImage*, const SColour&, const SRect&, int, float) {}

void IGraphicsContext::DrawImageTiled(VImage*, const SPoint&, const SSize&) {}

// ---- lines

void IGraphicsContext::MoveTo(int, int) {}

void IGraphicsContext::LineTo(int, int) {}

void IGraphicsContext::DrawGrid(int, int, int, int, const SColour&, int) {}

// Unpacks both end points for the integer overload; colour, style and width pass through
// unchanged. DrawAALine is not involved, so implementing that one has no effect on calls made
// here.
void IGraphicsContext::DrawLine(const SPoint& from, const SPoint& to, const SColour& colour, eLineStyle style,
                                float lineWidth)
{
    DrawLine(from.m_x, from.m_y, to.m_x, to.m_y, colour, style, lineWidth);
}

void IGraphicsContext::DrawLine(int, int, int, int, const SColour&, eLineStyle, float) {}

void IGraphicsContext::DrawAALine(int, int, int, int, const SColour&, eLineStyle, float) {}

// The two coordinate arrays run in parallel, with the count as the third argument. The VArray1
// form below does not convert its points into such arrays, so each form stands alone.
void IGraphicsContext::DrawPolyLine(const int*, const int*, int, const SColour&, eLineStyle, float) {}

void IGraphicsContext::DrawPolyLine(const VArray1<SPoint>&, const SColour&, eLineStyle, float) {}

void IGraphicsContext::DrawPolyLineSolid(const int*, const int*, int, const SColour&) {}

void IGraphicsContext::DrawPolyLineSolid(const VArray1<SPoint>&, const SColour&) {}

void IGraphicsContext::DrawPixel(int, int, const SColour&) {}

// The int between point and colour is unnamed and has no influence on the pixel. GetPoint is
// called once for each coordinate.
void IGraphicsContext::DrawPixel(VPoint& point, int, const SColour& colour)
{
    DrawPixel(point.GetPoint().m_x, point.GetPoint().m_y, colour);
}

// ---- rectangles

void IGraphicsContext::DrawRect(const SRect& rect, const SColour& colour, eLineStyle style, float lineWidth)
{
    // SRect holds an origin and a size, not two corners, so its four numbers fit the integer form
    // without any arithmetic.
    DrawRect(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, rect.m_size.m_height, colour, style,
             lineWidth);
}

void IGraphicsContext::DrawRect(const SPoint& origin, const SSize& size, const SColour& colour, eLineStyle style,
                                float lineWidth)
{
    DrawRect(origin.m_x, origin.m_y, size.m_width, size.m_height, colour, style, lineWidth);
}

// Turns two corners into an origin and a size. Corners (10, 20) and (110, 70) become origin (10,
// 20), width 100 and height 50. The corners are not sorted, so an x2 smaller than x1 reaches
// DrawRect as a negative width.
void IGraphicsContext::DrawRectXY(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle style,
                                  float lineWidth)
{
    DrawRect(x1, y1, x2 - x1, y2 - y1, colour, style, lineWidth);
}

void IGraphicsContext::DrawRect(int, int, int, int, const SColour&, eLineStyle, float) {}

void IGraphicsContext::DrawRectSolid(const SRect& rect, const SColour& colour)
{
    DrawRectSolid(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, rect.m_size.m_height, colour);
}

void IGraphicsContext::DrawRectSolid(const SPoint& origin, const SSize& size, const SColour& colour)
{
    DrawRectSolid(origin.m_x, origin.m_y, size.m_width, size.m_height, colour);
}

void IGraphicsContext::DrawRectSolidXY(int x1, int y1, int x2, int y2, const SColour& colour)
{
    DrawRectSolid(x1, y1, x2 - x1 + 1, y2 - y1, colour);
}

void IGraphicsContext::DrawRectSolid(int, int, int, int, const SColour&) {}

// The form with two colours does not build arrays for the form with VArray1 arguments. Both have
// empty bodies, so a derived class that wants both kinds of fill needs to implement both.
void IGraphicsContext::DrawRectLinearFill(int, int, int, int, const SPoint&, const SPoint&, const SColour&,
                                          const SColour&)
{
}

void IGraphicsContext::DrawRectLinearFill(int, int, int, int, const SPoint&, const SPoint&, const VArray1<float>&,
                                          const VArray1<SColour>&)
{
}

// Has one int more than the plain rectangle fill, and does not fall back to that fill when the
// derived class offers no rounded one.
void IGraphicsContext::DrawRoundedRectLinearFill(int, int, int, int, int, const SPoint&, const SPoint&,
                                                 const SColour&, const SColour&)
{
}

void IGraphicsContext::DrawRoundedRectLinearFill(int, int, int, int, int, const SPoint&, const SPoint&,
                                                 const VArray1<float>&, const VArray1<SColour>&)
{
}

void IGraphicsContext::DrawRoundedRect(const SRect& rect, int radius, const SColour& colour, eLineStyle style,
                                       float)
{
    DrawRoundedRect(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, rect.m_size.m_height, radius, colour,
                    style, 1.0f);
}

void IGraphicsContext::DrawRoundedRect(const SPoint& origin, const SSize& size, int radius, const SColour& colour,
                                       eLineStyle style, float)
{
    DrawRoundedRect(origin.m_x, origin.m_y, size.m_width, size.m_height, radius, colour, style, 1.0f);
}

void IGraphicsContext::DrawRoundedRectXY(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle style,
                                         float lineWidth)
{
    // Without a radius there is nothing to round.
    DrawRectXY(x1, y1, x2, y2, colour, style, lineWidth);
}

void IGraphicsContext::DrawRoundedRect(int, int, int, int, int, const SColour&, eLineStyle, float) {}

// The radius follows the four rectangle numbers in the integer form, and as these are ints too, a
// swapped argument would still compile.
void IGraphicsContext::DrawRoundedRectSolid(const SRect& rect, int radius, const SColour& colour)
{
    DrawRoundedRectSolid(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, rect.m_size.m_height, radius,
                         colour);
}

void IGraphicsContext::DrawRoundedRectSolid(int, int, int, int, int, const SColour&) {}

// ---- text

void IGraphicsContext::DrawText(int, int, const char*, const SColour&) {}

void IGraphicsContext::DrawText(int, int, const char*, const SColour&, const SRect&) {}

// Passes the box on as position and size. Centring is left entirely to the integer form; no text
// is measured here.
void IGraphicsContext::DrawTextCentered(const SRect& box, const char* text, const SColour& colour)
{
    DrawTextCentered(box.m_origin.m_x, box.m_origin.m_y, box.m_size.m_width, box.m_size.m_height, text, colour);
}

void IGraphicsContext::DrawTextCentered(int, int, int, int, const char*, const SColour&) {}

// Takes text and colour before the four ints, unlike the overloads that start with a position.
// DrawTextCentered does not route through this form, so alignment handled here does not affect it.
void IGraphicsContext::DrawText(const char*, const SColour&, int, int, int, int, eStringHorizontalAlignment,
                                eStringVerticalAlignment)
{
}

// ---- ellipses and arcs

void IGraphicsContext::DrawEllipse(const SRect& rect, const SColour& colour, eLineStyle style, float lineWidth)
{
    // The ellipse is described by its bounding rectangle, not by a centre and radii, and the same
    // four numbers go on to the integer form.
    DrawEllipse(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, rect.m_size.m_height, colour, style,
                lineWidth);
}

void IGraphicsContext::DrawEllipse(const SPoint& origin, const SSize& size, const SColour& colour, eLineStyle style,
                                   float lineWidth)
{
    DrawEllipse(origin.m_x, origin.m_y, size.m_width, size.m_height, colour, style, lineWidth);
}

void IGraphicsContext::DrawEllipse(int, int, int, int, const SColour&, eLineStyle, float) {}

void IGraphicsContext::DrawEllipseSolid(const SRect& rect, const SColour& colour)
{
    DrawEllipseSolid(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, rect.m_size.m_height, colour);
}

void IGraphicsContext::DrawEllipseSolid(const SPoint& origin, const SSize& size, const SColour& colour)
{
    DrawEllipseSolid(origin.m_x, origin.m_y, size.m_width, size.m_height, colour);
}

void IGraphicsContext::DrawEllipseSolid(int, int, int, int, const SColour&) {}

// Start and end go through as given: no conversion of units, no ordering and no wrapping happens
// on the way, so the integer form has to deal with whatever the caller supplied.
void IGraphicsContext::DrawArc(const SRect& rect, float start, float end, const SColour& colour, eLineStyle style,
                               float lineWidth)
{
    DrawArc(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, rect.m_size.m_height, start, end, colour,
            style, lineWidth);
}

void IGraphicsContext::DrawArc(const SPoint& origin, const SSize& size, float start, float end,
                               const SColour& colour, eLineStyle style, float lineWidth)
{
    DrawArc(origin.m_x, origin.m_y, size.m_width, size.m_height, start, end, colour, style, lineWidth);
}

void IGraphicsContext::DrawArc(int, int, int, int, float, float, const SColour&, eLineStyle, float) {}

// ---- float paths

void IGraphicsContext::DrawLineFloat(float, float, float, float, const SColour&, eLineStyle, float) {}

// Float coordinates are not rounded and sent to the integer polylines, so this family needs its
// own implementation.
void IGraphicsContext::DrawAAPolyLineFloat(const float*, const float*, int, const SColour&, eLineStyle, float) {}

void IGraphicsContext::DrawAAPolyLineFloatSolid(const float*, const float*, int, const SColour&) {}

void IGraphicsContext::DrawBezier(float, float, float, float, float, float, float, float, const SColour&, eLineStyle,
                                  float)
{
}

// ---- state

void IGraphicsContext::SetFont(VFont*) {}

void IGraphicsContext::SetColour(const SColour&) {}

// The base stores nothing, and false tells the caller so. RestoreState answers alike, as there is
// nothing to go back to.
bool IGraphicsContext::SaveState()
{
    return false;
}

bool IGraphicsContext::RestoreState()
{
    return false;
}

// False here means that no clip was set: later drawing is not limited by this call. The two
// intersecting methods below report the same.
bool IGraphicsContext::SetClipRect(int, int, int, int)
{
    return false;
}

bool IGraphicsContext::IntersectClipRegion(const VArray1<SPoint>&)
{
    return false;
}

bool IGraphicsContext::IntersectClipArc(int, int, int, float, float, bool)
{
    return false;
}

// Returns the text unchanged when it fits, otherwise a version shortened with an ellipsis at its
// end. Measuring and shortening are delegated to GetTextExtent and ReduceStringToFillTextArea.
VString IGraphicsContext::FitTextToWidth(int width, const char* text)
{
    // A null text is treated as an empty one, so the measuring below works on a real string.
    VString result(text != nullptr ? text : "");
    SSize size;
    GetTextExtent(result, size);
    // Text exactly as wide as the limit still fits: with a width of 100, an extent of 100 is kept
    // and 101 is shortened.
    if (size.m_width > width) {
        // The call below takes result as its output, so the full text is copied first to keep the
        // input from changing while it is being read.
        const VString whole(result);
        ReduceStringToFillTextArea(width, whole, result, eReduceEndEllipsis);
    }
    return result;
}

} // namespace VCtrl
