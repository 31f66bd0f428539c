// The audio block: from the host's processReplacing to the filled outputs,
// the host's time information and transport, the sub-blocks at the frames of
// timed MIDI events and the master channel. Audio thread, except the few
// editor queries at the end.

#include "core/Kriel.h"

#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include "editor/BindingMap.h"

#include "model/GraphEngine.h"
#include "model/StepPattern.h"
#include "model/VoiceManager.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VFloatBufferOps.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VRandom.h"
#include "VFoundation/VThread.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// Flags asked of the host's time information.
constexpr VstInt32 kTimeInfoFilter =
    kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;

// The master effects follow only the global sources.
constexpr int kFirstGlobalSource = 15;
constexpr int kLastGlobalSource = 20;

// v limited to 0..1 without a branch.
float LimitToUnit(float v)
{
    // Worked through: 1.5 gives (1.5 + 1 - 0.5) / 2 = 1, -0.5 gives (0.5 + 1 - 1.5) / 2 = 0, and
    // 0.3 gives (0.3 + 1 - 0.7) / 2 = 0.3.
    return (std::fabs(v) + 1.0f - std::fabs(v - 1.0f)) * 0.5f;
}

// The floating-point environment of one block: rounding toward negative
// infinity from construction, the caller's environment back at the end.
class DownwardRoundingScope
{
public:
    DownwardRoundingScope()
    {
        // Saved before the rounding mode changes, so the destructor puts back the caller's mode
        // and not the block's own.
        std::fegetenv(&m_saved);
        std::fesetround(FE_DOWNWARD);
    }
    ~DownwardRoundingScope() { std::fesetenv(&m_saved); }
    // A copy would restore the same saved environment a second time, possibly after the caller had
    // changed it.
    DownwardRoundingScope(const DownwardRoundingScope&) = delete;
    DownwardRoundingScope& operator=(const DownwardRoundingScope&) = delete;

private:
    std::fenv_t m_saved;
};

// Whether the master effects follow any global source (the LFOs, the
// graphs) in the way ProcessMasterChannel reads them.
bool FollowsGlobalSources(EffectChain& chain)
{
    // The slots, the skipped effects and the range of sources must match ProcessMasterChannel. A
    // source used there but missed here could find its LFO told that nobody listens.
    for (unsigned slot = 0; slot < 3; ++slot) {
        const Effect* effect = chain.GetEffect(slot);
        if (effect == nullptr || effect->GetEffectType() == 0)
            continue;
        float cells[Defines::kNumberOfModulationSources];
        // The mix cells count without a look at IsParameterModulated, because ProcessMasterChannel
        // adds them to the mix unconditionally.
        effect->GetAllMix(cells);
        for (int source = kFirstGlobalSource; source <= kLastGlobalSource; ++source)
            if (cells[source] != 0.0f)
                return true;
        for (unsigned parameter = 0; parameter < 6; ++parameter) {
            // The cells of an unmodulated parameter are passed over even when they are not zero:
            // ProcessMasterChannel sends such a parameter its base value alone.
            if (!effect->IsParameterModulated(parameter))
                continue;
            effect->GetAllParameters(parameter, cells);
            for (int source = kFirstGlobalSource; source <= kLastGlobalSource; ++source)
                if (cells[source] != 0.0f)
                    return true;
        }
    }
    return false;
}

int64_t SteadyNanoseconds()
{
    // The steady clock does not move back when the system time is set. Its origin is arbitrary, so
    // only the difference between two readings has a meaning.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void Kriel::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    ProcessingCall call(*this);
    SynthBase::processReplacing(inputs, outputs, frames);
    // Marked before the lock is read, so a whole-state load that locks and
    // then finds no block under way cannot meet a block that missed the lock.
    m_bBlockUnderWay.store(true, std::memory_order_seq_cst);
    m_lastBlockStartNanos.store(SteadyNanoseconds(), std::memory_order_relaxed);
    try {
        // A negative count must not reach the cast, which would turn it into a huge unsigned
        // length.
        if (outputs != nullptr && frames >= 0)
            ProcessInPieces(inputs, outputs, static_cast<unsigned>(frames));
    } catch (...) {
        // The mark has to come off on this way out too, or ProcessMessagesWithoutBlocks would go
        // on finding a block under way after this one had ended.
        m_bBlockUnderWay.store(false, std::memory_order_seq_cst);
        throw;
    }
    m_bBlockUnderWay.store(false, std::memory_order_seq_cst);
}

