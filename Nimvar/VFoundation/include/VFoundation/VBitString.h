#pragma once
// A fixed number of bits on a byte block: bit i is bit (i mod 8) of byte
// i / 8, counting from the least significant bit.

#include "VFoundation/VData.h"
#include "VFoundation/VObject.h"

#include <cstdint>

class VBitString : public VObject
{
    V_DECLARE_CLASS(VBitString)
public:
    // n bits, all clear.
    explicit VBitString(uint32_t n = 0);
    VBitString(const VBitString& other);
    ~VBitString() override;
    static VBitString* New() { return new VBitString(0); }

    // Old format: the count, then always 128 bytes of storage, of which the
    // string keeps the first 16 (so at most 128 bits come back).
    virtual void Serialize_YeOldeQMXStyle(IAIFile& file);
    virtual VBitString& operator=(const VBitString& other);

    VBitString* Copy() const override;
    void Serialize(IAIFile& file) override;
    // Same bit count and the same bits below it; padding bits are ignored.
    bool IsEqual(const VObject* other) const override;

    // False at or beyond the bit count.
    bool BitAtIndex(uint32_t index) const;
    // Every byte of the block becomes 0xFF, padding bits included.
    void SetAllBits();

    uint32_t BitCount() const { return m_liBitCount; }
    const VData& Bits() const { return m_bits; }
    VData& Bits() { return m_bits; }

    // Bits an old-format string keeps.
    static constexpr uint32_t kOldFormatBits = 128;

private:
    VData m_bits;
    uint32_t m_liBitCount = 0;
};
