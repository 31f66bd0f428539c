#pragma once
// Windows icon files: one ICO holding every image of a description, each
// as a 32-bit entry (straight alpha, bottom-up rows, an all-clear AND mask).

#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace assetgen {

constexpr int kMaxIconSide = 256;

// The bytes of an ICO with the images in the order given; empty when there
// is none or one is not a square ARGB32 surface of 1 to 256 pixels a side.
std::vector<unsigned char> IconFileBytes(const std::vector<cairo_surface_t*>& images);
// Writes them through a temporary file renamed over the target; false when
// the images do not make an icon or any step failed.
bool WriteIcon(const std::vector<cairo_surface_t*>& images, const std::string& path);

} // namespace assetgen
