#pragma once
// What the folder services need of the platform.

#include "VFoundation/VString.h"

#include <vector>

namespace VApplication {
namespace Platform {

// The machine's data folders searched after the folder beside the code and
// before the user's, in order; they may repeat those or each other.
std::vector<VString> MachineDataFolders();
// The machine's data folders searched after the machine-wide and the user's
// folders, in order; they may repeat those or each other.
std::vector<VString> SystemDataFolders();

} // namespace Platform
} // namespace VApplication
