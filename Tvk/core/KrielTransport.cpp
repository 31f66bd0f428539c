// Transport messages and playback: the requests and states that the audio
// block reads (lock, play, stop, record, tempo, position, metronome), the
// per-engine performance modes, live pad hits and the pattern slot gates.
// Audio thread.

#include "core/Kriel.h"

#include "editor/BindingMap.h"

#include "effects/Convertor.h"

#include "model/GraphEngine.h"
#include "model/StepPattern.h"
#include "model/VoiceManager.h"

#include "VFoundation/VMethodGuard.h"

#include <cmath>

namespace {

// A pattern in one of these modes has its gate closed by StopPattern; in other modes it keeps
// running.
bool IsGateMode(int mode)
{
    return mode == StepPattern::e_syncGate || mode == StepPattern::e_syncGateRestart;
}

// The counterpart of IsGateMode: SetPatternSyncMode compares the two families to see whether a
// mode change has to move the gate.
bool IsSlaveMode(int mode)
{
    return mode == StepPattern::e_syncSlave || mode == StepPattern::e_syncSlaveRestart;
}

// Cuts across both families: e_syncGateRestart satisfies IsGateMode as well, so StartPattern
// rewinds it and StopPattern closes its gate.
bool IsRestartMode(int mode)
{
    return mode == StepPattern::e_syncSlaveRestart || mode == StepPattern::e_syncGateRestart;
}

} // namespace

