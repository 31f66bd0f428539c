// Mounted volumes: the mount table read into volume names and records.

#include "LogTestSupport.h"

#include "VFoundation/VDiskInfo.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace FilesDiskTests_ {

using logtest::TempFolder;

namespace {

// The volume lists are shared by the whole process and are filled only once, so they are dropped
// before and after each test. Without that, a test would see the table loaded by the one before
// it.
class FilesDisks : public ::testing::Test
{
protected:
    void SetUp() override { VDiskInfo::ReleaseVolumeInformation(); }
    void TearDown() override { VDiskInfo::ReleaseVolumeInformation(); }

    // Copies the names out as std::string, so that whole lists can be compared by value. The lists
    // must have been initialized first, because the pointer is used without a check.
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < VDiskInfo::GetVolumeNames()->Count(); ++i)
            names.push_back(VDiskInfo::GetVolumeNames()->ObjectAtIndex(i)->Buffer());
        return names;
    }
};

TEST(FilesDiskRecord, DescriptionPrintsFullByteCounts)
{
    VObjectRef<VDiskInfo> info(new VDiskInfo(), true);
    EXPECT_STREQ("Unknown", info->GetVolumeName().Buffer());
    EXPECT_STREQ("", info->GetRootPath().Buffer());
    EXPECT_EQ(VDiskInfo::kDriveTypeUnknown, info->GetDriveType());

    info->SetVolumeName("Backup");
    // The total comes first, then the free bytes; used is their difference, here 376543210988. All
    // three need more than 32 bits, so a narrowed count would show in the checks.
    info->SetSizes(500000000000ULL, 123456789012ULL);
    EXPECT_EQ(500000000000ULL - 123456789012ULL, info->GetUsedBytes());
    VString text;
    info->GetDescription(text);
    EXPECT_STREQ("VolumeName [Backup], Size [500000000000], Free [123456789012]", text.Buffer());
}

TEST_F(FilesDisks, MountTableGivesNamesAndRecords)
{
    TempFolder folder;
    // Plain folders stand for the mount points, so nothing has to be mounted. The one called
    // missing is deliberately not made.
    for (const char* name : {"fixed", "net share", "cdrom", "overlay"})
        ASSERT_EQ(0, ::mkdir(folder.File(name).c_str(), 0700));
    const std::string root = folder.Path();
    // Mount tables write a space within a path as the octal escape \040. Of the ten lines, proc,
    // tmpfs, the nfs4 share, /home, the repeated fixed line and the broken one add nothing, which
    // leaves four names.
    const std::string table = "proc /proc proc rw,relatime 0 0\n"
                              "/dev/vda " + root + "/fixed ext4 rw 0 0\n"
                              "tmpfs /tmp tmpfs rw 0 0\n"
                              "server:/export " + root + "/net\\040share nfs4 rw 0 0\n"
                              "/dev/sr0 " + root + "/cdrom iso9660 ro 0 0\n"
                              "/dev/sdz1 " + root + "/missing ext4 rw 0 0\n"
                              "/dev/vda /home ext4 rw 0 0\n"
                              "/dev/vda " + root + "/fixed ext4 rw 0 0\n"
                              "broken line\n"
                              "overlay " + root + "/overlay overlay rw 0 0\n";
    logtest::WriteWholeFile(folder.File("mounts"), table);

    VDiskInfo::InitializeVolumeInformationFromTable(folder.File("mounts").c_str());
    // Stops the test here if there is no list, since Names would go through the null pointer.
    ASSERT_NE(nullptr, VDiskInfo::GetVolumeNames());
    // The network share is no local volume.
    EXPECT_EQ(std::vector<std::string>({root + "/fixed", root + "/cdrom", root + "/missing", root + "/overlay"}),
              Names());

    // The volume whose facts cannot be read has no record.
    struct Expected
    {
        std::string path;
        int32_t type;
    };
    // The folders themselves are all alike, so the optical type can only come from what the table
    // line says.
    const Expected kExpected[] = {{root + "/fixed", VDiskInfo::kDriveTypeFixed},
                                  {root + "/cdrom", VDiskInfo::kDriveTypeOptical},
                                  {root + "/overlay", VDiskInfo::kDriveTypeFixed}};
    // Names and records do not share indexes: a volume without a record keeps its name. Index 2 is
    // missing among the names but overlay among the records.
    VObjectArrayTmpl<VDiskInfo>* infos = VDiskInfo::GetVolumeInfos();
    ASSERT_EQ(3, infos->Count());
    for (int i = 0; i < 3; ++i) {
        const VDiskInfo* info = infos->ObjectAtIndex(i);
        SCOPED_TRACE(kExpected[i].path);
        EXPECT_EQ(kExpected[i].path, info->GetVolumeName().Buffer());
        EXPECT_EQ(kExpected[i].path, info->GetRootPath().Buffer());
        EXPECT_EQ(kExpected[i].type, info->GetDriveType());
        EXPECT_GT(info->GetTotalBytes(), 0u);
        // The sizes are unsigned, so free bytes above the total would make the difference below
        // wrap round to a huge number.
        EXPECT_LE(info->GetFreeBytes(), info->GetTotalBytes());
        EXPECT_EQ(info->GetTotalBytes() - info->GetFreeBytes(), info->GetUsedBytes());
    }

    // Made once: a second call changes nothing.
    VDiskInfo::InitializeVolumeInformation();
    // Had the call read the system's own table, the names from the test table would have been
    // replaced or added to; the count stays at 4.
    EXPECT_EQ(4, VDiskInfo::GetVolumeNames()->Count());
}

