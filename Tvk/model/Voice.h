#pragma once
// One drum hit of one engine. A voice follows its engine's parameters and
// modulation sources while it sounds, runs the synthesis chain (drum
// oscillator, stereo noise, three envelopes, two LFOs, sample and hold,
// note-repeat transformer, pre drive, filter, post drive, output mixer) in
// slices of at most 32 frames and adds its stereo output into the engine's
// voice sum. The slices count from the hit's first frame, not from the
// host's blocks: a slice that runs past the end of a span is rendered whole
// and the frames past the end are added at the start of the next span, so a
// hit sounds the same wherever the blocks fall. Per slice it records its
// modulation source values so that the engine's effect chain can follow them.
//
// The voice manager builds all voices up front and re-uses them for every
// hit. Everything but construction, destruction and set-up runs on the audio
// thread and never allocates: the work buffers are the instrument's shared
// temporaries (but for a slice's signal path, which is the voice's own) and
// the histories are reserved to the slices of a block.

#include "model/Defines.h"
#include "model/Step.h"
#include "model/voice/AHDREnvelope.h"
#include "model/voice/Distortion.h"
#include "model/voice/DrumOscillator.h"
#include "model/voice/InputTransformer.h"
#include "model/voice/LFO.h"
#include "model/voice/NoiseOscillator.h"
#include "model/voice/OutputMixer.h"
#include "model/voice/SampleAndHold.h"
#include "model/voice/VoiceFilter.h"
#include "model/voice/VoiceMath.h"
#include "model/voice/VoiceRandomiser.h"

#include "VFoundation/VArray.h"
#include "VFoundation/VObject.h"

#include <cstdint>

class Engine;
class IVoiceDelegate;
class IVoiceHandlerDelegate;

class Voice : public VObject
{
    V_DECLARE_CLASS(Voice)
public:
    enum EVoiceState : int32_t
    {
        e_idle = 0,
        // Started; its first frame is not due yet.
        e_waiting = 1,
        e_playing = 2,
        // Sound over; only the engine's effect tail keeps it.
        e_tail = 3
    };

    // The longest slice of the chain.
    static constexpr int kSubProcessBlockSize = Defines::kSubProcessBlockSize;
    // The step index of a hit played live from a pad or a MIDI note.
    static constexpr int kPadIsFromLiveMIDI = -1;
    static constexpr int kNumberOfSources = Defines::kNumberOfModulationSources;
    static constexpr int kNumberOfParameters = 55;
    static constexpr int kNumberOfWorkBuffers = 21;
    // Mix of the oscillator into the noise path.
    static constexpr float kOscillatorMix = 0.7f;

    // The instrument's numbered work buffers the voice uses.
    enum EWorkBuffer : unsigned
    {
        e_bufferMixerLeft = 0,
        e_bufferMixerRight = 1,
        e_bufferEngineSumLeft = 2,
        e_bufferEngineSumRight = 3,
        e_bufferOscillator = 4,
        e_bufferOscillatorScratch = 5,
        e_bufferGlobalLFO1 = 6,
        e_bufferGlobalLFO2 = 7,
        e_bufferSampleAndHold = 8,
        e_bufferAmpEnvelope = 9,
        e_bufferFastEnvelope = 10,
        e_bufferSlowEnvelope = 11,
        e_bufferLeft = 12,
        e_bufferRight = 13,
        e_bufferLFO1 = 14,
        e_bufferLFO2 = 15,
        e_bufferRamp = 16,
        e_bufferGraph1 = 17,
        e_bufferGraph2 = 18,
        e_bufferGraph3 = 19,
        e_bufferGraph4 = 20
    };

    // Builds every unit and resets; the flag is not used.
    explicit Voice(bool flag = false);
    ~Voice() override;
    // Voices are made only by the voice manager.
    static Voice* New() { return nullptr; }

    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Idle, no hit; the engine becomes the delegate's engine 0.
    void Initialize();
    // Starts a hit (waiting state). The third and ninth arguments are not used.
    void Initialize(const Step& step, double offset, double unused, unsigned engine, int stepIndex, unsigned pattern,
                    bool live, unsigned velocity, double endOffset, double extraTime);

    void SetVoiceDelegate(IVoiceDelegate* delegate);
    IVoiceDelegate* GetVoiceDelegate() const { return m_pDelegate; }
    void SetVoiceHandlerDelegate(IVoiceHandlerDelegate* manager) { m_pManager = manager; }
    IVoiceHandlerDelegate* GetVoiceHandlerDelegate() const { return m_pManager; }
    void SetupBuffers();
    void SetSampleRate(float rate);
    void SetBlockSize(int frames);
    // Entries each source history holds at a block of frames: the most one
    // span of at most that many frames records.
    static int GetHistoryCapacityForBlock(int frames);

