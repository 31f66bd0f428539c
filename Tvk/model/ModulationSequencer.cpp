/*
 * Renders two LFOs and, while the transport plays, four step-driven curves into the delegate's
 * temporary buffers. Process runs the LFOs over the whole sub-block and then cuts it into slices.
 * For each slice and graph, one ProcessGraph overload looks for a step start and writes m_pending,
 * and the other then counts that segment down while it renders. When the countdown ends,
 * StartSegment moves the segment into m_current and sets up m_glides, which carry the curve on
 * across slices and sub-blocks.
 */
#include "model/ModulationSequencer.h"

#include "core/Message.h"
#include "core/MessagePort.h"
#include "model/GraphEngine.h"
#include "model/Step.h"
#include "model/StepPattern.h"
#include "model/TimeInfo.h"
#include "model/Track.h"
#include "model/voice/VoiceMath.h"

#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDefaultTempo = 120.0;

// Half away from zero, as the step sequencer rounds positions.
double RoundHalfAwayFromZero(double value)
{
    // std::trunc cuts towards zero, so 2.5 becomes 3 and -2.5 becomes -3.
    return value >= 0.0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
}

// The graph engine's current pattern, without the engine's out-of-range log.
StepPattern* CurrentPatternOf(GraphEngine& engine)
{
    const int index = engine.GetEngineState().GetCurrentPattern();
    if (index < 0 || index >= Engine::kNumberOfPatterns)
        return nullptr;
    return engine.GetPattern(static_cast<unsigned>(index));
}

// A missing track or step counts as velocity 0, so a segment can still be built from it.
float VelocityOfStep(const Track* track, long long step)
{
    if (track == nullptr)
        return 0.0f;
    const Step* s = track->GetStep(static_cast<int>(step));
    return s != nullptr ? s->GetGraphStatus(Step::e_velocity) : 0.0f;
}

} // namespace

// The delegate is not owned and must outlive this object. It may be null: the process methods then
// return without rendering.
ModulationSequencer::ModulationSequencer(IModulationSequencerDelegate* delegate) : m_pDelegate(delegate) {}

ModulationSequencer::~ModulationSequencer() = default;

// A glide already under way keeps the per-sample increment worked out at the old rate; the new
// rate reaches it when StartSegment next runs.
void ModulationSequencer::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
    for (LFO& lfo : m_lfos)
        lfo.SetSampleRate(rate);
}

void ModulationSequencer::Process(double subBlockStart, double /*subBlockLength*/, int start, int end)
{
    V_GUARD_BEGIN
    const int n = end - start;
    ProcessLFO(0, start, n);
    ProcessLFO(1, start, n);

    const TimeInfo* timeInfo = m_pDelegate != nullptr ? m_pDelegate->GetTimeInfo() : nullptr;
    // With the transport stopped, the countdowns and glides stay as they are, so a pending segment
    // waits instead of expiring. The LFOs have already run by this point.
    if (timeInfo == nullptr || !timeInfo->m_bPlaying || n <= 0)
        return;

    // Slices keep a new segment within one slice of its step time.
    for (int done = 0; done < n; done += kSubProcessBlockSize) {
        const int s = std::min(kSubProcessBlockSize, n - done);
        const int sliceStart = start + done;
        for (unsigned g = 0; g < kNumberOfGraphs; ++g) {
            // Scheduling comes before rendering because the countdown it sets is counted from the
            // first frame of this same slice.
            ProcessGraph(g, subBlockStart + done, s, sliceStart, sliceStart + s);
            ProcessGraph(g, sliceStart, s);
        }
    }
    V_GUARD_END("Process")
}

void ModulationSequencer::ProcessLFO(unsigned index, int start, int count)
{
    V_GUARD_BEGIN
    if (index >= kNumberOfGlobalLFOs || m_pDelegate == nullptr)
        return;
    LFOSettings settings;
    m_pDelegate->GetLFOInfo(index, settings);
    const TimeInfo* timeInfo = m_pDelegate->GetTimeInfo();
    const double tempo = timeInfo != nullptr ? timeInfo->m_dTempo : kDefaultTempo;
    const float rate = LFO::ComputeLFORate(settings.m_fFrequency, settings.m_bSync, static_cast<float>(tempo));
    LFO& lfo = m_lfos[index];
    // Rate and shape are updated before the buffer check, so the LFO follows its settings even
    // when nothing is rendered.
    lfo.Initialize(rate, settings.m_fShape);
    float* buffer = m_pDelegate->GetTemporaryAudioBuffer(kFirstLFOBuffer + index);
    if (buffer == nullptr || count <= 0 || start < 0)
        return;
    if (!m_bLFOsHeard) {
        lfo.Skip(count);
        return;
    }
    lfo.Process(buffer + start, count);
    V_GUARD_END("ProcessLFO")
}

