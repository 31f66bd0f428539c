// Descriptions read strictly (every fault named with its line, nothing kept)
// and each command drawn where it says.

#include "ImageDescription.h"
#include "PixelSurface.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace assetgen;

namespace {

using drawtest::PixelAt;

struct PixelRow
{
    int x;
    int y;
    uint32_t pixel;
};

void ExpectPixels(cairo_surface_t* surface, const std::vector<PixelRow>& rows)
{
    for (const PixelRow& row : rows)
        EXPECT_EQ(row.pixel, PixelAt(surface, row.x, row.y)) << row.x << "," << row.y;
}

cairo_surface_t* Render(const std::string& description)
{
    std::vector<ImageDescription> images;
    std::string error;
    EXPECT_TRUE(ParseDescription(description, images, error)) << error;
    if (images.size() != 1)
        return nullptr;
    return RenderImage(images[0]);
}

TEST(AssetGen, FaultsAreNamedWithTheirLineAndNothingIsKept)
{
    const struct
    {
        const char* description;
        const char* error;
    } rows[] = {
        {"image a.png 4 4\nsplat 1 2\n", "2: unknown command \"splat\""},
        {"fill 0 0 1 1 #ffffff\n", "1: \"fill\" before the first image"},
        {"image a.png 4 4\nfill 0 0 1 #ffffff\n", "2: \"fill\" takes 5 arguments"},
        {"image a.png 4 4\nfill 0 0 1 x #ffffff\n", "2: argument 4 of \"fill\" is not valid: x"},
        {"image a.png 4 4\nfill 0 0 1 1 #fffff\n", "2: argument 5 of \"fill\" is not valid: #fffff"},
        {"image a.png 4 4\nfill 0 0 1 1 #gg0000\n", "2: argument 5 of \"fill\" is not valid: #gg0000"},
        {"image a.png 4 4\nfill 0 0 1 1e9 #ffffff\n", "2: argument 4 of \"fill\" is not valid: 1e9"},
        {"image a.png 4 4\ngradient 0 0 4 4 #000000 #ffffff diagonal\n",
         "2: argument 7 of \"gradient\" is not valid: diagonal"},
        {"image a.png 4 4\ntext 1 1 5 #000000 \"open\n", "2: unterminated text"},
        {"image a.png 4 4\ntext 1 1 5 #000000 bare\n", "2: argument 5 of \"text\" is not valid: bare"},
        {"image ../a.png 4 4\n", "1: expected: image NAME.png WIDTH HEIGHT"},
        {"image a/b.png 4 4\n", "1: expected: image NAME.png WIDTH HEIGHT"},
        {"image a.jpg 4 4\n", "1: expected: image NAME.png WIDTH HEIGHT"},
        {"image .png 4 4\n", "1: expected: image NAME.png WIDTH HEIGHT"},
        {"image a.png 0 4\n", "1: image sides must be whole numbers from 1 to 4096"},
        {"image a.png 4097 4\n", "1: image sides must be whole numbers from 1 to 4096"},
        {"image a.png 4.5 4\n", "1: image sides must be whole numbers from 1 to 4096"},
        {"image a.png 4 4\n\n# fine\nimage a.png 2 2\n", "4: image a.png described twice"},
        {"image a.png 4 4\npolygon #ffffff 0 0 4 0\n", "2: \"polygon\" takes 1 arguments and then 3 to 256 points"},
        {"image a.png 4 4\npolygon #ffffff 0 0 4 0 4\n", "2: \"polygon\" takes 1 arguments and then 3 to 256 points"},
        {"image a.png 4 4\noutline 1 #ffffff 0 0 4 0 x 4\n", "2: argument 7 of \"outline\" is not valid: x"},
        {"image a.png 4 4\noutline #ffffff 1 0 0 4 0 4 4\n", "2: argument 1 of \"outline\" is not valid: #ffffff"},
    };
    for (const auto& row : rows) {
        std::vector<ImageDescription> images(1);
        std::string error;
        EXPECT_FALSE(ParseDescription(row.description, images, error)) << row.description;
        EXPECT_EQ(row.error, error) << row.description;
        EXPECT_EQ(1u, images.size()) << row.description;
    }
}

TEST(AssetGen, ImagesStartTransparentAndCommandsPaintWhereTheySay)
{
    cairo_surface_t* surface = Render("# a comment\n"
                                      "image t.png 20 20\n"
                                      "  fill 0 0 10 10 #ff0000\n"
                                      "  fill 10 0 10 10 #00ff0080\n"
                                      "  clear 2 2 2 2\n"
                                      "  checker 0 10 8 8 4 #000000 #ffffff\n"
                                      "  rect 10 10 10 10 2 #0000ff\n");
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(20, cairo_image_surface_get_width(surface));
    ExpectPixels(surface, {
                              {5, 5, 0xFFFF0000u},
                              {15, 5, 0x80008000u},
                              {3, 3, 0u},
                              {1, 11, 0xFF000000u},
                              {5, 11, 0xFFFFFFFFu},
                              {1, 15, 0xFFFFFFFFu},
                              {9, 19, 0u},
                              // The outline lies inside its rectangle, 2 pixels wide.
                              {10, 15, 0xFF0000FFu},
                              {11, 15, 0xFF0000FFu},
                              {12, 15, 0u},
                              {19, 19, 0xFF0000FFu},
                          });
    cairo_surface_destroy(surface);
}

TEST(AssetGen, ShapesGradientsAndTextLandInTheirPlaces)
{
    cairo_surface_t* surface = Render("image s.png 40 40\n"
                                      "  circle 10 10 6 #ffffff\n"
                                      "  ring 30 10 6 2 #ffffff\n"
                                      "  roundrect 0 20 20 20 6 #00ff00\n"
                                      "  line 20 30 40 30 2 #ff0000\n"
                                      "  gradient 20 20 20 8 #000000 #0000ff horizontal\n"
                                      "  text 30 36 6 #ffffff \"8\"\n");
    ASSERT_NE(nullptr, surface);
    ExpectPixels(surface, {
                              {10, 10, 0xFFFFFFFFu},
                              {1, 1, 0u},
                              // A ring is hollow.
                              {30, 10, 0u},
                              {35, 10, 0xFFFFFFFFu},
                              // Rounded corners are left out.
                              {0, 20, 0u},
                              {10, 30, 0xFF00FF00u},
                              {25, 29, 0xFFFF0000u},
                          });
    EXPECT_LT(PixelAt(surface, 21, 24) & 0xFF, PixelAt(surface, 38, 24) & 0xFF);
    int inked = 0;
    for (int y = 32; y < 40; ++y)
        for (int x = 26; x < 34; ++x)
            if ((PixelAt(surface, x, y) >> 24) > 128)
                ++inked;
    EXPECT_GT(inked, 4);
    cairo_surface_destroy(surface);
}

TEST(AssetGen, PolygonsFillAndOutlineTheirPoints)
{
    cairo_surface_t* surface = Render("image p.png 40 20\n"
                                      "  polygon #ff0000 0 0 20 0 0 20\n"
                                      "  outline 2 #0000ff 22 2 38 2 38 18 22 18\n");
    ASSERT_NE(nullptr, surface);
    ExpectPixels(surface, {
                              // Inside and outside the triangle's diagonal.
                              {3, 3, 0xFFFF0000u},
                              {17, 17, 0u},
                              // The outline is hollow.
                              {30, 2, 0xFF0000FFu},
                              {38, 10, 0xFF0000FFu},
                              {30, 10, 0u},
                          });
    cairo_surface_destroy(surface);
}

TEST(AssetGen, PngFilesAreWrittenWhole)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "assetgen-test";
    std::filesystem::create_directories(folder);
    cairo_surface_t* surface = Render("image w.png 3 2\n  fill 0 0 3 2 #123456\n");
    ASSERT_NE(nullptr, surface);
    const std::string path = (folder / "w.png").string();
    ASSERT_TRUE(WritePng(surface, path));
    cairo_surface_destroy(surface);

    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(read));
    EXPECT_EQ(3, cairo_image_surface_get_width(read));
    EXPECT_EQ(0xFF123456u, PixelAt(read, 2, 1));
    cairo_surface_destroy(read);
    // Only the file itself is left: no temporary beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(1, files);
    EXPECT_FALSE(WritePng(nullptr, path));
    cairo_surface_t* small = Render("image x.png 1 1\n");
    EXPECT_FALSE(WritePng(small, "/nonexistent-folder/x.png"));
    cairo_surface_destroy(small);
    std::filesystem::remove_all(folder);
}

} // namespace
