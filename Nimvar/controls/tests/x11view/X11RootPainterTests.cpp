// The X11 root painter: damage from Expose events and repaint requests is
// painted as one union through a GraphicsContext of the root's size, kept
// within the root, and cleared; the canvas is left as it was found.

#include "CtrlTestSupport.h"
#include "PixelSurface.h"
#include "RecordingCanvas.h"

#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/GraphicsContext.h"
#include "VCtrl/linux/X11RootPainter.h"

#include <X11/Xlib.h>
#include <cairo.h>

namespace x11viewtest {
namespace X11RootPainterTests_ {

using namespace ctrltest;

// Fills its whole area red and notes the font and update area it was given.
class RedCtrl : public Ctrl
{
public:
    // The static cast relies on the painter handing over a real GraphicsContext; the interface
    // alone does not give the font. The fill starts at (0, 0) because drawing is in the control's
    // own coordinates.
    void Draw(IGraphicsContext& context) override
    {
        ++draws;
        font = static_cast<GraphicsContext&>(context).GetFont();
        update = context.GetUpdateRect();
        context.DrawRectSolid(SRect(SPoint(0, 0), GetRect().m_size), SColour(255, 0, 0));
    }
    int draws = 0;
    VFont* font = nullptr;
    SRect update;
};

XEvent ExposeOf(int x, int y, int width, int height)
{
    XEvent event{};
    event.xexpose.type = Expose;
    event.xexpose.x = x;
    event.xexpose.y = y;
    event.xexpose.width = width;
    event.xexpose.height = height;
    return event;
}

class X11RootPainterTest : public CtrlSuite
{
protected:
    void SetUp() override
    {
        root = Make<CtrlRootVstGui>(SRect(0, 0, 200, 100));
        red = new RedCtrl();
        red->Init(0, SRect(0, 0, 200, 100), root.Get(), nullptr);
        // The control is still used after this, so the root keeps it alive from here on; red is a
        // borrowed pointer, good only as long as root is.
        red->Release();
    }
    void TearDown() override
    {
        root = VObjectRef<CtrlRootVstGui>();
        CtrlSuite::TearDown();
    }
    static int Count(const drawtest::RecordingCanvas& canvas, const char* kind)
    {
        int count = 0;
        for (const drawtest::CanvasOp& op : canvas.Ops())
            count += op.kind == kind ? 1 : 0;
        return count;
    }

    VCtrl::X11RootPainter painter;
    VObjectRef<CtrlRootVstGui> root;
    RedCtrl* red = nullptr;
};

TEST_F(X11RootPainterTest, DamageIsPaintedAsOneUnionAndCleared)
{
    // The event spans (10, 20) to (40, 60) and the next rectangle (50, 5) to (60, 15), so the
    // union runs from (10, 5) to (60, 60), which is 50 by 55. The empty and the negative-width
    // rectangles must add nothing: merged, they would pull the left edge to 0 or 5.
    EXPECT_TRUE(painter.HandleEvent(ExposeOf(10, 20, 30, 40)));
    painter.AddDamage(SRect(50, 5, 10, 10));
    painter.AddDamage(SRect(0, 0, 0, 0));
    painter.AddDamage(SRect(5, 5, -3, 10));
    EXPECT_EQ(SRect(10, 5, 50, 55), painter.Damage());

    drawtest::RecordingCanvas canvas;
    EXPECT_EQ(SRect(10, 5, 50, 55), painter.Paint(canvas, root.Get()));
    EXPECT_EQ(1, red->draws);
    EXPECT_EQ(SRect(10, 5, 50, 55), red->update);
    EXPECT_EQ(Ctrl::GetDefaultFont(), red->font);
    EXPECT_GT(Count(canvas, "save"), 0);
    EXPECT_EQ(Count(canvas, "save"), Count(canvas, "restore"));
    EXPECT_FALSE(painter.HasDamage());

    // A fresh canvas shows that a paint without damage does not even save and restore.
    drawtest::RecordingCanvas again;
    EXPECT_TRUE(painter.Paint(again, root.Get()).IsEmpty());
    EXPECT_TRUE(again.Ops().empty());
    EXPECT_EQ(1, red->draws);
}

TEST_F(X11RootPainterTest, DamageIsKeptWithinTheRoot)
{
    drawtest::RecordingCanvas canvas;
    painter.AddDamage(SRect(190, 90, 50, 50));
    painter.AddDamage(SRect(-20, -20, 25, 30));
    // The raw union runs from (-20, -20) to (240, 140) and is cut to the root's 200 by 100.
    EXPECT_EQ(SRect(0, 0, 200, 100), painter.Paint(canvas, root.Get()));

    // This lies wholly to the right of the root, so nothing is left after cutting; the damage is
    // still dropped and the control is not drawn again.
    painter.AddDamage(SRect(250, 0, 10, 10));
    EXPECT_TRUE(painter.Paint(canvas, root.Get()).IsEmpty());
    EXPECT_FALSE(painter.HasDamage());
    EXPECT_EQ(1, red->draws);

    // Without a root the damage waits.
    painter.AddDamage(SRect(1, 1, 2, 2));
    EXPECT_TRUE(painter.Paint(canvas, nullptr).IsEmpty());
    EXPECT_TRUE(painter.HasDamage());
}

TEST_F(X11RootPainterTest, OnAnImageSurfaceOnlyTheDamagedPixelsChange)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    painter.HandleEvent(ExposeOf(20, 30, 10, 5));
    EXPECT_EQ(SRect(20, 30, 10, 5), painter.Paint(surface, root.Get()));
    // Cairo must finish pending drawing before the pixels are read from memory.
    cairo_surface_flush(surface);
    // 10 by 5 pixels make 50. (29, 34) is the last one inside the damage and (30, 34) the first
    // one past its right edge.
    EXPECT_EQ(50, drawtest::CountPaintedPixels(surface));
    EXPECT_EQ(0xFFFF0000u, drawtest::PixelAt(surface, 20, 30));
    EXPECT_EQ(0xFFFF0000u, drawtest::PixelAt(surface, 29, 34));
    EXPECT_EQ(0u, drawtest::PixelAt(surface, 30, 34));
    cairo_surface_destroy(surface);
}

} // namespace X11RootPainterTests_
} // namespace x11viewtest
