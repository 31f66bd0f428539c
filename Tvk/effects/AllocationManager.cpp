#include "effects/AllocationManager.h"

#include "effects/Clipboard.h"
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

bool AllocationManager::LoadKitOnPath(const VString& path)
{
    V_GUARD_BEGIN
    if (m_pInstrument == nullptr || m_pMessagePort == nullptr)
        return false;
    VDSP::SongInfo* songInfo = m_pInstrument->GetSongInfo();
    VObjectRef<Engine> engines[Clipboard::kNumberOfEngines];
    Engine* raw[Clipboard::kNumberOfEngines];
    for (int i = 0; i < Clipboard::kNumberOfEngines; ++i) {
        engines[i] = VObjectRef<Engine>(Engine::New(), true);
        engines[i]->Initialize(static_cast<unsigned>(i), nullptr);
        engines[i]->UpdateSongInfo(songInfo);
        raw[i] = engines[i].Get();
    }
    VObjectRef<MasterChannel> master(MasterChannel::New(), true);
    master->UpdateSongInfo(songInfo);
    if (!m_pInstrument->SerializeKit(path, false, master.Get(), raw))
        return false;
    Clipboard* clipboard = m_pInstrument->GetClipboard();
    if (clipboard == nullptr)
        return false;
    bool result = true;
    if (clipboard->PushLoadingMaster(master.Get()))
        m_pMessagePort->PostMessageToSynth(MessageType::e_loadMasterChannel, -1, -1, -1, -1, -1, -1);
    else
        result = false;
    // A refused engine does not keep the others from loading.
    for (int i = 0; i < Clipboard::kNumberOfEngines; ++i) {
        if (clipboard->PushLoadingEngine(raw[i], i))
            m_pMessagePort->PostMessageToSynth(MessageType::e_loadEngine, i, -1, -1, -1, -1, -1);
        else
            result = false;
    }
    return result;
    V_GUARD_END("LoadKitOnPath")
}

bool AllocationManager::LoadPresetLocked(const VString& path)
{
    V_GUARD_BEGIN
    if (m_pInstrument == nullptr || m_pMessagePort == nullptr)
        return false;
    Kriel* instrument = m_pInstrument;
    bool loaded = false;
    const bool locked = instrument->LockSynthAndLoad([instrument, &path]() { return instrument->SerializeState(path, false); },
                                                     loaded, true);
    return locked && loaded;
    V_GUARD_END("LoadPresetLocked")
}
