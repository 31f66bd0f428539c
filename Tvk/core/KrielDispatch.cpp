// The synth side's message dispatch, and the global, selection and recording
// messages. Everything here runs on the audio thread (or on the editor thread
// while the synth is locked and the audio thread handles nothing).

#include "core/Kriel.h"

#include "core/HandOverMessages.h"

#include "effects/PatternAllocationMessage.h"

#include "model/GraphEngine.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "model/VoiceManager.h"

#include "VFoundation/VMethodGuard.h"

#include <array>
#include <cstdint>

namespace {

// The family of every plain message type that has a handler on the synth side.
enum EMessageFamily : uint8_t
{
    // Zero on purpose: the table starts out value-initialised, and a type that no rule names ends
    // up here and gets no handler.
    e_familyNone,
    e_familyRegistry,
    e_familyTransport,
    e_familySync,
    e_familyMaster,
    e_familyBinding,
    e_familySelection,
    e_familyEffectChange,
    e_familyEngine,
    e_familyGlobal,
    e_familyPattern,
    e_familyCheckpoint
};

// The table runs from 0 to e_undoRedoCheckpoint inclusive. HandleMessage treats a higher type as
// having no family, so a new type numbered above the checkpoint needs this bound raised before it
// can reach a handler.
constexpr int kNumberOfDispatchedTypes = MessageType::e_undoRedoCheckpoint + 1;

// Sorts a type by the first rule that matches. The range rules rest on the order of the
// enumerators: one inserted between the two ends of a range joins that family without a word here,
// and moving an end changes who is in it.
constexpr EMessageFamily FamilyOfType(int type)
{
    using namespace MessageType;
    if (type == e_registryOptionsChanged || type == e_registryMIDIOptionsChanged)
        return e_familyRegistry;
    if ((type >= e_lockSynthThread && type <= e_setMetronomeOutputLocation) ||
        (type >= e_playSound && type <= e_stopPreview) || type == e_setPreviewLoopPoints ||
        type == e_setPreviewLoopMode)
        return e_familyTransport;
    if (type == e_setSyncTime || type == e_syncToSyncPattern)
        return e_familySync;
    if (type == e_loadMasterChannel || type == e_setMasterChannelGain)
        return e_familyMaster;
    if (type >= e_setTargetLearnBinding && type <= e_lockBindings)
        return e_familyBinding;
    if (type == e_selectPad || type == e_selectLayer || type == e_selectEngine || type == e_selectPattern)
        return e_familySelection;
    if ((type >= e_setFXParameter && type <= e_setFXChainMix) || type == e_removeModFromFXParameter ||
        type == e_removeModFromFXMix)
        return e_familyEffectChange;
    // The two exceptions lie inside the range but have no handler, so they are cut out by name.
    // Types from other ranges that belong to this family are added singly.
    if ((type >= e_muteEngine && type <= e_removeModDestinations && type != e_unSoloEngine &&
         type != e_bypassTrack) ||
        type == e_setGraphStepCount)
        return e_familyEngine;
    if ((type >= e_setGraphEngineSlewAmount && type <= e_setGlobalLFOSync) || type == e_setGraphStepLength)
        return e_familyGlobal;
    if (type == e_setPatternPowerState || (type >= e_startPattern && type <= e_movePatternTo) ||
        (type >= e_x2PatternGraph && type <= e_setGraphState))
        return e_familyPattern;
    if (type == e_undoRedoCheckpoint)
        return e_familyCheckpoint;
    return e_familyNone;
}

// Runs FamilyOfType once for each type while compiling, so at run time the audio thread does one
// array look-up instead of the chain of comparisons.
constexpr std::array<EMessageFamily, kNumberOfDispatchedTypes> MakeFamilyTable()
{
    std::array<EMessageFamily, kNumberOfDispatchedTypes> table{};
    for (int type = 0; type < kNumberOfDispatchedTypes; ++type)
        table[static_cast<size_t>(type)] = FamilyOfType(type);
    return table;
}

constexpr std::array<EMessageFamily, kNumberOfDispatchedTypes> kFamilyTable = MakeFamilyTable();

// These fail the build if a change to the ranges gives a family to a type that must have none, or
// moves the step length out of the global one. The conditions go by name; the numbers stand only
// in the texts.
static_assert(kFamilyTable[MessageType::e_unSoloEngine] == e_familyNone, "116 has no family");
static_assert(kFamilyTable[MessageType::e_bypassTrack] == e_familyNone, "133 has no family");
static_assert(kFamilyTable[MessageType::e_setGraphStepLength] == e_familyGlobal, "192 is global");
static_assert(kFamilyTable[MessageType::e_updateGlobalLFOs] == e_familyNone, "153 has no family");

// Guards the indexing of m_engines: -1 and kNumberOfEngines are both refused.
bool IsDrumEngine(int engine)
{
    return engine >= 0 && engine < Kriel::kNumberOfEngines;
}

} // namespace

