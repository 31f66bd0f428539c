// Row 0's track controls, the global pattern controls and the swing panel in
// the instrument's own editor under Xvfb, over a kick figure the test sets up
// and the host's transport running at 120 BPM and 48 kHz (a 1/16 step is
// 6,000 frames): what a mute click, a nudge, a step length and a swing
// template do to the rendered onsets.

#include "PatternPageWindowFixture.h"

#include "core/FixedString.h"
#include "effects/IUndoManager.h"
#include "model/Engine.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/EditorPatternEditorGlobalPanel.h"
#include "pattern_editor/EditorPatternTrackControls.h"
#include "pattern_editor/SwingPanel.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlTextBox.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace PatternControlsWindowTests_ {

namespace {

class PatternControlsWindow : public brontel::test::PatternPageWindow
{
protected:
    static constexpr long kStep = 6000;
    static constexpr int64_t kBar = 16 * kStep;

    // The kick on steps 0, 5 and 10 of the current slot, every other engine's
    // slot empty; the panels connected as the page will connect them.
    bool OpenWithControls()
    {
        if (!OpenPage("PatternControlsPage.skin", 48000.0f))
            return false;
        {
            VCtrl::CUILockScope lock;
            m_global = Find<EditorPatternEditorGlobalPanel>("GlobalControls");
            m_swing = Find<SwingPanel>("SwingPanel");
            m_row = Find<EditorPatternTrackControls>("TrackControls0");
            if (m_global == nullptr || m_swing == nullptr || m_row == nullptr)
                return false;
            m_row->SetTrackIndex(0);
            m_row->SetDelegate(m_kriel);
            m_row->DoUpdate();
            m_global->SetDelegate(m_kriel);
            m_swing->SetDelegate(m_kriel);
        }
        m_slot = m_kriel->GetCurrentPatternOfCurrentEngineIndex();
        SetKickFigure(m_slot);
        m_kriel->SendMessageToSynth(MessageType::e_selectPattern, -2, -1, -1, m_slot, -1, -1, SValue(), SValue(),
                                    SValue());
        Settle();
        return true;
    }
    std::vector<long> Bar(int64_t frames = kBar)
    {
        RenderFromStart(frames);
        return Onsets();
    }
    static void ExpectOnsets(const std::vector<long>& expected, const std::vector<long>& onsets, const char* what)
    {
        ASSERT_EQ(expected.size(), onsets.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], onsets[i], 4) << what << " " << i;
    }
    void UndoAndSettle()
    {
        {
            VCtrl::CUILockScope lock;
            m_kriel->GetUndoManager()->DoUndo();
        }
        Settle();
    }

    EditorPatternEditorGlobalPanel* m_global = nullptr;
    SwingPanel* m_swing = nullptr;
    EditorPatternTrackControls* m_row = nullptr;
    int m_slot = 0;
};

