#pragma once
// File-system services of the libraries. Paths are UTF-8 text; the host
// separator is '/', and '\' is accepted wherever a path is normalised. On
// Windows the host separator is '\', paths reach the system in UTF-16, and
// the other separator turns into the host one where a path is normalised.

#include "VFoundation/VData.h"
#include "VFoundation/VFileInfo.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ios>

class VString;

namespace VFoundation {

// A folder listing: retained file records.
typedef VObjectArrayTmpl<VFileInfo> VFileInfoArray;

class VFileManager : public VObject
{
    V_DECLARE_CLASS(VFileManager)
public:
    VFileManager();
    ~VFileManager() override;
    static VFileManager* New() { return new VFileManager(); }

    // The one default manager, made on first request (no reference passes).
    static VFileManager* DefaultManager();
    static void DeleteDefaultManager();

    // '/' ('\' on Windows).
    static char HostFileSystemPathComponentSeparator();
    // Every '\' becomes '/' (on Windows every '/' becomes '\'), in place;
    // null is ignored.
    static void MakePathUseHostSeparator(char* path);
    static void MakePathUseHostSeparator(VString& path);
    // At least 2 characters long and starting with '/'. On Windows: starting
    // with two '\' or with a drive, a colon and a '\'.
    static bool IsFullyQualifiedPath(const VString& path);

    // Whether anything exists at the path; isFolder (when given) receives
    // whether that is a folder, false when nothing exists.
    static bool FileExistsAtPath(const VString& path, bool* isFolder = nullptr);
    // Something exists there and it is a folder.
    static bool DirectoryExistsAtPath(const VString& path);

    // Creates one folder with the permission bits, as the process's
    // file-creation mask allows (the mask is never changed).
    static bool CreateDirectoryAtPathWithAttributes(const VString& path, uint16_t permissions);
    // Creates every missing folder of the path (a relative path is taken
    // from the root); logs and answers false at the first that fails.
    static bool CreateFullDirectoryAtPathWithAttributes(const VString& path, uint16_t permissions);

    // True for a path that does not resolve to anything; Linux has no
    // invisible attribute, so false for every existing path.
    static bool IsInvisibleBitSet(const VString& path);

    // The file's length; -1 for an empty path, -2 when the file cannot be
    // opened, -3 when its status cannot be read.
    static int64_t LengthInBytesOfFileAtPath(const VString& path);

    // Opens a file by UTF-8 path with the C library's open; null on failure.
    static FILE* nimvar_fopen(const char* path, const char* mode);
    static FILE* nimvar_fopen(const VString& path, const char* mode);
    // Opens the stream on the UTF-8 path; failure shows in the stream's state.
    static void OpenUTF8_ifstream(std::ifstream& stream, const VString& path, std::ios_base::openmode mode);

    // False for an empty path or one where nothing exists; otherwise whether
    // the file was removed.
    static bool RemoveFileAtPath(const VString& path);

#ifdef _WIN32
    // Moves the file; false when the source is missing or anything is at
    // the destination (never replaced).
    static bool RenameFileAtPath(const VString& source, const VString& destination);
    // A file's bytes into the destination (replaced), or a folder's whole
    // tree; false for the same file under any spelling. A failed copy leaves
    // no destination file.
    static bool CopyFileAtPath(const VString& source, const VString& destination);
    // The folder's entries into the destination tree (made as needed); sub-
    // folders copied with recursive, else made empty. False when the
    // destination lies inside the source or any file failed.
    static bool CopyDirectoryAtPath(const char* source, const char* destination, bool recursive);
#endif

    // The whole file as a new data block of the file's length; an empty
    // reference when nothing exists at the path or it cannot be read.
    // Throws VException code 1 when the block cannot be had.
    static VObjectRef<VData> ContentsAtPath(const char* path);

    // The folder's entries ("." and ".." and names beginning with "._"
    // skipped); with an extension (compared ignoring case, without the dot)
    // only the files that end in it. Names or, with fullPaths, folder + "/" +
    // name. Sorted with dirFirstAlphaOrder when asked. An empty reference for
    // a null path or one that is no folder.
    static VObjectRef<VFileInfoArray> DirectoryContentsAtPath(const char* path, const char* extension, bool sort,
                                                              bool fullPaths);
    static VObjectRef<VFileInfoArray> DirectoryContentsAtPath(const VString& path, const char* extension, bool sort,
                                                              bool fullPaths);
    // The same listing appended to the caller's list; with skipHidden the
    // entries whose last component begins with "." are left out. False when
    // there is no listing.
    static bool DirectoryContentsAtPath(VFileInfoArray& listing, const VString& path, const char* extension,
                                        bool sort, bool fullPaths, bool skipHidden);
    // Depth first, full paths: a folder's matching files, then each
    // sub-folder's results in turn.
    static VObjectRef<VFileInfoArray> DirectoryContentsAtPathRecursive(const VString& path, const char* extension,
                                                                       bool sort);

    // Listing order (qsort form, arguments point at element pointers):
    // folders before files, then by name ignoring case.
    static int dirFirstAlphaOrder(const void* a, const void* b);

private:
    static VFileManager* ms_defaultManager;
};

} // namespace VFoundation

using VFoundation::VFileInfoArray;
using VFoundation::VFileManager;