void Kriel::ProcessInPieces(float** inputs, float** outputs, unsigned frames)
{
    const int limit = getBlockSize();
    if (limit <= 0 || m_temporaryBuffers[0] == nullptr) {
        // No block size yet, so no buffers: silence, and the events end here.
        ClearOutputBuffers(outputs, frames);
        m_uIncomingCount = 0;
        return;
    }
    if (frames <= static_cast<unsigned>(limit)) {
        Process(inputs, outputs, frames, true);
        return;
    }
    // A host that hands over more than the block size it set gets its block
    // rendered in pieces of that size: every buffer is one block long. The
    // events are counted from each piece's start, in and out.
    float* piece[kNumberOfOutputs];
    VstMidiEvent* records = reinterpret_cast<VstMidiEvent*>(m_pIncomingEvents);
    // Process sets the count to zero at its end, so it is kept here and put back before each
    // piece. Every piece sees the full list of events.
    const unsigned kept = m_uIncomingCount;
    unsigned done = 0;
    while (done < frames) {
        // With a limit of 512 and 1200 frames the pieces are 512, 512 and 176 frames long.
        const unsigned n = std::min(static_cast<unsigned>(limit), frames - done);
        for (int c = 0; c < kNumberOfOutputs; ++c)
            piece[c] = outputs[c] != nullptr ? outputs[c] + done : nullptr;
        m_bFinalPiece = done + n == frames;
        m_uiSendOffset = done;
        m_uIncomingCount = kept;
        Process(inputs, piece, n, true);
        // An event at frame 700 with pieces of 512 stands at 700 for the first piece, at 188 for
        // the second and at -324 for a third. Frames below zero belong to pieces already rendered,
        // frames of n or more to later ones. The host's records are changed in place.
        for (unsigned i = 0; i < kept; ++i)
            records[i].deltaFrames -= static_cast<VstInt32>(n);
        done += n;
    }
    // Back to the values that an undivided block relies on, since the short path above sets
    // neither of these fields.
    m_bFinalPiece = true;
    m_uiSendOffset = 0;
    m_uIncomingCount = 0;
}

void Kriel::process(float** inputs, float** outputs, VstInt32 frames)
{
    ProcessingCall call(*this);
    processReplacing(inputs, outputs, frames);
}

// Renders one block of at most the block size. The order matters: messages and host time settle
// the state, the transport acts on it, the voices fill the master buffers, and only then can the
// master channel read them. With fromHost false, neither the lock nor the off-block flag is looked
// at.
void Kriel::Process(float** inputs, float** outputs, unsigned frames, bool fromHost)
{
    V_GUARD_BEGIN
    // A host that calls a block while another of its threads has the queue
    // run in place of blocks: this one leaves the model, the events and the
    // host automation alone.
    if (fromHost && m_bMessagesTakenOffBlock.load(std::memory_order_seq_cst)) {
        ClearOutputBuffers(outputs, frames);
        m_uIncomingCount = 0;
        return;
    }
    if (fromHost && m_bSynthLocked.load(std::memory_order_seq_cst)) {
        // Tells a load waiting for the block before this one that it ended.
        m_uLockedBlocks.fetch_add(1, std::memory_order_seq_cst);
        // Even a locked block gets cleared outputs and has its pending host parameter changes
        // taken, but no messages, time information or voices run.
        PreProcess(inputs, outputs, frames);
        // A locked block handles no event: the events end with it.
        m_uIncomingCount = 0;
        return;
    }
    // A binding set loaded since the last block (a binding document, a whole
    // state) goes live here, before this block's host automation reads it.
    if (m_pBindingMap != nullptr)
        m_pBindingMap->InstallLoadedBindings();
    // The plain load spares most blocks the exchange. Zero means that nothing is pending; only the
    // low 32 bits are the seed, so a pending value with a higher bit set can carry a seed of 0.
    if (m_pendingRandomSeed.load(std::memory_order_relaxed) != 0) {
        const uint64_t seed = m_pendingRandomSeed.exchange(0, std::memory_order_acquire);
        if (seed != 0)
            FollowRandomSeed(static_cast<uint32_t>(seed));
    }
    for (float* buffer : m_temporaryBuffers)
        nimvarSIMD_ZeroBuffer(buffer, static_cast<int>(frames));
    // PreProcess leaves the outputs cleared.
    PreProcess(inputs, outputs, frames);
    ProcessMessages();
    ProcessTimeInfo(frames);
    {
        // Covers everything from the transport to PostProcess. The inner braces end the scope, so
        // the fields are published under the caller's rounding again.
        DownwardRoundingScope rounding;
        ProcessTransport();
        ProcessMessages();
        ProcessVoices(outputs, frames);
        // The default record stands in when the host gives no time information, so it does not
        // count as a host to follow.
        const bool followsHost = m_pHostTimeRecord != &m_defaultTimeRecord && m_pHostTimeRecord != nullptr &&
                                 (m_pHostTimeRecord->flags & kVstTransportPlaying) != 0;
        // The position moves on by the block's length in beats: at 120 BPM and 48000 Hz, 480
        // frames are 120 / 60 * 0.01 = 0.02 beats. It stands still only when the host plays while
        // the synth is stopped. During host playback the next valid host position replaces this
        // estimate.
        if (!(followsHost && !m_timeInfo.m_bPlaying))
            m_timeInfo.m_dSongPosition += Defines::kOneSixtyeth * m_timeInfo.m_dTempo *
                                          static_cast<double>(m_fInverseSampleRate) * static_cast<double>(frames);
        ProcessMasterChannel(outputs, frames);
        ProcessVSTMIDIEventsSend(frames);
        PostProcess(inputs, outputs, frames);
    }
    m_timeInfo.PublishDocumentFields();
    V_GUARD_END("Process")
}