// Turns the slice into a time window in 16ths, finds the pattern step nearest to its start, and
// tests that step and its two neighbours, moved by swing, for a start inside the window. A hit
// fills m_pending, and a later hit in the same window replaces an earlier one. No audio buffer is
// touched here.
void ModulationSequencer::ProcessGraph(unsigned graph, double sliceStart, double sliceLength, int /*start*/,
                                       int /*end*/)
{
    V_GUARD_BEGIN
    if (graph >= kNumberOfGraphs || m_pDelegate == nullptr)
        return;
    GraphEngine* engine = m_pDelegate->GetGraphEngine(static_cast<int>(graph));
    const TimeInfo* timeInfo = m_pDelegate->GetTimeInfo();
    if (engine == nullptr || timeInfo == nullptr)
        return;
    EngineState& state = engine->GetEngineState();
    StepPattern* pattern = CurrentPatternOf(*engine);
    if (pattern == nullptr)
        return;

    const double effectiveTempo = timeInfo->m_dTempo * engine->GetTempoMultiplierFloat();
    // The negated test also refuses a NaN tempo, and it keeps zero out of the division below.
    if (!(effectiveTempo > 0.0))
        return;
    // A 16th lasts 15 / tempo seconds: at 48000 Hz and a tempo of 120 that is 6000 samples.
    const double samplesPerSixteenth = m_sampleRate * 15.0 / effectiveTempo;
    const double sixteenthsPerSample = 1.0 / samplesPerSixteenth;
    const double position = timeInfo->m_dSongPosition * timeInfo->m_dInverseTempo * 4.0 * effectiveTempo +
                            (sliceStart - 1.0) * sixteenthsPerSample;
    state.SetLastNumberOf16ths(static_cast<int>(RoundHalfAwayFromZero(position)));

    // For a 16-frame slice at frame 0, position stands at frame -1 and the window ends at frame
    // 14.
    const double windowEnd = position + (sliceLength - 1.0) * sixteenthsPerSample;
    // A negative stored position means there is none to continue from. A stored position beyond
    // the window's end, as after a jump back, is dropped as well; otherwise the window would be
    // empty.
    double windowStart = state.GetLastPlaybackPosition() >= 0.0 ? state.GetLastPlaybackPosition() : position;
    if (windowStart > windowEnd)
        windowStart = position;

    // Chooses the offset that puts the pattern at the requested phase. With a length of 16, p = 37
    // and a phase of 3, the offset is 3 - 5 = -2, and 37 - 2 = 35 is again 3 within the pattern.
    // The plain resync flag is cleared too, or the next block would overwrite this offset.
    if (state.NeedsPhaseResync()) {
        const double p = timeInfo->m_dSubBlockSongPosition * timeInfo->m_dInverseTempo * 4.0 * effectiveTempo;
        const double length = pattern->GetPatternLengthIn16ths();
        state.SetProcessOffset(length > 0.0 ? state.GetPhaseResync() - std::fmod(p, length) : 0.0);
        state.SetPhaseResync(EngineState::kNoPhaseResync);
        state.SetNeedsResync(false);
    }
    if (state.NeedsResync()) {
        const int mode = pattern->GetSyncMode();
        const bool restarts = mode == StepPattern::e_syncSlaveRestart || mode == StepPattern::e_syncGateRestart;
        // An offset of -windowStart makes the sum below zero, so a restarting pattern begins at
        // its first step.
        state.SetProcessOffset(restarts ? -windowStart : 0.0);
        state.SetNeedsResync(false);
    }

    const long long steps = pattern->GetNumberOfSteps();
    if (steps > 0) {
        // The resolution is in steps per 16th: at 6000 samples per 16th, a value of 2 gives 3000
        // samples per step.
        const double res = pattern->GetPatternResolutionFloatingPoint();
        const double samplesPerStep = samplesPerSixteenth / res;
        const double offset = state.GetProcessOffset();
        const double o = res * (windowStart + offset);
        const double t = RoundHalfAwayFromZero(o);
        // Window edges are measured in steps from the nearest step t. If o is 4.99875, t is 5 and
        // lo is -0.00125; with 6000 samples per step and no swing, step 5 then gets a countdown of
        // 7 (7.5 cut down).
        const double lo = o - t;
        const double hi = res * (windowEnd + offset) - t;
        const SwingTemplate& swingTemplate = engine->GetSwingTemplate();
        const long long swingLength = std::max(1, swingTemplate.GetNumberOfSteps());
        const double swingDepth = engine->GetSwingTemplateDepth();
        const Track* track = pattern->GetTrack(0);
        const long long first = static_cast<long long>(t);

        // The candidates' steps and swing entries, one division each for the
        // first and a step on with a wrap for the others.
        long long b = (first - 1) % steps;
        // The remainder keeps the sign of the dividend: with first = 0 and 16 steps, -1 % 16 is
        // -1, which becomes step 15.
        if (b < 0)
            b += steps;
        long long swingStep = b % swingLength;
        for (int i = -1; i <= 1; ++i) {
            if (i > -1) {
                b = b + 1 == steps ? 0 : b + 1;
                // Swing starts over with the pattern, even in mid-template: with 6 steps and a
                // swing length of 4, steps 4 and 5 take entries 0 and 1, then step 0 takes entry 0
                // again.
                swingStep = b == 0 || swingStep + 1 == swingLength ? 0 : swingStep + 1;
            }
            const long long next = b + 1 == steps ? 0 : b + 1;

            // The editor is told only when the nearest step changes, not on every slice. While the
            // gate is off it gets -1 instead of the step.
            if (i == 0 && b != state.GetCurrentStep()) {
                state.SetCurrentStep(static_cast<unsigned>(b));
                MessagePort* port = m_pDelegate->GetMessagePort();
                if (port != nullptr) {
                    port->PostMessageToEditor(MessageType::e_updateGraphPosition, static_cast<int>(graph), -1, -1,
                                              -1, -1, -1, SValue(state.IsGateEnabled() ? static_cast<int>(b) : -1));
                }
            }

            // Each candidate step takes its own swing entry.
            const double swing = swingTemplate.GetStepValue(static_cast<unsigned>(swingStep)) * swingDepth;
            // Swing shifts a start by a fraction of a step: 0.25 at 6000 samples per step is 1500
            // samples late. That can move a neighbouring step into the window.
            const double x = i + swing;
            // The end is exclusive, so a step exactly on it is left to a window that starts there.
            // With the gate off nothing is scheduled, and the running glide goes on to its end and
            // holds.
            if (lo <= x && x < hi && state.IsGateEnabled()) {
                Segment& pending = m_pending[graph];
                pending.m_liCountdown = static_cast<int>(std::max(0.0, (x - lo) * samplesPerStep));
                pending.m_fFrom = VelocityOfStep(track, b);
                pending.m_fTo = VelocityOfStep(track, next);
            }
        }
    }
    // Stored even when the pattern has no steps or the gate is off.
    state.SetLastPlayPosition(windowEnd);
    V_GUARD_END("ProcessGraph")
}

