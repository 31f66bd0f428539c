/*
 * Keeps note events of several kinds in one object and reuses them through a shared pool. The last
 * release of a note offers it to the pool, and the next request for a note takes it out again.
 * Copying and describing go by the kind, because some fields are shared: the key of a note is the
 * value of a controller event. The comparison at equal times also looks at the kind, and the
 * pattern sort relies on it. VActiveNoteData ties a note to the key it sounds at and keeps it
 * alive meanwhile.
 */
#include "VMusic/VNote.h"

#include "RecyclePool.h"

#include "VFoundation/VString.h"

#include <atomic>

V_DEFINE_CLASS(VNote, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VNote)

namespace {

std::atomic<bool> g_recycling{true};
// Made by the first recycled release.
VMusicDetail::RecyclePool<VNote> g_notePool(VNote::kPoolCapacity);

bool IsCopyableKind(int32_t kind)
{
    return kind == VNote::kNoteWithDuration || kind == VNote::kNoteOn || kind == VNote::kNoteOff ||
           kind == VNote::kControllerUpdate || kind == VNote::kHit;
}

} // namespace

VNote::VNote() : VObject(TheClass()) {}

// Hands the caller one reference. NewNote resets only the pooled mark of a recycled note, so a
// caller that does not overwrite the fields must call Clear first, as the pattern loader does.
VNote* VNote::NewNote()
{
    if (g_recycling.load(std::memory_order_relaxed)) {
        if (VNote* note = g_notePool.Pop()) {
            note->m_bPooled = false;
            return note;
        }
    }
    return new VNote();
}

void VNote::Clear()
{
    m_time = 0.0;
    m_number1 = 0;
    m_number2 = 0;
    m_number3 = 0;
    m_durationOrController.duration = 0.0;
    m_keyOrValue = 0.0;
    m_velocity = 0.0f;
    m_kind = kNoteWithDuration;
}

// Returns null for kInformation and for unknown kinds, so callers have to check before they add or
// release the copy. Otherwise the caller owns one reference.
VNote* VNote::CopyNote() const
{
    if (!IsCopyableKind(m_kind))
        return nullptr;
    VNote* note = NewNote();
    *note = *this;
    return note;
}

VNote& VNote::operator=(const VNote& other)
{
    if (this == &other)
        return *this;
    m_kind = other.m_kind;
    m_time = other.m_time;
    // Only the fields that the kind uses are copied; the others keep what this note held before.
    switch (other.m_kind) {
    case kNoteWithDuration:
        m_velocity = other.m_velocity;
        m_durationOrController.duration = other.m_durationOrController.duration;
        m_number1 = other.m_number1;
        m_keyOrValue = other.m_keyOrValue;
        break;
    case kNoteOn:
    case kNoteOff:
        m_keyOrValue = other.m_keyOrValue;
        m_velocity = other.m_velocity;
        m_number1 = other.m_number1;
        break;
    case kControllerUpdate:
        m_number1 = other.m_number1;
        m_durationOrController.controller = other.m_durationOrController.controller;
        m_keyOrValue = other.m_keyOrValue;
        break;
    case kHit:
        m_velocity = other.m_velocity;
        m_number1 = other.m_number1;
        m_number2 = other.m_number2;
        m_number3 = other.m_number3;
        // A copied hit starts with duration 0.0, whatever the source had; SetDuration can set it
        // afterwards.
        m_durationOrController.duration = 0.0;
        break;
    default:
        break;
    }
    return *this;
}

void VNote::SetDuration(double duration)
{
    if (m_kind == kNoteWithDuration || m_kind == kHit)
        m_durationOrController.duration = duration;
}

void VNote::Release() const
{
    // The last holder's release goes to the pool instead of destroying the note. The pooled mark
    // keeps this from happening twice: when the pool drops its own reference, the branch is
    // skipped and the note really goes.
    if (g_recycling.load(std::memory_order_relaxed) && RetainCount() == 1 && !m_bPooled) {
        // The pool takes its own reference, so the release below keeps the note.
        g_notePool.Recycle(const_cast<VNote*>(this), m_bPooled, true);
    }
    VObject::Release();
}

