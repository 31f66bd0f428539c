#pragma once
// The well-known folders of the current user and of the machine.
//
// On Linux:
//   user application support   $XDG_DATA_HOME, else ~/.local/share
//   user documents             $XDG_DOCUMENTS_DIR, else ~/Documents
//   machine application support  the folder holding the library that carries
//                              this code (the plug-in), unless the variable
//                              kSystemApplicationSupportVariable names a folder
// A folder that cannot be found is the empty string.

#include "VFoundation/VModuleLocation.h"
#include "VFoundation/VString.h"

namespace VApplication {

class VApplicationFolders
{
public:
    // Overrides the machine-wide application-support folder (tests, packaging).
    static constexpr const char* kSystemApplicationSupportVariable = VFoundation::kSystemApplicationSupportVariable;

    // Always true; out is empty when no folder can be found.
    static bool GetUserApplicationSupportFolder(VString& out);
    static VString GetUserDocumentsFolder();
    static VString GetSystemApplicationSupportFolder();
};

} // namespace VApplication
