/*
 * Holds a list of notes in time order, with a name and a few values, and reads and writes it as a
 * file chunk. Adding a note sorts the list at once while sort mode is on; bulk work turns the mode
 * off, or adds to the array directly, and sorts once at the end. Patterns are pooled like notes,
 * but are blanked on their way into the pool, so one taken out needs no reset. The stored
 * references keep the notes alive, which is why code that makes a note releases its own reference
 * after adding it.
 */
#include "VMusic/VPattern.h"

#include "RecyclePool.h"

#include "VFoundation/IAIFile.h"
#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VString.h"

#include <vector>

V_DEFINE_CLASS(VPattern, VObject)

const uint32_t VPattern::ms_chunkID = IAIFile::MakeID('P', 'a', 't', 't');

namespace {

VMusicDetail::RecyclePool<VPattern> g_patternPool(VPattern::kPoolCapacity);

// Time order; an empty slot (never made by the pattern itself) goes last.
int CompareNotes(const VObject* a, const VObject* b)
{
    // The note comparison reads through both pointers, so null is settled first: null against a
    // note gives 1, a note against null gives -1, two nulls give 0.
    if (a == nullptr || b == nullptr)
        return (a == nullptr) - (b == nullptr);
    return VNote::TimeTagComparisonFn(static_cast<const VNote*>(a), static_cast<const VNote*>(b));
}

// A stable merge sort that stays within the array whatever the comparison
// answers: the note order is not a strict ordering at equal times, which
// the library's sorts are not built for. Already sorted input (a pattern
// that sorts on every add) costs one pass.
void StableSortNotes(VObject** items, int count)
{
    if (items == nullptr || count < 2)
        return;
    bool sorted = true;
    for (int i = 1; i < count && sorted; ++i)
        sorted = CompareNotes(items[i - 1], items[i]) <= 0;
    if (sorted)
        return;
    // Holds plain pointers without retaining them. The sort only rearranges the entries, so the
    // array's references stay right.
    std::vector<VObject*> scratch(static_cast<size_t>(count));
    for (int width = 1; width < count; width *= 2) {
        for (int low = 0; low < count; low += 2 * width) {
            // Both ends are cut to the array. With 5 items and width 2, the run starting at 4 gets
            // middle 5 and high 5, so its right half is empty and item 4 is just copied across.
            const int middle = low + width < count ? low + width : count;
            const int high = low + 2 * width < count ? low + 2 * width : count;
            int left = low;
            int right = middle;
            int out = low;
            while (left < middle && right < high) {
                // The right one goes first only when strictly earlier.
                if (CompareNotes(items[left], items[right]) > 0)
                    scratch[static_cast<size_t>(out++)] = items[right++];
                else
                    scratch[static_cast<size_t>(out++)] = items[left++];
            }
            while (left < middle)
                scratch[static_cast<size_t>(out++)] = items[left++];
            while (right < high)
                scratch[static_cast<size_t>(out++)] = items[right++];
        }
        // Copied back after every pass, because the next width reads its runs from items.
        for (int i = 0; i < count; ++i)
            items[i] = scratch[static_cast<size_t>(i)];
    }
}

} // namespace

void VPattern::InitializeClass()
{
    g_patternPool.Get(true);
}

void VPattern::UninitializeClass() {}

VPattern::VPattern() : VObject(TheClass()) {}

VPattern::~VPattern()
{
    if (m_pName != nullptr)
        m_pName->Release();
}

// A recycled pattern was blanked by Release before it was pooled, so clearing the pooled mark is
// enough here.
VPattern* VPattern::NewPattern()
{
    if (VPattern* pattern = g_patternPool.Pop()) {
        pattern->m_bPooled = false;
        return pattern;
    }
    return new VPattern();
}

// Brings back the state of a new pattern: no notes, no name, zero values, sort mode on and a 4/4
// time signature. Release depends on this, so a new field with state of its own has to be reset
// here as well.
void VPattern::ClearToBlank()
{
    m_notes.RemoveAllObjects();
    m_liValue1 = 0;
    m_liValue2 = 0;
    m_byteValue = 0;
    m_usValue = 0;
    if (m_pName != nullptr) {
        m_pName->Release();
        m_pName = nullptr;
    }
    m_bSortMode = true;
    m_timeSignature.SetNumerator(4);
    m_timeSignature.SetDenominator(4);
}

void VPattern::SortIfSortMode(bool added)
{
    if (added && m_bSortMode)
        SortNotes();
}

bool VPattern::AddNote(VNote* note)
{
    if (note == nullptr)
        return false;
    const bool added = m_notes.AddObject(note);
    SortIfSortMode(added);
    return added;
}

// Just the add itself goes without the array's locking; a sort that follows is the same SortNotes
// that AddNote uses.
bool VPattern::AddNoteNonThreadSafe(VNote* note)
{
    if (note == nullptr)
        return false;
    const bool added = m_notes.AddObjectNonThreadSafe(note);
    SortIfSortMode(added);
    return added;
}

bool VPattern::AddNotes(const VNoteArray* notes)
{
    const bool added = m_notes.AddObjectsTyped(notes);
    SortIfSortMode(added);
    return added;
}

void VPattern::RemoveAllNotes()
{
    m_notes.RemoveAllObjects();
}

void VPattern::SetName(const char* name)
{
    if (name == nullptr)
        return;
    if (m_pName == nullptr)
        m_pName = VString::New();
    *m_pName = name;
}

