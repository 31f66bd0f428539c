#pragma once
// Points HOME, the XDG folders and the machine-wide application-support
// override at a fresh temporary folder for the life of the object, and puts
// the variables back (and removes the folder) afterwards, so tests never
// touch the real user's settings or files.

#include "application/VApplicationFolders.h"

#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sandbox {

class HomeSandbox
{
public:
    HomeSandbox()
    {
        char pattern[] = "/tmp/brontel-home-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        m_root = made != nullptr ? made : "";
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
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->wasSet)
                ::setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                ::unsetenv(it->name.c_str());
        }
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

    // Changes a variable for the rest of the sandbox's life (null unsets it).
    void Set(const char* name, const char* value)
    {
        Remember(name);
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    void Set(const char* name, const std::string& value) { Set(name, value.c_str()); }

    static void RemoveTree(const std::string& path)
    {
        ::nftw(
            path.c_str(),
            [](const char* entry, const struct stat*, int, struct FTW*) -> int {
                ::remove(entry);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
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

    std::string m_root;
    std::vector<Saved> m_saved;
};

// A test that runs inside a sandbox of its own.
class HomeSandboxTest : public ::testing::Test
{
protected:
    HomeSandbox& Sandbox() { return m_sandbox; }

private:
    HomeSandbox m_sandbox;
};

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
}

} // namespace sandbox
