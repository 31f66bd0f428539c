// The smart knob on a 40 x 40 control under a root, with synthetic events:
// which part each drag moves and by how much, what its listener hears, and
// what it draws on the recording context from strips written into the
// resource folder.

#include "RootedControlFixture.h"

#include "PixelSurface.h"
#include "RecordingGraphicsContext.h"

#include "editor/SmartKnob.h"
#include "editor/Styles.h"

#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlRootVstGui.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace SmartKnobTests_ {

namespace {

using drawtest::RecordingGraphicsContext;
using VCtrl::CtrlEvent;

// One event as the listener saw it. Holding the fields as plain integers lets a test write the
// whole expected sequence as a literal and compare it in one check, so a missing, extra or
// reordered event fails as surely as a wrong field.
struct Heard
{
    int id, part, modifiers, x, y;
    bool operator==(const Heard& o) const
    {
        return id == o.id && part == o.part && modifiers == o.modifiers && x == o.x && y == o.y;
    }
};

// Lets the test library print a readable event when two sequences differ. It sits in the same
// namespace as Heard because that is where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    return out << "{" << h.id << " part " << h.part << " mod " << h.modifiers << " (" << h.x << ", " << h.y << ")}";
}

class HeardListener : public VCtrl::ICtrlListener
{
public:
    void ControlEvent(CtrlEvent* event) override
    {
        // The part is taken from the event's key code, where the smart knob reports which value a
        // drag moves. Events without a part show 0 there.
        heard.push_back({event->EventID(), event->GetKeyCode(), event->GetModifiers(), event->GetPoint().m_x,
                         event->GetPoint().m_y});
    }
    std::vector<Heard> heard;
};

class SmartKnobTest : public editortest::RootedControlFixture
{
protected:
    void SetUp() override
    {
        RootedControlFixture::SetUp();
        m_knob = VObjectRef<SmartKnob>(new SmartKnob(), true);
        // The rectangle is position then size, so the knob covers 10 to 50 in the root on both
        // axes. A root point becomes a knob point by subtracting 10: (30, 30) is (20, 20) inside
        // the knob.
        m_knob->Init(3, SRect(10, 10, 40, 40), m_root.Get(), &m_listener);
    }
    void ReleaseControls() override { m_knob = VObjectRef<SmartKnob>(); }

    // Root coordinates: the knob's centre is (30, 30).
    void Press(int x, int y, int modifiers = 0) { m_root->OnMouseLButtonDown(SPoint(x, y), modifiers); }
    void Move(int x, int y, int modifiers = 0) { m_root->OnMouseMove(SPoint(x, y), modifiers); }
    void Release(int x, int y) { m_root->OnMouseLButtonUp(SPoint(x, y), 0); }

