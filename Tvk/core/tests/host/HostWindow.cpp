/*
 * Creates or adopts an X11 window on its own connection, reads its pixels back, and plays pointer
 * and keyboard input into it through XTEST. Open or Attach has to succeed first: they set the
 * connection, window id and size that the other methods work from. Input methods begin with
 * MovePointer, which checks the connection, the window and the extension, so the fake events sent
 * after it need no checks of their own. Pixel reads end in PixelsIn, which turns the server's
 * image into 0xRRGGBB values.
 */
#include "HostWindow.h"

#include "XTestKeyboard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cairo.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace brontel::test {

namespace {

// Moves the masked channel down to bit 0 and rescales it to 0..255, rounding to nearest. With mask
// 0xf800 the shift is 11 and max is 31, so a field of 16 gives (16 * 255 + 15) / 31 = 132.
uint32_t ScaledChannel(unsigned long pixel, unsigned long mask)
{
    // Without a set bit the loop below would find no end and the division would be by zero.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<uint32_t>((((pixel & mask) >> shift) * 255u + max / 2) / max);
}

} // namespace

// Constructor and destructor are defined here because the unique_ptr member needs XTestKeyboard
// complete, and the header only declares it.
HostWindow::HostWindow() = default;

HostWindow::~HostWindow()
{
    Close();
}

namespace {

// A server that resets when its last client leaves refuses connections for
// a moment.
Display* OpenConnection(std::string& error)
{
    Display* display = nullptr;
    // Each failed attempt is followed by 100 ms of sleep, so a missing server costs about two
    // seconds before the error is set.
    for (int attempt = 0; attempt < 20 && display == nullptr; ++attempt) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (display == nullptr)
        error = "no display";
    return display;
}

} // namespace

bool HostWindow::Attach(unsigned long window, int width, int height, std::string& error)
{
    if (m_display == nullptr)
        m_display = OpenConnection(error);
    if (m_display == nullptr)
        return false;
    // The size is the caller's word and is not compared with the real window. Pixel's bounds check
    // and the area Pixels reads both rest on it.
    m_window = window;
    m_bOwnsWindow = false;
    m_width = width;
    m_height = height;
    return true;
}

bool HostWindow::Open(int width, int height, std::string& error)
{
    if (m_display == nullptr)
        m_display = OpenConnection(error);
    if (m_display == nullptr)
        return false;
    m_bOwnsWindow = true;
    m_width = width;
    m_height = height;
    const int screen = DefaultScreen(m_display);
    m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, BlackPixel(m_display, screen),
                                   WhitePixel(m_display, screen));
    XStoreName(m_display, m_window, "Brontel test host");
    // Selected before mapping: otherwise the MapNotify could go unreported and the loop below
    // would wait forever.
    XSelectInput(m_display, m_window, StructureNotifyMask);
    XMapWindow(m_display, m_window);
    // Mapped before the plug-in sees it, as hosts do.
    XEvent event;
    // Other structure events, such as a ConfigureNotify, are read and dropped until the map is
    // confirmed.
    do {
        XWindowEvent(m_display, m_window, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
    XSync(m_display, False);
    return true;
}

void HostWindow::DestroyWindow()
{
    if (m_display == nullptr || m_window == 0)
        return;
    // An attached window belongs to another client, so it is only forgotten. For an owned one, the
    // sync makes the server carry out the destruction before this returns.
    if (m_bOwnsWindow) {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }
    m_window = 0;
}

void HostWindow::Close()
{
    // The order matters: the window needs the connection to be destroyed, and the keyboard was
    // built on that connection, so both go before it closes.
    DestroyWindow();
    m_keyboard.reset();
    if (m_display != nullptr)
        XCloseDisplay(m_display);
    m_display = nullptr;
}

int HostWindow::ChildCount()
{
    if (m_display == nullptr || m_window == 0)
        return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Counts direct children only. A status of 0 means the query failed, and the list, which is
    // null without children, is Xlib's allocation to free.
    if (XQueryTree(m_display, m_window, &root, &parent, &children, &count) == 0)
        return 0;
    if (children != nullptr)
        XFree(children);
    return static_cast<int>(count);
}

bool HostWindow::Pixels(std::vector<uint32_t>& pixels)
{
    return PixelsIn(0, 0, m_width, m_height, pixels);
}

bool HostWindow::Pixel(int x, int y, uint32_t& pixel)
{
    std::vector<uint32_t> one;
    // The bounds are checked here because an area outside the window is a protocol error for
    // XGetImage, not a null result.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || !PixelsIn(x, y, 1, 1, one))
        return false;
    pixel = one[0];
    return true;
}

bool HostWindow::PixelsIn(int left, int top, int width, int height, std::vector<uint32_t>& pixels)
{
    if (m_display == nullptr || m_window == 0)
        return false;
    XSync(m_display, False);
    // The window must be viewable and the area inside it. Otherwise the server answers BadMatch,
    // and Xlib's default error handler ends the process.
    XImage* image = XGetImage(m_display, m_window, left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Tests poll the whole window while a repaint comes: pixel by pixel, a
    // read takes long enough on a loaded machine that the host's idle calls
    // thin out and the repaint waits. Xvfb's 24-bit visual is copied as it is.
    const uint16_t probe = 1;
    unsigned char lowByte = 0;
    std::memcpy(&lowByte, &probe, 1);
    // Rows can be copied whole only when pixels are 32 bits wide, the channels already sit as in
    // 0xRRGGBB, and the image has this machine's byte order; lowByte is 1 on a little-endian one.
    if (image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
        image->blue_mask == 0xff && (image->byte_order == LSBFirst) == (lowByte == 1)) {
        for (int y = 0; y < height; ++y) {
            uint32_t* row = &pixels[static_cast<size_t>(y) * static_cast<size_t>(width)];
            // The image's rows may be padded, so the source steps by bytes_per_line while the
            // result is packed by width.
            std::memcpy(row, image->data + static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line),
                        static_cast<size_t>(width) * sizeof(uint32_t));
            for (int x = 0; x < width; ++x)
                row[x] &= 0xffffffu;
        }
        XDestroyImage(image);
        return true;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The slow path for other layouts: XGetPixel sorts out depth and byte order, and the
            // masks place the channels. In a 5-6-5 visual, 0xffff becomes 0xffffff.
            const unsigned long pixel = XGetPixel(image, x, y);
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                (ScaledChannel(pixel, image->red_mask) << 16) | (ScaledChannel(pixel, image->green_mask) << 8) |
                ScaledChannel(pixel, image->blue_mask);
        }
    XDestroyImage(image);
    return true;
}

bool HostWindow::WritePng(const std::string& path)
{
    std::vector<uint32_t> pixels;
    if (!Pixels(pixels))
        return false;
    // RGB24 keeps each pixel as a native 32-bit value with the top byte unused, so the 0xRRGGBB
    // values go in unchanged.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m_width, m_height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < m_height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        for (int x = 0; x < m_width; ++x)
            row[x] = pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
    }
    // Cairo has to be told of pixels written behind its back, as it had to be flushed before them.
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

bool HostWindow::MovePointer(int x, int y)
{
    if (m_display == nullptr || m_window == 0)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor))
        return false;
    const int screen = DefaultScreen(m_display);
    int rootX = 0, rootY = 0;
    Window child = 0;
    // Fake motion takes root coordinates. For a window at (100, 50) on the root, the point (10,
    // 20) becomes (110, 70).
    XTranslateCoordinates(m_display, m_window, RootWindow(m_display, screen), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(m_display, screen, rootX, rootY, CurrentTime);
    XSync(m_display, False);
    return true;
}

