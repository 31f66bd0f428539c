/*
 * Turns drawing calls into lines of text that a test can compare. A drawing, state or clipping
 * override builds a temporary Call from its own name, streams its arguments into it in signature
 * order and hands it to Record, which appends the finished text to m_calls. Nothing is drawn, and
 * no call changes how a later one is recorded. Measuring runs on a separate path: GetTextExtent
 * takes its numbers from TextWidth and the set line height and raises a counter instead of making
 * an entry. ReduceStringToFillTextArea joins both, as it records itself and then lets the library
 * shorten the text against this context.
 */
#include "RecordingGraphicsContext.h"

#include "DrawingRecord.h"

#include "VFoundation/VImage.h"

namespace drawtest {

// One call in its recorded form, built argument by argument.
class RecordingGraphicsContext::Call
{
public:
    // Holds the bare name; Text adds the parentheses, so a call without arguments still reads
    // "SaveState()".
    explicit Call(const char* name) : m_text(name) {}

    // Enum arguments come here through a static_cast<int> in the overrides, so line styles and
    // alignments are recorded as their numbers.
    Call& operator<<(int value) { return Add(std::to_string(value)); }
    // Without this overload a bool would be promoted to int and recorded as 1 or 0.
    Call& operator<<(bool value) { return Add(value ? "true" : "false"); }
    Call& operator<<(float value) { return Add(Num(value)); }
    Call& operator<<(const SColour& colour) { return Add(Hex(colour)); }
    // The parentheses keep the two coordinates together, since the comma inside is the same as the
    // one between arguments.
    Call& operator<<(const SPoint& point) { return Add("(" + std::to_string(point.m_x) + ", " + std::to_string(point.m_y) + ")"); }
    Call& operator<<(const SSize& size) { return Add(std::to_string(size.m_width) + "x" + std::to_string(size.m_height)); }
    // Spaces instead of commas keep the four numbers apart from the surrounding arguments: origin
    // 1, 2 and size 30, 40 give "[1 2 30 40]".
    Call& operator<<(const SRect& rect)
    {
        return Add("[" + std::to_string(rect.m_origin.m_x) + " " + std::to_string(rect.m_origin.m_y) + " " +
                   std::to_string(rect.m_size.m_width) + " " + std::to_string(rect.m_size.m_height) + "]");
    }
    // The quotes tell an empty text, recorded as "", from a null pointer, recorded as the bare
    // word null.
    Call& operator<<(const char* text) { return Add(text != nullptr ? "\"" + std::string(text) + "\"" : "null"); }
    // An image is known by its size alone, so two different images of 16x16 leave the same text.
    // The pointer is read during the call and must be valid unless it is null.
    Call& operator<<(VImage* image)
    {
        return Add(image != nullptr ? "image:" + std::to_string(image->Width()) + "x" + std::to_string(image->Height())
                                    : "null");
    }
    Call& operator<<(VFont* font)
    {
        return Add(font != nullptr ? "font:" + std::string(font->GetFaceName().Buffer()) + "/" +
                                         std::to_string(font->GetFontSize())
                                   : "null");
    }
    // Points are parted by a space and their coordinates by a comma: (0, 0) and (5, 9) give "[(0,
    // 0) (5, 9)]". An empty array gives "[]", which still counts as an argument.
    Call& operator<<(const VArray1<SPoint>& points)
    {
        std::string text = "[";
        for (int i = 0; i < points.Count(); ++i)
            text += (i > 0 ? " (" : "(") + std::to_string(points[i].m_x) + ", " + std::to_string(points[i].m_y) + ")";
        return Add(text + "]");
    }
    // The values 0, 0.5 and 1 become "[0 0.5 1]", one argument however many values there are.
    Call& operator<<(const VArray1<float>& values)
    {
        std::string text = "[";
        for (int i = 0; i < values.Count(); ++i)
            text += (i > 0 ? " " : "") + Num(values[i]);
        return Add(text + "]");
    }
    // Same layout as the float list, with a colour in hex form for each element.
    Call& operator<<(const VArray1<SColour>& colours)
    {
        std::string text = "[";
        for (int i = 0; i < colours.Count(); ++i)
            text += (i > 0 ? " " : "") + Hex(colours[i]);
        return Add(text + "]");
    }
    // Parallel coordinate arrays as points; null arrays as null.
    template <class T>
    Call& Points(const T* xs, const T* ys, int count)
    {
        // One missing array is enough for the whole list to become null. The count is not recorded
        // by itself: it shows in the number of points, and is lost when an array is null.
        if (xs == nullptr || ys == nullptr)
            return Add("null");
        std::string text = "[";
        // With xs {0, 10}, ys {5, 5} and count 2 the result is "[(0, 5) (10, 5)]". A count of zero
        // or less reads no element and leaves "[]".
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? " (" : "(") + Num(xs[i]) + ", " + Num(ys[i]) + ")";
        return Add(text + "]");
    }

