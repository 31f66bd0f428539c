#pragma once
// The product's names and the extensions of its documents (text without the
// dot). Meant to be reachable as Defines::k... once Defines takes them in.

class ProductDefines
{
public:
    static constexpr const char* kName = "Brontel";
    static constexpr const char* kDeveloperName = "Orvandel";
    // Where the options are stored: a registry key on Windows, a preference
    // domain elsewhere.
#ifdef _WIN32
    static constexpr const char* kRegistryRoot = "Software\\Orvandel\\Brontel";
#else
    static constexpr const char* kRegistryRoot = "com.Orvandel.Brontel";
#endif

    static constexpr const char* kFileExtensionPreset = "brontel";
    static constexpr const char* kFileExtensionKit = "brontelkit";
    static constexpr const char* kFileExtensionEngine = "bronteldrum";
    static constexpr const char* kFileExtensionBinding = "brontelbinding";
    static constexpr const char* kFileExtensionFXPreset = "fxpreset";
    static constexpr const char* kFileExtensionFXChainPreset = "fxchain";
    static constexpr const char* kFileExtensionSwingTemplate = "swingtemplate";
    static constexpr const char* kFileExtensionPatternTemplate = "patterntemplate";
};
