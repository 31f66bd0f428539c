// The library entry on Windows, in the entry test library (the entry with a
// recording product description): loaded under the plug-in's file names it
// names the module from its file, makes its per-user folder, starts the
// description once and shuts it down at unload; a text thrown at start is
// shown and the library still loads; it traces to standard error only when
// BRONTEL_DEBUG is 1.

#include "../../../../Nimvar/VFoundation/tests/win32/FileSupportWin32.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <string>

namespace DllMainTests_ {

using win32filetest::Exists;
using win32filetest::MakeFolder;
using win32filetest::Narrow;
using win32filetest::ReadWholeFile;
using win32filetest::TempFolder;
using win32filetest::Wide;

namespace {

// Built beside this program.
std::string EntryTestLibrary()
{
    wchar_t path[32768] = {0};
    if (::GetModuleFileNameW(nullptr, path, 32768) == 0)
        return std::string();
    const std::string program = Narrow(path);
    return program.substr(0, program.rfind('\\') + 1) + "BrontelEntryTest.dll";
}

std::string ShellFolder(int csidl)
{
    wchar_t path[MAX_PATH + 1] = {0};
    return SUCCEEDED(::SHGetFolderPathW(nullptr, csidl, nullptr, 0, path)) ? Narrow(path) : std::string();
}

void SetVariable(const char* name, const char* value)
{
    // Both environments: the library reads the system's and the C runtime's.
    ::SetEnvironmentVariableW(Wide(name).c_str(), value != nullptr ? Wide(value).c_str() : nullptr);
    ::_putenv((std::string(name) + "=" + (value != nullptr ? value : "")).c_str());
}

class DllMain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_record = m_temp.File("record.txt");
        SetVariable("BRONTEL_TEST_RECORD", m_record.c_str());
        SetVariable("BRONTEL_DEBUG", nullptr);
        SetVariable("BRONTEL_TEST_THROW", nullptr);
    }
    void TearDown() override
    {
        SetVariable("BRONTEL_TEST_RECORD", nullptr);
        SetVariable("BRONTEL_DEBUG", nullptr);
        SetVariable("BRONTEL_TEST_THROW", nullptr);
    }

    // Copies the library under that name, loads and unloads it; what it
    // recorded ("<not loaded>" when it did not load).
    std::string LoadAndUnload(const std::string& path)
    {
        ::DeleteFileW(Wide(m_record).c_str());
        if (!::CopyFileW(Wide(EntryTestLibrary()).c_str(), Wide(path).c_str(), FALSE))
            return "<not copied>";
        const HMODULE module = ::LoadLibraryW(Wide(path).c_str());
        if (module == nullptr)
            return "<not loaded>";
        ::FreeLibrary(module);
        return ReadWholeFile(m_record);
    }

    TempFolder m_temp;
    std::string m_record;
};

TEST_F(DllMain, TheLibrarysFileNamesTheModuleAndTheDescriptionStartsAndStops)
{
    const std::string programs = ShellFolder(CSIDL_PROGRAM_FILES);
    const std::string appData = ShellFolder(CSIDL_APPDATA);
    ASSERT_FALSE(programs.empty());
    ASSERT_FALSE(appData.empty());
    struct Case
    {
        const char* folder;
        const char* fileName;
        const char* module;
    };
    const Case cases[] = {
        {"Plug-ins", "Brontel_64.dll", "Brontel"},
        {"Plug-ins", "My_64_Drums.dll", "My"},
        {"Plug-ins", "Drums.Pro.dll", "Drums.Pro"},
        {"Plüg-ins été \xe2\x98\x83", "Brontel_64.dll", "Brontel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + "\\" + c.fileName);
        const std::string module = c.module;
        const std::string userFolder = appData + "\\Orvandel\\" + module;
        const bool userFolderExisted = Exists(userFolder);
        const std::string folder = m_temp.File(c.folder);
        MakeFolder(folder);
        const std::string path = folder + "\\" + c.fileName;
        EXPECT_EQ("created\n"
                  "InitializeSynth 2400\n"
                  "slot 1 " + module + "\n"
                  "slot 4 Orvandel\n"
                  "slot 5 Orvandel/" + module + "\n"
                  "slot 6 " + c.fileName + "\n"
                  "slot 7 " + path + "\n"
                  "slot 13 " + programs + "\\Orvandel\\" + module + "\n"
                  "slot 14 " + userFolder + "\n"
                  "EndThreads\n"
                  "UninitializeSynth\n"
                  "deleted\n",
                  LoadAndUnload(path));
        EXPECT_TRUE(Exists(userFolder));
        if (!userFolderExisted)
            ::RemoveDirectoryW(Wide(userFolder).c_str());
    }
}

TEST_F(DllMain, ATextThrownAtStartIsShownAndTheLibraryStillLoads)
{
    SetVariable("BRONTEL_TEST_THROW", "1");
    // No description was made, so none is stopped or deleted.
    EXPECT_EQ("alert Cannot start: 100% of %s\nEndThreads\n", LoadAndUnload(m_temp.File("Brontel_64.dll")));
}

TEST_F(DllMain, ItTracesToStandardErrorOnlyWhenAskedTo)
{
    const char* const kDetach = "Dll process detatch: Shutting down all libraries\n";
    const char* const kComplete = "Dll process detatch: Complete\n";
    struct Case
    {
        const char* debug;
        const char* fail;
        bool traces;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},
        {"0", nullptr, false},
        {"1", nullptr, true},
        {nullptr, "1", false},
        // Without a description the unload still traces both lines.
        {"1", "1", true},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("BRONTEL_DEBUG=") + (c.debug != nullptr ? c.debug : "(unset)") +
                     (c.fail != nullptr ? ", failed start" : ""));
        SetVariable("BRONTEL_DEBUG", c.debug);
        SetVariable("BRONTEL_TEST_THROW", c.fail);
        std::fflush(stderr);
        ::testing::internal::CaptureStderr();
        LoadAndUnload(m_temp.File("Brontel_64_" + std::to_string(++serial) + ".dll"));
        std::fflush(stderr);
        const std::string output = ::testing::internal::GetCapturedStderr();
        if (!c.traces) {
            EXPECT_EQ("", output);
            continue;
        }
        const size_t detach = output.find(kDetach);
        ASSERT_NE(std::string::npos, detach) << output;
        EXPECT_NE(std::string::npos, output.find(kComplete, detach)) << output;
        if (c.fail != nullptr) {
            EXPECT_NE(std::string::npos, output.find("ALERT: Cannot start: 100% of %s")) << output;
        }
    }
}

} // namespace
} // namespace DllMainTests_