void ModulationSequencer::ProcessGraph(unsigned graph, int start, int count)
{
    V_GUARD_BEGIN
    if (graph >= kNumberOfGraphs || m_pDelegate == nullptr || count <= 0 || start < 0)
        return;
    float* buffer = m_pDelegate->GetTemporaryAudioBuffer(kFirstGraphBuffer + graph);
    if (buffer == nullptr)
        return;
    Glide& glide = m_glides[graph];
    Segment& pending = m_pending[graph];
    float* out = buffer + start;
    // A flat segment (zero range) adds +0 whatever the power is, as long as
    // the power is finite (x in 0..1 to a power of at least 0): the library
    // call is skipped there and at x = 1, and the curve keeps its bits.
    float exponent = 0.0f;
    bool flat = false;
    const auto segmentStarted = [&] {
        exponent = 4.0f * glide.m_fSlew + 1.0f;
        flat = glide.m_fRange == 0.0f && exponent >= 0.0f;
    };
    segmentStarted();
    // Runs up to the sample at which the pending segment starts. On a flat
    // segment every sample has the same value and only the phase moves.
    for (int k = 0; k < count;) {
        const int due = pending.m_liCountdown;
        // The sample at which the countdown reaches 0 still belongs to the old segment. With a
        // countdown of 5 and 16 frames, 6 samples are rendered, the new segment starts, and the
        // other 10 follow it; a countdown of 20 renders all 16 and leaves 4.
        const int run = due >= 0 && due < count - k ? due + 1 : count - k;
        const float from = m_current[graph].m_fFrom;
        if (flat) {
            glide.m_fPhase = VoiceMath::AddRepeatedly(glide.m_fPhase, glide.m_fPhaseIncrement, run);
            const float value = glide.m_fSlew * (glide.m_fBase + glide.m_fRange * 0.0f) + (1.0f - glide.m_fSlew) * from;
            std::fill(out + k, out + k + run, value);
        } else {
            // The glide in locals: the stores to out cannot change it.
            float phase = glide.m_fPhase;
            const float increment = glide.m_fPhaseIncrement;
            const float base = glide.m_fBase;
            const float range = glide.m_fRange;
            const float slew = glide.m_fSlew;
            for (int i = k; i < k + run; ++i) {
                phase += increment;
                const float x = std::min(1.0f, std::max(0.0f, phase));
                const float power = x == 1.0f ? 1.0f : std::pow(x, exponent);
                const float curve = base + range * power;
                // Slew sets both the bend and the depth of the glide. From 0.2 to 0.8 with slew
                // 0.5 the exponent is 3; at phase 0.5 the curve is 0.2 + 0.6 x 0.125 = 0.275 and
                // the output 0.2375. With slew 0 the output stays at the from value.
                out[i] = slew * curve + (1.0f - slew) * from;
            }
            glide.m_fPhase = phase;
        }
        k += run;
        // Idle countdowns rest at kNoSegment rather than running on for
        // hours until they wrap round and fire a stale segment.
        if (due > kNoSegment)
            pending.m_liCountdown = due - run;
        if (due >= 0 && due < run) {
            StartSegment(graph);
            segmentStarted();
        }
    }
    V_GUARD_END("ProcessGraph")
}

