#pragma once
// The editor in a host's window on a real X server (the test runs under
// Xvfb): the host opens a top-level window of the editor's size on its own
// connection, gives its id to effEditOpen and drives the editor with
// effEditIdle every 20 ms, as Linux hosts do. The user's input goes to the
// window through XTEST (HostWindow), and what shows is read back as pixels
// or kept as a PNG file under the build folder's "test-shots".
//
// Without DISPLAY every test of it is skipped.

#include "HostWindow.h"
#include "OutputOnsets.h"
#include "TestHost.h"

#include "HomeSandbox.h"

#include "core/EntryPoints.h"
#include "core/Kriel.h"
#include "editor/Editor.h"
#include "editor/TabbedPanel.h"
#include "model/Defines.h"
#include "model/Voice.h"
#include "model/VoiceManager.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/Track.h"

#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CUILock.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace brontel::test {

class EditorWindowFixture : public sandbox::HomeSandboxTest
{
protected:
    // The host's own X error handler, which the library must put back.
    static int HostsOwnErrorHandler(Display*, XErrorEvent*) { return 0; }

    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "no DISPLAY";
        std::string error;
        ASSERT_TRUE(m_window.Open(Defines::kEditorWidth, Defines::kEditorHeight, error)) << error;
        m_bStarted = true;
        // With its factory content the instrument has nothing to alert the
        // user to when its window opens.
        Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
        m_previousHandler = XSetErrorHandler(&HostsOwnErrorHandler);
        ::mkdir(kShotFolder, 0755);
        InitializeLibraryOnLoad();
    }
    void TearDown() override
    {
        if (!m_bStarted)
            return;
        if (m_host) {
            m_host->CloseAndUnload();
            m_host.reset();
        }
        UninitializeLibraryOnUnload();
        // The outermost release of the lock joins a library thread told to stop.
        { VCtrl::CUILockScope lock; }
        EXPECT_EQ(0, VCtrl::CTimerPassRunner::ThreadCount());
        // The library's connection closed with its last view and put the
        // host's handler back.
        EXPECT_EQ(&HostsOwnErrorHandler, XSetErrorHandler(m_previousHandler));
        m_window.Close();
    }

    // A new instrument through the entry, with its own editor.
    Kriel* MakeInstrument()
    {
        m_host = std::make_unique<TestHost>();
        AEffect* effect = m_host->Create(&orvandel_vstmain);
        Kriel* kriel = effect != nullptr ? static_cast<Kriel*>(static_cast<AudioEffect*>(effect->object)) : nullptr;
        if (kriel != nullptr)
            FixSeeds(kriel);
        return kriel;
    }

    // The same noise from run to run, so that hits measured in the output
    // never fall under an onset level by chance.
    static void FixSeeds(Kriel* kriel)
    {
        for (unsigned v = 0; v < VoiceManager::kNumberOfVoices; ++v) {
            Voice* voice = kriel->GetTheVoiceManager()->GetVoice(v);
            voice->GetOscillator().SetRandomSeed(v + 1);
            voice->GetNoise().SetRandomSeed(v + 1000);
            voice->GetSampleAndHold().SetRandomSeed(v + 2000);
            voice->GetRandomiser().SetFixedSeed(v + 3000);
        }
    }

    // A new instrument started at the rate and block size with its editor
    // open in the window, and the page of a test skin in the main tabs,
    // shown. Null when a step fails.
    Kriel* OpenWithPage(const std::string& skinPath, float rate, int block, VObjectRef<VCtrl::CtrlPanel>& page)
    {
        Kriel* kriel = MakeInstrument();
        Editor* editor = kriel != nullptr ? kriel->GetProductEditor() : nullptr;
        if (editor == nullptr || m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return nullptr;
        m_host->Start(rate, block);
        IdleFor(std::chrono::milliseconds(200));
        VCtrl::CUILockScope lock;
        TabbedPanel* tabs = editor->GetMainTabs();
        if (tabs == nullptr)
            return nullptr;
        page = VObjectRef<VCtrl::CtrlPanel>(new VCtrl::CtrlPanel(), true);
        if (!page->InitializeSkinFromXMLDefinitionFileNamed(VString(skinPath.c_str()), true, false, false))
            return nullptr;
        tabs->AddPanel(page.Get());
        tabs->SelectPanel(page.Get());
        return kriel;
    }

    // The host's timer: effEditIdle every 20 ms for that long.
    void IdleFor(std::chrono::milliseconds span) { m_host->IdleEditorFor(span); }
    template <typename Done>
    bool IdleUntil(Done done, std::chrono::milliseconds limit = std::chrono::minutes(2))
    {
        return m_host->IdleEditorUntil(done, limit);
    }

    // Blocks of 256 frames with the host's idle call between, as a host runs them.
    void RenderBlocks(int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            m_host->Render(256);
            IdleFor(std::chrono::milliseconds(20));
        }
    }

    // A saved state from that file, handed over with effSetChunk as a host
    // restores one; true once the instrument took it in.
    bool HandOverState(Kriel* kriel, const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (bytes.empty())
            return false;
        m_host->Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bytes.size()), &bytes[0]);
        for (int i = 0; i < 2; ++i) {
            m_host->Render(256);
            IdleFor(std::chrono::milliseconds(25));
        }
        // A loaded machine may need more blocks before the audio thread takes it.
        return IdleUntil([&] {
            {
                VCtrl::CUILockScope lock;
                if (!kriel->HasPendingHostChunk())
                    return true;
            }
            m_host->Render(256);
            return false;
        });
    }
    // Where each hit of the master output starts: the first frame above a
    // fifth of the run's peak, once it left at least 2000 frames below a
    // twentieth.
    std::vector<long> Onsets() const { return OnsetsIn(m_host->Output(0)); }
    // The same with other limits: hits that follow each other before the
    // last one's tail has died away need a shorter quiet stretch and a
    // higher floor. The fractions are of the run's peak.
    static std::vector<long> OnsetsIn(const std::vector<float>& out, long quietFrames = 2000, float quiet = 0.05f,
                                      float onset = 0.2f)
    {
        return OutputOnsets(out, quietFrames, quiet, onset);
    }

    // The steps of that many frames on which the onsets fall, to the nearest.
    std::vector<long> OnsetSteps(long stepFrames) const
    {
        std::vector<long> steps;
        for (long onset : Onsets())
            steps.push_back((onset + stepFrames / 2) / stepFrames);
        return steps;
    }

    // The on steps of that slot's patterns, as (engine, step).
    static std::set<std::pair<int, int>> OnStepsOf(Kriel* kriel, int slot)
    {
        std::set<std::pair<int, int>> on;
        for (int e = 0; e < Kriel::kNumberOfEngines; ++e)
            for (int j = 0; j < 32; ++j)
                if (kriel->GetPatternOfEngine(slot, e)->GetTrack(0)->GetStep(j)->IsStepOn())
                    on.insert({e, j});
        return on;
    }

    // A control's centre in the window, and a click there.
    SPoint Centre(VCtrl::Ctrl* control)
    {
        VCtrl::CUILockScope lock;
        const SRect r = control->AbsRect();
        return SPoint(r.m_origin.m_x + r.m_size.m_width / 2, r.m_origin.m_y + r.m_size.m_height / 2);
    }
    bool ClickCentre(VCtrl::Ctrl* control, unsigned button = 1)
    {
        const SPoint p = Centre(control);
        return m_window.Click(p.m_x, p.m_y, button);
    }

    // Red, green and blue summed at that point of the window, or -1.
    int Brightness(int x, int y)
    {
        std::vector<uint32_t> pixels;
        if (!m_window.Pixels(pixels))
            return -1;
        const uint32_t pixel = m_window.PixelAt(pixels, x, y);
        return HostWindow::Red(pixel) + HostWindow::Green(pixel) + HostWindow::Blue(pixel);
    }

    std::string Shot(const char* name)
    {
        const std::string path = std::string(kShotFolder) + "/" + name;
        EXPECT_TRUE(m_window.WritePng(path)) << path;
        return path;
    }

    static constexpr const char* kShotFolder = BRONTEL_BUILD_ROOT "/test-shots";
    HostWindow m_window;
    XErrorHandler m_previousHandler = nullptr;
    bool m_bStarted = false;
    std::unique_ptr<TestHost> m_host;
};

} // namespace brontel::test
