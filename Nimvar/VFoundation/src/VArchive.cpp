/*
 * Stores m_info and m_data as two chunks nested in one archive chunk, info first. Loading empties
 * both members, then reads the inner chunks by ID, so their order does not matter and a missing
 * one leaves its member empty.
 */
#include "VFoundation/VArchive.h"

V_DEFINE_CLASS(VArchive, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VArchive)

VArchive::VArchive() : VObject(TheClass()) {}

VArchive::~VArchive() = default;

void VArchive::Serialize(IAIFile& file)
{
    if (file.IsStoring())
    {
        file.OpenChunk(kArchiveChunkID);
        file.OpenChunk(kInfoChunkID);
        m_info.Serialize(file);
        file.CloseChunk();
        file.OpenChunk(kDataChunkID);
        m_data.Serialize(file);
        file.CloseChunk();
        file.CloseChunk();
        return;
    }
    if (!file.IsLoading())
        return;

    m_info.RemoveAllObjects();
    m_data.RemoveAllObjects();
    uint32_t id = 0;
    uint32_t length = 0;
    if (!file.ReadChunkHeader(id, length))
        return;
    if (id == kArchiveChunkID)
    {
        while (file.ChunkRemaining() > 0)
        {
            uint32_t subID = 0;
            uint32_t subLength = 0;
            if (!file.ReadChunkHeader(subID, subLength))
                break;
            if (subID == kDataChunkID)
                m_data.Serialize(file);
            else if (subID == kInfoChunkID)
                m_info.Serialize(file);
            // Runs for unrecognised IDs as well, so each inner header read is paired with one
            // close.
            file.CloseChunk();
        }
    }
    file.CloseChunk();
}
