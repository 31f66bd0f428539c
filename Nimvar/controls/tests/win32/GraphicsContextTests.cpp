// The Windows drawing context on a memory device context: binding, saved
// states and clips, shapes, gradients, images and float paths, each checked
// by reading back the pixels of a 32-bit DIB section. Wine's GDI+ smooths
// edges otherwise than Windows does, so anti-aliased shapes are checked by
// coverage and colour within a tolerance.

#include "DibCanvas.h"

#include "VCtrl/GraphicsContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace GraphicsContextTests_ {

namespace {

using VApplication::VFont;
using VCtrl::GraphicsContext;

using dibcanvas::Canvas;
using dibcanvas::MakeImage;

// Clearly darker than white: at least half covered by a dark colour.
bool Dark(const Canvas& canvas, int x, int y)
{
    // The limit of 384 is a mean channel value of 128. Black covering half a white pixel leaves
    // about 127 per channel, a sum of 381, which still counts, while plain white sums to 765.
    return canvas.Red(x, y) + canvas.Green(x, y) + canvas.Blue(x, y) < 3 * 128;
}

// Compares the channels one by one, and the tolerance is inclusive. A large error in one channel
// therefore cannot be hidden by two good ones, as it could be in a sum.
bool Near(const Canvas& canvas, int x, int y, int red, int green, int blue, int tolerance)
{
    return std::abs(canvas.Red(x, y) - red) <= tolerance && std::abs(canvas.Green(x, y) - green) <= tolerance &&
           std::abs(canvas.Blue(x, y) - blue) <= tolerance;
}

// Gives "x,y WxH", so that two rectangles can be compared as text and a failing check prints both.
// An untouched canvas is expected to read "0,0 0x0".
std::string Describe(const SRect& r)
{
    return std::to_string(r.m_origin.m_x) + "," + std::to_string(r.m_origin.m_y) + " " +
           std::to_string(r.m_size.m_width) + "x" + std::to_string(r.m_size.m_height);
}

const SColour kBlack(0, 0, 0);
const SColour kRed(255, 0, 0);
const SColour kBlue(0, 0, 255);

// The framework builds a new fixture for each test, so clips, saved states, the origin and painted
// pixels never carry over from one test to another. Within a test they do, hence the calls to
// Clear and RestoreState between steps.
class GraphicsContextTest : public ::testing::Test
{
protected:
    // Binds without a window, on the canvas's device context alone. Tests that call Uninitialize
    // and want to draw again must repeat this call.
    void SetUp() override { context.InitializeWithWindowsContext(nullptr, canvas.Dc()); }

