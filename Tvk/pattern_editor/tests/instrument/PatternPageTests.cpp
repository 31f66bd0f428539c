// The pattern page on the real instrument: how its skin is wired, the rows'
// and global panel's commands, dragging selected steps across rows (the
// patterns the synth is handed, as its tap and the live model show them),
// the undo steps of recorded and erased steps on a clock the test moves,
// and the synth's reports passed on to the rows and the grid.

#include "CaptionLayout.h"
#include "EditorFixture.h"
#include "RecordingRoot.h"
#include "TestTemplates.h"

#include "core/HandOverMessages.h"
#include "core/Kriel.h"
#include "editor/Options.h"
#include "editor/Styles.h"
#include "effects/IUndoManager.h"
#include "effects/UndoObject.h"
#include "model/Engine.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/EditorPatternEditor.h"
#include "pattern_editor/EditorPatternEditorGlobalPanel.h"
#include "pattern_editor/EditorPatternEditorPanel.h"
#include "pattern_editor/EditorPatternEditorTrack.h"
#include "pattern_editor/EditorPatternTrackControls.h"
#include "pattern_editor/PatternSelectors.h"
#include "pattern_editor/SwingPanel.h"

#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace PatternPageTests_ {

using brontel::test::EditorFixture;
using brontel::test::RecordingRoot;
using brontel::test::SeenMessage;

namespace {

// Time in seconds as the page sees it. PageNow takes no arguments, so the value has to live
// outside the fixture, and SetUp resets it to 100 for each test. It moves when a test adds to it,
// so no undo step is committed because the machine was slow.
double s_pageNow = 0.0;
double PageNow()
{
    return s_pageNow;
}

using StepSet = std::set<std::pair<int, int>>; // (engine, step)

class PatternPage : public EditorFixture
{
protected:
    static constexpr int kRows = EditorPatternEditor::kNumberOfRows;

    void SetUp() override
    {
        EditorFixture::SetUp();
        // The clock is swapped before the instrument and the page exist, so that the page starts
        // out on the test's time. The previous clock is kept for TearDown.
        m_previousClock = EditorPatternEditor::SetClockForTesting(&PageNow);
        s_pageNow = 100.0;
        m_kriel = MakeWithEditor(kBlock, 48000.0f);
        ASSERT_NE(nullptr, m_kriel);
        Styles::InitializeStyles();
        m_root = VObjectRef<RecordingRoot>(new RecordingRoot(), true);
        m_page = MakePage();
        m_slot = m_kriel->GetCurrentPatternOfCurrentEngineIndex();
        // Every engine starts with an empty track of 32 steps, the range OnSteps reads. The
        // messages this takes are settled and then cleared from the tap, so a test sees just its
        // own.
        for (int engine = 0; engine < kRows; ++engine) {
            Post(MessageType::e_clearTrack, engine, -1);
            Post(MessageType::e_setPatternStepCount, engine, -1, SValue(32));
        }
        Settle();
        m_synthTap.Clear();
    }
    void TearDown() override
    {
        // Each page lets go of the instrument and of its parent while both still exist. After that
        // the pages go, then the root, then the clock is restored, and the base class comes last.
        for (auto& page : m_pages) {
            page->SetDelegate(nullptr);
            page->SetParent(nullptr);
        }
        m_pages.clear();
        m_page = nullptr;
        m_root = VObjectRef<RecordingRoot>();
        EditorPatternEditor::SetClockForTesting(m_previousClock);
        EditorFixture::TearDown();
    }
    EditorPatternEditor* MakePage()
    {
        // The fixture's list holds the reference; the returned pointer is borrowed and stays good
        // until TearDown. A test can make further pages, which share the root and the instrument
        // with the first.
        m_pages.push_back(VObjectRef<EditorPatternEditor>(new EditorPatternEditor(), true));
        EditorPatternEditor* page = m_pages.back().Get();
        page->Init(0, SRect(8, 388, 1119, 244), m_root.Get(), nullptr);
        page->SetDelegate(m_kriel);
        return page;
    }
    void Settle()
    {
        // Block lets the synth handle what was posted and Pass delivers its reports to the editor.
        // Several rounds are run because a report can make the page post again, and that needs
        // another block to take effect.
        for (int i = 0; i < 3; ++i) {
            Block();
            Pass();
        }
    }
    void Post(MessageType::EMessageType type, int engine, int step, const SValue& v0 = SValue())
    {
        // Addresses the test's pattern and track 0; callers choose just the engine and the step.
        // Nothing is applied until a later block, so a test that checks the model calls Settle
        // first.
        m_kriel->GetMessagePort()->PostMessageToSynth(type, engine, -1, -1, m_slot, 0, step, v0, SValue(), SValue());
    }
    // The synth's live pattern of the slot and not a copy, so what is written here takes effect
    // without a message and unseen by the tap. It has to be fetched again after a drag, which
    // hands the synth new patterns.
    StepPattern& Drum(int engine) { return *m_kriel->GetEngine(engine)->GetPattern(m_slot); }
    Step& StepOf(int engine, int step) { return *Drum(engine).GetMutableTrack(0)->GetMutableStep(step); }
    // Steps on (and selected when asked) in the live model, between blocks.
    void SetOn(const StepSet& steps, bool selected)
    {
        for (const auto& s : steps) {
            StepOf(s.first, s.second).SetStepOn();
            StepOf(s.first, s.second).SetSelectedInEditor(selected);
        }
    }
    StepSet OnSteps()
    {
        // Reads track 0 of all eight engines from the live model. It shows what the synth holds,
        // which lags behind the page until the posted messages have been handled.
        StepSet on;
        for (int e = 0; e < kRows; ++e)
            for (int j = 0; j < 32; ++j)
                if (StepOf(e, j).IsStepOn())
                    on.insert({e, j});
        return on;
    }
    void Command(int id, const SValue& value)
    {
        // Calls the page directly, as a child control would, so the command has been carried out
        // on the page's side when this returns. What it posted to the synth still waits for a
        // block.
        CmdEvent event(id, value, m_page);
        m_page->CommandEvent(&event);
    }
    // A drag event of row r's record.
    EditorPatternEditor::PatternEditorDragInfo& Info(int row, int anchor, int current, bool start, bool copy = false)
    {
        // This is the row's own record, so a second call for the same row overwrites what the
        // first one returned. The mouse lies 5 pixels inside the current step, 155 for step 5, and
        // a negative step counts as 0. The y of 10 is the middle of the 20 pixel row.
        EditorPatternEditor::PatternEditorDragInfo* info = m_page->GetTrack(row)->GetDragInfo();
        info->anchorStep = anchor;
        info->currentStep = current;
        info->isStart = start;
        info->copy = copy;
        info->mouseX = 30 * (current < 0 ? 0 : current) + 5;
        info->mouseY = 10;
        return *info;
    }
    // What the synth has been handed by the next block.
    std::vector<SeenMessage> Allocations()
    {
        // The tap is not cleared here, so the result adds up over calls: a drag that hands over
        // eight patterns twice gives 8 and then 16. A test that wants a single step's count clears
        // the tap first.
        Block();
        // Pattern allocations travel as type 0 with only engine and pattern set.
        std::vector<SeenMessage> out;
        for (const SeenMessage& m : m_synthTap.Seen())
            if (m.type == 0 && m.indices[1] == -1 && m.indices[4] == -1 && m.indices[5] == -1)
                out.push_back(m);
        return out;
    }
    IUndoManager* Undo() { return m_kriel->GetUndoManager(); }

