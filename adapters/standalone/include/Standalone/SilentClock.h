#pragma once
// Runs the instrument's blocks while no audio device does: a thread of its
// own calls the block function once per block period, paced by the steady
// clock, so that the editor's edits, the sequencer, the transport and the
// MIDI output go on without sound.
//
// Threads: Start and Stop belong to one controlling thread; Stop returns
// after the last block has ended. Time may be read on any thread. The block
// loop allocates nothing and takes no lock.

#include <atomic>
#include <cstdint>
#include <thread>

class SilentClock
{
public:
    // frames: the block's length; time: the block's start in seconds since Start.
    using BlockFunction = void (*)(void* context, int frames, double time);

    SilentClock() = default;
    ~SilentClock();
    SilentClock(const SilentClock&) = delete;
    SilentClock& operator=(const SilentClock&) = delete;

    // Stops a running clock, then calls block every frames / sampleRate seconds.
    void Start(double sampleRate, int frames, BlockFunction block, void* context);
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }
    // Seconds since Start, 0 while stopped.
    double Time() const;
    // Blocks run since Start.
    uint64_t Blocks() const { return m_blocks.load(std::memory_order_acquire); }

private:
    void Run();

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    // Steady-clock nanoseconds at Start; 0 while stopped.
    std::atomic<int64_t> m_startNanoseconds{0};
    std::atomic<uint64_t> m_blocks{0};
    int64_t m_periodNanoseconds = 0;
    int m_frames = 0;
    BlockFunction m_block = nullptr;
    void* m_context = nullptr;
};
