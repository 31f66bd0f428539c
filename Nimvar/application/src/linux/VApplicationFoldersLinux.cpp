#include "application/VApplicationFolders.h"

#include "VFoundation/VModuleLocation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace VApplication {

namespace {

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// $HOME, else the home folder of the user account; empty when neither is known.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home))
        return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return std::string();
}

// A folder from the environment when it names an absolute path (relative
// values are ignored, as the base-directory convention asks), else the
// fallback below the home folder.
VString FolderFromEnvironment(const char* variable, const char* belowHome)
{
    const char* value = std::getenv(variable);
    if (IsAbsolute(value))
        return VString(value);
    const std::string home = HomeFolder();
    if (home.empty())
        return VString();
    VString folder(home.c_str());
    folder.AppendPathComponent(belowHome);
    return folder;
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

VString VApplicationFolders::GetSystemApplicationSupportFolder()
{
    // The folder that holds the plug-in library (or the program this code is
    // linked into): factory content is installed beside it.
    return VFoundation::SystemApplicationSupportFolder();
}

} // namespace VApplication
