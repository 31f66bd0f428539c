// The utility menu in the instrument's editor in a host's window under
// Xvfb: the preferences dialog through XTEST clicks, the reset answered
// with Return in the question window, and the about box over the dimmed
// editor.

#include "EditorWindowFixture.h"

#include "editor/AboutPanel.h"
#include "editor/Options.h"
#include "editor/OptionsPanel.h"
#include "editor/Styles.h"
#include "editor/UtilityControlsPanel.h"
#include "effects/IUndoManager.h"
#include "pattern_editor/EditorPatternEditorPanel.h"

#include "VCtrl/CDialogRunner.h"
#include "VCtrl/CDialogWindow.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlOptionMenu.h"

#include <X11/keysym.h>

using brontel::test::EditorWindowFixture;

namespace {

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
        return editor;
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
};

TEST_F(UtilityMenuWindow, PreferencesResetAndAboutThroughTheMenu)
{
    Editor* editor = OpenEditor();
    ASSERT_NE(nullptr, editor);
    UtilityControlsPanel* panel = editor->GetUtilityPanel();
    ASSERT_NE(nullptr, panel);
    ASSERT_NE(nullptr, panel->GetKrielButton());
    // A loaded machine may take longer over the first paint.
    IdleFor(std::chrono::milliseconds(200));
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
    IdleFor(std::chrono::milliseconds(200));
    EXPECT_EQ(0, m_kriel->GetUndoManager()->GetNumUndoSteps());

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
