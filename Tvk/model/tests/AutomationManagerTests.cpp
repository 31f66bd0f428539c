/*
 * Checks how AutomationManager splits an audio block at MIDI event frames and hands the events
 * back in time order. ProcessEvent queues copies, ComputeBlockEnd picks the end of the next
 * sub-block, Process delivers the events falling in it, and ClearAllEvents empties the queue
 * before the next block. The tests play the instrument's part in that loop, with a delegate that
 * records what arrives and when. Events with a negative frame and a full queue are reported
 * through AudioThreadLog, whose text appears when WriteOut runs.
 */
#include "model/AudioThreadLog.h"
#include "model/AutomationManager.h"

#include "AllocationCounter.h"
#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace AutomationManagerTests_ {

namespace {

// Records each handed-back event with the sub-block start it arrived at.
class RecordingAutomationDelegate : public IAutomationDelegate
{
public:
    struct Delivery
    {
        unsigned m_subBlockStart;
        int m_id;
        int m_deltaFrames;
        // Lets the tests compare whole delivery lists, so a wrong order fails as well as a wrong
        // event.
        bool operator==(const Delivery& other) const
        {
            return m_subBlockStart == other.m_subBlockStart && m_id == other.m_id &&
                   m_deltaFrames == other.m_deltaFrames;
        }
    };

    // The delegate also runs inside an allocation check, where push_back must not grow the vector;
    // 2048 leaves ample room for the 1023 deliveries expected there.
    RecordingAutomationDelegate() { m_deliveries.reserve(2048); }

    void HandleMIDIEventImmediate(const VstMidiEvent& event) override
    {
        m_deliveries.push_back({m_currentSubBlockStart, event.midiData[1], event.deltaFrames});
    }

