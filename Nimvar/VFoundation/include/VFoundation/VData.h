#pragma once
// A block of bytes, 16-byte aligned for vector code: file contents, container
// storage, sample memory.

#include "VFoundation/VObject.h"

#include <cstdint>

class VData : public VObject
{
    V_DECLARE_CLASS(VData)
public:
    // n bytes, all zero; no block for 0.
    explicit VData(uint64_t n = 0);
    // An independent copy of the other's bytes.
    VData(const VData& other);
    ~VData() override;
    static VData* New() { return new VData(); }

    // Resizes to n bytes in a new block (nothing happens when n is the length);
    // with keep the leading bytes are carried over, the rest is not cleared.
    // Throws VException code 1 when the block cannot be had; the old block
    // and length then stay.
    bool SetLength(uint64_t n, bool keep);
    VData& operator=(const VData& other);

    VData* Copy() const override;
    void GetDescription(VString& out) const override;
    bool IsEqual(const VObject* other) const override;
    // Equal lengths and the same block, or two blocks with the same bytes.
    virtual bool operator==(const VData& other) const;
    virtual bool operator!=(const VData& other) const;

    // Chunk file: the length as a signed 64-bit number, then the bytes. A
    // length the file (or the chunk being read) cannot hold loads as empty.
    void Serialize(IAIFile& file) override;
    // Old chunk form: the current bytes only; loading fills the current
    // length, so the caller sizes the block first.
    void Serialize_YeOldeQMXStyle(IAIFile& file);

    // Writes every byte to the file (UTF-8 path); false when any is not written.
    bool WriteToFileAtPath(const char* path) const;
    static void FastZeroMemory(uint8_t* bytes, uint64_t count);

    uint8_t* Bytes() { return m_pBytes; }
    const uint8_t* Bytes() const { return m_pBytes; }
    uint64_t Length() const { return m_ullLength; }
    bool IsOwned() const { return m_bOwned; }

    static constexpr uint64_t kAlignment = 16;

private:
    uint8_t* m_pBytes = nullptr;
    uint64_t m_ullLength = 0;
    bool m_bOwned = false;
};
