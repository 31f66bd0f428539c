#pragma once
// File-system services of the libraries. Paths are UTF-8 text.

#include "VFoundation/VData.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"

#include <cstdio>

class VString;

namespace VFoundation {

class VFileManager : public VObject
{
    V_DECLARE_CLASS(VFileManager)
public:
    VFileManager();
    ~VFileManager() override;
    static VFileManager* New() { return new VFileManager(); }

    // '/'.
    static char HostFileSystemPathComponentSeparator();

    // Opens a file by UTF-8 path with the C library's open; null on failure.
    static FILE* nimvar_fopen(const char* path, const char* mode);
    static FILE* nimvar_fopen(const VString& path, const char* mode);

    // The whole file as a new data block of the file's length; an empty
    // reference when nothing exists at the path or it cannot be read.
    // Throws VException code 1 when the block cannot be had.
    static VObjectRef<VData> ContentsAtPath(const char* path);
};

} // namespace VFoundation

using VFoundation::VFileManager;
