/*
 * Finds the user's, the machine's and the system's folders on Windows, asking the shell first in
 * most cases and sometimes falling back to a path built by hand. The getters differ in how they
 * fail: some return false or an empty string, some throw a VException, and the program files
 * lookup ends in a fixed path. Desktop, System and Fonts share ShellFolderOrExisting, which takes
 * its fallback as a function so that the path is built only when the shell gave none.
 */
#include "application/VApplicationFolders.h"

#include "VApplicationFoldersPlatform.h"
#include "VApplicationPlatform.h"

#include "VFoundation/VException.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VHostInfo.h"
#include "VFoundation/VLog.h"

#include <shlobj.h>
#include <windows.h>

#include <functional>
#include <string>

namespace VApplication {

namespace {

void TraceFailure(const VException& exception)
{
    VLog::Trace("%s\n", exception.DescriptionText().Buffer());
}

[[noreturn]] void ThrowFolderFailure(const char* message)
{
    throw VException(0, nullptr, message, -1);
}

// The shell's folder (csidl < 0: none asked), else the fallback when it
// exists, else the failure thrown.
VString ShellFolderOrExisting(int csidl, const std::function<VString()>& fallback, const char* failure)
{
    VString folder;
    // The shell's answer is taken as it is; only the fallback below is tested for existence.
    if (csidl >= 0 && VHostArchitecture::GetShellFolder(csidl, folder))
        return folder;
    folder = fallback();
    if (!VHostArchitecture::ShellFolderExists(folder))
        ThrowFolderFailure(failure);
    return folder;
}

// The named folder inside the Windows folder, for a lazy fallback.
std::function<VString()> InWindowsFolder(const char* name)
{
    // Captures the pointer and not the text, so the name must outlive the returned function; the
    // callers pass literals. GetWindowsFolder may throw from in here, and its message then
    // replaces the caller's.
    return [name] {
        VString folder = VApplicationFolders::GetWindowsFolder();
        folder.AppendPathComponent(name);
        return folder;
    };
}

// The system's temporary path with its final backslash; empty when it fails.
VString SystemTempPath()
{
    wchar_t path[VHostArchitecture::IShellFolders::kPathCapacity] = {0};
    VString folder;
    const DWORD length = ::GetTempPathW(VHostArchitecture::IShellFolders::kPathCapacity, path);
    // When the buffer is too small, GetTempPathW returns the size it needs, which is not below the
    // capacity, so a cut path is never used.
    if (length > 0 && length < VHostArchitecture::IShellFolders::kPathCapacity)
        VString::VStringFromUTF16(path, folder);
    return folder;
}

} // namespace

bool VApplicationFolders::GetUserApplicationSupportFolder(VString& out)
{
    // Cleared first, so that each return of false leaves the caller an empty string.
    out = "";
    VString folder;
    if (VHostArchitecture::GetShellFolder(CSIDL_APPDATA, folder)) {
        out = folder;
        return true;
    }
    // Module start-up asks for this folder: a missing profile is an unknown
    // folder here, not an exception out of the library's entry.
    try {
        folder = VHostArchitecture::GetUserHomeDirectory();
    } catch (const VException& exception) {
        TraceFailure(exception);
        folder = "";
    }
    if (folder.IsEmpty()) {
        VLog::Trace("Failed to get the User's documents folder\n");
        return false;
    }
    // The older place inside the home folder, accepted only if it is there already; nothing is
    // created.
    folder.AppendPathComponent("Application Data");
    if (!VFileManager::DirectoryExistsAtPath(folder)) {
        VLog::Trace("Failed to get the User's Application Data folder\n");
        return false;
    }
    out = folder;
    return true;
}

VString VApplicationFolders::GetUserDocumentsFolder()
{
    // Callers take an empty folder for an unknown one, as on every platform.
    try {
        return VHostArchitecture::GetUserDocumentsFolder();
    } catch (const VException& exception) {
        TraceFailure(exception);
        return VString();
    }
}

VString VApplicationFolders::GetUserCacheFolder()
{
    VString folder;
    VHostArchitecture::GetShellFolder(CSIDL_LOCAL_APPDATA, folder);
    return folder;
}

VString VApplicationFolders::GetUserHomeFolder()
{
    return VHostArchitecture::GetUserProfileDirectory();
}

VString VApplicationFolders::GetUserDesktopFolder()
{
    return ShellFolderOrExisting(
        CSIDL_DESKTOPDIRECTORY,
        [] {
            VString folder = GetUserHomeFolder();
            folder.AppendPathComponent("Desktop");
            return folder;
        },
        "Failed to get the User desktop folder");
}

VString VApplicationFolders::GetCachedDesktopFolder()
{
    VString folder = GetModuleString(kDesktopFolderString);
    if (folder.IsEmpty()) {
        folder = GetUserDesktopFolder();
        // Reached only when the lookup succeeded: a throw above stores nothing, and the next call
        // tries again.
        StoreModuleString(kDesktopFolderString, folder.Buffer());
    }
    return folder;
}

VString VApplicationFolders::GetProgramFilesFolder(int selector)
{
    // Selector 1 asks for the x86 folder, 0 and 2 for the plain one. Another value, such as 3,
    // gives -1 and goes straight to the search over drives.
    const int csidl = selector == 1 ? CSIDL_PROGRAM_FILESX86
                      : selector == 0 || selector == 2 ? CSIDL_PROGRAM_FILES
                                                       : -1;
    VString folder;
    if (csidl >= 0 && VHostArchitecture::GetShellFolder(csidl, folder))
        return folder;
    // Takes the first drive from C to Z that has the folder: with none on C and one on D, the
    // result is D:\Program Files.
    for (char drive = 'C'; drive <= 'Z'; ++drive) {
        char candidate[] = "C:\\Program Files";
        candidate[0] = drive;
        if (VHostArchitecture::ShellFolderExists(VString(candidate)))
            return VString(candidate);
    }
    // The last resort is returned without being tested, so this method reports no failure of its
    // own.
    return VString("C:\\Program Files");
}

VString VApplicationFolders::GetSystemFolder(int selector)
{
    // A selector other than 0, 1 or 2 skips the shell and uses System32 inside the Windows folder.
    const int csidl = selector == 1 ? CSIDL_SYSTEMX86 : selector == 0 || selector == 2 ? CSIDL_SYSTEM : -1;
    return ShellFolderOrExisting(
        csidl, InWindowsFolder("System32"),
        "Failed to get the System 32 directory in either SHGetFolderPath or Windows\\Sys32");
}

VString VApplicationFolders::GetFontsFolder()
{
    return ShellFolderOrExisting(
        CSIDL_FONTS, InWindowsFolder("Fonts"),
        "Failed to get the Fonts directory in either SHGetFolderPath or Windows\\Fonts");
}

VString VApplicationFolders::GetWindowsFolder()
{
    try {
        return VHostArchitecture::GetOSFolder();
    } catch (const VException&) {
        // Replaces the exception with one carrying this message. The call never returns, so no
        // value is needed after it.
        ThrowFolderFailure("Failed to store windows directory during variable parsing");
    }
}

VString VApplicationFolders::GetTemporaryFolder()
{
    const std::string path = SystemTempPath().Buffer();
    if (path.empty())
        ThrowFolderFailure("Failed to get the temp directory");
    return VString(path.substr(0, path.size() - 1).c_str());
}

VString VApplicationFolders::GetTempFolderPath()
{
    return SystemTempPath();
}

std::vector<VString> Platform::MachineDataFolders()
{
    // The application data of all users, where an installer may put data.
    std::vector<VString> folders;
    VString folder;
    // Gives one folder or none, so callers must accept an empty list.
    if (VHostArchitecture::GetShellFolder(CSIDL_COMMON_APPDATA, folder) && !folder.IsEmpty())
        folders.push_back(folder);
    return folders;
}

std::vector<VString> Platform::SystemDataFolders()
{
    return std::vector<VString>();
}

} // namespace VApplication
