// The whole editor on the real instrument in a host's window under Xvfb,
// used only through XTEST clicks and drags as a user would: every tab shown
// and kept as a screenshot, steps switched on on the pattern page, playback
// started with the transport's Play while the host's transport is stopped,
// an engine chosen on the selector, an undo, a mute on the mixer strip, a
// modulation depth set on the synth page and a curve drawn on the graph
// page, each heard in the rendered output at the frames of its steps. The
// editor is closed and opened again with every page as it was, and the
// whole session runs twice in one process (the sanitizer build runs it too).

#include "EditorWindowFixture.h"

#include "core/Message.h"
#include "core/MessagePort.h"
#include "editor/EditorEngineMixerChannel.h"
#include "editor/EditorEngineSelector.h"
#include "editor/TabbedPanel.h"
#include "editor/Transport.h"
#include "effects/IUndoManager.h"
#include "effects/UndoDisplay.h"
#include "effects/UndoManager.h"
#include "model/Engine.h"
#include "model/GraphEngine.h"
#include "pattern_editor/EditorPatternEditor.h"
#include "pattern_editor/EditorPatternEditorGraph.h"
#include "pattern_editor/EditorPatternEditorTrack.h"
#include "pattern_editor/GraphEditor.h"
#include "synth_editor/SynthEditor.h"
#include "synth_editor/TransmodPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

// cairo takes its own font and device locks in either order while it draws
// text onto a window; every cairo call here runs on one thread. Neither lock
// is ours.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libpangoft2-1.0.so\nrace:libfontconfig.so\nrace:libglib-2.0.so\ndeadlock:libcairo.so\n";
}

using brontel::test::EditorWindowFixture;

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
// 120 BPM, 1/16 steps, 16 steps a bar.
constexpr long kStepFrames = 6000;
constexpr int kStepsPerBar = 16;
constexpr long kBarFrames = kStepFrames * kStepsPerBar;
// Rendered before each measured bar, so that its first step has a stretch before it.
constexpr long kLeadFrames = 8 * kBlock;
constexpr int kKick = 0;
constexpr int kSecond = 2;