// Most requests take effect here at once and are then echoed to the editor. Play and stop differ:
// they go through HandlePlaybackChange, which only records the wish and leaves m_bPlaying to be
// changed later.
void Kriel::HandleTransportMessage(Message* message)
{
    V_GUARD_BEGIN
    MessagePort* port = m_pMessagePort;
    // The converted index may be negative or lie past the drums. The state pointer is then null
    // and the setters are skipped, yet the per-engine updates below are still posted with that
    // index.
    const int engine = ConvertEngineIndex(message->GetEngineIndex());
    // The per-engine messages address a drum engine or nothing.
    EngineState* state = engine >= 0 && engine < kNumberOfEngines ? &m_engines[engine].GetEngineState() : nullptr;
    auto postGlobal = [port](MessageType::EMessageType type, const SValue& value = SValue()) {
        if (port != nullptr)
            port->PostMessageToEditor(type, -1, -1, -1, -1, -1, -1, value);
    };
    auto postEngine = [port, engine](MessageType::EMessageType type, const SValue& value = SValue()) {
        if (port != nullptr)
            port->PostMessageToEditor(type, engine, -1, -1, -1, -1, -1, value);
    };
    switch (message->GetMessageType()) {
    case MessageType::e_lockSynthThread:
        // The release order makes everything written before this store visible to a thread that
        // reads the flag with acquire.
        m_bSynthLocked.store(true, std::memory_order_release);
        break;
    case MessageType::e_unlockSynthThread:
        m_bSynthLocked.store(false, std::memory_order_release);
        break;
    case MessageType::e_resetKriel:
        ResetKriel();
        break;
    case MessageType::e_panic:
        ProcessTransportStopped();
        if (m_pVoiceManager != nullptr)
            m_pVoiceManager->DoPanic();
        PanicAllEffects();
        // A panic writes the state in force directly instead of asking through
        // HandlePlaybackChange, so the transport counts as stopped as soon as this message is
        // handled.
        m_timeInfo.m_bPlaying = false;
        postGlobal(MessageType::e_updatePlayButtonState, SValue(false));
        postGlobal(MessageType::e_updatePatternPosition, SValue(-1));
        postGlobal(MessageType::e_updateRecordButtonState, SValue(false));
        break;
    case MessageType::e_toggleRecord:
        // Cleared on every drum before the flag changes, both when recording goes on and when it
        // goes off.
        for (Engine& drum : m_engines)
            drum.GetEngineState().ClearGraphRecordLastCC(-1);
        // The message carries the new state, so sending true twice leaves recording on; nothing is
        // inverted here.
        m_timeInfo.m_bRecord = message->GetValue0().ValueAsBool();
        postGlobal(MessageType::e_updateRecordButtonState, SValue(m_timeInfo.m_bRecord));
        break;
    case MessageType::e_togglePlayback:
        // From the state already asked for: two toggles before the block
        // carries out the first leave the transport as it was.
        HandlePlaybackChange(!m_timeInfo.IsPlaybackWanted());
        break;
    case MessageType::e_setPlaybackState: {
        // The wanted state: asking for the state already in force changes nothing.
        const bool play = message->GetValue0().ValueAsBool();
        // Skipping the call also skips its side effects: the recording steps are not set back to 0
        // and no button update is posted.
        if (play != m_timeInfo.IsPlaybackWanted())
            HandlePlaybackChange(play);
        break;
    }
    case MessageType::e_retriggerPlayback:
        StartPatternsOnPlaybackStarted();
        break;
    case MessageType::e_toggleMetronome:
        m_timeInfo.m_bMetronome = message->GetValue0().ValueAsBool();
        // The metronome holds the inverse of the flag. Both must change together, which is why
        // ResetKriel repeats this line after resetting the time info.
        m_metronome.SetMuteStatus(!m_timeInfo.m_bMetronome);
        postGlobal(MessageType::e_updateMetronomeButtonState, SValue(m_timeInfo.m_bMetronome));
        break;
    case MessageType::e_toggleQuantize:
        m_timeInfo.m_bQuantise = message->GetValue0().ValueAsBool();
        postGlobal(MessageType::e_updateQuantizeButtonState, SValue(m_timeInfo.m_bQuantise));
        break;
    case MessageType::e_setTempo: {
        // A tempo of 0, below 0 or not finite would make the inverse tempo and
        // every position that follows from it meaningless: it is not stored.
        const double bpm = static_cast<double>(message->GetValue0().ValueAsFloat());
        if (std::isfinite(bpm) && bpm > 0.0)
            StoreTempo(bpm);
        // Posted for refused values too, and read from the stored tempo: at 120, a request for 0
        // stores nothing and answers 120, which brings the editor's display back in line.
        postGlobal(MessageType::e_updateSetTempo, SValue(static_cast<float>(m_timeInfo.m_dTempo)));
        break;
    }
    case MessageType::e_setCurrentTime:
        SetCurrentTime(message->GetValue0().ValueAsDouble());
        break;
    case MessageType::e_setNoteEraseState:
        if (state != nullptr)
            state->SetNoteEraseEnabled(message->GetValue0().ValueAsBool());
        postEngine(MessageType::e_updateEraseState, SValue(message->GetValue0().ValueAsBool()));
        break;
    case MessageType::e_setNoteRepeatState:
        if (state != nullptr)
            state->SetNoteRepeatEnabled(message->GetValue0().ValueAsBool());
        postEngine(MessageType::e_updateRepeatState, SValue(message->GetValue0().ValueAsBool()));
        break;
    case MessageType::e_setNoteRepeatBase:
        if (state != nullptr)
            state->SetNoteRepeatBase(message->GetValue0().ValueAsInt());
        postEngine(MessageType::e_updateRepeatCount, SValue(message->GetValue0().ValueAsInt()));
        break;
    case MessageType::e_setFullLevelState:
        if (state != nullptr)
            state->SetFullLevelEnabled(message->GetValue0().ValueAsBool());
        postEngine(MessageType::e_updateFullLevelState);
        break;
    case MessageType::e_setFullLevelLevel:
        if (state != nullptr) {
            // A level of 1.0 gives 127, and 0.5 gives 63.5, which is truncated to 63. NaN,
            // infinity and magnitudes from a million up become 0, since converting a float that
            // does not fit an int is undefined.
            const float level = message->GetValue0().ValueAsFloat() * 127.0f;
            // Truncated toward zero whatever the block's rounding mode.
            state->SetFullLevelVelocity(std::isfinite(level) && std::fabs(level) < 1e6f
                                            ? static_cast<int>(std::trunc(level))
                                            : 0);
        }
        postEngine(MessageType::e_updateFullLevelState);
        break;
    case MessageType::e_grabRetroRecording:
        if (GetPattern(kCurrentIndex, m_liCurrentEngineIndex) != nullptr)
            PostPatternChangedMessage();
        break;
    case MessageType::e_setMetronomeLevel:
        m_metronome.SetGain(message->GetValue0().ValueAsFloat());
        postGlobal(MessageType::e_updateMetronomeLevel);
        break;
    case MessageType::e_setMetronomeOutputLocation:
        m_metronome.SetOutputLocation(message->GetValue0().ValueAsInt());
        break;
    case MessageType::e_playSound:
        // Leaving here also protects the cast below, where a negative index would turn into a huge
        // unsigned one, and keeps SelectEngine from seeing an index that is no drum.
        if (state == nullptr)
            break;
        StartVoiceDelayed(Defines::kPadIsFromLiveMIDI, 0, static_cast<unsigned>(engine),
                          static_cast<unsigned>(message->GetValue0().ValueAsInt()),
                          static_cast<double>(message->GetValue1().ValueAsFloat()), 0.0);
        // Value 2 true marks an audition from the editor, which leaves the
        // current drum as it is.
        if (m_bPadSelectionFollowsMIDI && !message->GetValue2().ValueAsBool())
            SelectEngine(engine);
        break;
    default:
        // e_returnToZero, the pitched and preview sounds: nothing.
        break;
    }
    V_GUARD_END("HandleTransportMessage")
}

