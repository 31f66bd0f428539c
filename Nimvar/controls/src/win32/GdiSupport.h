#pragma once
// What the Windows drawing sources share: windows.h and GDI+ without the
// DrawText macro (the drawing interface has a DrawText of its own), colour
// conversions, and the GDI+ graphics object made for one call.

#include <windows.h>
#undef DrawText

#include <gdiplus.h>

#include "VCtrl/GraphicsContext.h"

#include "VFoundation/VColour.h"

namespace VCtrl {
namespace Gdi {

inline COLORREF ToColorRef(const SColour& colour)
{
    return RGB(colour.iRed(), colour.iGreen(), colour.iBlue());
}

inline Gdiplus::ARGB ToArgb(const SColour& colour)
{
    return (static_cast<Gdiplus::ARGB>(colour.iAlpha()) << 24) | (static_cast<Gdiplus::ARGB>(colour.iRed()) << 16) |
           (static_cast<Gdiplus::ARGB>(colour.iGreen()) << 8) | static_cast<Gdiplus::ARGB>(colour.iBlue());
}

// A GDI+ graphics object on a device context for one drawing call, deleted
// however the call ends.
class Graphics
{
public:
    explicit Graphics(HDC dc)
    {
        if (dc != nullptr)
            Gdiplus::DllExports::GdipCreateFromHDC(dc, &m_pGraphics);
    }
    ~Graphics()
    {
        if (m_pGraphics != nullptr)
            Gdiplus::DllExports::GdipDeleteGraphics(m_pGraphics);
    }
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Gdiplus::GpGraphics* Get() const { return m_pGraphics; }
    explicit operator bool() const { return m_pGraphics != nullptr; }

private:
    Gdiplus::GpGraphics* m_pGraphics = nullptr;
};

} // namespace Gdi
} // namespace VCtrl
