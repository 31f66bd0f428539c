// platformtool's image and font subcommands: conversions to Targa from each
// readable kind, the font report with its C-locale numbers, and the status
// 2 for bad arguments.

#include "HomeSandbox.h"
#include "ImageTestSupport.h"
#include "PlatformCommands.h"

#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CommandRun
{
    int status;
    std::string output;
};

// Calls a subcommand inside the test process and captures what it prints. The arguments are taken
// by value because argv points into these strings, which must stay alive and writable until the
// command returns.
CommandRun RunCommand(int (*command)(int, char**), std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // The closing null is not counted in the argc passed below, as with the argv of main.
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = command(static_cast<int>(arguments.size()), argv.data());
    // Both captures have to end before the next run can start its own. The error text is dropped,
    // so tests see a failure through the status only.
    CommandRun run{status, ::testing::internal::GetCapturedStdout()};
    ::testing::internal::GetCapturedStderr();
    return run;
}

class PlatformTool : public ::testing::Test
{
protected:
    std::string Path(const char* name) const { return m_sandbox.Root() + "/" + name; }

    sandbox::HomeSandbox m_sandbox;
};

TEST_F(PlatformTool, ImagesOfEveryKindAreWrittenAsTarga)
{
    // Two opaque pixels given as R, G, B, A: red, then blue.
    ASSERT_TRUE(imagetest::WritePng(Path("in.png"), 2, 1, {255, 0, 0, 255, 0, 0, 255, 255}));
    ASSERT_TRUE(imagetest::WriteJpeg(Path("in.jpg"), 8, 8, std::vector<uint8_t>(8 * 8 * 3, 100)));
    imagetest::WriteBytes(Path("in.tga"), imagetest::MakeTarga(1, 1, 24, {1, 2, 3}));

    struct Case
    {
        const char* input;
        const char* output;
        std::string printed;
        size_t bytes;
    };
    // The sizes are an 18-byte header, 4 bytes per pixel and a 26-byte footer, so the PNG case
    // gives 18 + 8 + 26 = 52. The 24-bit Targa is reported without alpha, yet it too is written
    // with 4 bytes per pixel.
    const Case cases[] = {
        {"in.png", "png.tga", "2 x 1 with alpha -> ", 18 + 2 * 4 + 26},
        {"in.jpg", "jpg.tga", "8 x 8 with alpha -> ", 18 + 64 * 4 + 26},
        {"in.tga", "tga.tga", "1 x 1 -> ", 18 + 4 + 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const CommandRun run = RunCommand(&RunImageCommand, {"image", Path(c.input), Path(c.output)});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(c.printed + Path(c.output) + "\n", run.output);
        EXPECT_EQ(c.bytes, imagetest::ReadBytes(Path(c.output)).size());
    }
    // The Targa of the PNG holds its pixels bottom row first as B, G, R, A.
    const std::vector<uint8_t> written = imagetest::ReadBytes(Path("png.tga"));
    // Pixel data starts after the 18-byte header. Red 255, 0, 0, 255 comes out as 0, 0, 255, 255.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}),
              std::vector<uint8_t>(written.begin() + 18, written.begin() + 26));
}

TEST_F(PlatformTool, TheFontReportNamesTheFaceAndTheExtent)
{
    const CommandRun run = RunCommand(&RunFontCommand, {"font", "Arial", "20", "Kick Snare"});
    EXPECT_EQ(0, run.status);
    EXPECT_NE(std::string::npos, run.output.find("face: Arial\n")) << run.output;
    // The report keeps the face of the font apart from the family it is drawn in, so this line
    // depends on the fonts of the machine.
    EXPECT_NE(std::string::npos, run.output.find("drawn in: Liberation Sans\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("size: 20\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("extent: ")) << run.output;

    // An unknown face is no error: the report falls back to Arial and the status stays 0. The size
    // 10.5 is raised to 11.
    const CommandRun missing = RunCommand(&RunFontCommand, {"font", "Brontel Imaginary Grotesk", "10.5", "x"});
    EXPECT_EQ(0, missing.status);
    EXPECT_NE(std::string::npos, missing.output.find("face: Arial\n")) << missing.output;
    EXPECT_NE(std::string::npos, missing.output.find("size: 11\n")) << "fractional sizes round up";
}

TEST_F(PlatformTool, NumbersAreReadAndPrintedInTheCLocale)
{
    // The comma locale has to be in force before the command runs, otherwise the checks below
    // would show nothing about it.
    brontel::test::DecimalCommaLocale comma;
    if (!comma.IsActive())
        GTEST_SKIP() << "no decimal-comma locale installed";
    const CommandRun run = RunCommand(&RunFontCommand, {"font", "Arial", "12.5", "Hi"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(std::string::npos, run.output.find(',')) << run.output;
    // Parsing stops at the comma, and a size with characters left over is refused.
    EXPECT_EQ(2, RunCommand(&RunFontCommand, {"font", "Arial", "12,5", "Hi"}).status);
}

TEST_F(PlatformTool, BadArgumentsAnswerTwo)
{
    imagetest::WriteBytes(Path("in.tga"), imagetest::MakeTarga(1, 1, 24, {1, 2, 3}));
    // The cases cover no files, no output, an output that is not .tga, and one argument too many.
    const std::vector<std::vector<std::string>> badImages = {
        {"image"}, {"image", Path("in.tga")}, {"image", Path("in.tga"), Path("out.png")},
        {"image", Path("in.tga"), Path("out.tga"), "extra"}};
    for (const auto& arguments : badImages)
        EXPECT_EQ(2, RunCommand(&RunImageCommand, arguments).status) << arguments.size();
    // These arguments are well formed and only the input file is missing, so the status is 1 and
    // not 2.
    EXPECT_EQ(1, RunCommand(&RunImageCommand, {"image", Path("missing.png"), Path("out.tga")}).status);

    // The sizes fail for different reasons: "twelve" does not parse, "0" and "-3" are not above 0,
    // "1e9" exceeds 1000, and "nan" parses but is not finite.
    const std::vector<std::vector<std::string>> badFonts = {
        {"font"}, {"font", "Arial", "12"}, {"font", "Arial", "twelve", "x"}, {"font", "Arial", "0", "x"},
        {"font", "Arial", "-3", "x"}, {"font", "Arial", "1e9", "x"}, {"font", "Arial", "nan", "x"},
        {"font", "Arial", "12", "x", "y"}};
    // The failure message shows the size when there is one, otherwise the subcommand's name.
    for (const auto& arguments : badFonts)
        EXPECT_EQ(2, RunCommand(&RunFontCommand, arguments).status) << arguments[arguments.size() > 2 ? 2 : 0];
}

} // namespace
