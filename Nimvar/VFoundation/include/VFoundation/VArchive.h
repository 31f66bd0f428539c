#pragma once
// A catalogue of file records and a list of data blocks, stored together in
// one chunk file; and the typed object array with a chunk form they use.

#include "VFoundation/IAIFile.h"
#include "VFoundation/VData.h"
#include "VFoundation/VFileInfo.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"

#include <cstdint>

// Chunk "ARAY": the member count (32-bit signed), then one chunk "elem" per
// member holding the member's own chunk form. Reading, the "elem" chunks
// decide the members; the count and chunks of other identifiers are passed over.
template <class T>
class VObjectArrayTmplSerializeable : public VObjectArrayTmpl<T>
{
public:
    static constexpr uint32_t kArrayChunkID = IAIFile::MakeID('A', 'R', 'A', 'Y');
    static constexpr uint32_t kElementChunkID = IAIFile::MakeID('e', 'l', 'e', 'm');

    explicit VObjectArrayTmplSerializeable(int initialCapacity = 0) : VObjectArrayTmpl<T>(initialCapacity) {}

    void Serialize(IAIFile& file) override
    {
        if (file.IsStoring())
            Store(file);
        else if (file.IsLoading())
            Load(file);
    }

private:
    void Store(IAIFile& file)
    {
        file.OpenChunk(kArrayChunkID);
        const int count = this->Count();
        file << static_cast<int>(count);
        for (int i = 0; i < count; ++i)
        {
            file.OpenChunk(kElementChunkID);
            if (T* member = this->ObjectAtIndex(i))
                member->Serialize(file);
            file.CloseChunk();
        }
        file.CloseChunk();
    }

    void Load(IAIFile& file)
    {
        this->RemoveAllObjects();
        uint32_t id = 0;
        uint32_t length = 0;
        if (!file.ReadChunkHeader(id, length))
            return;
        if (id == kArrayChunkID)
        {
            int count = 0;
            file >> count;
            while (file.ChunkRemaining() > 0)
            {
                uint32_t subID = 0;
                uint32_t subLength = 0;
                if (!file.ReadChunkHeader(subID, subLength))
                    break;
                if (subID == kElementChunkID)
                {
                    T* member = T::New();
                    if (member != nullptr)
                    {
                        try
                        {
                            member->Serialize(file);
                        }
                        catch (...)
                        {
                            member->Release();
                            throw;
                        }
                        this->AddObject(member);
                        member->Release();
                    }
                }
                file.CloseChunk();
            }
        }
        file.CloseChunk();
    }
};

// Chunk "VArc" holding "Info" (the records' array chunk) and "Data" (the
// blocks' array chunk). Reading takes "Info" and "Data" in either order.
class VArchive : public VObject
{
    V_DECLARE_CLASS(VArchive)
public:
    static constexpr uint32_t kArchiveChunkID = IAIFile::MakeID('V', 'A', 'r', 'c');
    static constexpr uint32_t kInfoChunkID = IAIFile::MakeID('I', 'n', 'f', 'o');
    static constexpr uint32_t kDataChunkID = IAIFile::MakeID('D', 'a', 't', 'a');

    VArchive();
    ~VArchive() override;
    static VArchive* New() { return new VArchive(); }

    VArchive(const VArchive&) = delete;
    VArchive& operator=(const VArchive&) = delete;

    // Both directions; the file is to be opened chunk-safe for reading.
    void Serialize(IAIFile& file) override;

    VObjectArrayTmplSerializeable<VFileInfo>& Info() { return m_info; }
    const VObjectArrayTmplSerializeable<VFileInfo>& Info() const { return m_info; }
    VObjectArrayTmplSerializeable<VData>& Data() { return m_data; }
    const VObjectArrayTmplSerializeable<VData>& Data() const { return m_data; }

private:
    VObjectArrayTmplSerializeable<VFileInfo> m_info;
    VObjectArrayTmplSerializeable<VData> m_data;
};