// Takes messages that are classes of their own first and returns, then sends the plain ones by
// type through the family table. Only the plain ones go on to the host automation step at the end.
void Kriel::HandleMessage(Message* message)
{
    V_GUARD_BEGIN
    if (message == nullptr)
        return;
    // Loaded once into a local, so the test and the call use the same pointer even if another
    // thread swaps the tap in between. It sees each message before any filtering, including those
    // ignored below.
    if (IMessageHandler* tap = m_pSynthMessageTap.load(std::memory_order_acquire))
        tap->HandleMessage(message);
    // Dropped once the tap has seen it: no handler here acts on a track allocation.
    if (message->IsKindOfClass(TrackAllocationMessage::TheClass()))
        return;
    if (message->IsKindOfClass(PatternAllocationMessage::TheClass())) {
        HandlePatternAllocationMessage(message);
        return;
    }
    if (message->IsKindOfClass(EffectAllocationMessage::TheClass())) {
        HandleEffectAllocationMessage(message);
        return;
    }
    if (message->IsKindOfClass(StepRecordMessage::TheClass())) {
        HandleRecordingMessage(message);
        return;
    }
    const int type = static_cast<int>(message->GetMessageType());
    // Both bounds are tested before the cast to size_t, as a negative type would otherwise become
    // a huge index.
    const EMessageFamily family =
        type >= 0 && type < kNumberOfDispatchedTypes ? kFamilyTable[static_cast<size_t>(type)] : e_familyNone;
    switch (family) {
    case e_familyRegistry:
        if (type == MessageType::e_registryOptionsChanged) {
            m_bPadSelectionFollowsMIDI = message->GetValue0().ValueAsBool();
            if (m_pVoiceManager != nullptr)
                m_pVoiceManager->SetForcedLayersFallThrough(message->GetValue1().ValueAsBool());
            // In this family value 0 is pad selection, value 1 the layer fall-through and value 2
            // active sensing. A missing voice manager skips only its own setting.
            m_bSendActiveSensing = message->GetValue2().ValueAsBool();
        } else {
            // The family has just two types, so this branch is e_registryMIDIOptionsChanged. A
            // third type added to the family would land here too.
            m_bSendMIDINotes = message->GetValue0().ValueAsBool();
            m_bSendMIDICCs = message->GetValue1().ValueAsBool();
        }
        break;
    case e_familyTransport:
        HandleTransportMessage(message);
        break;
    case e_familySync:
        // The same value slot is read as a step count for e_setSyncTime and as an on/off flag for
        // e_syncToSyncPattern.
        if (type == MessageType::e_setSyncTime)
            m_stepSequencer.SetNumberOfStepsInSyncPattern(message->GetValue0().ValueAsInt());
        else
            m_stepSequencer.SyncToSyncPattern(message->GetValue0().ValueAsBool());
        break;
    case e_familyMaster:
        HandleMasterMessage(message);
        break;
    case e_familyBinding:
        HandleBindingMessage(message);
        break;
    case e_familySelection:
        HandleSelectionMessage(message);
        break;
    case e_familyEffectChange:
        HandleEffectChangeMessage(message);
        break;
    case e_familyEngine:
        HandleEngineMessage(message);
        break;
    case e_familyGlobal:
        HandleGlobalMessage(message);
        break;
    case e_familyPattern:
        HandlePatternMessage(message);
        break;
    case e_familyCheckpoint:
        // The answer is sent from the dispatch itself, so messages dispatched before the
        // checkpoint have been through their handlers when the editor is told.
        if (m_pMessagePort != nullptr)
            m_pMessagePort->PostMessageToEditor(MessageType::e_undoRedoComplete, -1, -1, -1, -1, -1, -1);
        break;
    // Breaks rather than returns, so a type without a family still reaches
    // HandleHostAutomationMessage.
    case e_familyNone:
        break;
    }
    // Comes after the switch, so it runs once the family's handler has made its change.
    HandleHostAutomationMessage(message);
    V_GUARD_END("HandleMessage")
}

