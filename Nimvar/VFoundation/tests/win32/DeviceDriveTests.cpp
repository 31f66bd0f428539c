// Devices and drives on Windows: a device's error text appended to a
// caller's buffer within its size, the drive list (the system's logical
// drive roots, no volume records), and the description of a volume record.

#include "VFoundation/VDev.h"
#include "VFoundation/VDiskInfo.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace DeviceDriveTests_ {

namespace {

class FailingDevice : public VDev
{
public:
    explicit FailingDevice(int32_t code) { SetErrorCode(code); }
};

TEST(DeviceWin32, TheErrorTextIsAppendedWithinTheBuffersSize)
{
    const struct
    {
        int32_t code;
        const char* before;
        size_t size;
        const char* after;
    } cases[] = {
        {0, "", 64, "none"},
        {1, "", 64, "bad memory allocation"},
        {2, "", 64, "bad parameter"},
        {3, "", 64, "Bad device ID"},
        {7, "Error: ", 64, "Error: unknown"},
        {-1, "", 64, "unknown"},
        // Cut so that the terminator still fits.
        {3, "Device: ", 12, "Device: Bad"},
        {1, "", 10, "bad memor"},
        {2, "full", 5, "full"},
        // A text already longer than the size: only the error text remains.
        {7, "0123456789ABCDEF0123", 16, "unknown"},
        {1, "0123456789ABCDEF0123", 10, "bad memor"},
        {0, "01234", 5, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.before + " " + std::to_string(c.size));
        char buffer[64];
        std::memset(buffer, '#', sizeof(buffer));
        std::strcpy(buffer, c.before);
        FailingDevice(c.code).GetErrorText(buffer, c.size);
        EXPECT_STREQ(c.after, buffer);
    }

    // Nothing to write into.
    char untouched[4] = {'a', 'b', 'c', 'd'};
    FailingDevice(7).GetErrorText(untouched, 0);
    EXPECT_EQ(0, std::memcmp(untouched, "abcd", 4));
    FailingDevice(7).GetErrorText(nullptr, 16);
}

TEST(DriveListWin32, HoldsTheRootOfEveryLogicalDriveAndNoVolumeRecords)
{
    VDiskInfo::ReleaseVolumeInformation();
    VDiskInfo::InitializeVolumeInformation();
    VObjectArrayTmpl<VString>* names = VDiskInfo::GetVolumeNames();
    ASSERT_NE(nullptr, names);
    EXPECT_EQ(nullptr, VDiskInfo::GetVolumeInfos());

    std::vector<std::string> listed;
    for (int i = 0; i < names->Count(); ++i)
        listed.push_back(names->ObjectAtIndex(i)->Buffer());
    std::vector<std::string> drives;
    const DWORD mask = ::GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter)
        if ((mask & (1u << letter)) != 0)
            drives.push_back(std::string(1, static_cast<char>('A' + letter)) + ":\\");
    EXPECT_EQ(drives, listed);
    // Wine's own two: the prefix's drive_c and the root of the file system.
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), "C:\\"));
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), "Z:\\"));

    // Made once.
    VDiskInfo::InitializeVolumeInformation();
    EXPECT_EQ(names, VDiskInfo::GetVolumeNames());
    VDiskInfo::ReleaseVolumeInformation();
    EXPECT_EQ(nullptr, VDiskInfo::GetVolumeNames());
}

TEST(DriveListWin32, AVolumeRecordDescribesItsUnsetFacts)
{
    VDiskInfo* info = VDiskInfo::New();
    VString description;
    info->GetDescription(description);
    EXPECT_STREQ("VolumeName [Unknown], Size [0], Free [0]", description.Buffer());
    info->Release();
}

} // namespace
} // namespace DeviceDriveTests_
