/*
 * Provides the playing side of the library: parts, scores, active patterns and the sequencer that
 * keeps arrays of them. An active pattern joins a retained pattern to a start time, a position and
 * the index of the next note to play. Active patterns are pooled, with a number of blank ones made
 * in advance, and give up their pattern before they enter the pool, so a pooled one never keeps a
 * pattern alive.
 */
#include "VMusic/VSequencing.h"

#include "RecyclePool.h"

#include "VFoundation/IAIFile.h"
#include "VFoundation/VLog.h"

#include <atomic>

// ---- VPart

V_DEFINE_CLASS(VPart, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VPart)

VPart::VPart() : VObject(TheClass()) {}

void VPart::Serialize(IAIFile& file)
{
    (void)file.IsStoring();
}

// ---- VScore

V_DEFINE_CLASS(VScore, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VScore)

VScore::VScore() : VObject(TheClass()) {}

VScore::~VScore()
{
    FreeMem();
}

// Drops the parts and the held object. The destructor calls it too, so it also runs on a score
// that was already emptied.
void VScore::FreeMem()
{
    m_parts.FreeMem();
    m_heldObject.Exchange(nullptr);
}

void VScore::Serialize(IAIFile& file)
{
    (void)file.IsStoring();
}

// ---- VActivePattern

V_DEFINE_CLASS(VActivePattern, VObject)

namespace {
std::atomic<bool> g_activePatternRecycling{true};
VMusicDetail::RecyclePool<VActivePattern> g_activePatternPool(VActivePattern::kPoolCapacity);
} // namespace

void VActivePattern::InitializeClass()
{
    // Also run by the library's restart after a full stop, so only once per pool.
    if (g_activePatternPool.Get(false) != nullptr)
        return;
    g_activePatternPool.Get(true);
    // Once pooled, a blank carries the pooled mark, so its Release skips the recycling branch and
    // just drops the reference that came from new.
    for (int i = 0; i < kPreallocatedCount; ++i) {
        VActivePattern* blank = new VActivePattern();
        g_activePatternPool.Recycle(blank, blank->m_bPooled, false);
        blank->Release();
    }
}

void VActivePattern::UninitializeClass()
{
    g_activePatternPool.ReleaseAll();
}

VActivePattern::VActivePattern(VPattern* pattern, double startTime, void* userData, double position)
    : VObject(TheClass())
{
    Init(pattern, startTime, userData, position);
}

VActivePattern::~VActivePattern()
{
    DropPattern();
}

// Does not look at the recycling switch: turning recycling off stops Release from filling the
// pool, but what is already there is still handed out. Init resets the fields left from the last
// use.
VActivePattern* VActivePattern::NewActivePattern()
{
    if (VActivePattern* recycled = g_activePatternPool.Pop()) {
        recycled->m_bPooled = false;
        recycled->Init(nullptr, 0.0, nullptr, 0.0);
        return recycled;
    }
    return new VActivePattern();
}

void VActivePattern::DropPattern()
{
    VPattern* pattern = m_pPattern;
    // Cleared before the release, so the member never points to a pattern that has been given up.
    m_pPattern = nullptr;
    if (pattern != nullptr)
        pattern->Release();
}

void VActivePattern::Init(VPattern* pattern, double startTime, void* userData, double position)
{
    m_startTime = startTime;
    // Retained before the old pattern is dropped, because the two may be the same. With one
    // reference left, the count goes from 1 to 2 and back to 1; the other way round, the pattern
    // would be blanked and pooled while still needed.
    if (pattern != nullptr)
        pattern->Retain();
    DropPattern();
    m_pPattern = pattern;
    m_bFlag = false;
    m_pUserData = userData;
    m_position = position;
    m_liCurrentNote = 0;
    if (pattern == nullptr)
        return;
    const VNoteArray& notes = pattern->GetNotes();
    VCriticalSectionScope scope;
    VObject* const* items = notes.GetObjects(scope);
    const int count = notes.Count();
    for (int i = 0; i < count; ++i) {
        const VNote* note = static_cast<const VNote*>(items[i]);
        // Takes the first note at or after the position, which relies on time order. Notes at 0.0,
        // 1.0 and 2.0 with position 0.5 give index 1. If no note qualifies, the index stays 0.
        if (note != nullptr && note->GetTime() >= position) {
            m_liCurrentNote = i;
            return;
        }
    }
}

void VActivePattern::Release() const
{
    if (g_activePatternRecycling.load(std::memory_order_relaxed) && RetainCount() == 1 && !m_bPooled) {
        VActivePattern* self = const_cast<VActivePattern*>(this);
        // The pattern may still be another holder's (a part's, a score's):
        // only its own last release empties it.
        self->DropPattern();
        g_activePatternPool.Recycle(self, m_bPooled, false);
    }
    VObject::Release();
}

void VActivePattern::SetRecycling(bool on)
{
    g_activePatternRecycling.store(on, std::memory_order_relaxed);
}

bool VActivePattern::GetRecycling()
{
    return g_activePatternRecycling.load(std::memory_order_relaxed);
}

int VActivePattern::GetRecycledCount()
{
    return g_activePatternPool.Count();
}

// ---- VSequencerNew

V_DEFINE_CLASS(VSequencerNew, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VSequencerNew)

VSequencerNew::VSequencerNew() : VObject(TheClass()), m_stopWatch(true), m_timeRange(0.0, 0.0)
{
    // Entries 1 and 2 get their arrays here; entry 0 keeps what its declaration gives it.
    for (int i = 1; i < 3; ++i)
        m_activePatterns[i] = VObjectRef<VActivePatternArray>(new VActivePatternArray(kActivePatternRoom), true);
}

VSequencerNew::~VSequencerNew()
{
    VLog::TraceDebug("Destroying VSequencerNew\n");
}

// Returns null for an index outside 0 to 2. No reference is added here for the caller.
VActivePatternArray* VSequencerNew::GetActivePatterns(int which) const
{
    if (which < 0 || which >= 3)
        return nullptr;
    return m_activePatterns[which].Get();
}
