// Starting programs on Windows: the command line that gives a program
// exactly its arguments (as the system's splitter and a real child's C
// runtime read it), what cannot be passed, and the exit status a child's
// end is told with.

#include "FileSupportWin32.h"

#include "VFoundation/VProcessLauncher.h"

#include <gtest/gtest.h>

#include <shellapi.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace ProcessLauncherTests_ {

using VFoundation::VProcessLauncher;
using win32filetest::Narrow;

namespace {

// The arguments CommandLineToArgvW reads from the line.
std::vector<std::string> Split(const std::wstring& line)
{
    std::vector<std::string> arguments;
    int count = 0;
    // The array and its strings are one block, so a single LocalFree releases both. On failure the
    // result is null and the list stays empty, which no case expects.
    wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
    for (int i = 0; split != nullptr && i < count; ++i)
        arguments.push_back(Narrow(split[i]));
    ::LocalFree(split);
    return arguments;
}

TEST(ProcessLauncherWin32, EachArgumentIsQuotedSoThatItComesBackAsItWas)
{
    // The program is quoted in each case, other arguments only if they are empty or hold a space,
    // tab, line feed or quote. Backslashes are doubled only where a quote follows, be it one in
    // the text or the closing one. So two backslashes and a quote become five backslashes and a
    // quote: four for the two, one for the quote.
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        std::wstring line;
    } cases[] = {
        {"program with spaces", {"C:\\Program Files\\Brontel\\tool.exe", "plain"},
         L"\"C:\\Program Files\\Brontel\\tool.exe\" plain"},
        {"spaces", {"p", "two words"}, L"\"p\" \"two words\""},
        {"empty", {"p", ""}, L"\"p\" \"\""},
        {"quotes", {"p", "say \"hi\""}, L"\"p\" \"say \\\"hi\\\"\""},
        {"lone quote", {"p", "\""}, L"\"p\" \"\\\"\""},
        {"trailing backslash, no quoting", {"p", "C:\\Kits\\"}, L"\"p\" C:\\Kits\\"},
        {"trailing backslash, quoted", {"p", "C:\\My Kits\\"}, L"\"p\" \"C:\\My Kits\\\\\""},
        {"trailing backslashes, quoted", {"p", "C:\\My Kits\\\\"}, L"\"p\" \"C:\\My Kits\\\\\\\\\""},
        {"backslashes before a quote", {"p", "a\\\\\"b"}, L"\"p\" \"a\\\\\\\\\\\"b\""},
        {"backslash inside", {"p", "a\\b c"}, L"\"p\" \"a\\b c\""},
        {"tab and line feed", {"p", "a\tb", "c\nd"}, L"\"p\" \"a\tb\" \"c\nd\""},
        {"interpreter characters are text", {"p", "&|<>^%PATH%"}, L"\"p\" &|<>^%PATH%"},
        {"not ASCII", {"p", "Kick \xC3\xA9t\xC3\xA9"}, L"\"p\" \"Kick \u00E9t\u00E9\""},
        {"several", {"p", "-x", "a b", "c"}, L"\"p\" -x \"a b\" c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring line;
        ASSERT_TRUE(VProcessLauncher::QuotedCommandLine(c.arguments, line));
        EXPECT_EQ(c.line, line);
        // The line above pins the exact text. This one checks that the system's own splitter turns
        // it back into the same arguments.
        EXPECT_EQ(c.arguments, Split(line));
    }
}

TEST(ProcessLauncherWin32, WhatCannotBePassedIsRefused)
{
    // The program's name has no way to escape a quote, unlike the arguments after it. A zero byte
    // would end the command line early; its case gives the length 3, as the literal would
    // otherwise stop at the zero. The last case ends in a UTF-8 lead byte with nothing after it.
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"nothing", {}},
        {"no program", {""}},
        {"quote in the program", {"to\"ol.exe"}},
        {"zero byte", {"p", std::string("a\0b", 3)}},
        {"not UTF-8", {"p", "Kick \xC3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand to show that a refusal empties the line and leaves no old text in it.
        std::wstring line = L"left over";
        EXPECT_FALSE(VProcessLauncher::QuotedCommandLine(c.arguments, line));
        EXPECT_EQ(L"", line);
        win32filetest::StderrCapture trace;
        EXPECT_FALSE(VProcessLauncher::Launch(c.arguments));
    }
    EXPECT_EQ(0, VProcessLauncher::UncollectedChildrenCount());
}

// The case a child run of this program performs: it writes the arguments
// after "--launcher-child <file>" to that file, one per line, as its C
// runtime split them.
TEST(ProcessLauncherWin32Child, DISABLED_WritesItsArguments)
{
    // A test's body does not get main's arguments, so they are taken from the copy gtest keeps.
    const std::vector<std::string> arguments = ::testing::internal::GetArgvs();
    size_t marker = 0;
    while (marker < arguments.size() && arguments[marker] != "--launcher-child")
        ++marker;
    // Fails if the marker is absent, when marker equals the size, and also if no file name follows
    // it.
    ASSERT_LT(marker + 1, arguments.size());
    std::string written;
    // The arguments proper start after the marker and the file name. An empty one becomes an empty
    // line.
    for (size_t i = marker + 2; i < arguments.size(); ++i)
        written += arguments[i] + "\n";
    ASSERT_TRUE(win32filetest::WriteWholeFile(arguments[marker + 1], written));
}

// Runs without the test runner's shard settings, which would leave the
// child's case out of its shard.
class WithoutShards
{
public:
    // Changes this process's environment, which a child inherits by default, so the object must
    // exist before the launch and until it returns.
    WithoutShards()
    {
        for (Saved& saved : m_saved) {
            wchar_t value[64] = {0};
            saved.present = ::GetEnvironmentVariableW(saved.name, value, 64) > 0;
            saved.value = value;
            ::SetEnvironmentVariableW(saved.name, nullptr);
        }
    }
    // Restores only what was there before, so a variable that was not set does not come back as an
    // empty one.
    ~WithoutShards()
    {
        for (const Saved& saved : m_saved)
            if (saved.present)
                ::SetEnvironmentVariableW(saved.name, saved.value.c_str());
    }
    // A copy would put the settings back a second time, at the end of its own life.
    WithoutShards(const WithoutShards&) = delete;
    WithoutShards& operator=(const WithoutShards&) = delete;

private:
    struct Saved
    {
        const wchar_t* name;
        bool present;
        std::wstring value;
    };
    Saved m_saved[3] = {{L"GTEST_TOTAL_SHARDS", false, L""},
                        {L"GTEST_SHARD_INDEX", false, L""},
                        {L"GTEST_SHARD_STATUS_FILE", false, L""}};
};

// The child's standard output and error go nowhere: its test lines would
// read as this program's.
class ChildOutputNowhere
{
public:
    // The old handles are read before they are replaced, to be put back at the end.
    ChildOutputNowhere()
        : m_output(::GetStdHandle(STD_OUTPUT_HANDLE)), m_error(::GetStdHandle(STD_ERROR_HANDLE)),
          m_nowhere(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr))
    {
        ::SetStdHandle(STD_OUTPUT_HANDLE, m_nowhere);
        ::SetStdHandle(STD_ERROR_HANDLE, m_nowhere);
    }
    ~ChildOutputNowhere()
    {
        ::SetStdHandle(STD_OUTPUT_HANDLE, m_output);
        ::SetStdHandle(STD_ERROR_HANDLE, m_error);
        // CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null. The handle is
        // closed only after the old ones are back, so the process never has a closed one as its
        // output.
        if (m_nowhere != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_nowhere);
    }
    ChildOutputNowhere(const ChildOutputNowhere&) = delete;
    ChildOutputNowhere& operator=(const ChildOutputNowhere&) = delete;

private:
    // The two old handles are only remembered, while the one for NUL is owned and closed here.
    HANDLE m_output;
    HANDLE m_error;
    HANDLE m_nowhere;
};

