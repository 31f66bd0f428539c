// Pattern messages: the edits of the step patterns and the pattern slot
// selection. Audio thread.

#include "core/Kriel.h"

#include "model/GraphEngine.h"
#include "model/StepPattern.h"

#include "VFoundation/VMethodGuard.h"

#include <cmath>

void Kriel::HandlePatternMessage(Message* message)
{
    V_GUARD_BEGIN
    const int engine = ConvertEngineIndex(message->GetEngineIndex());
    const int slot = ConvertPatternIndex(message->GetPatternIndex());
    // A message that names no existing engine and pattern is dropped.
    if (GetEngine(engine) == nullptr || GetPattern(slot, engine) == nullptr)
        return;
    const unsigned s = static_cast<unsigned>(slot);
    switch (message->GetMessageType()) {
    case MessageType::e_startPattern:
        StartPattern(message->GetValue1().ValueAsDouble(), s);
        return;
    case MessageType::e_stopPattern:
        StopPattern(s);
        return;
    case MessageType::e_setPatternSyncMode:
        SetPatternSyncMode(static_cast<StepPattern::EPatternSyncMode>(message->GetValue0().ValueAsInt()), s);
        break;
    default:
        return;
    }
    PostPatternChangedMessage();
    V_GUARD_END("HandlePatternMessage")
}

void Kriel::SelectPattern(unsigned slot)
{
    V_GUARD_BEGIN
    if (slot >= static_cast<unsigned>(Engine::kNumberOfPatterns))
        return;
    for (int index = 0; index < kNumberOfEngines + kNumberOfGraphEngines; ++index) {
        Engine& owner = index < kNumberOfEngines ? static_cast<Engine&>(m_engines[index])
                                                 : static_cast<Engine&>(m_graphEngines[index - kNumberOfEngines]);
        EngineState& state = owner.GetEngineState();
        const int current = state.GetCurrentPattern();
        const StepPattern* old =
            current >= 0 && current < Engine::kNumberOfPatterns ? owner.GetPattern(static_cast<unsigned>(current))
                                                                : nullptr;
        if (old != nullptr && (old->GetSyncMode() == StepPattern::e_syncGate ||
                               old->GetSyncMode() == StepPattern::e_syncGateRestart)) {
            m_stepSequencer.SetSyncPatternGateState(false);
            state.SetGateEnabled(false);
        }
        state.SetCurrentPattern(slot);
        const StepPattern* pattern = owner.GetPattern(slot);
        if (pattern == nullptr)
            continue;
        switch (pattern->GetSyncMode()) {
        case StepPattern::e_syncSlave:
            m_stepSequencer.SetSyncPatternGateState(true);
            state.SetGateEnabled(true);
            break;
        case StepPattern::e_syncSlaveRestart:
            m_stepSequencer.SetSyncPatternGateState(true);
            m_stepSequencer.SetSyncPatternNeedsToResyncToHost(true);
            state.SetGateEnabled(true);
            state.SetCurrentStep(0);
            state.SetCurrentSwingStep(0);
            state.SetNeedsResync(true);
            break;
        default:
            break;
        }
        const double position = m_timeInfo.m_dSubBlockSongPosition;
        const double length = pattern->GetPatternLengthInQN() * owner.GetTempoMultiplierFloat();
        // A pattern of no length starts where the position is.
        state.SetPatternTriggerPPQPos(length > 0.0 ? position - std::fmod(position, length) : position);
    }
    if (m_pMessagePort != nullptr)
        m_pMessagePort->PostMessageToEditor(MessageType::e_updateSelectedPatternChanged, 0, 0, -1,
                                            m_engines[0].GetEngineState().GetCurrentPattern(), -1, -1);
    V_GUARD_END("SelectPattern")
}
