// The master controls in the instrument's editor in a host's window under
// Xvfb, the host answering as the product's own standalone application
// with its transport stopped, so the instrument plays on its own tempo: an
// XTEST drag on the BPM box and two clicks on the tap box set the tempo the
// pattern plays at, a note lights the MIDI light and blocks that stop make
// it warn. The small widgets' gallery skin is shown by skinview's viewer.
// Screenshots are kept under the build folder's "test-shots".

#include "EditorWindowFixture.h"

#include "core/Message.h"
#include "editor/MasterControlsPanel.h"
#include "editor/RootControl.h"
#include "editor/SmallWidgets.h"
#include "editor/TempoBoxes.h"
#include "model/Engine.h"

#include "SkinView.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlStyle.h"
#include "VCtrl/linux/CX11Stage.h"

#include "VDSP/SongInfo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace MasterControlsWindowTests_ {

using brontel::test::EditorWindowFixture;
using brontel::test::TestHost;

namespace {

constexpr float kTempoWindowRate = 48000.0f;

class MasterControlsWindow : public EditorWindowFixture
{
protected:
    // The editor open in the host's window; the host names itself as the
    // standalone application and gives no tempo.
    Editor* OpenEditor()
    {
        m_kriel = MakeInstrument();
        Editor* editor = m_kriel != nullptr ? m_kriel->GetProductEditor() : nullptr;
        if (editor == nullptr)
            return nullptr;
        m_host->SetVendor("Orvandel");
        m_host->SetProduct("Standalone");
        m_host->Start(kTempoWindowRate, 256);
        VstTimeInfo& t = m_host->TimeInfo();
        t = VstTimeInfo();
        t.sampleRate = kTempoWindowRate;
        t.timeSigNumerator = 4;
        t.timeSigDenominator = 4;
        t.flags = kVstTimeSigValid;
        if (m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return nullptr;
        IdleFor(std::chrono::milliseconds(400));
        VCtrl::CUILockScope lock;
        m_panel = static_cast<MasterControlsPanel*>(editor->GetRoot()->GetChildWithNameAndClass(
            "MasterControls", MasterControlsPanel::TheClass(), true));
        return m_panel != nullptr ? editor : nullptr;
    }
    SRect AbsRectOf(VCtrl::Ctrl* control)
    {
        VCtrl::CUILockScope lock;
        return control->AbsRect();
    }
    float ShownTempo()
    {
        VCtrl::CUILockScope lock;
        return m_panel->GetTempoBox()->GetTempo();
    }
    float SynthTempo() { return m_kriel->GetSongInfo()->m_bpm; }
    // Blocks with the editor's idle between, until the condition holds.
    bool RenderUntil(const std::function<bool()>& done)
    {
        // The limit only stops a hang.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            m_host->Render(256);
            m_host->Dispatch(effEditIdle);
        }
        return true;
    }
    // Blocks with 20 ms of the host's idle between, until the condition
    // holds: a loaded machine under a sanitizer may take seconds over the
    // passes that a quiet one runs in a few hundred milliseconds.
    bool RenderAndIdleUntil(const std::function<bool()>& done,
                            std::chrono::milliseconds limit = std::chrono::minutes(2))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            m_host->Render(256);
            IdleFor(std::chrono::milliseconds(20));
        }
        return true;
    }
    // The light's centre pixel as red, green, blue.
    std::vector<int> LightColour(VCtrl::Ctrl* light)
    {
        const SRect r = AbsRectOf(light);
        uint32_t pixel = 0;
        if (!m_window.Pixel(r.m_origin.m_x + r.m_size.m_width / 2 + 2, r.m_origin.m_y + r.m_size.m_height / 2 + 2,
                            pixel))
            return {};
        return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
                static_cast<int>(pixel & 0xff)};
    }
    VCtrl::CtrlStyle* LightStyle()
    {
        VCtrl::CUILockScope lock;
        return m_panel->GetMIDILight()->GetStyle();
    }

    Kriel* m_kriel = nullptr;
    MasterControlsPanel* m_panel = nullptr;
};

