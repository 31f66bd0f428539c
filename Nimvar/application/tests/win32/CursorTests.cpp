// Mouse cursors and the pointer on Windows, read back from the system: the
// shared system cursors by kind, a cursor built from an image with its hot
// spot, the thread's display count as the library shows and hides the
// pointer, the cursor stack, and moving the pointer.

#include "application/VMouse.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace CursorTests_ {

using VApplication::VMouse;
using VApplication::VMouseCursor;

namespace {

// The shared system cursor of an IDC_ name.
HCURSOR System(LPCSTR id)
{
    return ::LoadCursorA(nullptr, id);
}

// The thread's display count, left as it was.
int DisplayCount()
{
    // ShowCursor returns the count after its change, so one less than the result of
    // ShowCursor(TRUE) is the count before the call; the FALSE call then undoes the step.
    const int count = ::ShowCursor(TRUE) - 1;
    ::ShowCursor(FALSE);
    return count;
}

// The cursor and the library's shown flag outlive a single test, so each test starts from a hidden
// pointer with no cursor set and gives its cursors back at the end.
class Cursors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The library's shown flag lives for the process: start with the pointer
        // not shown by us.
        VMouse::HideCursor();
        ::SetCursor(nullptr);
    }
    void TearDown() override
    {
        VMouse::HideCursor();
        VMouse::CleanUp();
        VMouseCursor::ReleaseSystemCursors();
    }
};

TEST_F(Cursors, EachKindShowsItsSystemCursorAndIsSharedUntilReleased)
{
    // Windows has no plus cursor: cross hairs and plus both show the cross.
    const LPCSTR ids[] = {IDC_ARROW, IDC_WAIT,     IDC_HAND,  IDC_SIZENS, IDC_SIZEWE,
                          IDC_IBEAM, IDC_SIZENWSE, IDC_CROSS, IDC_CROSS};
    // The kind is also the index into ids, so the table must keep the order of the library's kinds
    // and have an entry for each one.
    for (int32_t kind = 0; kind < VMouseCursor::kCursorTypeCount; ++kind) {
        SCOPED_TRACE(kind);
        VMouseCursor* cursor = VMouseCursor::SystemCursor(kind);
        ASSERT_NE(nullptr, cursor);
        // SystemCursor lends its shared object: the caller gets no reference to release, which is
        // why none of these pointers is released here.
        EXPECT_EQ(cursor, VMouseCursor::SystemCursor(kind)) << "the same object twice";
        ASSERT_NE(nullptr, System(ids[kind]));
        EXPECT_TRUE(VMouse::SetCursor(cursor));
        // LoadCursor returns the same shared handle each time for a system cursor, so comparing
        // handles is enough to tell which one is showing.
        EXPECT_EQ(System(ids[kind]), ::GetCursor());
    }
    // Valid kinds run from 0 to 8, so 9 and -1 are the nearest values outside on either side.
    EXPECT_EQ(nullptr, VMouseCursor::SystemCursor(9));
    EXPECT_EQ(nullptr, VMouseCursor::SystemCursor(-1));

    // This reference keeps the old object alive across the release. Its address therefore cannot
    // be reused, and the pointer comparison below really proves that a new object was made.
    VObjectRef<VMouseCursor> before(VMouseCursor::SystemCursor(VMouseCursor::kHandCursor));
    VMouseCursor::ReleaseSystemCursors();
    EXPECT_EQ(1u, before->RetainCount()) << "the class let go of its reference";
    VMouseCursor* after = VMouseCursor::SystemCursor(VMouseCursor::kHandCursor);
    EXPECT_NE(before.Get(), after);
    EXPECT_TRUE(VMouse::SetCursor(after));
    EXPECT_EQ(System(IDC_HAND), ::GetCursor());
}

TEST_F(Cursors, ACursorWithoutANativeFormShowsTheArrowAndNullIsRefused)
{
    ::SetCursor(System(IDC_IBEAM));
    // Taken before the refused call, so that a null cursor can be shown to change neither the
    // count nor the shown flag.
    const int count = DisplayCount();
    EXPECT_FALSE(VMouse::SetCursor(nullptr));
    EXPECT_EQ(System(IDC_IBEAM), ::GetCursor()) << "nothing changed";
    EXPECT_EQ(count, DisplayCount());
    EXPECT_FALSE(VMouse::IsCursorShown());

    // Passing true takes over the reference that New hands out; the one-argument form used for
    // system cursors adds a reference of its own.
    VObjectRef<VMouseCursor> empty(VMouseCursor::New(), true);
    EXPECT_TRUE(VMouse::SetCursor(empty));
    EXPECT_EQ(System(IDC_ARROW), ::GetCursor());
}

