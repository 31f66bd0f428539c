// The pointer services against a scripted window system: the shared system
// cursors, cursors made from images, the pointer-shown flag, position, and
// the Xlib back end doing nothing where there is no display. The clipboard.

#include "HomeSandbox.h"
#include "ScriptedMouseBackEnd.h"

#include "application/VClipboard.h"
#include "application/VMouse.h"
#include "application/VMouseBackEnd.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MouseTests_ {

using VApplication::VClipboard;
using VApplication::VMouse;
using VApplication::VMouseCursor;

namespace {

using Calls = std::vector<std::string>;

// Runs the VMouse statics against a scripted back end that records the calls it gets as strings.
// TakeCalls hands the record over and empties it, so a comparison covers just what happened since
// the one before.
class Mouse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The flag lives for the whole process: start each test with the pointer not shown by us.
        VMouse::HideCursor();
        // The number comes back in the expected strings, as in "theme 0 on 77", which shows that
        // cursors are set on this window.
        VMouse::SetCursorWindow(77);
        // Drops whatever the two lines above recorded, so that a test's first expectation starts
        // from an empty list.
        Fake().TakeCalls();
    }
    // The window is static state that outlives the fixture, so it is put back to 0 for the tests
    // that follow.
    void TearDown() override { VMouse::SetCursorWindow(0); }

    mousetest::ScriptedMouseBackEnd& Fake() { return m_scripted.BackEnd(); }

    // Being a member, it exists before SetUp runs and until after TearDown, so both work with the
    // scripted back end.
    mousetest::ScopedScriptedBackEnd m_scripted;
};

TEST_F(Mouse, NineSharedSystemCursorsEachShowTheirKind)
{
    // Valid kinds are 0 to 8; the numbers just outside either end give null rather than a
    // neighbouring cursor.
    EXPECT_EQ(nullptr, VMouseCursor::SystemCursor(9));
    EXPECT_EQ(nullptr, VMouseCursor::SystemCursor(-1));
    // Indexed by cursor type. Types 0 and 6 share theme 0, so a theme number alone does not
    // identify the type.
    const int32_t themes[] = {0, 14, 9, 21, 17, 4, 0, 5, 6};
    for (int32_t type = 0; type < 9; ++type) {
        SCOPED_TRACE(type);
        VMouseCursor* cursor = VMouseCursor::SystemCursor(type);
        ASSERT_NE(nullptr, cursor);
        EXPECT_EQ(cursor, VMouseCursor::SystemCursor(type)) << "the same object twice";
        EXPECT_EQ(themes[type], cursor->GetThemeCursor());
        EXPECT_EQ(nullptr, cursor->GetPlatformCursor());
        EXPECT_TRUE(VMouse::SetCursor(cursor));
    }
    // Ten calls for nine cursors: SetUp left the pointer not shown, so the first SetCursor adds a
    // "show" and the other eight find the flag already set.
    EXPECT_EQ((Calls{"theme 0 on 77", "show", "theme 14 on 77", "theme 9 on 77", "theme 21 on 77", "theme 17 on 77",
                     "theme 4 on 77", "theme 0 on 77", "theme 5 on 77", "theme 6 on 77"}),
              Fake().TakeCalls());

    VMouseCursor* before = VMouseCursor::SystemCursor(5);
    // Without a second argument VObjectRef takes a reference of its own; with true, as for
    // VImage::New() below, it adopts the one it is given. The count is therefore one once the
    // class releases its own.
    VObjectRef<VMouseCursor> held(before);
    VMouseCursor::ReleaseSystemCursors();
    EXPECT_EQ(1u, held->RetainCount()) << "the class let go of its reference";
    // Releasing the shared cursors is not final: the next request gets one again.
    EXPECT_NE(nullptr, VMouseCursor::SystemCursor(5));
}

TEST_F(Mouse, ThePointerShownFlagShowsAndHidesOnlyOnChange)
{
    VMouse::HideCursor();
    EXPECT_EQ(Calls{}, Fake().TakeCalls()) << "nothing to hide before we showed it";

    VMouse::ShowCursor();
    VMouse::HideCursor();
    VMouse::HideCursor();
    VMouse::ShowCursor();
    VMouse::ShowCursor();
    // Five calls but three changes of the flag: shown, hidden, shown. The repeated hide and the
    // repeated show reach no back end.
    EXPECT_EQ((Calls{"show", "hide", "show"}), Fake().TakeCalls());
    EXPECT_TRUE(VMouse::IsCursorShown());

    VMouse::HideCursor();
    // Empties the record of the hide above, so the empty list below speaks for the refused
    // SetCursor alone.
    Fake().TakeCalls();
    EXPECT_FALSE(VMouse::SetCursor(nullptr));
    EXPECT_FALSE(VMouse::IsCursorShown()) << "a refused cursor leaves the flag";
    EXPECT_EQ(Calls{}, Fake().TakeCalls());
}

