// The device libraries on Windows: the PortAudio (with its ASIO layer) and
// PortMidi DLLs beside this module, never ones found on the search path.

#include "../DeviceLibraries.h"

#include <windows.h>

#include <string>

namespace {

// This module's folder, with its trailing separator; empty when unknown.
std::wstring ModuleFolder()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ModuleFolder), &module))
        return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

} // namespace

namespace devicelibraries {

void MapFunctions(ELibrary which, const char* const* names, int count, void** functions)
{
    for (int i = 0; i < count; ++i)
        functions[i] = nullptr;
    const std::wstring folder = ModuleFolder();
    if (folder.empty())
        return;
    const std::wstring path = folder + (which == ELibrary::kPortAudio ? L"portaudio_x64.dll" : L"portmidi_x64.dll");
    // The library's own dependencies are looked for in its folder first.
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        functions[i] = reinterpret_cast<void*>(GetProcAddress(library, names[i]));
}

} // namespace devicelibraries
