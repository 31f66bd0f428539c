#pragma once
// The editor's own mouse cursors, made from the PNG images in the resource
// folder's "Cursors" folder on the first request and kept for the rest of
// the process. Showing one is the caller's: VMouse::SetCursor.

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

namespace VApplication {
class VMouseCursor;
}

class Cursors : public VObject
{
    V_DECLARE_CLASS(Cursors)
public:
    enum ECursorType : int {
        Drag = 0,
        DragCopy = 1,
        Selection = 2,
        NotAllowed = 3,
        Pen = 4,
        Multi = 5,
        ModulateUpDown = 6,
        ModulateRotary = 7,
        AndModulateUpDown = 8,
        AndModulateRotary = 9,
    };
    static constexpr int kCursorCount = 10;
    static constexpr int kHotSpotX = 2;
    static constexpr int kHotSpotY = 2;
    static constexpr const char* kCursorFolder = "Cursors";

    // Never instantiated.
    static Cursors* New() { return nullptr; }

    // The cursor of that kind (no reference passes), loading the table on
    // the first call; null when its image failed to load.
    static VApplication::VMouseCursor* GetCursor(ECursorType type);
    // Fills the table once per process; an image that failed to load is not
    // tried again. Always true.
    static bool InitializeCursors();
    // The image file of the kind; the empty text outside the ten kinds.
    static VString FileNameForCursorType(ECursorType type);

    // Indexed by ECursorType; owned for the rest of the process.
    static VObjectRef<VApplication::VMouseCursor> ms_cursors[kCursorCount];

    // Tests only: empties the table so that the next request loads again.
    static void ForgetCursorsForTesting();

private:
    static bool ms_loaded;
};
