#pragma once
// The one record of the protocol between the editor thread and the audio
// thread: a message type, six indices addressing the target and three tagged
// values. Messages are pooled and recycled by the message port.

#include "VFoundation/VObject.h"
#include "VFoundation/VValue.h"

#include <cstdint>

class VXMLFile;

namespace MessageType {

// The id of a type is its place in this list; ids travel between the threads,
// names are what documents store. Every name keeps its id.
enum EMessageType : int32_t
{
    e_noMessage = 0,
    e_registryOptionsChanged = 1,
    e_registryMIDIOptionsChanged = 2,
    e_lockSynthThread = 3,
    e_unlockSynthThread = 4,
    e_resetKriel = 5,
    e_panic = 6,
    e_toggleRecord = 7,
    e_togglePlayback = 8,
    e_setPlaybackState = 9,
    e_retriggerPlayback = 10,
    e_toggleMetronome = 11,
    e_toggleQuantize = 12,
    e_setTempo = 13,
    e_setCurrentTime = 14,
    e_returnToZero = 15,
    e_setNoteEraseState = 16,
    e_setNoteRepeatState = 17,
    e_setNoteRepeatBase = 18,
    e_setFullLevelState = 19,
    e_setFullLevelLevel = 20,
    e_grabRetroRecording = 21,
    e_setMetronomeLevel = 22,
    e_setMetronomeOutputLocation = 23,
    e_setSyncTime = 24,
    e_syncToSyncPattern = 25,
    e_loadMasterChannel = 26,
    e_setTargetLearnBinding = 27,
    e_clearTargetLearnBinding = 28,
    e_sendBeginEdit = 29,
    e_sendEndEdit = 30,
    e_setVSTParameter = 31,
    e_bindToVSTParameter = 32,
    e_bindingChanged = 33,
    e_removeBinding = 34,
    e_removeAllBindings = 35,
    e_lockBindings = 36,
    e_playSound = 37,
    e_playSoundWithPitch = 38,
    e_stopSound = 39,
    e_stopSoundWithPitch = 40,
    e_stopPreview = 41,
    e_voiceStarted = 42,
    e_setPadName = 43,
    e_selectPad = 44,
    e_lockPad = 45,
    e_unlockAllPads = 46,
    e_mutePad = 47,
    e_soloPad = 48,
    e_setPadGain = 49,
    e_setPadOutput = 50,
    e_setPadLayerMode = 51,
    e_setPadPan = 52,
    e_setPadVA = 53,
    e_clonePadUpwards = 54,
    e_clonePadDownwards = 55,
    e_clonePadCentered = 56,
    e_swapPads = 57,
    e_movePadTo = 58,
    e_copyPadTo = 59,
    e_pastePad = 60,
    e_setPadSendLevel = 61,
    e_loadPad = 62,
    e_autoVelocitySplitPad = 63,
    e_setFXParameter = 64,
    e_setFXActive = 65,
    e_setFXMix = 66,
    e_setFXLevel = 67,
    e_swapFXSlots = 68,
    e_setFXChainActive = 69,
    e_setFXChainName = 70,
    e_setFXChainMix = 71,
    e_selectLayer = 72,
    e_setLayerName = 73,
    e_setLayerParameter = 74,
    e_setLayerCutMode = 75,
    e_setLayerPlayMode = 76,
    e_setLayerOutput = 77,
    e_setLayerReverseStatus = 78,
    e_setLayerPhasePosition = 79,
    e_setLayerEnvelopeType = 80,
    e_setLayerEnvelopeParameter = 81,
    e_setLayerEnvelopeTracking = 82,
    e_setLayerModulationDepth = 83,
    e_setLayerModulationDestination = 84,
    e_setLayerLock = 85,
    e_setLayerMute = 86,
    e_setLayerSolo = 87,
    e_setLayerTimestretchActive = 88,
    e_setLayerTimestretchMode = 89,
    e_setLayerTimestretchTracking = 90,
    e_setLayerTimestretchSourceBPM = 91,
    e_setLayerTimestretchDestinationBPM = 92,
    e_setLayerTimestretchTimestretch = 93,
    e_setLayerAudioFileStartSample = 94,
    e_setLayerAudioFileEndSample = 95,
    e_setLayerAudioFileLoopStartSample = 96,
    e_setLayerAudioFileLoopEndSample = 97,
    e_setLayerVelocitySplitMin = 98,
    e_setLayerVelocitySplitMinTurnover = 99,
    e_setLayerVelocitySplitMax = 100,
    e_setLayerVelocitySplitMaxTurnover = 101,
    e_setLayerSendDepth = 102,
    e_setLayerV2C = 103,
    e_setLayerV2P = 104,
    e_loadLayer = 105,
    e_pasteLayer = 106,
    e_resetSingleLayer = 107,
    e_resetLayer = 108,
    e_resetLayerEnvelopes = 109,
    e_resetLayerHoldTime = 110,
    e_tuneLayer = 111,
    e_selectEngine = 112,
    e_muteEngine = 113,
    e_soloEngine = 114,
    e_setEngineName = 115,
    e_unSoloEngine = 116,
    e_setEngineGain = 117,
    e_setEnginePan = 118,
    e_setEngineOutput = 119,
    e_setEngineMode = 120,
    e_setEngineTempoNum = 121,
    e_setEngineTempoDenom = 122,
    e_setEngineSwingTemplateDepth = 123,
    e_setEngineSwingTemplate = 124,
    e_pasteEngine = 125,
    e_loadEngine = 126,
    e_loadGraphEngine = 127,
    e_resetEngine = 128,
    e_resetGraphEngine = 129,
    e_resetGraphEnginePatterns = 130,
    e_lockAllPads = 131,
    e_lockAllPatterns = 132,
    e_bypassTrack = 133,
    e_setEngineParameter = 134,
    e_setEngineChokeGroup = 135,
    e_setEngineLinkGroup = 136,
    e_setEngineChokeSelf = 137,
    e_setEngineSourceName = 138,
    e_setEngineSourceValue = 139,
    e_setEngineLFOTrigger = 140,
    e_setEngineIPTRate = 141,
    e_setEngineIPTCount = 142,
    e_setModSourcePolarMode = 143,
    e_removeModFromParameter = 144,
    e_removeModDestinations = 145,
    e_removeModFromFXParameter = 146,
    e_removeModFromFXMix = 147,
    e_setGraphEngineSlewAmount = 148,
    e_setGlobalLFOFreq = 149,
    e_setGlobalLFOShape = 150,
    e_setGlobalLFOPhase = 151,
    e_setGlobalLFOSync = 152,
    e_updateGlobalLFOs = 153,
    e_setMasterChannelGain = 154,
    e_setPatternPowerState = 155,
    e_selectPattern = 156,
    e_startPattern = 157,
    e_stopPattern = 158,
    e_lockPattern = 159,
    e_clearPattern = 160,
    e_clearAllPatterns = 161,
    e_clearSelectedStepsInPattern = 162,
    e_setPatternStepLength = 163,
    e_setPatternName = 164,
    e_setPatternSyncMode = 165,
    e_setPatternStepCount = 166,
    e_setPatternMonoMode = 167,
    e_lockTrack = 168,
    e_unlockAllTracks = 169,
    e_clearTrack = 170,
    e_setTrackMuteStatus = 171,
    e_setTrackSoloStatus = 172,
    e_quantizeTrackTiming = 173,
    e_quantizeTrackVelocity = 174,
    e_clearTrackAutomation = 175,
    e_clearAllTrackAutomation = 176,
    e_clearAllPatternAutomation = 177,
    e_nudgeTrackForward = 178,
    e_nudgeTrackBackwards = 179,
    e_nudgeSelectedForward = 180,
    e_nudgeSelectedBackwards = 181,
    e_nudgePatternForward = 182,
    e_nudgePatternBackwards = 183,
    e_clearPatternSelections = 184,
    e_selectTrackSteps = 185,
    e_moveSelectedStepsInPattern = 186,
    e_copyMoveSelectedStepsInPattern = 187,
    e_pastePattern = 188,
    e_copyPatternTo = 189,
    e_swapPatterns = 190,
    e_movePatternTo = 191,
    e_setGraphStepLength = 192,
    e_setGraphStepCount = 193,
    e_x2PatternGraph = 194,
    e_div2PatternGraph = 195,
    e_setGraphRandomisation = 196,
    e_setGraphScaling = 197,
    e_setGraphCompression = 198,
    e_setStepOn = 199,
    e_setStepOff = 200,
    e_setStepState = 201,
    e_setStepVelocity = 202,
    e_setStepGraphState = 203,
    e_setStepSelectionState = 204,
    e_setInstoGraphValue = 205,
    e_setInstoMIDIGraphValue = 206,
    e_setGraphState = 207,
    e_previewVoice = 208,
    e_setPreviewLoopPoints = 209,
    e_setPreviewLoopMode = 210,
    e_allocateSample = 211,
    e_allocateLoop = 212,
    e_audioReplaced = 213,
    e_deallocateSample = 214,
    e_deallocateSampleUsingModifiers = 215,
    e_deallocatePadSamples = 216,
    e_deallocateEngineSamples = 217,
    e_deallocateAllSamples = 218,
    e_deallocateSpecifiedSample = 219,
    e_controlSurfaceMessagesStart = 220,
    e_controlSurfaceInitialize = 221,
    e_controlSurfaceSendMIDI = 222,
    e_controlSurfaceFocusChanged = 223,
    e_controlSurfaceMessagesEnd = 224,
    e_undoRedoCheckpoint = 225,
    e_updateAll = 226,
    e_updatePresetLoaded = 227,
    e_displayErrorMessage = 228,
    e_removeDialog = 229,
    e_notifySlicePanelNewProcessStarted = 230,
    e_notifySlicePanelLoadingStarted = 231,
    e_notifySlicePanelFileLoadedSlicingStarted = 232,
    e_notifySlicePanelFileLoadedClassificationStarted = 233,
    e_notifySlicePanelPatternExtractionStarted = 234,
    e_notifySlicePanelLoadingComplete = 235,
    e_notifyFileLoadProgress = 236,
    e_updateModifiers = 237,
    e_sendPatternNameChange = 238,
    e_updateMIDIMessageReceieved = 239,
    e_updateParameterNameChanged = 240,
    e_updateMIDILearnStateChanged = 241,
    e_updateBrowserNextFile = 242,
    e_updateBrowserPrevFile = 243,
    e_updateBrowserNextLocation = 244,
    e_updateBrowserPrevLocation = 245,
    e_updateBrowserRefresh = 246,
    e_updateBrowserEnter = 247,
    e_updateBrowserParent = 248,
    e_updateBrowserAutoMode = 249,
    e_updateBrowserSliceMode = 250,
    e_updateBrowserPreviewMode = 251,
    e_updateBrowserPreviewVolume = 252,
    e_updateBrowserStartFilter = 253,
    e_updateBrowserStartFind = 254,
    e_updateOpenPrefs = 255,
    e_updateSelectView = 256,
    e_updateOpenPreset = 257,
    e_updateOpenEngine = 258,
    e_updateOpenKit = 259,
    e_updateSavePreset = 260,
    e_updateSaveEngine = 261,
    e_updateSaveKit = 262,
    e_updateSelectedEngineChanged = 263,
    e_updateSelectedPadChanged = 264,
    e_updateSelectedLayerChanged = 265,
    e_updateSelectedPatternChanged = 266,
    e_updateMemoryUsage = 267,
    e_updateSetTempo = 268,
    e_updateEraseState = 269,
    e_updateRepeatState = 270,
    e_updateRepeatCount = 271,
    e_updatePadModeChanged = 272,
    e_updateVoiceStolen = 273,
    e_updateUndo = 274,
    e_updateRedo = 275,
    e_updateBindingChanged = 276,
    e_updateHostParameters = 277,
    e_updateMasterGain = 278,
    e_updateMasterPitch = 279,
    e_updateGraphRecord = 280,
    e_updateFullLevelState = 281,
    e_updateEngineMixer = 282,
    e_updateEngineMuteSoloState = 283,
    e_updateGlobalMixer = 284,
    e_updateGlobalAux = 285,
    e_updateEngineSwing = 286,
    e_updateEngineParameter = 287,
    e_updateEngineInputTransformer = 288,
    e_updateEngineControlSource = 289,
    e_updateFlashTransmod = 290,
    e_updatePattern = 291,
    e_updateTrack = 292,
    e_updateGraphTrack = 293,
    e_updatePatternPosition = 294,
    e_updatePatternCycled = 295,
    e_updatePatternRetroRecorded = 296,
    e_updateStorePatternUndo = 297,
    e_updatePatternStarted = 298,
    e_updatePatternStopped = 299,
    e_updatePatternPower = 300,
    e_updatePatternStates = 301,
    e_updatePatternName = 302,
    e_updatePatternGraphChanged = 303,
    e_updateEnginePatternPowerChanged = 304,
    e_updateStepErased = 305,
    e_updateGraphPosition = 306,
    e_controlSurfaceSetStepOn = 307,
    e_controlSurfaceSetStepOff = 308,
    e_controlSurfaceSetGraphValue = 309,
    e_controlSurfaceCopyPattern = 310,
    e_updatePad = 311,
    e_updateAllPads = 312,
    e_updateLayer = 313,
    e_updateLayerSelectionChanged = 314,
    e_updateEngineMultiplier = 315,
    e_updateEffect = 316,
    e_updateEffectMix = 317,
    e_effectInserted = 318,
    e_updateEffectParameter = 319,
    e_updateEffectChain = 320,
    e_updateCompEQChain = 321,
    e_updateEffectChainEQ = 322,
    e_updateEffectChainComp = 323,
    e_updatePlayButtonState = 324,
    e_updateRecordButtonState = 325,
    e_updateMetronomeButtonState = 326,
    e_updateQuantizeButtonState = 327,
    e_updateLayerChanged = 328,
    e_updateMetronomeLevel = 329,
    e_updateSliceModeChanged = 330,
    e_updatePreviewModeChanged = 331,
    e_updateSamplerState = 332,
    e_samplerDataRecorded = 333,
    e_samplerStartThresholdCrossed = 334,
    e_samplerTakeStarted = 335,
    e_samplerTakeStopped = 336,
    e_samplerTakeCleared = 337,
    e_samplerTakesCleared = 338,
    e_samplerFull = 339,
    e_samplerLoaded = 340,
    e_samplerMITMProducersChanged = 341,
    e_samplerMITMConnectionChanged = 342,
    e_scenesLoaded = 343,
    e_sceneStateChanged = 344,
    e_sceneStatesChanged = 345,
    e_scenesFull = 346,
    e_sceneChangeCued = 347,
    e_sceneChangeActivated = 348,
    e_sceneChangesCleared = 349,
    e_sceneSelectionChanged = 350,
    e_songLoaded = 351,
    e_songTrackChanged = 352,
    e_songFull = 353,
    e_songPatternStarted = 354,
    e_songPatternStopped = 355,
    e_songRecordStateChanged = 356,
    e_songActiveChanged = 357,
    e_songStateChanged = 358,
    e_songForciblyDeactivated = 359,
    e_songStartNewRetroRecord = 360,
    e_songApplyRetroRecord = 361,
    e_updatePreviewVolume = 362,
    e_updateAudioPlaybackStarted = 363,
    e_updateAudioPlaybackStopped = 364,
    e_updateAutomationReceieved = 365,
    e_undoRedoComplete = 366,
    e_controlSurfaceReattach = 367,
    e_controlSurfaceUpdatePage = 368,
    e_controlSurfaceUpdateShift = 369,
    e_totalNumberOfMessageTypes = 370,
};

// The type names in id order, then "e_totalNumberOfMessageTypes".
extern const char* const kMessageTypeStrings[e_totalNumberOfMessageTypes + 1];

// The id of a name (exact, case-sensitive), e_noMessage for any other text.
EMessageType GetMessageTypeFromString(const char* text);

} // namespace MessageType