    // Frames [start, end) of the current block; the outputs are not used.
    // Frames outside 0 .. block size are not touched.
    void Process(int start, int end, float** outputs);

    // The same span in stages, so that the voice manager can run the drives
    // and filters of several voices together. BeginSpan does what Process
    // does up to the first slice; then, while BeginSlice gives a slice, the
    // manager runs the slice's drive, filter and drive (GetSlicePreDrive,
    // GetSliceFilter, GetSlicePostDrive, in place on GetSliceLeft/Right)
    // and FinishSlice; EndSpan closes the span. The slices run with rounding
    // toward negative infinity set by the caller. The sum is the engine's
    // voice sum, written at absolute frames. With deferStartNotice, a voice
    // that begins to sound here tells the delegate only in GiveStartNotice,
    // so that the voices it chokes first finish the span as they would
    // have before it started.
    void BeginSpan(int start, int end, bool deferStartNotice = false);
    void GiveStartNotice();
    bool BeginSlice();
    // The same with the floating-point mode as VoiceMath::CurrentInputMode
    // read it, for a caller that reads it once for all its slices.
    bool BeginSlice(unsigned mode);
    // The stages the current slice still has to run, in this order, or null:
    // the noise (added to the slice's oscillator), the drive before the
    // filter, the filter and the drive after it.
    StereoNoiseOscillator* GetSliceNoise() { return m_stage.noise ? &m_noise : nullptr; }
    Distortion* GetSlicePreDrive() { return m_stage.preDrive ? &m_preDrive : nullptr; }
    VoiceFilter* GetSliceFilter() { return m_stage.filter ? &m_filter : nullptr; }
    Distortion* GetSlicePostDrive() { return m_stage.postDrive ? &m_postDrive : nullptr; }
    float* GetSliceLeft() { return m_sliceLeft; }
    float* GetSliceRight() { return m_sliceRight; }
    int GetSliceFrames() const { return m_stage.frames; }
    void FinishSlice(float* sumLeft, float* sumRight);
    void EndSpan();
    // Whether the span has slices; true from BeginSpan until they are done.
    bool HasSlices() const { return m_stage.active; }
    // Hands the parameter values of the span's last sounding slice to the
    // engine's visualiser, when a slice sounded.
    void StoreVisualizerParameters();
    // True when Process (start, end) would begin the sound.
    bool StartsWithin(int start, int end) const;
    // Source bookkeeping without sound.
    void ProcessPre(int start, int end, float** outputs);
    void ProcessPost(int start, int end, float** outputs);
    // The sounding span, in slices.
    void ProcessInnner(int start, int end, float** outputs);
    // One slice of the chain at an absolute frame offset, into the shared
    // voice sum.
    void ProcessBlock(int offset, int frames);
    void UpdateAndPlayLayer(bool retrigger);
    void ModulateParameters(int first, int end);
    // Only the parameters whose bit is set in which, from the given source
    // values (null: the current ones).
    void ModulateParameters(int first, int end, uint64_t which, const float* sources);
    // The parameters a silent slice left at older values, from the sources
    // that slice had (the last slice's values are what is kept and shown).
    void SettleDeferredParameters();
    // The rest of BeginBlock for a voice silent for good.
    bool BeginSilentBlock(int n, float inverse, unsigned mode);
    // Once a silent slice has run, the rest of the span's silent slices
    // would repeat it: when nothing they leave for later follows a moving
    // source, SkipSilentSlices does only what they leave, at once.
    bool CanSkipSilentSlices() const;
    void SkipSilentSlices(int offset, int remaining);
    // On by default; tests turn it off to compare the sound with every slice run.
    static void SetSilentSlicesSkipped(bool skipped);
    // The silent slices skipped in the last span.
    int GetSlicesSkipped() const { return m_stage.skipped; }
    void InitializeFilter();
    void InitializeFilter(unsigned mode);
    // The 21 source values (entry 0 unused).
    void StoreModulationValues(float* out) const;
    void StoreGlobalLastSamples(int offset, int frames);
    // Modulates the engine's effect slots from the next history entry; which
    // slots follow the sources is taken as the span began.
    void UpdateEffectChainParameters();
    void DoStartCutPhase(unsigned frames);
    // A fade of the given length from an absolute frame of the coming span
    // on (a later frame of the same span for a voice that starts there):
    // the frame the hit that chokes this voice begins at, whatever the host's
    // block. The earliest one counts; nothing while already fading.
    void ScheduleCut(int frame, unsigned frames);
    bool IsCutScheduled() const { return m_liCutFrame != kNoCut; }
    // The frame of the span Process (start, end) would begin the sound at,
    // for a voice that StartsWithin it.
    int GetStartFrame(int start, int end) const;
    // The frames [first, last) of the span that Process (start, end) may add
    // to the voice sum, at most: from its first sounding frame to the end of
    // the slice in which a choke's fade silences it (the span's end while a
    // repeat could still restart the sound). Empty when it adds nothing. Known
    // once the span's cuts are scheduled.
    void GetSpanReach(int start, int end, int& first, int& last) const;
    bool IsVoiceCutByOtherVoice(Voice* other) const;
    bool IsSameEngine(const Voice& other) const { return m_liEngineIndex == other.m_liEngineIndex; }
    // Ends the sound through the manager; the argument is not used.
    void KillThisVoice(unsigned unused = 0);
    void DoRecordingProcess();

