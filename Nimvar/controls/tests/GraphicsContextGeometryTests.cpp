// Where GraphicsContext puts its shapes in Cairo's top-down space, checked on
// the recording canvas: one table over every shape operation, the origin
// offset, the state each stroke finds, and arrow lines.

#include "GraphicsContextTestSupport.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace GraphicsContextGeometryTests_ {

using namespace drawtest;
using namespace VCtrl;

namespace {

const SColour kRed(255, 0, 0);
const SColour kBlue(0, 0, 255);
// Red with an alpha of zero, for the rows that expect no operation to be recorded.
const SColour kClear(255, 0, 0, 0);

// One drawing call and the complete list of operations it may leave on the canvas. In the expected
// text M and L are moves and lines, R is a rectangle's position and size, A is an arc's centre,
// radius, start and end angle, A- is an arc run the other way, and Z closes the path.
struct GeometryRow
{
    const char* what;
    // A std::function lets lambdas that capture pi and lambdas that capture nothing share one
    // table.
    std::function<void(GraphicsContext&)> draw;
    std::vector<std::string> expected;
};

using Geometry = RecordedContextTest;

// Cairo centres a stroke on its path, so a one-pixel line fills a pixel row only when it runs
// through pixel centres; that is why whole coordinates gain 0.5. A rectangle of 10 x 10 at (10,
// 10) is stroked from 10.5 with size 9, which covers pixels 10 to 19. Fills such as DrawRectSolid
// follow the pixel edges and take no half.
TEST_F(Geometry, EveryShapeLandsWhereTheTopDownDerivationPutsIt)
{
    // The context takes its angles as float. Expected angles are written to four decimals, so pi /
    // 2 appears as 1.5708.
    const float pi = static_cast<float>(M_PI);
    // Worked numbers for the curved rows: the rounded 40 x 20 rectangle with radius 5 has corner
    // centres at 0 + 5 + 0.5 = 5.5, 40 - 5 - 0.5 = 34.5 and 20 - 5 - 0.5 = 14.5. The 21 x 11
    // ellipse at (3, 4) halves to 10 and 5, giving centre (3 + 10 + 1, 4 + 5) = (14, 9). The 40 x
    // 20 arc takes radius 10 and centre (10 + 0.5, 10 - 0.5) = (10.5, 9.5).
    const std::vector<GeometryRow> rows = {
        {"DrawLine through pixel centres",
         [](GraphicsContext& c) { c.DrawLine(10, 10, 20, 20, kRed, eLineSolid, 2.0f); },
         {"stroke M 10.5 10.5 L 20.5 20.5 width=2 dash=-"}},
        {"DrawLine dashed", [](GraphicsContext& c) { c.DrawLine(0, 5, 30, 5, kRed, eLineDashed, 1.0f); },
         {"stroke M 0.5 5.5 L 30.5 5.5 width=1 dash=4,2"}},
        {"DrawLine dotted", [](GraphicsContext& c) { c.DrawLine(0, 5, 30, 5, kRed, eLineDotted, 3.0f); },
         {"stroke M 0.5 5.5 L 30.5 5.5 width=3 dash=2,2"}},
        {"DrawAALine solid and 1 wide whatever it is given",
         [](GraphicsContext& c) { c.DrawAALine(1, 2, 3, 4, kRed, eLineDotted, 5.0f); },
         {"stroke M 1.5 2.5 L 3.5 4.5 width=1 dash=-"}},
        {"DrawPixel a one-pixel diagonal", [](GraphicsContext& c) { c.DrawPixel(5, 6, kRed); },
         {"stroke M 5.5 6.5 L 6.5 7.5 width=1 dash=-"}},
        {"DrawLineFloat as given, dash untouched",
         [](GraphicsContext& c) { c.DrawLineFloat(1.25f, 2.5f, 3.0f, 4.0f, kRed, eLineDashed, 3.0f); },
         {"stroke M 1.25 2.5 L 3 4 width=3 dash=-"}},
        {"DrawPolyLine half a pixel up",
         [](GraphicsContext& c) {
             // Poly-lines move half a pixel right but half a pixel up: (0, 5) becomes (0.5, 4.5).
             // The dashed style is passed on purpose, since the expected dash stays empty.
             const int xs[] = {0, 10, 20};
             const int ys[] = {5, 15, 5};
             c.DrawPolyLine(xs, ys, 3, kRed, eLineDashed, 2.0f);
         },
         {"stroke M 0.5 4.5 L 10.5 14.5 L 20.5 4.5 width=2 dash=-"}},
        {"DrawPolyLine of points",
         [](GraphicsContext& c) {
             // The overload for points must land exactly where the one for two coordinate arrays
             // does.
             VArray1<SPoint> points(2);
             points[0] = SPoint(0, 5);
             points[1] = SPoint(10, 15);
             c.DrawPolyLine(points, kRed, eLineSolid, 1.0f);
         },
         {"stroke M 0.5 4.5 L 10.5 14.5 width=1 dash=-"}},
        {"DrawPolyLineSolid closed back to the first point",
         [](GraphicsContext& c) {
             // The closing edge is an explicit line to the first point, (0.5, 4.5), and not a
             // close-path operation.
             const int xs[] = {0, 10, 20};
             const int ys[] = {5, 15, 5};
             c.DrawPolyLineSolid(xs, ys, 3, kRed);
         },
         {"fill M 0.5 4.5 L 10.5 14.5 L 20.5 4.5 L 0.5 4.5"}},
        {"DrawPolyLineSolid of points",
         [](GraphicsContext& c) {
             VArray1<SPoint> points(3);
             points[0] = SPoint(0, 5);
             points[1] = SPoint(10, 15);
             points[2] = SPoint(20, 5);
             c.DrawPolyLineSolid(points, kRed);
         },
         {"fill M 0.5 4.5 L 10.5 14.5 L 20.5 4.5 L 0.5 4.5"}},
        {"DrawAAPolyLineFloat",
         [](GraphicsContext& c) {
             // The float version shifts in the same way: x 0.25 + 0.5 = 0.75 and y 15.5 - 0.5 =
             // 15. The width of 1.5 is used unrounded, the dotted style is not.
             const float xs[] = {0.25f, 10.0f};
             const float ys[] = {5.0f, 15.5f};
             c.DrawAAPolyLineFloat(xs, ys, 2, kRed, eLineDotted, 1.5f);
         },
         {"stroke M 0.75 4.5 L 10.5 15 width=1.5 dash=-"}},
        {"DrawAAPolyLineFloatSolid on the points themselves",
         [](GraphicsContext& c) {
             // No shift here and no closing line either. Cairo closes an open path by itself when
             // it fills, so the shape is still a full triangle.
             const float xs[] = {0.25f, 10.0f, 20.0f};
             const float ys[] = {5.0f, 15.0f, 5.0f};
             c.DrawAAPolyLineFloatSolid(xs, ys, 3, kRed);
         },
         {"fill M 0.25 5 L 10 15 L 20 5"}},
        {"DrawRect one pixel in on each side",
         [](GraphicsContext& c) { c.DrawRect(10, 10, 10, 10, kRed, eLineSolid, 1.0f); },
         {"stroke R 10.5 10.5 9 9 width=1 dash=-"}},
        {"DrawRectSolid the rectangle's own edges",
         [](GraphicsContext& c) { c.DrawRectSolid(10, 10, 11, 10, kRed); },
         {"fill M 10 10 L 21 10 L 21 20 L 10 20 Z"}},
        {"DrawRoundedRect four clockwise quarters",
         [](GraphicsContext& c) { c.DrawRoundedRect(0, 0, 40, 20, 5, kRed, eLineDashed, 2.0f); },
         {"stroke A 5.5 5.5 5 3.1416 4.7124 A 34.5 5.5 5 4.7124 6.2832 A 34.5 14.5 5 0 1.5708 "
          "A 5.5 14.5 5 1.5708 3.1416 Z width=2 dash=-"}},
        {"DrawRoundedRectSolid", [](GraphicsContext& c) { c.DrawRoundedRectSolid(0, 0, 40, 20, 5, kRed); },
         {"fill A 5.5 5.5 5 3.1416 4.7124 A 34.5 5.5 5 4.7124 6.2832 A 34.5 14.5 5 0 1.5708 "
          "A 5.5 14.5 5 1.5708 3.1416 Z"}},
        {"DrawEllipse a circle of half the width, one pixel right",
         [](GraphicsContext& c) { c.DrawEllipse(0, 0, 20, 10, kRed, eLineDashed, 4.0f); },
         {"stroke A 11 5 10 0 6.2832 width=1 dash=-"}},
        {"DrawEllipse odd sizes halved down",
         [](GraphicsContext& c) { c.DrawEllipse(3, 4, 21, 11, kRed, eLineSolid, 1.0f); },
         {"stroke A 14 9 10 0 6.2832 width=1 dash=-"}},
        {"DrawEllipseSolid an ellipse in the rectangle",
         [](GraphicsContext& c) { c.DrawEllipseSolid(0, 0, 20, 10, kRed); }, {"fillEllipse 0 0 20 10"}},
        {"DrawEllipseSolid a circle when square",
         [](GraphicsContext& c) { c.DrawEllipseSolid(0, 0, 20, 20, kRed); }, {"fill A 11 10 10 0 6.2832"}},
        {"DrawArc the smaller half as radius, angles negated",
         [pi](GraphicsContext& c) { c.DrawArc(0, 0, 40, 20, 0.0f, pi / 2.0f, kRed, eLineDashed, 3.0f); },
         {"stroke A 10.5 9.5 10 0 -1.5708 width=1 dash=-"}},
        {"DrawArc of a square",
         [pi](GraphicsContext& c) { c.DrawArc(10, 10, 20, 20, pi, 0.0f, kRed, eLineSolid, 1.0f); },
         {"stroke A 20.5 19.5 10 -3.1416 0 width=1 dash=-"}},
        {"SetClipRect", [](GraphicsContext& c) { c.SetClipRect(5, 6, 7, 8); }, {"clipRect 5 6 7 8"}},
        {"IntersectClipRegion closes an open polygon",
         [](GraphicsContext& c) {
             // The last point differs from the first, so the path has to end in Z.
             VArray1<SPoint> points(3);
             points[0] = SPoint(0, 0);
             points[1] = SPoint(10, 0);
             points[2] = SPoint(5, 8);
             c.IntersectClipRegion(points);
         },
         {"clip M 0 0 L 10 0 L 5 8 Z"}},
        {"IntersectClipRegion leaves a closed polygon as it is",
         [](GraphicsContext& c) {
             // The repeated first point already closes the outline, so no Z may follow it.
             VArray1<SPoint> points(4);
             points[0] = SPoint(0, 0);
             points[1] = SPoint(10, 0);
             points[2] = SPoint(5, 8);
             points[3] = SPoint(0, 0);
             c.IntersectClipRegion(points);
         },
         {"clip M 0 0 L 10 0 L 5 8 L 0 0"}},
        {"IntersectClipArc clockwise pie slice",
         [pi](GraphicsContext& c) { c.IntersectClipArc(50, 40, 20, 0.0f, pi / 2.0f, true); },
         {"clip M 50 40 A 50 40 20 0 -1.5708 L 50 40"}},
        {"IntersectClipArc counter-clockwise",
         [pi](GraphicsContext& c) { c.IntersectClipArc(50, 40, 20, 0.0f, pi / 2.0f, false); },
         {"clip M 50 40 A- 50 40 20 0 -1.5708 L 50 40"}},
        {"DrawRectLinearFill clipped to the rectangle",
         [](GraphicsContext& c) { c.DrawRectLinearFill(0, 0, 100, 20, SPoint(10, 0), SPoint(90, 0), kRed, kBlue); },
         {"save", "clipRect 0 0 100 20", "gradient 10 0 90 0 0:#ff0000ff 1:#0000ffff", "restore"}},
        {"DrawRoundedRectLinearFill clipped to the outline from its top-left",
         [](GraphicsContext& c) {
             // Locations and colours pair up by index. The last colour's alpha of 128 shows as the
             // 80 at the end of #00ff0080. In the clip path, the first arc begins at (5.5 - 5,
             // 5.5) = (0.5, 5.5), so the move to (0.5, 0.5) only adds a straight line down the
             // left side.
             VArray1<float> locations(3);
             VArray1<SColour> colours(3);
             locations[0] = 0.0f;
             locations[1] = 0.25f;
             locations[2] = 1.0f;
             colours[0] = kRed;
             colours[1] = kBlue;
             colours[2] = SColour(0, 255, 0, 128);
             c.DrawRoundedRectLinearFill(0, 0, 40, 20, 5, SPoint(0, 0), SPoint(0, 20), locations, colours);
         },
         {"save",
          "clip M 0.5 0.5 A 5.5 5.5 5 3.1416 4.7124 A 34.5 5.5 5 4.7124 6.2832 A 34.5 14.5 5 0 1.5708 "
          "A 5.5 14.5 5 1.5708 3.1416 Z",
          "gradient 0 0 0 20 0:#ff0000ff 0.25:#0000ffff 1:#00ff0080", "restore"}},
        {"DrawRect in a fully transparent colour",
         [](GraphicsContext& c) { c.DrawRect(0, 0, 10, 10, kClear, eLineSolid, 1.0f); }, {}},
        {"DrawRectSolid in a fully transparent colour",
         [](GraphicsContext& c) { c.DrawRectSolid(0, 0, 10, 10, kClear); }, {}},
        {"DrawRoundedRectSolid in a fully transparent colour",
         [](GraphicsContext& c) { c.DrawRoundedRectSolid(0, 0, 10, 10, 2, kClear); }, {}},
        {"poly-lines without points",
         [](GraphicsContext& c) {
             // Each call below lacks something different: one coordinate array, the count, the
             // points of an array object, or both pointers. None of them may read through a null
             // pointer or leave an operation behind.
             const int xs[] = {1};
             VArray1<SPoint> none;
             c.DrawPolyLine(xs, nullptr, 1, kRed, eLineSolid, 1.0f);
             // Both arrays are valid here, so the count of zero alone has to stop the drawing.
             c.DrawPolyLine(xs, xs, 0, kRed, eLineSolid, 1.0f);
             c.DrawPolyLine(none, kRed, eLineSolid, 1.0f);
             c.DrawPolyLineSolid(nullptr, xs, 1, kRed);
             c.DrawPolyLineSolid(none, kRed);
             // The count claims three points, so only a check of the pointers can stop this call
             // and the next.
             c.DrawAAPolyLineFloat(nullptr, nullptr, 3, kRed, eLineSolid, 1.0f);
             c.DrawAAPolyLineFloatSolid(nullptr, nullptr, 3, kRed);
         },
         {}},
        {"an empty clip region only answers", [](GraphicsContext& c) { c.IntersectClipRegion(VArray1<SPoint>()); },
         {}},
    };
    for (const GeometryRow& row : rows) {
        // Drops the operations of the row before, as Described() reports all that were recorded
        // since the last clear.
        Canvas().Clear();
        row.draw(Context());
        // The row's label is printed on failure, because the line number is the same for the whole
        // table.
        EXPECT_EQ(row.expected, Canvas().Described()) << row.what;
    }
}

// The offset is added on top of each shape's own shift: the line from (10, 10) starts at 10 + 100
// + 0.5 = 110.5 and 10 + 50 + 0.5 = 60.5, and the poly-line's y of 5 becomes 5 + 50 - 0.5 = 54.5.
TEST_F(Geometry, TheOriginOffsetMovesEveryShape)
{
    // Set once and in force for all the calls that follow.
    Context().SetOriginOffset(SPoint(100, 50));
    const int xs[] = {0, 10};
    const int ys[] = {5, 15};
    Context().DrawLine(10, 10, 20, 20, kRed, eLineSolid, 1.0f);
    Context().DrawPolyLine(xs, ys, 2, kRed, eLineSolid, 1.0f);
    Context().DrawRect(10, 10, 10, 10, kRed, eLineSolid, 1.0f);
    Context().DrawRectSolid(0, 0, 1, 1, kRed);
    Context().DrawEllipse(0, 0, 20, 10, kRed, eLineSolid, 1.0f);
    Context().DrawArc(0, 0, 20, 20, 0.0f, 1.0f, kRed, eLineSolid, 1.0f);
    // The corner centres lie at 100 + 2 + 0.5 = 102.5 and 100 + 20 - 2 - 0.5 = 117.5 across, 52.5
    // and 67.5 down.
    Context().DrawRoundedRect(0, 0, 20, 20, 2, kRed, eLineSolid, 1.0f);
    Context().SetClipRect(5, 6, 7, 8);
    // Clips move by the offset too, but the slice's centre gets no half pixel: it is (100, 50)
    // exactly.
    Context().IntersectClipArc(0, 0, 5, 0.0f, 1.0f, true);
    // The clip rectangle and both ends of the gradient must move together, otherwise the colours
    // would slide inside the rectangle.
    Context().DrawRectLinearFill(0, 0, 10, 10, SPoint(0, 0), SPoint(10, 0), kRed, kBlue);
    EXPECT_EQ((std::vector<std::string>{
                  "stroke M 110.5 60.5 L 120.5 70.5 width=1 dash=-",
                  "stroke M 100.5 54.5 L 110.5 64.5 width=1 dash=-",
                  "stroke R 110.5 60.5 9 9 width=1 dash=-",
                  "fill M 100 50 L 101 50 L 101 51 L 100 51 Z",
                  "stroke A 111 55 10 0 6.2832 width=1 dash=-",
                  "stroke A 110.5 59.5 10 0 -1 width=1 dash=-",
                  "stroke A 102.5 52.5 2 3.1416 4.7124 A 117.5 52.5 2 4.7124 6.2832 A 117.5 67.5 2 0 1.5708 "
                  "A 102.5 67.5 2 1.5708 3.1416 Z width=1 dash=-",
                  "clipRect 105 56 7 8",
                  "clip M 100 50 A 100 50 5 0 -1 L 100 50",
                  "save",
                  "clipRect 100 50 10 10",
                  "gradient 100 50 110 50 0:#ff0000ff 1:#0000ffff",
                  "restore",
              }),
              Canvas().Described());
}

// The dash is canvas state that DrawLine and DrawRect change and the other stroked shapes merely
// inherit. Code that draws a dashed line before an ellipse therefore gets a dashed ellipse,
// whatever style it passes.
TEST_F(Geometry, OnlyLinesAndRectanglesSetTheDashAndWidthSoADashLastsUntilRestore)
{
    // The save comes before the first dash, so the restore below brings back the undashed state.
    Context().SaveState();
    // Leaves the dash 4,2 behind, while its width of 3 does not carry over to the shapes after it.
    Context().DrawRect(0, 0, 10, 10, kRed, eLineDashed, 3.0f);
    Context().DrawEllipse(0, 0, 20, 10, kRed, eLineSolid, 1.0f);
    Context().DrawArc(0, 0, 20, 10, 0.0f, 1.0f, kRed, eLineSolid, 1.0f);
    Context().DrawRoundedRect(0, 0, 20, 10, 2, kRed, eLineSolid, 1.0f);
    // The same array serves as x and y, which gives a plain diagonal.
    const int xs[] = {0, 5};
    Context().DrawPolyLine(xs, xs, 2, kRed, eLineSolid, 1.0f);
    // A style outside the three keeps the dash in force.
    Context().DrawLine(0, 0, 5, 5, kRed, static_cast<eLineStyle>(7), 1.0f);
    Context().RestoreState();
    // The first stroke after the restore: it sets no dash of its own, so an empty one proves that
    // the restore removed 4,2.
    Context().DrawEllipse(0, 0, 20, 10, kRed, eLineSolid, 1.0f);
    Context().DrawLine(0, 0, 5, 5, kRed, eLineDotted, 1.0f);
    // A solid line actively clears the dotted 2,2, and the ellipse after it shows that the cleared
    // state lasts.
    Context().DrawLine(0, 0, 5, 5, kRed, eLineSolid, 1.0f);
    Context().DrawEllipse(0, 0, 20, 10, kRed, eLineSolid, 1.0f);

    std::vector<std::string> strokes;
    // Reduces a stroke to its width and dash, as its position does not matter here. Other
    // operations keep their kind, so the places of save and restore are checked as well. The
    // widths are whole numbers, and the cast avoids the decimals to_string would print for a
    // floating-point value.
    for (const CanvasOp& op : Canvas().Ops())
        strokes.push_back(op.kind == "stroke" ? "width=" + std::to_string(static_cast<int>(op.lineWidth)) +
                                                    " dash=" + op.dash
                                              : op.kind);
    // Six strokes between save and restore inherit or set 4,2, then four follow with the dash
    // empty, 2,2, empty and empty.
    EXPECT_EQ((std::vector<std::string>{"save", "width=3 dash=4,2", "width=1 dash=4,2", "width=1 dash=4,2",
                                        "width=1 dash=4,2", "width=1 dash=4,2", "width=1 dash=4,2", "restore",
                                        "width=1 dash=-", "width=1 dash=2,2", "width=1 dash=-", "width=1 dash=-"}),
              strokes);
    // Every stroke that sets a width sets it back to 1 afterwards.
    EXPECT_EQ(1.0, Canvas().LineWidth());
}

TEST_F(Geometry, EachDrawingSetsItsOwnColourAndRemembersIt)
{
    // An alpha other than 255 shows that the transparency is kept along with the colour.
    const SColour green(0, 200, 0, 100);
    Context().DrawRectSolid(0, 0, 5, 5, green);
    Context().DrawLine(0, 0, 5, 5, kBlue, eLineSolid, 1.0f);
    Context().DrawEllipseSolid(0, 0, 6, 4, kRed);
    // The checks below index three operations, so the test has to stop here if there are fewer.
    ASSERT_EQ(3u, Canvas().Ops().size());
    EXPECT_TRUE(ColourNear(green, Canvas().Ops()[0].Colour(), 0));
    EXPECT_TRUE(ColourNear(kBlue, Canvas().Ops()[1].Colour(), 0));
    EXPECT_TRUE(ColourNear(kRed, Canvas().Ops()[2].Colour(), 0));
    // Fills of rectangles and poly-lines go to the remembered fill colour,
    // everything else to the remembered stroke colour.
    EXPECT_TRUE(ColourNear(green, Context().GetLastFillColour(), 0));
    // Red and not the line's blue: DrawEllipseSolid ran last and stores its colour as the stroke
    // colour although it fills.
    EXPECT_TRUE(ColourNear(kRed, Context().GetLastStrokeColour(), 0));
}

// Drawing poly-lines from points has a side effect on the canvas: images drawn later in the same
// saved state are interpolated at high quality. A caller that does not want this has to save and
// restore around the call.
TEST_F(Geometry, APolyLineOfPointsRaisesImageQualityForTheSavedState)
{
    // The points are left as constructed, since only the interpolation is looked at.
    VArray1<SPoint> points(2);
    EXPECT_EQ(ImageInterpolation::None, Canvas().GetImageInterpolation());
    Context().SaveState();
    Context().DrawPolyLine(points, kRed, eLineSolid, 1.0f);
    EXPECT_EQ(ImageInterpolation::High, Canvas().GetImageInterpolation());
    Context().RestoreState();
    EXPECT_EQ(ImageInterpolation::None, Canvas().GetImageInterpolation());
}

TEST_F(Geometry, ArrowHeadsSitAtTheFirstPointWithTruncatedEnds)
{
    // Pointing right: the head's ends at (100 - 8.66, 50 -/+ 5) + 0.5.
    Context().DrawArrowLine(100, 50, 20, 50, 10, 30.0f, kRed, eLineDashed, 2.0f);
    // Pointing left: -4.5 truncates toward zero, to -4.
    Context().DrawArrowLine(0, 0, 80, 0, 10, 30.0f, kRed, eLineSolid, 1.0f);
    // Each head end is the tip plus 10 * cos 30 = 8.66 and 10 * sin 30 = 5, plus 0.5, cut to a
    // whole number, and then shifted by the line's usual 0.5. For the first arrow x is 100 - 8.66
    // + 0.5 = 91.84, cut to 91 and drawn at 91.5. For the second, y is -5 + 0.5 = -4.5, cut to -4
    // and drawn at -3.5. The head shares the shaft's width and dash.
    EXPECT_EQ((std::vector<std::string>{
                  "stroke M 100.5 50.5 L 20.5 50.5 width=2 dash=4,2",
                  "stroke M 100.5 50.5 L 91.5 45.5 width=2 dash=4,2",
                  "stroke M 100.5 50.5 L 91.5 55.5 width=2 dash=4,2",
                  "stroke M 0.5 0.5 L 80.5 0.5 width=1 dash=-",
                  "stroke M 0.5 0.5 L 9.5 5.5 width=1 dash=-",
                  "stroke M 0.5 0.5 L 9.5 -3.5 width=1 dash=-",
              }),
              Canvas().Described());
}

TEST_F(Geometry, AGradientNeedsAColourForEveryStop)
{
    // Three stops but two colours. The counts have to be compared before the clip is set up,
    // because not even a save may be recorded.
    VArray1<float> locations(3);
    VArray1<SColour> colours(2);
    Context().DrawRectLinearFill(0, 0, 10, 10, SPoint(0, 0), SPoint(10, 0), locations, colours);
    // No stops at all is the other mismatch, tried on the rounded variant.
    Context().DrawRoundedRectLinearFill(0, 0, 10, 10, 2, SPoint(0, 0), SPoint(10, 0), VArray1<float>(), colours);
    EXPECT_TRUE(Canvas().Ops().empty());
}

TEST(GraphicsContextBinding, AnUnboundContextDrawsNothingAndRefusesStatesAndClips)
{
    RecordingCanvas canvas;
    // Made with new and given up through Release() at the end of the test, never with delete.
    GraphicsContext* context = new GraphicsContext();
    EXPECT_FALSE(context->IsInitialized());
    EXPECT_STREQ("GraphicsContext", context->ClassName());
    // The class object refuses to make instances, so a context has to be created directly.
    EXPECT_EQ(nullptr, GraphicsContext::TheClass()->NewInstance());
    // Calls that return a result report the missing canvas as false; DrawRectSolid returns none
    // and must simply do nothing.
    EXPECT_FALSE(context->SaveState());
    EXPECT_FALSE(context->RestoreState());
    EXPECT_FALSE(context->SetClipRect(0, 0, 1, 1));
    EXPECT_FALSE(context->IntersectClipArc(0, 0, 1, 0.0f, 1.0f, true));
    context->DrawRectSolid(0, 0, 5, 5, kRed);

    // Bound and unbound again: drawing stops with the binding.
    context->InitializeWithCanvas(&canvas);
    context->DrawRectSolid(0, 0, 5, 5, kRed);
    context->Uninitialize();
    context->DrawRectSolid(0, 0, 5, 5, kRed);
    // Of the three identical fills only the one made while bound is recorded.
    EXPECT_EQ(1u, canvas.Ops().size());
    context->Release();
}

// An offscreen binding wraps all drawing in one save and restore, so the raised interpolation does
// not outlive it. It has to be ended with OffscreenUninitialize, which performs the restore.
TEST(GraphicsContextBinding, AnOffscreenBindingSavesTheCanvasStateUntilItEnds)
{
    RecordingCanvas canvas;
    GraphicsContext* context = new GraphicsContext();
    context->OffscreenInitialize(&canvas);
    EXPECT_EQ(1, canvas.SaveDepth());
    EXPECT_EQ(ImageInterpolation::High, canvas.GetImageInterpolation());
    context->OffscreenUninitialize();
    // A depth of zero means the save from the binding has been matched.
    EXPECT_EQ(0, canvas.SaveDepth());
    EXPECT_FALSE(context->IsInitialized());
    // A second end changes nothing.
    context->OffscreenUninitialize();
    // One save and one restore in total, so the repeated end did not restore a state that it never
    // saved.
    EXPECT_EQ((std::vector<std::string>{"save", "restore"}), canvas.Described());

    // The same context can be bound again afterwards. A plain binding saves nothing and leaves the
    // interpolation as it was, so the High setting belongs to the offscreen path alone.
    RecordingCanvas window;
    context->InitializeWithCanvas(&window);
    EXPECT_EQ(0, window.SaveDepth());
    EXPECT_EQ(ImageInterpolation::None, window.GetImageInterpolation());
    context->Uninitialize();
    context->Release();
}

} // namespace

} // namespace GraphicsContextGeometryTests_
