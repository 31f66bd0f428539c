#pragma once
// What the memory manager's users need from the instrument: the manager, and
// the hand-over of an object the audio thread lets go of, so that it is
// destroyed on the editor thread and never on the audio thread.

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"

class MemoryManager;

class IMemoryManagerDelegate
{
public:
    virtual ~IMemoryManagerDelegate() {}

    virtual MemoryManager* GetMemoryManager() = 0;
    // Audio thread. Moves the reference into a pooled DeallocationMessage
    // bound for the editor and answers true (the reference is then empty);
    // without a pooled message answers false and leaves the object with the
    // caller, who must keep it and may try again later.
    virtual bool ReturnVObjectToPool(VObjectRef<VObject>& object) = 0;
};
