// The open, save and choose-folder dialogs as windows against a real server
// (Xvfb), driven through FileDialog with synthetic events on their
// controls: typing a name, choosing, cancelling, the replace question,
// entering a folder, making one. The save dialog is kept as a picture.
// Skipped without DISPLAY.

#include "RecordingGraphicsContext.h"
#include "TimerTestSupport.h"
#include "X11OtherClient.h"
#include "X11Shot.h"
#include "XTestKeyboard.h"

#include "VCtrl/CAlertWindow.h"
#include "VCtrl/CDialogRunner.h"
#include "VCtrl/CFileDialogWindow.h"
#include "VCtrl/CtrlListBox.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/VWindow.h"
#include "VCtrl/linux/CX11Stage.h"

#include "application/FileDialog.h"
#include "application/VXConnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace FileDialogX11Tests_ {

using namespace VCtrl;
using VApplication::FileDialog;
using VApplication::VXConnection;
namespace fs = std::filesystem;

namespace {

// The FileDialog calls block until their dialog is answered, so a test hands its steps to Script
// first and then makes the call. Each run gets a folder tree of its own, with known files for the
// listings and the replace question.
class FileDialogX11 : public timertest::TimerTest
{
protected:
    using Step = std::function<void(CDialogWindow&)>;

    void SetUp() override
    {
        std::string whyNot;
        m_other = x11test::OpenOtherClient(&whyNot);
        if (m_other == nullptr)
            GTEST_SKIP() << whyNot;
        timertest::TimerTest::SetUp();
        CX11Stage::SetManualMode(true);
        CDialogRunner::Install();
        // The process id keeps test processes that run at the same time out of each other's
        // folders. Whatever an earlier process with the same id left behind is removed before the
        // tree is built.
        m_root = (fs::temp_directory_path() / ("file-dialog-x11-" + std::to_string(::getpid()))).string();
        fs::remove_all(m_root);
        fs::create_directories(m_root + "/Kits/Acoustic");
        fs::create_directories(m_root + "/Patterns");
        // The expectations rest on this layout: a kit file beside two folders at the top, and in
        // Kits a folder, a kit file and a text file that the filter has to hide.
        for (const char* file : {"Kits/Acoustic/Room.brontelkit", "Kits/Dry.brontelkit", "Kits/readme.txt",
                                 "Heavy.brontelkit"})
            std::ofstream(m_root + "/" + file) << "x";
        m_filters.reset(new FileDialog::FileFilterArray());
        FileDialog::FileFilter::GetSingleFilters(*m_filters, "brontelkit", "Brontel kit files");
        CUILockScope lock;
        m_parent = std::make_unique<VWindow>();
        ASSERT_TRUE(m_parent->InitialiseWindow(CWindowAttributes("Editor", 0, SRect(100, 80, 600, 400), 0), true));
        CDialogRunner::NoteUsedView(reinterpret_cast<uintptr_t>(m_parent->GetContentView()));
    }

    void TearDown() override
    {
        if (m_other == nullptr)
            return;
        CDialogRunner::SetStepHook(nullptr);
        {
            CUILockScope lock;
            m_parent.reset();
            VXConnection::Shutdown();
        }
        m_filters.reset();
        CDialogRunner::NoteUsedView(0);
        CX11Stage::SetManualMode(false);
        XCloseDisplay(m_other);
        fs::remove_all(m_root);
        timertest::TimerTest::TearDown();
    }

    // One step on each turn of the innermost dialog's loop, from the
    // second; Escape when the script has run out, so nothing hangs.
    void Script(std::vector<Step> steps)
    {
        m_steps = std::move(steps);
        m_next = 0;
        m_turn = 0;
        CDialogRunner::SetStepHook([this](CDialogWindow& window) {
            // Steps run on turns 2, 4, 6 and so on, which leaves the loop a turn between two steps
            // to take in what the last one did. The count is shared by nested dialogs, so a
            // question opened by the save dialog simply receives the next step.
            if (++m_turn % 2 != 0)
                return;
            if (m_next < m_steps.size()) {
                // The index moves on before the step is called. Should the step itself open a
                // nested dialog, that dialog's turns carry on with the following step and do not
                // repeat this one.
                m_steps[m_next++](window);
                return;
            }
            ADD_FAILURE() << "the script has run out";
            window.HandleKey(CDialogWindow::kKeyEscape);
        });
    }

