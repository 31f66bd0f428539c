#include "application/VApplicationFolders.h"

#include "VFoundation/VHostInfo.h"
#include "VFoundation/VModuleLocation.h"

#include <algorithm>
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

void AddFolder(std::vector<VString>& folders, const VString& folder)
{
    if (folder.IsEmpty() || std::find(folders.begin(), folders.end(), folder) != folders.end())
        return;
    folders.push_back(folder);
}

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

VString VApplicationFolders::GetSystemApplicationSupportFolder()
{
    // The folder that holds the plug-in library (or the program this code is
    // linked into): factory content is installed beside it.
    return VFoundation::SystemApplicationSupportFolder();
}

std::vector<VString> VApplicationFolders::GetSharedDataFolders()
{
    std::vector<VString> folders;
    AddFolder(folders, GetSystemApplicationSupportFolder());
    VString user;
    GetUserApplicationSupportFolder(user);
    AddFolder(folders, user);
    const char* value = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(value != nullptr && value[0] != '\0' ? value : kDefaultDataDirectories);
    for (std::string entry; std::getline(list, entry, ':');) {
        // Relative entries are ignored, as the base-directory convention asks.
        while (entry.size() > 1 && entry.back() == '/')
            entry.pop_back();
        if (IsAbsolute(entry.c_str()))
            AddFolder(folders, VString(entry.c_str()));
    }
    return folders;
}

} // namespace VApplication
