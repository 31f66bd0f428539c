#include "VApplicationPlatform.h"
#include "win32/VModuleFileWin32.h"

#include "VFoundation/VModuleLocation.h"

#include <windows.h>

#include <vector>

namespace VApplication {
namespace Platform {

namespace {

// Long paths reach 32767 characters.
constexpr DWORD kLongestPath = 32768;

std::string UTF8(const wchar_t* text)
{
    VString result;
    VString::VStringFromUTF16(text, result);
    return std::string(result.Buffer());
}

// The absolute form of the path with backslashes; empty when the system cannot make it.
std::string FullPath(const char* path)
{
    const std::wstring wide = VString(path).GetUTF16String();
    std::vector<wchar_t> full(MAX_PATH + 1);
    for (;;) {
        const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return std::string();
        if (length < full.size())
            return UTF8(full.data());
        if (length > kLongestPath)
            return std::string();
        // The length needed, with its terminator.
        full.resize(length);
    }
}

} // namespace

std::string BundleLocation(const SModuleBundle& bundle)
{
    if (bundle.libraryPath == nullptr)
        return std::string(VFoundation::ThisModulePath().Buffer());
    if (bundle.libraryPath[0] == 0)
        return std::string();
    const std::string full = FullPath(bundle.libraryPath);
    return full.empty() ? std::string(bundle.libraryPath) : full;
}

std::string ProcessName()
{
    // The host's own description, else its executable's file name without
    // its extension.
    std::string description;
    if (Win32::HostVersionText(L"FileDescription", description) && !description.empty())
        return description;
    const std::string executable = UTF8(Win32::ModuleFileName(nullptr).c_str());
    // The name first: a folder's name may hold a full stop.
    const std::string name = executable.substr(executable.find_last_of("\\/") + 1);
    return name.substr(0, name.rfind('.'));
}

} // namespace Platform
} // namespace VApplication