    // Declared before the context so that it is destroyed after it: members go in reverse order,
    // and the context must not outlive the device context it is bound to.
    Canvas canvas;
    GraphicsContext context;
};

// ---- binding and state

TEST_F(GraphicsContextTest, BindingToTheSamePairKeepsStateAndANewPairResetsIt)
{
    // Same pair: the saved state survives and restores the wide clip.
    context.SaveState();
    context.SetClipRect(0, 0, 10, 10);
    // Had this call reset the state, the restore below would find nothing saved, the 10 x 10 clip
    // would stay and (50, 50) would remain white.
    context.InitializeWithWindowsContext(nullptr, canvas.Dc());
    context.RestoreState();
    context.DrawRectSolid(0, 0, 100, 100, kRed);
    EXPECT_TRUE(canvas.Painted(50, 50));

    // A new pair forgets the saved states: back on the first pair, the
    // restore finds nothing to restore and the narrow clip stays.
    canvas.Clear();
    Canvas other;
    context.SaveState();
    context.SetClipRect(0, 0, 10, 10);
    context.InitializeWithWindowsContext(nullptr, other.Dc());
    // Going back to the first canvas makes its pixels the ones under test, and also leaves the
    // context off the second canvas before that one is destroyed at the end of the scope.
    context.InitializeWithWindowsContext(nullptr, canvas.Dc());
    context.RestoreState();
    context.DrawRectSolid(0, 0, 100, 100, kRed);
    // The clip spans x and y from 0 to 9, so 9 is the last painted pixel and 10 the first one kept
    // out.
    EXPECT_TRUE(canvas.Painted(9, 9));
    EXPECT_FALSE(canvas.Painted(10, 10));
}

TEST_F(GraphicsContextTest, BindingAgainAfterUninitializeDrawsImages)
{
    VObjectRef<VImage> image = MakeImage(4, 4, [](int, int) { return 0xFFFF0000u; });
    context.Uninitialize();
    context.InitializeWithWindowsContext(nullptr, canvas.Dc());
    context.DrawImage(image.Get(), 2, 2);
    EXPECT_EQ(canvas.At(2, 2), 0xFF0000u);
}

TEST_F(GraphicsContextTest, UninitializeSelectsTheInitialFontBack)
{
    HGDIOBJ initial = GetCurrentObject(canvas.Dc(), OBJ_FONT);
    VObjectRef<VFont> font(new VFont(), true);
    // An assertion that ends the test, because without a loaded font the checks below would say
    // nothing about selection.
    ASSERT_TRUE(font->LoadFont("Liberation Sans", 20, 0.0, VFont::kWeightNormal, true));
    context.SetFont(font.Get());
    // Shows that SetFont really changed the selection. Without this the final comparison would
    // also hold if no font had ever been selected.
    EXPECT_NE(GetCurrentObject(canvas.Dc(), OBJ_FONT), initial);
    context.Uninitialize();
    EXPECT_EQ(GetCurrentObject(canvas.Dc(), OBJ_FONT), initial);
}

TEST_F(GraphicsContextTest, ThirtyTwoSavedLevelsEachRestoreTheirClip)
{
    // Level i is saved with the clip x >= i; the 33rd save is ignored.
    for (int i = 0; i <= 32; ++i) {
        // Each level gets a different left edge, so the first painted column tells which saved
        // state a restore brought back.
        context.SetClipRect(i, 0, 100, 100);
        EXPECT_TRUE(context.SaveState());
    }
    // A clip unlike any saved one, so that the first restore has to make a visible change.
    context.SetClipRect(60, 0, 100, 100);
    // The first restore must give level 31, not 32, since the save made at i = 32 was not kept
    // although it returned true. At level 31 column 30 stays white and column 31 is painted.
    for (int level = 31; level >= 0; --level) {
        EXPECT_TRUE(context.RestoreState());
        canvas.Clear();
        context.DrawRectSolid(0, 0, 100, 100, kRed);
        // Level 0 has no column to its left to check.
        if (level > 0) {
            EXPECT_FALSE(canvas.Painted(level - 1, 50)) << "level " << level;
        }
        EXPECT_TRUE(canvas.Painted(level, 50)) << "level " << level;
    }
    // All 32 levels are used up by now. A restore with nothing saved still returns true.
    EXPECT_TRUE(context.RestoreState());
}

TEST_F(GraphicsContextTest, ClipRectKeepsAFillInsideIt)
{
    context.SetClipRect(10, 10, 20, 20);
    context.DrawRectSolid(0, 0, 100, 100, kRed);
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(10, 10, 20, 20)));
}

TEST_F(GraphicsContextTest, ClipRegionIsTheClosedPolygon)
{
    // The last point repeats the first, which closes the outline. The slanted side is x + y = 100:
    // (60, 20) sums to 80 and is inside, (80, 80) sums to 160 and is outside, and (5, 50) lies
    // left of the upright side at x = 10.
    VArray1<SPoint> triangle;
    for (const SPoint& p : {SPoint(10, 10), SPoint(90, 10), SPoint(10, 90), SPoint(10, 10)})
        triangle.Append(p);
    context.SaveState();
    // The result is false for this polygon and true for the empty one further down, so true must
    // not be read as "the clip was narrowed".
    EXPECT_FALSE(context.IntersectClipRegion(triangle));
    context.DrawRectSolid(0, 0, 100, 100, kRed);
    EXPECT_TRUE(canvas.Painted(20, 20));
    EXPECT_TRUE(canvas.Painted(60, 20));
    EXPECT_FALSE(canvas.Painted(80, 80));
    EXPECT_FALSE(canvas.Painted(5, 50));
    // Removes the triangle, so that the empty polygon is tried against the wide clip.
    context.RestoreState();

    canvas.Clear();
    // A polygon without points leaves the clip as it was, and the fill covers its whole 100 x 100
    // area.
    EXPECT_TRUE(context.IntersectClipRegion(VArray1<SPoint>()));
    context.DrawRectSolid(0, 0, 100, 100, kRed);
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(0, 0, 100, 100)));
}

TEST_F(GraphicsContextTest, ClipArcIsAQuarterPie)
{
    // The centre is (50, 50) and the radius 40. The last probe, (86, 14), is 36 away on both axes,
    // about 51 from the centre, so a clip made from the bounding square would wrongly let it
    // through.
    EXPECT_FALSE(context.IntersectClipArc(50, 50, 40, 0.0f, static_cast<float>(M_PI / 2), true));
    context.DrawRectSolid(0, 0, 100, 100, kRed);
    // Counter-clockwise on screen from +x: the upper right quarter.
    EXPECT_TRUE(canvas.Painted(70, 30));
    EXPECT_FALSE(canvas.Painted(30, 30));
    EXPECT_FALSE(canvas.Painted(30, 70));
    EXPECT_FALSE(canvas.Painted(70, 70));
    // Inside the square but outside the circle.
    EXPECT_FALSE(canvas.Painted(86, 14));
}

