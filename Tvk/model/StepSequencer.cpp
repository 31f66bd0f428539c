/*
 * Finds the steps that fall into each sub-block of audio and starts their voices. Process visits
 * the engines in turn; ProcessEngine turns the song position into a window measured in sixteenths,
 * ReadAndPlayStep looks for steps inside that window, and StartVoice passes the hits to the voice
 * starter. EngineState carries the play position, the pattern offset and the current step from one
 * sub-block to the next, so an engine's sub-blocks have to be processed in order. A pending resync
 * is settled before steps are read, since it decides which step the window falls on.
 */
#include "model/StepSequencer.h"

#include "core/Message.h"
#include "core/MessagePort.h"
#include "effects/Convertor.h"
#include "model/Defines.h"
#include "model/Engine.h"
#include "model/EngineState.h"
#include "model/IVoiceStarter.h"
#include "model/Metronome.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/SwingTemplate.h"
#include "model/TimeInfo.h"
#include "model/Track.h"

#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cmath>

namespace {

// Halves away from zero, as the song position before the start needs.
long RoundHalfAwayFromZero(double value)
{
    // The cast cuts toward zero, so the half has to take the sign of the value: 2.5 gives 3 and
    // -2.5 gives -3.
    return value >= 0.0 ? static_cast<long>(value + 0.5) : static_cast<long>(value - 0.5);
}

// The engine's current pattern, or null when the stored index names none
// (Engine::GetPattern would log on the audio thread).
StepPattern* CurrentPatternOf(Engine* engine, const EngineState* state)
{
    if (engine == nullptr || state == nullptr)
        return nullptr;
    const int index = state->GetCurrentPattern();
    if (index < 0 || index >= Engine::kNumberOfPatterns)
        return nullptr;
    return engine->GetPattern(static_cast<unsigned>(index));
}

} // namespace

StepSequencer::StepSequencer(IStepSequencerDelegate* delegate) : m_pDelegate(delegate)
{
    m_randomiser.Seed();
}

StepSequencer::~StepSequencer() {}

void StepSequencer::SetRandomSeed(uint32_t seed)
{
    // The same generator decides step probability and is handed to the conversion of repeats, so
    // the seed affects both.
    m_randomiser.m_state = VRand::Spread(seed);
}

void StepSequencer::Process(double subBlockStart, double subBlockLength, int start, int end)
{
    V_GUARD_BEGIN
    TimeInfo* timeInfo = m_pDelegate->GetTimeInfo();
    // While the host is stopped nothing is touched, and each engine's state stays as the last
    // playing sub-block left it.
    if (timeInfo == nullptr || !timeInfo->m_bPlaying)
        return;
    for (unsigned e = 0; e < static_cast<unsigned>(Defines::kNumberOfEngines); ++e)
        ProcessEngine(e, subBlockStart, subBlockLength, start, end);
    V_GUARD_END("Process")
}