    // A strip of frames, each a solid grey, written as a PNG.
    void WriteImage(const std::string& name, int width, int height, double red = 0.5)
    {
        const std::string folder = Resources() + "/Images/Smart/Knob/Test";
        // The folders have to exist first, because cairo's PNG writer does not create them. The
        // last one, Test, is the name the tests hand to LoadImages.
        std::filesystem::create_directories(folder);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgba(cr, red, 0.5, 0.5, 1.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(surface, (folder + "/" + name).c_str());
        cairo_surface_destroy(surface);
    }

    std::vector<std::string> Drawn()
    {
        // A fresh context for each call keeps the list to the calls of this one Draw, so a table
        // of cases can compare complete lists.
        RecordingGraphicsContext context;
        m_knob->Draw(context);
        return context.Calls();
    }

    VObjectRef<SmartKnob> m_knob;
    HeardListener m_listener;
};

TEST_F(SmartKnobTest, ThePressNamesThePartBeforeTheBaseAndEachMoveSendsAValueChange)
{
    m_knob->SetSmartValue(ISmartControl::ePrimary, 0.5f);
    m_knob->SetSmartValue(ISmartControl::eSecondary, 0.2f);
    m_knob->ShouldDrawSecondary(true);
    // Bit 4 of the modifier word is Alt.
    const int kAlt = 4;
    const struct
    {
        const char* name;
        int x, y, modifiers;
        // The part expected for the press. Alt narrows a press at the centre from both values to
        // the primary, while on the ring the secondary is chosen even with Alt held.
        int part;
    } cases[] = {
        {"centre", 30, 30, 0, ISmartControl::ePrimaryAndSecondary},
        {"centre with Alt", 31, 29, kAlt, ISmartControl::ePrimary},
        {"on the ring, 8 from the centre", 38, 30, kAlt, ISmartControl::eSecondary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_listener.heard.clear();
        Press(c.x, c.y, c.modifiers);
        // One pixel is enough to change the value, as 20 pixels make 0.1 and so one makes 0.005.
        // Each case therefore hears exactly one value change.
        Move(c.x, c.y - 1, c.modifiers);
        Release(c.x, c.y - 1);
        // The press is heard twice: first the knob's own event, which names the part but has no
        // modifiers or point, then the base's, which has both but no part. For the centre case the
        // second carries (20, 20) and the release (20, 19). The release shows modifiers 0 because
        // Release always passes 0.
        const std::vector<Heard> expected = {
            {CtrlEvent::kMouseLBD, c.part, 0, 0, 0},
            {CtrlEvent::kMouseLBD, 0, c.modifiers, c.x - 10, c.y - 10},
            {CtrlEvent::kCtrlValCh, c.part, 0, 0, 0},
            {CtrlEvent::kMouseLBU, 0, 0, c.x - 10, c.y - 1 - 10},
        };
        // The root's focus change comes in between on the first press only.
        std::vector<Heard> heard;
        for (const Heard& h : m_listener.heard)
            if (h.id != CtrlEvent::kGotFocus)
                heard.push_back(h);
        EXPECT_EQ(expected, heard);
        // The release must end the drag and give up the modal control, or the next case would
        // start with the knob still holding the mouse.
        EXPECT_EQ(SmartControl::eDragNone, m_knob->GetDragMode());
        EXPECT_EQ(nullptr, VCtrl::Ctrl::ModalCtrl());
    }
}

TEST_F(SmartKnobTest, ClicksOtherThanTheLeftPressAndTheWheelLeaveTheValuesAlone)
{
    m_knob->SetSmartValue(ISmartControl::ePrimary, 0.5f);
    // These calls go straight to the knob, bypassing the root, so the point is in the knob's own
    // coordinates.
    const SPoint centre(20, 20);
    EXPECT_FALSE(m_knob->OnMouseLButtonDblClick(centre, 2));
    EXPECT_TRUE(m_knob->OnMouseRButtonDown(centre, 1));
    EXPECT_TRUE(m_knob->OnMouseRButtonUp(centre, 8));
    EXPECT_EQ((std::vector<Heard>{{CtrlEvent::kMouseLDC, 0, 2, 0, 0},
                                  {CtrlEvent::kMouseRBD, 0, 1, 0, 0},
                                  {CtrlEvent::kMouseRBU, 0, 8, 0, 0}}),
              m_listener.heard)
        << "the base, which would report the point, is not called";
    EXPECT_EQ(nullptr, VCtrl::Ctrl::ModalCtrl());

    // The wheel moves only the base knob's own value.
    m_listener.heard.clear();
    // DoubleValue reads the base knob's value, which the wheel does move. FloatValue and the
    // primary are read afterwards to show that they stay at 0.5.
    const double before = m_knob->DoubleValue();
    VCtrl::Ctrl::SetFocusCtrl(m_knob.Get());
    m_knob->OnMouseWheel(centre, 1.0f, 0);
    EXPECT_NE(before, m_knob->DoubleValue());
    EXPECT_FLOAT_EQ(0.5f, m_knob->GetValue(ISmartControl::ePrimary));
    EXPECT_FLOAT_EQ(0.5f, m_knob->FloatValue());
    for (const Heard& h : m_listener.heard)
        EXPECT_EQ(0, h.part);
}

TEST_F(SmartKnobTest, TwentyPixelsUpMoveATenthAndShiftATenthOfThat)
{
    struct Step
    {
        int y, modifiers;
        // The values read back after the move. The secondary is an end position rather than a
        // depth: with the primary at 0.5 and a depth of 0.2 it starts at 0.7, and it travels along
        // when both are dragged.
        float primary, secondary;
    };
    const struct
    {
        const char* name;
        bool shown;
        int pressX;
        // Moves within a single press at y 30, with smaller y meaning up. In the first case y 10
        // is 20 pixels up, giving 0.5 + 0.1 = 0.6, and y 70 is 40 pixels below the press, giving
        // 0.5 - 0.2 = 0.3. In the third case Shift arrives at y 10; without a new anchor the same
        // 20 pixels would count a tenth and drop the primary from 0.6 to 0.51.
        std::vector<Step> steps;
    } cases[] = {
        {"both move together", false, 30, {{10, 0, 0.6f, 0.8f}, {70, 0, 0.3f, 0.5f}}},
        {"Shift is ten times finer", false, 30, {{10, 1, 0.51f, 0.71f}}},
        {"a modifier change re-anchors without a jump",
         false,
         30,
         {{10, 0, 0.6f, 0.8f}, {10, 1, 0.6f, 0.8f}, {0, 1, 0.605f, 0.805f}, {0, 0, 0.605f, 0.805f},
          {-20, 0, 0.705f, 0.905f}}},
        // From 0.7 down to the primary at 0.5 (40 pixels), held there for 20
        // more, then 20 pixels behind.
        {"the depth stops on the main value",
         true,
         38,
         {{50, 0, 0.5f, 0.6f}, {70, 0, 0.5f, 0.5f}, {85, 0, 0.5f, 0.5f}, {90, 0, 0.5f, 0.5f}, {100, 0, 0.5f, 0.45f},
          {110, 0, 0.5f, 0.4f}}},
        {"the knob keeps the detent with Shift", true, 38, {{30 + 400, 1, 0.5f, 0.5f}, {30 + 600, 1, 0.5f, 0.5f}, {30 + 700, 1, 0.5f, 0.45f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts again from 0.5 and 0.2, since the one before has left both values
        // moved.
        m_knob->SetSmartValue(ISmartControl::ePrimary, 0.5f);
        m_knob->SetSmartValue(ISmartControl::eSecondary, 0.2f);
        m_knob->ShouldDrawSecondary(c.shown);
        // The press already carries the first step's modifiers, so that the first move is not
        // itself a modifier change, which would set a new anchor.
        Press(c.pressX, 30, c.steps.front().modifiers);
        for (const Step& step : c.steps) {
            Move(c.pressX, step.y, step.modifiers);
            // A small tolerance absorbs float rounding. In the last two cases the secondary has to
            // cover its distance to the primary, then 20 unscaled pixels of hold: y 100 is 70
            // pixels down, less 40 and 20 leaves 10, so 0.5 - 0.05 = 0.45. Shift stretches both
            // stretches tenfold, so 700 pixels reach the same 0.45.
            EXPECT_NEAR(step.primary, m_knob->GetPrimary(), 1e-5) << step.y;
            EXPECT_NEAR(step.secondary, m_knob->GetSecondary(), 1e-5) << step.y;
        }
        Release(c.pressX, c.steps.back().y);
    }
}

TEST_F(SmartKnobTest, ADisabledKnobTakesMovesAndChangesNothing)
{
    m_knob->SetSmartValue(ISmartControl::ePrimary, 0.5f);
    m_knob->OnMouseLButtonDown(SPoint(20, 20), 0);
    // The knob is disabled in the middle of a drag, after an accepted press. The 20 pixels that
    // follow would otherwise raise the primary to 0.6, yet the move must still be reported as
    // handled.
    m_knob->SetEnabled(false);
    m_listener.heard.clear();
    EXPECT_TRUE(m_knob->OnMouseMove(SPoint(20, 0), 0));
    EXPECT_FLOAT_EQ(0.5f, m_knob->GetPrimary());
    EXPECT_TRUE(m_listener.heard.empty());
    m_knob->OnMouseLButtonUp(SPoint(20, 0), 0);
}

TEST_F(SmartKnobTest, TheStripsShowTheValuesAndTheLitSliceLiesBetweenTheEnds)
{
    // The three plain images share one size and therefore record the same call. The expected lists
    // fix how many are drawn and where in the order, not which file each one is.
    for (const char* name : {"DialNoModBack.png", "DialModBack.png", "DialModGlow.png"})
        WriteImage(name, 40, 40);
    // 400 pixels of height make ten 40-pixel frames, numbered 0 to 9. Frame 0 stands for the value
    // 1 and frame 9 for 0.
    WriteImage("DialTop.png", 40, 400);
    WriteImage("DialMod.png", 40, 400);
    m_knob->LoadImages("Test");
    const std::string back = "DrawImage(image:40x40, 0, 0)";
    auto strip = [](int frame) {
        // The last four numbers are the source rectangle, so frame 4 is read from y 160.
        return "DrawImage(image:40x400, 0, 0, 40, 40, 0, " + std::to_string(frame * 40) + ", 40, 40)";
    };
    const struct
    {
        const char* name;
        bool shown;
        float primary, depth, marker;
        // The first strip follows the primary and the second the marker: 0.5 gives trunc(4.5) = 4
        // and 0.05 gives trunc(8.55) = 8. Arc angles in degrees are 230 - 280 f, so the rising
        // slice runs from 90 (1.5708) to 34 (0.5934) for the ends 0.5 and 0.7. In the last case
        // 1.0 + 0.5 clamps to 1.0, both ends meet, and the clip and the last image drop out.
        std::vector<std::string> calls;
    } cases[] = {
        {"no depth shown: frames k = trunc(9 (1 - f))", false, 0.5f, 0.2f, 0.05f, {back, strip(4), strip(8)}},
        {"the ends clamp", false, 1.5f, 0.2f, 1.0f, {back, strip(0), strip(0)}},
        {"a rising slice, clockwise", true, 0.5f, 0.2f, 0.5f,
         {back, "SaveState()", "IntersectClipArc(20, 20, 20, 1.5708, 0.5934, true)", back, "RestoreState()",
          strip(4), strip(4), back}},
        {"a falling slice, counter-clockwise", true, 1.0f, -1.0f, 0.0f,
         {back, "SaveState()", "IntersectClipArc(20, 20, 20, -0.8727, 4.0143, false)", back, "RestoreState()",
          strip(0), strip(9), back}},
        {"equal clamped ends draw no ring", true, 1.0f, 0.5f, 0.0f, {back, strip(0), strip(9)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_knob->SetSmartValue(ISmartControl::ePrimary, c.primary);
        m_knob->SetSmartValue(ISmartControl::eSecondary, c.depth);
        m_knob->SetModulationPosition(c.marker);
        m_knob->ShouldDrawSecondary(c.shown);
        EXPECT_EQ(c.calls, Drawn());
    }
}

TEST_F(SmartKnobTest, MissingOrShortImagesAreSkippedOrShowTheirFirstFrame)
{
    // At 30 pixels the image is shorter than one 40-pixel frame. A full strip would show frame
    // trunc(9 x 0.8) = 7 for the value 0.2, but here the source stays at y 0. The clip is still
    // set and restored around the image that is not there.
    WriteImage("DialTop.png", 40, 30);
    m_knob->LoadImages("Test");
    m_knob->SetSmartValue(ISmartControl::ePrimary, 0.2f);
    m_knob->SetSmartValue(ISmartControl::eSecondary, 0.3f);
    m_knob->ShouldDrawSecondary(true);
    EXPECT_EQ((std::vector<std::string>{"SaveState()", "IntersectClipArc(20, 20, 20, 3.0369, 1.5708, true)",
                                        "RestoreState()", "DrawImage(image:40x30, 0, 0, 40, 40, 0, 0, 40, 40)"}),
              Drawn());
}

TEST_F(SmartKnobTest, TheLitSliceLandsBetweenTheTwoAnglesOnARealSurface)
{
    // This is the image drawn inside the clip, and the only one written, so any pixel outside the
    // slice must stay fully transparent. Its red of 1.0 differs from the helper's default and is
    // checked at the end.
    WriteImage("DialModBack.png", 40, 40, 1.0);
    m_knob->LoadImages("Test");
    // From straight up (0.5) clockwise to 34 degrees (0.7).
    m_knob->SetSmartValue(ISmartControl::ePrimary, 0.5f);
    m_knob->SetSmartValue(ISmartControl::eSecondary, 0.2f);
    m_knob->ShouldDrawSecondary(true);
    drawtest::PixelSurface surface(40, 40);
    m_knob->Draw(surface.Context());
    // Setting the variable to a folder saves the picture for viewing; the checks below are the
    // same either way.
    if (const char* shots = std::getenv("GALLERY_SHOTS"))
        cairo_surface_write_to_png(surface.Surface(), (std::string(shots) + "/smart-knob-slice.png").c_str());
    // Probes 12 pixels from the centre, by angle from the positive x axis.
    const struct
    {
        int x, y;
        bool lit;
    } probes[] = {
        {26, 10, true},  // 60 degrees
        {22, 8, true},   // 80 degrees
        {28, 12, true},  // 45 degrees
        {14, 10, false}, // 120 degrees
        {32, 20, false}, // 0 degrees
        {26, 30, false}, // -60 degrees
    };
    // The lit probes lie at least ten degrees inside the slice of 34 to 90 degrees, about two
    // pixels at this radius, so that smoothed edges cannot affect an exact 255 or 0. Surface y
    // grows downwards: (26, 10) is 6 right of and 10 above the centre.
    for (const auto& p : probes) {
        EXPECT_EQ(p.lit ? 255 : 0, surface.Alpha(p.x, p.y)) << p.x << "," << p.y;
    }
    EXPECT_EQ(255, surface.Colour(26, 10).iRed());
}

} // namespace

} // namespace SmartKnobTests_
