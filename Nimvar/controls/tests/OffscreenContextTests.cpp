// Off-screen renderings: the bitmap's row length, the fresh transparent
// image, stopping without starting, the failures, what is drawn landing in
// the image, the default font and high-quality resizing.

#include "GraphicsContextTestSupport.h"

#include "VCtrl/Ctrl.h"
#include "VCtrl/OffscreenGraphicsContext.h"
#include "VCtrl/linux/PlatformCanvas.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <vector>

namespace OffscreenContextTests_ {

using namespace drawtest;
using namespace VCtrl;

namespace {

TEST(Offscreen, RowsArePaddedToSixteenBytes)
{
    // A pixel takes 4 bytes and the row is rounded up to a multiple of 16: 5 pixels are 20 bytes
    // and become 32, 9 are 36 and become 48, while 4 fill 16 exactly.
    EXPECT_EQ(16, OffscreenGraphicsContext::RowLengthForWidth(1));
    EXPECT_EQ(16, OffscreenGraphicsContext::RowLengthForWidth(4));
    EXPECT_EQ(32, OffscreenGraphicsContext::RowLengthForWidth(5));
    EXPECT_EQ(32, OffscreenGraphicsContext::RowLengthForWidth(8));
    EXPECT_EQ(48, OffscreenGraphicsContext::RowLengthForWidth(9));

    const struct
    {
        int width;
        int height;
        int rowLength;
    } rows[] = {{1, 1, 16}, {5, 2, 32}, {4, 3, 16}, {33, 1, 144}};
    for (const auto& row : rows) {
        OffscreenGraphicsContext rendering;
        ASSERT_TRUE(rendering.StartDrawing(row.width, row.height, 0, 0));
        ASSERT_TRUE(rendering.StopDrawing());
        ASSERT_NE(nullptr, rendering.GetImage());
        // The finished image reports the padded length, not the tight one: 33 pixels need 132
        // bytes but the stride is 144. Code that walks the pixels has to step by the stride, not
        // by width times 4.
        EXPECT_EQ(row.rowLength, cairo_image_surface_get_stride(rendering.GetImage()->GetImageRef()))
            << row.width << "x" << row.height;
    }
}

TEST(Offscreen, AFreshRenderingIsATransparentImageOfTheRequestedSize)
{
    OffscreenGraphicsContext rendering;
    EXPECT_STREQ("OffscreenGraphicsContext", rendering.ClassName());
    // The class object does not create instances of this class; callers get null and must
    // construct one directly.
    EXPECT_EQ(nullptr, OffscreenGraphicsContext::TheClass()->NewInstance());
    ASSERT_TRUE(rendering.StartDrawing(7, 3, 40, 50));
    EXPECT_TRUE(rendering.IsDrawing());
    GraphicsContext* context = rendering.GetDrawingContext();
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(SSize(7, 3), context->ContextSize());
    // The last two arguments of StartDrawing appear only as the origin of the update rectangle.
    // The visible rectangle still starts at (0, 0), and the size comes from the first two.
    EXPECT_EQ(SRect(40, 50, 7, 3), context->GetUpdateRect());
    EXPECT_EQ(SRect(0, 0, 7, 3), context->GetVisibleRect());
    EXPECT_TRUE(rendering.StopDrawing());
    EXPECT_FALSE(rendering.IsDrawing());
    // The drawing context is available only between a successful start and the stop, so it has to
    // be fetched anew for each rendering.
    EXPECT_EQ(nullptr, rendering.GetDrawingContext());

    VImage* image = rendering.GetImage();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(7, image->Width());
    EXPECT_EQ(3, image->Height());
    EXPECT_TRUE(image->HasTransparency());
    EXPECT_EQ(0, CountPaintedPixels(image->GetImageRef()));
    EXPECT_FALSE(rendering.HasFailed());
}

TEST(Offscreen, WhatIsDrawnLandsInTheImage)
{
    OffscreenGraphicsContext rendering;
    ASSERT_TRUE(rendering.StartDrawing(20, 10, 0, 0));
    rendering.GetDrawingContext()->DrawRectSolid(2, 3, 4, 5, SColour(255, 0, 0));
    rendering.GetDrawingContext()->DrawRectSolid(10, 0, 10, 10, SColour(0, 0, 255, 128));
    ASSERT_TRUE(rendering.StopDrawing());
    cairo_surface_t* image = rendering.GetImage()->GetImageRef();
    EXPECT_EQ(0xFFFF0000u, PixelAt(image, 2, 3));
    // The fill covers columns 2 to 5 and rows 3 to 7, so (5, 7) is its last pixel and (6, 7) the
    // first one past it.
    EXPECT_EQ(0xFFFF0000u, PixelAt(image, 5, 7));
    EXPECT_EQ(0u, PixelAt(image, 6, 7));
    // Colours are stored multiplied by their alpha: blue 255 at alpha 128 becomes 0x80, the same
    // as the alpha byte.
    EXPECT_EQ(0x80000080u, PixelAt(image, 15, 5));
}

TEST(Offscreen, StoppingWithoutDrawingChangesNothing)
{
    OffscreenGraphicsContext idle;
    EXPECT_TRUE(idle.StopDrawing());
    EXPECT_EQ(nullptr, idle.GetImage());
    EXPECT_FALSE(idle.HasFailed());

    OffscreenGraphicsContext done;
    ASSERT_TRUE(done.StartDrawing(2, 2, 0, 0));
    ASSERT_TRUE(done.StopDrawing());
    VImage* image = done.GetImage();
    EXPECT_TRUE(done.StopDrawing());
    EXPECT_EQ(image, done.GetImage());
    // The second stop neither replaced the image nor took another reference to it; the rendering
    // holds the only one.
    EXPECT_EQ(1u, image->RetainCount());
}

TEST(Offscreen, ARenderingInProgressIsNotStartedAgain)
{
    OffscreenGraphicsContext rendering;
    ASSERT_TRUE(rendering.StartDrawing(4, 4, 0, 0));
    GraphicsContext* context = rendering.GetDrawingContext();
    // The refused start leaves the running one intact: same context, and an image 4 wide rather
    // than 8.
    EXPECT_FALSE(rendering.StartDrawing(8, 8, 0, 0));
    EXPECT_EQ(context, rendering.GetDrawingContext());
    ASSERT_TRUE(rendering.StopDrawing());
    EXPECT_EQ(4, rendering.GetImage()->Width());
}

TEST(Offscreen, SizesABitmapCannotHaveFailWithTheStepsText)
{
    // A side of zero, a negative one, or one of 32768 and up fails at the context step. 20000 x
    // 20000 has acceptable sides but needs 80000 x 20000 = 1,600,000,000 bytes, and reports the
    // allocation instead.
    const struct
    {
        int width;
        int height;
        const char* error;
    } rows[] = {
        {0, 5, "CGBitmapContextCreate failed"},     {5, 0, "CGBitmapContextCreate failed"},
        {-3, 5, "CGBitmapContextCreate failed"},    {40000, 1, "CGBitmapContextCreate failed"},
        {1, 32768, "CGBitmapContextCreate failed"}, {20000, 20000, "calloc failed"},
    };
    for (const auto& row : rows) {
        // Each row needs a new object, because a recorded failure is not cleared by later success.
        OffscreenGraphicsContext rendering;
        EXPECT_FALSE(rendering.StartDrawing(row.width, row.height, 0, 0)) << row.width << "x" << row.height;
        EXPECT_TRUE(rendering.HasFailed());
        EXPECT_STREQ(row.error, rendering.GetError().Buffer()) << row.width << "x" << row.height;
        EXPECT_FALSE(rendering.IsDrawing());
        EXPECT_EQ(nullptr, rendering.GetDrawingContext());
        // Nothing to stop; the failure stays on record.
        EXPECT_TRUE(rendering.StopDrawing());
        EXPECT_EQ(nullptr, rendering.GetImage());
        // A failed object can still be used again. Since HasFailed remains true afterwards, the
        // result of StartDrawing is what tells whether the current rendering works.
        EXPECT_TRUE(rendering.StartDrawing(2, 2, 0, 0));
        EXPECT_TRUE(rendering.StopDrawing());
        EXPECT_TRUE(rendering.HasFailed());
    }
}

TEST(Offscreen, TheImageOutlivesTheRenderingWhenRetained)
{
    VImage* image = nullptr;
    {
        OffscreenGraphicsContext rendering;
        ASSERT_TRUE(rendering.StartDrawing(3, 3, 0, 0));
        rendering.GetDrawingContext()->DrawRectSolid(0, 0, 3, 3, SColour(0, 255, 0));
        ASSERT_TRUE(rendering.StopDrawing());
        image = rendering.GetImage();
        // GetImage hands out a pointer without a reference of its own, so the image must be
        // retained before the block ends and destroys the rendering; the Release below balances
        // it.
        image->Retain();
    }
    EXPECT_EQ(0xFF00FF00u, PixelAt(image->GetImageRef(), 1, 1));
    image->Release();

    // Destroyed while drawing: everything is let go (the sanitizer run checks).
    OffscreenGraphicsContext abandoned;
    ASSERT_TRUE(abandoned.StartDrawing(5, 5, 0, 0));
}

// The pixels of "Kick" rendered off screen, with a font set or not.
std::vector<uint32_t> RenderText(VFont* font)
{
    OffscreenGraphicsContext rendering;
    EXPECT_TRUE(rendering.StartDrawing(60, 20, 0, 0));
    if (font != nullptr)
        rendering.GetDrawingContext()->SetFont(font);
    rendering.GetDrawingContext()->DrawText("Kick", SColour(0, 0, 0), 0, 0, 60, 20, eAlignLeft, eAlignMiddle);
    EXPECT_TRUE(rendering.StopDrawing());
    // The pixels are copied out row by row, 60 x 20 = 1200 values, because the image goes away
    // with the local rendering. Two results can then be compared with ==.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            pixels.push_back(PixelAt(rendering.GetImage()->GetImageRef(), x, y));
    return pixels;
}

TEST(Offscreen, TextWithoutAFontDrawsInTheLibrarysDefaultFont)
{
    {
        OffscreenGraphicsContext rendering;
        ASSERT_TRUE(rendering.StartDrawing(4, 4, 0, 0));
        EXPECT_EQ(Ctrl::GetDefaultFont(), rendering.GetDrawingContext()->GetFont());
    }
    VObjectRef<VFont> arial12(new VFont(), true);
    arial12->LoadFont("Arial", 12, 0.0, 0, true);
    VObjectRef<VFont> arial20(new VFont(), true);
    arial20->LoadFont("Arial", 20, 0.0, 0, true);
    const std::vector<uint32_t> unset = RenderText(nullptr);
    // The default font renders exactly like Arial 12. The comparison with size 20 shows that a
    // different font would be noticed.
    EXPECT_EQ(RenderText(arial12), unset);
    EXPECT_NE(RenderText(arial20), unset);

    // A new default font is the one the next rendering starts with.
    VFont* original = Ctrl::GetDefaultFont();
    // The default font is shared by the whole library. This reference keeps the original alive
    // while another takes its place, and it is put back afterwards because other tests depend on
    // it.
    original->Retain();
    Ctrl::SetDefaultFont(arial20);
    EXPECT_EQ(RenderText(arial20), RenderText(nullptr));
    Ctrl::SetDefaultFont(original);
    original->Release();
}

TEST(Offscreen, HighQualityResizingBlendsAndPutsTheQualityBack)
{
    VObjectRef<VImage> checker = LoadTestImage("checker16.png");
    ASSERT_NE(nullptr, checker.Get());

    OffscreenGraphicsContext rendering;
    ASSERT_TRUE(rendering.StartDrawing(4, 4, 0, 0));
    PlatformCanvas* canvas = rendering.GetDrawingContext()->GetCanvas();
    ASSERT_NE(nullptr, canvas);
    // A setting that differs from high quality makes the check below meaningful: it can only pass
    // if the resize restores what it found.
    canvas->SetImageInterpolation(ImageInterpolation::None);
    rendering.DrawImageUsingHighQualityResizing(checker, SPoint(0, 0), SSize(4, 4));
    EXPECT_EQ(ImageInterpolation::None, canvas->GetImageInterpolation());
    ASSERT_TRUE(rendering.StopDrawing());

    // Each pixel stands for a 4 x 4 cell of the checker; cells meet at
    // pixel edges, so the best filter blends neighbours where the nearest
    // pixel would keep the cells' pure colours.
    PixelSurface nearest(4, 4);
    // The reference copy shrinks 16 x 16 to 4 x 4 without blending, so its red values must be
    // exactly 0x20 or 0xe0.
    nearest.Context().DrawImageWithAlpha(checker, 0, 0, 4, 4, 0, 0, 16, 16, 1.0f);
    int blended = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const SColour high = ColourAt(rendering.GetImage()->GetImageRef(), x, y);
            const SColour low = nearest.Colour(x, y);
            EXPECT_TRUE(low.iRed() == 0x20 || low.iRed() == 0xe0) << x << "," << y;
            // A margin of 0x10 from either pure value separates true mixtures from small rounding
            // differences.
            if (high.iRed() > 0x30 && high.iRed() < 0xd0)
                ++blended;
        }
    EXPECT_GT(blended, 0);

    // Not drawing: nothing happens.
    rendering.DrawImageUsingHighQualityResizing(checker, SPoint(0, 0), SSize(4, 4));
}

} // namespace

} // namespace OffscreenContextTests_
