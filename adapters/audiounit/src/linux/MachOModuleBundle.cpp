/*
 * Describes the module by the registry root and a copy of the image path, held in file-wide
 * storage that the next call overwrites.
 */
#include "../MachOModuleBundle.h"

#include "core/ProductDefines.h"

#include <string>

namespace {

std::string s_imagePath;
VApplication::SModuleBundle s_moduleBundle = {nullptr, nullptr};

} // namespace

VApplication::VModuleBundleRef MachOModuleBundle(CFBundleRef, const char* imagePath)
{
    s_imagePath = imagePath != nullptr ? imagePath : "";
    s_moduleBundle.identifier = ProductDefines::kRegistryRoot;
    s_moduleBundle.libraryPath = s_imagePath.c_str();
    return &s_moduleBundle;
}
