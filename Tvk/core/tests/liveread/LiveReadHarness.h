#pragma once
// The instrument's two threads, as a host and an open editor run them: a
// blocks thread renders the in-process host's blocks (patterns under a
// running transport, MIDI notes with record on, learned controllers, host
// automation) while the caller's thread plays the editor side, one pass at a
// time: edits posted through the message port, the editor side's tick, live
// reads through IEditorDelegate and the objects it answers, and the copies
// the undo steps, the clipboard and the host's chunk make.
//
// The instrument and its host come from the caller (InstrumentFixture, with
// the GUI timer on a clock that never ticks by itself), started and idle.
// Start, passes and Stop run on one thread, which acts as the editor's.

#include "TestHost.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

class Kriel;

namespace brontel::test {

class LiveReadHarness
{
public:
    LiveReadHarness(Kriel& kriel, TestHost& host);
    // Stops the blocks thread if it still runs.
    ~LiveReadHarness();

    LiveReadHarness(const LiveReadHarness&) = delete;
    LiveReadHarness& operator=(const LiveReadHarness&) = delete;

    // Runs on the blocks thread after each block (set before Start).
    void SetBlockHook(std::function<void()> hook) { m_blockHook = std::move(hook); }

    // Sets the instrument up for the run (transport, record, learned
    // controllers, host bindings, steps) and starts the blocks thread.
    void Start();
    // One editor-side pass: this pass's edits, the tick, every live read
    // and the composite copies.
    void RunPass();
    // Passes until the time is up; the blocks rendered meanwhile are added
    // to BlocksDuringPasses.
    void RunPassesFor(std::chrono::milliseconds duration);
    // The editor side's tick alone (MemoryManager::CleanMemory,
    // MessagePort::ProcessEditorMessages, disposable messages), as the GUI
    // timer's non-drawing pass runs it.
    static void Tick();
    // Ends the blocks thread; the hand-overs still in flight are then
    // carried out by passes of both sides on this thread.
    void Stop();

    long Blocks() const { return m_blocks.load(std::memory_order_acquire); }
    long BlocksDuringPasses() const { return m_blocksDuringPasses; }
    long Passes() const { return m_passes; }
    // Counted around every audio call of the blocks thread (zero where the
    // allocation counter is not available).
    long AudioAllocations() const { return m_audioAllocations.load(std::memory_order_acquire); }
    long AudioFrees() const { return m_audioFrees.load(std::memory_order_acquire); }

private:
    void Prepare();
    void BlocksLoop();
    void PostEdits(long pass);
    void ReadEverything();
    void MakeCopies(long pass);

    Kriel& m_kriel;
    TestHost& m_host;
    std::function<void()> m_blockHook;
    std::thread m_blocksThread;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_blocks{0};
    std::atomic<long> m_audioAllocations{0};
    std::atomic<long> m_audioFrees{0};
    long m_passes = 0;
    long m_blocksDuringPasses = 0;
    // What the reads add up, so that none is optimised away.
    double m_readSum = 0.0;
};

} // namespace brontel::test