TEST_F(Mouse, ImageCursorsCarryThePremultipliedPixelsAndHotSpot)
{
    EXPECT_EQ(nullptr, VMouseCursor::CursorFromImage(nullptr, 0, 0));

    // 2 x 1: opaque red, half-transparent white (premultiplied).
    uint32_t* pixels = new uint32_t[2]{0xffff0000u, 0x80808080u};
    VObjectRef<VImage> image(VImage::New(), true);
    image->SetImageRef(VImage::SurfaceFromPixelBuffer(pixels, 2, 1));
    VMouseCursor* cursor = VMouseCursor::CursorFromImage(image, 1, 0);
    ASSERT_NE(nullptr, cursor);
    // Unlike a shared system cursor, this one belongs to the caller, who must release it.
    EXPECT_EQ(1u, cursor->RetainCount()) << "the caller's";
    EXPECT_EQ(0, cursor->GetThemeCursor());
    const VApplication::VCursorImage* platform = cursor->GetPlatformCursor();
    ASSERT_NE(nullptr, platform);
    EXPECT_EQ(2, platform->width);
    EXPECT_EQ(1, platform->height);
    EXPECT_EQ(1, platform->hotX);
    EXPECT_EQ(0, platform->hotY);
    // The values arrive unchanged because they are premultiplied already. Multiplying again would
    // turn the 0x80 colour parts of the second pixel into about 0x40.
    EXPECT_EQ((std::vector<uint32_t>{0xffff0000u, 0x80808080u}), platform->pixels);

    // Two cursors from one image get different serials, so a serial stands for the cursor and not
    // for the image.
    VMouseCursor* other = VMouseCursor::CursorFromImage(image, 0, 0);
    EXPECT_NE(platform->serial, other->GetPlatformCursor()->serial);
    // Taken now because platform belongs to the cursor and must not be read after the Release
    // below, while the serial is still needed for the expected "forget".
    const std::string serial = std::to_string(platform->serial);

    EXPECT_TRUE(VMouse::SetCursor(cursor));
    EXPECT_EQ(platform->pixels, Fake().m_lastImage.pixels);
    cursor->Release();
    // The "forget" comes with the caller's single Release, so SetCursor kept no reference of its
    // own.
    EXPECT_EQ((Calls{"image " + serial + " on 77", "show", "forget " + serial}), Fake().TakeCalls());
    other->Release();

    // An image without pixels still makes a cursor; it shows nothing.
    VObjectRef<VImage> empty(VImage::New(), true);
    VObjectRef<VMouseCursor> blank(VMouseCursor::CursorFromImage(empty, 3, 3), true);
    ASSERT_NE(nullptr, blank.Get());
    EXPECT_EQ(0, blank->GetPlatformCursor()->width);
}

TEST_F(Mouse, PositionsPassThroughAndAnUnknownOneIsTheOrigin)
{
    EXPECT_TRUE(VMouse::SetPosition(SPoint(12, 34)));
    EXPECT_EQ(SPoint(12, 34), VMouse::GetPosition());
    EXPECT_TRUE(VMouse::SetPosition(SPoint(0, 0)));
    EXPECT_EQ(SPoint(0, 0), VMouse::GetPosition());
    EXPECT_EQ((Calls{"move 12,34", "get", "move 0,0", "get"}), Fake().TakeCalls());

    // The scripted position is deliberately not the origin: getting 0,0 shows that it is ignored
    // when the back end reports no pointer.
    Fake().m_hasPointer = false;
    Fake().m_pointer = SPoint(5, 5);
    EXPECT_EQ(SPoint(0, 0), VMouse::GetPosition());

    VMouse::CleanUp();
    // The "get" belongs to the GetPosition above; CleanUp adds the "close".
    EXPECT_EQ((Calls{"get", "close"}), Fake().TakeCalls());
}

