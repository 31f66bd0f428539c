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

// One sampled point and the value it should hold. The origin is the top-left corner with y growing
// downwards, unlike the angles of the descriptions, for which y points up.
struct PixelRow
{
    int x;
    int y;
    // In Cairo's ARGB32 form, 0xAARRGGBB with the colours already multiplied by alpha. Full green
    // at alpha 0x80 is therefore 0x80008000 and not 0x8000FF00, and a transparent pixel is plain
    // 0.
    uint32_t pixel;
};

// Uses EXPECT and not ASSERT, so one wrong pixel does not hide the rows after it. The streamed
// coordinates tell which row failed, since the failure is reported from this shared line.
void ExpectPixels(cairo_surface_t* surface, const std::vector<PixelRow>& rows)
{
    for (const PixelRow& row : rows)
        EXPECT_EQ(row.pixel, PixelAt(surface, row.x, row.y)) << row.x << "," << row.y;
}

// Parses and draws a description that must hold exactly one image. A parse failure or another
// number of images gives null, so callers assert on the result before they read pixels. The caller
// owns the surface and destroys it.
cairo_surface_t* Render(const std::string& description)
{
    std::vector<ImageDescription> images;
    std::string error;
    // ASSERT_TRUE cannot stand here, as it returns without a value and this function returns a
    // pointer. After a failed parse the list is still empty, so the size check below ends the
    // function.
    EXPECT_TRUE(ParseDescription(description, images, error)) << error;
    if (images.size() != 1)
        return nullptr;
    return RenderImage(images[0]);
}

TEST(AssetGen, FaultsAreNamedWithTheirLineAndNothingIsKept)
{
    // Arguments are counted from 1 after the command's name: in "outline 1 #ffffff 0 0 4 0 x 4"
    // the x is argument 7. A block lacking its "end" or its "each" is reported at the foreach
    // line, while a name used twice is reported at the image line that repeats it, even when one
    // line inside a block produced both. Four frames fail on a height of 6 because 6 / 4 leaves 2
    // pixels over.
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
        {"image a//b.png 4 4\n", "1: expected: image NAME.png WIDTH HEIGHT"},
        {"image /a.png 4 4\n", "1: expected: image NAME.png WIDTH HEIGHT"},
        {"image a/../b.png 4 4\n", "1: expected: image NAME.png WIDTH HEIGHT"},
        {"image .a/b.png 4 4\n", "1: expected: image NAME.png WIDTH HEIGHT"},
        {"image a/b/ 4 4\n", "1: expected: image NAME.png WIDTH HEIGHT"},
        {"image \" a/b.png\" 4 4\n", "1: expected: image NAME.png WIDTH HEIGHT"},
        {"image \"a /b.png\" 4 4\n", "1: expected: image NAME.png WIDTH HEIGHT"},
        {"image \"a/b*c.png\" 4 4\n", "1: expected: image NAME.png WIDTH HEIGHT"},
        {"image a.png 4 4\nscale 0 1\n", "2: argument 1 of \"scale\" is not valid: 0"},
        {"image a.png 4 6\nframes 4\n", "2: frames must divide the image's height, once, before any drawing"},
        {"image a.png 4 6\nfill 0 0 1 1 #ffffff\nframes 2\n",
         "3: frames must divide the image's height, once, before any drawing"},
        {"frames 2\n", "1: expected: frames N, inside an image"},
        {"each a\n", "1: \"each\" outside a foreach block"},
        {"image a.png 4 4\nend\n", "2: \"end\" outside a foreach block"},
        {"foreach N\n  each x\nimage $N.png 4 4\n", "1: foreach without end"},
        {"foreach N\nimage $N.png 4 4\nend\n", "1: foreach without each"},
        {"foreach N\n  each x y\nend\n", "2: \"each\" takes one value per variable"},
        {"foreach N\n  each x\nimage $N.png 4 4\n  each y\nend\n", "4: \"each\" after the block's first line"},
        {"foreach N\n  each x\nimage $M.png 4 4\nend\n", "3: a \"$\" names no variable of the block"},
        {"foreach N\n  each x\nforeach M\nend\n", "3: a foreach block inside another"},
        {"foreach N-1\n  each x\nend\n", "1: \"N-1\" is not a variable name"},
        {"foreach N\n  each x\n  each x\nimage $N.png 4 4\nend\n", "4: image x.png described twice"},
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
        // The list starts with one default image so that the size check below catches both ways of
        // touching it: images added before the fault was met, and the caller's list being emptied.
        std::vector<ImageDescription> images(1);
        std::string error;
        EXPECT_FALSE(ParseDescription(row.description, images, error)) << row.description;
        // The whole text is compared, so the line number, the argument number and the wording are
        // all fixed by these rows. A changed message in the parser needs its row changed too.
        EXPECT_EQ(row.error, error) << row.description;
        EXPECT_EQ(1u, images.size()) << row.description;
    }
}

