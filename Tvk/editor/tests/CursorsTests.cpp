// The editor's ten cursors: their image files, one loading of all ten on the
// first request with the hot spot at (2, 2), nothing loaded afterwards, and
// a missing image that leaves only its own cursor empty, for good.

#include "EditorResourcesFixture.h"

#include "editor/Cursors.h"

#include "application/VMouse.h"
#include "application/VMouseBackEnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace CursorsTests_ {

using VApplication::VMouseCursor;

namespace {

class CursorsTest : public editortest::EditorResourcesFixture
{
};

TEST(CursorFiles, EachKindHasItsImageAndNothingElseHasOne)
{
    const char* names[] = {
        "CursorDrag.png",           "CursorDragCopy.png",       "CursorSelection.png",
        "CursorNotAllowed.png",     "CursorPen.png",            "CursorMulti.png",
        "CursorModulateUpDown.png", "CursorModulateRotary.png", "CursorAndModulateUpDown.png",
        "CursorAndModulateRotary.png",
    };
    for (int kind = 0; kind < Cursors::kCursorCount; ++kind)
        EXPECT_STREQ(names[kind], Cursors::FileNameForCursorType(static_cast<Cursors::ECursorType>(kind)).Buffer());
    for (int kind : {10, 11, 1000, -1})
        EXPECT_STREQ("", Cursors::FileNameForCursorType(static_cast<Cursors::ECursorType>(kind)).Buffer()) << kind;
}

TEST_F(CursorsTest, TheFirstRequestLoadsAllTenAndLaterOnesLoadNothing)
{
    StartLibrary();
    for (const auto& cursor : Cursors::ms_cursors)
        EXPECT_EQ(nullptr, cursor.Get());

    VMouseCursor* selection = Cursors::GetCursor(Cursors::Selection);
    ASSERT_NE(nullptr, selection);
    EXPECT_EQ(Cursors::ms_cursors[Cursors::Selection].Get(), selection);
    for (int kind = 0; kind < Cursors::kCursorCount; ++kind) {
        VMouseCursor* cursor = Cursors::ms_cursors[kind].Get();
        ASSERT_NE(nullptr, cursor) << kind;
        ASSERT_NE(nullptr, cursor->GetPlatformCursor()) << kind;
        EXPECT_EQ(2, cursor->GetPlatformCursor()->hotX) << kind;
        EXPECT_EQ(2, cursor->GetPlatformCursor()->hotY) << kind;
        EXPECT_EQ(24, cursor->GetPlatformCursor()->width) << kind;
    }

    // With the images gone, every later request still answers the cursors
    // made the first time.
    RemoveResource(Cursors::kCursorFolder);
    for (int kind = 0; kind < Cursors::kCursorCount; ++kind) {
        const auto type = static_cast<Cursors::ECursorType>(kind);
        VMouseCursor* before = Cursors::ms_cursors[kind].Get();
        EXPECT_EQ(before, Cursors::GetCursor(type)) << kind;
    }
    EXPECT_TRUE(Cursors::InitializeCursors());
    EXPECT_NE(nullptr, Cursors::GetCursor(Cursors::Drag));
}

TEST_F(CursorsTest, AMissingImageLeavesOnlyItsCursorEmptyAndIsNotTriedAgain)
{
    StartLibrary();
    const std::string pen = Resources() + "/Cursors/CursorPen.png";
    const std::string aside = Resources() + "/CursorPen.png";
    std::filesystem::rename(pen, aside);

    EXPECT_EQ(nullptr, Cursors::GetCursor(Cursors::Pen));
    for (int kind = 0; kind < Cursors::kCursorCount; ++kind) {
        if (kind == Cursors::Pen)
            continue;
        EXPECT_NE(nullptr, Cursors::GetCursor(static_cast<Cursors::ECursorType>(kind))) << kind;
    }

    // The image coming back changes nothing for this process.
    std::filesystem::rename(aside, pen);
    EXPECT_EQ(nullptr, Cursors::GetCursor(Cursors::Pen));
}

TEST_F(CursorsTest, AMissingFolderLeavesEveryCursorEmpty)
{
    RemoveResource(Cursors::kCursorFolder);
    StartLibrary();
    for (int kind = 0; kind < Cursors::kCursorCount; ++kind)
        EXPECT_EQ(nullptr, Cursors::GetCursor(static_cast<Cursors::ECursorType>(kind))) << kind;
    // Showing none keeps whatever cursor was showing.
    EXPECT_FALSE(VApplication::VMouse::SetCursor(Cursors::GetCursor(Cursors::Pen)));
}

} // namespace

} // namespace CursorsTests_
