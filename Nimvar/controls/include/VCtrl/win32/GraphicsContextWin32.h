#pragma once
// The drawing interface on Windows: pixels, plain copies, one-pixel lines
// and opaque rectangles through GDI; everything anti-aliased, translucent,
// dashed, curved or graded through the flat GDI+ interface, with one GDI+
// graphics object per call.
//
// A context is bound to a window and a device context (a memory one for the
// root's paints) and draws there; every x and y is moved by the origin.
// Included through VCtrl/GraphicsContext.h; windows.h is kept out of here
// because it names DrawText as a macro (see src/win32/GdiSupport.h).
//
// Sources: binding, state, clipping, shapes, gradients and images in
// src/win32/GraphicsContextWin32.cpp; SetFont, GetTextExtent (const char*)
// and the eight-argument DrawText in src/win32/GraphicsContextWin32Text.cpp;
// the text forms that only forward, bitmap-font text, text shortening,
// tiling, edge tiling and arrow lines in the portable GraphicsContext.cpp.

#include "VCtrl/IGraphicsContext.h"

#include "application/VFont.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"

#include <cstdint>

struct HDC__;
struct HWND__;
struct HPEN__;

namespace VCtrl {

using VApplication::VBitmapFont;

class GraphicsContext : public IGraphicsContext, public VObject
{
    V_DECLARE_CLASS(GraphicsContext)
public:
    typedef HDC__* DeviceContext;
    typedef HWND__* WindowHandle;

    // Starts GDI+; no target and no font yet.
    GraphicsContext();
    // Starts GDI+, takes the controls' default font and binds to the pair.
    GraphicsContext(WindowHandle window, DeviceContext dc);
    ~GraphicsContext() override;
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;
    // Contexts are never made by class name.
    static GraphicsContext* New() { return nullptr; }

    // Nothing when the pair is the current binding; otherwise a new image
    // device context, no saved states and no bitmap font.
    void InitializeWithWindowsContext(WindowHandle window, DeviceContext dc);
    // Selects the target's first font back and drops the image device context.
    void Uninitialize();
    bool IsInitialized() const { return m_bOwnsImageContext; }
    DeviceContext GetDeviceContext() const { return m_hDC; }
    WindowHandle GetWindow() const { return m_hWnd; }
    bool IsGdiplusStarted() const { return m_bGdiplusStarted; }

    SSize& ContextSize() override { return m_contextSize; }
    void SetUpdateRectAbsolute(const SRect& rect) { m_updateRect = rect; }

    VFont* GetFont() const { return m_font.Get(); }
    VBitmapFont* GetBitmapFont() const { return m_pBitmapFont; }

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
    using IGraphicsContext::DrawTextCentered;
    using IGraphicsContext::SetClipRect;

    void DrawImage(VImage* image) override;
    void DrawImage(VImage* image, int x, int y) override;
    // Copied as it is when the sizes match, stretched otherwise; images with
    // transparency are blended.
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
    void DrawGrid(int x1, int y1, int x2, int y2, const SColour& colour, int step) override;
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
    void DrawArc(int x, int y, int width, int height, float start, float end, const SColour& colour, eLineStyle style,
                 float lineWidth) override;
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
    // (every context shortens text the same way).
    static void ReduceString(IGraphicsContext& measurer, int width, const VString& text, VString& result,
                             eStringReductionAlgorithm algorithm);
    static void RemoveCharacters(const char* characters, int count, const VString& text, VString& result);

    // The face a context's font starts with: "Arial".
    static const char* DefaultFontName();

    // Seen by tests: each batch of connected lines DrawAAPolyLineFloat
    // hands to GDI+, as x, y pairs. Null stops watching; returns the previous.
    typedef void (*LinesBatchObserver)(const float* xy, int count);
    static LinesBatchObserver SetLinesBatchObserver(LinesBatchObserver observer);

private:
    void StartGdiplus();
    void DrawImageAtOwnSize(VImage* image, int x, int y, int width, int height, int sx, int sy);
    int BitmapTextWidth(const char* text) const;
    // Saves, clips and fills the gradient, along the rounded path when the
    // radius is not negative.
    void FillGradient(int x, int y, int width, int height, int radius, const SPoint& start, const SPoint& end,
                      const VArray1<float>& locations, const VArray1<SColour>& colours);
    void StrokePolygon(int count, const SColour& colour, eLineStyle style, float lineWidth);
    void FillPolygon(int count, const SColour& colour);
    void BlendPixel(int x, int y, const SColour& colour, int weight);

    DeviceContext m_hDC = nullptr;
    DeviceContext m_hImageDC = nullptr;
    WindowHandle m_hWnd = nullptr;
    bool m_bOwnsImageContext = false;
    // The GDI font the target held before the first SetFont (an HGDIOBJ).
    void* m_hInitialFont = nullptr;
    // SetColour's pen and the object it replaced in the target (an HGDIOBJ).
    HPEN__* m_hPen = nullptr;
    void* m_hPreviousPen = nullptr;
    static constexpr int kMaxSavedStates = 32;
    int m_savedStates[kMaxSavedStates] = {};
    int m_savedStateCount = 0;
    uintptr_t m_gdiplusToken = 0;
    bool m_bGdiplusStarted = false;
    SSize m_contextSize;
    // DrawText's UTF-16 buffer (new[], grown, never shrunk; freed here).
    wchar_t* m_pTextBuffer = nullptr;
    int m_textBufferCapacity = 0;
    // GetTextExtent's UTF-8 to UTF-16 conversion, made on first use; released here.
    VString* m_pMeasuringString = nullptr;
    VBitmapFont* m_pBitmapFont = nullptr;
    VObjectRef<VFont> m_font;

    static VString* ms_defaultFontName;
};

} // namespace VCtrl
