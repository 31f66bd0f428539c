#include "core/Kriel.h"

#include "core/HandOverMessages.h"
#include "core/MemoryManager.h"
#include "core/Paths.h"
#include "core/SynthEditorBase.h"

#include "editor/Binding.h"
#include "editor/BindingMap.h"
#include "editor/Editor.h"
#include "editor/Options.h"

#include "effects/AllocationManager.h"
#include "effects/Clipboard.h"
#include "effects/Effect.h"
#include "effects/EffectChain.h"
#include "effects/PatternAllocationMessage.h"
#include "effects/PresetDatabase.h"
#include "effects/PresetPicker.h"
#include "effects/UndoAllocator.h"
#include "effects/UndoManager.h"

#include "model/AudioOutputObject.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "model/VoiceManager.h"

#include "VMusic/VMIDI.h"

#include "VCtrl/CUILock.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VException.h"
#include "VFoundation/VFileManager.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VReplacingFile.h"
#include "VFoundation/VXMLFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

V_DEFINE_CLASS(Kriel, SynthBase)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(Kriel)

namespace {

// The maker's support address for exception reports.
constexpr const char* kSupportEmail = "support@orvandel.example";
// The lines of "Defaults.ini" that name drums (one per engine).
constexpr int kDefaultDrumLines = Kriel::kNumberOfEngines;
// A staging record is free while its first reserved byte holds this.
constexpr char kFreeStagingRecord = 'n';

} // namespace

// A new engine's pitch base lies between two of the 127 steps a document
// loads it on; on its step, the engine comes back from the instrument's own
// state unchanged.
void Kriel::PutPitchOnItsStep(Engine& engine)
{
    // The value read is written straight back on purpose: the call is made for what the setter
    // does to it, so it must not be dropped as a no-op.
    engine.SetEngineParameter(Engine::e_pitch, ModulationSources::e_actual,
                              engine.GetEngineParameter(Engine::e_pitch, ModulationSources::e_actual));
}

// ---------------------------------------------------------------- construction

Kriel::Kriel(audioMasterCallback host)
    : SynthBase(host, 0, kNumberOfParameters, TheClass()),
      m_bPadSelectionFollowsMIDI(Options::ReadBoolean(VString(OptionKeys::kOptionKeyPadSelectionFollowsNotes), true)),
      m_stepSequencer(this),
      m_modulationSequencer(this),
      m_automationManager(this),
      m_bSendMIDINotes(Options::ReadBoolean(VString(OptionKeys::kOptionKeySendMIDINotes), true)),
      m_bSendMIDICCs(Options::ReadBoolean(VString(OptionKeys::kOptionKeySendMIDICCs), true))
{
    // Nothing is pending before the host has set a parameter; relaxed stores suffice because no
    // other thread uses the object yet.
    for (int i = 0; i < kNumberOfParameters; ++i) {
        m_hostParameterDirty[i].store(false, std::memory_order_relaxed);
        m_hostParameterValues[i].store(0.0f, std::memory_order_relaxed);
    }
    // Shared with the other instruments and the GUI timer's passes.
    VCtrl::CUILockScope lock;
    // The destructor does not run for an object whose constructor throws, so the catch block must
    // undo the set-up itself. StopEditor and PerformShutdown test what they take down, which lets
    // them clean up after a set-up that broke off half way.
    try {
        // The three steps build on each other: the editor is given the memory manager made in the
        // set-up, and presets load into engines already initialised.
        PerformInitialSetup();
        StartEditor();
        LoadDefaultPresets();
    } catch (...) {
        // No instrument: whatever the set-up made goes again.
        StopEditor();
        PerformShutdown();
        throw;
    }
}

Kriel::~Kriel()
{
    // An exception leaving a destructor would end the host's process, so it is logged and goes no
    // further.
    try {
        VCtrl::CUILockScope lock;
        MarkAudioThread(nullptr);
        // The editor goes first, as it was given the memory manager that PerformShutdown deletes.
        StopEditor();
        PerformShutdown();
    } catch (VException& exception) {
        VMethodGuard_LogVException("~Kriel", exception);
    } catch (...) {
        VMethodGuard_LogUnknownException("~Kriel");
    }
}

// Runs the set-up in the order its parts need. SetupVSTAttributes initialises m_timeInfo, whose
// tempo and time signature SetupManagers copies into the song info; SetupManagers makes the
// message port, through which SetupEngineState posts the first mute states; UpdateSongInfo then
// hands the filled record to the engines.
void Kriel::PerformInitialSetup()
{
    V_GUARD_BEGIN
    m_lastProcessTime = std::time(nullptr);
    SetupExceptionHandlers();
    TraceVersionNumber();
    LogHostInformation();
    SetupVSTAttributes();
    InitializeMIDIOut();
    SetupManagers();
    SetupEngineState();
    UpdateSongInfo();
    // Null until InitializeTemporaryBuffers runs, which deletes the old pointers first and so must
    // not find stray values here.
    for (float*& buffer : m_temporaryBuffers)
        buffer = nullptr;
    // A stored number outside the known modes keeps the default.
    const int numbering = Options::ReadInteger(VString(OptionKeys::kOptionKeyMIDINumbering), 1);
    // The range test comes before the cast, so a stored number that names no mode never becomes an
    // enum value.
    VMIDIConvert::SetKeyNamingMode(numbering >= eMIDIKeyNamingOctaveZero && numbering <= eMIDIKeyNamingOctaveMinusOne
                                       ? static_cast<eMIDIKeyNamingMode>(numbering)
                                       : eMIDIKeyNamingOctaveMinusTwo);
    UpdateSendActiveSensingFromOption();
    V_GUARD_END("PerformInitialSetup")
}

void Kriel::SetupExceptionHandlers()
{
    VExceptionManager::SetExceptionReportingEnabled(true);
    VException::SetProductName(VString(Defines::kName));
    VException::SetExceptionEmailDestination(VString(kSupportEmail));
}

void Kriel::TraceVersionNumber()
{
    VString version;
    GetVersionString(true, version);
    VLog::Trace(" Version: %s\n", version.Buffer());
}

void Kriel::SetupVSTAttributes()
{
    V_GUARD_BEGIN
    setNumInputs(kNumberOfInputs);
    setNumOutputs(kNumberOfOutputs);
    isSynth(true);
    canProcessReplacing(true);
    programsAreChunks(true);
    setUniqueID(kUniqueId);

    // Everything but the tempo is zero, so a reader of the default record still finds a usable
    // tempo.
    std::memset(&m_defaultTimeRecord, 0, sizeof(m_defaultTimeRecord));
    m_defaultTimeRecord.tempo = Defines::kDefaultTempo;
    m_timeInfo.Initialize();

    // The outgoing list: a header and 512 pointers, each to a record of its own.
    const size_t listBytes = sizeof(VstEvents) + sizeof(VstEvent*) * kNumberOfEventRecords;
    // calloc leaves all the pointers null, so if a later record allocation fails PerformShutdown
    // can still free every slot, free(nullptr) being harmless.
    m_pOutgoingList = static_cast<VstEvents*>(std::calloc(1, listBytes));
    m_pIncomingEvents = static_cast<char*>(std::calloc(kNumberOfEventRecords, kEventRecordSize));
    if (m_pOutgoingList == nullptr || m_pIncomingEvents == nullptr)
        throw VException(1, this, "SetupVSTAttributes", -1);
    // The list's array is declared with two entries and allocated with 512:
    // index it through a pointer, not as the two-entry array.
    VstEvent** slots = m_pOutgoingList->events;
    for (int i = 0; i < kNumberOfEventRecords; ++i) {
        slots[i] = static_cast<VstEvent*>(std::calloc(1, kEventRecordSize));
        if (slots[i] == nullptr)
            throw VException(1, this, "SetupVSTAttributes", -1);
    }
    // A zeroed record does not count as free, because the marker is 'n' and not 0; hence the loop
    // after the clear.
    std::memset(m_outgoingStaging, 0, sizeof(m_outgoingStaging));
    for (VstMidiEvent& record : m_outgoingStaging)
        record.reserved1 = kFreeStagingRecord;

    for (int i = 0; i < kNumberOfParameters; ++i) {
        m_hostParameterValues[i].store(0.0f, std::memory_order_relaxed);
        m_hostParameterDirty[i].store(false, std::memory_order_release);
    }
    m_pOutgoingList->numEvents = 0;
    m_pOutgoingList->reserved = 0;
    V_GUARD_END("SetupVSTAttributes")
}