TEST(AssetGen, ImagesStartTransparentAndCommandsPaintWhereTheySay)
{
    // The areas are laid out so that later commands do not cover the sampled points of earlier
    // ones. The one intended overlap is "clear", which empties columns and rows 2 and 3 of the red
    // square.
    cairo_surface_t* surface = Render("# a comment\n"
                                      "image t.png 20 20\n"
                                      "  fill 0 0 10 10 #ff0000\n"
                                      "  fill 10 0 10 10 #00ff0080\n"
                                      "  clear 2 2 2 2\n"
                                      "  checker 0 10 8 8 4 #000000 #ffffff\n"
                                      "  rect 10 10 10 10 2 #0000ff\n");
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(20, cairo_image_surface_get_width(surface));
    // With cells of 4 pixels the checker turns from black to white between columns 3 and 4, and
    // its second row of cells, from y = 14, starts with white. The point (9, 19) lies between the
    // checker, which ends at column 7, and the outline, which starts at column 10, so it still
    // shows the transparent start.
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
    // The line is centred on y = 30 and 2 pixels wide, so it fills rows 29 and 30. The gradient
    // above it ends at row 27 and leaves them alone.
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
    // Compares the blue bytes near both ends of the gradient instead of exact values, which depend
    // on how Cairo interpolates and rounds. Black to blue over 20 pixels gives about 19 at column
    // 21 and 236 at column 38.
    EXPECT_LT(PixelAt(surface, 21, 24) & 0xFF, PixelAt(surface, 38, 24) & 0xFF);
    // Glyph shapes depend on the installed font and its smoothing, so the test counts pixels that
    // are more than half opaque rather than naming them. The 8 by 8 box is centred on the text's
    // point (30, 36) and begins below the red line and right of the rounded rectangle, so the
    // digit alone can put ink there.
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
    // The triangle covers the points where x + y is below 20: 3 + 3 is inside, 17 + 17 outside.
    // The outline's line is centred on its edges, so at width 2 the right edge, x = 38, fills
    // columns 37 and 38.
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

TEST(AssetGen, BlocksRepeatTheirLinesForEachRowIntoSubFolders)
{
    std::vector<ImageDescription> images;
    std::string error;
    ASSERT_TRUE(ParseDescription("foreach NAME SIDE\n"
                                 "  each Large 40\n"
                                 "  each Small 30\n"
                                 "# dials\n"
                                 "image Knob/$NAME/Dial.png $SIDE $SIDE\n"
                                 "  fill 0 0 $SIDE 2 #ffffff\n"
                                 "end\n"
                                 "image Common/Cap.png 3 3\n",
                                 images, error))
        << error;
    // Two rows of the block and one image after it make three, in the order of the rows. This must
    // hold before the elements are indexed below.
    ASSERT_EQ(3u, images.size());
    EXPECT_EQ("Knob/Large/Dial.png", images[0].name);
    EXPECT_EQ(40, images[0].height);
    ASSERT_EQ(1u, images[0].commands.size());
    // The third number of "fill" is its width, here written as $SIDE, so values are put in before
    // the arguments are read as numbers.
    EXPECT_EQ(40.0, images[0].commands[0].numbers[2]);
    // A command remembers its line in the description, counting the comment and the "each" lines,
    // not its place in the repeated text.
    EXPECT_EQ(6, images[0].commands[0].line);
    EXPECT_EQ("Knob/Small/Dial.png", images[1].name);
    EXPECT_EQ(30, images[1].width);
    EXPECT_EQ("Common/Cap.png", images[2].name);
    // An image without commands is valid and stays transparent.
    EXPECT_TRUE(images[2].commands.empty());
}

TEST(AssetGen, QuotedNamesWithSpacesAndPlusSignsNameTheirFolders)
{
    std::vector<ImageDescription> images;
    std::string error;
    // The quotes keep "Fine tune" together as one value and do not become part of it. Once put
    // into the image line, its space is held together by that line's own quotes; without them the
    // name would split into two arguments.
    ASSERT_TRUE(ParseDescription("foreach NAME SIDE\n"
                                 "  each \"Fine tune\" 24\n"
                                 "  each \"S+H rate\" 30\n"
                                 "image \"Knob/$NAME/Dial.png\" $SIDE $SIDE\n"
                                 "end\n",
                                 images, error))
        << error;
    ASSERT_EQ(2u, images.size());
    EXPECT_EQ("Knob/Fine tune/Dial.png", images[0].name);
    EXPECT_EQ(24, images[0].width);
    EXPECT_EQ("Knob/S+H rate/Dial.png", images[1].name);
    EXPECT_EQ(30, images[1].height);
}

TEST(AssetGen, FrameStripsTurnSpokesByEachFramesValueAndArcsFollowTheDial)
{
    // Three frames of 20 x 20: values 1, 0.5 and 0 turn the spoke from 180
    // degrees (left) by 180: right, up, left.
    cairo_surface_t* strip = Render("image s.png 20 60\n"
                                    "  frames 3\n"
                                    "  spoke 10 10 2 8 2 #ff0000 180 180\n");
    ASSERT_NE(nullptr, strip);
    // Each frame is 60 / 3 = 20 pixels high, so a point at y in frame k is sampled at 20 * k + y.
    // The middle frame's spoke points up to (10, 4), found at (10, 24), and (16, 30) checks that
    // the first frame's direction is not repeated there.
    ExpectPixels(strip, {
                            {16, 10, 0xFFFF0000u},
                            {4, 10, 0u},
                            {10, 24, 0xFFFF0000u},
                            {16, 30, 0u},
                            {4, 50, 0xFFFF0000u},
                            {16, 50, 0u},
                        });
    cairo_surface_destroy(strip);

    // From straight up clockwise to the right, on a dial scaled by 2.
    cairo_surface_t* arc = Render("image a.png 40 40\n"
                                  "  scale 2 2\n"
                                  "  arc 10 10 8 2 #00ff00 90 0\n");
    ASSERT_NE(nullptr, arc);
    // Scaling doubles the line width along with the coordinates: centre (20, 20), radius 16 and a
    // band from 14 to 18 pixels out. The three empty points lie in that band to the left, below
    // and to the upper left, so an arc taking the long way from 90 to 0 degrees would fail here.
    ExpectPixels(arc, {
                          {20, 4, 0xFF00FF00u},
                          {31, 8, 0xFF00FF00u},
                          {36, 18, 0xFF00FF00u},
                          {4, 20, 0u},
                          {20, 36, 0u},
                          {9, 9, 0u},
                      });
    cairo_surface_destroy(arc);
}

TEST(AssetGen, PngFilesAreWrittenWhole)
{
    // The files counted below are those of this folder, so it must hold nothing but this test's
    // output.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "assetgen-test";
    std::filesystem::create_directories(folder);
    cairo_surface_t* surface = Render("image w.png 3 2\n  fill 0 0 3 2 #123456\n");
    ASSERT_NE(nullptr, surface);
    const std::string path = (folder / "w.png").string();
    ASSERT_TRUE(WritePng(surface, path));
    cairo_surface_destroy(surface);

    // Cairo reports a failed read through the status of the returned surface, not through null, so
    // the status is checked before any pixel.
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(read));
    EXPECT_EQ(3, cairo_image_surface_get_width(read));
    // The bottom-right pixel, the last one stored, shows that the data reaches the end of the
    // image.
    EXPECT_EQ(0xFF123456u, PixelAt(read, 2, 1));
    cairo_surface_destroy(read);
    // Only the file itself is left: no temporary beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(1, files);
    // A null surface is what a failed rendering passes on, and it must come back as a plain
    // failure.
    EXPECT_FALSE(WritePng(nullptr, path));
    cairo_surface_t* small = Render("image x.png 1 1\n");
    // The folder does not exist, so the temporary file cannot be created beside the target. The
    // surface stays the caller's after a failure as after a success.
    EXPECT_FALSE(WritePng(small, "/nonexistent-folder/x.png"));
    cairo_surface_destroy(small);
    std::filesystem::remove_all(folder);
}

} // namespace