    std::string Text() const { return m_text + "(" + m_arguments + ")"; }

private:
    // The separator depends on whether anything was added before, which works because no recorded
    // form is empty: even an empty text contributes its two quotes. Adding "3" and then "4" gives
    // "3, 4". Returning the Call itself lets the overrides chain their arguments.
    Call& Add(const std::string& argument)
    {
        if (!m_arguments.empty())
            m_arguments += ", ";
        m_arguments += argument;
        return *this;
    }

    std::string m_text;
    std::string m_arguments;
};

// The text is made here, while the arguments are still alive. The log holds plain strings, so an
// image or font may change or go away later without altering an earlier entry.
void RecordingGraphicsContext::Record(const Call& call)
{
    m_calls.push_back(call.Text());
}

// Returns copies in the order of the calls, which stay valid after ClearCalls. Overloads share a
// name, so all forms of DrawText, for example, come back together.
std::vector<std::string> RecordingGraphicsContext::CallsNamed(const std::string& name) const
{
    std::vector<std::string> named;
    // The opening parenthesis is part of the comparison. For "DrawLine" the first nine characters
    // must be "DrawLine(", which keeps out "DrawLineFloat(...)", where the ninth is an F.
    for (const std::string& call : m_calls)
        if (call.compare(0, name.size() + 1, name + "(") == 0)
            named.push_back(call);
    return named;
}

// Counts the bytes that begin a character and multiplies by the fixed width. Null and empty text
// both give 0.
int RecordingGraphicsContext::TextWidth(const char* text) const
{
    int characters = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "Vélo" takes five bytes, C3
    // A9 being the é; A9 masked with C0 is 80 and is not counted, which leaves 4 characters, or 28
    // pixels at a width of 7.
    for (const char* p = text; p != nullptr && *p != '\0'; ++p)
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
            ++characters;
    return characters * m_characterWidth;
}

void RecordingGraphicsContext::DrawImage(VImage* image)
{
    Record(Call("DrawImage") << image);
}

void RecordingGraphicsContext::DrawImage(VImage* image, int x, int y)
{
    Record(Call("DrawImage") << image << x << y);
}

// Destination comes before source, as in the signature, with eight plain integers after the image.
void RecordingGraphicsContext::DrawImage(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    Record(Call("DrawImage") << image << dx << dy << dw << dh << sx << sy << sw << sh);
}

// Recorded with points and sizes, such as "(0, 0), 64x32", so it can be told from the overload
// with eight integers even when the geometry is the same.
void RecordingGraphicsContext::DrawImage(VImage* image, const SPoint& destination, const SSize& destinationSize,
                                         const SPoint& source, const SSize& sourceSize)
{
    Record(Call("DrawImage") << image << destination << destinationSize << source << sourceSize);
}

// Carries a single size, dw and dh; the source is given by its corner alone, and the colour key
// comes last.
void RecordingGraphicsContext::DrawImageWithTransparency(VImage* image, int dx, int dy, int dw, int dh, int sx,
                                                         int sy, const SColour& key)
{
    Record(Call("DrawImageWithTransparency") << image << dx << dy << dw << dh << sx << sy << key);
}

