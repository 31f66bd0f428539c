// The view and the panel: the associated object, the panel's body, children
// and overlay as drawn through the recording context, its clicks and its
// cursor; and a page of panels rendered off screen to a PNG for a look.

#include "CtrlTestSupport.h"
#include "GraphicsContextTestSupport.h"
#include "RecordingGraphicsContext.h"
#include "ScriptedMouseBackEnd.h"

#include "VCtrl/CtrlPanel.h"
#include "VCtrl/OffscreenGraphicsContext.h"

#include "VFoundation/VImage.h"

#include <cairo.h>

#include <string>

namespace CtrlPanelTests_ {

using namespace ctrltest;

namespace {

// A panel placed under a parent; the parent keeps it.
CtrlPanel* PlacePanel(Ctrl* parent, CtrlStyle* style, const SRect& rect, short zOrder = 1)
{
    // Init puts the panel under the parent, which takes its own reference, so Release here only
    // gives up the one from new. The returned pointer is borrowed and is good while the parent
    // keeps the panel. The z-order is set before Init, so the panel already has it when it joins
    // the parent. A null style is allowed.
    CtrlPanel* panel = new CtrlPanel(style);
    panel->SetZOrder(zOrder);
    panel->Init(0, rect, parent, nullptr);
    panel->Release();
    return panel;
}

// The calls a panel makes when drawn alone with that visible rectangle.
std::vector<std::string> DrawCalls(CtrlPanel& panel, const SRect& visible)
{
    // Each call records into a fresh context, so nothing from an earlier draw of the same panel
    // can slip into the comparison.
    drawtest::RecordingGraphicsContext context;
    context.SetVisibleRect(visible);
    panel.Draw(context);
    return context.Calls();
}

class CtrlViews : public CtrlSuite
{
};

// Make holds one reference and the view adds the second. Setting the same object again must leave
// the count at 2, neither adding a third nor dropping the object on the way.
TEST_F(CtrlViews, SettingTheHeldObjectAgainKeepsItsCount)
{
    auto view = Make<CtrlView>();
    auto object = Make<VString>("held");
    view->SetAssociatedObject(object.Get());
    EXPECT_EQ(2u, object->RetainCount());
    view->SetAssociatedObject(object.Get());
    EXPECT_EQ(2u, object->RetainCount());
    EXPECT_EQ(object.Get(), view->AssociatedObject());
    view->SetAssociatedObject(nullptr);
    EXPECT_EQ(1u, object->RetainCount());
    view->SetAssociatedObject(object.Get());
    // Assigning an empty reference drops the last one to the view and destroys it. The object's
    // count falls from 2 back to the 1 held by the test.
    view = VObjectRef<CtrlView>();
    EXPECT_EQ(1u, object->RetainCount()) << "a view releases its object when it goes";
}

class CtrlPanels : public CtrlSuite
{
};

TEST_F(CtrlPanels, WithoutAStyleAPanelDrawsABlackOutlineAndItsChildren)
{
    auto panel = Make<CtrlPanel>();
    panel->SetRect(0, 0, 40, 30);
    auto childStyle = Make<CtrlPanelStyle>();
    childStyle->m_colFill = SColour(255, 0, 0, 255);
    PlacePanel(panel.Get(), childStyle.Get(), SRect(5, 5, 10, 10));
    // The outer state is saved and clipped first, then comes the outline, then the child inside
    // its own pair of SaveState and RestoreState. The child's calls start at (0, 0) although it
    // sits at (5, 5), because a control draws in its own coordinates. Only the child has a fill,
    // since the outer panel has no style to give it one.
    EXPECT_EQ((std::vector<std::string>{
                  "SaveState()", "SetClipRect(0, 0, 40, 30)", "DrawRect(0, 0, 40, 30, #000000ff, 0, 1)",
                  "SaveState()", "SaveState()", "SetClipRect(0, 0, 10, 10)", "DrawRectSolid(0, 0, 10, 10, #ff0000ff)",
                  "DrawRect(0, 0, 10, 10, #000000ff, 0, 1)", "RestoreState()", "RestoreState()", "RestoreState()"}),
              DrawCalls(*panel, SRect(0, 0, 40, 30)));
    EXPECT_STREQ("", panel->StringValue()->Buffer());
}

TEST_F(CtrlPanels, TheBodyFollowsRadiusSizeAndColours)
{
    auto style = Make<CtrlPanelStyle>();
    style->m_colFill = SColour(0, 0, 255, 255);
    style->m_colBorder = SColour(0, 255, 0, 255);
    auto panel = Make<CtrlPanel>(style.Get());
    // This rectangle lies inside the 50 by 40 panel but reaches past the one-pixel panels below.
    // Their fill is still expected at (10, 5, 20, 10): the body does not cut it to the panel,
    // which is left to the clip set before.
    const SRect partly(10, 5, 20, 10);

    struct Case
    {
        SRect rect;
        int radius;
        std::vector<std::string> body;
    };
    // A border one pixel thick collapses to a line. Width 1 gives a vertical line down to (0, 40)
    // and height 1 a horizontal one to (50, 0). At 1 by 1 the width decides, so the line runs down
    // to (0, 1).
    const Case cases[] = {
        // Radius 0 fills only the visible part; radius 3 the whole rounded rectangle.
        {SRect(0, 0, 50, 40), 0,
         {"DrawRectSolid(10, 5, 20, 10, #0000ffff)", "DrawRect(0, 0, 50, 40, #00ff00ff, 0, 1)"}},
        {SRect(0, 0, 50, 40), 3,
         {"DrawRoundedRectSolid(0, 0, 50, 40, 3, #0000ffff)", "DrawRoundedRect(0, 0, 50, 40, 3, #00ff00ff, 0, 1)"}},
        {SRect(0, 0, 1, 40), 0, {"DrawRectSolid(10, 5, 20, 10, #0000ffff)", "DrawLine(0, 0, 0, 40, #00ff00ff, 0, 1)"}},
        {SRect(0, 0, 50, 1), 0, {"DrawRectSolid(10, 5, 20, 10, #0000ffff)", "DrawLine(0, 0, 50, 0, #00ff00ff, 0, 1)"}},
        {SRect(0, 0, 1, 1), 0, {"DrawRectSolid(10, 5, 20, 10, #0000ffff)", "DrawLine(0, 0, 0, 1, #00ff00ff, 0, 1)"}},
    };
    for (const Case& c : cases) {
        panel->SetRect(c.rect);
        // The panel uses this same style object, so a change made here shows at the next draw
        // without setting the style again.
        style->m_liRoundedRectRadius = c.radius;
        std::vector<std::string> calls = DrawCalls(*panel, partly);
        // Three calls surround the body: SaveState and SetClipRect before it, RestoreState after
        // it. A body of two calls therefore makes five. The size must be asserted first, because
        // the iterators below step two in from the front and one from the back.
        ASSERT_EQ(c.body.size() + 3, calls.size()) << RectText(c.rect);
        EXPECT_EQ(c.body, std::vector<std::string>(calls.begin() + 2, calls.end() - 1)) << RectText(c.rect);
    }

    // A transparent fill paints nothing; a transparent border is still drawn.
    panel->SetRect(0, 0, 50, 40);
    style->m_liRoundedRectRadius = 0;
    // Alpha 0 drops the fill call altogether, while the border is still issued with its
    // transparent colour, #00ff0000.
    style->m_colFill = SColour(0, 0, 255, 0);
    style->m_colBorder = SColour(0, 255, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"SaveState()", "SetClipRect(0, 0, 50, 40)",
                                        "DrawRect(0, 0, 50, 40, #00ff0000, 0, 1)", "RestoreState()"}),
              DrawCalls(*panel, partly));
}