TEST(FilesMountTable, LocalVolumesAreListedAndNetworkAndKernelOnesLeftOut)
{
    // Each line is parsed alone first and then once more as part of one joined table.
    struct Case
    {
        const char* line;
        const char* listedAs; // null: left out
    };
    // The file system type decides most cases, and a fuse prefix alone settles nothing: fuse.encfs
    // is listed, fuse.sshfs is not. The path can still rule a line out, as with /home on an
    // ordinary ext4 partition.
    const Case kCases[] = {
        // Local disks, partitions and the file systems built on them.
        {"/dev/sda1 / ext4 rw,relatime 0 0", "/"},
        {"/dev/nvme0n1p1 /boot/efi vfat rw,fmask=0077 0 0", "/boot/efi"},
        {"/dev/mapper/vg-data /srv/data xfs rw 0 0", "/srv/data"},
        {"/dev/sdc1 /mnt/pool btrfs rw,subvol=/ 0 0", "/mnt/pool"},
        {"rpool/archive /srv/archive zfs rw,xattr 0 0", "/srv/archive"},
        {"/dev/sdb1 /media/u/USB\\040STICK exfat rw,nosuid 0 0", "/media/u/USB STICK"},
        {"/dev/sdd1 /media/u/Windows fuseblk rw,user_id=0 0 0", "/media/u/Windows"},
        {"/dev/sr0 /media/cdrom iso9660 ro 0 0", "/media/cdrom"},
        {"overlay /var/lib/containers/merged overlay rw,lowerdir=/a 0 0", "/var/lib/containers/merged"},
        {"encfs /srv/private fuse.encfs rw 0 0", "/srv/private"},
        // Kernel and memory file systems.
        {"proc /proc proc rw 0 0", nullptr},
        {"sysfs /sys sysfs rw 0 0", nullptr},
        {"tmpfs /run tmpfs rw,mode=755 0 0", nullptr},
        {"systemd-1 /mnt/auto autofs rw,fd=30 0 0", nullptr},
        // Other machines' file systems: a dead server must not hang start-up.
        {"server:/export /mnt/nfs nfs rw,vers=3,addr=10.0.0.1 0 0", nullptr},
        {"server:/ /mnt/nfs4 nfs4 rw,vers=4.2 0 0", nullptr},
        {"//nas/music /mnt/cifs cifs rw,vers=3.0 0 0", nullptr},
        {"//nas/music /mnt/smb3 smb3 rw 0 0", nullptr},
        {"//nas/old /mnt/smbfs smbfs rw 0 0", nullptr},
        {"u@host:/home/u /mnt/sshfs fuse.sshfs rw,user_id=1000 0 0", nullptr},
        {"u@host:/ /mnt/sshfs-plain sshfs rw 0 0", nullptr},
        {"hostshare /mnt/9p 9p rw,trans=virtio 0 0", nullptr},
        {"AFS /afs afs rw 0 0", nullptr},
        {"10.0.0.1:6789:/ /mnt/ceph ceph rw,name=admin 0 0", nullptr},
        {"ceph-fuse /mnt/ceph-fuse fuse.ceph-fuse rw 0 0", nullptr},
        {"gluster1:/vol /mnt/gluster glusterfs rw 0 0", nullptr},
        {"gluster1:/vol /mnt/gluster-fuse fuse.glusterfs rw 0 0", nullptr},
        {"10.0.0.2@tcp:/lustre /mnt/lustre lustre rw 0 0", nullptr},
        {"https://dav.example.com/ /mnt/dav davfs rw 0 0", nullptr},
        {"https://dav.example.com/ /mnt/dav-fuse fuse.davfs2 rw 0 0", nullptr},
        {"s3fs /mnt/s3 fuse.s3fs rw 0 0", nullptr},
        {"remote: /mnt/rclone fuse.rclone rw 0 0", nullptr},
        // Folders the list never holds, and lines that name no volume.
        {"/dev/sda3 /home ext4 rw 0 0", nullptr},
        {"/dev/sda4 /net ext4 rw 0 0", nullptr},
        {"/dev/sda5 relative ext4 rw 0 0", nullptr},
        {"broken line", nullptr},
        {"", nullptr},
    };
    std::string table;
    std::vector<std::string> expected;
    // The expected list grows from the single-line results, so the joined table has to give
    // exactly what its lines give one by one, in the same order.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        const std::vector<VDiskInfo::SMountedVolume> volumes = VDiskInfo::ListedVolumesOfMountTable(c.line);
        if (c.listedAs == nullptr) {
            EXPECT_TRUE(volumes.empty());
        } else {
            // Must stop the test on a wrong count, because the next line reads the first element.
            ASSERT_EQ(1u, volumes.size());
            EXPECT_EQ(c.listedAs, volumes[0].path);
            expected.push_back(c.listedAs);
        }
        // Left-out lines go in too, so the joined table also shows that a broken or empty line
        // does not end the reading.
        table += c.line;
        table += '\n';
    }

    // The whole table: its order kept, each volume once, a last line without
    // its line break read too.
    table += "/dev/sda1 / ext4 rw 0 0\n/dev/sde1 /mnt/last ext4 rw 0 0";
    // Only one name is added for the two extra lines, since / is already listed from the first
    // case. That makes 11 names in all.
    expected.push_back("/mnt/last");
    std::vector<std::string> listed;
    for (const VDiskInfo::SMountedVolume& volume : VDiskInfo::ListedVolumesOfMountTable(table))
        listed.push_back(volume.path);
    EXPECT_EQ(expected, listed);
    const std::vector<VDiskInfo::SMountedVolume> usb =
        VDiskInfo::ListedVolumesOfMountTable("/dev/sdb1 /media/u/USB\\040STICK exfat rw 0 0");
    ASSERT_EQ(1u, usb.size());
    // Device and type are handed on beside the path, taken from the first and third columns of the
    // line.
    EXPECT_EQ("/dev/sdb1", usb[0].device);
    EXPECT_EQ("exfat", usb[0].type);
}

