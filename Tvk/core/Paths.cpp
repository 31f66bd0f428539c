/*
 * Works out where the factory content, the user's documents and the per-user support files live,
 * by joining names onto folders the application library reports. Factory getters go through
 * GetRootPath, which tests the candidate folders in order at each call and settles for the first
 * one when none qualifies. User getters start from the support folder or from the documents
 * folder, which an option can move. Most functions only compose a path, while the template and
 * temp getters also create their folder. The one piece of shared state is the flag that limits the
 * missing-content report to one per process.
 */
#include "core/Paths.h"

#include "core/ProductDefines.h"
#include "editor/Options.h"

#include "application/VApplicationFolders.h"
#include "application/VRegistry.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>

namespace {

// Per-user folders are private; factory folders are shared by all users.
constexpr uint16_t kUserFolderPermissions = 0700;
// Everybody may list and enter such a folder, but only its owner may write to it.
constexpr uint16_t kSharedFolderPermissions = 0755;

// The permissions apply only to a folder made here; one that already exists keeps its own, which
// is why GetTempPath tightens the mode separately. The result of the creation is dropped, since
// callers hand out the path either way.
void MakeFolderIfMissing(const VString& folder, uint16_t permissions)
{
    if (!VFileManager::DirectoryExistsAtPath(folder))
        VFileManager::CreateFullDirectoryAtPathWithAttributes(folder, permissions);
}

// The template folders are listed at start-up: a module copied without its
// content must leave no folders beside itself nor in the user's.
void MakeTemplateFolderIfInstalled(const VString& folder, uint16_t permissions)
{
    // An empty message means that some candidate holds factory content, so it serves as the
    // installed test. Unlike GetRootPath, asking this way prints nothing.
    if (Paths::GetMissingFactoryContentMessage().IsEmpty())
        MakeFolderIfMissing(folder, permissions);
}

// Works on a copy, so the caller's base stays as it was. With "/usr/share", "Orvandel" and
// "Brontel" the result is "/usr/share/Orvandel/Brontel"; without a second name only one component
// is added.
VString Joined(const VString& base, const char* first, const char* second = nullptr)
{
    VString path(base);
    path.AppendPathComponent(first);
    if (second != nullptr)
        path.AppendPathComponent(second);
    return path;
}

// Said once per process: every folder lookup passes through the root.
std::atomic<bool> s_bMissingFactoryContentReported{false};

void ReportMissingFactoryContent(const VString& message)
{
    // The exchange reads and sets the flag in one step, so of two threads arriving together only
    // one goes on to report.
    if (s_bMissingFactoryContentReported.exchange(true))
        return;
    // The text goes in as an argument, not as the format, because folder names in it may contain
    // percent signs.
    VLog::Trace("%s", message.Buffer());
    // Users who copied only the module need to hear it even when the log
    // does not print.
    if (!VFoundation::ms_bVerbose)
        std::fputs(message.Buffer(), stderr);
}

// The first candidate that holds factory content, or null.
const VString* FindFactoryRoot(const std::vector<VString>& candidates)
{
    // The result points into the caller's vector, so that vector must outlive every use of the
    // pointer. List order decides when several folders qualify.
    for (const VString& candidate : candidates)
        if (Paths::HoldsFactoryContent(candidate))
            return &candidate;
    return nullptr;
}

// The plug-in module the factory content comes with.
#ifdef _WIN32
constexpr const char* kModuleFileName = "Brontel_64.dll";
#else
constexpr const char* kModuleFileName = "Brontel.so";
#endif

// Does no checking of its own: callers pass a list in which FindFactoryRoot has already found
// nothing.
VString MissingFactoryContentMessage(const std::vector<VString>& candidates)
{
    VString message("Brontel cannot find its factory content (drums, presets and effects); without it the drums "
                    "play only a plain starting sound. These folders were searched:\n");
    for (const VString& candidate : candidates) {
        message.Append("    ");
        message.Append(candidate.Buffer());
        message.Append("\n");
    }
    message.Append("Copy the Orvandel folder that comes with ");
    message.Append(kModuleFileName);
    message.Append(" beside the plug-in, or into one of the folders above, and load the plug-in again.\n");
    return message;
}

} // namespace

// An existing folder counts as success whatever its permissions are; only a new one gets the
// private mode.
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
    // The empty default makes an option never set and one stored empty look alike, and both lead
    // to the default folder. A chosen folder is used as it stands, with no developer or product
    // name added.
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
    const std::vector<VString> candidates = GetRootPathCandidates();
    // The list is a named local because the found pointer refers to one of its elements; the
    // return copies that element before the list goes away.
    if (const VString* found = FindFactoryRoot(candidates))
        return *found;
    // Calling front() on an empty vector is undefined, so this test must stay ahead of the
    // fallback below.
    if (candidates.empty())
        return VString();
    ReportMissingFactoryContent(MissingFactoryContentMessage(candidates));
    // Where the content belongs: folders made below the root go beside the module.
    return candidates.front();
    V_GUARD_END("GetRootPath")
}

