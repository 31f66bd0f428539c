#pragma once
// A shell for the Windows folder tests: it answers the folders it is given,
// fails every other query, and is installed for its lifetime.

#include "../../../VFoundation/tests/win32/FileSupportWin32.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VHostInfo.h"

#include <windows.h>

#include <cwchar>
#include <map>
#include <string>

namespace win32apptest {

class FakeShell : public VHostArchitecture::IShellFolders
{
public:
    FakeShell() { VHostArchitecture::SetShellFolders(this); }
    explicit FakeShell(std::map<int, std::string> answers)
        : FakeShell()
    {
        folders = std::move(answers);
    }
    ~FakeShell() override { VHostArchitecture::SetShellFolders(nullptr); }
    FakeShell(const FakeShell&) = delete;
    FakeShell& operator=(const FakeShell&) = delete;

    long ShellFolderPath(int csidl, wchar_t* path) override
    {
        const auto found = folders.find(csidl);
        if (found == folders.end())
            return E_FAIL;
        const std::wstring wide = win32filetest::Wide(found->second);
        std::wcsncpy(path, wide.c_str(), kPathCapacity - 1);
        return S_OK;
    }
    unsigned WindowsFolderPath(wchar_t*, unsigned) override { return 0; }
    bool DirectoryExists(const VString& path) override { return VFileManager::DirectoryExistsAtPath(path); }

    // CSIDL -> UTF-8 folder.
    std::map<int, std::string> folders;
};

} // namespace win32apptest
