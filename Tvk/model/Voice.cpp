#include "model/Voice.h"

#include "model/ModulationSequencer.h"
#include "model/Engine.h"
#include "model/IVoiceDelegate.h"
#include "model/IVoiceHandlerDelegate.h"
#include "model/TimeInfo.h"
#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "core/HandOverMessages.h"
#include "core/MessagePort.h"

#include "effects/Convertor.h"
#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include "VFoundation/VFloatBufferOps.h"
#include "VFoundation/VFpuMode.h"
#include "VFoundation/VMethodGuard.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>

V_DEFINE_CLASS(Voice, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(Voice)

namespace {

using EP = Engine::EEngineParameters;
using VoiceMath::Clamp01;

// A buffer-driven source takes the largest of the first n - 1 samples of a
// slice of n frames; a one-frame slice leaves it as it was.
inline void TakeSliceMaximum(float& value, const float* buffer, int frames)
{
    if (buffer != nullptr && frames > 1)
        nimvarSIMD_VectorMax(&value, buffer, frames - 1);
}

inline bool IsOn(float value)
{
    return value >= 0.5f;
}

// Whether an effect slot follows the voice's sources (a modulated
// parameter, or a mix cell that is not negligible).
bool IsEffectModulated(const Effect& effect)
{
    for (int p = 0; p < Effect::kNumberOfParameters; ++p)
        if (effect.IsParameterModulated(static_cast<unsigned>(p)))
            return true;
    return effect.IsMixModulated();
}

} // namespace

Voice::Voice(bool /*flag*/) : VObject(TheClass())
{
    ClearHistories();
    m_step.Initialize();
    Initialize();
    m_oscillator.SetBlockSize(kSubProcessBlockSize);
}

Voice::~Voice() = default;

void Voice::ClearHistories()
{
    for (VArray1<float>& history : m_histories)
        history.SetCount(0);
    m_liHistoryReadPosition = 0;
    m_liHistoryLength = 0;
}

void Voice::Initialize()
{
    V_GUARD_BEGIN
    m_liState = e_idle;
    m_dStartOffset = 0.0;
    m_liVelocity = 127;
    m_liEngineIndex = 0;
    m_liStepIndex = 0;
    m_liPatternIndex = 0;
    m_bLive = false;
    m_liHistoryReadPosition = 0;
    if (m_pDelegate != nullptr)
        m_pEngine = m_pDelegate->GetEngine(0);
    V_GUARD_END("Voice::Initialize")
}

void Voice::Initialize(const Step& step, double offset, double /*unused*/, unsigned engine, int stepIndex,
                       unsigned pattern, bool live, unsigned velocity, double /*endOffset*/, double extraTime)
{
    V_GUARD_BEGIN
    m_step = step;
    m_dStartOffset = offset;
    m_liCutFrame = kNoCut;
    m_liEngineIndex = static_cast<int32_t>(engine);
    m_liStepIndex = stepIndex;
    m_liPatternIndex = static_cast<int32_t>(pattern);
    m_bLive = live;
    if (live) {
        m_liVelocity = static_cast<int32_t>(velocity);
        if (stepIndex != kPadIsFromLiveMIDI)
            m_step.Initialize();
    } else {
        m_liVelocity = 0;
    }
    m_liState = e_waiting;
    m_bSoundEnded = false;
    DropCarry();
    m_dExtraTime = extraTime;
    m_pEngine = m_pDelegate != nullptr ? m_pDelegate->GetEngine(m_liEngineIndex) : nullptr;
    ClearHistories();
    V_GUARD_END("Voice::Initialize")
}

void Voice::SetVoiceDelegate(IVoiceDelegate* delegate)
{
    V_GUARD_BEGIN
    m_pDelegate = delegate;
    SetupBuffers();
    V_GUARD_END("Voice::SetVoiceDelegate")
}

void Voice::SetupBuffers()
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    m_bBuffersReady = true;
    for (unsigned i = 0; i < static_cast<unsigned>(kNumberOfWorkBuffers); ++i) {
        m_buffers[i] = m_pDelegate->GetTemporaryAudioBuffer(i);
        m_bBuffersReady = m_bBuffersReady && m_buffers[i] != nullptr;
    }
    V_GUARD_END("Voice::SetupBuffers")
}

void Voice::SetSampleRate(float rate)
{
    V_GUARD_BEGIN
    m_fSampleRate = rate;
    m_filter.SetSampleRate(rate);
    m_oscillator.SetSampleRate(rate);
    m_noise.SetSampleRate(rate);
    m_lfo1.SetSampleRate(rate);
    m_lfo2.SetSampleRate(rate);
    m_ampEnvelope.SetSampleRate(rate);
    m_fastEnvelope.SetSampleRate(rate);
    m_slowEnvelope.SetSampleRate(rate);
    m_preDrive.SetSampleRate(rate);
    m_postDrive.SetSampleRate(rate);
    m_sampleAndHold.SetSampleRate(rate);
    m_transformer.SetSampleRate(rate);
    V_GUARD_END("Voice::SetSampleRate")
}

void Voice::SetBlockSize(int frames)
{
    V_GUARD_BEGIN
    // The filter runs one slice at a time, whatever the block; a slice may
    // run past a block shorter than itself.
    m_filter.SetBlockSize(kSubProcessBlockSize);
    m_liBlockSize = std::max(frames, 0);
    const int entries = GetHistoryCapacityForBlock(frames);
    for (VArray1<float>& history : m_histories)
        if (entries > history.Capacity())
            history.Expand(entries - history.Capacity());
    SetupBuffers();
    V_GUARD_END("Voice::SetBlockSize")
}

int Voice::GetHistoryCapacityForBlock(int frames)
{
    // One record per slice of a span, one more where a start offset splits a
    // slice, one per repeat of the burst (a repeat ends a slice early) and
    // the one taken after the last slice.
    const int slices = (std::max(frames, 0) + kSubProcessBlockSize - 1) / kSubProcessBlockSize;
    return slices + 2 + InputTransformer::kMaximumRepeats;
}

// ---- processing ----------------------------------------------------------

void Voice::Process(int start, int end, float** /*outputs*/)
{
    V_GUARD_BEGIN
    BeginSpan(start, end);
    RunSlicesAlone();
    StoreVisualizerParameters();
    V_GUARD_END("Voice::Process")
}

void Voice::RunSlicesAlone()
{
    if (!m_stage.closing)
        return;
    VFpuModeUnlessSet rounding(VFpuMode::eRoundDown);
    const unsigned mode = VoiceMath::CurrentInputMode();
    while (BeginSlice(mode)) {
        RunSliceNoiseAlone();
        const unsigned n = static_cast<unsigned>(m_stage.frames);
        if (Distortion* drive = GetSlicePreDrive())
            drive->Process(m_sliceLeft, m_sliceRight, n);
        if (VoiceFilter* filter = GetSliceFilter())
            filter->ProcessStereo(m_sliceLeft, m_sliceRight, n, 1.0f / static_cast<float>(n));
        if (Distortion* drive = GetSlicePostDrive())
            drive->Process(m_sliceLeft, m_sliceRight, n);
        FinishSlice(m_buffers[e_bufferEngineSumLeft], m_buffers[e_bufferEngineSumRight]);
    }
    EndSpan();
}