TEST_F(CtrlPanels, NoDefaultDrawingSuppressesOnlyThePlainBody)
{
    auto style = Make<CtrlPanelStyle>();
    style->SetFlags(CtrlStyle::kNoDefaultDrawing);
    auto panel = Make<CtrlPanel>(style.Get());
    panel->SetRect(0, 0, 32, 32);
    // With the flag set and no image, only the state and clip calls remain; neither fill nor
    // outline is drawn.
    EXPECT_EQ((std::vector<std::string>{"SaveState()", "SetClipRect(0, 0, 32, 32)", "RestoreState()"}),
              DrawCalls(*panel, SRect(0, 0, 32, 32)));

    VObjectRef<VImage> frame = drawtest::LoadTestImage("frame32.png");
    style->SetBackgroundImage(frame.Get());
    // Index 2 is the first call after SaveState and SetClipRect. The style still carries
    // kNoDefaultDrawing here, so an image is drawn in spite of the flag.
    EXPECT_EQ("DrawImage(image:32x32, 0, 0)", DrawCalls(*panel, SRect(0, 0, 32, 32))[2]);
    // Both flags are passed together, so that the tiled image is also checked with the plain body
    // suppressed. An edge of 8 on the 32-pixel image leaves a middle of 16.
    style->SetFlags(CtrlStyle::kNoDefaultDrawing | CtrlPanelStyle::kOptSmartTile);
    style->m_liSmartTileEdgeSize = 8;
    EXPECT_EQ("DrawImageEdgeTiled(image:32x32, #ffffffff, [0 0 32 32], 8, 1)", DrawCalls(*panel, SRect(0, 0, 32, 32))[2]);
}

