/*
 * Finds preset, kit and drum files on disk and offers them in two forms: a flat list for stepping
 * from one document to its neighbours, and nested menus by location and category. The object is
 * itself the list of system preset folders, filled at construction, with the user's folder kept
 * beside it. Files are not cached: each query or menu scans the folders again, so new files show
 * up at once, while a new system folder needs another load. Both forms draw on the same recursive
 * scan, which takes a location, a type's subfolder and its extension.
 */
#include "effects/PresetDatabase.h"

#include "core/FileTypes.h"
#include "core/Paths.h"
#include "model/Defines.h"

#include "VCtrl/CtrlOptionMenu.h"

#include "VFoundation/VFileInfo.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VObjectRef.h"

#include <cstring>

using VCtrl::CtrlOptionMenu;
using VFoundation::ICmdListener;

namespace {

// Holds plain pointers which the static getters hand out, so the strings must live as long as the
// program.
struct TypeRecord
{
    const char* extension;
    const char* subFolder;
    const char* saveText;
    const char* loadText;
};

// The row number is the type's numeric value, so rows must stay in the order of
// EPresetDatabaseType; the menu's command numbers are derived from the same value.
const TypeRecord kTypes[] = {
    {Defines::kFileExtensionPreset, "Presets", "Save preset as...", "Load preset from..."},
    {Defines::kFileExtensionKit, "Kits", "Save kit as...", "Load kit from..."},
    {Defines::kFileExtensionEngine, "Drums", "Save drum as...", "Load drum from..."},
};

// The limit comes from the table's size: with three rows, 0 to 2 give a record, and -1 or 3 give
// null, which callers have to test.
const TypeRecord* RecordForType(int kind)
{
    if (kind < 0 || kind >= static_cast<int>(sizeof(kTypes) / sizeof(kTypes[0])))
        return nullptr;
    return &kTypes[kind];
}

bool HasExtension(const VString& path, const char* extension)
{
    return FileTypes::DoesFileHaveExtension(path.GetPathExtension(), extension);
}

// The name of the folder that holds the path.
VString ContainingFolderName(const VString& path)
{
    return path.GetDirectoryComponent().GetLastPathComponent();
}

// The first occurrence keeps its place and later ones are dropped. Each call searches the whole
// list, so filling it with n files costs about n*n/2 comparisons.
void AppendUnlisted(PresetDatabase::PathList& list, const char* path)
{
    const VString candidate(path);
    if (PresetDatabase::FindIndexOfPresetInArray(candidate, list) >= 0)
        return;
    VString* element = VString::NewString(path);
    list.AddObject(element);
    element->Release();
}

// A new menu with the style of another, the caller's reference.
VObjectRef<CtrlOptionMenu> MenuLike(CtrlOptionMenu* menu)
{
    return VObjectRef<CtrlOptionMenu>(new CtrlOptionMenu(menu->GetMenuStyle()), true);
}

} // namespace

PresetDatabase::PresetDatabase()
{
    LoadDatabase();
}

PresetDatabase::~PresetDatabase() {}

// The user path is set before the system listing can fail, so the user's presets remain available
// without a system folder. Nothing empties the list first; a second call adds its folders after
// those already there.
void PresetDatabase::LoadDatabase()
{
    V_GUARD_BEGIN
    m_userPresetsPath = Paths::GetUserPresetsPath();
    const VString systemPresets = Paths::GetSystemPresetsPath();
    VObjectRef<VFileInfoArray> listing = VFileManager::DirectoryContentsAtPath(systemPresets, nullptr, true, true);
    if (listing.Get() == nullptr)
        return;
    for (int i = 0; i < listing->Count(); ++i) {
        VFileInfo* entry = listing->ObjectAtIndex(i);
        if (entry == nullptr || !entry->IsDirectory())
            continue;
        VString* folder = VString::NewString(entry->GetFileName());
        AddObject(folder);
        // Gives back the creation reference; from here on the list's own reference keeps the
        // string.
        folder->Release();
    }
    V_GUARD_END("LoadDatabase")
}

// An empty string tells the caller that no loaded folder has the factory name.
VString PresetDatabase::GetFactoryFolder() const
{
    V_GUARD_BEGIN
    for (int i = 0; i < Count(); ++i) {
        const VString* folder = ObjectAtIndex(i);
        if (folder != nullptr && folder->GetLastPathComponent() == kFactoryFolderName)
            return *folder;
    }
    return VString();
    V_GUARD_END("GetFactoryFolder")
}