void Voice::ClampSpan(int& start, int& end) const
{
    // The shared work buffers are one block long.
    if (m_liBlockSize > 0)
        end = std::min(end, static_cast<int>(m_liBlockSize));
    start = std::max(start, 0);
}

bool Voice::StartsWithin(int start, int end) const
{
    if (m_liState != e_waiting || m_pDelegate == nullptr || m_pManager == nullptr)
        return false;
    ClampSpan(start, end);
    return m_dStartOffset < static_cast<double>(end - start);
}

void Voice::BeginSpan(int start, int end, bool deferStartNotice)
{
    V_GUARD_BEGIN
    m_stage = Stage();
    ClampSpan(start, end);
    // Only a sounding voice delivers what its last slice left over: a new hit
    // or a voice ended from outside drops it.
    if (m_liState != e_playing)
        DropCarry();
    switch (m_liState) {
    case e_waiting:
        if (m_pDelegate == nullptr || m_pManager == nullptr)
            return;
        // The offset counts from the start of the span: a voice due at or
        // after its end waits for a later span.
        if (m_dStartOffset >= static_cast<double>(end - start)) {
            m_dStartOffset -= static_cast<double>(end - start);
            ProcessPre(start, end, nullptr);
        } else {
            if (!m_bSkipStartNotice) {
                m_bStartNoticeOwed = true;
                if (!deferStartNotice)
                    GiveStartNotice();
            }
            UpdateAndPlayLayer(false);
            if (m_liState != e_idle) {
                ProcessPre(start, start + static_cast<int>(m_dStartOffset), nullptr);
                BeginInner(start, end);
            }
        }
        break;
    case e_playing:
        BeginInner(start, end);
        break;
    case e_tail:
        ProcessPost(start, end, nullptr);
        break;
    default:
        break;
    }
    V_GUARD_END("Voice::BeginSpan")
}

void Voice::GiveStartNotice()
{
    if (!m_bStartNoticeOwed)
        return;
    m_bStartNoticeOwed = false;
    if (m_pDelegate != nullptr)
        m_pDelegate->VoiceDidStart(this);
}

void Voice::ProcessPre(int start, int end, float** /*outputs*/)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || m_pManager == nullptr)
        return;
    ClearHistories();
    VFpuModeUnlessSet rounding(VFpuMode::eRoundDown);
    CheckEffectsReadSources();
    for (int offset = std::max(start, 0); offset < end; offset += kSubProcessBlockSize) {
        TakeGlobalValues(offset, std::min(kSubProcessBlockSize, end - offset));
        AppendSnapshot();
    }
    SettleGlobalValues();
    V_GUARD_END("Voice::ProcessPre")
}

void Voice::ProcessPost(int start, int end, float** outputs)
{
    V_GUARD_BEGIN
    ProcessPre(start, end, outputs);
    V_GUARD_END("Voice::ProcessPost")
}

void Voice::ProcessInnner(int start, int end, float** /*outputs*/)
{
    V_GUARD_BEGIN
    m_stage = Stage();
    BeginInner(start, end);
    RunSlicesAlone();
    StoreVisualizerParameters();
    V_GUARD_END("Voice::ProcessInnner")
}

void Voice::BeginInner(int start, int end)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr || m_pManager == nullptr)
        return;
    if (m_pEngine != nullptr && m_pEngine->IsMuted()) {
        DropCarry();
        KillThisVoice(0);
        return;
    }
    VFpuModeUnlessSet rounding(VFpuMode::eRoundDown);

    CheckEffectsReadSources();

    const double oldOffset = m_dStartOffset;
    const int firstFrame = start + static_cast<int>(oldOffset + 0.5);
    m_dStartOffset = 0.0;
    // A voice that was already sounding starts this span's record afresh.
    if (std::fabs(oldOffset) < 1e-6)
        ClearHistories();

    const int begin = std::max(std::max(start, firstFrame), 0);
    const int total = end - begin;
    if (total == 0)
        return;
    m_stage.begin = begin;
    m_stage.total = total;
    m_stage.done = 0;
    m_stage.active = total > 0;
    m_stage.closing = true;
    V_GUARD_END("Voice::BeginInner")
}

bool Voice::BeginSlice()
{
    return BeginSlice(VoiceMath::CurrentInputMode());
}

bool Voice::BeginSlice(unsigned mode)
{
    V_GUARD_BEGIN
    m_stage.sounds = false;
    ClearSliceStages();
    if (!m_stage.active || m_stage.done >= m_stage.total) {
        m_stage.active = false;
        return false;
    }
    // The frames the last span's final slice rendered past its end come
    // first, then the next slice.
    m_stage.carried = std::min(static_cast<int>(m_liCarryFrames), m_stage.total - m_stage.done);
    const int carryStart = m_stage.begin + m_stage.done;
    if (m_liCutFrame == kCutAtSpanStart)
        m_liCutFrame = carryStart;
    // A choke inside those frames fades what they hold from its frame on.
    if (m_liCutFrame >= 0 && m_liCutFrame < carryStart + m_stage.carried) {
        const int at = std::max(m_liCutFrame - carryStart, 0);
        m_outputMixer.CutRendered(m_carryLeft + m_liCarryRead + at, m_carryRight + m_liCarryRead + at,
                                  static_cast<unsigned>(m_liCarryFrames - at), m_uiCutFrames);
        m_liCutFrame = kNoCut;
    }
    const int offset = carryStart + m_stage.carried;
    const int remaining = m_stage.total - m_stage.done - m_stage.carried;
    if (remaining == 0) {
        // Nothing but those frames: the record keeps that slice's values, of
        // the LFOs read since too.
        m_stage.frames = 0;
        m_stage.inSpan = 0;
        m_stage.retrigger = -1;
        bool lfoRead[2];
        SettleReadLFOs(lfoRead);
        SettleReadSampleAndHold();
        return true;
    }
    if (m_stage.silentSlices > 0 && IsSilentForGood() && CanSkipSilentSlices()) {
        SkipSilentSlices(offset, remaining);
        m_stage.active = false;
        return false;
    }
    // Whole slices from the hit's start, the last one past the span's end.
    int frames = kSubProcessBlockSize;
    const int retrigger = m_transformer.GetRetriggerTime(static_cast<unsigned>(frames));
    const int sliceFrames = retrigger >= 0 ? retrigger : frames;
    if (m_liCutFrame >= 0 && m_liCutFrame < offset + sliceFrames) {
        m_outputMixer.StartCutPhaseAt(static_cast<unsigned>(std::max(m_liCutFrame - offset, 0)), m_uiCutFrames);
        m_liCutFrame = kNoCut;
    }
    if (retrigger != -1) {
        m_outputMixer.StartCutPhase(retrigger == 0 ? static_cast<unsigned>(kSubProcessBlockSize)
                                                   : static_cast<unsigned>(retrigger));
        frames = retrigger;
    }
    m_stage.frames = frames;
    m_stage.inSpan = std::min(frames, remaining);
    m_stage.retrigger = retrigger;
    m_stage.sounds = BeginBlock(offset, frames, std::min(frames, remaining + 1), mode);
    return true;
    V_GUARD_END("Voice::BeginSlice")
}

