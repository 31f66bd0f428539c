// The transport bar in the instrument's editor in a host's window under
// Xvfb: play, the metronome's output menu and learn through XTEST clicks,
// the synth's answers drawn back into the buttons, kept as screenshots.

#include "EditorWindowFixture.h"

#include "editor/RootControl.h"
#include "editor/EditorUtility.h"
#include "editor/Styles.h"
#include "editor/Transport.h"
#include "effects/IUndoManager.h"
#include "model/Metronome.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlOptionMenu.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <X11/keysym.h>

#include <set>
#include <utility>
#include <string>
#include <vector>

namespace TransportWindowTests_ {

using brontel::test::EditorWindowFixture;

namespace {

class TransportWindow : public EditorWindowFixture
{
protected:
    Editor* OpenEditor()
    {
        m_kriel = MakeInstrument();
        Editor* editor = m_kriel != nullptr ? m_kriel->GetProductEditor() : nullptr;
        if (editor == nullptr || m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return nullptr;
        IdleFor(std::chrono::milliseconds(400));
        return editor;
    }
    static bool Value(VCtrl::Ctrl* control)
    {
        VCtrl::CUILockScope lock;
        return control->BoolValue();
    }
    static bool Showing(VCtrl::Ctrl* control)
    {
        VCtrl::CUILockScope lock;
        return control->GetParent() != nullptr;
    }
    // The orange of a lit button's face near its left edge.
    bool LooksLit(VCtrl::Ctrl* control)
    {
        const SPoint p = Centre(control);
        std::vector<uint32_t> pixels;
        if (!m_window.Pixels(pixels))
            return false;
        const uint32_t pixel = m_window.PixelAt(pixels, p.m_x - 8, p.m_y + 4);
        const int red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
        return red > 200 && green > 100 && green < 200 && blue < 90;
    }
    std::set<std::pair<int, int>> OnSteps()
    {
        return OnStepsOf(m_kriel, m_kriel->GetCurrentPatternOfCurrentEngineIndex());
    }

    Kriel* m_kriel = nullptr;
};

TEST_F(TransportWindow, PlayMetronomeOutputAndLearnThroughClicks)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    Transport* transport = editor->GetTransport();
    ASSERT_NE(nullptr, transport);
    ASSERT_NE(nullptr, transport->GetPlayButton());
    m_host->Start(44100.0f, 256);
    IdleFor(std::chrono::milliseconds(200));
    Shot("transport-editor.png");
    EXPECT_FALSE(LooksLit(transport->GetPlayButton()));

    // Play: the synth starts and answers; the button stays lit.
    ASSERT_TRUE(ClickCentre(transport->GetPlayButton()));
    ASSERT_TRUE(IdleUntil([&] { return Value(transport->GetPlayButton()); }));
    RenderBlocks(8);
    IdleFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(Value(transport->GetPlayButton()));
    EXPECT_TRUE(LooksLit(transport->GetPlayButton()));
    Shot("transport-playing.png");

    // The metronome's output from its right-click menu.
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_NE(nullptr, menu);
    ASSERT_TRUE(ClickCentre(transport->GetMetronomeButton(), 3));
    ASSERT_TRUE(IdleUntil([&] { return Showing(menu); }));
    IdleFor(std::chrono::milliseconds(100));
    Shot("transport-metronome-menu.png");
    VCtrl::Ctrl* sub2 = nullptr;
    {
        VCtrl::CUILockScope lock;
        for (int i = 0; i < menu->Count(); ++i)
            if (menu->GetItemAtIndex(i)->GetText() == VString("Sub output 2"))
                sub2 = menu->GetItemAtIndex(i);
    }
    ASSERT_NE(nullptr, sub2);
    ASSERT_TRUE(ClickCentre(sub2));
    IdleFor(std::chrono::milliseconds(60));
    RenderBlocks(2);
    EXPECT_EQ(3, m_kriel->GetMetronome()->GetOutputLocation());

    // Metronome on while playing: its clicks come out of sub output 2's
    // pair, the master pair stays silent.
    ASSERT_TRUE(ClickCentre(transport->GetMetronomeButton()));
    ASSERT_TRUE(IdleUntil([&] { return Value(transport->GetMetronomeButton()); }));
    RenderBlocks(2);
    auto peak = [this](int channel) {
        float most = 0.0f;
        for (float sample : m_host->Output(channel))
            most = std::max(most, std::fabs(sample));
        return most;
    };
    m_host->Render(44100);
    EXPECT_GT(peak(4) + peak(5), 0.01f);
    EXPECT_EQ(0.0f, peak(0) + peak(1));

