#pragma once
// The editor-side end of the object hand-over. Objects the audio thread gives
// back arrive in DeallocationMessages and are destroyed on the editor thread
// at the next clean-up; the steps of discarded step arrays are switched off,
// reset and kept in a small pool from which new tracks are filled; handed-back
// effects are parked rather than destroyed while there is room; and the audio
// thread's requests for effects are answered with copies made here.

#include "core/MessagePort.h"

#include "VFoundation/TRingBuffer.h"
#include "VFoundation/VObjectArray.h"

class Effect;
class Step;

class MemoryManager : public IMessageHandler
{
public:
    static constexpr unsigned kDeletionRingCapacity = 2000;
    static constexpr unsigned kStepPoolCapacity = 32;
    static constexpr unsigned kEffectPoolCapacity = 96;

    // Keeps the port (not owned); the three rings start empty.
    explicit MemoryManager(MessagePort* port);
    // Releases the deletion ring, the step pool and the effect pool, in that
    // order, with whatever they still hold.
    ~MemoryManager() override;

    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    // Editor side: a DeallocationMessage whose object has no other holder
    // moves the object into the deletion ring; an EffectAllocationRequestMessage
    // with a source effect is answered with a copy in an EffectAllocationMessage.
    // Anything else is ignored.
    void HandleMessage(Message* message) override;
    // Editor thread: destroys or recycles everything in the deletion ring.
    void CleanMemory();
    // Switches every step of a discarded array off, reverts its graphs and
    // moves it into the step pool while there is room, then releases the
    // array (destroying the steps that did not fit). Nothing unless the
    // manager holds the array's last reference, which it gives up.
    void DeleteStepArray(VObjectArray* array);
    // Parks an effect of which the manager is the last holder, destroying it
    // when the effect pool is full. The manager's reference is given up.
    void DeleteEffect(VObject* effect);
    // Editor thread. Appends count steps to the array: pooled ones first
    // (initialised), new ones for the rest.
    void DoAllocateSteps(unsigned count, VObjectArrayTmpl<Step>& array);
    // Called on every editor tick; nothing to do.
    void DoPoolAllocation() {}

    // The number of steps waiting in the pool.
    int GetNumberOfPooledSteps() const;
    // The number of effects parked in the effect pool.
    int GetNumberOfParkedEffects() const;
    // The number of objects waiting for the next clean-up.
    int GetNumberOfObjectsToDelete() const;
    MessagePort* GetMessagePort() const { return m_pMessagePort; }

private:
    void HandleDeallocation(Message* message);
    void HandleEffectAllocationRequest(Message* message);

    VObjectRingBufferTmpl<VObject>* m_pDeletionRing = nullptr;
    VObjectRingBufferTmpl<Step>* m_pStepPool = nullptr;
    VObjectRingBufferTmpl<Effect>* m_pEffectPool = nullptr;
    MessagePort* m_pMessagePort = nullptr;
};