TEST_F(GraphicsContextTest, OriginMovesEveryOperation)
{
    VObjectRef<VImage> image = MakeImage(4, 4, [](int, int) { return 0xFF00FF00u; });
    context.SetOriginOffset(SPoint(30, 40));
    // The expected rectangles are in canvas pixels, with the origin (30, 40) already added: a
    // rectangle drawn at (1, 2) must appear at (31, 42). The lambdas hold references and run
    // later, in the loop, after the canvas has been cleared.
    const struct
    {
        const char* name;
        std::function<void()> draw;
        SRect expected;
    } cases[] = {
        {"DrawRectSolid", [&] { context.DrawRectSolid(1, 2, 5, 6, kRed); }, SRect(31, 42, 5, 6)},
        {"DrawPixel", [&] { context.DrawPixel(3, 4, kRed); }, SRect(33, 44, 1, 1)},
        {"DrawLine", [&] { context.DrawLine(0, 0, 10, 0, kRed, VCtrl::eLineSolid, 1.0f); }, SRect(30, 40, 10, 1)},
        {"DrawImage", [&] { context.DrawImage(image.Get(), 2, 2); }, SRect(32, 42, 4, 4)},
        {"SetClipRect",
         [&] {
             context.SaveState();
             context.SetClipRect(0, 0, 3, 3);
             // The offset moves this fill to (0, 0) on the canvas, so it covers 100 x 100 pixels
             // and the painted bounds show the clip alone. The clip itself must have moved to (30,
             // 40) as well.
             context.DrawRectSolid(-30, -40, 100, 100, kRed);
             context.RestoreState();
         },
         SRect(30, 40, 3, 3)},
    };
    for (const auto& c : cases) {
        canvas.Clear();
        c.draw();
        EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(c.expected)) << c.name;
    }
}

// ---- shapes

TEST_F(GraphicsContextTest, RectOutlinesItsOuterPixels)
{
    // A size of 10 means pixels 0 to 9 on each axis. An outline whose far sides fell on row or
    // column 10 would fail both the loop and the bounds check.
    context.DrawRect(0, 0, 10, 10, kBlack, VCtrl::eLineSolid, 1.0f);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(Dark(canvas, i, 0)) << i;
        EXPECT_TRUE(Dark(canvas, i, 9)) << i;
        EXPECT_TRUE(Dark(canvas, 0, i)) << i;
        EXPECT_TRUE(Dark(canvas, 9, i)) << i;
    }
    EXPECT_FALSE(canvas.Painted(5, 5));
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(0, 0, 10, 10)));

    canvas.Clear();
    // With alpha 0 not one pixel may change, not even by a faint smoothed edge.
    context.DrawRect(0, 0, 10, 10, SColour(0, 0, 0, 0), VCtrl::eLineSolid, 1.0f);
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(0, 0, 0, 0)));
}

TEST_F(GraphicsContextTest, SolidRectCoversTheSamePixelsAtAnyAlpha)
{
    context.DrawRectSolid(10, 10, 20, 20, kRed);
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(10, 10, 20, 20)));
    EXPECT_EQ(canvas.At(10, 10), 0xFF0000u);

    canvas.Clear();
    // Alpha 128 over white leaves 255 * 127 / 255 = 127 in green and blue, while red stays 255.
    // The bounds must equal those of the opaque fill, whichever way each is drawn.
    context.DrawRectSolid(10, 10, 20, 20, SColour(255, 0, 0, 128));
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(10, 10, 20, 20)));
    EXPECT_TRUE(Near(canvas, 20, 20, 255, 127, 127, 4));

    canvas.Clear();
    context.DrawRectSolid(10, 10, 20, 20, SColour(255, 0, 0, 0));
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(0, 0, 0, 0)));
}

TEST_F(GraphicsContextTest, OpaqueOnePixelLineLeavesItsEndPixel)
{
    // The end point is excluded: from x = 0 to x = 10 the line paints columns 0 to 9, ten pixels
    // in all.
    context.DrawLine(0, 5, 10, 5, kBlue, VCtrl::eLineSolid, 1.0f);
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(0, 5, 10, 1)));
    EXPECT_EQ(canvas.At(0, 5), 0x0000FFu);
    EXPECT_EQ(canvas.At(9, 5), 0x0000FFu);
}

