// The instrument's documents: the whole state (also the host's chunk), kits,
// single drums and binding maps, and the loads that must keep the audio
// thread out of the live model while they run.

#include "core/Kriel.h"

#include "core/Paths.h"

#include "editor/BindingMap.h"

#include "model/ModelDocumentSupport.h"
#include "model/VoiceManager.h"

#include "application/VApplication.h"

#include "VCtrl/CUILock.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VXMLFile.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr const char* kRootElement = "root";
constexpr float kStateVersion = 2.0f;
constexpr float kKitVersion = 2.1f;
constexpr int kNumberOfGlobalLFOs = 2;

// The editor's lock: this many looks at the locked flag, this far apart.
constexpr int kLockLooks = 6;
constexpr auto kLockLookInterval = std::chrono::milliseconds(125);
// A stream marked running whose last block started this long ago is taken
// as stopped (hosts restore a project after resume and before any block).
constexpr int64_t kQuietStreamNanoseconds = 100 * 1000 * 1000;
// How long a load waits for the block that locked the synth to end.
constexpr auto kBlockEndLimit = std::chrono::seconds(2);
// How long setChunk (and getChunk) waits for a block under way on another
// thread to end before it leaves the chunk to the editor side's next pass.
constexpr auto kChunkBlockEndWait = std::chrono::milliseconds(40);
constexpr auto kBlockEndLookInterval = std::chrono::microseconds(100);
// How long a document written from the live model waits for the hand-overs
// in flight to move on, and the sleep between two looks.
constexpr auto kHandOverWaitLimit = std::chrono::seconds(2);
constexpr auto kHandOverLookInterval = std::chrono::milliseconds(1);

// A reader's wait on the hand-overs in flight gives up only once the limit
// has passed with none ended or begun: a kit's effects take a while on a
// loaded machine, a stuck hand-over never moves. Ends are counted, not only
// the number in flight, which can stay the same while one ends as the next
// begins.
class HandOverWatch
{
public:
    explicit HandOverWatch(const MessagePort& port) : m_port(port) { Moved(); }
    // Whether anything ended or began since the last look; restarts the limit if so.
    bool Moved()
    {
        const int left = m_port.GetHandOversInFlight();
        const unsigned ended = m_port.GetHandOversEnded();
        if (m_bLooked && left == m_liLeft && ended == m_uEnded)
            return false;
        m_bLooked = true;
        m_liLeft = left;
        m_uEnded = ended;
        m_giveUp = std::chrono::steady_clock::now() + kHandOverWaitLimit;
        return true;
    }
    // Whether nothing has moved for the whole limit; said in the log if so.
    bool Stalled()
    {
        if (Moved() || std::chrono::steady_clock::now() <= m_giveUp)
            return false;
        VLog::Trace("Kriel::LiveModelReading - %d hand-overs still in flight; no document is written\n",
                    m_liLeft);
        return true;
    }

private:
    const MessagePort& m_port;
    bool m_bLooked = false;
    int m_liLeft = 0;
    unsigned m_uEnded = 0;
    std::chrono::steady_clock::time_point m_giveUp;
};

// Nanoseconds on the clock the audio block stamps its starts with.
int64_t NanosecondsSinceClockEpoch()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "Engine%d", "Graph%d", "GLFO%dPhase"... with the index.
struct IndexedKey
{
    IndexedKey(const char* format, int index) { std::snprintf(text, sizeof(text), format, index); }
    char text[32];
};

} // namespace

// ---------------------------------------------------------------- whole state

