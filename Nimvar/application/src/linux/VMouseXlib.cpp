// The Xlib back end of the pointer services: cursors from the X cursor font
// (themed through Xcursor when a theme is installed) and from images
// (Xcursor ARGB cursors), pointer hiding through XFixes.
//
// The plug-in shares its process with the host's own X11 code, so an X error
// on our connection must never reach Xlib's default handler, which exits the
// process: every request runs inside an error trap.
//
// While the library's display connection (VXConnection) is open, and the
// calling thread may use it, the back end works on it: its handler already
// keeps our errors, and no second connection is opened. Otherwise it uses a
// connection of its own.

#include "application/VMouse.h"
#include "application/VMouseBackEnd.h"
#include "application/VXConnection.h"

#include "VFoundation/VLibraryStatic.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace VApplication {

namespace {

// Collects the errors of one connection while it lives, and syncs at the end
// so every error of the requests made inside it has arrived.
class ErrorTrap
{
public:
    explicit ErrorTrap(Display* display) : m_display(display), m_shared(display == VXConnection::Get())
    {
        if (m_shared) {
            m_sharedErrors = VXConnection::ErrorCount();
            return;
        }
        s_trapped = display;
        s_errors = 0;
        m_previous = XSetErrorHandler(&OnError);
        s_previous = m_previous;
    }
    ~ErrorTrap()
    {
        if (m_shared)
            return;
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
        s_trapped = nullptr;
        s_previous = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    bool Failed()
    {
        XSync(m_display, False);
        if (m_shared)
            return VXConnection::ErrorCount() != m_sharedErrors;
        return s_errors != 0;
    }

private:
    static int OnError(Display* display, XErrorEvent* event)
    {
        if (display == s_trapped) {
            ++s_errors;
            ++s_totalErrors;
            return 0;
        }
        // Errors of the host's own connections go where they went before.
        return s_previous != nullptr ? s_previous(display, event) : 0;
    }

    Display* m_display;
    bool m_shared;
    uint64_t m_sharedErrors = 0;
    XErrorHandler m_previous = nullptr;

    static Display* s_trapped;
    static XErrorHandler s_previous;
    static int s_errors;

public:
    static int s_totalErrors;
};

Display* ErrorTrap::s_trapped = nullptr;
XErrorHandler ErrorTrap::s_previous = nullptr;
int ErrorTrap::s_errors = 0;
int ErrorTrap::s_totalErrors = 0;

// The X cursor-font shape of each standard cursor.
unsigned int FontShapeForTheme(int32_t themeCursor)
{
    switch (themeCursor) {
    case VMouseCursor::kThemeSpinning:
        return XC_watch;
    case VMouseCursor::kThemeOpenHand:
        return XC_hand2;
    case VMouseCursor::kThemeResizeUpDown:
        return XC_sb_v_double_arrow;
    case VMouseCursor::kThemeResizeLeftRight:
        return XC_sb_h_double_arrow;
    case VMouseCursor::kThemeIBeam:
        return XC_xterm;
    case VMouseCursor::kThemeCross:
        return XC_crosshair;
    case VMouseCursor::kThemePlus:
        return XC_plus;
    default:
        return XC_left_ptr;
    }
}

class XlibBackEnd : public IMouseBackEnd
{
public:
    ~XlibBackEnd() override { CloseOwn(); }

    bool GetPointerPosition(SPoint& position) override
    {
        Display* display = Connection();
        if (display == nullptr)
            return false;
        ErrorTrap trap(display);
        Window root = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int windowX = 0;
        int windowY = 0;
        unsigned int mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
        if (trap.Failed())
            return false;
        // Root coordinates already start at the top-left corner, y downwards.
        position = SPoint(rootX, rootY);
        return true;
    }

    void SetPointerPosition(const SPoint& position) override
    {
        Display* display = Connection();
        if (display == nullptr)
            return;
        ErrorTrap trap(display);
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, position.m_x, position.m_y);
    }

    void DefineThemeCursor(uint64_t window, int32_t themeCursor) override
    {
        Display* display = Connection();
        if (display == nullptr || window == 0)
            return;
        ErrorTrap trap(display);
        auto found = m_themeCursors.find(themeCursor);
        if (found == m_themeCursors.end())
            found = m_themeCursors.emplace(themeCursor, XCreateFontCursor(display, FontShapeForTheme(themeCursor))).first;
        if (found->second != None)
            XDefineCursor(display, static_cast<Window>(window), found->second);
    }

