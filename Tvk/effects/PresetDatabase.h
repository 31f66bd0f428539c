#pragma once
// Where the instrument's documents live: the sub-folders of the system
// presets folder (each a location of factory or add-on content) and the
// user's presets folder. One database per process (PresetPicker owns it).
// The folder list is read once, when the database is made; the documents
// are listed afresh at every use, so files added while the instrument runs
// show in the next menu or step.
//
// Within a location the documents of a kind lie in the kind's sub-folder
// ("Presets", "Kits", "Drums"), directly or in category folders at any
// depth. Paths in the lists compare with case; extensions without.

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

namespace VCtrl {
class CtrlOptionMenu;
}

class PresetDatabase : public VObjectArrayTmpl<VString>
{
public:
    typedef VObjectArrayTmpl<VString> PathList;

    // A fixed type: callers pass values outside the list (-1), which the
    // range checks must be able to see.
    enum EPresetDatabaseType : int {
        e_presetTypePreset = 0,
        e_presetTypeKit = 1,
        e_presetTypeDrum = 2,
    };

    // Menu commands: 0 loads the path the item carries; the save and load
    // entries of each kind carry the engine index.
    enum ECommand {
        e_commandLoadPath = 0,
        e_commandSavePreset = 1,
        e_commandLoadPreset = 2,
        e_commandSaveKit = 3,
        e_commandLoadKit = 4,
        e_commandSaveDrum = 5,
        e_commandLoadDrum = 6,
    };

    // The folder that holds the factory content.
    static constexpr const char* kFactoryFolderName = "Factory";
    // The category of documents lying directly in a kind's sub-folder.
    static constexpr const char* kUnclassifiedDescription = "Unclassified";
    // The user location's title in menus.
    static constexpr const char* kUserLocationTitle = "User";

    PresetDatabase();
    ~PresetDatabase() override;

    PresetDatabase(const PresetDatabase&) = delete;
    PresetDatabase& operator=(const PresetDatabase&) = delete;

    // The user presets path, then every folder of the system presets folder
    // (folders first, then by name ignoring case), as full paths.
    void LoadDatabase();
    // The first folder whose last path component is "Factory" (exactly);
    // empty when there is none.
    VString GetFactoryFolder() const;
    const VString& GetUserPresetsPath() const { return m_userPresetsPath; }

    // The kind's extension and sub-folder; null for any other kind.
    static const char* GetExtensionForType(int kind);
    static const char* GetSubFolderForType(int kind);

    // The name a new drum of the engine starts from: "Kick", "Snare", ...;
    // "Kick" for any other index (-2, the current engine, included).
    static VString GetDefaultPrefixForEngine(int engine);
    // The last path component without its extension: a document's name.
    static VString GetDePrefixVersionOfFilename(const VString& path);
    // Index of the first element equal to the path (with case), -1 when none.
    static int FindIndexOfPresetInArray(const VString& path, PathList& list);
    // Appends every file under folder/subFolder, at any depth, that has the
    // extension and is not listed yet (full paths, in listing order).
    static void ScanSubFolderForFiles(PathList& list, const VString& folder, const VString& subFolder,
                                      const char* extension);
    // The files under folder/subFolder with the extension whose containing
    // folder is named category, appended when not listed yet.
    void FindPresetsOnPath(const VString& folder, const VString& category, const VString& subFolder,
                           const char* extension, PathList& list);
    // Fills the list with the documents of the current one's category, from
    // every location whose path holds it (the user location first), or with
    // its own folder's documents when no location does; the current
    // document's index in the list, -1 when it is not there.
    int GetAllPresets(EPresetDatabaseType kind, PathList& list, const VString& current);

    // The load menu of a picker: the kind's save and load entries, a
    // divider, then each location with its categories and documents.
    void PopulateMenu(EPresetDatabaseType kind, VCtrl::CtrlOptionMenu* menu, VFoundation::ICmdListener* listener,
                      int engine);
    // The user location, then every database folder that exists.
    void PopulateMenu(VCtrl::CtrlOptionMenu* menu, VFoundation::ICmdListener* listener, const VString& subFolder,
                      const char* extension);
    // One location as a sub-menu named title; nothing when it holds no
    // document of the kind.
    static void PopulateMenu(const VString& folder, const VString& title, VCtrl::CtrlOptionMenu* menu,
                             VFoundation::ICmdListener* listener, const VString& subFolder, const char* extension);
    // The documents of the list, each run of one folder a sub-menu named
    // after it ("Unclassified" for the root itself).
    static void PopulateMenu(const VString& root, PathList& list, VCtrl::CtrlOptionMenu* menu,
                             VFoundation::ICmdListener* listener, const char* extension);

private:
    VString m_userPresetsPath;
};
