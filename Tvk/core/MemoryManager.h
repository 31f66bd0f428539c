#pragma once
// The editor-side end of the object hand-over: step arrays that come back
// from the audio thread have their steps switched off, reset and kept in a
// small lock-free pool, from which new tracks are filled before any new step
// is made.

#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VObjectArray.h"

class MessagePort;
class Step;

class MemoryManager
{
public:
    static constexpr unsigned kStepPoolCapacity = 32;

    // Keeps the port (not owned); the step pool starts empty.
    explicit MemoryManager(MessagePort* port);
    virtual ~MemoryManager();

    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    // Editor thread. Switches every step of a discarded array off, reverts
    // its graphs and moves it into the step pool while there is room, then
    // releases the array (destroying the steps that did not fit). Nothing
    // unless the manager holds the array's last reference, which it gives up.
    void DeleteStepArray(VObjectArray* array);
    // Editor thread. Appends count steps to the array: pooled ones first
    // (initialised), new ones for the rest.
    void DoAllocateSteps(unsigned count, VObjectArrayTmpl<Step>& array);
    // Called on every editor tick; nothing to do.
    void DoPoolAllocation() {}

    // The number of steps waiting in the pool.
    int GetNumberOfPooledSteps() const;
    MessagePort* GetMessagePort() const { return m_pMessagePort; }

private:
    VObjectRingBufferTmpl<Step>* m_pStepPool = nullptr;
    MessagePort* m_pMessagePort = nullptr;
};
