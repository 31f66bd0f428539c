#pragma once
// The well-known folders of the current user and of the machine.
//
// On Linux:
//   user application support   $XDG_DATA_HOME, else ~/.local/share
//   user documents             $XDG_DOCUMENTS_DIR, else ~/Documents
//   user cache                 $XDG_CACHE_HOME, else ~/.cache
//   machine application support  the folder holding the library that carries
//                              this code (the plug-in), unless the variable
//                              kSystemApplicationSupportVariable names a folder
//   shared data folders        the machine-wide folder, the user's data folder,
//                              then each folder of $XDG_DATA_DIRS (else
//                              /usr/local/share:/usr/share)
// A folder that cannot be found is the empty string.

#include "VFoundation/VModuleLocation.h"
#include "VFoundation/VString.h"

#include <vector>

namespace VApplication {

class VApplicationFolders
{
public:
    // Overrides the machine-wide application-support folder (tests, packaging).
    static constexpr const char* kSystemApplicationSupportVariable = VFoundation::kSystemApplicationSupportVariable;

    // Always true; out is empty when no folder can be found.
    static bool GetUserApplicationSupportFolder(VString& out);
    static VString GetUserDocumentsFolder();
    static VString GetUserCacheFolder();
    static VString GetSystemApplicationSupportFolder();
    // Where installed data may lie, in the order it is looked for: the
    // machine-wide folder, the user application-support folder, then each
    // absolute folder of $XDG_DATA_DIRS. Unknown folders and repeats are
    // left out.
    static std::vector<VString> GetSharedDataFolders();
};

} // namespace VApplication
