// The image view: where an image lands scaled and unscaled, the box behind
// it, the high-quality copy made off screen, drops, clicks and the
// dictionary form.

#include "CtrlTestSupport.h"
#include "GraphicsContextTestSupport.h"
#include "PixelSurface.h"
#include "RecordingGraphicsContext.h"

#include "VCtrl/CtrlImageView.h"

#include "VFoundation/VImage.h"

#include <cairo.h>

#include <string>

namespace CtrlImageViewTests_ {

using namespace ctrltest;

namespace {

// Every pixel is the same opaque grey, since the recording context names an image by its size
// alone. A test that needs two images to be told apart in the recorded calls must give them
// different sizes.
VObjectRef<VImage> PlainPicture(int width, int height)
{
    return VObjectRef<VImage>(drawtest::NewFilledImage(width, height, SColour(90, 90, 90, 255), false), true);
}

// Draws into a new recording context each time, so the list holds the calls of one draw and
// nothing from earlier ones. Entries 0 and 1 are SaveState and SetClipRect, which is why tests
// read index 2 for the first thing actually painted.
std::vector<std::string> ViewCalls(CtrlImageView& view)
{
    drawtest::RecordingGraphicsContext context;
    view.Draw(context);
    return context.Calls();
}

// Adds to the shared suite only the resetting of the high-quality switch, which is static and
// therefore outlives any one view or test.
class CtrlImageViews : public CtrlSuite
{
protected:
    void TearDown() override
    {
        // One test turns this switch off. Setting it back here rather than at the end of that test
        // also covers a failed ASSERT, which leaves the test body early but still runs TearDown.
        // Without it, later tests would get no scaled copies.
        CtrlImageView::ms_HQScaledCopyEnabled = true;
        CtrlSuite::TearDown();
    }
};

// Scaled, the image grows or shrinks by the smaller of the two ratios and is centred: 100x50 in
// 50x50 has ratio 0.5, so it becomes 50x25 with (50 - 25) / 2 = 12.5 above it, recorded as 13.
// 20x10 is enlarged 2.5 times to the same place. 10x40 has ratio 1.25, and its width of 12.5 is
// recorded as 12.
TEST_F(CtrlImageViews, AnImageIsFittedAndCentredOrShownUnscaledFromItsCorner)
{
    struct Case
    {
        int width, height;
        // Unscaled, an axis that fits is centred and one that doesn't is cut from the image's
        // origin. So 20x10 lands at ((50 - 20) / 2, (50 - 10) / 2) = (15, 20), while 100x10 keeps
        // its height at y 20 and shows only its first 50 columns.
        bool noStretch;
        // The first four numbers are the target rectangle in the view, the last four the source
        // rectangle in the image. When nothing is scaled both have the same size.
        const char* drawn;
    };
    const Case cases[] = {
        {100, 50, false, "DrawImage(image:100x50, 0, 13, 50, 25, 0, 0, 100, 50)"},
        {20, 10, false, "DrawImage(image:20x10, 0, 13, 50, 25, 0, 0, 20, 10)"},
        {10, 40, false, "DrawImage(image:10x40, 19, 0, 12, 50, 0, 0, 10, 40)"},
        {50, 50, false, "DrawImage(image:50x50, 0, 0, 50, 50, 0, 0, 50, 50)"},
        {20, 10, true, "DrawImage(image:20x10, 15, 20, 20, 10, 0, 0, 20, 10)"},
        {100, 100, true, "DrawImage(image:100x100, 0, 0, 50, 50, 0, 0, 50, 50)"},
        {100, 10, true, "DrawImage(image:100x10, 0, 20, 50, 10, 0, 0, 50, 10)"},
    };
    for (const Case& c : cases) {
        // Neither flag value asks for a background or a border, so the image is the only drawing
        // expected between the clip and the restore.
        auto style = Make<CtrlImageViewStyle>(c.noStretch ? CtrlImageViewStyle::kOptNoStretch : 0u);
        auto view = Make<CtrlImageView>(style.Get());
        view->SetRect(0, 0, 50, 50);
        VObjectRef<VImage> image = PlainPicture(c.width, c.height);
        EXPECT_TRUE(view->SetImage(image.Get(), SPoint(0, 0)));
        EXPECT_EQ((std::vector<std::string>{"SaveState()", "SetClipRect(0, 0, 50, 50)", c.drawn, "RestoreState()"}),
                  ViewCalls(*view))
            << c.width << "x" << c.height << (c.noStretch ? " unscaled" : " scaled");
    }
}

TEST_F(CtrlImageViews, TheBoxBehindFollowsTheStyle)
{
    auto view = Make<CtrlImageView>();
    view->SetRect(0, 0, 30, 20);
    // The list is compared whole, so an outline added to the unstyled view would fail here as well
    // as a wrong fill colour.
    EXPECT_EQ((std::vector<std::string>{"SaveState()", "SetClipRect(0, 0, 30, 20)",
                                        "DrawRectSolid(0, 0, 30, 20, #ffffffff)", "RestoreState()"}),
              ViewCalls(*view))
        << "no style: a white box";

    VObjectRef<CtrlImageViewStyle> style(CtrlImageViewStyle::New(), true);
    view->SetStyle(style.Get());
    // The fill must come before the outline, as the fill covers the full rectangle and would paint
    // over the border.
    EXPECT_EQ((std::vector<std::string>{"SaveState()", "SetClipRect(0, 0, 30, 20)",
                                        "DrawRectSolid(0, 0, 30, 20, #808080ff)",
                                        "DrawRect(0, 0, 30, 20, #000000ff, 0, 1)", "RestoreState()"}),
              ViewCalls(*view))
        << "the default style: grey with a black outline";

    VObjectRef<VImage> frame = PlainPicture(32, 32);
    style->SetBackgroundImage(frame.Get());
    // The background image takes the place of the solid fill and is drawn from the corner at its
    // own size. At 32x32 it is larger than the 30x20 view, so the clip rectangle set before it is
    // what keeps it inside.
    EXPECT_EQ("DrawImage(image:32x32, 0, 0)", ViewCalls(*view)[2]);
    // The flag is added to the ones already set, because the background must stay switched on for
    // the tiled form to be drawn. In this form the background colour and the view's rectangle are
    // passed along with the image.
    style->SetFlags(style->GetFlags() | CtrlImageViewStyle::kOptSmartTile);
    style->m_colBackground = SColour(1, 2, 3, 255);
    EXPECT_EQ("DrawImageEdgeTiled(image:32x32, #010203ff, [0 0 30 20], 5, 1)", ViewCalls(*view)[2]);

    // The style still holds the background image and the colour at this point. Nothing is drawn
    // all the same, so the flags decide what appears, not whether an image is set.
    style->SetFlags(0);
    EXPECT_EQ((std::vector<std::string>{"SaveState()", "SetClipRect(0, 0, 30, 20)", "RestoreState()"}),
              ViewCalls(*view))
        << "neither background nor border";
}

TEST_F(CtrlImageViews, HighQualityResizingDrawsAnOffscreenCopyUnscaled)
{
    auto style = Make<CtrlImageViewStyle>(CtrlImageViewStyle::kOptHQResizing);
    auto view = Make<CtrlImageView>(style.Get());
    // The rectangle is set before the image, since the copy checked below has the size of the view
    // and not that of the picture.
    view->SetRect(0, 0, 50, 50);
    VObjectRef<VImage> picture = drawtest::LoadTestImage("picture100x50.png");
    view->SetImage(picture.Get(), SPoint(0, 0));

    VImage* copy = view->GetScaledCopy();
    // This has to be an ASSERT: the next lines use the pointer, and a null copy would crash the
    // test program instead of failing the test.
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(50, copy->Width());
    EXPECT_EQ(50, copy->Height());
    EXPECT_EQ(picture.Get(), view->AssociatedObject()) << "the view keeps the original";
    // Source and target are both 50x50, so nothing is resampled while drawing. The scaling was
    // done once, when the copy was made, and the empty bands above and below the picture are part
    // of the copy.
    EXPECT_EQ("DrawImage(image:50x50, 0, 0, 50, 50, 0, 0, 50, 50)", ViewCalls(*view)[2]);

    // The copy holds the picture fitted at (0, 13) 50 x 25: blue left, yellow right.
    cairo_surface_t* pixels = copy->GetImageRef();
    ASSERT_NE(nullptr, pixels);
    // Cairo may hold back drawing operations, so a surface has to be flushed before its pixels are
    // read directly from memory.
    cairo_surface_flush(pixels);
    // The picture fills rows 13 to 37 of the copy, so rows 5 and 45 lie in the bands, which must
    // stay fully transparent for a background to show through.
    EXPECT_EQ(0, drawtest::AlphaAt(pixels, 10, 5)) << "above the picture";
    EXPECT_EQ(0, drawtest::AlphaAt(pixels, 10, 45)) << "below the picture";
    // Columns 8 and 42 are well away from the seam at column 25, where resampling may mix blue and
    // yellow. The tolerance of 8 allows for small differences from filtering.
    EXPECT_TRUE(drawtest::ColourNear(drawtest::ColourAt(pixels, 8, 25), SColour(0x20, 0x40, 0xc0, 255), 8));
    EXPECT_TRUE(drawtest::ColourNear(drawtest::ColourAt(pixels, 42, 25), SColour(0xe0, 0xc0, 0x20, 255), 8));

    // An image of the view's own size needs no copy, and the switch turns copies off.
    VObjectRef<VImage> exact = PlainPicture(50, 50);
    view->SetImage(exact.Get(), SPoint(0, 0));
    // Setting the new image must also drop the copy made for the previous one, or the view would
    // go on offering the old picture.
    EXPECT_EQ(nullptr, view->GetScaledCopy());
    CtrlImageView::ms_HQScaledCopyEnabled = false;
    // The style still asks for high quality here, so the static switch overrides it, and the
    // original is scaled at draw time to the same place, (0, 13) 50x25.
    view->SetImage(picture.Get(), SPoint(0, 0));
    EXPECT_EQ(nullptr, view->GetScaledCopy());
    EXPECT_EQ("DrawImage(image:100x50, 0, 13, 50, 25, 0, 0, 100, 50)", ViewCalls(*view)[2]);
}

TEST_F(CtrlImageViews, DropsOfImagesAndNames)
{
    auto root = Make<TestRoot>();
    auto style = Make<CtrlImageViewStyle>(CtrlImageViewStyle::kOptDragNDrop);
    auto view = Make<CtrlImageView>(style.Get());
    view->Init(0, SRect(0, 0, 50, 50), root.Get(), nullptr);
    RecordingListener listener;
    view->SetListener(&listener);
    VObjectRef<VImage> shown = PlainPicture(20, 10);
    view->SetImage(shown.Get(), SPoint(0, 0));

    // With no object there is nothing to take, and false reports the drop as not handled.
    EXPECT_FALSE(view->OnDroppedObject(SPoint(1, 1), 0, nullptr, nullptr));
    // A dropped string is taken as the name of an image. When that image can't be loaded the view
    // still answers true but keeps what it was showing.
    auto missing = Make<VString>("no-such-picture.tga");
    // Keeps whatever the failed load writes to stderr out of the test output; the captured text is
    // thrown away below.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(view->OnDroppedObject(SPoint(1, 1), 0, missing.Get(), nullptr)) << "handled though nothing loaded";
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown.Get(), view->AssociatedObject());