bool Kriel::WriteEntireState(VXMLFile& file)
{
    V_GUARD_BEGIN
    bool written = file.WriteAttribute("StateVersion", kStateVersion);
    written = file.SerializeObject("MasterChannel", m_masterChannel) && written;
    if (m_pBindingMap != nullptr)
        written = file.SerializeObject("Bindings", *m_pBindingMap) && written;
    // While the stream runs a block may be changing the live time info: the
    // fields the last block (or locked load) published are written instead.
    // A stopped stream runs no block, and the live fields are the state.
    VCtrl::CUILockScope uiLock;
    TimeInfo* timeInfo = &m_timeInfo;
    if (IsAudioRunning()) {
        m_timeInfo.ReadPublishedFields(m_writtenTimeInfo);
        timeInfo = &m_writtenTimeInfo;
    }
    written = file.SerializeObject("TimeInfo", *timeInfo) && written;
    written = file.SerializeObject("Metronome", m_metronome) && written;
    written = file.WriteAttribute("CurrentEngine", m_liCurrentEngineIndex) && written;
    written = file.WriteAttribute("SendMIDINotes", m_bSendMIDINotes) && written;
    written = file.WriteAttribute("SendMIDICCs", m_bSendMIDICCs) && written;
    for (int i = 0; i < kNumberOfEngines; ++i)
        written = file.SerializeObject(IndexedKey("Engine%d", i).text, m_engines[i]) && written;
    for (int g = 0; g < kNumberOfGraphEngines; ++g)
        written = file.SerializeObject(IndexedKey("Graph%d", g).text, m_graphEngines[g]) && written;
    for (int l = 0; l < kNumberOfGlobalLFOs; ++l) {
        LFOSettings& lfo = m_globalLFOs[l];
        written = file.SerializeAttribute(IndexedKey("GLFO%dPhase", l).text, lfo.m_fPhase) && written;
        written = file.SerializeAttribute(IndexedKey("GLFO%dShape", l).text, lfo.m_fShape) && written;
        written = file.SerializeAttribute(IndexedKey("GLFO%dSync", l).text, lfo.m_bSync) && written;
        written = file.SerializeAttribute(IndexedKey("GLFO%dFreq", l).text, lfo.m_fFrequency) && written;
    }
    return written;
    V_GUARD_END("WriteEntireState")
}

bool Kriel::SerializeState(const VString& path, bool save)
{
    V_GUARD_BEGIN
    if (!save)
        return LoadEntireStateFromFile(path, true);
    VXMLFile file;
    if (!file.OpenFileForWrite(path.Buffer(), kRootElement))
        return false;
    bool written = false;
    {
        LiveModelReading reading(*this);
        written = reading.IsSettled() && WriteEntireState(file);
    }
    // An incomplete document must not replace the one on disk.
    if (!written) {
        file.Clear();
        return false;
    }
    return file.CloseFile();
    V_GUARD_END("SerializeState")
}

bool Kriel::LoadEntireStateFromFile(const VString& path, bool checkDefault)
{
    V_GUARD_BEGIN
    VXMLFile file;
    if (!file.OpenFileForRead(path.Buffer(), kRootElement))
        return false;
    const bool liftLock = checkDefault && m_pBindingMap != nullptr && path == Paths::GetDefaultPresetPath();
    const bool wasLocked = m_pBindingMap != nullptr && m_pBindingMap->IsBindingsLocked();
    if (liftLock)
        m_pBindingMap->SetBindingsLocked(false);
    bool loaded = false;
    try {
        loaded = LoadEntireState(file, true);
    } catch (...) {
        if (liftLock)
            m_pBindingMap->SetBindingsLocked(wasLocked);
        throw;
    }
    if (liftLock)
        m_pBindingMap->SetBindingsLocked(wasLocked);
    return loaded;
    V_GUARD_END("LoadEntireStateFromFile")
}

