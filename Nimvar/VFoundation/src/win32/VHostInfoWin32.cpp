/*
 * Answers questions about the host: its special folders, user and computer names, memory,
 * processor and Windows version. Folder questions go through a replaceable IShellFolders object,
 * the system's own unless SetShellFolders has put another in its place; the other facts are asked
 * of Windows directly. The folder getters that return a path throw a VException when they have
 * none to give, while GetShellFolder reports failure as false. GetHostFacts gathers a summary and
 * puts empty text or zero where a fact cannot be had.
 */
#include "VFoundation/VHostInfo.h"

#include "VFoundation/VException.h"
#include "VFoundation/VFileManager.h"

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <functional>

namespace VFoundation {

namespace {

class SystemShellFolders : public VHostArchitecture::IShellFolders
{
public:
    long ShellFolderPath(int csidl, wchar_t* path) override
    {
        return ::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    }
    unsigned WindowsFolderPath(wchar_t* path, unsigned capacity) override
    {
        return ::GetWindowsDirectoryW(path, capacity);
    }
    bool DirectoryExists(const VString& path) override { return VFileManager::DirectoryExistsAtPath(path); }
};

SystemShellFolders s_systemShell;
// Holds a borrowed pointer that is never null and never freed here. A replacement must outlive
// every call that may still be using it.
std::atomic<VHostArchitecture::IShellFolders*> s_shell{&s_systemShell};

VHostArchitecture::IShellFolders& CurrentShell()
{
    // Pairs with the release store in SetShellFolders, so a thread that sees a new object also
    // sees it fully set up.
    return *s_shell.load(std::memory_order_acquire);
}

[[noreturn]] void ThrowFolderFailure(const char* message)
{
    throw VException(0, nullptr, message, -1);
}

// The shell's folder for the CSIDL in UTF-8; false when the shell fails.
bool ShellFolderUTF8(int csidl, VString& folder)
{
    wchar_t path[VHostArchitecture::IShellFolders::kPathCapacity] = {0};
    // The result is an HRESULT, which is negative on failure; the folder is then left as the
    // caller passed it.
    if (CurrentShell().ShellFolderPath(csidl, path) < 0)
        return false;
    VString::VStringFromUTF16(path, folder);
    return true;
}

// Clears the buffer and copies as much of the text as fits with its terminator.
void CopyNameCut(char* buffer, uint32_t size, const char* text)
{
    // The size must not be 0, or size - 1 would wrap round; SystemNameUTF8 turns that case away.
    // Clearing first supplies the terminator, which strncpy leaves out when it cuts: "Nimvar" into
    // 4 bytes gives "Nim" and a zero.
    std::memset(buffer, 0, size);
    if (text != nullptr)
        std::strncpy(buffer, text, size - 1);
}

// The UTF-8 form of a name the system writes into a UTF-16 buffer.
template <class Query>
void SystemNameUTF8(char* buffer, uint32_t size, Query query)
{
    if (buffer == nullptr || size == 0)
        return;
    wchar_t name[512] = {0};
    // Goes in as the buffer's capacity in characters, not bytes.
    DWORD length = 512;
    if (!query(name, &length)) {
        // A failed query leaves the caller an empty name rather than whatever the buffer held
        // before.
        CopyNameCut(buffer, size, nullptr);
        return;
    }
    VString text;
    VString::VStringFromUTF16(name, text);
    CopyNameCut(buffer, size, text.Buffer());
}

bool OSVersionInfo(OSVERSIONINFOA& version)
{
    std::memset(&version, 0, sizeof(version));
    // The call fails unless the structure states its own size, so this follows the clearing and
    // precedes the call.
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return ::GetVersionExA(&version) != 0;
#pragma GCC diagnostic pop
}

// A text value of the first processor's description in the registry.
VString ProcessorRegistryText(const wchar_t* name)
{
    wchar_t text[256] = {0};
    // Counted in bytes, with one character held back: 512 - 2 = 510, so the last of the 256 stays
    // zero. A missing, longer or non-text value gives an empty result.
    DWORD size = sizeof(text) - sizeof(wchar_t);
    VString result;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", name,
                       RRF_RT_REG_SZ, nullptr, text, &size) == ERROR_SUCCESS)
        VString::VStringFromUTF16(text, result);
    return result;
}

double ProcessorRegistryMegahertz()
{
    DWORD megahertz = 0;
    DWORD size = sizeof(megahertz);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", L"~MHz",
                       RRF_RT_REG_DWORD, nullptr, &megahertz, &size) != ERROR_SUCCESS)
        return 0.0;
    return static_cast<double>(megahertz);
}

