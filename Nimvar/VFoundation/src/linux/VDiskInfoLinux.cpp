/*
 * Turns the system's mount table into the two shared lists of volume names and volume facts. The
 * table is read whole, ListedVolumesOfMountTable picks the lines that count as volumes, and each
 * of these is then asked for its sizes and given a drive type. Network file systems must be
 * dropped before that step, since statvfs is what could block on them. The lists are built once:
 * later calls return as soon as either exists.
 */
#include "VFoundation/VDiskInfo.h"

#include "VFoundation/VObjectRef.h"

#include <sys/statvfs.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

namespace VFoundation {

namespace {

// Kernel and memory file systems: nothing a user would call a volume.
const char* const kPseudoFileSystems[] = {
    "proc",     "sysfs",    "devtmpfs", "devpts",      "tmpfs",     "ramfs",      "cgroup",
    "cgroup2",  "securityfs", "pstore", "bpf",         "debugfs",   "tracefs",    "mqueue",
    "hugetlbfs", "configfs", "fusectl", "binfmt_misc", "autofs",    "rpc_pipefs", "nsfs",
    "efivarfs", "selinuxfs", "nfsd",    "sockfs",      "pipefs",    "cpuset",     "fuse.portal",
};

// Other machines' file systems: not local volumes, and asking a dead server
// for its sizes can block start-up for minutes.
const char* const kNetworkFileSystems[] = {
    "nfs",    "nfs4",   "cifs",     "smb3",       "smbfs",       "ncpfs",          "afs",
    "9p",     "coda",   "ceph",     "glusterfs",  "lustre",      "gpfs",           "beegfs",
    "orangefs", "pvfs2", "sshfs",   "davfs",      "fuse.sshfs",  "fuse.ceph-fuse", "fuse.glusterfs",
    "fuse.davfs2", "fuse.s3fs", "fuse.rclone", "fuse.curlftpfs", "fuse.gcsfuse",
};

// Only a whole name matches, so "fuse.sshfs" needs an entry beside "sshfs", and a type in neither
// list, such as "fuseblk", passes as a volume.
bool IsOneOf(const char* text, const char* const* list, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(text, list[i]) == 0)
            return true;
    return false;
}

// The mount table writes space, tab, newline and backslash as \ooo.
std::string Unescape(const char* field)
{
    std::string out;
    for (const char* c = field; *c != 0; ++c) {
        // "\040" becomes 0 * 64 + 4 * 8 + 0 = 32, a space. The tests run left to right and stop at
        // the terminator, so a backslash near the end of the field reads nothing beyond it. A
        // first digit of at most 3 keeps the value within one byte.
        if (c[0] == '\\' && c[1] >= '0' && c[1] <= '3' && c[2] >= '0' && c[2] <= '7' && c[3] >= '0' && c[3] <= '7') {
            out.push_back(static_cast<char>((c[1] - '0') * 64 + (c[2] - '0') * 8 + (c[3] - '0')));
            // Three here and one from the loop step over the whole escape.
            c += 3;
        } else {
            out.push_back(*c);
        }
    }
    return out;
}

bool ReadFlagFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    // A flag file that is not there counts as "no", which lets the caller simply try both places.
    if (file == nullptr)
        return false;
    const int c = std::fgetc(file);
    std::fclose(file);
    return c == '1';
}

// A block device is removable when the kernel says so of it or of the disk
// its partition belongs to.
bool IsRemovableDevice(const std::string& device)
{
    if (device.compare(0, 5, "/dev/") != 0)
        return false;
    char resolved[PATH_MAX];
    // Links such as those in /dev/disk/by-uuid are resolved first, because /sys/class/block goes
    // by the kernel's own device names.
    const std::string real = ::realpath(device.c_str(), resolved) != nullptr ? std::string(resolved) : device;
    const std::string name = real.substr(real.find_last_of('/') + 1);
    if (name.empty())
        return false;
    const std::string base = "/sys/class/block/" + name;
    // The entry for a partition such as sdb1 is a link into its disk's folder, so ".." from there
    // leads to sdb, which holds the flag.
    return ReadFlagFile(base + "/removable") || ReadFlagFile(base + "/../removable");
}

// The whole mount table; a table cut at the limit loses its last, partial line.
std::string ReadMountTable(const char* path)
{
    constexpr size_t kMaxTableSize = 16 * 1024 * 1024;
    std::string table;
    FILE* file = path != nullptr ? std::fopen(path, "re") : nullptr;
    if (file == nullptr)
        return table;
    char buffer[8192];
    size_t n;
    while (table.size() < kMaxTableSize && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        table.append(buffer, n);
    std::fclose(file);
    // Without a newline rfind gives npos, npos + 1 wraps to 0, and the whole table is erased.
    if (table.size() >= kMaxTableSize)
        table.erase(table.rfind('\n') + 1);
    return table;
}

} // namespace

