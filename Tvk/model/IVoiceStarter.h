#pragma once
// The two ways the sequencers start sound in the voice manager: a drum note
// and a metronome click. The voice manager implements it; the step sequencer
// and the metronome see nothing else of it.

class IVoiceStarter
{
public:
    virtual ~IVoiceStarter() {}

    // Starts a voice for the engine (and the engines linked to it) at frame
    // offset start, ending at end (-1: no end).
    virtual void NoteOn(unsigned track, unsigned engine, int step, int pattern, bool live, int unused,
                        unsigned velocity, double start, double end, double extra, double unused2) = 0;
    // Schedules the metronome voice's click: the bar sample when hard.
    virtual void StartMetronomeVoice(bool hard, double offset) = 0;
};
