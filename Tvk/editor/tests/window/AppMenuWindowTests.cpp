// The instrument's menus in a window of their own under Xvfb, made the way
// the standalone host makes them: the requests of the "Menu" vendor call
// become the window's menu strip (preferences into the application's
// preferences menu, every other request a menu of its own, commands offset
// for the host), the editor opens in the window's content, keys pressed
// through XTEST reach the window's delegate as the items' commands, and a
// command handed back with "MCmd" is carried out by the editor.

#include "EditorWindowFixture.h"
#include "ScriptedDialogs.h"

#include "editor/KeyboardAccelerator.h"

#include "VCtrl/CDialogRunner.h"
#include "VCtrl/CFileDialogWindow.h"
#include "VCtrl/CtrlAppMenuBar.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/CtrlToolTip.h"
#include "VCtrl/VAppMenu.h"
#include "VCtrl/VAppMenuRequestor.h"
#include "VCtrl/VWindow.h"
#include "VCtrl/linux/CX11Stage.h"

#include <X11/keysym.h>

#include <atomic>
#include <filesystem>
#include <cstring>

namespace AppMenuWindowTests_ {

using brontel::test::EditorWindowFixture;

namespace {

// The host's offset of the instrument's commands among its own.
constexpr int kCommandOffset = 40970;

// The window's delegate as the host is: the last command it was told.
// Told on whichever thread runs the pass, read by the test.
class CommandRecorder : public VCtrl::VWindowDelegate
{
public:
    void WindowCommand(VCtrl::VWindow*, int command) override
    {
        m_lastCommand.store(command);
        m_count.fetch_add(1);
    }
    std::atomic<int> m_lastCommand{-1};
    std::atomic<int> m_count{0};
};

class AppMenuWindow : public EditorWindowFixture
{
protected:
    void TearDown() override
    {
        if (m_bStarted) {
            if (m_host && m_bEditorOpen)
                m_host->Dispatch(effEditClose);
            VCtrl::CUILockScope lock;
            m_appWindow.reset();
            m_menus.clear();
            VCtrl::VAppMenu::ResetApplicationMenuBar();
        }
        EditorWindowFixture::TearDown();
    }

    // The host's main window with a plain content for the editor, and its
    // menus from the instrument's requests.
    bool MakeWindowWithMenus(std::vector<VCtrl::VAppMenuRequestor>& requests)
    {
        using VCtrl::VAppMenu;
        VCtrl::CUILockScope lock;
        VAppMenu::ResetApplicationMenuBar();
        m_appWindow = std::make_unique<VCtrl::VWindow>();
        m_appWindow->SetWindowDelegate(&m_recorder);
        const VCtrl::CWindowAttributes attributes("Brontel", VCtrl::CWindowAttributes::kWindowFixedAlt,
                                                  SRect(0, 0, Defines::kEditorWidth, Defines::kEditorHeight),
                                                  VCtrl::CWindowAttributes::kFlagPlainContent);
        if (!m_appWindow->InitialiseWindow(attributes, true))
            return false;
        m_menus.push_back(std::make_unique<VAppMenu>("", 0, m_appWindow.get(), false));
        VAppMenu& bar = *m_menus.front();
        VCtrl::VAppMenuHandler* handler = VCtrl::CocoaConvert::CreateCocoaMenuHandler(m_appWindow.get());
        for (VCtrl::VAppMenuRequestor& request : requests) {
            const bool preferences = std::strcmp(request.m_title.Buffer(), "Preferences") == 0;
            if (!preferences) {
                m_menus.push_back(std::make_unique<VAppMenu>(request.m_title, 0, m_appWindow.get(), true));
                request.m_menu = m_menus.back().get();
            }
            for (const VCtrl::VAppMenuRequestorItem& item : request.m_items) {
                const int command = item.m_commandId + kCommandOffset;
                if (preferences)
                    bar.AppendToPreferencesMenu(item.m_text, command, false, item.m_key, item.m_shift,
                                                item.m_control, item.m_option, item.m_commandKey);
                else
                    request.m_menu->AppendMenuItem(item.m_text, command, false, item.m_key, item.m_shift,
                                                   item.m_control, item.m_option, item.m_commandKey);
            }
            if (!preferences)
                VCtrl::CocoaConvert::RegisterMenuHandler(handler, request.m_menu);
        }
        VCtrl::CocoaConvert::RegisterMenuHandlerForPrefsMenu(handler);
        return true;
    }

