#pragma once
// Where the program's folders are. Every part of the system asks here instead
// of building folder names itself.
//
//   root path            <machine application support>/Orvandel/Brontel  (factory content)
//   user local root      <user application support>/Orvandel/Brontel     (default preset, temp, user swing templates)
//   user documents       the option "LocalDocumentsPath" when set, else <documents>/Orvandel/Brontel
//
// Folders marked "made when missing" below are created with their parents;
// the path is returned whether or not that succeeded, and the caller's file
// operation reports the failure.

#include "VFoundation/VString.h"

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
    // <machine application support>/Orvandel/Brontel.
    static VString GetRootPath();

    static VString GetResourcePath();           // root/Resources
    static VString GetSystemFolderPath();       // root/System
    static VString GetSystemPresetsPath();      // root/System/Presets
    static VString GetSystemEffectsPath();      // root/System/Effects
    static VString GetSystemEffectsChainPath(); // root/System/Effect Chains
    static VString GetMetronomesPath();         // root/System/Metronomes
    static VString GetPatternTemplatePath();    // root/System/Pattern Templates, made when missing
    // system: root/System/Swing Templates; otherwise user local
    // root/System/Swing Templates; made when missing.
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
