/*
 * Implements the PlatformCanvas operations on one Cairo context, with Pango laying out the text.
 * Callers set colours, alpha and line style, build a path and then fill, stroke or clip with it,
 * so the order of calls matters. Settings that Cairo does not hold live in a current state with a
 * stack of saved copies beside Cairo's own. Text calls share a cached layout and cached font
 * metrics.
 */
#pragma once
// The canvas that paints: Cairo for shapes and images, Pango for text.

#include "VCtrl/linux/PlatformCanvas.h"

#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace VCtrl {

class CairoCanvas : public PlatformCanvas
{
public:
    // Draws into the context (which it references until destroyed).
    explicit CairoCanvas(cairo_t* context);
    // Draws into a new context on the surface.
    explicit CairoCanvas(cairo_surface_t* surface);
    ~CairoCanvas() override;
    // A copy would hold the same raw Cairo and Pango pointers without references of its own.
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    // Borrowed: the caller gets no reference of its own, so it must not destroy the context.
    cairo_t* Context() const { return m_context; }

    void SaveState() override;
    void RestoreState() override;
    void SetFillColour(const CanvasColour& colour) override;
    void SetStrokeColour(const CanvasColour& colour) override;
    void SetLineWidth(double width) override;
    void SetButtLineCap() override;
    void SetDash(const double* lengths, int count) override;
    void SetAlpha(double alpha) override;
    void SetImageInterpolation(ImageInterpolation interpolation) override;
    ImageInterpolation GetImageInterpolation() const override { return m_state.interpolation; }
    void SetAntialias(bool on) override;
    void SetFontSmoothing(bool on) override;

    void BeginPath() override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void AddArc(double centreX, double centreY, double radius, double angle1, double angle2, bool negative) override;
    void AddRect(double x, double y, double width, double height) override;
    void ClosePath() override;
    void FillPath() override;
    void StrokePath() override;
    void FillEllipseInRect(double x, double y, double width, double height) override;
    void ClipToPath() override;
    void ClipToRect(double x, double y, double width, double height) override;

    void DrawImage(const VImage& image, double x, double y, double width, double height) override;
    void DrawLinearGradient(const CanvasColour* colours, const double* locations, int count, double x0, double y0,
                            double x1, double y1) override;

    bool MeasureText(const VApplication::VFont& font, const char* text, TextInkBounds& ink) override;
    bool GetFontMetrics(const VApplication::VFont& font, TextFontMetrics& metrics) override;
    void DrawText(const VApplication::VFont& font, const char* text, const CanvasColour& colour, double x,
                  double baselineY) override;

private:
    // What Cairo's own save and restore do not keep.
    struct State
    {
        // Cairo has a single current source for fills and strokes alike, so the two colours are
        // kept apart here.
        CanvasColour fill;
        CanvasColour stroke;
        // Multiplies each colour's own alpha: a fill of alpha 0.5 under a global 0.5 paints at
        // 0.25.
        double alpha = 1.0;
        ImageInterpolation interpolation = ImageInterpolation::None;
    };

    void SetSource(const CanvasColour& colour);
    // The one-line layout of the text in the font, reused while both stay the same.
    PangoLayout* LayoutFor(const PangoFontDescription* font, const char* text);
    PangoContext* TextContext();

    cairo_t* m_context;
    State m_state;
    // Must grow and shrink in step with Cairo's save stack, or colours and clip would come back
    // from different levels.
    std::vector<State> m_savedStates;
    // Outside State, so the saved states do not carry it.
    bool m_bFontSmoothing = false;

    PangoContext* m_pTextContext = nullptr;
    PangoLayout* m_pLayout = nullptr;
    // With m_layoutText, the key of m_pLayout: all three must change together, or LayoutFor would
    // return a layout of other text.
    PangoFontDescription* m_pLayoutFont = nullptr;
    std::string m_layoutText;
    // The font m_metrics belongs to; null at first, when the metrics are still zeros.
    PangoFontDescription* m_pMetricsFont = nullptr;
    TextFontMetrics m_metrics;
};

} // namespace VCtrl
