// The module's names on Windows: the library's file name and full path from
// the bundle (backslashes, absolute), the library holding the code when the
// bundle names none, and the per-user folder below the roaming application
// data.

#include "TraceFixture.h"

#include "application/VApplication.h"
#include "application/VApplicationFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

// The library's shut-down frees these; its start-up also needs the fonts,
// the mouse and the clipboard, which have no Windows forms yet.
namespace VApplication {
void UninitGlobalStringTable();
void ForgetModuleBundleRef();
} // namespace VApplication

namespace ModuleTests_ {

using namespace VApplication;
using win32filetest::Narrow;

namespace {

std::string Slot(int slot)
{
    return GetModuleString(slot).Buffer();
}

std::string ExecutablePath()
{
    wchar_t path[32768] = {0};
    return ::GetModuleFileNameW(nullptr, path, 32768) > 0 ? Narrow(path) : std::string();
}

std::string CurrentFolder()
{
    wchar_t path[32768] = {0};
    return ::GetCurrentDirectoryW(32768, path) > 0 ? Narrow(path) : std::string();
}

// Each test starts and ends with an empty table and no bundle.
class Module : public win32apptest::TraceFixture
{
protected:
    void SetUp() override
    {
        TraceFixture::SetUp();
        Reset();
    }
    void TearDown() override
    {
        Reset();
        TraceFixture::TearDown();
    }
    static void Reset()
    {
        ForgetModuleBundleRef();
        UninitGlobalStringTable();
    }
};

TEST_F(Module, TheLibraryGivesTheFileNameAndTheFullPath)
{
    const std::string here = CurrentFolder();
    const std::string executable = ExecutablePath();
    ASSERT_FALSE(here.empty());
    ASSERT_FALSE(executable.empty());
    const std::string executableName = executable.substr(executable.rfind('\\') + 1);
    struct Case
    {
        const char* libraryPath;
        std::string fileName;
        std::string path;
    };
    const Case cases[] = {
        {"C:\\hosts\\vst\\Brontel_64.dll", "Brontel_64", "C:\\hosts\\vst\\Brontel_64.dll"},
        {"C:/hosts/vst/Brontel.dll", "Brontel", "C:\\hosts\\vst\\Brontel.dll"},
        {"C:\\a.b\\Drums.Pro.dll", "Drums.Pro", "C:\\a.b\\Drums.Pro.dll"},
        {"C:\\hosts\\vst\\..\\Brontel.dll", "Brontel", "C:\\hosts\\Brontel.dll"},
        {"plugins\\Brontel.dll", "Brontel", here + "\\plugins\\Brontel.dll"},
        // The library holding the code: this test program.
        {nullptr, executableName.substr(0, executableName.rfind('.')), executable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.libraryPath != nullptr ? c.libraryPath : "(none)");
        Reset();
        const SModuleBundle bundle = {"com.Orvandel.Brontel", c.libraryPath};
        SetModuleBundleRef(&bundle);
        EXPECT_EQ("Brontel", Slot(kModuleNameString));
        EXPECT_EQ("Orvandel", Slot(kManufacturerNameString));
        EXPECT_EQ(c.fileName, Slot(kApplicationFilenameString));
        EXPECT_EQ(c.path, Slot(kApplicationPathString));
    }
}

TEST_F(Module, AnEmptyLibraryPathKeepsTheNameFromTheIdentifier)
{
    const SModuleBundle nowhere = {"com.Orvandel.Brontel", ""};
    StartCapture();
    SetModuleBundleRef(&nowhere);
    EXPECT_NE(std::string::npos, StopCapture().find("bundleURL == 0\n"));
    EXPECT_EQ("Brontel", Slot(kApplicationFilenameString));
    EXPECT_EQ("", Slot(kApplicationPathString));
}

TEST_F(Module, TheUsersFolderIsBelowTheRoamingApplicationData)
{
    const SModuleBundle bundle = {"com.Orvandel.Brontel", "C:\\hosts\\Brontel.dll"};
    SetModuleBundleRef(&bundle);
    VString support;
    ASSERT_TRUE(VApplicationFolders::GetUserApplicationSupportFolder(support));
    EXPECT_EQ(std::string(support.Buffer()) + "\\Orvandel\\Brontel", Slot(kUserApplicationSupportString));
}

} // namespace
} // namespace ModuleTests_