// A 32 x 32 image, transparent but for an opaque red band across its top
// eight rows (so that a cursor upside down shows).
VImage* BandImage()
{
    // The trailing parentheses zero the array, which makes each pixel outside the band fully
    // transparent.
    uint32_t* pixels = new uint32_t[32 * 32]();
    for (int i = 0; i < 32 * 8; ++i)
        pixels[i] = 0xffff0000u;
    VImage* image = VImage::New();
    image->SetImageRef(VImage::SurfaceFromPixelBuffer(pixels, 32, 32));
    return image;
}

// The cursor's colour pixels, rows top to bottom, as 0xAARRGGBB words.
std::vector<uint32_t> ColourPixels(const ICONINFO& info, int size)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = size;
    // A negative height asks for rows from the top down, so row r starts at pixels[r * size]. With
    // a positive height the rows would come bottom first and the band would seem to lie at the
    // wrong end.
    format.bmiHeader.biHeight = -size;
    format.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, so size * size words hold the whole bitmap.
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    HDC screen = ::GetDC(nullptr);
    const int rows = ::GetDIBits(screen, info.hbmColor, 0, size, pixels.data(), &format, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    // GetDIBits returns the number of rows it copied. A short read gives an empty vector, which
    // stops the caller at its size check before it indexes any pixel.
    return rows == size ? pixels : std::vector<uint32_t>();
}

