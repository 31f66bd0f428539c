// The instrument's folders on Windows: the factory root from the machine's
// "InstallPath" value, else the 32-bit program files, else beside the module;
// what the missing content's message names; that lookups without the
// content make no folder beside the module; the scratch folder in the
// user's application data; the folders page's settings folder and links.

#include "core/Paths.h"
#include "core/ProductDefines.h"
#include "editor/UtilityControlsPanel.h"

#include "application/VApplicationFolders.h"
#include "VFoundation/VModuleLocation.h"

#include "../../../../Nimvar/application/tests/win32/FakeShell.h"
#include "FolderListing.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>
// The system's macro of that name would rename the folder query below.
#undef GetTempPath

#include <functional>
#include <string>
#include <vector>

namespace PathsWin32Tests_ {

using win32apptest::FakeShell;
using win32filetest::Exists;
using win32filetest::MakeFolder;
using win32filetest::ReadWholeFile;
using win32filetest::TempFolder;
using win32filetest::Wide;

namespace {

std::string Text(const VString& text)
{
    return text.Buffer();
}

// Both hives of this process lead into a private key for the test's span,
// so that no other program sees the values written here.
class PrivateHives
{
public:
    PrivateHives()
    {
        m_name = L"Software\\BrontelPathsTest-" + std::to_wstring(::GetCurrentProcessId());
        for (int i = 0; i < 2; ++i)
            ::RegCreateKeyExW(HKEY_CURRENT_USER, (m_name + (i == 0 ? L"\\Machine" : L"\\User")).c_str(), 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &m_keys[i], nullptr);
        ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_keys[0]);
        ::RegOverridePredefKey(HKEY_CURRENT_USER, m_keys[1]);
    }
    ~PrivateHives()
    {
        ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        for (HKEY key : m_keys)
            ::RegCloseKey(key);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_name.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, m_name.c_str());
    }
    PrivateHives(const PrivateHives&) = delete;
    PrivateHives& operator=(const PrivateHives&) = delete;

    // The machine's value as an installer leaves it.
    void SetInstallPath(const std::string& folder)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Orvandel\\Brontel", 0, nullptr, 0,
                                                   KEY_ALL_ACCESS, nullptr, &key, nullptr));
        const std::wstring value = Wide(folder);
        ::RegSetValueExW(key, L"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }

private:
    std::wstring m_name;
    HKEY m_keys[2] = {nullptr, nullptr};
};

// The folder beside the module, for the test's span: the variable that
// overrides it, in the C runtime's environment, which the module reads.
class BesideTheModule
{
public:
    explicit BesideTheModule(const std::string& folder) { Set(Wide(folder)); }
    ~BesideTheModule() { Set(L""); }
    BesideTheModule(const BesideTheModule&) = delete;
    BesideTheModule& operator=(const BesideTheModule&) = delete;

private:
    static void Set(const std::wstring& folder)
    {
        ::_wputenv((Wide(VFoundation::kSystemApplicationSupportVariable) + L"=" + folder).c_str());
    }
};

// Factory content in the folder: what makes a root.
void Install(const std::string& root)
{
    ASSERT_TRUE(Paths::ConstructFolderAsRequired(VString((root + "\\System\\Presets").c_str())));
}

// A sandbox of the machine in a temporary folder: its registry, program
// files, the module's folder, the user's application data and documents.
class Machine
{
public:
    Machine()
        : m_shell({{CSIDL_PROGRAM_FILESX86, Folder("Program Files (x86)")},
                   {CSIDL_APPDATA, Folder("App Data")},
                   {CSIDL_PERSONAL, Folder("Documents")}}),
          m_beside(Folder("Plug-ins"))
    {
    }

    std::string Folder(const std::string& name)
    {
        const std::string path = m_temp.File(name);
        if (!Exists(path))
            MakeFolder(path);
        return path;
    }
    std::string File(const std::string& name) const { return m_temp.File(name); }
    const std::string& Path() const { return m_temp.Path(); }
    std::string InstalledRoot() { return Folder("Installed"); }
    std::string ProgramFilesRoot() const { return m_temp.File("Program Files (x86)\\Orvandel\\Brontel"); }
    std::string BesideRoot() const { return m_temp.File("Plug-ins\\Orvandel\\Brontel"); }
    PrivateHives& Hives() { return m_hives; }

private:
    TempFolder m_temp;
    PrivateHives m_hives;
    FakeShell m_shell;
    BesideTheModule m_beside;
};

class WindowsPaths : public ::testing::Test
{
protected:
    Machine m_machine;
};