TEST_F(GraphicsContextTest, DashedLineShowsFourOnTwoOff)
{
    context.DrawLine(0, 20, 60, 20, kBlack, VCtrl::eLineDashed, 1.0f);
    // Stops at 54, nine whole periods of six pixels, and so stays clear of the line's end at 60.
    // Phases 0, 3 and 4 are left unchecked because smoothing may shade them either way.
    for (int x = 0; x < 54; ++x) {
        // The middle of each dash and the pixel wholly inside each gap.
        const int phase = x % 6;
        if (phase == 1 || phase == 2) {
            EXPECT_TRUE(Dark(canvas, x, 20)) << x;
        }
        if (phase == 5) {
            EXPECT_FALSE(Dark(canvas, x, 20)) << x;
        }
    }
}

TEST_F(GraphicsContextTest, AALineBlendsThreeRowsOverItsColumns)
{
    // Black at weight 128/255 over white leaves 127, or 0x7F, and at 127/255 it leaves 128, or
    // 0x80. The two side rows therefore differ by one, and the checks are exact. The end column 20
    // is excluded.
    context.DrawAALine(10, 10, 20, 10, kBlack, VCtrl::eLineSolid, 1.0f);
    for (int x = 10; x < 20; ++x) {
        // Full weight on the line, 128/255 below and 127/255 above.
        EXPECT_EQ(canvas.At(x, 10), 0x000000u) << x;
        EXPECT_EQ(canvas.At(x, 11), 0x7F7F7Fu) << x;
        EXPECT_EQ(canvas.At(x, 9), 0x808080u) << x;
    }
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(10, 9, 10, 3)));

    canvas.Clear();
    // A line with equal end points has no columns to cover and paints nothing.
    context.DrawAALine(10, 10, 10, 10, kBlack, VCtrl::eLineSolid, 1.0f);
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(0, 0, 0, 0)));
}

TEST_F(GraphicsContextTest, GridDrawsEveryStepUpToTheEnd)
{
    // The far edge is included: with size 20 and step 10 there are lines at 0, 10 and 20, three
    // each way, and none at 30.
    context.DrawGrid(0, 0, 20, 20, kBlack, 10);
    for (int line : {0, 10, 20}) {
        EXPECT_TRUE(canvas.Painted(line, 5)) << line;
        EXPECT_TRUE(canvas.Painted(5, line)) << line;
    }
    EXPECT_FALSE(canvas.Painted(5, 5));
    EXPECT_FALSE(canvas.Painted(15, 15));
    EXPECT_FALSE(canvas.Painted(30, 5));
}

TEST_F(GraphicsContextTest, ArrowHeadIsAtTheFirstPoint)
{
    context.DrawArrowLine(50, 50, 90, 50, 10, 30.0f, kBlack, VCtrl::eLineSolid, 1.0f);
    // Both ranges are inclusive. It asks for any ink at all, since the exact pixels of a slanted,
    // smoothed line differ between platforms.
    auto paintedNear = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (canvas.Painted(x, y))
                    return true;
        return false;
    };
    // Arms 10 long at 30 degrees to the shaft end about 8.7 along and 5 to the side, near (59, 45)
    // and (59, 55). The search boxes leave out the rows around y = 50, so the shaft cannot pass
    // for an arm.
    EXPECT_TRUE(paintedNear(53, 59, 44, 47));
    EXPECT_TRUE(paintedNear(53, 59, 53, 56));
    EXPECT_FALSE(paintedNear(80, 95, 42, 47));
    EXPECT_FALSE(paintedNear(80, 95, 53, 58));
}