class EditorEndToEnd : public EditorWindowFixture
{
protected:
    // ---- the session's set-up
    bool OpenSession()
    {
        m_kriel = MakeInstrument();
        m_editor = m_kriel != nullptr ? m_kriel->GetProductEditor() : nullptr;
        if (m_editor == nullptr || m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return false;
        m_host->StartAt120Bpm(kRate, kBlock);
        m_clock = 0;
        m_playStart = -1;
        VCtrl::CUILockScope lock;
        m_mainTabs = m_editor->GetMainTabs();
        m_globalTabs = m_editor->GetGlobalTabs();
        VCtrl::CtrlPanel* main = m_editor->GetMainPanel();
        if (m_mainTabs == nullptr || m_globalTabs == nullptr || main == nullptr || m_mainTabs->PanelCount() != 3 ||
            m_globalTabs->PanelCount() != 2)
            return false;
        m_patternPage = dynamic_cast<EditorPatternEditor*>(m_mainTabs->PanelAtIndex(0));
        m_graphPage = dynamic_cast<GraphEditor*>(m_mainTabs->PanelAtIndex(1));
        m_synthPage = dynamic_cast<SynthEditor*>(m_globalTabs->PanelAtIndex(1));
        m_selector = static_cast<EditorEngineSelector*>(
            main->GetChildWithNameAndClass("Selector", EditorEngineSelector::TheClass(), true));
        m_strip = static_cast<EditorEngineMixerChannel*>(
            main->GetChildWithNameAndClass("MixerChannel", EditorEngineMixerChannel::TheClass(), true));
        m_slot = m_kriel->GetCurrentPatternOfCurrentEngineIndex();
        return m_patternPage != nullptr && m_graphPage != nullptr && m_synthPage != nullptr &&
               m_selector != nullptr && m_strip != nullptr && m_editor->GetTransport() != nullptr;
    }
    // Every row empty and graph 1 flat, with 16 steps, as a fresh song.
    void EmptySong()
    {
        for (int engine = 0; engine < EditorPatternEditor::kNumberOfRows; ++engine) {
            Post(MessageType::e_clearTrack, engine);
            Post(MessageType::e_setPatternStepCount, engine, SValue(kStepsPerBar));
        }
        // A new instrument's graphs are flat at 0.
        m_kriel->GetMessagePort()->PostAllocatableMessageToSynth(MessageType::e_setGraphStepCount, 0, -1, -1, m_slot,
                                                                 -1, -1, SValue(kStepsPerBar));
        Render(4 * kBlock);
    }
    void Post(MessageType::EMessageType type, int engine, const SValue& v0 = SValue())
    {
        m_kriel->GetMessagePort()->PostMessageToSynth(type, engine, -1, -1, m_slot, 0, -1, v0);
    }

    // ---- time: every frame rendered goes through here, so that the
    // pattern's position is known from the frame where playback began.
    void Render(long frames)
    {
        m_host->Render(frames);
        m_clock += frames;
    }
    // Blocks with the host's idle call between, as a host runs them.
    template <typename Done>
    bool RenderUntil(Done done)
    {
        return IdleUntil([&] {
            if (done())
                return true;
            Render(kBlock);
            return false;
        });
    }

    // One bar from its first step, with a lead before it; the peaks of each
    // step's hit window and of the stretch before it, from the master output.
    struct Bar
    {
        std::vector<float> out;
        float hit[kStepsPerBar] = {};
        float before[kStepsPerBar] = {};
        // The steps on which a hit begins.
        std::set<int> Hits() const
        {
            std::set<int> steps;
            float loudest = 0.0f;
            for (float h : hit)
                loudest = std::max(loudest, h);
            for (int s = 0; s < kStepsPerBar; ++s)
                if (hit[s] > 1.6f * before[s] && hit[s] > 0.05f * loudest)
                    steps.insert(s);
            return steps;
        }
    };
    Bar RenderBar()
    {
        const long intoBar = (m_clock - m_playStart) % kBarFrames;
        long toLead = kBarFrames - kLeadFrames - intoBar;
        if (toLead < 0)
            toLead += kBarFrames;
        // Past the lead's start by less than a block: a whole bar more.
        for (long done = 0; done < toLead; done += kBlock * 32) {
            Render(std::min<long>(kBlock * 32, toLead - done));
            m_host->Dispatch(effEditIdle);
        }
        Bar bar;
        Render(kLeadFrames + kBarFrames);
        const std::vector<float>& out = m_host->Output(0);
        bar.out.assign(out.begin(), out.end());
        auto peak = [&](long from, long to) {
            float p = 0.0f;
            for (long i = std::max(0L, from); i < std::min<long>(static_cast<long>(out.size()), to); ++i)
                p = std::max(p, std::fabs(out[static_cast<size_t>(i)]));
            return p;
        };
        for (int s = 0; s < kStepsPerBar; ++s) {
            const long at = kLeadFrames + s * kStepFrames;
            bar.hit[s] = peak(at - 64, at + 1500);
            bar.before[s] = peak(at - 2000, at - 128);
        }
        return bar;
    }

    // ---- the user's input
    bool Click(VCtrl::Ctrl* control) { return control != nullptr && ClickCentre(control); }
    bool ClickTab(const char* button)
    {
        VCtrl::Ctrl* found = nullptr;
        {
            VCtrl::CUILockScope lock;
            found = m_editor->GetMainPanel()->GetChildWithName(button, true);
        }
        return Click(found);
    }
    VCtrl::CtrlPanel* Shown(TabbedPanel* tabs)
    {
        VCtrl::CUILockScope lock;
        return tabs->GetDisplayedPanel();
    }
    bool ShowTab(TabbedPanel* tabs, int index, const char* button)
    {
        VCtrl::CtrlPanel* page = nullptr;
        {
            VCtrl::CUILockScope lock;
            page = tabs->PanelAtIndex(index);
        }
        return ClickTab(button) && IdleUntil([&] { return Shown(tabs) == page; });
    }
    bool ClickEngine(int engine)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Engine%dButton", engine + 1);
        VCtrl::Ctrl* button = nullptr;
        {
            VCtrl::CUILockScope lock;
            button = m_selector->GetChildWithName(name, true);
        }
        return Click(button) && RenderUntil([&] {
                   VCtrl::CUILockScope lock;
                   return m_kriel->GetCurrentEngineIndex() == engine && m_strip->GetEngineIndex() == engine;
               });
    }
    SPoint StepCentre(int row, int step)
    {
        VCtrl::CUILockScope lock;
        const SRect r = m_patternPage->GetTrack(row)->AbsRect();
        return SPoint(r.m_origin.m_x + 30 * step + 15, r.m_origin.m_y + 10);
    }
    int UndoSteps()
    {
        VCtrl::CUILockScope lock;
        return m_kriel->GetUndoManager()->GetNumUndoSteps();
    }
    // A click on a step of a row: the step is on and its undo step made.
    bool ClickStep(int row, int step)
    {
        const int before = UndoSteps();
        const SPoint p = StepCentre(row, step);
        // Steps lie further apart than a double click's reach.
        return m_window.Click(p.m_x, p.m_y) && RenderUntil([&] {
                   return OnSteps().count({row, step}) == 1 && UndoSteps() == before + 1;
               });
    }
    std::set<std::pair<int, int>> OnSteps() { return OnStepsOf(m_kriel, m_slot); }
    bool ButtonOn(VCtrl::Ctrl* button)
    {
        VCtrl::CUILockScope lock;
        return button->BoolValue();
    }
    float GraphValue(int step)
    {
        return m_kriel->GetGraphEngine(0)->GetPattern(m_slot)->GetTrack(0)->GetStep(step)->GetGraphStatus(
            Step::e_velocity);
    }
    float LevelDepth()
    {
        return m_kriel->GetEngine(kKick)->GetEngineParameter(Engine::e_outputLevel,
                                                             static_cast<Defines::EModulationSources>(17));
    }