// Queues nothing: the message is handled on the calling thread before this returns, so a caller
// can rely on its effect at once.
void Kriel::PostMessageToSynthImmediate(MessageType::EMessageType type, int engine, int pad, int layer, int pattern,
                                        int track, int step, const SValue& value0, const SValue& value1,
                                        const SValue& value2)
{
    // Messages made at set-up: the audio thread makes no object. One per
    // nesting level; deeper nesting than the handlers use is refused.
    if (m_immediateDepth >= kImmediateMessageDepth || m_immediateMessages[m_immediateDepth] == nullptr)
        return;
    // The depth picks the object. A handler that posts again while message 0 is being handled
    // fills message 1, and the outer handler's indices and values stay intact.
    Message& message = *m_immediateMessages[m_immediateDepth];
    message.Initialize();
    message.SetMessageType(type);
    message.SetIndicies(engine, pad, layer, pattern, track, step);
    message.GetValue0() = value0;
    message.GetValue1() = value1;
    message.GetValue2() = value2;
    // Must be raised before the call, or a nested post would overwrite the message still being
    // handled.
    ++m_immediateDepth;
    try {
        HandleMessage(&message);
    } catch (...) {
        // Without this each exception would use up a level for good, and after
        // kImmediateMessageDepth of them every later post would be refused.
        --m_immediateDepth;
        throw;
    }
    --m_immediateDepth;
    // Whatever a value held is let go of where the message was filled.
    message.GetValue0() = SValue();
    message.GetValue1() = SValue();
    message.GetValue2() = SValue();
}

void Kriel::HandleGlobalMessage(Message* message)
{
    V_GUARD_BEGIN
    const int type = message->GetMessageType();
    switch (type) {
    case MessageType::e_setGraphEngineSlewAmount: {
        GraphEngine* graph = GetGraphEngine(message->GetEngineIndex());
        // The slew goes to the slot of the currently selected engine's pattern, not to the
        // message's pattern index; e_setGraphStepLength below does use the message's.
        const int slot = GetCurrentPatternIndexOfCurrentEngine();
        if (graph != nullptr && slot >= 0 && slot < Engine::kNumberOfPatterns)
            graph->SetSlewAmount(static_cast<unsigned>(slot), message->GetValue0().ValueAsFloat());
        break;
    }
    case MessageType::e_setGlobalLFOFreq:
    case MessageType::e_setGlobalLFOShape:
    case MessageType::e_setGlobalLFOPhase:
    case MessageType::e_setGlobalLFOSync: {
        // Value 1 carries the LFO index and value 0 the setting. As unsigned, -1 turns into a very
        // large number, so the single test against 2 refuses negative indices as well.
        const unsigned lfo = static_cast<unsigned>(message->GetValue1().ValueAsInt());
        if (lfo < 2) {
            LFOSettings& settings = m_globalLFOs[lfo];
            if (type == MessageType::e_setGlobalLFOFreq)
                settings.m_fFrequency = message->GetValue0().ValueAsFloat();
            else if (type == MessageType::e_setGlobalLFOShape)
                settings.m_fShape = message->GetValue0().ValueAsFloat();
            else if (type == MessageType::e_setGlobalLFOPhase)
                settings.m_fPhase = message->GetValue0().ValueAsFloat();
            else
                settings.m_bSync = message->GetValue0().ValueAsBool();
        }
        // Posted even when the index was refused and nothing changed.
        if (m_pMessagePort != nullptr)
            m_pMessagePort->PostMessageToEditor(MessageType::e_updateGlobalLFOs, -1, -1, -1, -1, -1, -1);
        break;
    }
    case MessageType::e_setGraphStepLength: {
        GraphEngine* graph = GetGraphEngine(message->GetEngineIndex());
        const int slot = message->GetPatternIndex();
        if (graph == nullptr || slot < 0 || slot >= Engine::kNumberOfPatterns)
            break;
        if (StepPattern* pattern = graph->GetPattern(static_cast<unsigned>(slot)))
            pattern->SetResolution(message->GetValue0().ValueAsInt());
        break;
    }
    default:
        break;
    }
    V_GUARD_END("HandleGlobalMessage")
}

