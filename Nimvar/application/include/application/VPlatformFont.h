#pragma once
// The handle of the platform font a VFont owns, one name on every platform:
// a Pango font description on Linux, a GDI font on Windows.

#if defined(_WIN32)
typedef struct HFONT__* HFONT;
#else
typedef struct _PangoFontDescription PangoFontDescription;
#endif

namespace VApplication {

#if defined(_WIN32)
typedef HFONT PlatformFont;
#else
typedef PangoFontDescription* PlatformFont;
#endif

} // namespace VApplication
