#pragma once
// Where the program's folders are. Every part of the system asks here instead
// of building folder names itself.
//
//   root path            the first of <machine application support>, <user
//                        application support>, each folder of $XDG_DATA_DIRS,
//                        followed by /Orvandel/Brontel, that holds factory
//                        content; the first of them when none does. On
//                        Windows the candidates are the machine-wide registry
//                        value "InstallPath" under the product's key, else
//                        <32-bit program files>\Orvandel\Brontel, then
//                        <machine application support (beside the
//                        module)>\Orvandel\Brontel
//   user local root      <user application support>/Orvandel/Brontel     (default preset, temp, user swing templates)
//   user documents       the option "LocalDocumentsPath" when set, else <documents>/Orvandel/Brontel
//
// Folders marked "made when missing" below are created with their parents;
// the path is returned whether or not that succeeded, and the caller's file
// operation reports the failure.

#include "VFoundation/VString.h"

#include <vector>

class Paths
{
public:
    // True when the folder exists; otherwise it is created with its parents
    // (private to the user) and the result is that of the creation.
    static bool ConstructFolderAsRequired(const VString& folder);

    // <documents>/Orvandel/Brontel.
    static VString GetDefaultKrielUserDocumentsFolder();
    // The option "LocalDocumentsPath" when it is not empty, else the default
    // documents folder; looked up afresh at every call.
    static VString GetUserLocalDocumentsPath();
    // <user application support>/Orvandel/Brontel.
    static VString GetUserLocalRootPath();
    // The factory root (see above). When no folder holds factory content,
    // the first call in the process says so, once, to the log and to
    // standard error.
    static VString GetRootPath();
    // Where the factory root is looked for, in order.
    static std::vector<VString> GetRootPathCandidates();
#ifdef _WIN32
    // The value naming the installed factory root, under the product's
    // registry key of the machine.
    static constexpr const char* kInstallPathValue = "InstallPath";
#endif
    // True when the folder holds factory content (its "System/Presets").
    static bool HoldsFactoryContent(const VString& root);
    // Empty when a candidate holds factory content; otherwise, in plain
    // words, that it is missing and which folders were searched.
    static VString GetMissingFactoryContentMessage();

    static VString GetResourcePath();           // root/Resources
    static VString GetSystemFolderPath();       // root/System
    static VString GetSystemPresetsPath();      // root/System/Presets
    static VString GetSystemEffectsPath();      // root/System/Effects
    static VString GetSystemEffectsChainPath(); // root/System/Effect Chains
    static VString GetMetronomesPath();         // root/System/Metronomes
    // root/System/Pattern Templates; made when missing, but only when the
    // factory content is found.
    static VString GetPatternTemplatePath();
    // system: root/System/Swing Templates; otherwise user local
    // root/System/Swing Templates; made when missing, but only when the
    // factory content is found.
    static VString GetSwingTemplatePath(bool system);
    // user local root/System/DefaultPreset.brontel (a file).
    static VString GetDefaultPresetPath();
    // user local root/Temp, made when missing and kept private to the user.
    static VString GetTempPath();
    static VString GetUserPresetsPath();      // documents/Presets
    static VString GetUserEffectsPath();      // documents/Effects
    static VString GetUserEffectsChainPath(); // documents/Effect Chains

    // True when path lies inside folder, matched by whole path components:
    // "/a/Factory/x" is inside "/a/Factory", "/a/Factory2/x" is not. The
    // folder itself and an empty folder are not.
    static bool IsBelowFolder(const VString& path, const VString& folder);
};