    // The instrument's menus made into the window's strip, and its editor
    // opened in the window's content below the strip.
    void OpenEditorUnderMenus(Kriel*& kriel)
    {
        kriel = MakeInstrument();
        ASSERT_NE(nullptr, kriel);
        std::vector<VCtrl::VAppMenuRequestor> requests;
        EXPECT_EQ(0, m_host->Dispatch(effVendorSpecific, VstFourCharCode('O', 'V', 'D', 'L'),
                                      VstFourCharCode('M', 'e', 'n', 'u'), &requests));
        ASSERT_EQ(5u, requests.size());
        ASSERT_TRUE(MakeWindowWithMenus(requests));
        ASSERT_EQ(1, m_host->Dispatch(effEditOpen, 0, 0, m_appWindow->GetContentView()));
        m_bEditorOpen = true;
        m_window.DestroyWindow();
        std::string error;
        const int height = Defines::kEditorHeight + VCtrl::VWindow::kMenuBarHeight;
        ASSERT_TRUE(m_window.Attach(
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_appWindow->GetWindowHandle())),
            Defines::kEditorWidth, height, error))
            << error;
        IdleFor(std::chrono::milliseconds(300));
    }

    // A menu command handed back to the instrument as the host does.
    int SendCommand(int command)
    {
        return m_host->Dispatch(effVendorSpecific, VstFourCharCode('O', 'V', 'D', 'L'),
                                VstFourCharCode('M', 'C', 'm', 'd'), &command);
    }

    // What the menu strip holds: each menu's title and its items' texts.
    std::vector<std::string> StripTitles()
    {
        VCtrl::CUILockScope lock;
        std::vector<std::string> titles;
        for (const auto& menu : m_appWindow->GetMenuHandler()->Menus())
            titles.push_back(menu->m_title);
        return titles;
    }

    // The menu strip painted now.
    void PaintStrip()
    {
        VCtrl::CUILockScope lock;
        if (VCtrl::CtrlAppMenuBar* strip = m_appWindow->GetMenuBar())
            static_cast<VCtrl::CtrlRootVstGui*>(strip->GetParent())->ExtIdle();
        VCtrl::CX11Stage::PaintWindows();
        VCtrl::CX11Stage::Flush();
    }

    size_t OpenPanels()
    {
        VCtrl::CUILockScope lock;
        return m_dialogs.panels.size();
    }

    dialogs::ScriptedDialogs m_dialogs;
    CommandRecorder m_recorder;
    std::unique_ptr<VCtrl::VWindow> m_appWindow;
    std::vector<std::unique_ptr<VCtrl::VAppMenu>> m_menus;
    bool m_bEditorOpen = false;
};

} // namespace

TEST_F(AppMenuWindow, ShiftCtrlOInTheWindowRunsOpenKitThroughTheHost)
{
    Kriel* kriel = nullptr;
    OpenEditorUnderMenus(kriel);
    ASSERT_NE(nullptr, kriel);
    // The four menus of their own, then the application's preferences.
    EXPECT_EQ((std::vector<std::string>{"File", "Edit", "Transport", "View", "Preferences"}), StripTitles());
    EXPECT_EQ(VCtrl::VWindow::kMenuBarHeight, m_appWindow->MenuBarHeight());
    PaintStrip();
    IdleFor(std::chrono::milliseconds(40));
    Shot("app-menu-window.png");
    // The strip's light grey above the editor's own background.
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(m_window.Pixels(pixels));
    EXPECT_EQ(0xECECECu, m_window.PixelAt(pixels, Defines::kEditorWidth - 5, 5));
    EXPECT_NE(0xECECECu, m_window.PixelAt(pixels, Defines::kEditorWidth - 5, VCtrl::VWindow::kMenuBarHeight + 5));

    // The File menu open over the editor, with the keys as Linux names them.
    SRect list;
    {
        VCtrl::CUILockScope lock;
        VCtrl::CtrlAppMenuBar* strip = m_appWindow->GetMenuBar();
        ASSERT_NE(nullptr, strip);
        strip->Open(0);
        list = strip->ListRect();
    }
    PaintStrip();
    IdleFor(std::chrono::milliseconds(40));
    Shot("app-menu-window-file.png");
    ASSERT_TRUE(m_window.Pixels(pixels));
    ASSERT_GT(list.m_size.m_width, 0);
    EXPECT_EQ(0xFAFAFAu, m_window.PixelAt(pixels, list.m_origin.m_x + 3, list.m_origin.m_y + 2));
    {
        VCtrl::CUILockScope lock;
        m_appWindow->GetMenuBar()->Close();
    }
    PaintStrip();

    // Keys pressed over the editor reach the window's menus: each item's
    // command as the host tagged it.
    const struct
    {
        unsigned long keysym;
        bool control;
        bool shift;
        int command;
    } keys[] = {
        {XK_o, true, true, KeyboardAccelerator::e_openKit},
        {XK_comma, true, false, KeyboardAccelerator::e_preferences},
        {XK_2, false, false, KeyboardAccelerator::e_firstView + 1},
    };
    const int x = Defines::kEditorWidth / 2;
    const int y = VCtrl::VWindow::kMenuBarHeight + Defines::kEditorHeight / 2;
    for (const auto& key : keys) {
        SCOPED_TRACE(key.command);
        m_recorder.m_lastCommand.store(-1);
        const int before = m_recorder.m_count.load();
        ASSERT_TRUE(m_window.KeyChord(x, y, key.keysym, key.control, key.shift));
        EXPECT_TRUE(IdleUntil([&] { return m_recorder.m_count.load() > before; }));
        EXPECT_EQ(key.command + kCommandOffset, m_recorder.m_lastCommand.load());
        EXPECT_EQ(before + 1, m_recorder.m_count.load());
    }

    // The host hands the open-kit command back: the kit picker asks for a kit.
    {
        // The dialog may come up on the library's pass thread.
        VCtrl::CUILockScope lock;
        m_dialogs.CancelPanel();
    }
    EXPECT_EQ(0, SendCommand(KeyboardAccelerator::e_openKit));
    EXPECT_TRUE(IdleUntil([&] { return OpenPanels() > 0; }));
    VCtrl::CUILockScope lock;
    ASSERT_EQ(1u, m_dialogs.panels.size());
    EXPECT_EQ(VApplication::SFilePanel::kOpenFile, m_dialogs.panels[0].kind);
    EXPECT_STREQ("Please choose the kit to load", m_dialogs.panels[0].message.Buffer());
    EXPECT_TRUE(m_dialogs.ScriptUsedUp());
}

