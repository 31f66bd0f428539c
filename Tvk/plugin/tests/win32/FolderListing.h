#pragma once
// What a folder holds, for the Windows tests of the module's folders.

#include "../../../../Nimvar/VFoundation/tests/win32/FileSupportWin32.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace foldertest {

// Every entry below the folder, relative to it, sub-folders after their
// folder; with recurse false the folder's own names only. Sorted.
inline std::vector<std::string> Entries(const std::string& folder, bool recurse = true)
{
    std::vector<std::string> entries;
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((win32filetest::Wide(folder) + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return entries;
    do {
        const std::string name = win32filetest::Narrow(data.cFileName);
        if (name == "." || name == "..")
            continue;
        entries.push_back(name);
        if (recurse && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            for (const std::string& below : Entries(folder + "\\" + name))
                entries.push_back(name + "\\" + below);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    std::sort(entries.begin(), entries.end());
    return entries;
}

inline bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace foldertest