void Voice::FinishSlice(float* sumLeft, float* sumRight)
{
    V_GUARD_BEGIN
    int offset = m_stage.begin + m_stage.done;
    const int carried = m_stage.carried;
    if (carried > 0) {
        nimvarSIMD_VectorAdd(sumLeft + offset, m_carryLeft + m_liCarryRead, carried);
        nimvarSIMD_VectorAdd(sumRight + offset, m_carryRight + m_liCarryRead, carried);
        m_liCarryRead += carried;
        m_liCarryFrames -= carried;
        if (m_liCarryFrames == 0 && m_bEndAfterCarry) {
            m_bEndAfterCarry = false;
            m_bSoundEnded = true;
            KillThisVoice(0);
        }
        offset += carried;
    }
    if (m_stage.sounds)
        FinishBlock(offset, m_stage.frames, m_stage.inSpan, sumLeft, sumRight);
    m_stage.sounds = false;
    m_stage.carried = 0;
    ClearSliceStages();
    AppendSnapshot();
    if (m_stage.retrigger != -1)
        UpdateAndPlayLayer(true);
    m_stage.done += carried + m_stage.inSpan;
    V_GUARD_END("Voice::FinishSlice")
}

void Voice::EndSpan()
{
    V_GUARD_BEGIN
    SettleGlobalValues();
    SettleDeferredParameters();
    // A choke at the span's very end (a start rounded onto it) fades from
    // the next span's first frame, where that hit begins.
    if (m_liCutFrame >= 0)
        m_liCutFrame = m_liState == e_playing ? kCutAtSpanStart : kNoCut;
    if (m_stage.closing)
        AppendSnapshot();
    m_stage.closing = false;
    m_stage.active = false;
    V_GUARD_END("Voice::EndSpan")
}

void Voice::StoreVisualizerParameters()
{
    V_GUARD_BEGIN
    if (m_stage.visualized && m_pEngine != nullptr)
        m_pEngine->GetEngineState().StoreVisualizerParameters(m_parameterValues);
    m_stage.visualized = false;
    V_GUARD_END("Voice::StoreVisualizerParameters")
}

void Voice::RunSliceNoiseAlone()
{
    if (!m_stage.noise)
        return;
    StereoNoiseOscillator* noise = &m_noise;
    float* left = m_sliceLeft;
    float* right = m_sliceRight;
    StereoNoiseOscillator::AddMany(&noise, &left, &right, 1, m_stage.frames);
    m_stage.noise = false;
}

void Voice::ClearSliceStages()
{
    m_stage.noise = false;
    m_stage.preDrive = false;
    m_stage.filter = false;
    m_stage.postDrive = false;
}

void Voice::AppendSnapshot()
{
    float values[kNumberOfSources];
    StoreModulationValues(values);
    for (int i = 0; i < kNumberOfSources; ++i)
        m_histories[i].Append(values[i]);
    ++m_liHistoryLength;
}

void Voice::ProcessBlock(int offset, int frames)
{
    V_GUARD_BEGIN
    ClearSliceStages();
    if (!BeginBlock(offset, frames, frames, VoiceMath::CurrentInputMode()))
        return;
    const unsigned n = static_cast<unsigned>(frames);
    RunSliceNoiseAlone();
    if (m_stage.preDrive)
        m_preDrive.Process(m_sliceLeft, m_sliceRight, n);
    if (m_stage.filter)
        m_filter.ProcessStereo(m_sliceLeft, m_sliceRight, n, 1.0f / static_cast<float>(n));
    if (m_stage.postDrive)
        m_postDrive.Process(m_sliceLeft, m_sliceRight, n);
    ClearSliceStages();
    FinishBlock(offset, frames, frames, m_buffers[e_bufferEngineSumLeft], m_buffers[e_bufferEngineSumRight]);
    SettleGlobalValues();
    SettleDeferredParameters();
    StoreVisualizerParameters();
    V_GUARD_END("Voice::ProcessBlock")
}