bool HostWindow::Click(int x, int y, unsigned button)
{
    if (!MovePointer(x, y))
        return false;
    // Button events carry no position of their own; they land where MovePointer has just left the
    // pointer.
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XSync(m_display, False);
    return true;
}

bool HostWindow::Drag(int x0, int y0, int x1, int y1, unsigned button, unsigned long heldKeysym)
{
    if (!MovePointer(x0, y0))
        return false;
    // Looked up before anything is pressed, so a keysym without a key fails with no button or key
    // left down.
    const KeyCode held = heldKeysym != 0 ? XKeysymToKeycode(m_display, heldKeysym) : 0;
    if (heldKeysym != 0 && held == 0)
        return false;
    if (held != 0)
        XTestFakeKeyEvent(m_display, held, True, CurrentTime);
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    constexpr int kSteps = 8;
    // Multiplying before dividing makes the last step land exactly on the end point: from 10 to
    // 30, step 1 gives 12 and step 8 gives 30.
    for (int i = 1; i <= kSteps; ++i)
        MovePointer(x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * i / kSteps);
    // The button goes up before the held key, so the release still carries the modifier.
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    if (held != 0)
        XTestFakeKeyEvent(m_display, held, False, CurrentTime);
    XSync(m_display, False);
    return true;
}

bool HostWindow::Key(int x, int y, unsigned long keysym)
{
    if (!MovePointer(x, y))
        return false;
    // Only the key itself is sent. A keysym on the key's shifted level arrives without Shift;
    // KeyChord can hold it.
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    XSync(m_display, False);
    return true;
}

bool HostWindow::KeyChord(int x, int y, unsigned long keysym, bool control, bool shift)
{
    if (!MovePointer(x, y))
        return false;
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    if (code == 0)
        return false;
    // Made on first use and then shared with Type until Close.
    if (m_keyboard == nullptr)
        m_keyboard = std::make_unique<XTestKeyboard>(m_display);
    m_keyboard->Press(code, control, shift);
    return true;
}

bool HostWindow::Type(int x, int y, const std::string& text)
{
    if (!MovePointer(x, y))
        return false;
    // Keys mapped for the text stay mapped until the connection closes, so
    // that their events are read with the mapping they were typed with.
    if (m_keyboard == nullptr)
        m_keyboard = std::make_unique<XTestKeyboard>(m_display);
    // Works byte by byte and stops at the first one without a key; the characters before it have
    // been typed by then.
    for (char c : text) {
        bool shift = false;
        bool mapped = false;
        const KeyCode code = m_keyboard->CodeFor(static_cast<unsigned char>(c), shift, mapped);
        if (code == 0)
            return false;
        m_keyboard->Press(code, false, shift);
    }
    return true;
}

bool HostWindow::Wheel(int x, int y, int notches)
{
    if (!MovePointer(x, y))
        return false;
    // Buttons 4 and 5 are the wheel's notches up and down.
    const unsigned button = notches > 0 ? 4 : 5;
    // Minus three gives three clicks of button 5; zero only moves the pointer.
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    }
    XSync(m_display, False);
    return true;
}

} // namespace brontel::test
