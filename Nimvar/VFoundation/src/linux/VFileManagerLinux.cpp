/*
 * Answers questions about paths, files and folders with POSIX calls, and reports failure by false,
 * a negative length or a null reference. Both forms of DirectoryContentsAtPath rest on ListFolder,
 * which sorts out the entries and measures each one it keeps with ProbeFile; the form that fills a
 * caller's array can then drop hidden entries. The choice between stat and lstat matters
 * throughout: the first answers for a link's target, the second for the link itself.
 */
#include "VFoundation/VFileManager.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VString.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace VFoundation {

// ---- paths

char VFileManager::HostFileSystemPathComponentSeparator()
{
    return '/';
}

void VFileManager::MakePathUseHostSeparator(char* path)
{
    if (path == nullptr)
        return;
    for (char* c = path; *c != 0; ++c)
        if (*c == '\\')
            *c = '/';
}

void VFileManager::MakePathUseHostSeparator(VString& path)
{
    path.ReplaceCharWithChar('\\', '/');
}

bool VFileManager::IsFullyQualifiedPath(const VString& path)
{
    // At least two characters are needed, so "/a" qualifies but the root "/" alone does not.
    return path.Buffer() != nullptr && path.Length() >= 2 && path.Buffer()[0] == '/';
}

// ---- existence and folders

