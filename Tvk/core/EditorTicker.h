#pragma once
// The editor side of an instrument while it runs without a window: the part
// of the editor's 40 ms tick that needs no drawing. Each pass frees the
// objects the audio thread handed back, delivers the editor-bound messages
// (emptying the port's orphan ring), frees disposable messages, and after the
// pass clears the meters. It never draws, and calls the host only to make
// the calls recorded during processing, on the host's thread: so while no
// editor idle arrives it runs on the GUI timer's library thread, under the
// UI lock, and those calls wait.
//
// Made and shut down under the UI lock, from the instrument's construction
// to its destruction. Enables editor messaging when made: without it every
// editor-bound post fails and the hand-over replies never arrive.

#include "VCtrl/CAutoTimerCallback.h"

#include <atomic>
#include <thread>

class Kriel;
class MemoryManager;
class MessagePort;

class EditorTicker : public VCtrl::CAutoTimerCallback
{
public:
    // Registers with the GUI timer. The caller holds the UI lock.
    EditorTicker(Kriel* instrument, MemoryManager* memoryManager, MessagePort* port);
    ~EditorTicker() override;

    EditorTicker(const EditorTicker&) = delete;
    EditorTicker& operator=(const EditorTicker&) = delete;

    void ATC_Tick() override;
    void ATC_Complete() override;
    // Leaves the GUI timer; no pass reaches the instrument afterwards. The
    // caller holds the UI lock.
    void Shutdown();

    // One pass at a time: the tick, or the audio thread of an offline render
    // in its place. False when a pass runs.
    bool TryClaimPass()
    {
        if (m_bPassRunning.exchange(true, std::memory_order_acquire))
            return false;
        m_passThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void ReleasePass()
    {
        m_passThread.store(std::thread::id(), std::memory_order_relaxed);
        m_bPassRunning.store(false, std::memory_order_release);
    }
    // Whether the calling thread is inside a pass (a handler it delivers to).
    bool IsPassRunningOnThisThread() const
    {
        return m_bPassRunning.load(std::memory_order_acquire) &&
               m_passThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // Passes so far; any thread may read it.
    unsigned GetTickCount() const { return m_uTicks.load(std::memory_order_relaxed); }

private:
    Kriel* m_pInstrument;
    MemoryManager* m_pMemoryManager;
    MessagePort* m_pMessagePort;
    bool m_bRegistered = false;
    std::atomic<unsigned> m_uTicks{0};
    std::atomic<bool> m_bPassRunning{false};
    std::atomic<std::thread::id> m_passThread{std::thread::id()};
};