TEST_F(PatternControlsWindow, MuteNudgeStepLengthAndSwingMoveTheRenderedHits)
{
    ASSERT_TRUE(OpenWithControls());
    const std::vector<long> plain = Bar();
    ASSERT_EQ(3u, plain.size());
    const long attack = plain[0];
    ExpectOnsets({attack, attack + 5 * kStep, attack + 10 * kStep}, plain, "the figure");
    Shot("pattern-controls.png");

    // Mute by a click: the next cycle is silent; undo brings the kick back.
    ASSERT_TRUE(ClickOn(m_row->GetMuteButton()));
    EXPECT_TRUE(SettleUntil([&] { return m_kriel->GetEngine(0)->GetPattern(m_slot)->GetTrack(0)->IsMuted(); }));
    Shot("pattern-controls-muted.png");
    EXPECT_TRUE(Bar().empty());
    UndoAndSettle();
    EXPECT_FALSE(m_kriel->GetEngine(0)->GetPattern(m_slot)->GetTrack(0)->IsMuted());
    ExpectOnsets(plain, Bar(), "after undo");

    // 1/8T: a step of 8,000 frames.
    {
        VCtrl::CUILockScope lock;
        VCtrl::CtrlComboBox* combo = m_global->GetStepLengthCombo();
        combo->SetCurrentSelection(combo->GetIndexOfItemWithTitle("1/8T"));
        m_global->ControlEvent(VCtrl::CtrlEvent::DefaultCtrlEvent(combo, VCtrl::CtrlEvent::kCtrlValCh, 0));
    }
    Settle();
    ExpectOnsets({attack, attack + 5 * 8000, attack + 10 * 8000}, Bar(16 * 8000), "1/8T");
    UndoAndSettle();

    // Nudge forward: every hit one step later, in every engine's slot.
    ASSERT_TRUE(ClickOn(m_global->GetNudgeNextButton()));
    EXPECT_TRUE(SettleUntil([&] {
        return m_kriel->GetEngine(0)->GetPattern(m_slot)->GetTrack(0)->GetStep(1)->IsStepOn();
    }));
    const std::vector<long> nudged = Bar();
    ExpectOnsets({attack + kStep, attack + 6 * kStep, attack + 11 * kStep}, nudged, "nudged");

    // A shipped swing template at depth 0.5 shifts the hits on the steps
    // it offsets (every second one) by its offset times the depth.
    const SwingTemplate* chosen = nullptr;
    {
        VCtrl::CUILockScope lock;
        VCtrl::CtrlComboBox* combo = m_swing->GetTemplateCombo();
        const int index = combo->GetIndexOfItemWithTitle("Shuffle 16th Medium");
        ASSERT_GE(index, 0);
        m_swing->SetSwingTemplate(index);
        m_swing->GetDepthKnob()->SetValue(0.5f);
        m_swing->ControlEvent(
            VCtrl::CtrlEvent::DefaultCtrlEvent(m_swing->GetDepthKnob(), VCtrl::CtrlEvent::kCtrlValCh, 0));
    }
    Settle();
    chosen = &m_kriel->GetEngine(0)->GetSwingTemplate();
    ASSERT_STREQ("Shuffle 16th Medium", chosen->GetName().GetString());
    const std::vector<long> swung = Bar();
    ASSERT_EQ(3u, swung.size());
    const int hitSteps[3] = {1, 6, 11};
    for (int i = 0; i < 3; ++i) {
        const double offset = chosen->GetStepValue(static_cast<unsigned>(hitSteps[i] % chosen->GetNumberOfSteps()));
        EXPECT_NEAR(nudged[i] + offset * 0.5 * kStep, swung[i], 4) << hitSteps[i];
    }
    EXPECT_NE(nudged[0], swung[0]);
    EXPECT_NEAR(nudged[1], swung[1], 4);
    Shot("pattern-controls-swung.png");
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// Typed with real keys, punctuation included: Return names the current
// pattern, and one undo gives it its old name back.
TEST_F(PatternControlsWindow, ANameTypedIntoTheBoxNamesThePatternUntilUndo)
{
    ASSERT_TRUE(OpenWithControls());
    VCtrl::CtrlTextBox* box = m_global->GetNameBox();
    ASSERT_NE(nullptr, box);
    const std::string before = m_kriel->GetPatternOfEngine(-2, -2)->GetNameOfPattern().GetString();
    const std::string typed = "Fill-2 B!";
    ASSERT_NE(typed, before);

    // The field editor's style edits on a double click.
    const SPoint at = CentreOf(box);
    ASSERT_TRUE(m_window.Click(at.m_x, at.m_y));
    ASSERT_TRUE(m_window.Click(at.m_x, at.m_y));
    ASSERT_TRUE(SettleUntil([&] { return box->IsEditing(); })) << "a double click opens the field";
    ASSERT_TRUE(m_window.Type(at.m_x, at.m_y, typed));
    Settle(2);
    EXPECT_EQ(before, m_kriel->GetPatternOfEngine(-2, -2)->GetNameOfPattern().GetString())
        << "nothing is sent while typing";
    ASSERT_TRUE(m_window.Key(at.m_x, at.m_y, XK_Return));
    EXPECT_TRUE(SettleUntil([&] { return m_kriel->GetPatternOfEngine(-2, -2)->GetNameOfPattern().GetString() == typed; }))
        << m_kriel->GetPatternOfEngine(-2, -2)->GetNameOfPattern().GetString();
    EXPECT_FALSE(box->IsEditing());
    Shot("pattern-controls-named.png");

    UndoAndSettle();
    EXPECT_EQ(before, m_kriel->GetPatternOfEngine(-2, -2)->GetNameOfPattern().GetString());
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// A rename typed with real keys into SNARE's box, left by a click on the KICK
// row's name instead of Return: SNARE's pattern takes the name, KICK's keeps
// its own, and the box then shows KICK's.
TEST_F(PatternControlsWindow, ARenameLeftByAClickOnAnotherRowNamesThePatternItBeganOn)
{
    ASSERT_TRUE(OpenWithControls());
    VCtrl::CtrlTextBox* box = m_global->GetNameBox();
    ASSERT_NE(nullptr, box);
    {
        VCtrl::CUILockScope lock;
        m_kriel->GetEngine(0)->GetPattern(m_slot)->SetNameOfPattern(FixedString("Kick groove"));
        m_kriel->GetEngine(1)->GetPattern(m_slot)->SetNameOfPattern(FixedString("Snare groove"));
        m_kriel->SendMessageToSynth(MessageType::e_selectEngine, 1, -1, -1, -1, -1, -1, SValue(0), SValue(0),
                                    SValue(0));
    }
    ASSERT_TRUE(SettleUntil([&] {
        VCtrl::CUILockScope lock;
        return std::string(box->GetText().Buffer()) == "Snare groove";
    })) << "the box follows the current drum";

    const SPoint at = CentreOf(box);
    ASSERT_TRUE(m_window.Click(at.m_x, at.m_y));
    ASSERT_TRUE(m_window.Click(at.m_x, at.m_y));
    ASSERT_TRUE(SettleUntil([&] { return box->IsEditing(); })) << "a double click opens the field";
    ASSERT_TRUE(m_window.Type(at.m_x, at.m_y, "Outro"));
    Settle(2);
    Shot("pattern-controls-rename-typed.png");
    ASSERT_TRUE(ClickOn(m_row->GetSelectArea()));
    EXPECT_TRUE(SettleUntil([&] {
        return std::string(m_kriel->GetEngine(1)->GetPattern(m_slot)->GetNameOfPattern().GetString()) == "Outro";
    })) << m_kriel->GetEngine(1)->GetPattern(m_slot)->GetNameOfPattern().GetString();
    EXPECT_TRUE(SettleUntil([&] { return m_kriel->GetCurrentEngineIndex() == 0; }));
    Settle(2);
    EXPECT_STREQ("Kick groove", m_kriel->GetEngine(0)->GetPattern(m_slot)->GetNameOfPattern().GetString());
    EXPECT_FALSE(box->IsEditing());
    {
        VCtrl::CUILockScope lock;
        EXPECT_STREQ("Kick groove", box->GetText().Buffer());
    }
    Shot("pattern-controls-rename-left.png");
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// Where a box's text is inked: the rows and columns of its bright pixels
// inside the frame, within the columns asked (the caret's column left out).
struct Ink
{
    int top = -1;
    int bottom = -1;
    int left = -1;
    int right = -1;
};

Ink InkIn(const std::vector<uint32_t>& pixels, int width, int height, int fromX, int toX)
{
    Ink ink;
    for (int y = 1; y < height - 1; ++y)
        for (int x = std::max(fromX, 1); x <= std::min(toX, width - 2); ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            if (brontel::test::HostWindow::Red(p) + brontel::test::HostWindow::Green(p) +
                    brontel::test::HostWindow::Blue(p) <
                360)
                continue;
            ink.top = ink.top < 0 ? y : ink.top;
            ink.bottom = y;
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    return ink;
}

bool IsAccentOrange(uint32_t p)
{
    using brontel::test::HostWindow;
    return std::abs(HostWindow::Red(p) - 255) <= 24 && std::abs(HostWindow::Green(p) - 138) <= 24 &&
           std::abs(HostWindow::Blue(p) - 31) <= 24;
}

// While the name box is typed in, the field over it wears a 1-pixel frame in
// the accent orange the style names, and its text is the box's text: the
// same face and pixel size in the same place, so nothing jumps when editing
// starts.
TEST_F(PatternControlsWindow, TheNameBeingTypedKeepsTheBoxsTextAndWearsAnOrangeFrame)
{
    ASSERT_TRUE(OpenWithControls());
    VCtrl::CtrlTextBox* box = m_global->GetNameBox();
    ASSERT_NE(nullptr, box);
    static constexpr const char* kName = "xHgjx xHgjx xHgjx xHgjx";
    // Tall and deep letters between low ones, long enough that a size a
    // little off moves its end by pixels.
    {
        VCtrl::CUILockScope lock;
        m_kriel->GetEngine(m_kriel->GetCurrentEngineIndex())
            ->GetPattern(m_slot)
            ->SetNameOfPattern(FixedString(kName));
        m_kriel->SendMessageToSynth(MessageType::e_selectPattern, -2, -1, -1, m_slot, -1, -1, SValue(), SValue(),
                                    SValue());
    }
    ASSERT_TRUE(SettleUntil([&] {
        VCtrl::CUILockScope lock;
        return std::string(box->GetText().Buffer()) == kName;
    }));
    Settle(2);
    SRect r;
    {
        VCtrl::CUILockScope lock;
        r = box->AbsRect();
    }
    const int w = r.m_size.m_width;
    const int h = r.m_size.m_height;
    // The box's pixels, row by row.
    auto grab = [&](std::vector<uint32_t>& pixels) {
        std::vector<uint32_t> all;
        if (!m_window.Pixels(all))
            return false;
        pixels.clear();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.push_back(m_window.PixelAt(all, r.m_origin.m_x + x, r.m_origin.m_y + y));
        return true;
    };
    auto edges = [&](const std::vector<uint32_t>& pixels) {
        std::vector<uint32_t> out;
        for (const auto& [x, y] : {std::pair{0, h / 2}, std::pair{w - 1, h / 2}, std::pair{w / 2, 0},
                                   std::pair{w / 2, h - 1}, std::pair{w - 1, 1}, std::pair{1, h - 1}})
            out.push_back(pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]);
        return out;
    };

    std::vector<uint32_t> rest;
    ASSERT_TRUE(grab(rest));
    Shot("pattern-name-at-rest.png");
    const Ink atRest = InkIn(rest, w, h, 0, w);
    ASSERT_GE(atRest.top, 0) << "the name shows";
    for (uint32_t p : edges(rest))
        EXPECT_FALSE(IsAccentOrange(p)) << "a quiet frame at rest: " << std::hex << p;

    const SPoint at = CentreOf(box);
    ASSERT_TRUE(m_window.Click(at.m_x, at.m_y));
    ASSERT_TRUE(m_window.Click(at.m_x, at.m_y));
    ASSERT_TRUE(SettleUntil([&] { return box->IsEditing(); })) << "a double click opens the field";
    // The caret to the end: no selection over the text.
    ASSERT_TRUE(m_window.Key(at.m_x, at.m_y, XK_End));
    // The field is up once the caret shows after the text.
    std::vector<uint32_t> typing;
    ASSERT_TRUE(SettleUntil([&] {
        return grab(typing) && InkIn(typing, w, h, atRest.right + 1, atRest.right + 4).top >= 0;
    })) << "the field paints the name and its caret";
    Settle(2);
    ASSERT_TRUE(grab(typing));
    Shot("pattern-name-typing.png");
    for (uint32_t p : edges(typing))
        EXPECT_TRUE(IsAccentOrange(p)) << std::hex << p;
    // Inside the frame the field's own dark fill.
    const uint32_t inside = typing[static_cast<size_t>(2) * static_cast<size_t>(w) + 1];
    EXPECT_FALSE(IsAccentOrange(inside)) << "one pixel of frame: " << std::hex << inside;

    // The caret: the column inked over the most rows, after the text.
    int caret = -1;
    int caretRows = 0;
    for (int x = 1; x < w - 1; ++x) {
        const Ink column = InkIn(typing, w, h, x, x);
        const int rows = column.top < 0 ? 0 : column.bottom - column.top + 1;
        if (rows >= caretRows) {
            caretRows = rows;
            caret = x;
        }
    }
    ASSERT_GT(caret, atRest.left);
    // The text's ink left of the caret, against the box's at rest.
    const Ink typed = InkIn(typing, w, h, 0, caret - 1);
    ASSERT_GE(typed.top, 0) << "the field shows the name";
    EXPECT_NEAR(atRest.bottom - atRest.top, typed.bottom - typed.top, 1) << "the text's height";
    EXPECT_NEAR(atRest.top, typed.top, 1) << "the text stays where it was";
    EXPECT_NEAR(atRest.left, typed.left, 1);
    EXPECT_NEAR(atRest.right, typed.right, 1) << "the text keeps its width";

    ASSERT_TRUE(m_window.Key(at.m_x, at.m_y, XK_Escape));
    EXPECT_TRUE(SettleUntil([&] { return !box->IsEditing(); }));
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace PatternControlsWindowTests_
