/*
 * Answers questions about the host processor and formats a text report on the machine. The
 * byte-order flags are fixed at compile time and steer SwapBigEndianDWORDToHost, while the helpers
 * that swap 2, 4 or 8 bytes reverse them in place without looking at the flags. The processor
 * feature flags stay false until InitializeClass has run. DumpFixedHostPropertiesToString gathers
 * the facts and hands them to FormatHostReport, which works only from those facts and the byte
 * order.
 */
#include "VFoundation/VHostInfo.h"

#include "VFoundation/VCLocale.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace VFoundation {

// Known at compile time, so set before any other code of the library runs.
bool VHostArchitecture::ms_bIsHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
bool VHostArchitecture::ms_bIsHostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

uint32_t VHostArchitecture::SwapBigEndianDWORDToHost(uint32_t value)
{
    if (ms_bIsHostBigEndian)
        return value;
    // On a little-endian host the four bytes trade places end for end: 0x01020304 becomes
    // 0x04030201.
    return ((value & 0x000000ffu) << 24) | ((value & 0x0000ff00u) << 8) | ((value & 0x00ff0000u) >> 8) |
           ((value & 0xff000000u) >> 24);
}

void VHostArchitecture::Swap2Bytes(uint8_t* bytes)
{
    const uint8_t first = bytes[0];
    bytes[0] = bytes[1];
    bytes[1] = first;
}

void VHostArchitecture::Swap4Bytes(uint8_t* bytes)
{
    uint8_t b = bytes[0];
    bytes[0] = bytes[3];
    bytes[3] = b;
    b = bytes[1];
    bytes[1] = bytes[2];
    bytes[2] = b;
}

void VHostArchitecture::Swap8Bytes(uint8_t* bytes)
{
    // Four swaps are enough for eight bytes, since i and 7 - i meet in the middle; running on to 8
    // would undo the work.
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = bytes[i];
        bytes[i] = bytes[7 - i];
        bytes[7 - i] = b;
    }
}

// On processors other than x86 these false defaults are never changed.
bool VHostArchitecture::VCPUInfo::ms_bHasFPU = false;
bool VHostArchitecture::VCPUInfo::ms_bHasMMX = false;
bool VHostArchitecture::VCPUInfo::ms_bHasSSE = false;
bool VHostArchitecture::VCPUInfo::ms_bHasSSE2 = false;
bool VHostArchitecture::VCPUInfo::ms_bHasSSE3 = false;
bool VHostArchitecture::VCPUInfo::ms_bHasSSE3_Supp = false;
bool VHostArchitecture::VCPUInfo::ms_bHasHyperThreading = false;

void VHostArchitecture::VCPUInfo::InitializeClass()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // CPUID leaf 1 reports the feature bits in EDX and ECX. __get_cpuid returns 0 when the
    // processor lacks the leaf, and the flags then keep their false defaults.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        ms_bHasFPU = (edx & (1u << 0)) != 0;
        ms_bHasMMX = (edx & (1u << 23)) != 0;
        ms_bHasSSE = (edx & (1u << 25)) != 0;
        ms_bHasSSE2 = (edx & (1u << 26)) != 0;
        ms_bHasSSE3 = (ecx & (1u << 0)) != 0;
        ms_bHasSSE3_Supp = (ecx & (1u << 9)) != 0;
        ms_bHasHyperThreading = (edx & (1u << 28)) != 0;
    }
#endif
}

namespace {

// At most this many bytes of the host and user names go into the report.
constexpr size_t kReportNameLimit = 119;

void AppendLimited(VString& text, const VString& value, size_t limit)
{
    // The length is compared first, so the copy never reads past the end of a name shorter than
    // the limit.
    const size_t n = value.Length() < limit ? value.Length() : limit;
    text.Append(VString(value.Buffer(), static_cast<uint32_t>(n)).Buffer());
}

} // namespace

void VHostArchitecture::FormatHostReport(const SHostFacts& facts, VString& text)
{
    // Lives until the function returns, so it covers every Format call below.
    const VCLocaleScope cLocale;
    VString line;
    // Assignment, not Append: whatever the caller had in text is replaced.
    text = "\nDetecting host architecture:\n";
    text.Append("HostName:           ");
    AppendLimited(text, facts.hostName, kReportNameLimit);
    text.Append("\n");
    text.Append("UserName:           ");
    AppendLimited(text, facts.userName, kReportNameLimit);
    text.Append("\n");
    text.Append("UserHome:           ");
    text.Append(facts.homeFolder.Buffer());
    text.Append("\n");
    line.Format("Byte order:         %s-endian\n", IsHostBigEndian() ? "Big" : "Little");
    text << line;

    // Each unit is used only when the size lies strictly above it.
    const uint64_t bytes = facts.physicalMemoryMegabytes << 20;
    // Sizes come in whole megabytes, so 16384 prints as 16.000 GB, while exactly 1024 is not above
    // 2^30 bytes and prints as 1024.000 MB. The plain byte branch is reached only by 0.
    const double size = static_cast<double>(bytes);
    if (bytes > (uint64_t(1) << 40))
        line.Format("Physical Memory:    %05.3lf TB\n", size / static_cast<double>(uint64_t(1) << 40));
    else if (bytes > (uint64_t(1) << 30))
        line.Format("Physical Memory:    %05.3lf GB\n", size / static_cast<double>(uint64_t(1) << 30));
    else if (bytes > (uint64_t(1) << 20))
        line.Format("Physical Memory:    %05.3lf MB\n", size / static_cast<double>(uint64_t(1) << 20));
    else if (bytes > (uint64_t(1) << 10))
        line.Format("Physical Memory:    %05.3lf kB\n", size / static_cast<double>(uint64_t(1) << 10));
    else
        line.Format("Physical Memory:    %d B\n", static_cast<int>(bytes));
    text << line;

    line.Format("CPU speed:          %08.3f MHz\n", facts.processorMegahertz);
    text << line;
    line.Format("Number of CPUs:     %i\n", facts.processorCount);
    text << line;
    line.Format("Processor name:     %s\n", facts.processorName.Buffer());
    text << line;
    line.Format("Operating system:   %s\n", facts.operatingSystem.Buffer());
    text << line;
    line.Format("OS major version:   %i\n", facts.systemMajorVersion);
    text << line;
    line.Format("   minor version:   %i\n", facts.systemMinorVersion);
    text << line;
    text.Append("\n");
}

void VHostArchitecture::DumpFixedHostPropertiesToString(VString& text)
{
    SHostFacts facts;
    GetHostFacts(facts);
    FormatHostReport(facts, text);
}

} // namespace VFoundation
