// The folder of the files dragged out of the window: one per library start,
// made with a unique name below <local application data>\<maker>\<module>,
// so two processes never share one and a stop removes only its own. The
// user's local application data is already private to the user.

#include "VCtrl/CDragMapper.h"

#include "application/VApplication.h"
#include "application/VApplicationFolders.h"

#include "VFoundation/VFileManager.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace VCtrl {

namespace {

std::wstring s_exportFolder;

std::wstring WideOf(const VString& text)
{
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.Buffer(), -1, nullptr, 0);
    if (units <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.Buffer(), -1, &wide[0], units);
    wide.resize(static_cast<size_t>(units - 1));
    return wide;
}

// A name that stays one folder below the cache folder.
bool SafeFolderName(const char* name)
{
    return name != nullptr && name[0] != '\0' && name[0] != '.' && std::strpbrk(name, "\\/:") == nullptr;
}

// Everything below the folder and the folder itself. A link inside (a
// junction) goes as a link: what it points at stays.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            // A file that will not go leaves its folder behind; the rest still goes.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                DeleteFileW(path.c_str());
            else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                RemoveDirectoryW(path.c_str());
            else
                RemoveTree(path);
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace

VString CDragMapper::GetExportFolder()
{
    VString folder;
    if (!s_exportFolder.empty()) {
        VString::VStringFromUTF16(s_exportFolder.c_str(), folder);
        return folder;
    }
    VString base = VApplication::VApplicationFolders::GetUserCacheFolder();
    if (base.IsEmpty())
        return VString();
    for (const VString& name : {VApplication::GetManufacturerName(), VApplication::GetModuleName()})
        if (SafeFolderName(name.Buffer()))
            base.AppendPathComponent(name.Buffer());
    if (!VFileManager::CreateFullDirectoryAtPathWithAttributes(base, 0700))
        return VString();
    const std::wstring parent = WideOf(base);
    if (parent.empty())
        return VString();
    // CreateDirectoryW fails on a name that exists: another process's or a
    // left-over folder is never taken over.
    unsigned long long seed = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        wchar_t name[32];
        std::swprintf(name, 32, L"drag-%08lx", static_cast<unsigned long>(seed >> 32));
        const std::wstring path = parent + (parent.back() == L'\\' ? L"" : L"\\") + name;
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            s_exportFolder = path;
            VString::VStringFromUTF16(s_exportFolder.c_str(), folder);
            return folder;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return VString();
}

void CDragMapper::RemoveExportFolder()
{
    if (s_exportFolder.empty())
        return;
    RemoveTree(s_exportFolder);
    s_exportFolder.clear();
}

} // namespace VCtrl
