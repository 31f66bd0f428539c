#pragma once
// The one drawing surface every control paints through. A control's Draw
// gets an IGraphicsContext& and never touches the platform.
//
// Coordinates are integer pixels, origin top-left, y growing downward, and
// relative to the origin offset, which the control tree sets to the position
// of the control being drawn. Most operations are empty here; the
// convenience forms forward to the primitive ones (and no context overrides
// them), and five operations every context must supply.
//
// Every drawing call takes its colour as an argument. Which calls also set
// the line width and the dash pattern is the context's contract: on
// GraphicsContext only DrawLine and DrawRect do, so callers that draw dashed
// lines bracket them with SaveState and RestoreState. Clips only ever narrow;
// RestoreState is the way back to a wider one.

#include "VFoundation/VArray.h"
#include "VFoundation/VColour.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VString.h"

class VImage;

namespace VApplication {
class VFont;
}

namespace VCtrl {

using VApplication::VFont;

// Each enumeration holds any int: values outside the named ones have their
// own meaning (a line style keeps the previous dash, a reduction is the
// middle ellipsis, an alignment keeps the box's edge).
enum eLineStyle : int {
    eLineSolid = 0,
    // 4 pixels on, 2 off, starting with a dash.
    eLineDashed = 1,
    // 2 on, 2 off.
    eLineDotted = 2,
};

enum eStringHorizontalAlignment : int {
    eAlignLeft = 0,
    eAlignCentre = 1,
    eAlignRight = 2,
};

enum eStringVerticalAlignment : int {
    // Capitals hang from the box's top edge.
    eAlignTop = 0,
    eAlignMiddle = 1,
    // The baseline one capital height above the box's bottom edge.
    eAlignBottom = 2,
};

enum eStringReductionAlgorithm : int {
    // Strip white space, then drop groups of lower-case letters.
    eReduceRemoveLetters = 0,
    // Equal parts of both ends joined by "...".
    eReduceMiddleEllipsis = 1,
    // Drop characters from the end, never below one.
    eReduceTruncateEnd = 2,
    // Drop characters from the end and mark the cut with "...", so the start
    // always shows.
    eReduceEndEllipsis = 3,
};

class IGraphicsContext
{
public:
    IGraphicsContext();
    virtual ~IGraphicsContext();
    IGraphicsContext(const IGraphicsContext&) = delete;
    IGraphicsContext& operator=(const IGraphicsContext&) = delete;