std::vector<VString> Paths::GetRootPathCandidates()
{
    std::vector<VString> candidates;
#ifdef _WIN32
    // Where the installer put the content (machine-wide), else the 32-bit
    // program files; then beside the module, so that a copied folder works.
    VString installed;
    {
        // The inner block ends the registry object's life as soon as the value has been read.
        VApplication::VRegistry installation{VString(ProductDefines::kRegistryRoot)};
        installation.ReadStringForKey(VString(kInstallPathValue), VString(""), installed, false);
    }
    // Exactly one of the two branches adds an entry, so the list is not empty when front() is read
    // further down.
    if (!installed.IsEmpty())
        candidates.push_back(installed);
    else
        candidates.push_back(Joined(VApplication::VApplicationFolders::GetProgramFilesFolder(1),
                                    ProductDefines::kDeveloperName, ProductDefines::kName));
    const VString beside = VApplication::VApplicationFolders::GetSystemApplicationSupportFolder();
    if (!beside.IsEmpty()) {
        const VString root = Joined(beside, ProductDefines::kDeveloperName, ProductDefines::kName);
        // When both places name the same folder it is listed once, so it is neither probed twice
        // nor shown twice in the message.
        if (root != candidates.front())
            candidates.push_back(root);
    }
#else
    // The order of the shared data folders becomes the search order.
    for (const VString& folder : VApplication::VApplicationFolders::GetSharedDataFolders())
        candidates.push_back(Joined(folder, ProductDefines::kDeveloperName, ProductDefines::kName));
#endif
    return candidates;
}

bool Paths::HoldsFactoryContent(const VString& root)
{
    // The empty test comes first, so the disk is not asked about an empty root. Only the folder's
    // existence counts: an empty "System/Presets" qualifies too.
    return !root.IsEmpty() && VFileManager::DirectoryExistsAtPath(Joined(root, "System", "Presets"));
}

VString Paths::GetMissingFactoryContentMessage()
{
    V_GUARD_BEGIN
    const std::vector<VString> candidates = GetRootPathCandidates();
    // Tests the disk afresh, so content copied in while the program runs is noticed at the next
    // call.
    if (FindFactoryRoot(candidates) != nullptr)
        return VString();
    return MissingFactoryContentMessage(candidates);
    V_GUARD_END("GetMissingFactoryContentMessage")
}

// Composes the path without checking that the folder exists, as do the System getters down to the
// metronomes.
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
    MakeTemplateFolderIfInstalled(path, kSharedFolderPermissions);
    return path;
    V_GUARD_END("GetPatternTemplatePath")
}

VString Paths::GetSwingTemplatePath(bool system)
{
    V_GUARD_BEGIN
    const VString path = Joined(system ? GetRootPath() : GetUserLocalRootPath(), "System", "Swing Templates");
    // The flag picks the root and the mode together: 0755 below the shared root, 0700 below the
    // user's own.
    MakeTemplateFolderIfInstalled(path, system ? kSharedFolderPermissions : kUserFolderPermissions);
    return path;
    V_GUARD_END("GetSwingTemplatePath")
}

VString Paths::GetDefaultPresetPath()
{
    V_GUARD_BEGIN
    VString path = Joined(GetUserLocalRootPath(), "System", "DefaultPreset");
    // Turns "DefaultPreset" into "DefaultPreset.brontel". The folder around the file is not
    // created here.
    path.AddPathExtension(ProductDefines::kFileExtensionPreset);
    return path;
    V_GUARD_END("GetDefaultPresetPath")
}

VString Paths::GetTempPath()
{
    V_GUARD_BEGIN
    const VString path = Joined(GetUserLocalRootPath(), "Temp");
    MakeFolderIfMissing(path, kUserFolderPermissions);
#ifndef _WIN32
    // Scratch copies of the user's work are nobody else's business: a folder
    // of ours that others may enter is closed again. (On Windows the user's
    // application-data folder is private already.)
    struct stat status;
    // lstat does not follow a symbolic link, so a link in this place fails the directory test and
    // is left alone. A mode of 0755 gives 055 under the mask 077, so the folder is set to 0700; a
    // folder already at 0700 gives 0 and is not touched.
    if (::lstat(path.Buffer(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & 077) != 0)
        ::chmod(path.Buffer(), status.st_mode & 0700);
#endif
    return path;
    V_GUARD_END("GetTempPath")
}

// Built on the documents folder, like the two getters after it, so all three move together when
// the option changes. None of them creates its folder.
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
    // The length test also makes the read below fall on a real character of path. This compares
    // text only and resolves no links; folder is expected without a trailing separator.
    if (folder.IsEmpty() || path.Length() <= folder.Length() || !path.HasPrefix(folder.Buffer()))
        return false;
    // For the folder "/a/Factory", 10 characters long, this is the '/' in "/a/Factory/x" but the
    // '2' in "/a/Factory2/x".
    const char separator = path.Buffer()[folder.Length()];
#ifdef _WIN32
    // The system's paths use the backslash; both separate components there.
    return separator == '\\' || separator == '/';
#else
    return separator == '/';
#endif
}