void RecordingGraphicsContext::DrawImageWithAlpha(VImage* image, int dx, int dy, int dw, int dh, int sx, int sy,
                                                  int sw, int sh, float alpha)
{
    Record(Call("DrawImageWithAlpha") << image << dx << dy << dw << dh << sx << sy << sw << sh << alpha);
}

void RecordingGraphicsContext::DrawImageEdgeTiled(VImage* image, const SColour& fill, const SRect& rect, int edge,
                                                  float alpha)
{
    Record(Call("DrawImageEdgeTiled") << image << fill << rect << edge << alpha);
}

void RecordingGraphicsContext::DrawImageTiled(VImage* image, const SPoint& position, const SSize& area)
{
    Record(Call("DrawImageTiled") << image << position << area);
}

// No pen position is kept. A test that needs the start of a LineTo has to read it from the entries
// before it.
void RecordingGraphicsContext::MoveTo(int x, int y)
{
    Record(Call("MoveTo") << x << y);
}

void RecordingGraphicsContext::LineTo(int x, int y)
{
    Record(Call("LineTo") << x << y);
}

void RecordingGraphicsContext::DrawGrid(int x, int y, int width, int height, const SColour& colour, int spacing)
{
    Record(Call("DrawGrid") << x << y << width << height << colour << spacing);
}

void RecordingGraphicsContext::DrawLine(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle style,
                                        float lineWidth)
{
    Record(Call("DrawLine") << x1 << y1 << x2 << y2 << colour << static_cast<int>(style) << lineWidth);
}

// Logged under its own name, so CallsNamed("DrawLine") does not return antialiased lines.
void RecordingGraphicsContext::DrawAALine(int x1, int y1, int x2, int y2, const SColour& colour, eLineStyle style,
                                          float lineWidth)
{
    Record(Call("DrawAALine") << x1 << y1 << x2 << y2 << colour << static_cast<int>(style) << lineWidth);
}

// Points comes first in the chain because the arrays and their count together form the first
// argument. Either DrawPolyLine overload records one bracketed list, but this one can also record
// null.
void RecordingGraphicsContext::DrawPolyLine(const int* xs, const int* ys, int count, const SColour& colour,
                                            eLineStyle style, float lineWidth)
{
    Record(Call("DrawPolyLine").Points(xs, ys, count) << colour << static_cast<int>(style) << lineWidth);
}

void RecordingGraphicsContext::DrawPolyLine(const VArray1<SPoint>& points, const SColour& colour, eLineStyle style,
                                            float lineWidth)
{
    Record(Call("DrawPolyLine") << points << colour << static_cast<int>(style) << lineWidth);
}

void RecordingGraphicsContext::DrawPolyLineSolid(const int* xs, const int* ys, int count, const SColour& colour)
{
    Record(Call("DrawPolyLineSolid").Points(xs, ys, count) << colour);
}

void RecordingGraphicsContext::DrawPolyLineSolid(const VArray1<SPoint>& points, const SColour& colour)
{
    Record(Call("DrawPolyLineSolid") << points << colour);
}

void RecordingGraphicsContext::DrawPixel(int x, int y, const SColour& colour)
{
    Record(Call("DrawPixel") << x << y << colour);
}

void RecordingGraphicsContext::DrawRect(int x, int y, int width, int height, const SColour& colour, eLineStyle style,
                                        float lineWidth)
{
    Record(Call("DrawRect") << x << y << width << height << colour << static_cast<int>(style) << lineWidth);
}

void RecordingGraphicsContext::DrawRectSolid(int x, int y, int width, int height, const SColour& colour)
{
    Record(Call("DrawRectSolid") << x << y << width << height << colour);
}

// Shares its name with the overload below; this one ends in two colours, that one in two bracketed
// lists.
void RecordingGraphicsContext::DrawRectLinearFill(int x, int y, int width, int height, const SPoint& start,
                                                  const SPoint& end, const SColour& first, const SColour& second)
{
    Record(Call("DrawRectLinearFill") << x << y << width << height << start << end << first << second);
}

