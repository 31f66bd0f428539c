#pragma once
// A platform canvas for tests of GraphicsContext: it paints nothing and
// records what would be painted, each paint with the state in force, and
// sets text with fixed metrics.
//
// A paint's Describe() is its kind, the path or rectangle it used and the
// state that shapes it, for example
//   "stroke M 10.5 10.5 L 20.5 20.5 width=1 dash=-"
//   "fill M 10 10 L 21 10 L 21 20 L 10 20 Z"
//   "image 0 0 40 10 alpha=1"
//   "text \"Abc\" 12 20"
// Paths are written M x y (move), L x y (line), A cx cy r a1 a2 (arc, with
// A- when counter-clockwise), R x y w h (rectangle) and Z (close). Save and
// restore are recorded too ("save", "restore").

#include "VCtrl/linux/PlatformCanvas.h"

#include "VFoundation/VColour.h"

#include <string>
#include <vector>

namespace drawtest {

using VCtrl::CanvasColour;
using VCtrl::ImageInterpolation;
using VCtrl::TextFontMetrics;
using VCtrl::TextInkBounds;

struct CanvasOp
{
    // "stroke", "fill", "fillEllipse", "clip", "clipRect", "image",
    // "gradient", "text", "save", "restore".
    std::string kind;
    // The path (stroke, fill, clip) or the numbers of the paint.
    std::string shape;
    // The colour the paint used (fill or stroke colour, text colour).
    CanvasColour colour;
    double lineWidth = 1.0;
    // "-" for solid, else the lengths ("4,2").
    std::string dash;
    double alpha = 1.0;
    ImageInterpolation interpolation = ImageInterpolation::None;
    // The image of an image paint (not owned).
    const VImage* image = nullptr;
    std::string text;

    // The kind and shape, with the line width and dash of a stroke, the
    // alpha of an image.
    std::string Describe() const;
    // The colour as 0..255 components, rounded.
    SColour Colour() const;
};

class RecordingCanvas : public VCtrl::PlatformCanvas
{
public:
    RecordingCanvas() = default;

    const std::vector<CanvasOp>& Ops() const { return m_ops; }
    // Describe() of every op, save and restore included.
    std::vector<std::string> Described() const;
    // Describe() of the paints only (no save or restore).
    std::vector<std::string> Paints() const;
    void Clear() { m_ops.clear(); }

    // Text metrics: each character is characterWidth wide; the ink starts
    // inkLeft right of the pen and rises capHeight above the baseline.
    void SetTextMetrics(double characterWidth, double ascent, double descent, double leading, double capHeight,
                        double inkLeft = 0.0);
    int MeasureCount() const { return m_measureCount; }
    int SaveDepth() const { return static_cast<int>(m_saved.size()); }
    double LineWidth() const { return m_state.lineWidth; }
    std::string Dash() const { return m_state.dash; }
    double Alpha() const { return m_state.alpha; }

    void SaveState() override;
    void RestoreState() override;
    void SetFillColour(const CanvasColour& colour) override { m_state.fill = colour; }
    void SetStrokeColour(const CanvasColour& colour) override { m_state.stroke = colour; }
    void SetLineWidth(double width) override { m_state.lineWidth = width; }
    void SetButtLineCap() override {}
    void SetDash(const double* lengths, int count) override;
    void SetAlpha(double alpha) override { m_state.alpha = alpha; }
    void SetImageInterpolation(ImageInterpolation interpolation) override { m_state.interpolation = interpolation; }
    ImageInterpolation GetImageInterpolation() const override { return m_state.interpolation; }
    void SetAntialias(bool) override {}
    void SetFontSmoothing(bool) override {}

    void BeginPath() override { m_path.clear(); }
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
    struct State
    {
        CanvasColour fill;
        CanvasColour stroke;
        double lineWidth = 1.0;
        std::string dash = "-";
        double alpha = 1.0;
        ImageInterpolation interpolation = ImageInterpolation::None;
    };

    CanvasOp NewOp(const char* kind, const std::string& shape, const CanvasColour& colour) const;
    void AddToPath(const std::string& part);

    State m_state;
    std::vector<State> m_saved;
    std::string m_path;
    std::vector<CanvasOp> m_ops;

    double m_characterWidth = 7.0;
    TextFontMetrics m_metrics{11.0, 3.0, 0.0, 10.0};
    double m_inkLeft = 0.0;
    int m_measureCount = 0;
};

} // namespace drawtest
