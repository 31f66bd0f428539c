// The off-screen rendering on GDI+: the finished picture read back from its
// image, the high-quality scaling's orientation, and each failing step with
// its error text.

#include "DibCanvas.h"

#include "VCtrl/OffscreenGraphicsContext.h"

#include "VFoundation/VImageIO.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace OffscreenTests_ {

namespace {

using VCtrl::OffscreenGraphicsContext;

using dibcanvas::MakeImage;

// The pixel words are ARGB with alpha in the top byte, so opaque red is alpha FF, red FF, then
// zero green and blue. A shift right by 24 leaves the alpha alone.
constexpr uint32_t kOpaqueRed = 0xFFFF0000;
constexpr uint32_t kOpaqueBlue = 0xFF0000FF;

// The words run row by row from the top with no padding: in a picture 40 wide, At(3, 36) reads
// words[36 * 40 + 3], which is word 1443. At checks no bounds, so the tests assert the width
// before they index.
struct Pixels
{
    std::vector<uint32_t> words;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t At(int x, int y) const { return words[static_cast<size_t>(y) * width + x]; }
};

// ASSERT macros return void and cannot stand in a function that returns a value, so a failed copy
// is only recorded here. If it leaves the width at 0, the caller's ASSERT_EQ on the width ends the
// test before At indexes an empty vector.
Pixels Read(const VImage* image)
{
    Pixels pixels;
    EXPECT_TRUE(image->CopyARGBPixels(pixels.words, pixels.width, pixels.height));
    return pixels;
}

// Makes one step fail for as long as it lives.
class FailingStep
{
public:
    // The setter is static, so the chosen step fails for every context, not just one. It answers
    // the step set before, which the destructor puts back, so guards can nest.
    explicit FailingStep(OffscreenGraphicsContext::Step step)
        : m_previous(OffscreenGraphicsContext::SetFailingStepForTesting(step))
    {}
    ~FailingStep() { OffscreenGraphicsContext::SetFailingStepForTesting(m_previous); }

private:
    OffscreenGraphicsContext::Step m_previous;
};

// StopDrawing with nothing under way is a successful no-op. On a finished context it must neither
// drop the picture nor build it again, hence the comparison of image pointers.
TEST(OffscreenContextWin32, StopDrawingWithoutRenderingAnswersTrueAndKeepsTheResult)
{
    OffscreenGraphicsContext idle;
    EXPECT_TRUE(idle.StopDrawing());
    EXPECT_TRUE(idle.StopDrawing());
    EXPECT_EQ(nullptr, idle.GetImage());
    EXPECT_FALSE(idle.HasFailed());

    OffscreenGraphicsContext done;
    ASSERT_TRUE(done.StartDrawing(4, 4));
    ASSERT_TRUE(done.StopDrawing());
    VImage* image = done.GetImage();
    ASSERT_NE(nullptr, image);
    EXPECT_TRUE(done.StopDrawing());
    EXPECT_EQ(image, done.GetImage());
    EXPECT_TRUE(done.GetError().IsEmpty());
}

TEST(OffscreenContextWin32, PictureKeepsWhatWasDrawnOverTransparency)
{
    OffscreenGraphicsContext rendering;
    ASSERT_TRUE(rendering.StartDrawing(40, 30));
    EXPECT_TRUE(rendering.IsDrawing());
    ASSERT_NE(nullptr, rendering.GetDrawingContext());
    EXPECT_EQ(SRect(0, 0, 40, 30), rendering.GetDrawingContext()->GetVisibleRect());
    // The square covers 0 to 9 on both axes: pixel (9, 9) must be red and (10, 9) untouched.
    rendering.GetDrawingContext()->DrawRectSolid(0, 0, 10, 10, SColour(255, 0, 0));
    ASSERT_TRUE(rendering.StopDrawing());
    EXPECT_FALSE(rendering.IsDrawing());
    EXPECT_EQ(nullptr, rendering.GetDrawingContext());

    const VImage* image = rendering.GetImage();
    ASSERT_NE(nullptr, image);
    EXPECT_TRUE(image->HasTransparency());
    const Pixels pixels = Read(image);
    ASSERT_EQ(40, pixels.width);
    ASSERT_EQ(30, pixels.height);
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inSquare = x < 10 && y < 10;
            const uint32_t pixel = pixels.At(x, y);
            // Outside the square only the alpha counts, as the colour bits of a fully transparent
            // pixel show nothing. Misses are counted so that a bad picture gives one message, not
            // up to 1200.
            if (inSquare ? pixel != kOpaqueRed : (pixel >> 24) != 0)
                ++wrong;
        }
    EXPECT_EQ(0, wrong) << "top left " << std::hex << pixels.At(0, 0) << ", outside " << pixels.At(20, 20);
}

