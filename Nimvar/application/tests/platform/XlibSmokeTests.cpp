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

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

using VApplication::VMouse;
using VApplication::VMouseCursor;

namespace {

struct CursorPicture
{
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> pixels;

    bool operator<(const CursorPicture& other) const
    {
        return std::tie(width, height, hotX, hotY, pixels) <
               std::tie(other.width, other.height, other.hotX, other.hotY, other.pixels);
    }
    bool operator==(const CursorPicture& other) const { return !(*this < other) && !(other < *this); }
};

class XlibSmoke : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "no DISPLAY";
        // A server that resets when its last client leaves refuses
        // connections for a moment: try again for up to two seconds.
        for (int attempt = 0; attempt < 20 && m_display == nullptr; ++attempt) {
            m_display = XOpenDisplay(nullptr);
            if (m_display == nullptr)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (m_display == nullptr)
            GTEST_SKIP() << "cannot open " << display;
        int eventBase = 0;
        int errorBase = 0;
        if (!XFixesQueryExtension(m_display, &eventBase, &errorBase))
            GTEST_SKIP() << "the server has no XFixes";

        // Not managed by any window manager: mapped at once where asked.
        XSetWindowAttributes attributes;
        attributes.override_redirect = True;
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 200, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);

        VMouse::SetBackEnd(nullptr);
        VMouse::CleanUp();
        VMouse::SetCursorWindow(m_window);
        m_errorsAtStart = VApplication::XlibMouseBackEndErrorCount();
    }

    void TearDown() override
    {
        VMouseCursor::ReleaseSystemCursors();
        VMouse::HideCursor();
        VMouse::CleanUp();
        VMouse::SetCursorWindow(0);
        if (m_display != nullptr) {
            if (m_window != 0)
                XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }

    int NewErrors() const { return VApplication::XlibMouseBackEndErrorCount() - m_errorsAtStart; }

    // The cursor the server shows now (the pointer is over our window).
    CursorPicture ShownCursor()
    {
        CursorPicture picture;
        XFixesCursorImage* image = XFixesGetCursorImage(m_display);
        if (image == nullptr)
            return picture;
        picture.width = image->width;
        picture.height = image->height;
        picture.hotX = image->xhot;
        picture.hotY = image->yhot;
        for (int i = 0; i < image->width * image->height; ++i)
            picture.pixels.push_back(static_cast<uint32_t>(image->pixels[i]));
        XFree(image);
        return picture;
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    int m_errorsAtStart = 0;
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
