#pragma once
// The X11 stage of the GUI pass: what the editor's idle call (and the
// standalone loop, and skinview) runs on the host's GUI thread, under the UI
// lock: every queued event of the library's connection to the window it
// belongs to, then the timer pass when one is due (CTimerPassRunner::Idle),
// then the painting of every window with damage, then a flush.
//
// An idle call made from inside the stage or a timer pass answers at once,
// and one made on the timer's library thread does nothing: that thread never
// touches the connection.

typedef struct _XDisplay Display;

#include <cstdint>

namespace VCtrl {

class CX11Stage
{
public:
    // The idle entry. True when it ran (false: nested, library thread or
    // manual mode).
    static bool Idle();
    // True while Idle runs on some thread (read it under the UI lock).
    static bool IsRunning();

    // Tests run the parts themselves, under the UI lock: Idle then does
    // nothing.
    static void SetManualMode(bool manual);
    static bool IsManualMode();
    static int DispatchEvents();
    static void PaintWindows();
    // True while PaintWindows runs (under the UI lock).
    static bool IsPainting();
    static void Flush();

    // The library's connection for a native window, with the check that
    // keeps it to holders of the UI lock off the library thread. Null
    // without a display.
    static Display* AcquireConnection();
    static void ReleaseConnection(uint32_t generation);
    // Whether the calling thread may use the connection now.
    static bool MayUseConnection();
};

} // namespace VCtrl
