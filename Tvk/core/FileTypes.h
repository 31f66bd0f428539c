#pragma once
// Which kind of document a file is, decided by its extension.

#include "VFoundation/VObject.h"

class VString;

class FileTypes : public VObject
{
    V_DECLARE_CLASS(FileTypes)
public:
    // Never instantiated.
    static FileTypes* New() { return nullptr; }

    // True when the extension (as VString::GetPathExtension gives it, without
    // the dot) equals wanted ignoring case.
    static bool DoesFileHaveExtension(const VString& extension, const char* wanted);

private:
    FileTypes() = delete;
};
