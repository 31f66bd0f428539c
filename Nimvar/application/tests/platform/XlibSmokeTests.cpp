// The Xlib back end against a real X server (Xvfb under make test): the
// pointer moves and reads back, every system cursor and an image cursor are
// defined on a window (read back through XFixes), the pointer is hidden and
// shown through XFixes, and X errors never reach the default handler. Every
// test skips without a display.

#include "application/VMouse.h"
#include "application/VMouseBackEnd.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

// Before Xlib, whose macros (None, Bool, Status) clash with names in gtest.
#include <gtest/gtest.h>

#include "CursorWindow.h"

#include <set>
#include <vector>

using VApplication::VMouse;
using VApplication::VMouseCursor;
using x11test::CursorPicture;

namespace {

class XlibSmoke : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string unavailable = m_cursorWindow.Open();
        if (!unavailable.empty())
            GTEST_SKIP() << unavailable;
        m_display = m_cursorWindow.GetDisplay();
        m_window = m_cursorWindow.GetWindow();
    }

    void TearDown() override
    {
        VMouseCursor::ReleaseSystemCursors();
        m_cursorWindow.Close();
    }

    int NewErrors() const { return m_cursorWindow.NewErrors(); }
    // The cursor the server shows now (the pointer is over our window).
    CursorPicture ShownCursor() { return m_cursorWindow.Shown(); }

    x11test::CursorWindow m_cursorWindow;
    Display* m_display = nullptr;
    Window m_window = 0;
};

TEST_F(XlibSmoke, ThePointerMovesWhereItIsSetAndReadsBack)
{
    for (const SPoint& point : {SPoint(0, 0), SPoint(37, 81), SPoint(150, 20)}) {
        EXPECT_TRUE(VMouse::SetPosition(point));
        EXPECT_EQ(point, VMouse::GetPosition());

        Window root = 0;
        Window child = 0;
        int x = -1;
        int y = -1;
        int windowX = 0;
        int windowY = 0;
        unsigned int mask = 0;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &x, &y, &windowX, &windowY, &mask);
        EXPECT_EQ(point, SPoint(x, y)) << "as another client sees it";
    }
    EXPECT_EQ(0, NewErrors());
}

TEST_F(XlibSmoke, EverySystemCursorAndAnImageCursorIsShownOnTheWindow)
{
    VMouse::SetPosition(SPoint(50, 50));
    std::vector<CursorPicture> shown;
    for (int32_t type = 0; type < VMouseCursor::kCursorTypeCount; ++type) {
        ASSERT_TRUE(VMouse::SetCursor(VMouseCursor::SystemCursor(type)));
        shown.push_back(ShownCursor());
        EXPECT_GT(shown.back().width, 0) << "type " << type;
    }
    // The resize cursor shows the arrow; the other eight are all different.
    EXPECT_EQ(shown[VMouseCursor::kArrowCursor], shown[VMouseCursor::kResizeCursor]);
    std::set<CursorPicture> distinct(shown.begin(), shown.end());
    EXPECT_EQ(8u, distinct.size());

    const std::vector<uint32_t> pixels = {0xffff0000u, 0xff00ff00u, 0x80000080u,
                                          0x00000000u, 0xffffffffu, 0xff000000u};
    uint32_t* buffer = new uint32_t[pixels.size()];
    std::copy(pixels.begin(), pixels.end(), buffer);
    VObjectRef<VImage> image(VImage::New(), true);
    image->SetImageRef(VImage::SurfaceFromPixelBuffer(buffer, 3, 2));
    VObjectRef<VMouseCursor> cursor(VMouseCursor::CursorFromImage(image, 2, 1), true);
    ASSERT_TRUE(VMouse::SetCursor(cursor));
    const CursorPicture picture = ShownCursor();
    EXPECT_EQ(3, picture.width);
    EXPECT_EQ(2, picture.height);
    EXPECT_EQ(2, picture.hotX);
    EXPECT_EQ(1, picture.hotY);
    EXPECT_EQ(pixels, picture.pixels);

    // A hot spot outside the image is pulled onto its edge instead of failing.
    VObjectRef<VMouseCursor> outside(VMouseCursor::CursorFromImage(image, 40, -3), true);
    ASSERT_TRUE(VMouse::SetCursor(outside));
    EXPECT_EQ(2, ShownCursor().hotX);
    EXPECT_EQ(0, ShownCursor().hotY);
    EXPECT_EQ(0, NewErrors());
}

TEST_F(XlibSmoke, ThePointerIsHiddenAndShownThroughXFixes)
{
    VMouse::ShowCursor();
    VMouse::HideCursor();
    EXPECT_FALSE(VMouse::IsCursorShown());
    // The server refuses a show from a client that has hidden nothing, so a
    // clean show proves the hide took.
    VMouse::ShowCursor();
    VMouse::HideCursor();
    VMouse::ShowCursor();
    EXPECT_TRUE(VMouse::IsCursorShown());
    EXPECT_EQ(0, NewErrors());
}

TEST_F(XlibSmoke, ErrorsOnOurConnectionAreCaughtNotFatal)
{
    // A window that does not exist: Xlib's default handler would end the process.
    VMouse::SetCursorWindow(0x1fffffe);
    EXPECT_TRUE(VMouse::SetCursor(VMouseCursor::SystemCursor(VMouseCursor::kHandCursor)));
    EXPECT_EQ(1, NewErrors());
    VMouse::SetCursorWindow(m_window);
    EXPECT_TRUE(VMouse::SetCursor(VMouseCursor::SystemCursor(VMouseCursor::kHandCursor)));
    EXPECT_EQ(1, NewErrors());
}

} // namespace
