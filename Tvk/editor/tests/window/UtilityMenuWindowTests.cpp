// The utility menu in the instrument's editor in a host's window under
// Xvfb: the preferences dialog through XTEST clicks with the pattern page's
// shading read back as pixels, the reset answered with Return in the
// question window and heard in the rendered output, and the about box over
// the dimmed editor.

#include "EditorWindowFixture.h"

#include "editor/AboutPanel.h"
#include "editor/Options.h"
#include "editor/OptionsPanel.h"
#include "editor/Styles.h"
#include "editor/TabbedPanel.h"
#include "editor/UtilityControlsPanel.h"
#include "core/FixedString.h"
#include "core/MessagePort.h"
#include "effects/IUndoManager.h"
#include "model/Engine.h"
#include "pattern_editor/EditorPatternEditor.h"
#include "pattern_editor/EditorPatternEditorPanel.h"
#include "pattern_editor/EditorPatternEditorTrack.h"
#include "pattern_editor/EditorPatternTrackControls.h"

#include "VCtrl/CDialogRunner.h"
#include "VCtrl/CDialogWindow.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlOptionMenu.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace UtilityMenuWindowTests_ {

using brontel::test::EditorWindowFixture;

namespace {

// 120 BPM at 48 kHz: a 1/16 step is 6000 frames.
constexpr long kStepFrames = 6000;
// An empty row of the preset's slot, and an off step in the first block of
// four (shaded in the fixed mode) and one in the second (never shaded).
constexpr int kEmptyRow = 3;
constexpr int kShadedStep = 1;
constexpr int kPlainStep = 5;

class UtilityMenuWindow : public EditorWindowFixture
{
protected:
    void TearDown() override
    {
        VCtrl::CDialogRunner::SetStepHook(nullptr);
        EditorWindowFixture::TearDown();
    }
    Editor* OpenEditor()
    {
        m_kriel = MakeInstrument();
        Editor* editor = m_kriel != nullptr ? m_kriel->GetProductEditor() : nullptr;
        if (editor == nullptr || m_host->Dispatch(effEditOpen, 0, 0, m_window.Id()) != 1)
            return nullptr;
        IdleFor(std::chrono::milliseconds(300));
        m_host->StartAt120Bpm(48000.0f, 256);
        TabbedPanel* tabs = editor->GetMainTabs();
        VCtrl::CtrlPanel* first = tabs != nullptr && tabs->PanelCount() > 0 ? tabs->PanelAtIndex(0) : nullptr;
        if (first == nullptr || !first->IsKindOfClass(EditorPatternEditor::TheClass()))
            return nullptr;
        m_page = static_cast<EditorPatternEditor*>(first);
        return editor;
    }
    // The brightness of that off step's centre in the page's row.
    int StepBrightness(int row, int step)
    {
        SRect r;
        {
            VCtrl::CUILockScope lock;
            r = m_page->GetTrack(row)->AbsRect();
        }
        return Brightness(r.m_origin.m_x + 30 * step + 15, r.m_origin.m_y + 10);
    }
    // How far the shaded block of the empty row stands out from the plain one.
    int ShadingContrast()
    {
        return std::abs(StepBrightness(kEmptyRow, kShadedStep) - StepBrightness(kEmptyRow, kPlainStep));
    }
    std::string RowLabel(int row)
    {
        VCtrl::CUILockScope lock;
        return m_page->GetTrackControls(row)->GetSelectArea()->GetText().Buffer();
    }
    // Blocks rendered with the host's idle calls between until it holds.
    template <typename Done>
    bool RenderUntil(Done done)
    {
        return IdleUntil([&] {
            RenderBlocks(1);
            return done();
        });
    }
    float Peak() const
    {
        float peak = 0.0f;
        for (float v : m_host->Output(0))
            peak = std::max(peak, std::fabs(v));
        return peak;
    }
    bool ClickCentre(VCtrl::Ctrl* control)
    {
        SRect r;
        {
            VCtrl::CUILockScope lock;
            r = control->AbsRect();
        }
        return m_window.Click(r.m_origin.m_x + r.m_size.m_width / 2, r.m_origin.m_y + r.m_size.m_height / 2);
    }
    static bool Showing(VCtrl::Ctrl* control)
    {
        VCtrl::CUILockScope lock;
        return control->GetParent() != nullptr;
    }
    // Opens the utility menu and clicks its item of that text.
    bool ChooseFromMenu(UtilityControlsPanel* panel, const char* text)
    {
        VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
        if (!ClickCentre(panel->GetKrielButton()) || !IdleUntil([&] { return Showing(menu); }))
            return false;
        IdleFor(std::chrono::milliseconds(100));
        VCtrl::Ctrl* item = nullptr;
        {
            VCtrl::CUILockScope lock;
            for (int i = 0; i < menu->Count(); ++i)
                if (menu->GetItemAtIndex(i)->GetText() == VString(text))
                    item = menu->GetItemAtIndex(i);
        }
        return item != nullptr && ClickCentre(item);
    }

