/*
 * Maps an ECursorType to a ready cursor through a static table that runs parallel to the table of
 * file names. GetCursor has InitializeCursors fill it when the loaded flag is down, then does no
 * more than a range check and an array read.
 */
#include "editor/Cursors.h"

#include "editor/EditorUtility.h"

#include "application/VMouse.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VMethodGuard.h"

using VApplication::VMouseCursor;

V_DEFINE_CLASS(Cursors, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(Cursors)

VObjectRef<VMouseCursor> Cursors::ms_cursors[Cursors::kCursorCount];
bool Cursors::ms_loaded = false;

namespace {

// The position is the ECursorType value: Pen is 4, and entry 4 is CursorPen.png. Change both
// orders together.
constexpr const char* kCursorFileNames[Cursors::kCursorCount] = {
    "CursorDrag.png",        "CursorDragCopy.png",        "CursorSelection.png",
    "CursorNotAllowed.png",  "CursorPen.png",             "CursorMulti.png",
    "CursorModulateUpDown.png", "CursorModulateRotary.png", "CursorAndModulateUpDown.png",
    "CursorAndModulateRotary.png",
};

} // namespace

VMouseCursor* Cursors::GetCursor(ECursorType type)
{
    if (!ms_loaded)
        InitializeCursors();
    // An int cast to the enum can be 10 or -1, which would index outside the table.
    if (type < 0 || type >= kCursorCount)
        return nullptr;
    return ms_cursors[type].Get();
}

bool Cursors::InitializeCursors()
{
    // One attempt per process: a cursor whose image is missing stays null
    // rather than costing a file lookup on every pointer move that asks.
    if (ms_loaded)
        return true;
    ms_loaded = true;
    const VString folder(kCursorFolder);
    for (int kind = 0; kind < kCursorCount; ++kind) {
        VObjectRef<VImage> image;
        EditorUtility::GetImage(image, folder, FileNameForCursorType(static_cast<ECursorType>(kind)));
        if (image.Get() == nullptr)
            continue;
        ms_cursors[kind] =
            VObjectRef<VMouseCursor>(VMouseCursor::CursorFromImage(image.Get(), kHotSpotX, kHotSpotY), true);
    }
    return true;
}

VString Cursors::FileNameForCursorType(ECursorType type)
{
    V_GUARD_BEGIN
    if (type < 0 || type >= kCursorCount)
        return VString("");
    return VString(kCursorFileNames[type]);
    V_GUARD_END("FileNameForCursorType")
}

void Cursors::ForgetCursorsForTesting()
{
    // Table and flag go together: with the flag left up, GetCursor would return null for every
    // kind.
    for (auto& cursor : ms_cursors)
        cursor = VObjectRef<VMouseCursor>();
    ms_loaded = false;
}
