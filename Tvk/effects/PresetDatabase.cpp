#include "effects/PresetDatabase.h"

#include "core/Paths.h"

#include "VFoundation/VFileInfo.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VMethodGuard.h"

#include <cstring>

PresetDatabase::PresetDatabase()
{
    LoadDatabase();
}

PresetDatabase::~PresetDatabase() {}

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
        folder->Release();
    }
    V_GUARD_END("LoadDatabase")
}

VString PresetDatabase::GetFactoryFolder() const
{
    V_GUARD_BEGIN
    for (int i = 0; i < Count(); ++i) {
        const VString* folder = ObjectAtIndex(i);
        if (folder == nullptr)
            continue;
        const char* path = folder->Buffer();
        const char* slash = std::strrchr(path, '/');
        const char* last = slash != nullptr ? slash + 1 : path;
        if (std::strcmp(last, kFactoryFolderName) == 0)
            return *folder;
    }
    return VString();
    V_GUARD_END("GetFactoryFolder")
}
