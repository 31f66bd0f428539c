#pragma once
// One entry of a folder listing: a name or full path with a few attributes.
// Listings make many at once, so released records go back into a pool.

#include "VFoundation/VObject.h"

#include <cstdint>

class IAIFile;
class VXMLFile;

template <class T>
class VObjectRingBufferTmpl;

namespace VFoundation {

class VFileInfo : public VObject
{
    V_DECLARE_CLASS(VFileInfo)
public:
    // Room for the name, terminator included.
    static constexpr int kNameBufferSize = 260;
    static constexpr int kMaxNameLength = kNameBufferSize - 1;
    // Records the pool holds at most.
    static constexpr unsigned kRecyclePoolCapacity = 8192;

    // Flags false, numbers 0, the name empty.
    VFileInfo();
    ~VFileInfo() override;

    // A record from the pool when it holds one, else a new one; either way
    // every field is reset. The caller owns the one reference.
    static VFileInfo* NewFileInfo();
    static VFileInfo* New() { return NewFileInfo(); }

    // The release that finds the caller holding the last reference offers the
    // record to the pool (when there is one) instead of destroying it.
    void Release() const override;

    // Empties the pool and releases it; later releases destroy their records.
    static void ReleaseAllRecycledFileInfos();
    // The number of records waiting in the pool (0 without a pool).
    static int GetRecycledFileInfosCount();

    // Back to a new record's state.
    void Reset();

    const char* GetFileName() const { return m_name; }
    // Copies at most 259 bytes; null gives the empty name.
    void SetFileName(const char* name);

    bool IsDirectory() const { return m_bIsDirectory; }
    bool IsWritable() const { return m_bIsWritable; }
    bool IsReadable() const { return m_bIsReadable; }
    bool IsHidden() const { return m_bIsHidden; }
    int64_t GetLengthInBytes() const { return m_lengthInBytes; }
    // Seconds since 1970-01-01 UTC, as the file system gives it; on Windows
    // the system's file time (100 ns steps since 1601-01-01 UTC).
    int64_t GetModificationDate() const { return m_modificationDate; }
    bool IsInPool() const { return m_bInPool; }

    void SetIsDirectory(bool value) { m_bIsDirectory = value; }
    void SetIsWritable(bool value) { m_bIsWritable = value; }
    void SetIsReadable(bool value) { m_bIsReadable = value; }
    void SetIsHidden(bool value) { m_bIsHidden = value; }
    void SetLengthInBytes(int64_t value) { m_lengthInBytes = value; }
    void SetModificationDate(int64_t value) { m_modificationDate = value; }

    // Flags, "filename" (only when not empty), "lengthInBytes", "modificationDate".
    void SerializeAsXML(VXMLFile& file) override;
    // The name as a text, then the folder flag; nothing else.
    void Serialize(IAIFile& file) override;

private:
    char m_name[kNameBufferSize];
    bool m_bIsDirectory = false;
    bool m_bIsWritable = false;
    bool m_bIsReadable = false;
    bool m_bIsHidden = false;
    int64_t m_lengthInBytes = 0;
    int64_t m_modificationDate = 0;
    mutable bool m_bInPool = false;

    static VObjectRingBufferTmpl<VFileInfo>* ms_recycledFileInfos;
};

} // namespace VFoundation

using VFoundation::VFileInfo;
