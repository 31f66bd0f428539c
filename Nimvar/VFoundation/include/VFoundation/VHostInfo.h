#pragma once
// Facts about the host machine: its byte order and byte swapping.

#include <cstdint>

namespace VFoundation {

class VHostArchitecture
{
public:
    // Set when the library loads.
    static bool ms_bIsHostBigEndian;
    static bool ms_bIsHostLittleEndian;

    static bool IsHostBigEndian() { return ms_bIsHostBigEndian; }

    // The value as is on a big-endian host, its four bytes reversed otherwise.
    static uint32_t SwapBigEndianDWORDToHost(uint32_t value);
    // In place.
    static void Swap2Bytes(uint8_t* bytes);
    static void Swap4Bytes(uint8_t* bytes);
};

} // namespace VFoundation

using VFoundation::VHostArchitecture;