    // Learn shades the learnable controls; the button follows the root.
    ASSERT_TRUE(ClickCentre(transport->GetLearnButton()));
    ASSERT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return editor->GetRoot()->GetMIDILearnState();
    }));
    IdleFor(std::chrono::milliseconds(150));
    Shot("transport-learn.png");
    // Far enough apart not to make a double click, which learn mode swallows.
    IdleFor(std::chrono::milliseconds(600));
    ASSERT_TRUE(ClickCentre(transport->GetLearnButton()));
    EXPECT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return !editor->GetRoot()->GetMIDILearnState();
    }));
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// Escape with the metronome's output menu open closes it, and the next click
// is the control's under it, not the menu's.
TEST_F(TransportWindow, EscapeClosesTheMetronomeMenuAndTheNextClickActs)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    Transport* transport = editor->GetTransport();
    ASSERT_NE(nullptr, transport);
    m_host->Start(44100.0f, 256);
    IdleFor(std::chrono::milliseconds(200));
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_NE(nullptr, menu);
    ASSERT_TRUE(ClickCentre(transport->GetMetronomeButton(), 3));
    ASSERT_TRUE(IdleUntil([&] { return Showing(menu); }));
    const SPoint over = Centre(menu);
    ASSERT_TRUE(m_window.Key(over.m_x, over.m_y, XK_Escape));
    ASSERT_TRUE(IdleUntil([&] { return !Showing(menu); }));
    IdleFor(std::chrono::milliseconds(60));
    Shot("transport-metronome-menu-escaped.png");
    EXPECT_EQ(1, m_kriel->GetMetronome()->GetOutputLocation()) << "nothing chosen";
    // Far enough apart from the right click not to make a double click.
    IdleFor(std::chrono::milliseconds(600));
    ASSERT_TRUE(ClickCentre(transport->GetPlayButton()));
    EXPECT_TRUE(IdleUntil([&] { return Value(transport->GetPlayButton()); }));
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// The host's transport stopped, a click on Play starts the instrument's own
// playback of the preset's slot 0: each hit at its step's frame.
TEST_F(TransportWindow, PlayClickPlaysThePresetsHitsAtTheirSteps)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    Transport* transport = editor->GetTransport();
    ASSERT_NE(nullptr, transport);
    // 120 BPM at 48 kHz: a 1/16 step is 6000 frames.
    constexpr long kStepFrames = 6000;
    m_host->StartAt120Bpm(48000.0f, 256);
    ASSERT_TRUE(HandOverState(m_kriel, std::string(TVK_PATTERN_EDITOR_TEST_PRESETS) + "/PatternPage.brontel"));
    m_host->Render(kStepFrames * 8);
    ASSERT_TRUE(Onsets().empty());

    ASSERT_TRUE(ClickCentre(transport->GetPlayButton()));
    ASSERT_TRUE(IdleUntil([&] { return Value(transport->GetPlayButton()); }));
    // Playback starts on the block that takes the message, which the editor's
    // pass may post a little after the button lights: the step 0 hit is where
    // the sound begins. Blocks go on, the editor idling between them, until
    // it does: the limit (minutes) only stops a hang.
    long sinceStart = -1;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (sinceStart < 0 && std::chrono::steady_clock::now() < limit) {
        m_host->Render(256);
        const std::vector<float>& out = m_host->Output(0);
        for (size_t i = 0; i < out.size() && sinceStart < 0; ++i)
            if (std::fabs(out[i]) > 1e-3f)
                sinceStart = static_cast<long>(out.size() - i);
        if (sinceStart < 0)
            IdleFor(std::chrono::milliseconds(1));
    }
    ASSERT_GE(sinceStart, 0);
    // Slot 0's steps 4, 8, 12 and 20, then step 0 again: its cycle is 32 steps.
    m_host->Render(kStepFrames * 32);
    std::vector<long> onsets = Onsets();
    // The step 0 hit still sounds as the run begins.
    onsets.erase(std::remove_if(onsets.begin(), onsets.end(), [](long at) { return at < kStepFrames / 2; }),
                 onsets.end());
    const long steps[] = {4, 8, 12, 20, 32};
    // Every onset found is at one of the steps. A hit can follow a long tail
    // (the kick's) without a quiet stretch before it, so each step is also
    // checked for the rise of its own hit.
    for (long at : onsets)
        EXPECT_TRUE(std::any_of(std::begin(steps), std::end(steps),
                                [&](long step) { return std::labs(step * kStepFrames - sinceStart - at) <= 256; }))
            << at << " in " << ::testing::PrintToString(onsets);
    EXPECT_GE(onsets.size(), 4u) << ::testing::PrintToString(onsets);
    const std::vector<float>& out = m_host->Output(0);
    auto peakIn = [&](long from, long to) {
        float peak = 0.0f;
        for (long i = std::max(0L, from); i < std::min(static_cast<long>(out.size()), to); ++i)
            peak = std::max(peak, std::fabs(out[static_cast<size_t>(i)]));
        return peak;
    };
    for (long step : steps) {
        const long at = step * kStepFrames - sinceStart;
        EXPECT_GT(peakIn(at - 256, at + 1500), 2.0f * peakIn(at - 2000, at - 256)) << "step " << step;
    }
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

