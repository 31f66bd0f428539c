// Mounted volumes: the mount table read into volume names and records.

#include "LogTestSupport.h"

#include "VFoundation/VDiskInfo.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using logtest::TempFolder;

namespace {

class FilesDisks : public ::testing::Test
{
protected:
    void SetUp() override { VDiskInfo::ReleaseVolumeInformation(); }
    void TearDown() override { VDiskInfo::ReleaseVolumeInformation(); }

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
    info->SetSizes(500000000000ULL, 123456789012ULL);
    EXPECT_EQ(500000000000ULL - 123456789012ULL, info->GetUsedBytes());
    VString text;
    info->GetDescription(text);
    EXPECT_STREQ("VolumeName [Backup], Size [500000000000], Free [123456789012]", text.Buffer());
}

TEST_F(FilesDisks, MountTableGivesNamesAndRecords)
{
    TempFolder folder;
    for (const char* name : {"fixed", "net share", "cdrom", "overlay"})
        ASSERT_EQ(0, ::mkdir(folder.File(name).c_str(), 0700));
    const std::string root = folder.Path();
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
    ASSERT_NE(nullptr, VDiskInfo::GetVolumeNames());
    EXPECT_EQ(std::vector<std::string>({root + "/fixed", root + "/net share", root + "/cdrom", root + "/missing",
                                        root + "/overlay"}),
              Names());

    // The volume whose facts cannot be read has no record.
    struct Expected
    {
        std::string path;
        int32_t type;
    };
    const Expected kExpected[] = {{root + "/fixed", VDiskInfo::kDriveTypeFixed},
                                  {root + "/net share", VDiskInfo::kDriveTypeNetwork},
                                  {root + "/cdrom", VDiskInfo::kDriveTypeOptical},
                                  {root + "/overlay", VDiskInfo::kDriveTypeFixed}};
    VObjectArrayTmpl<VDiskInfo>* infos = VDiskInfo::GetVolumeInfos();
    ASSERT_EQ(4, infos->Count());
    for (int i = 0; i < 4; ++i) {
        const VDiskInfo* info = infos->ObjectAtIndex(i);
        SCOPED_TRACE(kExpected[i].path);
        EXPECT_EQ(kExpected[i].path, info->GetVolumeName().Buffer());
        EXPECT_EQ(kExpected[i].path, info->GetRootPath().Buffer());
        EXPECT_EQ(kExpected[i].type, info->GetDriveType());
        EXPECT_GT(info->GetTotalBytes(), 0u);
        EXPECT_LE(info->GetFreeBytes(), info->GetTotalBytes());
        EXPECT_EQ(info->GetTotalBytes() - info->GetFreeBytes(), info->GetUsedBytes());
    }

    // Made once: a second call changes nothing.
    VDiskInfo::InitializeVolumeInformation();
    EXPECT_EQ(5, VDiskInfo::GetVolumeNames()->Count());
}

TEST_F(FilesDisks, SystemMountTableListsRealVolumesOnly)
{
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
    for (int i = 0; i < VDiskInfo::GetVolumeInfos()->Count(); ++i) {
        const int32_t type = VDiskInfo::GetVolumeInfos()->ObjectAtIndex(i)->GetDriveType();
        EXPECT_TRUE(type >= VDiskInfo::kDriveTypeFixed && type <= VDiskInfo::kDriveTypeNetwork) << type;
    }
}

TEST_F(FilesDisks, MissingTableGivesEmptyLists)
{
    VDiskInfo::InitializeVolumeInformationFromTable("/nonexistent/mounts");
    ASSERT_NE(nullptr, VDiskInfo::GetVolumeNames());
    EXPECT_EQ(0, VDiskInfo::GetVolumeNames()->Count());
    EXPECT_EQ(0, VDiskInfo::GetVolumeInfos()->Count());
}

} // namespace
