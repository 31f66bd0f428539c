#include "VFoundation/VFileManager.h"

#include "VFoundation/VException.h"
#include "VFoundation/VFile.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VString.h"

#include "Utf16Path.h"

#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using VFoundation::win32::Utf16FromUtf8;
using VFoundation::win32::Utf8FromUtf16;

// ---- opening by path

FILE* VFile::nimvar_fopen(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    // Fixed buffers: a path or mode that does not fit (or is not UTF-8) is
    // not opened at all rather than cut into another name.
    wchar_t wideMode[8];
    wchar_t widePath[MAX_PATH + 1];
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, mode, -1, wideMode, 8) <= 0)
        return nullptr;
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, widePath, MAX_PATH + 1) <= 0)
        return nullptr;
    return ::_wfopen(widePath, wideMode);
}

namespace VFoundation {

// ---- paths

char VFileManager::HostFileSystemPathComponentSeparator()
{
    return '\\';
}

void VFileManager::MakePathUseHostSeparator(char* path)
{
    if (path == nullptr)
        return;
    for (char* c = path; *c != 0; ++c)
        if (*c == '/')
            *c = '\\';
}

void VFileManager::MakePathUseHostSeparator(VString& path)
{
    path.ReplaceCharWithChar('/', '\\');
}

bool VFileManager::IsFullyQualifiedPath(const VString& path)
{
    const char* text = path.Buffer();
    if (text == nullptr)
        return false;
    const uint32_t n = path.Length();
    return (n >= 2 && text[0] == '\\' && text[1] == '\\') || (n >= 3 && text[1] == ':' && text[2] == '\\');
}

// ---- existence and folders

namespace {

// The wide form of a path with text; false for an empty or damaged one.
bool WidePath(const char* path, std::wstring& wide)
{
    return Utf16FromUtf8(path, wide) && !wide.empty();
}

DWORD AttributesAt(const char* path)
{
    std::wstring wide;
    return WidePath(path, wide) ? ::GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
}

bool IsFolderAttributes(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool IsSeparatorChar(char c)
{
    return c == '\\' || c == '/';
}

// The identity of a file or folder: the same for every spelling of its path
// (case, separators, "..", links).
struct FileIdentity
{
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity& other) const
    {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
};

bool IdentityOfHandle(HANDLE handle, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info))
        return false;
    identity.volume = info.dwVolumeSerialNumber;
    identity.indexHigh = info.nFileIndexHigh;
    identity.indexLow = info.nFileIndexLow;
    return true;
}

// Opened for no access at all, so that neither a file in use nor a folder
// stands in the way.
bool IdentityOf(const std::wstring& path, FileIdentity& identity)
{
    const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = IdentityOfHandle(handle, identity);
    ::CloseHandle(handle);
    return ok;
}

// Whether path is the folder itself or lies anywhere inside it, whatever
// the spelling: each existing folder on the way up is compared by identity.
bool IsWithinFolder(const std::wstring& folder, const std::wstring& path)
{
    FileIdentity folderIdentity;
    if (!IdentityOf(folder, folderIdentity))
        return false;
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return false;
    std::wstring full(needed, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    if (written == 0 || written >= needed)
        return false;
    full.resize(written);
    for (;;) {
        FileIdentity identity;
        if (IdentityOf(full, identity) && identity == folderIdentity)
            return true;
        // Up one level; a root keeps its separator and ends the walk.
        std::wstring parent = full;
        while (!parent.empty() && IsSeparator(parent.back()))
            parent.pop_back();
        const size_t separator = parent.find_last_of(L"\\/");
        if (separator == std::wstring::npos)
            return false;
        parent.resize(separator + 1);
        if (parent == full)
            return false;
        full = parent;
    }
}

} // namespace

bool VFileManager::FileExistsAtPath(const VString& path, bool* isFolder)
{
    if (isFolder != nullptr)
        *isFolder = false;
    const DWORD attributes = AttributesAt(path.Buffer());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (isFolder != nullptr)
        *isFolder = IsFolderAttributes(attributes);
    return true;
}

bool VFileManager::DirectoryExistsAtPath(const VString& path)
{
    return IsFolderAttributes(AttributesAt(path.Buffer()));
}

bool VFileManager::CreateDirectoryAtPathWithAttributes(const VString& path, uint16_t /*permissions*/)
{
    // Folders take their access from the parent's: there are no mode bits.
    std::wstring wide;
    return WidePath(path.Buffer(), wide) && ::CreateDirectoryW(wide.c_str(), nullptr) != 0;
}

bool VFileManager::CreateFullDirectoryAtPathWithAttributes(const VString& path, uint16_t permissions)
{
    const char* cursor = path.Buffer();
    if (cursor == nullptr)
        return false;
    VString built;
    // A network path keeps its server and share, which cannot be made; a
    // path from the drive's root keeps its leading separator.
    if (IsSeparatorChar(cursor[0]) && IsSeparatorChar(cursor[1])) {
        built = "\\\\";
        cursor += 2;
        for (int part = 0; part < 2; ++part) {
            while (IsSeparatorChar(*cursor))
                ++cursor;
            const char* start = cursor;
            while (*cursor != 0 && !IsSeparatorChar(*cursor))
                ++cursor;
            if (part == 1)
                built.Append("\\");
            const VString token(start, static_cast<uint32_t>(cursor - start));
            built.Append(token.Buffer());
        }
    } else if (IsSeparatorChar(cursor[0])) {
        built = "\\";
    }
    while (*cursor != 0) {
        while (IsSeparatorChar(*cursor))
            ++cursor;
        if (*cursor == 0)
            break;
        const char* start = cursor;
        while (*cursor != 0 && !IsSeparatorChar(*cursor))
            ++cursor;
        const VString token(start, static_cast<uint32_t>(cursor - start));
        if (token.Buffer()[token.Length() - 1] == ':') {
            // A drive starts the path afresh.
            built = token;
            continue;
        }
        built.AppendPathComponent(token);
        if (DirectoryExistsAtPath(built))
            continue;
        if (!CreateDirectoryAtPathWithAttributes(built, permissions)) {
            // Someone else may have made it in the meantime.
            if (DirectoryExistsAtPath(built))
                continue;
            VLog::Trace("Failed to create directory %s\n", built.Buffer());
            return false;
        }
    }
    return true;
}

bool VFileManager::IsInvisibleBitSet(const VString& path)
{
    // A path that leads nowhere counts as invisible, as elsewhere.
    const DWORD attributes = AttributesAt(path.Buffer());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

// ---- files

int64_t VFileManager::LengthInBytesOfFileAtPath(const VString& path)
{
    std::wstring wide;
    if (!WidePath(path.Buffer(), wide))
        return path.Buffer() == nullptr || path.Buffer()[0] == 0 ? -1 : -2;
    // The file is not opened, so nothing at the path (a pipe) can keep the caller waiting.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return -2;
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

void VFileManager::OpenUTF8_ifstream(std::ifstream& stream, const VString& path, std::ios_base::openmode mode)
{
    std::wstring wide;
    if (!WidePath(path.Buffer(), wide)) {
        stream.setstate(std::ios_base::failbit);
        return;
    }
    // The runtime's wide open lets other readers and writers in; a failure
    // shows in the stream's state.
    stream.open(wide.c_str(), mode | std::ios_base::in);
}

bool VFileManager::RemoveFileAtPath(const VString& path)
{
    std::wstring wide;
    if (!WidePath(path.Buffer(), wide) || ::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    if (::_wremove(wide.c_str()) == 0)
        return true;
    if (errno == ENOENT)
        VLog::Trace("%s - ERR: %s is a directory or doesn't exist\n", "VFileManager::RemoveFileAtPath", path.Buffer());
    else if (errno == EACCES) // what a folder gives as well
        VLog::Trace("%s - ERR: %s is read only\n", "VFileManager::RemoveFileAtPath", path.Buffer());
    return false;
}

bool VFileManager::RenameFileAtPath(const VString& source, const VString& destination)
{
    std::wstring wideSource;
    std::wstring wideDestination;
    if (!WidePath(source.Buffer(), wideSource) || !WidePath(destination.Buffer(), wideDestination))
        return false;
    if (::GetFileAttributesW(wideSource.c_str()) == INVALID_FILE_ATTRIBUTES ||
        ::GetFileAttributesW(wideDestination.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    // Without the replace flag, a file that appears there meanwhile stays too.
    return ::MoveFileExW(wideSource.c_str(), wideDestination.c_str(), MOVEFILE_COPY_ALLOWED) != 0;
}

namespace {

constexpr size_t kCopyBlockBytes = 65536;

// Closes a stream when the copy ends, however it ends.
class StreamCloser
{
public:
    explicit StreamCloser(FILE* file) : m_file(file) {}
    ~StreamCloser() { Close(); }
    StreamCloser(const StreamCloser&) = delete;
    StreamCloser& operator=(const StreamCloser&) = delete;
    // False when buffered bytes could not be written.
    bool Close()
    {
        FILE* file = m_file;
        m_file = nullptr;
        return file == nullptr || std::fclose(file) == 0;
    }

private:
    FILE* m_file;
};

bool CopyOpenFile(const VString& source, const VString& destination, const std::wstring& wideSource,
                  const std::wstring& wideDestination)
{
    FILE* in = ::_wfopen(wideSource.c_str(), L"rb");
    if (in == nullptr) {
        VLog::Trace("Error opening source file for copying: %s\n", source.Buffer());
        return false;
    }
    StreamCloser inCloser(in);
    // The same file under another name would be emptied by opening it for writing.
    FileIdentity sourceIdentity;
    FileIdentity destinationIdentity;
    if (IdentityOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(in))), sourceIdentity) &&
        IdentityOf(wideDestination, destinationIdentity) && sourceIdentity == destinationIdentity)
        return false;

    FILE* out = ::_wfopen(wideDestination.c_str(), L"wb");
    if (out == nullptr) {
        VLog::Trace("Error opening destination file for copying: %s\n", destination.Buffer());
        return false;
    }
    StreamCloser outCloser(out);
    std::vector<char> block(kCopyBlockBytes);
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), in);
        if (got == 0)
            break;
        if (std::fwrite(block.data(), 1, got, out) < got) {
            VLog::Trace("Error during copy writing to output file: %s\n", destination.Buffer());
            ok = false;
            break;
        }
    }
    // A read error is a failed copy too, as is a close that could not write.
    ok = !std::ferror(in) && ok;
    ok = outCloser.Close() && ok;
    if (!ok)
        VFileManager::RemoveFileAtPath(destination);
    return ok;
}

} // namespace