    static CFileDialogWindow& File(CDialogWindow& window)
    {
        // Callers must know that the innermost window is a file dialog at this step. While the
        // replace question is up the window is a CAlertWindow, and the steps for it cast to that
        // type themselves.
        auto* dialog = dynamic_cast<CFileDialogWindow*>(&window);
        EXPECT_NE(nullptr, dialog);
        return *dialog;
    }

    static void Click(CDialogWindow& window, const SPoint& point)
    {
        window.GetRootControl()->OnMouseLButtonDown(point, 0);
        window.GetRootControl()->OnMouseLButtonUp(point, 0);
    }

    static void ClickButton(CDialogWindow& window, const char* title)
    {
        const SRect rect = File(window).ButtonRect(title);
        // A button the dialog does not have yields an empty rectangle, as the open test expects
        // for "New Folder". The check turns that into a named failure where a click would
        // otherwise land at the rectangle's empty origin.
        ASSERT_GT(rect.m_size.m_width, 0) << title;
        Click(window, rect.CenterPoint());
    }

    // The middle of list line i, in the window.
    static SPoint Line(CDialogWindow& window, int i)
    {
        const SRect list = File(window).List()->GetRect();
        return SPoint(list.m_origin.m_x + 40, list.m_origin.m_y + 2 + i * CtrlListBox::kLineHeight + 6);
    }

    static void DoubleClick(CDialogWindow& window, int line)
    {
        // Sends the double click alone, without the press and release that a real mouse would
        // produce before it.
        window.GetRootControl()->OnMouseLButtonDblClick(Line(window, line), 0);
    }

    static void Type(CDialogWindow& window, const std::string& text)
    {
        // One OnChar call for each byte, so this suits ASCII text. The unsigned type keeps a byte
        // above 127 from turning negative.
        for (unsigned char c : text)
            window.GetRootControl()->OnChar(c);
    }

    static void Key(CDialogWindow& window, int key) { window.GetRootControl()->OnKeyDown(key, 0); }

    static std::vector<std::string> Listed(CDialogWindow& window)
    {
        std::vector<std::string> names;
        // Reads the model and not the drawn lines, in the model's order, so a position in the
        // result is also the line number the tests pass to Line.
        for (const auto& entry : File(window).Model().Entries())
            names.push_back(entry.name);
        return names;
    }

    void Shot(CDialogWindow& window, const char* name)
    {
        const Window top = static_cast<Window>(reinterpret_cast<uintptr_t>(window.GetWindowHandle()));
        // Both connections are synced, so the dialog's pending requests have reached the server
        // before the other client reads the picture.
        VXConnection::Sync();
        XSync(m_other, False);
        const SSize size = window.ContentSize();
        x11shot::WritePng(m_other, top, size.m_width, size.m_height, name);
    }

    Display* m_other = nullptr;
    std::unique_ptr<VWindow> m_parent;
    std::unique_ptr<FileDialog::FileFilterArray> m_filters;
    std::string m_root;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_turn = 0;
};

} // namespace

// The texts the dialog's window draws, as a recording context sees them.
std::vector<std::string> DrawnTexts(Ctrl& control)
{
    std::vector<std::string> texts;
    // Looks at direct children only. Each child gets a fresh context, so its calls are collected
    // once and not again with the next child's.
    for (int i = 0; i < control.ChildCtrlCount(); ++i) {
        Ctrl* child = control.GetChildAtIndex(i);
        if (child == nullptr)
            continue;
        drawtest::RecordingGraphicsContext context;
        child->Draw(context);
        for (const std::string& call : context.CallsNamed("DrawText"))
            texts.push_back(call);
    }
    return texts;
}

