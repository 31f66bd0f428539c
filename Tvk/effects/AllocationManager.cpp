/*
 * Turns document paths into changes of the running instrument, and answers pattern requests with
 * freshly built copies. The extension of a path picks one of two routes. Kits and drums are read
 * into new objects, put into the clipboard's loading rings and announced to the synth by message,
 * while presets and bindings are read straight into the instrument with the synth locked.
 * DoLoadFile ties this together under the UI lock: undo step first, then the load, then the record
 * of the loaded document and the news to the editor, or an alert.
 */
#include "effects/AllocationManager.h"

#include "effects/Clipboard.h"
#include "effects/PatternAllocationMessage.h"

#include "effects/UndoAllocator.h"
#include "effects/UndoManager.h"

#include "core/FileTypes.h"
#include "core/HandOverMessages.h"
#include "core/Kriel.h"
#include "core/MemoryManager.h"

#include "application/VApplication.h"

#include "VCtrl/CUILock.h"

#include "VFoundation/VMethodGuard.h"

// The undo manager is fetched once here, so the instrument must already have one. A null
// instrument is accepted: the load, save and undo methods check for it and answer false or do
// nothing.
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
    // Holds a reference of its own, so the pattern stays alive while DoAllocatePattern copies it.
    VObjectRef<StepPattern> source(request->GetPattern());
    DoAllocatePattern(source, request->GetPatternIndex(), request->GetEngineIndex(), false);
    V_GUARD_END("HandleMessage")
}

// The synth gets a private copy, so the editor and the audio thread never share the source's
// steps. The call changes nothing when no message can be had; the copy then goes away with its
// reference.
void AllocationManager::DoAllocatePattern(VObjectRef<StepPattern>& source, int pattern, int engine, bool keepSteps)
{
    V_GUARD_BEGIN
    if (source.Get() == nullptr || m_pMessagePort == nullptr || m_pMemoryManager == nullptr)
        return;
    VObjectRef<StepPattern> copy(StepPattern::New(), true);
    copy->Initialize(nullptr, 0);
    // Has to precede CopyFrom, which needs steps to copy into.
    copy->AllocateSteps(kNumberOfPatternSteps, m_pMemoryManager);
    copy->CopyFrom(*source.Get(), true);

    PatternAllocationMessage* message = static_cast<PatternAllocationMessage*>(
        m_pMessagePort->GetAllocatableMessage(PatternAllocationMessage::TheClass()));
    if (message == nullptr)
        return;
    // The engine goes in the first place and the pattern in the fourth; -1 fills the places this
    // message does not use.
    message->SetIndicies(engine, -1, -1, pattern, -1, -1);
    message->SetPattern(copy.Get());
    message->SetKeepSteps(keepSteps);
    m_pMessagePort->PostMessageToSynth(message);
    // Gives back the reference that came with the message, so the message must not be touched
    // after this.
    message->Release();
    V_GUARD_END("DoAllocatePattern")
}

