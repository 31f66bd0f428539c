// The folder of the files dragged out of the window: one per library start,
// made with a unique name below <cache>/<maker>/<module>, so two processes
// never share one and a stop removes only its own.

#include "VCtrl/CDragMapper.h"

#include "application/VApplication.h"
#include "application/VApplicationFolders.h"

#include "VFoundation/VFileManager.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstring>
#include <string>

namespace VCtrl {

namespace {

std::string s_exportFolder;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // A file that will not go leaves its folder behind; the rest still goes.
    ::remove(path);
    return 0;
}

// A name that stays one folder below the cache folder.
bool SafeFolderName(const char* name)
{
    return name != nullptr && name[0] != '\0' && name[0] != '.' && std::strchr(name, '/') == nullptr;
}

} // namespace

VString CDragMapper::GetExportFolder()
{
    if (!s_exportFolder.empty())
        return VString(s_exportFolder.c_str());
    VString base = VApplication::VApplicationFolders::GetUserCacheFolder();
    if (base.IsEmpty())
        return VString();
    for (const VString& name : {VApplication::GetManufacturerName(), VApplication::GetModuleName()})
        if (SafeFolderName(name.Buffer()))
            base.AppendPathComponent(name.Buffer());
    if (!VFileManager::CreateFullDirectoryAtPathWithAttributes(base, 0700))
        return VString();
    std::string pattern = std::string(base.Buffer()) + "/drag-XXXXXX";
    // mkdtemp makes it 0700.
    if (::mkdtemp(&pattern[0]) == nullptr)
        return VString();
    s_exportFolder = pattern;
    return VString(s_exportFolder.c_str());
}

void CDragMapper::RemoveExportFolder()
{
    if (s_exportFolder.empty())
        return;
    ::nftw(s_exportFolder.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    s_exportFolder.clear();
}

} // namespace VCtrl
