#pragma once
// The pattern page's panels in the instrument's own editor in a host's
// window under Xvfb: a stand-in page built from a test skin by class names
// (each panel loads its own product skin) shown in the main tabs, the host
// started at 120 BPM with its transport stopped, and blocks rendered between
// the host's idle calls as a host runs them.

#include "EditorWindowFixture.h"

#include "core/Kriel.h"
#include "editor/TabbedPanel.h"
#include "model/Engine.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/Track.h"

#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VObjectRef.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace brontel::test {

class PatternPageWindow : public EditorWindowFixture
{
protected:
    static constexpr int kBlock = 256;

    void TearDown() override
    {
        // The editor's tree keeps the page; it goes with the editor, before the library stops.
        {
            VCtrl::CUILockScope lock;
            m_page = VObjectRef<VCtrl::CtrlPanel>();
        }
        EditorWindowFixture::TearDown();
    }

    bool OpenPage(const char* skin, float rate)
    {
        m_rate = rate;
        m_kriel = MakeInstrument();
        Editor* editor = m_kriel != nullptr ? m_kriel->GetProductEditor() : nullptr;
        if (editor == nullptr || m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return false;
        m_host->StartAt120Bpm(rate, kBlock);
        IdleFor(std::chrono::milliseconds(200));
        // Without a skin: the editor's own pages only.
        if (skin == nullptr)
            return true;
        VCtrl::CUILockScope lock;
        m_page = VObjectRef<VCtrl::CtrlPanel>(new VCtrl::CtrlPanel(), true);
        const std::string path = std::string(TVK_PATTERN_EDITOR_TEST_SKINS) + "/" + skin;
        if (!m_page->InitializeSkinFromXMLDefinitionFileNamed(VString(path.c_str()), true, false, false))
            return false;
        TabbedPanel* tabs = editor->GetMainTabs();
        if (tabs == nullptr)
            return false;
        tabs->AddPanel(m_page.Get());
        tabs->SelectPanel(m_page.Get());
        return true;
    }
    // The page's control of that name and class, or null.
    // Kick hits at full velocity on steps 0, 5 and 10 of engine 0's 16-step
    // pattern in the slot; every other engine's slot silent.
    void SetKickFigure(int slot)
    {
        for (int e = 0; e < 8; ++e) {
            StepPattern* p = m_kriel->GetEngine(e)->GetPattern(slot);
            p->SetNumberOfSteps(16, true);
            for (int i = 0; i < 32; ++i) {
                Step* s = p->GetMutableTrack(0)->GetMutablePointerToStep(i);
                if (e == 0 && (i == 0 || i == 5 || i == 10)) {
                    s->SetStepOn();
                    s->SetGraphStatus(Step::e_velocity, 1.0f);
                } else {
                    s->SetStepOff();
                }
            }
        }
    }
    template <class T>
    T* Find(const char* name)
    {
        VCtrl::Ctrl* found = nullptr;
        VCtrl::Ctrl::Connect(&found, m_page.Get(), name, 0, T::TheClass(), nullptr);
        return static_cast<T*>(found);
    }
    void Settle(int rounds = 6)
    {
        for (int i = 0; i < rounds; ++i) {
            m_host->Render(kBlock);
            IdleFor(std::chrono::milliseconds(25));
        }
    }
    template <typename Done>
    bool SettleUntil(Done done)
    {
        // The limit only stops a hang.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            Settle(1);
        }
        return true;
    }
    static SPoint CentreOf(VCtrl::Ctrl* control)
    {
        const SRect r = control->AbsRect();
        return SPoint(r.m_origin.m_x + r.m_size.m_width / 2, r.m_origin.m_y + r.m_size.m_height / 2);
    }
    bool ClickOn(VCtrl::Ctrl* control, unsigned button = 1)
    {
        const SPoint at = CentreOf(control);
        return m_window.Click(at.m_x, at.m_y, button);
    }
    // Renders that many frames from the song's start with the transport
    // running; the outputs stay in the host.
    void RenderFromStart(int64_t frames)
    {
        VstTimeInfo& t = m_host->TimeInfo();
        t.flags &= ~kVstTransportPlaying;
        Settle(2);
        t.ppqPos = 0.0;
        t.samplePos = 0.0;
        t.flags |= kVstTransportPlaying;
        m_host->Render(frames);
        t.flags &= ~kVstTransportPlaying;
    }
    Kriel* m_kriel = nullptr;
    float m_rate = 44100.0f;
    VObjectRef<VCtrl::CtrlPanel> m_page;
};

} // namespace brontel::test