TEST_F(FileDialogX11, ALongFolderPathKeepsBothEndsAroundAnEllipsis)
{
    std::string deep = m_root;
    for (const char* part : {"/Very long folder of kits", "/Another long folder name", "/Yet another folder",
                             "/Drums of the year"}) {
        // mkdir creates one level at a time, so the path grows piece by piece and each parent
        // exists before its child.
        deep += part;
        ::mkdir(deep.c_str(), 0755);
    }
    Script({
        [&](CDialogWindow& w) {
            ASSERT_EQ(deep, File(w).Model().Folder());
            bool shortened = false;
            for (const std::string& call : DrawnTexts(*w.GetRootControl())) {
                // 7 pixels a character: the shortened path fits the window.
                if (call.find("...") == std::string::npos || call.find("Drums of the year") == std::string::npos)
                    continue;
                // Position 0 means that the recorded call starts with the head of the path. With a
                // root such as /tmp/file-dialog-x11-1234 the text has to begin with "/tmp", while
                // the test above has already found the last folder's name at the other end.
                EXPECT_EQ(0u, call.find("DrawText(\"" + m_root.substr(0, 4))) << call;
                shortened = true;
            }
            // The loop passes over calls that do not match, so without this flag a dialog that
            // drew no shortened path at all would go unnoticed.
            EXPECT_TRUE(shortened);
            Shot(w, "save-dialog-long-path.png");
            Key(w, CDialogWindow::kKeyEscape);
        },
    });
    VString result("Untitled");
    EXPECT_FALSE(FileDialog::RunSaveFileDialog("Save kit", deep.c_str(), *m_filters, result));
}

TEST_F(FileDialogX11, OpenEntersAFolderByDoubleClickAndChoosesAFile)
{
    Script({
        [&](CDialogWindow& w) {
            EXPECT_EQ("Open", std::string(File(w).ConfirmTitle()));
            EXPECT_EQ((std::vector<std::string>{"Kits", "Patterns", "Heavy.brontelkit"}), Listed(w));
            EXPECT_EQ(SRect(), File(w).ButtonRect("New Folder"));
            DoubleClick(w, 0);
        },
        [&](CDialogWindow& w) {
            EXPECT_EQ(m_root + "/Kits", File(w).Model().Folder());
            // The text file is not of the allowed type.
            EXPECT_EQ((std::vector<std::string>{"Acoustic", "Dry.brontelkit"}), Listed(w));
            Click(w, Line(w, 1));
            EXPECT_EQ(1, File(w).Selection());
            ClickButton(w, "Open");
        },
    });
    VString result("proposed");
    EXPECT_TRUE(FileDialog::RunOpenFileDialog("Load kit", m_root.c_str(), *m_filters, result));
    EXPECT_EQ(m_root + "/Kits/Dry.brontelkit", std::string(result.Buffer()));
}

TEST_F(FileDialogX11, CancellingKeepsOrEmptiesTheResult)
{
    Script({[](CDialogWindow& w) { Key(w, CDialogWindow::kKeyEscape); }});
    VString result("proposed");
    EXPECT_FALSE(FileDialog::RunOpenFileDialog("Load kit", m_root.c_str(), *m_filters, result));
    // A cancelled open dialog leaves the caller's string as it was. The folder dialog below starts
    // with the same "proposed" and has to empty it.
    EXPECT_EQ(std::string("proposed"), result.Buffer());

    Script({[](CDialogWindow& w) { ClickButton(w, "Cancel"); }});
    EXPECT_FALSE(FileDialog::RunChooseDirectoryDialog("Samples", m_root.c_str(), "", result, true, nullptr));
    EXPECT_EQ(std::string(""), result.Buffer());

    // The window manager's close button cancels too.
    Script({[](CDialogWindow& w) { EXPECT_FALSE(w.NotifyCloseRequest()); }});
    result = "name";
    EXPECT_FALSE(FileDialog::RunSaveFileDialog("Save kit", m_root.c_str(), *m_filters, result));
}