    Kriel* m_kriel = nullptr;
    EditorPatternEditor* m_page = nullptr;
};

TEST_F(UtilityMenuWindow, PreferencesResetAndAboutThroughTheMenu)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    UtilityControlsPanel* panel = editor->GetUtilityPanel();
    ASSERT_NE(nullptr, panel);
    ASSERT_NE(nullptr, panel->GetKrielButton());
    // A preset with hits in four rows, and one of its engines renamed.
    ASSERT_TRUE(HandOverState(m_kriel, std::string(TVK_PATTERN_EDITOR_TEST_PRESETS) + "/PatternPage.brontel"));
    {
        FixedString* name = new FixedString("Renamed");
        SValue value(name);
        name->Release();
        m_kriel->GetMessagePort()->PostMessageToSynth(MessageType::e_setEngineName, kEmptyRow, -1, -1, -1, -1, -1,
                                                      value);
    }
    ASSERT_TRUE(RenderUntil([&] { return RowLabel(kEmptyRow) == "RENAMED"; })) << RowLabel(kEmptyRow);
    // A loaded machine may take longer over the first paint. The fixed
    // shading marks the first block of four steps.
    IdleFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(IdleUntil([&] { return ShadingContrast() > 20; })) << ShadingContrast();
    Shot("utility-editor.png");

    // Preferences, then the shading combo's "Off".
    OptionsPanel* options = panel->GetOptionsPanel();
    ASSERT_TRUE(ChooseFromMenu(panel, "Preferences"));
    ASSERT_TRUE(IdleUntil([&] { return Showing(options); }));
    IdleFor(std::chrono::milliseconds(150));
    // The chosen item closed the menu.
    EXPECT_FALSE(Showing(Styles::ms_defaultRightClickMenu));
    Shot("utility-preferences.png");
    VCtrl::CtrlComboBox* shading = options->GetShadingModeCombo();
    ASSERT_NE(nullptr, shading);
    ASSERT_TRUE(ClickCentre(shading));
    ASSERT_TRUE(IdleUntil([&] { return shading->GetMenu() != nullptr && Showing(shading->GetMenu()); }));
    IdleFor(std::chrono::milliseconds(100));
    Shot("utility-shading-menu.png");
    VCtrl::CtrlOptionMenuItem* off = shading->GetItemAtIndex(3);
    ASSERT_NE(nullptr, off);
    ASSERT_TRUE(ClickCentre(off));
    EXPECT_TRUE(IdleUntil([] { return EditorPatternEditorPanel::GetShadingMode() == EditorPatternEditorPanel::e_off; }));
    EXPECT_EQ("Off", std::string(Options::ReadString(VString("PatternEditorShadingMode"), VString()).Buffer()));
    IdleFor(std::chrono::milliseconds(100));
    Shot("utility-shading-off.png");
    ASSERT_TRUE(ClickCentre(options->GetConfirmButton()));
    EXPECT_TRUE(IdleUntil([&] { return !Showing(options); }));
    // Without shading the two blocks look alike.
    EXPECT_TRUE(IdleUntil([&] { return ShadingContrast() < 4; })) << ShadingContrast();
    Shot("utility-shading-applied.png");

    // The host's transport runs from the song's start: the preset's hits.
    // The voices' noise on fixed seeds: with free-running noise a quiet hit
    // now and then stays under the onset level.
    FixSeeds(m_kriel);
    VstTimeInfo& t = m_host->TimeInfo();
    t.ppqPos = 0.0;
    t.samplePos = 0.0;
    t.flags |= kVstTransportPlaying;
    m_host->Render(32 * kStepFrames);
    EXPECT_EQ((std::vector<long>{0, 4, 8, 12, 20}), OnsetSteps(kStepFrames));
    EXPECT_GT(Peak(), 0.05f);

    // Reset, answered with Return in the question window.
    m_kriel->SetLastLoadPathForEngine(VString("/somewhere/drum.bronteldrum"), 2);
    int turns = 0;
    VCtrl::CDialogRunner::SetStepHook([&](VCtrl::CDialogWindow& window) {
        ++turns;
        if (turns == 5)
            m_window.Key(Defines::kEditorWidth / 2, Defines::kEditorHeight / 2, XK_Return);
        else if (turns > 300) {
            ADD_FAILURE() << "the question was not answered";
            window.HandleKey(VCtrl::CDialogWindow::kKeyEscape);
        }
    });
    ASSERT_TRUE(ChooseFromMenu(panel, "Reset Brontel"));
    EXPECT_TRUE(IdleUntil([&] { return m_kriel->GetLastLoadPathForEngine(2).IsEmpty(); }));
    VCtrl::CDialogRunner::SetStepHook(nullptr);
    // The engines' defaults reach the track controls: the renamed engine
    // shows its default name again.
    std::string fresh = Engine::GetDefaultNameOfEngine(kEmptyRow).Buffer();
    for (char& c : fresh)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(RenderUntil([&] { return RowLabel(kEmptyRow) == fresh; })) << RowLabel(kEmptyRow);
    {
        VCtrl::CUILockScope lock;
        EXPECT_EQ(0, m_kriel->GetUndoManager()->GetNumUndoSteps());
    }
    // The transport still runs; past the last hits' tails the pattern plays nothing.
    m_host->Render(4 * 48000);
    m_host->Render(32 * kStepFrames);
    EXPECT_TRUE(Onsets().empty()) << ::testing::PrintToString(Onsets());
    EXPECT_LT(Peak(), 1e-4f);
    t.flags &= ~kVstTransportPlaying;
    RenderBlocks(6);
    Shot("utility-reset.png");

    // About over the dimmed editor; a click closes it.
    AboutPanel* about = panel->GetAboutPanel();
    ASSERT_TRUE(ChooseFromMenu(panel, "About"));
    ASSERT_TRUE(IdleUntil([&] { return Showing(about); }));
    // The roll's first lines rise into view.
    IdleFor(std::chrono::milliseconds(2500));
    Shot("utility-about.png");
    ASSERT_TRUE(ClickCentre(about));
    EXPECT_TRUE(IdleUntil([&] { return !Showing(about); }));
    EXPECT_EQ(0, m_host->Dispatch(effEditClose));
}

} // namespace

} // namespace UtilityMenuWindowTests_
