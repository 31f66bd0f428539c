// The synth page's side panels in the instrument's own editor, in a host's
// window under Xvfb: a test page skin makes the three panels by class name;
// while a long hit of a drum with a Velocity depth plays, the Velocity
// button wears the used face and the visualiser's filter picture moves.

#include "EditorWindowFixture.h"

#include "core/Kriel.h"
#include "model/Engine.h"
#include "synth_editor/SynthSetupPanel.h"
#include "synth_editor/TransmodPanel.h"
#include "synth_editor/VizPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace SynthSidePanelsWindowTests_ {

// Pango, fontconfig and glib keep font caches the sanitizer cannot see
// locked, and cairo takes its font and device locks in either order; every
// call into them here runs under the UI lock. None of it is ours.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libpangoft2-1.0.so\nrace:libfontconfig.so\nrace:libglib-2.0.so\ndeadlock:libcairo.so\n";
}

namespace {

using brontel::test::EditorWindowFixture;

class SynthSidePanelsWindow : public EditorWindowFixture
{
protected:
    static constexpr float kRate = 48000.0f;
    static constexpr int kBlock = 256;

    void TearDown() override
    {
        if (m_kriel != nullptr) {
            VCtrl::CUILockScope lock;
            m_transmod = nullptr;
            m_viz = nullptr;
            m_setup = nullptr;
            m_page = VObjectRef<VCtrl::CtrlPanel>();
        }
        EditorWindowFixture::TearDown();
    }

    bool Open()
    {
        m_kriel = OpenWithPage(std::string(TVK_SYNTH_EDITOR_TEST_SKINS) + "/SynthSidePanelsPage.skin", kRate, kBlock,
                               m_page);
        if (m_kriel == nullptr)
            return false;
        VCtrl::CUILockScope lock;
        VCtrl::Ctrl* found = nullptr;
        VCtrl::Ctrl::Connect(&found, m_page.Get(), "Transmod", -1, TransmodPanel::TheClass(), nullptr);
        m_transmod = static_cast<TransmodPanel*>(found);
        found = nullptr;
        VCtrl::Ctrl::Connect(&found, m_page.Get(), "Visualizer", -1, VizPanel::TheClass(), nullptr);
        m_viz = static_cast<VizPanel*>(found);
        found = nullptr;
        VCtrl::Ctrl::Connect(&found, m_page.Get(), "SetupPanel", -1, SynthSetupPanel::TheClass(), nullptr);
        m_setup = static_cast<SynthSetupPanel*>(found);
        if (m_transmod == nullptr || m_viz == nullptr || m_setup == nullptr)
            return false;
        m_transmod->SetDelegate(m_kriel);
        m_viz->SetDelegate(m_kriel);
        m_setup->SetDelegate(m_kriel);
        return true;
    }
    void Play(int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            m_host->Render(kBlock);
            IdleFor(std::chrono::milliseconds(20));
        }
    }
    // The window pixel at a point of a control.
    uint32_t PixelOf(const std::vector<uint32_t>& pixels, VCtrl::Ctrl* control, int dx, int dy)
    {
        SRect rect;
        {
            VCtrl::CUILockScope lock;
            rect = control->AbsRect();
        }
        return m_window.PixelAt(pixels, rect.m_origin.m_x + dx, rect.m_origin.m_y + dy);
    }

    Kriel* m_kriel = nullptr;
    VObjectRef<VCtrl::CtrlPanel> m_page;
    TransmodPanel* m_transmod = nullptr;
    VizPanel* m_viz = nullptr;
    SynthSetupPanel* m_setup = nullptr;
};

TEST_F(SynthSidePanelsWindow, ALongHitShowsItsUsedSourceAndMovesTheFilterPicture)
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
        set(Engine::e_ampEnvHold, 0, 1.0f);
        set(Engine::e_ampEnvDecay, 0, 1.0f);
        set(Engine::e_outputLevel, 3, 0.5f);
        set(Engine::e_filterCutoff, 0, 0.5f);
        set(Engine::e_lfo1Rate, 0, 0.6f);
        set(Engine::e_filterCutoff, 5, 0.4f);
        engine->RecomputeModulationFlags();
        m_transmod->UpdateControls();
        m_viz->LockToVizTarget(VizPanel::e_filter);
    }
    m_host->Render(kBlock, {brontel::test::TestHost::Midi(0, 0x90, static_cast<unsigned char>(36 + current), 120)});
    ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
    Play(10);
    ASSERT_TRUE(m_kriel->IsVoicePlayingOnEngine(current));
    std::vector<uint32_t> first;
    ASSERT_TRUE(m_window.Pixels(first));
    Shot("synth-side-panels-1.png");
    Play(10); // 200 ms of idle, the hit still sounding
    ASSERT_TRUE(m_kriel->IsVoicePlayingOnEngine(current));
    std::vector<uint32_t> second;
    ASSERT_TRUE(m_window.Pixels(second));
    Shot("synth-side-panels-2.png");

    VCtrl::CtrlButton* velocity = m_transmod->GetButton(3);
    VCtrl::CtrlButton* random = m_transmod->GetButton(4);
    ASSERT_TRUE(velocity != nullptr && random != nullptr);
    {
        VCtrl::CUILockScope lock;
        EXPECT_EQ(m_transmod->GetUsedStyle(), velocity->GetStyle());
        EXPECT_EQ(m_transmod->GetNormalStyle(), random->GetStyle());
    }
    // Beside the captions: the used face's lit bar and its darker teal.
    for (const auto& [dx, dy] : {std::pair<int, int>{6, 2}, std::pair<int, int>{3, 15}})
        EXPECT_NE(PixelOf(first, velocity, dx, dy), PixelOf(first, random, dx, dy)) << dx << "," << dy;

    SRect area;
    {
        VCtrl::CUILockScope lock;
        area = m_viz->AbsRect();
    }
    int changed = 0;
    for (int y = area.m_origin.m_y; y < area.m_origin.m_y + area.m_size.m_height; ++y)
        for (int x = area.m_origin.m_x; x < area.m_origin.m_x + area.m_size.m_width; ++x)
            changed += m_window.PixelAt(first, x, y) != m_window.PixelAt(second, x, y) ? 1 : 0;
    EXPECT_GT(changed, 0) << "the filter picture follows the voice's cutoff";
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace SynthSidePanelsWindowTests_
