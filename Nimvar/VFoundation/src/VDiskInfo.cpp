/*
 * Holds a volume's names and byte counts and renders them as one line of text; two class-wide
 * arrays of volume data are dropped when the class is uninitialised.
 */
#include "VFoundation/VDiskInfo.h"

#include <cinttypes>
#include <cstdio>

namespace VFoundation {

V_DEFINE_CLASS(VDiskInfo, VObject)

VObjectArrayTmpl<VString>* VDiskInfo::VDISK_INFO_VOLUME_NAMES = nullptr;
VObjectArrayTmpl<VDiskInfo>* VDiskInfo::VDISK_INFO_VOLUME_INFO = nullptr;

void VDiskInfo::InitializeClass() {}

void VDiskInfo::UninitializeClass()
{
    ReleaseVolumeInformation();
}

VDiskInfo::VDiskInfo()
    : VObject(TheClass()), m_volumeName("Unknown"), m_secondName("Unknown"), m_rootPath("")
{
}

VDiskInfo::~VDiskInfo() = default;

void VDiskInfo::SetSizes(uint64_t totalBytes, uint64_t freeBytes)
{
    m_totalBytes = totalBytes;
    m_freeBytes = freeBytes;
    // Clamped because the unsigned difference would wrap: 100 total and 30 free give 70 used, but
    // 10 total and 30 free give 0.
    m_usedBytes = totalBytes >= freeBytes ? totalBytes - freeBytes : 0;
}

void VDiskInfo::GetDescription(VString& out) const
{
    char total[32];
    char free[32];
    std::snprintf(total, sizeof(total), "%" PRIu64, m_totalBytes);
    std::snprintf(free, sizeof(free), "%" PRIu64, m_freeBytes);
    out = "VolumeName [";
    out << m_volumeName << "], Size [" << total << "], Free [" << free << "]";
}

void VDiskInfo::ReleaseVolumeInformation()
{
    VObjectArrayTmpl<VString>* names = VDISK_INFO_VOLUME_NAMES;
    VObjectArrayTmpl<VDiskInfo>* infos = VDISK_INFO_VOLUME_INFO;
    // Both statics are cleared before either release, so a second call finds null and does
    // nothing.
    VDISK_INFO_VOLUME_NAMES = nullptr;
    VDISK_INFO_VOLUME_INFO = nullptr;
    if (names != nullptr)
        names->Release();
    if (infos != nullptr)
        infos->Release();
}

} // namespace VFoundation