class Message : public VObject
{
    V_DECLARE_CLASS(Message)
public:
    static constexpr int kNumberOfValues = 3;
    // Index values: the index does not apply / the current engine or pattern.
    static constexpr int kIndexNotUsed = -1;
    static constexpr int kIndexCurrent = -2;

    // Null means this class's own record. Every field at its default.
    explicit Message(VClass* pClass = nullptr);
    ~Message() override;
    static Message* New() { return new Message(); }

    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    // Type e_noMessage, the six indices -1, not from a binding. The values
    // are left as they are. Allocates nothing.
    virtual void Initialize();
    // Nothing here; subclasses that carry an object release it.
    virtual void Uninitialize();
    // Whether the message still holds a reference that letting go of could
    // destroy something: a string or object in a value, or, in subclasses,
    // the object they carry. The port never puts such a message back into a
    // pool from a thread that might be the audio thread.
    virtual bool CarriesObjects() const;
    // Drops every such reference (values holding a string or an object become
    // empty). Only where destroying is allowed: the editor thread.
    virtual void ReleaseCarriedObjects();

    MessageType::EMessageType GetMessageType() const { return m_type; }
    void SetMessageType(MessageType::EMessageType type) { m_type = type; }
    bool IsFromBinding() const { return m_bFromBinding; }
    void SetFromBinding(bool fromBinding) { m_bFromBinding = fromBinding; }

