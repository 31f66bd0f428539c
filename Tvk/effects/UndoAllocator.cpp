/*
 * Captures the state an edit is about to change and wraps it in an undo step. A kit or preset is
 * kept as the bytes of a serialised document, an engine or graph engine as a copied object, and an
 * effect chain or a set of pattern slots as messages carrying copies. The Create methods pass a
 * capture to Record, which gives the finished step to the undo manager, so they must run before
 * the edit. GetRedoObject picks the same captures by the step's class to record the present state.
 * A capture fills its out reference only at the very end, so a null there means that nothing was
 * captured.
 */
#include "effects/UndoAllocator.h"

#include "effects/AllocationManager.h"
#include "effects/Clipboard.h"
#include "effects/EffectChain.h"
#include "effects/PatternAllocationMessage.h"

#include "core/FixedString.h"
#include "core/HandOverMessages.h"
#include "core/Kriel.h"
#include "core/MessagePort.h"
#include "core/Paths.h"
#include "core/ProductDefines.h"

#include "model/GraphEngine.h"
#include "model/StepPattern.h"

#include "VFoundation/VFileManager.h"
#include "VFoundation/VMethodGuard.h"

// Without an instrument no delegate is set here, and Record refuses each request.
UndoAllocator::UndoAllocator(IUndoManager* undoManager, Kriel* instrument)
    : m_pUndoManager(undoManager), m_pInstrument(instrument)
{
    if (instrument != nullptr)
        SetDelegate(instrument);
}

UndoAllocator::~UndoAllocator() {}

// Goes through a file because the instrument serialises to a path; the bytes are then read back
// and kept in the step.
void UndoAllocator::GetDocumentUndoRef(VObjectRef<UndoObject>& out, const VString& description, bool kit)
{
    V_GUARD_BEGIN
    if (m_pInstrument == nullptr)
        return;
    VString path = Paths::GetTempPath();
    path.AppendPathComponent(kit ? kKitFileName : kPresetFileName);
    path.AddPathExtension(kit ? Defines::kFileExtensionKit : Defines::kFileExtensionPreset);
    const bool written =
        kit ? m_pInstrument->SerializeKit(path, true, nullptr, nullptr) : m_pInstrument->SerializeState(path, true);
    if (!written)
        return;
    // The step holds the bytes and not the path: the file name is fixed, so the next capture of
    // the same kind writes over the file.
    VObjectRef<VData> bytes = VFileManager::ContentsAtPath(path.Buffer());
    // An empty document could not bring anything back, so it counts as a failed capture.
    if (bytes.Get() == nullptr || bytes->Length() == 0)
        return;
    VObjectRef<PresetUndoObject> step(PresetUndoObject::New(), true);
    step->m_description = description;
    step->m_pRedoProvider = this;
    step->m_pInstrument = m_pInstrument;
    step->m_pAllocationManager = m_pInstrument->GetAllocationManager();
    // The paths of the loaded documents are stored with the state, so the step knows which preset
    // and kit the bytes went with.
    if (step->m_pAllocationManager != nullptr)
        step->m_documents = step->m_pAllocationManager->GetLoadedDocuments();
    step->m_savedDocument = bytes;
    step->m_bKit = kit;
    out.Exchange(step.Get());
    V_GUARD_END("GetDocumentUndoRef")
}

void UndoAllocator::GetKitUndoRef(VObjectRef<UndoObject>& out, const VString& description)
{
    GetDocumentUndoRef(out, description, true);
}

void UndoAllocator::GetPresetUndoRef(VObjectRef<UndoObject>& out, const VString& description)
{
    GetDocumentUndoRef(out, description, false);
}

// Keeps a copy of one drum engine together with the path it was loaded from.
void UndoAllocator::GetEngineChangeUndoRef(VObjectRef<UndoObject>& out, const VString& description, int engine)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    // Only engine matters here; the other indices are there to satisfy the call. ConvertIndicies
    // may rewrite it, so the lookup, the copy and the step below must all use the value it leaves
    // behind.
    int pad = -1, layer = -1, pattern = -1, track = -1, step = -1;
    if (m_pUndoManager != nullptr)
        m_pUndoManager->ConvertIndicies(engine, pad, layer, pattern, track, step);
    // Has to come before the engine is fetched and stay in scope until the copy is done. When the
    // model is not settled no step is made, so that a half-changed engine is not recorded.
    Kriel::LiveModelCopy reading(m_pInstrument);
    if (!reading.IsSettled())
        return;
    Engine* source = m_pDelegate->GetEngineUI(engine);
    if (source == nullptr)
        return;
    VObjectRef<AllocationUndoObject> made(AllocationUndoObject::New(), true);
    made->m_pClipboard = m_pDelegate->GetClipboard();
    made->SetIndicies(engine);
    made->m_description = description;
    made->m_pRedoProvider = this;
    VObjectRef<Engine> copy(Engine::New(), true);
    // The new engine gets its song info and index before the contents are copied into it.
    copy->UpdateSongInfo(m_pDelegate->GetSongInfo());
    copy->Initialize(static_cast<unsigned>(engine), nullptr);
    copy->CopyFrom(*source, true);
    made->m_savedEngine = copy;
    made->m_pDelegate = m_pDelegate;
    // The path belongs to the state: a picker shows a drum by its document, and the copied engine
    // is stored here separately from it.
    made->m_lastLoadPath = m_pDelegate->GetLastLoadPathForEngine(engine);
    out.Exchange(made.Get());
    V_GUARD_END("GetEngineChangeUndoRef")
}