void StepSequencer::ProcessEngine(unsigned e, double subBlockStart, double subBlockLength, int start, int end)
{
    V_GUARD_BEGIN
    Engine* engine = m_pDelegate->GetEngine(static_cast<int>(e));
    EngineState* state = m_pDelegate->GetEngineState(static_cast<int>(e));
    TimeInfo* timeInfo = m_pDelegate->GetTimeInfo();
    if (engine == nullptr || state == nullptr || timeInfo == nullptr)
        return;

    // The engine's multiplier scales the tempo, so an engine at 2 runs through its pattern twice
    // as fast as the song.
    const double effectiveTempo = timeInfo->m_dTempo * engine->GetTempoMultiplierFloat();
    const double samplesPerSixteenth = timeInfo->m_fSampleRate / (effectiveTempo * Defines::kTempoIn16th);
    const double sixteenthsPerSample = 1.0 / samplesPerSixteenth;

    // The position in sixteenths at the start of the sub-block. Where m_dInverseTempo is the
    // reciprocal of m_dTempo, the tempo cancels out: a song position of 8 quarter notes with a
    // multiplier of 2 gives 64. A subBlockStart of 1 adds nothing, so samples are counted from 1
    // here.
    const double position = timeInfo->m_dSongPosition * timeInfo->m_dInverseTempo * 4.0 * effectiveTempo +
                            sixteenthsPerSample * (subBlockStart - 1.0);

    const long sixteenth = RoundHalfAwayFromZero(position);
    if (sixteenth != state->GetLastNumberOf16ths()) {
        // Only the current engine drives the metronome; otherwise each engine would send its own
        // click.
        if (static_cast<int>(e) == m_pDelegate->GetCurrentEngineIndex()) {
            Metronome* metronome = m_pDelegate->GetMetronome();
            StepPattern* pattern = CurrentPatternOf(engine, state);
            if (metronome != nullptr) {
                // The nearest sixteenth changes halfway between two, so a click is normally
                // announced ahead of time. At position 7.5 with 6000 samples per sixteenth,
                // sixteenth 8 is 3000 samples away. After a jump to 8.3 the offset is negative,
                // -1800.
                const int offset = static_cast<int>((static_cast<double>(sixteenth) - position) * samplesPerSixteenth);
                const double resolution = pattern != nullptr ? pattern->GetPatternResolutionFloatingPoint() : 1.0;
                const unsigned steps = pattern != nullptr ? static_cast<unsigned>(pattern->GetNumberOfSteps()) : 0u;
                metronome->ProgressClick(static_cast<unsigned>(sixteenth), offset, resolution, steps);
            }
        }
        state->SetLastNumberOf16ths(static_cast<int>(sixteenth));
    }

    const double windowEnd = position + sixteenthsPerSample * (subBlockLength - 1.0);
    // Starting from the last playback position joins the window to the previous one, so no step is
    // lost in a gap between them. A negative value means there is none to join.
    double windowStart = state->GetLastPlaybackPosition() >= 0.0 ? state->GetLastPlaybackPosition() : position;
    // The song has moved back, for example at a loop. The window then covers this sub-block alone,
    // which makes its start equal to position again.
    if (windowStart > windowEnd)
        windowStart = windowEnd + sixteenthsPerSample * (1.0 - subBlockLength);

    if (state->NeedsPhaseResync()) {
        StepPattern* pattern = CurrentPatternOf(engine, state);
        double offset = 0.0;
        if (pattern != nullptr) {
            const double p = timeInfo->m_dSubBlockSongPosition * timeInfo->m_dInverseTempo * 4.0 * effectiveTempo;
            // Chosen so that position plus offset lands on the requested phase. At p = 70 with a
            // length of 32 and a phase of 4, the offset is 4 - 6 = -2, and 68 is 4 into the third
            // pass.
            offset = state->GetPhaseResync() - std::fmod(p, pattern->GetPatternLengthIn16ths());
        }
        state->SetProcessOffset(offset);
        state->SetPhaseResync(EngineState::kNoPhaseResync);
        // Also clears the ordinary resync, which would otherwise replace the offset just set.
        state->SetNeedsResync(false);
    }

    if (state->NeedsResync()) {
        StepPattern* pattern = CurrentPatternOf(engine, state);
        const int mode = pattern != nullptr ? pattern->GetSyncMode() : StepPattern::e_syncSlave;
        // The restart modes make the window start at step 0 wherever the song is; the others keep
        // the pattern aligned with the song position.
        if (mode == StepPattern::e_syncSlaveRestart || mode == StepPattern::e_syncGateRestart)
            state->SetProcessOffset(-windowStart);
        else
            state->SetProcessOffset(0.0);
        state->SetNeedsResync(false);
    }

    ReadAndPlayStep(e, samplesPerSixteenth, start, end, windowStart, windowEnd);
    // Stored even when no pattern was played, so the next window does not reach back over this
    // one.
    state->SetLastPlayPosition(windowEnd);
    V_GUARD_END("ProcessEngine")
}