// Prepares the block for the locked and the normal path alike. The timer started here is read in
// PostProcess, which a locked block does not reach.
void Kriel::PreProcess(float**, float** outputs, unsigned frames)
{
    V_GUARD_BEGIN
    m_processStopWatch.StartTimer();
    m_lastProcessTime = std::time(nullptr);
    // A locked block marks no thread as the audio thread.
    MarkAudioThread(IsSynthLocked() ? nullptr : VThread::GetCurrentThreadID());
    ClearOutputBuffers(outputs, frames);
    m_bPatternChanged = false;
    // Only raised here. WasMidiMessageRecieved lowers it, so the flag outlasts the block until
    // someone asks.
    if (m_uIncomingCount > 0)
        m_bMIDIReceived = true;
    for (int p = 0; p < kNumberOfParameters; ++p) {
        float value = 0.0f;
        // The change is taken before the binding map is checked, so without a map it is dropped
        // and not kept for a later block.
        if (!TakeHostParameterChange(p, value))
            continue;
        if (m_pBindingMap == nullptr)
            continue;
        // Reported once through GetLastMIDICCDetails. Of several parameters changed in one block,
        // the one with the highest index remains.
        m_lastControlDetails = PackControlDetails(p, 20);
        m_pBindingMap->ProcessHostAutomation(static_cast<unsigned>(p), value);
    }
    V_GUARD_END("PreProcess")
}

void Kriel::FollowRandomSeed(uint32_t seed)
{
    if (m_pVoiceManager != nullptr)
        m_pVoiceManager->SetRandomSeeds(seed);
    // The offsets keep these streams apart from the voices' (seed + voice).
    m_stepSequencer.SetRandomSeed(seed + 0x53455155u);
    // Places, not slot objects: an effect made later for a place follows
    // the same stream, in whatever order the places are filled.
    const uint32_t effects = VRand::Spread(seed + 0x45464658u);
    for (int e = 0; e < kNumberOfEngines; ++e)
        m_engines[e].GetEffectChain().SetRandomSeed(VRand::Spread(effects + static_cast<uint32_t>(e)));
    // The master chain takes the index after the last engine, so the value it feeds to Spread
    // differs from that of every engine.
    m_masterChannel.GetEffectChain().SetRandomSeed(VRand::Spread(effects + kNumberOfEngines));
}

void Kriel::ClearOutputBuffers(float** outputs, unsigned frames)
{
    if (outputs == nullptr)
        return;
    for (int c = 0; c < kNumberOfOutputs; ++c)
        nimvarSIMD_ZeroBuffer(outputs[c], static_cast<int>(frames));
}