// Follows the drum capture, but takes the index as given, with no conversion, and stores no load
// path. The copy's class, GraphEngine, is what later tells GetRedoObject which of the two captures
// to repeat.
void UndoAllocator::GetGraphChangeUndoRef(VObjectRef<UndoObject>& out, const VString& description, int graph)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    Kriel::LiveModelCopy reading(m_pInstrument);
    if (!reading.IsSettled())
        return;
    GraphEngine* source = m_pDelegate->GetGraphEngine(graph);
    if (source == nullptr)
        return;
    VObjectRef<AllocationUndoObject> made(AllocationUndoObject::New(), true);
    made->m_pClipboard = m_pDelegate->GetClipboard();
    made->SetIndicies(graph);
    made->m_description = description;
    made->m_pRedoProvider = this;
    VObjectRef<GraphEngine> copy(GraphEngine::New(), true);
    copy->UpdateSongInfo(m_pDelegate->GetSongInfo());
    copy->Initialize(static_cast<unsigned>(graph), nullptr);
    copy->CopyFrom(*source, true);
    made->m_savedEngine.Exchange(copy.Get());
    out.Exchange(made.Get());
    V_GUARD_END("GetGraphChangeUndoRef")
}

// Builds up to five messages: the active flag, the name and one for each of the three slots. They
// all carry the same engine, pad and layer.
void UndoAllocator::GetEffectChainUndo(VObjectRef<UndoObject>& out, const VString& description, int engine, int pad,
                                       int layer)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || m_pInstrument == nullptr)
        return;
    Kriel::LiveModelCopy reading(m_pInstrument);
    if (!reading.IsSettled())
        return;
    EffectChain* chain = m_pInstrument->GetEffectChainForIndicies(engine, pad, layer);
    MessagePort* port = m_pDelegate->GetMessagePort();
    if (chain == nullptr || port == nullptr)
        return;
    // The one message the step cannot do without. It is added first, and GetRedoObject reads the
    // chain's indices from message 0.
    Message* active = port->GetAllocatableMessage(Message::TheClass());
    if (active == nullptr)
        return;
    VObjectRef<MultiMessageUndoObject> made(MultiMessageUndoObject::New(), true);
    made->m_description = description;
    made->m_pRedoProvider = this;
    active->SetMessageType(MessageType::e_setFXChainActive);
    active->SetIndicies(engine, pad, layer, -1, -1, -1);
    active->GetValue0() = SValue(chain->IsActive());
    made->AddMessage(active);
    // Drops this method's own reference; the step holds the message from here on. The same goes
    // for the messages below and for the name string handed to its value.
    active->Release();

    if (Message* name = port->GetAllocatableMessage(Message::TheClass())) {
        name->SetMessageType(MessageType::e_setFXChainName);
        name->SetIndicies(engine, pad, layer, -1, -1, -1);
        FixedString* copy = new FixedString(chain->GetPresetName());
        name->GetValue0() = SValue(copy);
        copy->Release();
        made->AddMessage(name);
        name->Release();
    }
    for (unsigned slot = 0; slot < 3; ++slot) {
        EffectAllocationMessage* message = static_cast<EffectAllocationMessage*>(
            port->GetAllocatableMessage(EffectAllocationMessage::TheClass()));
        if (message == nullptr)
            continue;
        message->SetIndicies(engine, pad, layer, -1, -1, -1);
        // Made even when the chain has nothing in the slot, so the message then carries a fresh
        // Effect and not a null.
        VObjectRef<Effect> effect(Effect::New(), true);
        effect->UpdateSongInfo(m_pInstrument->GetSongInfo());
        if (const Effect* source = chain->GetEffect(slot))
            effect->CopyFrom(*source, true);
        message->SetEffect(effect.Get());
        message->SetSlotIndex(slot);
        message->SetPushFlag(true);
        made->AddMessage(message);
        message->Release();
    }
    out.Exchange(made.Get());
    V_GUARD_END("GetEffectChainUndo")
}

