/*
 * Derives one pattern from another by transposing, filtering by key or limiting durations. Each
 * processor walks the input's notes and adds changed or selected copies to the output, leaving the
 * input's notes as they were. Input and output may also be the same pattern; the array being
 * walked must not grow then, so notes are changed where they are or collected in a scratch array
 * first. Sort mode is turned off around bulk adds in the filter and the limiter, so the output is
 * sorted once at the end.
 */
#include "VMusic/VPatternProcessor.h"

#include "VFoundation/IAIFile.h"
#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"

namespace {

// Controller events are excluded because they keep their value in the field where notes keep the
// key; transposing one would change that value.
bool HasKey(const VNote& note)
{
    const int32_t kind = note.GetKind();
    return kind == VNote::kNoteWithDuration || kind == VNote::kNoteOn || kind == VNote::kNoteOff;
}

// Adds and releases the copy.
void AddCopy(VNoteArray& notes, VNote* copy, bool lock)
{
    if (lock)
        notes.AddObject(copy);
    else
        notes.AddObjectNonThreadSafe(copy);
    copy->Release();
}

} // namespace

// ---- VPatternProcessor

V_DEFINE_CLASS(VPatternProcessor, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VPatternProcessor)

VPatternProcessor::VPatternProcessor(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass()) {}

// The base class leaves the output untouched; the processors below override this.
void VPatternProcessor::ProcessPattern(VPattern*, VPattern*, bool) {}

// ---- VPatternTransposer

V_DEFINE_CLASS(VPatternTransposer, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VPatternTransposer)

VPatternTransposer::VPatternTransposer() : VPatternProcessor(TheClass()) {}

// With a separate output, copies are added to whatever it already holds. The result is not limited
// to a key range: 60 with an amount of 12 becomes 72, and a key near either end can leave the
// table VNoteFilter uses. Changing keys never upsets the order, since notes are compared by time
// and kind.
void VPatternTransposer::ProcessPattern(VPattern* input, VPattern* output, bool)
{
    if (input == nullptr || output == nullptr)
        return;
    VCriticalSectionScope scope;
    VObject* const* items = input->GetNotes().GetObjects(scope);
    const int count = input->GetNotes().Count();
    if (input == output) {
        // Adding copies to the array being walked would move it under the
        // walk; moving the keys where they are is the same transposition.
        for (int i = 0; i < count; ++i) {
            VNote* note = static_cast<VNote*>(items[i]);
            if (note != nullptr && HasKey(*note))
                note->SetKey(note->GetKey() + m_liAmount);
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        const VNote* note = static_cast<const VNote*>(items[i]);
        VNote* copy = note != nullptr ? note->CopyNote() : nullptr;
        // CopyNote returns null for kinds it does not copy; those notes are missing from the
        // output.
        if (copy == nullptr)
            continue;
        if (HasKey(*copy))
            copy->SetKey(note->GetKey() + m_liAmount);
        output->AddNote(copy);
        copy->Release();
    }
}

// ---- VNoteFilter

V_DEFINE_CLASS(VNoteFilter, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VNoteFilter)

VNoteFilter::VNoteFilter() : VPatternProcessor(TheClass()), m_keyBits(kKeyCount)
{
    for (bool& passes : m_passes)
        passes = true;
    m_keyBits.SetAllBits();
}

VNoteFilter::~VNoteFilter() = default;

bool VNoteFilter::KeyPasses(int key) const
{
    return key >= 0 && key < kKeyCount && m_passes[key];
}

// The table is what filtering reads and the bits are what gets stored, so both change together.
// Keys outside the table are ignored.
void VNoteFilter::SetKeyPasses(int key, bool passes)
{
    if (key < 0 || key >= kKeyCount)
        return;
    m_passes[key] = passes;
    StoreBit(key, passes);
}

void VNoteFilter::StoreBit(int key, bool passes)
{
    uint8_t* bytes = m_keyBits.Bits().Bytes();
    if (bytes == nullptr || static_cast<uint64_t>(key / 8) >= m_keyBits.Bits().Length())
        return;
    // Eight keys to a byte, lowest bit first: key 60 is byte 7, bit 4, mask 0x10. This has to
    // match the order in which BitAtIndex reads in TableFromBits.
    const uint8_t mask = static_cast<uint8_t>(1u << (key % 8));
    if (passes)
        bytes[key / 8] |= mask;
    else
        bytes[key / 8] &= static_cast<uint8_t>(~mask);
}

bool VNoteFilter::Passes(const VNote& note) const
{
    if (HasKey(note)) {
        // A key no table entry covers (after a transposition, say) passes nowhere.
        const double key = note.GetKey();
        // Compared as a double before the conversion, so huge values and NaN never reach the cast.
        // Fractions are cut toward zero: 60.7 uses entry 60 and -0.5 uses entry 0, while -1.0 is
        // refused.
        return key > -1.0 && key < kKeyCount && KeyPasses(static_cast<int>(key));
    }
    const int32_t kind = note.GetKind();
    // Of the kinds without a key only these two pass; a hit does not.
    return kind == VNote::kControllerUpdate || kind == VNote::kInformation;
}

void VNoteFilter::ProcessPattern(VPattern* input, VPattern* output, bool lock)
{
    if (input == nullptr || output == nullptr)
        return;
    const bool inPlace = input == output;
    {
        VCriticalSectionScope scope;
        VObject* const* items = lock ? input->GetNotes().GetObjects(scope) : input->GetNotes().GetObjects();
        const int count = input->GetNotes().Count();
        // The scratch array belongs to the filter, so two calls on the same filter must not
        // overlap. It is emptied first in case an earlier call ended in an exception.
        m_scratch.RemoveAllObjects();
        // Copies go straight into the array below, past AddNote. Turning the mode off here is what
        // makes the final SetSortMode(true) sort them.
        output->SetSortMode(false);
        VNoteArray& target = inPlace ? m_scratch : output->GetNotes();
        for (int i = 0; i < count; ++i) {
            const VNote* note = static_cast<const VNote*>(items[i]);
            if (note == nullptr || !Passes(*note))
                continue;
            if (VNote* copy = note->CopyNote())
                AddCopy(target, copy, lock);
        }
    }
    // Done after the scope has closed and the walk is over, because emptying the array takes away
    // the notes that items pointed to. In place the old notes are replaced; a separate output
    // keeps its earlier notes and gains the copies.
    if (inPlace) {
        VNoteArray& notes = output->GetNotes();
        notes.RemoveAllObjects();
        notes.AddObjectsTyped(&m_scratch);
        m_scratch.RemoveAllObjects();
    }
    output->SetSortMode(true);
}

void VNoteFilter::TableFromBits()
{
    // The table is filled from the loaded bits before they may be replaced further down.
    for (int key = 0; key < kKeyCount; ++key)
        m_passes[key] = m_keyBits.BitAtIndex(static_cast<uint32_t>(key));
    if (m_keyBits.BitCount() == static_cast<uint32_t>(kKeyCount))
        return;
    // A stored table of another length: the keys it left out do not pass,
    // and the bits go back to one per key so that later changes are kept.
    m_keyBits = VBitString(kKeyCount);
    // StoreBit sets or clears the bit of every key, so the starting contents of the new string do
    // not matter.
    for (int key = 0; key < kKeyCount; ++key)
        StoreBit(key, m_passes[key]);
}

void VNoteFilter::Serialize(IAIFile& file)
{
    VObject::Serialize(file);
    m_keyBits.Serialize(file);
    // Loading changes only the bits, so the table is rebuilt from them. When storing, SetKeyPasses
    // has already kept the two in step.
    if (file.IsLoading())
        TableFromBits();
}

void VNoteFilter::Serialize_YeOldeQMXStyle(IAIFile& file)
{
    VObject::Serialize(file);
    m_keyBits.Serialize_YeOldeQMXStyle(file);
    if (file.IsLoading())
        TableFromBits();
}

// ---- VNoteDurationLimiter

V_DEFINE_CLASS(VNoteDurationLimiter, VPatternProcessor)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VNoteDurationLimiter)

