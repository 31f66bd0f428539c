// The smart fader on a 20 x 120 control under a root, with synthetic events:
// how far a drag moves each end, what the listener hears, and the plain and
// modulated layouts it draws on the recording context from images written
// into the resource folder.

#include "RootedControlFixture.h"

#include "RecordingGraphicsContext.h"
#include "ScriptedMouseBackEnd.h"

#include "editor/SmartFader.h"
#include "editor/SmartKnob.h"

#include "VCtrl/CtrlEvent.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace SmartFaderTests_ {

namespace {

using drawtest::RecordingGraphicsContext;
using VCtrl::CtrlEvent;

// Records the event ID with its key code, the field in which the fader passes the dragged part to
// its listener.
class PartListener : public VCtrl::ICtrlListener
{
public:
    void ControlEvent(CtrlEvent* event) override { heard.push_back({event->EventID(), event->GetKeyCode()}); }
    std::vector<std::pair<int, int>> heard;
};

// The fader lies at the root's origin, so a point sent to the root has the same coordinates in the
// fader.
class SmartFaderTest : public editortest::RootedControlFixture
{
protected:
    void SetUp() override
    {
        RootedControlFixture::SetUp();
        m_fader = VObjectRef<SmartFader>(new SmartFader(), true);
        m_fader->Init(3, SRect(0, 0, 20, 120), m_root.Get(), &m_listener);
    }
    void ReleaseControls() override { m_fader = VObjectRef<SmartFader>(); }

    // The primary goes before the depth, which is added to it: Set(0.5, 0.2, ...) puts the
    // secondary at 0.7.
    void Set(float primary, float depth, bool shown)
    {
        m_fader->SetSmartValue(ISmartControl::ePrimary, primary);
        m_fader->SetSmartValue(ISmartControl::eSecondary, depth);
        m_fader->ShouldDrawSecondary(shown);
    }

    // Writes a blank picture, as the recorder names images by size alone. Images that have to be
    // told apart in the expected calls therefore need different sizes.
    void WriteImage(const std::string& folder, const std::string& name, int width, int height)
    {
        const std::string path = Resources() + "/Images/Smart/Fader/" + folder;
        // Creates missing parent folders as well and accepts a folder that already exists.
        std::filesystem::create_directories(path);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_surface_write_to_png(surface, (path + "/" + name).c_str());
        cairo_surface_destroy(surface);
    }

    std::vector<std::string> Drawn()
    {
        RecordingGraphicsContext context;
        m_fader->Draw(context);
        return context.Calls();
    }