// Locations and colours are written as two separate lists just as they came, without pairing them
// or comparing their lengths.
void RecordingGraphicsContext::DrawRectLinearFill(int x, int y, int width, int height, const SPoint& start,
                                                  const SPoint& end, const VArray1<float>& locations,
                                                  const VArray1<SColour>& colours)
{
    Record(Call("DrawRectLinearFill") << x << y << width << height << start << end << locations << colours);
}

void RecordingGraphicsContext::DrawRoundedRectLinearFill(int x, int y, int width, int height, int radius,
                                                         const SPoint& start, const SPoint& end, const SColour& first,
                                                         const SColour& second)
{
    Record(Call("DrawRoundedRectLinearFill") << x << y << width << height << radius << start << end << first
                                             << second);
}

void RecordingGraphicsContext::DrawRoundedRectLinearFill(int x, int y, int width, int height, int radius,
                                                         const SPoint& start, const SPoint& end,
                                                         const VArray1<float>& locations,
                                                         const VArray1<SColour>& colours)
{
    Record(Call("DrawRoundedRectLinearFill") << x << y << width << height << radius << start << end << locations
                                             << colours);
}

void RecordingGraphicsContext::DrawRoundedRect(int x, int y, int width, int height, int radius, const SColour& colour,
                                               eLineStyle style, float lineWidth)
{
    Record(Call("DrawRoundedRect") << x << y << width << height << radius << colour << static_cast<int>(style)
                                   << lineWidth);
}

void RecordingGraphicsContext::DrawRoundedRectSolid(int x, int y, int width, int height, int radius,
                                                    const SColour& colour)
{
    Record(Call("DrawRoundedRectSolid") << x << y << width << height << radius << colour);
}

// The position comes before the text here, while the aligned overload of DrawText starts with the
// text. That order tells the forms apart in the log.
void RecordingGraphicsContext::DrawText(int x, int y, const char* text, const SColour& colour)
{
    Record(Call("DrawText") << x << y << text << colour);
}

void RecordingGraphicsContext::DrawText(int x, int y, const char* text, const SColour& colour, const SRect& box)
{
    Record(Call("DrawText") << x << y << text << colour << box);
}

void RecordingGraphicsContext::DrawTextCentered(int x, int y, int width, int height, const char* text,
                                                const SColour& colour)
{
    Record(Call("DrawTextCentered") << x << y << width << height << text << colour);
}

// Both alignments end the entry as numbers, the horizontal one first.
void RecordingGraphicsContext::DrawText(const char* text, const SColour& colour, int x, int y, int width, int height,
                                        eStringHorizontalAlignment horizontal, eStringVerticalAlignment vertical)
{
    Record(Call("DrawText") << text << colour << x << y << width << height << static_cast<int>(horizontal)
                            << static_cast<int>(vertical));
}

void RecordingGraphicsContext::DrawEllipse(int x, int y, int width, int height, const SColour& colour,
                                           eLineStyle style, float lineWidth)
{
    Record(Call("DrawEllipse") << x << y << width << height << colour << static_cast<int>(style) << lineWidth);
}

void RecordingGraphicsContext::DrawEllipseSolid(int x, int y, int width, int height, const SColour& colour)
{
    Record(Call("DrawEllipseSolid") << x << y << width << height << colour);
}

// The angles are logged as passed, neither converted nor brought into a range.
void RecordingGraphicsContext::DrawArc(int x, int y, int width, int height, float start, float end,
                                       const SColour& colour, eLineStyle style, float lineWidth)
{
    Record(Call("DrawArc") << x << y << width << height << start << end << colour << static_cast<int>(style)
                           << lineWidth);
}

void RecordingGraphicsContext::DrawLineFloat(float x1, float y1, float x2, float y2, const SColour& colour,
                                             eLineStyle style, float lineWidth)
{
    Record(Call("DrawLineFloat") << x1 << y1 << x2 << y2 << colour << static_cast<int>(style) << lineWidth);
}

void RecordingGraphicsContext::DrawAAPolyLineFloat(const float* xs, const float* ys, int count, const SColour& colour,
                                                   eLineStyle style, float lineWidth)
{
    Record(Call("DrawAAPolyLineFloat").Points(xs, ys, count) << colour << static_cast<int>(style) << lineWidth);
}