void Kriel::SetupManagers()
{
    V_GUARD_BEGIN
    const int block = getBlockSize() != 0 ? getBlockSize() : kDefaultBlockSize;
    // The host may not have set a block size or rate yet; the defaults keep zeros out of the song
    // info until setBlockSize and setSampleRate bring the real ones.
    const float rate = getSampleRate() != 0.0f ? getSampleRate() : kDefaultSampleRate;
    m_songInfoSetter.SetSongInfo(&m_songInfo);
    m_songInfoSetter.Initialize(1, 1, block, kMaximumSampleRate);
    m_songInfoSetter.SetOversample(1);
    m_songInfoSetter.SetSampleRate(rate);
    m_songInfoSetter.SetBlockLengthMax(block);
    m_songInfoSetter.SetBlockLength(block);
    m_songInfoSetter.SetBpm(static_cast<float>(m_timeInfo.m_dTempo));
    m_songInfoSetter.SetTimeSig(static_cast<int>(m_timeInfo.m_uiTimeSigNumerator),
                                static_cast<int>(m_timeInfo.m_uiTimeSigDenominator));
    m_songInfoSetter.SetVoiceCount(1);
    m_songInfoSetter.SetTune(440.0f);

    // The port comes first because four of the managers below are given it, and the memory manager
    // comes before the allocation manager for the same reason. PerformShutdown takes them down in
    // an order of its own, so a new manager needs a place in both methods.
    m_pMessagePort = new MessagePort(MessagePort::kDefaultCapacity);
    m_pMemoryManager = new MemoryManager(m_pMessagePort);
    m_pVoiceManager = new VoiceManager();
    m_pUndoManager = new UndoManager(m_pMessagePort, this, this);
    m_pUndoAllocator = new UndoAllocator(m_pUndoManager, this);
    m_pAllocationManager = new AllocationManager(m_pMessagePort, m_pMemoryManager, &m_midiMap, this);
    m_pClipboard = new Clipboard(this);
    m_pBindingMap = new BindingMap(m_pMessagePort, this, this);
    // The true hands over the reference that new created, as in AdoptObject; without it the
    // binding would be retained once too often and never freed.
    m_automationBinding = VObjectRef<Binding>(new Binding(), true);
    m_pHandBackRing = new VObjectRingBufferTmpl<VObject>(kHandBackRingCapacity);
    // These messages belong to the instrument and are not drawn from a pool; PerformShutdown
    // releases them one by one.
    for (Message*& message : m_immediateMessages)
        message = new Message();

    // Effects and patterns handed to the audio thread are only ever made on
    // the editor thread: their messages need not exist before it asks.
    m_pMessagePort->RegisterMessagesOfTypes(
        {DeallocationMessage::TheClass(), EffectAllocationRequestMessage::TheClass(), TrackAllocationMessage::TheClass(),
         EffectAllocationMessage::TheClass(), StepRecordMessage::TheClass(), PatternAllocationMessage::TheClass()},
        MessagePort::kDefaultPoolSize, {EffectAllocationMessage::TheClass(), PatternAllocationMessage::TheClass()});

    // The four classes bound for the audio side come to the instrument itself. On the editor side,
    // handed-back objects and effect requests go to the memory manager, while pasted patterns and
    // plain messages go to the allocation manager. Dispatch is by exact class, so a subclass needs
    // a line of its own here.
    m_pMessagePort->RegisterSynthHandler(Message::TheClass(), this);
    m_pMessagePort->RegisterSynthHandler(EffectAllocationMessage::TheClass(), this);
    m_pMessagePort->RegisterSynthHandler(StepRecordMessage::TheClass(), this);
    m_pMessagePort->RegisterSynthHandler(PatternAllocationMessage::TheClass(), this);
    m_pMessagePort->RegisterEditorHandler(DeallocationMessage::TheClass(), m_pMemoryManager);
    m_pMessagePort->RegisterEditorHandler(EffectAllocationRequestMessage::TheClass(), m_pMemoryManager);
    m_pMessagePort->RegisterEditorHandler(TrackAllocationMessage::TheClass(), m_pAllocationManager);
    m_pMessagePort->RegisterEditorHandler(Message::TheClass(), m_pAllocationManager);

    m_pVoiceManager->InitializeVoices();
    m_pVoiceManager->SetVoiceDelegate(this);
    // Needs the voice manager made above, which it passes on to the metronome.
    SetupMetronome();
    V_GUARD_END("SetupManagers")
}

void Kriel::SetupMetronome()
{
    V_GUARD_BEGIN
    m_metronome.SetVoiceManager(m_pVoiceManager);
    VString folder = Paths::GetMetronomesPath();
    folder.AppendPathComponent(
        Options::ReadString(VString(OptionKeys::kOptionKeyMetronomeSounds), VString("Default")).Buffer());
    if (!VFileManager::DirectoryExistsAtPath(folder)) {
        VLog::Trace("%s, Error, no metronome available on user path %s\n", "SetupMetronome", folder.Buffer());
        folder = Paths::GetMetronomesPath();
        folder.AppendPathComponent("Default");
        if (!VFileManager::DirectoryExistsAtPath(folder))
            VLog::Trace("%s, Error, no metronome available on path %s\n", "SetupMetronome", folder.Buffer());
    }
    V_GUARD_END("SetupMetronome")
}

void Kriel::SetupEngineState()
{
    V_GUARD_BEGIN
    for (int i = 0; i < kNumberOfEngines; ++i) {
        m_engines[i].Initialize(static_cast<unsigned>(i), this);
        PutPitchOnItsStep(m_engines[i]);
    }
    for (int g = 0; g < kNumberOfGraphEngines; ++g) {
        m_graphEngines[g].Initialize(static_cast<unsigned>(g), this);
        PutPitchOnItsStep(m_graphEngines[g]);
        // Graph curves run without being started.
        m_graphEngines[g].GetEngineState().SetGateEnabled(true);
    }
    for (LFOSettings& lfo : m_globalLFOs)
        lfo = LFOSettings();
    m_masterChannel.GetEffectChain().SetAllocationDelegate(this);
    // Stores and posts the mute state of every engine, so editor and audio side start from the
    // same picture; this needs the port from SetupManagers.
    RecalculateMixerEffectiveMuteStatus();
    m_liCurrentEngineIndex = 0;
    V_GUARD_END("SetupEngineState")
}

void Kriel::UpdateSendActiveSensingFromOption()
{
    // The flag starts on and follows the option only when the preferences
    // change while the instrument runs.
}