bool Voice::BeginBlock(int offset, int frames, int globalFrames, unsigned mode)
{
    V_GUARD_BEGIN
    if (frames <= 0 || m_pDelegate == nullptr || m_pEngine == nullptr || !m_bBuffersReady)
        return false;
    const int n = frames;
    const float inverse = 1.0f / static_cast<float>(n);

    // A slice that runs past the span reads the global sources only up to its
    // end: the buffers hold nothing later yet.
    TakeGlobalValues(offset, globalFrames);
    // An LFO that no destination reads runs only its phase; its slice value
    // is made when something comes to read it (see RunLFO).
    bool lfoRead[2];
    SettleReadLFOs(lfoRead);
    const bool sandHRead = SettleReadSampleAndHold();
    ModulateParameters(EP::e_ampEnvAttack, kNumberOfParameters);

    // The slice's kept results are checked against the caller's reading of the mode.
    const float tempo = m_pDelegate->GetTempo();
    const float lfo1Rate = m_rates[0].Get(Parameter(EP::e_lfo1Rate), IsOn(Parameter(EP::e_lfo1Sync)), tempo, mode,
                                          LFO::ComputeLFORate);
    const float lfo2Rate = m_rates[1].Get(Parameter(EP::e_lfo2Rate), IsOn(Parameter(EP::e_lfo2Sync)), tempo, mode,
                                          LFO::ComputeLFORate);
    const float sandHRate = m_rates[2].Get(Parameter(EP::e_sandHRate), IsOn(Parameter(EP::e_sandHSync)), tempo,
                                           mode, SampleAndHold::ComputeSampleAndHoldRate);
    m_lfo1.Initialize(lfo1Rate, Parameter(EP::e_lfo1Shape));
    m_lfo2.Initialize(lfo2Rate, Parameter(EP::e_lfo2Shape));
    m_ampEnvelope.Initialize(Parameter(EP::e_ampEnvAttack), Parameter(EP::e_ampEnvHold), Parameter(EP::e_ampEnvDecay),
                             Parameter(EP::e_ampEnvCurve), AHDREnvelope::kAmpEnvelopeScalingFactor, mode);
    m_fastEnvelope.Initialize(Parameter(EP::e_fastEnvAttack), Parameter(EP::e_fastEnvHold),
                              Parameter(EP::e_fastEnvDecay), Parameter(EP::e_fastEnvCurve),
                              AHDREnvelope::kFastEnvelopeScalingFactor, mode);
    m_slowEnvelope.Initialize(Parameter(EP::e_slowEnvAttack), Parameter(EP::e_slowEnvHold),
                              Parameter(EP::e_slowEnvDecay), Parameter(EP::e_slowEnvCurve),
                              AHDREnvelope::kSlowEnvelopeScalingFactor, mode);
    m_sampleAndHold.Initialize(sandHRate, Parameter(EP::e_sandHSlew));

    float* const fast = m_buffers[e_bufferFastEnvelope];
    float* const slow = m_buffers[e_bufferSlowEnvelope];
    float* const lfo1 = m_buffers[e_bufferLFO1];
    float* const lfo2 = m_buffers[e_bufferLFO2];
    float* const ramp = m_buffers[e_bufferRamp];
    // The fast and slow envelopes are read only for their largest.
    m_fastEnvelope.ProcessLargest(fast, n, m_fFastEnvelopeValue, false);
    m_slowEnvelope.ProcessLargest(slow, n, m_fSlowEnvelopeValue, false);
    RunLFO(0, lfo1, n, lfoRead[0]);
    RunLFO(1, lfo2, n, lfoRead[1]);
    // Only the slice value of the sample and hold is read, never its samples,
    // and unread it is made only when something comes to read it.
    if (sandHRead)
        m_sampleAndHold.Advance(n, m_fSampleAndHoldValue);
    else
        m_sampleAndHold.AdvanceUnread(n);
    // The ramp's samples are read only for their largest.
    if (m_transformer.IsRampZero()) {
        if (n > 1)
            m_fRampValue = 0.0f;
    } else {
        m_transformer.Process(ramp, static_cast<unsigned>(n));
        TakeSliceMaximum(m_fRampValue, ramp, n);
    }

    // A voice that ended for good only keeps what its sources and its next
    // hit read: the noise is seeded afresh at a hit, the filters' and
    // drives' memories cleared, the oscillator's and drives' settings set
    // again before they next run, and the rest moves below as the slice
    // would move it.
    const bool silent = IsSilentForGood();
    m_stage.silent = silent;
    if (silent)
        return BeginSilentBlock(n, inverse, mode);
    m_bParametersDeferred = false;
    ModulateParameters(0, EP::e_ampEnvAttack);

    const float pitch[2] = {Parameter(EP::e_pitch), Parameter(EP::e_fine)};
    if (!m_frequencyKey.Unchanged(pitch, mode))
        m_fFrequency = DrumOscillator::ComputeOscillatorFrequency(pitch[0], pitch[1]);
    const float frequency = m_fFrequency;
    m_oscillator.Initialize(frequency, Parameter(EP::e_asymmetry), Parameter(EP::e_peak), Parameter(EP::e_rollOff),
                            Parameter(EP::e_stretch), Parameter(EP::e_tilt), Parameter(EP::e_oscLevel),
                            Parameter(EP::e_pwm), Parameter(EP::e_sync), Parameter(EP::e_subOscLevel),
                            Parameter(EP::e_subOscOctave), Parameter(EP::e_lfoFM),
                            Parameter(EP::e_harmonicMode) <= 0.5f, mode);
    // The oscillator reads the first LFO sample by sample while it has a
    // frequency modulation depth.
    if (m_oscillator.ReadsModulationInput())
        WriteSkippedLFO(0, lfo1, n);

    float* const left = m_sliceLeft;
    float* const right = m_sliceRight;
    float* const oscillator = m_buffers[e_bufferOscillator];
    m_oscillator.Process(oscillator, m_buffers[e_bufferOscillatorScratch], lfo1, n, inverse);
    for (int i = 0; i < n; ++i) {
        const float mixed = oscillator[i] * kOscillatorMix;
        left[i] = mixed;
        right[i] = mixed;
    }
    // The noise is added in a stage of its own, so that the noise filters of
    // several voices run together (noise + oscillator, the same sum).
    m_noise.Initialize(Parameter(EP::e_noiseColour), Parameter(EP::e_noisePeak), Parameter(EP::e_noiseWidth),
                       Parameter(EP::e_noiseLevel), mode);
    m_stage.noise = true;

    // The drive stages and the filter run in stages of their own (see
    // Voice.h); their settings are the slice's.
    if (IsOn(Parameter(EP::e_pfBypass))) {
        m_preDrive.Initialize(Parameter(EP::e_pfDrive), Parameter(EP::e_pfDriveMode));
        m_stage.preDrive = true;
    }
    if (IsOn(Parameter(EP::e_filterBypass))) {
        InitializeFilter(mode);
        m_stage.filter = true;
    }
    if (IsOn(Parameter(EP::e_outputBypass))) {
        m_postDrive.Initialize(Parameter(EP::e_outputDrive), Parameter(EP::e_outputDriveMode));
        m_stage.postDrive = true;
    }
    return true;
    V_GUARD_END("Voice::BeginBlock")
}

bool Voice::BeginSilentBlock(int n, float inverse, unsigned mode)
{
    // What a silent slice reads: the oscillator's modulation depth, the
    // filter (its drive gain glides on), the output's pan and level (the
    // mixer's glides).
    constexpr uint64_t kReadWhileSilent =
        uint64_t{1} << EP::e_lfoFM | uint64_t{1} << EP::e_filterBypass | uint64_t{1} << EP::e_filterDrive |
        uint64_t{1} << EP::e_filterCutoff | uint64_t{1} << EP::e_filterRes | uint64_t{1} << EP::e_filterMode |
        uint64_t{1} << EP::e_filterType | uint64_t{1} << EP::e_outputLevel | uint64_t{1} << EP::e_outputPan;
    StoreModulationValues(m_deferredSources);
    ModulateParameters(0, EP::e_ampEnvAttack, kReadWhileSilent, m_deferredSources);
    m_bParametersDeferred = true;
    ++m_stage.silentSlices;
    m_oscillator.SkipInitialize(Parameter(EP::e_lfoFM));
    if (m_oscillator.ReadsModulationInput())
        WriteSkippedLFO(0, m_buffers[e_bufferLFO1], n);
    m_oscillator.Skip(n);
    if (IsOn(Parameter(EP::e_filterBypass))) {
        InitializeFilter(mode);
        m_filter.SkipDrive(static_cast<unsigned>(n), inverse);
    }
    return true;
}

namespace {
std::atomic<bool> g_skipSilentSlices{true};
} // namespace

