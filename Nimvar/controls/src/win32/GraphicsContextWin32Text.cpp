// GraphicsContext's text on Windows: choosing the font, measuring UTF-8 text
// and drawing it with DrawTextW in a box. Bitmap-font text and the forms
// that only forward are in the portable GraphicsContext.cpp.

#include "win32/GdiSupport.h"

#include <new>

namespace VCtrl {

namespace {

// A box side of -1 stands for this many pixels.
constexpr int kUnboundedSide = 1000;

UINT VerticalFormat(eStringVerticalAlignment vertical)
{
    switch (vertical) {
    case eAlignMiddle:
        return DT_VCENTER;
    case eAlignBottom:
        return DT_BOTTOM;
    default:
        return DT_TOP;
    }
}

UINT HorizontalFormat(eStringHorizontalAlignment horizontal)
{
    switch (horizontal) {
    case eAlignCentre:
        return DT_CENTER;
    case eAlignRight:
        return DT_RIGHT;
    default:
        return DT_LEFT;
    }
}

} // namespace

void GraphicsContext::SetFont(VFont* font)
{
    m_font.Exchange(font);
    VBitmapFont* bitmapFont = VObjectCastExact<VBitmapFont>(font);
    if (bitmapFont != nullptr) {
        // Glyphs come from the strip: the target keeps its GDI font.
        if (bitmapFont != m_pBitmapFont) {
            bitmapFont->Retain();
            if (m_pBitmapFont != nullptr)
                m_pBitmapFont->Release();
            m_pBitmapFont = bitmapFont;
        }
        return;
    }
    if (font != nullptr && font->GetPlatformFont() != nullptr && m_hDC != nullptr) {
        const HGDIOBJ replaced = SelectObject(m_hDC, font->GetPlatformFont());
        // The target's own font goes back in when the context is released.
        if (m_hInitialFont == nullptr)
            m_hInitialFont = replaced;
    }
    if (m_pBitmapFont != nullptr) {
        m_pBitmapFont->Release();
        m_pBitmapFont = nullptr;
    }
}

void GraphicsContext::GetTextExtent(const char* text, SSize& size)
{
    if (text == nullptr)
        return;
    if (m_pBitmapFont != nullptr) {
        // Throws for a character the font lacks.
        m_pBitmapFont->GetTextExtent(text, size);
        return;
    }
    if (m_pMeasuringString == nullptr)
        m_pMeasuringString = VString::NewString(text);
    else
        *m_pMeasuringString = text;
    const wchar_t* wide = m_pMeasuringString->GetUTF16String();
    SIZE extent = {};
    if (GetTextExtentPoint32W(m_hDC, wide, static_cast<int>(wcslen(wide)), &extent))
        size = SSize(extent.cx, extent.cy);
}

void GraphicsContext::DrawText(const char* text, const SColour& colour, int x, int y, int width, int height,
                               eStringHorizontalAlignment horizontal, eStringVerticalAlignment vertical)
{
    if (text == nullptr)
        return;
    if (width == -1)
        width = kUnboundedSide;
    if (height == -1)
        height = kUnboundedSide;
    SaveState();
    SetClipRect(x, y, width, height);
    RECT box;
    box.left = x + m_originOffset.m_x;
    box.top = y + m_originOffset.m_y;
    box.right = box.left + width;
    box.bottom = box.top + height;

    // Grown to the longest text so far; a failed allocation draws nothing.
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (needed > m_textBufferCapacity) {
        delete[] m_pTextBuffer;
        m_pTextBuffer = new (std::nothrow) wchar_t[static_cast<size_t>(needed) + 1];
        m_textBufferCapacity = m_pTextBuffer != nullptr ? needed + 1 : 0;
    }
    if (m_pTextBuffer != nullptr && needed > 0 &&
        MultiByteToWideChar(CP_UTF8, 0, text, -1, m_pTextBuffer, m_textBufferCapacity) > 0) {
        const COLORREF previousColour = SetTextColor(m_hDC, Gdi::ToColorRef(colour));
        const int previousMode = SetBkMode(m_hDC, TRANSPARENT);
        // No prefix processing: an ampersand is drawn as it is.
        DrawTextW(m_hDC, m_pTextBuffer, -1, &box,
                  DT_SINGLELINE | DT_NOPREFIX | VerticalFormat(vertical) | HorizontalFormat(horizontal));
        SetBkMode(m_hDC, previousMode);
        SetTextColor(m_hDC, previousColour);
    }
    RestoreState();
}

} // namespace VCtrl