// Remakes the scratch buffers for the current block size plus a fixed slack. getBlockSize must
// already give the new size, which is why setBlockSize calls its base first.
void Kriel::InitializeTemporaryBuffers()
{
    V_GUARD_BEGIN
    const int frames = std::max(0, getBlockSize()) + kTemporaryBufferSlack;
    // All old buffers go and are nulled before the first new one is made: if an allocation throws,
    // the remaining pointers are null and a later delete[] is harmless.
    for (float*& buffer : m_temporaryBuffers) {
        delete[] buffer;
        buffer = nullptr;
    }
    // Zeroed: a path that reads a buffer before a block has cleared it must
    // not meet whatever the allocator left there (a NaN now and then).
    for (float*& buffer : m_temporaryBuffers)
        buffer = new float[static_cast<size_t>(frames)]();
    V_GUARD_END("InitializeTemporaryBuffers")
}

void Kriel::StartEditor()
{
    V_GUARD_BEGIN
    m_bSetupComplete = true;
    SetupEditor(true, 0);
    V_GUARD_END("StartEditor")
}

void Kriel::SetupEditor(bool flag, int value)
{
    V_GUARD_BEGIN
    // Becomes the plug-in's editor as it is made.
    Editor* editor = new Editor(this, flag, value);
    editor->SetMemoryManager(m_pMemoryManager);
    V_GUARD_END("SetupEditor")
}

// Null when no editor is set or when it is not an Editor, so callers must test the answer.
Editor* Kriel::GetProductEditor() const
{
    return dynamic_cast<Editor*>(editor);
}

SynthEditorBase* Kriel::GetSynthEditorBase()
{
    return dynamic_cast<SynthEditorBase*>(getEditor());
}

void Kriel::StopEditor()
{
    V_GUARD_BEGIN
    if (Editor* editor = GetProductEditor())
        editor->ShutdownEditor();
    setEditor(nullptr);
    V_GUARD_END("StopEditor")
}

// A default preset file wins: if it exists it is loaded whole and the factory list is not read.
// Otherwise "Defaults.ini" names one drum file per line, the first line for engine 0, the next for
// engine 1; engines beyond the end of the list keep the state from SetupEngineState.
void Kriel::LoadDefaultPresets()
{
    V_GUARD_BEGIN
    const VString defaultPreset = Paths::GetDefaultPresetPath();
    if (VFileManager::FileExistsAtPath(defaultPreset)) {
        LoadEntireStateFromFile(defaultPreset, true);
        return;
    }
    // Raised while the engines are read and lowered on both ways out; if an exception left it set,
    // the instrument would stay marked as locked.
    m_bSynthLocked.store(true, std::memory_order_release);
    try {
        const VString factory =
            PresetPicker::ms_presetDatabase != nullptr ? PresetPicker::ms_presetDatabase->GetFactoryFolder() : VString();
        if (!factory.IsEmpty()) {
            VString listPath = factory;
            listPath.AppendPathComponent("Drums");
            listPath.AppendPathComponent("Defaults.ini");
            std::ifstream list;
            VFileManager::OpenUTF8_ifstream(list, listPath, std::ios::in);
            std::string line;
            for (int i = 0; list.is_open() && i < kDefaultDrumLines && std::getline(list, line); ++i) {
                // A list with Windows line ends can leave a '\r' at the end of each line, and it
                // would become part of the file name.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                VString drum = factory;
                drum.AppendPathComponent("Drums");
                drum.AppendPathComponent(line.c_str());
                VFileManager::MakePathUseHostSeparator(drum);
                // An empty line still uses up its engine number, so the lines after it keep their
                // place. The paths are remembered only after a successful load.
                if (!line.empty() && SerializeEngine(drum, false, i, &m_engines[i])) {
                    m_lastLoadPaths[i] = drum;
                    m_defaultLoadPaths[i] = drum;
                } else {
                    // A failed read may have changed part of the engine, so it is set up afresh.
                    m_engines[i].Initialize(static_cast<unsigned>(i), this);
                    PutPitchOnItsStep(m_engines[i]);
                }
            }
        }
    } catch (...) {
        m_bSynthLocked.store(false, std::memory_order_release);
        throw;
    }
    m_bSynthLocked.store(false, std::memory_order_release);
    V_GUARD_END("LoadDefaultPresets")
}

// Takes everything down so that, as a rule, users go before what they use. Each pointer is tested
// or may be null where it is freed, and is nulled once its object is gone, so this also works
// after a set-up that never got as far as making them.
void Kriel::PerformShutdown()
{
    V_GUARD_BEGIN
    if (m_pVoiceManager != nullptr)
        m_pVoiceManager->KillAllVoices();
    for (float*& buffer : m_temporaryBuffers) {
        delete[] buffer;
        buffer = nullptr;
    }
    if (m_pOutgoingList != nullptr) {
        VstEvent** slots = m_pOutgoingList->events;
        for (int i = 0; i < kNumberOfEventRecords; ++i)
            std::free(slots[i]);
        std::free(m_pOutgoingList);
        m_pOutgoingList = nullptr;
    }
    std::free(m_pIncomingEvents);
    m_pIncomingEvents = nullptr;
    // The metronome is a member and outlives the voice manager, so its pointer must be cleared
    // before the delete below.
    m_metronome.SetVoiceManager(nullptr);
    delete m_pClipboard;
    m_pClipboard = nullptr;
    if (m_pBindingMap != nullptr) {
        m_pBindingMap->Release();
        m_pBindingMap = nullptr;
    }
    delete m_pVoiceManager;
    m_pVoiceManager = nullptr;
    // The allocator was given the undo manager, so it goes first.
    delete m_pUndoAllocator;
    m_pUndoAllocator = nullptr;
    delete m_pUndoManager;
    m_pUndoManager = nullptr;
    if (m_pAllocationManager != nullptr)
        m_pAllocationManager->DoShutdown();
    for (Message*& message : m_immediateMessages) {
        if (message != nullptr)
            message->Release();
        message = nullptr;
    }
    // Objects still waiting in the ring or in m_handBackPending must be let go before the ring
    // itself is released.
    ReleaseHandedBackObjects();
    for (VObject* object : m_handBackPending)
        object->Release();
    m_handBackPending.clear();
    if (m_pHandBackRing != nullptr) {
        m_pHandBackRing->Release();
        m_pHandBackRing = nullptr;
    }
    if (m_pMessagePort != nullptr) {
        // Messages still queued for the editor may carry objects; the flush gives them to the
        // memory manager while it still exists, and CleanMemory runs only after that.
        if (m_pMemoryManager != nullptr)
            m_pMessagePort->FlushEditorMessagesToSpecificHandler(m_pMemoryManager);
        delete m_pMessagePort;
        m_pMessagePort = nullptr;
    }
    if (m_pAllocationManager != nullptr) {
        // The port has just been deleted, so the allocation manager must forget it before its own
        // destructor runs.
        m_pAllocationManager->SetMessagePort(nullptr);
        delete m_pAllocationManager;
        m_pAllocationManager = nullptr;
    }
    if (m_pMemoryManager != nullptr) {
        m_pMemoryManager->CleanMemory();
        delete m_pMemoryManager;
        m_pMemoryManager = nullptr;
    }
    V_GUARD_END("PerformShutdown")
}

// ---------------------------------------------------------------- indices

int Kriel::ConvertEngineIndex(int engine) const
{
    // Two values stand for the current engine; any other number passes through unchecked, so
    // callers must test the range themselves.
    return engine == kCurrentIndex || engine == kCurrentIndexAlternative ? m_liCurrentEngineIndex.load() : engine;
}

int Kriel::ConvertPatternIndex(int pattern) const
{
    if (pattern != kCurrentIndex && pattern != kCurrentIndexAlternative)
        return pattern;
    const Engine* engine = GetConstEngine(m_liCurrentEngineIndex);
    return engine != nullptr ? engine->GetEngineState().GetCurrentPattern() : 0;
}