void VPattern::SetSortMode(bool on)
{
    const bool wasOn = m_bSortMode;
    m_bSortMode = on;
    // Sorts only on the change from off to on. Code that fills the note array directly must
    // therefore turn the mode off first, or turning it on does nothing.
    if (on && !wasOn)
        SortNotes();
}

void VPattern::SortNotes()
{
    // Declared before the pointer is taken, so that it lasts until the sort has finished with the
    // array.
    VCriticalSectionScope scope;
    VObject** items = m_notes.GetObjectsMutable(scope);
    StableSortNotes(items, m_notes.Count());
}

int VPattern::NoteCount(uint32_t kindMask) const
{
    // The shortcut returns the length of the array. With any other mask the kinds are tested as
    // bits, so kNoteOn | kNoteOff counts both.
    if (kindMask == kAllKinds)
        return m_notes.Count();
    VCriticalSectionScope scope;
    VObject* const* items = m_notes.GetObjects(scope);
    const int count = m_notes.Count();
    int matching = 0;
    for (int i = 0; i < count; ++i) {
        const VNote* note = static_cast<const VNote*>(items[i]);
        if (note != nullptr && (static_cast<uint32_t>(note->GetKind()) & kindMask) != 0)
            ++matching;
    }
    return matching;
}

// The caller owns the result. Notes that CopyNote refuses are left out, so the copy can be shorter
// than the source. The name and time signature are not carried over.
VPattern* VPattern::CopyPatternEx(bool withNotes) const
{
    VPattern* copy = NewPattern();
    if (withNotes) {
        VCriticalSectionScope scope;
        VObject* const* items = m_notes.GetObjects(scope);
        const int count = m_notes.Count();
        for (int i = 0; i < count; ++i) {
            const VNote* note = static_cast<const VNote*>(items[i]);
            VNote* noteCopy = note != nullptr ? note->CopyNote() : nullptr;
            if (noteCopy == nullptr)
                continue;
            // Goes past AddNote and its sorting: the copy keeps the source's order, including that
            // of a pattern with sort mode off.
            copy->m_notes.AddObjectNonThreadSafe(noteCopy);
            noteCopy->Release();
        }
        copy->m_liValue1 = m_liValue1;
        copy->m_liValue2 = m_liValue2;
    } else {
        copy->m_liValue1 = 0;
        copy->m_liValue2 = 0;
    }
    copy->m_bSortMode = m_bSortMode;
    copy->m_byteValue = m_byteValue;
    copy->m_usValue = m_usValue;
    return copy;
}

void VPattern::Release() const
{
    if (RetainCount() == 1 && !m_bPooled) {
        // A recycled pattern comes back as a new one would be, so that no
        // name or value of its last use reaches a copy made from the pool.
        VPattern* self = const_cast<VPattern*>(this);
        // Must come before pooling. It also lets go of the notes now, so they can be reused while
        // the pattern waits.
        self->ClearToBlank();
        g_patternPool.Recycle(self, m_bPooled, true);
    }
    VObject::Release();
}

void VPattern::Serialize(IAIFile& file)
{
    if (file.IsStoring()) {
        SortNotes();
        file.OpenChunk(ms_chunkID);
        const uint32_t count = static_cast<uint32_t>(m_notes.Count());
        file << count;
        for (uint32_t i = 0; i < count; ++i) {
            if (VNote* note = m_notes.ObjectAtIndex(static_cast<int>(i)))
                note->Serialize(file);
        }
        file << static_cast<unsigned short>(m_usValue);
        file << (m_pName != nullptr ? m_pName->Buffer() : "");
        file.CloseChunk();
        return;
    }
    if (!file.IsLoading())
        return;
    m_liValue1 = 0;
    m_liValue2 = 0;
    m_byteValue = 0;
    m_usValue = 0;
    m_bSortMode = true;
    m_notes.Init();
    uint32_t id = 0;
    uint32_t length = 0;
    if (!file.ReadChunkHeader(id, length))
        return;
    if (id == ms_chunkID) {
        uint32_t count = 0;
        file >> count;
        // The count comes from the file and sizes the allocation below, so it is checked before it
        // is used.
        if (count > kMaxStoredNotes) {
            VLog::Trace("VPattern: a stored pattern claims %u notes; it is read as empty.\n", count);
        } else {
            if (count > 0)
                m_notes.AllocateArray(static_cast<int>(count));
            for (uint32_t i = 0; i < count; ++i) {
                VNote* note = VNote::NewNote();
                // NewNote may return a recycled note; clearing it keeps old values from showing
                // through where the read does not set a field.
                note->Clear();
                note->Serialize(file);
                m_notes.AddObjectNonThreadSafe(note);
                note->Release();
            }
            // Blank notes are all equal: one sort gives what sorting after
            // every add would.
            SortNotes();
            unsigned short value = 0;
            file >> value;
            m_usValue = value;
            // The reader allocates the text with new[], so it is freed here once SetName has used
            // it.
            char* name = nullptr;
            file >> &name;
            SetName(name);
            delete[] name;
        }
    }
    file.CloseChunk();
}

void VPattern::ReleaseAllRecycledPatterns()
{
    g_patternPool.ReleaseAll();
}

int VPattern::GetRecycledPatternsCount()
{
    return g_patternPool.Count();
}
