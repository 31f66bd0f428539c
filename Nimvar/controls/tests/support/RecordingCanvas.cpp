/*
 * Stands in for a drawing backend by turning each call into a CanvasOp instead of pixels. Setters
 * change only the current state and path calls append text to one pending path; a paint or clip
 * then takes a snapshot of both through NewOp and adds it to the op list. Saving and restoring
 * work on a stack of whole states, while the pending path lies outside them. Text measurement is
 * computed from fixed metrics, so results do not depend on installed fonts.
 */
#include "RecordingCanvas.h"

#include "DrawingRecord.h"

#include <cmath>

namespace drawtest {

namespace {

std::string Rect(double x, double y, double width, double height)
{
    return Num(x) + " " + Num(y) + " " + Num(width) + " " + Num(height);
}

} // namespace

// Colour and interpolation are left out, so two fills of the same path in different colours
// describe alike; compare Colour() to tell them apart.
std::string CanvasOp::Describe() const
{
    std::string described = kind;
    if (!shape.empty())
        described += " " + shape;
    if (kind == "stroke")
        described += " width=" + Num(lineWidth) + " dash=" + dash;
    if (kind == "image")
        described += " alpha=" + Num(alpha);
    return described;
}

// lround takes halves away from zero, so a component of 0.5 becomes 127.5 and then 128.
SColour CanvasOp::Colour() const
{
    return SColour(static_cast<int>(std::lround(colour.red * 255.0)), static_cast<int>(std::lround(colour.green * 255.0)),
                   static_cast<int>(std::lround(colour.blue * 255.0)), static_cast<int>(std::lround(colour.alpha * 255.0)));
}

std::vector<std::string> RecordingCanvas::Described() const
{
    std::vector<std::string> described;
    for (const CanvasOp& op : m_ops)
        described.push_back(op.Describe());
    return described;
}

std::vector<std::string> RecordingCanvas::Paints() const
{
    std::vector<std::string> paints;
    for (const CanvasOp& op : m_ops)
        if (op.kind != "save" && op.kind != "restore")
            paints.push_back(op.Describe());
    return paints;
}

void RecordingCanvas::SetTextMetrics(double characterWidth, double ascent, double descent, double leading,
                                     double capHeight, double inkLeft)
{
    m_characterWidth = characterWidth;
    m_metrics = TextFontMetrics{ascent, descent, leading, capHeight};
    m_inkLeft = inkLeft;
}

// Copies the state into the op, so later setter calls cannot alter what was recorded. The colour
// is passed in because strokes and text do not use the fill colour.
CanvasOp RecordingCanvas::NewOp(const char* kind, const std::string& shape, const CanvasColour& colour) const
{
    CanvasOp op;
    op.kind = kind;
    op.shape = shape;
    op.colour = colour;
    op.lineWidth = m_state.lineWidth;
    op.dash = m_state.dash;
    op.alpha = m_state.alpha;
    op.interpolation = m_state.interpolation;
    return op;
}

void RecordingCanvas::SaveState()
{
    m_saved.push_back(m_state);
    m_ops.push_back(NewOp("save", "", m_state.fill));
}

void RecordingCanvas::RestoreState()
{
    // A restore without a matching save changes nothing and leaves no op, so a missing "restore"
    // in the record shows the imbalance.
    if (m_saved.empty())
        return;
    // The state comes back before the op is made, so a "restore" op carries the state in force
    // after it.
    m_state = m_saved.back();
    m_saved.pop_back();
    m_ops.push_back(NewOp("restore", "", m_state.fill));
}

void RecordingCanvas::SetDash(const double* lengths, int count)
{
    // No lengths means a solid line, written "-"; lengths 4 and 2 are written "4,2".
    if (lengths == nullptr || count <= 0) {
        m_state.dash = "-";
        return;
    }
    m_state.dash.clear();
    for (int i = 0; i < count; ++i)
        m_state.dash += (i > 0 ? "," : "") + Num(lengths[i]);
}

// Parts are joined by single spaces with none at the front, so a move and a line read "M 1 2 L 3
// 4".
void RecordingCanvas::AddToPath(const std::string& part)
{
    if (!m_path.empty())
        m_path += " ";
    m_path += part;
}

void RecordingCanvas::MoveTo(double x, double y)
{
    AddToPath("M " + Num(x) + " " + Num(y));
}

void RecordingCanvas::LineTo(double x, double y)
{
    AddToPath("L " + Num(x) + " " + Num(y));
}

void RecordingCanvas::AddArc(double centreX, double centreY, double radius, double angle1, double angle2,
                             bool negative)
{
    AddToPath(std::string(negative ? "A- " : "A ") + Num(centreX) + " " + Num(centreY) + " " + Num(radius) + " " +
              Num(angle1) + " " + Num(angle2));
}

void RecordingCanvas::AddRect(double x, double y, double width, double height)
{
    AddToPath("R " + Rect(x, y, width, height));
}

void RecordingCanvas::ClosePath()
{
    AddToPath("Z");
}

void RecordingCanvas::FillPath()
{
    m_ops.push_back(NewOp("fill", m_path, m_state.fill));
    // Painting uses up the path, so the next paint does not repeat it; StrokePath and ClipToPath
    // do the same.
    m_path.clear();
}

void RecordingCanvas::StrokePath()
{
    m_ops.push_back(NewOp("stroke", m_path, m_state.stroke));
    m_path.clear();
}

void RecordingCanvas::FillEllipseInRect(double x, double y, double width, double height)
{
    // The rectangle calls drop any pending path without recording it, as ClipToRect also does.
    m_path.clear();
    m_ops.push_back(NewOp("fillEllipse", Rect(x, y, width, height), m_state.fill));
}

void RecordingCanvas::ClipToPath()
{
    m_ops.push_back(NewOp("clip", m_path, m_state.fill));
    m_path.clear();
}

void RecordingCanvas::ClipToRect(double x, double y, double width, double height)
{
    m_path.clear();
    m_ops.push_back(NewOp("clipRect", Rect(x, y, width, height), m_state.fill));
}

void RecordingCanvas::DrawImage(const VImage& image, double x, double y, double width, double height)
{
    CanvasOp op = NewOp("image", Rect(x, y, width, height), m_state.fill);
    // Only the address is kept, so the image must outlive any use of the op's pointer; the
    // description needs just the rectangle.
    op.image = &image;
    m_ops.push_back(op);
}

void RecordingCanvas::DrawLinearGradient(const CanvasColour* colours, const double* locations, int count, double x0,
                                         double y0, double x1, double y1)
{
    std::string shape = Num(x0) + " " + Num(y0) + " " + Num(x1) + " " + Num(y1);
    for (int i = 0; i < count; ++i) {
        // This temporary op is never recorded; it lends its Colour() rounding so that Hex can
        // write the stop, as in "0.5:#ff0000ff".
        CanvasOp stop;
        stop.colour = colours[i];
        shape += " " + Num(locations[i]) + ":" + Hex(stop.Colour());
    }
    m_ops.push_back(NewOp("gradient", shape, m_state.fill));
}

bool RecordingCanvas::MeasureText(const VApplication::VFont&, const char* text, TextInkBounds& ink)
{
    // Counts every request, including those that find no ink, so tests can see how often text was
    // measured.
    ++m_measureCount;
    int characters = 0;
    bool inked = false;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter
        // counts as one character.
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
            ++characters;
        if (*p != ' ')
            inked = true;
    }
    // Null, empty or all-space text has no ink, and the caller's bounds are left untouched.
    if (!inked)
        return false;
    ink.x = m_inkLeft;
    // y grows downwards from the baseline, so the top of the ink is negative. With the default
    // metrics "a b" gives y -10, height 10 and width 3 * 7 = 21, its space included.
    ink.y = -m_metrics.capHeight;
    ink.width = characters * m_characterWidth;
    ink.height = m_metrics.capHeight;
    return true;
}

bool RecordingCanvas::GetFontMetrics(const VApplication::VFont&, TextFontMetrics& metrics)
{
    metrics = m_metrics;
    return true;
}

void RecordingCanvas::DrawText(const VApplication::VFont&, const char* text, const CanvasColour& colour, double x,
                               double baselineY)
{
    // Text must not be null here, unlike in MeasureText, because it is copied into a std::string.
    // Quotes inside it are not escaped.
    CanvasOp op = NewOp("text", "\"" + std::string(text) + "\" " + Num(x) + " " + Num(baselineY), colour);
    op.text = text;
    m_ops.push_back(op);
}

} // namespace drawtest