bool VFileManager::CopyFileAtPath(const VString& source, const VString& destination)
{
    if (source.Buffer() != nullptr && destination.Buffer() != nullptr &&
        std::strcmp(source.Buffer(), destination.Buffer()) == 0)
        return false;
    if (DirectoryExistsAtPath(source))
        return CopyDirectoryAtPath(source.Buffer(), destination.Buffer(), true);
    try {
        std::wstring wideSource;
        std::wstring wideDestination;
        Utf16FromUtf8(source.Buffer(), wideSource);
        Utf16FromUtf8(destination.Buffer(), wideDestination);
        return CopyOpenFile(source, destination, wideSource, wideDestination);
    } catch (...) {
        VLog::Trace("Exception copying file: %s\n", source.Buffer());
        throw VException(VException::kUnknown, nullptr, nullptr, -1);
    }
}

// ---- listings

namespace {

struct FolderEntry
{
    std::string name;
    WIN32_FIND_DATAW data;
};

// An extension given with its leading full stop means the same.
const char* BareExtension(const char* extension)
{
    return extension != nullptr && extension[0] == '.' ? extension + 1 : extension;
}

// The text after the name's last full stop is the extension, ignoring case.
bool NameHasExtension(const std::string& name, const char* extension)
{
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && VString::stricmp(name.c_str() + dot + 1, extension) == 0;
}

bool IsFolderEntry(const WIN32_FIND_DATAW& data)
{
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder's entries as listings show them: without "." and "..", names
// beginning with "._" and system files; with an extension only the files
// that carry it. False when the folder cannot be enumerated.
bool ReadFolder(const char* path, const char* extension, std::vector<FolderEntry>& entries)
{
    extension = BareExtension(extension);
    std::wstring pattern;
    if (!WidePath(path, pattern))
        return false;
    if (!IsSeparator(pattern.back()))
        pattern += L'\\';
    pattern += L'*';
    if (extension != nullptr) {
        pattern += L'.';
        pattern += Utf16FromUtf8(extension);
    }
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return true; // no match at all
    do {
        std::string name = Utf8FromUtf16(data.cFileName);
        if (name.empty() || name == "." || name == ".." || name.compare(0, 2, "._") == 0 ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0)
            continue;
        // The pattern also matches short names and longer extensions.
        if (extension != nullptr && (IsFolderEntry(data) || !NameHasExtension(name, extension)))
            continue;
        entries.push_back(FolderEntry{std::move(name), data});
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return true;
}

VString ChildPath(const char* folder, const char* name)
{
    VString child(folder);
    child.AppendPathComponent(name);
    return child;
}

VObjectRef<VFileInfoArray> ListFolder(const char* path, const char* extension, bool sort, bool fullPaths)
{
    if (path == nullptr || !IsFolderAttributes(AttributesAt(path)))
        return VObjectRef<VFileInfoArray>();
    VObjectRef<VFileInfoArray> listing(VFileInfoArray::NewTyped(), true);
    std::vector<FolderEntry> entries;
    ReadFolder(path, extension, entries);
    for (const FolderEntry& entry : entries) {
        const VString recorded = fullPaths ? ChildPath(path, entry.name.c_str()) : VString(entry.name.c_str());
        // A cut name would name another file, or none: leave such entries out.
        if (recorded.Length() > static_cast<uint32_t>(VFileInfo::kMaxNameLength)) {
            VLog::Trace("Listing leaves out an entry whose path is too long: %s\n", recorded.Buffer());
            continue;
        }
        const WIN32_FIND_DATAW& data = entry.data;
        VObjectRef<VFileInfo> info(VFileInfo::NewFileInfo(), true);
        info->SetFileName(recorded.Buffer());
        info->SetIsDirectory(IsFolderEntry(data));
        info->SetIsWritable((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0);
        info->SetIsReadable(true);
        info->SetIsHidden((data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0);
        info->SetLengthInBytes(
            static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow));
        // The platform's file time: 100 ns steps since 1601-01-01 UTC.
        info->SetModificationDate(static_cast<int64_t>(
            (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime));
        listing->AddObject(info);
    }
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
            const char* name = entry->GetFileName();
            const char* last = std::strrchr(name, '\\');
            const char* slash = std::strrchr(name, '/');
            if (slash != nullptr && (last == nullptr || slash > last))
                last = slash;
            if ((last != nullptr ? last[1] : name[0]) == '.')
                continue;
        }
        listing.AddObject(entry);
    }
    return true;
}

bool VFileManager::CopyDirectoryAtPath(const char* source, const char* destination, bool recursive)
{
    if (source == nullptr || destination == nullptr || std::strcmp(source, destination) == 0 ||
        !IsFolderAttributes(AttributesAt(source)))
        return false;
    // A copy into its own tree would copy itself without end.
    std::wstring wideSource;
    std::wstring wideDestination;
    if (!WidePath(source, wideSource) || !WidePath(destination, wideDestination) ||
        IsWithinFolder(wideSource, wideDestination))
        return false;
    CreateFullDirectoryAtPathWithAttributes(destination, 511);
    std::vector<FolderEntry> entries;
    ReadFolder(source, nullptr, entries);
    for (const FolderEntry& entry : entries) {
        const VString sourceChild = ChildPath(source, entry.name.c_str());
        const VString destinationChild = ChildPath(destination, entry.name.c_str());
        if (IsFolderEntry(entry.data)) {
            if (!CreateFullDirectoryAtPathWithAttributes(destinationChild, 511))
                return false;
            if (recursive && !CopyDirectoryAtPath(sourceChild.Buffer(), destinationChild.Buffer(), true))
                return false;
        } else if (!CopyFileAtPath(sourceChild, destinationChild)) {
            return false;
        }
    }
    return true;
}

} // namespace VFoundation