void StepSequencer::ReadAndPlayStep(unsigned e, double samplesPerSixteenth, int, int, double windowStart,
                                    double windowEnd)
{
    V_GUARD_BEGIN
    Engine* engine = m_pDelegate->GetEngine(static_cast<int>(e));
    EngineState* state = m_pDelegate->GetEngineState(static_cast<int>(e));
    StepPattern* pattern = CurrentPatternOf(engine, state);
    if (pattern == nullptr)
        return;
    const Track* track = pattern->GetTrack(0);
    const int n = pattern->GetNumberOfSteps();
    if (track == nullptr || n <= 0)
        return;

    const double res = pattern->GetPatternResolutionFloatingPoint();
    const double samplesPerStep = samplesPerSixteenth / res;
    const double offset = state->GetProcessOffset();

    // From here positions are in steps relative to t, the step nearest the window's start. A
    // window from 7.9 to 8.1 at 1/16 without offset gives t = 8, lo = -0.1 and hi = 0.1.
    const double o = res * (windowStart + offset);
    const long t = RoundHalfAwayFromZero(o);
    const double lo = o - static_cast<double>(t);
    const double hi = res * (windowEnd + offset) - static_cast<double>(t);

    const SwingTemplate& swingTemplate = engine->GetSwingTemplate();
    // At least 1, because the swing step is taken modulo this length.
    const int swingLength = std::max(1, swingTemplate.GetNumberOfSteps());
    MessagePort* port = m_pDelegate->GetMessagePort();

    const auto swingIndexOf = [swingLength](int swingStep) {
        const int from = swingStep < 0 ? 0 : swingStep;
        return static_cast<unsigned>(from < swingLength ? from : from % swingLength);
    };
    unsigned swingIndex = swingIndexOf(state->GetCurrentSwingStep());
    // The steps t - 1, t and t + 1 in the pattern: one division at most (none
    // where t - 1 is the last sub-block's or the one after), then a wrap.
    StepWrap& wrap = m_stepWraps[e < static_cast<unsigned>(Defines::kNumberOfEngines) ? e : 0];
    // The cached result holds only for the same pattern length, which is why n is compared as well
    // as the step.
    long b;
    if (wrap.steps == n && wrap.step == t - 1) {
        b = wrap.wrapped;
    } else if (wrap.steps == n && wrap.step == t - 2) {
        b = wrap.wrapped + 1 == n ? 0 : wrap.wrapped + 1;
    } else {
        b = (t - 1) % n;
        // The remainder takes the sign of the dividend: at t = 0 with 32 steps, -1 % 32 is -1 and
        // has to become 31.
        if (b < 0)
            b += n;
    }
    // Saved before the loop, which advances b.
    wrap = {t - 1, n, b};
    // The neighbours are tried too, since swing can push a step into a window nearest to another
    // one.
    for (int i = -1; i <= 1; ++i, b = b + 1 == n ? 0 : b + 1) {
        const int B = static_cast<int>(b);

        // Only the nearest step moves the current step. A lower number than before counts as a new
        // cycle, so a jump back in the song posts that message as well.
        if (i == 0 && B != state->GetCurrentStep()) {
            const int oldStep = state->GetCurrentStep();
            if (B < oldStep && port != nullptr)
                port->PostMessageToEditor(MessageType::e_updatePatternCycled, static_cast<int>(e), -1, -1,
                                          state->GetCurrentPattern(), -1, oldStep);
            state->SetCurrentStep(static_cast<unsigned>(B));
            const int swingStep = state->GetCurrentSwingStep();
            state->SetCurrentSwingStep(static_cast<unsigned>(((swingStep < 0 ? 0 : swingStep) + 1) % swingLength));
            // Steps 0 and 1 of this loop now use the new swing value, while step -1 has already
            // been judged with the old one.
            swingIndex = swingIndexOf(state->GetCurrentSwingStep());
            state->SetIndexOfRecordingStep(B);
            // The position advances even while the gate is closed; the editor is then sent -1
            // instead of the step.
            if (port != nullptr)
                port->PostMessageToEditor(MessageType::e_updatePatternPosition, static_cast<int>(e), -1, -1, -1,
                                          -1, -1, SValue(state->IsGateEnabled() ? B : -1));
        }

        const double swing = swingTemplate.GetStepValue(swingIndex) * engine->GetSwingTemplateDepth();
        const double x = i + swing;

        const Step* step = track->GetStep(B);
        // The window's end is excluded, so a step exactly on the border is left to the next
        // window. The negated comparisons also reject a position that is not a number.
        if (!step->IsStepOn() || !(lo <= x) || !(x < hi) || !state->IsGateEnabled())
            continue;
        // Probability 1 gives a threshold of 1, which no draw exceeds, so the step always passes.
        // Probability 0 still leaves 0.01, so it passes now and then.
        const double threshold = 0.01 + 0.99 * step->GetGraphStatus(Step::e_probability);
        const double r = std::min(1.0, std::max(0.0, static_cast<double>(m_randomiser.GetWhite(0.0f, 1.0f))));
        if (!(threshold >= r))
            continue;
        // The start offset is the distance from the window's start in samples: with lo = -0.1 and
        // 6000 samples per step, a step at x = 0 starts after 600. The velocity of 0 is replaced
        // in StartVoice by the step's own.
        StartVoice(B, 0, e, samplesPerStep, std::max(0.0, (x - lo) * samplesPerStep), 0, 0.0, false, 0.0);
    }
    V_GUARD_END("ReadAndPlayStep")
}