// Brings m_timeInfo up to date from the host's record, field by field as its flags allow; a field
// that is not valid keeps its earlier value or gets a fallback. It then works out the bar and the
// expected start of the next block, and passes the result on to the song information.
void Kriel::ProcessTimeInfo(unsigned frames)
{
    V_GUARD_BEGIN
    TimeInfo& t = m_timeInfo;
    VstTimeInfo* record = IsSynthLocked() ? nullptr : getTimeInfo(kTimeInfoFilter);
    // These three describe the present block only, so they are cleared even when the host gives no
    // record.
    t.m_bCycleChanged = false;
    t.m_bTimeSigChanged = false;
    t.m_bPositionJumped = false;
    if (record != nullptr) {
        // The pointer is kept, because ProcessTransport, Process and IsSlavedToHost read the flags
        // and position through it later.
        m_pHostTimeRecord = record;
        const VstInt32 flags = record->flags;
        if ((flags & kVstTimeSigValid) != 0) {
            // Zero or negative values from the host are ignored, and the last good time signature
            // stays.
            if (record->timeSigNumerator > 0 &&
                static_cast<unsigned>(record->timeSigNumerator) != t.m_uiTimeSigNumerator) {
                t.m_uiTimeSigNumerator = static_cast<unsigned>(record->timeSigNumerator);
                t.m_bTimeSigChanged = true;
            }
            if (record->timeSigDenominator > 0 &&
                static_cast<unsigned>(record->timeSigDenominator) != t.m_uiTimeSigDenominator) {
                t.m_uiTimeSigDenominator = static_cast<unsigned>(record->timeSigDenominator);
                t.m_bTimeSigChanged = true;
            }
        }
        const double tempo = record->tempo;
        // The range test also turns away NaN, which fails both comparisons, and keeps the division
        // below from meeting zero.
        if ((flags & kVstTempoValid) != 0 && tempo >= Defines::kMinTempo && tempo < Defines::kMaxTempo) {
            t.m_dTempo = tempo;
            t.m_dInverseTempo = 1.0 / tempo;
            // The editor hears of the tempo only when it changes, not once per block.
            if (tempo != t.m_dLastTempo) {
                // The effects carry on through a tempo change: the modules that
                // follow the tempo read it from the song information.
                t.m_dLastTempo = tempo;
                m_songInfoSetter.SetBpm(static_cast<float>(tempo));
                if (m_pMessagePort != nullptr)
                    m_pMessagePort->PostGlobalMessageToEditor(MessageType::e_updateSetTempo,
                                                              SValue(static_cast<float>(tempo)));
            }
        }
        // The host's position counts only while it plays. With the host stopped, the synth keeps
        // its own position and can run by itself.
        if ((flags & kVstTransportPlaying) != 0 && (flags & kVstPpqPosValid) != 0 && std::isfinite(record->ppqPos))
            t.m_dSongPosition = record->ppqPos;
        const bool wasActive = t.m_bCycleActive;
        const double oldStart = t.m_dCycleStart;
        const double oldEnd = t.m_dCycleEnd;
        bool active = (flags & kVstTransportCycleActive) != 0;
        if ((flags & kVstCyclePosValid) != 0) {
            t.m_dCycleStart = record->cycleStartPos;
            t.m_dCycleEnd = record->cycleEndPos;
            // Written as a negation so that a NaN at either end also fails. An empty or reversed
            // cycle is switched off and given a length of zero.
            if (!(t.m_dCycleEnd > t.m_dCycleStart)) {
                active = false;
                t.m_dCycleEnd = t.m_dCycleStart;
            }
        } else {
            active = false;
        }
        t.m_bCycleActive = active;
        t.m_bCycleChanged = active != wasActive || t.m_dCycleStart != oldStart || t.m_dCycleEnd != oldEnd;
        double barStart;
        if ((flags & kVstBarsValid) != 0)
            barStart = record->barStartPos;
        else if ((flags & kVstPpqPosValid) != 0)
            barStart = std::floor(record->ppqPos);
        else
            barStart = std::floor(t.m_dSongPosition);
        const double beatsPerBar = t.BeatsPerBar();
        // A bar start ahead of the position is moved back by whole bars to a point not after it.
        // With 4 beats per bar, a position of 6 and a bar start of 12, bars is 1.5, so 1 + 1 = 2
        // bars come off and the bar starts at 4.
        if (std::isfinite(barStart) && barStart > t.m_dSongPosition && beatsPerBar > 0.0) {
            const double bars = (barStart - t.m_dSongPosition) / beatsPerBar;
            // A host position far out of range is not walked back bar by bar.
            if (bars < 1e9)
                barStart -= (static_cast<double>(static_cast<int64_t>(bars)) + 1.0) * beatsPerBar;
        }
        if (std::isfinite(barStart))
            t.m_dBarStartPosition = barStart;
        // The distance to the end of the present bar: with 4 beats, a bar start of 4, a position
        // of 6 and 24000 samples per beat this is (4 + 4 - 6) * 24000 = 48000.
        const double toBar = (beatsPerBar + t.m_dBarStartPosition - t.m_dSongPosition) * t.SamplesPerBeat();
        // Zero when the position is on the bar start. The upper bound keeps the conversion to int
        // in range and also turns a NaN into 0.
        t.m_liSamplesToBar = std::fabs(t.m_dBarStartPosition - t.m_dSongPosition) >= 1e-9 && std::fabs(toBar) < 2e9
                                 ? static_cast<int>(toBar)
                                 : 0;
    } else {
        // Tempo, time signature and cycle stay as they were; only the transport flags now come
        // from the default record.
        m_pHostTimeRecord = &m_defaultTimeRecord;
    }
    t.m_dSubBlockSongPosition = t.m_dSongPosition;
    const double beatsPerSample = t.BeatsPerSample();
    // Compared with what the previous block predicted, so this must come before the prediction is
    // renewed below. The tolerance is twice this block's length: for 512 frames at 24000 samples
    // per beat about 0.043 beats.
    t.m_bPositionJumped =
        std::fabs(t.m_dSongPosition - t.m_dNextBlockPosition) > 2.0 * static_cast<double>(frames) * beatsPerSample;
    t.m_dNextBlockPosition = t.m_dSongPosition + beatsPerSample * static_cast<double>(frames);
    // The prediction wraps at the cycle's end, so the host's return to the start does not look
    // like a jump. For a cycle from 4 to 8, a prediction of 8.01 becomes 4 + 0.01 = 4.01.
    if (t.m_bCycleActive && t.m_dNextBlockPosition >= t.m_dCycleEnd && t.m_dCycleEnd > t.m_dCycleStart)
        t.m_dNextBlockPosition =
            t.m_dCycleStart + std::fmod(t.m_dNextBlockPosition - t.m_dCycleStart, t.m_dCycleEnd - t.m_dCycleStart);
    m_songInfoSetter.SetSongPhase(t.m_dSongPosition);
    m_songInfoSetter.SetTimeSig(static_cast<int>(t.m_uiTimeSigNumerator), static_cast<int>(t.m_uiTimeSigDenominator));
    m_songInfoSetter.SetBpm(static_cast<float>(t.m_dTempo));
    V_GUARD_END("ProcessTimeInfo")
}