TEST_F(GraphicsContextTest, CurvesLandInTheirBoxes)
{
    using VCtrl::eLineSolid;
    // The boxes are the expected extent of the ink, not the arguments. The arc is given a 40 x 40
    // square but covers its upper half, hence 21 rows. The Bezier curve's control points reach y =
    // 20, yet its top is (60 + 3 * 20 + 3 * 20 + 60) / 8 = 30, so its box starts there.
    const struct
    {
        const char* name;
        std::function<void()> draw;
        SRect box;
        bool filled;
    } cases[] = {
        {"DrawEllipse", [&] { context.DrawEllipse(20, 30, 40, 20, kBlack, eLineSolid, 1.0f); }, SRect(20, 30, 41, 21),
         false},
        {"DrawEllipseSolid", [&] { context.DrawEllipseSolid(20, 30, 40, 20, kBlack); }, SRect(20, 30, 41, 21), true},
        {"DrawArc", [&] { context.DrawArc(20, 20, 40, 40, 0.0f, static_cast<float>(M_PI), kBlack, eLineSolid, 1.0f); },
         SRect(20, 20, 41, 21), false},
        {"DrawRoundedRect", [&] { context.DrawRoundedRect(10, 10, 50, 30, 8, kBlack, eLineSolid, 1.0f); },
         SRect(10, 10, 50, 30), false},
        {"DrawRoundedRectSolid", [&] { context.DrawRoundedRectSolid(10, 10, 50, 30, 8, kBlack); },
         SRect(10, 10, 50, 30), true},
        {"DrawBezier", [&] { context.DrawBezier(10, 60, 30, 20, 60, 20, 80, 60, kBlack, eLineSolid, 1.0f); },
         SRect(10, 30, 71, 31), false},
    };
    for (const auto& c : cases) {
        canvas.Clear();
        c.draw();
        const SRect painted = canvas.PaintedBounds();
        // Smoothing may reach one pixel beyond the box's edges.
        const SRect grown(c.box.m_origin.m_x - 1, c.box.m_origin.m_y - 1, c.box.m_size.m_width + 2,
                          c.box.m_size.m_height + 2);
        // Containment alone would also accept an empty or tiny drawing, so the width must come
        // within a few pixels of the box's width.
        EXPECT_GT(painted.m_size.m_width, c.box.m_size.m_width - 4) << c.name << " " << Describe(painted);
        EXPECT_TRUE(grown.ContainsRect(painted)) << c.name << " " << Describe(painted);
        const int cx = c.box.m_origin.m_x + c.box.m_size.m_width / 2;
        const int cy = c.box.m_origin.m_y + c.box.m_size.m_height / 2;
        // The centre tells a filled shape from an outline. For the ellipses it is (40, 40), well
        // away from any stroke.
        EXPECT_EQ(Dark(canvas, cx, cy), c.filled) << c.name;
    }
    // The rounded outline rounds its corners.
    canvas.Clear();
    // Drawn again because the loop's last case left a Bezier curve on the canvas. The corner pixel
    // must be cut away, while (11, 25), halfway down the left side, is solid.
    context.DrawRoundedRectSolid(10, 10, 50, 30, 8, kBlack);
    EXPECT_FALSE(canvas.Painted(10, 10));
    EXPECT_TRUE(Dark(canvas, 11, 25));
}

TEST_F(GraphicsContextTest, PixelIsSetExactly)
{
    // Three different channel values, 0x0A, 0x14 and 0x1E, so that swapped channels would show.
    context.DrawPixel(3, 4, SColour(10, 20, 30));
    EXPECT_EQ(canvas.At(3, 4), 0x0A141Eu);
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(3, 4, 1, 1)));
}

// ---- gradients

TEST_F(GraphicsContextTest, TwoColourGradientRunsFromStartToEnd)
{
    // Each channel changes by about 2.55 per pixel over the 100 pixels, so a tolerance of 8 allows
    // a shift of about three pixels, and 12 one of less than five.
    context.DrawRectLinearFill(0, 0, 100, 10, SPoint(0, 0), SPoint(100, 0), kRed, kBlue);
    EXPECT_TRUE(Near(canvas, 0, 5, 255, 0, 0, 8));
    EXPECT_TRUE(Near(canvas, 99, 5, 0, 0, 255, 8));
    EXPECT_TRUE(Near(canvas, 50, 5, 127, 0, 127, 12));
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(0, 0, 100, 10)));
}

TEST_F(GraphicsContextTest, FewerStopsAfterMoreUseOnlyTheirOwn)
{
    VArray1<float> positions;
    VArray1<SColour> colours;
    for (float p : {0.0f, 0.5f, 1.0f})
        positions.Append(p);
    for (const SColour& c : {kRed, SColour(0, 255, 0), kBlue})
        colours.Append(c);
    // The first gradient has green in the middle. If any of its three stops lingered, the
    // two-colour gradient drawn next would show green at x = 50 or miss blue at its end.
    context.DrawRectLinearFill(0, 0, 100, 10, SPoint(0, 0), SPoint(100, 0), positions, colours);
    EXPECT_GT(canvas.Green(50, 5), 200);

    // Drawn in a band of its own at y = 20, so the first gradient's pixels cannot affect the
    // checks.
    context.DrawRectLinearFill(0, 20, 100, 10, SPoint(0, 20), SPoint(100, 20), kRed, kBlue);
    EXPECT_TRUE(Near(canvas, 50, 25, 127, 0, 127, 12));
    EXPECT_TRUE(Near(canvas, 99, 25, 0, 0, 255, 8));
}

