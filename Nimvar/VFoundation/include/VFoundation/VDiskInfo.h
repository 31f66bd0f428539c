#pragma once
// One record per mounted local volume, collected once at library start-up
// from the system's mount table; other machines' file systems are left out.
// On Windows the start-up lists only the roots of the logical drives ("C:\")
// and makes no records: every record keeps its construction values.

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VFoundation {

class VDiskInfo : public VObject
{
    V_DECLARE_CLASS(VDiskInfo)
public:
    enum EDriveType : int32_t
    {
        kDriveTypeUnknown = 0,
        kDriveTypeFixed = 2,
        kDriveTypeRemovable = 3,
        kDriveTypeOptical = 4,
        kDriveTypeNetwork = 5
    };

    // Sizes 0, names "Unknown", drive type not determined, root path empty.
    VDiskInfo();
    ~VDiskInfo() override;
    static VDiskInfo* New() { return new VDiskInfo(); }

    // "VolumeName [name], Size [total], Free [free]", bytes in decimal.
    void GetDescription(VString& out) const override;

    // Fills the two class lists from the mount table (Windows: the names from
    // the logical drives, and no records); does nothing when they exist
    // already.
    static void InitializeVolumeInformation();
#ifndef _WIN32
    // The same from a mount table in the system's format (a developer and test seam).
    static void InitializeVolumeInformationFromTable(const char* mountTablePath);

    // One volume of a mount table, escapes undone.
    struct SMountedVolume
    {
        std::string device;
        std::string path;
        std::string type;
    };
    // The volumes of a mount table's text that the lists hold, in the
    // table's order, each path once (a test seam: nothing is asked of them).
    static std::vector<SMountedVolume> ListedVolumesOfMountTable(const std::string& table);
#endif
    // Frees both lists (the class finaliser does this too).
    static void ReleaseVolumeInformation();

    // The volume paths, in the mount table's order, and the records of the
    // volumes whose facts could be read; null before initialisation (the
    // records always on Windows).
    static VObjectArrayTmpl<VString>* GetVolumeNames() { return VDISK_INFO_VOLUME_NAMES; }
    static VObjectArrayTmpl<VDiskInfo>* GetVolumeInfos() { return VDISK_INFO_VOLUME_INFO; }

    uint64_t GetFreeBytes() const { return m_freeBytes; }
    uint64_t GetUsedBytes() const { return m_usedBytes; }
    uint64_t GetTotalBytes() const { return m_totalBytes; }
    const VString& GetVolumeName() const { return m_volumeName; }
    const VString& GetRootPath() const { return m_rootPath; }
    int32_t GetDriveType() const { return m_driveType; }

    void SetSizes(uint64_t totalBytes, uint64_t freeBytes);
    void SetVolumeName(const char* name) { m_volumeName = name; }
    void SetRootPath(const char* path) { m_rootPath = path; }
    void SetDriveType(int32_t type) { m_driveType = type; }

private:
    uint64_t m_freeBytes = 0;
    uint64_t m_usedBytes = 0;
    uint64_t m_totalBytes = 0;
    uint64_t m_reserved1 = 0;
    uint64_t m_reserved2 = 0;
    VString m_volumeName;
    VString m_secondName;
    int32_t m_driveType = kDriveTypeUnknown;
    int32_t m_reserved3 = 0;
    VString m_rootPath;

    static VObjectArrayTmpl<VString>* VDISK_INFO_VOLUME_NAMES;
    static VObjectArrayTmpl<VDiskInfo>* VDISK_INFO_VOLUME_INFO;
};

} // namespace VFoundation

using VFoundation::VDiskInfo;
