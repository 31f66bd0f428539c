#include "application/VApplicationFolders.h"

#include "VApplicationFoldersPlatform.h"

#include "VFoundation/VModuleLocation.h"

#include <algorithm>

namespace VApplication {

VString VApplicationFolders::GetSystemApplicationSupportFolder()
{
    // The folder that holds the plug-in library (or the program this code is
    // linked into): factory content is installed beside it.
    return VFoundation::SystemApplicationSupportFolder();
}

std::vector<VString> VApplicationFolders::GetSharedDataFolders()
{
    std::vector<VString> candidates{GetSystemApplicationSupportFolder()};
    for (const VString& folder : Platform::MachineDataFolders())
        candidates.push_back(folder);
    VString user;
    GetUserApplicationSupportFolder(user);
    candidates.push_back(user);
    for (const VString& folder : Platform::SystemDataFolders())
        candidates.push_back(folder);

    std::vector<VString> folders;
    for (const VString& folder : candidates) {
        if (!folder.IsEmpty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

} // namespace VApplication