TEST_F(CtrlPanels, ChildrenBelowZOrderZeroAreNotDrawnAndTheOverlayComesLast)
{
    auto style = Make<CtrlPanelStyle>();
    // The parent's own outline would also be a DrawRect call, so it is switched off to leave only
    // those of the children in the list.
    style->SetFlags(CtrlStyle::kNoDefaultDrawing);
    VObjectRef<VImage> checker = drawtest::LoadTestImage("checker16.png");
    style->SetOverlayImage(checker.Get());
    auto panel = Make<CtrlPanel>(style.Get());
    panel->SetRect(0, 0, 60, 60);
    auto childStyle = Make<CtrlPanelStyle>();
    childStyle->SetFlags(CtrlStyle::kNoDefaultDrawing);
    PlacePanel(panel.Get(), nullptr, SRect(0, 0, 10, 10), -1);
    PlacePanel(panel.Get(), nullptr, SRect(20, 20, 10, 10), 32767);

    const std::vector<std::string> calls = DrawCalls(*panel, SRect(4, 6, 8, 9));
    // The search text includes the opening bracket, so DrawRectSolid does not match, and rfind
    // from position 0 accepts it only at the start of a call. Both children would give the same
    // text, because each draws from its own corner, so it is the number of outlines that counts.
    const std::vector<std::string> outlines = [&] {
        std::vector<std::string> found;
        for (const std::string& call : calls)
            if (call.rfind("DrawRect(", 0) == 0)
                found.push_back(call);
        return found;
    }();
    EXPECT_EQ((std::vector<std::string>{"DrawRect(0, 0, 10, 10, #000000ff, 0, 1)"}), outlines)
        << "only the child at 32767 is drawn";
    // The last call is the closing RestoreState, so the overlay is the one before it. It covers
    // just the visible rectangle, taking the same 8 by 9 area of the image as it paints on the
    // panel.
    EXPECT_EQ("DrawImage(image:16x16, (4, 6), 8x9, (4, 6), 8x9)", calls[calls.size() - 2]);
}

TEST_F(CtrlPanels, ClicksAreHandledAndReportedWhenThereIsAListener)
{
    auto panel = Make<CtrlPanel>();
    panel->SetRect(0, 0, 50, 50);
    const SPoint point(7, 9);
    EXPECT_TRUE(panel->OnMouseLButtonDown(point, 0)) << "handled without a listener";

    RecordingListener listener;
    panel->SetListener(&listener);
    EXPECT_TRUE(panel->OnMouseLButtonDown(point, 1));
    EXPECT_TRUE(panel->OnMouseLButtonUp(point, 2));
    EXPECT_TRUE(panel->OnMouseLButtonDblClick(point, 4));
    EXPECT_TRUE(panel->OnMouseRButtonDown(point, 8));
    EXPECT_TRUE(panel->OnMouseRButtonUp(point, 0));
    // The press made before the listener was set is not in the list. The ids follow the order of
    // the five calls above.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), listener.Ids());
    for (const RecordedEvent& e : listener.events) {
        EXPECT_EQ(panel.Get(), e.source);
        EXPECT_EQ(point, e.point);
    }
    // Event 3 is the right press, the one call made with modifiers 8.
    EXPECT_EQ(8, listener.events[3].modifiers);
}

TEST_F(CtrlPanels, MovesSetTheArrowCursorUnlessTheStyleSaysNot)
{
    // The scripted back end stands in while this object lives, so cursor changes become text that
    // can be compared.
    mousetest::ScopedScriptedBackEnd mouse;
    auto panel = Make<CtrlPanel>();
    RecordingListener listener;
    panel->SetListener(&listener);
    EXPECT_TRUE(panel->OnMouseMove(SPoint(1, 1), 0));
    const std::vector<std::string> calls = mouse.BackEnd().TakeCalls();
    ASSERT_FALSE(calls.empty());
    // Only the start of the call is compared; whatever follows it is free to vary.
    EXPECT_EQ(0u, calls[0].rfind("theme 0 on", 0)) << calls[0];
    // A move is answered as handled but is not reported to the listener, unlike a click.
    EXPECT_TRUE(listener.events.empty());

    auto style = Make<CtrlPanelStyle>();
    style->SetFlags(CtrlPanelStyle::kOptNoCursorChange);
    panel->SetStyle(style.Get());
    EXPECT_TRUE(panel->OnMouseMove(SPoint(1, 1), 0));
    // The first TakeCalls emptied the record, so anything found here would come from the second
    // move.
    EXPECT_TRUE(mouse.BackEnd().TakeCalls().empty());
}

