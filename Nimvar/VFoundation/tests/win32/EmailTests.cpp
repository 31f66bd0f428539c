// E-mail on Windows: the message Simple MAPI gets from the mail library (a
// recording library in its place), and the false answers when there is no
// mail library, in the Windows folder's System32 or where it was pointed, or
// when the client does not send.

#include "FileSupportWin32.h"

#include "VFoundation/VEmail.h"
#include "VFoundation/VFileInfo.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VHostInfo.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <mapi.h>

#include <cwchar>
#include <string>

namespace EmailTests_ {

using VFoundation::SEmailDescription;
using win32filetest::Wide;

namespace {

// The Windows folder is the one given (none when empty) while it lives.
class WindowsFolderShell : public VHostArchitecture::IShellFolders
{
public:
    // Registers this object's own address, which is why copying is deleted below.
    explicit WindowsFolderShell(const std::string& folder) : m_folder(Wide(folder))
    {
        VHostArchitecture::SetShellFolders(this);
    }
    // Puts back no shell instead of an earlier one, so the lifetimes of two such objects must not
    // overlap; the test gives each its own block.
    ~WindowsFolderShell() override { VHostArchitecture::SetShellFolders(nullptr); }
    WindowsFolderShell(const WindowsFolderShell&) = delete;
    WindowsFolderShell& operator=(const WindowsFolderShell&) = delete;

