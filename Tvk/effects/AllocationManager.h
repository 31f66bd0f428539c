#pragma once
// The editor-side service that loads and saves the instrument's documents and
// answers the audio thread's requests for newly built step patterns. Here:
// its set-up and shut-down among the instrument's managers and the pattern
// answers (a pasted pattern arrives in a TrackAllocationMessage and goes back
// as a copy with steps of its own in a PatternAllocationMessage). Loading and
// saving documents join with the preset pickers.

#include "core/MessagePort.h"
#include "effects/LoadedDocuments.h"

#include "model/StepPattern.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <functional>

class IUndoManager;
class Kriel;
class MemoryManager;
class MIDIMap;

class AllocationManager : public IMessageHandler
{
public:
    // Steps a newly built pattern gets.
    static constexpr unsigned kNumberOfPatternSteps = 32;

    AllocationManager(MessagePort* port, MemoryManager* memoryManager, MIDIMap* midiMap, Kriel* instrument);
    ~AllocationManager() override;

    AllocationManager(const AllocationManager&) = delete;
    AllocationManager& operator=(const AllocationManager&) = delete;

    // The next load opens a new undo step.
    void DoForceUndo() { m_bForceNewUndo = true; }
    // Loads a preset, kit, drum or binding document, told by its extension;
    // engine names the target of a drum (0..7, -2 the current engine). Opens
    // an undo step first when the load starts a new run of loads. True when
    // loaded (also for an extension of no known kind, which reads nothing);
    // a failure is shown to the user.
    bool DoLoadFile(const VString& path, int engine);
    // Saves the live state as a document of the path's kind; an unknown
    // extension does nothing. True when written.
    bool DoSaveFile(const VString& path, int engine);
    bool NeedsNewUndoTransaction(const VString& path, int engine);
    void StartNewUndoTransaction(const VString& path, int engine);
    bool IsNewUndoForced() const { return m_bForceNewUndo; }
    // What the loaded state comes from: a preset load names the preset and
    // forgets the kit, a kit load names the kit; the pickers record their
    // saves and forgetting.
    const LoadedDocuments& GetLoadedDocuments() const { return m_loadedDocuments; }
    void SetLoadedDocuments(const LoadedDocuments& documents) { m_loadedDocuments = documents; }

    // Editor side: a TrackAllocationMessage's pattern is answered with a copy.
    void HandleMessage(Message* message) override;
    // A new pattern with 32 steps from the memory manager, a copy of the
    // source, posted to the synth for the slot (engine, pattern) with the
    // keep-steps flag. Nothing without a source, a port or a memory manager.
    void DoAllocatePattern(VObjectRef<StepPattern>& source, int pattern, int engine, bool keepSteps);
    // Reads a kit into eight new engines and a new master channel on this
    // thread and offers them to the audio thread through the clipboard's
    // loading rings; true when the file was read and everything handed over.
    bool LoadKitOnPath(const VString& path);
    // Reads a preset document into the instrument with the synth locked;
    // false when the lock could not be had or the document not be read.
    bool LoadPresetLocked(const VString& path);
    // Asks the audio thread to stand still: true once the synth is locked.
    // After six looks in vain the user is told, only the unlock is posted,
    // and the answer is false. False at once without a port or instrument.
    bool LockSynthThread();
    // After a successful LockSynthThread: runs what came into the synth-bound
    // queue meanwhile on this thread and lets the audio thread back in.
    bool UnlockSynthThread();
    // A drum document into a new engine handed over for that engine.
    bool LoadEngineOnPath(const VString& path, int engine);
    // Nothing to release: the instrument calls it when its managers go.
    void DoShutdown() {}

    // The instrument clears it before the port goes away.
    void SetMessagePort(MessagePort* port) { m_pMessagePort = port; }
    MessagePort* GetMessagePort() const { return m_pMessagePort; }

private:
    // load between LockSynthThread and UnlockSynthThread, the UI lock held
    // throughout; false when the lock failed (m_bLastLockTaken false) or
    // load answered false.
    bool LoadWithSynthLocked(const std::function<bool()>& load);
    // Records a preset or kit loaded from the path.
    void NoteLoadedDocument(const VString& path);

    Kriel* m_pInstrument;
    MessagePort* m_pMessagePort;
    MemoryManager* m_pMemoryManager;
    MIDIMap* m_pMIDIMap;
    IUndoManager* m_pUndoManager;
    bool m_bForceNewUndo = true;
    LoadedDocuments m_loadedDocuments;
    // Whether the last preset or binding load had the synth locked.
    bool m_bLastLockTaken = true;
};
