// The well-known folders on Linux: the XDG variables, their fallbacks below
// the home folder, and the machine-wide folder beside the library.

#include "HomeSandbox.h"

#include "application/VApplicationFolders.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

using VApplication::VApplicationFolders;

namespace {

class Folders : public sandbox::HomeSandboxTest
{
protected:
    static std::string UserSupport()
    {
        VString folder("stale");
        EXPECT_TRUE(VApplicationFolders::GetUserApplicationSupportFolder(folder));
        return folder.Buffer();
    }
};

TEST_F(Folders, ComeFromTheXdgVariables)
{
    EXPECT_EQ(Sandbox().DataHome(), UserSupport());
    EXPECT_EQ(Sandbox().Documents(), std::string(VApplicationFolders::GetUserDocumentsFolder().Buffer()));
    EXPECT_EQ(Sandbox().System(), std::string(VApplicationFolders::GetSystemApplicationSupportFolder().Buffer()));
}

TEST_F(Folders, FallBackBelowTheHomeFolder)
{
    // Unset, empty and relative values are all passed over.
    const char* const kUnusable[] = {nullptr, "", "relative/folder"};
    for (const char* value : kUnusable) {
        SCOPED_TRACE(value != nullptr ? value : "(unset)");
        Sandbox().Set("XDG_DATA_HOME", value);
        Sandbox().Set("XDG_DOCUMENTS_DIR", value);
        EXPECT_EQ(Sandbox().Home() + "/.local/share", UserSupport());
        EXPECT_EQ(Sandbox().Home() + "/Documents", std::string(VApplicationFolders::GetUserDocumentsFolder().Buffer()));
    }
}

TEST_F(Folders, MachineWideFolderIsTheOneHoldingTheCode)
{
    Sandbox().Set(VApplicationFolders::kSystemApplicationSupportVariable, nullptr);
    // This test program carries the library code itself.
    char executable[PATH_MAX];
    ASSERT_NE(nullptr, ::realpath("/proc/self/exe", executable));
    std::string expected(executable);
    expected.erase(expected.rfind('/'));
    EXPECT_EQ(expected, std::string(VApplicationFolders::GetSystemApplicationSupportFolder().Buffer()));

    Sandbox().Set(VApplicationFolders::kSystemApplicationSupportVariable, "relative");
    EXPECT_EQ(expected, std::string(VApplicationFolders::GetSystemApplicationSupportFolder().Buffer()));
}

TEST_F(Folders, QueriesCreateNothing)
{
    UserSupport();
    VApplicationFolders::GetUserDocumentsFolder();
    VApplicationFolders::GetSystemApplicationSupportFolder();
    EXPECT_TRUE(sandbox::ListTree(Sandbox().Root()).empty());
}

} // namespace