    void DefineImageCursor(uint64_t window, const VCursorImage& image) override
    {
        Display* display = Connection();
        if (display == nullptr || window == 0 || image.width <= 0 || image.height <= 0 ||
            image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
            return;
        ErrorTrap trap(display);
        auto found = m_imageCursors.find(image.serial);
        if (found == m_imageCursors.end()) {
            XcursorImage* xImage = XcursorImageCreate(image.width, image.height);
            if (xImage == nullptr)
                return;
            // A hot spot outside the image is refused by the server.
            xImage->xhot = static_cast<XcursorDim>(std::clamp(image.hotX, 0, image.width - 1));
            xImage->yhot = static_cast<XcursorDim>(std::clamp(image.hotY, 0, image.height - 1));
            std::memcpy(xImage->pixels, image.pixels.data(),
                        static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * sizeof(XcursorPixel));
            const Cursor cursor = XcursorImageLoadCursor(display, xImage);
            XcursorImageDestroy(xImage);
            found = m_imageCursors.emplace(image.serial, cursor).first;
        }
        if (found->second != None)
            XDefineCursor(display, static_cast<Window>(window), found->second);
    }

    void ForgetImageCursor(uint64_t serial) override
    {
        const auto found = m_imageCursors.find(serial);
        if (found == m_imageCursors.end())
            return;
        const Cursor cursor = found->second;
        m_imageCursors.erase(found);
        Display* display = CurrentConnection();
        if (display != nullptr && cursor != None) {
            ErrorTrap trap(display);
            XFreeCursor(display, cursor);
        }
    }

    void HidePointer() override
    {
        Display* display = Connection();
        if (display == nullptr || !m_hasXFixes || m_hidden)
            return;
        ErrorTrap trap(display);
        XFixesHideCursor(display, DefaultRootWindow(display));
        m_hidden = !trap.Failed();
    }

    void ShowPointer() override
    {
        // XFixes counts hides per client: a show without a hide is an error.
        Display* display = CurrentConnection();
        if (display == nullptr || !m_hidden)
            return;
        ErrorTrap trap(display);
        XFixesShowCursor(display, DefaultRootWindow(display));
        m_hidden = false;
    }

    void Close() override
    {
        // Closing the connection frees its cursors and undoes its hides.
        CloseOwn();
        m_triedToConnect = false;
    }

    // The shared connection has closed, and with it our cursors and hides.
    void SharedClosed()
    {
        if (m_cacheDisplay != m_display)
            ForgetCaches(nullptr);
    }

private:
    // The shared connection when usable, else our own connection to
    // $DISPLAY, made on first use; null without a display (tried once until
    // Close).
    Display* Connection()
    {
        Display* display = VXConnection::Get();
        if (display != nullptr) {
            // One connection is enough: ours goes, with its cursors.
            if (m_display != nullptr)
                CloseOwn();
        } else {
            if (m_display == nullptr && !m_triedToConnect) {
                m_triedToConnect = true;
                m_display = XOpenDisplay(nullptr);
            }
            display = m_display;
        }
        if (display != m_cacheDisplay)
            ForgetCaches(display);
        return display;
    }

    // The connection cached cursors belong to, without opening one.
    Display* CurrentConnection()
    {
        Display* shared = VXConnection::Get();
        Display* display = shared != nullptr ? shared : m_display;
        return display == m_cacheDisplay ? display : nullptr;
    }

    void ForgetCaches(Display* display)
    {
        m_cacheDisplay = display;
        m_hidden = false;
        m_themeCursors.clear();
        m_imageCursors.clear();
        int eventBase = 0;
        int errorBase = 0;
        m_hasXFixes = display != nullptr && XFixesQueryExtension(display, &eventBase, &errorBase);
    }

    void CloseOwn()
    {
        if (m_display == nullptr)
            return;
        if (m_cacheDisplay == m_display)
            ForgetCaches(nullptr);
        XCloseDisplay(m_display);
        m_display = nullptr;
    }

    // Our own connection, and the one the caches and hide belong to.
    Display* m_display = nullptr;
    Display* m_cacheDisplay = nullptr;
    bool m_triedToConnect = false;
    bool m_hasXFixes = false;
    bool m_hidden = false;
    std::map<int32_t, Cursor> m_themeCursors;
    std::map<uint64_t, Cursor> m_imageCursors;
};

} // namespace

int XlibMouseBackEndErrorCount()
{
    return ErrorTrap::s_totalErrors;
}

namespace {

// Not destroyed at exit (cursors may be released during static destruction);
// freed by the library's last shut-down.
VLibraryStatic<XlibBackEnd> s_backEnd;

} // namespace

IMouseBackEnd& XlibMouseBackEnd()
{
    return s_backEnd.Get([] {
        VXConnection::AddCloseHooks(nullptr, [](Display*) {
            if (XlibBackEnd* backEnd = s_backEnd.GetIfMade())
                backEnd->SharedClosed();
        });
        return new XlibBackEnd();
    });
}

void ReleaseXlibMouseBackEnd()
{
    s_backEnd.Release();
}

} // namespace VApplication