TEST_F(FileDialogX11, SaveTakesATypedNameAndAsksBeforeReplacing)
{
    Script({
        [&](CDialogWindow& w) {
            EXPECT_EQ("Save", std::string(File(w).ConfirmTitle()));
            EXPECT_EQ("Untitled", File(w).Name());
            // Eight presses match the eight letters of "Untitled". If the name is selected the
            // first press already clears it, and the others find an empty box.
            for (int i = 0; i < 8; ++i)
                Key(w, CFileDialogWindow::kBackspace);
            Type(w, "Heavy.brontelkit");
        },
        [&](CDialogWindow& w) {
            EXPECT_EQ("Heavy.brontelkit", File(w).Name());
            Shot(w, "save-dialog.png");
            Key(w, CDialogWindow::kKeyReturn);
        },
        // The question, inside the save dialog: keep the old file.
        [&](CDialogWindow& w) {
            auto* alert = dynamic_cast<CAlertWindow*>(&w);
            ASSERT_NE(nullptr, alert);
            EXPECT_EQ((std::vector<std::string>{"Confirm"}), alert->MessageLines());
            Key(w, CDialogWindow::kKeyEscape);
        },
        // Still saving; a new name after a click in the list, then Return.
        [&](CDialogWindow& w) {
            // Escape answered the question alone: the save dialog behind it is open again and
            // receives this step.
            EXPECT_FALSE(w.IsAnswered());
            Click(w, Line(w, 2));
            EXPECT_EQ("Heavy.brontelkit", File(w).Name());
            // Removes the final "t", so the name becomes "Heavy.brontelkiT". On a file system that
            // tells upper from lower case this is a new file, and Save ends the dialog without a
            // second question.
            Key(w, CFileDialogWindow::kBackspace);
            Type(w, "T");
            ClickButton(w, "Save");
        },
    });
    VString result("Untitled");
    EXPECT_TRUE(FileDialog::RunSaveFileDialog("Save kit", m_root.c_str(), *m_filters, result));
    EXPECT_EQ(m_root + "/Heavy.brontelkiT", std::string(result.Buffer()));

    // Replacing, answered "OK".
    Script({
        [](CDialogWindow& w) { DoubleClick(w, 2); },
        [](CDialogWindow& w) { Key(w, CDialogWindow::kKeyReturn); },
    });
    result = "";
    EXPECT_TRUE(FileDialog::RunSaveFileDialog("Save kit", m_root.c_str(), *m_filters, result));
    EXPECT_EQ(m_root + "/Heavy.brontelkit", std::string(result.Buffer()));
}

TEST_F(FileDialogX11, ChooseFolderGoesUpAndMakesANewFolder)
{
    Script({
        [&](CDialogWindow& w) {
            // Kits also holds two files, but a folder dialog lists folders only.
            EXPECT_EQ((std::vector<std::string>{"Acoustic"}), Listed(w));
            ClickButton(w, "Up");
            EXPECT_EQ(m_root, File(w).Model().Folder());
            ClickButton(w, "New Folder");
            // The new folder is sorted in by name, between Kits and Patterns, and is selected at
            // once. Choose therefore returns the selected folder and not the one whose contents
            // are shown.
            EXPECT_EQ((std::vector<std::string>{"Kits", "New Folder", "Patterns"}), Listed(w));
            EXPECT_EQ(1, File(w).Selection());
            ClickButton(w, "Choose");
        },
    });
    VString result;
    EXPECT_TRUE(FileDialog::RunChooseDirectoryDialog("Samples", (m_root + "/Kits").c_str(), "", result, true, nullptr));
    EXPECT_EQ(m_root + "/New Folder", std::string(result.Buffer()));
    EXPECT_TRUE(fs::is_directory(m_root + "/New Folder"));
}

TEST_F(FileDialogX11, TheForcedExtensionComesBackToTheFolderWhenTheUserKeepsTheOldFile)
{
    Script({
        [](CDialogWindow& w) { Type(w, "Heavy"); },
        [](CDialogWindow& w) { Key(w, CDialogWindow::kKeyReturn); },
        // The forced extension's own question: keep the old file.
        [](CDialogWindow& w) { Key(w, CDialogWindow::kKeyEscape); },
        // The dialog again, in the same folder, proposing the full name.
        [&](CDialogWindow& w) {
            EXPECT_EQ(m_root, File(w).Model().Folder());
            // "Heavy" alone does not exist, so the save dialog ended without asking. The extension
            // then turned it into the name of an existing file, and that full name is what the
            // dialog proposes after the refusal.
            EXPECT_EQ("Heavy.brontelkit", File(w).Name());
            for (size_t i = 0; i < std::string("Heavy.brontelkit").size(); ++i)
                Key(w, CFileDialogWindow::kBackspace);
            Type(w, "Light");
            Key(w, CDialogWindow::kKeyReturn);
        },
    });
    VString result;
    EXPECT_TRUE(FileDialog::RunSaveFileDialogWithForcedExtension("Save kit", m_root.c_str(), *m_filters, result,
                                                                  "brontelkit"));
    // Only "Light" was typed, so the extension in the result was added after the dialog had ended.
    EXPECT_EQ(m_root + "/Light.brontelkit", std::string(result.Buffer()));
}

} // namespace FileDialogX11Tests_

