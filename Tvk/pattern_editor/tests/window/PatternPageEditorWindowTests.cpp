// The real pattern page as the editor builds it, in a host's window under
// Xvfb: what it shows over a preset with steps on in several rows (handed
// over as a host hands back a saved state), XTEST clicks
// and drags on its rows heard in the rendered output at 120 BPM, undo, and
// MIDI notes recorded into steps while the pattern plays.

#include "PatternPageWindowFixture.h"

#include "core/Message.h"
#include "core/MessagePort.h"
#include "effects/IUndoManager.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/EditorPatternEditor.h"
#include "pattern_editor/EditorPatternEditorGlobalPanel.h"
#include "pattern_editor/EditorPatternEditorPanel.h"
#include "pattern_editor/EditorPatternEditorTrack.h"
#include "pattern_editor/EditorPatternTrackControls.h"
#include "pattern_editor/PatternSelectors.h"
#include "pattern_editor/SwingPanel.h"

#include <X11/keysym.h>

#include <atomic>
#include <cstdlib>
#include <vector>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

namespace PatternPageEditorWindowTests_ {

using brontel::test::PatternPageWindow;
using brontel::test::HostWindow;
using brontel::test::TestHost;

namespace {

constexpr float kPageRate = 48000.0f;
// 120 BPM, 1/16 steps.
constexpr long kStepFrames = 6000;

class PatternPageInEditor : public PatternPageWindow
{
protected:
    // While a selection press waits for the audio thread, the host renders.
    void SetUp() override
    {
        PatternPageWindow::SetUp();
        ms_current = this;
        m_previousWait = EditorPatternEditorTrack::SetSelectionWaitForTesting([] { ms_current->m_host->Render(kBlock); });
    }
    void TearDown() override
    {
        EditorPatternEditor::SetClockForTesting(nullptr);
        EditorPatternEditorTrack::SetSelectionWaitForTesting(m_previousWait);
        ms_current = nullptr;
        PatternPageWindow::TearDown();
    }

    // The page gathers recorded steps into one undo step until half a
    // second passes without one: a test that sets this clock moves that
    // time itself, however slowly a loaded machine plays the pattern.
    static double GatherNow() { return ms_gatherNow.load(std::memory_order_relaxed); }
    static inline std::atomic<double> ms_gatherNow{0.0};

    // The editor open in the host's window; its own pattern page, over an
    // empty slot unless a preset is named.
    bool OpenEditorPage(const char* preset = nullptr)
    {
        if (!OpenPage(nullptr, kPageRate))
            return false;
        TabbedPanel* tabs = m_kriel->GetProductEditor()->GetMainTabs();
        VCtrl::CtrlPanel* first = tabs->PanelCount() > 0 ? tabs->PanelAtIndex(0) : nullptr;
        if (first == nullptr || !first->IsKindOfClass(EditorPatternEditor::TheClass()))
            return false;
        m_patternPage = static_cast<EditorPatternEditor*>(first);
        if (preset != nullptr && !LoadPreset(preset))
            return false;
        m_slot = m_kriel->GetCurrentPatternOfCurrentEngineIndex();
        if (preset == nullptr)
            ClearSlot();
        return tabs->GetDisplayedPanel() == first;
    }
    // A preset of the tests' folder, handed over as the host's saved state.
    bool LoadPreset(const char* name)
    {
        return HandOverState(m_kriel, std::string(TVK_PATTERN_EDITOR_TEST_PRESETS) + "/" + name);
    }
    void ClearSlot()
    {
        for (int engine = 0; engine < EditorPatternEditor::kNumberOfRows; ++engine) {
            Post(MessageType::e_clearTrack, engine, -1);
            Post(MessageType::e_setPatternStepCount, engine, -1, SValue(32));
        }
        Settle(2);
    }
    void Post(MessageType::EMessageType type, int engine, int step, const SValue& v0 = SValue())
    {
        m_kriel->GetMessagePort()->PostMessageToSynth(type, engine, -1, -1, m_slot, 0, step, v0);
    }
    std::set<std::pair<int, int>> OnSteps() { return OnStepsOf(m_kriel, m_slot); }
    // Steps on in three rows and the kick's pattern 16 steps long.
    bool FourStepsAndAShortKick()
    {
        for (const auto& s : std::vector<std::pair<int, int>>{{2, 3}, {2, 4}, {3, 4}, {5, 10}})
            Post(MessageType::e_setStepOn, s.first, s.second, SValue(1.0f));
        Post(MessageType::e_setPatternStepCount, 0, -1, SValue(16));
        return SettleUntil([&] { return OnSteps().size() == 4; });
    }
    // In the gap below a step's body, between two rows.
    SPoint BelowStep(int row, int step)
    {
        const SPoint p = StepCentre(row, step);
        return SPoint(p.m_x, p.m_y + 8);
    }
    std::set<std::pair<int, int>> SelectedSteps()
    {
        std::set<std::pair<int, int>> selected;
        for (int row = 0; row < EditorPatternEditor::kNumberOfRows; ++row) {
            const Track* track = m_kriel->GetPatternOfEngine(m_slot, row)->GetTrack(0);
            for (int step = 0; step < 32; ++step)
                if (track->GetStep(step)->IsSelectedInEditor())
                    selected.insert({row, step});
        }
        return selected;
    }
    SPoint StepCentre(int row, int step)
    {
        const SRect r = m_patternPage->GetTrack(row)->AbsRect();
        return SPoint(r.m_origin.m_x + 30 * step + 15, r.m_origin.m_y + 10);
    }
    int Brightness(const SPoint& p) { return EditorWindowFixture::Brightness(p.m_x, p.m_y); }
    // An on step's body against the off step beside it.
    bool StandsOut(int row, int step)
    {
        return std::abs(Brightness(StepCentre(row, step)) - Brightness(StepCentre(row, step + 1))) > 60;
    }
    // The steps whose hits one cycle of 32 steps plays, from the onsets.
    std::vector<long> HitSteps()
    {
        RenderFromStart(32 * kStepFrames);
        return OnsetSteps(kStepFrames);
    }
    void Undo()
    {
        {
            VCtrl::CUILockScope lock;
            m_kriel->GetUndoManager()->DoUndo();
        }
        Settle(4);
    }

