#include "application/VApplicationFolders.h"

#include "VFoundation/VHostInfo.h"
#include "VFoundation/VModuleLocation.h"

#include <cstdlib>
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