namespace FileDialogX11Tests_ {

namespace {

// Real key events from another client, as a user types them.
class FileDialogTyping : public FileDialogX11
{
protected:
    void SetUp() override
    {
        FileDialogX11::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function. Without
        // this test the code below would go on with a connection that may be null.
        if (IsSkipped() || HasFatalFailure())
            return;
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_other, &eventBase, &errorBase, &major, &minor))
            GTEST_SKIP() << "the server has no XTEST";
        m_keyboard = std::make_unique<brontel::test::XTestKeyboard>(m_other);
    }
    void TearDown() override
    {
        // The keyboard was made from m_other, so it has to go before the base class closes that
        // connection.
        m_keyboard.reset();
        FileDialogX11::TearDown();
    }

    struct Stroke
    {
        KeySym keysym;
        bool control = false;
        bool shift = false;
    };
    void Press(const std::vector<Stroke>& strokes)
    {
        for (const Stroke& stroke : strokes) {
            bool shift = false;
            bool mapped = false;
            const KeyCode code = m_keyboard->CodeFor(stroke.keysym, shift, mapped);
            ASSERT_NE(0, code) << std::hex << stroke.keysym;
            // Shift is held if the character itself needs it, as CodeFor reports, or if the stroke
            // asks for it, as Shift+Left does.
            m_keyboard->Press(code, stroke.control, shift || stroke.shift);
        }
    }
    static std::vector<Stroke> Text(const std::string& ascii)
    {
        // For printable ASCII the X11 keysym has the same value as the character, XK_a being 0x61
        // like 'a', so a cast is enough.
        std::vector<Stroke> strokes;
        for (unsigned char c : ascii)
            strokes.push_back({c == ' ' ? static_cast<KeySym>(XK_space) : static_cast<KeySym>(c)});
        return strokes;
    }

    std::unique_ptr<brontel::test::XTestKeyboard> m_keyboard;
};

} // namespace

