#pragma once
// The window-system calls behind VMouse and VMouseCursor. The process uses
// the platform's back end (Xlib, or Win32 on Windows) unless a test installs
// a scripted one. Every operation does nothing (and fails nothing) when
// there is no display.

#include "VFoundation/VGeometry.h"

#include <cstdint>
#include <vector>

namespace VApplication {

// A cursor made from an image: premultiplied ARGB32 pixels (host-order
// words, rows top to bottom) with the hot spot in pixels from the top-left
// corner. The serial number is never reused, so a back end may keep the
// window-system cursor it made for it until ForgetImageCursor.
struct VCursorImage
{
    uint64_t serial = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
    std::vector<uint32_t> pixels;
};

class IMouseBackEnd
{
public:
    virtual ~IMouseBackEnd() = default;

    // The pointer on the main screen, origin top-left, y downwards; false
    // when it cannot be read.
    virtual bool GetPointerPosition(SPoint& position) = 0;
    virtual void SetPointerPosition(const SPoint& position) = 0;
    // Shows a standard cursor (a theme cursor number of VMouseCursor's
    // table) over the window.
    virtual void DefineThemeCursor(uint64_t window, int32_t themeCursor) = 0;
    virtual void DefineImageCursor(uint64_t window, const VCursorImage& image) = 0;
    // The image cursor of that serial number is gone.
    virtual void ForgetImageCursor(uint64_t serial) = 0;
    virtual void HidePointer() = 0;
    virtual void ShowPointer() = 0;
    // Drops the connection to the window system and everything made on it.
    virtual void Close() = 0;
};

#ifdef _WIN32
// The process-wide Win32 back end: system cursors by resource number, image
// cursors built by the system from the pixels, the thread's display count.
IMouseBackEnd& Win32MouseBackEnd();
// Frees the Win32 back end and the cursors it made (the library's last
// shut-down).
void ReleaseWin32MouseBackEnd();
#else
// The process-wide Xlib back end (Xcursor cursors, XFixes pointer hiding);
// it connects to $DISPLAY on first use.
IMouseBackEnd& XlibMouseBackEnd();
// Frees the Xlib back end and its caches (the library's last shut-down).
void ReleaseXlibMouseBackEnd();
// The X errors the Xlib back end has caught on its connection (and kept
// from the default handler, which would end the process) so far.
int XlibMouseBackEndErrorCount();
#endif

} // namespace VApplication