TEST(WindowsRootPath, TheRootIsTheInstalledFolderElseProgramFilesElseBesideTheModule)
{
    struct Case
    {
        const char* name;
        bool registered;
        bool installed;
        bool inProgramFiles;
        bool beside;
        int expected; // 0 installed, 1 program files, 2 beside
    };
    const Case cases[] = {
        {"the registered folder", true, true, true, true, 0},
        {"program files", false, false, true, true, 1},
        {"beside the module", false, false, false, true, 2},
        // A registered folder stands for program files, with or without content.
        {"registered and empty", true, false, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        const std::string roots[] = {machine.InstalledRoot(), machine.ProgramFilesRoot(), machine.BesideRoot()};
        if (c.registered)
            machine.Hives().SetInstallPath(roots[0]);
        const bool content[] = {c.installed, c.inProgramFiles, c.beside};
        for (int i = 0; i < 3; ++i)
            if (content[i])
                Install(roots[i]);
        EXPECT_EQ(roots[c.expected], Text(Paths::GetRootPath()));
        EXPECT_EQ("", Text(Paths::GetMissingFactoryContentMessage()));
        EXPECT_EQ(roots[c.expected] + "\\Resources", Text(Paths::GetResourcePath()));
        const std::vector<VString> candidates = Paths::GetRootPathCandidates();
        ASSERT_EQ(2u, candidates.size());
        EXPECT_EQ(roots[c.registered ? 0 : 1], Text(candidates[0]));
        EXPECT_EQ(roots[2], Text(candidates[1]));
    }
}

TEST_F(WindowsPaths, WithoutTheContentTheMessageNamesTheFoldersAndNothingIsMadeBesideTheModule)
{
    const std::function<VString()> lookups[] = {
        [] { return Paths::GetRootPath(); },
        [] { return Paths::GetResourcePath(); },
        [] { return Paths::GetSystemPresetsPath(); },
        [] { return Paths::GetMetronomesPath(); },
        [] { return Paths::GetPatternTemplatePath(); },
        [] { return Paths::GetSwingTemplatePath(true); },
        [] { return Paths::GetSwingTemplatePath(false); },
        [] { return Paths::GetDefaultPresetPath(); },
        [] { return Paths::GetUserPresetsPath(); },
    };
    const std::vector<std::string> before = foldertest::Entries(m_machine.Path());
    for (const auto& lookup : lookups)
        lookup();
    EXPECT_EQ(before, foldertest::Entries(m_machine.Path()));
    // Where the content belongs when it is installed.
    EXPECT_EQ(m_machine.ProgramFilesRoot(), Text(Paths::GetRootPath()));
    EXPECT_EQ("Brontel cannot find its factory content (drums, presets and effects); without it the drums play "
              "only a plain starting sound. These folders were searched:\n"
              "    " + m_machine.ProgramFilesRoot() + "\n"
              "    " + m_machine.BesideRoot() + "\n"
              "Copy the Orvandel folder that comes with Brontel_64.dll beside the plug-in, or into one of the "
              "folders above, and load the plug-in again.\n",
              Text(Paths::GetMissingFactoryContentMessage()));
}

TEST_F(WindowsPaths, TheScratchFolderIsMadeInTheUsersApplicationData)
{
    const std::string expected = m_machine.File("App Data\\Orvandel\\Brontel\\Temp");
    EXPECT_EQ(expected, Text(Paths::GetTempPath()));
    EXPECT_TRUE(Exists(expected));
}

TEST(WindowsPathNames, BackslashesSeparateFoldersForIsBelowFolder)
{
    struct Case
    {
        const char* path;
        const char* folder;
        bool below;
    };
    const Case cases[] = {
        {"C:\\a\\Factory\\x.fxpreset", "C:\\a\\Factory", true},
        {"C:\\a\\Factory/x.fxpreset", "C:\\a\\Factory", true},
        {"C:\\a\\Factory2\\x.fxpreset", "C:\\a\\Factory", false},
        {"C:\\a\\Factory", "C:\\a\\Factory", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.below, Paths::IsBelowFolder(VString(c.path), VString(c.folder))) << c.path;
}

TEST_F(WindowsPaths, TheFoldersPageLinksTheSettingsFolderOfTheApplicationData)
{
    const std::string settings = m_machine.File("App Data\\Orvandel");
    MakeFolder(settings);
    const std::string page = m_machine.File("Folders.html");
    ASSERT_TRUE(UtilityControlsPanel::WriteFoldersPage(VString(page.c_str())));
    const std::string text = ReadWholeFile(page);
    // Forward slashes, the space escaped, the drive's colon kept.
    std::string url = "file:///";
    for (char c : settings)
        url += c == '\\' ? std::string("/") : c == ' ' ? std::string("%20") : std::string(1, c);
    EXPECT_NE(std::string::npos, text.find("<li>Preferences: <a href=\"" + url + "\">" + settings + "</a></li>"))
        << text;
    // A folder not made yet is named, not linked.
    EXPECT_NE(std::string::npos, text.find("<li>Presets: " + m_machine.File("Documents\\Orvandel\\Brontel\\Presets") +
                                           " (not made yet)</li>"))
        << text;
}

} // namespace
} // namespace PathsWin32Tests_