bool Kriel::LoadEntireState(VXMLFile& file, bool)
{
    V_GUARD_BEGIN
    if (m_pVoiceManager != nullptr)
        m_pVoiceManager->KillAllVoices();
    float version = 0.0f;
    ModelDocument::ReadFinite(file, "StateVersion", version);
    if (!(version >= kStateVersion))
        return false;
    m_timeInfo.Reset();
    file.ReadObject("MasterChannel", m_masterChannel);
    if (m_pBindingMap != nullptr && !m_pBindingMap->IsBindingsLocked())
        file.ReadObject("Bindings", *m_pBindingMap);
    const bool running = m_timeInfo.m_bPlaying;
    ProcessTransportStopped();
    file.ReadObject("TimeInfo", m_timeInfo);
    file.ReadObject("Metronome", m_metronome);
    m_stepSequencer.SyncToSyncPattern(false);
    m_stepSequencer.SetNumberOfStepsInSyncPattern(32);

    // The engines are indexed by it: a value outside 0..7 reads as a missing one.
    int current = 0;
    ModelDocument::ReadLimited(file, "CurrentEngine", current, INT_MIN, INT_MAX);
    m_liCurrentEngineIndex = current >= 0 && current < kNumberOfEngines ? current : 0;
    bool flag = true;
    m_bSendMIDINotes = file.ReadAttribute("SendMIDINotes", flag) ? flag : true;
    flag = true;
    m_bSendMIDICCs = file.ReadAttribute("SendMIDICCs", flag) ? flag : true;

    for (int i = 0; i < kNumberOfEngines; ++i) {
        file.ReadObject(IndexedKey("Engine%d", i).text, m_engines[i]);
        m_lastLoadPaths[i] = "";
    }
    for (int g = 0; g < kNumberOfGraphEngines; ++g)
        file.ReadObject(IndexedKey("Graph%d", g).text, m_graphEngines[g]);
    for (int l = 0; l < kNumberOfGlobalLFOs; ++l) {
        LFOSettings& lfo = m_globalLFOs[l];
        lfo = LFOSettings();
        ModelDocument::ReadFinite(file, IndexedKey("GLFO%dPhase", l).text, lfo.m_fPhase);
        ModelDocument::ReadFinite(file, IndexedKey("GLFO%dShape", l).text, lfo.m_fShape);
        file.ReadAttribute(IndexedKey("GLFO%dSync", l).text, lfo.m_bSync);
        ModelDocument::ReadFinite(file, IndexedKey("GLFO%dFreq", l).text, lfo.m_fFrequency);
    }
    RecalculateMixerEffectiveMuteStatus();
    UpdateSongInfo();
    if (running)
        HandlePlaybackChange(true);
    m_timeInfo.PublishDocumentFields();
    if (m_pMessagePort != nullptr)
        m_pMessagePort->PostMessageToEditor(MessageType::e_updatePresetLoaded, -1, -1, -1, -1, -1, -1);
    return true;
    V_GUARD_END("LoadEntireState")
}

// ---------------------------------------------------------------- kits, drums, bindings

bool Kriel::SerializeKit(const VString& path, bool save, MasterChannel* master, Engine** engines)
{
    V_GUARD_BEGIN
    VXMLFile file;
    if (save) {
        if (!file.OpenFileForWrite(path.Buffer(), kRootElement))
            return false;
        LiveModelReading reading(*this);
        for (int i = 0; i < kNumberOfEngines; ++i) {
            if (!reading.IsSettled() || !file.WriteObject(IndexedKey("Engine%d", i).text, m_engines[i])) {
                file.Clear();
                return false;
            }
        }
        // A kit whose master channel is missing would load as an old kit:
        // it is not stored either.
        if (!file.WriteAttribute("KitVer", kKitVersion) || !file.WriteObject("MasterChannel", m_masterChannel)) {
            file.Clear();
            return false;
        }
        return file.CloseFile();
    }
    if (!file.OpenFileForRead(path.Buffer(), kRootElement))
        return false;
    for (int i = 0; i < kNumberOfEngines; ++i) {
        if (engines == nullptr || engines[i] == nullptr || !file.ReadObject(IndexedKey("Engine%d", i).text, *engines[i]))
            return false;
        m_lastLoadPaths[i] = "";
    }
    float version = 0.0f;
    if (ModelDocument::ReadFinite(file, "KitVer", version) && version >= kKitVersion)
        return master != nullptr && file.ReadObject("MasterChannel", *master);
    // Older kits carry no master channel.
    if (master != nullptr)
        master->DoReset();
    return true;
    V_GUARD_END("SerializeKit")
}

bool Kriel::SerializeEngine(const VString& path, bool save, int engine, Engine* target)
{
    V_GUARD_BEGIN
    VXMLFile file;
    if (save) {
        Engine* source = GetEngine(engine);
        if (source == nullptr)
            return false;
        if (!file.OpenFileForWrite(path.Buffer(), kRootElement))
            return false;
        LiveModelReading reading(*this);
        if (!reading.IsSettled() || !file.WriteObject(source->ClassName(), *source)) {
            file.Clear();
            return false;
        }
        return file.CloseFile();
    }
    if (target == nullptr || !file.OpenFileForRead(path.Buffer(), kRootElement))
        return false;
    return file.ReadObject(target->ClassName(), *target);
    V_GUARD_END("SerializeEngine")
}

