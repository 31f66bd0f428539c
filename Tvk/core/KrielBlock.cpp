// The audio block: from the host's processReplacing to the filled outputs,
// the host's time information and transport, the sub-blocks at the frames of
// timed MIDI events and the master channel. Audio thread, except the few
// editor queries at the end.

#include "core/Kriel.h"

#include "model/GraphEngine.h"
#include "model/StepPattern.h"

#include "VFoundation/VMethodGuard.h"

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
    m_timeInfo.m_uiPreviousHostTransportFlags = host;
    if (m_timeInfo.m_bTransportChanged)
        m_timeInfo.m_bPositionJumped = false;
    m_songInfoSetter.SetSongGate(m_timeInfo.m_bPlaying ? 1.0f : 0.0f);
    V_GUARD_END("ProcessTransport")
}

void Kriel::ProcessTransportStarted()
{
    V_GUARD_BEGIN
    m_timeInfo.m_bPlaying = true;
    m_timeInfo.m_bStartPending = false;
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
    V_GUARD_BEGIN
    for (int index = 0; index < kNumberOfEngines + kNumberOfGraphEngines; ++index)
        StartPatternsOnPlaybackStartedForIndex(index);
    V_GUARD_END("StartPatternsOnPlaybackStarted")
}

void Kriel::StartPatternsOnPlaybackStarted(int engine)
{
    V_GUARD_BEGIN
    if (engine >= 0 && engine < kNumberOfEngines)
        StartPatternsOnPlaybackStartedForIndex(engine);
    V_GUARD_END("StartPatternsOnPlaybackStarted")
}

void Kriel::StartPatternsOnPlaybackStartedForIndex(int index)
{
    EngineState& state = *GetAnyEngineState(index);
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
