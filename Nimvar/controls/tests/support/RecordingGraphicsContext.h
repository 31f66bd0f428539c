#pragma once
// A drawing context for tests of anything that draws: it records every call
// it receives with its arguments, in order, and measures text with fixed
// metrics (7 pixels per character, 14 pixels high unless a test sets
// others), counting each measurement.
//
// It overrides only the operations the interface leaves empty or pure, so a
// convenience form is recorded as the primitive call it forwards to:
// DrawRect(SRect, ...) shows up as "DrawRect(x, y, w, h, ...)". Text
// shortening runs the library's own algorithm over these metrics.
//
// Recorded forms: Name(arg, arg, ...) with integers as they are, floats
// without trailing zeros, colours as #rrggbbaa, texts in double quotes
// (null as null), images as image:WxH, points as (x, y), sizes as WxH,
// rectangles as [x y w h], fonts as font:Face/size.

#include "VCtrl/GraphicsContext.h"

#include <string>
#include <vector>

namespace drawtest {

using namespace VCtrl;

class RecordingGraphicsContext : public IGraphicsContext
{
public:
    RecordingGraphicsContext() = default;

    // Every call so far in its recorded form.
    const std::vector<std::string>& Calls() const { return m_calls; }
    // The calls whose name is exactly that.
    std::vector<std::string> CallsNamed(const std::string& name) const;
    void ClearCalls() { m_calls.clear(); }

    void SetTextMetrics(int characterWidth, int lineHeight)
    {
        m_characterWidth = characterWidth;
        m_lineHeight = lineHeight;
    }
    // How many times text was measured (GetTextExtent, either form).
    int MeasureCount() const { return m_measureCount; }
    void ResetMeasureCount() { m_measureCount = 0; }
    // Characters are UTF-8 sequences.
    int TextWidth(const char* text) const;

    void SetContextSize(const SSize& size) { m_size = size; }
    VFont* GetFont() const { return m_font.Get(); }

    using IGraphicsContext::DrawArc;
    using IGraphicsContext::DrawEllipse;
    using IGraphicsContext::DrawEllipseSolid;
    using IGraphicsContext::DrawImage;
    using IGraphicsContext::DrawImageWithAlpha;
    using IGraphicsContext::DrawImageWithTransparency;
    using IGraphicsContext::DrawLine;
    using IGraphicsContext::DrawPixel;
    using IGraphicsContext::DrawRect;
    using IGraphicsContext::DrawRectSolid;
    using IGraphicsContext::DrawRoundedRect;
    using IGraphicsContext::DrawRoundedRectSolid;
    using IGraphicsContext::DrawText;
    using IGraphicsContext::DrawTextCentered;
    using IGraphicsContext::SetClipRect;

    void DrawImage(VImage* image) override;
    void DrawImage(VImage* image, int x, int y) override;
    void DrawImage(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) override;
    void DrawImage(VImage* image, const SPoint& destination, const SSize& destinationSize, const SPoint& source,
                   const SSize& sourceSize) override;
    void DrawImageWithTransparency(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy,
                                   const SColour& key) override;
    void DrawImageWithAlpha(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                            float alpha) override;
    void DrawImageEdgeTiled(VImage* image, const SColour& fill, const SRect& rect, int edge, float alpha) override;
    void DrawImageTiled(VImage* image, const SPoint& position, const SSize& area) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void DrawGrid(int x, int y, int width, int height, const SColour& colour, int spacing) override;
    void DrawLine(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle style, float lineWidth) override;
    void DrawAALine(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle style, float lineWidth) override;
    void DrawPolyLine(const int* xs, const int* ys, int count, const SColour& colour, eLineStyle style,
                      float lineWidth) override;
    void DrawPolyLine(const VArray1<SPoint>& points, const SColour& colour, eLineStyle style, float lineWidth) override;
    void DrawPolyLineSolid(const int* xs, const int* ys, int count, const SColour& colour) override;
    void DrawPolyLineSolid(const VArray1<SPoint>& points, const SColour& colour) override;
    void DrawPixel(int x, int y, const SColour& colour) override;
    void DrawRect(int x, int y, int width, int height, const SColour& colour, eLineStyle style,
                  float lineWidth) override;
    void DrawRectSolid(int x, int y, int width, int height, const SColour& colour) override;
    void DrawRectLinearFill(int x, int y, int width, int height, const SPoint& start, const SPoint& end,
                            const SColour& first, const SColour& second) override;
    void DrawRectLinearFill(int x, int y, int width, int height, const SPoint& start, const SPoint& end,
                            const VArray1<float>& locations, const VArray1<SColour>& colours) override;
    void DrawRoundedRectLinearFill(int x, int y, int width, int height, int radius, const SPoint& start,
                                   const SPoint& end, const SColour& first, const SColour& second) override;
    void DrawRoundedRectLinearFill(int x, int y, int width, int height, int radius, const SPoint& start,
                                   const SPoint& end, const VArray1<float>& locations,
                                   const VArray1<SColour>& colours) override;
    void DrawRoundedRect(int x, int y, int width, int height, int radius, const SColour& colour, eLineStyle style,
                         float lineWidth) override;
    void DrawRoundedRectSolid(int x, int y, int width, int height, int radius, const SColour& colour) override;
    void DrawText(int x, int y, const char* text, const SColour& colour) override;
    void DrawText(int x, int y, const char* text, const SColour& colour, const SRect& box) override;
    void DrawTextCentered(int x, int y, int width, int height, const char* text, const SColour& colour) override;
    void DrawText(const char* text, const SColour& colour, int x, int y, int width, int height,
                  eStringHorizontalAlignment horizontal, eStringVerticalAlignment vertical) override;
    void DrawEllipse(int x, int y, int width, int height, const SColour& colour, eLineStyle style,
                     float lineWidth) override;
    void DrawEllipseSolid(int x, int y, int width, int height, const SColour& colour) override;
    void DrawArc(int x, int y, int width, int height, float start, float end, const SColour& colour,
                 eLineStyle style, float lineWidth) override;
    void DrawLineFloat(float x1, float y1, float x2, float y2, const SColour& colour, eLineStyle style,
                       float lineWidth) override;
    void DrawAAPolyLineFloat(const float* xs, const float* ys, int count, const SColour& colour, eLineStyle style,
                             float lineWidth) override;
    void DrawAAPolyLineFloatSolid(const float* xs, const float* ys, int count, const SColour& colour) override;
    void DrawBezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                    const SColour& colour, eLineStyle style, float lineWidth) override;
    void SetFont(VFont* font) override;
    void SetColour(const SColour& colour) override;
    bool SaveState() override;
    bool RestoreState() override;
    bool SetClipRect(int x, int y, int width, int height) override;
    bool IntersectClipRegion(const VArray1<SPoint>& polygon) override;
    bool IntersectClipArc(int centreX, int centreY, int radius, float start, float end, bool clockwise) override;
    SSize& ContextSize() override { return m_size; }
    void GetTextExtent(const VString& text, SSize& size) override;
    void GetTextExtent(const char* text, SSize& size) override;
    void ReduceStringToFillTextArea(int width, const VString& text, VString& result,
                                    eStringReductionAlgorithm algorithm) override;
    void DrawArrowLine(int x1, int y1, int x2, int y2, int headLength, float headAngleDegrees, const SColour& colour,
                       eLineStyle style, float lineWidth) override;

private:
    class Call;
    void Record(const Call& call);

    std::vector<std::string> m_calls;
    int m_characterWidth = 7;
    int m_lineHeight = 14;
    int m_measureCount = 0;
    SSize m_size;
    VObjectRef<VFont> m_font;
};

} // namespace drawtest