// Covers one pattern across all drum engines, without the graph engines. The unnamed index plays
// no part.
void UndoAllocator::GetSinglePatternChangeUndoRef(VObjectRef<UndoObject>& out, const VString& description, int,
                                                  int pattern, bool keepSteps)
{
    std::vector<PatternSlot> slots;
    for (int engine = 0; engine < Clipboard::kNumberOfEngines; ++engine)
        slots.push_back(PatternSlot{engine, pattern, false});
    GetPatternSlotsUndoRef(out, description, slots, keepSteps);
}

// Lists the slots pattern by pattern, drums before graphs. Two patterns with both flags set give 2
// * (kNumberOfEngines + kNumberOfGraphEngines) entries; with both flags off the list is empty, and
// GetPatternSlotsUndoRef makes no step from it.
std::vector<UndoAllocator::PatternSlot> UndoAllocator::SlotsAcrossEngines(std::initializer_list<int> patterns,
                                                                          bool drums, bool graphs)
{
    std::vector<PatternSlot> slots;
    for (int pattern : patterns) {
        for (int engine = 0; drums && engine < Clipboard::kNumberOfEngines; ++engine)
            slots.push_back(PatternSlot{engine, pattern, false});
        for (int graph = 0; graphs && graph < Clipboard::kNumberOfGraphEngines; ++graph)
            slots.push_back(PatternSlot{graph, pattern, true});
    }
    return slots;
}

// All or nothing: a missing pattern or message ends the capture with out unchanged, so a finished
// step covers each slot asked for.
void UndoAllocator::GetPatternSlotsUndoRef(VObjectRef<UndoObject>& out, const VString& description,
                                           const std::vector<PatternSlot>& slots, bool keepSteps)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || slots.empty())
        return;
    MessagePort* port = m_pDelegate->GetMessagePort();
    if (port == nullptr)
        return;
    Kriel::LiveModelCopy reading(m_pInstrument);
    if (!reading.IsSettled())
        return;
    VObjectRef<MultiMessageUndoObject> made(MultiMessageUndoObject::New(), true);
    made->m_description = description;
    made->m_pRedoProvider = this;
    for (const PatternSlot& slot : slots) {
        // The same number means different things for drums and graphs, so the flag has to pick the
        // lookup.
        const StepPattern* source = slot.graph ? m_pDelegate->GetPatternOfGraphEngine(slot.pattern, slot.engine)
                                               : m_pDelegate->GetPatternOfEngine(slot.pattern, slot.engine);
        if (source == nullptr)
            return;
        VObjectRef<StepPattern> copy(StepPattern::New(), true);
        copy->Initialize(nullptr, static_cast<unsigned>(source->GetIndexOfPattern()));
        copy->CopyFrom(*source, true);
        int e = slot.engine, pad = -1, layer = -1, p = slot.pattern, track = -1, step = -1;
        // Graph slots skip the conversion, which deals in engine numbers, and keep their own
        // index.
        if (m_pUndoManager != nullptr && !slot.graph)
            m_pUndoManager->ConvertIndicies(e, pad, layer, p, track, step);
        PatternAllocationMessage* message = static_cast<PatternAllocationMessage*>(
            port->GetAllocatableMessage(PatternAllocationMessage::TheClass()));
        if (message == nullptr)
            return;
        message->SetIndicies(e, pad, layer, p, track, step);
        message->SetPattern(copy.Get());
        // Each message carries the flag, which lets GetRedoObject read it back from the first one.
        message->SetKeepSteps(keepSteps);
        message->SetForGraphEngine(slot.graph);
        made->AddMessage(message);
        message->Release();
    }
    out.Exchange(made.Get());
    V_GUARD_END("GetPatternSlotsUndoRef")
}

// Runs the capture once on an empty reference and adds the step only if one came back. False tells
// the caller that the coming edit has no undo entry.
template <class Capture>
bool UndoAllocator::Record(Capture capture)
{
    if (m_pUndoManager == nullptr || m_pInstrument == nullptr || m_pDelegate == nullptr)
        return false;
    VObjectRef<UndoObject> step;
    capture(step);
    if (step.Get() == nullptr)
        return false;
    m_pUndoManager->AddUndoObject(step.Get());
    return true;
}

bool UndoAllocator::CreateKitUndo(const VString& description)
{
    return Record([&](VObjectRef<UndoObject>& out) { GetKitUndoRef(out, description); });
}