void Kriel::ConvertIndicies(int& engine, int&, int&, int& pattern, int&, int&)
{
    engine = ConvertEngineIndex(engine);
    if (pattern == kCurrentIndex || pattern == kCurrentIndexAlternative) {
        const EngineState* state = GetEngineState(engine);
        pattern = state != nullptr ? state->GetCurrentPattern() : 0;
    }
}

// ---------------------------------------------------------------- host interface

ILearningController* Kriel::GetLearningController()
{
    Editor* editor = GetProductEditor();
    return editor != nullptr ? editor->GetLearningController() : nullptr;
}

void Kriel::getParameterName(VstInt32 index, char* text)
{
    if (text == nullptr)
        return;
    // Emptied first, so the host gets a terminated text even when the index is refused.
    text[0] = 0;
    // Outside 0..31 the binding map is never reached.
    if (index < 0 || index >= kNumberOfParameters || m_pBindingMap == nullptr)
        return;
    m_pBindingMap->GetHostParameterName(index, text);
}

void Kriel::getParameterDisplay(VstInt32 index, char* text)
{
    if (text == nullptr)
        return;
    text[0] = 0;
    if (index < 0 || index >= kNumberOfParameters)
        return;
    // Limited first, so that no host value makes the conversion undefined.
    float value = getParameter(index);
    // The negated test also catches NaN, which fails every ordered comparison and would slip past
    // a plain value < 0.
    if (!(value >= 0.0f))
        value = 0.0f;
    if (value > 1.0f)
        value = 1.0f;
    // The percentage is cut, not rounded: 0.426 gives 42.6, then 42, shown as 042; 1.0 shows as
    // 100.
    std::snprintf(text, kVstMaxParamStrLen, "%03li", static_cast<long>(value * 100.0f));
}

void Kriel::setParameter(VstInt32 index, float value)
{
    if (index < 0 || index >= kNumberOfParameters || m_pBindingMap == nullptr)
        return;
    // Measured against the value the binding map holds. A refused change is not stored, so a ramp
    // of tiny steps still gets through once the steps add up to the threshold.
    const float difference = std::fabs(m_pBindingMap->GetVSTParameter(index) - value);
    // A NaN difference counts as unchanged.
    if (!(difference >= kParameterChangeThreshold))
        return;
    // The binding map gets the value at once; the audio side learns of it from the flag, through
    // TakeHostParameterChange.
    m_pBindingMap->SetVSTParameter(index, value);
    // The value before the flag: a block that sees the flag sees the value.
    m_hostParameterValues[index].store(value, std::memory_order_relaxed);
    m_hostParameterDirty[index].store(true, std::memory_order_release);
}

// Gives each change to one caller only: the exchange clears the flag and tells whether it was set.
// The flag is cleared before the value is read, so a change that arrives in between sets it again
// and is picked up next time instead of being lost. Several changes between two calls leave just
// the last value.
bool Kriel::TakeHostParameterChange(int index, float& value)
{
    if (index < 0 || index >= kNumberOfParameters)
        return false;
    // A plain read first: the exchange locks the bus, and nearly every flag
    // is clear nearly every block.
    if (!m_hostParameterDirty[index].load(std::memory_order_relaxed) ||
        !m_hostParameterDirty[index].exchange(false, std::memory_order_acquire))
        return false;
    value = m_hostParameterValues[index].load(std::memory_order_relaxed);
    return true;
}

bool Kriel::IsHostParameterDirty(int index) const
{
    return index >= 0 && index < kNumberOfParameters && m_hostParameterDirty[index].load(std::memory_order_acquire);
}

float Kriel::getParameter(VstInt32 index)
{
    if (index < 0 || index >= kNumberOfParameters || m_pBindingMap == nullptr)
        return 0.0f;
    return m_pBindingMap->GetVSTParameter(index);
}

bool Kriel::canParameterBeAutomated(VstInt32 index)
{
    return index >= 0 && index < kNumberOfParameters;
}

// Answering false tells the host that there are no special properties; the record is still zeroed
// so that it holds no stray bytes.
bool Kriel::getParameterProperties(VstInt32 index, VstParameterProperties* properties)
{
    if (properties != nullptr && index >= 0 && index < kNumberOfParameters)
        std::memset(properties, 0, sizeof(VstParameterProperties));
    return false;
}

float Kriel::GetDefaultValueForParam(VstInt32)
{
    return 0.0f;
}

void Kriel::setProgram(VstInt32) {}

bool Kriel::setBypass(bool)
{
    return false;
}

void Kriel::setBlockSize(VstInt32 frames)
{
    V_GUARD_BEGIN
    VObject::SetForbiddenObjectCreationThreadID(nullptr);
    // The base stores the size that InitializeTemporaryBuffers reads back through getBlockSize, so
    // this call must precede it.
    SynthBase::setBlockSize(frames);
    VLog::Trace("SetBlockSize to %d\n", frames);
    InitializeTemporaryBuffers();
    m_songInfoSetter.SetBlockLengthMax(frames);
    m_songInfoSetter.SetBlockLength(frames);
    // A negative size would turn into a huge number as unsigned, hence the lower bound.
    m_timeInfo.m_uiBlockSize = static_cast<unsigned>(std::max(0, frames));
    UpdateSongInfo();
    if (m_pVoiceManager != nullptr)
        m_pVoiceManager->SetBlockSize(frames);
    V_GUARD_END("setBlockSize")
}

void Kriel::setSampleRate(float rate)
{
    V_GUARD_BEGIN
    VObject::SetForbiddenObjectCreationThreadID(nullptr);
    SynthBase::setSampleRate(rate);
    m_fInverseSampleRate = 1.0f / rate;
    VLog::Trace("SetSampleRate to %f, with inverse at %f\n", static_cast<double>(rate),
                static_cast<double>(m_fInverseSampleRate));
    if (m_pVoiceManager != nullptr)
        m_pVoiceManager->SetSampleRate(rate);
    m_songInfoSetter.SetSampleRate(rate);
    m_timeInfo.m_fSampleRate = rate;
    UpdateSongInfo();
    // A quarter of a second in frames, but at least 100: at 44100 Hz it is 11025.
    m_liActiveSensingInterval = std::max(100, static_cast<int>(rate * 0.25f));
    V_GUARD_END("setSampleRate")
}

void Kriel::suspend()
{
    MarkAudioThread(nullptr);
    SynthBase::suspend();
    m_dProcessLoad = 0.0;
}

// Goes through suspend first, so a host that resumes without suspending gets the same reset. The
// waiting messages are then handled, and only after that is the base class told to resume.
void Kriel::resume()
{
    MarkAudioThread(nullptr);
    suspend();
    {
        // What the editor side posted while no block ran goes in before the
        // blocks come back, under the lock its passes hold.
        VCtrl::CUILockScope uiLock;
        ProcessMessagesWithoutBlocks();
    }
    SynthBase::resume();
}

VstPlugCategory Kriel::getPlugCategory()
{
    return kPlugCategSynth;
}

bool Kriel::getVendorString(char* text)
{
    if (text == nullptr)
        return false;
    copyString(text, Defines::kDeveloperName, 23);
    return true;
}

bool Kriel::getProductString(char* text)
{
    if (text == nullptr)
        return false;
    copyString(text, Defines::kName, 23);
    return true;
}

bool Kriel::getEffectName(char* name)
{
    if (name == nullptr)
        return false;
    copyString(name, Defines::kName, 23);
    return true;
}

VstInt32 Kriel::getVendorVersion()
{
    return kVersionNumber;
}

// Matches the host's question against the list by exact text, case included; a null or unlisted
// one answers -1, the plug-in interface's plain no.
VstInt32 Kriel::canDo(char* text)
{
    static const char* const kCapabilities[] = {
        "receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo", "midiProgramNames",
        "sendVstMidiEvent", "bypass",              "sizeWindow",         "conformsToWindowRules",
    };
    if (text == nullptr)
        return -1;
    for (const char* capability : kCapabilities)
        if (std::strcmp(text, capability) == 0)
            return 1;
    return -1;
}