// Real key events from another client, as a user types: the name box has the
// keyboard as soon as the dialog is up, takes every printable character,
// a character the input method composes, the editing keys, and Return to
// save or Escape to cancel.
TEST_F(FileDialogTyping, TheNameBoxTakesRealKeysAndReturnSavesUnderTheTypedName)
{
    const KeySym eacute = XK_eacute;
    struct Case
    {
        const char* what;
        std::vector<Stroke> keys;
        bool saved;
        std::string name;
    };
    std::vector<Case> cases;
    {
        // The proposed name is selected: the first letter replaces it.
        std::vector<Stroke> keys = Text("Kit 2, v1.5 (live)!x");
        keys.push_back({XK_BackSpace, false});
        keys.push_back({XK_Home, false});
        for (const Stroke& stroke : Text("My "))
            keys.push_back(stroke);
        keys.push_back({eacute, false});
        keys.push_back({XK_End, false});
        // Shift+Left selects the "!", which the next key replaces.
        keys.push_back({XK_Left, false, true});
        keys.push_back({XK_question, false});
        // BackSpace takes off the "x", Home and "My " put the words in front, and the composed
        // character lands before "Kit". The two escaped bytes are its UTF-8 form, and the "?"
        // stands where the selected "!" was.
        cases.push_back({"typed", keys, true, "My \xc3\xa9Kit 2, v1.5 (live)?"});
    }
    cases.push_back({"escape", {{XK_a, false}, {XK_Escape, false}}, false, ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int turn = 0;
        bool typed = false;
        int typedAt = 0;
        bool mapped = false;
        // The hook is set directly because the typing has to wait for a condition and not for a
        // fixed turn. It refers to this case's own variables, so each case installs its own.
        CDialogRunner::SetStepHook([&](CDialogWindow& window) {
            ++turn;
            CtrlTextBox* box = File(window).NameBox();
            ASSERT_NE(nullptr, box);
            if (!mapped) {
                // A key mapped for the composed character is heard of first.
                bool shift = false;
                m_keyboard->CodeFor(eacute, shift, mapped);
                mapped = true;
                return;
            }
            // Keys sent before the name box is editing could be lost, so typing waits for that and
            // for turn 5 at the earliest. The flag is set first, which keeps the text from being
            // typed twice.
            if (!typed && box->IsEditing() && turn > 4) {
                typed = true;
                typedAt = turn;
                Press(c.keys);
                return;
            }
            // Ten turns give the loop time to take in the typed keys before the picture and
            // Return. If typing happened on turn 5, Return follows on turn 15 and on no other
            // turn. The escape case brings its own last key and skips this.
            if (typed && c.saved && turn == typedAt + 10) {
                Shot(window, "save-dialog-typed.png");
                Press({{XK_Return}});
            }
            if (turn > 2000) {
                ADD_FAILURE() << "the dialog never answered";
                window.HandleKey(CDialogWindow::kKeyEscape);
            }
        });
        VString result("Untitled");
        const bool saved = FileDialog::RunSaveFileDialog("Save kit", m_root.c_str(), *m_filters, result);
        // Guards against a dialog that ended before any key was sent; in the escape case the
        // return value alone would not show it.
        EXPECT_TRUE(typed);
        EXPECT_EQ(c.saved, saved);
        if (c.saved)
            EXPECT_EQ(m_root + "/" + c.name, std::string(result.Buffer()));
    }
}

} // namespace FileDialogX11Tests_

namespace FileDialogX11Tests_ {

// The question whether to replace a file comes up over the save dialog and
// takes the keyboard: Return typed for it answers it, once, and the save
// dialog ends with the file chosen; Escape keeps the old file and the save
// dialog waits for another name.
TEST_F(FileDialogTyping, TheReplaceQuestionTakesTheKeysTypedForIt)
{
    const struct
    {
        const char* what;
        KeySym answer;
        bool saved;
        int questions;
    } cases[] = {
        {"replace", XK_Return, true, 1},
        {"keep", XK_Escape, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int turn = 0;
        int questions = 0;
        bool typed = false;
        // Turns start at 1, so 0 can stand for a question that has not been seen yet.
        int askedAt = 0;
        bool answered = false;
        CDialogRunner::SetStepHook([&](CDialogWindow& window) {
            ++turn;
            if (dynamic_cast<CAlertWindow*>(&window) != nullptr) {
                if (askedAt == 0) {
                    ++questions;
                    askedAt = turn;
                } else if (!answered && turn > askedAt + 4) {
                    answered = true;
                    Press({{c.answer}});
                }
            } else if (auto* dialog = dynamic_cast<CFileDialogWindow*>(&window)) {
                if (!typed && dialog->NameBox()->IsEditing() && turn > 4) {
                    typed = true;
                    // The name and Return go out in one burst. The file exists, so Return leads to
                    // the question and not to the end of the save dialog.
                    Press(Text("Heavy.brontelkit"));
                    Press({{XK_Return}});
                } else if (answered && !c.saved && dialog->NameBox()->IsEditing()) {
                    // Back in the save dialog after keeping the old file.
                    window.HandleKey(CDialogWindow::kKeyEscape);
                }
            }
            if (turn > 2000) {
                ADD_FAILURE() << "the dialog never answered";
                window.HandleKey(CDialogWindow::kKeyEscape);
            }
        });
        VString result("Untitled");
        const bool saved = FileDialog::RunSaveFileDialog("Save kit", m_root.c_str(), *m_filters, result);
        // In the "keep" case the dialog ends through the Escape sent once the name box is editing
        // again, so the call returns false and the result is not looked at.
        EXPECT_EQ(c.saved, saved);
        EXPECT_EQ(c.questions, questions);
        if (c.saved)
            EXPECT_EQ(m_root + "/Heavy.brontelkit", std::string(result.Buffer()));
    }
}

} // namespace FileDialogX11Tests_
