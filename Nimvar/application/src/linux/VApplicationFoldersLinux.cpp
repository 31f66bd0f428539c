#include "application/VApplicationFolders.h"

#include "VApplicationFoldersPlatform.h"

#include "VFoundation/VHostInfo.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace VApplication {

namespace {

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// A folder from the environment when it names an absolute path (relative
// values are ignored, as the base-directory convention asks), else the
// fallback below the home folder.
VString FolderFromEnvironment(const char* variable, const char* belowHome)
{
    const char* value = std::getenv(variable);
    if (IsAbsolute(value))
        return VString(value);
    VString folder = VHostArchitecture::GetUserHomeDirectory();
    if (folder.IsEmpty())
        return VString();
    folder.AppendPathComponent(belowHome);
    return folder;
}

// The machine's data folders when $XDG_DATA_DIRS is unset or empty.
constexpr const char* kDefaultDataDirectories = "/usr/local/share:/usr/share";

} // namespace

bool VApplicationFolders::GetUserApplicationSupportFolder(VString& out)
{
    out = FolderFromEnvironment("XDG_DATA_HOME", ".local/share");
    return true;
}

VString VApplicationFolders::GetUserDocumentsFolder()
{
    return FolderFromEnvironment("XDG_DOCUMENTS_DIR", "Documents");
}

VString VApplicationFolders::GetUserCacheFolder()
{
    return FolderFromEnvironment("XDG_CACHE_HOME", ".cache");
}

std::vector<VString> Platform::MachineDataFolders()
{
    // The system's data folders come after the user's ($XDG_DATA_DIRS).
    return std::vector<VString>();
}

std::vector<VString> Platform::SystemDataFolders()
{
    std::vector<VString> folders;
    const char* value = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(value != nullptr && value[0] != '\0' ? value : kDefaultDataDirectories);
    for (std::string entry; std::getline(list, entry, ':');) {
        // Relative entries are ignored, as the base-directory convention asks.
        while (entry.size() > 1 && entry.back() == '/')
            entry.pop_back();
        if (IsAbsolute(entry.c_str()))
            folders.push_back(VString(entry.c_str()));
    }
    return folders;
}

} // namespace VApplication
