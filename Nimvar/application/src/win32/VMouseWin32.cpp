// The Win32 back end of the pointer services. Cursors belong to the calling
// thread, not to a window, so the window argument goes unused. A system
// cursor is the system's shared cursor of its resource number; an image
// cursor is built by the system from the pixels (a 32-bit colour bitmap and
// a blank monochrome mask) the first time it is set, and destroyed when its
// cursor object goes. A cursor that has no native form shows the arrow
// rather than hiding the pointer.

#include "application/VMouse.h"
#include "application/VMouseBackEnd.h"

#include "VFoundation/VLibraryStatic.h"

#include <windows.h>

#include <cstring>
#include <map>

namespace VApplication {

namespace {

HCURSOR ArrowCursor()
{
    return ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
}

// Null when the system cannot build it.
HCURSOR BuildImageCursor(const VCursorImage& image)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return nullptr;
    // 0xAARRGGBB words are what a 32-bit DIB holds.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height; // rows top to bottom, as the pixels
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP colour = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (colour == nullptr)
        return nullptr;
    std::memcpy(bits, image.pixels.data(),
                static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * sizeof(uint32_t));
    HBITMAP mask = ::CreateBitmap(image.width, image.height, 1, 1, nullptr);
    HCURSOR cursor = nullptr;
    if (mask != nullptr) {
        ICONINFO icon = {};
        icon.fIcon = FALSE;
        icon.xHotspot = static_cast<DWORD>(image.hotX);
        icon.yHotspot = static_cast<DWORD>(image.hotY);
        icon.hbmMask = mask;
        icon.hbmColor = colour;
        // The system copies both bitmaps into the cursor.
        cursor = ::CreateIconIndirect(&icon);
        ::DeleteObject(mask);
    }
    ::DeleteObject(colour);
    return cursor;
}

class Win32BackEnd : public IMouseBackEnd
{
public:
    ~Win32BackEnd() override { DestroyImageCursors(); }

    bool GetPointerPosition(SPoint& position) override
    {
        POINT point = {};
        if (!::GetCursorPos(&point))
            return false;
        position = SPoint(point.x, point.y);
        return true;
    }

    void SetPointerPosition(const SPoint& position) override { ::SetCursorPos(position.m_x, position.m_y); }

    void DefineThemeCursor(uint64_t, int32_t themeCursor) override
    {
        // Shared system cursors: never destroyed, so nothing is kept.
        HCURSOR cursor =
            themeCursor > 0 && themeCursor <= 0xffff ? ::LoadCursorW(nullptr, MAKEINTRESOURCEW(themeCursor)) : nullptr;
        Show(cursor);
    }

    void DefineImageCursor(uint64_t, const VCursorImage& image) override
    {
        auto found = m_imageCursors.find(image.serial);
        // A cursor the system could not build stays null: it is not tried again.
        if (found == m_imageCursors.end())
            found = m_imageCursors.emplace(image.serial, BuildImageCursor(image)).first;
        Show(found->second);
    }

    void ForgetImageCursor(uint64_t serial) override
    {
        const auto found = m_imageCursors.find(serial);
        if (found == m_imageCursors.end())
            return;
        if (found->second != nullptr)
            ::DestroyCursor(found->second);
        m_imageCursors.erase(found);
    }

    void HidePointer() override { ::ShowCursor(FALSE); }
    void ShowPointer() override { ::ShowCursor(TRUE); }

    // Image cursors are built again from their pixels when next set.
    void Close() override { DestroyImageCursors(); }

private:
    static void Show(HCURSOR cursor) { ::SetCursor(cursor != nullptr ? cursor : ArrowCursor()); }

    void DestroyImageCursors()
    {
        for (const auto& entry : m_imageCursors)
            if (entry.second != nullptr)
                ::DestroyCursor(entry.second);
        m_imageCursors.clear();
    }

    std::map<uint64_t, HCURSOR> m_imageCursors;
};

// Not destroyed at exit (cursors may be released during static destruction);
// freed by the library's last shut-down.
VLibraryStatic<Win32BackEnd> s_backEnd;

} // namespace

IMouseBackEnd& Win32MouseBackEnd()
{
    return s_backEnd.Get();
}

void ReleaseWin32MouseBackEnd()
{
    s_backEnd.Release();
}

} // namespace VApplication