TEST_F(Cursors, AnImageCursorIsBuiltWithItsHotSpotAndDestroyedWithItsObject)
{
    EXPECT_EQ(nullptr, VMouseCursor::CursorFromImage(nullptr, 0, 0));
    VObjectRef<VImage> image(BandImage(), true);
    ASSERT_NE(nullptr, image->GetImageRef());
    // Held as a plain pointer because the test itself drops the only reference later, to watch the
    // native cursor go with it.
    VMouseCursor* cursor = VMouseCursor::CursorFromImage(image, 5, 7);
    ASSERT_NE(nullptr, cursor);
    EXPECT_TRUE(VMouse::SetCursor(cursor));
    HCURSOR made = ::GetCursor();
    ASSERT_NE(nullptr, made);
    EXPECT_NE(System(IDC_ARROW), made);

    ICONINFO info = {};
    // GetIconInfo makes new copies of the colour and mask bitmaps, which the caller has to delete.
    ASSERT_TRUE(::GetIconInfo(made, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(5u, info.xHotspot);
    EXPECT_EQ(7u, info.yHotspot);
    ASSERT_NE(nullptr, info.hbmColor);
    BITMAP colour = {};
    ASSERT_NE(0, ::GetObjectW(info.hbmColor, sizeof(colour), &colour));
    EXPECT_EQ(32, colour.bmWidth);
    EXPECT_EQ(32, colour.bmHeight);
    const std::vector<uint32_t> pixels = ColourPixels(info, 32);
    ASSERT_EQ(32u * 32u, pixels.size());
    // Index 2 * 32 + 2 = 66 is row 2, column 2, inside the band of rows 0 to 7; 28 * 32 + 2 = 898
    // lies in row 28, well below it. The mask drops the alpha byte, so 0xffff0000 compares as
    // 0xff0000.
    EXPECT_EQ(0xff0000u, pixels[2 * 32 + 2] & 0xffffffu) << "red at the top";
    EXPECT_EQ(0u, pixels[28 * 32 + 2] & 0xffffffu) << "nothing at the bottom";
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    EXPECT_NE(nullptr, image->GetImageRef()) << "the image keeps its bitmap";

    ::SetCursor(System(IDC_ARROW));
    // The arrow was set directly through Windows just before, so finding the same handle again
    // shows that this call set it and did not build a second one.
    EXPECT_TRUE(VMouse::SetCursor(cursor));
    EXPECT_EQ(made, ::GetCursor()) << "built once";

    ::SetCursor(System(IDC_ARROW));
    // The arrow is current again by now, so the native cursor is not in use when it is destroyed.
    // This release is the last one, which also shows that VMouse keeps no reference to the cursor
    // it set.
    cursor->Release();
    ICONINFO gone = {};
    EXPECT_FALSE(::GetIconInfo(made, &gone)) << "destroyed with its cursor object";

    // An image without a bitmap still makes a cursor: it shows the arrow.
    VObjectRef<VImage> empty(VImage::New(), true);
    VObjectRef<VMouseCursor> blank(VMouseCursor::CursorFromImage(empty, 3, 3), true);
    ASSERT_NE(nullptr, blank.Get());
    ::SetCursor(System(IDC_IBEAM));
    EXPECT_TRUE(VMouse::SetCursor(blank));
    EXPECT_EQ(System(IDC_ARROW), ::GetCursor());
}

TEST_F(Cursors, HidingLowersTheDisplayCountOnlyAfterTheLibraryShowedThePointer)
{
    // SetUp has already cleared the library's shown flag, so this is the count with no show of the
    // library's in it. From a start of 0 the steps below give 0, 1, 1, 0 and 0.
    const int start = DisplayCount();
    VMouse::HideCursor();
    EXPECT_EQ(start, DisplayCount()) << "nothing to hide before any show";

    EXPECT_TRUE(VMouse::SetCursor(VMouseCursor::SystemCursor(VMouseCursor::kArrowCursor)));
    EXPECT_EQ(start + 1, DisplayCount());
    // Changing the cursor while the pointer is already shown must not raise the count again, or a
    // single hide would no longer balance it.
    EXPECT_TRUE(VMouse::SetCursor(VMouseCursor::SystemCursor(VMouseCursor::kHandCursor)));
    EXPECT_EQ(start + 1, DisplayCount()) << "shown once";
    VMouse::HideCursor();
    EXPECT_EQ(start, DisplayCount());
    VMouse::HideCursor();
    EXPECT_EQ(start, DisplayCount()) << "a second hide does nothing";
}

TEST_F(Cursors, TheCursorStackSetsWhatIsOnTopAndTheArrowWhenEmpty)
{
    // Popping reports false only when there was nothing to pop; removing the last cursor still
    // counts as a success, as seen further down.
    EXPECT_FALSE(VMouse::PopCursor()) << "no stack yet";
    EXPECT_FALSE(VMouse::PushCursor(nullptr));

    VObjectRef<VMouseCursor> hand(VMouseCursor::SystemCursor(VMouseCursor::kHandCursor));
    VObjectRef<VMouseCursor> beam(VMouseCursor::SystemCursor(VMouseCursor::kIBeamCursor));
    EXPECT_TRUE(VMouse::PushCursor(hand));
    EXPECT_EQ(System(IDC_HAND), ::GetCursor());
    EXPECT_TRUE(VMouse::PushCursor(beam));
    EXPECT_EQ(System(IDC_IBEAM), ::GetCursor());
    // One reference belongs to the class's shared cursor, one to beam and one to the stack.
    EXPECT_EQ(3u, beam->RetainCount()) << "the stack retains what it holds";

    ::SetCursor(System(IDC_WAIT));
    // The wait cursor was set behind the library's back; restoring puts the top of the stack back
    // without popping it.
    VMouse::RestoreCursor();
    EXPECT_EQ(System(IDC_IBEAM), ::GetCursor()) << "the top again";

    EXPECT_TRUE(VMouse::PopCursor());
    EXPECT_EQ(System(IDC_HAND), ::GetCursor());
    EXPECT_EQ(2u, beam->RetainCount()) << "released by the pop";
    EXPECT_TRUE(VMouse::PopCursor());
    EXPECT_EQ(System(IDC_ARROW), ::GetCursor()) << "the arrow once empty";
    EXPECT_FALSE(VMouse::PopCursor());

    ::SetCursor(System(IDC_WAIT));
    // On an empty stack restoring leaves the current cursor alone, unlike the pop that empties the
    // stack, which sets the arrow.
    VMouse::RestoreCursor();
    EXPECT_EQ(System(IDC_WAIT), ::GetCursor()) << "nothing to restore";
}

TEST_F(Cursors, ThePointerMovesToTheScreenPointAndReadsBack)
{
    // Small coordinates stay on the main screen. Windows moves a point outside the screen to its
    // edge, and such a point would not read back equal.
    for (const SPoint& point : {SPoint(40, 30), SPoint(0, 0), SPoint(123, 77)}) {
        EXPECT_TRUE(VMouse::SetPosition(point));
        EXPECT_EQ(point, VMouse::GetPosition());
        // Asking Windows directly catches an error that SetPosition and GetPosition might share,
        // such as swapped x and y, which a round trip alone would hide.
        POINT system = {};
        ASSERT_TRUE(::GetCursorPos(&system));
        EXPECT_EQ(point, SPoint(system.x, system.y));
    }
}

} // namespace

} // namespace CursorTests_
