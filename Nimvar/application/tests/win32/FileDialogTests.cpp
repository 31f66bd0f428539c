// The file dialogs on Windows through the modal-calls table: the request
// each dialog hands the system (type list, style, owner, folder, proposed
// name), the chosen paths and the cancel results with their traces, the
// forced extension with its overwrite question, several files at once, the
// folder browser, the shell's opening; and one real dialog of each kind,
// cancelled by a watcher.

#include "FakeShell.h"
#include "TraceFixture.h"

#include "application/FileDialog.h"
#include "application/VApplication.h"
#include "application/VDialogBackEnd.h"
#include "application/win32/VModalCalls.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace FileDialogWin32Tests_ {

using VApplication::FileDialog;
using VApplication::VModalCalls;
using win32filetest::Narrow;
using win32filetest::Wide;
using Filters = FileDialog::FileFilterArray;

namespace {

// What one open or save dialog was handed.
struct FileRequestSeen
{
    // Tells which of the two table entries the dialog went through, since both kinds end in the
    // same handler and the same list.
    bool save = false;
    DWORD structSize = 0;
    HWND owner = nullptr;
    HINSTANCE instance = nullptr;
    // The type list split into its separate texts, label and pattern in turn, closed by the empty
    // text that ends the list.
    std::vector<std::string> types;
    DWORD typeIndex = 0;
    // Copied out of the shared path buffer before an answer is written there, so this is the name
    // the dialog was given and not the path chosen in it.
    std::string proposed;
    // Counted in wchar_t units with the final zero, not in bytes.
    DWORD bufferUnits = 0;
    std::string folder;
    std::string title;
    DWORD style = 0;
};

// The texts of a type list, its final empty one included.
std::vector<std::string> TypeTexts(const wchar_t* list)
{
    std::vector<std::string> texts;
    // A null list gives no texts at all, while an empty list gives one empty text, so a test can
    // tell the two apart.
    if (list == nullptr)
        return texts;
    for (;;) {
        // The text is stored before the check for the end, which keeps the closing empty one. A
        // list of "A", "*.a" and the extra zero comes back as three texts: "A", "*.a" and "".
        texts.push_back(Narrow(list));
        if (*list == 0)
            return texts;
        // Steps over the text and its own zero to the start of the next one. This relies on the
        // list ending in an extra zero; without it the loop would read past the end.
        list += std::wcslen(list) + 1;
    }
}

// A null pointer becomes "<null>" so that a test can compare it like any other text and still tell
// it from an empty string.
std::string Text(const wchar_t* text)
{
    return text != nullptr ? Narrow(text) : std::string("<null>");
}

// How a scripted dialog answers: what it leaves in the request, what it
// returns, and the extended error it reports.
struct FileAnswer
{
    // Runs after the request was recorded, so it may overwrite the buffer freely. It may be empty,
    // as in Fail, and then the request stays as it was handed over.
    std::function<void(OPENFILENAMEW&)> fill;
    BOOL result;
    // Handed out later through commDlgExtendedError. Zero together with a FALSE result is how
    // Windows reports that the user cancelled.
    DWORD error;
};

// The path is captured by value because the answer sits in the queue and runs only when the dialog
// is called, possibly after the caller's string is gone.
FileAnswer Choose(const std::string& path)
{
    return {[path](OPENFILENAMEW& request) {
                const std::wstring wide = Wide(path);
                wcsncpy(request.lpstrFile, wide.c_str(), request.nMaxFile - 1);
                // wcsncpy writes no final zero when the path fills the space it was given, so the
                // last unit is set by hand. With a buffer of 260, at most 259 characters of the
                // path survive.
                request.lpstrFile[request.nMaxFile - 1] = 0;
                const size_t slash = wide.rfind(L'\\');
                // The offset is the index of the file name within the path. For "C:\a\b.x" the
                // last backslash is at 4, so the offset is 5; a path without a backslash starts
                // with its name, at 0.
                request.nFileOffset = static_cast<WORD>(slash == std::wstring::npos ? 0 : slash + 1);
            },
            TRUE, 0};
}

// The multiple-selection answer: the folder, then each name, terminated,
// and an empty name.
FileAnswer ChooseSeveral(const std::string& folder, const std::vector<std::string>& names)
{
    return {[folder, names](OPENFILENAMEW& request) {
                // The zero is appended as a single character, which a wide string keeps as part of
                // its content. A literal "\0" would be read as an empty string and add nothing.
                std::wstring block = Wide(folder) + L'\0';
                for (const std::string& name : names)
                    block += Wide(name) + L'\0';
                block += L'\0';
                // Copied by iterators because the block has zeros inside it; a string copy would
                // stop after the folder.
                std::copy(block.begin(), block.end(), request.lpstrFile);
                request.nFileOffset = static_cast<WORD>(folder.size() + 1);
            },
            TRUE, 0};
}

// Leaves the request untouched and returns FALSE. Fail(0) is a plain cancel, any other value a
// dialog that failed with that extended error.
FileAnswer Fail(DWORD error)
{
    return {nullptr, FALSE, error};
}

// The modal-calls table of a test: it records every request and answers
// from the script; installed for its lifetime.
class ScriptedModalCalls
{
public:
    ScriptedModalCalls()
    {
        // The handlers hold a pointer to this object, which is why it can't be copied: a copy's
        // table would still record into the original.
        m_calls.getOpenFileName = [this](OPENFILENAMEW* request) { return FileDialogCall(false, *request); };
        m_calls.getSaveFileName = [this](OPENFILENAMEW* request) { return FileDialogCall(true, *request); };
        // Windows reports the reason for a failure in a second call, so the value of the latest
        // file dialog is kept between the two.
        m_calls.commDlgExtendedError = [this] { return m_error; };
        m_calls.browseForFolder = [this](BROWSEINFOW* request) -> PIDLIST_ABSOLUTE {
            folderRequests.push_back(*request);
            folderPrompts.push_back(Text(request->lpszTitle));
            if (whileOpen)
                whileOpen();
            if (folderAnswers.empty()) {
                // Marks the test as failed without leaving it, then answers like a cancel, so that
                // the dialog code can run to its end instead of waiting for an answer.
                ADD_FAILURE() << "unscripted folder browser";
                return nullptr;
            }
            // Copied out before the pop, because removing the front element destroys the one a
            // reference would point to.
            const std::function<PIDLIST_ABSOLUTE(BROWSEINFOW&)> answer = folderAnswers.front();
            folderAnswers.pop_front();
            return answer(*request);
        };
        m_calls.shellExecute = [this](HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                                      const wchar_t* folder, int show) {
            shellCalls.push_back({owner, Text(verb), Text(file), Text(parameters), Text(folder), show});
            // ShellExecute reports success with a value above 32 and an error with 32 or less, so
            // 42 reads as a successful start.
            return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
        };
        // Installed last, once the handlers are all in place. The table is passed by address and
        // must stay alive until the destructor puts the earlier one back.
        m_previous = VApplication::SetModalCalls(&m_calls);
    }
    ~ScriptedModalCalls() { VApplication::SetModalCalls(m_previous); }
    ScriptedModalCalls(const ScriptedModalCalls&) = delete;
    ScriptedModalCalls& operator=(const ScriptedModalCalls&) = delete;