TEST_F(AppMenuWindow, KeysStayWithTheDialogOverTheEditorAndWithAClickedField)
{
    Kriel* kriel = nullptr;
    OpenEditorUnderMenus(kriel);
    ASSERT_NE(nullptr, kriel);
    Editor* editor = kriel->GetProductEditor();
    ASSERT_NE(nullptr, editor);
    const int x = Defines::kEditorWidth / 2;
    const int y = VCtrl::VWindow::kMenuBarHeight + Defines::kEditorHeight / 2;
    auto dialogShown = [&] {
        VCtrl::CUILockScope lock;
        return editor->GetDialogLayer() != nullptr && editor->GetDialogLayer()->GetParent() != nullptr;
    };

    // Preferences over the editor: its keys go nowhere else.
    EXPECT_EQ(0, SendCommand(KeyboardAccelerator::e_preferences));
    ASSERT_TRUE(IdleUntil(dialogShown));
    const int before = m_recorder.m_count.load();
    ASSERT_TRUE(m_window.KeyChord(x, y, XK_2, false, false));
    ASSERT_TRUE(m_window.KeyChord(x, y, XK_space, false, false));

    // The dialog's own field takes typed digits after a double click.
    VCtrl::CtrlTextBox* undoStages = nullptr;
    {
        VCtrl::CUILockScope lock;
        undoStages = static_cast<VCtrl::CtrlTextBox*>(editor->GetDialogLayer()->GetChildWithNameAndClass(
            "UndoStages", VCtrl::CtrlTextBox::TheClass(), true));
    }
    ASSERT_NE(nullptr, undoStages);
    SPoint field = Centre(undoStages);
    field.m_y += VCtrl::VWindow::kMenuBarHeight;
    ASSERT_TRUE(m_window.Click(field.m_x, field.m_y));
    ASSERT_TRUE(m_window.Click(field.m_x, field.m_y));
    ASSERT_TRUE(IdleUntil([] {
        VCtrl::CUILockScope lock;
        return VCtrl::CtrlTextBox::IsEditingTextBox();
    }));
    {
        // The panel tells the user when a new count takes effect.
        VCtrl::CUILockScope lock;
        m_dialogs.AnswerAlert(0);
    }
    ASSERT_TRUE(m_window.Type(field.m_x, field.m_y, "42"));
    ASSERT_TRUE(m_window.Key(field.m_x, field.m_y, XK_Return));
    EXPECT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        return std::string(undoStages->GetText().Buffer()) == "42";
    }));
    Shot("app-menu-window-preferences.png");
    {
        VCtrl::CUILockScope lock;
        editor->RemoveDialogControl();
    }
    // A single click on the pattern's name box, which a double click edits:
    // typed letters and digits are no shortcuts until a click elsewhere.
    VCtrl::CtrlTextBox* patternName = nullptr;
    {
        VCtrl::CUILockScope lock;
        patternName = static_cast<VCtrl::CtrlTextBox*>(editor->GetCtrlRoot()->GetChildWithNameAndClass(
            "PatternNameBox", VCtrl::CtrlTextBox::TheClass(), true));
    }
    ASSERT_NE(nullptr, patternName);
    SPoint name = Centre(patternName);
    name.m_y += VCtrl::VWindow::kMenuBarHeight;
    ASSERT_TRUE(m_window.Click(name.m_x, name.m_y));
    // It says how to edit.
    EXPECT_TRUE(IdleUntil([&] {
        VCtrl::CUILockScope lock;
        VCtrl::CtrlToolTip* tip = editor->GetCtrlRoot()->GetToolTip();
        return tip != nullptr && tip->IsShowing() &&
               std::string(tip->GetTipText().Buffer()).find("ouble-click to type") != std::string::npos;
    }));
    IdleFor(std::chrono::milliseconds(60));
    Shot("app-menu-window-name-box-clicked.png");
    ASSERT_TRUE(m_window.Type(name.m_x, name.m_y, "Verse 2"));
    // A press beside every control gives the keys back to the shortcuts.
    ASSERT_TRUE(m_window.Click(Defines::kEditorWidth - 3, VCtrl::VWindow::kMenuBarHeight + Defines::kEditorHeight - 3));
    // With the dialog gone and the box left, the next key is a shortcut
    // again, and the only one the host was told of.
    ASSERT_TRUE(m_window.KeyChord(x, y, XK_3, false, false));
    EXPECT_TRUE(IdleUntil([&] { return m_recorder.m_count.load() > before; }));
    IdleFor(std::chrono::milliseconds(100));
    EXPECT_EQ(before + 1, m_recorder.m_count.load());
    EXPECT_EQ(KeyboardAccelerator::e_firstView + 2 + kCommandOffset, m_recorder.m_lastCommand.load());
}