    // ---- accessors
    int GetIdentifier() const { return m_liIdentifier; }
    void SetIdentifier(int identifier) { m_liIdentifier = identifier; }
    uint32_t GetStartSerial() const { return m_uiStartSerial; }
    void SetStartSerial(uint32_t serial) { m_uiStartSerial = serial; }
    int GetState() const { return m_liState; }
    void SetState(int state) { m_liState = state; }
    int GetTailCounter() const { return m_liTailCounter; }
    void SetTailCounter(int frames) { m_liTailCounter = frames; }
    double GetStartOffset() const { return m_dStartOffset; }
    double GetStartedOffset() const { return m_dStartedOffset; }
    double GetExtraTime() const { return m_dExtraTime; }
    int GetVelocity() const { return m_liVelocity; }
    int GetEngineIndex() const { return m_liEngineIndex; }
    int GetStepIndex() const { return m_liStepIndex; }
    int GetPatternIndex() const { return m_liPatternIndex; }
    bool IsLive() const { return m_bLive; }
    float GetSampleRate() const { return m_fSampleRate; }
    Engine* GetEngine() const { return m_pEngine; }
    const Step& GetStep() const { return m_step; }
    const float* GetParameterValues() const { return m_parameterValues; }
    float GetParameterValue(int parameter) const
    {
        return parameter >= 0 && parameter < kNumberOfParameters ? m_parameterValues[parameter] : 0.0f;
    }
    // The snapshots of one source taken in the current block.
    const VArray1<float>& GetSourceHistory(int source) const { return m_histories[source]; }
    int GetHistoryReadPosition() const { return m_liHistoryReadPosition; }
    int GetHistoryLength() const { return m_liHistoryLength; }

    // Every random source of the voice (the oscillator's, the noise, the
    // sample and hold, the per-hit randomiser) follows a repeatable sequence
    // from this seed instead of reading the clock.
    void SetRandomSeed(uint32_t seed)
    {
        m_oscillator.SetRandomSeed(seed);
        m_noise.SetRandomSeed(seed + 1000u);
        m_sampleAndHold.SetRandomSeed(seed + 2000u);
        m_randomiser.SetFixedSeed(seed + 3000u);
    }

    // The units, for tests and tools (fixed seeds, inspection).
    DrumOscillator& GetOscillator() { return m_oscillator; }
    StereoNoiseOscillator& GetNoise() { return m_noise; }
    SampleAndHold& GetSampleAndHold() { return m_sampleAndHold; }
    VoiceRandomiser& GetRandomiser() { return m_randomiser; }
    const OutputMixer& GetOutputMixer() const { return m_outputMixer; }
    const AHDREnvelope& GetAmpEnvelope() const { return m_ampEnvelope; }

private:
    // Where a voice stands in its span between the staged calls.
    struct Stage
    {
        int begin = 0;
        int total = 0;
        int done = 0;
        // The current slice: its length, its retrigger time (-1: none),
        // whether the chain runs (a non-empty slice with an engine and
        // buffers) and which of its drives and filter are still due.
        int frames = 0;
        // Frames of the current slice inside the span; the rest is carried.
        int inSpan = 0;
        int retrigger = -1;
        // Frames of the last span's slice still owed, added before the current
        // slice.
        int carried = 0;
        bool sounds = false;
        bool noise = false;
        bool preDrive = false;
        bool filter = false;
        bool postDrive = false;
        // The sound has ended for good: the slice keeps the sources and the
        // state a later hit reads, and makes no sound.
        bool silent = false;
        // Silent slices run in this span, and those skipped after them.
        int silentSlices = 0;
        int skipped = 0;
        // Slices are due; EndSpan owes the closing snapshot.
        bool active = false;
        bool closing = false;
        // A slice handed its parameters to the visualiser in this span.
        bool visualized = false;
        // Which of the engine's effect slots follow the sources (bit per
        // slot), taken as the span began: nothing changes them while it runs.
        const Engine* effectsEngine = nullptr;
        uint32_t effectsModulated = 0;
    };