// The whole kit is read into detached objects before any of them is offered, so a file that cannot
// be read leaves the sounding kit as it was. After that, a refused master or engine only turns the
// answer false; whatever was accepted still loads.
bool AllocationManager::LoadKitOnPath(const VString& path)
{
    V_GUARD_BEGIN
    if (m_pInstrument == nullptr || m_pMessagePort == nullptr)
        return false;
    VDSP::SongInfo* songInfo = m_pInstrument->GetSongInfo();
    VObjectRef<Engine> engines[Clipboard::kNumberOfEngines];
    // Plain pointers for SerializeKit, borrowed from the references in engines, which keep the
    // objects alive until the method returns.
    Engine* raw[Clipboard::kNumberOfEngines];
    for (int i = 0; i < Clipboard::kNumberOfEngines; ++i) {
        engines[i] = VObjectRef<Engine>(Engine::New(), true);
        engines[i]->Initialize(static_cast<unsigned>(i), nullptr);
        engines[i]->UpdateSongInfo(songInfo);
        raw[i] = engines[i].Get();
    }
    VObjectRef<MasterChannel> master(MasterChannel::New(), true);
    master->UpdateSongInfo(songInfo);
    // The false asks for reading; DoSaveFile passes true to the same call to write.
    if (!m_pInstrument->SerializeKit(path, false, master.Get(), raw))
        return false;
    Clipboard* clipboard = m_pInstrument->GetClipboard();
    if (clipboard == nullptr)
        return false;
    bool result = true;
    // The object goes into its ring before the message is posted. The other way round, the audio
    // thread could act on the message and find the ring still empty.
    if (clipboard->PushLoadingMaster(master.Get()))
        m_pMessagePort->PostMessageToSynth(MessageType::e_loadMasterChannel, -1, -1, -1, -1, -1, -1);
    else
        result = false;
    // A refused engine does not keep the others from loading.
    for (int i = 0; i < Clipboard::kNumberOfEngines; ++i) {
        // Posted per engine and only after an accepted push, so no message announces an engine
        // that is not waiting.
        if (clipboard->PushLoadingEngine(raw[i], i))
            m_pMessagePort->PostMessageToSynth(MessageType::e_loadEngine, i, -1, -1, -1, -1, -1);
        else
            result = false;
    }
    return result;
    V_GUARD_END("LoadKitOnPath")
}

bool AllocationManager::LockSynthThread()
{
    V_GUARD_BEGIN
    if (m_pInstrument == nullptr || m_pMessagePort == nullptr)
        return false;
    return m_pInstrument->LockSynthForLoad(true);
    V_GUARD_END("LockSynthThread")
}

bool AllocationManager::UnlockSynthThread()
{
    V_GUARD_BEGIN
    if (m_pInstrument == nullptr || m_pMessagePort == nullptr)
        return false;
    m_pInstrument->UnlockSynthAfterLoad();
    return true;
    V_GUARD_END("UnlockSynthThread")
}

// Every successful lock is paired with exactly one unlock, whether load returns or throws.
// m_bLastLockTaken lets DoLoadFile tell a failed lock from a failed load, since both answer false.
bool AllocationManager::LoadWithSynthLocked(const std::function<bool()>& load)
{
    V_GUARD_BEGIN
    VCtrl::CUILockScope uiLock;
    m_bLastLockTaken = LockSynthThread();
    if (!m_bLastLockTaken)
        return false;
    bool loaded = false;
    try {
        loaded = load();
    } catch (...) {
        // Without this, an exception from load would leave the audio thread locked out. The
        // exception then goes on to the caller.
        UnlockSynthThread();
        throw;
    }
    UnlockSynthThread();
    return loaded;
    V_GUARD_END("LoadWithSynthLocked")
}

bool AllocationManager::LoadPresetLocked(const VString& path)
{
    V_GUARD_BEGIN
    if (m_pInstrument == nullptr || m_pMessagePort == nullptr)
        return false;
    Kriel* instrument = m_pInstrument;
    // Capturing path by reference is fine because the function runs before LoadWithSynthLocked
    // returns; it must not be stored for later.
    return LoadWithSynthLocked([instrument, &path]() { return instrument->SerializeState(path, false); });
    V_GUARD_END("LoadPresetLocked")
}

namespace {

enum class AllocationDocumentKind { e_preset, e_kit, e_drum, e_binding, e_other };

// Loading, saving, undo and the record of loaded documents all take the kind from here, so a new
// document type has to be added here and then in each of their switches.
AllocationDocumentKind AllocationKindOfPath(const VString& path)
{
    const VString extension = path.GetPathExtension();
    if (FileTypes::DoesFileHaveExtension(extension, Defines::kFileExtensionPreset))
        return AllocationDocumentKind::e_preset;
    if (FileTypes::DoesFileHaveExtension(extension, Defines::kFileExtensionKit))
        return AllocationDocumentKind::e_kit;
    if (FileTypes::DoesFileHaveExtension(extension, Defines::kFileExtensionEngine))
        return AllocationDocumentKind::e_drum;
    if (FileTypes::DoesFileHaveExtension(extension, Defines::kFileExtensionBinding))
        return AllocationDocumentKind::e_binding;
    return AllocationDocumentKind::e_other;
}

} // namespace

