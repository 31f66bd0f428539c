// skinview under Xvfb: the screenshot shows the skin at the window's size,
// the skins that come with it show their images (beside the skin first,
// then the build's), a click made through XTEST reaches the recording
// control at the right point, and a typed "a" reaches the focus control as
// key 65. Skipped without DISPLAY.

#include "SkinView.h"

#include "VCtrl/CUILock.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>


namespace {

// An empty DISPLAY counts as none, as no server can be reached through it.
bool HaveDisplay()
{
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && name[0] != '\0';
}

// Up to 20 tries with 100 ms after each failure, so about two seconds for a server that is not
// ready yet. Null when every try failed.
Display* OpenDisplayPatiently()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr))
            return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

struct Pixel
{
    int r, g, b;
};

// Each pixel is one 32-bit word: 0x00C00000 gives 192, 0, 0. The surface must have four bytes per
// pixel and be flushed, and x and y must lie inside it.
Pixel PixelAt(cairo_surface_t* surface, int x, int y)
{
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const uint32_t word = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return Pixel{static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF),
                 static_cast<int>(word & 0xFF)};
}

struct Spot
{
    const char* what;
    int x, y;
    Pixel expected;
};

// Each spot's pixel within the tolerance of its colour, in every channel.
void ExpectSpots(cairo_surface_t* image, std::initializer_list<Spot> spots, int tolerance)
{
    for (const Spot& spot : spots) {
        // Adds the spot's name to a failure, which would otherwise show only two numbers.
        SCOPED_TRACE(spot.what);
        const Pixel p = PixelAt(image, spot.x, spot.y);
        EXPECT_NEAR(spot.expected.r, p.r, tolerance);
        EXPECT_NEAR(spot.expected.g, p.g, tolerance);
        EXPECT_NEAR(spot.expected.b, p.b, tolerance);
    }
}

TEST(SkinView, TheShotIsThePaintedSkinAtTheWindowsSize)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY";
    // The process id keeps test programs that run at the same time from sharing a file.
    const std::string shot = "/tmp/skinview-shot-" + std::to_string(::getpid()) + ".png";
    const std::string command = std::string(SKINVIEW_PROGRAM) + " " + SKINVIEW_GALLERY + " --passes 3 --shot " + shot;
    // system returns the raw wait status; 0 means that the program ran and exited with 0.
    ASSERT_EQ(0, std::system(command.c_str()));
    // The pixels are in memory after this call, so the file can go before the checks that may
    // leave the test early.
    cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
    ::unlink(shot.c_str());
    // On failure cairo returns a surface in an error state and not null, so the status has to be
    // asked.
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(image));
    cairo_surface_flush(image);
    EXPECT_EQ(320, cairo_image_surface_get_width(image));
    EXPECT_EQ(200, cairo_image_surface_get_height(image));

    // Every third pixel each way gives 107 columns by 67 rows, 7169 samples. At least five
    // different colours are wanted, so a blank window or a bare background fails.
    std::set<uint32_t> colours;
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 320; x += 3) {
            const Pixel p = PixelAt(image, x, y);
            colours.insert(static_cast<uint32_t>(p.r << 16 | p.g << 8 | p.b));
        }
    EXPECT_GT(colours.size(), 4u) << "the window shows one colour or nearly";

    // Where things are: the strip's red and blue cells, the backdrop's
    // fill, the inset's fill, probe A's orange, the nested strip's green
    // cell and probe B's orange.
    ExpectSpots(image,
                {
                    {"strip, red cell", 11, 9, {0xc0, 0x00, 0x00}},
                    {"strip, blue cell", 31, 9, {0x00, 0x00, 0xc0}},
                    {"backdrop", 5, 195, {36, 40, 52}},
                    {"inset fill", 25, 120, {70, 110, 170}},
                    {"probe A", 90, 60, {250, 190, 60}},
                    {"nested strip, green cell", 20 + 130 + 5 + 11, 30 + 10 + 5 + 1, {0x00, 0xc0, 0x00}},
                    {"probe B", 20 + 130 + 20 + 70, 30 + 10 + 40 + 20, {250, 190, 60}},
                },
                2);
    cairo_surface_destroy(image);
}

// skinview run as a user runs it, its standard error kept; the exit status.
int RunSkinView(const std::string& arguments, std::string& errors)
{
    const std::string log = "/tmp/skinview-errors-" + std::to_string(::getpid()) + ".txt";
    // Only standard error goes to the file. The result is the raw wait status, so a caller that
    // expects something other than 0 needs WEXITSTATUS.
    const int status = std::system((std::string(SKINVIEW_PROGRAM) + " " + arguments + " 2>" + log).c_str());
    std::ifstream in(log);
    errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ::unlink(log.c_str());
    return status;
}

