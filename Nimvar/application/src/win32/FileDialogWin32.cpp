/*
 * Chooses whether VShellOpen launches targets through the shellExecute entry of the modal calls,
 * with the application window as parent.
 */
#include "application/FileDialog.h"

#include "application/VApplication.h"
#include "application/win32/VModalCalls.h"

#include "VFoundation/VShellOpen.h"

namespace VApplication {

void FileDialog::RouteShellOpenThroughModalCalls(bool route)
{
    if (!route) {
        VFoundation::VShellOpen::SetShellFunction(nullptr);
        return;
    }
    VFoundation::VShellOpen::SetShellFunction([](const wchar_t* verb, const wchar_t* target) {
        const HINSTANCE result = GetModalCalls().shellExecute(static_cast<HWND>(GetAppWindow()), verb, target,
                                                              nullptr, nullptr, SW_SHOWNORMAL);
        // ShellExecute signals success by a value above 32; 2, file not found, gives false.
        return reinterpret_cast<INT_PTR>(result) > 32;
    });
}

} // namespace VApplication
