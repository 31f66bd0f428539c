#include "VFoundation/VModuleLocation.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace VFoundation {

namespace {

// Any address inside this module.
void AnchorOfThisWindowsModule() {}

// A drive path ("C:\..." or "C:/...") or a network path ("\\server\...").
bool IsAbsoluteWindowsPath(const wchar_t* path)
{
    if (path == nullptr)
        return false;
    if ((path[0] == L'\\' || path[0] == L'/') && path[1] == path[0])
        return true;
    const bool drive = (path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z');
    return drive && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

} // namespace

void* ThisModuleHandle()
{
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&AnchorOfThisWindowsModule), &module))
        return nullptr;
    return module;
}

VString ThisModulePath()
{
    HMODULE module = static_cast<HMODULE>(ThisModuleHandle());
    if (module == nullptr)
        return VString();
    // Paths may exceed MAX_PATH: grow until the whole name fits.
    std::vector<wchar_t> path(MAX_PATH + 1);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return VString();
        if (length < path.size())
            break;
        if (path.size() >= 32768 + 1)
            return VString();
        path.resize(path.size() * 2);
    }
    VString result;
    VString::VStringFromUTF16(path.data(), result);
    return result;
}

VString SystemApplicationSupportFolder()
{
    // The wide environment, since the variable may name a folder outside the ANSI code page.
    std::vector<wchar_t> variable(std::strlen(kSystemApplicationSupportVariable) + 1);
    for (size_t i = 0; i < variable.size(); ++i)
        variable[i] = static_cast<wchar_t>(kSystemApplicationSupportVariable[i]);
    const wchar_t* overridden = ::_wgetenv(variable.data());
    if (IsAbsoluteWindowsPath(overridden)) {
        VString folder;
        VString::VStringFromUTF16(overridden, folder);
        if (!folder.IsEmpty())
            return folder;
    }
    VString folder = ThisModulePath();
    if (folder.IsEmpty())
        return folder;
    folder.DeleteLastPathComponent();
    // A module at a drive's root: the root, not the drive's current folder.
    if (folder.Length() == 2 && folder.Buffer()[1] == ':')
        folder.Append('\\');
    return folder;
}

} // namespace VFoundation
