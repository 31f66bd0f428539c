#pragma once
// The system calls that run a modal loop of their own: the file dialogs, the
// folder browser, drag and drop and the shell's open. Everything that makes
// them goes through this table, so that tests can record what the code hands
// them and answer as a user would; the built-in table calls the system.

#include <windows.h>
#include <commdlg.h>
#include <ole2.h>
#include <shlobj.h>

#include <functional>

namespace VApplication {

struct VModalCalls
{
    std::function<BOOL(OPENFILENAMEW*)> getOpenFileName;
    std::function<BOOL(OPENFILENAMEW*)> getSaveFileName;
    // Why the last file dialog answered FALSE (CommDlgExtendedError); a table
    // without it reads the system's.
    std::function<DWORD()> commDlgExtendedError;
    std::function<PIDLIST_ABSOLUTE(BROWSEINFOW*)> browseForFolder;
    std::function<HRESULT(IDataObject*, IDropSource*, DWORD, DWORD*)> doDragDrop;
    std::function<HINSTANCE(HWND, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, int)>
        shellExecute;

    // The system's own calls.
    static VModalCalls System();
};

// The table in use: the system's unless a test installed one.
const VModalCalls& GetModalCalls();
// Installs a table (null: the system's); answers the one it replaces, null
// for the system's. Not owned: it must outlive its installation.
const VModalCalls* SetModalCalls(const VModalCalls* calls);

} // namespace VApplication
