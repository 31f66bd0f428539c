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

    // The value as is on a big-endian host, its four bytes reversed otherwise.
    static uint32_t SwapBigEndianDWORDToHost(uint32_t value);
    // In place.
    static void Swap2Bytes(uint8_t* bytes);
    static void Swap4Bytes(uint8_t* bytes);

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
        static bool ms_bHasHyperThreading;
    };

    // Where add-on programs are installed, one folder per maker: "/opt".
    static VString GetProgramFilesFolder();
    // $HOME when it is an absolute path, else the home folder of the user
    // account; empty when neither is known.
    static VString GetUserHomeDirectory();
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