    Kriel* m_kriel = nullptr;
    int m_slot = 0;
    VObjectRef<RecordingRoot> m_root;
    std::vector<VObjectRef<EditorPatternEditor>> m_pages;
    // The first page made, borrowed from m_pages. Command and Info work on this one, so tests with
    // another page build their events themselves.
    EditorPatternEditor* m_page = nullptr;
    EditorPatternEditor::Clock m_previousClock = nullptr;
};

TEST_F(PatternPage, SkinIsWiredAndTheDragEditChoiceOutlivesThePage)
{
    EXPECT_EQ(VCtrl::CtrlStyle::FindStyleWithName("EmptyPanelStyle"), m_page->GetStyle());
    ASSERT_NE(nullptr, m_page->GetPatternSelectors());
    ASSERT_NE(nullptr, m_page->GetSwingPanel());
    ASSERT_NE(nullptr, m_page->GetGlobalPanel());
    ASSERT_NE(nullptr, m_page->GetPatternPanel());
    EXPECT_EQ(m_page, m_page->GetGlobalPanel()->GetCommandListener());
    // One array serves all rows, which the loop below checks by comparing pointers. Area 5 starts
    // at 5 * 30 = 150 and is 31 wide.
    VArray1<SRect>* areas = m_page->GetSharedStepAreas();
    ASSERT_EQ(32, areas->Count());
    EXPECT_EQ(SRect(150, 0, 31, 20), (*areas)[5]);
    for (int i = 0; i < kRows; ++i) {
        SCOPED_TRACE(i);
        EditorPatternTrackControls* controls = m_page->GetTrackControls(i);
        ASSERT_NE(nullptr, controls);
        // Both the index and the id must equal the engine number.
        EXPECT_EQ(static_cast<unsigned>(i), controls->GetTrackIndex());
        EXPECT_EQ(i, controls->GetID());
        EditorPatternEditorTrack* row = m_page->GetTrack(i);
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(i, row->GetID());
        EXPECT_EQ(i, row->GetTrackIndex());
        EXPECT_EQ(areas, row->GetStepAreas());
        EXPECT_EQ(m_page, row->GetCommandListener());
        // Engine 7 in the top band.
        EXPECT_EQ(20 * (7 - i), row->GetRect().m_origin.m_y);
    }

    // The choice reaches every row and the global panel, and the next page.
    Command(EditorPatternEditor::e_dragEditItem, SValue(static_cast<int>(Step::e_probability)));
    // The choice is stored as an option under its name. The page made next has had no command of
    // its own, so its rows and its combo can only have it from there.
    EXPECT_STREQ("Probability", Options::ReadString(OptionKeys::kOptionKeyPatternEditorDragEditType, VString("")).Buffer());
    EditorPatternEditor* next = MakePage();
    for (int i = 0; i < kRows; ++i)
        EXPECT_EQ(Step::e_probability, next->GetTrack(i)->GetDragEditItem()) << i;
    EXPECT_EQ(static_cast<int>(Step::e_probability), next->GetGlobalPanel()->GetDragEditCombo()->GetIndexOfSelectedItem());
}

TEST_F(PatternPage, CaptionsNameThePatternControlsAndTheSwingWithoutCoveringAny)
{
    EditorPatternEditorGlobalPanel* global = m_page->GetGlobalPanel();
    SwingPanel* swing = m_page->GetSwingPanel();
    ASSERT_NE(nullptr, global);
    ASSERT_NE(nullptr, swing);
    // Each caption is paired with the control it must stand beside. Where a caption heads several
    // controls, the first of them is named, such as the restart button for SYNC.
    const struct
    {
        const char* name;
        const char* text;
        VCtrl::Ctrl* control;
    } captions[] = {
        {"CaptionName", "PATTERN NAME", global->GetNameBox()},
        {"CaptionStep", "STEP", global->GetStepLengthCombo()},
        {"CaptionTemplate", "TEMPLATE", global->GetInsertButton()},
        {"CaptionSync", "SYNC", global->GetRestartButton()},
        {"CaptionNudge", "NUDGE", global->GetNudgeBackButton()},
        {"CaptionDragEdits", "DRAG EDITS", global->GetDragEditCombo()},
        {"CaptionSwing", "SWING", swing->GetDepthKnob()},
        {"CaptionSwingTemplate", "SWING TEMPLATE", swing->GetTemplateCombo()},
    };
    for (const auto& c : captions)
        brontel::test::ExpectCaptionBeside(*m_page, c.name, c.text, c.control);
    // The name box at rest is a dark field without the orange frame of a
    // box being typed in.
    auto* nameStyle = dynamic_cast<VCtrl::CtrlTextBoxStyle*>(global->GetNameBox()->GetStyle());
    ASSERT_NE(nullptr, nameStyle);
    // The colours are tested by range and not by exact value: little red in the border, a dark
    // background and a clearly lighter text. A small change of shade in the skin leaves the test
    // passing.
    EXPECT_LT(nameStyle->m_colBorder.iRed(), 200) << "no orange frame";
    EXPECT_LT(nameStyle->m_colBackground.iRed() + nameStyle->m_colBackground.iGreen(), 160);
    EXPECT_GT(nameStyle->m_colText.iRed() + nameStyle->m_colText.iGreen(), 300);

    // SYNC spans both of its buttons.
    const SRect sync = m_page->GetChildWithName("CaptionSync", true)->AbsRect();
    const SRect gate = global->GetGateButton()->AbsRect();
    // The caption's right edge has to reach at least the middle of the gate button. The table
    // above ties it to the restart button alone.
    EXPECT_GE(sync.m_origin.m_x + sync.m_size.m_width, gate.m_origin.m_x + gate.m_size.m_width / 2);
}

TEST_F(PatternPage, ASkinLackingSomeControlsBuildsWithoutThem)
{
    // A factory root of the build tree's content whose page skin lacks the
    // global panel, the swing panel, row 3 and track controls 5.
    namespace fs = std::filesystem;
    const fs::path factory = fs::path(BRONTEL_BUILD_ROOT) / "Orvandel" / "Brontel" / "Resources";
    const fs::path alt = fs::path(Sandbox().Root()) / "lacking";
    const fs::path resources = alt / "Orvandel" / "Brontel" / "Resources";
    fs::create_directories(alt / "Orvandel" / "Brontel" / "System" / "Presets");
    fs::create_directories(resources / "Pattern Editor");
    // Everything except the page's own folder is linked and not copied. That folder has to be a
    // real directory, since a link would make the changed skin land in the build tree.
    for (const fs::directory_entry& entry : fs::directory_iterator(factory))
        if (entry.path().filename() != "Pattern Editor")
            fs::create_symlink(entry.path(), resources / entry.path().filename());
    for (const fs::directory_entry& entry : fs::directory_iterator(factory / "Pattern Editor"))
        if (entry.path().filename() != EditorPatternEditor::kSkinFileName)
            fs::create_symlink(entry.path(), resources / "Pattern Editor" / entry.path().filename());
    std::ifstream in(factory / "Pattern Editor" / EditorPatternEditor::kSkinFileName);
    std::ofstream out(resources / "Pattern Editor" / EditorPatternEditor::kSkinFileName);
    // Drops the whole line that names one of the four controls. This works as long as the skin
    // keeps each control's definition on a line of its own.
    for (std::string line; std::getline(in, line);)
        if (line.find("\"GlobalPanel\"") == std::string::npos && line.find("\"SwingPanel\"") == std::string::npos &&
            line.find("\"Track3\"") == std::string::npos && line.find("\"TrackControls5\"") == std::string::npos)
            out << line << "\n";
    // Closed before the page is made, so that the skin is completely on disk when the page reads
    // it.
    out.close();
    // The changed content is in force just while this page is built. UseBuildTreeFactory then
    // switches back, and the page keeps the controls it found.
    Sandbox().Set(VFoundation::kSystemApplicationSupportVariable, alt.string());
    EditorPatternEditor* page = MakePage();
    UseBuildTreeFactory();

    EXPECT_EQ(nullptr, page->GetGlobalPanel());
    EXPECT_EQ(nullptr, page->GetSwingPanel());
    EXPECT_EQ(nullptr, page->GetTrack(3));
    EXPECT_EQ(nullptr, page->GetTrackControls(5));
    ASSERT_NE(nullptr, page->GetPatternPanel());
    ASSERT_NE(nullptr, page->GetTrack(4));
    // The gap at row 3 must not shift the rows after it: row 4 still belongs to engine 4.
    EXPECT_EQ(4, page->GetTrack(4)->GetTrackIndex());
    EXPECT_EQ(3u, page->GetTrackControls(3)->GetTrackIndex());

    // What needs the missing controls is skipped; the rest still works.
    StepOf(3, 1).SetStepOn();
    StepOf(3, 1).SetSelectedInEditor(true);
    StepOf(4, 2).SetStepOn();
    StepOf(4, 2).SetSelectedInEditor(true);
    CmdEvent edit(EditorPatternEditor::e_dragEditItem, SValue(static_cast<int>(Step::e_repeats)), page);
    page->CommandEvent(&edit);
    EXPECT_EQ(Step::e_repeats, page->GetTrack(4)->GetDragEditItem());
    // A report about engine 3, whose row is missing, has to be passed over without touching a null
    // row.
    Message* report = Message::New();
    report->SetMessageType(MessageType::e_updateTrack);
    report->SetIndicies(3, -1, -1, m_slot, 0, -1);
    page->HandleMessage(report);
    report->Release();
    // Filled by hand, because Info works on the fixture's first page. The drag runs from step 2 to
    // step 5, so all selected steps move by three: 3/1 to 3/4 and 4/2 to 4/5. Engine 3 moves along
    // although it has no row on the page.
    EditorPatternEditor::PatternEditorDragInfo& info = *page->GetTrack(4)->GetDragInfo();
    info.anchorStep = 2;
    info.currentStep = 2;
    info.isStart = true;
    CmdEvent start(EditorPatternEditor::e_dragStart, SValue(&info), page);
    page->CommandEvent(&start);
    info.currentStep = 5;
    info.isStart = false;
    CmdEvent move(EditorPatternEditor::e_dragMove, SValue(&info), page);
    page->CommandEvent(&move);
    Settle();
    EXPECT_EQ((StepSet{{3, 4}, {4, 5}}), OnSteps());
}

TEST_F(PatternPage, TheSynthsReportsReachThePageAndItsTrackControlsThroughThePort)
{
    // Each engine's own length and a stale label, written behind the page's
    // back: only the reports bring the arrows and the labels up to date.
    const int arrowAtStart = m_page->GetTrack(0)->GetPositionArrowRect().m_origin.m_x;
    // Each engine gets a different length, 9, 11, up to 23, so a row that showed another engine's
    // length would be caught. The arrow stands at 30 times the length, from 270 to 690.
    for (int e = 0; e < kRows; ++e) {
        Drum(e).SetNumberOfSteps(9 + 2 * e, true);
        m_page->GetTrackControls(e)->GetSelectArea()->SetText("stale");
    }
    // No report has been posted yet, so this pass must leave the arrow where it was. That shows
    // that the later change comes from the reports and not from polling.
    Pass();
    EXPECT_EQ(arrowAtStart, m_page->GetTrack(0)->GetPositionArrowRect().m_origin.m_x);

    MessagePort* port = m_kriel->GetMessagePort();
    // With engine and pattern left at -1 the report concerns all engines, and each row and label
    // has to refresh.
    ASSERT_TRUE(port->PostMessageToEditor(MessageType::e_updatePattern, -1, -1, -1, -1, -1, -1));
    StepRecordMessage* record = port->GetAllocatableMessageOfClass<StepRecordMessage>();
    ASSERT_NE(nullptr, record);
    record->SetIndicies(2, -1, -1, EditorPatternEditor::kCurrentIndexMarker, 0, 6);
    ASSERT_TRUE(port->PostMessageToEditor(record));
    // Posting does not use up the reference obtained above, so it is released here.
    record->Release();
    Pass();
    for (int e = 0; e < kRows; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(30 * (9 + 2 * e), m_page->GetTrack(e)->GetPositionArrowRect().m_origin.m_x);
        EXPECT_STRNE("stale", m_page->GetTrackControls(e)->GetSelectArea()->GetText().Buffer());
    }
    // The hit waits in the pending undo object. The test's clock stands still here, so it is not
    // committed in the meantime.
    const MultiMessageUndoObject* pending = m_page->GetPendingRecordedSteps();
    ASSERT_NE(nullptr, pending);
    ASSERT_EQ(1, pending->GetNumberOfMessages());
    EXPECT_EQ(2, pending->GetMessage(0)->GetEngineIndex());
    EXPECT_EQ(6, pending->GetMessage(0)->GetStepIndex());

    // A change of the selected pattern moves the arrows and the grid's marks too.
    for (int e = 0; e < kRows; ++e)
        Drum(e).SetNumberOfSteps(20 - e, true);
    // The report names engine 0, yet every row has to follow: the new lengths run from 20 down to
    // 13, so the arrows stand at 600 down to 390.
    ASSERT_TRUE(port->PostMessageToEditor(MessageType::e_updateSelectedPatternChanged, 0, -1, -1, m_slot, -1, -1));
    Pass();
    for (int e = 0; e < kRows; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(30 * (20 - e), m_page->GetTrack(e)->GetPositionArrowRect().m_origin.m_x);
        const int step = m_kriel->GetEngineUI(e)->GetEngineState().GetCurrentStep();
        EXPECT_EQ(step, m_page->GetPatternPanel()->GetCurrentStep(e));
        EXPECT_EQ(step, m_page->GetTrack(e)->GetPlayingStep());
    }

    // The track controls register themselves as well as through the page.
    EXPECT_EQ(1, port->CountEditorRegistrations(Message::TheClass(), m_page));
    EXPECT_EQ(1, port->CountEditorRegistrations(StepRecordMessage::TheClass(), m_page));
    // Each of the track controls therefore gets a message twice. Whatever it does on a report must
    // give the same result when done again.
    for (int e = 0; e < kRows; ++e)
        EXPECT_EQ(2, port->CountEditorRegistrations(Message::TheClass(), m_page->GetTrackControls(e))) << e;
}

TEST_F(PatternPage, RightPressesReachTheOtherRowsAndTrackReportsRepaintTheirSteps)
{
    // A right press at (0, 0) on every other row erases their first step.
    SetOn({{0, 0}, {1, 0}, {6, 0}}, false);
    // The value carries the row that was pressed. The page passes the press on to the others and
    // leaves that row out, so engines 0 and 6 lose step 0 while engine 1 keeps it.
    Command(EditorPatternEditor::e_rightPress, SValue(m_page->GetTrack(1)));
    Command(EditorPatternEditor::e_rightRelease, SValue(m_page->GetTrack(1)));
    Settle();
    EXPECT_EQ((StepSet{{1, 0}}), OnSteps());

    // The changed range of a track is repainted in that row only: the
    // root's invalid area covers steps 3 to 5 of row 6 and nothing more.
    Pass();
    // The invalid areas are cleared after the pass, so that the list below holds just what this
    // one report caused.
    m_root->invalidated.clear();
    Message* report = Message::New();
    report->SetMessageType(MessageType::e_updateTrack);
    report->SetIndicies(6, -1, -1, m_slot, 0, -1);
    // Values 1 and 2 are the first and last changed step. Steps 3 to 5 begin at 3 * 30 = 90 and
    // cover 3 * 30 + 1 = 91 pixels, the closing border included.
    report->GetValue1() = SValue(3);
    report->GetValue2() = SValue(5);
    m_page->HandleMessage(report);
    report->Release();
    const SRect row = m_page->GetTrack(6)->AbsRect();
    EXPECT_EQ((std::vector<SRect>{SRect(row.m_origin.m_x + 90, row.m_origin.m_y, 91, 20)}), m_root->invalidated);
}

TEST_F(PatternPage, CommandsReachTheRows)
{
    // 1: every row's velocity value.
    Command(EditorPatternEditor::e_velocityValue, SValue(0.25f));
    for (int i = 0; i < kRows; ++i)
        EXPECT_FLOAT_EQ(0.25f, m_page->GetTrack(i)->GetVelocityValue()) << i;

    // 0: a template over the whole of the current engine's row.
    const int engine = m_kriel->GetCurrentEngineIndex();
    Command(EditorPatternEditor::e_insertTemplate, SValue(brontel::test::AppendTemplate({true, false, false})));
    Settle();
    StepSet on = OnSteps();
    EXPECT_FALSE(on.empty());
    // Rows other than the current engine's must stay empty, so a template that spread over the
    // page would fail here.
    for (const auto& s : on)
        EXPECT_EQ(engine, s.first);

    // A null event and ids above 7 change nothing.
    m_synthTap.Clear();
    m_page->CommandEvent(nullptr);
    // 8 is the first id past the known ones. Its value of 0.5 would show up in the rows' velocity,
    // checked below to be still 0.25, if the id were taken for the velocity command.
    Command(8, SValue(0.5f));
    Settle();
    EXPECT_TRUE(m_synthTap.Seen().empty());
    EXPECT_FLOAT_EQ(0.25f, m_page->GetTrack(0)->GetVelocityValue());
}

TEST_F(PatternPage, DragMoveAmountKeepsSelectedStepsInThePattern)
{
    struct Case
    {
        StepSet selected;
        int steps;
        int expected;
    };
    // The outermost selected step sets the limit. Step 30 can move by 1 at most, to 31; with steps
    // 4 and 10, a move of -6 is cut to -4 so that step 4 stops at 0. The distance between selected
    // steps is thus kept. With nothing selected the result is 0.
    const Case cases[] = {
        {{{0, 30}}, 3, 1},          {{}, 3, 0},           {{{2, 4}, {5, 10}}, -6, -4},
        {{{2, 4}, {5, 10}}, -3, -3}, {{{1, 0}}, -1, 0},    {{{1, 31}}, 2, 0},
        {{{3, 3}}, 0, 0},           {{{3, 3}, {6, 20}}, 11, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        for (int e = 0; e < kRows; ++e)
            for (int j = 0; j < 32; ++j)
                StepOf(e, j).SetStepOff();
        SetOn(c.selected, true);
        // Started anew for each case, after the selection is in place. The anchor at row 0, step 0
        // need not be a selected step.
        m_page->DoStartDrag(&Info(0, 0, 0, true));
        EXPECT_EQ(c.expected, m_page->GetDragMoveAmount(c.steps));
    }
}

TEST_F(PatternPage, VerticalShiftKeepsMovingRowsOnThePage)
{
    struct Case
    {
        StepSet selected;
        int locked;
        int rows;
        int expected;
    };
    // Positive is upwards. With rows 4 and 5 selected, 5 is cut to 2, where row 5 reaches row 7,
    // and -9 to -4. A locked row sets no limit: with row 7 locked, row 3 may still rise by 2. With
    // nothing selected the shift passes through unchanged, unlike the horizontal move.
    const Case cases[] = {
        {{{7, 1}, {5, 2}}, -1, 2, 0}, {{{0, 1}}, -1, -2, 0},      {{{4, 1}, {5, 1}}, -1, 2, 2},
        {{{4, 1}, {5, 1}}, -1, 5, 2}, {{{4, 1}, {5, 1}}, -1, -9, -4}, {{{7, 1}, {3, 2}}, 7, 2, 2},
        {{}, -1, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        for (int e = 0; e < kRows; ++e) {
            Drum(e).GetMutableTrack(0)->SetLockState(e == c.locked);
            for (int j = 0; j < 32; ++j)
                StepOf(e, j).SetStepOff();
        }
        SetOn(c.selected, true);
        m_page->DoStartDrag(&Info(0, 0, 0, true));
        EXPECT_EQ(c.expected, m_page->GetActualVerticalShift(c.rows));
    }
    for (int e = 0; e < kRows; ++e)
        Drum(e).GetMutableTrack(0)->SetLockState(false);
}

TEST_F(PatternPage, DragPostsEveryEnginesMergedPatternAndTheBaseStepWins)
{
    // Row 2 step 4 selected; row 2 step 6 and row 3 step 6 on, not selected.
    SetOn({{2, 4}}, true);
    SetOn({{2, 6}, {3, 6}}, false);
    Command(EditorPatternEditor::e_dragStart, SValue(&Info(2, 4, 4, true)));
    Command(EditorPatternEditor::e_dragMove, SValue(&Info(2, 4, 5, false)));
    // One pattern per engine in engine order, also for the engines where nothing was selected. A
    // drag can cross rows, so all eight are replaced together.
    std::vector<SeenMessage> posted = Allocations();
    ASSERT_EQ(8u, posted.size());
    for (int e = 0; e < kRows; ++e) {
        EXPECT_EQ(e, posted[e].indices[0]);
        EXPECT_EQ(m_slot, posted[e].indices[3]);
    }
    Settle();
    EXPECT_EQ((StepSet{{2, 5}, {2, 6}, {3, 6}}), OnSteps());

    // Onto the base pattern's step 6: the dragged step goes under it.
    m_synthTap.Clear();
    // The distance counts from the anchor at step 4 and not from the last position. The dragged
    // step leaves step 5 again, and after this move nothing is left there.
    Command(EditorPatternEditor::e_dragMove, SValue(&Info(2, 4, 6, false)));
    EXPECT_EQ(8u, Allocations().size());
    // The same step again moves nothing and posts nothing.
    Command(EditorPatternEditor::e_dragMove, SValue(&Info(2, 4, 6, false)));
    // Still 8, because the tap adds up and this move posted nothing. The release below posts the
    // eight patterns once more, which makes 16.
    EXPECT_EQ(8u, Allocations().size());
    Command(EditorPatternEditor::e_dragEnd, SValue(&Info(2, 4, 6, true)));
    EXPECT_EQ(16u, Allocations().size());
    Settle();
    EXPECT_EQ((StepSet{{2, 6}, {3, 6}}), OnSteps());
    const StepPattern* merged = m_page->GetWorkingPattern(2, 2);
    ASSERT_NE(nullptr, merged);
    EXPECT_EQ(32, merged->GetTrack(0)->GetNumberOfAllocatedSteps());
}

TEST_F(PatternPage, AClickThatMovesNothingPostsNothingAndKeepsWhatWasRecordedMeanwhile)
{
    SetOn({{2, 4}}, true);
    Command(EditorPatternEditor::e_dragStart, SValue(&Info(2, 4, 4, true)));
    Command(EditorPatternEditor::e_dragMove, SValue(&Info(2, 4, 4, false)));
    // The sequencer records a hit between the press and the release.
    Post(MessageType::e_setStepOn, 5, 9, SValue(1.0f));
    Settle();
    m_synthTap.Clear();
    // The drag has held its patterns since the press. Handing them over now would wipe out step 9
    // of engine 5, recorded after that, so a release without movement must post nothing.
    Command(EditorPatternEditor::e_dragEnd, SValue(&Info(2, 4, 4, true)));
    EXPECT_TRUE(Allocations().empty());
    Settle();
    EXPECT_EQ((StepSet{{2, 4}, {5, 9}}), OnSteps());
}

TEST_F(PatternPage, CopyingDragAcrossRowsKeepsTheSource)
{
    SetOn({{4, 2}}, true);
    // The last argument asks for a copy. It is set in every event of this drag, since each event
    // carries the flag anew.
    Command(EditorPatternEditor::e_dragStart, SValue(&Info(4, 2, 2, true, true)));
    // Row 4 at the start, then row 6 (two bands higher) and two steps on.
    EditorPatternEditor::PatternEditorDragInfo& first = Info(4, 2, 2, false, true);
    // This has to be sent before the next Info call, because both references are to row 4's single
    // record.
    Command(EditorPatternEditor::e_dragMove, SValue(&first));
    EditorPatternEditor::PatternEditorDragInfo& second = Info(4, 2, 4, false, true);
    // The y is relative to row 4, so -30 is 40 pixels above its middle, two rows of 20. Higher on
    // the page means a higher engine, hence row 6.
    second.mouseY = 10 - 40;
    Command(EditorPatternEditor::e_dragMove, SValue(&second));
    Command(EditorPatternEditor::e_dragEnd, SValue(&Info(4, 2, 4, true, true)));
    Settle();
    EXPECT_EQ((StepSet{{4, 2}, {6, 4}}), OnSteps());
}

TEST_F(PatternPage, ChangingEngineOrPatternKillsTheDragAndKeepsTheLastMerge)
{
    for (MessageType::EMessageType type :
         {MessageType::e_updateSelectedEngineChanged, MessageType::e_updateSelectedPatternChanged}) {
        SCOPED_TRACE(static_cast<int>(type));
        for (int e = 0; e < kRows; ++e)
            for (int j = 0; j < 32; ++j)
                StepOf(e, j).SetStepOff();
        SetOn({{1, 1}}, true);
        Command(EditorPatternEditor::e_dragStart, SValue(&Info(1, 1, 1, true)));
        Command(EditorPatternEditor::e_dragMove, SValue(&Info(1, 1, 3, false)));
        Settle();
        ASSERT_NE(nullptr, m_page->GetWorkingPattern(1, 1));
        Message* message = Message::New();
        message->SetMessageType(type);
        m_page->HandleMessage(message);
        message->Release();
        // All three working patterns of all eight engines must be gone, not just those of the row
        // that was dragged.
        for (int e = 0; e < kRows; ++e)
            for (int which = 0; which < 3; ++which)
                EXPECT_EQ(nullptr, m_page->GetWorkingPattern(e, which));
        // Without a live drag this move has nothing to work on. Step 1 stays at 3, where the last
        // move put it, and neither returns to 1 nor goes on to 8.
        Command(EditorPatternEditor::e_dragMove, SValue(&Info(1, 1, 8, false)));
        Settle();
        EXPECT_EQ((StepSet{{1, 3}}), OnSteps());
    }
}

class RecordedSteps : public PatternPage
{
protected:
    // The step is set in the model first, since the page is told of a hit that has already
    // happened. The pattern index is the marker for the current pattern, which the page has to
    // resolve itself.
    void Record(int engine, int step)
    {
        StepOf(engine, step).SetStepOn();
        StepRecordMessage* message = StepRecordMessage::New();
        message->SetIndicies(engine, -1, -1, EditorPatternEditor::kCurrentIndexMarker, 0, step);
        m_page->HandleMessage(message);
        message->Release();
    }
    // The value travels in value 0. For the play button it tells whether playback runs, and other
    // reports in these tests leave it false.
    void Report(MessageType::EMessageType type, bool value = false)
    {
        Message* message = Message::New();
        message->SetMessageType(type);
        message->GetValue0() = SValue(value);
        m_page->HandleMessage(message);
        message->Release();
    }
};

TEST_F(RecordedSteps, HitsWithinHalfASecondBecomeOneUndoStep)
{
    const int before = Undo()->GetNumUndoSteps();
    // The five hits span two seconds, yet stay together. The half second counts from the latest
    // hit, and each tick comes 0.4 seconds after one.
    for (int i = 0; i < 5; ++i) {
        Record(i % 3, 4 * i);
        s_pageNow += 0.4;
        m_page->ATC_Tick();
    }
    EXPECT_EQ(before, Undo()->GetNumUndoSteps());
    const MultiMessageUndoObject* pending = m_page->GetPendingRecordedSteps();
    ASSERT_NE(nullptr, pending);
    ASSERT_EQ(5, pending->GetNumberOfMessages());
    for (int i = 0; i < 5; ++i) {
        const Message* m = pending->GetMessage(i);
        // What is stored is the undoing message, a step switched off. Its pattern index is the
        // real slot and not the marker the hit arrived with, so the undo still finds its pattern
        // after another one is selected.
        EXPECT_EQ(MessageType::e_setStepOff, m->GetMessageType());
        EXPECT_EQ(i % 3, m->GetEngineIndex());
        EXPECT_EQ(m_slot, m->GetPatternIndex());
        EXPECT_EQ(4 * i, m->GetStepIndex());
        EXPECT_TRUE(m->GetValue0().ValueAsBool());
    }
    // Now 0.4 + 0.2 = 0.6 seconds have passed since the last hit, and the next tick commits all
    // five as one step.
    s_pageNow += 0.2;
    m_page->ATC_Tick();
    ASSERT_EQ(before + 1, Undo()->GetNumUndoSteps());
    EXPECT_STREQ("Recorded steps", Undo()->GetUndoDescription(0).Buffer());
    EXPECT_EQ(nullptr, m_page->GetPendingRecordedSteps());

    // Undo takes every hit away; redo brings back all three engines' hits.
    const StepSet recorded = OnSteps();
    // The messages are posted to the synth, so the model shows the undo once they have been
    // handled. The same goes for the redo.
    Undo()->DoUndo();
    Settle();
    EXPECT_TRUE(OnSteps().empty());
    Undo()->DoRedo();
    Settle();
    EXPECT_EQ(recorded, OnSteps());
    EXPECT_STREQ("Recorded steps", Undo()->GetUndoDescription(0).Buffer());
}

TEST_F(RecordedSteps, CycleStopsAndPatternChangesCommitAtOnce)
{
    const std::pair<MessageType::EMessageType, bool> reports[] = {
        {MessageType::e_updatePatternCycled, false},        {MessageType::e_updatePatternRetroRecorded, false},
        {MessageType::e_updateStorePatternUndo, false},     {MessageType::e_updatePlayButtonState, false},
        {MessageType::e_updateRecordButtonState, false},    {MessageType::e_updateSelectedPatternChanged, false},
    };
    for (const auto& report : reports) {
        SCOPED_TRACE(static_cast<int>(report.first));
        const int before = Undo()->GetNumUndoSteps();
        // The clock does not move in this test, so each commit comes from the report and not from
        // the half second running out.
        Record(1, 3);
        // Playback still running commits nothing.
        Report(MessageType::e_updatePlayButtonState, true);
        EXPECT_EQ(before, Undo()->GetNumUndoSteps());
        Report(report.first, report.second);
        EXPECT_EQ(before + 1, Undo()->GetNumUndoSteps());
    }
}

TEST_F(RecordedSteps, ErasedStepsComeBackWithTheirVelocities)
{
    const int before = Undo()->GetNumUndoSteps();
    const std::pair<int, float> erased[] = {{2, 0.5f}, {9, 0.75f}};
    for (const auto& e : erased) {
        Message* message = Message::New();
        message->SetMessageType(MessageType::e_updateStepErased);
        message->SetIndicies(3, -1, -1, m_slot, 0, e.first);
        // Value 0 holds the velocity the step had before it was erased, which the undo needs in
        // order to restore it.
        message->GetValue0() = SValue(e.second);
        m_page->HandleMessage(message);
        message->Release();
    }
    // A pattern cycle commits only recorded steps.
    Report(MessageType::e_updatePatternCycled);
    EXPECT_EQ(before, Undo()->GetNumUndoSteps());
    // A pass of the library thread, as while the host sends no idle calls.
    s_pageNow += 0.6;
    // The clock is past the half second, so this pass alone must commit the erased steps, without
    // a call to ATC_Tick.
    Pass(false);
    ASSERT_EQ(before + 1, Undo()->GetNumUndoSteps());
    EXPECT_STREQ("Erased steps", Undo()->GetUndoDescription(0).Buffer());
    Undo()->DoUndo();
    Settle();
    // The test did not switch these steps on itself. That they are on now comes entirely from the
    // undo's messages.
    EXPECT_EQ((StepSet{{3, 2}, {3, 9}}), OnSteps());
    EXPECT_FLOAT_EQ(0.75f, StepOf(3, 9).GetGraphStatus(Step::e_velocity));
    EXPECT_STREQ("Erased steps", Undo()->GetRedoDescription(0).Buffer());
}

TEST_F(RecordedSteps, ReportsReachTheRowsAndTheGrid)
{
    Message* message = Message::New();
    message->SetMessageType(MessageType::e_updatePatternPosition);
    // Names just the engine; value 0 is the step. Row 4 keeps -1, which means that no step is
    // playing there.
    message->SetIndicies(3, -1, -1, -1, -1, -1);
    message->GetValue0() = SValue(5);
    m_page->HandleMessage(message);
    EXPECT_EQ(5, m_page->GetTrack(3)->GetPlayingStep());
    EXPECT_EQ(5, m_page->GetPatternPanel()->GetCurrentStep(3));
    EXPECT_EQ(-1, m_page->GetTrack(4)->GetPlayingStep());

    // Every engine's step from its state.
    message->SetEngineIndex(-1);
    // With engine -1 the step in value 0 is ignored, and each row takes its own from its engine's
    // state.
    m_page->HandleMessage(message);
    for (int e = 0; e < kRows; ++e) {
        const int step = m_kriel->GetEngineUI(e)->GetEngineState().GetCurrentStep();
        EXPECT_EQ(step, m_page->GetTrack(e)->GetPlayingStep()) << e;
        EXPECT_EQ(step, m_page->GetPatternPanel()->GetCurrentStep(e)) << e;
    }

    // A control surface's step reaches row 0 for track 0 only.
    message->SetMessageType(MessageType::e_controlSurfaceSetStepOn);
    // Track 1 here, so nothing may be set. The same message with track 0 then switches on step 7
    // of engine 0.
    message->SetIndicies(0, -1, -1, -1, 1, 7);
    message->GetValue0() = SValue(1.0f);
    message->GetValue1() = SValue(1.0f);
    m_page->HandleMessage(message);
    Settle();
    EXPECT_TRUE(OnSteps().empty());
    message->SetTrackIndex(0);
    m_page->HandleMessage(message);
    Settle();
    EXPECT_EQ((StepSet{{0, 7}}), OnSteps());
    // One message served the whole test. That works because HandleMessage is called directly and
    // has finished with it before the fields are changed for the next report.
    message->Release();
}

} // namespace

} // namespace PatternPageTests_