// Pad and layer selections share this family but change nothing here; they fall through to the
// default.
void Kriel::HandleSelectionMessage(Message* message)
{
    V_GUARD_BEGIN
    switch (message->GetMessageType()) {
    case MessageType::e_selectEngine:
        SelectEngine(ConvertEngineIndex(message->GetEngineIndex()));
        break;
    case MessageType::e_selectPattern: {
        // The range is tested after the conversion, since the converted slot is the one cast to
        // unsigned and used.
        const int slot = ConvertPatternIndex(message->GetPatternIndex());
        if (slot >= 0 && slot < Engine::kNumberOfPatterns)
            SelectPattern(static_cast<unsigned>(slot));
        break;
    }
    default:
        break;
    }
    V_GUARD_END("HandleSelectionMessage")
}

void Kriel::SelectEngine(int engine)
{
    // An index out of range leaves the old selection standing and tells the editor nothing.
    if (!IsDrumEngine(engine))
        return;
    // Has to come before the index changes, because it clears the selections in the pattern of the
    // engine being left. Choosing the same engine again clears them too.
    if (StepPattern* old = GetPattern(kCurrentIndex, m_liCurrentEngineIndex))
        old->ClearEditorSelections();
    m_liCurrentEngineIndex = engine;
    if (m_pMessagePort != nullptr)
        m_pMessagePort->PostMessageToEditor(MessageType::e_updateSelectedEngineChanged, engine, 0, -1, -1, -1, -1,
                                            SValue(m_engines[engine].GetEngineState().IsPatternPowerOn()));
}

// Writes a recorded step into the live pattern, sends the editor its own copy and then reports the
// pattern as changed. Outside record mode the message is ignored.
void Kriel::HandleRecordingMessage(Message* message)
{
    V_GUARD_BEGIN
    if (!m_timeInfo.m_bRecord || !message->IsKindOfClass(StepRecordMessage::TheClass()))
        return;
    // The cast holds only because the class was checked above.
    const StepRecordMessage* record = static_cast<const StepRecordMessage*>(message);
    const int engine = message->GetEngineIndex();
    const int slot = message->GetPatternIndex();
    // Only a live engine's existing pattern and step are written.
    if (!IsDrumEngine(engine) || slot < 0 || slot >= Engine::kNumberOfPatterns)
        return;
    StepPattern* pattern = m_engines[engine].GetPattern(static_cast<unsigned>(slot));
    // A locked pattern is left alone, and the editor gets no copy of the refused step.
    if (pattern == nullptr || pattern->IsObjectLocked())
        return;
    // The step always goes into track 0; the message's track index is only passed on to the
    // editor.
    Track* track = pattern->GetMutableTrack(0);
    Step* step = track != nullptr ? track->GetMutablePointerToStep(static_cast<unsigned>(message->GetStepIndex()))
                                  : nullptr;
    if (step == nullptr || message->GetStepIndex() < 0)
        return;
    *step = record->GetStep();
    if (m_pMessagePort != nullptr) {
        // If the port has no message to give, the step stays recorded and only the editor's copy
        // is skipped.
        if (StepRecordMessage* copy = m_pMessagePort->GetMessageOfClass<StepRecordMessage>()) {
            copy->SetIndicies(engine, message->GetPadIndex(), message->GetLayerIndex(), slot,
                              message->GetTrackIndex(), message->GetStepIndex());
            copy->GetStep().CopyFrom(record->GetStep(), false);
            m_pMessagePort->PostMessageToEditor(copy);
            // Gives up this function's hold after posting; the copy must not be touched from here
            // on.
            copy->Release();
        }
    }
    PostPatternChangedMessage();
    V_GUARD_END("HandleRecordingMessage")
}

// Folds repeated changes into one update: while the flag is set further calls return at once, so
// 16 steps recorded before it is cleared post e_updatePattern once.
void Kriel::PostPatternChangedMessage()
{
    V_GUARD_BEGIN
    if (m_bPatternChanged)
        return;
    m_bPatternChanged = true;
    if (m_pMessagePort != nullptr)
        m_pMessagePort->PostMessageToEditor(MessageType::e_updatePattern, m_liCurrentEngineIndex, 0, -1,
                                            GetCurrentPatternIndexOfCurrentEngine(), -1, -1);
    V_GUARD_END("PostPatternChangedMessage")
}
