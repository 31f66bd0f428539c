// The dialog runner on Windows: requests made inside a GUI timer pass open
// after it, through the system's dialogs (here the scripted message box and
// modal-calls table), and their continuations get the answers; requests made
// outside a pass open at once; a dialog asked for synchronously inside a
// pass gets the headless answer; requests still waiting when the library
// stops get the headless answers.

#include "VCtrl/CDialogRunner.h"
#include "VCtrl/CStaticTimer.h"
#include "VCtrl/VCtrlLibrary.h"

#include "application/VApplication.h"
#include "application/VDialogBackEnd.h"
#include "application/win32/VModalCalls.h"

#include "../../../VFoundation/tests/win32/FileSupportWin32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace DialogRunnerTests_ {

namespace {

using VApplication::SAlert;
using VApplication::SFilePanel;
using VCtrl::CDialogRunner;
using VCtrl::CStaticTimer;

// Whether a pass was running when each dialog opened.
std::vector<bool> s_passRunningAtOpen;

// Answers the scripted button ids in turn.
class ScriptedMessageBox : public VApplication::IMessageBox
{
public:
    // Registered for its whole lifetime. The destructor sets null and doesn't restore an earlier
    // box, so two of these must not overlap.
    ScriptedMessageBox() { VApplication::SetMessageBox(this); }
    ~ScriptedMessageBox() override { VApplication::SetMessageBox(nullptr); }
    ScriptedMessageBox(const ScriptedMessageBox&) = delete;
    ScriptedMessageBox& operator=(const ScriptedMessageBox&) = delete;

