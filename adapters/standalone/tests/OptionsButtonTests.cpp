// The options windows' check box and radio button: what they draw on the
// recording context (mark, tick or dot, caption, colours, font), what ends up
// in pixels, radio buttons in a group, and their class records.
// GALLERY_SHOTS=DIR keeps the pictures.

#include "CtrlTestSupport.h"
#include "RecordingGraphicsContext.h"

#include "Standalone/CheckBoxButton.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/GraphicsContext.h"
#include "VCtrl/OffscreenGraphicsContext.h"

#include "application/VFont.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace optionsbuttons {

using namespace ctrltest;
using drawtest::RecordingGraphicsContext;
using V = std::vector<std::string>;

// Builds either kind of button for the tests below and returns it as a CtrlButton, so one table of
// cases can mix check boxes and radio buttons.
class MarkButtons : public CtrlSuite
{
protected:
    template <class Button>
    VObjectRef<CtrlButton> Build(CtrlButtonStyle* style, const SRect& rect, const char* text, bool on,
                                 bool enabled)
    {
        VObjectRef<CtrlButton> button(new Button(style), true);
        button->Init(0, rect, nullptr, nullptr);
        // A null text leaves the caption unset, which gives the bare button that draws just its
        // mark.
        if (text != nullptr)
            button->SetText(text);
        // The value is set without a notification, because the button has neither a group nor a
        // listener at this point and the tests look at the drawing alone.
        button->SetValueAndDontSendNotification(on);
        button->SetEnabled(enabled);
        return button;
    }
};

TEST_F(MarkButtons, DrawMarkTickDotAndCaption)
{
    // The three text colours differ in every component, so the recorded hex text shows which one
    // was picked: SColour(1, 2, 3, 255) appears as #010203ff.
    auto style = Make<CtrlButtonStyle>();
    style->m_colTextOn = SColour(1, 2, 3, 255);
    style->m_colTextOff = SColour(4, 5, 6, 255);
    style->m_colTextDisabled = SColour(7, 8, 9, 255);
    // The mark is 12 pixels wide and centred in the 20 pixel height, so it starts at (20 - 12) / 2
    // = 4. The dot sits 2 pixels further in on each side, at 6 with a size of 8.
    const std::string box = "DrawRect(4, 4, 12, 12, #404040ff, 0, 1)";
    // The two strokes of the tick meet at (8, 13). They are compared in drawing order, the long
    // stroke first.
    const std::string tick1 = "DrawLine(8, 13, 13, 6, #000000ff, 0, 1)";
    const std::string tick2 = "DrawLine(6, 10, 8, 13, #000000ff, 0, 1)";
    const std::string ring = "DrawEllipse(4, 4, 12, 12, #404040ff, 0, 1)";
    const std::string dot = "DrawEllipseSolid(6, 6, 8, 8, #404040ff)";
    const struct
    {
        const char* name;
        bool radio;
        const char* text;
        bool on;
        bool enabled;
        V calls;
    } cases[] = {
        {"bare check box off: only the box", false, nullptr, false, true, {box}},
        {"bare check box on: box and tick", false, nullptr, true, true, {box, tick1, tick2}},
        {"check box caption in the off colour", false, "Sync", false, true,
         {box, "DrawText(\"Sync\", #040506ff, 22, 0, 96, 20, 0, 1)"}},
        {"check box on: the on colour", false, "Sync", true, true,
         {box, tick1, tick2, "DrawText(\"Sync\", #010203ff, 22, 0, 96, 20, 0, 1)"}},
        {"disabled: the disabled text colour, the tick as it was", false, "Sync", true, false,
         {box, tick1, tick2, "DrawText(\"Sync\", #070809ff, 22, 0, 96, 20, 0, 1)"}},
        {"bare radio off: only the ring", true, nullptr, false, true, {ring}},
        {"radio on: ring and dot", true, "1 + 2", true, true,
         {ring, dot, "DrawText(\"1 + 2\", #010203ff, 22, 0, 96, 20, 0, 1)"}},
        {"disabled radio keeps its dot", true, "3 + 4", true, false,
         {ring, dot, "DrawText(\"3 + 4\", #070809ff, 22, 0, 96, 20, 0, 1)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a caption the button is 120 wide. The text starts at 22 and stops 2 pixels before
        // the right edge, which leaves the width of 96 found in the expected calls.
        const SRect rect(0, 0, c.text != nullptr ? 120 : 20, 20);
        VObjectRef<CtrlButton> button;
        if (c.radio)
            button = Build<RadioBoxButton>(style.Get(), rect, c.text, c.on, c.enabled);
        else
            button = Build<CheckBoxButton>(style.Get(), rect, c.text, c.on, c.enabled);
        RecordingGraphicsContext context;
        button->Draw(context);
        const V& calls = context.Calls();
        // This has to be fatal, because front() and back() on an empty list would be undefined.
        ASSERT_GE(calls.size(), 2u);
        // One bracket around everything.
        EXPECT_EQ("SaveState()", calls.front());
        EXPECT_EQ("RestoreState()", calls.back());
        V body;
        // Font calls are left out here because the next test covers them. The save and restore
        // calls are checked separately, so the table can list nothing but the visible drawing.
        for (const std::string& call : calls)
            if (call.rfind("SetFont", 0) != 0 && call != "SaveState()" && call != "RestoreState()")
                body.push_back(call);
        EXPECT_EQ(c.calls, body);
        // The filter above would also hide a second SaveState inside the body, so the count makes
        // sure there is a single one.
        EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "SaveState()"));
    }
}