    virtual void DrawImage(VImage* image);
    virtual void DrawImage(VImage* image, const SPoint& position);
    virtual void DrawImage(VImage* image, int x, int y);
    virtual void DrawImage(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh);
    virtual void DrawImage(VImage* image, const SPoint& destination, const SSize& destinationSize,
                           const SPoint& source, const SSize& sourceSize);
    virtual void DrawImageWithTransparency(VImage* image, const SPoint& destination, const SSize& size,
                                           const SPoint& source, const SColour& key);
    virtual void DrawImageWithTransparency(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy,
                                           const SColour& key);
    virtual void DrawImageWithAlpha(VImage* image, const SPoint& destination, const SSize& destinationSize,
                                    const SPoint& source, const SSize& sourceSize, float alpha);
    virtual void DrawImageWithAlpha(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                                    float alpha);
    virtual void DrawImageEdgeTiled(VImage* image, const SColour& fill, const SRect& rect, int edge, float alpha);
    virtual void DrawImageTiled(VImage* image, const SPoint& position, const SSize& area);
    virtual void MoveTo(int x, int y);
    virtual void LineTo(int x, int y);
    virtual void DrawGrid(int x, int y, int width, int height, const SColour& colour, int spacing);
    virtual void DrawLine(const SPoint& from, const SPoint& to, const SColour& colour, eLineStyle style,
                          float lineWidth);
    virtual void DrawLine(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle style, float lineWidth);
    virtual void DrawAALine(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle style, float lineWidth);
    virtual void DrawPolyLine(const int* xs, const int* ys, int count, const SColour& colour, eLineStyle style,
                              float lineWidth);
    virtual void DrawPolyLine(const VArray1<SPoint>& points, const SColour& colour, eLineStyle style, float lineWidth);
    virtual void DrawPolyLineSolid(const int* xs, const int* ys, int count, const SColour& colour);
    virtual void DrawPolyLineSolid(const VArray1<SPoint>& points, const SColour& colour);
    virtual void DrawPixel(int x, int y, const SColour& colour);
    // The int is not used.
    virtual void DrawPixel(VPoint& point, int unused, const SColour& colour);
    virtual void DrawRect(const SRect& rect, const SColour& colour, eLineStyle style, float lineWidth);
    virtual void DrawRect(const SPoint& origin, const SSize& size, const SColour& colour, eLineStyle style,
                          float lineWidth);
    // Width x2 - x1 and height y2 - y1.
    virtual void DrawRectXY(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle style, float lineWidth);
    virtual void DrawRect(int x, int y, int width, int height, const SColour& colour, eLineStyle style,
                          float lineWidth);
    virtual void DrawRectSolid(const SRect& rect, const SColour& colour);
    virtual void DrawRectSolid(const SPoint& origin, const SSize& size, const SColour& colour);
    // Fills x2 - x1 + 1 wide (both end columns) and y2 - y1 high (not the last row).
    virtual void DrawRectSolidXY(int x1, int y1, int x2, int y2, const SColour& colour);
    virtual void DrawRectSolid(int x, int y, int width, int height, const SColour& colour);
    virtual void DrawRectLinearFill(int x, int y, int width, int height, const SPoint& start, const SPoint& end,
                                    const SColour& first, const SColour& second);
    virtual void DrawRectLinearFill(int x, int y, int width, int height, const SPoint& start, const SPoint& end,
                                    const VArray1<float>& locations, const VArray1<SColour>& colours);
    virtual void DrawRoundedRectLinearFill(int x, int y, int width, int height, int radius, const SPoint& start,
                                           const SPoint& end, const SColour& first, const SColour& second);
    virtual void DrawRoundedRectLinearFill(int x, int y, int width, int height, int radius, const SPoint& start,
                                           const SPoint& end, const VArray1<float>& locations,
                                           const VArray1<SColour>& colours);
    // These two forms always stroke 1.0 wide, whatever width they are given.
    virtual void DrawRoundedRect(const SRect& rect, int radius, const SColour& colour, eLineStyle style,
                                 float lineWidth);
    virtual void DrawRoundedRect(const SPoint& origin, const SSize& size, int radius, const SColour& colour,
                                 eLineStyle style, float lineWidth);
    // Has no corner radius: draws what DrawRectXY draws.
    virtual void DrawRoundedRectXY(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle style,
                                   float lineWidth);
    virtual void DrawRoundedRect(int x, int y, int width, int height, int radius, const SColour& colour,
                                 eLineStyle style, float lineWidth);
    virtual void DrawRoundedRectSolid(const SRect& rect, int radius, const SColour& colour);
    virtual void DrawRoundedRectSolid(int x, int y, int width, int height, int radius, const SColour& colour);
    virtual void DrawText(int x, int y, const char* text, const SColour& colour);
    virtual void DrawText(int x, int y, const char* text, const SColour& colour, const SRect& box);
    virtual void DrawTextCentered(const SRect& box, const char* text, const SColour& colour);
    virtual void DrawTextCentered(int x, int y, int width, int height, const char* text, const SColour& colour);
    virtual void DrawText(const char* text, const SColour& colour, int x, int y, int width, int height,
                          eStringHorizontalAlignment horizontal, eStringVerticalAlignment vertical);
    virtual void DrawEllipse(const SRect& rect, const SColour& colour, eLineStyle style, float lineWidth);
    virtual void DrawEllipse(const SPoint& origin, const SSize& size, const SColour& colour, eLineStyle style,
                             float lineWidth);
    virtual void DrawEllipse(int x, int y, int width, int height, const SColour& colour, eLineStyle style,
                             float lineWidth);
    virtual void DrawEllipseSolid(const SRect& rect, const SColour& colour);
    virtual void DrawEllipseSolid(const SPoint& origin, const SSize& size, const SColour& colour);
    virtual void DrawEllipseSolid(int x, int y, int width, int height, const SColour& colour);
    // Angles in radians, 0 along +x, counter-clockwise on screen; the arc
    // runs clockwise from start to end.
    virtual void DrawArc(const SRect& rect, float start, float end, const SColour& colour, eLineStyle style,
                         float lineWidth);
    virtual void DrawArc(const SPoint& origin, const SSize& size, float start, float end, const SColour& colour,
                         eLineStyle style, float lineWidth);
    virtual void DrawArc(int x, int y, int width, int height, float start, float end, const SColour& colour,
                         eLineStyle style, float lineWidth);
    virtual void DrawLineFloat(float x1, float y1, float x2, float y2, const SColour& colour, eLineStyle style,
                               float lineWidth);
    virtual void DrawAAPolyLineFloat(const float* xs, const float* ys, int count, const SColour& colour,
                                     eLineStyle style, float lineWidth);
    virtual void DrawAAPolyLineFloatSolid(const float* xs, const float* ys, int count, const SColour& colour);
    virtual void DrawBezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            const SColour& colour, eLineStyle style, float lineWidth);
    virtual void SetFont(VFont* font);
    virtual void SetColour(const SColour& colour);
    virtual bool SaveState();
    virtual bool RestoreState();
    virtual bool SetClipRect(int x, int y, int width, int height);
    virtual bool IntersectClipRegion(const VArray1<SPoint>& polygon);
    virtual bool IntersectClipArc(int centreX, int centreY, int radius, float start, float end, bool clockwise);
    virtual SSize& ContextSize() = 0;
    virtual void GetTextExtent(const VString& text, SSize& size) = 0;
    virtual void GetTextExtent(const char* text, SSize& size) = 0;
    virtual void ReduceStringToFillTextArea(int width, const VString& text, VString& result,
                                            eStringReductionAlgorithm algorithm) = 0;
    // The text as it is when it fits the width, else its start followed by
    // "...": captions never lose their first letters.
    VString FitTextToWidth(int width, const char* text);
    // The head sits at (x1, y1) and points away from (x2, y2).
    virtual void DrawArrowLine(int x1, int y1, int x2, int y2, int headLength, float headAngleDegrees,
                               const SColour& colour, eLineStyle style, float lineWidth) = 0;