// The skins that come with skinview name images the build draws elsewhere:
// opened where they are, they still show them.
TEST(SkinView, TheSkinsThatComeWithItShowTheirImages)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY";
    const std::string shot = "/tmp/skinview-buttons-" + std::to_string(::getpid()) + ".png";
    for (const char* skin : {"buttons", "sliders", "treeroll", "gallery"}) {
        SCOPED_TRACE(skin);
        std::string errors;
        const std::string arguments = std::string(SKINVIEW_SOURCE_SKINS) + "/" + skin + ".skin --passes 2 --shot " + shot;
        ASSERT_EQ(0, RunSkinView(arguments, errors)) << errors;
        // A skin may open although an image is missing, so the exit status alone is not enough and
        // the library's message is searched for too.
        EXPECT_EQ(std::string::npos, errors.find("Failed to load image")) << errors;
        // Every skin must open without that message; pixels are compared for this one only.
        if (std::string(skin) != "buttons")
            continue;
        cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
        ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(image));
        cairo_surface_flush(image);
        ExpectSpots(image,
                    {
                        {"button's up image", 14, 13, {224, 224, 224}},
                        {"strip knob's disc", 16, 104, {80, 88, 96}},
                        {"picture's left half", 20, 160, {32, 64, 192}},
                        {"picture's right half", 100, 160, {224, 192, 32}},
                    },
                    6);
        cairo_surface_destroy(image);
    }
    ::unlink(shot.c_str());

    // The usage names the folder it takes the images from.
    std::string errors;
    // With no arguments the parser finds no skin, so the program prints its usage and exits with 2
    // before it needs a window.
    EXPECT_EQ(2, WEXITSTATUS(RunSkinView("", errors)));
    EXPECT_NE(std::string::npos, errors.find(skinview::GeneratedImageFolder())) << errors;
}

// An image beside the skin wins over the build's image of the same name;
// one that is only among the build's images comes from there.
TEST(SkinView, ImagesBesideTheSkinComeFirst)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY";
    // mkdtemp writes the unique name over the six X characters, so this must be a writable array
    // and not a literal.
    char pattern[] = "/tmp/skinview-beside-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    const std::string folder = pattern;
    cairo_surface_t* own = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 50);
    cairo_t* paint = cairo_create(own);
    // Plain magenta, so that the pixel read at the end tells which of the two files was loaded.
    cairo_set_source_rgb(paint, 1.0, 0.0, 1.0);
    cairo_paint(paint);
    cairo_destroy(paint);
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(own, (folder + "/picture100x50.png").c_str()));
    cairo_surface_destroy(own);
    {
        // The stream lives in a block of its own: leaving it closes the file, so the skin is
        // complete on disk before skinview reads it.
        std::ofstream skin(folder + "/two.skin");
        // Only picture100x50.png was written to this folder. The first view therefore finds its
        // image beside the skin, and the second has to go on to the build's folder.
        skin << "<?xml version=\"1.0\" ?>\n<root>\n"
                "<CtrlPanel name=\"rootPanel\" rect=\"[x:0 y:0 w:220 h:60]\">\n"
                "<CtrlImageView name=\"beside\" rect=\"[x:0 y:0 w:100 h:50]\" image=\"picture100x50.png\" id=\"1\" />\n"
                "<CtrlImageView name=\"built\" rect=\"[x:110 y:0 w:20 h:10]\" image=\"picture20x10.png\" id=\"2\" />\n"
                "</CtrlPanel>\n</root>\n";
    }
    const std::string shot = folder + "/shot.png";
    std::string errors;
    ASSERT_EQ(0, RunSkinView(folder + "/two.skin --passes 2 --shot " + shot, errors)) << errors;
    EXPECT_EQ(std::string::npos, errors.find("Failed to load image")) << errors;
    cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(image));
    cairo_surface_flush(image);
    // The second view starts at x 110 and is 20 by 10, so the point 112, 2 lies inside it and 20,
    // 20 inside the first.
    ExpectSpots(image, {{"the image beside the skin", 20, 20, {255, 0, 255}}, {"the build's image", 112, 2, {0x20, 0xa0, 0x40}}},
                6);
    cairo_surface_destroy(image);
    std::filesystem::remove_all(folder);
}