TEST_F(MasterControlsWindow, ADragOnTheBPMBoxAndTwoTapsSetTheTempoThePatternPlaysAt)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    {
        VCtrl::CUILockScope lock;
        ASSERT_FALSE(editor->GetRoot()->InVSTHost());
        ASSERT_TRUE(m_panel->GetTempoBox()->IsEnabled());
    }
    Shot("master-controls-editor.png");

    // A hit on every step of the first engine's current pattern.
    {
        VCtrl::CUILockScope lock;
        const int pattern = m_kriel->GetCurrentPatternOfCurrentEngineIndex();
        for (unsigned s = 0; s < 32; ++s)
            if (Step* step = m_kriel->GetStep(s, static_cast<unsigned>(pattern), 0))
                step->SetStepOn();
    }

    // 30 pixels up in the box's whole-beat zone: 120 becomes 129.
    const SRect box = AbsRectOf(m_panel->GetTempoBox());
    const int x = box.m_origin.m_x + 15;
    const int y = box.m_origin.m_y + box.m_size.m_height / 2;
    ASSERT_TRUE(m_window.Drag(x, y, x, y - 30));
    IdleFor(std::chrono::milliseconds(100));
    ASSERT_TRUE(RenderUntil([&] { return SynthTempo() == 129.0f; })) << SynthTempo();
    EXPECT_FLOAT_EQ(129.0f, ShownTempo());
    IdleFor(std::chrono::milliseconds(100));
    Shot("master-controls-129.png");

    // The instrument plays on its own: a 1/16 at 129 BPM and 48 kHz is
    // 5581.4 frames.
    m_kriel->SendMessageToSynth(MessageType::e_setPlaybackState, -1, -1, -1, -1, -1, -1, SValue(true), SValue(0),
                                SValue(0));
    m_host->Render(256);
    m_host->Render(5581 * 12);
    // The kick's tail is still at an eighth of its peak when the next hit comes.
    std::vector<long> onsets = OnsetsIn(m_host->Output(0), 1500, 0.3f, 0.5f);
    // A hit that began in the block before the run is not whole.
    if (!onsets.empty() && onsets.front() < 1000)
        onsets.erase(onsets.begin());
    ASSERT_GE(onsets.size(), 8u) << ::testing::PrintToString(onsets);
    for (size_t i = 1; i < onsets.size(); ++i)
        EXPECT_NEAR(48000.0 * 60.0 / 129.0 / 4.0, static_cast<double>(onsets[i] - onsets[i - 1]), 1.0)
            << ::testing::PrintToString(onsets);
    m_kriel->SendMessageToSynth(MessageType::e_setPlaybackState, -1, -1, -1, -1, -1, -1, SValue(false),
                                SValue(0), SValue(0));
    m_host->Render(256);

    // Two clicks half a second apart, after each of which the window's
    // events are read until the box has taken the tap. A busy machine may
    // hold either delivery up, so the tempo is checked against the interval
    // the test itself saw between the two event readings that took the
    // taps; a pair whose readings took too long to pin that interval down
    // (or whose clicks came far off the half second) is repeated, after a
    // pause that makes the next first tap count for nothing.
    const SPoint tap = Centre(m_panel->GetTapBox());
    using Clock = std::chrono::steady_clock;
    auto sinceTap = [&] {
        VCtrl::CUILockScope lock;
        return m_panel->GetTapBox()->GetStopWatch().GetElapsedTime();
    };
    // From just before to just after the event reading that took the tap;
    // nothing when the box never took it.
    struct Reading
    {
        Clock::time_point from, to;
        bool taken = false;
    };
    auto tapAndWait = [&] {
        Reading reading;
        const double before = sinceTap();
        const Clock::time_point clicked = Clock::now();
        if (!m_window.Click(tap.m_x, tap.m_y))
            return reading;
        // Only the events, as the host's idle begins: no pass or painting
        // in between.
        while (Clock::now() < clicked + std::chrono::seconds(2)) {
            reading.from = Clock::now();
            {
                VCtrl::CUILockScope lock;
                VCtrl::CX11Stage::DispatchEvents();
            }
            reading.to = Clock::now();
            if (sinceTap() < before) {
                reading.taken = true;
                return reading;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return reading;
    };
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    // The tempo the taps set lies between these.
    double slowest = 0.0, fastest = 0.0;
    bool pinned = false;
    for (int attempt = 0; attempt < 4 && !pinned; ++attempt) {
        IdleFor(std::chrono::milliseconds(1300));
        const Clock::time_point firstClick = Clock::now();
        const Reading first = tapAndWait();
        // The idle may paint for a while, far longer under a sanitizer on a
        // busy machine: no call starts that the longest one so far would
        // carry past the second click.
        Clock::duration longestIdle{};
        for (;;) {
            const Clock::time_point idleAt = Clock::now();
            if (idleAt + 2 * longestIdle >= firstClick + std::chrono::milliseconds(450))
                break;
            m_host->Dispatch(effEditIdle);
            longestIdle = std::max(longestIdle, Clock::now() - idleAt);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_until(firstClick + std::chrono::milliseconds(500));
        const Reading second = tapAndWait();
        if (!first.taken || !second.taken)
            continue;
        const double longest = seconds(second.to - first.from);
        const double shortest = seconds(second.from - first.to);
        slowest = 60.0 / longest;
        fastest = 60.0 / shortest;
        // 4 ms at most between the bounds: two BPM around 120. The bounds
        // must also leave out the 129 set before, so that any change of the
        // tempo shows the taps were taken (a busy machine can bring the
        // second click early enough for a tempo within a BPM of 129).
        pinned = longest - shortest <= 0.004 && shortest >= 0.4 && longest <= 0.6 &&
                 (fastest < 129.0 || slowest > 129.0);
    }
    ASSERT_TRUE(pinned) << "no pair of taps whose interval the test could pin down in four tries";
    ASSERT_TRUE(RenderUntil([&] { return SynthTempo() != 129.0f; })) << SynthTempo();
    m_host->Render(256);
    EXPECT_GE(SynthTempo(), slowest - 0.01);
    EXPECT_LE(SynthTempo(), fastest + 0.01);
    // The box follows the synth's report.
    ASSERT_TRUE(IdleUntil([&] { return ShownTempo() == SynthTempo(); })) << ShownTempo() << " " << SynthTempo();
    IdleFor(std::chrono::milliseconds(100));
    Shot("master-controls-tapped.png");
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

TEST_F(MasterControlsWindow, ANoteLightsTheMIDILightAndStoppedBlocksTurnItToTheWarning)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    VCtrl::CtrlButton* light = m_panel->GetMIDILight();
    VCtrl::CtrlStyle* normal = VCtrl::CtrlStyle::FindStyleWithName("MIDIIndiStyle");
    VCtrl::CtrlStyle* warning = VCtrl::CtrlStyle::FindStyleWithName("MIDIIndiErrorStyle");
    // A slow open can leave the not-processing warning showing; blocks
    // clear it, and the repaint can trail the style.
    ASSERT_TRUE(RenderAndIdleUntil([&] { return LightStyle() == normal; }));
    std::vector<int> off;
    ASSERT_TRUE(RenderAndIdleUntil([&] {
        off = LightColour(light);
        return off.size() == 3 && off[0] < 90;
    }));

    m_host->Render(256, {TestHost::Midi(0, 0x99, 36, 100)});
    ASSERT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return light->BoolValue();
    }));
    // The repaint can trail the state on a loaded machine; blocks keep
    // coming while it does, so the not-processing warning does not come
    // first.
    std::vector<int> lit;
    RenderAndIdleUntil([&] {
        lit = LightColour(light);
        return lit.size() == 3 && lit[1] > 180;
    });
    Shot("master-controls-midi-on.png");
    ASSERT_EQ(3u, lit.size());
    EXPECT_GT(lit[1], 180) << "bright green";
    EXPECT_LT(off[1], 80) << "dark green";
    // Ten passes later it is off again (the panel's own tests count them),
    // however slowly the passes run.
    EXPECT_TRUE(RenderAndIdleUntil([&] {
        VCtrl::CUILockScope lock;
        return !light->BoolValue();
    }));
    EXPECT_TRUE(RenderAndIdleUntil([&] { return LightColour(light) == off; }));
    EXPECT_EQ(off, LightColour(light));
    m_host->Render(256);

    // No block for two seconds (the stored time has one-second steps).
    ASSERT_TRUE(m_kriel->IsAudioRunning());
    ASSERT_TRUE(IdleUntil([&] { return LightStyle() == warning; }));
    std::vector<int> warned;
    IdleUntil([&] {
        warned = LightColour(light);
        return warned.size() == 3 && warned[0] > 90 && warned[1] < 60;
    });
    Shot("master-controls-not-processing.png");
    ASSERT_EQ(3u, warned.size());
    EXPECT_GT(warned[0], 90);
    EXPECT_LT(warned[1], 60);
    m_host->Render(256);
    EXPECT_TRUE(IdleUntil([&] { return LightStyle() == normal; }));
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// Not on the instrument's window: skinview's own, with the editor's classes
// and styles started as a host's load starts them.
class WidgetGallery : public sandbox::HomeSandboxTest
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "no DISPLAY";
        Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
        InitializeLibraryOnLoad();
        m_bStarted = true;
    }
    void TearDown() override
    {
        if (m_bStarted)
            UninitializeLibraryOnUnload();
    }
    bool m_bStarted = false;
};

