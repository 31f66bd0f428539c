#pragma once
// The platform fonts behind VFont and the faces the platform lists: Pango
// font descriptions resolved through fontconfig on Linux, GDI fonts and the
// enumerated TrueType faces on Windows.

#include "application/VPlatformFont.h"

#include <cstdint>
#include <functional>

namespace VApplication {
namespace FontPlatform {

// A font of the face at that size in pixels (0 leaves the platform's
// default size), bold for weight 1, its baseline at the angle in degrees
// where the platform turns text; null when none can be made.
PlatformFont MakeFont(const char* face, int32_t size, double baselineAngle, int32_t weight);
void ReleaseFont(PlatformFont font);
// Hands over each installed face the platform lists, by full name and face
// name in UTF-8.
void ListFaces(const std::function<void(const char* fullName, const char* faceName)>& add);
// Whether the system has the face.
bool FaceExists(const char* face);
// Forgets the answers FaceExists remembers.
void ForgetFaces();

} // namespace FontPlatform
} // namespace VApplication