TEST_F(Mouse, TheCursorStackSetsItsTopAndTheArrowOnceEmpty)
{
    EXPECT_FALSE(VMouse::PopCursor()) << "no stack yet";
    EXPECT_FALSE(VMouse::PushCursor(nullptr));
    VMouse::RestoreCursor();
    EXPECT_EQ(Calls{}, Fake().TakeCalls());

    VObjectRef<VImage> image(VImage::New(), true);
    image->SetImageRef(VImage::SurfaceFromPixelBuffer(new uint32_t[1]{0xff000000u}, 1, 1));
    VMouseCursor* drawn = VMouseCursor::CursorFromImage(image, 0, 0);
    ASSERT_NE(nullptr, drawn);
    const std::string serial = std::to_string(drawn->GetPlatformCursor()->serial);
    VMouseCursor* hand = VMouseCursor::SystemCursor(VMouseCursor::kHandCursor);
    const std::string handTheme = std::to_string(hand->GetThemeCursor());

    EXPECT_TRUE(VMouse::PushCursor(hand));
    EXPECT_TRUE(VMouse::PushCursor(drawn));
    // One reference is the caller's and one the stack's. After the Release below the stack is the
    // sole owner, so popping destroys the cursor.
    EXPECT_EQ(2u, drawn->RetainCount()) << "the stack retains what it holds";
    drawn->Release();
    VMouse::RestoreCursor();
    // The image is set twice, once by the push and once by RestoreCursor, which sets the top again
    // without changing the stack.
    EXPECT_EQ((Calls{"theme " + handTheme + " on 77", "show", "image " + serial + " on 77",
                     "image " + serial + " on 77"}),
              Fake().TakeCalls());

    // The popped cursor goes only after the one below is set.
    EXPECT_TRUE(VMouse::PopCursor());
    EXPECT_EQ((Calls{"theme " + handTheme + " on 77", "forget " + serial}), Fake().TakeCalls());
    EXPECT_TRUE(VMouse::PopCursor());
    EXPECT_FALSE(VMouse::PopCursor());
    VMouse::RestoreCursor();
    // A single call for the successful pop, the failed pop and RestoreCursor together.
    EXPECT_EQ((Calls{"theme 0 on 77"}), Fake().TakeCalls()) << "the arrow, then nothing";

    EXPECT_TRUE(VMouse::PushCursor(hand));
    VObjectRef<VMouseCursor> held(hand);
    VMouse::CleanUp();
    // Three references before CleanUp (the class, the stack and held), two after it.
    EXPECT_EQ(2u, held->RetainCount()) << "the stack let go";
    EXPECT_FALSE(VMouse::PopCursor());
}

TEST(MouseWithoutDisplay, TheXlibBackEndDoesNothingAndNothingFails)
{
    sandbox::HomeSandbox sandbox;
    sandbox.Set("DISPLAY", nullptr);
    VMouse::SetBackEnd(nullptr);
    VMouse::CleanUp(); // forget any earlier connection

    VMouse::SetCursorWindow(1234);
    // Success here does not mean that the pointer moved: the position read next is the origin, not
    // 10,10.
    EXPECT_TRUE(VMouse::SetPosition(SPoint(10, 10)));
    EXPECT_EQ(SPoint(0, 0), VMouse::GetPosition());
    VObjectRef<VImage> image(VImage::New(), true);
    VObjectRef<VMouseCursor> cursor(VMouseCursor::CursorFromImage(image, 0, 0), true);
    EXPECT_TRUE(VMouse::SetCursor(cursor));
    EXPECT_TRUE(VMouse::SetCursor(VMouseCursor::SystemCursor(VMouseCursor::kIBeamCursor)));
    // The flag is kept by VMouse itself, so it follows SetCursor and HideCursor even with no
    // display to show anything on.
    EXPECT_TRUE(VMouse::IsCursorShown());
    VMouse::HideCursor();
    EXPECT_FALSE(VMouse::IsCursorShown());

    VMouseCursor::UninitializeClass();
    VMouse::CleanUp();
    VMouse::SetCursorWindow(0);
}

TEST(Clipboard, HoldsOneObjectInsideTheProcess)
{
    VObjectRef<VImage> held(VImage::New(), true);
    {
        VObjectRef<VClipboard> clipboard(VClipboard::New(), true);
        EXPECT_EQ(nullptr, clipboard->GetObject());
        clipboard->SetObject(held);
        EXPECT_EQ(held.Get(), clipboard->GetObject());
        // One reference is held's and one the clipboard's; GetObject adds none. The inner scope
        // then destroys the clipboard, which brings the count back to one.
        EXPECT_EQ(2u, held->RetainCount());
    }
    EXPECT_EQ(1u, held->RetainCount()) << "released with the clipboard";
    EXPECT_EQ(nullptr, VClipboard::GetDefaultClipboard()) << "nothing makes the default clipboard";
    VClipboard::UninitializeClass();
}

} // namespace

} // namespace MouseTests_