TEST_F(FilesDisks, SystemMountTableListsRealVolumesOnly)
{
    // Reads the table of the machine the test runs on. The checks below therefore expect its root
    // folder to lie on a file system that counts as local, which an overlay root in a container
    // does.
    VDiskInfo::InitializeVolumeInformation();
    const std::vector<std::string> names = Names();
    ASSERT_FALSE(names.empty());
    bool rootListed = false;
    for (const std::string& name : names) {
        rootListed = rootListed || name == "/";
        EXPECT_NE("/proc", name);
        EXPECT_NE("/sys", name);
        EXPECT_NE("/dev/pts", name);
    }
    EXPECT_TRUE(rootListed);
    // Counts the records themselves, as there can be fewer of them than names.
    for (int i = 0; i < VDiskInfo::GetVolumeInfos()->Count(); ++i) {
        const int32_t type = VDiskInfo::GetVolumeInfos()->ObjectAtIndex(i)->GetDriveType();
        // The range test relies on the numeric order of the drive type constants; renumbering them
        // changes what it accepts.
        EXPECT_TRUE(type >= VDiskInfo::kDriveTypeFixed && type <= VDiskInfo::kDriveTypeNetwork) << type;
    }
}

TEST_F(FilesDisks, MissingTableGivesEmptyLists)
{
    // A table that cannot be opened still leaves two lists behind, both empty, so they can be
    // looped over without a null check.
    VDiskInfo::InitializeVolumeInformationFromTable("/nonexistent/mounts");
    ASSERT_NE(nullptr, VDiskInfo::GetVolumeNames());
    EXPECT_EQ(0, VDiskInfo::GetVolumeNames()->Count());
    EXPECT_EQ(0, VDiskInfo::GetVolumeInfos()->Count());
}

} // namespace

} // namespace FilesDiskTests_
