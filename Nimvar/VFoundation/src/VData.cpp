/*
 * A block of bytes with a 64-bit length, which the object either owns and frees or merely points
 * to. Sizing, assignment, copying and loading all go through SetLength, which swaps in a newly
 * allocated block and makes the object its owner. Two serialized forms exist: one stores the
 * length ahead of the bytes, the other stores the bare bytes and relies on the length already
 * being set.
 */
#include "VFoundation/VData.h"

#include "VFoundation/IAIFile.h"
#include "VFoundation/VException.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VString.h"

#include <cstdio>
#include <cstring>
#include <new>

V_DEFINE_CLASS(VData, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VData)

namespace {
// Blocks come from this one aligned allocate/free pair in every path.
uint8_t* AllocateBlock(uint64_t n)
{
    // Sizes the allocator cannot serve fail here instead of wrapping around.
    if (n > static_cast<uint64_t>(PTRDIFF_MAX) - VData::kAlignment)
        return nullptr;
    // The nothrow form reports failure as null, which SetLength turns into a VException.
    return static_cast<uint8_t*>(
        ::operator new(static_cast<size_t>(n), std::align_val_t(VData::kAlignment), std::nothrow));
}

void FreeBlock(uint8_t* block)
{
    if (block != nullptr)
        ::operator delete(block, std::align_val_t(VData::kAlignment));
}
} // namespace

VData::VData(uint64_t n) : VObject(TheClass())
{
    // SetLength leaves new bytes uninitialised, so they are cleared here.
    if (n > 0) {
        SetLength(n, true);
        FastZeroMemory(m_pBytes, n);
    }
}

VData::VData(const VData& other) : VObject(other)
{
    *this = other;
}

VData::~VData()
{
    // A block that is not owned is left for its owner to free.
    if (m_bOwned)
        FreeBlock(m_pBytes);
    m_pBytes = nullptr;
    m_ullLength = 0;
}

bool VData::SetLength(uint64_t n, bool keep)
{
    // An equal length returns at once: block, contents and ownership stay as they are, even with
    // keep false.
    if (n == m_ullLength)
        return true;
    VObject__CheckIsNotForbiddenThreadID_Release();
    uint8_t* block = AllocateBlock(n);
    // The old block is still in place at this point, so a failed allocation throws with the
    // previous contents and length intact.
    if (block == nullptr && n > 0)
        throw VException(1, nullptr, "Error setting VData length", -1);
    if (m_pBytes != nullptr) {
        if (keep) {
            // Growing from 4 to 10 bytes copies 4 and leaves 6 uninitialised; shrinking from 10 to
            // 4 copies 4.
            const uint64_t kept = n < m_ullLength ? n : m_ullLength;
            if (kept > 0)
                std::memcpy(block, m_pBytes, static_cast<size_t>(kept));
        }
        if (m_bOwned)
            FreeBlock(m_pBytes);
    }
    m_pBytes = block;
    m_ullLength = n;
    // The new block belongs to this object even if the one it replaces did not.
    m_bOwned = true;
    return true;
}

VData& VData::operator=(const VData& other)
{
    if (this == &other)
        return *this;
    SetLength(other.m_ullLength, true);
    // Both lengths are equal after SetLength, so m_ullLength bounds the source as well as the
    // target.
    if (m_ullLength > 0 && other.m_pBytes != nullptr)
        std::memcpy(m_pBytes, other.m_pBytes, static_cast<size_t>(m_ullLength));
    return *this;
}

VData* VData::Copy() const
{
    VData* copy = new VData();
    try {
        *copy = *this;
    } catch (...) {
        // Without this release the half-made copy would leak when the allocation throws.
        copy->Release();
        throw;
    }
    return copy;
}

void VData::GetDescription(VString& out) const
{
    const char* name = ClassName();
    out.Format("[%s] Length: %d  Ptr: 0x%08X  Owned: %s", name != nullptr ? name : "<nil>",
               static_cast<int>(m_ullLength), static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pBytes)),
               m_bOwned ? "yes" : "no");
}

bool VData::IsEqual(const VObject* other) const
{
    // The classes must match exactly, so an object of a derived class is not equal even with the
    // same bytes.
    if (other == nullptr || other->Class() != Class())
        return false;
    const VData* data = dynamic_cast<const VData*>(other);
    return data != nullptr && *this == *data;
}

bool VData::operator==(const VData& other) const
{
    if (m_ullLength != other.m_ullLength)
        return false;
    // A shared block, or none on either side, settles the question without comparing bytes.
    if (m_pBytes == other.m_pBytes)
        return true;
    if (m_pBytes == nullptr || other.m_pBytes == nullptr)
        return false;
    return m_ullLength == 0 || std::memcmp(m_pBytes, other.m_pBytes, static_cast<size_t>(m_ullLength)) == 0;
}

bool VData::operator!=(const VData& other) const
{
    return !(*this == other);
}

bool VData::WriteToFileAtPath(const char* path) const
{
    if (path == nullptr)
        return false;
    FILE* file = VFileManager::nimvar_fopen(path, "wb");
    if (file == nullptr)
        return false;
    // Empty data still creates an empty file and returns true, since 0 bytes were written and 0
    // expected. A length without a block returns false.
    size_t written = 0;
    if (m_ullLength > 0 && m_pBytes != nullptr)
        written = std::fwrite(m_pBytes, 1, static_cast<size_t>(m_ullLength), file);
    // A failed flush at close also means bytes did not reach the file.
    const bool closed = std::fclose(file) == 0;
    return closed && written == m_ullLength;
}

void VData::FastZeroMemory(uint8_t* bytes, uint64_t count)
{
    if (bytes != nullptr && count > 0)
        std::memset(bytes, 0, static_cast<size_t>(count));
}

void VData::Serialize(IAIFile& file)
{
    if (file.IsStoring()) {
        // The stored form is a signed 64-bit length followed by that many raw bytes; loading must
        // read them in the same order.
        file << static_cast<int64_t>(m_ullLength);
        if (m_ullLength > 0 && m_pBytes != nullptr)
            file.Write(m_pBytes, m_ullLength);
    } else if (file.IsLoading()) {
        int64_t length = 0;
        file >> length;
        // A length from the file is only believed when the bytes are there.
        bool fits = length >= 0 && static_cast<uint64_t>(length) <= file.GetFileRemaining();
        // The chunk limit applies only when the chunk length is above zero. A length of 100 with
        // 40 bytes left in the chunk is refused even if the file itself holds 100 more.
        if (fits && file.GetChunkLength() > 0 && static_cast<uint64_t>(length) > file.ChunkRemaining())
            fits = false;
        // A refused length loads as empty data, and the file stays positioned just after the
        // length field.
        if (!fits)
            length = 0;
        // The old bytes are about to be overwritten, so they are not carried over.
        SetLength(static_cast<uint64_t>(length), false);
        if (length > 0)
            file.Read(m_pBytes, m_ullLength);
    }
}

void VData::Serialize_YeOldeQMXStyle(IAIFile& file)
{
    // No length travels with this form: when loading, the caller must already have set the
    // expected length, and a length of zero reads nothing.
    if (m_ullLength == 0 || m_pBytes == nullptr)
        return;
    if (file.IsStoring())
        file.Write(m_pBytes, m_ullLength);
    else if (file.IsLoading())
        file.Read(m_pBytes, m_ullLength);
}
