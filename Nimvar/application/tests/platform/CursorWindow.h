#pragma once
// A window on the X server of $DISPLAY that the mouse library's cursors are
// set on, and the cursor the server shows over it read back through XFixes,
// for tests that check what cursors really look like. Open() says why it
// cannot run (no display, no XFixes), or nothing.

#include "application/VMouse.h"
#include "application/VMouseBackEnd.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace x11test {

struct CursorPicture
{
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> pixels;

    bool operator<(const CursorPicture& other) const
    {
        return std::tie(width, height, hotX, hotY, pixels) <
               std::tie(other.width, other.height, other.hotX, other.hotY, other.pixels);
    }
    bool operator==(const CursorPicture& other) const { return !(*this < other) && !(other < *this); }
};

class CursorWindow
{
public:
    CursorWindow() = default;
    CursorWindow(const CursorWindow&) = delete;
    CursorWindow& operator=(const CursorWindow&) = delete;
    ~CursorWindow() { Close(); }

    // Maps a 200 x 200 window at the screen's origin and makes it the mouse
    // library's cursor window on a fresh back end. The empty text when it
    // worked, else why not.
    std::string Open()
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            return "no DISPLAY";
        // A server that resets when its last client leaves refuses
        // connections for a moment: try again for up to two seconds.
        for (int attempt = 0; attempt < 20 && m_display == nullptr; ++attempt) {
            m_display = XOpenDisplay(nullptr);
            if (m_display == nullptr)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (m_display == nullptr)
            return std::string("cannot open ") + display;
        int eventBase = 0;
        int errorBase = 0;
        if (!XFixesQueryExtension(m_display, &eventBase, &errorBase))
            return "the server has no XFixes";

        // Not managed by any window manager: mapped at once where asked.
        XSetWindowAttributes attributes;
        attributes.override_redirect = True;
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 200, 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);

        VApplication::VMouse::SetBackEnd(nullptr);
        VApplication::VMouse::CleanUp();
        VApplication::VMouse::SetCursorWindow(m_window);
        m_errorsAtStart = VApplication::XlibMouseBackEndErrorCount();
        return std::string();
    }

    // Puts the pointer back in the library's hands and drops the window.
    void Close()
    {
        if (m_display == nullptr)
            return;
        VApplication::VMouse::HideCursor();
        VApplication::VMouse::CleanUp();
        VApplication::VMouse::SetCursorWindow(0);
        if (m_window != 0)
            XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
        m_display = nullptr;
        m_window = 0;
    }

    // The cursor the server shows now (with the pointer over the window).
    CursorPicture Shown()
    {
        CursorPicture picture;
        XFixesCursorImage* image = XFixesGetCursorImage(m_display);
        if (image == nullptr)
            return picture;
        picture.width = image->width;
        picture.height = image->height;
        picture.hotX = image->xhot;
        picture.hotY = image->yhot;
        for (int i = 0; i < image->width * image->height; ++i)
            picture.pixels.push_back(static_cast<uint32_t>(image->pixels[i]));
        XFree(image);
        return picture;
    }

    // X errors caught on the library's connection since Open.
    int NewErrors() const { return VApplication::XlibMouseBackEndErrorCount() - m_errorsAtStart; }

    Display* GetDisplay() const { return m_display; }
    Window GetWindow() const { return m_window; }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    int m_errorsAtStart = 0;
};

} // namespace x11test