    static PatternPageInEditor* ms_current;
    EditorPatternEditorTrack::SelectionWait m_previousWait = nullptr;
    EditorPatternEditor* m_patternPage = nullptr;
    int m_slot = 0;
};

PatternPageInEditor* PatternPageInEditor::ms_current = nullptr;

TEST_F(PatternPageInEditor, ThePageShowsTheSlotAndItsRowsEditWhatPlays)
{
    ASSERT_TRUE(OpenEditorPage("PatternPage.brontel"));
    // The preset's slot 0: steps on in four rows.
    ASSERT_EQ(0, m_slot);
    const std::set<std::pair<int, int>> kit = {{0, 0}, {0, 8}, {2, 4}, {5, 12}, {7, 20}};
    ASSERT_EQ(kit, OnSteps());
    // The rows repaint on the editor's reports of the load; on steps stand out from off ones.
    for (const auto& s : kit)
        EXPECT_TRUE(SettleUntil([&] { return StandsOut(s.first, s.second); })) << s.first << " " << s.second;
    Shot("pattern-page.png");
    EXPECT_EQ(24, [&] {
        int keys = 0;
        for (int i = 0; i < PatternSelectors::kNumberOfKeys; ++i)
            keys += m_patternPage->GetPatternSelectors()->GetKey(i) != nullptr ? 1 : 0;
        return keys;
    }());
    EXPECT_TRUE(m_patternPage->GetGlobalPanel()->IsVisible());
    EXPECT_TRUE(m_patternPage->GetSwingPanel()->IsVisible());
    for (int i = 0; i < EditorPatternEditor::kNumberOfRows; ++i) {
        EXPECT_TRUE(m_patternPage->GetTrackControls(i)->IsVisible()) << i;
        EXPECT_TRUE(m_patternPage->GetTrack(i)->IsVisible()) << i;
    }

    // Clicks on two rows switch their steps on; the cycle plays them there.
    ClearSlot();
    ASSERT_TRUE(SettleUntil([&] { return OnSteps().empty(); }));
    const SPoint first = StepCentre(1, 4);
    const SPoint second = StepCentre(3, 12);
    ASSERT_TRUE(m_window.Click(first.m_x, first.m_y));
    ASSERT_TRUE(m_window.Click(second.m_x, second.m_y));
    ASSERT_TRUE(SettleUntil([&] { return OnSteps().size() == 2; }));
    EXPECT_EQ((std::set<std::pair<int, int>>{{1, 4}, {3, 12}}), OnSteps());
    EXPECT_EQ((std::vector<long>{4, 12}), HitSteps());

    // Shift selects the step; a drag two steps on moves it, and its hit
    // 12,000 frames later; one undo puts it back.
    ASSERT_TRUE(m_window.Drag(first.m_x, first.m_y, first.m_x, first.m_y, 1, XK_Shift_L));
    ASSERT_TRUE(SettleUntil([&] {
        return m_kriel->GetPatternOfEngine(m_slot, 1)->GetTrack(0)->GetStep(4)->IsSelectedInEditor();
    }));
    // Past the double-click time: a second press there would be a double click.
    IdleFor(std::chrono::milliseconds(700));
    const SPoint target = StepCentre(1, 6);
    ASSERT_TRUE(m_window.Drag(first.m_x, first.m_y, target.m_x, target.m_y));
    ASSERT_TRUE(SettleUntil([&] { return OnSteps().count({1, 6}) == 1; }));
    EXPECT_EQ((std::set<std::pair<int, int>>{{1, 6}, {3, 12}}), OnSteps());
    EXPECT_EQ((std::vector<long>{6, 12}), HitSteps());
    Shot("pattern-page-dragged.png");
    Undo();
    EXPECT_EQ((std::set<std::pair<int, int>>{{1, 4}, {3, 12}}), OnSteps());
    EXPECT_EQ((std::vector<long>{4, 12}), HitSteps());
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// Presses on empty parts of the grid start a rubber band there, which
// selects the on steps it touches.
TEST_F(PatternPageInEditor, APressOnAnEmptyPartOfTheGridStartsARubberBand)
{
    ASSERT_TRUE(OpenEditorPage());
    ASSERT_TRUE(FourStepsAndAShortKick());
    const std::set<std::pair<int, int>> low = {{2, 3}, {2, 4}, {3, 4}};
    struct Case
    {
        const char* name;
        SPoint from, to;
        unsigned long key;
        std::set<std::pair<int, int>> selected;
    };
    const SPoint below6 = BelowStep(6, 9);
    const Case cases[] = {
        {"past the pattern's end", StepCentre(0, 20), StepCentre(3, 3), 0, low},
        {"between rows", below6, StepCentre(5, 11), 0, {{5, 10}}},
        {"shift on an off step", StepCentre(4, 2), StepCentre(2, 4), XK_Shift_L, low},
    };
    for (const Case& c : cases) {
        // Past the double-click time of the press before.
        IdleFor(std::chrono::milliseconds(700));
        ASSERT_TRUE(m_window.Drag(c.from.m_x, c.from.m_y, c.to.m_x, c.to.m_y, 1, c.key)) << c.name;
        EXPECT_TRUE(SettleUntil([&] { return SelectedSteps() == c.selected; })) << c.name;
        EXPECT_EQ(4u, OnSteps().size()) << c.name << ": the band switches no step";
    }
    Shot("pattern-page-band.png");
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// Ctrl is the key that adds to a selection and takes a step out of it.
TEST_F(PatternPageInEditor, CtrlAddsToAStepSelectionAndTogglesASelectedStep)
{
    ASSERT_TRUE(OpenEditorPage());
    ASSERT_TRUE(FourStepsAndAShortKick());
    const SPoint first = StepCentre(2, 3);
    ASSERT_TRUE(m_window.Drag(first.m_x, first.m_y, first.m_x, first.m_y, 1, XK_Shift_L));
    ASSERT_TRUE(SettleUntil([&] { return SelectedSteps() == std::set<std::pair<int, int>>{{2, 3}}; }));

    // A band drawn with Ctrl adds what it touches.
    IdleFor(std::chrono::milliseconds(700));
    const SPoint from = BelowStep(6, 9);
    const SPoint to = StepCentre(5, 11);
    ASSERT_TRUE(m_window.Drag(from.m_x, from.m_y, to.m_x, to.m_y, 1, XK_Control_L));
    EXPECT_TRUE(SettleUntil([&] { return SelectedSteps() == std::set<std::pair<int, int>>{{2, 3}, {5, 10}}; }));

    // Ctrl on a selected step takes it out and leaves the rest.
    IdleFor(std::chrono::milliseconds(700));
    ASSERT_TRUE(m_window.Drag(first.m_x, first.m_y, first.m_x, first.m_y, 1, XK_Control_L));
    EXPECT_TRUE(SettleUntil([&] { return SelectedSteps() == std::set<std::pair<int, int>>{{5, 10}}; }));
    EXPECT_EQ(4u, OnSteps().size());
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// A locked pattern's controls are drawn disabled, and its key keeps its
// number beside the lock.
TEST_F(PatternPageInEditor, ALockedPatternsControlsLookDisabledAndItsKeyKeepsItsNumber)
{
    ASSERT_TRUE(OpenEditorPage());
    EditorPatternEditorGlobalPanel* global = m_patternPage->GetGlobalPanel();
    VCtrl::Ctrl* key = m_patternPage->GetPatternSelectors()->GetKey(m_slot);
    ASSERT_NE(nullptr, key);
    const std::vector<std::pair<const char*, VCtrl::Ctrl*>> controls = {
        {"name", global->GetNameBox()},          {"length", global->GetStepLengthCombo()},
        {"insert", global->GetInsertButton()},   {"restart", global->GetRestartButton()},
        {"gate", global->GetGateButton()},       {"nudge back", global->GetNudgeBackButton()},
        {"nudge next", global->GetNudgeNextButton()},
    };
    ASSERT_TRUE(m_window.MovePointer(2, m_window.Height() - 2));
    Settle(4);
    std::vector<uint32_t> before;
    ASSERT_TRUE(m_window.Pixels(before));

    m_kriel->GetMessagePort()->PostMessageToSynth(MessageType::e_lockPattern, -2, -1, -1, m_slot, -1, -1);
    ASSERT_TRUE(SettleUntil([&] { return !global->GetInsertButton()->IsEnabled(); }));
    Settle(4);
    std::vector<uint32_t> after;
    ASSERT_TRUE(m_window.Pixels(after));
    Shot("pattern-page-locked.png");

    // Pixels of a window rectangle whose brightness changed.
    auto changed = [&](int left, int top, int width, int height) {
        int count = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) {
                const uint32_t a = m_window.PixelAt(before, x, y);
                const uint32_t b = m_window.PixelAt(after, x, y);
                const int da = HostWindow::Red(a) + HostWindow::Green(a) + HostWindow::Blue(a);
                const int db = HostWindow::Red(b) + HostWindow::Green(b) + HostWindow::Blue(b);
                count += std::abs(da - db) > 30 ? 1 : 0;
            }
        return count;
    };
    for (const auto& [name, control] : controls) {
        ASSERT_NE(nullptr, control) << name;
        EXPECT_FALSE(control->IsEnabled()) << name;
        const SRect r = control->AbsRect();
        EXPECT_GT(changed(r.m_origin.m_x, r.m_origin.m_y, r.m_size.m_width, r.m_size.m_height), 20)
            << name << " looks as it did while enabled";
    }
    // The number in the key's middle stays; the lock shows beside it.
    const SRect k = key->AbsRect();
    EXPECT_EQ(0, changed(k.m_origin.m_x + 10, k.m_origin.m_y + 2, k.m_size.m_width - 22, k.m_size.m_height - 4));
    EXPECT_GT(changed(k.m_origin.m_x, k.m_origin.m_y, k.m_size.m_width, k.m_size.m_height), 10);
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

TEST_F(PatternPageInEditor, NotesPlayedWhileRecordingBecomeStepsThatOneUndoRemoves)
{
    ASSERT_TRUE(OpenEditorPage());
    m_kriel->GetMessagePort()->PostMessageToSynth(MessageType::e_toggleRecord, -1, -1, -1, -1, -1, -1, SValue(true));
    Settle(2);
    int undoSteps = 0;
    {
        VCtrl::CUILockScope lock;
        undoSteps = m_kriel->GetUndoManager()->GetNumUndoSteps();
    }
    ms_gatherNow = 100.0;
    EditorPatternEditor::SetClockForTesting(&GatherNow);

    // Notes of two drums on steps 2 and 10 while the pattern plays.
    VstTimeInfo& t = m_host->TimeInfo();
    t.ppqPos = 0.0;
    t.samplePos = 0.0;
    t.flags |= kVstTransportPlaying;
    // A step at a time with the host's idle call between, as a host plays:
    // the synth's reports reach the editor while the pattern runs.
    for (int step = 0; step < 32; ++step) {
        std::vector<TestHost::MidiEvent> notes;
        if (step == 2)
            notes.push_back(TestHost::Midi(0, 0x90, 36, 110));
        if (step == 10)
            notes.push_back(TestHost::Midi(0, 0x90, 38, 110));
        m_host->Render(kStepFrames, notes);
        m_host->Dispatch(effEditIdle);
    }
    const std::set<std::pair<int, int>> recorded = {{0, 2}, {2, 10}};
    EXPECT_EQ(recorded, OnSteps());
    // The rows show them after the synth's reports, and half a second after
    // the last one the page has one undo step for both.
    for (const auto& s : recorded)
        EXPECT_TRUE(IdleUntil([&] { return StandsOut(s.first, s.second); })) << s.first << " " << s.second;
    // The page commits on whichever thread runs the editor's pass.
    ms_gatherNow = 101.0;
    EXPECT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return m_kriel->GetUndoManager()->GetNumUndoSteps() == undoSteps + 1;
    }));
    {
        VCtrl::CUILockScope lock;
        EXPECT_STREQ("Recorded steps", m_kriel->GetUndoManager()->GetUndoDescription(0).Buffer());
    }
    Shot("pattern-page-recorded.png");
    t.flags &= ~kVstTransportPlaying;
    m_kriel->GetMessagePort()->PostMessageToSynth(MessageType::e_toggleRecord, -1, -1, -1, -1, -1, -1, SValue(false));
    Settle(2);
    EXPECT_EQ((std::vector<long>{2, 10}), HitSteps());

    Undo();
    EXPECT_TRUE(OnSteps().empty());
    EXPECT_TRUE(HitSteps().empty());
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace PatternPageEditorWindowTests_
