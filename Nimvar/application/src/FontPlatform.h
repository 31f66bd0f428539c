#pragma once
// The platform fonts behind VFont: Pango font descriptions resolved through
// fontconfig.

typedef struct _PangoFontDescription PangoFontDescription;

namespace VApplication {
namespace FontPlatform {

// A font of the face at that size in pixels (0 leaves the platform's
// default size); null when none can be made.
PangoFontDescription* MakeFont(const char* face, double size);
// Replaces the font by its bold variant; false (the font kept) when there is none.
bool MakeBold(PangoFontDescription*& font);
void ReleaseFont(PangoFontDescription* font);
// Whether fontconfig has the family or a substitute its configuration names for it.
bool FaceExists(const char* family);
// Forgets the answers FaceExists remembers.
void ForgetFaces();

} // namespace FontPlatform
} // namespace VApplication