// Ctrl+S in the window saves the preset under a name typed with real keys in
// the save dialog's name box: spaces, digits and punctuation, Return to save.
TEST_F(AppMenuWindow, CtrlSSavesThePresetUnderANameTypedInTheDialog)
{
    Kriel* kriel = nullptr;
    OpenEditorUnderMenus(kriel);
    ASSERT_NE(nullptr, kriel);
    const int x = Defines::kEditorWidth / 2;
    const int y = VCtrl::VWindow::kMenuBarHeight + Defines::kEditorHeight / 2;
    const int before = m_recorder.m_count.load();
    ASSERT_TRUE(m_window.KeyChord(x, y, XK_s, true, false));
    ASSERT_TRUE(IdleUntil([&] { return m_recorder.m_count.load() > before; }));
    ASSERT_EQ(KeyboardAccelerator::e_savePreset + kCommandOffset, m_recorder.m_lastCommand.load());

    // The library's own dialogs this time, driven from their loop.
    const std::string typed = "My Set 2, v1.5 (live)";
    std::string folder;
    bool shot = false;  // Return pressed
    int turn = 0;
    int typedAt = 0;
    VCtrl::CDialogRunner::SetStepHook([&](VCtrl::CDialogWindow& window) {
        ++turn;
        auto* dialog = dynamic_cast<VCtrl::CFileDialogWindow*>(&window);
        if (dialog == nullptr || dialog->NameBox() == nullptr) {
            ADD_FAILURE() << "not the save dialog";
            window.HandleKey(VCtrl::CDialogWindow::kKeyEscape);
            return;
        }
        if (typedAt == 0 && dialog->NameBox()->IsEditing()) {
            folder = dialog->Model().Folder();
            EXPECT_TRUE(m_window.Type(x, y, typed));
            typedAt = turn;
        } else if (typedAt != 0 && turn == typedAt + 10 && !shot) {
            shot = true;
            EXPECT_TRUE(m_window.Key(x, y, XK_Return));
        } else if (turn > 2000) {
            ADD_FAILURE() << "the dialog never answered";
            window.HandleKey(VCtrl::CDialogWindow::kKeyEscape);
        }
    });
    VApplication::SetDialogBackEnd(nullptr);
    EXPECT_EQ(0, SendCommand(KeyboardAccelerator::e_savePreset));
    EXPECT_TRUE(IdleUntil([&] { return shot && VCtrl::CDialogRunner::LoopDepth() == 0; }));
    VCtrl::CDialogRunner::SetStepHook(nullptr);
    VApplication::SetDialogBackEnd(&m_dialogs);
    ASSERT_FALSE(folder.empty());
    bool saved = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        saved = saved || entry.path().stem().string() == typed;
    EXPECT_TRUE(saved) << folder;
}

} // namespace AppMenuWindowTests_
