// The progress bar: the stored percentage, the bar's length, its shaded
// lines and outline, the frame and the text, on the recording context.

#include "CtrlTestSupport.h"
#include "RecordingGraphicsContext.h"

#include "VCtrl/VProgressBar.h"

#include <cmath>
#include <string>

namespace VProgressBarTests_ {

using namespace ctrltest;

namespace {

// Draws a progress bar into a recording context and compares the calls, written out as strings
// with their coordinates and colours. A name picks out the calls of one kind, and null gives the
// whole sequence in drawing order. A new context is used for each drawing, so calls from an
// earlier one never mix in. The expected numbers follow from the layout: the bar starts 2 pixels
// in from the frame, and its full length is the control's width less 4.
std::vector<std::string> BarCalls(VProgressBar& bar, const char* name)
{
    drawtest::RecordingGraphicsContext context;
    bar.Draw(context);
    return name != nullptr ? context.CallsNamed(name) : context.Calls();
}

class VProgressBars : public CtrlSuite
{
};

TEST_F(VProgressBars, ThePercentageIsHeldToItsRangeAndRedraws)
{
    auto root = Make<TestRoot>();
    auto bar = Make<VProgressBar>();
    // The bar is attached to a root that records invalidations, which is how the test sees a
    // redraw being asked for.
    bar->Init(0, SRect(0, 0, 104, 20), root.Get(), nullptr);
    const struct
    {
        float set;
        float stored;
        const char* text;
    } cases[] = {
        {-5.0f, 0.0f, "0%"}, {250.0f, 100.0f, "100%"}, {42.7f, 42.7f, "42%"}, {99.99f, 99.99f, "99%"}, {std::nanf(""), 0.0f, "0%"},
    };
    for (const auto& c : cases) {
        root->invalidated.clear();
        bar->setCompletionPercentage(c.set);
        EXPECT_FLOAT_EQ(c.stored, bar->getCompletionPercentage()) << c.set;
        // One redraw per set, even when the stored value stays the same: -5 is held to 0, which a
        // new bar already shows.
        EXPECT_EQ(1u, root->invalidated.size()) << c.set;
        // The text drops the fraction and does not round, so 99.99 reads "99%", while the stored
        // value keeps it. NaN is stored as 0.
        const std::vector<std::string> texts = BarCalls(*bar, "DrawTextCentered");
        ASSERT_EQ(1u, texts.size());
        EXPECT_EQ("DrawTextCentered(0, 0, 104, 20, \"" + std::string(c.text) + "\", #000000ff)", texts[0]) << c.set;
    }
    root->invalidated.clear();
    bar->setBarColour(SColour(1, 2, 3, 255));
    EXPECT_TRUE(root->invalidated.empty()) << "a new colour waits for the next redraw";
}

TEST_F(VProgressBars, TheBarLengthIsTruncatedAndHeldToTheInside)
{
    struct Case
    {
        int width;
        float percentage;
        const char* outline;
        const char* firstLine;
    };
    // Width 104 leaves 100 inside, so 42.7% gives 42 pixels and lines from x 2 to 2 + 42 - 1 = 43.
    // Width 54 leaves 50, and 1% of that is 0.5, cut to 0: the outline and lines are still drawn,
    // with the line's end at 1, left of its start.
    const Case cases[] = {
        {104, 42.7f, "DrawRect(2, 2, 42, 16, #000000ff, 0, 1)", "DrawLine(2, 2, 43, 2, #000000ff, 0, 1)"},
        {104, 100.0f, "DrawRect(2, 2, 100, 16, #000000ff, 0, 1)", "DrawLine(2, 2, 101, 2, #000000ff, 0, 1)"},
        {54, 1.0f, "DrawRect(2, 2, 0, 16, #000000ff, 0, 1)", "DrawLine(2, 2, 1, 2, #000000ff, 0, 1)"},
    };
    for (const Case& c : cases) {
        auto bar = Make<VProgressBar>();
        bar->SetRect(0, 0, c.width, 20);
        bar->setCompletionPercentage(c.percentage);
        const std::vector<std::string> rects = BarCalls(*bar, "DrawRect");
        // The control's frame comes first and the bar's outline second; the indexes below rely on
        // that order.
        ASSERT_EQ(2u, rects.size());
        EXPECT_EQ("DrawRect(0, 0, " + std::to_string(c.width) + ", 20, #000000ff, 0, 1)", rects[0]);
        EXPECT_EQ(c.outline, rects[1]) << c.width << " " << c.percentage;
        const std::vector<std::string> lines = BarCalls(*bar, "DrawLine");
        ASSERT_EQ(15u, lines.size()) << "one line per row from y 2 to 16";
        EXPECT_EQ(c.firstLine, lines[0]) << c.width << " " << c.percentage;
    }
}

TEST_F(VProgressBars, AtZeroOnlyTheFrameAndTheTextAreDrawn)
{
    auto bar = Make<VProgressBar>();
    bar->SetRect(0, 0, 60, 20);
    // The font's name and size are read from the default font, so the expected call holds
    // whichever font that is. No line and no second DrawRect may appear.
    EXPECT_EQ((std::vector<std::string>{"DrawRectSolid(0, 0, 60, 20, #ffffffff)", "DrawRect(0, 0, 60, 20, #000000ff, 0, 1)",
                                        "SaveState()", "SetFont(" + std::string("font:") +
                                                           Ctrl::GetDefaultFont()->GetFaceName().Buffer() + "/" +
                                                           std::to_string(Ctrl::GetDefaultFont()->GetFontSize()) + ")",
                                        "DrawTextCentered(0, 0, 60, 20, \"0%\", #000000ff)", "RestoreState()"}),
              BarCalls(*bar, nullptr));
}

TEST_F(VProgressBars, TheShadedLinesLightenToTheMiddleAndDarkenBelow)
{
    struct Case
    {
        SColour colour;
        std::vector<int> reds;
        std::vector<int> greens;
    };
    // The inside is 16 high, so half is 8, and a channel's step is its distance to 255 over 8, cut
    // to a whole number: 255 / 8 gives 31 and 155 / 8 gives 19. Six steps up are followed by eight
    // down, held at 0: black peaks at 186 and reaches 0 at the thirteenth line, while green goes
    // from 214 down to 62.
    const Case cases[] = {
        // Black: step 31 on every channel.
        {SColour(0, 0, 0, 255),
         {0, 31, 62, 93, 124, 155, 186, 155, 124, 93, 62, 31, 0, 0, 0},
         {0, 31, 62, 93, 124, 155, 186, 155, 124, 93, 62, 31, 0, 0, 0}},
        // Red at 255 has no step; green from 100 steps by 19.
        {SColour(255, 100, 0, 255),
         std::vector<int>(15, 255),
         {100, 119, 138, 157, 176, 195, 214, 195, 176, 157, 138, 119, 100, 81, 62}},
    };
    // Blue starts at 0 in both: the black sequence.
    const std::vector<int> blues = cases[0].reds;
    for (const Case& c : cases) {
        auto bar = Make<VProgressBar>();
        bar->SetRect(0, 0, 104, 20);
        bar->setBarColour(c.colour);
        bar->setCompletionPercentage(50.0f);
        drawtest::RecordingGraphicsContext context;
        bar->Draw(context);
        const std::vector<std::string> lines = context.CallsNamed("DrawLine");
        // Must hold before the loop, which indexes the expected channels by line.
        ASSERT_EQ(c.reds.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            char expected[96];
            // Half of the 100 pixels inside is 50, so the lines end at 2 + 50 - 1 = 51; rows start
            // at y 2.
            std::snprintf(expected, sizeof(expected), "DrawLine(2, %d, 51, %d, #%02x%02x%02xff, 0, 1)",
                          static_cast<int>(i) + 2, static_cast<int>(i) + 2, c.reds[i], c.greens[i], blues[i]);
            EXPECT_EQ(expected, lines[i]) << "y " << i + 2;
        }
    }
}

TEST_F(VProgressBars, FlatBarsAndLowControlsAndNoDefaultDrawing)
{
    auto bar = Make<VProgressBar>();
    bar->SetRect(0, 0, 54, 20);
    bar->setCompletionPercentage(50.0f);
    bar->SetShaded(false);
    bar->setBarColour(SColour(0, 0, 255, 255));
    // Unshaded, the bar is one filled rectangle over the background, 25 wide because 50% of 54 - 4
    // is 25.
    EXPECT_EQ((std::vector<std::string>{"DrawRectSolid(0, 0, 54, 20, #ffffffff)", "DrawRectSolid(2, 2, 25, 16, #0000ffff)"}),
              BarCalls(*bar, "DrawRectSolid"));
    EXPECT_TRUE(BarCalls(*bar, "DrawLine").empty());

    // Under 6 pixels high there is no half to step by and no shaded line.
    bar->SetShaded(true);
    for (int height : {0, 1, 4, 5}) {
        bar->SetRect(0, 0, 54, height);
        EXPECT_TRUE(BarCalls(*bar, "DrawLine").empty()) << height;
        EXPECT_EQ(1u, BarCalls(*bar, "DrawTextCentered").size()) << height;
    }
    // The smallest height with a shaded line: 2 pixels inside, a half of 1 and a single row, drawn
    // in the bar's colour unchanged.
    bar->SetRect(0, 0, 54, 6);
    EXPECT_EQ((std::vector<std::string>{"DrawLine(2, 2, 26, 2, #0000ffff, 0, 1)"}), BarCalls(*bar, "DrawLine"));

    auto style = Make<CtrlStyle>(nullptr, CtrlStyle::kNoDefaultDrawing);
    bar->SetStyle(style.Get());
    bar->SetRect(0, 0, 54, 20);
    const std::vector<std::string> calls = BarCalls(*bar, nullptr);
    EXPECT_TRUE(BarCalls(*bar, "DrawRectSolid").empty()) << "no white background";
    // The style takes away the background and the control's frame, but the bar's outline, its 15
    // lines and the text are still drawn.
    EXPECT_EQ((std::vector<std::string>{"DrawRect(2, 2, 25, 16, #000000ff, 0, 1)"}), BarCalls(*bar, "DrawRect"))
        << "the bar's outline only";
    EXPECT_EQ(15u, BarCalls(*bar, "DrawLine").size());
    EXPECT_EQ(1u, BarCalls(*bar, "DrawTextCentered").size());
}

} // namespace

} // namespace VProgressBarTests_