// Puts the state back first and tells the editor afterwards, so the tempo, metronome and quantise
// values posted are the ones in force after the reset. Without a port the reset still happens,
// only unannounced.
void Kriel::ResetKriel()
{
    for (LFOSettings& lfo : m_globalLFOs) {
        // Assigning a fresh object first means that no old value survives in a field that is not
        // set below.
        lfo = LFOSettings();
        lfo.m_fFrequency = 0.5f;
        lfo.m_fShape = 0.5f;
        lfo.m_fPhase = 0.5f;
        lfo.m_bRetrigger = true;
        lfo.m_bSync = true;
        lfo.m_liExtra = 0;
    }
    m_masterChannel.DoReset();
    if (m_pBindingMap != nullptr)
        m_pBindingMap->RemoveAllBindings();
    // Stopping comes before the time info is reset, so the stop still works on the old transport
    // state.
    ProcessTransportStopped();
    m_timeInfo.Reset();
    // Has to follow the reset of the time info, because it derives the mute status from the flag
    // as that reset left it.
    m_metronome.SetMuteStatus(!m_timeInfo.m_bMetronome);
    m_metronome.SetGain(Convertor::kConvertorGainBase);
    if (MessagePort* port = m_pMessagePort) {
        port->PostGlobalMessageToEditor(MessageType::e_updateMetronomeLevel);
        port->PostGlobalMessageToEditor(MessageType::e_updateAll);
        port->PostGlobalMessageToEditor(MessageType::e_updateMetronomeButtonState, SValue(m_timeInfo.m_bMetronome));
        port->PostGlobalMessageToEditor(MessageType::e_updateQuantizeButtonState, SValue(m_timeInfo.m_bQuantise));
        port->PostGlobalMessageToEditor(MessageType::e_updateMasterGain, SValue(Convertor::kConvertorGainBase));
        port->PostGlobalMessageToEditor(MessageType::e_updatePlayButtonState, SValue(false));
        port->PostGlobalMessageToEditor(MessageType::e_updatePatternPosition, SValue(-1));
        port->PostGlobalMessageToEditor(MessageType::e_updateRecordButtonState, SValue(false));
        port->PostGlobalMessageToEditor(MessageType::e_updateSetTempo, SValue(static_cast<float>(m_timeInfo.m_dTempo)));
        port->PostGlobalMessageToEditor(MessageType::e_updateBindingChanged);
    }
    SetCurrentTime(0.0);
}

// Records a wanted state and leaves m_bPlaying alone. Example: while stopped, play gives true !=
// false, so a change is pending; a stop arriving before it is carried out gives false != false,
// and nothing starts. The same holds the other way round for a stop taken back while playing.
void Kriel::HandlePlaybackChange(bool play)
{
    for (Engine& drum : m_engines)
        drum.GetEngineState().SetIndexOfRecordingStep(0);
    // Asking for the state in force cancels the change still pending.
    m_timeInfo.m_bStartPending = play != m_timeInfo.m_bPlaying;
    MessagePort* port = m_pMessagePort;
    if (play) {
        // A stop cancelled before it was carried out plays on from where it is.
        if (m_timeInfo.m_bStartPending) {
            // Both positions are set together, as in SetCurrentTime, but without the jump flag and
            // the resync requests raised there.
            m_timeInfo.m_dSongPosition = 0.0;
            m_timeInfo.m_dSubBlockSongPosition = 0.0;
        }
        // The button follows the request, not the moment at which playback really begins.
        if (port != nullptr)
            port->PostGlobalMessageToEditor(MessageType::e_updatePlayButtonState, SValue(true));
        return;
    }
    // Recording ends with the request itself, even though m_bPlaying may still be true until the
    // stop is carried out.
    m_timeInfo.m_bRecord = false;
    if (port != nullptr) {
        port->PostGlobalMessageToEditor(MessageType::e_updatePatternPosition, SValue(-1));
        port->PostGlobalMessageToEditor(MessageType::e_updatePlayButtonState, SValue(false));
        port->PostGlobalMessageToEditor(MessageType::e_updateRecordButtonState, SValue(false));
    }
}

// The comparison is exact, so asking for the position already held raises no jump and no resync.
// Any other value moves both positions and makes the sync pattern and the drums find their place
// again.
void Kriel::SetCurrentTime(double position)
{
    V_GUARD_BEGIN
    if (position == m_timeInfo.m_dSongPosition)
        return;
    m_timeInfo.m_dSongPosition = position;
    m_timeInfo.m_dSubBlockSongPosition = position;
    m_timeInfo.m_bPositionJumped = true;
    m_stepSequencer.SetSyncPatternNeedsToResyncToHost(true);
    for (Engine& drum : m_engines)
        drum.GetEngineState().SetNeedsResync(true);
    V_GUARD_END("SetCurrentTime")
}