// Both -2 and 32767 stand for the current engine. With engine 3 current, -2 becomes 3, and the
// drum is built, read, pushed and announced for 3, even if the user selects another engine
// meanwhile.
bool AllocationManager::LoadEngineOnPath(const VString& path, int engine)
{
    V_GUARD_BEGIN
    if (m_pInstrument == nullptr || m_pMessagePort == nullptr)
        return false;
    // Resolved and checked before the engine is built: Initialize takes the
    // index unsigned and looks its default name up with it.
    if (engine == -2 || engine == 32767)
        engine = m_pInstrument->GetCurrentEngineIndex();
    // The index also selects a loading ring, so only 0..7 may pass; 8 is refused before anything
    // is built.
    if (engine < 0 || engine >= Clipboard::kNumberOfEngines)
        return false;
    VObjectRef<Engine> loaded(Engine::New(), true);
    loaded->Initialize(static_cast<unsigned>(engine), nullptr);
    loaded->UpdateSongInfo(m_pInstrument->GetSongInfo());
    if (!m_pInstrument->SerializeEngine(path, false, engine, loaded.Get()))
        return false;
    Clipboard* clipboard = m_pInstrument->GetClipboard();
    // A refused push ends the load without a message, and the new engine is dropped with its
    // reference.
    if (clipboard == nullptr || !clipboard->PushLoadingEngine(loaded.Get(), engine))
        return false;
    m_pMessagePort->PostMessageToSynth(MessageType::e_loadEngine, engine, -1, -1, -1, -1, -1);
    return true;
    V_GUARD_END("LoadEngineOnPath")
}

bool AllocationManager::DoLoadFile(const VString& path, int engine)
{
    V_GUARD_BEGIN
    // Hand-overs are posted under it only: a document being written from the
    // live model waits for those in flight and sees no new one.
    VCtrl::CUILockScope uiLock;
    // Comes before the load, while the instrument still holds the state that the load is about to
    // replace.
    StartNewUndoTransaction(path, engine);
    bool loaded = true;
    bool lockFailed = false;
    switch (AllocationKindOfPath(path)) {
    case AllocationDocumentKind::e_preset:
        loaded = LoadPresetLocked(path);
        // The instrument is checked because without one LoadPresetLocked returns before any lock
        // attempt, and the flag would still describe an earlier load.
        lockFailed = !loaded && m_pInstrument != nullptr && !m_bLastLockTaken;
        break;
    case AllocationDocumentKind::e_kit:
        loaded = LoadKitOnPath(path);
        break;
    case AllocationDocumentKind::e_drum:
        loaded = LoadEngineOnPath(path, engine);
        break;
    case AllocationDocumentKind::e_binding: {
        if (m_pInstrument == nullptr)
            return false;
        Kriel* instrument = m_pInstrument;
        // Takes the UI lock a second time on this thread, so that lock has to be re-entrant.
        loaded = LoadWithSynthLocked([instrument, &path]() { return instrument->SerializeBindingMap(path, false); });
        lockFailed = !m_bLastLockTaken;
        break;
    }
    // Leaves loaded true: an unknown extension raises no alert, and the editor still gets its
    // update message.
    case AllocationDocumentKind::e_other:
        break;
    }
    if (loaded) {
        NoteLoadedDocument(path);
        if (m_pMessagePort != nullptr)
            m_pMessagePort->PostMessageToEditor(MessageType::e_updatePresetLoaded, -1, -1, -1, -1, -1, -1);
    } else if (!lockFailed) {
        // The lock routine has told the user already.
        VApplication::AlertBox("Failed to load %s", path.Buffer());
    }
    return loaded;
    V_GUARD_END("DoLoadFile")
}

void AllocationManager::NoteLoadedDocument(const VString& path)
{
    // Drums, bindings and unknown kinds fall to the default and leave the record alone, so loading
    // one drum does not make the state forget its kit.
    switch (AllocationKindOfPath(path)) {
    case AllocationDocumentKind::e_preset:
        // The kit it held is no longer what the drums come from.
        m_loadedDocuments = LoadedDocuments{path, VString()};
        break;
    case AllocationDocumentKind::e_kit:
        m_loadedDocuments.kit = path;
        break;
    default:
        break;
    }
}

