/*
 * Hands a target to the Windows shell's "open" verb once MayOpen has accepted it and it has been
 * converted to UTF-16. The shell call can be replaced through a process-wide slot, and one mutex
 * guards both the swap and the read of that slot.
 */
#include "VFoundation/VShellOpen.h"

#include "VFoundation/VLog.h"

#include "ComForThisThread.h"
#include "Utf16Path.h"

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <utility>

namespace VFoundation {

namespace {

std::mutex& ShellLock()
{
    static std::mutex s_lock;
    return s_lock;
}

VShellOpen::ShellFunction& InstalledShell()
{
    static VShellOpen::ShellFunction s_shell;
    return s_shell;
}

bool SystemShell(const wchar_t* verb, const wchar_t* target)
{
    const HINSTANCE result = ::ShellExecuteW(nullptr, verb, target, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW returns a number typed as a handle: above 32 means success.
    return reinterpret_cast<INT_PTR>(result) > 32;
}


} // namespace

VShellOpen::ShellFunction VShellOpen::SetShellFunction(ShellFunction shell)
{
    std::lock_guard<std::mutex> guard(ShellLock());
    std::swap(InstalledShell(), shell);
    return shell;
}

bool VShellOpen::Open(const char* target)
{
    if (!MayOpen(target))
        return false;
    std::wstring wide;
    if (!win32::Utf16FromUtf8(target, wide) || wide.empty()) {
        VLog::Trace("Refused to open a target that is not UTF-8\n");
        return false;
    }
    // The function is copied under the lock and called after it, so it may itself call
    // SetShellFunction without a deadlock.
    ShellFunction shell;
    {
        std::lock_guard<std::mutex> guard(ShellLock());
        shell = InstalledShell();
    }
    ComForThisThread com;
    const bool opened = shell ? shell(L"open", wide.c_str()) : SystemShell(L"open", wide.c_str());
    if (!opened)
        VLog::Trace("The shell did not open \"%s\"\n", target);
    return opened;
}

} // namespace VFoundation