// The shell's folder, else the fallback when that exists.
VString ShellFolderOrFallback(int csidl, const std::function<VString()>& fallback, const char* failure)
{
    VString folder;
    // The shell's answer is taken without checking that the folder exists; only the fallback is
    // checked, and it is not even worked out unless the shell fails.
    if (ShellFolderUTF8(csidl, folder))
        return folder;
    folder = fallback();
    if (!CurrentShell().DirectoryExists(folder))
        ThrowFolderFailure(failure);
    return folder;
}

} // namespace

void VHostArchitecture::SetShellFolders(IShellFolders* shell)
{
    // Null puts the system's own object back.
    s_shell.store(shell != nullptr ? shell : &s_systemShell, std::memory_order_release);
}

bool VHostArchitecture::GetShellFolder(int csidl, VString& folder)
{
    return ShellFolderUTF8(csidl, folder);
}

bool VHostArchitecture::ShellFolderExists(const VString& path)
{
    return CurrentShell().DirectoryExists(path);
}

int VHostArchitecture::GetOSMajorVersion()
{
    OSVERSIONINFOA version;
    // 0 stands for a version that could not be read.
    return OSVersionInfo(version) ? static_cast<int>(version.dwMajorVersion) : 0;
}

VString VHostArchitecture::GetUserHomeDirectory()
{
    VString folder;
    if (!ShellFolderUTF8(CSIDL_PROFILE, folder))
        ThrowFolderFailure("Failed to get user profile directory.");
    return folder;
}

VString VHostArchitecture::GetUserProfileDirectory()
{
    VString folder;
    if (!ShellFolderUTF8(CSIDL_PROFILE, folder))
        ThrowFolderFailure("Failed to get user profile directory. This is a major error and we cannot continue");
    return folder;
}

VString VHostArchitecture::GetUserDocumentsFolder()
{
    return ShellFolderOrFallback(
        CSIDL_PERSONAL,
        [] {
            // Throws by itself when the profile folder is missing too, so the caller then gets
            // that message instead of the one for documents.
            VString folder = GetUserHomeDirectory();
            folder.AppendPathComponent("My Documents");
            return folder;
        },
        "Failed to get the User documents folder");
}

VString VHostArchitecture::GetProgramFilesFolder()
{
    return ShellFolderOrFallback(
        CSIDL_PROGRAM_FILES, [] { return VString("C:\\Program Files"); }, "Failed to get the Program files folder");
}

VString VHostArchitecture::GetOSFolder()
{
    wchar_t path[IShellFolders::kPathCapacity] = {0};
    if (CurrentShell().WindowsFolderPath(path, IShellFolders::kPathCapacity) == 0)
        ThrowFolderFailure("Failed to get OS folder");
    VString folder;
    VString::VStringFromUTF16(path, folder);
    return folder;
}

void VHostArchitecture::UserName(char* buffer, uint32_t size)
{
    SystemNameUTF8(buffer, size, [](wchar_t* name, DWORD* length) { return ::GetUserNameW(name, length) != 0; });
}

void VHostArchitecture::HostName(char* buffer, uint32_t size)
{
    SystemNameUTF8(buffer, size, [](wchar_t* name, DWORD* length) { return ::GetComputerNameW(name, length) != 0; });
}

void VHostArchitecture::GetHostFacts(SHostFacts& facts)
{
    char name[256];
    HostName(name, sizeof(name));
    facts.hostName = name;
    UserName(name, sizeof(name));
    facts.userName = name;
    // A missing home folder must not cost the caller the remaining facts, so this failure ends
    // here.
    try {
        facts.homeFolder = GetUserHomeDirectory();
    } catch (const VException&) {
        facts.homeFolder = "";
    }

    MEMORYSTATUSEX memory;
    std::memset(&memory, 0, sizeof(memory));
    // Has to be set before the call, which fails without it.
    memory.dwLength = sizeof(memory);
    // Shifting by 20 divides bytes by 1048576: 8589934592 bytes become 8192 megabytes.
    facts.physicalMemoryMegabytes = ::GlobalMemoryStatusEx(&memory) ? memory.ullTotalPhys >> 20 : 0;
    facts.processorMegahertz = ProcessorRegistryMegahertz();
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    facts.processorCount = static_cast<int>(system.dwNumberOfProcessors);
    facts.processorName = ProcessorRegistryText(L"ProcessorNameString");
    facts.operatingSystem = "Windows";
    OSVERSIONINFOA version;
    const bool haveVersion = OSVersionInfo(version);
    facts.systemMajorVersion = haveVersion ? static_cast<int>(version.dwMajorVersion) : 0;
    facts.systemMinorVersion = haveVersion ? static_cast<int>(version.dwMinorVersion) : 0;
}

} // namespace VFoundation