    struct ShellCall
    {
        HWND owner;
        std::string verb;
        std::string file;
        std::string parameters;
        std::string folder;
        int show;
    };

    // Each file dialog takes one answer from the front, so a test queues as many as it expects
    // dialogs, in their order, before it runs them.
    std::deque<FileAnswer> fileAnswers;
    std::vector<FileRequestSeen> fileRequests;
    std::deque<std::function<PIDLIST_ABSOLUTE(BROWSEINFOW&)>> folderAnswers;
    // The requests as handed over; their texts are gone after the call.
    std::vector<BROWSEINFOW> folderRequests;
    std::vector<std::string> folderPrompts;
    std::vector<ShellCall> shellCalls;
    // Runs while a dialog is open.
    std::function<void()> whileOpen;

private:
    // Serves both file dialogs in a fixed order: record the request, run whileOpen, then apply the
    // next scripted answer. The recorded request therefore shows the input only, whatever the
    // answer does to the buffer afterwards.
    BOOL FileDialogCall(bool save, OPENFILENAMEW& request)
    {
        FileRequestSeen seen;
        seen.save = save;
        seen.structSize = request.lStructSize;
        seen.owner = request.hwndOwner;
        seen.instance = request.hInstance;
        seen.types = TypeTexts(request.lpstrFilter);
        seen.typeIndex = request.nFilterIndex;
        seen.proposed = Text(request.lpstrFile);
        seen.bufferUnits = request.nMaxFile;
        seen.folder = Text(request.lpstrInitialDir);
        seen.title = Text(request.lpstrTitle);
        seen.style = request.Flags;
        fileRequests.push_back(seen);
        if (whileOpen)
            whileOpen();
        if (fileAnswers.empty()) {
            ADD_FAILURE() << "unscripted file dialog";
            // Cleared so that the error of an earlier dialog isn't reported for this one; the
            // unscripted call then looks like a cancel.
            m_error = 0;
            return FALSE;
        }
        const FileAnswer answer = fileAnswers.front();
        fileAnswers.pop_front();
        if (answer.fill)
            answer.fill(request);
        // Set on success as well, where Choose and ChooseSeveral give 0, so an old error never
        // outlasts the next dialog.
        m_error = answer.error;
        return answer.result;
    }

    VModalCalls m_calls;
    const VModalCalls* m_previous = nullptr;
    DWORD m_error = 0;
};

// Records each message box and answers the scripted button ids in turn.
class ScriptedMessageBox : public VApplication::IMessageBox
{
public:
    ScriptedMessageBox() { VApplication::SetMessageBox(this); }
    // Resets to none rather than to an earlier box, so two of these must not overlap: the first to
    // go would remove the other.
    ~ScriptedMessageBox() override { VApplication::SetMessageBox(nullptr); }
    ScriptedMessageBox(const ScriptedMessageBox&) = delete;
    ScriptedMessageBox& operator=(const ScriptedMessageBox&) = delete;