    // What close and open must keep.
    struct PagesState
    {
        int mainTab = -1, globalTab = -1, mainButtons = -1, globalButtons = -1, engine = -1, graph = -1,
            source = -1;
        std::set<std::pair<int, int>> steps;
        bool operator==(const PagesState& o) const
        {
            return mainTab == o.mainTab && globalTab == o.globalTab && mainButtons == o.mainButtons &&
                   globalButtons == o.globalButtons && engine == o.engine && graph == o.graph &&
                   source == o.source && steps == o.steps;
        }
    };
    static int IndexOf(TabbedPanel* tabs)
    {
        for (int i = 0; i < tabs->PanelCount(); ++i)
            if (tabs->PanelAtIndex(i) == tabs->GetDisplayedPanel())
                return i;
        return -1;
    }
    PagesState State()
    {
        PagesState s;
        VCtrl::CUILockScope lock;
        s.mainTab = IndexOf(m_mainTabs);
        s.globalTab = IndexOf(m_globalTabs);
        s.mainButtons = m_mainTabs->GetTabButtons()->IntValue();
        s.globalButtons = m_globalTabs->GetTabButtons()->IntValue();
        s.engine = m_kriel->GetCurrentEngineIndex();
        s.graph = m_graphPage->GetGraph()->GetTrackIndex();
        s.source = m_synthPage->GetTransmodIndex();
        s.steps = OnSteps();
        return s;
    }
    // Pixels that differ between two pictures of the window.
    long Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        if (a.size() != b.size())
            return static_cast<long>(std::max(a.size(), b.size()));
        long n = 0;
        for (size_t i = 0; i < a.size(); ++i)
            n += a[i] != b[i] ? 1 : 0;
        return n;
    }
    std::string Name(const char* what) const { return "end-to-end-" + std::to_string(m_round) + "-" + what + ".png"; }

    void Session();
    void Finish()
    {
        if (m_host) {
            m_host->CloseAndUnload();
            m_host.reset();
        }
        m_kriel = nullptr;
        m_editor = nullptr;
    }

    int m_round = 0;
    Kriel* m_kriel = nullptr;
    Editor* m_editor = nullptr;
    TabbedPanel* m_mainTabs = nullptr;
    TabbedPanel* m_globalTabs = nullptr;
    EditorPatternEditor* m_patternPage = nullptr;
    GraphEditor* m_graphPage = nullptr;
    SynthEditor* m_synthPage = nullptr;
    EditorEngineSelector* m_selector = nullptr;
    EditorEngineMixerChannel* m_strip = nullptr;
    int m_slot = 0;
    long m_clock = 0;
    long m_playStart = -1;
};