VstIntPtr Kriel::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // A foreign index ends here with 0; the base class sees only calls with this index whose
    // command is none of the three below.
    if (index != VstFourCharCode('O', 'V', 'D', 'L'))
        return 0;
    const VstInt32 command = static_cast<VstInt32>(value);
    if (command == VstFourCharCode('M', 'e', 'n', 'u')) {
        // Only our own hosts send it, with their list of menu requests.
        if (ptr != nullptr)
            m_keyboardAccelerator.Initialize(static_cast<std::vector<VCtrl::VAppMenuRequestor>*>(ptr), this);
        return 0;
    }
    if (command == VstFourCharCode('S', 'e', 'e', 'd')) {
        // Renders that must come out the same (tools, comparisons): the
        // instrument's random sources follow the seed carried in ptr's value
        // from the next block on. The pointer is never read through.
        const uint32_t seed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr));
        // Bit 32 marks a waiting seed, so seed 0 can be told from no seed at all: seed 7 is stored
        // as 0x100000007. One 64-bit store carries mark and seed together, and a newer seed
        // replaces one not yet taken.
        m_pendingRandomSeed.store((uint64_t{1} << 32) | seed, std::memory_order_release);
        return 1;
    }
    if (command == VstFourCharCode('M', 'C', 'm', 'd')) {
        if (ptr == nullptr)
            return 0;
        {
            // A dialog over the editor is modal: the host's menus and their
            // keys wait, as the editor's own shortcuts do.
            VCtrl::CUILockScope lock;
            // The lock covers the dialog test only; it is let go at the closing brace, before the
            // command itself is triggered.
            auto* editor = dynamic_cast<SynthEditorBase*>(GetEditor());
            if (editor != nullptr && editor->IsDialogShown())
                return 0;
        }
        m_keyboardAccelerator.AcceleratorTriggered(*static_cast<int*>(ptr));
        return 0;
    }
    return SynthBase::vendorSpecific(index, value, ptr, opt);
}

bool Kriel::getInputProperties(VstInt32 index, VstPinProperties* properties)
{
    // The instrument has no inputs: no index names one.
    if (properties == nullptr || index < 0 || index >= kNumberOfInputs)
        return false;
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    properties->arrangementType = kSpeakerArrStereo;
    char label[kVstMaxLabelLen];
    std::snprintf(label, sizeof(label), "%s In", Defines::kName);
    copyString(properties->label, label, 63);
    copyString(properties->shortLabel, label, 7);
    return true;
}

bool Kriel::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    if (properties == nullptr || index < 0 || index >= kNumberOfOutputs)
        return false;
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    properties->arrangementType = kSpeakerArrStereo;
    copyString(properties->label, AudioOutputs::GetNameOfOutputPair(static_cast<unsigned>(index), false), 63);
    copyString(properties->shortLabel, AudioOutputs::GetNameOfOutputPair(static_cast<unsigned>(index), true), 6);
    return true;
}

// Finds what a key does through the MIDI map and names it after its target: the engine it
// triggers, the pattern it selects or the command it runs. A key with no map entry, no engine or
// no pattern answers true with an empty name.
bool Kriel::getMidiKeyName(VstInt32 channel, MidiKeyName* keyName)
{
    if (keyName == nullptr)
        return false;
    const MIDIMapItem* item =
        m_midiMap.GetMidiMapItem(static_cast<unsigned>(channel), static_cast<unsigned>(keyName->thisKeyNumber));
    if (item == nullptr) {
        keyName->keyName[0] = 0;
        return true;
    }
    // An entry without a fixed engine follows the current one, so its key name changes with the
    // selection.
    int engineIndex = item->GetEngine();
    if (engineIndex == MIDIMapItem::kCurrentEngine || engineIndex == MIDIMapItem::kNoEngine)
        engineIndex = m_liCurrentEngineIndex;
    Engine* engine = GetEngine(engineIndex);
    if (engine == nullptr) {
        keyName->keyName[0] = 0;
        return true;
    }
    // The host asks on its own thread while blocks may rename.
    char name[FixedString::kBufferSize];
    switch (item->GetKind()) {
    case MIDIMapItem::e_nothing:
        keyName->keyName[0] = 0;
        return true;
    case MIDIMapItem::e_triggerEngine:
        engine->GetName().CopyTo(name);
        copyString(keyName->keyName, name, 63);
        return true;
    case MIDIMapItem::e_selectPattern: {
        const int pattern = item->GetPattern();
        const StepPattern* stepPattern =
            pattern >= 0 && pattern < Engine::kNumberOfPatterns ? engine->GetPatternUI(static_cast<unsigned>(pattern))
                                                                : nullptr;
        if (stepPattern == nullptr)
            keyName->keyName[0] = 0;
        else {
            stepPattern->GetNameOfPattern().CopyTo(name);
            copyString(keyName->keyName, name, 63);
        }
        return true;
    }
    case MIDIMapItem::e_runCommand: {
        // Commands are numbered from 1; entry 0 only fills the place, and the range test below
        // keeps it from being used.
        static const char* const kFunctions[] = {nullptr, "Undo", "Redo", "Repeat", "Erase", "Retro", "Play", "Record"};
        const int function = item->GetCommand();
        if (function >= 1 && function <= 7)
            copyString(keyName->keyName, kFunctions[function], 63);
        return true;
    }
    default:
        return false;
    }
}

// The version number packs one part per byte, the highest first: 0x01020304 gives v1.2.3, with
// build 4 added when asked for.
void Kriel::GetVersionString(bool withBuild, VString& text)
{
    const uint32_t v = static_cast<uint32_t>(getVendorVersion());
    const int major = static_cast<int>((v >> 24) & 0xFF);
    const int minor = static_cast<int>((v >> 16) & 0xFF);
    const int revision = static_cast<int>((v >> 8) & 0xFF);
    const int build = static_cast<int>(v & 0xFF);
    char buffer[128];
    if (withBuild)
        std::snprintf(buffer, sizeof(buffer), "%s v%d.%d.%d build %d", Defines::kName, major, minor, revision, build);
    else
        std::snprintf(buffer, sizeof(buffer), "%s v%d.%d.%d", Defines::kName, major, minor, revision);
    text = buffer;
}

// Passes the address of the one shared record to the engines, the graph engines and the master
// channel. It is called again after each change of block size or sample rate, so that they can
// take up the new values.
void Kriel::UpdateSongInfo()
{
    for (Engine& engine : m_engines)
        engine.UpdateSongInfo(&m_songInfo);
    for (GraphEngine& graph : m_graphEngines)
        graph.UpdateSongInfo(&m_songInfo);
    m_masterChannel.UpdateSongInfo(&m_songInfo);
}

void Kriel::PanicAllEffects()
{
    for (Engine& engine : m_engines)
        engine.Panic();
    m_masterChannel.Panic();
}

void Kriel::GetUsedAudioOutputs(AudioOutputList& outputs)
{
    outputs.SetCount(0);
    // One flag for each location from 0 up to and including kNumberOfOutputLocations, hence the
    // extra element; three engines on one output still set a single flag.
    bool used[AudioOutputs::kNumberOfOutputLocations + 1] = {};
    for (const Engine& engine : m_engines) {
        int location = engine.GetOutputLocation();
        // Engines that follow their parent play through the master, so they count as using it.
        if (location == AudioOutputs::e_parent)
            location = AudioOutputs::e_master;
        if (location < 0 || location > AudioOutputs::kNumberOfOutputLocations)
            continue;
        used[location] = true;
    }
    for (int location = 0; location <= AudioOutputs::kNumberOfOutputLocations; ++location)
        if (used[location])
            outputs.Append(static_cast<AudioOutputs::EAudioOutputs>(location));
}