TEST(SkinView, BadArgumentsAreRefused)
{
    struct Case
    {
        std::vector<const char*> args;
        bool ok;
    };
    // The first string stands for the program's name, which the parser passes over. "0x5" splits
    // into 0 and 5 and fails on the width of zero. "-1" is refused although it is the default
    // inside Options: a run without end is had only by leaving the option out.
    const Case cases[] = {
        {{"skinview"}, false},
        {{"skinview", "a.skin", "--size", "12"}, false},
        {{"skinview", "a.skin", "--size", "0x5"}, false},
        {{"skinview", "a.skin", "--passes", "-1"}, false},
        {{"skinview", "a.skin", "--shot"}, false},
        {{"skinview", "a.skin", "b.skin"}, false},
        {{"skinview", "a.skin", "--frobnicate"}, false},
        {{"skinview", "a.skin", "--size", "640x480", "--passes", "2", "--shot", "x.png"}, true},
    };
    for (const Case& c : cases) {
        // New options for each case, since a skin kept from the one before would make the next
        // look like a second skin.
        skinview::Options options;
        std::string error;
        EXPECT_EQ(c.ok, skinview::ParseArguments(static_cast<int>(c.args.size()), c.args.data(), options, error))
            << c.args.size() << " arguments: " << error;
    }
    skinview::Options options;
    std::string error;
    // No count is given here, so the parser has to put in its own.
    const char* args[] = {"skinview", "a.skin", "--shot", "x.png"};
    ASSERT_TRUE(skinview::ParseArguments(4, args, options, error));
    EXPECT_GT(options.passes, 0) << "a shot must wait for some passes";
}

// Runs the viewer inside the test process and sends it input over a second X connection, as
// another program would. Because the viewer is in the same process, the tests can read the probes'
// log directly, but it moves on only while a test turns it.
class SkinViewInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no DISPLAY";
        m_input = OpenDisplayPatiently();
        ASSERT_NE(nullptr, m_input);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        // A skip here leaves SetUp before the viewer is opened.
        if (!XTestQueryExtension(m_input, &eventBase, &errorBase, &major, &minor))
            GTEST_SKIP() << "the server has no XTEST";
        // The log is shared by the whole process, so records of an earlier test would otherwise be
        // taken for this one's.
        skinview::SkinViewProbe::Log().clear();
        std::string error;
        ASSERT_TRUE(m_viewer.OpenPainted(SKINVIEW_GALLERY, error)) << error;
    }
    void TearDown() override
    {
        m_viewer.Close();
        // TearDown also runs after a SetUp that skipped or failed, when there may be no connection
        // to close.
        if (m_input != nullptr)
            XCloseDisplay(m_input);
    }

    bool RunUntil(const std::function<bool()>& condition) { return m_viewer.RunUntil(condition); }

    // The whole line has to match, name and numbers included; where it stands in the log does not
    // matter.
    bool Logged(const std::string& line)
    {
        for (const std::string& entry : skinview::SkinViewProbe::Log())
            if (entry == line)
                return true;
        return false;
    }

    // The top-left corner of the viewer's window on the screen.
    void WindowOrigin(int& x, int& y)
    {
        // Asked from the server because a window manager may have moved the window or put a frame
        // around it, although it was created at 0, 0.
        Window child = None;
        XTranslateCoordinates(m_input, m_viewer.TopWindow(), DefaultRootWindow(m_input), 0, 0, &x, &y, &child);
    }

    Display* m_input = nullptr;
    skinview::SkinViewer m_viewer;
};

TEST_F(SkinViewInput, AClickReachesTheControlAtTheRightPointAndTypingReachesTheFocus)
{
    int originX = 0;
    int originY = 0;
    WindowOrigin(originX, originY);
    // Probe B sits at (170, 80) in the window: inset (20, 30) + nested (130, 10) + (20, 40).
    m_viewer.Sync();
    // Aims 13 right and 7 below the probe's corner: with the window at 0, 0 that is 183, 87 on the
    // screen. The probe must record 13 and 7, its own coordinates.
    XTestFakeMotionEvent(m_input, DefaultScreen(m_input), originX + 170 + 13, originY + 80 + 7, CurrentTime);
    XTestFakeButtonEvent(m_input, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_input, 1, False, CurrentTime);
    // Sends the faked events off; without it they could stay in this connection's buffer while the
    // viewer waits for them.
    XSync(m_input, False);
    // The release is waited for because it comes last; the press must be in the log by then and
    // needs no wait of its own.
    EXPECT_TRUE(RunUntil([this] { return Logged("probeB: up 13 7 0"); }));
    EXPECT_TRUE(Logged("probeB: down 13 7 0"));

    // XTEST takes key codes, and which one gives an a depends on the server's keyboard map. 0
    // means that no key does.
    const KeyCode a = XKeysymToKeycode(m_input, XK_a);
    ASSERT_NE(0, a);
    // The press moved the focus to the window: let the server see it first.
    m_viewer.Sync();
    XTestFakeKeyEvent(m_input, a, True, CurrentTime);
    XTestFakeKeyEvent(m_input, a, False, CurrentTime);
    XSync(m_input, False);
    // Again the last event is waited for, and the key press is then looked up without waiting.
    EXPECT_TRUE(RunUntil([this] { return Logged("probeB: keyup 65 0 0"); }));
    EXPECT_TRUE(Logged("probeB: key 65 0 0"));
    // rfind from position 0 can match only at the start of the entry, so a record from another
    // probe fails here.
    for (const std::string& entry : skinview::SkinViewProbe::Log())
        EXPECT_EQ(0u, entry.rfind("probeB", 0)) << entry;
}

} // namespace