std::vector<VDiskInfo::SMountedVolume> VDiskInfo::ListedVolumesOfMountTable(const std::string& table)
{
    std::vector<SMountedVolume> volumes;
    std::unordered_set<std::string> listed;
    size_t start = 0;
    while (start < table.size()) {
        size_t end = table.find('\n', start);
        // The last line may lack its newline; start then ends up past the table's size and the
        // loop stops.
        if (end == std::string::npos)
            end = table.size();
        std::string line = table.substr(start, end - start);
        start = end + 1;
        char* save = nullptr;
        // strtok_r writes terminators into the text it splits, hence the copy of the line. The
        // three fields point into that copy and last only for this round.
        const char* device = ::strtok_r(&line[0], " \t", &save);
        const char* mountPoint = ::strtok_r(nullptr, " \t", &save);
        const char* type = ::strtok_r(nullptr, " \t", &save);
        if (device == nullptr || mountPoint == nullptr || type == nullptr)
            continue;
        if (IsOneOf(type, kPseudoFileSystems, sizeof(kPseudoFileSystems) / sizeof(kPseudoFileSystems[0])) ||
            IsOneOf(type, kNetworkFileSystems, sizeof(kNetworkFileSystems) / sizeof(kNetworkFileSystems[0])))
            continue;
        // Decoded only after the split: an escaped space turned back earlier would cut a mount
        // point in two.
        SMountedVolume volume{Unescape(device), Unescape(mountPoint), type};
        // "/home" and "/net" are left out by exact path; a volume mounted below them, such as
        // /home/data, is listed.
        if (volume.path.empty() || volume.path[0] != '/' || volume.path == "/home" || volume.path == "/net")
            continue;
        // A folder mounted over again is one volume (machines with many
        // containers have thousands of lines).
        if (listed.insert(volume.path).second)
            volumes.push_back(std::move(volume));
    }
    return volumes;
}

void VDiskInfo::InitializeVolumeInformation()
{
    InitializeVolumeInformationFromTable("/proc/self/mounts");
}

void VDiskInfo::InitializeVolumeInformationFromTable(const char* mountTablePath)
{
    if (VDISK_INFO_VOLUME_NAMES != nullptr || VDISK_INFO_VOLUME_INFO != nullptr)
        return;
    VDISK_INFO_VOLUME_NAMES = VObjectArrayTmpl<VString>::NewTyped();
    VDISK_INFO_VOLUME_INFO = VObjectArrayTmpl<VDiskInfo>::NewTyped();

    for (const SMountedVolume& volume : ListedVolumesOfMountTable(ReadMountTable(mountTablePath))) {
        const char* path = volume.path.c_str();
        VObjectRef<VString> name(new VString(path), true);
        // Added before the sizes are asked for: a volume that statvfs refuses has a name but no
        // facts, so the two lists cannot be matched by index.
        VDISK_INFO_VOLUME_NAMES->AddObject(name);

        struct statvfs facts;
        if (::statvfs(path, &facts) != 0)
            continue;
        VObjectRef<VDiskInfo> info(new VDiskInfo(), true);
        // Block counts are in units of f_frsize: 1000000 blocks of 4096 make 4096000000 bytes,
        // which needs the 64-bit product. f_bavail counts what ordinary users may still fill,
        // without the reserved blocks.
        const uint64_t unit = facts.f_frsize != 0 ? facts.f_frsize : facts.f_bsize;
        info->SetSizes(static_cast<uint64_t>(facts.f_blocks) * unit, static_cast<uint64_t>(facts.f_bavail) * unit);
        info->SetVolumeName(path);
        info->SetRootPath(path);
        const char* type = volume.type.c_str();
        int32_t driveType = kDriveTypeFixed;
        // The file system is tested first, so a disc in a drive that the kernel calls removable is
        // still reported as optical.
        if (std::strcmp(type, "iso9660") == 0 || std::strcmp(type, "udf") == 0)
            driveType = kDriveTypeOptical;
        else if (IsRemovableDevice(volume.device))
            driveType = kDriveTypeRemovable;
        info->SetDriveType(driveType);
        VDISK_INFO_VOLUME_INFO->AddObject(info);
    }
}

} // namespace VFoundation