TEST_F(TransportWindow, UndoAndRedoClicksTakeStepEditsBackAndForth)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    Transport* transport = editor->GetTransport();
    ASSERT_NE(nullptr, transport);
    m_host->Start(44100.0f, 256);
    IUndoManager* undo = m_kriel->GetUndoManager();
    auto steps = [undo] {
        VCtrl::CUILockScope lock;
        return undo->GetNumUndoSteps();
    };
    const int before = steps();
    const std::set<std::pair<int, int>> none = OnSteps();
    // Two steps of the kick row on the pattern page.
    ASSERT_TRUE(m_window.Click(160, 615));
    RenderBlocks(3);
    ASSERT_TRUE(IdleUntil([&] { return steps() == before + 1; }));
    const std::set<std::pair<int, int>> first = OnSteps();
    ASSERT_EQ(none.size() + 1, first.size());
    IdleFor(std::chrono::milliseconds(600));
    ASSERT_TRUE(m_window.Click(220, 615));
    RenderBlocks(3);
    ASSERT_TRUE(IdleUntil([&] { return steps() == before + 2; }));
    const std::set<std::pair<int, int>> edited = OnSteps();
    ASSERT_EQ(none.size() + 2, edited.size());
    Shot("transport-two-steps.png");

    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_TRUE(ClickCentre(transport->GetUndoHistoryButton()));
    ASSERT_TRUE(IdleUntil([&] { return Showing(menu); }));
    IdleFor(std::chrono::milliseconds(100));
    int items = 0;
    {
        VCtrl::CUILockScope lock;
        for (int i = 0; i < menu->Count(); ++i)
            if (!menu->GetItemAtIndex(i)->IsKindOfClass(VCtrl::CtrlOptionMenuDivider::TheClass()) &&
                menu->GetItemAtIndex(i)->GetText().Length() > 0)
                ++items;
    }
    EXPECT_EQ(before + 2 > 8 ? 8 : before + 2, items);
    Shot("transport-undo-history.png");
    m_window.Key(5, 5, 0xff1b);
    IdleFor(std::chrono::milliseconds(600));
    {
        VCtrl::CUILockScope lock;
        EditorUtility::TakeSharedRightClickMenu(nullptr);
    }

    ASSERT_TRUE(ClickCentre(transport->GetUndoButton()));
    RenderBlocks(4);
    EXPECT_TRUE(IdleUntil([&] { return steps() == before + 1; }));
    // Undo takes the second step off again, the first stays on; redo puts it back.
    RenderBlocks(2);
    EXPECT_EQ(first, OnSteps());
    IdleFor(std::chrono::milliseconds(600));
    ASSERT_TRUE(ClickCentre(transport->GetRedoButton()));
    RenderBlocks(4);
    EXPECT_TRUE(IdleUntil([&] { return steps() == before + 2; }));
    RenderBlocks(2);
    EXPECT_EQ(edited, OnSteps());
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

// An effect slot's step in the history: its two-line slot name reads as one
// line. A screenshot is kept.
TEST_F(TransportWindow, TheHistoryShowsAnEffectStepOnOneLine)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    Transport* transport = editor->GetTransport();
    ASSERT_NE(nullptr, transport);
    m_host->Start(44100.0f, 256);
    RenderBlocks(2);
    IdleFor(std::chrono::milliseconds(600));
    {
        VCtrl::CUILockScope lock;
        ASSERT_TRUE(m_kriel->GetUndoManager()->AddUndoObject(nullptr, VString("Synth 1 Parametric EQ FX 2\n Low Q"),
                                                             MessageType::e_setMetronomeLevel, -1, -1, -1,
                                                             SValue(0.5f), SValue(0), SValue(0)));
        ASSERT_TRUE(m_kriel->GetUndoManager()->CanUndo());
    }
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return transport->GetUndoHistoryButton()->IsEnabled();
    }));
    ASSERT_TRUE(ClickCentre(transport->GetUndoHistoryButton()));
    const bool shown = IdleUntil([&] { return Showing(menu); });
    Shot("transport-undo-history-effect-step.png");
    ASSERT_TRUE(shown);
    IdleFor(std::chrono::milliseconds(100));
    {
        VCtrl::CUILockScope lock;
        ASSERT_GT(menu->Count(), 0);
        EXPECT_STREQ("Synth 1 Parametric EQ FX 2 Low Q", menu->GetItemAtIndex(menu->Count() - 1)->GetText().Buffer());
    }
    Shot("transport-undo-history-effect-step.png");
    {
        VCtrl::CUILockScope lock;
        EditorUtility::TakeSharedRightClickMenu(nullptr);
    }
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace TransportWindowTests_