void VNote::ReleaseAllRecycledNotes()
{
    g_notePool.ReleaseAll();
}

int VNote::GetRecycledNotesCount()
{
    return g_notePool.Count();
}

// Switching off stops both taking from the pool and adding to it. Notes already pooled stay there
// until ReleaseAllRecycledNotes.
void VNote::SetRecycling(bool on)
{
    g_recycling.store(on, std::memory_order_relaxed);
}

bool VNote::GetRecycling()
{
    return g_recycling.load(std::memory_order_relaxed);
}

int VNote::TimeTagComparisonFn(const VNote* a, const VNote* b)
{
    if (a->m_time < b->m_time)
        return -1;
    if (a->m_time > b->m_time)
        return 1;
    // At equal times the order matters only when a controller or information event is involved. A
    // note-off comes before a controller event and a controller event before a note-on, yet a
    // note-off and a note-on compare as 0, so equality does not carry over from one pair to the
    // next.
    const bool eventKind = a->m_kind == kControllerUpdate || a->m_kind == kInformation ||
                           b->m_kind == kControllerUpdate || b->m_kind == kInformation;
    if (!eventKind || a->m_kind == b->m_kind)
        return 0;
    if (a->m_kind == kNoteOff)
        return -1;
    if (b->m_kind == kNoteOff)
        return 1;
    // Neither is a note-off: the controller or information event goes first.
    return a->m_kind == kControllerUpdate || (a->m_kind == kInformation && b->m_kind != kControllerUpdate) ? -1 : 1;
}

void VNote::GetDescription(VString& out) const
{
    // Converting a double outside the range of int is undefined, so keys beyond a million either
    // way, and NaN, print as 0. The fraction is cut off: 60.7 prints as 060.
    const int key = m_keyOrValue > -1.0e6 && m_keyOrValue < 1.0e6 ? static_cast<int>(m_keyOrValue) : 0;
    switch (m_kind) {
    case kNoteWithDuration:
        out.Format("noteDur    [t:%.3f k:%03i v:%.3f d:%.3f]", m_time, key, m_velocity,
                   m_durationOrController.duration);
        break;
    case kNoteOn:
        out.Format("noteOn     [t:%.3f k:%03i v:%.3f]", m_time, key, m_velocity);
        break;
    case kNoteOff:
        out.Format("noteOff    [t:%.3f k:%03i v:%.3f]", m_time, key, m_velocity);
        break;
    case kControllerUpdate:
        out.Format("noteUpdate [t:%.3f cc:%03i cv:%.3f]", m_time, m_durationOrController.controller, m_keyOrValue);
        break;
    case kInformation:
        out.Format("noteInfo   [t:%.3f]", m_time);
        break;
    case kHit:
        out.Format("noteHit    [t:%.3f n1:%03i n2:%03i n3:%03i v:%.3f d:%.3f]", m_time, m_number1, m_number2,
                   m_number3, m_velocity, GetDuration());
        break;
    default:
        break;
    }
}

V_DEFINE_CLASS(VActiveNoteData, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VActiveNoteData)

VActiveNoteData::VActiveNoteData(VNote* note, double keyOffset, uint32_t tag, double time)
    : VObject(TheClass())
{
    if (note == nullptr)
        return;
    // Retained for the life of this object and released in the destructor. A null note leaves the
    // members at their declared defaults, which the destructor allows for.
    note->Retain();
    m_pNote = note;
    // The offset is added once, here: key 60 with offset -12 sounds at 48, even if the note's key
    // is changed later.
    m_soundingKey = note->GetKey() + keyOffset;
    m_tag = tag;
    m_time = time;
}

VActiveNoteData::~VActiveNoteData()
{
    if (m_pNote != nullptr)
        m_pNote->Release();
}

V_DEFINE_CLASS(VActiveNoteQueue, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VActiveNoteQueue)

VActiveNoteQueue::VActiveNoteQueue() : VObject(TheClass()) {}

V_DEFINE_CLASS(VPendingNoteQueue, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VPendingNoteQueue)

VPendingNoteQueue::VPendingNoteQueue() : VObject(TheClass()) {}
