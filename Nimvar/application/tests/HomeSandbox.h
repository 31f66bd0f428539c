#pragma once
// Points HOME, the XDG folders and the machine-wide application-support
// override at a fresh temporary folder for the life of the object, and puts
// the variables back (and removes the folder) afterwards, so tests never
// touch the real user's settings or files. On Windows, where the user's
// folders and the program files come from the shell, a fake shell answers
// them from the sandbox, and both registry hives, where the preferences and
// the installation's folder are kept, are keys of the sandbox's own.

#include "application/VApplicationFolders.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "../../VFoundation/tests/LogTestSupport.h"
#include "win32/FakeShell.h"

#include <shlobj.h>

#include <filesystem>
#include <system_error>
#else
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sandbox {

#ifdef _WIN32
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE redirected, for the process, to
// two fresh keys, removed afterwards.
class RegistrySandbox
{
public:
    RegistrySandbox()
    {
        m_name = L"Software\\BrontelSandbox-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                 std::to_wstring(::GetTickCount64());
        // Both keys are made before either hive is redirected.
        const wchar_t* const parts[] = {L"\\User", L"\\Machine"};
        for (int i = 0; i < 2; ++i)
            ::RegCreateKeyExW(HKEY_CURRENT_USER, (m_name + parts[i]).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &m_keys[i], nullptr);
        ::RegOverridePredefKey(HKEY_CURRENT_USER, m_keys[0]);
        ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_keys[1]);
    }
    ~RegistrySandbox()
    {
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        for (HKEY key : m_keys)
            if (key != nullptr)
                ::RegCloseKey(key);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_name.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, m_name.c_str());
    }
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

private:
    std::wstring m_name;
    HKEY m_keys[2] = {nullptr, nullptr};
};
#endif

class HomeSandbox
{
public:
    HomeSandbox()
    {
#ifdef _WIN32
        m_root = logtest::MakeTempFolder("brontel-home-");
        m_shell.folders = {{CSIDL_PROFILE, Home()},
                           {CSIDL_APPDATA, DataHome()},
                           {CSIDL_PERSONAL, Documents()},
                           {CSIDL_LOCAL_APPDATA, CacheHome()},
                           {CSIDL_COMMON_APPDATA, MachineData()},
                           {CSIDL_PROGRAM_FILES, ProgramFiles()},
                           {CSIDL_PROGRAM_FILESX86, ProgramFiles()}};
#else
        char pattern[] = "/tmp/brontel-home-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        m_root = made != nullptr ? made : "";
#endif
        Set("HOME", m_root + "/home");
        Set("XDG_CONFIG_HOME", m_root + "/config");
        Set("XDG_DATA_HOME", m_root + "/data");
        Set("XDG_DOCUMENTS_DIR", m_root + "/documents");
        Set("XDG_CACHE_HOME", m_root + "/cache");
        Set("XDG_CONFIG_DIRS", m_root + "/machine-config");
        Set("XDG_DATA_DIRS", m_root + "/machine-data");
        Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, m_root + "/system");
    }

    ~HomeSandbox()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            SetVariable(it->name.c_str(), it->wasSet ? it->value.c_str() : nullptr);
        if (!m_root.empty())
            RemoveTree(m_root);
    }

    HomeSandbox(const HomeSandbox&) = delete;
    HomeSandbox& operator=(const HomeSandbox&) = delete;

    const std::string& Root() const { return m_root; }
    std::string Home() const { return m_root + "/home"; }
    std::string ConfigHome() const { return m_root + "/config"; }
    std::string DataHome() const { return m_root + "/data"; }
    std::string Documents() const { return m_root + "/documents"; }
    std::string CacheHome() const { return m_root + "/cache"; }
    std::string MachineConfig() const { return m_root + "/machine-config"; }
    std::string MachineData() const { return m_root + "/machine-data"; }
    std::string System() const { return m_root + "/system"; }
#ifdef _WIN32
    std::string ProgramFiles() const { return m_root + "/programs"; }
#endif

    // Changes a variable for the rest of the sandbox's life (null unsets it).
    void Set(const char* name, const char* value)
    {
        Remember(name);
        SetVariable(name, value);
    }
    void Set(const char* name, const std::string& value) { Set(name, value.c_str()); }

    static void RemoveTree(const std::string& path)
    {
#ifdef _WIN32
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::u8path(path), error);
#else
        ::nftw(
            path.c_str(),
            [](const char* entry, const struct stat*, int, struct FTW*) -> int {
                ::remove(entry);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
#endif
    }

private:
    struct Saved
    {
        std::string name;
        bool wasSet;
        std::string value;
    };

    void Remember(const char* name)
    {
        for (const Saved& saved : m_saved)
            if (saved.name == name)
                return;
        const char* value = std::getenv(name);
        m_saved.push_back(Saved{name, value != nullptr, value != nullptr ? value : ""});
    }

    // Null unsets. On Windows both the C runtime's copy and the process's
    // own environment, which the library's Windows code reads.
    static void SetVariable(const char* name, const char* value)
    {
#ifdef _WIN32
        ::_putenv_s(name, value != nullptr ? value : "");
        ::SetEnvironmentVariableW(win32filetest::Wide(name).c_str(),
                                  value != nullptr ? win32filetest::Wide(value).c_str() : nullptr);
#else
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
#endif
    }

    std::string m_root;
    std::vector<Saved> m_saved;
#ifdef _WIN32
    win32apptest::FakeShell m_shell;
    RegistrySandbox m_registry;
#endif
};

// A test that runs inside a sandbox of its own.
class HomeSandboxTest : public ::testing::Test
{
protected:
    HomeSandbox& Sandbox() { return m_sandbox; }

private:
    HomeSandbox m_sandbox;
};

#ifdef _WIN32
inline bool Exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::u8path(path), error));
}
#else
inline bool Exists(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Permission bits, or -1 when nothing is there.
inline int ModeOf(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}
#endif

// Paths with '/' for a separator, to compare paths the code under test joins
// with the host's separator against paths a test joins with '/' (on Windows
// the backslash; elsewhere the path as it is).
inline std::string Slashed(std::string path)
{
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

// A path a test joins with '/' as the host writes it (on Windows with the
// backslash), for code that compares it with folders it joins itself.
inline std::string HostSeparated(std::string path)
{
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

inline std::vector<std::string> Slashed(std::vector<std::string> paths)
{
    for (std::string& path : paths)
        path = Slashed(path);
    return paths;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

// Every entry below a folder, as paths relative to it.
inline std::vector<std::string> ListTree(const std::string& root)
{
#ifdef _WIN32
    std::vector<std::string> entries;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::u8path(root), error))
        entries.push_back(entry.path().generic_u8string().substr(root.size() + 1));
    return entries;
#else
    static std::vector<std::string>* s_entries = nullptr;
    static size_t s_prefix = 0;
    std::vector<std::string> entries;
    s_entries = &entries;
    s_prefix = root.size();
    ::nftw(
        root.c_str(),
        [](const char* entry, const struct stat*, int, struct FTW*) -> int {
            const std::string path(entry);
            if (path.size() > s_prefix)
                s_entries->push_back(path.substr(s_prefix + 1));
            return 0;
        },
        16, FTW_PHYS);
    s_entries = nullptr;
    return entries;
#endif
}

} // namespace sandbox