// Renders the block in sub-blocks, so that a timed change takes effect at its own frame. In each
// one the automation and messages come first, then the step sequencer, the modulation and the
// voices, so the voices play with the state that holds from that frame on.
void Kriel::ProcessVoices(float** outputs, unsigned frames)
{
    V_GUARD_BEGIN
    nimvarSIMD_ZeroBuffer(m_temporaryBuffers[VoiceManager::e_bufferMasterLeft], static_cast<int>(frames));
    nimvarSIMD_ZeroBuffer(m_temporaryBuffers[VoiceManager::e_bufferMasterRight], static_cast<int>(frames));
    // The events of the whole block are handled before the first sub-block is cut, not one
    // sub-block at a time.
    ProcessVSTMIDIEvents(0, frames);
    ProcessMessages();
    unsigned start = 0;
    while (start < frames) {
        unsigned end = m_automationManager.ComputeBlockEnd(start, frames);
        // An end that does not move forward would keep the loop here for ever, and one beyond the
        // block would run past the buffers. Either way the rest of the block becomes one
        // sub-block.
        if (end <= start || end > frames)
            end = frames;
        m_timeInfo.m_dSubBlockStart = static_cast<double>(start);
        m_timeInfo.m_dSubBlockLength = static_cast<double>(end - start);
        // Cleared first, so a flag found set at the check below was raised by this sub-block's
        // automation or messages.
        m_timeInfo.m_bPositionJumped = false;
        m_automationManager.Process(start, end);
        ProcessMessages();
        // A start or stop requested inside the block is acted on at this sub-block and need not
        // wait for the next block.
        if (m_timeInfo.m_bStartPending || m_timeInfo.m_bPositionJumped)
            ProcessTransport();
        m_stepSequencer.Process(m_timeInfo.m_dSubBlockStart, m_timeInfo.m_dSubBlockLength, static_cast<int>(start),
                                static_cast<int>(end));
        // The global LFOs' buffers are read by sounding voices and by master
        // effects that follow them; with neither, the LFOs only keep time.
        m_modulationSequencer.SetLFOsHeard(
            (m_pVoiceManager != nullptr && m_pVoiceManager->GetSortedList().Count() > 0) ||
            FollowsGlobalSources(m_masterChannel.GetEffectChain()));
        m_modulationSequencer.Process(m_timeInfo.m_dSubBlockStart, m_timeInfo.m_dSubBlockLength,
                                      static_cast<int>(start), static_cast<int>(end));
        if (m_pVoiceManager != nullptr)
            m_pVoiceManager->ProcessAllVoices(static_cast<int>(start), static_cast<int>(end), outputs);
        m_metronome.Process(frames);
        // Only the sub-block's position moves here. The song position stays at the block's start
        // until Process advances it after the voices.
        m_timeInfo.m_dSubBlockSongPosition += m_timeInfo.BeatsPerSample() * static_cast<double>(end - start);
        start = end;
    }
    // The frames of these events count from this block's start, so they must not be left for the
    // next one.
    m_automationManager.ClearAllEvents();
    V_GUARD_END("ProcessVoices")
}

