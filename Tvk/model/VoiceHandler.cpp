/*
 * Voices move here between free, active and termination lists, each with one slot per voice
 * identifier, so the loops walk the slots and skip empty ones. Stealing hands a voice straight to
 * the caller, while terminating returns voices to the free list. Choking has two parts: fades
 * scheduled before a span runs, and same-engine tails killed once a voice has started.
 */
#include "model/VoiceHandler.h"

#include "model/IVoiceHandlerDelegate.h"
#include "model/Voice.h"

VoiceHandler::VoiceHandler(unsigned capacity, IVoiceHandlerDelegate* delegate)
    : m_pDelegate(delegate), m_uiCapacity(capacity), m_freeList(capacity), m_activeList(capacity),
      m_terminationList(capacity)
{
}

VoiceHandler::~VoiceHandler() = default;

// Does not push the voice to the free list: StealVoice gives it to its caller, and a free entry
// would offer the same voice a second time.
void VoiceHandler::TakeVoiceAway(Voice* voice)
{
    voice->SetState(Voice::e_idle);
    m_activeList.RemoveVoice(voice);
    m_terminationList.RemoveVoice(voice);
    m_pDelegate->RemoveVoiceFromPlayingList(voice);
}

Voice* VoiceHandler::StealVoice(uint32_t currentSerial)
{
    if (!IsUsable())
        return nullptr;
    Voice* chosen = nullptr;
    // A voice already marked for termination costs nothing audible.
    for (unsigned i = 0; i < m_uiCapacity && chosen == nullptr; ++i)
        chosen = m_terminationList.GetVoiceAtIndex(i);
    // Then a voice that is only fading out.
    for (unsigned i = 0; i < m_uiCapacity && chosen == nullptr; ++i) {
        Voice* voice = m_activeList.GetVoiceAtIndex(i);
        if (voice != nullptr && voice->GetState() == Voice::e_tail)
            chosen = voice;
    }
    // Then the oldest; the unsigned difference survives the serial wrapping.
    if (chosen == nullptr) {
        // The strict comparison against 0 means a voice whose serial equals currentSerial is not
        // chosen here, and equal ages go to the lower slot. With currentSerial 2, a voice started
        // at 4294967294 has age 4 and is taken before one started at 1, whose age is 1.
        uint32_t oldestAge = 0;
        for (unsigned i = 0; i < m_uiCapacity; ++i) {
            Voice* voice = m_activeList.GetVoiceAtIndex(i);
            if (voice == nullptr)
                continue;
            const uint32_t age = currentSerial - voice->GetStartSerial();
            if (age > oldestAge) {
                oldestAge = age;
                chosen = voice;
            }
        }
    }
    if (chosen != nullptr)
        TakeVoiceAway(chosen);
    return chosen;
}

void VoiceHandler::TerminateVoices()
{
    if (!IsUsable() || m_terminationList.GetCount() == 0)
        return;
    for (unsigned i = 0; i < m_uiCapacity; ++i) {
        Voice* voice = m_terminationList.GetVoiceAtIndex(i);
        if (voice == nullptr)
            continue;
        // Clearing a slot shifts no other, so the walk by index still meets every marked voice.
        m_terminationList.RemoveVoice(voice);
        voice->SetState(Voice::e_idle);
        m_freeList.PushVoiceToIdentifierSlot(voice);
        m_activeList.RemoveVoice(voice);
        m_pDelegate->RemoveVoiceFromPlayingList(voice);
    }
}

void VoiceHandler::CutSamples(Voice* started)
{
    if (!IsUsable() || started == nullptr)
        return;
    for (unsigned i = 0; i < m_uiCapacity; ++i) {
        Voice* voice = m_activeList.GetVoiceAtIndex(i);
        if (voice == nullptr || voice == started)
            continue;
        const int state = voice->GetState();
        if (state == Voice::e_idle || state == Voice::e_waiting)
            continue;
        // A voice still playing is left alone here; its fade comes from ScheduleCuts.
        if (state == Voice::e_tail && voice->IsSameEngine(*started))
            m_pDelegate->KillVoiceWithPrejudice(voice);
    }
}

void VoiceHandler::ScheduleCuts(Voice* const* voices, int count, int start, int end)
{
    // Every start of the span fades the voices it chokes from its own frame,
    // before any of them runs: a voice starting in the same span is choked
    // by a later start, or by one at its frame that comes after it.
    for (int s = 0; s < count; ++s) {
        Voice* starter = voices[s];
        if (starter == nullptr || !starter->StartsWithin(start, end))
            continue;
        const int frame = starter->GetStartFrame(start, end);
        for (int v = 0; v < count; ++v) {
            Voice* voice = voices[v];
            if (voice == nullptr || voice == starter)
                continue;
            const int state = voice->GetState();
            if (state == Voice::e_idle || state == Voice::e_tail)
                continue;
            if (state == Voice::e_waiting) {
                if (!voice->StartsWithin(start, end))
                    continue;
                const int begins = voice->GetStartFrame(start, end);
                // Of two waiting voices, only one can choke the other. If indices 2 and 5 both
                // begin at frame 10, the pass with s = 2 skips 5, and the pass with s = 5 may cut
                // 2. If 5 began at frame 12 instead, 2 still could not choke it.
                if (begins > frame || (begins == frame && v > s))
                    continue;
            }
            if (voice->IsVoiceCutByOtherVoice(starter))
                voice->ScheduleCut(frame, kCutPhaseFrames);
        }
    }
}

void VoiceHandler::KillAllVoices()
{
    if (!IsUsable())
        return;
    for (unsigned i = 0; i < m_uiCapacity; ++i) {
        // The state is not checked, so waiting voices and tails in the active list are passed on
        // too.
        Voice* voice = m_activeList.GetVoiceAtIndex(i);
        if (voice != nullptr)
            m_pDelegate->KillVoice(voice);
    }
}