void Voice::SetSilentSlicesSkipped(bool skipped)
{
    g_skipSilentSlices.store(skipped, std::memory_order_relaxed);
}

bool Voice::CanSkipSilentSlices() const
{
    if (!g_skipSilentSlices.load(std::memory_order_relaxed) || m_pEngine == nullptr)
        return false;
    // The effects read the record slice by slice.
    if (m_bEffectsReadSources)
        return false;
    using S = ModulationSources::EModulationSources;
    // Sources that move while the voice is silent; the others hold for the
    // span, as the parameters' own values do.
    constexpr uint32_t kMovingSources =
        (1u << S::e_fastEnv) | (1u << S::e_slowEnv) | (1u << S::e_vlfo1) | (1u << S::e_vlfo2) | (1u << S::e_axVel) |
        (1u << S::e_fxVel) | (1u << S::e_ramp) | (1u << S::e_sandH) | (1u << S::e_c3) | (1u << S::e_c4) |
        (1u << S::e_glfo1) | (1u << S::e_glfo2) | (1u << S::e_graph1) | (1u << S::e_graph2) | (1u << S::e_graph3) |
        (1u << S::e_graph4);
    // What a silent slice leaves past the next hit: the filter's drive
    // gain, the mixer's gains and the sample and hold's step length, which
    // its reset at the hit starts from. The rest is set afresh at the hit.
    constexpr EP kKeptPastTheHit[] = {EP::e_filterBypass, EP::e_filterDrive, EP::e_outputPan,
                                      EP::e_outputLevel,  EP::e_sandHRate,   EP::e_sandHSync};
    for (EP parameter : kKeptPastTheHit)
        if ((m_pEngine->GetSourcesReadByParameter(parameter) & kMovingSources) != 0)
            return false;
    return true;
}

void Voice::SkipSilentSlices(int offset, int remaining)
{
    // The silent slice that ran before set every parameter these read, and
    // each skipped slice would set them alike: repeat only what moves, the
    // oscillator's draws, the filter's drive glide, the mixer's gains and cut
    // and the sample and hold's steps (its draws follow a sequence in
    // repeatable renders), then take the global values where the last slice
    // would.
    const int n = kSubProcessBlockSize;
    const float inverse = 1.0f / static_cast<float>(n);
    const bool filter = IsOn(Parameter(EP::e_filterBypass));
    if (filter)
        InitializeFilter();
    int last = offset;
    for (int done = 0; done < remaining; done += n) {
        last = offset + done;
        m_oscillator.SkipInitialize(Parameter(EP::e_lfoFM));
        m_oscillator.Skip(n);
        if (filter)
            m_filter.SkipDrive(static_cast<unsigned>(n), inverse);
        m_outputMixer.Skip(static_cast<unsigned>(n), Parameter(EP::e_outputPan), Parameter(EP::e_outputLevel));
        ++m_stage.skipped;
    }
    m_sampleAndHold.SkipSteps(m_stage.skipped * n);
    TakeGlobalValues(last, std::min(n, offset + remaining - last + 1));
    m_stage.done = m_stage.total;
}

void Voice::InitializeFilter()
{
    InitializeFilter(VoiceMath::CurrentInputMode());
}

void Voice::InitializeFilter(unsigned mode)
{
    m_filter.Initialize(Parameter(EP::e_filterCutoff), Parameter(EP::e_filterRes), Parameter(EP::e_filterMode),
                        Parameter(EP::e_filterDrive), Parameter(EP::e_filterType) < 0.5f, mode);
}

void Voice::SettleDeferredParameters()
{
    if (!m_bParametersDeferred)
        return;
    m_bParametersDeferred = false;
    ModulateParameters(0, EP::e_ampEnvAttack, ~uint64_t{0}, m_deferredSources);
}

void Voice::FinishBlock(int offset, int frames, int inSpan, float* sumLeft, float* sumRight)
{
    V_GUARD_BEGIN
    const int n = frames;
    float* const left = m_sliceLeft;
    float* const right = m_sliceRight;
    float* const amp = m_buffers[e_bufferAmpEnvelope];
    m_ampEnvelope.ProcessLargest(amp, n, m_fAmpEnvelopeValue, true);
    // The visualiser takes the span's last slice (StoreVisualizerParameters).
    m_stage.visualized = true;
    if (m_stage.silent) {
        m_outputMixer.Skip(static_cast<unsigned>(n), Parameter(EP::e_outputPan), Parameter(EP::e_outputLevel));
        return;
    }

    float* const outLeft = m_buffers[e_bufferMixerLeft];
    float* const outRight = m_buffers[e_bufferMixerRight];
    m_outputMixer.Process(left, right, outLeft, outRight, amp, static_cast<unsigned>(n), Parameter(EP::e_outputPan),
                          Parameter(EP::e_outputLevel));

    nimvarSIMD_VectorAdd(sumLeft + offset, outLeft, inSpan);
    nimvarSIMD_VectorAdd(sumRight + offset, outRight, inSpan);
    const int carried = n - inSpan;
    m_liCarryRead = 0;
    m_liCarryFrames = carried > 0 ? carried : 0;
    if (carried > 0) {
        std::copy(outLeft + inSpan, outLeft + n, m_carryLeft);
        std::copy(outRight + inSpan, outRight + n, m_carryRight);
    }

    // A sound that ended within the frames still owed ends once they are out.
    const bool ended = m_ampEnvelope.IsEnvelopeFinished() || m_outputMixer.DidCutPhaseFinish();
    m_bEndAfterCarry = ended && carried > 0;
    if (ended && carried <= 0) {
        m_bSoundEnded = true;
        KillThisVoice(0);
    }
    V_GUARD_END("Voice::FinishBlock")
}

void Voice::DropCarry()
{
    m_liCarryRead = 0;
    m_liCarryFrames = 0;
    m_bEndAfterCarry = false;
}

void Voice::RunLFO(int index, float* buffer, int frames, bool read)
{
    LFO& lfo = index == 0 ? m_lfo1 : m_lfo2;
    m_lfoSkipped[index] = false;
    if (read || frames > kSubProcessBlockSize) {
        m_lfoPending[index] = false;
        lfo.Process(buffer, frames);
        TakeSliceMaximum(index == 0 ? m_fLFO1Value : m_fLFO2Value, buffer, frames);
        return;
    }
    // Where the slice began: enough to make its values later. A one-frame
    // slice keeps the slice value of the one before, still owed or not.
    m_lfoSkipped[index] = true;
    m_lfoSkippedStart[index] = lfo;
    if (frames > 1) {
        m_lfoSliceStart[index] = lfo;
        m_lfoSliceFrames[index] = frames;
        m_lfoPending[index] = true;
    }
    lfo.Skip(frames);
}

