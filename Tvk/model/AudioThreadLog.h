#pragma once
// The audio thread writes no log line: what it has to report goes into this
// process-wide ring of fixed-size records, and the editor side's tick writes
// the lines out with the same texts. Writers on any number of audio threads,
// never blocking; a full ring drops the record and counts it.

#include <atomic>
#include <cstdint>

class AudioThreadLog
{
public:
    enum ERecordKind : uint32_t
    {
        // "%s, Warning out of MIDI event spacing\n" (method name)
        e_midiEventSpacing,
        // "%s, Error: Scene change bad delta %d for block %d-%d\n" (method, delta, start, end)
        e_sceneChangeBadDelta,
        // "%s, Failed because index (%d) is outside of range\n" (method, index)
        e_indexOutOfRange,
        // "%s, Failed because we could not find the voice in the sorted play back list - Voice ID (%x %d)\n"
        e_voiceNotInList,
        // "%s, Warning - Dropping MIDI Note events because no capacity in the send buffer!\n"
        e_droppingMIDINotes,
        // "%s, Warning - Dropping MIDI CC events because no capacity in the send buffer!\n"
        e_droppingMIDICCs
    };
    static constexpr unsigned kCapacity = 256;

    // Audio thread (any thread): no allocation, no lock. The method name must
    // be a string literal (it is kept by pointer).
    static void Add(ERecordKind kind, const char* method, int a = 0, int b = 0, int c = 0);
    // Editor side: writes every waiting record as its line, then one line for
    // the records dropped since the last call. Answers how many lines it wrote.
    static unsigned WriteOut();
    // Records dropped because the ring was full, since start.
    static unsigned GetDroppedCount();
};