bool UndoAllocator::CreatePresetUndo(const VString& description)
{
    return Record([&](VObjectRef<UndoObject>& out) { GetPresetUndoRef(out, description); });
}

bool UndoAllocator::CreateEngineUndo(const VString& description, int engine)
{
    return Record([&](VObjectRef<UndoObject>& out) { GetEngineChangeUndoRef(out, description, engine); });
}

// The index counts graph engines, not drum engines.
bool UndoAllocator::CreateGraphUndo(const VString& description, int graph)
{
    return Record([&](VObjectRef<UndoObject>& out) { GetGraphChangeUndoRef(out, description, graph); });
}

bool UndoAllocator::CreateEffectChainUndo(const VString& description, int engine, int pad, int layer)
{
    return Record([&](VObjectRef<UndoObject>& out) { GetEffectChainUndo(out, description, engine, pad, layer); });
}

// The unused index is passed on only to match the capture's signature.
bool UndoAllocator::CreateSinglePatternUndo(const VString& description, int unused, int pattern, bool keepSteps)
{
    return Record([&](VObjectRef<UndoObject>& out) {
        GetSinglePatternChangeUndoRef(out, description, unused, pattern, keepSteps);
    });
}

bool UndoAllocator::CreatePatternSlotsUndo(const VString& description, const std::vector<PatternSlot>& slots)
{
    // Passes false for keepSteps, so these steps and the redo steps made from them carry false.
    return Record([&](VObjectRef<UndoObject>& out) { GetPatternSlotsUndoRef(out, description, slots, false); });
}

// Captures what the step would replace, as it is now, under the same description. It must
// therefore run before the step is applied; afterwards it would record the restored state. The
// result is null when the capture fails or the step is of no class handled here.
VObjectRef<UndoObject> UndoAllocator::GetRedoObject(const UndoObject& step)
{
    // Declared ahead of the guard so that the return after it can still reach it.
    VObjectRef<UndoObject> redo;
    V_GUARD_BEGIN
    const VString& description = step.m_description;
    if (step.IsKindOfClass(MultiMessageUndoObject::TheClass())) {
        // The first message decides which kind of step this is, so a step without messages gives
        // no redo.
        const Message* first = static_cast<const MultiMessageUndoObject&>(step).GetMessage(0);
        if (first == nullptr)
            return redo;
        if (first->IsKindOfClass(PatternAllocationMessage::TheClass())) {
            // The same slots again, as they are now.
            const MultiMessageUndoObject& several = static_cast<const MultiMessageUndoObject&>(step);
            std::vector<PatternSlot> slots;
            for (int i = 0; i < several.GetNumberOfMessages(); ++i) {
                const Message* message = several.GetMessage(i);
                if (message == nullptr || !message->IsKindOfClass(PatternAllocationMessage::TheClass()))
                    continue;
                const auto* allocation = static_cast<const PatternAllocationMessage*>(message);
                // These are the indices stored in the message, after any conversion, so redo aims
                // at the same engines even if the selection has changed since.
                slots.push_back(PatternSlot{allocation->GetEngineIndex(), allocation->GetPatternIndex(),
                                            allocation->IsForGraphEngine()});
            }
            // One flag serves for all slots, because GetPatternSlotsUndoRef gave each message of
            // the step the same value.
            GetPatternSlotsUndoRef(redo, description, slots,
                                   static_cast<const PatternAllocationMessage*>(first)->GetKeepSteps());
        } else {
            // Any other message is taken to come from an effect chain step, where message 0 holds
            // the engine, pad and layer.
            GetEffectChainUndo(redo, description, first->GetEngineIndex(), first->GetPadIndex(),
                               first->GetLayerIndex());
        }
    } else if (step.IsKindOfClass(AllocationUndoObject::TheClass())) {
        const AllocationUndoObject& allocation = static_cast<const AllocationUndoObject&>(step);
        const Engine* saved = allocation.m_savedEngine.Get();
        if (saved == nullptr)
            return redo;
        // Drum and graph steps share one class, so the saved object's class has to tell them
        // apart. For a graph, GetEngineIndex returns the graph's number.
        if (saved->IsKindOfClass(GraphEngine::TheClass()))
            GetGraphChangeUndoRef(redo, description, allocation.GetEngineIndex());
        else
            GetEngineChangeUndoRef(redo, description, allocation.GetEngineIndex());
    } else if (step.IsKindOfClass(PresetUndoObject::TheClass())) {
        // m_bKit selects the same document type again, so a kit step is answered by a kit and a
        // preset step by a preset.
        GetDocumentUndoRef(redo, description, static_cast<const PresetUndoObject&>(step).m_bKit);
    }
    V_GUARD_END("GetRedoObject")
    return redo;
}