TEST_F(WidgetGallery, TheSmallWidgetsAndTempoControlsShowInSkinview)
{
    const std::string shot = std::string(BRONTEL_BUILD_ROOT) + "/test-shots/widgets-gallery.png";
    ::mkdir(BRONTEL_BUILD_ROOT "/test-shots", 0755);
    skinview::SkinViewer viewer;
    std::string error;
    ASSERT_TRUE(viewer.OpenPainted(std::string(TVK_EDITOR_TEST_SKINS) + "/widgets-gallery.skin", error)) << error;
    {
        VCtrl::CUILockScope lock;
        VCtrl::CtrlRootVstGui* root = viewer.Root();
        EXPECT_NE(nullptr, root->GetChildWithNameAndClass("Kick", KickButton::TheClass(), true));
        EXPECT_NE(nullptr, root->GetChildWithNameAndClass("Short", AutoShorteningLabel::TheClass(), true));
        EXPECT_NE(nullptr, root->GetChildWithNameAndClass("Clock", SyncTimer::TheClass(), true));
        EXPECT_NE(nullptr, root->GetChildWithNameAndClass("Bordered", AutoBorderedPanel::TheClass(), true));
        EXPECT_NE(nullptr, root->GetChildWithNameAndClass("Tempo", TempoBox::TheClass(), true));
        EXPECT_NE(nullptr, root->GetChildWithNameAndClass("Tap", TapTempoBox::TheClass(), true));
        EXPECT_NE(nullptr, root->GetChildWithNameAndClass("Spring", TimedKnob::TheClass(), true));
    }
    viewer.RunPasses(3);
    ASSERT_TRUE(viewer.Shot(shot, error)) << error;
    viewer.Close();
}

} // namespace

} // namespace MasterControlsWindowTests_