    // The setup above may have asked for redraws of its own. Clearing the list makes the count of
    // 1 below belong to the drop alone.
    root->invalidated.clear();
    VObjectRef<VImage> dropped = PlainPicture(30, 30);
    EXPECT_TRUE(view->OnDroppedObject(SPoint(1, 1), 0, dropped.Get(), nullptr));
    EXPECT_EQ(dropped.Get(), view->AssociatedObject());
    EXPECT_EQ(1u, root->invalidated.size());
    EXPECT_TRUE(listener.events.empty()) << "the view takes the drop itself";

    // Any other object, or a view that does not take drops, goes to the base.
    auto other = Make<VColour>();
    // A colour is neither an image nor a name, so it reaches the listener as an event. The true
    // comes from that path, not from the view taking the object.
    EXPECT_TRUE(view->OnDroppedObject(SPoint(2, 3), 0, other.Get(), nullptr));
    // With the drag flag gone even an image goes to the listener, and the view goes on showing the
    // one dropped before.
    style->SetFlags(0);
    EXPECT_TRUE(view->OnDroppedObject(SPoint(4, 5), 0, shown.Get(), nullptr));
    EXPECT_EQ(dropped.Get(), view->AssociatedObject());
    EXPECT_EQ((std::vector<int32_t>{CtrlEvent::kDroppedObject, CtrlEvent::kDroppedObject}), listener.Ids());
}

TEST_F(CtrlImageViews, ClicksCarryTheRootsModifiersOnlyWithMouseHandling)
{
    auto root = Make<TestRoot>();
    // These differ on purpose from the modifiers passed to the mouse calls below, one of which is
    // kModifierAlt. The events must carry the root's set, which shows that the argument is not
    // what is forwarded.
    root->modifiers = kModifierShift | kModifierCmd;
    auto style = Make<CtrlImageViewStyle>(0u);
    auto view = Make<CtrlImageView>(style.Get());
    view->Init(0, SRect(5, 5, 40, 40), root.Get(), nullptr);
    RecordingListener listener;
    view->SetListener(&listener);

    // The click is reported as handled although no listener hears of it, so it isn't offered
    // further.
    EXPECT_TRUE(view->OnMouseLButtonDown(SPoint(1, 2), 0));
    EXPECT_TRUE(listener.events.empty()) << "without mouse handling clicks are swallowed";

    style->SetFlags(CtrlImageViewStyle::kOptMouseHandle);
    EXPECT_TRUE(view->OnMouseLButtonDown(SPoint(1, 2), kModifierAlt));
    EXPECT_TRUE(view->OnMouseLButtonUp(SPoint(3, 4), 0));
    EXPECT_TRUE(view->OnMouseLButtonDblClick(SPoint(5, 6), 0));
    EXPECT_TRUE(view->OnMouseRButtonDown(SPoint(7, 8), 0));
    // The ids are asserted first because the loop below indexes four events and would read past
    // the end of a shorter list.
    ASSERT_EQ((std::vector<int32_t>{CtrlEvent::kMouseLBD, CtrlEvent::kMouseLBU, CtrlEvent::kMouseLDC,
                                    CtrlEvent::kMouseRBD}),
              listener.Ids());
    const SPoint points[] = {SPoint(1, 2), SPoint(3, 4), SPoint(5, 6), SPoint(7, 8)};
    for (size_t i = 0; i < 4; ++i) {
        // The view sits at (5, 5) in its root, yet the points arrive exactly as passed in: they
        // are already relative to the view and no offset is applied.
        EXPECT_EQ(points[i], listener.events[i].point) << i;
        EXPECT_EQ(kModifierShift | kModifierCmd, listener.events[i].modifiers) << i;
    }
}

TEST_F(CtrlImageViews, TheDictionaryFormNamesTheImage)
{
    auto view = Make<CtrlImageView>();
    view->SetRect(0, 0, 20, 20);
    // The entry is written even when no image is set. The leading space makes the search match the
    // whole key and not the tail of a longer one.
    EXPECT_NE(std::string::npos, ParamsText(view.Get()).find(" image=")) << ParamsText(view.Get());
    VObjectRef<VImage> picture = PlainPicture(4, 4);
    picture->SetName("lamp-test.png");
    view->SetImage(picture.Get(), SPoint(0, 0));
    const std::string text = ParamsText(view.Get());
    EXPECT_NE(std::string::npos, text.find("image=lamp-test.png")) << text;

    // The same name keeps the image; an empty one or one that does not load changes nothing.
    const char* names[] = {"lamp-test.png", "", "no-such-picture.tga"};
    for (const char* name : names) {
        // Starting from the view's current parameters and replacing only the image entry means the
        // other settings are read back with the values they already had.
        VObjectRef<VDictionary> params(view->GetParamsAsDictionary(), true);
        auto value = Make<VString>(name);
        const VString key("image");
        params->SetObjectForKey(value.Get(), &key);
        testing::internal::CaptureStderr();
        view->SetParamsFromDictionary(params.Get());
        testing::internal::GetCapturedStderr();
        // The pointer is compared, not the name, so loading a second image under the same name
        // would fail here too.
        EXPECT_EQ(picture.Get(), view->AssociatedObject()) << name;
    }
}

} // namespace

} // namespace CtrlImageViewTests_
