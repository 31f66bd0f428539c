// The synth page in the instrument's own editor, in a host's window under
// Xvfb: while a test drum plays noise through its filter with the cutoff
// moved by voice LFO 1, the visualiser's picture moves; a drag down on the
// cutoff knob reaches the synth and the next hit has far less treble.

#include "EditorWindowFixture.h"

#include "core/Kriel.h"
#include "core/Message.h"
#include "effects/AllocationManager.h"
#include "editor/Editor.h"
#include "editor/TabbedPanel.h"
#include "model/Engine.h"
#include "synth_editor/SynthEditor.h"
#include "synth_editor/VizPanel.h"

#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlToolTip.h"
#include "editor/RootControl.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace SynthPageWindowTests_ {

namespace {

using brontel::test::EditorWindowFixture;

// The synth side's e_setEngineParameter messages as they are handled.
class ParameterTap : public IMessageHandler
{
public:
    void HandleMessage(Message* message) override
    {
        if (message == nullptr || message->GetMessageType() != MessageType::e_setEngineParameter)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back({message->GetValue0().ValueAsInt(), message->GetValue1().ValueAsInt(),
                          message->GetValue2().ValueAsFloat()});
    }
    struct Seen
    {
        int parameter;
        int source;
        float value;
    };
    std::vector<Seen> Taken()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

// Energy above 2 kHz: a second-order high-pass (Butterworth) at 2 kHz.
double TrebleEnergy(const std::vector<float>& in, size_t from, size_t to, double rate)
{
    const double w = 2.0 * 3.14159265358979 * 2000.0 / rate;
    const double alpha = std::sin(w) / (2.0 * 0.7071);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0;
    const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, energy = 0;
    for (size_t i = from; i < to && i < in.size(); ++i) {
        const double x = in[i];
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        energy += y * y;
    }
    return energy;
}

class SynthPageWindow : public EditorWindowFixture
{
protected:
    static constexpr float kRate = 48000.0f;
    static constexpr int kBlock = 256;

    void TearDown() override
    {
        if (m_kriel != nullptr)
            m_kriel->SetSynthMessageTap(nullptr);
        m_page = nullptr;
        EditorWindowFixture::TearDown();
    }

    bool Open()
    {
        m_kriel = MakeInstrument();
        Editor* editor = m_kriel != nullptr ? m_kriel->GetProductEditor() : nullptr;
        if (editor == nullptr || m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return false;
        m_host->Start(kRate, kBlock);
        IdleFor(std::chrono::milliseconds(200));
        VCtrl::CUILockScope lock;
        TabbedPanel* tabs = editor->GetGlobalTabs();
        for (int i = 0; tabs != nullptr && i < tabs->PanelCount(); ++i)
            if (auto* page = dynamic_cast<SynthEditor*>(tabs->PanelAtIndex(i)))
                m_page = page;
        if (m_page == nullptr)
            return false;
        tabs->SelectPanel(m_page);
        m_kriel->SetSynthMessageTap(&m_tap);
        return true;
    }
    // Blocks with the host's idle calls between, as a host runs them.
    void Play(int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            m_host->Render(kBlock);
            IdleFor(std::chrono::milliseconds(20));
        }
    }
    // One hit of the current drum rendered whole; its treble energy.
    double HitTreble()
    {
        const int current = m_kriel->GetCurrentEngineIndex();
        FixSeeds(m_kriel);
        constexpr int kFrames = 12000;
        m_host->Render(kFrames, {brontel::test::TestHost::Midi(0, 0x90, static_cast<unsigned char>(36 + current), 120)});
        const double treble = TrebleEnergy(m_host->Output(0), 0, kFrames, kRate);
        Play(2);
        return treble;
    }
    int ChangedPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const SRect& area)
    {
        int changed = 0;
        for (int y = area.m_origin.m_y; y < area.m_origin.m_y + area.m_size.m_height; ++y)
            for (int x = area.m_origin.m_x; x < area.m_origin.m_x + area.m_size.m_width; ++x)
                changed += m_window.PixelAt(a, x, y) != m_window.PixelAt(b, x, y) ? 1 : 0;
        return changed;
    }