namespace {

bool HasText(const VString& path)
{
    return path.Buffer() != nullptr && path.Buffer()[0] != 0;
}

bool IsFolderAt(const char* path)
{
    struct stat status;
    // stat follows links, so a link to a folder counts as a folder and a dangling link does not.
    return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

bool VFileManager::FileExistsAtPath(const VString& path, bool* isFolder)
{
    // Cleared before anything can fail, so the caller's flag is set to a definite value on each
    // return.
    if (isFolder != nullptr)
        *isFolder = false;
    if (!HasText(path))
        return false;
    struct stat status;
    if (::stat(path.Buffer(), &status) != 0)
        return false;
    if (isFolder != nullptr)
        *isFolder = S_ISDIR(status.st_mode);
    return true;
}

bool VFileManager::DirectoryExistsAtPath(const VString& path)
{
    return HasText(path) && IsFolderAt(path.Buffer());
}

// Makes one level only: the parent must exist, and a folder already there is a failure. With a
// process mask of 022, permissions of 0777 give a folder of 0755.
bool VFileManager::CreateDirectoryAtPathWithAttributes(const VString& path, uint16_t permissions)
{
    if (!HasText(path))
        return false;
    // The process's mask applies: a mask is process-wide, and changing it
    // here would race with every other thread that creates files.
    return ::mkdir(path.Buffer(), static_cast<mode_t>(permissions & 07777)) == 0;
}

// Grows prefix by one component at a time and makes each folder that is missing: "/a//b/" tries
// "/a", then "/a/b". Folders made before a failure are left in place. A path with no components,
// empty or only slashes, succeeds with nothing made.
bool VFileManager::CreateFullDirectoryAtPathWithAttributes(const VString& path, uint16_t permissions)
{
    if (path.Buffer() == nullptr)
        return false;
    VString prefix("/");
    const char* cursor = path.Buffer();
    while (*cursor != 0) {
        while (*cursor == '/')
            ++cursor;
        if (*cursor == 0)
            break;
        const char* end = std::strchr(cursor, '/');
        const size_t n = end != nullptr ? static_cast<size_t>(end - cursor) : std::strlen(cursor);
        const VString component(cursor, static_cast<uint32_t>(n));
        cursor += n;

        prefix.AppendPathComponent(component);
        if (IsFolderAt(prefix.Buffer()))
            continue;
        // errno is read straight after this call fails; another library call put in between could
        // overwrite it.
        if (!CreateDirectoryAtPathWithAttributes(prefix, permissions)) {
            // Someone else may have made it in the meantime.
            if (errno == EEXIST && IsFolderAt(prefix.Buffer()))
                continue;
            VLog::Trace("Failed to create directory %s\n", prefix.Buffer());
            return false;
        }
    }
    return true;
}

bool VFileManager::IsInvisibleBitSet(const VString& path)
{
    // No invisible attribute here: only a path that leads nowhere counts.
    struct stat status;
    // With lstat a dangling link still counts as visible, since the link itself exists.
    return !HasText(path) || ::lstat(path.Buffer(), &status) != 0;
}

// ---- files

namespace {

// Length and modification time of what the path opens; the codes of
// LengthInBytesOfFileAtPath on failure.
int64_t ProbeFile(const char* path, int64_t* modificationDate)
{
    // The codes are -1 for no path, -2 for a file that cannot be opened and -3 for one that cannot
    // be examined. A file the user may not read therefore gives -2, not its length.
    if (path == nullptr || path[0] == 0)
        return -1;
    // Non-blocking, so that a named pipe does not hang the caller.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -2;
    struct stat status;
    // Asking the descriptor, not the path, describes the very file that was opened, even if the
    // path is replaced meanwhile.
    const bool ok = ::fstat(fd, &status) == 0;
    ::close(fd);
    if (!ok)
        return -3;
    // Written only on success, so callers must set a starting value themselves, as ListFolder does
    // with 0.
    if (modificationDate != nullptr)
        *modificationDate = static_cast<int64_t>(status.st_mtime);
    return static_cast<int64_t>(status.st_size);
}

} // namespace

int64_t VFileManager::LengthInBytesOfFileAtPath(const VString& path)
{
    return ProbeFile(path.Buffer(), nullptr);
}

// A null path becomes "", which cannot be opened: the stream ends up in its failed state.
void VFileManager::OpenUTF8_ifstream(std::ifstream& stream, const VString& path, std::ios_base::openmode mode)
{
    // Paths are UTF-8 bytes, which the C library takes as they are.
    stream.open(path.Buffer() != nullptr ? path.Buffer() : "", mode);
}

bool VFileManager::RemoveFileAtPath(const VString& path)
{
    if (!HasText(path))
        return false;
    struct stat status;
    if (::lstat(path.Buffer(), &status) != 0)
        return false;
    // unlink removes a link and not its target, and it refuses folders.
    return ::unlink(path.Buffer()) == 0;
}

// ---- listings

namespace {

// Closes the folder on each way out of ListFolder. The pointer must not be null, and copying is
// ruled out because a second copy would close the same folder twice.
class DirCloser
{
public:
    explicit DirCloser(DIR* dir) : m_dir(dir) {}
    ~DirCloser() { ::closedir(m_dir); }
    DirCloser(const DirCloser&) = delete;
    DirCloser& operator=(const DirCloser&) = delete;

private:
    DIR* m_dir;
};

bool NameHasExtension(const char* name, const char* extension)
{
    const size_t nameLength = std::strlen(name);
    const size_t extensionLength = std::strlen(extension);
    if (nameLength < extensionLength + 1)
        return false;
    // The extension comes without its dot: for "kick.wav" and "wav" this points at 8 - 3 - 1 = 4,
    // the dot. The length test above keeps the pointer from falling before the name.
    const char* dot = name + nameLength - extensionLength - 1;
    return *dot == '.' && VString::stricmp(dot + 1, extension) == 0;
}

bool EntryIsFolder(const struct dirent* entry, const VString& fullPath)
{
    if (entry->d_type == DT_DIR)
        return true;
    // Some file systems leave the type unknown, and only then is the extra lstat needed.
    if (entry->d_type != DT_UNKNOWN)
        return false;
    // Symbolic links are not followed: a link back up the tree would
    // otherwise never let a recursive listing end.
    struct stat status;
    return ::lstat(fullPath.Buffer(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A null reference means the folder could not be read; a folder with nothing suitable gives an
// empty listing. An extension, when given, also leaves out all subfolders.
VObjectRef<VFileInfoArray> ListFolder(const char* path, const char* extension, bool sort, bool fullPaths)
{
    if (path == nullptr || !IsFolderAt(path))
        return VObjectRef<VFileInfoArray>();
    DIR* dir = ::opendir(path);
    if (dir == nullptr)
        return VObjectRef<VFileInfoArray>();
    DirCloser closer(dir);

    VObjectRef<VFileInfoArray> listing(VFileInfoArray::NewTyped(), true);
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strncmp(name, "._", 2) == 0)
            continue;
        VString fullPath(path);
        fullPath.AppendPathComponent(name);
        const bool isFolder = EntryIsFolder(entry, fullPath);
        if (extension != nullptr && (isFolder || !NameHasExtension(name, extension)))
            continue;

        // Both branches yield a temporary, a copy of fullPath or the bare name, and the reference
        // keeps it alive until this round ends.
        const VString& recorded = fullPaths ? fullPath : VString(name);
        // A cut name would name another file, or none: leave such entries out.
        if (recorded.Length() > static_cast<uint32_t>(VFileInfo::kMaxNameLength)) {
            VLog::Trace("Listing leaves out an entry whose path is too long: %s\n", fullPath.Buffer());
            continue;
        }
        VObjectRef<VFileInfo> info(VFileInfo::NewFileInfo(), true);
        info->SetFileName(recorded.Buffer());
        int64_t modificationDate = 0;
        // Probed by full path, since a bare name would be sought in the working folder. A link to
        // a file shows its target's length, and an entry that cannot be opened keeps the negative
        // code and date 0.
        info->SetLengthInBytes(ProbeFile(fullPath.Buffer(), &modificationDate));
        info->SetModificationDate(modificationDate);
        info->SetIsReadable(true);
        info->SetIsWritable(true);
        info->SetIsDirectory(isFolder);
        listing->AddObject(info);
    }
    // Unsorted entries stay in readdir's order, which follows no rule a caller could rely on.
    if (sort)
        listing->SortWithComparisonFn(&VFileManager::dirFirstAlphaOrder);
    return listing;
}

} // namespace

VObjectRef<VFileInfoArray> VFileManager::DirectoryContentsAtPath(const char* path, const char* extension, bool sort,
                                                                 bool fullPaths)
{
    return ListFolder(path, extension, sort, fullPaths);
}

// Appends to the caller's listing without clearing it, and leaves it untouched when the folder
// cannot be read.
bool VFileManager::DirectoryContentsAtPath(VFileInfoArray& listing, const VString& path, const char* extension,
                                           bool sort, bool fullPaths, bool skipHidden)
{
    VObjectRef<VFileInfoArray> found = ListFolder(path.Buffer(), extension, sort, fullPaths);
    if (found.Get() == nullptr)
        return false;
    for (int i = 0; i < found->Count(); ++i) {
        VFileInfo* entry = found->ObjectAtIndex(i);
        if (entry == nullptr)
            continue;
        if (skipHidden) {
            const VString name(entry->GetFileName());
            // File names may be full paths here, so the leading dot is looked for in the last
            // component.
            const VString last = name.GetLastPathComponent();
            if (last.Buffer()[0] == '.')
                continue;
            // A bare name is looked up in the listed folder, not the working one.
            VString where = name;
            if (!fullPaths) {
                where = path;
                where.AppendPathComponent(name);
            }
            // After the dot test this drops entries that have vanished since the folder was read.
            if (IsInvisibleBitSet(where))
                continue;
        }
        listing.AddObject(entry);
    }
    return true;
}

} // namespace VFoundation
