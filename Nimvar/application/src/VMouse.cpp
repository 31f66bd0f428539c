#include "application/VMouse.h"

#include "application/VMouseBackEnd.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VObjectStack.h"

#include <atomic>

namespace VApplication {

V_DEFINE_CLASS(VMouseCursor, VObject)

VMouseCursor* VMouseCursor::ms_systemCursors[VMouseCursor::kCursorTypeCount] = {};

bool VMouse::ms_cursorHidden = false;
VObjectStack* VMouse::cursorStack = nullptr;
uint64_t VMouse::ms_cursorWindow = 0;
IMouseBackEnd* VMouse::ms_backEnd = nullptr;

namespace {

// Image cursors are numbered so back ends can keep what they made for one.
std::atomic<uint64_t> s_nextImageCursorSerial{1};

#ifdef _WIN32
// The system's cursor resource numbers: arrow, wait, hand, north-south,
// west-east, I-beam, north-west to south-east. Windows has no plus cursor:
// cross hairs and plus both show the cross.
constexpr int32_t kThemeCursorOfType[VMouseCursor::kCursorTypeCount] = {32512, 32514, 32649, 32645, 32644,
                                                                        32513, 32642, 32515, 32515};
#else
constexpr int32_t kThemeCursorOfType[VMouseCursor::kCursorTypeCount] = {
    VMouseCursor::kThemeArrow,           VMouseCursor::kThemeSpinning,         VMouseCursor::kThemeOpenHand,
    VMouseCursor::kThemeResizeUpDown,    VMouseCursor::kThemeResizeLeftRight, VMouseCursor::kThemeIBeam,
    VMouseCursor::kThemeArrow,           VMouseCursor::kThemeCross,            VMouseCursor::kThemePlus};
#endif

// The top of the cursor stack, or null when it is empty.
VMouseCursor* TopOf(const VObjectStack& stack)
{
    const int count = stack.Elements().Count();
    return count > 0 ? static_cast<VMouseCursor*>(stack.Elements()[count - 1]) : nullptr;
}

} // namespace

// ---- VMouseCursor

void VMouseCursor::InitializeClass()
{
    // The window system is reached on first use.
}

void VMouseCursor::UninitializeClass()
{
    ReleaseSystemCursors();
    VMouse::ReleaseCursorStack();
}

VMouseCursor::VMouseCursor() : VObject(TheClass()) {}

VMouseCursor::~VMouseCursor()
{
    if (m_pPlatformCursor != nullptr) {
        VMouse::BackEnd().ForgetImageCursor(m_pPlatformCursor->serial);
        delete m_pPlatformCursor;
    }
}

int32_t VMouseCursor::ThemeCursorForType(int32_t type)
{
    return type >= 0 && type < kCursorTypeCount ? kThemeCursorOfType[type] : kThemeCursorOfType[kArrowCursor];
}

VMouseCursor* VMouseCursor::SystemCursor(int32_t type)
{
    if (type < 0 || type >= kCursorTypeCount)
        return nullptr;
    if (ms_systemCursors[type] == nullptr) {
        VMouseCursor* cursor = new VMouseCursor();
        cursor->m_liThemeCursor = kThemeCursorOfType[type];
        ms_systemCursors[type] = cursor;
    }
    return ms_systemCursors[type];
}

VMouseCursor* VMouseCursor::CursorFromImage(VImage* image, int32_t hotX, int32_t hotY)
{
    if (image == nullptr)
        return nullptr;
    VCursorImage* platform = new VCursorImage();
    platform->serial = s_nextImageCursorSerial.fetch_add(1);
    platform->hotX = hotX;
    platform->hotY = hotY;
    // An image without pixels makes a cursor that shows nothing.
    if (!image->CopyARGBPixels(platform->pixels, platform->width, platform->height)) {
        platform->pixels.clear();
        platform->width = 0;
        platform->height = 0;
    }
    VMouseCursor* cursor = new VMouseCursor();
    cursor->m_liThemeCursor = kThemeArrow;
    cursor->m_pPlatformCursor = platform;
    return cursor;
}

void VMouseCursor::ReleaseSystemCursors()
{
    for (VMouseCursor*& cursor : ms_systemCursors) {
        VMouseCursor* released = cursor;
        cursor = nullptr;
        if (released != nullptr)
            released->Release();
    }
}

// ---- VMouse

IMouseBackEnd* VMouse::SetBackEnd(IMouseBackEnd* backEnd)
{
    // Null stands for the platform's back end: that one is freed by the
    // library's last stop and made again on use, so no caller may keep its
    // address.
    IMouseBackEnd* previous = ms_backEnd;
    ms_backEnd = backEnd;
    return previous;
}

IMouseBackEnd& VMouse::BackEnd()
{
    if (ms_backEnd != nullptr)
        return *ms_backEnd;
#ifdef _WIN32
    return Win32MouseBackEnd();
#else
    return XlibMouseBackEnd();
#endif
}

SPoint VMouse::GetPosition()
{
    SPoint position;
    if (!BackEnd().GetPointerPosition(position))
        return SPoint();
    return position;
}

bool VMouse::SetPosition(const SPoint& position)
{
    BackEnd().SetPointerPosition(position);
    return true;
}

void VMouse::ShowCursor()
{
    if (ms_cursorHidden)
        return;
    ms_cursorHidden = true;
    BackEnd().ShowPointer();
}

void VMouse::HideCursor()
{
    if (!ms_cursorHidden)
        return;
    ms_cursorHidden = false;
    BackEnd().HidePointer();
}

bool VMouse::SetCursor(VMouseCursor* cursor)
{
    if (cursor == nullptr)
        return false;
    if (cursor->GetPlatformCursor() != nullptr)
        BackEnd().DefineImageCursor(ms_cursorWindow, *cursor->GetPlatformCursor());
    else
        BackEnd().DefineThemeCursor(ms_cursorWindow, cursor->GetThemeCursor());
    ShowCursor();
    return true;
}

bool VMouse::PushCursor(VMouseCursor* cursor)
{
    if (cursor == nullptr)
        return false;
    SetCursor(cursor);
    if (cursorStack == nullptr)
        cursorStack = VObjectStack::New();
    cursorStack->Push(cursor);
    return true;
}

bool VMouse::PopCursor()
{
    if (cursorStack == nullptr || cursorStack->Elements().Count() == 0)
        return false;
    VObject* popped = cursorStack->Pop();
    VMouseCursor* below = TopOf(*cursorStack);
    SetCursor(below != nullptr ? below : VMouseCursor::SystemCursor(VMouseCursor::kArrowCursor));
    // Released only once another cursor is current: the popped one may go
    // with it, and a platform cursor should not be destroyed while shown.
    if (popped != nullptr)
        popped->Release();
    return true;
}

void VMouse::RestoreCursor()
{
    if (cursorStack != nullptr && TopOf(*cursorStack) != nullptr)
        SetCursor(TopOf(*cursorStack));
}

void VMouse::ReleaseCursorStack()
{
    VObjectStack* stack = cursorStack;
    cursorStack = nullptr;
    if (stack != nullptr)
        stack->Release();
}

void VMouse::CleanUp()
{
    ReleaseCursorStack();
    BackEnd().Close();
}

} // namespace VApplication
