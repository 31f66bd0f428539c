#pragma once
// The calls a drum voice and the voice handler make back into whoever owns
// the voices (the voice manager): ending a voice's sound, dropping it from
// the processing order and marking it for termination.

class Voice;

class IVoiceHandlerDelegate
{
public:
    virtual ~IVoiceHandlerDelegate() {}

    // The voice's sound is over: it moves to its tail state.
    virtual void KillVoice(Voice* voice) = 0;
    virtual void RemoveVoiceFromPlayingList(Voice* voice) = 0;
    // Tail state, and the voice is terminated with the next sweep.
    virtual void KillVoiceWithPrejudice(Voice* voice) = 0;
};