void Kriel::SendHostQuit()
{
    if (audioMaster != nullptr)
        callHost(audioMasterVendorSpecific, 666, 666, nullptr, 0.0f);
}

void Kriel::SendAUUpdate()
{
    if (audioMaster != nullptr)
        callHost(audioMasterVendorSpecific, 123456, 123456, nullptr, 0.0f);
}

// ---------------------------------------------------------------- transport

void Kriel::ProcessTransportStopped()
{
    if (m_pHostTimeRecord == nullptr)
        return;
    m_timeInfo.m_bPlaying = false;
    m_timeInfo.m_bStartPending = false;
    m_timeInfo.m_bRecord = false;
    m_stepSequencer.SetSyncPatternGateState(false);
    // Both kinds of engine share this reset. It must come before the posts below, which read the
    // step back to show the editor the new position.
    auto stop = [](EngineState& state) {
        state.SetGateEnabled(false);
        state.SetProcessOffset(0.0);
        state.SetLastNumberOf16ths(-1);
        state.SetCurrentStep(0);
        state.SetCurrentSwingStep(0);
    };
    for (Engine& engine : m_engines)
        stop(engine.GetEngineState());
    for (GraphEngine& graph : m_graphEngines)
        stop(graph.GetEngineState());
    if (m_pMessagePort != nullptr) {
        for (int e = 0; e < kNumberOfEngines; ++e)
            m_pMessagePort->PostMessageToEditor(MessageType::e_updatePatternPosition, e, -1, -1, -1, -1, -1,
                                                SValue(m_engines[e].GetEngineState().GetCurrentStep()));
        for (int g = 0; g < kNumberOfGraphEngines; ++g)
            m_pMessagePort->PostMessageToEditor(MessageType::e_updateGraphPosition, g, -1, -1, -1, -1, -1,
                                                SValue(m_graphEngines[g].GetEngineState().GetCurrentStep()));
        m_pMessagePort->PostGlobalMessageToEditor(MessageType::e_updatePlayButtonState, SValue(false));
        m_pMessagePort->PostGlobalMessageToEditor(MessageType::e_updateRecordButtonState, SValue(false));
    }
    m_timeInfo.m_bTransportChanged = true;
}

// ---------------------------------------------------------------- voices, sequencers, mixer

Engine* Kriel::GetEngine(int engine)
{
    const int index = ConvertEngineIndex(engine);
    return index >= 0 && index < kNumberOfEngines ? &m_engines[index] : nullptr;
}

const Engine* Kriel::GetConstEngine(int engine) const
{
    const int index = ConvertEngineIndex(engine);
    return index >= 0 && index < kNumberOfEngines ? &m_engines[index] : nullptr;
}

Step* Kriel::GetStep(unsigned step, unsigned pattern, unsigned engine)
{
    if (engine >= static_cast<unsigned>(kNumberOfEngines) || pattern >= static_cast<unsigned>(Engine::kNumberOfPatterns))
        return nullptr;
    StepPattern* stepPattern = m_engines[engine].GetPattern(pattern);
    Track* track = stepPattern != nullptr ? stepPattern->GetMutableTrack(0) : nullptr;
    return track != nullptr ? track->GetMutablePointerToStep(step) : nullptr;
}

Track* Kriel::GetTrack(unsigned, unsigned)
{
    return nullptr;
}

StepPattern* Kriel::GetPattern(int pattern, int engine)
{
    Engine* owner = GetEngine(engine);
    const int index = ConvertPatternIndex(pattern);
    if (owner == nullptr || index < 0 || index >= Engine::kNumberOfPatterns)
        return nullptr;
    return owner->GetPattern(static_cast<unsigned>(index));
}

// May be null for a valid index too, as long as no buffers have been made.
float* Kriel::GetTemporaryAudioBuffer(unsigned index)
{
    return index < static_cast<unsigned>(kNumberOfTemporaryBuffers) ? m_temporaryBuffers[index] : nullptr;
}

float Kriel::GetTempo()
{
    return static_cast<float>(m_timeInfo.m_dTempo);
}

bool Kriel::IsEngineEffectivelyMuted(int engine)
{
    const Engine* owner = GetEngine(engine);
    return owner != nullptr && owner->IsEffectivelyMuted();
}

bool Kriel::IsEngineTheCurrentEngine(unsigned engine)
{
    return static_cast<int>(engine) == m_liCurrentEngineIndex;
}

bool Kriel::IsPatternTheCurrentPattern(unsigned engine, unsigned pattern)
{
    const EngineState* state = GetEngineState(static_cast<int>(engine));
    return state != nullptr && state->GetCurrentPattern() == static_cast<int>(pattern);
}

void Kriel::SuppressStep(unsigned engine, unsigned pad)
{
    if (EngineState* state = GetEngineState(static_cast<int>(engine)))
        state->SetPadSuppressed(2, pad);
}

// An unknown engine answers 0, which a caller cannot tell from the first step.
unsigned Kriel::GetCurrentStep(unsigned engine)
{
    const EngineState* state = GetEngineState(static_cast<int>(engine));
    return state != nullptr ? static_cast<unsigned>(state->GetCurrentStep()) : 0u;
}

// The values change places on the way: both B values go first, then both A values, left before
// right each time. Keep that in mind when touching either signature.
void Kriel::SetEngineOutputLevel(float leftA, float leftB, float rightA, float rightB, unsigned engine)
{
    if (EngineState* state = GetEngineState(static_cast<int>(engine)))
        state->UpdateLevels(leftB, rightB, leftA, rightA);
}

void Kriel::VoiceDidStart(Voice* voice)
{
    if (m_pVoiceManager != nullptr)
        m_pVoiceManager->VoiceDidStart(voice);
}

bool Kriel::IsEngineGateEnabled(int engine)
{
    const EngineState* state = GetEngineState(engine);
    return state != nullptr && state->IsGateEnabled();
}

EngineState* Kriel::GetEngineState(int engine)
{
    Engine* owner = GetEngine(engine);
    return owner != nullptr ? &owner->GetEngineState() : nullptr;
}

IVoiceStarter* Kriel::GetVoiceManager()
{
    return m_pVoiceManager;
}

void Kriel::SetEngineSoloStatus(int engine, bool solo)
{
    Engine* owner = GetEngine(engine);
    // A call that changes nothing stops here, as each recalculation posts messages for all
    // engines.
    if (owner == nullptr || owner->IsSoloed() == solo)
        return;
    owner->SetSoloStatus(solo);
    RecalculateMixerEffectiveMuteStatus();
}

void Kriel::SetEngineMuteStatus(int engine, bool mute)
{
    Engine* owner = GetEngine(engine);
    if (owner == nullptr || owner->IsMuted() == mute)
        return;
    owner->SetMuteStatus(mute);
    RecalculateMixerEffectiveMuteStatus();
}

// Works out which engines are silent. The first pass must see every solo switch, since one solo
// anywhere silences all engines without one. With only engine 2 soloed, all others are muted; if
// engine 2 is also muted itself, every engine is. All states are stored before the first message
// goes out.
void Kriel::RecalculateMixerEffectiveMuteStatus()
{
    bool soloed[kNumberOfEngines];
    bool anySolo = false;
    for (int i = 0; i < kNumberOfEngines; ++i) {
        soloed[i] = m_engines[i].IsSoloed();
        anySolo = anySolo || soloed[i];
    }
    bool muted[kNumberOfEngines];
    for (int i = 0; i < kNumberOfEngines; ++i) {
        // Mute wins over solo for the same engine.
        muted[i] = m_engines[i].IsMuted() || (anySolo && !soloed[i]);
        m_engines[i].SetEffectivelyMutedStatus(muted[i]);
    }
    for (int i = 0; i < kNumberOfEngines; ++i)
        PostMuteSoloState(i, muted[i], soloed[i]);
}

