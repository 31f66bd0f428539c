#pragma once
// The module identity the application library takes from the bundle found
// at load: the bundle itself on macOS; on Linux the product's identifier
// with the image's path.

#include "application/VApplication.h"

#include <CoreFoundation/CoreFoundation.h>

VApplication::VModuleBundleRef MachOModuleBundle(CFBundleRef bundle, const char* imagePath);
