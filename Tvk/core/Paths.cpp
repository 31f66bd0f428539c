#include "core/Paths.h"

#include "core/ProductDefines.h"
#include "editor/Options.h"

#include "application/VApplicationFolders.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VMethodGuard.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Per-user folders are private; factory folders are shared by all users.
constexpr uint16_t kUserFolderPermissions = 0700;
constexpr uint16_t kSharedFolderPermissions = 0755;

void MakeFolderIfMissing(const VString& folder, uint16_t permissions)
{
    if (!VFileManager::DirectoryExistsAtPath(folder))
        VFileManager::CreateFullDirectoryAtPathWithAttributes(folder, permissions);
}

VString Joined(const VString& base, const char* first, const char* second = nullptr)
{
    VString path(base);
    path.AppendPathComponent(first);
    if (second != nullptr)
        path.AppendPathComponent(second);
    return path;
}

} // namespace

bool Paths::ConstructFolderAsRequired(const VString& folder)
{
    V_GUARD_BEGIN
    if (VFileManager::DirectoryExistsAtPath(folder))
        return true;
    return VFileManager::CreateFullDirectoryAtPathWithAttributes(folder, kUserFolderPermissions);
    V_GUARD_END("ConstructFolderAsRequired")
}

VString Paths::GetDefaultKrielUserDocumentsFolder()
{
    V_GUARD_BEGIN
    return Joined(VApplication::VApplicationFolders::GetUserDocumentsFolder(), ProductDefines::kDeveloperName,
                  ProductDefines::kName);
    V_GUARD_END("GetDefaultKrielUserDocumentsFolder")
}

VString Paths::GetUserLocalDocumentsPath()
{
    V_GUARD_BEGIN
    // Read at every call, so a changed option acts on the next lookup.
    const VString chosen = Options::ReadString(VString(OptionKeys::kOptionKeyLocalPath), VString(""));
    if (!chosen.IsEmpty())
        return chosen;
    return GetDefaultKrielUserDocumentsFolder();
    V_GUARD_END("GetUserLocalDocumentsPath")
}

VString Paths::GetUserLocalRootPath()
{
    V_GUARD_BEGIN
    VString support;
    VApplication::VApplicationFolders::GetUserApplicationSupportFolder(support);
    return Joined(support, ProductDefines::kDeveloperName, ProductDefines::kName);
    V_GUARD_END("GetUserLocalRootPath")
}

VString Paths::GetRootPath()
{
    V_GUARD_BEGIN
    return Joined(VApplication::VApplicationFolders::GetSystemApplicationSupportFolder(),
                  ProductDefines::kDeveloperName, ProductDefines::kName);
    V_GUARD_END("GetRootPath")
}

VString Paths::GetResourcePath()
{
    V_GUARD_BEGIN
    return Joined(GetRootPath(), "Resources");
    V_GUARD_END("GetResourcePath")
}

VString Paths::GetSystemFolderPath()
{
    V_GUARD_BEGIN
    return Joined(GetRootPath(), "System");
    V_GUARD_END("GetSystemFolderPath")
}

VString Paths::GetSystemPresetsPath()
{
    V_GUARD_BEGIN
    return Joined(GetRootPath(), "System", "Presets");
    V_GUARD_END("GetSystemPresetsPath")
}

VString Paths::GetSystemEffectsPath()
{
    V_GUARD_BEGIN
    return Joined(GetRootPath(), "System", "Effects");
    V_GUARD_END("GetSystemEffectsPath")
}

VString Paths::GetSystemEffectsChainPath()
{
    V_GUARD_BEGIN
    return Joined(GetRootPath(), "System", "Effect Chains");
    V_GUARD_END("GetSystemEffectsChainPath")
}

VString Paths::GetMetronomesPath()
{
    V_GUARD_BEGIN
    return Joined(GetRootPath(), "System", "Metronomes");
    V_GUARD_END("GetMetronomesPath")
}

VString Paths::GetPatternTemplatePath()
{
    V_GUARD_BEGIN
    const VString path = Joined(GetRootPath(), "System", "Pattern Templates");
    MakeFolderIfMissing(path, kSharedFolderPermissions);
    return path;
    V_GUARD_END("GetPatternTemplatePath")
}

VString Paths::GetSwingTemplatePath(bool system)
{
    V_GUARD_BEGIN
    const VString path = Joined(system ? GetRootPath() : GetUserLocalRootPath(), "System", "Swing Templates");
    MakeFolderIfMissing(path, system ? kSharedFolderPermissions : kUserFolderPermissions);
    return path;
    V_GUARD_END("GetSwingTemplatePath")
}

VString Paths::GetDefaultPresetPath()
{
    V_GUARD_BEGIN
    VString path = Joined(GetUserLocalRootPath(), "System", "DefaultPreset");
    path.AddPathExtension(ProductDefines::kFileExtensionPreset);
    return path;
    V_GUARD_END("GetDefaultPresetPath")
}

VString Paths::GetTempPath()
{
    V_GUARD_BEGIN
    const VString path = Joined(GetUserLocalRootPath(), "Temp");
    MakeFolderIfMissing(path, kUserFolderPermissions);
    // Scratch copies of the user's work are nobody else's business: a folder
    // of ours that others may enter is closed again.
    struct stat status;
    if (::lstat(path.Buffer(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & 077) != 0)
        ::chmod(path.Buffer(), status.st_mode & 0700);
    return path;
    V_GUARD_END("GetTempPath")
}

VString Paths::GetUserPresetsPath()
{
    V_GUARD_BEGIN
    return Joined(GetUserLocalDocumentsPath(), "Presets");
    V_GUARD_END("GetUserPresetsPath")
}

VString Paths::GetUserEffectsPath()
{
    V_GUARD_BEGIN
    return Joined(GetUserLocalDocumentsPath(), "Effects");
    V_GUARD_END("GetUserEffectsPath")
}

VString Paths::GetUserEffectsChainPath()
{
    V_GUARD_BEGIN
    return Joined(GetUserLocalDocumentsPath(), "Effect Chains");
    V_GUARD_END("GetUserEffectsChainPath")
}

bool Paths::IsBelowFolder(const VString& path, const VString& folder)
{
    if (folder.IsEmpty() || path.Length() <= folder.Length() || !path.HasPrefix(folder.Buffer()))
        return false;
    return path.Buffer()[folder.Length()] == '/';
}
