/*
 * Compares a path's extension with a wanted one, ignoring case; a null on either side never
 * matches.
 */
#include "core/FileTypes.h"

#include "VFoundation/VString.h"

V_DEFINE_CLASS(FileTypes, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(FileTypes)

bool FileTypes::DoesFileHaveExtension(const VString& extension, const char* wanted)
{
    if (extension.Buffer() == nullptr || wanted == nullptr)
        return false;
    return VString::stricmp(extension.Buffer(), wanted) == 0;
}
