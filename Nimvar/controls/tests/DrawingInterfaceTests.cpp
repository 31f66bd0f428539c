// The drawing interface itself: every convenience form reaches the primitive
// it forwards to with the arguments rearranged as the table says, and a
// context that overrides nothing draws nothing and refuses every clip and
// state call.

#include "PixelSurface.h"
#include "RecordingGraphicsContext.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace DrawingInterfaceTests_ {

using namespace drawtest;

namespace {

// Made from three components; the recorder prints it as #ff0000ff, so the fourth, alpha, defaults
// to 255.
const SColour kRed(255, 0, 0);

// One convenience call and the single primitive call it must turn into. All rows share one
// signature, so calls that need no image simply leave that parameter unnamed.
struct ForwardingRow
{
    const char* what;
    std::function<void(IGraphicsContext&, VImage*)> call;
    std::string expected;
};

// The rows call through IGraphicsContext&, so the overloads are looked up in the interface. On the
// derived class, an override of one form could hide the other forms of the same name.
TEST(DrawingInterface, ConvenienceFormsForwardToThePrimitiveForms)
{
    // Width and height differ, so the recorded "image:16x8" would show them if they were swapped.
    VObjectRef<VImage> image(NewFilledImage(16, 8, kRed, true), true);
    // The DrawPixel row captures this by reference, so it has to outlive the rows.
    VPoint point(7, 8);
    // Arguments are mostly different numbers, so a swapped pair shows in the text. Line styles are
    // recorded as numbers: solid 0, dashed 1, dotted 2. The XY forms turn corners into sizes: 10
    // to 20 strokes 20 - 10 = 10 wide, but DrawRectSolidXY fills 20 - 10 + 1 = 11 columns and only
    // 10 rows.
    const std::vector<ForwardingRow> rows = {
        {"DrawImage at a point", [](IGraphicsContext& c, VImage* i) { c.DrawImage(i, SPoint(3, 4)); },
         "DrawImage(image:16x8, 3, 4)"},
        {"DrawImageWithTransparency with points",
         [](IGraphicsContext& c, VImage* i) {
             // Two points and a size are flattened in the order given. The colour has no alpha of
             // its own, so its last two digits are the default ff.
             c.DrawImageWithTransparency(i, SPoint(1, 2), SSize(3, 4), SPoint(5, 6), SColour(255, 0, 255));
         },
         "DrawImageWithTransparency(image:16x8, 1, 2, 3, 4, 5, 6, #ff00ffff)"},
        {"DrawImageWithAlpha with points",
         [](IGraphicsContext& c, VImage* i) {
             // 0.25 has an exact binary value, so it can be compared as text; the other fractions
             // in the table were picked the same way.
             c.DrawImageWithAlpha(i, SPoint(1, 2), SSize(3, 4), SPoint(5, 6), SSize(7, 8), 0.25f);
         },
         "DrawImageWithAlpha(image:16x8, 1, 2, 3, 4, 5, 6, 7, 8, 0.25)"},
        {"DrawLine with points",
         [](IGraphicsContext& c, VImage*) { c.DrawLine(SPoint(1, 2), SPoint(3, 4), kRed, eLineDotted, 2.5f); },
         "DrawLine(1, 2, 3, 4, #ff0000ff, 2, 2.5)"},
        {"DrawPixel with a VPoint ignores its int",
         [&point](IGraphicsContext& c, VImage*) { c.DrawPixel(point, 99, kRed); }, "DrawPixel(7, 8, #ff0000ff)"},
        {"DrawRect with a rectangle",
         [](IGraphicsContext& c, VImage*) { c.DrawRect(SRect(1, 2, 3, 4), kRed, eLineDashed, 2.0f); },
         "DrawRect(1, 2, 3, 4, #ff0000ff, 1, 2)"},
        {"DrawRect with origin and size",
         [](IGraphicsContext& c, VImage*) { c.DrawRect(SPoint(1, 2), SSize(3, 4), kRed, eLineSolid, 1.0f); },
         "DrawRect(1, 2, 3, 4, #ff0000ff, 0, 1)"},
        {"DrawRectXY strokes x2 - x1 by y2 - y1",
         [](IGraphicsContext& c, VImage*) { c.DrawRectXY(10, 10, 20, 20, kRed, eLineSolid, 1.0f); },
         "DrawRect(10, 10, 10, 10, #ff0000ff, 0, 1)"},
        {"DrawRectSolid with a rectangle",
         [](IGraphicsContext& c, VImage*) { c.DrawRectSolid(SRect(1, 2, 3, 4), kRed); },
         "DrawRectSolid(1, 2, 3, 4, #ff0000ff)"},
        {"DrawRectSolid with origin and size",
         [](IGraphicsContext& c, VImage*) { c.DrawRectSolid(SPoint(1, 2), SSize(3, 4), kRed); },
         "DrawRectSolid(1, 2, 3, 4, #ff0000ff)"},
        {"DrawRectSolidXY fills both end columns but not the last row",
         [](IGraphicsContext& c, VImage*) { c.DrawRectSolidXY(10, 10, 20, 20, kRed); },
         "DrawRectSolid(10, 10, 11, 10, #ff0000ff)"},
        {"DrawRoundedRect with a rectangle strokes 1 wide",
         [](IGraphicsContext& c, VImage*) { c.DrawRoundedRect(SRect(1, 2, 3, 4), 5, kRed, eLineDashed, 3.0f); },
         "DrawRoundedRect(1, 2, 3, 4, 5, #ff0000ff, 1, 1)"},
        {"DrawRoundedRect with origin and size strokes 1 wide",
         [](IGraphicsContext& c, VImage*) {
             // The 7 passed here does not reach the primitive, which gets 1; the row above does
             // the same with 3. A caller who relies on the width must not use these two forms.
             c.DrawRoundedRect(SPoint(1, 2), SSize(3, 4), 5, kRed, eLineSolid, 7.0f);
         },
         "DrawRoundedRect(1, 2, 3, 4, 5, #ff0000ff, 0, 1)"},
        {"DrawRoundedRectXY draws what DrawRectXY draws",
         [](IGraphicsContext& c, VImage*) { c.DrawRoundedRectXY(10, 10, 20, 25, kRed, eLineDotted, 2.0f); },
         "DrawRect(10, 10, 10, 15, #ff0000ff, 2, 2)"},
        {"DrawRoundedRectSolid with a rectangle",
         [](IGraphicsContext& c, VImage*) { c.DrawRoundedRectSolid(SRect(1, 2, 3, 4), 5, kRed); },
         "DrawRoundedRectSolid(1, 2, 3, 4, 5, #ff0000ff)"},
        {"DrawTextCentered with a box",
         [](IGraphicsContext& c, VImage*) { c.DrawTextCentered(SRect(1, 2, 3, 4), "Kick", kRed); },
         "DrawTextCentered(1, 2, 3, 4, \"Kick\", #ff0000ff)"},
        {"DrawEllipse with a rectangle",
         [](IGraphicsContext& c, VImage*) { c.DrawEllipse(SRect(1, 2, 3, 4), kRed, eLineDashed, 2.0f); },
         "DrawEllipse(1, 2, 3, 4, #ff0000ff, 1, 2)"},
        {"DrawEllipse with origin and size",
         [](IGraphicsContext& c, VImage*) { c.DrawEllipse(SPoint(1, 2), SSize(3, 4), kRed, eLineSolid, 2.0f); },
         "DrawEllipse(1, 2, 3, 4, #ff0000ff, 0, 2)"},
        {"DrawEllipseSolid with a rectangle",
         [](IGraphicsContext& c, VImage*) { c.DrawEllipseSolid(SRect(1, 2, 3, 4), kRed); },
         "DrawEllipseSolid(1, 2, 3, 4, #ff0000ff)"},
        {"DrawEllipseSolid with origin and size",
         [](IGraphicsContext& c, VImage*) { c.DrawEllipseSolid(SPoint(1, 2), SSize(3, 4), kRed); },
         "DrawEllipseSolid(1, 2, 3, 4, #ff0000ff)"},
        {"DrawArc with a rectangle",
         [](IGraphicsContext& c, VImage*) { c.DrawArc(SRect(1, 2, 3, 4), 0.5f, 1.5f, kRed, eLineDotted, 2.0f); },
         "DrawArc(1, 2, 3, 4, 0.5, 1.5, #ff0000ff, 2, 2)"},
        {"DrawArc with origin and size",
         [](IGraphicsContext& c, VImage*) {
             // The two angles pass through unchanged, between the rectangle and the colour.
             c.DrawArc(SPoint(1, 2), SSize(3, 4), 0.5f, 1.5f, kRed, eLineSolid, 1.0f);
         },
         "DrawArc(1, 2, 3, 4, 0.5, 1.5, #ff0000ff, 0, 1)"},
        {"SetClipRect with a rectangle", [](IGraphicsContext& c, VImage*) { c.SetClipRect(SRect(1, 2, 3, 4)); },
         "SetClipRect(1, 2, 3, 4)"},
        {"SetClipRect with origin and size",
         [](IGraphicsContext& c, VImage*) { c.SetClipRect(SPoint(1, 2), SSize(3, 4)); }, "SetClipRect(1, 2, 3, 4)"},
    };
    for (const ForwardingRow& row : rows) {
        // A new recorder for each row, so that its list holds the calls of this row alone.
        RecordingGraphicsContext context;
        row.call(context, image);
        // Comparing the whole list also fails if a form draws nothing or calls a second primitive.
        EXPECT_EQ(std::vector<std::string>{row.expected}, context.Calls()) << row.what;
    }
}

// Supplies only what the interface leaves to every context, and notes any
// call that reaches it.
class BareContext : public IGraphicsContext
{
public:
    // The interface wants a reference, so the size has to live in a member and cannot be a
    // temporary.
    SSize& ContextSize() override
    {
        reached.push_back("ContextSize");
        return m_size;
    }
    // Both overloads note the same name and leave the size as it was passed in.
    void GetTextExtent(const VString&, SSize&) override { reached.push_back("GetTextExtent"); }
    void GetTextExtent(const char*, SSize&) override { reached.push_back("GetTextExtent"); }
    // The output string is left untouched; a caller that uses it sees what it put there.
    void ReduceStringToFillTextArea(int, const VString&, VString&, eStringReductionAlgorithm) override
    {
        reached.push_back("ReduceStringToFillTextArea");
    }
    void DrawArrowLine(int, int, int, int, int, float, const SColour&, eLineStyle, float) override
    {
        reached.push_back("DrawArrowLine");
    }

