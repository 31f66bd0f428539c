// The well-known folders on Linux: the XDG variables, their fallbacks below
// the home folder, and the machine-wide folder beside the library.

#include "HomeSandbox.h"

#include "application/VApplicationFolders.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace FoldersTests_ {

using VApplication::VApplicationFolders;

namespace {

// Each test gets a HomeSandbox of its own, so the variables already point into a fresh temporary
// folder when the body starts. Changes go through Sandbox().Set, which remembers the first value
// seen, so the destructor can put it back.
class Folders : public sandbox::HomeSandboxTest
{
protected:
    static std::string UserSupport()
    {
        // A call that returned true without filling the folder would leave "stale" behind and fail
        // the caller's comparison.
        VString folder("stale");
        EXPECT_TRUE(VApplicationFolders::GetUserApplicationSupportFolder(folder));
        return folder.Buffer();
    }
};

TEST_F(Folders, ComeFromTheXdgVariables)
{
    EXPECT_EQ(Sandbox().DataHome(), UserSupport());
    EXPECT_EQ(Sandbox().Documents(), std::string(VApplicationFolders::GetUserDocumentsFolder().Buffer()));
    EXPECT_EQ(Sandbox().CacheHome(), std::string(VApplicationFolders::GetUserCacheFolder().Buffer()));
    EXPECT_EQ(Sandbox().System(), std::string(VApplicationFolders::GetSystemApplicationSupportFolder().Buffer()));
}

TEST_F(Folders, FallBackBelowTheHomeFolder)
{
    // Unset, empty and relative values are all passed over.
    const char* const kUnusable[] = {nullptr, "", "relative/folder"};
    for (const char* value : kUnusable) {
        SCOPED_TRACE(value != nullptr ? value : "(unset)");
        // The const char* overload is chosen, so null unsets the variable while "" leaves it set
        // but empty; a std::string could not carry that difference.
        Sandbox().Set("XDG_DATA_HOME", value);
        Sandbox().Set("XDG_DOCUMENTS_DIR", value);
        Sandbox().Set("XDG_CACHE_HOME", value);
        EXPECT_EQ(Sandbox().Home() + "/.local/share", UserSupport());
        EXPECT_EQ(Sandbox().Home() + "/.cache", std::string(VApplicationFolders::GetUserCacheFolder().Buffer()));
        EXPECT_EQ(Sandbox().Home() + "/Documents", std::string(VApplicationFolders::GetUserDocumentsFolder().Buffer()));
    }
}

TEST_F(Folders, MachineWideFolderIsTheOneHoldingTheCode)
{
    // The sandbox set this override, and it has to go before the library's own location can
    // answer.
    Sandbox().Set(VApplicationFolders::kSystemApplicationSupportVariable, nullptr);
    // This test program carries the library code itself.
    char executable[PATH_MAX];
    ASSERT_NE(nullptr, ::realpath("/proc/self/exe", executable));
    std::string expected(executable);
    // Cutting from the last slash leaves the folder: "/a/b/tests" becomes "/a/b".
    expected.erase(expected.rfind('/'));
    EXPECT_EQ(expected, std::string(VApplicationFolders::GetSystemApplicationSupportFolder().Buffer()));

    // A relative override counts as none at all, so the answer stays the same.
    Sandbox().Set(VApplicationFolders::kSystemApplicationSupportVariable, "relative");
    EXPECT_EQ(expected, std::string(VApplicationFolders::GetSystemApplicationSupportFolder().Buffer()));
}

TEST_F(Folders, SharedDataIsLookedForBesideTheCodeThenInTheXdgDataFolders)
{
    const std::string root = Sandbox().Root();
    struct Case
    {
        const char* dataDirs; // null: unset
        std::vector<std::string> after; // the folders after the machine-wide and the user's
    };
    // An empty variable gives the same two standard folders as an unset one. "/opt/b/" loses its
    // closing slash, and the colon ending "/opt/c:" adds no empty entry.
    const Case cases[] = {
        {nullptr, {"/usr/local/share", "/usr/share"}},
        {"", {"/usr/local/share", "/usr/share"}},
        {"/opt/a:/opt/b/", {"/opt/a", "/opt/b"}},
        // Relative and empty entries are passed over, repeats kept once.
        {"relative::/opt/a:/opt/a", {"/opt/a"}},
        {"/opt/c:", {"/opt/c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataDirs != nullptr ? c.dataDirs : "(unset)");
        Sandbox().Set("XDG_DATA_DIRS", c.dataDirs);
        // The sandbox makes only its root, so these two are listed without existing on disk.
        std::vector<std::string> expected = {Sandbox().System(), Sandbox().DataHome()};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        std::vector<std::string> folders;
        for (const VString& folder : VApplicationFolders::GetSharedDataFolders())
            folders.push_back(folder.Buffer());
        EXPECT_EQ(expected, folders);
    }
    // The user's folder named as the machine-wide one counts once.
    Sandbox().Set(VApplicationFolders::kSystemApplicationSupportVariable, Sandbox().DataHome());
    // The machine-wide and the user's folder are now both "/data" below the root, so with "/d"
    // three sources give two entries.
    Sandbox().Set("XDG_DATA_DIRS", root + "/d");
    // Asserted, since the next line indexes the second entry.
    ASSERT_EQ(2u, VApplicationFolders::GetSharedDataFolders().size());
    EXPECT_STREQ((root + "/d").c_str(), VApplicationFolders::GetSharedDataFolders()[1].Buffer());
}

TEST_F(Folders, QueriesCreateNothing)
{
    UserSupport();
    VApplicationFolders::GetUserDocumentsFolder();
    VApplicationFolders::GetUserCacheFolder();
    VApplicationFolders::GetSystemApplicationSupportFolder();
    VApplicationFolders::GetSharedDataFolders();
    // ListTree leaves out the root itself, and the sandbox puts nothing below it, so an entry here
    // would come from one of the queries.
    EXPECT_TRUE(sandbox::ListTree(Sandbox().Root()).empty());
}

} // namespace

} // namespace FoldersTests_
