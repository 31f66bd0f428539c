#pragma once
// The platform operations GraphicsContext paints with on Linux: a thin layer
// over Cairo (paths, fills, strokes, clips, images, gradients) and Pango
// (text), in Cairo's device space: origin top-left, y growing downward,
// angles growing clockwise on screen. CairoCanvas paints; tests put a
// recording canvas in its place.
//
// The canvas keeps two colours, one for fills and one for strokes, and a
// global alpha that every paint is multiplied by; SaveState and
// RestoreState save and restore them with the clip, line width, dash,
// interpolation and anti-aliasing.

class VImage;

namespace VApplication {
class VFont;
}

namespace VCtrl {

// Components 0..1, not premultiplied.
struct CanvasColour
{
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;
};

enum class ImageInterpolation {
    // Nearest pixel: scaled images stay sharp-edged.
    None,
    // The best filter the platform has.
    High,
};

// A line of text's inked area, relative to the left end of its baseline
// (y down, so y is negative above the baseline).
struct TextInkBounds
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct TextFontMetrics
{
    double ascent = 0.0;
    double descent = 0.0;
    double leading = 0.0;
    double capHeight = 0.0;
};

class PlatformCanvas
{
public:
    virtual ~PlatformCanvas() = default;

    virtual void SaveState() = 0;
    // Does nothing without a matching SaveState.
    virtual void RestoreState() = 0;
    virtual void SetFillColour(const CanvasColour& colour) = 0;
    virtual void SetStrokeColour(const CanvasColour& colour) = 0;
    virtual void SetLineWidth(double width) = 0;
    virtual void SetButtLineCap() = 0;
    // Lengths alternate on, off, ... from phase 0; a count of 0 strokes solid.
    virtual void SetDash(const double* lengths, int count) = 0;
    virtual void SetAlpha(double alpha) = 0;
    virtual void SetImageInterpolation(ImageInterpolation interpolation) = 0;
    virtual ImageInterpolation GetImageInterpolation() const = 0;
    virtual void SetAntialias(bool on) = 0;
    virtual void SetFontSmoothing(bool on) = 0;

    // Starts a new, empty path.
    virtual void BeginPath() = 0;
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    // From angle1 to angle2 around the centre, clockwise on screen (angles
    // growing), or counter-clockwise when negative; joined by a line to the
    // current point when there is one.
    virtual void AddArc(double centreX, double centreY, double radius, double angle1, double angle2,
                        bool negative) = 0;
    virtual void AddRect(double x, double y, double width, double height) = 0;
    virtual void ClosePath() = 0;
    // Fill (non-zero winding) and stroke use up the path.
    virtual void FillPath() = 0;
    virtual void StrokePath() = 0;
    virtual void FillEllipseInRect(double x, double y, double width, double height) = 0;
    // Each clip intersects the current one; ClipToPath uses up the path.
    virtual void ClipToPath() = 0;
    virtual void ClipToRect(double x, double y, double width, double height) = 0;

    // The whole image scaled into the rectangle.
    virtual void DrawImage(const VImage& image, double x, double y, double width, double height) = 0;
    // A linear gradient through count stops from (x0, y0) to (x1, y1) over
    // the clip, painting nothing beyond either end.
    virtual void DrawLinearGradient(const CanvasColour* colours, const double* locations, int count, double x0,
                                    double y0, double x1, double y1) = 0;

    // Text is valid UTF-8 set on one line in the font's platform font.
    // MeasureText is false when the line has no visible glyphs.
    virtual bool MeasureText(const VApplication::VFont& font, const char* text, TextInkBounds& ink) = 0;
    virtual bool GetFontMetrics(const VApplication::VFont& font, TextFontMetrics& metrics) = 0;
    // The line with the left end of its baseline at (x, baselineY).
    virtual void DrawText(const VApplication::VFont& font, const char* text, const CanvasColour& colour, double x,
                          double baselineY) = 0;
};

} // namespace VCtrl
