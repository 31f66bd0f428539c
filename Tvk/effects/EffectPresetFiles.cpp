/*
 * Lists preset files below a folder and translates between full paths and short references that do
 * not depend on where the user and system folders lie. ScanFolder starts ScanLevel, which calls
 * itself for each sub-folder and appends to the same list. Shorten and Expand are opposites, so
 * the three-character markers and the separator handling must change in both together.
 */
#include "effects/EffectPresetFiles.h"

#include "core/FileTypes.h"
#include "core/FixedString.h"
#include "core/Paths.h"

#include "VFoundation/VFileInfo.h"
#include "VFoundation/VFileManager.h"

namespace EffectPresetFiles {

namespace {

constexpr const char* kDefaultName = "Default";
// Folder links that loop must not recurse for ever.
constexpr int kMaxDepth = 32;

void ScanLevel(const VString& folder, VObjectArrayTmpl<VString>& list, const char* extension, bool skipDefault,
               int depth)
{
    // The starting folder is depth 0, so folders down to 32 levels below it are still read.
    if (depth > kMaxDepth)
        return;
    VObjectRef<VFileInfoArray> entries = VFileManager::DirectoryContentsAtPath(folder, nullptr, true, true);
    if (entries.Get() == nullptr)
        return;
    const int count = entries->Count();
    for (int i = 0; i < count; ++i) {
        const VFileInfo* info = entries->ObjectAtIndex(i);
        if (info == nullptr)
            continue;
        const VString path(info->GetFileName());
        if (info->IsDirectory()) {
            ScanLevel(path, list, extension, skipDefault, depth + 1);
            continue;
        }
        VString name = path.GetLastPathComponent();
        if (!FileTypes::DoesFileHaveExtension(name.GetPathExtension(), extension))
            continue;
        if (skipDefault) {
            name.DeletePathExtension();
            if (name == kDefaultName)
                continue;
        }
        // The list holds its own reference, so the one from creation is given up after adding.
        VString* entry = VString::NewString(path.Buffer());
        list.AddObject(entry);
        entry->Release();
    }
}

} // namespace

void ScanFolder(const VString& folder, VObjectArrayTmpl<VString>& list, const char* extension, bool skipDefault)
{
    ScanLevel(folder, list, extension, skipDefault, 0);
}

bool Shorten(const VString& path, const VString& userFolder, const VString& systemFolder, VString& reference)
{
    // Cleared before path is read, so path and reference must be different strings. A path below
    // neither folder leaves this empty text and still returns true.
    reference = "";
    const VString* folder = nullptr;
    if (Paths::IsBelowFolder(path, userFolder)) {
        reference = "$U$";
        folder = &userFolder;
    } else if (Paths::IsBelowFolder(path, systemFolder)) {
        reference = "$S$";
        folder = &systemFolder;
    }
    if (folder != nullptr) {
        // The separator after the folder is kept: with folder /a/User, /a/User/Sub/Name.ext
        // becomes $U$/Sub/Name.ext.
        reference.Append(path.Buffer() + folder->Length());
#ifdef _WIN32
        // References travel inside documents and states: written with '/'
        // as on every platform, so that they read the same everywhere.
        reference.ReplaceCharWithChar('\\', '/');
#endif
    }
    const bool fits = reference.Length() <= static_cast<uint32_t>(FixedString::kMaxLength);
    if (folder != nullptr)
        reference.DeletePathExtension();
    return fits;
}

bool Expand(const VString& reference, const VString& userFolder, const VString& systemFolder, const char* extension,
            VString& path)
{
    const VString* folder = nullptr;
    if (reference.HasPrefix("$U$"))
        folder = &userFolder;
    else if (reference.HasPrefix("$S$"))
        folder = &systemFolder;
    if (folder == nullptr)
        return false;
    VString tail(reference.Buffer() + 3);
#ifdef _WIN32
    tail.ReplaceCharWithChar('/', '\\');
#endif
    // Built apart and assigned last, so path may be the same string as reference.
    VString expanded(*folder);
    expanded.AppendPathComponent(tail);
    expanded.AddPathExtension(extension);
    path = expanded;
    return true;
}

} // namespace EffectPresetFiles