void RecordingGraphicsContext::DrawAAPolyLineFloatSolid(const float* xs, const float* ys, int count,
                                                        const SColour& colour)
{
    Record(Call("DrawAAPolyLineFloatSolid").Points(xs, ys, count) << colour);
}

// The four points appear as eight separate numbers, not in the "(x, y)" form.
void RecordingGraphicsContext::DrawBezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                                          float y4, const SColour& colour, eLineStyle style, float lineWidth)
{
    Record(Call("DrawBezier") << x1 << y1 << x2 << y2 << x3 << y3 << x4 << y4 << colour << static_cast<int>(style)
                              << lineWidth);
}

// Besides making the entry this keeps the font for GetFont. The font has no influence on
// measuring, which uses the fixed metrics whatever is set here.
void RecordingGraphicsContext::SetFont(VFont* font)
{
    m_font.Exchange(font);
    Record(Call("SetFont") << font);
}

// Unlike the font, the colour is not kept; the log is the one place to find it.
void RecordingGraphicsContext::SetColour(const SColour& colour)
{
    Record(Call("SetColour") << colour);
}

// Nothing is pushed. The true result lets code that checks for success carry on with its drawing.
bool RecordingGraphicsContext::SaveState()
{
    Record(Call("SaveState"));
    return true;
}

// Brings nothing back: GetFont still returns the font of the last SetFont, even if that came after
// SaveState. A restore without a matching save also returns true, so a test of balanced pairs has
// to compare the log.
bool RecordingGraphicsContext::RestoreState()
{
    Record(Call("RestoreState"));
    return true;
}

// The clip is logged but not applied, so drawing outside it is still recorded in full.
bool RecordingGraphicsContext::SetClipRect(int x, int y, int width, int height)
{
    Record(Call("SetClipRect") << x << y << width << height);
    return true;
}

bool RecordingGraphicsContext::IntersectClipRegion(const VArray1<SPoint>& polygon)
{
    Record(Call("IntersectClipRegion") << polygon);
    return true;
}

bool RecordingGraphicsContext::IntersectClipArc(int centreX, int centreY, int radius, float start, float end,
                                                bool clockwise)
{
    Record(Call("IntersectClipArc") << centreX << centreY << radius << start << end << clockwise);
    return true;
}

// Forwards to the other form, which does the counting, so one measurement raises the counter once.
void RecordingGraphicsContext::GetTextExtent(const VString& text, SSize& size)
{
    GetTextExtent(text.Buffer(), size);
}

// Makes no entry in the log. Null leaves both the size and the counter as they were, so the
// caller's size keeps its earlier value. Empty text does count and gives width 0 at full line
// height; "abc" gives 21x14 with the default metrics.
void RecordingGraphicsContext::GetTextExtent(const char* text, SSize& size)
{
    if (text == nullptr)
        return;
    ++m_measureCount;
    size = SSize(TextWidth(text), m_lineHeight);
}

void RecordingGraphicsContext::ReduceStringToFillTextArea(int width, const VString& text, VString& result,
                                                          eStringReductionAlgorithm algorithm)
{
    // Recorded before the algorithm runs, so this entry precedes anything the algorithm itself
    // might cause to be logged. The shortened text is not part of the entry; a test reads it from
    // result.
    Record(Call("ReduceStringToFillTextArea") << width << text.Buffer() << static_cast<int>(algorithm));
    GraphicsContext::ReduceString(*this, width, text, result, algorithm);
}

// Stays a single entry; the shaft and the head are not broken down into lines.
void RecordingGraphicsContext::DrawArrowLine(int x1, int y1, int x2, int y2, int headLength, float headAngleDegrees,
                                             const SColour& colour, eLineStyle style, float lineWidth)
{
    Record(Call("DrawArrowLine") << x1 << y1 << x2 << y2 << headLength << headAngleDegrees << colour
                                 << static_cast<int>(style) << lineWidth);
}

} // namespace drawtest