// Sends the summed voices through the master effects and gain to the host's first two channels.
// Modulation works per block here: each global source is reduced to one value, which sets the
// targets of the effects before the chain runs.
void Kriel::ProcessMasterChannel(float** outputs, unsigned frames)
{
    V_GUARD_BEGIN
    const int n = static_cast<int>(frames);
    float* left = m_temporaryBuffers[VoiceManager::e_bufferChainLeft];
    float* right = m_temporaryBuffers[VoiceManager::e_bufferChainRight];
    // Relies on the chain buffers and their side buffers having consecutive numbers.
    for (unsigned b = VoiceManager::e_bufferChainLeft; b <= VoiceManager::e_bufferChainSideRight; ++b)
        nimvarSIMD_ZeroBuffer(m_temporaryBuffers[b], n);
    float sources[Defines::kNumberOfModulationSources] = {};
    // An empty block has no largest sample, so the sources stay at zero.
    if (frames > 0) {
        // The buffer numbers differ from the source numbers for the first two: buffers 6 and 7
        // feed sources 15 and 16. The graphs use 17 + g for both.
        nimvarSIMD_VectorMax(&sources[15], m_temporaryBuffers[6], n);
        nimvarSIMD_VectorMax(&sources[16], m_temporaryBuffers[7], n);
        for (int g = 0; g < kNumberOfGraphEngines; ++g)
            nimvarSIMD_VectorMax(&sources[17 + g], m_temporaryBuffers[17 + g], n);
    }
    EffectChain& chain = m_masterChannel.GetEffectChain();
    for (unsigned slot = 0; slot < 3; ++slot) {
        Effect* effect = chain.GetEffect(slot);
        if (effect == nullptr || effect->GetEffectType() == 0)
            continue;
        float cells[Defines::kNumberOfModulationSources];
        effect->GetAllMix(cells);
        // Cell 0 holds the base value and the other cells are depths. A base of 0.6 and a depth of
        // 0.5 on a source at 1.0 add up to 1.1, which is limited to 1.
        float mix = cells[0];
        for (int source = kFirstGlobalSource; source <= kLastGlobalSource; ++source)
            mix += cells[source] * sources[source];
        effect->SetTargetMix(LimitToUnit(mix));
        for (unsigned parameter = 0; parameter < 6; ++parameter) {
            effect->GetAllParameters(parameter, cells);
            float value = cells[0];
            // Without modulation the base value goes to the effect as it is, not limited to 0..1.
            if (effect->IsParameterModulated(parameter)) {
                for (int source = kFirstGlobalSource; source <= kLastGlobalSource; ++source)
                    value += cells[source] * sources[source];
                value = LimitToUnit(value);
            }
            effect->PushParameterValue(value, parameter);
        }
    }
    float* input[2] = {m_temporaryBuffers[VoiceManager::e_bufferMasterLeft],
                       m_temporaryBuffers[VoiceManager::e_bufferMasterRight]};
    float* output[2] = {left, right};
    float* scratch[2] = {m_temporaryBuffers[VoiceManager::e_bufferChainSideLeft],
                         m_temporaryBuffers[VoiceManager::e_bufferChainSideRight]};
    chain.Process(input, output, scratch, frames, &m_songInfo);
    m_masterChannel.ProcessLinearGain(left, right, n);
    m_masterChannel.ResetLastPan();
    m_masterChannel.ResetLastGain();
    // Checked only after the chain has been called, so the effects are processed even when there
    // is nowhere to write the result.
    if (outputs == nullptr || frames == 0)
        return;
    for (int c = 0; c < 2; ++c) {
        if (outputs[c] == nullptr)
            continue;
        float minimum = 0.0f;
        float maximum = 0.0f;
        nimvarSIMD_VectorMulAndMinMax_io(outputs[c], output[c], 1.0f, &minimum, &maximum, n);
        // The larger of the two extremes by size: a minimum of -0.8 and a maximum of 0.5 give a
        // peak of 0.8.
        const float peak = std::fmax(std::fabs(minimum), std::fabs(maximum));
        // Only a higher peak is stored, so a short one is still there when it is read several
        // blocks later.
        if (peak > m_masterPeakLevels[c].load(std::memory_order_relaxed))
            m_masterPeakLevels[c].store(peak, std::memory_order_relaxed);
    }
    V_GUARD_END("ProcessMasterChannel")
}

void Kriel::PostProcess(float**, float**, unsigned frames)
{
    V_GUARD_BEGIN
    const double seconds = static_cast<double>(frames) * static_cast<double>(m_fInverseSampleRate);
    // The time spent as a share of the time the block lasts. A block without frames keeps the last
    // figure, as there is nothing to divide by.
    if (seconds > 0.0)
        m_dProcessLoad = m_processStopWatch.GetElapsedTime() / seconds;
    m_uIncomingCount = 0;
    if (getCurrentProcessLevel() == kVstProcessLevelOffline)
        DeliverEditorMessagesOffline();
    V_GUARD_END("PostProcess")
}

// Sets the synth up to play from the start for an export and keeps what PostExportRestoreState
// needs. There is one set of backups: a second call before the restore would overwrite the user's
// state with the export's.
void Kriel::PreExportSaveState(bool, int engine)
{
    V_GUARD_BEGIN
    for (int i = 0; i < kNumberOfEngines; ++i) {
        EngineState& live = m_engines[i].GetEngineState();
        // Copied before Initialize wipes the live state. The current pattern is then read back
        // from this copy, the one value carried over.
        m_spareEngineStates[i].CopyFrom(live);
        m_exportMuteBackup[i] = m_engines[i].IsMuted();
        m_exportSoloBackup[i] = m_engines[i].IsSoloed();
        live.Initialize();
        live.SetCurrentPattern(static_cast<unsigned>(m_spareEngineStates[i].GetCurrentPattern()));
        live.SetNeedsResync(true);
        // An index equal to the number of engines stands for all of them, and mute and solo then
        // stay as the user set them. Any other index leaves just that engine audible, with solo
        // cleared everywhere.
        if (engine == kNumberOfEngines) {
            live.SetGateEnabled(true);
        } else {
            live.SetGateEnabled(i == engine);
            m_engines[i].SetMuteStatus(i != engine);
            m_engines[i].SetSoloStatus(false);
        }
    }
    // Needs the mute and solo settings of every engine, so it follows the loop.
    RecalculateMixerEffectiveMuteStatus();
    // The backup has to precede the changes below, or the export's own playing state would be
    // restored later.
    m_exportTimeInfoBackup.CopyFrom(m_timeInfo);
    m_timeInfo.m_bPlaying = true;
    m_timeInfo.m_bTransportChanged = true;
    m_timeInfo.m_dSongPosition = 0.0;
    m_timeInfo.m_bMetronome = false;
    m_metronome.SetMuteStatus(true);
    V_GUARD_END("PreExportSaveState")
}