    // Names in the order of the calls. It is public so that the test can read it directly.
    std::vector<std::string> reached;

private:
    SSize m_size;
};

// There is no surface to look at here. The evidence is that each call returns, that none falls
// back on the functions BareContext supplies, and that state and clip calls answer false.
TEST(DrawingInterface, AContextThatOverridesNothingDrawsNothingAndRefusesClipsAndStates)
{
    BareContext context;
    // Without an override the origin is zero and both rectangles are empty, so these getters can
    // be called on any context.
    EXPECT_EQ(SPoint(0, 0), context.GetOriginOffset());
    EXPECT_EQ(SRect(0, 0, 0, 0), context.GetUpdateRect());
    EXPECT_EQ(SRect(0, 0, 0, 0), context.GetVisibleRect());

    // A real image, so that the calls below cannot end early merely because the image is null.
    VObjectRef<VImage> image(NewFilledImage(4, 4, kRed, true), true);
    VPoint point(1, 1);
    // Used for both x and y, which gives the points (0, 0) and (1, 1). The count of 2 passed with
    // the arrays must match their length.
    const int xs[] = {0, 1};
    const float fs[] = {0.0f, 1.0f};
    // Two entries each, so the array forms get more than an empty list to work on.
    VArray1<SPoint> points(2);
    VArray1<float> locations(2);
    VArray1<SColour> colours(2);
    // Convenience and primitive forms are mixed on purpose: the former forward to primitives that
    // are not overridden, so both paths end in the empty defaults.
    context.DrawImage(image);
    context.DrawImage(image, SPoint(1, 1));
    context.DrawImage(image, 1, 1);
    context.DrawImage(image, 1, 1, 2, 2, 0, 0, 4, 4);
    context.DrawImage(image, SPoint(1, 1), SSize(2, 2), SPoint(0, 0), SSize(4, 4));
    context.DrawImageWithTransparency(image, SPoint(1, 1), SSize(2, 2), SPoint(0, 0), kRed);
    context.DrawImageWithAlpha(image, SPoint(1, 1), SSize(2, 2), SPoint(0, 0), SSize(4, 4), 0.5f);
    context.DrawImageEdgeTiled(image, kRed, SRect(0, 0, 10, 10), 2, 1.0f);
    context.DrawImageTiled(image, SPoint(0, 0), SSize(10, 10));
    context.MoveTo(1, 1);
    context.LineTo(2, 2);
    context.DrawGrid(0, 0, 10, 10, kRed, 2);
    context.DrawLine(SPoint(0, 0), SPoint(1, 1), kRed, eLineSolid, 1.0f);
    context.DrawAALine(0, 0, 1, 1, kRed, eLineSolid, 1.0f);
    context.DrawPolyLine(xs, xs, 2, kRed, eLineSolid, 1.0f);
    context.DrawPolyLine(points, kRed, eLineSolid, 1.0f);
    context.DrawPolyLineSolid(xs, xs, 2, kRed);
    context.DrawPolyLineSolid(points, kRed);
    context.DrawPixel(point, 0, kRed);
    context.DrawRect(SRect(0, 0, 5, 5), kRed, eLineSolid, 1.0f);
    context.DrawRectXY(0, 0, 5, 5, kRed, eLineSolid, 1.0f);
    context.DrawRectSolidXY(0, 0, 5, 5, kRed);
    // The gradient comes in two forms, one with a start and an end colour and one with arrays of
    // locations and colours; the rounded variant below has the same pair.
    context.DrawRectLinearFill(0, 0, 5, 5, SPoint(0, 0), SPoint(5, 0), kRed, kRed);
    context.DrawRectLinearFill(0, 0, 5, 5, SPoint(0, 0), SPoint(5, 0), locations, colours);
    context.DrawRoundedRectLinearFill(0, 0, 5, 5, 2, SPoint(0, 0), SPoint(5, 0), kRed, kRed);
    context.DrawRoundedRectLinearFill(0, 0, 5, 5, 2, SPoint(0, 0), SPoint(5, 0), locations, colours);
    context.DrawRoundedRect(SRect(0, 0, 5, 5), 2, kRed, eLineSolid, 1.0f);
    context.DrawRoundedRectXY(0, 0, 5, 5, kRed, eLineSolid, 1.0f);
    context.DrawRoundedRectSolid(SRect(0, 0, 5, 5), 2, kRed);
    // The text forms are the ones most likely to ask for a text extent; if a default did so, the
    // name would turn up in reached.
    context.DrawText(0, 0, "a", kRed);
    context.DrawText(0, 0, "a", kRed, SRect(0, 0, 5, 5));
    context.DrawTextCentered(SRect(0, 0, 5, 5), "a", kRed);
    // This form takes an alignment inside a box, which would need the size of the text if anything
    // were drawn.
    context.DrawText("a", kRed, 0, 0, 5, 5, eAlignLeft, eAlignTop);
    context.DrawEllipse(SRect(0, 0, 5, 5), kRed, eLineSolid, 1.0f);
    context.DrawEllipseSolid(SRect(0, 0, 5, 5), kRed);
    context.DrawArc(SRect(0, 0, 5, 5), 0.0f, 1.0f, kRed, eLineSolid, 1.0f);
    context.DrawLineFloat(0.0f, 0.0f, 1.0f, 1.0f, kRed, eLineSolid, 1.0f);
    context.DrawAAPolyLineFloat(fs, fs, 2, kRed, eLineSolid, 1.0f);
    context.DrawAAPolyLineFloatSolid(fs, fs, 2, kRed);
    context.DrawBezier(0, 0, 1, 1, 2, 2, 3, 3, kRed, eLineSolid, 1.0f);
    // A null font has to be accepted here, as nothing will be drawn with it.
    context.SetFont(nullptr);
    context.SetColour(kRed);
    // Checked before the state and clip calls, so it covers the drawing calls and setters above;
    // the calls below are judged by their results alone.
    EXPECT_TRUE(context.reached.empty());

    // Nothing was saved, so the restore that follows has to refuse as well. Callers can tell from
    // the result that no state is kept.
    EXPECT_FALSE(context.SaveState());
    EXPECT_FALSE(context.RestoreState());
    // The form with four numbers is the primitive. The two after it forward to it and must hand
    // its false back to the caller.
    EXPECT_FALSE(context.SetClipRect(0, 0, 5, 5));
    EXPECT_FALSE(context.SetClipRect(SRect(0, 0, 5, 5)));
    EXPECT_FALSE(context.SetClipRect(SPoint(0, 0), SSize(5, 5)));
    // The points are a valid list of two, so the refusal comes from the default and not from an
    // empty region.
    EXPECT_FALSE(context.IntersectClipRegion(points));
    EXPECT_FALSE(context.IntersectClipArc(5, 5, 5, 0.0f, 1.0f, true));
}

} // namespace

} // namespace DrawingInterfaceTests_
