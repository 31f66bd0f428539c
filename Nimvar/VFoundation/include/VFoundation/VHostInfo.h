#pragma once
// Facts about the host machine: its byte order and byte swapping, the
// processor's features, the user and machine names, the home and
// installed-programs folders, and a fixed text report of these.

#include "VFoundation/VString.h"

#include <cstdint>

namespace VFoundation {

class VHostArchitecture
{
public:
    // Set when the library loads.
    static bool ms_bIsHostBigEndian;
    static bool ms_bIsHostLittleEndian;

    static bool IsHostBigEndian() { return ms_bIsHostBigEndian; }
    static bool IsHostLittleEndian() { return ms_bIsHostLittleEndian; }

    // The value as is on a big-endian host, its four bytes reversed otherwise.
    static uint32_t SwapBigEndianDWORDToHost(uint32_t value);
    // In place.
    static void Swap2Bytes(uint8_t* bytes);
    static void Swap4Bytes(uint8_t* bytes);
    static void Swap8Bytes(uint8_t* bytes);

    // The processor's features, read once by the library's start-up.
    class VCPUInfo
    {
    public:
        static void InitializeClass();

        static bool ms_bHasFPU;
        static bool ms_bHasMMX;
        static bool ms_bHasSSE;
        static bool ms_bHasSSE2;
        static bool ms_bHasSSE3;
        // Supplemental SSE3.
        static bool ms_bHasSSE3_Supp;
        static bool ms_bHasHyperThreading;
    };

#ifdef _WIN32
    // The operating system's major version as the system reports it.
    static int GetOSMajorVersion();

    // The shell's folder queries, replaceable by tests.
    class IShellFolders
    {
    public:
        virtual ~IShellFolders() = default;
        // SHGetFolderPathW: its result (negative on failure) and the path
        // (kPathCapacity characters).
        virtual long ShellFolderPath(int csidl, wchar_t* path) = 0;
        // GetWindowsDirectoryW: the length of the path, 0 on failure.
        virtual unsigned WindowsFolderPath(wchar_t* path, unsigned capacity) = 0;
        // Whether the folder exists (UTF-8 path).
        virtual bool DirectoryExists(const VString& path) = 0;
        static constexpr unsigned kPathCapacity = 261;
    };
    // Null restores the system's own; the caller keeps ownership.
    static void SetShellFolders(IShellFolders* shell);
    // The current shell's folder for the CSIDL in UTF-8; false (folder
    // untouched) when the shell cannot name it.
    static bool GetShellFolder(int csidl, VString& folder);
    // Whether the current shell finds the folder (UTF-8 path).
    static bool ShellFolderExists(const VString& path);

    // The folders below are UTF-8 paths; each throws VException (id 0, no
    // source, stage -1) when the shell cannot name the folder.
    // The Program Files folder, else "C:\Program Files" when that exists.
    static VString GetProgramFilesFolder();
    // The user's profile folder.
    static VString GetUserHomeDirectory();
    static VString GetUserProfileDirectory();
    // The documents folder, else "My Documents" in the profile when that exists.
    static VString GetUserDocumentsFolder();
    // The Windows folder.
    static VString GetOSFolder();
#else
    // Where add-on programs are installed, one folder per maker: "/opt".
    static VString GetProgramFilesFolder();
    // $HOME when it is an absolute path, else the home folder of the user
    // account; empty when neither is known.
    static VString GetUserHomeDirectory();
#endif
    // The login name and the machine's name, cut to size - 1 bytes. The
    // buffer is cleared first (and stays so when the name is unknown); a null
    // buffer or a size of 0 leaves everything untouched.
    static void UserName(char* buffer, uint32_t size);
    static void HostName(char* buffer, uint32_t size);

    // What the host report states.
    struct SHostFacts
    {
        VString hostName;
        VString userName;
        VString homeFolder;
        // The platform gives whole megabytes.
        uint64_t physicalMemoryMegabytes = 0;
        double processorMegahertz = 0.0;
        int processorCount = 0;
        VString processorName;
        VString operatingSystem;
        int systemMajorVersion = 0;
        int systemMinorVersion = 0;
    };
    // This machine's facts.
    static void GetHostFacts(SHostFacts& facts);
    // The report of the facts (numbers always with '.' as the decimal point).
    static void FormatHostReport(const SHostFacts& facts, VString& text);
    // Replaces the text with the report of this machine.
    static void DumpFixedHostPropertiesToString(VString& text);
};

} // namespace VFoundation

using VFoundation::VHostArchitecture;