TEST(OffscreenContextWin32, HighQualityResizingKeepsTheImageUpright)
{
    // Blue with a red 5 x 5 mark at the top left, in both kinds of image.
    for (bool transparency : {false, true}) {
        SCOPED_TRACE(transparency ? "with transparency" : "opaque");
        // Doubling the size turns the 5 x 5 mark into 10 x 10. Flipped vertically it would land on
        // rows 30 to 39 and make (3, 36) red; turned by 180 degrees it would make (36, 36) red.
        // The probes keep clear of the mark's edge at 10, where scaling may blend the colours.
        VObjectRef<VImage> marked = MakeImage(
            20, 20, [](int x, int y) { return x < 5 && y < 5 ? kOpaqueRed : kOpaqueBlue; }, transparency);
        OffscreenGraphicsContext rendering;
        ASSERT_TRUE(rendering.StartDrawing(40, 40));
        rendering.DrawImageUsingHighQualityResizing(marked.Get(), SPoint(0, 0), SSize(40, 40));
        // Drawing goes on through the new context afterwards.
        ASSERT_NE(nullptr, rendering.GetDrawingContext());
        // The context is asked for again, not kept from before the resizing, since the pointer may
        // have changed. The green square covers columns 38 and 39 of rows 0 and 1, so (39, 0)
        // proves that it reached the same picture.
        rendering.GetDrawingContext()->DrawRectSolid(38, 0, 2, 2, SColour(0, 255, 0));
        ASSERT_TRUE(rendering.StopDrawing());

        const Pixels pixels = Read(rendering.GetImage());
        ASSERT_EQ(40, pixels.width);
        EXPECT_EQ(kOpaqueRed, pixels.At(3, 3));
        EXPECT_EQ(kOpaqueBlue, pixels.At(3, 36));
        EXPECT_EQ(kOpaqueBlue, pixels.At(36, 36));
        EXPECT_EQ(kOpaqueBlue, pixels.At(20, 3));
        EXPECT_EQ(0xFF00FF00u, pixels.At(39, 0));
    }
}

TEST(OffscreenContextWin32, EachFailingStepGivesItsText)
{
    using Step = OffscreenGraphicsContext::Step;
    const struct
    {
        Step step;
        const char* error;
    } cases[] = {
        {Step::GdiplusStartup, "GdiplusStartup failed"},
        {Step::Bitmap, "Gdiplus::Bitmap failed"},
        {Step::Graphics, "Gdiplus::Graphics::FromImage failed"},
        {Step::GetHBITMAP, "GetHBITMAP failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        OffscreenGraphicsContext rendering;
        EXPECT_TRUE(rendering.GetError().IsEmpty());
        bool made = false;
        {
            // The guard lives only in this inner block, so the step works again for the second
            // rendering below. The && makes the result false whichever of the two calls fails, so
            // the table need not say which one it is.
            FailingStep failing(c.step);
            made = rendering.StartDrawing(8, 8) && rendering.StopDrawing();
        }
        EXPECT_FALSE(made);
        EXPECT_TRUE(rendering.HasFailed());
        EXPECT_STREQ(c.error, rendering.GetError().Buffer());
        EXPECT_EQ(nullptr, rendering.GetImage());
        EXPECT_FALSE(rendering.IsDrawing());

        // The next rendering works, with the failed flag kept.
        ASSERT_TRUE(rendering.StartDrawing(8, 8));
        ASSERT_TRUE(rendering.StopDrawing());
        EXPECT_NE(nullptr, rendering.GetImage());
        // HasFailed tells that some rendering of this object failed, not that the last one did;
        // GetImage answers for the last one.
        EXPECT_TRUE(rendering.HasFailed());
    }
}

TEST(OffscreenContextWin32, SizesBeyondTheImageLimitsMakeNoBitmap)
{
    // Zero, negative and one past the longest side are tried, the last on each axis so that both
    // checks are exercised. A refused size reports the same text as a failing bitmap step.
    const struct
    {
        int width;
        int height;
    } cases[] = {
        {0, 10}, {10, -1}, {VFoundation::kMaxImageSide + 1, 1}, {1, VFoundation::kMaxImageSide + 1}, {4097, 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        OffscreenGraphicsContext rendering;
        EXPECT_FALSE(rendering.StartDrawing(c.width, c.height));
        EXPECT_STREQ("Gdiplus::Bitmap failed", rendering.GetError().Buffer());
        EXPECT_FALSE(rendering.IsDrawing());
        EXPECT_EQ(nullptr, rendering.GetDrawingContext());
    }
}

TEST(OffscreenContextWin32, OneRenderingAtATime)
{
    OffscreenGraphicsContext rendering;
    ASSERT_TRUE(rendering.StartDrawing(10, 10));
    VCtrl::GraphicsContext* context = rendering.GetDrawingContext();
    // A second start is refused without counting as a failure, and the open rendering goes on
    // untouched: same context, and a final width of 10, not 20.
    EXPECT_FALSE(rendering.StartDrawing(20, 20));
    EXPECT_EQ(context, rendering.GetDrawingContext());
    EXPECT_FALSE(rendering.HasFailed());
    ASSERT_TRUE(rendering.StopDrawing());
    EXPECT_EQ(10, rendering.GetImage()->Width());
}

} // namespace

} // namespace OffscreenTests_
