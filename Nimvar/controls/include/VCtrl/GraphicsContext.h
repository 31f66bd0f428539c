#pragma once

#if defined(_WIN32)
#include "VCtrl/win32/GraphicsContextWin32.h"
#else

// The drawing interface on this platform: shapes, images and gradients
// through Cairo and text through Pango, behind PlatformCanvas.
//
// A context is used one of three ways: bound to a window's canvas for one
// paint, bound to a bitmap's canvas by OffscreenGraphicsContext, or
// unbound, only to measure text (on a 1 x 1 image surface of its own).
// Drawing on an unbound context does nothing.
//
// Only DrawLine and DrawRect set the line width and the dash; arcs,
// ellipses, rounded rectangles and poly-lines stroke with whatever is in
// force, so a dashed line leaves later strokes dashed until a solid
// DrawLine or DrawRect, or RestoreState.

#include "VCtrl/IGraphicsContext.h"

#include "application/VFont.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"

namespace VCtrl {

using VApplication::VBitmapFont;

class PlatformCanvas;

class GraphicsContext : public IGraphicsContext, public VObject
{
    V_DECLARE_CLASS(GraphicsContext)
public:
    // Unbound, size zero, both remembered colours black, and the font
    // "Arial" at 11.
    GraphicsContext();
    ~GraphicsContext() override;
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;
    // Contexts are never made by class name.
    static GraphicsContext* New() { return nullptr; }

    // Binds to a window's canvas for one paint (set the context size
    // first). The canvas stays the caller's and must outlive the binding.
    void InitializeWithCanvas(PlatformCanvas* canvas);
    // Binds to a bitmap's canvas, saving its state until OffscreenUninitialize.
    void OffscreenInitialize(PlatformCanvas* canvas);
    void Uninitialize();
    void OffscreenUninitialize();
    bool IsInitialized() const { return m_bInitialized; }
    PlatformCanvas* GetCanvas() const { return m_pCanvas; }

    void SetContextSize(const SSize& size) { m_contextSize = size; }
    SSize& ContextSize() override { return m_contextSize; }
    void SetUpdateRectAbsolute(const SRect& rect) { m_updateRect = rect; }

    VFont* GetFont() const { return m_font.Get(); }
    VBitmapFont* GetBitmapFont() const { return m_pBitmapFont; }
    const SColour& GetLastFillColour() const { return m_lastFillColour; }
    const SColour& GetLastStrokeColour() const { return m_lastStrokeColour; }

    using IGraphicsContext::DrawArc;
    using IGraphicsContext::DrawEllipse;
    using IGraphicsContext::DrawEllipseSolid;
    using IGraphicsContext::DrawImage;
    using IGraphicsContext::DrawImageWithAlpha;
    using IGraphicsContext::DrawImageWithTransparency;
    using IGraphicsContext::DrawLine;
    using IGraphicsContext::DrawRect;
    using IGraphicsContext::DrawRectSolid;
    using IGraphicsContext::DrawRoundedRect;
    using IGraphicsContext::DrawRoundedRectSolid;
    using IGraphicsContext::DrawTextCentered;
    using IGraphicsContext::SetClipRect;

