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
//
// On Windows:
//   user application support   the shell's roaming application data, else
//                              "Application Data" in the profile when it exists
//   user documents             the shell's documents folder, else "My Documents"
//                              in the profile when it exists
//   user cache                 the shell's local application data
//   machine application support  as on Linux
//   shared data folders        the machine-wide folder, then the user's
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

    // True with the folder; false with out empty when none can be found
    // (Linux always answers true, out empty without a home folder).
    static bool GetUserApplicationSupportFolder(VString& out);
    static VString GetUserDocumentsFolder();
    static VString GetUserCacheFolder();
    static VString GetSystemApplicationSupportFolder();
    // Where installed data may lie, in the order it is looked for: the
    // machine-wide folder (beside the code), (Windows) the application data
    // of all users, the user application-support folder, then (Linux) each
    // absolute folder of $XDG_DATA_DIRS. Unknown folders and repeats are left
    // out.
    static std::vector<VString> GetSharedDataFolders();

#ifdef _WIN32
    // The folders below come from the shell (VHostArchitecture's shell seam)
    // with fallbacks; those that throw throw VException (id 0, no source,
    // stage -1).
    // The user's profile folder; throws when the shell cannot name it.
    static VString GetUserHomeFolder();
    // Else "Desktop" in the profile; throws when that does not exist.
    static VString GetUserDesktopFolder();
    // Selector 1: the 32-bit program files; 0 and 2: the native ones; others
    // ask no shell. Else the first existing "X:\Program Files" from C: to Z:,
    // else "C:\Program Files" unchecked.
    static VString GetProgramFilesFolder(int selector);
    // Selector 1: the 32-bit system folder; 0 and 2: the native one. Else
    // "System32" in the Windows folder; throws when that does not exist.
    static VString GetSystemFolder(int selector);
    // Else "Fonts" in the Windows folder; throws when that does not exist.
    static VString GetFontsFolder();
    // Throws when the system cannot name it.
    static VString GetWindowsFolder();
    // The temporary folder without its final backslash; throws when the
    // system cannot name it.
    static VString GetTemporaryFolder();
    // The temporary folder as the system gives it, final backslash kept;
    // empty when it cannot.
    static VString GetTempFolderPath();
    // The desktop folder, looked up once (GetUserDesktopFolder, whose
    // exception passes) and kept in the module strings.
    static VString GetCachedDesktopFolder();
#endif
};

} // namespace VApplication