TEST(ProcessLauncherWin32, AChildGetsExactlyItsArgumentsAndItsEndIsTold)
{
    wchar_t program[MAX_PATH] = {0};
    // The child is a second run of this very program, so no other executable is needed.
    ASSERT_GT(::GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    win32filetest::TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string written = folder.File("arguments.txt");
    // None of these holds a line feed, because the child writes one argument per line.
    const std::vector<std::string> tricky = {
        "two words", "", "say \"hi\"", "C:\\My Kits\\", "C:\\Kits\\", "a\\\\\"b", "&|<>^%PATH%", "-x",
    };
    // The filter picks the one case that writes the arguments, and the first flag is needed
    // because gtest skips names that start with DISABLED_.
    std::vector<std::string> arguments = {Narrow(program), "--gtest_also_run_disabled_tests",
                                          "--gtest_filter=ProcessLauncherWin32Child.DISABLED_WritesItsArguments",
                                          "--launcher-child", written};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());

    std::mutex lock;
    std::condition_variable told;
    bool ended = false;
    // Neither success nor a value the callback has set, so a status that was never told cannot
    // pass for 0.
    int status = -2;
    {
        // Both changes cover only the launch and are undone when this block ends, before the wait.
        WithoutShards shardsOff;
        ChildOutputNowhere quiet;
        // Notifying under the lock keeps the waiting test from going on, and its locals from being
        // destroyed, until the callback has let go of the lock.
        ASSERT_TRUE(VProcessLauncher::Launch(arguments, [&](int exitStatus) {
            std::lock_guard<std::mutex> guard(lock);
            status = exitStatus;
            ended = true;
            told.notify_all();
        }));
    }
    {
        // The limit only stops a hang.
        std::unique_lock<std::mutex> guard(lock);
        // The condition is checked before waiting, so a child that ended already is not missed,
        // and a wake-up without cause does not end the wait.
        ASSERT_TRUE(told.wait_for(guard, std::chrono::seconds(120), [&] { return ended; }));
    }
    EXPECT_EQ(0, status);
    std::string expected;
    for (const std::string& argument : tricky)
        expected += argument + "\n";
    // The second argument is empty, so the second line of the file must be empty too.
    EXPECT_EQ(expected, win32filetest::ReadWholeFile(written));
    EXPECT_EQ(0, VProcessLauncher::UncollectedChildrenCount());
}

TEST(ProcessLauncherWin32, AProgramThatIsNotThereIsNotStarted)
{
    win32filetest::TempFolder folder;
    win32filetest::StderrCapture trace;
    EXPECT_FALSE(VProcessLauncher::Launch({folder.File("no-such-program.exe")}));
    // Looks for these words only, so the rest of the message may change.
    EXPECT_NE(std::string::npos, trace.Text().find("Could not start"));
    EXPECT_EQ(0, VProcessLauncher::UncollectedChildrenCount());
}

} // namespace
} // namespace ProcessLauncherTests_