    // Only the text is recorded; title, style and owner are ignored, so a test can't draw
    // conclusions about them.
    int Show(const VString& text, const VString&, unsigned, void*) override
    {
        shown.push_back(text.Buffer());
        if (answers.empty()) {
            ADD_FAILURE() << "unscripted message box: " << text.Buffer();
            // Cancel is the answer that overwrites nothing. In the forced extension dialog it
            // brings the file dialog back, and with no answer left there that one returns FALSE
            // and ends the round.
            return IDCANCEL;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<int> answers;
    std::vector<std::string> shown;
};

// The application window for the test's span.
class ScopedAppWindow
{
public:
    // The old window is read in the initializer list, before the body replaces it; the destructor
    // then puts back that value, also when an ASSERT leaves the test early.
    explicit ScopedAppWindow(void* window) : m_old(VApplication::GetAppWindow()) { VApplication::SetAppWindow(window); }
    ~ScopedAppWindow() { VApplication::SetAppWindow(m_old); }
    ScopedAppWindow(const ScopedAppWindow&) = delete;
    ScopedAppWindow& operator=(const ScopedAppWindow&) = delete;

private:
    void* m_old;
};

// A plain top-level window of the test's own class; selections sent to it
// (as the folder browser's callback sends them) are recorded.
std::vector<std::pair<WPARAM, std::string>> s_selections;

LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // This is the message by which a browse callback sets the selected folder. With TRUE in
    // wParam, lParam points to a wide path instead of an item ID list, and only that form can be
    // read as text here.
    if (message == BFFM_SETSELECTIONW) {
        s_selections.emplace_back(wParam, Narrow(reinterpret_cast<const wchar_t*>(lParam)));
        return 0;
    }
    // Everything else needs the default handling, window creation included: a zero answer to
    // WM_NCCREATE would make CreateWindowExW fail.
    return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow(const wchar_t* title)
{
    // The class is registered once, on the first call, and the result is kept. Registering the
    // same name again would fail, and the tests make several windows of this class.
    static const ATOM windowClass = [] {
        WNDCLASSW description = {};
        description.lpfnWndProc = &RecordingWindowProc;
        description.hInstance = ::GetModuleHandleW(nullptr);
        description.lpszClassName = L"FileDialogTestsWindow";
        return ::RegisterClassW(&description);
    }();
    if (windowClass == 0)
        return nullptr;
    // The caller owns the window and destroys it. It is created on the test's thread, so messages
    // sent to it from there reach the window procedure directly, without a message loop.
    return ::CreateWindowExW(0, L"FileDialogTestsWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                             nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

// The tests look for these texts letter for letter, brackets and line break included, so a change
// of wording in the dialogs has to be repeated here.
const char* const kFilterTrace =
    "[Attempt to open a file dialog has failed because the windows file filter could not be constructed]\n";
const char* const kDialogTrace =
    "[Attempt to open a file dialog has failed during call to GetOpenFileName, please check with windows]\n";
const char* const kTooManyTrace = "[Attempt made to open files dialog with too many files (Buffer too small). Please "
                                  "select fewer files and then try again!]\n";
const char* const kUnknownTrace = "[An unknown error has occured while trying to open a files dialog]\n";

constexpr DWORD kOpenStyle = 0xA81004;
constexpr DWORD kSaveStyle = 0xA80006;
// Equals kOpenStyle with the bit 0x200 added: 0xA81004 + 0x200 = 0xA81204. The styles are compared
// as whole values, so one flag more or less fails the test.
constexpr DWORD kOpenFilesStyle = 0xA81204;

class FileDialogs : public win32apptest::TraceFixture
{
protected:
    void SetUp() override
    {
        win32apptest::TraceFixture::SetUp();
        // Stops here if the temporary folder could not be made; the paths below are all built from
        // it.
        ASSERT_FALSE(m_folder.Path().empty());
        m_documents = m_folder.File("Documents");
        ASSERT_TRUE(win32filetest::MakeFolder(m_documents));
        // The documents folder of the test is a folder of its own, so the fallback can be checked
        // without depending on the account that runs the tests.
        m_shell.folders[CSIDL_PERSONAL] = m_documents;
        m_presets = m_folder.File("Presets");
        ASSERT_TRUE(win32filetest::MakeFolder(m_presets));
        // Two types in this order, the preset files and then all files. The order matters, as the
        // first test compares the whole list and expects the first type to be selected.
        m_filters = Filters::NewTyped();
        FileDialog::FileFilter::GetSingleFilters(*m_filters, "fxpreset", "Brontel FX preset files");
        ASSERT_TRUE(FileDialog::FileFilter::GetAllFilesFilter(*m_filters));
        m_none = Filters::NewTyped();
    }
    void TearDown() override
    {
        // Both lists came from NewTyped in SetUp and are given back here by Release, which is why
        // they are held as plain pointers.
        m_filters->Release();
        m_none->Release();
        win32apptest::TraceFixture::TearDown();
    }

    std::string Preset(const std::string& name) const { return m_presets + "\\" + name; }

    win32filetest::TempFolder m_folder;
    win32apptest::FakeShell m_shell;
    std::string m_documents;
    std::string m_presets;
    Filters* m_filters = nullptr;
    Filters* m_none = nullptr;
    // Being a member, the table is installed when the fixture is constructed, before SetUp runs,
    // so the file dialogs of these tests meet the script and not the system. As the last member it
    // is also the first to be removed.
    ScriptedModalCalls m_calls;
};

TEST_F(FileDialogs, EachDialogHandsTheSystemItsTypeListStyleOwnerAndFolder)
{
    const HWND appWindow = MakeWindow(L"application");
    const HWND other = MakeWindow(L"other");
    ASSERT_NE(nullptr, appWindow);
    ASSERT_NE(nullptr, other);
    ScopedAppWindow owner(appWindow);
    ::SetFocus(appWindow);
    // GetFocus sees only the windows of the calling thread. The check below makes sure that the
    // focus really is on the application window, or the comparison after each dialog would prove
    // nothing.
    const HWND focus = ::GetFocus();
    ASSERT_EQ(appWindow, focus);
    // The dialog takes the focus while it is open.
    m_calls.whileOpen = [other] { ::SetFocus(other); };

    const struct
    {
        const char* name;
        // Wraps each dialog in a call without arguments, because they differ in their result: one
        // path for open and save, a list of paths for several files.
        std::function<bool()> run;
        bool save;
        DWORD style;
        DWORD bufferUnits;
    } cases[] = {
        {"open",
         [this] {
             VString result;
             return FileDialog::RunOpenFileDialog("Load FX preset", m_presets.c_str(), *m_filters, result);
         },
         false, kOpenStyle, 260},
        {"save",
         [this] {
             VString result;
             return FileDialog::RunSaveFileDialog("Load FX preset", m_presets.c_str(), *m_filters, result);
         },
         true, kSaveStyle, 260},
        {"several files",
         [this] {
             std::vector<VString> results;
             return FileDialog::RunOpenFilesDialog("Load FX preset", m_presets.c_str(), *m_filters, results);
         },
         false, kOpenFilesStyle, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_calls.fileRequests.clear();
        // A cancel is enough here, as only the request is examined.
        m_calls.fileAnswers.push_back(Fail(0));
        StartCapture();
        EXPECT_FALSE(c.run());
        StopCapture();
        ASSERT_EQ(1u, m_calls.fileRequests.size());
        const FileRequestSeen& seen = m_calls.fileRequests[0];
        EXPECT_EQ(c.save, seen.save);
        EXPECT_EQ(136u, seen.structSize);
        EXPECT_EQ(appWindow, seen.owner);
        EXPECT_EQ(VApplication::GetModuleInstance(), static_cast<void*>(seen.instance));
        // Two texts for each type, the label with its pattern and then the pattern alone, and the
        // empty text that ends the list.
        EXPECT_EQ((std::vector<std::string>{"Brontel FX preset files (*.fxpreset)", "*.fxpreset", "All Files (*.*)",
                                            "*.*", ""}),
                  seen.types);
        // The index of a type counts from 1, so this is the preset type; 0 would mean a custom
        // filter.
        EXPECT_EQ(1u, seen.typeIndex);
        EXPECT_EQ(c.bufferUnits, seen.bufferUnits);
        EXPECT_EQ(m_presets, seen.folder);
        EXPECT_EQ("Load FX preset", seen.title);
        EXPECT_EQ(c.style, seen.style);
        // whileOpen moved the focus to the other window during the call, so this holds only if the
        // dialog code put it back afterwards.
        EXPECT_EQ(focus, ::GetFocus());
    }
    ::DestroyWindow(other);
    ::DestroyWindow(appWindow);
}

TEST_F(FileDialogs, WithoutAnApplicationWindowTheWindowInFrontOwnsTheDialog)
{
    ScopedAppWindow owner(nullptr);
    m_calls.fileAnswers.push_back(Fail(0));
    VString result;
    StartCapture();
    FileDialog::RunOpenFileDialog("Open", m_presets.c_str(), *m_filters, result);
    StopCapture();
    ASSERT_EQ(1u, m_calls.fileRequests.size());
    // The window in front is read after the run. The scripted dialog opens no window of its own,
    // so nothing in the test has moved another one forward.
    EXPECT_EQ(::GetForegroundWindow(), m_calls.fileRequests[0].owner);
}

TEST_F(FileDialogs, AnEmptyFilterListAnswersFalseAtOnceWithTheFilterTrace)
{
    const struct
    {
        const char* name;
        // Each case passes its result out as one text, so the four dialogs can share the same
        // checks even though one of them fills a list.
        std::function<bool(std::string&)> run;
    } cases[] = {
        {"open",
         [this](std::string& out) {
             VString result("Proposed.fxpreset");
             const bool ok = FileDialog::RunOpenFileDialog("Open", m_presets.c_str(), *m_none, result);
             out = result.Buffer();
             return ok;
         }},
        {"save",
         [this](std::string& out) {
             VString result("Proposed.fxpreset");
             const bool ok = FileDialog::RunSaveFileDialog("Save", m_presets.c_str(), *m_none, result);
             out = result.Buffer();
             return ok;
         }},
        {"forced extension",
         [this](std::string& out) {
             VString result("Proposed");
             const bool ok = FileDialog::RunSaveFileDialogWithForcedExtension("Save", m_presets.c_str(), *m_none,
                                                                             result, "fxpreset");
             out = result.Buffer();
             return ok;
         }},
        {"several files",
         [this](std::string& out) {
             std::vector<VString> results = {VString("left over")};
             const bool ok = FileDialog::RunOpenFilesDialog("Open", m_presets.c_str(), *m_none, results);
             // An emptied list counts as the empty text; a list that still holds "left over" would
             // show up in the comparison.
             out = results.empty() ? "" : results[0].Buffer();
             return ok;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A value that no case starts with, so the check for an empty result can't pass merely
        // because nothing was written.
        std::string out = "unset";
        StartCapture();
        EXPECT_FALSE(c.run(out));
        const std::string trace = StopCapture();
        EXPECT_NE(std::string::npos, trace.find(kFilterTrace)) << trace;
        EXPECT_EQ("", out);
    }
    // No case may reach the system: with no type list to offer, the dialog has to give up before
    // the table is called.
    EXPECT_TRUE(m_calls.fileRequests.empty());
}

TEST_F(FileDialogs, AMissingOrEmptyFolderOpensInTheDocumentsFolder)
{
    // Only the path is built; the folder is never created, which makes it the missing one.
    const std::string missing = m_folder.File("Gone");
    for (const std::string& folder : {missing, std::string()}) {
        SCOPED_TRACE(folder);
        m_calls.fileRequests.clear();
        // Two answers for each folder, one for the open dialog and one for the save dialog that
        // follows.
        m_calls.fileAnswers.push_back(Fail(0));
        m_calls.fileAnswers.push_back(Fail(0));
        VString result;
        StartCapture();
        FileDialog::RunOpenFileDialog("Open", folder.c_str(), *m_filters, result);
        FileDialog::RunSaveFileDialog("Save", folder.c_str(), *m_filters, result);
        StopCapture();
        ASSERT_EQ(2u, m_calls.fileRequests.size());
        EXPECT_EQ(m_documents, m_calls.fileRequests[0].folder);
        EXPECT_EQ(m_documents, m_calls.fileRequests[1].folder);
    }
}

TEST_F(FileDialogs, TheProposedNameFillsTheBuffer)
{
    ASSERT_TRUE(win32filetest::WriteWholeFile(Preset("Kit.brontel"), "kit"));
    // Longer than the buffer of 260 units, which holds 259 characters and the final zero. Both
    // long cases therefore expect the first 259 characters, not an empty name or a failure.
    const std::string longName(300, 'k');
    const struct
    {
        const char* name;
        bool save;
        std::string initial;
        std::string given;
        std::string folder;
        std::string proposed;
    } cases[] = {
        {"open, nothing proposed", false, m_presets, "", m_presets, ""},
        {"open, a name", false, m_presets, "Kick \xC3\xA9.fxpreset", m_presets, "Kick \xC3\xA9.fxpreset"},
        {"open, cut to the buffer", false, m_presets, longName, m_presets, longName.substr(0, 259)},
        {"save, a name", true, m_presets, "Snare.fxpreset", m_presets, "Snare.fxpreset"},
        // An existing file as the initial path: its folder, its name.
        {"save, an existing file", true, Preset("Kit.brontel"), "Other", m_presets, "Kit.brontel"},
        {"save, cut to the buffer", true, m_presets, longName, m_presets, longName.substr(0, 259)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_calls.fileRequests.clear();
        m_calls.fileAnswers.push_back(Fail(0));
        // The same string is the proposal on the way in and the result on the way out, so each
        // case starts with a fresh one.
        VString result(c.given.c_str());
        StartCapture();
        if (c.save)
            FileDialog::RunSaveFileDialog("Save", c.initial.c_str(), *m_filters, result);
        else
            FileDialog::RunOpenFileDialog("Open", c.initial.c_str(), *m_filters, result);
        StopCapture();
        ASSERT_EQ(1u, m_calls.fileRequests.size());
        EXPECT_EQ(c.folder, m_calls.fileRequests[0].folder);
        EXPECT_EQ(c.proposed, m_calls.fileRequests[0].proposed);
    }
}

TEST_F(FileDialogs, AChoiceIsTheResultAndACancelEmptiesItWithATrace)
{
    const std::string chosen = Preset("Kick \xC3\xA9t\xC3\xA9.fxpreset");
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        const auto run = [&](VString& result) {
            return save ? FileDialog::RunSaveFileDialog("Save", m_presets.c_str(), *m_filters, result)
                        : FileDialog::RunOpenFileDialog("Open", m_presets.c_str(), *m_filters, result);
        };
        m_calls.fileAnswers.push_back(Choose(chosen));
        VString result("Proposed.fxpreset");
        StartCapture();
        EXPECT_TRUE(run(result));
        EXPECT_EQ(std::string::npos, StopCapture().find(kDialogTrace));
        EXPECT_EQ(chosen, result.Buffer());

        // The result still holds the path chosen in the run before, so the empty string expected
        // below shows that a cancel clears it.
        m_calls.fileAnswers.push_back(Fail(0));
        StartCapture();
        EXPECT_FALSE(run(result));
        // Both kinds of dialog are expected to leave this same trace, although its text names only
        // the open call.
        EXPECT_NE(std::string::npos, StopCapture().find(kDialogTrace));
        EXPECT_STREQ("", result.Buffer());
    }
}

TEST_F(FileDialogs, TheForcedExtensionIsAddedAndAnExistingFileIsAskedAbout)
{
    const struct
    {
        const char* chosen;
        const char* result;
    } cases[] = {
        {"Kit", "Kit.brontel"},
        {"Kit.brontel", "Kit.brontel"},
        // Compared with case.
        {"Kit.BRONTEL", "Kit.BRONTEL.brontel"},
    };
    // No answers are scripted, so any question in the first round fails the test. None is due,
    // since Kit.brontel isn't written until after the loop.
    ScriptedMessageBox box;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        m_calls.fileAnswers.push_back(Choose(Preset(c.chosen)));
        VString result;
        EXPECT_TRUE(FileDialog::RunSaveFileDialogWithForcedExtension("Save", m_presets.c_str(), *m_filters, result,
                                                                    "brontel"));
        EXPECT_EQ(Preset(c.result), result.Buffer());
    }
    EXPECT_TRUE(box.shown.empty());

    // Kit.brontel exists: Cancel brings the dialog back in its folder with
    // that name; OK takes it.
    ASSERT_TRUE(win32filetest::WriteWholeFile(Preset("Kit.brontel"), "kit"));
    m_calls.fileRequests.clear();
    m_calls.fileAnswers.push_back(Choose(Preset("Kit")));
    m_calls.fileAnswers.push_back(Choose(Preset("Kit")));
    // The first "Kit" becomes Kit.brontel, which exists, and Cancel opens the dialog again. The
    // second "Kit" leads to the same question, OK accepts it, and the call returns TRUE after two
    // dialogs and two questions.
    box.answers = {IDCANCEL, IDOK};
    VString result;
    // Starts in the documents folder while the choice lies in the presets folder, so the second
    // request shows that the dialog follows the chosen file and not the initial folder.
    EXPECT_TRUE(FileDialog::RunSaveFileDialogWithForcedExtension("Save", m_documents.c_str(), *m_filters, result,
                                                                "brontel"));
    EXPECT_EQ(Preset("Kit.brontel"), result.Buffer());
    EXPECT_EQ((std::vector<std::string>{FileDialog::kOverwriteQuestion, FileDialog::kOverwriteQuestion}), box.shown);
    EXPECT_STREQ("File specified already exists, would you like to overwrite?", FileDialog::kOverwriteQuestion);
    ASSERT_EQ(2u, m_calls.fileRequests.size());
    EXPECT_EQ(m_documents, m_calls.fileRequests[0].folder);
    EXPECT_EQ(m_presets, m_calls.fileRequests[1].folder);
    EXPECT_EQ("Kit.brontel", m_calls.fileRequests[1].proposed);

    // A cancel on the way ends it empty.
    m_calls.fileAnswers.push_back(Fail(0));
    // Filled beforehand so that the empty result after the cancel is a real change.
    result = "Kit";
    StartCapture();
    EXPECT_FALSE(FileDialog::RunSaveFileDialogWithForcedExtension("Save", m_presets.c_str(), *m_filters, result,
                                                                 "brontel"));
    StopCapture();
    EXPECT_STREQ("", result.Buffer());
}

TEST_F(FileDialogs, SeveralFilesAreTheFolderWithEachNameAndFailuresAreTraced)
{
    const std::string single = Preset("Kick.fxpreset");
    const struct
    {
        const char* name;
        // A single choice comes as one full path, several as a folder followed by names. The first
        // two cases cover both forms, and both must end as full paths.
        FileAnswer answer;
        bool chosen;
        std::vector<std::string> paths;
        const char* trace;
    } cases[] = {
        {"several", ChooseSeveral(m_presets, {"Kick.fxpreset", "Snare \xC3\xA9.fxpreset", "Hat.fxpreset"}), true,
         {Preset("Kick.fxpreset"), Preset("Snare \xC3\xA9.fxpreset"), Preset("Hat.fxpreset")}, nullptr},
        {"one", Choose(single), true, {single}, nullptr},
        {"cancelled", Fail(0), false, {}, nullptr},
        {"buffer too small", Fail(FNERR_BUFFERTOOSMALL), false, {}, kTooManyTrace},
        {"other error", Fail(CDERR_MEMALLOCFAILURE), false, {}, kUnknownTrace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_calls.fileAnswers.push_back(c.answer);
        // Starts with an old entry, so each case also shows that the list is replaced and not
        // added to.
        std::vector<VString> results = {VString("left over")};
        StartCapture();
        EXPECT_EQ(c.chosen, FileDialog::RunOpenFilesDialog("Open", m_presets.c_str(), *m_filters, results));
        const std::string trace = StopCapture();
        std::vector<std::string> paths;
        for (const VString& path : results)
            paths.push_back(path.Buffer());
        EXPECT_EQ(c.paths, paths);
        // The traces are compared as pointers, which works because the cases use these same
        // constants. A null trace matches none of them, so a success or a plain cancel must leave
        // all three out.
        for (const char* possible : {kTooManyTrace, kUnknownTrace, kDialogTrace})
            EXPECT_EQ(possible == c.trace, trace.find(possible) != std::string::npos) << possible;
    }
}

TEST_F(FileDialogs, TheFolderBrowserSelectsTheStartingFolderAndAnswersTheChosenOne)
{
    const HWND parent = MakeWindow(L"parent");
    ASSERT_NE(nullptr, parent);
    const std::string chosen = m_folder.File("Samples \xC3\xA9");
    // The folder must exist before the browser answers, because an item ID list is made from the
    // path of a real folder.
    ASSERT_TRUE(win32filetest::MakeFolder(chosen));
    // The owner window stands in for the browser's own window here. The callback sends its
    // selection to the window it is given, so the selection arrives in RecordingWindowProc.
    const auto chooseFolder = [&chosen](BROWSEINFOW& request) -> PIDLIST_ABSOLUTE {
        // The browser reports that it is up to the callback.
        EXPECT_EQ(0, request.lpfn(reinterpret_cast<HWND>(request.hwndOwner), BFFM_INITIALIZED, 0, request.lParam));
        return ::ILCreateFromPathW(Wide(chosen).c_str());
    };
    const struct
    {
        const char* name;
        bool mayCreate;
        std::string initial;
        bool choose;
        // The two styles differ only in the bit 0x200, which is expected when no new folder may be
        // created: 0x51 + 0x200 = 0x251.
        UINT style;
        std::string selected;
    } cases[] = {
        {"may create, chosen", true, m_presets, true, 0x51, m_presets},
        {"may not create, cancelled", false, m_presets, false, 0x251, m_presets},
        {"missing folder", true, m_folder.File("Gone"), true, 0x51, m_documents},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_calls.folderRequests.clear();
        m_calls.folderPrompts.clear();
        // The record is shared by all windows of the test class, so it is emptied for each case;
        // the check below expects exactly one selection.
        s_selections.clear();
        if (c.choose)
            m_calls.folderAnswers.push_back(chooseFolder);
        else
            m_calls.folderAnswers.push_back([](BROWSEINFOW& request) -> PIDLIST_ABSOLUTE {
                // The cancelled browser reports its start as well, so the selection of the
                // starting folder is checked without a choice being made.
                request.lpfn(request.hwndOwner, BFFM_INITIALIZED, 0, request.lParam);
                return nullptr;
            });
        VString result("left over");
        EXPECT_EQ(c.choose, FileDialog::RunChooseDirectoryDialog("Title", c.initial.c_str(), "Pick a sample folder",
                                                                 result, c.mayCreate, parent));
        EXPECT_EQ(c.choose ? chosen : std::string(), result.Buffer());
        ASSERT_EQ(1u, m_calls.folderRequests.size());
        const BROWSEINFOW& request = m_calls.folderRequests[0];
        EXPECT_EQ(parent, request.hwndOwner);
        EXPECT_EQ(nullptr, request.pidlRoot);
        EXPECT_EQ("Pick a sample folder", m_calls.folderPrompts.at(0));
        EXPECT_EQ(c.style, request.ulFlags);
        EXPECT_NE(nullptr, request.pszDisplayName);
        // The wide selection, by path.
        ASSERT_EQ(1u, s_selections.size());
        EXPECT_EQ(static_cast<WPARAM>(TRUE), s_selections[0].first);
        EXPECT_EQ(c.selected, s_selections[0].second);
    }
    ::DestroyWindow(parent);
}

TEST_F(FileDialogs, TheShellOpensWhatPassesTheCheckWithOpen)
{
    // The switch is global and not tied to the lifetime of an object, so it is turned off again by
    // hand once the calls are done.
    FileDialog::RouteShellOpenThroughModalCalls(true);
    const HWND appWindow = MakeWindow(L"application");
    ScopedAppWindow owner(appWindow);
    const std::string manual = Preset("Manual.pdf");
    const std::string setup = Preset("Setup.exe");
    ASSERT_TRUE(win32filetest::WriteWholeFile(manual, "pdf"));
    ASSERT_TRUE(win32filetest::WriteWholeFile(setup, "exe"));
    StartCapture();
    FileDialog::OpenFileOnPath(manual.c_str());
    FileDialog::OpenFileOnPath("https://www.example.com/brontel");
    FileDialog::OpenFileOnPath(setup.c_str());
    FileDialog::OpenFileOnPath("calc");
    // The folder that holds a file, a folder itself; never the file.
    FileDialog::RevealFileOnPath(setup.c_str());
    FileDialog::RevealFileOnPath(m_presets.c_str());
    const std::string trace = StopCapture();
    FileDialog::RouteShellOpenThroughModalCalls(false);
    EXPECT_NE(std::string::npos, trace.find("Refused to open \"" + setup + "\"")) << trace;
    EXPECT_NE(std::string::npos, trace.find("Refused to open \"calc\"")) << trace;
    // Four calls for six requests: the two refused ones leave only their trace. Both reveals end
    // at the presets folder, the first as the folder holding the file, the second as the folder
    // itself.
    const std::vector<std::string> expected = {manual, "https://www.example.com/brontel", m_presets, m_presets};
    // Must stop the test on a mismatch, because the loop below indexes the recorded calls by the
    // expected count.
    ASSERT_EQ(expected.size(), m_calls.shellCalls.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const ScriptedModalCalls::ShellCall& call = m_calls.shellCalls[i];
        EXPECT_EQ(appWindow, call.owner);
        EXPECT_EQ("open", call.verb);
        EXPECT_EQ(expected[i], call.file);
        EXPECT_EQ("<null>", call.parameters);
        EXPECT_EQ("<null>", call.folder);
        EXPECT_EQ(SW_SHOWNORMAL, call.show);
    }
    ::DestroyWindow(appWindow);
}

TEST_F(FileDialogs, TheLibraryStartRoutesTheShellThroughTheTable)
{
    const std::string manual = Preset("Manual.pdf");
    ASSERT_TRUE(win32filetest::WriteWholeFile(manual, "pdf"));
    // The routing isn't switched on by the test itself, so a call recorded in the table shows that
    // the library start did it.
    ASSERT_TRUE(VApplication::InitializeLibrary());
    FileDialog::OpenFileOnPath(manual.c_str());
    VApplication::UninitializeLibrary();
    ASSERT_EQ(1u, m_calls.shellCalls.size());
    EXPECT_EQ(manual, m_calls.shellCalls[0].file);
}

// ---- The system's dialogs, cancelled by a watcher

// The first visible dialog-class window of this process.
HWND FindDialog()
{
    struct Search
    {
        DWORD process;
        HWND found;
    } search = {::GetCurrentProcessId(), nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            // The callback can't capture anything, as it has to convert to a plain function
            // pointer, so the search travels through the LPARAM.
            Search& s = *reinterpret_cast<Search*>(parameter);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            wchar_t className[64] = {0};
            ::GetClassNameW(window, className, 64);
            // "#32770" is the window class Windows uses for dialogs. The check of the process
            // keeps the watcher from pressing Cancel in another program's dialog.
            if (process == s.process && ::IsWindowVisible(window) && std::wstring(className) == L"#32770") {
                s.found = window;
                // FALSE ends the enumeration at the first match; if it never happens, the result
                // stays null.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Presses Cancel on the dialog once it is up, again while it stays up.
class CancelWatcher
{
public:
    CancelWatcher()
        : m_thread([this] {
              // The limit only stops a hang.
              const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
              // The first press is due as soon as a dialog is found. Later ones wait two seconds,
              // which gives the dialog time to close before it is pressed again.
              auto nextPress = std::chrono::steady_clock::now();
              while (!m_done.load() && std::chrono::steady_clock::now() < limit) {
                  const HWND found = FindDialog();
                  if (found != nullptr && std::chrono::steady_clock::now() >= nextPress) {
                      // Posted, not sent, so the watcher doesn't wait for the dialog's thread. The
                      // second half keeps an earlier success if a later post fails, for instance
                      // because the dialog has just closed.
                      m_pressed = ::PostMessageW(found, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0) != 0 ||
                                  m_pressed.load();
                      nextPress = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {
    }
    ~CancelWatcher() { Stop(); }
    CancelWatcher(const CancelWatcher&) = delete;
    CancelWatcher& operator=(const CancelWatcher&) = delete;

    // Can be called twice: the test calls it for the result and the destructor calls it again,
    // when the thread has already been joined.
    bool Stop()
    {
        m_done.store(true);
        if (m_thread.joinable())
            m_thread.join();
        return m_pressed.load();
    }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_pressed{false};
    // Must stay the last member. The thread starts as soon as it is constructed and reads both
    // flags at once, so they have to be initialized before it.
    std::thread m_thread;
};

// Has no scripted table among its members, unlike FileDialogs, so the calls go on to the system's
// own dialogs.
class SystemFileDialogs : public win32apptest::TraceFixture
{
protected:
    void SetUp() override
    {
        win32apptest::TraceFixture::SetUp();
        ASSERT_FALSE(m_folder.Path().empty());
        // A dialog already open in this process would be found by the watcher in place of the one
        // under test.
        ASSERT_EQ(nullptr, FindDialog());
        m_filters = Filters::NewTyped();
        FileDialog::FileFilter::GetSingleFilters(*m_filters, "fxpreset", "Brontel FX preset files");
    }
    void TearDown() override
    {
        m_filters->Release();
        // Confirms that the cancelled dialogs are gone, so none is left over for the next test.
        EXPECT_EQ(nullptr, FindDialog());
        win32apptest::TraceFixture::TearDown();
    }

    win32filetest::TempFolder m_folder;
    Filters* m_filters = nullptr;
};

TEST_F(SystemFileDialogs, ARealDialogOfEachKindIsCancelled)
{
    const struct
    {
        const char* name;
        std::function<bool(VString&)> run;
    } cases[] = {
        {"open",
         [this](VString& result) {
             return FileDialog::RunOpenFileDialog("Load FX preset", m_folder.Path().c_str(), *m_filters, result);
         }},
        {"save",
         [this](VString& result) {
             return FileDialog::RunSaveFileDialog("Save FX preset", m_folder.Path().c_str(), *m_filters, result);
         }},
        {"folder",
         [this](VString& result) {
             return FileDialog::RunChooseDirectoryDialog("Folder", m_folder.Path().c_str(), "Pick a folder", result,
                                                         false, nullptr);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VString result("Kick.fxpreset");
        // Started before the dialog, because the call below blocks this thread until the dialog
        // closes, and only the watcher can close it.
        CancelWatcher watcher;
        StartCapture();
        EXPECT_FALSE(c.run(result));
        StopCapture();
        // True only if a Cancel was posted to a visible dialog. Without this, a call that failed
        // at once and opened nothing would also return FALSE with an empty result and pass.
        EXPECT_TRUE(watcher.Stop());
        EXPECT_STREQ("", result.Buffer());
    }
}

} // namespace
} // namespace FileDialogWin32Tests_