    void DrawImage(VImage* image) override;
    void DrawImage(VImage* image, int x, int y) override;
    void DrawImage(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) override;
    void DrawImage(VImage* image, const SPoint& destination, const SSize& destinationSize, const SPoint& source,
                   const SSize& sourceSize) override;
    // Pixels equal to the key are left out; the rest is drawn unscaled from
    // (sx, sy) as DrawImage draws.
    void DrawImageWithTransparency(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy,
                                   const SColour& key) override;
    void DrawImageWithAlpha(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                            float alpha) override;
    void DrawImageEdgeTiled(VImage* image, const SColour& fill, const SRect& rect, int edge, float alpha) override;
    void DrawImageTiled(VImage* image, const SPoint& position, const SSize& area) override;
    void DrawLine(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle style, float lineWidth) override;
    void DrawAALine(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle style, float lineWidth) override;
    void DrawPolyLine(const int* xs, const int* ys, int count, const SColour& colour, eLineStyle style,
                      float lineWidth) override;
    void DrawPolyLine(const VArray1<SPoint>& points, const SColour& colour, eLineStyle style, float lineWidth) override;
    void DrawPolyLineSolid(const int* xs, const int* ys, int count, const SColour& colour) override;
    void DrawPolyLineSolid(const VArray1<SPoint>& points, const SColour& colour) override;
    void DrawPixel(int x, int y, const SColour& colour) override;
    using IGraphicsContext::DrawPixel;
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
    void SetFont(VFont* font) override;
    bool SaveState() override;
    bool RestoreState() override;
    bool SetClipRect(int x, int y, int width, int height) override;
    bool IntersectClipRegion(const VArray1<SPoint>& polygon) override;
    bool IntersectClipArc(int centreX, int centreY, int radius, float start, float end, bool clockwise) override;
    void GetTextExtent(const VString& text, SSize& size) override;
    void GetTextExtent(const char* text, SSize& size) override;
    void ReduceStringToFillTextArea(int width, const VString& text, VString& result,
                                    eStringReductionAlgorithm algorithm) override;
    void DrawArrowLine(int x1, int y1, int x2, int y2, int headLength, float headAngleDegrees, const SColour& colour,
                       eLineStyle style, float lineWidth) override;

    // Draws with the bitmap font's glyph strip; the glyphs keep their own
    // colours. Within a box (other than the empty one), clipped to it.
    virtual void DrawBitmapText(int x, int y, const char* text, const SColour& colour, const SRect& box);

    // The text shortened to fit the width, measured through the context
    // (every context shortens text the same way). Characters are whole
    // UTF-8 sequences.
    static void ReduceString(IGraphicsContext& measurer, int width, const VString& text, VString& result,
                             eStringReductionAlgorithm algorithm);
    // The text without every character equal to one of the first count
    // characters of the set (compared byte by byte).
    static void RemoveCharacters(const char* characters, int count, const VString& text, VString& result);

    // The face a context's font starts with: "Arial".
    static const char* DefaultFontName();

    // Where an unbound context (one made only to measure text) gets the
    // canvas it measures on; the context owns what the factory returns.
    // Null restores the built-in 1 x 1 image surface. Returns the previous.
    typedef PlatformCanvas* (*MeasuringCanvasFactory)();
    static MeasuringCanvasFactory SetMeasuringCanvasFactory(MeasuringCanvasFactory factory);

private:
    void Bind(PlatformCanvas* canvas, bool offscreen);
    // The canvas to measure on: the bound one, else a private one from the
    // measuring-canvas factory.
    PlatformCanvas* MeasuringCanvas();
    void ApplyDash(eLineStyle style);
    void StrokeColour(const SColour& colour);
    void FillColour(const SColour& colour);
    // The rounded outline; with a start, the path first moves to its top-left.
    void AddRoundedRect(int x, int y, int width, int height, int radius, bool moveToStart);
    void FillGradient(bool rounded, int x, int y, int width, int height, int radius, const SPoint& start,
                      const SPoint& end, const VArray1<float>& locations, const VArray1<SColour>& colours);
    void DrawImageAtOwnSize(VImage* image, int x, int y, int width, int height, int sx, int sy);
    int BitmapTextWidth(const char* text) const;

    PlatformCanvas* m_pCanvas = nullptr;
    PlatformCanvas* m_pMeasuringCanvas = nullptr;
    bool m_bInitialized = false;
    bool m_bOffscreen = false;
    SSize m_contextSize;
    SColour m_lastFillColour;
    SColour m_lastStrokeColour;
    VBitmapFont* m_pBitmapFont = nullptr;
    VObjectRef<VFont> m_font;

    static VString* ms_defaultFontName;
};

} // namespace VCtrl

#endif
