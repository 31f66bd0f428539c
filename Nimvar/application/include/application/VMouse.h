#pragma once
// The mouse pointer: its shapes (nine shared system cursors and cursors made
// from images), its position, showing and hiding it, and a stack of pushed
// cursors.

#include "VFoundation/VGeometry.h"
#include "VFoundation/VObject.h"

#include <cstdint>

class VImage;
class VObjectStack;

namespace VApplication {

class IMouseBackEnd;
struct VCursorImage;

class VMouseCursor : public VObject
{
    V_DECLARE_CLASS(VMouseCursor)
public:
    enum eCursorType : int32_t
    {
        kArrowCursor = 0,
        kBusyCursor = 1,
        kHandCursor = 2,
        kUpDownCursor = 3,
        kLeftRightCursor = 4,
        kIBeamCursor = 5,
        kResizeCursor = 6,
        kCrossHairsCursor = 7,
        kPlusCursor = 8
    };
    static constexpr int32_t kCursorTypeCount = 9;

    // Standard cursor numbers (the theme identifiers). On Windows a system
    // cursor records the system's own cursor resource number instead.
    enum eThemeCursor : int32_t
    {
        kThemeArrow = 0,
        kThemeIBeam = 4,
        kThemeCross = 5,
        kThemePlus = 6,
        kThemeOpenHand = 9,
        kThemeResizeLeftRight = 17,
        kThemeResizeUpDown = 21,
        kThemeSpinning = 14
    };

    // An empty cursor: theme cursor 0, no image.
    VMouseCursor();
    ~VMouseCursor() override;
    VMouseCursor(const VMouseCursor&) = delete;
    VMouseCursor& operator=(const VMouseCursor&) = delete;
    static VMouseCursor* New() { return new VMouseCursor(); }

    // The shared cursor of the type, made on first use; null outside 0..8.
    // The class owns it: callers do not release it.
    static VMouseCursor* SystemCursor(int32_t type);
    // A new cursor (the caller's) showing the image at its own size with the
    // hot spot at (hotX, hotY); null for a null image.
    static VMouseCursor* CursorFromImage(VImage* image, int32_t hotX, int32_t hotY);
    // Releases and forgets the shared cursors.
    static void ReleaseSystemCursors();
    // The theme cursor each type shows.
    static int32_t ThemeCursorForType(int32_t type);

    int32_t GetThemeCursor() const { return m_liThemeCursor; }
    // The image of a cursor made from one, or null for a system cursor.
    const VCursorImage* GetPlatformCursor() const { return m_pPlatformCursor; }

private:
    int32_t m_liThemeCursor = kThemeArrow;
    VCursorImage* m_pPlatformCursor = nullptr;

    static VMouseCursor* ms_systemCursors[kCursorTypeCount];
};

class VMouse
{
public:
    // The pointer in whole screen pixels, origin at the top-left corner of
    // the main screen; (0, 0) when it cannot be read.
    static SPoint GetPosition();
    // Moves the pointer there. Always true.
    static bool SetPosition(const SPoint& position);
    // Shows the pointer unless this library has shown it already.
    static void ShowCursor();
    // Hides the pointer only while this library has it shown.
    static void HideCursor();
    // Makes the cursor current over the cursor window, then ShowCursor;
    // false (nothing changed) for null.
    static bool SetCursor(VMouseCursor* cursor);
    // Sets the cursor and pushes it on the cursor stack (which retains it);
    // false (nothing changed) for null.
    static bool PushCursor(VMouseCursor* cursor);
    // Drops the top of the cursor stack and sets the cursor below it, or the
    // arrow when none is left; false when the stack is empty.
    static bool PopCursor();
    // Sets the top of the cursor stack again, when there is one.
    static void RestoreCursor();
    // Releases the cursor stack and closes the window-system connection.
    static void CleanUp();
    // Releases the cursor stack when there is one.
    static void ReleaseCursorStack();

    // Whether this library has the pointer shown.
    static bool IsCursorShown() { return ms_cursorHidden; }

    // The window cursors are set on (an X11 window id; 0 for none). Windows
    // cursors belong to the thread, not a window: unused there.
    static void SetCursorWindow(uint64_t window) { ms_cursorWindow = window; }
    static uint64_t GetCursorWindow() { return ms_cursorWindow; }

    // The window-system back end; null puts the platform's own (Xlib or
    // Win32) back. Returns the previous one, null for the platform's own.
    static IMouseBackEnd* SetBackEnd(IMouseBackEnd* backEnd);
    static IMouseBackEnd& BackEnd();

private:
    // Set while this library has shown the pointer (the name is historical).
    static bool ms_cursorHidden;
    static VObjectStack* cursorStack;
    static uint64_t ms_cursorWindow;
    static IMouseBackEnd* ms_backEnd;
};

} // namespace VApplication