    unsigned m_currentSubBlockStart = 0;
    std::vector<Delivery> m_deliveries;
};

// Makes gtest print a failed comparison as readable deliveries instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const RecordingAutomationDelegate::Delivery& d)
{
    return out << "{at " << d.m_subBlockStart << ", id " << d.m_id << ", delta " << d.m_deltaFrames << "}";
}

// A controller change whose controller number identifies it.
VstMidiEvent ControllerAt(int deltaFrames, int id)
{
    VstMidiEvent event;
    // Zeroes the fields not set below, so that no test depends on leftover stack contents.
    std::memset(&event, 0, sizeof(event));
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = deltaFrames;
    // 0xB0 is a control change on the first MIDI channel. The id goes in a 7-bit data byte, so it
    // has to stay within 0 to 127.
    event.midiData[0] = static_cast<char>(0xB0);
    event.midiData[1] = static_cast<char>(id);
    event.midiData[2] = 64;
    return event;
}

using SubBlocks = std::vector<std::pair<unsigned, unsigned>>;

// The instrument's block loop: cut, deliver, move on; clear at the end.
SubBlocks RunBlock(AutomationManager& manager, RecordingAutomationDelegate& delegate, unsigned frames)
{
    SubBlocks blocks;
    unsigned start = 0;
    while (start < frames) {
        const unsigned end = manager.ComputeBlockEnd(start, frames);
        // Must be set before Process, because the delegate reads it while Process is calling back.
        delegate.m_currentSubBlockStart = start;
        manager.Process(start, end);
        // Recorded ahead of the check below, so a sub-block that fails to advance still shows up
        // in the comparison.
        blocks.emplace_back(start, end);
        if (end <= start)
            break; // a manager that stops cutting forward would hang the block
        start = end;
    }
    // Events at or beyond the block's end are still queued at this point; without the clear they
    // would leak into the next block.
    manager.ClearAllEvents();
    return blocks;
}

struct BlockCase
{
    const char* m_name;
    unsigned m_frames;
    std::vector<int> m_eventFrames; // in arrival order; the event's id is its index
    SubBlocks m_expectedBlocks;
    std::vector<RecordingAutomationDelegate::Delivery> m_expectedDeliveries;
};

class AutomationManagerTest : public logtest::LogFixture
{
};

// Sub-blocks are half-open. For arrivals at 30, 5, 20, 5 the cuts fall at 5, 20 and 30, and the
// two events at 5 keep their arrival order, ids 1 then 3. An event at frame 0 makes no empty
// sub-block, and one at frame 64 of a 64-frame block is neither cut at nor delivered.
TEST_F(AutomationManagerTest, CutsTheBlockAtEventFramesAndDeliversEachAtItsSubBlockStart)
{
    const BlockCase cases[] = {
        {"no events", 64, {}, {{0, 64}}, {}},
        {"0, 10, 10", 64, {0, 10, 10}, {{0, 10}, {10, 64}}, {{0, 0, 0}, {10, 1, 10}, {10, 2, 10}}},
        {"arrival out of order", 64, {30, 5, 20, 5},
         {{0, 5}, {5, 20}, {20, 30}, {30, 64}},
         {{5, 1, 5}, {5, 3, 5}, {20, 2, 20}, {30, 0, 30}}},
        {"last frame", 64, {63}, {{0, 63}, {63, 64}}, {{63, 0, 63}}},
        {"at and after the block end", 64, {64, 100}, {{0, 64}}, {}},
        {"inside and beyond", 64, {40, 64}, {{0, 40}, {40, 64}}, {{40, 0, 40}}},
        {"one-frame block", 1, {0}, {{0, 1}}, {{0, 0, 0}}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        RecordingAutomationDelegate delegate;
        AutomationManager manager(&delegate);
        for (size_t i = 0; i < c.m_eventFrames.size(); ++i) {
            // The event goes out of scope after each pass, so the manager has to keep a copy
            // rather than the pointer.
            const VstMidiEvent event = ControllerAt(c.m_eventFrames[i], static_cast<int>(i));
            manager.ProcessEvent(&event);
        }
        EXPECT_EQ(c.m_expectedBlocks, RunBlock(manager, delegate, c.m_frames));
        EXPECT_EQ(c.m_expectedDeliveries, delegate.m_deliveries);
        // Checked after RunBlock's clear, so these counts must be 0 even in the cases whose events
        // lie past the block.
        EXPECT_EQ(0u, manager.GetNumberOfPendingEvents());
        EXPECT_EQ(0u, manager.GetEventCount());

        // Nothing carries over: the next block starts empty.
        delegate.m_deliveries.clear();
        EXPECT_EQ((SubBlocks{{0, 64}}), RunBlock(manager, delegate, 64));
        EXPECT_TRUE(delegate.m_deliveries.empty());
    }
}

// Fills fields beyond the MIDI bytes with distinct values, so a copy that left one out or swapped
// two would be noticed.
TEST_F(AutomationManagerTest, EventsAreCopiedWhole)
{
    struct Whole : IAutomationDelegate
    {
        void HandleMIDIEventImmediate(const VstMidiEvent& event) override { m_event = event; }
        VstMidiEvent m_event{};
    } whole;
    AutomationManager manager(&whole);
    VstMidiEvent event = ControllerAt(7, 1);
    event.flags = kVstMidiEventIsRealtime;
    event.noteLength = 11;
    event.noteOffset = 3;
    event.midiData[0] = static_cast<char>(0xE5);
    event.detune = -12;
    event.noteOffVelocity = 99;
    manager.ProcessEvent(&event);
    std::memset(&event.midiData, 0, sizeof(event.midiData)); // the caller's record is reused
    // Process can be called without ComputeBlockEnd; the range 7 to 8 covers just the event's own
    // frame.
    manager.Process(7, 8);
    // The cast is needed on both sides: where char is signed, the stored 0xE5 is negative and
    // would not equal the int 0xE5.
    EXPECT_EQ(static_cast<char>(0xE5), whole.m_event.midiData[0]);
    EXPECT_EQ(1, whole.m_event.midiData[1]);
    EXPECT_EQ(7, whole.m_event.deltaFrames);
    EXPECT_EQ(11, whole.m_event.noteLength);
    EXPECT_EQ(3, whole.m_event.noteOffset);
    EXPECT_EQ(-12, whole.m_event.detune);
    EXPECT_EQ(99, whole.m_event.noteOffVelocity);
    EXPECT_EQ(kVstMidiEventIsRealtime, whole.m_event.flags);
}

// The order by frame is -3, 10, 20. ComputeBlockEnd passes over -3 and cuts at 10, then Process
// meets -3 ahead of the sub-block's start, logs it and drops everything queued. That is why there
// is no second cut at 20.
TEST_F(AutomationManagerTest, AnEventBehindItsSubBlockDropsTheRestOfTheBlock)
{
    RecordingAutomationDelegate delegate;
    AutomationManager manager(&delegate);
    const int frames[] = {10, -3, 20};
    for (int i = 0; i < 3; ++i) {
        const VstMidiEvent event = ControllerAt(frames[i], i);
        manager.ProcessEvent(&event);
    }
    StartCapture();
    const SubBlocks blocks = RunBlock(manager, delegate, 64);
    // The audio thread writes no line itself: the editor side's pass does.
    const std::string before = StopCapture();
    // A second capture separates the text written during the block from the text WriteOut
    // produces.
    StartCapture();
    AudioThreadLog::WriteOut();
    const std::string log = StopCapture();
    EXPECT_EQ(std::string::npos, before.find("Scene change")) << before;

    // [0, 10) finds the event at -3 in front, so 10 and 20 never arrive either.
    EXPECT_EQ((SubBlocks{{0, 10}, {10, 64}}), blocks);
    EXPECT_TRUE(delegate.m_deliveries.empty());
    EXPECT_NE(std::string::npos, log.find("Process, Error: Scene change bad delta -3 for block 0-10\n")) << log;
}

TEST_F(AutomationManagerTest, AcceptsAtMost1023EventsPerBlockWithoutAllocating)
{
    RecordingAutomationDelegate delegate;
    AutomationManager manager(&delegate);
    VLog::GetDefaultLog(); // made here, not by the warning on the audio thread

    // Every frame of a 128-frame block, several times over, in descending order.
    std::vector<VstMidiEvent> events;
    // Eight passes over frames 127 down to 0, each event's frame and id adding up to 127. The
    // descending order makes every pass arrive in reverse of the order it must be delivered in.
    for (int i = 0; i < 1024; ++i)
        events.push_back(ControllerAt(127 - (i % 128), i % 128));

    StartCapture();
    SubBlocks blocks;
    EXPECT_NO_ALLOCATION({
        for (const VstMidiEvent& event : events)
            manager.ProcessEvent(&event);
        EXPECT_EQ(1023u, manager.GetEventCount());
        EXPECT_EQ(1023u, manager.GetNumberOfPendingEvents());
        unsigned start = 0;
        while (start < 128) {
            // The loop is written out here because RunBlock collects its sub-blocks in a vector,
            // which would allocate inside the check.
            const unsigned end = manager.ComputeBlockEnd(start, 128);
            delegate.m_currentSubBlockStart = start;
            manager.Process(start, end);
            start = end;
        }
        manager.ClearAllEvents();
    });
    // The refusal must not have written its warning from the audio thread; it is looked for after
    // WriteOut instead.
    EXPECT_EQ(std::string::npos, StopCapture().find("spacing"));
    StartCapture();
    AudioThreadLog::WriteOut();
    const std::string log = StopCapture();

    // Only the 1024th was refused, with one warning.
    EXPECT_EQ(1023u, delegate.m_deliveries.size());
    size_t warnings = 0;
    // Restarting the search one character past the last match counts every occurrence, so a
    // repeated warning would fail the test.
    for (size_t at = log.find("ProcessEvent, Warning out of MIDI event spacing\n"); at != std::string::npos;
         at = log.find("ProcessEvent, Warning out of MIDI event spacing\n", at + 1))
        ++warnings;
    EXPECT_EQ(1u, warnings) << log;
    for (size_t i = 0; i < delegate.m_deliveries.size(); ++i) {
        const auto& d = delegate.m_deliveries[i];
        // With an event on every frame, each sub-block starts exactly at the frame of the events
        // it delivers.
        EXPECT_EQ(static_cast<int>(d.m_subBlockStart), d.m_deltaFrames);
        if (i > 0) {
            EXPECT_LE(delegate.m_deliveries[i - 1].m_deltaFrames, d.m_deltaFrames);
        }
    }
    // The refused event was the last one sent (frame 0): frame 0 got 7 of its 8.
    EXPECT_EQ(0, delegate.m_deliveries.front().m_deltaFrames);
    // Indexes 0 to 6 hold the seven events of frame 0, so index 7 is the first one of frame 1.
    EXPECT_EQ(1, delegate.m_deliveries[7].m_deltaFrames);

    // After the clear the next block accepts events again.
    const VstMidiEvent next = ControllerAt(0, 5);
    // A full queue has to open up again after ClearAllEvents, or one crowded block would silence
    // automation from then on.
    manager.ProcessEvent(&next);
    EXPECT_EQ(1u, manager.GetEventCount());
}

} // namespace

} // namespace AutomationManagerTests_