// Expects a finite tempo above 0, which e_setTempo checks before calling, because the inverse is a
// plain division: 120 gives about 0.00833. Tempo and inverse must be changed together, so new code
// should set the tempo through here.
void Kriel::StoreTempo(double bpm)
{
    V_GUARD_BEGIN
    m_timeInfo.m_dTempo = bpm;
    m_timeInfo.m_dInverseTempo = 1.0 / bpm;
    m_timeInfo.m_dLastTempo = bpm;
    m_songInfoSetter.SetBpm(static_cast<float>(bpm));
    V_GUARD_END("StoreTempo")
}

// Numbers the drum engines first and the graph engines after them, so index kNumberOfEngines is
// graph engine 0. The index is not checked: callers must stay from 0 to below the sum of both
// counts.
EngineState* Kriel::GetAnyEngineState(int index)
{
    if (index < kNumberOfEngines)
        return &m_engines[index].GetEngineState();
    return &m_graphEngines[index - kNumberOfEngines].GetEngineState();
}

// Uses the same numbering as GetAnyEngineState, so one loop index serves both. Unlike the state,
// the pattern can be null, and callers test for it.
StepPattern* Kriel::GetAnyEnginePattern(int index, unsigned slot)
{
    if (index < kNumberOfEngines)
        return m_engines[index].GetPattern(slot);
    return m_graphEngines[index - kNumberOfEngines].GetPattern(slot);
}

// Opens the gate of every engine, whatever its mode and even if it has no pattern in the slot.
// Only patterns in a restart mode are also sent back to step 0 and asked to resync.
void Kriel::StartPattern(double phase, unsigned slot)
{
    m_stepSequencer.SetSyncPatternGateState(true);
    for (int index = 0; index < kNumberOfEngines + kNumberOfGraphEngines; ++index) {
        EngineState& state = *GetAnyEngineState(index);
        const StepPattern* pattern = GetAnyEnginePattern(index, slot);
        state.SetGateEnabled(true);
        if (pattern != nullptr && IsRestartMode(pattern->GetSyncMode())) {
            state.SetNeedsResync(true);
            m_stepSequencer.SetSyncPatternNeedsToResyncToHost(true);
            state.SetCurrentStep(0);
            // Graph engines keep their swing step.
            if (index < kNumberOfEngines)
                state.SetCurrentSwingStep(0);
        }
        // Must stay after the restart branch: when a phase is given, it also withdraws the resync
        // request just made for this engine. The request made to the sync pattern stays.
        if (phase != EngineState::kNoPhaseResync)
            state.SetNeedsResync(false);
    }
}

// Not the mirror image of StartPattern: engines without a pattern or in a slave mode keep their
// gate open, and no step is rewound.
void Kriel::StopPattern(unsigned slot)
{
    for (int index = 0; index < kNumberOfEngines + kNumberOfGraphEngines; ++index) {
        const StepPattern* pattern = GetAnyEnginePattern(index, slot);
        if (pattern == nullptr || !IsGateMode(pattern->GetSyncMode()))
            continue;
        // The sync pattern has a single gate shared by all engines, so one pattern in a gate mode
        // is enough to close it.
        m_stepSequencer.SetSyncPatternGateState(false);
        GetAnyEngineState(index)->SetGateEnabled(false);
    }
}

// The gate moves only when a pattern crosses from one family to the other. Going from e_syncSlave
// to e_syncSlaveRestart stores the mode and leaves gate and resync state alone. Locked patterns
// are passed over and keep their old mode.
void Kriel::SetPatternSyncMode(StepPattern::EPatternSyncMode mode, unsigned slot)
{
    const int newMode = static_cast<int>(mode);
    for (int index = 0; index < kNumberOfEngines + kNumberOfGraphEngines; ++index) {
        StepPattern* pattern = GetAnyEnginePattern(index, slot);
        if (pattern == nullptr || pattern->IsObjectLocked())
            continue;
        // Read before the new mode is stored, since the tests below need both.
        const int old = pattern->GetSyncMode();
        pattern->SetSyncMode(newMode);
        EngineState& state = *GetAnyEngineState(index);
        // The new mode is the same for the whole loop, so a single call can take only one of these
        // two branches and never pulls the shared gate both ways.
        if (IsSlaveMode(newMode) && IsGateMode(old)) {
            m_stepSequencer.SetSyncPatternGateState(true);
            m_stepSequencer.SetSyncPatternNeedsToResyncToHost(true);
            state.SetGateEnabled(true);
            state.SetNeedsResync(true);
        } else if (IsGateMode(newMode) && IsSlaveMode(old)) {
            // The engine now stays gated until StartPattern opens it again.
            m_stepSequencer.SetSyncPatternGateState(false);
            m_stepSequencer.SetSyncPatternNeedsToResyncToHost(true);
            state.SetGateEnabled(false);
            state.SetNeedsResync(true);
        }
    }
}
