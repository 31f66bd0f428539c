/*
 * Holds a string of bits as a VData byte block plus a bit count, with bit i kept in byte i / 8,
 * lowest bit first. BitAtIndex checks an index against both the count and the block length, so a
 * block shorter than the count reads as clear bits. Serialize lets the block store itself, while
 * the older form writes a fixed 128 bytes.
 */
#include "VFoundation/VBitString.h"

#include "VFoundation/IAIFile.h"

#include <cstring>

V_DEFINE_CLASS(VBitString, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VBitString)

namespace {
// Wide arithmetic: a count near 2^32 must not wrap.
uint64_t BytesForBits(uint64_t bits)
{
    // Rounds up: 9 bits give 16 / 8 = 2 bytes, and 0 bits give 0.
    return (bits + 7) / 8;
}

// Resizes keeping the contents, with any added bytes cleared.
void ResizeZeroFilled(VData& data, uint64_t n)
{
    const uint64_t old = data.Length();
    data.SetLength(n, true);
    if (n > old)
        VData::FastZeroMemory(data.Bytes() + old, n - old);
}

constexpr uint64_t kOldFormatStorageBytes = 128;
constexpr uint64_t kOldFormatKeptBytes = VBitString::kOldFormatBits / 8;
} // namespace

VBitString::VBitString(uint32_t n) : VObject(TheClass()), m_bits(BytesForBits(n)), m_liBitCount(n) {}

VBitString::VBitString(const VBitString& other)
    : VObject(other), m_bits(other.m_bits), m_liBitCount(other.m_liBitCount)
{
}

VBitString::~VBitString() = default;

VBitString& VBitString::operator=(const VBitString& other)
{
    if (this != &other) {
        m_bits = other.m_bits;
        m_liBitCount = other.m_liBitCount;
    }
    return *this;
}

VBitString* VBitString::Copy() const
{
    VBitString* copy = new VBitString(0);
    // An assignment that throws would leave the new object without an owner, so it is released
    // before the exception goes on.
    try {
        *copy = *this;
    } catch (...) {
        copy->Release();
        throw;
    }
    return copy;
}

bool VBitString::BitAtIndex(uint32_t index) const
{
    if (index >= m_liBitCount)
        return false;
    const uint64_t byte = index / 8;
    if (byte >= m_bits.Length() || m_bits.Bytes() == nullptr)
        return false;
    // Index 10 reads byte 1 and shifts it by 2, which tests mask 0x04.
    return ((m_bits.Bytes()[byte] >> (index % 8)) & 1) != 0;
}

void VBitString::SetAllBits()
{
    if (m_bits.Bytes() != nullptr && m_bits.Length() > 0)
        std::memset(m_bits.Bytes(), 0xff, static_cast<size_t>(m_bits.Length()));
}

bool VBitString::IsEqual(const VObject* other) const
{
    if (other == nullptr || other->Class() != Class())
        return false;
    const VBitString* bits = dynamic_cast<const VBitString*>(other);
    if (bits == nullptr || bits->m_liBitCount != m_liBitCount)
        return false;
    // Compared through BitAtIndex and not as bytes, because SetAllBits also sets the padding bits
    // past the count and the two blocks may differ in length.
    for (uint32_t i = 0; i < m_liBitCount; ++i) {
        if (BitAtIndex(i) != bits->BitAtIndex(i))
            return false;
    }
    return true;
}

void VBitString::Serialize(IAIFile& file)
{
    if (file.IsStoring()) {
        file << m_liBitCount;
        m_bits.Serialize(file);
    } else if (file.IsLoading()) {
        uint32_t count = 0;
        file >> count;
        m_bits.Serialize(file);
        // Never claim more bits than the block read holds.
        const uint64_t held = m_bits.Length() * 8;
        // A count of 100 with only 4 bytes read becomes 32.
        m_liBitCount = count > held ? static_cast<uint32_t>(held) : count;
    }
}

void VBitString::Serialize_YeOldeQMXStyle(IAIFile& file)
{
    if (file.IsStoring()) {
        file << m_liBitCount;
        // 128 bytes of storage, whatever the string holds; a longer block is
        // not cut, so its bits stay readable.
        uint8_t storage[kOldFormatStorageBytes] = {};
        uint64_t kept = m_bits.Length() < kOldFormatStorageBytes ? m_bits.Length() : kOldFormatStorageBytes;
        if (m_bits.Bytes() == nullptr)
            kept = 0;
        if (kept > 0)
            std::memcpy(storage, m_bits.Bytes(), static_cast<size_t>(kept));
        file.Write(storage, kOldFormatStorageBytes);
        const uint64_t needed = BytesForBits(m_liBitCount);
        // Storing also resizes this object's own block, to the bytes its count needs but no fewer
        // than kOldFormatKeptBytes.
        ResizeZeroFilled(m_bits, needed > kOldFormatKeptBytes ? needed : kOldFormatKeptBytes);
    } else if (file.IsLoading()) {
        uint32_t count = 0;
        file >> count;
        ResizeZeroFilled(m_bits, kOldFormatStorageBytes);
        m_bits.Serialize_YeOldeQMXStyle(file);
        m_bits.SetLength(kOldFormatKeptBytes, true);
        // Limited to match the block, which was just cut to kOldFormatKeptBytes.
        m_liBitCount = count > kOldFormatBits ? kOldFormatBits : count;
    }
}
