#include "effects/AllocationManager.h"

#include "effects/PatternAllocationMessage.h"

#include "core/HandOverMessages.h"
#include "core/Kriel.h"
#include "core/MemoryManager.h"

#include "VFoundation/VMethodGuard.h"

AllocationManager::AllocationManager(MessagePort* port, MemoryManager* memoryManager, MIDIMap* midiMap,
                                     Kriel* instrument)
    : m_pInstrument(instrument),
      m_pMessagePort(port),
      m_pMemoryManager(memoryManager),
      m_pMIDIMap(midiMap),
      m_pUndoManager(instrument != nullptr ? instrument->GetUndoManager() : nullptr)
{
}

AllocationManager::~AllocationManager() {}

void AllocationManager::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr || !message->IsKindOfClass(TrackAllocationMessage::TheClass()))
        return;
    TrackAllocationMessage* request = static_cast<TrackAllocationMessage*>(message);
    VObjectRef<StepPattern> source(request->GetPattern());
    DoAllocatePattern(source, request->GetPatternIndex(), request->GetEngineIndex(), false);
    V_GUARD_END("HandleMessage")
}

void AllocationManager::DoAllocatePattern(VObjectRef<StepPattern>& source, int pattern, int engine, bool keepSteps)
{
    V_GUARD_BEGIN
    if (source.Get() == nullptr || m_pMessagePort == nullptr || m_pMemoryManager == nullptr)
        return;
    VObjectRef<StepPattern> copy(StepPattern::New(), true);
    copy->Initialize(nullptr, 0);
    copy->AllocateSteps(kNumberOfPatternSteps, m_pMemoryManager);
    copy->CopyFrom(*source.Get(), true);

    PatternAllocationMessage* message = static_cast<PatternAllocationMessage*>(
        m_pMessagePort->GetAllocatableMessage(PatternAllocationMessage::TheClass()));
    if (message == nullptr)
        return;
    message->SetIndicies(engine, -1, -1, pattern, -1, -1);
    message->SetPattern(copy.Get());
    message->SetKeepSteps(keepSteps);
    m_pMessagePort->PostMessageToSynth(message);
    message->Release();
    V_GUARD_END("DoAllocatePattern")
}
