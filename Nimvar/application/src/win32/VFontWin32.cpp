// Fonts on Windows: GDI fonts of a pixel height, and the installed TrueType
// faces. Faces are enumerated in UTF-16 and kept as UTF-8, so that names
// outside ASCII compare with the UTF-8 names callers pass.

#include "application/VFont.h"

#include "../FontPlatform.h"

#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace VApplication {

namespace {

using FaceSink = std::function<void(const char* fullName, const char* faceName)>;

// A fixed GDI name field as UTF-8; the field need not hold a terminator.
template <size_t N>
VString Utf8(const WCHAR (&field)[N])
{
    WCHAR text[N + 1];
    std::copy(field, field + N, text);
    text[N] = 0;
    VString converted;
    VString::VStringFromUTF16(text, converted);
    return converted;
}

int CALLBACK AddTrueTypeFace(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD fontType, LPARAM context)
{
    if ((fontType & TRUETYPE_FONTTYPE) != 0) {
        // For EnumFontFamiliesExW the record is an ENUMLOGFONTEXW.
        const ENUMLOGFONTEXW* face = reinterpret_cast<const ENUMLOGFONTEXW*>(logFont);
        const VString fullName = Utf8(face->elfFullName);
        const VString faceName = Utf8(face->elfLogFont.lfFaceName);
        (*reinterpret_cast<const FaceSink*>(context))(fullName.Buffer(), faceName.Buffer());
    }
    return 1;
}

// Tenths of a degree, truncated; an angle beyond the field's range is held at its end.
LONG Escapement(double baselineAngle)
{
    const double tenths = baselineAngle * 10.0;
    if (std::isnan(tenths))
        return 0;
    return static_cast<LONG>(std::clamp(tenths, static_cast<double>(LONG_MIN), static_cast<double>(LONG_MAX)));
}

} // namespace

namespace FontPlatform {

HFONT MakeFont(const char* face, int32_t size, double baselineAngle, int32_t weight)
{
    LOGFONTW font = {};
    // A positive height is the cell height in pixels.
    font.lfHeight = size != 0 ? size : VFont::kDefaultSize;
    font.lfEscapement = Escapement(baselineAngle);
    font.lfWeight = weight == VFont::kWeightBold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = ANSI_CHARSET;
    font.lfOutPrecision = OUT_TT_PRECIS;
    font.lfQuality = CLEARTYPE_QUALITY;
    const VString name(face != nullptr ? face : "");
    const wchar_t* wide = name.GetUTF16String();
    // GDI keeps at most LF_FACESIZE - 1 characters of the name.
    const size_t length = std::min<size_t>(std::wcslen(wide), LF_FACESIZE - 1);
    std::copy(wide, wide + length, font.lfFaceName);
    return ::CreateFontIndirectW(&font);
}

void ReleaseFont(HFONT font)
{
    if (font != nullptr)
        ::DeleteObject(font);
}

void ListFaces(const FaceSink& add)
{
    HDC screen = ::GetDC(nullptr);
    if (screen == nullptr)
        return;
    // Every family in every character set.
    LOGFONTW all = {};
    all.lfCharSet = DEFAULT_CHARSET;
    ::EnumFontFamiliesExW(screen, &all, AddTrueTypeFace, reinterpret_cast<LPARAM>(&add), 0);
    ::ReleaseDC(nullptr, screen);
}

bool FaceExists(const char* face)
{
    if (VFontManager::GetSystemFontReferences() == nullptr)
        VFontManager::InitialiseFontInfo();
    const VObjectArrayTmpl<VFontManager::VFontReference>* faces = VFontManager::GetSystemFontReferences();
    for (int i = 0; i < faces->Count(); ++i)
        if (std::strcmp(faces->ObjectAtIndex(i)->GetFaceName().Buffer(), face) == 0)
            return true;
    return false;
}

// The system list is the only record of faces, rebuilt by InitialiseFontInfo.
void ForgetFaces() {}

} // namespace FontPlatform

} // namespace VApplication