// Sent to both sides with the same two values, so neither has to work out the mute rule again;
// without a port it does nothing.
void Kriel::PostMuteSoloState(int engine, bool effectivelyMuted, bool soloed)
{
    if (m_pMessagePort == nullptr)
        return;
    m_pMessagePort->PostMessageToEditor(MessageType::e_updateEngineMuteSoloState, engine, -1, -1, -1, -1, -1,
                                        SValue(effectivelyMuted), SValue(soloed));
    m_pMessagePort->PostMessageToSynth(MessageType::e_updateEngineMuteSoloState, engine, -1, -1, -1, -1, -1,
                                       SValue(effectivelyMuted), SValue(soloed));
}

// Starts a voice through the step sequencer at a given frame. With the transport running, pattern
// power on and a step of -1, it also takes the recording step from the engine state and works out
// how far the hit lies from the grid; otherwise the delay stays 0 and the step is passed on as
// given.
void Kriel::StartVoiceDelayed(int step, unsigned track, unsigned engine, unsigned velocity, double frameOffset,
                              double extra)
{
    EngineState* state = GetEngineState(static_cast<int>(engine));
    Engine* owner = GetEngine(static_cast<int>(engine));
    if (state == nullptr || owner == nullptr)
        return;
    // The offset comes from a message: one that is not a frame of this block
    // or a later one (NaN, infinite, negative) plays at the block's start.
    if (!(frameOffset >= 0.0) || !std::isfinite(frameOffset))
        frameOffset = 0.0;
    double delay = 0.0;
    if (m_timeInfo.m_bPlaying && step == -1 && state->IsPatternPowerOn()) {
        StepPattern* pattern = GetPattern(state->GetCurrentPattern(), static_cast<int>(engine));
        if (pattern == nullptr)
            return;
        Engine* editorEngine = GetEngineUI(static_cast<int>(engine));
        if (editorEngine == nullptr)
            return;
        step = state->GetIndexOfRecordingStep();
        const double multiplier = editorEngine->GetTempoMultiplierFloat();
        const double q =
            m_timeInfo.SamplesToDeltaQuarterNotes(frameOffset, pattern->GetPatternResolutionFloatingPoint(), multiplier);
        // Position since the pattern was triggered: the song position plus the offset inside the
        // block, minus the trigger point. It is negative when the song stands before that point.
        double position = q + m_timeInfo.m_dSongPosition - state->GetPatternTriggerPPQPos();
        // A negative position is lifted by whole pattern lengths: -1 in a length of 4 gets (1 + 1)
        // * 4 added and becomes 7, which the fmod below brings to 3 at multiplier 1.
        const double length = pattern->GetPatternLengthInQN();
        if (position < 0.0 && length > 0.0)
            position += (1.0 - std::floor(position / length)) * length;
        position = std::fmod(position, length * multiplier);
        // Twice the distance from the last step line, with late hits turned into early ones. For
        // 16 steps in 4 quarter notes a step is 0.25: a hit at 1.2 lies 0.2 past the line, r is
        // 0.4 and over the limit, so it becomes -0.1, twice the 0.05 still missing to 1.25.
        double r = 2.0 * std::fmod(position, length / pattern->GetNumberOfSteps());
        if (std::floor(static_cast<float>(r) * 100.0f) > 25.0f)
            r -= 0.5;
        delay = r;
    }
    // Frames per step at this engine's speed: doubling the tempo or the multiplier halves it.
    const double stepLength =
        getSampleRate() / (owner->GetTempoMultiplierFloat() * GetTempo() * Defines::kTempoIn16th);
    state->SetNoteRepeatToBase(track);
    m_stepSequencer.StartVoice(step, track, engine, stepLength, frameOffset, velocity, extra, true, delay);
}