TEST_F(MarkButtons, CaptionFontComesFromTheStyleOrStaysTheContexts)
{
    auto font = Make<VFont>();
    font->LoadFont("Arial", 13, 0.0, 400, false);
    auto style = Make<CtrlButtonStyle>();
    style->SetFont(font.Get());
    auto styled = Build<CheckBoxButton>(style.Get(), SRect(0, 0, 100, 20), "Sync", false, true);
    RecordingGraphicsContext context;
    styled->Draw(context);
    const V fonts = context.CallsNamed("SetFont");
    ASSERT_EQ(1u, fonts.size());
    // The font's size is looked for as "/13" within the recorded call, so the check does not
    // depend on how the rest of the font is written out.
    EXPECT_NE(std::string::npos, fonts[0].find("/13")) << fonts[0];

    // Without a style the context's font stands and the text is black.
    auto bare = Build<RadioBoxButton>(nullptr, SRect(0, 0, 100, 20), "Out", false, true);
    RecordingGraphicsContext plain;
    bare->Draw(plain);
    EXPECT_TRUE(plain.CallsNamed("SetFont").empty());
    // At a width of 100 the caption gets 100 - 22 - 2 = 76 pixels, the same margins as in the
    // wider buttons above.
    EXPECT_EQ(V{"DrawText(\"Out\", #000000ff, 22, 0, 76, 20, 0, 1)"}, plain.CallsNamed("DrawText"));
}

TEST_F(MarkButtons, ClassRecordsAreButtons)
{
    const struct
    {
        VClass* record;
        const char* name;
    } cases[] = {{CheckBoxButton::TheClass(), "CheckBoxButton"}, {RadioBoxButton::TheClass(), "RadioBoxButton"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.record);
        EXPECT_STREQ(c.name, c.record->Name());
        // The parent is compared by address, since each class has one record that describes it.
        EXPECT_EQ(CtrlButton::TheClass(), c.record->Parent());
        // An instance made through its class record gets no constructor arguments, so it starts
        // without a style. The null check has to stop the test before the object is used below.
        VObjectRef<VObject> made(c.record->NewInstance(), true);
        ASSERT_NE(nullptr, made.Get());
        EXPECT_TRUE(made->IsMemberOfClass(c.record));
        EXPECT_EQ(nullptr, static_cast<CtrlButton*>(made.Get())->GetStyle());
    }
}

TEST_F(MarkButtons, RadioButtonsInAGroupShowOneDot)
{
    auto group = Make<CtrlButtonGroup>();
    auto style = Make<CtrlButtonStyle>();
    for (int i = 0; i < 3; ++i) {
        VObjectRef<CtrlButton> radio(new RadioBoxButton(style.Get()), true);
        // The buttons are 20 high and placed 30 apart, so they do not overlap within the group.
        radio->Init(0, SRect(12, i * 30, 120, 20), nullptr, nullptr);
        radio->SetParent(group.Get());
    }
    // The group must scan its children after they have been attached. The selection and
    // ButtonAtIndex below rely on the three buttons found here.
    ASSERT_EQ(3, group->RescanButtons());
    // Each selection differs from the one before it, so every pass must both set a new dot and
    // remove the old one. Starting at 1 also means that a group stuck on its first button would
    // fail at once.
    for (int selection : {1, 2, 0}) {
        SCOPED_TRACE(selection);
        group->SetValue(selection);
        for (int i = 0; i < 3; ++i) {
            RecordingGraphicsContext context;
            group->ButtonAtIndex(i)->Draw(context);
            // The ring is recorded as DrawEllipse and the dot as DrawEllipseSolid, so counting the
            // solid ellipses counts the dots.
            EXPECT_EQ(i == selection ? 1u : 0u, context.CallsNamed("DrawEllipseSolid").size()) << "button " << i;
        }
    }
}

