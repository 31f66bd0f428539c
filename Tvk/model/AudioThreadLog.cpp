/*
 * Passes fixed-size log records from any number of writers to one reader at a time through a ring
 * of 256 slots. Add claims a position by advancing writePosition, fills that slot and publishes it
 * through the slot's sequence number. WriteOut follows readPosition, prints each published record
 * and hands the slot on to the next lap. A full ring costs the new record, which is only counted.
 */
#include "model/AudioThreadLog.h"

#include "VFoundation/VLog.h"

#include <array>

namespace {

struct AudioLogRecord
{
    // Sequence number of the bounded queue: equal to the slot's position when
    // free for that position, position + 1 when written.
    std::atomic<uint32_t> sequence{0};
    AudioThreadLog::ERecordKind kind = AudioThreadLog::e_midiEventSpacing;
    const char* method = "";
    int a = 0;
    int b = 0;
    int c = 0;
};

struct AudioLogRing
{
    // Slot i starts out free for position i. Were they all left at 0, only slot 0 would take a
    // record and the next writer would find the ring full.
    AudioLogRing()
    {
        for (uint32_t i = 0; i < AudioThreadLog::kCapacity; ++i)
            records[i].sequence.store(i, std::memory_order_relaxed);
    }
    std::array<AudioLogRecord, AudioThreadLog::kCapacity> records;
    std::atomic<uint32_t> writePosition{0};
    std::atomic<uint32_t> readPosition{0};
    std::atomic<unsigned> dropped{0};
    // Not atomic: it is touched only while WriteOut holds busy.
    unsigned droppedReported = 0;
};

AudioLogRing& Ring()
{
    static AudioLogRing ring;
    return ring;
}

void WriteRecord(const AudioLogRecord& r)
{
    switch (r.kind) {
    case AudioThreadLog::e_midiEventSpacing:
        VLog::Trace("%s, Warning out of MIDI event spacing\n", r.method);
        break;
    case AudioThreadLog::e_sceneChangeBadDelta:
        VLog::Trace("%s, Error: Scene change bad delta %d for block %d-%d\n", r.method, r.a, r.b, r.c);
        break;
    case AudioThreadLog::e_indexOutOfRange:
        VLog::Trace("%s, Failed because index (%d) is outside of range\n", r.method, r.a);
        break;
    case AudioThreadLog::e_voiceNotInList:
        VLog::Trace("%s, Failed because we could not find the voice in the sorted play back list - Voice ID (%x %d)\n",
                    r.method, static_cast<unsigned>(r.a), r.b);
        break;
    case AudioThreadLog::e_droppingMIDINotes:
        VLog::Trace("%s, Warning - Dropping MIDI Note events because no capacity in the send buffer!\n", r.method);
        break;
    case AudioThreadLog::e_droppingMIDICCs:
        VLog::Trace("%s, Warning - Dropping MIDI CC events because no capacity in the send buffer!\n", r.method);
        break;
    }
}

} // namespace

void AudioThreadLog::Add(ERecordKind kind, const char* method, int a, int b, int c)
{
    AudioLogRing& ring = Ring();
    uint32_t position = ring.writePosition.load(std::memory_order_relaxed);
    for (;;) {
        AudioLogRecord& record = ring.records[position % kCapacity];
        const uint32_t sequence = record.sequence.load(std::memory_order_acquire);
        // Signed, so the test survives the wrap of the 32-bit counters. At position 256, a slot 0
        // with an unread record still has sequence 1: the difference is -255 and the ring is full.
        // A positive difference means another writer took the position first, so it is read again.
        const int32_t difference = static_cast<int32_t>(sequence - position);
        if (difference == 0) {
            if (ring.writePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                record.kind = kind;
                record.method = method != nullptr ? method : "";
                record.a = a;
                record.b = b;
                record.c = c;
                // Release, paired with the reader's acquire: the fields must be complete before
                // the record counts as written.
                record.sequence.store(position + 1, std::memory_order_release);
                return;
            }
        } else if (difference < 0) {
            ring.dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        } else {
            position = ring.writePosition.load(std::memory_order_relaxed);
        }
    }
}

unsigned AudioThreadLog::WriteOut()
{
    AudioLogRing& ring = Ring();
    unsigned lines = 0;
    // One reader at a time: the editor sides of several instruments may tick.
    static std::atomic<bool> busy{false};
    if (busy.exchange(true, std::memory_order_acquire))
        return 0;
    uint32_t position = ring.readPosition.load(std::memory_order_relaxed);
    for (;;) {
        AudioLogRecord& record = ring.records[position % kCapacity];
        const uint32_t sequence = record.sequence.load(std::memory_order_acquire);
        // Also stops at a position that is claimed but not yet published. That record and those
        // behind it wait for a later call, which keeps the lines in order.
        if (sequence != position + 1)
            break;
        WriteRecord(record);
        ++lines;
        // Frees the slot for the next lap: after position 3 it holds 259, the next position that
        // maps to slot 3. This must follow WriteRecord, since a writer may overwrite the fields
        // from here on.
        record.sequence.store(position + kCapacity, std::memory_order_release);
        ++position;
    }
    ring.readPosition.store(position, std::memory_order_relaxed);
    const unsigned dropped = ring.dropped.load(std::memory_order_relaxed);
    if (dropped != ring.droppedReported) {
        VLog::Trace("%u audio thread log lines were dropped\n", dropped - ring.droppedReported);
        ring.droppedReported = dropped;
        ++lines;
    }
    busy.store(false, std::memory_order_release);
    return lines;
}

unsigned AudioThreadLog::GetDroppedCount()
{
    return Ring().dropped.load(std::memory_order_relaxed);
}
