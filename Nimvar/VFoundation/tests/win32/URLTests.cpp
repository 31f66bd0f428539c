// URLs on Windows: the URL the static form makes and hands to the shell's
// open, the shell's answer (a failure logged with its reason), the opening
// check in front of the shell, and the log of an exception on the way.

#include "FileSupportWin32.h"

#include "VFoundation/VURL.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace URLTests_ {

using win32filetest::Narrow;
using win32filetest::Wide;

namespace {

// Records what the shell is handed and answers as told, for its lifetime.
class RecordingShellExecute
{
public:
    RecordingShellExecute()
    {
        // Setting a function returns the one before it, which the destructor puts back. The lambda
        // refers to this object, so a copy would leave it recording into the wrong one.
        m_previous = VURL::SetShellExecuteFunction([this](const wchar_t* url) -> intptr_t {
            // Recorded before the throw, so an attempt that ends in an exception is counted too.
            opened.push_back(Narrow(url));
            if (throws)
                throw std::runtime_error("no shell");
            return answer;
        });
    }
    ~RecordingShellExecute() { VURL::SetShellExecuteFunction(m_previous); }
    RecordingShellExecute(const RecordingShellExecute&) = delete;
    RecordingShellExecute& operator=(const RecordingShellExecute&) = delete;

    std::vector<std::string> opened;
    // Anything above 31 counts as success, so a test that does not set this sees the shell
    // succeed.
    intptr_t answer = 42;
    bool throws = false;

private:
    VURL::ShellExecuteFunction m_previous;
};

// C:\Docs\Manual.pdf while it lives; what it made goes afterwards.
class DocsManual
{
public:
    DocsManual()
    {
        // True only if the folder was created here. A folder or file that was there before is used
        // as it is and left in place afterwards.
        m_madeFolder = ::CreateDirectoryW(L"C:\\Docs", nullptr) != 0;
        m_madeFile = !win32filetest::Exists("C:\\Docs\\Manual.pdf") &&
                     win32filetest::WriteWholeFile("C:\\Docs\\Manual.pdf", "%PDF");
    }
    ~DocsManual()
    {
        // The file goes first, because RemoveDirectoryW removes only an empty folder.
        if (m_madeFile)
            ::DeleteFileW(L"C:\\Docs\\Manual.pdf");
        if (m_madeFolder)
            ::RemoveDirectoryW(L"C:\\Docs");
    }
    DocsManual(const DocsManual&) = delete;
    DocsManual& operator=(const DocsManual&) = delete;

private:
    bool m_madeFolder = false;
    bool m_madeFile = false;
};

class URLOpening : public win32filetest::TraceFixture
{
protected:
    void SetUp() override
    {
        win32filetest::TraceFixture::SetUp();
        ASSERT_FALSE(m_folder.Path().empty());
    }
    std::string Made(const std::string& name)
    {
        const std::string path = m_folder.File(name);
        EXPECT_TRUE(win32filetest::WriteWholeFile(path, "x")) << path;
        return path;
    }
    // Changes only the slashes. Spaces, accents and percent signs stay as they are, so that a case
    // can carry its own escapes.
    static std::string FileURL(std::string path)
    {
        for (char& c : path)
            c = c == '\\' ? '/' : c;
        return "file:///" + path;
    }