    Kriel* m_kriel = nullptr;
    SynthEditor* m_page = nullptr;
    ParameterTap m_tap;
};

TEST_F(SynthPageWindow, ThePictureMovesWithTheHitAndADragOnTheCutoffDarkensTheNextHit)
{
    ASSERT_TRUE(Open());
    const int current = m_kriel->GetCurrentEngineIndex();
    {
        VCtrl::CUILockScope lock;
        Engine* engine = m_kriel->GetEngineUI(current);
        ASSERT_NE(nullptr, engine);
        engine->RemoveModulationDestinations(-1);
        const auto set = [&](Engine::EEngineParameters parameter, int source, float value) {
            engine->SetEngineParameter(parameter, static_cast<Defines::EModulationSources>(source), value);
        };
        // Noise alone through the filter, held long; voice LFO 1 moves the cutoff.
        set(Engine::e_oscLevel, 0, 0.0f);
        set(Engine::e_subOscLevel, 0, 0.0f);
        set(Engine::e_noiseLevel, 0, 0.8f);
        set(Engine::e_filterBypass, 0, 1.0f);
        set(Engine::e_filterType, 0, 0.0f);
        set(Engine::e_filterMode, 0, 0.0f);
        set(Engine::e_filterRes, 0, 0.0f);
        set(Engine::e_filterCutoff, 0, 0.85f);
        set(Engine::e_filterCutoff, 5, 0.1f);
        set(Engine::e_lfo1Sync, 0, 0.0f);
        set(Engine::e_lfo1Rate, 0, 0.55f);
        set(Engine::e_ampEnvHold, 0, 0.8f);
        set(Engine::e_ampEnvDecay, 0, 0.8f);
        engine->RecomputeModulationFlags();
        m_page->UpdateControls();
        m_page->GetVizPanel()->LockToVizTarget(VizPanel::e_filter);
    }
    ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
    m_host->Render(kBlock, {brontel::test::TestHost::Midi(0, 0x90, static_cast<unsigned char>(36 + current), 120)});
    Play(10);
    ASSERT_TRUE(m_kriel->IsVoicePlayingOnEngine(current));
    std::vector<uint32_t> first;
    ASSERT_TRUE(m_window.Pixels(first));
    Shot("synth-page-1.png");
    Play(10); // 200 ms later, the hit still sounding
    ASSERT_TRUE(m_kriel->IsVoicePlayingOnEngine(current));
    std::vector<uint32_t> second;
    ASSERT_TRUE(m_window.Pixels(second));
    Shot("synth-page-2.png");
    const size_t editorPixels = static_cast<size_t>(Defines::kEditorWidth) * Defines::kEditorHeight;
    EXPECT_EQ(editorPixels, first.size());
    EXPECT_EQ(editorPixels, second.size());
    SRect viz;
    {
        VCtrl::CUILockScope lock;
        viz = m_page->GetVizPanel()->AbsRect();
    }
    EXPECT_GT(ChangedPixels(first, second, viz), 0) << "the filter picture follows the voice's cutoff";
    // Let the long hit end.
    for (int i = 0; i < 400 && m_kriel->IsVoicePlayingOnEngine(current); ++i)
        m_host->Render(kBlock);

    const double bright = HitTreble();
    VCtrl::Ctrl* cutoff = nullptr;
    {
        VCtrl::CUILockScope lock;
        cutoff = m_page->GetControl("FilterCutoff");
    }
    ASSERT_NE(nullptr, cutoff);
    const SPoint centre = Centre(cutoff);
    m_tap.Taken();
    ASSERT_TRUE(m_window.Drag(centre.m_x, centre.m_y, centre.m_x, centre.m_y + 100));
    IdleFor(std::chrono::milliseconds(200));
    Play(2);
    const std::vector<ParameterTap::Seen> seen = m_tap.Taken();
    ASSERT_FALSE(seen.empty());
    for (const ParameterTap::Seen& s : seen) {
        EXPECT_EQ(23, s.parameter);
        EXPECT_EQ(0, s.source);
    }
    EXPECT_LT(seen.back().value, 0.7f);
    Shot("synth-page-3.png");
    const double dark = HitTreble();
    EXPECT_GT(10.0 * std::log10(bright / std::max(dark, 1e-20)), 6.0)
        << "bright " << bright << " dark " << dark;
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// A button pressed or let go through XTEST, the pointer where it is.
void FakeButton(bool down)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

// Whether the editor's tip shows, and what.
struct TipSeen
{
    bool showing = false;
    std::string text;
};

class HeldControls : public SynthPageWindow
{
protected:
    // The page's control of that name, with the pointer on its centre.
    VCtrl::Ctrl* PointAt(const char* name)
    {
        VCtrl::Ctrl* control = nullptr;
        {
            VCtrl::CUILockScope lock;
            control = m_page->GetControl(name);
        }
        if (control == nullptr)
            return nullptr;
        const SPoint centre = Centre(control);
        return m_window.MovePointer(centre.m_x, centre.m_y) ? control : nullptr;
    }
    // The caller holds the UI lock.
    TipSeen Tip()
    {
        TipSeen seen;
        VCtrl::CtrlToolTip* tip = m_kriel->GetProductEditor()->GetRoot()->GetToolTip();
        if (tip != nullptr) {
            seen.showing = tip->IsShowing();
            seen.text = tip->GetTipText().Buffer();
        }
        return seen;
    }
    // Lets go and takes the pointer off the page's controls.
    bool Release()
    {
        FakeButton(false);
        IdleFor(std::chrono::milliseconds(60));
        const bool moved = m_window.MovePointer(2, m_window.Height() - 2);
        IdleFor(std::chrono::milliseconds(100));
        return moved;
    }
    static constexpr const char* kHeld[] = {"FilterCutoff", "AmpDecay", "OutputLevel"};
};

// While a knob or a fader is held and moved, the tip shows its value at
// once, without the hover's wait.
TEST_F(HeldControls, ADraggedKnobOrFaderShowsItsValueAtOnce)
{
    ASSERT_TRUE(Open());
    for (const char* name : kHeld) {
        SCOPED_TRACE(name);
        VCtrl::Ctrl* control = PointAt(name);
        ASSERT_NE(nullptr, control);
        const SPoint centre = Centre(control);
        IdleFor(std::chrono::milliseconds(60));
        FakeButton(true);
        IdleFor(std::chrono::milliseconds(60));
        for (int dy = 2; dy <= 10; dy += 2) {
            ASSERT_TRUE(m_window.MovePointer(centre.m_x, centre.m_y - dy));
            IdleFor(std::chrono::milliseconds(40));
        }
        TipSeen seen;
        {
            VCtrl::CUILockScope lock;
            seen = Tip();
        }
        ASSERT_TRUE(Release());
        EXPECT_TRUE(seen.showing);
        EXPECT_EQ(0u, seen.text.find(control->GetDisplayName().Buffer())) << seen.text;
    }
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// A knob or a fader pressed and held without moving shows its value at
// once: the tip is up in the pass that takes the press, not a hover's wait
// later.
TEST_F(HeldControls, AHeldKnobOrFaderShowsItsValueBeforeItMoves)
{
    ASSERT_TRUE(Open());
    for (const char* name : kHeld) {
        SCOPED_TRACE(name);
        VCtrl::Ctrl* control = PointAt(name);
        ASSERT_NE(nullptr, control);
        FakeButton(true);
        TipSeen seen;
        const bool held = IdleUntil([&] {
            VCtrl::CUILockScope lock;
            if (VCtrl::Ctrl::ModalCtrl() != control)
                return false;
            seen = Tip();
            return true;
        });
        ASSERT_TRUE(Release());
        ASSERT_TRUE(held);
        EXPECT_TRUE(seen.showing);
        EXPECT_EQ(0u, seen.text.find(control->GetDisplayName().Buffer())) << seen.text;
    }
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// Every page at the editor's size with the factory kit whose drum names are
// longest, kept as pictures to look at.
TEST_F(SynthPageWindow, EveryPageShowsTheKitWithTheLongestDrumNames)
{
    ASSERT_TRUE(Open());
    Editor* editor = m_kriel->GetProductEditor();
    const std::string kit =
        std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory/Kits/Electro/Robot Funk.brontelkit";
    {
        VCtrl::CUILockScope lock;
        ASSERT_TRUE(m_kriel->GetAllocationManager()->LoadKitOnPath(VString(kit.c_str())));
    }
    Play(4);
    TabbedPanel* global = editor->GetGlobalTabs();
    TabbedPanel* main = editor->GetMainTabs();
    ASSERT_NE(nullptr, global);
    ASSERT_NE(nullptr, main);
    for (int upper = 0; upper < global->PanelCount(); ++upper) {
        for (int lower = 0; lower < main->PanelCount(); ++lower) {
            {
                VCtrl::CUILockScope lock;
                global->SelectPanel(global->PanelAtIndex(upper));
                main->SelectPanel(main->PanelAtIndex(lower));
            }
            IdleFor(std::chrono::milliseconds(150));
            const std::string name = "pages-" + std::to_string(upper) + "-" + std::to_string(lower) + ".png";
            Shot(name.c_str());
        }
    }
    // The pattern page's template menu, open.
    {
        VCtrl::CUILockScope lock;
        main->SelectPanel(main->PanelAtIndex(0));
    }
    IdleFor(std::chrono::milliseconds(150));
    VCtrl::Ctrl* insert = nullptr;
    {
        VCtrl::CUILockScope lock;
        insert = main->PanelAtIndex(0)->GetChildWithName("InsertButton", true);
    }
    ASSERT_NE(nullptr, insert);
    ASSERT_TRUE(ClickCentre(insert));
    IdleFor(std::chrono::milliseconds(300));
    Shot("pages-insert-menu.png");
    const SPoint away = Centre(insert);
    ASSERT_TRUE(m_window.Key(away.m_x, away.m_y, XK_Escape));
    IdleFor(std::chrono::milliseconds(150));
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace SynthPageWindowTests_