// Undoes PreExportSaveState from its backups, and so may run only after it.
void Kriel::PostExportRestoreState()
{
    V_GUARD_BEGIN
    for (int i = 0; i < kNumberOfEngines; ++i) {
        m_engines[i].GetEngineState().CopyFrom(m_spareEngineStates[i]);
        m_engines[i].SetMuteStatus(m_exportMuteBackup[i]);
        m_engines[i].SetSoloStatus(m_exportSoloBackup[i]);
    }
    RecalculateMixerEffectiveMuteStatus();
    m_timeInfo.CopyFrom(m_exportTimeInfoBackup);
    // The metronome's mute has no backup of its own. It follows from the restored m_bMetronome,
    // which is why the time information is copied back first.
    m_metronome.SetMuteStatus(!m_timeInfo.m_bMetronome);
    V_GUARD_END("PostExportRestoreState")
}

bool Kriel::IsSlavedToHost() const
{
    // The positions are compared exactly, without a tolerance. While the host plays,
    // ProcessTimeInfo copies ppqPos into m_dSongPosition, and the two agree until Process advances
    // the position at the block's end.
    return m_pHostTimeRecord != nullptr && m_pHostTimeRecord != &m_defaultTimeRecord &&
           m_timeInfo.m_bPlaying == ((m_pHostTimeRecord->flags & kVstTransportPlaying) != 0) &&
           m_timeInfo.m_dSongPosition == m_pHostTimeRecord->ppqPos;
}

bool Kriel::WasMidiMessageRecieved()
{
    // One exchange: a block that raises the flag between a read and a
    // clear would otherwise go unreported.
    return m_bMIDIReceived.exchange(false);
}

int Kriel::GetLastMIDICCDetails(int& channel)
{
    // Reported once; the pair is taken and cleared in one exchange, so it is
    // never torn between two controllers.
    const uint32_t details = m_lastControlDetails.exchange(kNoControlDetails);
    // The channel is in the upper half and the controller in the lower. Going through int16_t
    // restores negative values: 0xFFFF comes back as -1 and not as 65535.
    channel = static_cast<int16_t>(details >> 16);
    return static_cast<int16_t>(details & 0xFFFFu);
}

// Compares the host's playing bit with the one from the last call and combines it with
// m_bStartPending, which acts as a toggle: it stops a playing synth and starts a stopped one. A
// host that has just stopped takes precedence over a pending request. Both edges of the host's
// transport are followed, so a host start also restarts a synth that was already playing by
// itself.
void Kriel::ProcessTransport()
{
    V_GUARD_BEGIN
    const unsigned host =
        m_pHostTimeRecord != nullptr ? static_cast<unsigned>(m_pHostTimeRecord->flags) & kVstTransportPlaying : 0u;
    const unsigned previous = m_timeInfo.m_uiPreviousHostTransportFlags & kVstTransportPlaying;
    m_timeInfo.m_bTransportChanged = false;
    if (host == 0 && !m_timeInfo.m_bPlaying && !m_timeInfo.m_bStartPending) {
        // Nothing runs and nothing is asked for.
    } else if (previous != 0 && host == 0) {
        ProcessTransportStopped();
    } else if (m_timeInfo.m_bPlaying && m_timeInfo.m_bStartPending) {
        ProcessTransportStopped();
    } else if (!m_timeInfo.m_bPlaying && m_timeInfo.m_bStartPending) {
        ProcessTransportStarted();
    } else if (previous == 0 && host != 0) {
        ProcessTransportStarted();
    }
    // Stored on each call, so a second call within the same block does not see the same edge
    // again.
    m_timeInfo.m_uiPreviousHostTransportFlags = host;
    // A start or stop may well move the position, and that is not to be treated as a jump as well.
    if (m_timeInfo.m_bTransportChanged)
        m_timeInfo.m_bPositionJumped = false;
    m_songInfoSetter.SetSongGate(m_timeInfo.m_bPlaying ? 1.0f : 0.0f);
    V_GUARD_END("ProcessTransport")
}