bool Kriel::SerializeBindingMap(const VString& path, bool save)
{
    V_GUARD_BEGIN
    if (m_pBindingMap == nullptr)
        return false;
    VXMLFile file;
    const char* name = m_pBindingMap->ClassName();
    if (save) {
        if (!file.OpenFileForWrite(path.Buffer(), kRootElement))
            return false;
        LiveModelReading reading(*this);
        if (!reading.IsSettled() || !file.WriteObject(name, *m_pBindingMap)) {
            file.Clear();
            return false;
        }
        return file.CloseFile();
    }
    return file.OpenFileForRead(path.Buffer(), kRootElement) && file.ReadObject(name, *m_pBindingMap);
    V_GUARD_END("SerializeBindingMap")
}

// ---------------------------------------------------------------- keeping the audio thread out

bool Kriel::LockSynthWithoutAudio(bool& wasLocked)
{
    wasLocked = m_bSynthLocked.exchange(true, std::memory_order_seq_cst);
    // Both sequentially consistent, as the block's mark and its look at the
    // flag: either this sees the block under way or the block sees the lock.
    if (wasLocked || IsStreamQuiet())
        return true;
    m_bSynthLocked.store(false, std::memory_order_release);
    return false;
}

bool Kriel::IsStreamQuiet() const
{
    if (!IsAudioRunning())
        return true;
    const int64_t sinceLastBlock = NanosecondsSinceClockEpoch() - GetLastBlockStartNanoseconds();
    return !IsBlockUnderWay() && sinceLastBlock >= kQuietStreamNanoseconds;
}

Kriel::LiveModelReading::LiveModelReading(Kriel& kriel) : m_kriel(kriel)
{
    VCtrl::CUILock::Enter();
    try {
        AwaitHandOvers();
    } catch (...) {
        // No destructor runs for a constructor that throws.
        if (m_bLocked)
            m_kriel.m_bSynthLocked.store(false, std::memory_order_release);
        VCtrl::CUILock::Leave();
        throw;
    }
}

void Kriel::LiveModelReading::AwaitHandOvers()
{
    Kriel& kriel = m_kriel;
    MessagePort* port = kriel.m_pMessagePort;
    if (port == nullptr)
        return;
    // No block comes to apply what the editor side posted: this thread does.
    kriel.ProcessMessagesWithoutBlocks();
    HandOverWatch watch(*port);
    while (port->GetHandOversInFlight() > 0) {
        // A locked synth carries nothing out once its last block has ended.
        if (kriel.IsSynthLocked() && !kriel.IsBlockUnderWay())
            return;
        // Looked at first without touching the flag: a block of a running
        // stream must never find the synth locked by a save.
        if (kriel.IsStreamQuiet() && kriel.LockSynthWithoutAudio(m_bWasLocked)) {
            // Given back only when taken here.
            m_bLocked = !m_bWasLocked;
            // A load that holds the lock carries out its own when it ends.
            if (m_bLocked)
                CarryOutHandOvers();
            return;
        }
        DeliverEditorMessages();
        std::this_thread::sleep_for(kHandOverLookInterval);
        if (watch.Stalled()) {
            m_bSettled = false;
            return;
        }
    }
}

void Kriel::LiveModelReading::CarryOutHandOvers()
{
    // A drum installed by the last block may still wait for its effects: both
    // sides' passes run here until every hand-over is in, or nothing moves
    // (an answer the editor side's own pass holds).
    Kriel& kriel = m_kriel;
    MessagePort* port = kriel.m_pMessagePort;
    HandOverWatch watch(*port);
    while (port->GetHandOversInFlight() > 0) {
        DeliverEditorMessages();
        port->ProcessSynthMessages();
        if (watch.Moved())
            continue;
        if (watch.Stalled()) {
            m_bSettled = false;
            return;
        }
        std::this_thread::sleep_for(kHandOverLookInterval);
    }
}