    // Rounds and clamps the span as Process does.
    void ClampSpan(int& start, int& end) const;
    // The sounding span up to its first slice.
    void BeginInner(int start, int end);
    // The span's slices one after another, each through its own filter, into
    // the shared voice sum.
    void RunSlicesAlone();
    // The chain of one slice up to the filter, and from the filter on.
    // The global sources are read from the first globalFrames frames.
    bool BeginBlock(int offset, int frames, int globalFrames, unsigned mode);
    // Adds the first inSpan frames into the sum and carries the rest.
    void FinishBlock(int offset, int frames, int inSpan, float* sumLeft, float* sumRight);
    void DropCarry();
    // Ended by its envelope or its cut, with nothing owed and no repeat to
    // come: every later slice of the hit is silence.
    bool IsSilentForGood() const
    {
        return m_bSoundEnded && m_liState == e_tail && m_liCarryFrames == 0 && m_transformer.AreRepeatsDone();
    }
    void ClearSliceStages();
    // The slice's noise stage on its own, when due.
    void RunSliceNoiseAlone();
    // The voice LFOs (index 0, 1) of a slice: written when read, otherwise
    // only their phase moves and the slice's start is kept. SettleLFO makes
    // the slice value still owed (the last unread slice of more than one
    // frame); WriteSkippedLFO writes the current slice's values after all.
    void RunLFO(int index, float* buffer, int frames, bool read);
    void SettleLFO(int index);
    void WriteSkippedLFO(int index, float* buffer, int frames);
    void SettleLFOs();
    // Settles the LFOs something reads now; says which.
    void SettleReadLFOs(bool read[2]);
    // The sample and hold's slice value is likewise made when read: settles
    // it when something reads it now, and says whether.
    bool SettleReadSampleAndHold();
    // The slice values of the global sources (global LFOs, graphs), read
    // from the shared buffers: at once while something reads them, else
    // those of the span's last slice when it ends (SettleGlobalValues).
    void TakeGlobalValues(int offset, int frames);
    void SettleGlobalValues();
    // Whether the engine's effect slots follow the sources (they then read
    // every slice's record); settles the LFOs when they do.
    void CheckEffectsReadSources();
    // The slots that follow the sources, bit per slot: as the span's check
    // found them, or looked up afresh outside a span.
    uint32_t GetModulatedEffects() const;
    uint32_t FindModulatedEffects() const;
    void ClearHistories();
    void AppendSnapshot();
    float Parameter(int parameter) const { return m_parameterValues[parameter]; }