void Kriel::ProcessTransportStarted()
{
    V_GUARD_BEGIN
    m_timeInfo.m_bPlaying = true;
    // The request is used up here. Left set, it would meet m_bPlaying at the next ProcessTransport
    // and stop playback at once.
    m_timeInfo.m_bStartPending = false;
    // Without a valid host position playback starts at 0; otherwise the position already in
    // m_timeInfo stands.
    if (m_pHostTimeRecord == nullptr || (m_pHostTimeRecord->flags & kVstPpqPosValid) == 0)
        m_timeInfo.m_dSongPosition = 0.0;
    StartPatternsOnPlaybackStarted();
    if (m_pMessagePort != nullptr)
        m_pMessagePort->PostGlobalMessageToEditor(MessageType::e_updatePlayButtonState, SValue(true));
    m_timeInfo.m_bTransportChanged = true;
    ProcessMessages();
    V_GUARD_END("ProcessTransportStarted")
}

void Kriel::StartPatternsOnPlaybackStarted()
{
    // The engines take the first indices and the graph engines follow them, so one index reaches
    // both kinds.
    V_GUARD_BEGIN
    for (int index = 0; index < kNumberOfEngines + kNumberOfGraphEngines; ++index)
        StartPatternsOnPlaybackStartedForIndex(index);
    V_GUARD_END("StartPatternsOnPlaybackStarted")
}

void Kriel::StartPatternsOnPlaybackStarted(int engine)
{
    // Takes the engines only. An index that belongs to a graph engine is ignored, as is a negative
    // one.
    V_GUARD_BEGIN
    if (engine >= 0 && engine < kNumberOfEngines)
        StartPatternsOnPlaybackStartedForIndex(engine);
    V_GUARD_END("StartPatternsOnPlaybackStarted")
}

void Kriel::StartPatternsOnPlaybackStartedForIndex(int index)
{
    // The result is dereferenced directly, so the index must be in range. Both callers see to
    // that.
    EngineState& state = *GetAnyEngineState(index);
    // The play position is reset before the pattern is looked up, so an engine without a valid
    // pattern is rewound as well.
    state.SetProcessOffset(0.0);
    state.SetLastPlayPosition(-1.0);
    state.SetLastNumberOf16ths(-1);
    state.SetCurrentStep(0);
    state.SetCurrentSwingStep(0);
    state.SetIndexOfRecordingStep(0);
    const int current = state.GetCurrentPattern();
    const StepPattern* pattern = current >= 0 && current < Engine::kNumberOfPatterns
                                     ? GetAnyEnginePattern(index, static_cast<unsigned>(current))
                                     : nullptr;
    if (pattern == nullptr)
        return;
    const int mode = pattern->GetSyncMode();
    // In the two gate modes the gate starts closed. In the others it opens if the pattern's power
    // is on, and otherwise stays as it was.
    if (mode == StepPattern::e_syncGate || mode == StepPattern::e_syncGateRestart) {
        state.SetGateEnabled(false);
        m_stepSequencer.SetSyncPatternGateState(false);
    } else if (state.IsPatternPowerOn()) {
        state.SetGateEnabled(true);
        m_stepSequencer.SetSyncPatternGateState(true);
    }
    if (mode == StepPattern::e_syncSlaveRestart) {
        m_stepSequencer.SetSyncPatternNeedsToResyncToHost(true);
        state.SetNeedsResync(true);
    }
}

void Kriel::ProcessMessages()
{
    V_GUARD_BEGIN
    if (m_pMessagePort != nullptr)
        m_pMessagePort->ProcessSynthMessages();
    V_GUARD_END("ProcessMessages")
}

// Runs the queue on the calling thread while the host sends no blocks. Returns false without
// touching the queue if a block, a lock or another caller stands in the way, so the caller can try
// again later.
bool Kriel::ProcessMessagesWithoutBlocks()
{
    V_GUARD_BEGIN
    // A load that holds the lock runs the queue itself when it ends.
    if (m_pMessagePort == nullptr || !IsStreamQuiet() || IsSynthLocked())
        return false;
    // Sequentially consistent, as the block's mark and its look at the flag:
    // either this sees the block under way or the block sees the flag.
    if (m_bMessagesTakenOffBlock.exchange(true, std::memory_order_seq_cst))
        return false;
    // The flag is raised before this look. In the reverse order a block could begin between the
    // two steps and use the model together with the messages.
    if (IsBlockUnderWay()) {
        m_bMessagesTakenOffBlock.store(false, std::memory_order_seq_cst);
        return false;
    }
    try {
        ProcessMessages();
    } catch (...) {
        // If the flag stayed up after an exception, each later block from the host would be silent
        // and drop its events.
        m_bMessagesTakenOffBlock.store(false, std::memory_order_seq_cst);
        throw;
    }
    m_bMessagesTakenOffBlock.store(false, std::memory_order_seq_cst);
    return true;
    V_GUARD_END("ProcessMessagesWithoutBlocks")
}
