#pragma once
// The window a real Linux host gives a plug-in's editor: a top-level window
// on the host's own display connection, mapped before the editor opens in
// it. The host can read back what shows in it, the editor's child window
// included, and keep it as a PNG file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace brontel::test {

class XTestKeyboard;

class HostWindow
{
public:
    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Opens the connection and maps the window; false with the reason.
    bool Open(int width, int height, std::string& error);
    // Opens the connection onto a mapped window of another client (a
    // top-level window of the library's own), to read and drive it as the
    // host's own; that window is never destroyed here.
    bool Attach(unsigned long window, int width, int height, std::string& error);
    // Destroys the window (the editor's child window with it, as a host that
    // closes its window first would) and keeps the connection.
    void DestroyWindow();
    void Close();

    // The window id as effEditOpen's pointer carries it.
    void* Id() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(m_window)); }
    Display* Connection() const { return m_display; }
    // How many windows the host's window holds right now.
    int ChildCount();

    // The window's pixels as 0xRRGGBB, row by row; false when they cannot be read.
    bool Pixels(std::vector<uint32_t>& pixels);
    // One pixel alone: far cheaper to poll while waiting for a repaint than
    // the whole window, whose read can take a second on a loaded machine.
    bool Pixel(int x, int y, uint32_t& pixel);
    bool WritePng(const std::string& path);
    int Width() const { return m_width; }
    // One pixel of Pixels' answer, and its channels.
    uint32_t PixelAt(const std::vector<uint32_t>& pixels, int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
    }
    static int Red(uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xFF); }
    static int Green(uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xFF); }
    static int Blue(uint32_t pixel) { return static_cast<int>(pixel & 0xFF); }

    // The user's input through XTEST, at points of the window (the pointer
    // moves there first); false without the extension. The events reach the
    // editor with its next idle.
    bool Click(int x, int y, unsigned button = 1);
    bool RightClick(int x, int y) { return Click(x, y, 3); }
    // Press at the first point, move in steps to the second, release there.
    // With a keysym, that key (a modifier) is held through the drag.
    bool Drag(int x0, int y0, int x1, int y1, unsigned button = 1, unsigned long heldKeysym = 0);
    // A key by its keysym, pressed and released with the pointer at the point.
    bool Key(int x, int y, unsigned long keysym);
    // The same with Control and Shift held around it as asked.
    bool KeyChord(int x, int y, unsigned long keysym, bool control, bool shift);
    // Text typed key by key with the pointer at the point, Shift held for
    // the characters on a key's second level; false for a character no key
    // can type.
    bool Type(int x, int y, const std::string& text);
    // Wheel notches at the point: up for positive, down for negative.
    bool Wheel(int x, int y, int notches);
    int Height() const { return m_height; }
    // The pointer to the point, no button.
    bool MovePointer(int x, int y);

private:
    // The pixels of that area of the window, row by row, as Pixels gives them.
    bool PixelsIn(int left, int top, int width, int height, std::vector<uint32_t>& pixels);

    Display* m_display = nullptr;
    unsigned long m_window = 0;
    bool m_bOwnsWindow = false;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<XTestKeyboard> m_keyboard;
};

} // namespace brontel::test