    VObjectRef<SmartFader> m_fader;
    PartListener m_listener;
};

// A drag divides the mouse travel by the height 120, and Shift takes a tenth of that: 60 pixels
// move by 0.5, or by 0.05 with Shift. Shift also turns off the hold: 360 pixels down are 3 * 0.1 =
// 0.3, taking the secondary from 0.7 through 0.5 to 0.4. Without it, 42 pixels down are 0.35, and
// 0.7 - 0.35 + 0.1 = 0.45. The last case starts a new measure at each modifier change, so a move
// at the same height changes nothing.
TEST_F(SmartFaderTest, DragsOverTheHeightMoveByOneAndShiftPassesTheOtherEnd)
{
    struct Step
    {
        int y, modifiers;
        float primary, secondary;
    };
    const struct
    {
        const char* name;
        float primary, depth;
        bool shown;
        int pressY, modifiers;
        int part;
        std::vector<Step> steps;
    } cases[] = {
        {"both over half the height", 0.2f, 0.1f, false, 60, 0, ISmartControl::ePrimaryAndSecondary,
         {{0, 0, 0.7f, 0.8f}}},
        {"Shift is a tenth", 0.2f, 0.1f, false, 60, 1, ISmartControl::ePrimaryAndSecondary, {{0, 1, 0.25f, 0.35f}}},
        {"the depth stops on the main value", 0.5f, 0.2f, true, 36, 0, ISmartControl::eSecondary,
         {{60, 0, 0.5f, 0.5f}, {66, 0, 0.5f, 0.5f}, {72, 0, 0.5f, 0.5f}, {78, 0, 0.5f, 0.45f}}},
        {"with Shift it passes straight on", 0.5f, 0.2f, true, 36, 1, ISmartControl::eSecondary,
         {{36 + 360, 1, 0.5f, 0.4f}}},
        {"the main cap with Alt moves alone", 0.5f, 0.2f, true, 56, 4, ISmartControl::ePrimary,
         {{56 - 12, 4, 0.6f, 0.7f}, {56 - 30, 4, 0.7f, 0.7f}}},
        {"a modifier change re-anchors without a jump", 0.2f, 0.1f, false, 60, 0, ISmartControl::ePrimaryAndSecondary,
         {{30, 0, 0.45f, 0.55f}, {30, 1, 0.45f, 0.55f}, {18, 1, 0.46f, 0.56f}, {18, 0, 0.46f, 0.56f},
          {6, 0, 0.56f, 0.66f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set(c.primary, c.depth, c.shown);
        // Cleared after the values are set, so that the first event heard is the press.
        m_listener.heard.clear();
        m_root->OnMouseLButtonDown(SPoint(10, c.pressY), c.modifiers);
        // The press makes the fader the modal control, and the release must give that up again.
        // One row drags to y = 396, far below the fader, and still has to move it.
        EXPECT_EQ(m_fader.Get(), VCtrl::Ctrl::ModalCtrl());
        ASSERT_FALSE(m_listener.heard.empty());
        EXPECT_EQ(std::make_pair(int(CtrlEvent::kMouseLBD), c.part), m_listener.heard.front());
        for (const Step& step : c.steps) {
            m_listener.heard.clear();
            m_root->OnMouseMove(SPoint(10, step.y), step.modifiers);
            EXPECT_NEAR(step.primary, m_fader->GetPrimary(), 1e-5) << step.y;
            EXPECT_NEAR(step.secondary, m_fader->GetSecondary(), 1e-5) << step.y;
            // Exactly one report per move, even when the value stays put, as at y = 66 and 72
            // where the secondary is held on the primary.
            EXPECT_EQ((std::vector<std::pair<int, int>>{{CtrlEvent::kCtrlValCh, c.part}}), m_listener.heard);
        }
        m_root->OnMouseLButtonUp(SPoint(10, c.steps.back().y), 0);
        EXPECT_EQ(nullptr, VCtrl::Ctrl::ModalCtrl());
        EXPECT_EQ(SmartControl::eDragNone, m_fader->GetDragMode());
    }
}

// The point lies on the main cap, where a left press would report a real part, so the zeros show
// that these clicks skip the zone choice.
TEST_F(SmartFaderTest, OtherClicksReportPartZeroAndADisabledFaderChangesNothing)
{
    Set(0.5f, 0.2f, true);
    const SPoint cap(10, 56);
    EXPECT_FALSE(m_fader->OnMouseLButtonDblClick(cap, 2));
    EXPECT_TRUE(m_fader->OnMouseRButtonDown(cap, 1));
    EXPECT_TRUE(m_fader->OnMouseRButtonUp(cap, 8));
    EXPECT_EQ((std::vector<std::pair<int, int>>{
                  {CtrlEvent::kMouseLDC, 0}, {CtrlEvent::kMouseRBD, 0}, {CtrlEvent::kMouseRBU, 0}}),
              m_listener.heard);
    EXPECT_EQ(nullptr, VCtrl::Ctrl::ModalCtrl()) << "the slider's own handling never ran";
    EXPECT_FLOAT_EQ(0.5f, m_fader->GetPrimary());

    // The drag is begun while the fader is enabled and disabled halfway, so the move arrives with
    // a drag mode already set.
    m_root->OnMouseLButtonDown(cap, 0);
    m_fader->SetEnabled(false);
    // Dropped after the press, which was itself reported, so the list shows what the move sends.
    m_listener.heard.clear();
    // The move is still answered with true although it changes nothing.
    EXPECT_TRUE(m_fader->OnMouseMove(SPoint(10, 0), 0));
    EXPECT_FLOAT_EQ(0.5f, m_fader->GetPrimary());
    EXPECT_FLOAT_EQ(0.7f, m_fader->GetSecondary());
    EXPECT_TRUE(m_listener.heard.empty());
    // Ends the press begun above, even though the fader is now disabled.
    m_root->OnMouseLButtonUp(SPoint(10, 0), 0);
}

// The cap rows fit 4 + 101 * (1 - value), cut to whole pixels: 0.5 gives 54 and 0.7 gives 34. In
// the modulated layout the lower cap stands 5 further down, so the main cap is at 59 when the
// depth goes up. The fill runs from the upper cap's row to 7 below the lower end's row: 54 + 7 -
// 34 = 27.
TEST_F(SmartFaderTest, PlainAndModulatedLayouts)
{
    // The track and the fill come from the folder named to LoadImages, the caps and the marker
    // from Common. Each file has its own size, which identifies it in the recorded calls.
    WriteImage("Test", "FaderTrack.png", 20, 120);
    WriteImage("Test", "FaderTrackModFill.png", 18, 120);
    WriteImage("Common", "FaderCap.png", 16, 10);
    WriteImage("Common", "FaderModCapUp.png", 16, 11);
    WriteImage("Common", "FaderModCapDown.png", 16, 12);
    WriteImage("Common", "FaderCapUp.png", 16, 13);
    WriteImage("Common", "FaderCapDown.png", 16, 14);
    WriteImage("Common", "FaderModPoint.png", 20, 5);
    // Comes after the files are written, since they have to exist when the fader loads them.
    m_fader->LoadImages("Test");
    const std::string track = "DrawImage(image:20x120, 0, 0)";
    const struct
    {
        const char* name;
        float primary, depth;
        bool shown;
        std::vector<std::string> calls;
    } cases[] = {
        {"plain", 0.5f, 0.2f, false,
         {track, "DrawImage(image:20x5, 0, 57)", "DrawImage(image:16x10, 2, 54)"}},
        {"equal clamped ends draw plainly", 1.2f, 0.5f, true,
         {track, "DrawImage(image:20x5, 0, 4)", "DrawImage(image:16x10, 2, 4)"}},
        {"upward", 0.5f, 0.2f, true,
         {track, "DrawImage(image:18x120, 0, 34, 18, 27, 0, 34, 18, 27)", "DrawImage(image:20x5, 0, 57)",
          "DrawImage(image:16x14, 2, 59)", "DrawImage(image:16x11, 2, 34)"}},
        {"downward", 0.5f, -0.3f, true,
         {track, "DrawImage(image:18x120, 0, 54, 18, 37, 0, 54, 18, 37)", "DrawImage(image:20x5, 0, 57)",
          "DrawImage(image:16x12, 2, 89)", "DrawImage(image:16x13, 2, 54)"}},
        {"both above 0.95 lay out downward", 0.97f, 0.5f, true,
         {track, "DrawImage(image:18x120, 0, 7, 18, 4, 0, 7, 18, 4)", "DrawImage(image:20x5, 0, 7)",
          "DrawImage(image:16x12, 2, 9)", "DrawImage(image:16x13, 2, 7)"}},
        {"both below 0.05 lay out upward", 0.04f, -0.5f, true,
         {track, "DrawImage(image:18x120, 0, 105, 18, 2, 0, 105, 18, 2)", "DrawImage(image:20x5, 0, 105)",
          "DrawImage(image:16x14, 2, 105)", "DrawImage(image:16x11, 2, 105)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Near the limits the layout does not follow the sign of the depth: 0.97 with depth 0.5
        // puts the main cap on top, and 0.04 with depth -0.5 puts it below.
        Set(c.primary, c.depth, c.shown);
        EXPECT_EQ(c.calls, Drawn());
    }
}

// With no plain cap to take a width from, x is the middle of the fader, 20 / 2 = 10, instead of 2.
// The height 59 is the same as in the full upward layout, and images that were not found add no
// calls.
TEST_F(SmartFaderTest, WithoutACapImageTheCapsStandOnTheMiddleColumn)
{
    // Only one of the shared caps is left.
    RemoveResource("Images/Smart/Fader/Common");
    WriteImage("Common", "FaderCapDown.png", 16, 14);
    // No images are written for this folder, so the track and the fill stay out of the drawing.
    m_fader->LoadImages("Missing");
    Set(0.5f, 0.2f, true);
    EXPECT_EQ((std::vector<std::string>{"DrawImage(image:16x14, 10, 59)"}), Drawn());
}

// Events go straight to the knob and the fader, so the points are in each control's own
// coordinates.
TEST_F(SmartFaderTest, TheCursorFollowsTheZoneAndTheDragMode)
{
    // Set up before any cursor is shown, so that the requests of both controls end up in its
    // record.
    mousetest::ScopedScriptedBackEnd mouse;
    VObjectRef<SmartKnob> knob(new SmartKnob(), true);
    knob->Init(4, SRect(40, 0, 40, 40), m_root.Get(), nullptr);
    // The cursor kind each recorded image cursor stands for.
    auto shown = [&] {
        std::vector<std::string> kinds;
        // Takes the record away, so each call of the lambda sees just the cursors shown since the
        // one before.
        for (const std::string& call : mouse.BackEnd().TakeCalls()) {
            // Only the cursors shown count, not the pointer's visibility.
            if (call == "show" || call == "hide")
                continue;
            // A call that matches none of the four cursors keeps its raw text and so shows up in
            // the failure message.
            std::string kind = call;
            for (int type : {Cursors::ModulateUpDown, Cursors::ModulateRotary, Cursors::AndModulateUpDown,
                             Cursors::AndModulateRotary}) {
                const VApplication::VMouseCursor* cursor = Cursors::GetCursor(Cursors::ECursorType(type));
                // Matches the start of the call, with a blank after the serial so that 1 does not
                // match 12.
                if (cursor != nullptr && cursor->GetPlatformCursor() != nullptr &&
                    call.rfind("image " + std::to_string(cursor->GetPlatformCursor()->serial) + " ", 0) == 0)
                    kind = std::to_string(type);
            }
            kinds.push_back(kind);
        }
        return kinds;
    };
    const std::string upDown = std::to_string(Cursors::ModulateUpDown);
    const std::string rotary = std::to_string(Cursors::ModulateRotary);
    const std::string andUpDown = std::to_string(Cursors::AndModulateUpDown);
    const std::string andRotary = std::to_string(Cursors::AndModulateRotary);

    // Hovering: the knob without the depth shown drags both.
    knob->SetSmartValue(ISmartControl::ePrimary, 0.5f);
    knob->OnMouseMove(SPoint(20, 20), 0);
    EXPECT_EQ((std::vector<std::string>{andRotary}), shown());
    knob->ShouldDrawSecondary(true);
    knob->OnMouseMove(SPoint(20, 20), 0);
    knob->OnMouseMove(SPoint(20, 20), 4);
    knob->OnMouseMove(SPoint(38, 20), 0);
    // The centre drags both ends or, with Alt, the main one alone, and has the same cursor either
    // way; (38, 20) is on the ring and gets the other.
    EXPECT_EQ((std::vector<std::string>{andRotary, andRotary, rotary}), shown());

    // The fader's drag keeps its cursor until the release.
    Set(0.5f, 0.2f, true);
    m_fader->OnMouseMove(SPoint(10, 56), 0);
    m_fader->OnMouseLButtonDown(SPoint(10, 36), 0);
    m_fader->OnMouseMove(SPoint(10, 56), 0);
    m_fader->OnMouseLButtonUp(SPoint(10, 56), 0);
    // The press on the modulation cap picks the up-down cursor, and the move to y = 56 keeps it
    // although that point is the main cap. The release there shows the rotary cursor, not the one
    // the first hover gave.
    EXPECT_EQ((std::vector<std::string>{andUpDown, upDown, upDown, andRotary}), shown());
    m_fader->ShouldDrawSecondary(false);
    m_fader->OnMouseMove(SPoint(10, 0), 0);
    // Without the depth shown the fader uses this same cursor, even at the very top.
    EXPECT_EQ((std::vector<std::string>{andRotary}), shown());
}

} // namespace

} // namespace SmartFaderTests_