void Kriel::LiveModelReading::DeliverEditorMessages()
{
    Kriel& kriel = m_kriel;
    if (!kriel.IsEditorPassRunningOnThisThread()) {
        kriel.DeliverEditorMessagesOffline();
        return;
    }
    // The pass this thread is inside resumes only after the document is
    // written: the requests waiting behind the one being handled are
    // answered here.
    if (kriel.m_pMessagePort != nullptr)
        kriel.m_pMessagePort->ProcessEditorMessages();
}

Kriel::LiveModelReading::~LiveModelReading()
{
    if (m_bLocked)
        m_kriel.m_bSynthLocked.store(false, std::memory_order_release);
    VCtrl::CUILock::Leave();
}

void Kriel::SetLockLookSleep(std::function<void(std::chrono::milliseconds)> sleep)
{
    m_lockLookSleep = std::move(sleep);
}

bool Kriel::LockSynthForLoad(bool alertOnFailure)
{
    V_GUARD_BEGIN
    if (m_pMessagePort == nullptr)
        return false;
    m_pMessagePort->PostGlobalMessageToSynth(MessageType::e_lockSynthThread);
    // Each look that finds the flag clear is followed by a pause.
    bool locked = false;
    for (int look = 0; look < kLockLooks; ++look) {
        locked = IsSynthLocked();
        if (locked)
            break;
        if (m_lockLookSleep)
            m_lockLookSleep(kLockLookInterval);
        else
            std::this_thread::sleep_for(kLockLookInterval);
    }
    if (!locked) {
        VLog::Trace("Kriel::LockSynthForLoad - the synth thread did not lock; nothing was loaded\n");
        if (alertOnFailure)
            VApplication::AlertBox("Unable to lock the synth thread in order to load file");
        // The audio thread takes the unlock after the lock, whenever it comes.
        m_pMessagePort->PostGlobalMessageToSynth(MessageType::e_unlockSynthThread);
        m_pMessagePort->PostGlobalMessageToEditor(MessageType::e_removeDialog);
        return false;
    }
    // The block that took the lock message may still be finishing; every
    // later block sees the flag at its start and stays out.
    const auto giveUp = std::chrono::steady_clock::now() + kBlockEndLimit;
    while (IsBlockUnderWay()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            VLog::Trace("Kriel::LockSynthForLoad - the audio block did not end; nothing was loaded\n");
            m_bSynthLocked.store(false, std::memory_order_release);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
    V_GUARD_END("LockSynthForLoad")
}

void Kriel::UnlockSynthAfterLoad()
{
    V_GUARD_BEGIN
    if (m_pMessagePort != nullptr) {
        m_pMessagePort->PostGlobalMessageToEditor(MessageType::e_removeDialog);
        // A locked block handles no messages, so this thread takes what came
        // in meanwhile; the audio thread comes back only once that is done.
        m_pMessagePort->ProcessSynthMessages();
    }
    m_timeInfo.PublishDocumentFields();
    m_bSynthLocked.store(false, std::memory_order_release);
    V_GUARD_END("UnlockSynthAfterLoad")
}

// ---------------------------------------------------------------- host chunk

bool Kriel::LockSynthBetweenBlocks(bool& wasLocked, std::chrono::milliseconds wait)
{
    wasLocked = m_bSynthLocked.exchange(true, std::memory_order_seq_cst);
    // Both sequentially consistent, as the block's mark and its look at the
    // flag: a block this does not see under way sees the lock. One that is
    // under way has ended once a later block found the synth locked.
    const unsigned lockedBlocks = m_uLockedBlocks.load(std::memory_order_seq_cst);
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    while (IsBlockUnderWay() && m_uLockedBlocks.load(std::memory_order_seq_cst) == lockedBlocks) {
        if (std::chrono::steady_clock::now() > giveUp) {
            m_bSynthLocked.store(wasLocked, std::memory_order_release);
            return false;
        }
        std::this_thread::sleep_for(kBlockEndLookInterval);
    }
    return true;
}

bool Kriel::LoadHostChunk(VXMLFile& file, std::chrono::milliseconds wait)
{
    bool wasLocked = false;
    if (!LockSynthBetweenBlocks(wasLocked, wait))
        return false;
    bool loaded = false;
    try {
        loaded = LoadEntireState(file, true);
    } catch (...) {
        m_bSynthLocked.store(wasLocked, std::memory_order_release);
        throw;
    }
    // Without blocks nobody else installs the loaded bindings.
    if (!IsAudioRunning() && m_pBindingMap != nullptr)
        m_pBindingMap->InstallLoadedBindings();
    m_bSynthLocked.store(wasLocked, std::memory_order_release);
    if (!loaded)
        VLog::Trace("Kriel::setChunk - the state document was refused\n");
    return true;
}

void Kriel::LoadPendingHostChunk(std::chrono::milliseconds wait)
{
    V_GUARD_BEGIN
    // The host's thread replaces the chunk under this lock.
    VCtrl::CUILockScope uiLock;
    if (m_pendingHostChunk.empty())
        return;
    VXMLFile file;
    // Parsed once already when it came.
    if (!file.LoadFile(nullptr, m_pendingHostChunk.data(), m_pendingHostChunk.size(), kRootElement) ||
        LoadHostChunk(file, wait))
        m_pendingHostChunk.clear();
    V_GUARD_END("LoadPendingHostChunk")
}

VstInt32 Kriel::getChunk(void** data, bool)
{
    V_GUARD_BEGIN
    if (!m_bSetupComplete || data == nullptr)
        return 0;
    VCtrl::CUILockScope uiLock;
    // The bytes of the last call stay valid until now.
    LoadPendingHostChunk(kChunkBlockEndWait);
    VString& text = m_hostChunkText;
    const char* bytes = nullptr;
    size_t length = 0;
    if (HasPendingHostChunk()) {
        // Still waiting for a block to end: the state the host gave is the state.
        bytes = m_pendingHostChunk.data();
        length = m_pendingHostChunk.size();
    } else {
        VXMLFile file;
        if (!file.WriteFileToString(text, kRootElement, true))
            return 0;
        bool written = false;
        {
            LiveModelReading reading(*this);
            written = reading.IsSettled() && WriteEntireState(file);
        }
        if (!written) {
            file.Clear();
            VLog::Trace("Kriel::getChunk - the state could not be written\n");
            return 0;
        }
        if (!file.CloseFile() || text.Buffer() == nullptr)
            return 0;
        bytes = text.Buffer();
        length = std::strlen(bytes);
    }
    if (length == 0 || length > static_cast<size_t>(INT32_MAX))
        return 0;
    m_hostChunkBytes.assign(bytes, length);
    *data = &m_hostChunkBytes[0];
    return static_cast<VstInt32>(length);
    V_GUARD_END("getChunk")
}

VstInt32 Kriel::setChunk(void* data, VstInt32 byteSize, bool)
{
    V_GUARD_BEGIN
    VLog::Trace("Kriel::setChunk - %d bytes\n", static_cast<int>(byteSize));
    if (!m_bSetupComplete || data == nullptr || byteSize <= 0)
        return 0;
    VCtrl::CUILockScope uiLock;
    // Parsed before anything is locked: a malformed chunk changes nothing.
    VXMLFile file;
    if (!file.LoadFile(nullptr, data, static_cast<size_t>(byteSize), kRootElement)) {
        VLog::Trace("Kriel::setChunk - the chunk is not a state document\n");
        return 0;
    }
    // A newer state replaces one still waiting.
    m_pendingHostChunk.clear();
    // Between blocks, or with none running, the audio thread is out at once;
    // a block on another thread ends within its own length. One that does
    // not (a host that holds a lock its audio thread waits for) must not keep
    // the host waiting: the chunk is kept and loaded a little later.
    if (!LoadHostChunk(file, kChunkBlockEndWait)) {
        VLog::Trace("Kriel::setChunk - a block is under way; the state is loaded when it has ended\n");
        m_pendingHostChunk.assign(static_cast<const char*>(data), static_cast<size_t>(byteSize));
    }
    return 0;
    V_GUARD_END("setChunk")
}