    win32filetest::TempFolder m_folder;
    // Made anew for each test, so records and answers do not carry over and the former function is
    // back after each one.
    RecordingShellExecute m_shell;
};

TEST_F(URLOpening, TheStaticFormOpensFileURLsAndAddressesWithTheNameAppended)
{
    // The file has to exist, since a URL to a missing file is refused before it reaches the shell.
    const DocsManual manual;
    ASSERT_TRUE(win32filetest::Exists("C:\\Docs\\Manual.pdf"));
    const std::string accented = Made("Mode d'emploi \xC3\xA9t\xC3\xA9.pdf");
    const struct
    {
        const char* base;
        std::string file;
        std::string opened;
    } cases[] = {
        {nullptr, "C:\\Docs\\Manual.pdf", "file:///C:/Docs/Manual.pdf"},
        {"C:\\Docs", "Manual.pdf", "file:///C:/Docs/Manual.pdf"},
        {"C:\\Docs\\", "Manual.pdf", "file:///C:/Docs/Manual.pdf"},
        {"https://example.org/docs/", "Manual.pdf", "https://example.org/docs/Manual.pdf"},
        {m_folder.Path().c_str(), "Mode d'emploi \xC3\xA9t\xC3\xA9.pdf", FileURL(accented)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        // Cleared for each case, so the comparison also shows that the shell was called exactly
        // once.
        m_shell.opened.clear();
        EXPECT_TRUE(VURL::OpenURLWithDefaultBrowser(c.base, c.file.c_str()));
        EXPECT_EQ(std::vector<std::string>{c.opened}, m_shell.opened);
    }
}

TEST_F(URLOpening, AShellAnswerOf31OrLessIsLoggedWithItsReasonAndAnsweredFalse)
{
    VURL url;
    url.SetURLText("https://example.org/");
    // The border lies between 31 and 32. Answers without a text of their own, such as 0 and 7, are
    // still logged, with an empty reason and the same spacing.
    const struct
    {
        intptr_t answer;
        bool opened;
        std::string logged;
    } cases[] = {
        {31, false,
         "Error opening URL: \"https://example.org/\". Reason: There is no application associated with the given "
         "file name extension. \n"},
        {2, false, "Error opening URL: \"https://example.org/\". Reason: The specified file was not found. \n"},
        {27, false,
         "Error opening URL: \"https://example.org/\". Reason: The file name association is incomplete or "
         "invalid. \n"},
        {0, false, "Error opening URL: \"https://example.org/\". Reason:  \n"},
        {7, false, "Error opening URL: \"https://example.org/\". Reason:  \n"},
        {32, true, ""},
        {33, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        m_shell.answer = c.answer;
        StartCapture();
        EXPECT_EQ(c.opened, url.OpenURLWithDefaultBrowser());
        EXPECT_EQ(c.logged, StopCapture());
    }
    // One entry per case: a failing answer does not lead to a second attempt.
    EXPECT_EQ(std::vector<std::string>(7, "https://example.org/"), m_shell.opened);
}

TEST_F(URLOpening, OnlyWhatTheOpeningCheckPassesReachesTheShell)
{
    const std::string setup = Made("Setup.exe");
    const std::string manual = Made("My Manual.pdf");
    // The check works on the unescaped path: %65 is the letter e, which makes the third file
    // Setup.exe, and %20 leads to the manual with a space in its name. An escaped zero byte is
    // refused, and writing the scheme in capitals does not get a program through. Folders pass,
    // while mailto and a bare path do not.
    const struct
    {
        std::string url;
        bool opened;
    } cases[] = {
        {FileURL(manual), true},
        // The shell undoes escapes: the check looks at the file it would open.
        {FileURL(m_folder.File("My%20Manual.pdf")), true},
        {FileURL(setup), false},
        {FileURL(m_folder.File("Setup.ex%65")), false},
        {FileURL(m_folder.File("My Manual.pdf%00.exe")), false},
        {"FILE:///" + setup, false},
        {FileURL(m_folder.File("Missing.pdf")), false},
        {FileURL(m_folder.Path()), true},
        {"http://example.org/", true},
        {"mailto:someone@example.com", false},
        {"C:\\Windows\\notepad.exe", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        m_shell.opened.clear();
        VURL url;
        url.SetURLText(c.url.c_str());
        StartCapture();
        EXPECT_EQ(c.opened, url.OpenURLWithDefaultBrowser());
        StopCapture();
        // What passes is handed over exactly as given, with its escapes still in place. What is
        // refused never reaches the shell.
        EXPECT_EQ(c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>(), m_shell.opened);
    }
}

TEST_F(URLOpening, AnExceptionOnTheWayIsLoggedWithBothArgumentsAndAnsweredFalse)
{
    m_shell.throws = true;
    StartCapture();
    EXPECT_FALSE(VURL::OpenURLWithDefaultBrowser("https://example.org/docs/", "Manual.pdf"));
    // A null base is written to the log as NULL, and the file name appears as it was passed, not
    // as the URL made from it.
    EXPECT_FALSE(VURL::OpenURLWithDefaultBrowser(nullptr, m_folder.Path().c_str()));
    const std::string folderURL = m_folder.Path();
    EXPECT_EQ("Exception in VURL::OpenURLWithDefaultBrowser\n"
              "  urlBasePath: https://example.org/docs/\n"
              "  urlFileName: Manual.pdf\n"
              "Exception in VURL::OpenURLWithDefaultBrowser\n"
              "  urlBasePath: NULL\n"
              "  urlFileName: " + folderURL + "\n",
              StopCapture());
    // Both calls got as far as the shell, so the exceptions logged are the ones thrown there.
    EXPECT_EQ(2u, m_shell.opened.size());
}

} // namespace
} // namespace URLTests_
