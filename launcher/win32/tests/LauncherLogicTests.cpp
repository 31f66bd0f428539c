// The launcher's decisions: the library it loads, the command line it hands
// over, the version it shows, its failure texts and the name that keeps one
// copy running.

#include "LauncherLogic.h"
#include "LauncherTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace launcherlogictest {

TEST(LauncherLogic, TheLibraryIsTheProgramsPathWithItsFileNamesExtensionReplaced)
{
    struct PathRow
    {
        const wchar_t* program;
        const wchar_t* library;
    };
    // In turn: a plain extension, a second dot in the file name, no extension, a dot in the
    // folder's name alone, and no folder at all.
    const PathRow rows[] = {
        {L"C:\\X\\App.exe", L"C:\\X\\App.dll"},
        {L"C:\\Tools\\My.App.exe", L"C:\\Tools\\My.App.dll"},
        {L"C:\\Tools\\App", L"C:\\Tools\\App.dll"},
        {L"C:\\My.Tools\\App", L"C:\\My.Tools\\App.dll"},
        {L"Brontel_64.exe", L"Brontel_64.dll"},
    };
    for (const PathRow& row : rows)
        EXPECT_EQ(std::wstring(row.library), launcher::LibraryPathFor(row.program)) << row.program;
}

TEST(LauncherLogic, TheCommandLineIsCutTo4095CharactersInAZeroFilledBuffer)
{
    struct CommandRow
    {
        std::string text;
        size_t kept;
    };
    // 4095 characters just fit beside the terminator, 5000 lose their last 905, and the 13 of the
    // short text stay whole.
    const CommandRow rows[] = {
        {std::string(5000, 'k'), 4095}, {std::string(4095, 'k'), 4095}, {"-open kit.tvk", 13}, {"", 0}};
    for (const CommandRow& row : rows) {
        char buffer[launcher::kCommandLineBytes];
        // Filled with a non-zero byte, so a zero found later was written by CopyCommandLine.
        std::memset(buffer, 0x55, sizeof buffer);
        launcher::CopyCommandLine(row.text.c_str(), buffer);
        EXPECT_EQ(row.text.substr(0, row.kept), std::string(buffer)) << row.text.size();
        // From the terminator to the buffer's end: one byte for the rows that keep 4095, 4083
        // bytes for the one that keeps 13.
        for (size_t i = row.kept; i < sizeof buffer; ++i)
            ASSERT_EQ(0, buffer[i]) << row.text.size() << " at " << i;
    }
    char buffer[launcher::kCommandLineBytes];
    std::memset(buffer, 0x55, sizeof buffer);
    launcher::CopyCommandLine(nullptr, buffer);
    // Both strings are built with their length given, so all 4096 bytes are compared and not just
    // those before the first zero.
    EXPECT_EQ(std::string(sizeof buffer, '\0'), std::string(buffer, sizeof buffer));
}

TEST(LauncherLogic, TheVersionTextIsTheLibrarysFileVersionOrAPlaceholder)
{
    struct VersionRow
    {
        std::string library;
        const char* text;
    };
    // A library with a version resource, one without, and a path naming no file; for the last two
    // Windows reports no size.
    const VersionRow rows[] = {
        {launchertest::RecordingLibrary(), "2.0.1.7 (64 Bit)"},
        {launchertest::CorruptLibrary(), "A.B.C.D"},
        {launchertest::RecordingLibrary() + ".missing", "A.B.C.D"},
    };
    for (const VersionRow& row : rows)
        EXPECT_EQ(row.text, launcher::VersionText(launchertest::Wide(row.library))) << row.library;
}

TEST(LauncherLogic, LoadErrorsNameTheirCause)
{
    struct ErrorRow
    {
        DWORD error;
        const char* text;
    };
    // 126 is ERROR_MOD_NOT_FOUND and 193 ERROR_BAD_EXE_FORMAT; 5 and 0 represent the errors
    // without a text of their own.
    const ErrorRow rows[] = {
        {126, "Unable to launch because the plugin could not be found"},
        {193, "Unable to launch because the plugin is incompatible with this 64-bit standalone"},
        {5, "Unable to launch because an error occured whilst loading the plugin"},
        {0, "Unable to launch because an error occured whilst loading the plugin"},
    };
    for (const ErrorRow& row : rows)
        EXPECT_STREQ(row.text, launcher::LoadErrorText(row.error)) << row.error;
    EXPECT_STREQ("Unable to launch because the plugin appears corrupted", launcher::kCorruptedText);
}

TEST(LauncherLogic, OneCopyPerUserAndSessionIsKeptByTheUpperCasedFileName)
{
    const std::wstring name = launcher::InstanceMutexName(L"C:\\Programs\\Brontel_64.exe");
    // A SID in text form starts with S-1-; had it not been read, an underscore would follow the
    // backslash.
    EXPECT_EQ(0u, name.find(L"Local\\S-1-")) << name;
    const std::wstring suffix = L"_BRONTEL_64.EXE";
    ASSERT_GT(name.size(), suffix.size());
    EXPECT_EQ(suffix, name.substr(name.size() - suffix.size()));
    // Index 6 is the first character after Local\, and a further backslash is not allowed in a
    // mutex name.
    EXPECT_EQ(std::wstring::npos, name.find(L'\\', 6));
    // Another folder and another case still give the same mutex.
    EXPECT_EQ(name, launcher::InstanceMutexName(L"D:\\Elsewhere\\brontel_64.EXE"));
    EXPECT_NE(name, launcher::InstanceMutexName(L"C:\\Programs\\Other_64.exe"));

    struct FileRow
    {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    };
    // A device path matches a drive path by file name; a folder called like the program does not
    // count, nor does a name that merely begins alike.
    const FileRow rows[] = {
        {L"C:\\A\\Brontel_64.exe", L"\\Device\\HarddiskVolume1\\B\\BRONTEL_64.EXE", true},
        {L"C:\\A\\Brontel_64.exe", L"Brontel_64.exe", true},
        {L"C:\\A\\Brontel_64.exe", L"C:\\Brontel_64.exe\\Other.exe", false},
        {L"C:\\A\\Brontel_64.exe", L"C:\\A\\Brontel_64.exe.bak", false},
    };
    for (const FileRow& row : rows)
        EXPECT_EQ(row.same, launcher::IsSameProgramFile(row.a, row.b)) << row.b;
}

} // namespace launcherlogictest
