#include "VFoundation/VDiskInfo.h"

#include "VFoundation/VObjectRef.h"

#include <windows.h>

namespace VFoundation {

void VDiskInfo::InitializeVolumeInformation()
{
    if (VDISK_INFO_VOLUME_NAMES != nullptr)
        return;
    VDISK_INFO_VOLUME_NAMES = VObjectArrayTmpl<VString>::NewTyped();

    // The roots one after another, each ended by a zero; an answer that does
    // not fit leaves the list empty.
    constexpr DWORD kCapacity = 2048;
    wchar_t roots[kCapacity] = {0};
    const DWORD length = ::GetLogicalDriveStringsW(kCapacity, roots);
    if (length == 0 || length >= kCapacity)
        return;
    for (const wchar_t* root = roots; root < roots + length && *root != 0; root += ::wcslen(root) + 1) {
        VObjectRef<VString> name(new VString(), true);
        VString::VStringFromUTF16(root, *name.Get());
        VDISK_INFO_VOLUME_NAMES->AddObject(name);
    }
}

} // namespace VFoundation
