#pragma once
// How a chain on the audio thread asks for a slot it cannot build itself:
// the implementer (the main object) posts the request to the editor thread,
// which builds the new slot and hands it back in a message. Implementations
// must neither allocate nor block: they run on the audio thread.

class Effect;

class IEffectAllocationDelegate
{
public:
    virtual ~IEffectAllocationDelegate() = default;

    // type: the effect type of the slot to build; target: the live slot the
    // new one will replace; source: the slot to copy (kept alive by the
    // request until copied); slot: 0-2; identity: the owner of the chain
    // (engine chains: engine, -10, -10; the master chain: -3, -1, -1; a first
    // value of -10 asks the receiver to find the engine chain holding the
    // target).
    virtual void RequestEffectAllocation(unsigned int type, Effect* target, Effect* source, int slot, int identity1,
                                         int identity2, int identity3) = 0;
};
