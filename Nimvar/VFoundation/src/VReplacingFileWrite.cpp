#include "VFoundation/VReplacingFile.h"

namespace VFoundation {

bool WriteReplacingFile(const std::string& targetPath, const void* bytes, size_t length, int forcedMode)
{
    // Not committed, the temporary file goes with the object.
    VReplacingFile file(targetPath, forcedMode);
    return file.IsOpen() && WriteAllToDescriptor(file.Descriptor(), bytes, length) && file.Commit();
}

} // namespace VFoundation
