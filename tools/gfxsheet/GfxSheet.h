#pragma once
// The graphics sheet: every operation of the drawing interface drawn through
// an off-screen rendering onto one labelled sheet, for a developer to look
// at after changing the drawing code.

#include <string>

class VImage;

namespace gfxsheet {

constexpr int kSheetWidth = 1200;
constexpr int kSheetHeight = 1000;

// Draws the sheet with the images of imageFolder and writes it as a PNG
// file; false with the reason in error when it cannot.
bool WriteSheet(const std::string& imageFolder, const std::string& path, std::string& error);

// Writes the image as a PNG file (through Cairo on Linux, GDI+ on Windows).
bool WritePng(const VImage& image, const std::string& path);

} // namespace gfxsheet