TEST_F(GraphicsContextTest, RoundedGradientFillsOnlyInsideItsPath)
{
    // The shape spans x from 10 to 70 and y from 10 to 50. The probes on the right and below skip
    // pixels 70 and 50, which smoothing may tint.
    context.DrawRoundedRectLinearFill(10, 10, 60, 40, 10, SPoint(10, 0), SPoint(70, 0), kRed, kBlue);
    EXPECT_TRUE(canvas.Painted(40, 30));
    EXPECT_FALSE(canvas.Painted(10, 10));
    EXPECT_FALSE(canvas.Painted(9, 30));
    EXPECT_FALSE(canvas.Painted(71, 30));
    EXPECT_FALSE(canvas.Painted(40, 51));
}

// ---- images

TEST_F(GraphicsContextTest, OpaqueImageIsCopiedOrStretched)
{
    // Red left half, green right half.
    VObjectRef<VImage> image = MakeImage(10, 10, [](int x, int) { return x < 5 ? 0xFFFF0000u : 0xFF00FF00u; });
    context.DrawImage(image.Get(), 5, 5);
    EXPECT_EQ(canvas.At(5, 5), 0xFF0000u);
    EXPECT_EQ(canvas.At(14, 14), 0x00FF00u);
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(5, 5, 10, 10)));

    canvas.Clear();
    // Stretched to double size, source column 5, the first green one, starts at 20 + 2 * 5 = 30.
    // The exact colours at 29 and 30 also require that the stretch does not mix neighbouring
    // columns.
    context.DrawImage(image.Get(), 20, 20, 20, 20, 0, 0, 10, 10);
    EXPECT_EQ(canvas.At(29, 25), 0xFF0000u);
    EXPECT_EQ(canvas.At(30, 25), 0x00FF00u);
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(20, 20, 20, 20)));
}

TEST_F(GraphicsContextTest, ImageWithTransparencyIsBlended)
{
    // Transparent left half: a plain copy would paint it black.
    VObjectRef<VImage> image = MakeImage(
        10, 10, [](int x, int) { return x < 5 ? 0x00000000u : 0xFF00FF00u; }, true);
    context.DrawImage(image.Get(), 0, 0);
    EXPECT_FALSE(canvas.Painted(2, 2));
    EXPECT_EQ(canvas.At(7, 2), 0x00FF00u);
}

TEST_F(GraphicsContextTest, ASourceReachingPastTheImageCarriesItsEdgePixelsOn)
{
    // Red left half, green right half; the source reaches past one edge.
    struct Case
    {
        const char* what;
        bool transparency;
        int dw, sx, sw;
        // Where the red ends and the drawing ends.
        int redEnd, end;
    };
    // The red end follows from the source range. Past the right, five red columns stay five, or
    // ten when doubled, and source columns 10 to 13 repeat the green column 9. Before the left,
    // columns -2 and -1 repeat the red column 0, giving 2 + 5 = 7. Copied and blended images must
    // agree.
    const Case cases[] = {
        {"past the right, copied", false, 14, 0, 14, 5, 14},
        {"past the right, blended", true, 14, 0, 14, 5, 14},
        {"past the right, stretched twice", false, 28, 0, 14, 10, 28},
        {"past the right, blended twice", true, 28, 0, 14, 10, 28},
        {"before the left, copied", false, 12, -2, 12, 7, 12},
        {"before the left, blended", true, 12, -2, 12, 7, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VObjectRef<VImage> image = MakeImage(
            10, 10, [](int x, int) { return x < 5 ? 0xFFFF0000u : 0xFF00FF00u; }, c.transparency);
        canvas.Clear();
        // Drawn at x = 10, so redEnd and end count from there. The bounds check also catches a
        // drawing cut off where the image ends.
        context.DrawImage(image.Get(), 10, 10, c.dw, 10, c.sx, 0, c.sw, 10);
        EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(10, 10, c.end, 10)));
        for (int x = 0; x < c.end; ++x)
            EXPECT_EQ(canvas.At(10 + x, 15), x < c.redEnd ? 0xFF0000u : 0x00FF00u) << x;
    }
}