const char* PresetDatabase::GetExtensionForType(int kind)
{
    const TypeRecord* record = RecordForType(kind);
    return record != nullptr ? record->extension : nullptr;
}

const char* PresetDatabase::GetSubFolderForType(int kind)
{
    const TypeRecord* record = RecordForType(kind);
    return record != nullptr ? record->subFolder : nullptr;
}

// An index outside the table falls back to the first entry: 2 gives "Closed Hat", while -1 and 8
// both give "Kick".
VString PresetDatabase::GetDefaultPrefixForEngine(int engine)
{
    static const char* const kPrefixes[] = {"Kick", "Snare", "Closed Hat", "Open Hat", "Cymbal", "Rim", "Tom", "FX"};
    if (engine < 0 || engine >= static_cast<int>(sizeof(kPrefixes) / sizeof(kPrefixes[0])))
        return VString(kPrefixes[0]);
    return VString(kPrefixes[engine]);
}

// Drops the folders and the extension, nothing else: a file Deep in folder Bass gives "Deep".
// Menus use it for file names and for the titles of system folders.
VString PresetDatabase::GetDePrefixVersionOfFilename(const VString& path)
{
    VString name = path.GetLastPathComponent();
    name.DeletePathExtension();
    return name;
}

// Compares the path text, not the files behind it, so the path must be spelled as the scan
// delivers it. Returns -1 when it is absent.
int PresetDatabase::FindIndexOfPresetInArray(const VString& path, PathList& list)
{
    for (int i = 0; i < list.Count(); ++i) {
        const VString* element = list.ObjectAtIndex(i);
        if (element != nullptr && *element == path)
            return i;
    }
    return -1;
}

// Adds to the list without clearing it, so several locations can be gathered in one. A folder that
// cannot be listed adds nothing.
void PresetDatabase::ScanSubFolderForFiles(PathList& list, const VString& folder, const VString& subFolder,
                                           const char* extension)
{
    VString where(folder);
    where.AppendPathComponent(subFolder);
    VObjectRef<VFileInfoArray> found = VFileManager::DirectoryContentsAtPathRecursive(where, extension, true);
    if (found.Get() == nullptr)
        return;
    for (int i = 0; i < found->Count(); ++i) {
        const VFileInfo* entry = found->ObjectAtIndex(i);
        if (entry != nullptr && !entry->IsDirectory())
            AppendUnlisted(list, entry->GetFileName());
    }
}

// The category is matched by the name of the immediate folder, not its full path, so files in
// A/Bass and B/Bass both belong to "Bass". The scratch list keeps files of other categories out of
// the caller's list.
void PresetDatabase::FindPresetsOnPath(const VString& folder, const VString& category, const VString& subFolder,
                                       const char* extension, PathList& list)
{
    PathList scratch;
    ScanSubFolderForFiles(scratch, folder, subFolder, extension);
    for (int i = 0; i < scratch.Count(); ++i) {
        const VString* element = scratch.ObjectAtIndex(i);
        if (element == nullptr || !HasExtension(*element, extension) || ContainingFolderName(*element) != category)
            continue;
        AppendUnlisted(list, element->Buffer());
    }
}

// Returns the position of the current document in the list, or -1 when the type is unknown or the
// scan did not find it. Entries already in the list stay in front and count towards the position.
int PresetDatabase::GetAllPresets(EPresetDatabaseType kind, PathList& list, const VString& current)
{
    V_GUARD_BEGIN
    const char* extension = GetExtensionForType(kind);
    if (extension == nullptr)
        return -1;
    const VString subFolder(GetSubFolderForType(kind));
    const VString category = ContainingFolderName(current);

    bool located = false;
    if (!m_userPresetsPath.IsEmpty() && Paths::IsBelowFolder(current, m_userPresetsPath)) {
        FindPresetsOnPath(m_userPresetsPath, category, subFolder, extension, list);
        // Set even when no file matched: the fallback below is for documents outside all known
        // locations, not for empty categories.
        located = true;
    }
    for (int i = 0; i < Count(); ++i) {
        const VString* folder = ObjectAtIndex(i);
        if (folder == nullptr || folder->IsEmpty() || !Paths::IsBelowFolder(current, *folder) ||
            !VFileManager::DirectoryExistsAtPath(*folder))
            continue;
        FindPresetsOnPath(*folder, category, subFolder, extension, list);
        located = true;
    }
    if (!located) {
        // A document from elsewhere steps through its own folder.
        VObjectRef<VFileInfoArray> siblings =
            VFileManager::DirectoryContentsAtPath(current.GetDirectoryComponent(), extension, true, true);
        for (int i = 0; siblings.Get() != nullptr && i < siblings->Count(); ++i) {
            const VFileInfo* entry = siblings->ObjectAtIndex(i);
            if (entry != nullptr && !entry->IsDirectory())
                AppendUnlisted(list, entry->GetFileName());
        }
    }
    return FindIndexOfPresetInArray(current, list);
    V_GUARD_END("GetAllPresets")
}

