/*
 * Implements the message record: the table that ties each type id to its name, and the operations
 * that reset, copy, compare, retarget and store a message. A message is a type, six indices and
 * three values, and most functions here treat a different subset of those, so the binding flag or
 * the values may deliberately be left out. Saving turns the type id into its name through the
 * table, and loading searches the same table to get the id back. A reused message goes through
 * Initialize for its type, indices and flag, while objects held in its values are dropped
 * separately by ReleaseCarriedObjects.
 */
#include "core/Message.h"

#include "model/ModelDocumentSupport.h"

#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"
#include "VFoundation/VXMLFile.h"

#include <climits>
#include <cstdio>
#include <cstring>

V_DEFINE_CLASS(Message, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(Message)

namespace MessageType {

// Indexed directly by id, so the order must match EMessageType entry for entry: e_setTempo has id
// 13 and its name sits at position 13. A surplus name fails to compile, but a missing one
// compiles, shifts the names after it and leaves a null pointer at the end that the search below
// would hand to strcmp. The spelling is part of the stored format: changing a name, even an odd
// one such as "e_updateAutomationReceieved", makes documents that contain the old text load as
// e_noMessage.
const char* const kMessageTypeStrings[e_totalNumberOfMessageTypes + 1] = {
    "e_noMessage",
    "e_registryOptionsChanged",
    "e_registryMIDIOptionsChanged",
    "e_lockSynthThread",
    "e_unlockSynthThread",
    "e_resetKriel",
    "e_panic",
    "e_toggleRecord",
    "e_togglePlayback",
    "e_setPlaybackState",
    "e_retriggerPlayback",
    "e_toggleMetronome",
    "e_toggleQuantize",
    "e_setTempo",
    "e_setCurrentTime",
    "e_returnToZero",
    "e_setNoteEraseState",
    "e_setNoteRepeatState",
    "e_setNoteRepeatBase",
    "e_setFullLevelState",
    "e_setFullLevelLevel",
    "e_grabRetroRecording",
    "e_setMetronomeLevel",
    "e_setMetronomeOutputLocation",
    "e_setSyncTime",
    "e_syncToSyncPattern",
    "e_loadMasterChannel",
    "e_setTargetLearnBinding",
    "e_clearTargetLearnBinding",
    "e_sendBeginEdit",
    "e_sendEndEdit",
    "e_setVSTParameter",
    "e_bindToVSTParameter",
    "e_bindingChanged",
    "e_removeBinding",
    "e_removeAllBindings",
    "e_lockBindings",
    "e_playSound",
    "e_playSoundWithPitch",
    "e_stopSound",
    "e_stopSoundWithPitch",
    "e_stopPreview",
    "e_voiceStarted",
    "e_setPadName",
    "e_selectPad",
    "e_lockPad",
    "e_unlockAllPads",
    "e_mutePad",
    "e_soloPad",
    "e_setPadGain",
    "e_setPadOutput",
    "e_setPadLayerMode",
    "e_setPadPan",
    "e_setPadVA",
    "e_clonePadUpwards",
    "e_clonePadDownwards",
    "e_clonePadCentered",
    "e_swapPads",
    "e_movePadTo",
    "e_copyPadTo",
    "e_pastePad",
    "e_setPadSendLevel",
    "e_loadPad",
    "e_autoVelocitySplitPad",
    "e_setFXParameter",
    "e_setFXActive",
    "e_setFXMix",
    "e_setFXLevel",
    "e_swapFXSlots",
    "e_setFXChainActive",
    "e_setFXChainName",
    "e_setFXChainMix",
    "e_selectLayer",
    "e_setLayerName",
    "e_setLayerParameter",
    "e_setLayerCutMode",
    "e_setLayerPlayMode",
    "e_setLayerOutput",
    "e_setLayerReverseStatus",
    "e_setLayerPhasePosition",
    "e_setLayerEnvelopeType",
    "e_setLayerEnvelopeParameter",
    "e_setLayerEnvelopeTracking",
    "e_setLayerModulationDepth",
    "e_setLayerModulationDestination",
    "e_setLayerLock",
    "e_setLayerMute",
    "e_setLayerSolo",
    "e_setLayerTimestretchActive",
    "e_setLayerTimestretchMode",
    "e_setLayerTimestretchTracking",
    "e_setLayerTimestretchSourceBPM",
    "e_setLayerTimestretchDestinationBPM",
    "e_setLayerTimestretchTimestretch",
    "e_setLayerAudioFileStartSample",
    "e_setLayerAudioFileEndSample",
    "e_setLayerAudioFileLoopStartSample",
    "e_setLayerAudioFileLoopEndSample",
    "e_setLayerVelocitySplitMin",
    "e_setLayerVelocitySplitMinTurnover",
    "e_setLayerVelocitySplitMax",
    "e_setLayerVelocitySplitMaxTurnover",
    "e_setLayerSendDepth",
    "e_setLayerV2C",
    "e_setLayerV2P",
    "e_loadLayer",
    "e_pasteLayer",
    "e_resetSingleLayer",
    "e_resetLayer",
    "e_resetLayerEnvelopes",
    "e_resetLayerHoldTime",
    "e_tuneLayer",
    "e_selectEngine",
    "e_muteEngine",
    "e_soloEngine",
    "e_setEngineName",
    "e_unSoloEngine",
    "e_setEngineGain",
    "e_setEnginePan",
    "e_setEngineOutput",
    "e_setEngineMode",
    "e_setEngineTempoNum",
    "e_setEngineTempoDenom",
    "e_setEngineSwingTemplateDepth",
    "e_setEngineSwingTemplate",
    "e_pasteEngine",
    "e_loadEngine",
    "e_loadGraphEngine",
    "e_resetEngine",
    "e_resetGraphEngine",
    "e_resetGraphEnginePatterns",
    "e_lockAllPads",
    "e_lockAllPatterns",
    "e_bypassTrack",
    "e_setEngineParameter",
    "e_setEngineChokeGroup",
    "e_setEngineLinkGroup",
    "e_setEngineChokeSelf",
    "e_setEngineSourceName",
    "e_setEngineSourceValue",
    "e_setEngineLFOTrigger",
    "e_setEngineIPTRate",
    "e_setEngineIPTCount",
    "e_setModSourcePolarMode",
    "e_removeModFromParameter",
    "e_removeModDestinations",
    "e_removeModFromFXParameter",
    "e_removeModFromFXMix",
    "e_setGraphEngineSlewAmount",
    "e_setGlobalLFOFreq",
    "e_setGlobalLFOShape",
    "e_setGlobalLFOPhase",
    "e_setGlobalLFOSync",
    "e_updateGlobalLFOs",
    "e_setMasterChannelGain",
    "e_setPatternPowerState",
    "e_selectPattern",
    "e_startPattern",
    "e_stopPattern",
    "e_lockPattern",
    "e_clearPattern",
    "e_clearAllPatterns",
    "e_clearSelectedStepsInPattern",
    "e_setPatternStepLength",
    "e_setPatternName",
    "e_setPatternSyncMode",
    "e_setPatternStepCount",
    "e_setPatternMonoMode",
    "e_lockTrack",
    "e_unlockAllTracks",
    "e_clearTrack",
    "e_setTrackMuteStatus",
    "e_setTrackSoloStatus",
    "e_quantizeTrackTiming",
    "e_quantizeTrackVelocity",
    "e_clearTrackAutomation",
    "e_clearAllTrackAutomation",
    "e_clearAllPatternAutomation",
    "e_nudgeTrackForward",
    "e_nudgeTrackBackwards",
    "e_nudgeSelectedForward",
    "e_nudgeSelectedBackwards",
    "e_nudgePatternForward",
    "e_nudgePatternBackwards",
    "e_clearPatternSelections",
    "e_selectTrackSteps",
    "e_moveSelectedStepsInPattern",
    "e_copyMoveSelectedStepsInPattern",
    "e_pastePattern",
    "e_copyPatternTo",
    "e_swapPatterns",
    "e_movePatternTo",
    "e_setGraphStepLength",
    "e_setGraphStepCount",
    "e_x2PatternGraph",
    "e_div2PatternGraph",
    "e_setGraphRandomisation",
    "e_setGraphScaling",
    "e_setGraphCompression",
    "e_setStepOn",
    "e_setStepOff",
    "e_setStepState",
    "e_setStepVelocity",
    "e_setStepGraphState",
    "e_setStepSelectionState",
    "e_setInstoGraphValue",
    "e_setInstoMIDIGraphValue",
    "e_setGraphState",
    "e_previewVoice",
    "e_setPreviewLoopPoints",
    "e_setPreviewLoopMode",
    "e_allocateSample",
    "e_allocateLoop",
    "e_audioReplaced",
    "e_deallocateSample",
    "e_deallocateSampleUsingModifiers",
    "e_deallocatePadSamples",
    "e_deallocateEngineSamples",
    "e_deallocateAllSamples",
    "e_deallocateSpecifiedSample",
    "e_controlSurfaceMessagesStart",
    "e_controlSurfaceInitialize",
    "e_controlSurfaceSendMIDI",
    "e_controlSurfaceFocusChanged",
    "e_controlSurfaceMessagesEnd",
    "e_undoRedoCheckpoint",
    "e_updateAll",
    "e_updatePresetLoaded",
    "e_displayErrorMessage",
    "e_removeDialog",
    "e_notifySlicePanelNewProcessStarted",
    "e_notifySlicePanelLoadingStarted",
    "e_notifySlicePanelFileLoadedSlicingStarted",
    "e_notifySlicePanelFileLoadedClassificationStarted",
    "e_notifySlicePanelPatternExtractionStarted",
    "e_notifySlicePanelLoadingComplete",
    "e_notifyFileLoadProgress",
    "e_updateModifiers",
    "e_sendPatternNameChange",
    "e_updateMIDIMessageReceieved",
    "e_updateParameterNameChanged",
    "e_updateMIDILearnStateChanged",
    "e_updateBrowserNextFile",
    "e_updateBrowserPrevFile",
    "e_updateBrowserNextLocation",
    "e_updateBrowserPrevLocation",
    "e_updateBrowserRefresh",
    "e_updateBrowserEnter",
    "e_updateBrowserParent",
    "e_updateBrowserAutoMode",
    "e_updateBrowserSliceMode",
    "e_updateBrowserPreviewMode",
    "e_updateBrowserPreviewVolume",
    "e_updateBrowserStartFilter",
    "e_updateBrowserStartFind",
    "e_updateOpenPrefs",
    "e_updateSelectView",
    "e_updateOpenPreset",
    "e_updateOpenEngine",
    "e_updateOpenKit",
    "e_updateSavePreset",
    "e_updateSaveEngine",
    "e_updateSaveKit",
    "e_updateSelectedEngineChanged",
    "e_updateSelectedPadChanged",
    "e_updateSelectedLayerChanged",
    "e_updateSelectedPatternChanged",
    "e_updateMemoryUsage",
    "e_updateSetTempo",
    "e_updateEraseState",
    "e_updateRepeatState",
    "e_updateRepeatCount",
    "e_updatePadModeChanged",
    "e_updateVoiceStolen",
    "e_updateUndo",
    "e_updateRedo",
    "e_updateBindingChanged",
    "e_updateHostParameters",
    "e_updateMasterGain",
    "e_updateMasterPitch",
    "e_updateGraphRecord",
    "e_updateFullLevelState",
    "e_updateEngineMixer",
    "e_updateEngineMuteSoloState",
    "e_updateGlobalMixer",
    "e_updateGlobalAux",
    "e_updateEngineSwing",
    "e_updateEngineParameter",
    "e_updateEngineInputTransformer",
    "e_updateEngineControlSource",
    "e_updateFlashTransmod",
    "e_updatePattern",
    "e_updateTrack",
    "e_updateGraphTrack",
    "e_updatePatternPosition",
    "e_updatePatternCycled",
    "e_updatePatternRetroRecorded",
    "e_updateStorePatternUndo",
    "e_updatePatternStarted",
    "e_updatePatternStopped",
    "e_updatePatternPower",
    "e_updatePatternStates",
    "e_updatePatternName",
    "e_updatePatternGraphChanged",
    "e_updateEnginePatternPowerChanged",
    "e_updateStepErased",
    "e_updateGraphPosition",
    "e_controlSurfaceSetStepOn",
    "e_controlSurfaceSetStepOff",
    "e_controlSurfaceSetGraphValue",
    "e_controlSurfaceCopyPattern",
    "e_updatePad",
    "e_updateAllPads",
    "e_updateLayer",
    "e_updateLayerSelectionChanged",
    "e_updateEngineMultiplier",
    "e_updateEffect",
    "e_updateEffectMix",
    "e_effectInserted",
    "e_updateEffectParameter",
    "e_updateEffectChain",
    "e_updateCompEQChain",
    "e_updateEffectChainEQ",
    "e_updateEffectChainComp",
    "e_updatePlayButtonState",
    "e_updateRecordButtonState",
    "e_updateMetronomeButtonState",
    "e_updateQuantizeButtonState",
    "e_updateLayerChanged",
    "e_updateMetronomeLevel",
    "e_updateSliceModeChanged",
    "e_updatePreviewModeChanged",
    "e_updateSamplerState",
    "e_samplerDataRecorded",
    "e_samplerStartThresholdCrossed",
    "e_samplerTakeStarted",
    "e_samplerTakeStopped",
    "e_samplerTakeCleared",
    "e_samplerTakesCleared",
    "e_samplerFull",
    "e_samplerLoaded",
    "e_samplerMITMProducersChanged",
    "e_samplerMITMConnectionChanged",
    "e_scenesLoaded",
    "e_sceneStateChanged",
    "e_sceneStatesChanged",
    "e_scenesFull",
    "e_sceneChangeCued",
    "e_sceneChangeActivated",
    "e_sceneChangesCleared",
    "e_sceneSelectionChanged",
    "e_songLoaded",
    "e_songTrackChanged",
    "e_songFull",
    "e_songPatternStarted",
    "e_songPatternStopped",
    "e_songRecordStateChanged",
    "e_songActiveChanged",
    "e_songStateChanged",
    "e_songForciblyDeactivated",
    "e_songStartNewRetroRecord",
    "e_songApplyRetroRecord",
    "e_updatePreviewVolume",
    "e_updateAudioPlaybackStarted",
    "e_updateAudioPlaybackStopped",
    "e_updateAutomationReceieved",
    "e_undoRedoComplete",
    "e_controlSurfaceReattach",
    "e_controlSurfaceUpdatePage",
    "e_controlSurfaceUpdateShift",
    "e_totalNumberOfMessageTypes",
};

// A linear search with up to 370 string comparisons, used here when a document is loaded. Since
// e_noMessage is both a real entry and the failure result, a caller can't tell the stored name
// "e_noMessage" from an unknown one.
EMessageType GetMessageTypeFromString(const char* text)
{
    // strcmp must not be given a null pointer, so null is answered before the search.
    if (text == nullptr)
        return e_noMessage;
    // The count itself is never a type.
    for (int i = 0; i < e_totalNumberOfMessageTypes; ++i)
        if (std::strcmp(kMessageTypeStrings[i], text) == 0)
            return static_cast<EMessageType>(i);
    // Also reached by the text "e_totalNumberOfMessageTypes": it sits at position 370, and the
    // loop stops after 369.
    return e_noMessage;
}

} // namespace MessageType

namespace {

// Valid engine indices are 0 to 7. MakeIndiciesRelative uses this as an exclusive upper bound.
constexpr int kEnginesPerKit = 8;
// Exclusive bound as well: pattern indices run from 0 to 23.
constexpr int kPatternsPerEngine = 24;

} // namespace

// A subclass passes its own class record up through pClass; without one the object is registered
// as a plain Message. The fields get their defaults from the initializers in the class, so a new
// message has the same type, indices and flag as one that went through Initialize.
Message::Message(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass()) {}

Message::~Message() = default;

// Brings a used message back to its starting state, except for m_values. Numbers from the previous
// use stay readable, so whoever fills the message must set each value that the receiver will look
// at.
void Message::Initialize()
{
    m_type = MessageType::e_noMessage;
    SetIndicies(kIndexNotUsed, kIndexNotUsed, kIndexNotUsed, kIndexNotUsed, kIndexNotUsed, kIndexNotUsed);
    m_bFromBinding = false;
}

// Values are not let go of here. After this call CarriesObjects can still return true, and
// ReleaseCarriedObjects is the step that changes that.
void Message::Uninitialize() {}

// Uses the same test as ReleaseCarriedObjects, and the two have to stay in step: a kind of
// reference reported here but not dropped there would keep the message marked as carrying
// something. A subclass with an object of its own needs to override both.
bool Message::CarriesObjects() const
{
    for (const SValue& value : m_values)
        if (value.ValueAsObject() != nullptr)
            return true;
    return false;
}

void Message::ReleaseCarriedObjects()
{
    // Only values that hold an object are emptied. Plain numbers are kept, so this is not a full
    // reset of the values.
    for (SValue& value : m_values)
        if (value.ValueAsObject() != nullptr)
            value.SetValueToUnknown();
}

// Stores the numbers as given, with no range check, so kIndexNotUsed and kIndexCurrent pass
// through like ordinary indices. All six parameters are plain ints, so the compiler won't notice
// two that are swapped.
void Message::SetIndicies(int engine, int pad, int layer, int pattern, int track, int step)
{
    m_liEngineIndex = engine;
    m_liPadIndex = pad;
    m_liLayerIndex = layer;
    m_liPatternIndex = pattern;
    m_liTrackIndex = track;
    m_liStepIndex = step;
}

// Detaches a message from one particular engine and pattern so that it addresses whichever are
// current. Pad, layer, track and step keep their numbers. A second call changes nothing, because
// -2 is outside both ranges.
void Message::MakeIndiciesRelative()
{
    // The unsigned cast checks both ends with one comparison. Engine 3 is below 8 and becomes -2,
    // while -1 turns into 4294967295, fails the test and still means that no engine applies.
    if (static_cast<unsigned>(m_liEngineIndex) < static_cast<unsigned>(kEnginesPerKit))
        m_liEngineIndex = kIndexCurrent;
    // Decided independently of the engine: engine 3 with pattern 30 becomes engine -2 with pattern
    // 30.
    if (static_cast<unsigned>(m_liPatternIndex) < static_cast<unsigned>(kPatternsPerEngine))
        m_liPatternIndex = kIndexCurrent;
}

// Compares what a message does and where, not with what amount: two e_setPadGain messages for the
// same indices match even when their values differ. The indices are compared literally, so -2 does
// not match the number of the engine that happens to be current.
bool Message::MatchesOtherMessage(const Message& other) const
{
    return m_type == other.m_type && m_liEngineIndex == other.m_liEngineIndex &&
           m_liPadIndex == other.m_liPadIndex && m_liLayerIndex == other.m_liLayerIndex &&
           m_liPatternIndex == other.m_liPatternIndex && m_liTrackIndex == other.m_liTrackIndex &&
           m_liStepIndex == other.m_liStepIndex;
}

// The target keeps its own binding flag, so a caller that wants the origin carried over must call
// SetFromBinding itself.
void Message::CopyFrom(const Message& other)
{
    V_GUARD_BEGIN
    SetIndicies(other.m_liEngineIndex, other.m_liPadIndex, other.m_liLayerIndex, other.m_liPatternIndex,
                other.m_liTrackIndex, other.m_liStepIndex);
    m_type = other.m_type;
    for (int i = 0; i < kNumberOfValues; ++i)
        m_values[i] = other.m_values[i];
    V_GUARD_END("CopyFrom")
}

// Handles both directions, chosen by the mode of the file; in neither mode nothing is read or
// written. The binding flag is not stored, so loading leaves it as it was. Loading overwrites only
// what it can read, so a message that should not keep old contents has to be reset first.
void Message::SerializeAsXML(VXMLFile& file)
{
    // The table binds each attribute name to the member itself, so one loop can save and load. The
    // const covers the table entries but not the integers they refer to, which is why the loop can
    // assign through entry.index.
    V_GUARD_BEGIN
    const struct
    {
        const char* key;
        int32_t& index;
    } indices[] = {{"EngineIndex", m_liEngineIndex},   {"PadIndex", m_liPadIndex},
                   {"LayerIndex", m_liLayerIndex},     {"PatternIndex", m_liPatternIndex},
                   {"TrackIndex", m_liTrackIndex},     {"StepIndex", m_liStepIndex}};
    for (const auto& entry : indices) {
        // Documents are outside input: an index with trailing text counts as
        // absent and a huge one stops at the integer range instead of wrapping.
        int value = entry.index;
        // Reading goes into the local copy, and the member changes only on success. The limits
        // span the whole int range because -1 and -2 must survive a save and load; whether an
        // index fits the kit is not decided here.
        if (file.IsSaving())
            file.WriteAttribute(entry.key, value);
        else if (file.IsLoading() && ModelDocument::ReadLimited(file, entry.key, value, INT_MIN, INT_MAX))
            entry.index = value;
    }

    if (file.IsSaving()) {
        const int id = static_cast<int>(m_type);
        // The upper bound is inclusive because the table has one more entry for the count. Any id
        // outside 0 to 370 would read beyond the array, so the fallback text is written instead.
        VString name(id >= 0 && id <= MessageType::e_totalNumberOfMessageTypes ? MessageType::kMessageTypeStrings[id]
                                                                                 : "");
        file.WriteObject("Type", name);
    } else if (file.IsLoading()) {
        VString name;
        // A type that can't be read leaves m_type alone, whereas a name that was read but isn't in
        // the table sets it to e_noMessage.
        if (file.ReadObject("Type", name))
            m_type = MessageType::GetMessageTypeFromString(name.Buffer());
    }

    // "MessageValue" with one digit and the terminator needs 14 characters, which leaves ample
    // room in 32.
    char key[32];
    // The two directions are not symmetrical: saving passes on whatever kind of value is held, but
    // loading accepts numbers only. A message whose value is a text therefore doesn't come back
    // whole from a document.
    for (int i = 0; i < kNumberOfValues; ++i) {
        std::snprintf(key, sizeof key, "MessageValue%d", i);
        if (file.IsSaving()) {
            // WriteObject is given an object, as with the VString above, so the plain SValue is
            // wrapped in a temporary VValue for the call.
            VValue value(m_values[i]);
            file.WriteObject(key, value);
        } else if (file.IsLoading()) {
            // Numbers only: a value element never makes an object here.
            ModelDocument::ReadScalarValue(file, key, m_values[i]);
        }
    }
    V_GUARD_END("SerializeAsXML")
}
