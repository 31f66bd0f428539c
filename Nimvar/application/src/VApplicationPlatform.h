#pragma once
// What the module services need of the platform.

#include "application/VApplication.h"

#include <string>

namespace VApplication {

// Writes one slot of the module string table (cut to the slot's size).
void StoreModuleString(int slot, const char* text);

namespace Platform {

// The bundle's file (the library's path); empty when it has no location.
std::string BundleLocation(const SModuleBundle& bundle);
// The hosting process's command name; empty when unknown.
std::string ProcessName();
// The path of the module handed to the module services (Windows); empty when
// none was handed over.
std::string ModuleInstancePath();

} // namespace Platform
} // namespace VApplication