void PresetDatabase::PopulateMenu(EPresetDatabaseType kind, CtrlOptionMenu* menu, ICmdListener* listener, int engine)
{
    V_GUARD_BEGIN
    const TypeRecord* record = RecordForType(kind);
    if (record == nullptr || menu == nullptr)
        return;
    // Each type gets a pair of commands, save then load: type 0 uses 1 and 2, type 1 uses 3 and 4,
    // type 2 uses 5 and 6. Command 0 stays free for the file items.
    const int saveCommand = 1 + 2 * static_cast<int>(kind);
    menu->AddItem(nullptr, record->saveText, CmdEvent(saveCommand, SValue(engine), listener), true);
    menu->AddItem(nullptr, record->loadText, CmdEvent(saveCommand + 1, SValue(engine), listener), true);
    menu->AddDivider();
    PopulateMenu(menu, listener, VString(record->subFolder), record->extension);
    V_GUARD_END("PopulateMenu")
}

void PresetDatabase::PopulateMenu(CtrlOptionMenu* menu, ICmdListener* listener, const VString& subFolder,
                                  const char* extension)
{
    // The user's location comes first, ahead of the system folders in their loaded order.
    PopulateMenu(m_userPresetsPath, VString(kUserLocationTitle), menu, listener, subFolder, extension);
    for (int i = 0; i < Count(); ++i) {
        const VString* folder = ObjectAtIndex(i);
        if (folder == nullptr || !VFileManager::DirectoryExistsAtPath(*folder))
            continue;
        PopulateMenu(*folder, GetDePrefixVersionOfFilename(*folder), menu, listener, subFolder, extension);
    }
}

void PresetDatabase::PopulateMenu(const VString& folder, const VString& title, CtrlOptionMenu* menu,
                                  ICmdListener* listener, const VString& subFolder, const char* extension)
{
    if (menu == nullptr)
        return;
    PathList documents;
    ScanSubFolderForFiles(documents, folder, subFolder, extension);
    // Built apart from the parent menu and attached only if it received items, so a location
    // without matching files leaves no empty submenu.
    VObjectRef<CtrlOptionMenu> location = MenuLike(menu);
    VString root(folder);
    root.AppendPathComponent(subFolder);
    PopulateMenu(root, documents, location.Get(), listener, extension);
    if (location->Count() > 0)
        menu->AddSubMenu(title.Buffer(), location.Get(), true, nullptr);
}

// Starts a new submenu whenever the folder differs from that of the file before, so files of one
// folder have to be adjacent in the list to share a submenu.
void PresetDatabase::PopulateMenu(const VString& root, PathList& list, CtrlOptionMenu* menu, ICmdListener* listener,
                                  const char* extension)
{
    if (menu == nullptr)
        return;
    const VString rootName = root.GetLastPathComponent();
    VObjectRef<CtrlOptionMenu> category;
    VString previousFolder;
    bool first = true;
    for (int i = 0; i < list.Count(); ++i) {
        const VString* element = list.ObjectAtIndex(i);
        if (element == nullptr || !HasExtension(*element, extension))
            continue;
        const VString folder = element->GetDirectoryComponent();
        // The flag forces a submenu for the first file even if its folder is an empty string,
        // which would equal the initial previousFolder and leave category null.
        if (first || folder != previousFolder) {
            first = false;
            previousFolder = folder;
            VString name = folder.GetLastPathComponent();
            // Files lying directly in the type's subfolder have no category folder, so they go
            // under the unclassified title.
            if (name.IsEmpty() || name == rootName)
                name = kUnclassifiedDescription;
            category = MenuLike(menu);
            menu->AddSubMenu(name.Buffer(), category.Get(), true, nullptr);
        }
        // The command carries the full path because the item's text has lost both folder and
        // extension.
        SValue path;
        path.SetValueToString(*element);
        category->AddItem(nullptr, GetDePrefixVersionOfFilename(*element).Buffer(), CmdEvent(0, path, listener),
                          true);
    }
}