// Relies on its caller having checked graph and m_pDelegate.
void ModulationSequencer::StartSegment(unsigned graph)
{
    Segment& pending = m_pending[graph];
    Segment& current = m_current[graph];
    Glide& glide = m_glides[graph];
    current.m_liCountdown = kNoSegment;
    current.m_fFrom = pending.m_fFrom;
    current.m_fTo = pending.m_fTo;
    // Back to kNoSegment, so the same segment cannot fire twice.
    pending = Segment();

    // Without an engine to time it the segment holds its from value.
    float stepRate = 0.0f;
    float slew = 0.0f;
    GraphEngine* engine = m_pDelegate->GetGraphEngine(static_cast<int>(graph));
    const TimeInfo* timeInfo = m_pDelegate->GetTimeInfo();
    StepPattern* pattern = engine != nullptr ? CurrentPatternOf(*engine) : nullptr;
    if (pattern != nullptr && timeInfo != nullptr) {
        const float samplesPerStep =
            static_cast<float>(TimeInfo::SamplesPerStep(timeInfo->m_dTempo, engine->GetTempoMultiplierFloat(),
                                                        m_sampleRate, pattern->GetPatternResolutionFloatingPoint()));
        // A step shorter than a frame glides within the frame.
        stepRate = samplesPerStep >= 1.0f ? 1.0f / samplesPerStep : 1.0f;
        slew = engine->GetSlew(static_cast<unsigned>(engine->GetEngineState().GetCurrentPattern()));
    }
    glide.m_fStepRate = stepRate;
    glide.m_fSlew = slew;
    glide.m_fBase = std::min(current.m_fFrom, current.m_fTo);
    glide.m_fRange = std::fabs(current.m_fTo - current.m_fFrom);
    glide.m_bRising = current.m_fTo > current.m_fFrom;
    // A falling glide runs the phase from 1 down to 0 over the same base and range, so it starts
    // at the higher value and ends at the lower. Equal ends give a zero range, which renders as
    // flat.
    glide.m_fPhase = glide.m_bRising ? 0.0f : 1.0f;
    glide.m_fPhaseIncrement = glide.m_bRising ? stepRate : -stepRate;
}

void ModulationSequencer::Retrigger(unsigned index)
{
    if (index >= kNumberOfGlobalLFOs || m_pDelegate == nullptr)
        return;
    LFOSettings settings;
    m_pDelegate->GetLFOInfo(index, settings);
    if (settings.m_bRetrigger)
        m_lfos[index].Reset(settings.m_fPhase);
}

int ModulationSequencer::GetPendingCountdown(unsigned graph) const
{
    // An invalid graph gives the same answer as an idle one.
    return graph < kNumberOfGraphs ? m_pending[graph].m_liCountdown : kNoSegment;
}