VNoteDurationLimiter::VNoteDurationLimiter() : VPatternProcessor(TheClass()) {}

void VNoteDurationLimiter::ProcessPattern(VPattern* input, VPattern* output, bool)
{
    if (input == nullptr || output == nullptr)
        return;
    const bool inPlace = input == output;
    const auto limit = [this](VNote& note) {
        if (note.GetKind() != VNote::kNoteWithDuration)
            return;
        // The minimum is applied last and wins if the limits cross. With limits 0.25 and 1.0, a
        // duration of 3.0 becomes 1.0 and 0.1 becomes 0.25; with minimum 2.0 and maximum 1.0,
        // every duration becomes 2.0.
        double duration = note.GetDuration();
        if (duration > m_maximum)
            duration = m_maximum;
        if (m_minimum > duration)
            duration = m_minimum;
        note.SetDuration(duration);
    };
    try {
        VCriticalSectionScope scope;
        VObject* const* items = input->GetNotes().GetObjects(scope);
        const int count = input->GetNotes().Count();
        if (!inPlace)
            output->SetSortMode(false);
        for (int i = 0; i < count; ++i) {
            VNote* note = static_cast<VNote*>(items[i]);
            if (note == nullptr)
                continue;
            // Durations play no part in the note order, so changing them in place needs no sort.
            if (inPlace) {
                limit(*note);
                continue;
            }
            VNote* copy = note->CopyNote();
            if (copy == nullptr)
                continue;
            limit(*copy);
            output->AddNote(copy);
            copy->Release();
        }
        if (!inPlace)
            output->SetSortMode(true);
    } catch (const VException& e) {
        // Sort mode goes back on, which also sorts the copies added so far. A VException is logged
        // and ends here, so the caller sees a normal return with a partly filled output; anything
        // else leaves as a VException.
        output->SetSortMode(true);
        VLog::Trace(e);
    } catch (...) {
        output->SetSortMode(true);
        throw VException(4, nullptr, "VNoteDurationLimiter::ProcessPattern", -1);
    }
}

void VNoteDurationLimiter::Serialize(IAIFile& file)
{
    VObject::Serialize(file);
    if (file.IsLoading()) {
        // Minimum first, then maximum, in both branches; the stored form depends on that order.
        file >> m_minimum;
        file >> m_maximum;
    } else {
        file << m_minimum;
        file << m_maximum;
    }
}
