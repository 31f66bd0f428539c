#pragma once
// What the module services need of the platform.

#include "application/VApplication.h"

#include <string>

namespace VApplication {
namespace Platform {

// The bundle's file (the library's path); empty when it has no location.
std::string BundleLocation(const SModuleBundle& bundle);
// The hosting process's command name; empty when unknown.
std::string ProcessName();

} // namespace Platform
} // namespace VApplication