void Voice::SettleLFO(int index)
{
    if (!m_lfoPending[index])
        return;
    m_lfoPending[index] = false;
    alignas(16) float values[kSubProcessBlockSize];
    const int frames = m_lfoSliceFrames[index];
    LFO lfo = m_lfoSliceStart[index];
    lfo.Process(values, frames);
    TakeSliceMaximum(index == 0 ? m_fLFO1Value : m_fLFO2Value, values, frames);
}

void Voice::WriteSkippedLFO(int index, float* buffer, int frames)
{
    if (!m_lfoSkipped[index])
        return;
    m_lfoSkipped[index] = false;
    LFO lfo = m_lfoSkippedStart[index];
    lfo.Process(buffer, frames);
    if (frames > 1) {
        m_lfoPending[index] = false;
        TakeSliceMaximum(index == 0 ? m_fLFO1Value : m_fLFO2Value, buffer, frames);
    }
}

void Voice::SettleReadLFOs(bool read[2])
{
    using S = ModulationSources::EModulationSources;
    const uint32_t sources = m_pEngine != nullptr ? m_pEngine->GetSourcesReadByParameters() : 0u;
    read[0] = m_bEffectsReadSources || (sources & (1u << S::e_vlfo1)) != 0;
    read[1] = m_bEffectsReadSources || (sources & (1u << S::e_vlfo2)) != 0;
    for (int i = 0; i < 2; ++i)
        if (read[i])
            SettleLFO(i);
}

bool Voice::SettleReadSampleAndHold()
{
    using S = ModulationSources::EModulationSources;
    const uint32_t sources = m_pEngine != nullptr ? m_pEngine->GetSourcesReadByParameters() : 0u;
    const bool read = m_bEffectsReadSources || (sources & (1u << S::e_sandH)) != 0;
    if (read)
        m_sampleAndHold.TakeOwedLargest(m_fSampleAndHoldValue);
    return read;
}

void Voice::SettleLFOs()
{
    SettleLFO(0);
    SettleLFO(1);
}

void Voice::TakeGlobalValues(int offset, int frames)
{
    using S = ModulationSources::EModulationSources;
    constexpr uint32_t kGlobalSources = (1u << S::e_glfo1) | (1u << S::e_glfo2) | (1u << S::e_graph1) |
                                        (1u << S::e_graph2) | (1u << S::e_graph3) | (1u << S::e_graph4);
    const bool read = m_bEffectsReadSources || m_pEngine == nullptr ||
                      (m_pEngine->GetSourcesReadByParameters() & kGlobalSources) != 0;
    if (read) {
        // A one-frame slice keeps the values of the one before.
        SettleGlobalValues();
        StoreGlobalLastSamples(offset, frames);
        return;
    }
    // Unread, only the last slice's values last beyond the span: they are
    // taken when it ends, while the shared buffers still hold this block.
    if (offset >= 0 && frames > 1) {
        m_liGlobalOffset = offset;
        m_liGlobalFrames = frames;
        m_bGlobalPending = true;
    }
}

void Voice::SettleGlobalValues()
{
    if (!m_bGlobalPending)
        return;
    m_bGlobalPending = false;
    StoreGlobalLastSamples(m_liGlobalOffset, m_liGlobalFrames);
}

uint32_t Voice::FindModulatedEffects() const
{
    static_assert(EffectChain::kNumberOfEffects <= 32, "one bit per slot");
    if (m_pEngine == nullptr)
        return 0;
    uint32_t modulated = 0;
    const EffectChain& chain = m_pEngine->GetEffectChain();
    for (unsigned e = 0; e < static_cast<unsigned>(EffectChain::kNumberOfEffects); ++e) {
        const Effect* effect = chain.GetEffect(e);
        if (effect != nullptr && IsEffectModulated(*effect))
            modulated |= 1u << e;
    }
    return modulated;
}

uint32_t Voice::GetModulatedEffects() const
{
    if (m_pEngine != nullptr && m_stage.effectsEngine == m_pEngine)
        return m_stage.effectsModulated;
    return FindModulatedEffects();
}

void Voice::CheckEffectsReadSources()
{
    const uint32_t modulated = FindModulatedEffects();
    m_stage.effectsEngine = m_pEngine;
    m_stage.effectsModulated = modulated;
    const bool read = modulated != 0;
    m_bEffectsReadSources = read;
    // The span's record is read slice by slice: it takes the values as they are.
    if (read) {
        SettleLFOs();
        m_sampleAndHold.TakeOwedLargest(m_fSampleAndHoldValue);
    }
}

void Voice::UpdateAndPlayLayer(bool retrigger)
{
    V_GUARD_BEGIN
    if (m_pDelegate == nullptr)
        return;
    m_dStartedOffset = m_dStartOffset;
    m_liState = e_playing;
    // A restart keeps sounding after the frames still owed.
    m_bEndAfterCarry = false;
    m_bSoundEnded = false;
    if (!retrigger && m_pEngine != nullptr)
        m_transformer.Initialize(m_pEngine->GetTransformerCount(), m_pEngine->GetTransformerRate());

    m_ampEnvelope.DoNoteOn();
    m_fastEnvelope.DoNoteOn();
    m_slowEnvelope.DoNoteOn();
    m_oscillator.Reset();
    m_noise.Reset();
    const float phase1 =
        m_pEngine != nullptr ? Clamp01(m_pEngine->GetEngineParameter(EP::e_lfo1Phase, Defines::EModulationSources::e_actual)) : 0.0f;
    const float phase2 =
        m_pEngine != nullptr ? Clamp01(m_pEngine->GetEngineParameter(EP::e_lfo2Phase, Defines::EModulationSources::e_actual)) : 0.0f;
    m_lfo1.Reset(phase1);
    m_lfo2.Reset(phase2);
    m_lfoPending[0] = false;
    m_lfoPending[1] = false;
    m_lfoSkipped[0] = false;
    m_lfoSkipped[1] = false;
    m_outputMixer.Reset();
    m_sampleAndHold.Reset();
    m_preDrive.Reset();
    m_postDrive.Reset();
    m_filter.Reset();

    m_fRandomValue = m_randomiser.GetWhite(0.0f, 1.0f);
    m_fAmpEnvelopeValue = 0.0f;
    m_fFastEnvelopeValue = 0.0f;
    m_fSlowEnvelopeValue = 0.0f;
    m_fLFO1Value = 0.0f;
    m_fLFO2Value = 0.0f;
    m_fRampValue = 0.0f;
    m_fSampleAndHoldValue = 0.0f;

    if (!retrigger) {
        m_fVelocityValue = m_bLive ? Convertor::ConvertVelocityToNormalisedValue(static_cast<unsigned>(m_liVelocity))
                                   : m_step.GetGraphStatus(Step::e_velocity);
        DoRecordingProcess();
    }
    if (m_pEngine != nullptr && m_pDelegate != nullptr) {
        if (ModulationSequencer* sequencer = m_pDelegate->GetModulationSequencer()) {
            if (m_pEngine->RetriggersLFO(0))
                sequencer->Retrigger(0);
            if (m_pEngine->RetriggersLFO(1))
                sequencer->Retrigger(1);
        }
    }
    V_GUARD_END("Voice::UpdateAndPlayLayer")
}