// Writes from the live instrument, hence the null objects given for the kit and the engine. A
// failed write alerts the user, whereas an unknown extension returns false silently.
bool AllocationManager::DoSaveFile(const VString& path, int engine)
{
    V_GUARD_BEGIN
    if (m_pInstrument == nullptr)
        return false;
    bool saved = false;
    switch (AllocationKindOfPath(path)) {
    case AllocationDocumentKind::e_preset:
        saved = m_pInstrument->SerializeState(path, true);
        break;
    case AllocationDocumentKind::e_kit:
        saved = m_pInstrument->SerializeKit(path, true, nullptr, nullptr);
        break;
    case AllocationDocumentKind::e_drum:
        saved = m_pInstrument->SerializeEngine(path, true, engine, nullptr);
        break;
    case AllocationDocumentKind::e_binding:
        saved = m_pInstrument->SerializeBindingMap(path, true);
        break;
    case AllocationDocumentKind::e_other:
        return false;
    }
    if (!saved)
        VApplication::AlertBox("Failed to save %s", path.Buffer());
    return saved;
    V_GUARD_END("DoSaveFile")
}

// Groups successive loads of one sort into a single undo step, so that stepping through many files
// can be undone at once. If the newest step is a drum load for engine 2, another drum for engine 2
// joins it, while one for engine 3 opens a new step.
bool AllocationManager::NeedsNewUndoTransaction(const VString& path, int engine)
{
    V_GUARD_BEGIN
    if (m_pUndoManager == nullptr)
        return false;
    if (m_bForceNewUndo) {
        // Asking uses up the forced flag, so this is not a mere query: a second call for the same
        // load may answer differently.
        m_bForceNewUndo = false;
        return true;
    }
    VObjectRef<UndoObject> top;
    m_pUndoManager->Peek(top);
    if (top.Get() == nullptr)
        return true;
    if (top->IsKindOfClass(AllocationUndoObject::TheClass())) {
        // Resolved to a real index first, as the undo object is compared by engine index and -2
        // would never match one.
        if ((engine == -2 || engine == 32767) && m_pInstrument != nullptr)
            engine = m_pInstrument->GetCurrentEngineIndex();
        return static_cast<AllocationUndoObject*>(top.Get())->GetEngineIndex() != engine;
    }
    if (top->IsKindOfClass(PresetUndoObject::TheClass())) {
        // Presets and kits share one undo class, told apart by this flag. A kit after a kit joins
        // the open step; a preset after a kit starts a new one.
        const bool kit = static_cast<PresetUndoObject*>(top.Get())->m_bKit;
        return (path.HasPathExtension(Defines::kFileExtensionKit, true) && !kit) ||
               (path.HasPathExtension(Defines::kFileExtensionPreset, true) && kit);
    }
    // The newest step belongs to some other kind of edit, so a load must not be merged into it.
    return true;
    V_GUARD_END("NeedsNewUndoTransaction")
}

void AllocationManager::StartNewUndoTransaction(const VString& path, int engine)
{
    V_GUARD_BEGIN
    if (m_pMessagePort == nullptr || m_pInstrument == nullptr || !NeedsNewUndoTransaction(path, engine))
        return;
    UndoAllocator* allocator = m_pInstrument->GetUndoAllocator();
    if (allocator == nullptr)
        return;
    switch (AllocationKindOfPath(path)) {
    case AllocationDocumentKind::e_preset:
        allocator->CreatePresetUndo(VString("Loaded preset"));
        break;
    case AllocationDocumentKind::e_kit:
        allocator->CreateKitUndo(VString("Loaded kit"));
        break;
    case AllocationDocumentKind::e_drum:
        allocator->CreateEngineUndo(VString("Loaded drum"), engine);
        break;
    // Bindings and unknown kinds get no undo step.
    default:
        break;
    }
    V_GUARD_END("StartNewUndoTransaction")
}