    long ShellFolderPath(int, wchar_t*) override { return E_FAIL; }
    // Returns the length without the terminator, or 0 for no answer. A folder of 10 characters
    // needs a capacity of at least 11, hence the >= in the check.
    unsigned WindowsFolderPath(wchar_t* path, unsigned capacity) override
    {
        if (m_folder.empty() || m_folder.size() >= capacity)
            return 0;
        std::wcscpy(path, m_folder.c_str());
        return static_cast<unsigned>(m_folder.size());
    }
    bool DirectoryExists(const VString& path) override { return VFileManager::DirectoryExistsAtPath(path); }

private:
    std::wstring m_folder;
};

// Counts the top-level windows of this process. Taken before and after a call, the two numbers
// show whether a window was left open.
int WindowsOfThisProcess()
{
    int count = 0;
    ::EnumWindows(
        [](HWND window, LPARAM counted) -> BOOL {
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            if (process == ::GetCurrentProcessId())
                ++*reinterpret_cast<int*>(counted);
            // TRUE keeps the enumeration going; FALSE would end it at the first window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// Swaps the program's file name for the recorder's: "C:\t\a.exe" is cut after its last backslash
// to "C:\t\". Empty when the program's path cannot be had, and loading the library then fails in
// SetUp.
std::string RecorderBesideThisProgram()
{
    wchar_t path[32768] = {0};
    if (::GetModuleFileNameW(nullptr, path, 32768) == 0)
        return std::string();
    const std::string program = win32filetest::Narrow(path);
    return program.substr(0, program.rfind('\\') + 1) + "BrontelMailRecorder.dll";
}

void Attach(SEmailDescription& description, const std::string& path)
{
    VFileInfo* file = VFileInfo::New();
    file->SetFileName(path.c_str());
    description.m_attachments.AddObject(file);
    // Gives up the reference from New, so the file lives on only through the attachment list.
    file->Release();
}

class Email : public ::testing::Test
{
protected:
    // Ends the test early without a temporary folder, since an empty path would mean "no Windows
    // folder" to WindowsFolderShell.
    void SetUp() override { ASSERT_FALSE(m_windows.Path().empty()); }

    win32filetest::TempFolder m_windows;
};

// The recording library as the mail library, held loaded by the test so
// that its record outlives each message's load and free.
class EmailToRecorder : public Email
{
protected:
    void SetUp() override
    {
        Email::SetUp();
        const std::string library = RecorderBesideThisProgram();
        // A process holds one copy of a library, so the functions looked up here work on the same
        // record and answer that VEmail's own load reaches.
        m_library = ::LoadLibraryW(Wide(library).c_str());
        ASSERT_NE(nullptr, m_library) << library;
        m_recorded = reinterpret_cast<const char* (*)()>(
            reinterpret_cast<void*>(::GetProcAddress(m_library, "RecordedMail")));
        m_answerWith = reinterpret_cast<void (*)(ULONG)>(
            reinterpret_cast<void*>(::GetProcAddress(m_library, "AnswerMailWith")));
        ASSERT_NE(nullptr, m_recorded);
        ASSERT_NE(nullptr, m_answerWith);
        // Sets the answer to success, so a test that chooses none sees a mail that was sent.
        m_answerWith(SUCCESS_SUCCESS);
        VEmail::SetMailLibraryPath(library.c_str());
    }
    void TearDown() override
    {
        // Runs even when SetUp stopped halfway, hence the null check. The path is shared by the
        // whole process and would otherwise stay for later tests.
        VEmail::SetMailLibraryPath(nullptr);
        if (m_library != nullptr)
            ::FreeLibrary(m_library);
    }

    HMODULE m_library = nullptr;
    const char* (*m_recorded)() = nullptr;
    void (*m_answerWith)(ULONG) = nullptr;
};

TEST_F(Email, WithoutTheMailLibraryNothingIsLoadedOrShownAndTheAnswerIsFalse)
{
    SEmailDescription description;
    description.m_recipientAddress = "dev@example.com";
    description.m_subject = "Report";
    const int windows = WindowsOfThisProcess();
    {
        // No System32\mapi32.dll in the Windows folder.
        WindowsFolderShell shell(m_windows.Path());
        EXPECT_FALSE(VEmail::SendEmail(description));
    }
    {
        // A Windows folder the shell cannot name.
        WindowsFolderShell shell("");
        EXPECT_FALSE(VEmail::SendEmail(description));
    }
    // A set path takes the place of the lookup in the Windows folder; this one names a file that
    // does not exist.
    VEmail::SetMailLibraryPath(m_windows.File("mapi32.dll").c_str());
    EXPECT_FALSE(VEmail::SendEmail(description));
    // A file that is no library.
    ASSERT_TRUE(win32filetest::WriteWholeFile(m_windows.File("NotMail.dll"), "MZ not a library"));
    VEmail::SetMailLibraryPath(m_windows.File("NotMail.dll").c_str());
    EXPECT_FALSE(VEmail::SendEmail(description));
    VEmail::SetMailLibraryPath(nullptr);
    // GetModuleHandleW only looks and never loads, so null shows that no attempt above brought the
    // system's mail library in.
    EXPECT_EQ(nullptr, ::GetModuleHandleW(L"mapi32.dll"));
    EXPECT_EQ(windows, WindowsOfThisProcess());
}

TEST_F(EmailToRecorder, TheClientGetsOneRecipientTheTextsAndEachAttachmentWithItsDialogs)
{
    const std::string first = m_windows.File("Crash Logs\\Brontel 1.txt");
    const std::string second = m_windows.File("Crash Logs\\Brontel 2.dmp");
    SEmailDescription description;
    description.m_recipientAddress = "dev@example.com";
    description.m_recipientName = "Brontel Developer";
    description.m_subject = "[Brontel Exception Report]";
    description.m_message = "Trace:\r\nline 2";
    Attach(description, first);
    // A null entry between two real ones must be passed over: the record still says "files 2", in
    // order.
    description.m_attachments.AddObject(nullptr);
    Attach(description, second);

    // The no-dialog flag is not honoured: the client's dialogs always show.
    for (const bool noDialogs : {false, true}) {
        SCOPED_TRACE(noDialogs);
        description.m_bFlag = noDialogs;
        EXPECT_TRUE(VEmail::SendEmail(description));
        // Flags 9 is MAPI_LOGON_UI (1) plus MAPI_DIALOG (8), the same for both values of the flag.
        // Class 1 is a "To" recipient, and position -1 says the attachment has no place in the
        // text.
        EXPECT_EQ("session 0, window 0, flags 9, reserved 0\n"
                  "subject \"[Brontel Exception Report]\"\n"
                  "text \"Trace:\r\nline 2\"\n"
                  "type null, date null, conversation null, flags 0, originator null\n"
                  "recipients 1\n"
                  "  class 1 \"Brontel Developer\" \"SMTP:dev@example.com\"\n"
                  "files 2\n"
                  "  position -1 \"" + first + "\" \"" + first + "\" type null\n"
                  "  position -1 \"" + second + "\" \"" + second + "\" type null\n",
                  std::string(m_recorded()));
    }
}

TEST_F(EmailToRecorder, OnlyTheClientsSuccessIsTrue)
{
    SEmailDescription description;
    description.m_recipientAddress = "dev@example.com";
    const struct
    {
        ULONG answer;
        bool sent;
    } cases[] = {
        {SUCCESS_SUCCESS, true},
        {MAPI_USER_ABORT, false},
        {MAPI_E_FAILURE, false},
        {MAPI_E_LOGIN_FAILURE, false},
    };
    // A user's abort counts as not sent, just like an error. The last case's record is the one
    // looked at after the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        m_answerWith(c.answer);
        EXPECT_EQ(c.sent, VEmail::SendEmail(description));
    }
    // No attachments: none handed over.
    EXPECT_NE(std::string::npos, std::string(m_recorded()).find("\nfiles 0\n"));
}

} // namespace
} // namespace EmailTests_