TEST_F(GraphicsContextTest, AlphaAboveOneIsOneAndZeroDrawsNothing)
{
    VObjectRef<VImage> image = MakeImage(10, 10, [](int, int) { return 0xFFFF0000u; });
    // The alpha has to be limited before use. Taken straight into a byte, 1.5 * 255 = 382 would
    // wrap to 126 and give a half-blended pixel instead of full red.
    context.DrawImageWithAlpha(image.Get(), 0, 0, 10, 10, 0, 0, 10, 10, 1.5f);
    EXPECT_EQ(canvas.At(5, 5), 0xFF0000u);

    canvas.Clear();
    context.DrawImageWithAlpha(image.Get(), 0, 0, 10, 10, 0, 0, 10, 10, 0.0f);
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(0, 0, 0, 0)));

    // No clearing is needed, as the zero-alpha call left the canvas white. Half red over white
    // gives about (255, 128, 128).
    context.DrawImageWithAlpha(image.Get(), 0, 0, 10, 10, 0, 0, 10, 10, 0.5f);
    EXPECT_TRUE(Near(canvas, 5, 5, 255, 128, 128, 3));
}

TEST_F(GraphicsContextTest, TransparentColourLeavesItsPixels)
{
    // Wine's TransparentBlt compares the top byte of 32-bit pixels too,
    // Windows' does not: with it 0 the key matches on both.
    VObjectRef<VImage> image = MakeImage(10, 10, [](int x, int) { return x < 5 ? 0x00FF00FFu : 0xFFFF0000u; });
    // The left half has exactly the key's red, green and blue, so the canvas must stay white
    // there, and the other half is copied unchanged.
    context.DrawImageWithTransparency(image.Get(), 0, 0, 10, 10, 0, 0, SColour(255, 0, 255));
    EXPECT_FALSE(canvas.Painted(2, 2));
    EXPECT_EQ(canvas.At(7, 2), 0xFF0000u);
}

TEST_F(GraphicsContextTest, TilesCutTheLastColumnAndRow)
{
    // Blue top-left pixel marks each tile's start.
    VObjectRef<VImage> image =
        MakeImage(30, 20, [](int x, int y) { return x == 0 && y == 0 ? 0xFF0000FFu : 0xFFFF0000u; });
    // Tiles of 30 x 20 in 70 x 50 start at columns 0, 30 and 60 and rows 0, 20 and 40, with 10
    // pixels left for the last of each. The area must be filled exactly, without running over.
    context.DrawImageTiled(image.Get(), SPoint(0, 0), SSize(70, 50));
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(0, 0, 70, 50)));
    for (int x : {0, 30, 60})
        for (int y : {0, 20, 40})
            EXPECT_EQ(canvas.At(x, y), 0x0000FFu) << x << "," << y;
    EXPECT_EQ(canvas.At(69, 49), 0xFF0000u);
}

TEST_F(GraphicsContextTest, NineSliceDrawsCornersEdgesAndCentre)
{
    // Each 10 x 10 region of the image has its own colour.
    auto regionColour = [](int column, int row) {
        // The column sets red and the row sets green, each 40, 120 or 200, so a pixel names its
        // region. Blue stays 0, which keeps all nine regions distinct from the blue passed as the
        // centre colour.
        return 0xFF000000u | static_cast<uint32_t>(40 + 80 * column) << 16 | static_cast<uint32_t>(40 + 80 * row) << 8;
    };
    VObjectRef<VImage> image = MakeImage(30, 30, [&](int x, int y) { return regionColour(x / 10, y / 10); });
    auto expect = [&](int x, int y, int column, int row) {
        EXPECT_EQ(canvas.At(x, y), regionColour(column, row) & 0xFFFFFF) << x << "," << y;
    };
    // With a margin of 10 the corners keep their size, the edges run between them, and the centre
    // is the 80 x 40 area from (10, 10).
    context.DrawImageEdgeTiled(image.Get(), SColour(0, 0, 255), SRect(0, 0, 100, 60), 10, 1.0f);
    expect(5, 5, 0, 0);
    expect(95, 5, 2, 0);
    expect(5, 55, 0, 2);
    expect(95, 55, 2, 2);
    // Sampled near both ends and in the middle, to show that the edge pieces reach all the way
    // from corner to corner.
    for (int x : {15, 50, 85}) {
        expect(x, 5, 1, 0);
        expect(x, 55, 1, 2);
    }
    expect(5, 30, 0, 1);
    expect(95, 30, 2, 1);
    // The centre takes the colour passed in, not the image's own middle region, which would be
    // (120, 120, 0).
    EXPECT_EQ(canvas.At(50, 30), 0x0000FFu);
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(0, 0, 100, 60)));

    // Bounds wholly inside the centre: only the centre, at the given alpha.
    canvas.Clear();
    // The visible rectangle decides which pieces are drawn but does not cut them: although it is
    // 10 x 10, the whole 80 x 40 centre is painted.
    context.SetVisibleRect(SRect(20, 20, 10, 10));
    context.DrawImageEdgeTiled(image.Get(), SColour(0, 0, 255), SRect(0, 0, 100, 60), 10, 0.5f);
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(10, 10, 80, 40)));
    EXPECT_TRUE(Near(canvas, 50, 30, 128, 128, 255, 3));
}