void Voice::ModulateParameters(int first, int end)
{
    ModulateParameters(first, end, ~uint64_t{0}, nullptr);
}

void Voice::ModulateParameters(int first, int end, uint64_t which, const float* sources)
{
    V_GUARD_BEGIN
    if (m_pEngine == nullptr)
        return;
    first = std::max(first, 0);
    end = std::min(end, static_cast<int>(kNumberOfParameters));
    if (first >= end)
        return;
    const uint64_t range = (end - first >= 64 ? ~uint64_t{0} : (uint64_t{1} << (end - first)) - 1u) << first;
    which &= range;
    // An unmodulated parameter is its clamped base value, which stays as it
    // was written while the engine's revision does (read first: a change
    // seen after it is seen again at the next slice).
    const uint64_t revision = m_pEngine->GetParameterRevision();
    if (m_pBaseEngine != m_pEngine || revision != m_ulBaseRevision) {
        m_pBaseEngine = m_pEngine;
        m_ulBaseRevision = revision;
        m_ulBasesWritten = 0;
        m_pEngine->GetAllModulationSourceUniPolarStates(nullptr, m_sourceScales, m_sourceOffsets);
    }
    const uint64_t flags = m_pEngine->GetModulatedParameters();
    const uint64_t modulated = flags & which;
    for (uint64_t bases = which & ~flags & ~m_ulBasesWritten; bases != 0; bases &= bases - 1u) {
        const int p = __builtin_ctzll(bases);
        m_parameterValues[p] = Clamp01(m_pEngine->GetParameterCells(static_cast<EP>(p))[0]);
    }
    // A modulated parameter holds its sum: its base must be written again
    // once it is not.
    m_ulBasesWritten = (m_ulBasesWritten | which) & ~flags;
    if (modulated == 0)
        return;
    float values[kNumberOfSources];
    if (sources != nullptr)
        std::copy(sources, sources + kNumberOfSources, values);
    else
        StoreModulationValues(values);
    float weights[kNumberOfSources];
    VectorOp::ModulationWeights(weights, values, m_sourceScales, m_sourceOffsets, kNumberOfSources);
    // A row adds only the sources whose depth is not zero (in order).
    const bool finite = VectorOp::AllFinite(weights, kNumberOfSources);
    for (uint64_t rows = modulated; rows != 0; rows &= rows - 1u) {
        const int p = __builtin_ctzll(rows);
        const auto parameter = static_cast<EP>(p);
        m_parameterValues[p] = VectorOp::SparseParameterSum(m_pEngine->GetParameterCells(parameter), weights,
                                                            m_pEngine->GetSourcesReadByParameter(parameter), finite,
                                                            kNumberOfSources);
    }
    V_GUARD_END("Voice::ModulateParameters")
}

void Voice::StoreModulationValues(float* out) const
{
    float controls[Defines::kNumberOfMacroControls] = {};
    if (m_pEngine != nullptr)
        for (int c = 0; c < Defines::kNumberOfMacroControls; ++c)
            controls[c] = m_pEngine->GetControlValue(static_cast<unsigned>(c));
    using S = ModulationSources::EModulationSources;
    out[S::e_actual] = 0.0f;
    out[S::e_fastEnv] = m_fFastEnvelopeValue;
    out[S::e_slowEnv] = m_fSlowEnvelopeValue;
    out[S::e_velocity] = m_fVelocityValue;
    out[S::e_random] = m_fRandomValue;
    out[S::e_vlfo1] = m_fLFO1Value;
    out[S::e_vlfo2] = m_fLFO2Value;
    out[S::e_axVel] = m_fVelocityValue * m_fAmpEnvelopeValue;
    out[S::e_fxVel] = m_fVelocityValue * m_fFastEnvelopeValue;
    out[S::e_ramp] = m_fRampValue;
    out[S::e_sandH] = m_fSampleAndHoldValue;
    out[S::e_c1] = controls[0];
    out[S::e_c2] = controls[1];
    out[S::e_c3] = m_fFastEnvelopeValue * controls[2];
    out[S::e_c4] = m_fSlowEnvelopeValue * controls[3];
    out[S::e_glfo1] = m_fGlobalLFO1Value;
    out[S::e_glfo2] = m_fGlobalLFO2Value;
    for (int g = 0; g < 4; ++g)
        out[S::e_graph1 + g] = m_fGraphValues[g];
}

void Voice::StoreGlobalLastSamples(int offset, int frames)
{
    V_GUARD_BEGIN
    if (offset < 0)
        return;
    const float* lfo1 = m_buffers[e_bufferGlobalLFO1];
    const float* lfo2 = m_buffers[e_bufferGlobalLFO2];
    TakeSliceMaximum(m_fGlobalLFO1Value, lfo1 != nullptr ? lfo1 + offset : nullptr, frames);
    TakeSliceMaximum(m_fGlobalLFO2Value, lfo2 != nullptr ? lfo2 + offset : nullptr, frames);
    for (int g = 0; g < 4; ++g) {
        const float* graph = m_buffers[e_bufferGraph1 + g];
        TakeSliceMaximum(m_fGraphValues[g], graph != nullptr ? graph + offset : nullptr, frames);
    }
    V_GUARD_END("Voice::StoreGlobalLastSamples")
}

