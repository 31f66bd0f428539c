/*
 * Gathers facts about the machine and its user from the environment, the password database, /proc,
 * /sys and a few system calls. GetHostFacts fills the whole structure by way of the other methods
 * and helpers. A source that fails is replaced by the next one, or in the end by an empty text or
 * 0, so callers get no error to handle.
 */
#include "VFoundation/VHostInfo.h"

#include "VFoundation/VCLocale.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace VFoundation {

namespace {

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// The password-database entry of the real user, or false.
template <class Use>
bool WithUserEntry(Use use)
{
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A user without an entry gives a return of 0 with found still null, hence both tests.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    // The entry's strings lie in buffer, which is gone once this returns, so the callback must
    // copy what it wants to keep.
    return use(*found);
}

// Clears the buffer and copies as much of the text as fits with its terminator.
void CopyCut(char* buffer, uint32_t size, const char* text)
{
    // The size must not be 0, or size - 1 would wrap round; the public methods check this first.
    // strncpy adds no terminator to a text it cuts, so the zeros do: "linux" in 4 bytes leaves
    // "lin".
    std::memset(buffer, 0, size);
    if (text != nullptr)
        std::strncpy(buffer, text, size - 1);
}

// The value of the first "key : value" line of a /proc text file with that key.
std::string ProcValue(const char* path, const char* key)
{
    FILE* file = std::fopen(path, "re");
    if (file == nullptr)
        return std::string();
    std::string result;
    char line[512];
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        // Compares only the start of the line, so a key must not also begin an earlier line that
        // is not meant.
        if (std::strncmp(line, key, keyLength) != 0)
            continue;
        const char* colon = std::strchr(line + keyLength, ':');
        if (colon == nullptr)
            continue;
        const char* value = colon + 1;
        while (*value == ' ' || *value == '\t')
            ++value;
        // From "cpu MHz : 2400.000" and its newline, "2400.000" is left.
        result = value;
        while (!result.empty() && (result.back() == '\n' || result.back() == ' '))
            result.pop_back();
        break;
    }
    std::fclose(file);
    return result;
}

// The processor's top clock: cpufreq's maximum (kHz), else what /proc/cpuinfo reports now.
double ProcessorMegahertz()
{
    if (FILE* file = std::fopen("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "re")) {
        char text[64] = {0};
        const bool read = std::fgets(text, sizeof(text), file) != nullptr;
        std::fclose(file);
        // The C locale's parser is needed for /proc's decimal point: under a locale with a decimal
        // comma, "2400.500" would stop at 2400. The value here is in kHz, so 3600000 gives 3600.0.
        const double kilohertz = read ? CLocaleStrtod(text, nullptr) : 0.0;
        if (kilohertz > 0.0)
            return kilohertz / 1000.0;
    }
    const std::string megahertz = ProcValue("/proc/cpuinfo", "cpu MHz");
    return megahertz.empty() ? 0.0 : CLocaleStrtod(megahertz.c_str(), nullptr);
}

} // namespace

VString VHostArchitecture::GetProgramFilesFolder()
{
    return VString("/opt");
}

// HOME comes first, then the password database. A relative path from either is refused, and the
// result is empty if neither serves.
VString VHostArchitecture::GetUserHomeDirectory()
{
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home))
        return VString(home);
    VString folder;
    WithUserEntry([&folder](const struct passwd& user) {
        if (!IsAbsolute(user.pw_dir))
            return false;
        folder = user.pw_dir;
        return true;
    });
    return folder;
}

void VHostArchitecture::UserName(char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    CopyCut(buffer, size, nullptr);
    if (!WithUserEntry([buffer, size](const struct passwd& user) {
            CopyCut(buffer, size, user.pw_name);
            return true;
        }))
        CopyCut(buffer, size, std::getenv("LOGNAME"));
}

void VHostArchitecture::HostName(char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    char name[256] = {0};
    // One byte less is offered than the array holds, so a cut name still ends in a zero.
    CopyCut(buffer, size, ::gethostname(name, sizeof(name) - 1) == 0 ? name : nullptr);
}

void VHostArchitecture::GetHostFacts(SHostFacts& facts)
{
    char name[256];
    HostName(name, sizeof(name));
    facts.hostName = name;
    UserName(name, sizeof(name));
    facts.userName = name;
    facts.homeFolder = GetUserHomeDirectory();

    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // Shifting by 20 divides by 1048576: 4194304 pages of 4096 bytes give 16384. sysconf returns
    // -1 on failure, which the signed tests catch before the casts.
    facts.physicalMemoryMegabytes =
        pages > 0 && pageSize > 0 ? (static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)) >> 20 : 0;
    facts.processorMegahertz = ProcessorMegahertz();
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    facts.processorCount = processors > 0 ? static_cast<int>(processors) : 0;

    struct utsname system;
    const bool haveSystem = ::uname(&system) == 0;
    const std::string model = ProcValue("/proc/cpuinfo", "model name");
    // Where /proc/cpuinfo has no "model name" line, as on many ARM machines, uname's machine name
    // stands in.
    facts.processorName = !model.empty() ? model.c_str() : (haveSystem ? system.machine : "");
    facts.operatingSystem = haveSystem ? system.sysname : "Linux";
    // Zeroed first because sscanf leaves alone what it cannot match. A release of "6.8.0-generic"
    // gives 6 and 8.
    facts.systemMajorVersion = 0;
    facts.systemMinorVersion = 0;
    if (haveSystem)
        std::sscanf(system.release, "%d.%d", &facts.systemMajorVersion, &facts.systemMinorVersion);
}

} // namespace VFoundation