    bool SetClipRect(const SRect& rect)
    {
        return SetClipRect(rect.m_origin.m_x, rect.m_origin.m_y, rect.m_size.m_width, rect.m_size.m_height);
    }
    bool SetClipRect(const SPoint& origin, const SSize& size)
    {
        return SetClipRect(origin.m_x, origin.m_y, size.m_width, size.m_height);
    }

    // Added to every x and y a drawing or clipping operation receives.
    const SPoint& GetOriginOffset() const { return m_originOffset; }
    void SetOriginOffset(const SPoint& offset) { m_originOffset = offset; }
    void OffsetOrigin(int dx, int dy)
    {
        m_originOffset.m_x += dx;
        m_originOffset.m_y += dy;
    }
    // The area being repainted, in window coordinates (not moved by the origin).
    const SRect& GetUpdateRect() const { return m_updateRect; }
    void SetUpdateRect(const SRect& rect) { m_updateRect = rect; }
    // The part of the control being drawn that is visible, in its own coordinates.
    const SRect& GetVisibleRect() const { return m_visibleRect; }
    void SetVisibleRect(const SRect& rect) { m_visibleRect = rect; }

protected:
    SPoint m_originOffset;
    SRect m_updateRect;
    SRect m_visibleRect;
};

} // namespace VCtrl
