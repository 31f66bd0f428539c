// The sheet is drawn headless and written as a PNG that reads back at its
// size, with the drawing where the layout puts it.

#include "GfxSheet.h"
#include "PixelSurface.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

TEST(GfxSheet, WritesTheSheetAsAPng)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "gfxsheet-test";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "sheet.png").string();
    std::string error;
    ASSERT_TRUE(gfxsheet::WriteSheet(GFXSHEET_IMAGES, path, error)) << error;

    VObjectRef<VImage> sheet(VImage::ImageFromFile(path.c_str()), true);
    ASSERT_NE(nullptr, sheet.Get());
    EXPECT_EQ(gfxsheet::kSheetWidth, sheet->Width());
    EXPECT_EQ(gfxsheet::kSheetHeight, sheet->Height());
    // The sheet is opaque; the clip cell's blue rectangle is the overlap of
    // its two clips, 30 x 40 at (20, 10) of the cell's drawing area.
    const SColour background = drawtest::ColourAt(sheet->GetImageRef(), 1, 1);
    EXPECT_EQ(255, background.iAlpha());
    const int areaX = 3 * 200 + 8;
    const int areaY = 200 + 26;
    EXPECT_TRUE(drawtest::ColourNear(SColour(40, 80, 210), drawtest::ColourAt(sheet->GetImageRef(), areaX + 35, areaY + 30)));
    EXPECT_FALSE(drawtest::ColourNear(SColour(40, 80, 210), drawtest::ColourAt(sheet->GetImageRef(), areaX + 10, areaY + 30)));
    std::filesystem::remove_all(folder);
}

TEST(GfxSheet, AnUnwritablePathIsReported)
{
    std::string error;
    EXPECT_FALSE(gfxsheet::WriteSheet(GFXSHEET_IMAGES, "/nonexistent-folder/sheet.png", error));
    EXPECT_NE(std::string::npos, error.find("/nonexistent-folder/sheet.png"));
}

} // namespace