    IVoiceHandlerDelegate* m_pManager = nullptr;
    IVoiceDelegate* m_pDelegate = nullptr;
    int32_t m_liIdentifier = 0;
    uint32_t m_uiStartSerial = 0;
    float m_fSampleRate = 1.0f;
    Engine* m_pEngine = nullptr;
    InputTransformer m_transformer;
    DrumOscillator m_oscillator;
    LFO m_lfo1;
    LFO m_lfo2;
    AHDREnvelope m_ampEnvelope;
    AHDREnvelope m_fastEnvelope;
    AHDREnvelope m_slowEnvelope;
    VoiceRandomiser m_randomiser;
    Distortion m_preDrive;
    Distortion m_postDrive;
    OutputMixer m_outputMixer;
    VoiceFilter m_filter;
    SampleAndHold m_sampleAndHold;
    StereoNoiseOscillator m_noise;
    float m_parameterValues[kNumberOfParameters] = {};
    // The unmodulated parameters whose clamped base value m_parameterValues
    // holds, for this engine at this revision of its parameters.
    const Engine* m_pBaseEngine = nullptr;
    uint64_t m_ulBaseRevision = 0;
    uint64_t m_ulBasesWritten = 0;
    // The engine's source scales and offsets at that revision.
    float m_sourceScales[kNumberOfSources] = {};
    float m_sourceOffsets[kNumberOfSources] = {};
    // Last values of the sources.
    float m_fVelocityValue = 0.0f;
    float m_fRandomValue = 0.0f;
    float m_fAmpEnvelopeValue = 0.0f;
    float m_fFastEnvelopeValue = 0.0f;
    float m_fSlowEnvelopeValue = 0.0f;
    float m_fLFO1Value = 0.0f;
    float m_fLFO2Value = 0.0f;
    float m_fRampValue = 0.0f;
    float m_fSampleAndHoldValue = 0.0f;
    float m_fGlobalLFO1Value = 0.0f;
    float m_fGlobalLFO2Value = 0.0f;
    float m_fGraphValues[4] = {};
    VArray1<float> m_histories[kNumberOfSources];
    int32_t m_liHistoryReadPosition = 0;
    int32_t m_liHistoryLength = 0;
    Step m_step;
    int32_t m_liState = e_idle;
    int32_t m_liTailCounter = 0;
    double m_dStartOffset = 0.0;
    double m_dStartedOffset = 0.0;
    int32_t m_liVelocity = 127;
    double m_dExtraTime = 0.0;
    int32_t m_liEngineIndex = 0;
    int32_t m_liStepIndex = 0;
    int32_t m_liPatternIndex = 0;
    bool m_bLive = false;
    bool m_bSkipStartNotice = false;
    bool m_bStartNoticeOwed = false;
    // Length of the work buffers as last set; 0 until SetBlockSize.
    int32_t m_liBlockSize = 0;
    float* m_buffers[kNumberOfWorkBuffers] = {};
    // Every work buffer is there (none null).
    bool m_bBuffersReady = false;
    Stage m_stage;
    // The slice's signal path, the voice's own so that it waits through the
    // filter stage beside the other voices'.
    alignas(16) float m_sliceLeft[kSubProcessBlockSize] = {};
    alignas(16) float m_sliceRight[kSubProcessBlockSize] = {};
    // The LFO slices that ran unread, as they began: the one whose slice
    // value is owed, and the current one.
    LFO m_lfoSliceStart[2];
    int32_t m_lfoSliceFrames[2] = {};
    bool m_lfoPending[2] = {};
    LFO m_lfoSkippedStart[2];
    bool m_lfoSkipped[2] = {};
    bool m_bEffectsReadSources = false;
    // The slice whose global values are still to be taken.
    int32_t m_liGlobalOffset = 0;
    int32_t m_liGlobalFrames = 0;
    bool m_bGlobalPending = false;
    // The frames of the last slice past its span's end, owed to the next
    // span: from m_liCarryRead, m_liCarryFrames of them. A sound that ended
    // in that slice ends once they are out.
    alignas(16) float m_carryLeft[kSubProcessBlockSize] = {};
    alignas(16) float m_carryRight[kSubProcessBlockSize] = {};
    int32_t m_liCarryRead = 0;
    int32_t m_liCarryFrames = 0;
    bool m_bEndAfterCarry = false;
    // The voice ended itself (envelope or cut) since the hit last began.
    bool m_bSoundEnded = false;
    // A choke's fade still to start: an absolute frame of the span, at the
    // next span's first frame, or none.
    static constexpr int32_t kNoCut = -1;
    static constexpr int32_t kCutAtSpanStart = -2;
    int32_t m_liCutFrame = kNoCut;
    uint32_t m_uiCutFrames = 0;
    // The oscillator frequency of the last pitch and fine tune.
    VoiceMath::InputKey<2> m_frequencyKey;
    float m_fFrequency = 0.0f;
    // A rate in hertz (the LFOs', the sample and hold's) from its
    // normalised value, sync switch and tempo, made again when one changes.
    struct Rate
    {
        template <class Compute>
        float Get(float value, bool synced, float tempo, unsigned mode, Compute compute)
        {
            const float inputs[3] = {value, synced ? 1.0f : 0.0f, tempo};
            if (!key.Unchanged(inputs, mode))
                hertz = compute(value, synced, tempo);
            return hertz;
        }
        VoiceMath::InputKey<3> key;
        float hertz = 0.0f;
    };
    Rate m_rates[3];
    // The sources of the last silent slice, for the parameters it did not
    // modulate (nothing read them).
    float m_deferredSources[kNumberOfSources] = {};
    bool m_bParametersDeferred = false;
};
