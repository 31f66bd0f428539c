#pragma once
// The bookkeeping of the drum voices and the allocation decisions the voice
// manager leaves to it: which voice to steal when none is free, which voices
// go back to the free list at the start of a sub-block, which voices a new
// voice chokes, and stopping every voice. Audio thread only; never allocates
// after construction.

#include "model/VoiceList.h"

#include <cstdint>

class IVoiceHandlerDelegate;
class Voice;

class VoiceHandler
{
public:
    // The length of the fade a choked voice gets.
    static constexpr unsigned kCutPhaseFrames = 32;

    VoiceHandler(unsigned capacity, IVoiceHandlerDelegate* delegate);
    virtual ~VoiceHandler();

    VoiceHandler(const VoiceHandler&) = delete;
    VoiceHandler& operator=(const VoiceHandler&) = delete;

    // The voice to re-use when none is free (idle, out of every list and of
    // the delegate's playing list), or null.
    Voice* StealVoice(uint32_t currentSerial);
    // Frees every voice marked for termination.
    void TerminateVoices();
    // What a voice that has just begun to sound ends at once: its engine's
    // voices in their tails.
    void CutSamples(Voice* started);
    // The fades of the voices that the starts of the span [start, end)
    // choke, given to them before the span runs (voices: the playing list).
    void ScheduleCuts(Voice* const* voices, int count, int start, int end);
    // Every active voice goes to its tail.
    void KillAllVoices();

    VoiceList& GetFreeList() { return m_freeList; }
    VoiceList& GetActiveList() { return m_activeList; }
    VoiceList& GetTerminationList() { return m_terminationList; }
    unsigned GetCapacity() const { return m_uiCapacity; }

private:
    void TakeVoiceAway(Voice* voice);
    bool IsUsable() const { return m_pDelegate != nullptr && m_uiCapacity > 0; }

    IVoiceHandlerDelegate* m_pDelegate;
    unsigned m_uiCapacity;
    VoiceList m_freeList;
    VoiceList m_activeList;
    VoiceList m_terminationList;
};
