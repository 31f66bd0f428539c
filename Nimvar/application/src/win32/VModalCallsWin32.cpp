/*
 * Fills a table of callables with the real Win32 file, folder, drag-and-drop and shell functions,
 * and lets a caller put another table in its place. GetModalCalls answers with the installed
 * table, or with the system one while none is installed.
 */
#include "application/win32/VModalCalls.h"

#include <shellapi.h>

namespace VApplication {

namespace {

// Installed and read on the user-interface thread only.
const VModalCalls* s_installed = nullptr;

} // namespace

VModalCalls VModalCalls::System()
{
    VModalCalls calls;
    calls.getOpenFileName = [](OPENFILENAMEW* request) { return GetOpenFileNameW(request); };
    calls.getSaveFileName = [](OPENFILENAMEW* request) { return GetSaveFileNameW(request); };
    calls.commDlgExtendedError = [] { return CommDlgExtendedError(); };
    calls.browseForFolder = [](BROWSEINFOW* request) { return SHBrowseForFolderW(request); };
    calls.doDragDrop = [](IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect) {
        return DoDragDrop(data, source, allowed, effect);
    };
    calls.shellExecute = [](HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                            const wchar_t* folder, int show) {
        return ShellExecuteW(owner, verb, file, parameters, folder, show);
    };
    return calls;
}

const VModalCalls& GetModalCalls()
{
    static const VModalCalls system = VModalCalls::System();
    return s_installed != nullptr ? *s_installed : system;
}

// Only the pointer is kept, so the table must outlive its installation; null goes back to the
// system calls. The previous pointer comes back for the caller to restore.
const VModalCalls* SetModalCalls(const VModalCalls* calls)
{
    const VModalCalls* previous = s_installed;
    s_installed = calls;
    return previous;
}

} // namespace VApplication
