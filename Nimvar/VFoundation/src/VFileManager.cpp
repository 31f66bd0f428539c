// The file manager's parts that are alike on every platform: the class
// record, the default manager, whole-file reading, recursive listings and
// the listing order. The platform files hold the rest.

#include "VFoundation/VFileManager.h"

#include "VFoundation/VException.h"
#include "VFoundation/VFile.h"
#include "VFoundation/VRegularFileReader.h"
#include "VFoundation/VString.h"

#include <cstring>

namespace VFoundation {

V_DEFINE_CLASS(VFileManager, VObject)

VFileManager* VFileManager::ms_defaultManager = nullptr;

void VFileManager::InitializeClass()
{
    VFile::TheClass();
    // Making the record sets up the pool; after a release of the pool the
    // set-up makes a new one.
    VFileInfo::TheClass();
    VFileInfo::InitializeClass();
}

void VFileManager::UninitializeClass()
{
    DeleteDefaultManager();
}

VFileManager::VFileManager() : VObject(TheClass()) {}

VFileManager::~VFileManager() = default;

VFileManager* VFileManager::DefaultManager()
{
    if (ms_defaultManager == nullptr)
        ms_defaultManager = new VFileManager();
    return ms_defaultManager;
}

void VFileManager::DeleteDefaultManager()
{
    VFileManager* manager = ms_defaultManager;
    ms_defaultManager = nullptr;
    if (manager != nullptr)
        manager->Release();
}

FILE* VFileManager::nimvar_fopen(const char* path, const char* mode)
{
    return VFile::nimvar_fopen(path, mode);
}

FILE* VFileManager::nimvar_fopen(const VString& path, const char* mode)
{
    return nimvar_fopen(path.Buffer(), mode);
}

VObjectRef<VData> VFileManager::ContentsAtPath(const char* path)
{
    // Only a regular file of bounded size is read, so that a named pipe or a
    // device at the path neither blocks nor floods the caller.
    VFoundation::VRegularFileReader reader(path);
    if (!reader.IsOpen())
        return VObjectRef<VData>();

    VObjectRef<VData> contents;
    try {
        contents = VObjectRef<VData>(new VData(reader.Length()), true);
    } catch (...) {
        throw VException(VException::kOutOfMemory, nullptr, nullptr, -1);
    }
    // A file that became shorter gives nothing rather than a block with a
    // tail of stale bytes.
    if (reader.Length() > 0 && (contents->Bytes() == nullptr || !reader.ReadAll(contents->Bytes())))
        return VObjectRef<VData>();
    return contents;
}

VObjectRef<VFileInfoArray> VFileManager::DirectoryContentsAtPath(const VString& path, const char* extension,
                                                                 bool sort, bool fullPaths)
{
    return DirectoryContentsAtPath(path.Buffer(), extension, sort, fullPaths);
}

namespace {

// Deeper than any real tree; stops a loop of links from exhausting the stack.
constexpr int kMaxListingDepth = 128;

VObjectRef<VFileInfoArray> ListTree(const VString& path, const char* extension, bool sort, int depth)
{
    VObjectRef<VFileInfoArray> all = VFileManager::DirectoryContentsAtPath(path.Buffer(), nullptr, sort, true);
    if (all.Get() == nullptr)
        return VObjectRef<VFileInfoArray>();
    VObjectRef<VFileInfoArray> result = VFileManager::DirectoryContentsAtPath(path.Buffer(), extension, sort, true);
    if (result.Get() == nullptr)
        result = VObjectRef<VFileInfoArray>(VFileInfoArray::NewTyped(), true);
    if (depth >= kMaxListingDepth)
        return result;
    for (int i = 0; i < all->Count(); ++i) {
        VFileInfo* entry = all->ObjectAtIndex(i);
        if (entry == nullptr || !entry->IsDirectory())
            continue;
        VObjectRef<VFileInfoArray> inner = ListTree(VString(entry->GetFileName()), extension, sort, depth + 1);
        if (inner.Get() != nullptr)
            result->AddObjectsTyped(inner.Get());
    }
    return result;
}

} // namespace

VObjectRef<VFileInfoArray> VFileManager::DirectoryContentsAtPathRecursive(const VString& path, const char* extension,
                                                                          bool sort)
{
    return ListTree(path, extension, sort, 0);
}

int VFileManager::dirFirstAlphaOrder(const void* a, const void* b)
{
    const VFileInfo* left = static_cast<const VFileInfo*>(*static_cast<const VObject* const*>(a));
    const VFileInfo* right = static_cast<const VFileInfo*>(*static_cast<const VObject* const*>(b));
    if (left == nullptr || right == nullptr)
        return (left == nullptr) - (right == nullptr);
    if (left->IsDirectory() != right->IsDirectory())
        return left->IsDirectory() ? -1 : 1;
    const int order = VString::stricmp(left->GetFileName(), right->GetFileName());
    // Names equal but for case still get a fixed order.
    return order != 0 ? order : std::strcmp(left->GetFileName(), right->GetFileName());
}

} // namespace VFoundation
