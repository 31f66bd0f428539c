#pragma once
// A pattern: notes kept in time order, a few values, a name and a time
// signature; recycled through a lock-free pool and stored as a "Patt" chunk.

#include "VMusic/VNote.h"
#include "VMusic/VTimeSignature.h"

#include "VFoundation/VObjectArray.h"

#include <cstdint>

class VString;

typedef VObjectArrayTmpl<VNote> VNoteArray;

class VPattern : public VObject
{
    V_DECLARE_CLASS(VPattern)
public:
    static constexpr unsigned kPoolCapacity = 1000;
    // The chunk a pattern is stored in.
    static const uint32_t ms_chunkID;
    // Most notes a stored pattern may claim: stored notes carry no bytes, so
    // nothing in the file limits the count it gives.
    static constexpr uint32_t kMaxStoredNotes = 65536;
    // NoteCount's mask for every kind.
    static constexpr uint32_t kAllKinds = 0xffffffffu;

    VPattern();
    ~VPattern() override;
    // A blank pattern: a recycled one when the pool has one, else a new one.
    static VPattern* NewPattern();
    static VPattern* New() { return NewPattern(); }

    // Appends through the array's locked (or unlocked) add and, while the
    // sort mode is on, sorts.
    bool AddNote(VNote* note);
    bool AddNoteNonThreadSafe(VNote* note);
    bool AddNotes(const VNoteArray* notes);
    void RemoveAllNotes();

    // Ignored for null.
    void SetName(const char* name);
    // Null until a name is set.
    const VString* GetName() const { return m_pName; }

    // Switching it on sorts at once; while on, every add sorts.
    void SetSortMode(bool on);
    bool GetSortMode() const { return m_bSortMode; }
    // Time order (VNote::TimeTagComparisonFn); notes that compare equal keep
    // their order.
    void SortNotes();

    // The notes whose kind shares a bit with the mask.
    int NoteCount(uint32_t kindMask) const;

    // A pattern from the pool with this one's sort mode and 8- and 16-bit
    // values; with notes, also copies of the notes that can be copied, in
    // order, and the two 32-bit values (else 0). No name, 4/4.
    VPattern* CopyPatternEx(bool withNotes) const;
    VObject* Copy() const override { return CopyPatternEx(true); }

    // The last release empties the pattern into the pool.
    void Release() const override;
    // "Patt": the note count, the 16-bit value and the name. Notes store
    // nothing of themselves, so they come back blank.
    void Serialize(IAIFile& file) override;

    static void ReleaseAllRecycledPatterns();
    static int GetRecycledPatternsCount();

    VNoteArray& GetNotes() { return m_notes; }
    const VNoteArray& GetNotes() const { return m_notes; }
    VTimeSignature& GetTimeSignature() { return m_timeSignature; }

    int32_t GetInt32Value1() const { return m_liValue1; }
    int32_t GetInt32Value2() const { return m_liValue2; }
    void SetInt32Value1(int32_t value) { m_liValue1 = value; }
    void SetInt32Value2(int32_t value) { m_liValue2 = value; }
    uint8_t GetByteValue() const { return m_byteValue; }
    void SetByteValue(uint8_t value) { m_byteValue = value; }
    uint16_t GetShortValue() const { return m_usValue; }
    void SetShortValue(uint16_t value) { m_usValue = value; }
    bool IsPooled() const { return m_bPooled; }

private:
    VPattern(const VPattern&) = delete;
    VPattern& operator=(const VPattern&) = delete;

    // Back to the state of a new pattern (notes, values, name, sort mode, 4/4).
    void ClearToBlank();
    void SortIfSortMode(bool added);

    VNoteArray m_notes;
    mutable bool m_bPooled = false;
    int32_t m_liValue1 = 0;
    int32_t m_liValue2 = 0;
    uint8_t m_byteValue = 0;
    uint16_t m_usValue = 0;
    VString* m_pName = nullptr;
    bool m_bSortMode = true;
    VTimeSignature m_timeSignature;
};