// ---- float paths

std::vector<std::vector<float>> s_batches;

// The count is in points, each an x followed by a y, hence twice as many floats. They are copied,
// so the record does not depend on the caller's buffer after the call. Batches are added to
// s_batches, which the test empties before each drawing.
void RecordBatch(const float* xy, int count)
{
    s_batches.emplace_back(xy, xy + 2 * count);
}

TEST_F(GraphicsContextTest, LongPolyLineIsDrawnInJoinedBatches)
{
    std::vector<float> xs(600);
    std::vector<float> ys(600);
    for (int i = 0; i < 600; ++i) {
        // The x values run from 5 to 5 + 599 * 0.15 = 94.85, and y stays between 20 and 80, so the
        // whole line lies on the canvas.
        xs[i] = 5.0f + i * 0.15f;
        ys[i] = 50.0f + 30.0f * std::sin(i * 0.02f);
    }
    s_batches.clear();
    // The observer is set through a static function, not on one context, so the previous one is
    // kept and put back at the end of the test.
    GraphicsContext::LinesBatchObserver previous = GraphicsContext::SetLinesBatchObserver(&RecordBatch);
    context.DrawAAPolyLineFloat(xs.data(), ys.data(), 600, kBlack, VCtrl::eLineSolid, 2.0f);
    // Each batch after the first repeats the last point before it, so the 600 points split into
    // 256, then 255 new ones, then 89 new ones: sizes 256, 256 and 90. The checks below index
    // these batches, so a wrong count ends the test here.
    ASSERT_EQ(s_batches.size(), 3u);
    EXPECT_EQ(s_batches[0].size(), 2u * 256);
    EXPECT_EQ(s_batches[1].size(), 2u * 256);
    EXPECT_EQ(s_batches[2].size(), 2u * 90);
    for (size_t b = 1; b < s_batches.size(); ++b) {
        const std::vector<float>& before = s_batches[b - 1];
        // The last two floats of the earlier batch are its final point. Without the shared point
        // the segment between two batches would be missing, leaving a gap in the line.
        EXPECT_EQ(s_batches[b][0], before[before.size() - 2]) << b;
        EXPECT_EQ(s_batches[b][1], before[before.size() - 1]) << b;
    }
    // Every column the line crosses has ink, the seams' too.
    for (int x = 6; x < 94; ++x) {
        bool inked = false;
        for (int y = 0; y < 100 && !inked; ++y)
            inked = Dark(canvas, x, y);
        EXPECT_TRUE(inked) << x;
    }

    s_batches.clear();
    canvas.Clear();
    // A single point makes no segment, so no batch may be sent and nothing painted.
    context.DrawAAPolyLineFloat(xs.data(), ys.data(), 1, kBlack, VCtrl::eLineSolid, 2.0f);
    EXPECT_TRUE(s_batches.empty());
    EXPECT_EQ(Describe(canvas.PaintedBounds()), Describe(SRect(0, 0, 0, 0)));
    GraphicsContext::SetLinesBatchObserver(previous);
}

TEST_F(GraphicsContextTest, SolidFloatPolygonFillsAllItsPoints)
{
    // A circle of 300 points; its last 44 close the arc past 307 degrees.
    std::vector<float> xs(300);
    std::vector<float> ys(300);
    for (int i = 0; i < 300; ++i) {
        // Points are 1.2 degrees apart, so point 255 stands at 306 degrees. As y grows downwards,
        // angles above 180 degrees are in the upper half of the canvas.
        const double a = 2.0 * M_PI * i / 300.0;
        xs[i] = static_cast<float>(50.0 + 40.0 * std::cos(a));
        ys[i] = static_cast<float>(50.0 + 40.0 * std::sin(a));
    }
    // If the polygon stopped at point 255, its closing chord would pass 40 * cos(27) = 35.6 from
    // the centre at 333 degrees. The second probe, at radius 38, lies between that chord and the
    // circle, so it is dark only if the remaining points are used.
    context.DrawAAPolyLineFloatSolid(xs.data(), ys.data(), 300, kBlack);
    EXPECT_TRUE(Dark(canvas, 50, 50));
    // At 333 degrees and radius 38: outside the chord from point 255 to point 0.
    EXPECT_TRUE(Dark(canvas, 83, 33));
    EXPECT_FALSE(canvas.Painted(95, 50));
}

} // namespace

} // namespace GraphicsContextTests_