void StepSequencer::StartVoice(int stepIndex, unsigned trackIndex, unsigned e, double stepLength,
                               double startOffset, unsigned velocity, double extra1, bool live, double extra2)
{
    V_GUARD_BEGIN
    Engine* engine = m_pDelegate->GetEngine(static_cast<int>(e));
    EngineState* state = m_pDelegate->GetEngineState(static_cast<int>(e));
    StepPattern* pattern = CurrentPatternOf(engine, state);
    if (pattern == nullptr)
        return;
    const Track* track = pattern->GetTrack(trackIndex);
    if (track == nullptr)
        return;
    const Step* step = track->GetStep(stepIndex);
    const int patternIndex = state->GetCurrentPattern();

    const bool playable =
        GetTrackPlaybackStatusFromMuteSolo(e, static_cast<unsigned>(patternIndex), trackIndex);
    // A live hit keeps the caller's velocity and ignores the track's mute and solo.
    if (!live) {
        if (!playable)
            return;
        velocity = static_cast<unsigned>(
            Convertor::ConvertNormalisedValueToVelocity(step->GetGraphStatus(Step::e_velocity)));
    }

    // Applies to live hits too. An engine in a link group goes on to the voice starter even when
    // muted.
    if (m_pDelegate->IsEngineEffectivelyMuted(static_cast<int>(e)) && engine->GetLinkGroup() == 0)
        return;

    IVoiceStarter* voices = m_pDelegate->GetVoiceManager();
    if (voices == nullptr)
        return;

    const double start = std::max(startOffset, 0.0);
    const int repeats = Convertor::ConvertNormalisedValueToRepeats(
        Convertor::ConvertGraphValueToSynthesisVariant(step, track, Step::e_repeats, true, m_randomiser));
    // Repeats share the step evenly: 4 in a step of 6000 samples start 1500 apart. With a single
    // hit k stays 0, so the -1 has no effect.
    const double spacing = (repeats >= 2 && !live) ? stepLength / repeats : -1.0;

    for (int k = 0; k < repeats; ++k) {
        const double at = start + k * spacing;
        // Each repeat is given a full step length from its own start, so repeats overlap; a live
        // hit gets -1 instead of a stop time.
        const double stop = live ? -1.0 : at + stepLength;
        voices->NoteOn(trackIndex, e, stepIndex, patternIndex, live, 0, velocity, at, stop, extra2, extra1);
    }
    V_GUARD_END("StartVoice")
}

bool StepSequencer::GetTrackPlaybackStatusFromMuteSolo(unsigned e, unsigned patternIndex, unsigned trackIndex)
{
    V_GUARD_BEGIN
    if (patternIndex >= static_cast<unsigned>(Engine::kNumberOfPatterns))
        return false;
    Engine* engine = m_pDelegate->GetEngine(static_cast<int>(e));
    if (engine == nullptr)
        return false;
    StepPattern* pattern = engine->GetPattern(patternIndex);
    const Track* track = pattern != nullptr ? pattern->GetTrack(trackIndex) : nullptr;
    if (track == nullptr)
        return false;
    // Mute is tested before solo, so a track that is both stays silent.
    if (track->IsMuted())
        return false;
    if (track->IsSoloed())
        return true;
    // A solo in another engine silences this track. It is looked up at the same patternIndex, and
    // it counts even if that other track is muted.
    for (unsigned other = 0; other < static_cast<unsigned>(Defines::kNumberOfEngines); ++other) {
        if (other == e)
            continue;
        Engine* otherEngine = m_pDelegate->GetEngine(static_cast<int>(other));
        StepPattern* otherPattern = otherEngine != nullptr ? otherEngine->GetPattern(patternIndex) : nullptr;
        const Track* otherTrack = otherPattern != nullptr ? otherPattern->GetTrack(0) : nullptr;
        if (otherTrack != nullptr && otherTrack->IsSoloed())
            return false;
    }
    return true;
    V_GUARD_END("GetTrackPlaybackStatusFromMuteSolo")
}

void StepSequencer::SetSyncPatternGateState(bool gate)
{
    // Closing the gate sets the step back to 0; opening it leaves the step as it is.
    m_bSyncPatternGate = gate;
    if (!gate)
        m_liSyncPatternCurrentStep = 0;
}

void StepSequencer::SetSyncPatternNeedsToResyncToHost(bool needs)
{
    m_bSyncPatternNeedsResyncToHost = needs;
    if (needs)
        m_liSyncPatternCurrentStep = 0;
}

void StepSequencer::SyncToSyncPattern(bool follow) { m_bFollowsSyncPattern = follow; }

void StepSequencer::SetNumberOfStepsInSyncPattern(unsigned steps)
{
    m_uiSyncPatternStepCount = steps;
    // A new length sets the step to -1, not to the 0 used by the gate and the host resync.
    m_liSyncPatternCurrentStep = -1;
}