// A page of panels drawn by the real context into an image, written to the
// build tree's test images for a look.
TEST_F(CtrlPanels, APageOfPanelsRendersOffScreen)
{
    auto root = Make<TestRoot>(SRect(0, 0, 240, 160));
    auto page = Make<CtrlPanelStyle>();
    page->m_colFill = SColour(36, 40, 52, 255);
    page->m_colBorder = SColour(120, 130, 160, 255);
    auto rounded = Make<CtrlPanelStyle>();
    rounded->m_colFill = SColour(70, 110, 170, 255);
    rounded->m_colBorder = SColour(220, 230, 255, 255);
    rounded->m_liRoundedRectRadius = 6;
    auto tiled = Make<CtrlPanelStyle>();
    VObjectRef<VImage> frame = drawtest::LoadTestImage("frame32.png");
    tiled->SetBackgroundImage(frame.Get());
    tiled->SetFlags(CtrlPanelStyle::kOptSmartTile);
    tiled->m_liSmartTileEdgeSize = 8;
    tiled->m_colFill = SColour(40, 40, 40, 255);
    auto overlay = Make<CtrlPanelStyle>();
    overlay->SetFlags(CtrlStyle::kNoDefaultDrawing);
    VObjectRef<VImage> checker = drawtest::LoadTestImage("checker16.png");
    overlay->SetOverlayImage(checker.Get());

    // The body covers the root from (0, 0), so the positions of the panels placed in it are also
    // page coordinates.
    CtrlPanel* body = PlacePanel(root.Get(), page.Get(), SRect(0, 0, 240, 160));
    PlacePanel(body, rounded.Get(), SRect(10, 10, 100, 60));
    PlacePanel(body, tiled.Get(), SRect(130, 10, 100, 60));
    PlacePanel(body, nullptr, SRect(10, 90, 100, 60));
    PlacePanel(body, overlay.Get(), SRect(150, 100, 16, 16));
    // These two are one pixel wide and one pixel high, which brings the line form of the border
    // onto the page despite the style's radius of 6.
    PlacePanel(body, rounded.Get(), SRect(200, 90, 1, 60));
    PlacePanel(body, rounded.Get(), SRect(130, 140, 60, 1));

    auto rendering = Make<OffscreenGraphicsContext>();
    // Drawing must be started before the context is fetched and stopped before the image is read.
    // The update and visible rectangles are set by hand to the full page.
    ASSERT_TRUE(rendering->StartDrawing(240, 160));
    GraphicsContext* context = rendering->GetDrawingContext();
    context->SetUpdateRect(SRect(0, 0, 240, 160));
    context->SetVisibleRect(SRect(0, 0, 240, 160));
    root->Draw(*context);
    ASSERT_TRUE(rendering->StopDrawing());
    VImage* image = rendering->GetImage();
    ASSERT_NE(nullptr, image);
    const std::string path = std::string(VCONTROLS_TEST_IMAGES) + "/panel-page.png";
    EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(image->GetImageRef(), path.c_str()));

    // Spot checks: the rounded panel's fill, the page between panels, the
    // tiled frame's red corner.
    cairo_surface_t* surface = image->GetImageRef();
    // Cairo requires a flush before the pixels of a surface are read directly, or pending drawing
    // could be missing.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The stride is the length of a row in bytes and may exceed four times the width, so it has to
    // be used to step down rows. The mask drops the alpha byte in the top of the word.
    auto pixel = [&](int x, int y) {
        const uint32_t word = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        return word & 0xFFFFFFu;
    };
    // (60, 40) is the centre of the rounded panel at (10, 10, 100, 60), whose fill 70, 110, 170 is
    // 46, 6e, aa in hexadecimal.
    EXPECT_EQ(0x466eaau, pixel(60, 40));
    EXPECT_EQ(0x242834u, pixel(120, 80));
    // The tiled panel starts at (130, 10), so this point is 3 pixels into its 8-pixel corner,
    // which is not stretched.
    EXPECT_EQ(0xff0000u, pixel(133, 13));
}

} // namespace

} // namespace CtrlPanelTests_
