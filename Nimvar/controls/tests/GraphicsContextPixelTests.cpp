// GraphicsContext painting real pixels on Cairo image surfaces, where the
// geometry alone does not show the behaviour: alpha, transparent colours,
// the pixels a one-pixel outline covers, dashes, clips that narrow,
// gradient ends, images from disk, the key colour, and text set by Pango.

#include "GraphicsContextTestSupport.h"

#include "VCtrl/Ctrl.h"

#include "application/VFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace GraphicsContextPixelTests_ {

using namespace drawtest;
using namespace VCtrl;

namespace {

// SColour takes red, green and blue, with alpha as an optional fourth argument. Pixel() reads back
// alpha, red, green, blue from the top byte down, so kRed is expected as 0xFFFF0000 and kBlue as
// 0xFF0000FF.
const SColour kRed(255, 0, 0);
const SColour kBlue(0, 0, 255);
const SColour kWhite(255, 255, 255);

VObjectRef<VFont> MakeFont(const char* face, int size)
{
    VObjectRef<VFont> font(new VFont(), true);
    font->LoadFont(face, size, 0.0, VFont::kWeightNormal, true);
    return font;
}

// The alpha is limited at both ends: 0 leaves the surface untouched, and 1.5 gives the same solid
// red as 1 would. Half of 255 is 127.5, which may round either way, hence the tolerance of 1
// around 128.
TEST(Pixels, ImageAlphaZeroDrawsNothingAndAboveOneDrawsOpaque)
{
    VObjectRef<VImage> image(NewFilledImage(8, 8, kRed, true), true);
    PixelSurface zero(8, 8), opaque(8, 8), half(8, 8);
    zero.Context().DrawImageWithAlpha(image, 0, 0, 8, 8, 0, 0, 8, 8, 0.0f);
    opaque.Context().DrawImageWithAlpha(image, 0, 0, 8, 8, 0, 0, 8, 8, 1.5f);
    half.Context().DrawImageWithAlpha(image, 0, 0, 8, 8, 0, 0, 8, 8, 0.5f);
    EXPECT_EQ(0, zero.PaintedPixels());
    EXPECT_EQ(0xFFFF0000u, opaque.Pixel(3, 3));
    EXPECT_NEAR(128, half.Alpha(3, 3), 1);
}

TEST(Pixels, AFullyTransparentColourDrawsNothingWhereOtherwiseItWouldCover)
{
    // Red stays at 255 while alpha is 0, so a path that ignores alpha would show up as red.
    const SColour clear(255, 0, 0, 0);
    PixelSurface surface(30, 30);
    // A copy mode would wipe what is under it; nothing may change at all.
    surface.Context().DrawRectSolid(0, 0, 30, 30, kBlue);
    surface.Context().DrawRect(2, 2, 20, 20, clear, eLineSolid, 3.0f);
    surface.Context().DrawRectSolid(2, 2, 20, 20, clear);
    surface.Context().DrawRoundedRectSolid(2, 2, 20, 20, 4, clear);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(0xFF0000FFu, surface.Pixel(x, y)) << x << "," << y;

    // The same shapes on an empty surface, where any mark at all raises the count. Copying a
    // transparent colour would go unnoticed here, which is why the blue ground above is needed as
    // well.
    PixelSurface empty(30, 30);
    empty.Context().DrawRect(2, 2, 20, 20, clear, eLineSolid, 3.0f);
    empty.Context().DrawRectSolid(2, 2, 20, 20, clear);
    empty.Context().DrawRoundedRectSolid(2, 2, 20, 20, 4, clear);
    EXPECT_EQ(0, empty.PaintedPixels());
}

TEST(Pixels, OutlinesAndFillsFromTheSameCornersCoverTheirOwnPixels)
{
    PixelSurface outline(40, 40), fill(40, 40);
    // The XY forms take two corners, not a corner and a size: both calls describe (10, 10) to (20,
    // 20).
    outline.Context().DrawRectXY(10, 10, 20, 20, kRed, eLineSolid, 1.0f);
    fill.Context().DrawRectSolidXY(10, 10, 20, 20, kRed);
    // The outline: columns and rows 10 to 19, on pixel centres.
    EXPECT_EQ(0xFFFF0000u, outline.Pixel(10, 10));
    EXPECT_EQ(0xFFFF0000u, outline.Pixel(19, 15));
    EXPECT_EQ(0xFFFF0000u, outline.Pixel(15, 19));
    EXPECT_EQ(0u, outline.Pixel(20, 15));
    EXPECT_EQ(0u, outline.Pixel(15, 15));
    // A ring of 10 by 10 pixels: two full rows of 10 and two columns of the remaining 8 make 36.
    EXPECT_EQ(36, outline.PaintedPixels());
    // The fill: 11 columns, 10 rows.
    EXPECT_EQ(110, fill.PaintedPixels());
    // Column 20 is the eleventh column of the fill and row 19 its last row, so the two far edges
    // are treated differently: x includes its corner, y does not.
    EXPECT_EQ(0xFFFF0000u, fill.Pixel(20, 19));
    EXPECT_EQ(0u, fill.Pixel(20, 20));

    PixelSurface line(10, 10);
    // A one-pixel line centred on y = 5.0 would spread over rows 4 and 5 at half strength. Row 5
    // solid with rows 4 and 6 empty shows that it is moved to the pixel centre.
    line.Context().DrawLine(0, 5, 9, 5, kRed, eLineSolid, 1.0f);
    EXPECT_EQ(0xFFFF0000u, line.Pixel(4, 5));
    EXPECT_EQ(0u, line.Pixel(4, 4));
    EXPECT_EQ(0u, line.Pixel(4, 6));
}

// The dash pattern is part of the saved drawing state. Drawing with eLineSolid does not clear it,
// so code that draws a dashed shape has to bracket it with SaveState and RestoreState if later
// lines are to be solid.
TEST(Pixels, ADashedRectangleLeavesTheNextCircleDashedUntilRestore)
{
    PixelSurface solid(40, 40), dashed(40, 40), restored(40, 40);
    solid.Context().DrawEllipse(5, 5, 30, 30, kRed, eLineSolid, 1.0f);

    dashed.Context().SaveState();
    // The rectangle lies wholly off the surface: it adds no pixels to the count and only leaves
    // its dash pattern behind.
    dashed.Context().DrawRect(-20, -20, 5, 5, kBlue, eLineDashed, 1.0f);
    dashed.Context().DrawEllipse(5, 5, 30, 30, kRed, eLineSolid, 1.0f);

    restored.Context().SaveState();
    restored.Context().DrawRect(-20, -20, 5, 5, kBlue, eLineDashed, 1.0f);
    restored.Context().RestoreState();
    restored.Context().DrawEllipse(5, 5, 30, 30, kRed, eLineSolid, 1.0f);

    // The solid ring is the yardstick for the other two. If it had 96 pixels, the dashed one would
    // have to fall between 48 and 80, around an expected 64; the margin allows for pixels partly
    // covered at the dash ends.
    const int ring = solid.PaintedPixels();
    EXPECT_GT(ring, 60);
    // Dashes of 4 on and 2 off keep about two thirds of the ring.
    EXPECT_LT(dashed.PaintedPixels(), ring * 5 / 6);
    EXPECT_GT(dashed.PaintedPixels(), ring / 2);
    EXPECT_EQ(ring, restored.PaintedPixels());
}

TEST(Pixels, ClipsOnlyNarrowAndRestoreWidensAgain)
{
    PixelSurface surface(40, 40);
    GraphicsContext& context = surface.Context();
    context.SaveState();
    EXPECT_TRUE(context.SetClipRect(0, 0, 20, 20));
    // Wider than the clip in force: still only the overlap.
    EXPECT_TRUE(context.SetClipRect(10, 10, 30, 30));
    context.DrawRectSolid(0, 0, 40, 40, kRed);
    // The clips span 0 to 20 and 10 to 40 on each axis, so the overlap is 10 to 20: 10 x 10 = 100
    // pixels, although the fill covers the whole surface.
    EXPECT_EQ(100, surface.PaintedPixels());
    EXPECT_EQ(0u, surface.Pixel(25, 25));
    // Both clips were set after the one SaveState, so a single restore drops them together. The
    // next fill lies outside both and would vanish if either were still in force.
    context.RestoreState();
    context.DrawRectSolid(25, 25, 5, 5, kBlue);
    EXPECT_EQ(0xFF0000FFu, surface.Pixel(27, 27));

    // Disjoint clips leave nothing.
    PixelSurface disjoint(40, 40);
    disjoint.Context().SetClipRect(0, 0, 10, 10);
    disjoint.Context().SetClipRect(20, 20, 10, 10);
    disjoint.Context().DrawRectSolid(0, 0, 40, 40, kRed);
    EXPECT_EQ(0, disjoint.PaintedPixels());

    // A pie slice: the quarter above and right of the centre, clockwise
    // from 90 degrees to 0.
    PixelSurface pie(40, 40);
    const float pi = static_cast<float>(M_PI);
    // Angles are in radians and pi / 2 points up the surface, although y grows downwards. The last
    // argument picks the direction: going the other way would keep the remaining three quarters,
    // painting (15, 15) and (25, 25) and leaving (25, 15) empty.
    pie.Context().IntersectClipArc(20, 20, 15, pi / 2.0f, 0.0f, true);
    pie.Context().DrawRectSolid(0, 0, 40, 40, kRed);
    EXPECT_NE(0u, pie.Pixel(25, 15));
    EXPECT_EQ(0u, pie.Pixel(15, 15));
    EXPECT_EQ(0u, pie.Pixel(25, 25));
}

TEST(Pixels, GradientsStopAtBothEnds)
{
    PixelSurface surface(100, 10);
    // The colours run from x = 40 to x = 60 only, while the rectangle is 100 wide; outside that
    // stretch the end colours are not extended and the surface stays transparent.
    surface.Context().DrawRectLinearFill(0, 0, 100, 10, SPoint(40, 0), SPoint(60, 0), kRed, kBlue);
    EXPECT_EQ(0, surface.Alpha(10, 5));
    EXPECT_EQ(0, surface.Alpha(90, 5));
    // Pixels are sampled at their centres, so even the end pixels are slightly mixed: 40.5 is a
    // fortieth of the way along, about (249, 0, 6). The tolerance of 16 absorbs this.
    EXPECT_TRUE(ColourNear(surface.Colour(40, 5), kRed, 16));
    EXPECT_TRUE(ColourNear(surface.Colour(59, 5), kBlue, 16));
    EXPECT_TRUE(ColourNear(surface.Colour(50, 5), SColour(128, 0, 128), 16));
}

TEST(Pixels, ImagesFromDiskKeepTheirPixels)
{
    VObjectRef<VImage> strip = LoadTestImage("strip40x10.png");
    // LoadTestImage records a failure but lets the test go on, so this assertion is what stops it
    // before a null image is used.
    ASSERT_NE(nullptr, strip.Get());
    EXPECT_TRUE(strip->HasTransparency());
    // The second cell enlarged into 20 x 20: green everywhere, nothing outside.
    PixelSurface surface(40, 30);
    // The destination rectangle comes first, then the source rectangle: columns 10 to 19 of the
    // strip are doubled in both directions.
    surface.Context().DrawImageWithAlpha(strip, 0, 0, 20, 20, 10, 0, 10, 10, 1.0f);
    EXPECT_TRUE(ColourNear(surface.Colour(1, 1), SColour(0, 192, 0)));
    EXPECT_TRUE(ColourNear(surface.Colour(18, 18), SColour(0, 192, 0)));
    EXPECT_EQ(0, surface.Alpha(21, 5));
    EXPECT_EQ(0, surface.Alpha(5, 21));

    VObjectRef<VImage> checker = LoadTestImage("checker16.png");
    ASSERT_NE(nullptr, checker.Get());
    PixelSurface tiled(40, 20);
    tiled.Context().DrawImageTiled(checker, SPoint(0, 0), SSize(40, 20));
    // The 16-pixel tile does not divide 40 or 20, so the right and bottom tiles are cut. A step of
    // 3 visits varying offsets within the tile (x = 18 is its column 2), and exact equality rules
    // out any scaling.
    for (int y = 0; y < 20; y += 3)
        for (int x = 0; x < 40; x += 3)
            EXPECT_EQ(PixelAt(checker->GetImageRef(), x % 16, y % 16), tiled.Pixel(x, y)) << x << "," << y;
}

TEST(Pixels, EdgeTilingFramesTheRectangleAndFillsTheInside)
{
    VObjectRef<VImage> frame = LoadTestImage("frame32.png");
    ASSERT_NE(nullptr, frame.Get());
    PixelSurface surface(100, 60);
    surface.Context().DrawImageEdgeTiled(frame, SColour(100, 100, 100), SRect(0, 0, 100, 60), 8, 1.0f);
    // One sample for each corner, each side and the inside. With an edge of 8 the inside spans
    // columns 8 to 91 and rows 8 to 51, so (9, 9) and (90, 50) lie just within it and would show a
    // frame drawn too thick.
    const struct
    {
        int x;
        int y;
        SColour colour;
    } samples[] = {
        {2, 2, SColour(255, 0, 0)},      {97, 2, SColour(0, 255, 0)},     {2, 57, SColour(0, 0, 255)},
        {97, 57, SColour(255, 255, 0)},  {50, 2, SColour(0, 255, 255)},   {50, 57, SColour(255, 0, 255)},
        {2, 30, SColour(255, 255, 255)}, {97, 30, SColour(255, 128, 0)},  {50, 30, SColour(100, 100, 100)},
        {9, 9, SColour(100, 100, 100)},  {90, 50, SColour(100, 100, 100)},
    };
    for (const auto& sample : samples)
        EXPECT_TRUE(ColourNear(surface.Colour(sample.x, sample.y), sample.colour))
            << sample.x << "," << sample.y;
}

TEST(Pixels, TheKeyColourIsLeftOutOfAnOpaqueStrip)
{
    VObjectRef<VImage> knob = LoadTestImage("knobstrip20x10.png");
    ASSERT_NE(nullptr, knob.Get());
    PixelSurface plain(30, 10), keyed(30, 10);
    for (PixelSurface* surface : {&plain, &keyed})
        surface->Context().DrawRectSolid(0, 0, 30, 10, kBlue);
    // The plain copy proves that the frame's corner really holds the key colour; without it, the
    // blue found in the keyed copy could come from a different source pixel.
    plain.Context().DrawImage(knob, 0, 0, 10, 10, 10, 0, 10, 10);
    keyed.Context().DrawImageWithTransparency(knob, 0, 0, 10, 10, 10, 0, SColour(255, 0, 255));
    // The second form takes the same values as points and sizes. It puts the frame at source x 0
    // into columns 15 to 24, leaving columns 10 to 14 as an untouched gap between the two copies.
    keyed.Context().DrawImageWithTransparency(knob, SPoint(15, 0), SSize(10, 10), SPoint(0, 0), SColour(255, 0, 255));

    EXPECT_EQ(0xFFFF00FFu, plain.Pixel(0, 0));
    EXPECT_EQ(0xFF0000FFu, keyed.Pixel(0, 0));
    EXPECT_EQ(0xFF0000FFu, keyed.Pixel(9, 9));
    EXPECT_EQ(0xFF0000FFu, keyed.Pixel(15, 0));
    // The frame's disc and pointer are drawn as they are.
    EXPECT_EQ(0xFF000000u, keyed.Pixel(4, 2));
    EXPECT_EQ(0xFFFFFFFFu, keyed.Pixel(5, 6));
    EXPECT_EQ(0xFFFFFFFFu, keyed.Pixel(20, 5));
    // Nothing beyond the destination.
    EXPECT_EQ(0xFF0000FFu, keyed.Pixel(12, 5));
}

TEST(Pixels, BitmapTextKeepsTheColoursOfItsGlyphs)
{
    VObjectRef<VImage> digits = LoadTestImage("digits60x10.png");
    ASSERT_NE(nullptr, digits.Get());
    VObjectRef<VBitmapFont> font(new VBitmapFont(), true);
    font->LoadFont("Digits", 10, 0.0, VFont::kWeightNormal, true);
    font->SetImage(digits);
    font->SetCharacterRange('0', '9');
    // Each digit is 6 pixels wide, so "1" starts at strip column 6 and "2" at 12. The text "12" is
    // therefore strip columns 6 to 17 in one piece, compared below with an offset of 6; the red
    // passed to DrawText has no effect.
    for (char digit = '0'; digit <= '9'; ++digit)
        font->SetGlyph(digit, (digit - '0') * 6, 6);

    PixelSurface surface(30, 10);
    surface.Context().SetFont(font);
    surface.Context().DrawText(0, 0, "12", kRed);
    // The glyphs of "1" and "2" as they are in the strip, side by side.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(PixelAt(digits->GetImageRef(), x + 6, y), surface.Pixel(x, y)) << x << "," << y;
    // The comparison above would also hold for two blank areas, so some ink is required.
    EXPECT_GT(surface.PaintedPixels(), 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 12; x < 30; ++x)
            EXPECT_EQ(0u, surface.Pixel(x, y)) << x << "," << y;
}

// The rows and columns that carry ink in a surface: first, last.
struct InkBounds
{
    // A value of -1 means that no ink was found; a blank surface leaves all four that way.
    int top = -1;
    int bottom = -1;
    int left = -1;
    int right = -1;
};

// Rows are scanned downwards, so the first hit sets top and the latest one sets bottom. Columns
// need a minimum and a maximum over all rows. Alpha of 64 or less is ignored, so that faint
// smoothed edges do not widen the bounds.
InkBounds FindInk(const PixelSurface& surface, int width, int height)
{
    InkBounds ink;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (surface.Alpha(x, y) > 64) {
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
                // The -1 has to be replaced first, as a minimum would keep it; the maximum for
                // right needs no such test.
                ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

TEST(PixelText, ASizeTwelveFontDrawsAtNinePointSixPixels)
{
    VObjectRef<VFont> font = MakeFont("Arial", 12);
    GraphicsContext* context = new GraphicsContext();
    context->SetFont(font);
    SSize size;
    context->GetTextExtent("HHHHHHHHHH", size);
    // Ten capitals of Liberation Sans (0.72 em each): about 69 pixels at 9.6
    // pixels, 87 at 12 and 92 at 12.8 (a resolution applied again).
    EXPECT_GE(size.m_width, 62);
    EXPECT_LE(size.m_width, 74);
    EXPECT_GE(size.m_height, 11);
    EXPECT_LE(size.m_height, 13);
    // The context is held by a plain pointer, so this must be reached on every path. The checks
    // above use EXPECT, because a failing ASSERT would return early and leak it.
    context->Release();
}

TEST(PixelText, ArialIsLiberationSansAndOtherFacesAreTheirOwn)
{
    EXPECT_STREQ("Liberation Sans", VApplication::ResolvedFontFamily(*Ctrl::GetDefaultFont()).Buffer());
    EXPECT_STREQ("DejaVu Sans", VApplication::ResolvedFontFamily(*MakeFont("DejaVu Sans", 12)).Buffer());
    // The same text is set differently in the two faces.
    GraphicsContext* context = new GraphicsContext();
    SSize liberation, dejaVu;
    // The temporary reference ends with this statement; the measurement that follows relies on the
    // context keeping its own hold on the font.
    context->SetFont(MakeFont("Arial", 20));
    context->GetTextExtent("Drum machine", liberation);
    context->SetFont(MakeFont("DejaVu Sans", 20));
    context->GetTextExtent("Drum machine", dejaVu);
    EXPECT_NE(liberation.m_width, dejaVu.m_width);
    context->Release();
}

TEST(PixelText, CapitalsHangFromTheTopAndSitOneCapHeightAboveTheBottom)
{
    const int width = 120;
    const int height = 60;
    PixelSurface top(width, height), bottom(width, height), right(width, height);
    for (PixelSurface* surface : {&top, &bottom, &right})
        surface->Context().SetFont(MakeFont("Arial", 20));
    // H and E have flat tops and feet and no descenders, so the ink runs from the cap height down
    // to the baseline.
    top.Context().DrawText("HEH", kRed, 10, 10, 100, 40, eAlignLeft, eAlignTop);
    bottom.Context().DrawText("HEH", kRed, 10, 10, 100, 40, eAlignLeft, eAlignBottom);
    right.Context().DrawText("HEH", kRed, 10, 10, 100, 40, eAlignRight, eAlignMiddle);

    // Liberation Sans at 16 pixels: capitals 11 high, the cap height
    // truncated to 11.
    const InkBounds atTop = FindInk(top, width, height);
    EXPECT_NEAR(10, atTop.top, 1);
    EXPECT_NEAR(10, atTop.left, 2);
    const InkBounds atBottom = FindInk(bottom, width, height);
    // The baseline sits at 50 - 11 = 39, one cap height above the box's bottom, and the last row
    // of ink is the one above it, 38.
    EXPECT_NEAR(10 + 40 - 11 - 1, atBottom.bottom, 1);
    EXPECT_NEAR(atTop.bottom - atTop.top, atBottom.bottom - atBottom.top, 1);
    // Right-aligned text ends a tenth of its width short of the box's edge.
    const InkBounds atRight = FindInk(right, width, height);
    const int inkWidth = atTop.right - atTop.left + 1;
    // With 31 columns of ink, for example, the text should end at 110 - 3 = 107. Adding 1 turns
    // the last inked column into the edge after it.
    EXPECT_NEAR(110 - inkWidth / 10, atRight.right + 1, 3);
}

TEST(PixelText, TextThatIsNotUtf8DrawsAndMeasuresNothing)
{
    PixelSurface surface(100, 30);
    // The byte 0xFF cannot occur in UTF-8, and below 0xC3 opens a two-byte sequence that 0x28
    // cannot continue. One bad byte suppresses the whole text, including the readable part before
    // it.
    surface.Context().DrawText("bad \xff text", kRed, 0, 0, 100, 30, eAlignLeft, eAlignMiddle);
    surface.Context().DrawText(0, 0, "\xc3\x28", kRed);
    EXPECT_EQ(0, surface.PaintedPixels());
    SSize size(5, 6);
    surface.Context().GetTextExtent("bad \xff text", size);
    EXPECT_EQ(SSize(5, 6), size);
    // Valid text on the same surface does draw, so the zero count above is not due to the surface
    // or the font.
    surface.Context().DrawText("good", kRed, 0, 0, 100, 30, eAlignLeft, eAlignMiddle);
    EXPECT_GT(surface.PaintedPixels(), 0);
}

TEST(PixelText, AnUnboundContextMeasuresOnItsOwnSurface)
{
    GraphicsContext* context = new GraphicsContext();
    SSize size;
    // Neither a canvas nor a font has been set on this context, yet measuring works.
    context->GetTextExtent("Hello", size);
    // The context's own font: Liberation Sans at 8.8 pixels.
    EXPECT_GT(size.m_width, 15);
    EXPECT_GT(size.m_height, 8);
    // Blank text has no ink: the size stays.
    SSize blank(3, 4);
    context->GetTextExtent("   ", blank);
    EXPECT_EQ(SSize(3, 4), blank);

    // The same measure as when bound.
    PixelSurface surface(10, 10);
    SSize bound;
    surface.Context().GetTextExtent("Hello", bound);
    EXPECT_EQ(size, bound);
    context->Release();
}

} // namespace

} // namespace GraphicsContextPixelTests_
