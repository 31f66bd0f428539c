// Images on the recording canvas: the source-rectangle rule, alpha, the
// sizes that draw nothing, tiling and edge tiling.

#include "GraphicsContextTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace GraphicsContextImageTests_ {

using namespace drawtest;
using namespace VCtrl;

namespace {

const SColour kRed(255, 0, 0);

// Holds three images whose sizes make the expected numbers easy to trace: a 40 x 10 strip, not
// square so that swapped axes show, a 16 x 16 tile, and a 32 x 32 frame that leaves a middle of 16
// between edges of 8.
class Images : public RecordedContextTest
{
protected:
    Images()
        : m_strip(NewFilledImage(40, 10, kRed, true), true), m_tile(NewFilledImage(16, 16, kRed, false), true),
          m_frame(NewFilledImage(32, 32, kRed, true), true)
    {
    }

    VObjectRef<VImage> m_strip;
    VObjectRef<VImage> m_tile;
    VObjectRef<VImage> m_frame;
};

TEST_F(Images, ASourcePartIsDrawnByPlacingTheWholeImageScaledAndClipping)
{
    // Source (10, 0, 10, 10) of 40 x 10 into (0, 0, 20, 20): the whole image
    // 80 x 20 with its left edge at -20.
    Context().DrawImageWithAlpha(m_strip, 0, 0, 20, 20, 10, 0, 10, 10, 1.0f);
    EXPECT_EQ((std::vector<std::string>{"save", "clipRect 0 0 20 20", "image -20 0 80 20 alpha=1", "restore"}),
              Canvas().Described());

    Canvas().Clear();
    Context().SetOriginOffset(SPoint(100, 50));
    // Both axes scale by 3 (30 / 10 and 15 / 5), so the whole image becomes 120 x 30. Its corner
    // lies at 105 - 20 * 3 = 45 and 55 - 5 * 3 = 40, which brings source point (20, 5) to the
    // clip's corner.
    Context().DrawImageWithAlpha(m_strip, 5, 5, 30, 15, 20, 5, 10, 5, 1.0f);
    EXPECT_EQ((std::vector<std::string>{"save", "clipRect 105 55 30 15", "image 45 40 120 30 alpha=1", "restore"}),
              Canvas().Described());
}

TEST_F(Images, TheWholeImageAtItsOwnSizeNeedsNoClip)
{
    // These three draw all 40 x 10 pixels unscaled, so nothing can spill over and the save, clip
    // and restore are left out.
    Context().DrawImage(m_strip, 5, 6);
    Context().DrawImage(m_strip);
    Context().DrawImage(m_strip, SPoint(1, 2));
    // The whole image scaled: clipped to the destination.
    Context().DrawImage(m_strip, 0, 0, 80, 20, 0, 0, 40, 10);
    EXPECT_EQ((std::vector<std::string>{"image 5 6 40 10 alpha=1", "image 0 0 40 10 alpha=1", "image 1 2 40 10 alpha=1",
                                        "save", "clipRect 0 0 80 20", "image 0 0 80 20 alpha=1", "restore"}),
              Canvas().Described());
    EXPECT_EQ(1.0, Canvas().Alpha());
}

TEST_F(Images, AlphaAboveOneIsOpaqueAndAtOrBelowZeroDrawsNothing)
{
    // NaN fails every comparison, so a test for alpha <= 0 alone would let it through; it has to
    // count as nothing to draw.
    const struct
    {
        float alpha;
        std::vector<std::string> expected;
    } rows[] = {
        {1.5f, {"image 0 0 40 10 alpha=1"}},
        {0.25f, {"image 0 0 40 10 alpha=0.25"}},
        {0.0f, {}},
        {-1.0f, {}},
        {std::nanf(""), {}},
    };
    for (const auto& row : rows) {
        Canvas().Clear();
        Context().DrawImageWithAlpha(m_strip, 0, 0, 40, 10, 0, 0, 40, 10, row.alpha);
        EXPECT_EQ(row.expected, Canvas().Described()) << row.alpha;
        // The alpha is set back once the image is drawn.
        EXPECT_EQ(1.0, Canvas().Alpha()) << row.alpha;
    }
}

TEST_F(Images, SizesBelowOneAndMissingImagesDrawNothing)
{
    // An image without pixels would otherwise lead to a division by zero when scaling.
    VObjectRef<VImage> empty(NewFilledImage(0, 0, kRed, true), true);
    // The first five calls spoil one size each: destination width, destination height, source
    // width, and source height as zero and as negative.
    Context().DrawImageWithAlpha(m_strip, 0, 0, 0, 10, 0, 0, 40, 10, 1.0f);
    Context().DrawImageWithAlpha(m_strip, 0, 0, 40, -1, 0, 0, 40, 10, 1.0f);
    Context().DrawImageWithAlpha(m_strip, 0, 0, 40, 10, 0, 0, 0, 10, 1.0f);
    Context().DrawImageWithAlpha(m_strip, 0, 0, 40, 10, 0, 0, 40, 0, 1.0f);
    Context().DrawImage(m_strip, 0, 0, 40, 10, 0, 0, 40, -3);
    Context().DrawImageWithAlpha(nullptr, 0, 0, 40, 10, 0, 0, 40, 10, 1.0f);
    Context().DrawImage(nullptr);
    Context().DrawImage(nullptr, 1, 2);
    Context().DrawImage(empty);
    Context().DrawImageWithAlpha(empty, 0, 0, 40, 10, 0, 0, 40, 10, 1.0f);
    Context().DrawImageWithTransparency(empty, 0, 0, 4, 4, 0, 0, kRed);
    Context().DrawImageWithTransparency(m_strip, 0, 0, 0, 4, 0, 0, kRed);
    EXPECT_TRUE(Canvas().Ops().empty());
}

TEST_F(Images, AKeyedDrawIsAnUnscaledCopyOfTheSourcePartInsideTheImage)
{
    Context().DrawImageWithTransparency(m_strip, 3, 4, 10, 10, 10, 0, SColour(255, 0, 255));
    // Only the part of the source inside the image: 5 x 5 of (35, 5, 10, 10).
    Context().DrawImageWithTransparency(m_strip, 3, 4, 10, 10, 35, 5, SColour(255, 0, 255));
    // The part is drawn as an image of its own size, 10 x 10, without the clip that the other
    // image calls use.
    EXPECT_EQ((std::vector<std::string>{"image 3 4 10 10 alpha=1", "image 3 4 5 5 alpha=1"}), Canvas().Described());
    // Wholly outside the image: nothing.
    Canvas().Clear();
    // Column 40 is the first one past a 40-pixel-wide image, so no width is left.
    Context().DrawImageWithTransparency(m_strip, 3, 4, 10, 10, 40, 0, SColour(255, 0, 255));
    EXPECT_TRUE(Canvas().Ops().empty());
}

TEST_F(Images, TilesStepByTheImageSizeAndCutTheLastOnesShort)
{
    // The area runs from (2, 3) to (42, 23). Columns start at 2, 18 and 34, the last one 42 - 34 =
    // 8 wide; rows start at 3 and 19, the last one 23 - 19 = 4 high. Tiles go down each column
    // first, and only those cut short need a clip.
    Context().DrawImageTiled(m_tile, SPoint(2, 3), SSize(40, 20));
    EXPECT_EQ((std::vector<std::string>{
                  "image 2 3 16 16 alpha=1",
                  "save", "clipRect 2 19 16 4", "image 2 19 16 16 alpha=1", "restore",
                  "image 18 3 16 16 alpha=1",
                  "save", "clipRect 18 19 16 4", "image 18 19 16 16 alpha=1", "restore",
                  "save", "clipRect 34 3 8 16", "image 34 3 16 16 alpha=1", "restore",
                  "save", "clipRect 34 19 8 4", "image 34 19 16 16 alpha=1", "restore",
              }),
              Canvas().Described());
}

// Tiling steps by the image's size, so a size of zero would never reach the end of the area. The
// test would hang, not fail, if that check were lost.
TEST_F(Images, AnEmptyImageIsNotTiledForEver)
{
    VObjectRef<VImage> empty(NewFilledImage(0, 0, kRed, true), true);
    Context().DrawImageTiled(empty, SPoint(0, 0), SSize(100, 100));
    Context().DrawImageTiled(nullptr, SPoint(0, 0), SSize(100, 100));
    Context().DrawImageEdgeTiled(empty, kRed, SRect(0, 0, 100, 100), 8, 1.0f);
    EXPECT_TRUE(Canvas().Ops().empty());
}

// The destinations (clip rectangles) of an edge-tiled draw, and its fill.
std::vector<std::string> Pieces(const RecordingCanvas& canvas)
{
    std::vector<std::string> pieces;
    // A cut piece is drawn inside a clip of its own, so the clip rectangle stands for its
    // destination.
    for (const CanvasOp& op : canvas.Ops())
        if (op.kind == "clipRect" || op.kind == "fill")
            pieces.push_back(op.Describe());
    return pieces;
}

TEST_F(Images, EdgeTilingDrawsCornersThenEdgeRunsThenFillsTheInside)
{
    // The visible rectangle decides whether the frame is drawn, so it has to cover the area here.
    Context().SetVisibleRect(SRect(0, 0, 100, 60));
    Context().DrawImageEdgeTiled(m_frame, SColour(10, 20, 30), SRect(0, 0, 100, 60), 8, 1.0f);
    // The frame's middle is 32 - 2 * 8 = 16 long. Across, 100 - 2 * 8 = 84 makes five runs of 16
    // and one of 4; down, 60 - 2 * 8 = 44 makes two of 16 and one of 12.
    EXPECT_EQ((std::vector<std::string>{
                  // corners
                  "clipRect 0 0 8 8", "clipRect 92 0 8 8", "clipRect 0 52 8 8", "clipRect 92 52 8 8",
                  // top and bottom runs of 16, the last one 4
                  "clipRect 8 0 16 8", "clipRect 8 52 16 8", "clipRect 24 0 16 8", "clipRect 24 52 16 8",
                  "clipRect 40 0 16 8", "clipRect 40 52 16 8", "clipRect 56 0 16 8", "clipRect 56 52 16 8",
                  "clipRect 72 0 16 8", "clipRect 72 52 16 8", "clipRect 88 0 4 8", "clipRect 88 52 4 8",
                  // left and right runs, the last one 12
                  "clipRect 0 8 8 16", "clipRect 92 8 8 16", "clipRect 0 24 8 16", "clipRect 92 24 8 16",
                  "clipRect 0 40 8 12", "clipRect 92 40 8 12",
                  "fill M 8 8 L 92 8 L 92 52 L 8 52 Z",
              }),
              Pieces(Canvas()));
    // Each piece comes from the image at its own scale: the top-right
    // corner from (24, 0), the second top run from (8, 0).
    std::vector<std::string> images;
    for (const CanvasOp& op : Canvas().Ops())
        if (op.kind == "image")
            images.push_back(op.Describe());
    // 4 corners, 2 * 6 top and bottom runs and 2 * 3 side runs. The indexes below need them all.
    ASSERT_EQ(22u, images.size());
    // The whole frame is placed so that its source part meets the clip: 92 - 24 = 68 here, 24 - 8
    // = 16 for the second top run, and the same 16 downwards for the second left run.
    EXPECT_EQ("image 68 0 32 32 alpha=1", images[1]);
    EXPECT_EQ("image 16 0 32 32 alpha=1", images[6]);
    EXPECT_EQ("image 0 16 32 32 alpha=1", images[18]);
}

TEST_F(Images, EdgeTilingSkipsTheFrameWhenOnlyTheInsideIsVisible)
{
    // Spans 20 to 50 across and 20 to 30 down, wholly within the inside, which runs from 8 to 92
    // and from 8 to 52.
    Context().SetVisibleRect(SRect(20, 20, 30, 10));
    Context().DrawImageEdgeTiled(m_frame, SColour(10, 20, 30), SRect(0, 0, 100, 60), 8, 1.0f);
    EXPECT_EQ((std::vector<std::string>{"fill M 8 8 L 92 8 L 92 52 L 8 52 Z"}), Canvas().Described());

    // Touching the frame is enough to draw it.
    Canvas().Clear();
    // Column 7 is the last one of the left edge, so an overlap of one pixel is tested.
    Context().SetVisibleRect(SRect(7, 20, 30, 10));
    Context().DrawImageEdgeTiled(m_frame, SColour(10, 20, 30), SRect(0, 0, 100, 60), 8, 1.0f);
    // All 22 pieces and the fill: the frame is drawn whole, not just the side that was touched.
    EXPECT_EQ(23u, Pieces(Canvas()).size());
}

TEST_F(Images, EdgeTilingHalvesTheImageWhenTheEdgeIsTooWide)
{
    Context().SetVisibleRect(SRect(0, 0, 200, 200));
    // The rectangle is larger than the image: the far halves lose a pixel.
    Context().DrawImageEdgeTiled(m_frame, SColour(10, 20, 30), SRect(0, 0, 100, 60), 40, 1.0f);
    std::vector<std::string> pieces = Pieces(Canvas());
    ASSERT_FALSE(pieces.empty());
    // An edge of 40 does not fit twice into 32 pixels, so it drops to 16. The far side gets 32 -
    // 16 - 1 = 15, which puts it at 100 - 15 = 85 and 60 - 15 = 45.
    EXPECT_EQ("clipRect 0 0 16 16", pieces[0]);
    EXPECT_EQ("clipRect 85 0 15 16", pieces[1]);
    EXPECT_EQ("clipRect 0 45 16 15", pieces[2]);
    EXPECT_EQ("fill M 16 16 L 85 16 L 85 45 L 16 45 Z", pieces.back());

    // Smaller than the image: the halves of the rectangle, nothing left inside.
    Canvas().Clear();
    // Two halves of 10 cover the 20 x 20 rectangle completely, so neither runs nor a fill may
    // follow the corners.
    Context().DrawImageEdgeTiled(m_frame, SColour(10, 20, 30), SRect(0, 0, 20, 20), 10, 1.0f);
    EXPECT_EQ((std::vector<std::string>{"clipRect 0 0 10 10", "clipRect 10 0 10 10", "clipRect 0 10 10 10",
                                        "clipRect 10 10 10 10"}),
              Pieces(Canvas()));
}

TEST_F(Images, EdgeTilingTakesItsAlphaForPiecesAndFill)
{
    Context().SetVisibleRect(SRect(0, 0, 100, 60));
    Context().DrawImageEdgeTiled(m_frame, SColour(10, 20, 30, 255), SRect(0, 0, 100, 60), 8, 0.5f);
    for (const CanvasOp& op : Canvas().Ops()) {
        if (op.kind == "image") {
            // 0.5 is exact in binary, so comparing for equality is sound.
            EXPECT_EQ(0.5, op.alpha);
        } else if (op.kind == "fill") {
            // The fill has no alpha argument, so the factor goes into its colour: 255 * 0.5 =
            // 127.5, cut to 127.
            EXPECT_EQ(127, op.Colour().iAlpha());
        }
    }
}

} // namespace

} // namespace GraphicsContextImageTests_
