/*
 * Finds the folder for application support files: an absolute path from the environment wins,
 * otherwise the folder holding this module, located through dladdr on a function inside it.
 */
#include "VFoundation/VModuleLocation.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

namespace VFoundation {

namespace {

// Any address inside this module.
void AnchorOfThisModule() {}

} // namespace

VString ThisModulePath()
{
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&AnchorOfThisModule), &info) == 0 || info.dli_fname == nullptr)
        return VString();
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved) == nullptr)
        return VString();
    return VString(resolved);
}

VString SystemApplicationSupportFolder()
{
    const char* overridden = std::getenv(kSystemApplicationSupportVariable);
    // A relative or empty value is ignored and the module's folder is used.
    if (overridden != nullptr && overridden[0] == '/')
        return VString(overridden);
    VString folder = ThisModulePath();
    if (folder.IsEmpty())
        return folder;
    folder.DeleteLastPathComponent();
    // The resolved path is absolute, so nothing left means the root.
    if (folder.IsEmpty())
        folder = "/";
    return folder;
}

} // namespace VFoundation
