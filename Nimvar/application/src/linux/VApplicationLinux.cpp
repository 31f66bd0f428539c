/*
 * Finds the module's path and the process name on Linux, through realpath and /proc.
 */
#include "VApplicationPlatform.h"

#include "VFoundation/VModuleLocation.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace VApplication {
namespace Platform {

std::string BundleLocation(const SModuleBundle& bundle)
{
    // A null libraryPath means this module itself, while an empty one gives an empty result.
    if (bundle.libraryPath == nullptr)
        return std::string(VFoundation::ThisModulePath().Buffer());
    if (bundle.libraryPath[0] == 0)
        return std::string();
    char resolved[PATH_MAX];
    if (::realpath(bundle.libraryPath, resolved) != nullptr)
        return resolved;
    // A path that cannot be resolved, for instance because the file does not exist, is returned as
    // given.
    return bundle.libraryPath;
}

std::string ProcessName()
{
    // The kernel's command name of the process (what ps shows).
    if (FILE* file = std::fopen("/proc/self/comm", "re")) {
        char name[64] = {0};
        const bool read = std::fgets(name, sizeof(name), file) != nullptr;
        std::fclose(file);
        std::string text(read ? name : "");
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (!text.empty())
            return text;
    }
    // Else the executable's file name.
    char executable[PATH_MAX];
    // readlink writes no terminator, so one byte is kept free for the zero added below.
    const ssize_t n = ::readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    if (n <= 0)
        return std::string();
    executable[n] = 0;
    const std::string path(executable);
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole string.
    return path.substr(path.rfind('/') + 1);
}

std::string ModuleInstancePath()
{
    // The loader's bundle names the module here.
    return std::string();
}

} // namespace Platform
} // namespace VApplication
