// The editor's ten cursors on a real X server (Xvfb under make test): each
// one, set over a window, is the cursor the server shows there (read back
// through XFixes), 24 x 24 with its hot spot at (2, 2) on a drawn pixel,
// all ten different, with no X error. Skips without a display.

#include "EditorResourcesFixture.h"

#include "editor/Cursors.h"

#include "application/VMouse.h"

// Before Xlib, whose macros (None, Bool, Status) clash with names in gtest.
#include <gtest/gtest.h>

#include "platform/CursorWindow.h"

#include <set>

using VApplication::VMouse;

namespace {

class CursorsOnX11 : public editortest::EditorResourcesFixture
{
protected:
    void SetUp() override
    {
        EditorResourcesFixture::SetUp();
        const std::string unavailable = m_window.Open();
        if (!unavailable.empty())
            GTEST_SKIP() << unavailable;
        StartLibrary();
    }

    void TearDown() override
    {
        m_window.Close();
        EditorResourcesFixture::TearDown();
    }

    x11test::CursorWindow m_window;
};

TEST_F(CursorsOnX11, EachCursorIsShownOverTheWindowWithItsHotSpot)
{
    VMouse::SetPosition(SPoint(60, 60));
    std::set<x11test::CursorPicture> distinct;
    for (int kind = 0; kind < Cursors::kCursorCount; ++kind) {
        ASSERT_TRUE(VMouse::SetCursor(Cursors::GetCursor(static_cast<Cursors::ECursorType>(kind)))) << kind;
        const x11test::CursorPicture picture = m_window.Shown();
        EXPECT_EQ(24, picture.width) << kind;
        EXPECT_EQ(24, picture.height) << kind;
        EXPECT_EQ(2, picture.hotX) << kind;
        EXPECT_EQ(2, picture.hotY) << kind;
        // The tip under the hot spot is drawn, opaque.
        ASSERT_EQ(24u * 24u, picture.pixels.size());
        EXPECT_EQ(0xFFu, (picture.pixels[2 * 24 + 2] >> 24) & 0xFFu) << kind;
        distinct.insert(picture);
    }
    EXPECT_EQ(static_cast<size_t>(Cursors::kCursorCount), distinct.size());
    EXPECT_EQ(0, m_window.NewErrors());
}

} // namespace
