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

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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
    bool RenderUntil(const std::function<bool()>& done, int blocks = 400)
    {
        for (int i = 0; i < blocks; ++i) {
            if (done())
                return true;
            m_host->Render(256);
            m_host->Dispatch(effEditIdle);
        }
        return done();
    }
    // The light's centre pixel as red, green, blue.
    std::vector<int> LightColour(VCtrl::Ctrl* light)
    {
        const SRect r = AbsRectOf(light);
        std::vector<uint32_t> pixels;
        if (!m_window.Pixels(pixels))
            return {};
        const uint32_t pixel = m_window.PixelAt(pixels, r.m_origin.m_x + r.m_size.m_width / 2 + 2,
                                                r.m_origin.m_y + r.m_size.m_height / 2 + 2);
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
    // hold either delivery up: a pair whose taps the test itself saw more
    // than 4 ms off the half second is repeated, after a pause that makes
    // the next first tap count for nothing.
    const SPoint tap = Centre(m_panel->GetTapBox());
    using Clock = std::chrono::steady_clock;
    auto sinceTap = [&] {
        VCtrl::CUILockScope lock;
        return m_panel->GetTapBox()->GetStopWatch().GetElapsedTime();
    };
    // When the box took the tap; the click's time when it never did.
    auto tapAndWait = [&] {
        const double before = sinceTap();
        const Clock::time_point clicked = Clock::now();
        if (!m_window.Click(tap.m_x, tap.m_y))
            return clicked;
        // Only the events, as the host's idle begins: no pass or painting
        // in between.
        while (Clock::now() < clicked + std::chrono::seconds(2)) {
            {
                VCtrl::CUILockScope lock;
                VCtrl::CX11Stage::DispatchEvents();
            }
            if (sinceTap() < before)
                return Clock::now();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return clicked;
    };
    bool onTime = false;
    for (int attempt = 0; attempt < 4 && !onTime; ++attempt) {
        IdleFor(std::chrono::milliseconds(1300));
        const Clock::time_point firstClick = Clock::now();
        const Clock::time_point firstTaken = tapAndWait();
        // The idle may paint for a while: it stops well before the second click.
        while (Clock::now() < firstClick + std::chrono::milliseconds(400)) {
            m_host->Dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_until(firstClick + std::chrono::milliseconds(500));
        const Clock::time_point secondTaken = tapAndWait();
        const double apart = std::chrono::duration<double>(secondTaken - firstTaken).count();
        onTime = std::fabs(apart - 0.5) <= 0.004;
    }
    ASSERT_TRUE(onTime) << "no pair of taps half a second apart in four tries";
    ASSERT_TRUE(RenderUntil([&] { return std::fabs(SynthTempo() - 129.0f) > 1.0f; })) << SynthTempo();
    m_host->Render(256);
    EXPECT_NEAR(120.0f, SynthTempo(), 1.0f);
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
    m_host->Render(256);
    IdleFor(std::chrono::milliseconds(100));
    const std::vector<int> off = LightColour(light);

    m_host->Render(256, {TestHost::Midi(0, 0x99, 36, 100)});
    ASSERT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return light->BoolValue();
    }));
    IdleFor(std::chrono::milliseconds(30));
    const std::vector<int> lit = LightColour(light);
    Shot("master-controls-midi-on.png");
    EXPECT_GT(lit[1], 180) << "bright green";
    EXPECT_LT(off[1], 80) << "dark green";
    // Ten ticks of 40 ms later it is off again; blocks keep coming, so a
    // slow machine does not see the warning yet.
    const auto litAt = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < litAt + std::chrono::milliseconds(480)) {
        m_host->Render(256);
        IdleFor(std::chrono::milliseconds(20));
    }
    {
        VCtrl::CUILockScope lock;
        EXPECT_FALSE(light->BoolValue());
    }
    // The repaint can trail the state on a loaded machine.
    EXPECT_TRUE(IdleUntil([&] { return LightColour(light) == off; }, std::chrono::milliseconds(1000)));
    EXPECT_EQ(off, LightColour(light));
    m_host->Render(256);

    // No block for two seconds (the stored time has one-second steps).
    ASSERT_TRUE(m_kriel->IsAudioRunning());
    ASSERT_TRUE(IdleUntil([&] { return LightStyle() == warning; }, std::chrono::milliseconds(4000)));
    IdleFor(std::chrono::milliseconds(60));
    const std::vector<int> warned = LightColour(light);
    Shot("master-controls-not-processing.png");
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