namespace {

// Pixels darker than mid grey in the rectangle.
int DarkPixels(cairo_surface_t* image, int x0, int y0, int x1, int y1)
{
    // Cairo may still hold drawing that has not reached the memory buffer. It has to be flushed
    // before the pixels are read directly.
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    int dark = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // The stride is in bytes and can be larger than the width times 4, so rows are found
            // through it. The code expects 32 bits per pixel with green in bits 8 to 15. The right
            // and bottom limits are not part of the rectangle.
            const uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
            // Green alone stands for brightness, which is enough because the colours set here are
            // greys: the background is 237 and the mark's outline 0x40, or 64, on either side of
            // the limit of 128.
            const int green = (pixel >> 8) & 0xFF;
            if (green < 128)
                ++dark;
        }
    return dark;
}

} // namespace

TEST_F(MarkButtons, PixelsShowTickDotAndCaptionOnlyWhenDue)
{
    auto style = Make<CtrlButtonStyle>();
    auto font = Make<VFont>();
    font->LoadFont("Arial", 12, 0.0, 400, false);
    style->SetFont(font.Get());
    // The on colour is set but the off colour is not, so the captions of the buttons that are off
    // come out in the style's default, which must be dark enough to be counted below.
    style->m_colTextOn = SColour(0, 0, 0, 255);
    const struct
    {
        const char* shot;
        bool radio;
        bool on;
        const char* text;
    } cases[] = {
        {"checkbox-off.png", false, false, "Sync to MIDI clock"},
        {"checkbox-on.png", false, true, "Sync to MIDI clock"},
        {"radio-off.png", true, false, "3 + 4"},
        {"radio-on.png", true, true, "All outputs"},
        {"checkbox-bare-on.png", false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        const int width = c.text != nullptr ? 160 : 20;
        VObjectRef<CtrlButton> button;
        if (c.radio)
            button = Build<RadioBoxButton>(style.Get(), SRect(0, 0, width, 20), c.text, c.on, true);
        else
            button = Build<CheckBoxButton>(style.Get(), SRect(0, 0, width, 20), c.text, c.on, true);
        OffscreenGraphicsContext rendering;
        ASSERT_TRUE(rendering.StartDrawing(width, 20));
        // The background is painted first so that every pixel has a known light value. An
        // unpainted pixel could read as 0 and count as dark.
        rendering.GetDrawingContext()->DrawRectSolid(0, 0, width, 20, SColour(237, 237, 237, 255));
        button->Draw(*rendering.GetDrawingContext());
        // Drawing has to be finished before the image is taken and its pixels are read.
        ASSERT_TRUE(rendering.StopDrawing());
        cairo_surface_t* image = rendering.GetImage()->GetImageRef();
        // Inside the mark (the ring curves further in than the box): ink only
        // for the tick or the dot.
        const int inner = c.radio ? 7 : 5;
        if (c.on) {
            EXPECT_GT(DarkPixels(image, inner, inner, 20 - inner, 20 - inner), 4);
        } else {
            EXPECT_EQ(0, DarkPixels(image, inner, inner, 20 - inner, 20 - inner));
        }
        // The square from 3 up to 17 holds the whole mark with a pixel to spare, so a button that
        // is off must still show its outline here.
        EXPECT_GT(DarkPixels(image, 3, 3, 17, 17), 8) << "the outline";
        if (c.text != nullptr) {
            EXPECT_GT(DarkPixels(image, 22, 0, width, 20), 10) << "the caption";
            // The mark ends at 16 and the caption starts at 22, so columns 17 to 20 must stay
            // clear even with smoothed edges.
            EXPECT_EQ(0, DarkPixels(image, 17, 0, 21, 20)) << "nothing between mark and caption";
        }
        // The pixel checks above do not end the case when they fail, so the picture of a failing
        // button is still written if the variable is set.
        if (const char* folder = std::getenv("GALLERY_SHOTS"))
            cairo_surface_write_to_png(image, (std::string(folder) + "/" + c.shot).c_str());
    }
}

} // namespace optionsbuttons