void Voice::UpdateEffectChainParameters()
{
    V_GUARD_BEGIN
    if (m_pEngine == nullptr)
        return;
    EffectChain& chain = m_pEngine->GetEffectChain();
    const int kParameters = Effect::kNumberOfParameters;
    float cells[kNumberOfSources];

    const uint32_t slots = GetModulatedEffects();
    bool modulated[EffectChain::kNumberOfEffects] = {};
    for (unsigned e = 0; e < static_cast<unsigned>(EffectChain::kNumberOfEffects); ++e)
        modulated[e] = (slots >> e & 1u) != 0;
    const bool any = slots != 0;

    // A slot without an effect keeps its mix but has no module to push
    // parameters to.
    if (!any) {
        for (unsigned e = 0; e < static_cast<unsigned>(EffectChain::kNumberOfEffects); ++e) {
            Effect* effect = chain.GetEffect(e);
            if (effect == nullptr)
                continue;
            effect->SetTargetMix(Clamp01(effect->GetMix(ModulationSources::e_actual)));
            if (effect->GetEffectType() == Effect::e_noEffect)
                continue;
            for (int p = 0; p < kParameters; ++p)
                effect->PushParameterValue(
                    Clamp01(effect->GetParameter(static_cast<unsigned>(p), ModulationSources::e_actual)),
                    static_cast<unsigned>(p));
        }
        return;
    }

    float scales[kNumberOfSources];
    float offsets[kNumberOfSources];
    float values[kNumberOfSources];
    m_pEngine->GetAllModulationSourceUniPolarStates(nullptr, scales, offsets);
    // With nothing recorded yet the current values stand in for the history.
    const int length = m_histories[0].Count();
    if (length == 0) {
        SettleLFOs();
        StoreModulationValues(values);
    } else {
        const int entry = std::min(std::max(m_liHistoryReadPosition, 0), length - 1);
        for (int s = 0; s < kNumberOfSources; ++s)
            values[s] = m_histories[s][entry];
    }
    ++m_liHistoryReadPosition;
    float weights[kNumberOfSources];
    VectorOp::ModulationWeights(weights, values, scales, offsets, kNumberOfSources);

    for (unsigned e = 0; e < static_cast<unsigned>(EffectChain::kNumberOfEffects); ++e) {
        Effect* effect = chain.GetEffect(e);
        if (effect == nullptr || !modulated[e])
            continue;
        effect->GetAllMix(cells);
        float value = VectorOp::WeightedParameterSum(cells, weights, kNumberOfSources);
        effect->SetTargetMix(Clamp01(value));
        if (effect->GetEffectType() == Effect::e_noEffect)
            continue;
        for (int p = 0; p < kParameters; ++p) {
            const unsigned parameter = static_cast<unsigned>(p);
            effect->GetAllParameters(parameter, cells);
            if (effect->IsParameterModulated(parameter))
                value = VectorOp::WeightedParameterSum(cells, weights, kNumberOfSources);
            else
                value = cells[0];
            effect->PushParameterValue(Clamp01(value), parameter);
        }
    }
    V_GUARD_END("Voice::UpdateEffectChainParameters")
}

void Voice::DoStartCutPhase(unsigned frames)
{
    V_GUARD_BEGIN
    m_outputMixer.StartCutPhase(frames);
    V_GUARD_END("Voice::DoStartCutPhase")
}

void Voice::ScheduleCut(int frame, unsigned frames)
{
    // A hit still waiting to start holds its last sound's fade, which the
    // start ends: its own choke stands.
    const bool fading = m_liState != e_waiting && m_outputMixer.IsCutting();
    if (frames == 0 || frame < 0 || fading || m_liCutFrame == kCutAtSpanStart)
        return;
    if (m_liCutFrame == kNoCut || frame < m_liCutFrame) {
        m_liCutFrame = frame;
        m_uiCutFrames = frames;
    }
}

int Voice::GetStartFrame(int start, int end) const
{
    ClampSpan(start, end);
    return start + static_cast<int>(m_dStartOffset + 0.5);
}

void Voice::GetSpanReach(int start, int end, int& first, int& last) const
{
    ClampSpan(start, end);
    first = last = start;
    if (m_pDelegate == nullptr || m_pManager == nullptr || end <= start)
        return;
    if (m_liState == e_waiting) {
        // A hit starting here sets its repeats only then: the whole rest.
        if (StartsWithin(start, end)) {
            first = std::min(GetStartFrame(start, end), end);
            last = end;
        }
        return;
    }
    if (m_liState != e_playing)
        return;
    first = start;
    last = end;
    // A repeat still to come restarts the sound a fade ended.
    if (!m_transformer.AreRepeatsDone())
        return;
    // A fade ends in the slice holding its last frame (one more where its
    // steps round short of silence); frames owed from the last span come
    // first, and no slice is longer than kSubProcessBlockSize.
    int64_t silentFrom = INT64_MAX;
    if (m_outputMixer.IsCutting()) {
        const unsigned left = m_outputMixer.GetCutFramesLeft();
        if (left != UINT_MAX)
            silentFrom = int64_t{start} + m_liCarryFrames + left + kSubProcessBlockSize;
    } else if (m_liCutFrame >= 0 || m_liCutFrame == kCutAtSpanStart) {
        const int64_t cut = m_liCutFrame >= 0 ? int64_t{m_liCutFrame} : int64_t{start};
        silentFrom = std::max(cut, int64_t{start}) + m_liCarryFrames + int64_t{m_uiCutFrames} + 1 + kSubProcessBlockSize;
    }
    if (silentFrom < last)
        last = static_cast<int>(std::max(silentFrom, int64_t{start}));
}

bool Voice::IsVoiceCutByOtherVoice(Voice* other) const
{
    V_GUARD_BEGIN
    if (other == nullptr || m_pDelegate == nullptr)
        return false;
    const Engine* mine = m_pDelegate->GetEngine(m_liEngineIndex);
    const Engine* theirs = m_pDelegate->GetEngine(other->m_liEngineIndex);
    if (mine == nullptr || theirs == nullptr)
        return false;
    if (m_liEngineIndex == other->m_liEngineIndex)
        return mine->CutsSelf();
    return mine->GetChokeGroup() == theirs->GetChokeGroup() && mine->GetChokeGroup() != 0;
    V_GUARD_END("Voice::IsVoiceCutByOtherVoice")
}

void Voice::KillThisVoice(unsigned /*unused*/)
{
    V_GUARD_BEGIN
    if (m_liState != e_idle && m_pManager != nullptr)
        m_pManager->KillVoice(this);
    V_GUARD_END("Voice::KillThisVoice")
}

void Voice::DoRecordingProcess()
{
    V_GUARD_BEGIN
    if (!m_bLive || m_pDelegate == nullptr)
        return;
    const TimeInfo* timeInfo = m_pDelegate->GetTimeInfo();
    if (timeInfo == nullptr || !timeInfo->m_bRecord)
        return;
    const unsigned engine = static_cast<unsigned>(m_liEngineIndex);
    if (!m_pDelegate->IsPatternTheCurrentPattern(engine, static_cast<unsigned>(m_liPatternIndex)) ||
        !m_pDelegate->IsEngineGateEnabled(m_liEngineIndex))
        return;
    if (m_liStepIndex == kPadIsFromLiveMIDI)
        m_liStepIndex = static_cast<int32_t>(m_pDelegate->GetCurrentStep(engine));
    MessagePort* port = m_pDelegate->GetMessagePort();
    if (port == nullptr)
        return;
    StepRecordMessage* message = port->GetMessageOfClass<StepRecordMessage>();
    if (message == nullptr)
        return;
    Step& step = message->GetStep();
    step.Initialize();
    step.SetStepOn();
    step.SetGraphStatus(Step::e_velocity, m_fVelocityValue);
    message->SetIndicies(m_liEngineIndex, 0, -1, m_liPatternIndex, 0, m_liStepIndex);
    port->PostMessageToSynth(message);
    message->Release();
    m_pDelegate->SuppressStep(engine, 0);
    V_GUARD_END("Voice::DoRecordingProcess")
}