void EditorEndToEnd::Session()
{
    ASSERT_TRUE(OpenSession());
    EmptySong();
    ASSERT_TRUE(RenderUntil([&] {
        return OnSteps().empty() && m_kriel->GetGraphEngine(0)->GetPattern(m_slot)->GetNumberOfSteps() == kStepsPerBar;
    }));
    ASSERT_TRUE(IdleUntil([&] { return Shown(m_mainTabs) == m_patternPage; }));
    IdleFor(std::chrono::milliseconds(300));
    Shot(Name("pattern").c_str());

    // Each tab through its button, kept as a picture; back to the first ones.
    struct Tab
    {
        TabbedPanel* tabs;
        int index;
        const char* button;
        const char* shot;
    };
    const Tab tabs[] = {{m_mainTabs, 1, "GraphTabButton", "graph"},   {m_mainTabs, 2, "MappingTabButton", "mapping"},
                        {m_mainTabs, 0, "PatternTabButton", nullptr}, {m_globalTabs, 1, "SynthTabButton", "synth"},
                        {m_globalTabs, 0, "OverviewTabButton", "overview"}};
    for (const Tab& tab : tabs) {
        ASSERT_TRUE(ShowTab(tab.tabs, tab.index, tab.button)) << tab.button;
        if (tab.shot != nullptr) {
            IdleFor(std::chrono::milliseconds(200));
            Shot(Name(tab.shot).c_str());
        }
    }

    // Four kick steps, then Play with the host's transport stopped.
    const int kickSteps[] = {0, 4, 8, 12};
    for (int step : kickSteps)
        ASSERT_TRUE(ClickStep(kKick, step)) << step;
    Render(kBarFrames);
    ASSERT_TRUE(Onsets().empty());
    Transport* transport = m_editor->GetTransport();
    ASSERT_TRUE(Click(transport->GetPlayButton()));
    // Playback begins on the block that takes the editor's message: the
    // kick of step 0 is where the sound begins.
    ASSERT_TRUE(RenderUntil([&] {
        const std::vector<float>& out = m_host->Output(0);
        for (size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i]) > 1e-3f) {
                m_playStart = m_clock - static_cast<long>(out.size() - i);
                return true;
            }
        return false;
    }));
    EXPECT_TRUE(ButtonOn(transport->GetPlayButton()));
    Bar kicks = RenderBar();
    EXPECT_EQ((std::set<int>{0, 4, 8, 12}), kicks.Hits());
    // Each hit starts at its step's frame.
    const std::vector<long> onsets = OnsetsIn(kicks.out);
    ASSERT_EQ(4u, onsets.size()) << ::testing::PrintToString(onsets);
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR(kLeadFrames + kickSteps[i] * kStepFrames, onsets[i], 256) << i;
    Shot(Name("kick-steps").c_str());

    // Engine 2 chosen on the selector, two steps on its row.
    ASSERT_TRUE(ClickEngine(kSecond));
    ASSERT_TRUE(ClickStep(kSecond, 2));
    ASSERT_TRUE(ClickStep(kSecond, 10));
    EXPECT_EQ((std::set<int>{0, 2, 4, 8, 10, 12}), RenderBar().Hits());

    // Undo takes the last step off.
    const int undoSteps = UndoSteps();
    ASSERT_TRUE(Click(transport->GetUndoButton()));
    ASSERT_TRUE(RenderUntil([&] { return OnSteps().count({kSecond, 10}) == 0 && UndoSteps() == undoSteps - 1; }));
    Shot(Name("undone").c_str());
    EXPECT_EQ((std::set<int>{0, 2, 4, 8, 12}), RenderBar().Hits());
    // The caption that names the undone step fades away and goes, after
    // some forty passes: a loaded machine under a sanitizer may take many
    // seconds over them.
    UndoDisplay* caption = static_cast<UndoManager*>(m_kriel->GetUndoManager())->GetCaption();
    EXPECT_TRUE(IdleUntil(
        [&] {
            VCtrl::CUILockScope lock;
            return caption->GetParent() == nullptr;
        },
        std::chrono::seconds(60)))
        << caption->GetFadeLevel();

    // The strip shows engine 2: its mute silences it.
    ASSERT_TRUE(Click(m_strip->GetMuteButton()));
    ASSERT_TRUE(RenderUntil([&] { return ButtonOn(m_strip->GetMuteButton()); }));
    const Bar muted = RenderBar();
    EXPECT_EQ((std::set<int>{0, 4, 8, 12}), muted.Hits());
    Shot(Name("muted").c_str());

    // Engine 0's level modulated by graph 1: the source button on the synth
    // page, then a drag down on the level fader away from its cap.
    ASSERT_TRUE(ClickEngine(kKick));
    ASSERT_TRUE(ShowTab(m_globalTabs, 1, "SynthTabButton"));
    ASSERT_TRUE(Click(m_synthPage->GetTransmodPanel()->GetButton(17)));
    ASSERT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return m_synthPage->GetTransmodIndex() == 17;
    }));
    VCtrl::Ctrl* level = m_synthPage->GetControl("OutputLevel");
    ASSERT_NE(nullptr, level);
    SRect fader;
    {
        VCtrl::CUILockScope lock;
        fader = level->AbsRect();
    }
    const int x = fader.m_origin.m_x + fader.m_size.m_width / 2;
    const int bottom = fader.m_origin.m_y + fader.m_size.m_height - 4;
    ASSERT_TRUE(m_window.Drag(x, bottom, x, bottom + 2 * fader.m_size.m_height));
    ASSERT_TRUE(RenderUntil([&] { return LevelDepth() < -0.3f; })) << LevelDepth();
    IdleFor(std::chrono::milliseconds(150));
    Shot(Name("synth-depth").c_str());
    // Graph 1 still flat at 0: the kicks as they were.
    const Bar flat = RenderBar();
    EXPECT_EQ((std::set<int>{0, 4, 8, 12}), flat.Hits());
    for (int step : kickSteps)
        EXPECT_NEAR(muted.hit[step], flat.hit[step], 0.05f * muted.hit[step]) << step;

    // A line drawn with Alt on graph 1 from nothing at step 0 to near the
    // top at step 15: the later the kick, the quieter.
    ASSERT_TRUE(ShowTab(m_mainTabs, 1, "GraphTabButton"));
    ASSERT_TRUE(Click(m_graphPage->GetGraphSelection()->GetChildWithName("Graph1", true)));
    ASSERT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return m_graphPage->GetGraph()->GetTrackIndex() == 0;
    }));
    SRect graph;
    {
        VCtrl::CUILockScope lock;
        graph = m_graphPage->GetGraph()->AbsRect();
    }
    const int gx0 = graph.m_origin.m_x + GraphEditor::kStepPitch / 2;
    const int gx1 = graph.m_origin.m_x + GraphEditor::kStepPitch * 15 + GraphEditor::kStepPitch / 2;
    const int gy0 = graph.m_origin.m_y + graph.m_size.m_height - 1;
    const int gy1 = graph.m_origin.m_y + graph.m_size.m_height / 10;
    ASSERT_TRUE(m_window.Drag(gx0, gy0, gx1, gy1, 1, XK_Alt_L));
    ASSERT_TRUE(RenderUntil([&] { return GraphValue(15) > 0.8f && GraphValue(8) > 0.4f; }))
        << GraphValue(8) << " " << GraphValue(15);
    for (int s = 1; s < kStepsPerBar; ++s)
        EXPECT_GT(GraphValue(s), GraphValue(s - 1)) << s;
    IdleFor(std::chrono::milliseconds(150));
    Shot(Name("graph-drawn").c_str());
    const Bar drawn = RenderBar();
    EXPECT_EQ((std::set<int>{0, 4, 8, 12}), drawn.Hits());
    // Step 0 at the graph's foot keeps its level; each later kick is
    // quieter, as the line rises.
    EXPECT_NEAR(flat.hit[0], drawn.hit[0], 0.05f * flat.hit[0]);
    for (int i = 1; i < 4; ++i)
        EXPECT_LT(drawn.hit[kickSteps[i]], 0.97f * drawn.hit[kickSteps[i - 1]]) << kickSteps[i];
    EXPECT_LT(drawn.hit[12], 0.7f * flat.hit[12]);

    // Close and open keep every page as it was, and the picture.
    ASSERT_TRUE(ShowTab(m_globalTabs, 1, "SynthTabButton"));
    // The picture to keep is the settled one: the pointer off the graph,
    // whose value tip a slow machine shows while it rests there, and every
    // pass the last render asked for drawn (meters, play position).
    ASSERT_TRUE(m_window.MovePointer(120, 250));
    // Settled means unchanged for half a second of idle passes: on a busy
    // machine late passes come in bursts, two of them before any timer or
    // pointer event is due, so two equal pictures in a row prove nothing.
    std::vector<uint32_t> shown, latest;
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(IdleUntil([&] {
        if (!m_window.Pixels(latest))
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (Differing(shown, latest) != 0) {
            shown.swap(latest);
            since = now;
            return false;
        }
        return now - since >= std::chrono::milliseconds(500);
    }));
    const PagesState before = State();
    EXPECT_EQ(1, before.mainTab);
    EXPECT_EQ(1, before.globalTab);
    EXPECT_EQ(0, before.engine);
    EXPECT_EQ(17, before.source);
    Shot(Name("before-close").c_str());
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
    IdleFor(std::chrono::milliseconds(100));
    ASSERT_EQ(1, m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()));
    IdleFor(std::chrono::milliseconds(400));
    EXPECT_TRUE(before == State());
    std::vector<uint32_t> again;
    const bool same = IdleUntil([&] { return m_window.Pixels(again) && Differing(shown, again) < 2000; });
    Shot(Name("after-open").c_str());
    ASSERT_TRUE(same) << Differing(shown, again);
    EXPECT_EQ((std::set<int>{0, 4, 8, 12}), RenderBar().Hits());
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

TEST_F(EditorEndToEnd, TheWholeEditorUsedThroughItsWindowTwiceInOneProcess)
{
    for (m_round = 1; m_round <= 2; ++m_round) {
        Session();
        Finish();
        if (HasFatalFailure())
            return;
    }
}

} // namespace