void Kriel::ClearAllMeters()
{
    for (Engine& engine : m_engines)
        engine.GetEngineState().ClearLevels();
    // Relaxed stores are enough: each level stands alone and guards no other data.
    m_masterPeakLevels[0].store(0.0f, std::memory_order_relaxed);
    m_masterPeakLevels[1].store(0.0f, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- editor delegate

void Kriel::GetSyncPatternStepInfo(int& currentStep, int& numberOfSteps) const
{
    currentStep = m_stepSequencer.GetSyncPatternCurrentStep();
    numberOfSteps = static_cast<int>(m_stepSequencer.GetNumberOfStepsInSyncPattern());
}

EffectChain* Kriel::GetEffectChainForIndicies(int engine, int pad, int layer)
{
    const int index = ConvertEngineIndex(engine);
    if (index == kMasterChainIndex)
        return &m_masterChannel.GetEffectChain();
    // A drum engine has one chain for the whole engine, so a pad or layer number names none.
    if (pad != -1 || layer != -1)
        return nullptr;
    Engine* owner = GetEngine(index);
    return owner != nullptr ? &owner->GetEffectChain() : nullptr;
}

Effect* Kriel::GetEffectForIndicies(int engine, int pad, int layer, int slot)
{
    EffectChain* chain = GetEffectChainForIndicies(engine, pad, layer);
    // A negative slot must be refused here, before the cast below makes it a large unsigned
    // number.
    if (chain == nullptr || slot < 0)
        return nullptr;
    return chain->GetEffect(static_cast<unsigned>(slot));
}

int Kriel::GetCurrentPatternOfCurrentEngineIndex() const
{
    return GetCurrentPatternIndexOfCurrentEngine();
}

int Kriel::GetCurrentPatternIndexOfCurrentEngine() const
{
    const int current = m_liCurrentEngineIndex;
    // Falls back to engine 0, so the array is never read out of range.
    const int engine = current >= 0 && current < kNumberOfEngines ? current : 0;
    return m_engines[engine].GetEngineState().GetCurrentPattern();
}

GraphEngine* Kriel::GetGraphEngine(int graph)
{
    return graph >= 0 && graph < kNumberOfGraphEngines ? &m_graphEngines[graph] : nullptr;
}

bool Kriel::IsVoicePlayingOnEngine(int engine)
{
    return m_pVoiceManager != nullptr && m_pVoiceManager->WasVoicePlayingOnEngine(engine);
}

const StepPattern* Kriel::GetPatternOfEngine(int pattern, int engine)
{
    return GetPattern(pattern, engine);
}

const StepPattern* Kriel::GetPatternOfGraphEngine(int pattern, int graph)
{
    GraphEngine* owner = GetGraphEngine(graph);
    if (owner == nullptr || pattern < 0 || pattern >= Engine::kNumberOfPatterns)
        return nullptr;
    return owner->GetPattern(static_cast<unsigned>(pattern));
}

const StepPattern* Kriel::GetPatternOfCurrentEngine(int pattern)
{
    return GetPattern(pattern, m_liCurrentEngineIndex);
}

StepPattern* Kriel::GetMutablePatternOfCurrentEngine(int pattern)
{
    return GetPattern(pattern, m_liCurrentEngineIndex);
}

const StepPattern* Kriel::GetCurrentPatternOfEngineUI(int engine)
{
    const EngineState* state = GetEngineState(engine);
    // The engine's own pattern number goes in as a plain one, so GetPattern does not replace it
    // with the current engine's.
    return state != nullptr ? GetPattern(state->GetCurrentPattern(), engine) : nullptr;
}

const Step* Kriel::GetStepOfTrack(unsigned step, unsigned engine)
{
    const StepPattern* pattern = GetPatternOfEngine(kCurrentIndexAlternative, static_cast<int>(engine));
    const Track* track = pattern != nullptr ? pattern->GetTrack(0) : nullptr;
    return track != nullptr ? track->GetStep(static_cast<int>(step)) : nullptr;
}

double Kriel::GetLengthOfPatternIncludingMultiplierInQN(int pattern, int engine)
{
    Engine* owner = GetEngine(engine);
    if (owner == nullptr)
        return 0.0;
    const double multiplier = owner->GetTempoMultiplierFloat();
    if (multiplier < 0.001)
        return 0.0;
    const StepPattern* stepPattern = GetPattern(pattern, engine);
    return stepPattern != nullptr ? stepPattern->GetPatternLengthInQN() / multiplier : 0.0;
}

IUndoManager* Kriel::GetUndoManager()
{
    return m_pUndoManager;
}

bool Kriel::IsEnginesPatternPowerEnabled(int engine) const
{
    const Engine* owner = GetConstEngine(engine);
    return owner != nullptr && owner->GetEngineState().IsPatternPowerOn();
}

void Kriel::GetMasterChannelOutputLevels(float& left, float& right)
{
    // The two sides are read one after the other, so they may come from different updates; for a
    // meter that does no harm.
    left = m_masterPeakLevels[0].load(std::memory_order_relaxed);
    right = m_masterPeakLevels[1].load(std::memory_order_relaxed);
}

void Kriel::GetEngineOutputLevels(int engine, float& left, float& right)
{
    const EngineState* state = GetEngineState(engine);
    if (state == nullptr)
        return;
    left = state->GetLevel(0);
    right = state->GetLevel(1);
}

void Kriel::SendMessageToSynth(unsigned type, int engine, int pad, int layer, int pattern, int track, int step,
                               const SValue& value0, const SValue& value1, const SValue& value2)
{
    V_GUARD_BEGIN
    if (m_pMessagePort == nullptr || type >= static_cast<unsigned>(MessageType::e_totalNumberOfMessageTypes))
        return;
    Message* message = m_pMessagePort->GetAllocatableMessage(Message::TheClass());
    if (message == nullptr)
        return;
    message->SetMessageType(static_cast<MessageType::EMessageType>(type));
    message->SetIndicies(engine, pad, layer, pattern, track, step);
    message->GetValue0() = value0;
    message->GetValue1() = value1;
    message->GetValue2() = value2;
    m_pMessagePort->PostMessageToSynth(message);
    // Gives up the reference obtained above; a path that got a message and left without this would
    // keep it from its pool.
    message->Release();
    V_GUARD_END("SendMessageToSynth")
}

void Kriel::SetEditorAutomationExpansionState(int engine, int track, bool expanded)
{
    if (EngineState* state = GetEngineState(engine))
        state->SetTrackAutomationVisible(expanded, static_cast<unsigned>(track));
}

void Kriel::SetEditorAutomationIndex(int engine, int track, int type)
{
    if (EngineState* state = GetEngineState(engine))
        state->SetTrackAutomationType(type, static_cast<unsigned>(track));
}

// Nothing is stored, and the matching getter below always answers -1, so callers must not expect a
// value back.
void Kriel::SetEditorMultiAutomationIndex(int, int, int, int) {}

bool Kriel::GetEditorAutomationExpansionState(int engine, int track)
{
    const EngineState* state = GetEngineState(engine);
    return state != nullptr && state->IsTrackAutomationVisible(static_cast<unsigned>(track));
}

int Kriel::GetEditorAutomationIndex(int engine, int track)
{
    const EngineState* state = GetEngineState(engine);
    return state != nullptr ? state->GetTrackAutoType(static_cast<unsigned>(track)) : -1;
}

int Kriel::GetEditorMultiAutomationIndex(int, int, int)
{
    return -1;
}

// Leaves both arguments as they are for an unknown engine, so the caller must set them beforehand.
void Kriel::GetFullLevelDetailsForEngine(int engine, bool& enabled, int& velocity) const
{
    const Engine* owner = GetConstEngine(engine);
    if (owner == nullptr)
        return;
    enabled = owner->GetEngineState().IsFullLevelEnabled();
    velocity = owner->GetEngineState().GetFullLevelVelocity();
}

void Kriel::GetMIDISendOptions(bool& notes, bool& controllers) const
{
    notes = m_bSendMIDINotes;
    controllers = m_bSendMIDICCs;
}

void Kriel::GetLFOInfo(unsigned lfo, LFOSettings& settings)
{
    // Filled with defaults first, so a number other than 0 or 1 still gives a complete record.
    settings = LFOSettings();
    if (lfo < 2) {
        settings = m_globalLFOs[lfo];
        // The modulation sequencer keeps no further value of its own yet.
        settings.m_liExtra = 0;
    }
}

VString& Kriel::GetDefaultLoadPathForEngine(int engine)
{
    const int index = ConvertEngineIndex(engine);
    return m_defaultLoadPaths[index >= 0 && index < kNumberOfEngines ? index : 0];
}

VString& Kriel::GetLastLoadPathForEngine(int engine)
{
    const int index = ConvertEngineIndex(engine);
    return m_lastLoadPaths[index >= 0 && index < kNumberOfEngines ? index : 0];
}

void Kriel::SetLastLoadPathForEngine(const VString& path, int engine)
{
    const int index = ConvertEngineIndex(engine);
    // Unlike in the getter, an unknown engine is ignored here, since falling back to entry 0 would
    // overwrite another engine's path.
    if (index >= 0 && index < kNumberOfEngines)
        m_lastLoadPaths[index] = path;
}

// ---------------------------------------------------------------- messages and hand-over

void Kriel::RequestEffectAllocation(unsigned int type, Effect* target, Effect* source, int slot, int engine, int pad,
                                    int layer)
{
    // Asks the editor side for an effect made from source. The target only serves to find or check
    // the chain and is not sent along; with target and source the same there is nothing to copy.
    if (target == nullptr || target == source || m_pMessagePort == nullptr)
        return;
    // Here -10 stands for an engine not given: it is then found by looking for the target in each
    // drum engine's chain. In the other branch a pad or layer of -10 is read as -1.
    if (engine == -10) {
        // The chain that holds the target; none addresses nothing.
        int found = -1;
        for (int e = 0; e < kNumberOfEngines && found < 0; ++e)
            if (m_engines[e].GetEffectChain().GetIndexOfEffect(target) != -1)
                found = e;
        if (found < 0)
            return;
        engine = found;
        pad = -1;
        layer = -1;
    } else {
        // Only for a slot of the chain addressed: a graph engine's chain
        // carries the number of the drum engine whose slots the answer
        // would replace.
        const EffectChain* chain =
            GetEffectChainForIndicies(engine, pad == -10 ? -1 : pad, layer == -10 ? -1 : layer);
        if (chain == nullptr || chain->GetIndexOfEffect(target) == -1)
            return;
    }
    // No free message means no request: nothing has been changed by then, and the caller is not
    // told.
    EffectAllocationRequestMessage* message = m_pMessagePort->GetMessageOfClass<EffectAllocationRequestMessage>();
    if (message == nullptr)
        return;
    message->SetSongInfo(&m_songInfo);
    message->SetEffect(source);
    message->SetEffectType(type);
    message->SetSlotIndex(static_cast<unsigned>(slot));
    message->SetIndicies(engine, pad == -10 ? -1 : pad, layer == -10 ? -1 : layer, -1, -1, -1);
    m_pMessagePort->PostMessageToEditor(message);
    // The post comes before the release, as the message must not be touched once this reference is
    // gone.
    message->Release();
}