    int GetEngineIndex() const { return m_liEngineIndex; }
    int GetPadIndex() const { return m_liPadIndex; }
    int GetLayerIndex() const { return m_liLayerIndex; }
    int GetPatternIndex() const { return m_liPatternIndex; }
    int GetTrackIndex() const { return m_liTrackIndex; }
    int GetStepIndex() const { return m_liStepIndex; }
    void SetEngineIndex(int index) { m_liEngineIndex = index; }
    void SetPadIndex(int index) { m_liPadIndex = index; }
    void SetLayerIndex(int index) { m_liLayerIndex = index; }
    void SetPatternIndex(int index) { m_liPatternIndex = index; }
    void SetTrackIndex(int index) { m_liTrackIndex = index; }
    void SetStepIndex(int index) { m_liStepIndex = index; }
    // Engine, pad, layer, pattern, track and step, in that order.
    void SetIndicies(int engine, int pad, int layer, int pattern, int track, int step);
    // Engine 0..7 and pattern 0..23 become -2 (the current ones); others stay.
    void MakeIndiciesRelative();

    SValue& GetValue0() { return m_values[0]; }
    SValue& GetValue1() { return m_values[1]; }
    SValue& GetValue2() { return m_values[2]; }
    const SValue& GetValue0() const { return m_values[0]; }
    const SValue& GetValue1() const { return m_values[1]; }
    const SValue& GetValue2() const { return m_values[2]; }

    // Same type and the same six indices; values and the binding flag are not compared.
    bool MatchesOtherMessage(const Message& other) const;
    // The indices, the type and the three values; not the binding flag.
    void CopyFrom(const Message& other);

    // The indices as attributes, the type by name as the child "Type" and the
    // values as the children "MessageValue0".."MessageValue2". Reading takes
    // numbers only (checked, as every document number): a value that holds a
    // text or an object, or an index that is not a whole number, is left as it was.
    void SerializeAsXML(VXMLFile& file) override;

private:
    MessageType::EMessageType m_type = MessageType::e_noMessage;
    bool m_bFromBinding = false;
    int32_t m_liEngineIndex = kIndexNotUsed;
    int32_t m_liPadIndex = kIndexNotUsed;
    int32_t m_liLayerIndex = kIndexNotUsed;
    int32_t m_liPatternIndex = kIndexNotUsed;
    int32_t m_liTrackIndex = kIndexNotUsed;
    int32_t m_liStepIndex = kIndexNotUsed;
    SValue m_values[kNumberOfValues];
};
