#include "VFoundation/VHostInfo.h"

namespace VFoundation {

// Known at compile time, so set before any other code of the library runs.
bool VHostArchitecture::ms_bIsHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
bool VHostArchitecture::ms_bIsHostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

uint32_t VHostArchitecture::SwapBigEndianDWORDToHost(uint32_t value)
{
    if (ms_bIsHostBigEndian)
        return value;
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

} // namespace VFoundation