    // The text and the pass state are noted before the script is looked at, so an unscripted box
    // still appears in both records. It then fails the test and answers IDCANCEL, which lets the
    // calling code run on without blocking.
    int Show(const VString& text, const VString&, unsigned, void*) override
    {
        shown.push_back(text.Buffer());
        s_passRunningAtOpen.push_back(CStaticTimer::IsPassRunning());
        if (answers.empty()) {
            ADD_FAILURE() << "unscripted message box: " << text.Buffer();
            return IDCANCEL;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // System button ids such as IDOK, not the button indexes that the continuations receive.
    std::deque<int> answers;
    std::vector<std::string> shown;
};

// Open dialogs answer the scripted paths in turn (empty: cancel).
class ScriptedFileDialogs
{
public:
    // The closures capture this and the table's address is handed out, so the object must stay
    // where it is. That is why copying is deleted.
    ScriptedFileDialogs()
    {
        m_calls.getOpenFileName = [this](OPENFILENAMEW* request) { return Answer(*request); };
        m_calls.getSaveFileName = [this](OPENFILENAMEW* request) { return Answer(*request); };
        // Zero from CommDlgExtendedError means that the user cancelled, so a FALSE answer reads as
        // a cancel and not as a failed dialog.
        m_calls.commDlgExtendedError = [] { return DWORD(0); };
        m_previous = VApplication::SetModalCalls(&m_calls);
    }
    ~ScriptedFileDialogs() { VApplication::SetModalCalls(m_previous); }
    ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
    ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;

    std::deque<std::string> answers;
    int opened = 0;

private:
    // Open and save dialogs take their answers from the same queue, so a test scripts both kinds
    // in the order they will open.
    BOOL Answer(OPENFILENAMEW& request)
    {
        ++opened;
        s_passRunningAtOpen.push_back(CStaticTimer::IsPassRunning());
        if (answers.empty()) {
            ADD_FAILURE() << "unscripted file dialog";
            return FALSE;
        }
        const std::wstring path = win32filetest::Wide(answers.front());
        answers.pop_front();
        // An empty answer is still counted in opened and still uses up its place in the queue, so
        // the next dialog gets the next path.
        if (path.empty())
            return FALSE;
        // At most nMaxFile - 1 units are copied into the caller's buffer. A shorter path is padded
        // with zeros, which also ends it.
        wcsncpy(request.lpstrFile, path.c_str(), request.nMaxFile - 1);
        return TRUE;
    }

    VApplication::VModalCalls m_calls;
    const VApplication::VModalCalls* m_previous = nullptr;
};

// A timer callback whose tick runs what the test gives it.
class Ticker : public VCtrl::CAutoTimerCallback
{
public:
    void ATC_Tick() override
    {
        // A cleared tick leaves the callback registered but makes later passes do nothing here.
        if (tick)
            tick();
    }
    std::function<void()> tick;
};

// What the continuations received, each kind in its order of arrival. The order between an alert
// and a file panel isn't kept here.
struct Answers
{
    std::vector<int> buttons;
    std::vector<std::pair<bool, std::string>> files;
};

// The same words go into both text fields, so a test can compare the box's text without depending
// on which field supplied it. The button order matters: a continuation gets 0 for OK and 1 for
// Cancel.
SAlert Question(const char* text)
{
    SAlert alert;
    alert.messageText = text;
    alert.informativeText = text;
    alert.buttons = {"OK", "Cancel"};
    return alert;
}

SFilePanel OpenPanel()
{
    SFilePanel panel;
    panel.message = "Load FX preset";
    panel.fileTypes = {{VString("Brontel FX preset files"), "fxpreset"}};
    return panel;
}

// The scripted dialogs are members, so they are installed before SetUp runs and removed after
// TearDown. They therefore still stand in for the system's dialogs while the library stops.
class DialogRunnerWin32 : public win32filetest::TraceFixture
{
protected:
    void SetUp() override
    {
        win32filetest::TraceFixture::SetUp();
        // A library left running by an earlier test would bring its own state along. The fatal
        // check then skips the test body, though TearDown still runs.
        ASSERT_FALSE(VCtrl::IsLibraryInitialized());
        VCtrl::InitializeLibrary();
        // This record is shared by the whole process, so each test has to start it empty.
        s_passRunningAtOpen.clear();
        CStaticTimer::RegisterCallback(&m_ticker);
    }
    void TearDown() override
    {
        CStaticTimer::UnregisterCallback(&m_ticker);
        // The test of the library's stop has already stopped it by now, and this check keeps it
        // from being stopped twice.
        if (VCtrl::IsLibraryInitialized())
            VCtrl::UninitializeLibrary();
        win32filetest::TraceFixture::TearDown();
    }

    // One pass as the thread timer's message makes it: the pass, then the
    // requests it left waiting.
    void TimerMessage() { CStaticTimer::Win32_IdleTimer(nullptr, WM_TIMER, 0, 0); }

    // The closure writes into the fixture, so it must run before the fixture is destroyed. The
    // stop in TearDown comes early enough for that.
    VCtrl::CDialogRunner::Continuation Button()
    {
        return [this](int button) { m_answers.buttons.push_back(button); };
    }
    VCtrl::CDialogRunner::FileContinuation File()
    {
        return [this](bool chosen, const std::string& path) { m_answers.files.emplace_back(chosen, path); };
    }

    Ticker m_ticker;
    Answers m_answers;
    ScriptedMessageBox m_box;
    ScriptedFileDialogs m_files;
};

TEST_F(DialogRunnerWin32, RequestsInsideAPassOpenAfterItAndTheirContinuationsGetTheAnswers)
{
    m_box.answers = {IDOK, IDCANCEL};
    m_files.answers = {"C:\\Presets\\Kick.fxpreset", ""};
    // The starting values -1 and 99 can't come from a correct run, so a tick that never ran fails
    // the checks below.
    int waitingAtTickEnd = -1;
    size_t openedInTick = 99;
    m_ticker.tick = [&] {
        CDialogRunner::RequestAlert(Question("Replace Kick?"), Button());
        CDialogRunner::RequestFilePanel(OpenPanel(), File());
        CDialogRunner::RequestAlert(Question("Replace Snare?"), Button());
        CDialogRunner::RequestFilePanel(OpenPanel(), File());
        waitingAtTickEnd = CDialogRunner::WaitingCount();
        openedInTick = s_passRunningAtOpen.size();
        m_ticker.tick = nullptr;
    };
    TimerMessage();
    EXPECT_EQ(4, waitingAtTickEnd);
    EXPECT_EQ(0u, openedInTick);
    EXPECT_EQ(0, CDialogRunner::WaitingCount());
    // In the order asked for, none inside the pass.
    EXPECT_EQ((std::vector<bool>{false, false, false, false}), s_passRunningAtOpen);
    EXPECT_EQ((std::vector<std::string>{"Replace Kick?", "Replace Snare?"}), m_box.shown);
    // IDOK came back as index 0 and IDCANCEL as index 1. Likewise the empty scripted path became a
    // cancelled panel with an empty path.
    EXPECT_EQ((std::vector<int>{0, 1}), m_answers.buttons);
    EXPECT_EQ((std::vector<std::pair<bool, std::string>>{{true, "C:\\Presets\\Kick.fxpreset"}, {false, ""}}),
              m_answers.files);
}

TEST_F(DialogRunnerWin32, RequestsOutsideAPassOpenAtOnce)
{
    m_box.answers = {IDCANCEL};
    m_files.answers = {"C:\\Presets\\Hat.fxpreset"};
    CDialogRunner::RequestAlert(Question("Replace Hat?"), Button());
    // Checked before the next request is made, which shows that the continuation ran before
    // RequestAlert returned.
    EXPECT_EQ((std::vector<int>{1}), m_answers.buttons);
    CDialogRunner::RequestFilePanel(OpenPanel(), File());
    EXPECT_EQ((std::vector<std::pair<bool, std::string>>{{true, "C:\\Presets\\Hat.fxpreset"}}), m_answers.files);
    EXPECT_EQ(0, CDialogRunner::WaitingCount());
    EXPECT_EQ((std::vector<bool>{false, false}), s_passRunningAtOpen);
}

TEST_F(DialogRunnerWin32, ADialogAskedForInsideAPassGetsTheHeadlessAnswer)
{
    m_box.answers = {IDOK};
    // Both flags start as true, the opposite of the expected answer, so the false values below
    // must have come from the calls.
    bool confirmed = true;
    bool fileChosen = true;
    m_ticker.tick = [&] {
        // The question is shown after the pass; its caller cannot wait.
        confirmed = VApplication::ConfirmationDialog("Replace Clap?");
        VString chosen;
        // Unlike the question, a file panel isn't put off: it is cancelled and never opens, as the
        // zero count below shows.
        fileChosen = VApplication::GetDialogBackEnd().RunFilePanel(OpenPanel(), chosen);
        m_ticker.tick = nullptr;
    };
    StartCapture();
    TimerMessage();
    const std::string trace = StopCapture();
    EXPECT_FALSE(confirmed);
    EXPECT_FALSE(fileChosen);
    EXPECT_EQ(0, m_files.opened);
    // The box did open later and was answered IDOK, yet confirmed stayed false. The late answer
    // goes to nobody.
    EXPECT_EQ((std::vector<std::string>{"Replace Clap?"}), m_box.shown);
    EXPECT_EQ((std::vector<bool>{false}), s_passRunningAtOpen);
    EXPECT_NE(std::string::npos, trace.find("Dialog deferred to the end of the pass: Replace Clap?")) << trace;
    EXPECT_NE(std::string::npos, trace.find("File dialog asked for during a pass, cancelled: Load FX preset")) << trace;
}

TEST_F(DialogRunnerWin32, RequestsStillWaitingAtTheLibrarysStopGetTheHeadlessAnswers)
{
    m_ticker.tick = [&] {
        CDialogRunner::RequestAlert(Question("Replace Tom?"), Button());
        CDialogRunner::RequestFilePanel(OpenPanel(), File());
        m_ticker.tick = nullptr;
    };
    // A pass without the timer message's follow-up: the requests wait.
    CStaticTimer::Get()->ProcessCallbackList();
    ASSERT_EQ(2, CDialogRunner::WaitingCount());
    // The ticker comes off while the timer is still there, before the library stops. TearDown
    // repeats the call.
    CStaticTimer::UnregisterCallback(&m_ticker);
    StartCapture();
    VCtrl::UninitializeLibrary();
    const std::string trace = StopCapture();
    ASSERT_FALSE(VCtrl::IsLibraryInitialized());
    EXPECT_EQ(0, CDialogRunner::WaitingCount());
    // The stop ran both continuations: the alert got index 1, its Cancel button, and the panel got
    // no file. Neither scripted dialog was opened.
    EXPECT_EQ((std::vector<int>{1}), m_answers.buttons);
    EXPECT_EQ((std::vector<std::pair<bool, std::string>>{{false, ""}}), m_answers.files);
    EXPECT_TRUE(m_box.shown.empty());
    EXPECT_EQ(0, m_files.opened);
    EXPECT_NE(std::string::npos, trace.find("Dialog never shown, answered as without a display: Replace Tom?"))
        << trace;
    // The system's dialogs are the platform's again.
    EXPECT_EQ(&VApplication::MessageBoxDialogBackEnd(), &VApplication::GetDialogBackEnd());
}

TEST_F(DialogRunnerWin32, ASaveWithAForcedExtensionAsksAboutAnExistingFileAfterThePass)
{
    win32filetest::TempFolder folder;
    const std::string existing = folder.File("Kit.brontel");
    ASSERT_TRUE(win32filetest::WriteWholeFile(existing, "kit"));
    // Both answers lack the extension. "Kit" becomes Kit.brontel, which exists, so the question
    // opens and IDCANCEL brings the file dialog back. "Other" becomes Other.brontel, which doesn't
    // exist, so it is accepted unasked. That makes two file dialogs, one box and three entries in
    // the pass record.
    m_files.answers = {folder.File("Kit"), folder.File("Other")};
    m_box.answers = {IDCANCEL};
    SFilePanel panel = OpenPanel();
    panel.kind = SFilePanel::kSaveFile;
    m_ticker.tick = [&] {
        CDialogRunner::RequestSaveFileWithForcedExtension(panel, "brontel", File());
        m_ticker.tick = nullptr;
    };
    TimerMessage();
    EXPECT_EQ(2, m_files.opened);
    EXPECT_EQ(1u, m_box.shown.size());
    EXPECT_EQ((std::vector<std::pair<bool, std::string>>{{true, folder.File("Other.brontel")}}), m_answers.files);
    EXPECT_EQ((std::vector<bool>{false, false, false}), s_passRunningAtOpen);
}

} // namespace
} // namespace DialogRunnerTests_
