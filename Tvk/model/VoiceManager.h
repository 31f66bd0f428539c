#pragma once
// Owns the 128 drum voices: hands out a voice for every hit (a free one or a
// stolen one), starts the engines of the hit's link group, applies the choke
// rules when a voice begins to sound, runs every active voice per sub-block,
// runs each engine's effect chain over that engine's voice sum, routes the
// result to the engine's output location and frees voices whose sound is
// over.
//
// Voices run in stages, so that the SH-101 type filters of four voices share
// one vector: the filter's feedback chain is bound by the latency of its
// look-ups, and four chains side by side cost little more than one.
//
// Construction, destruction and set-up happen on the host thread while audio
// is stopped; everything else runs on the audio thread and never allocates:
// the voices and all list storage exist from construction.

#include "model/Defines.h"
#include "model/IVoiceHandlerDelegate.h"
#include "model/IVoiceStarter.h"
#include "model/Step.h"
#include "model/VoiceHandler.h"
#include "model/voice/Distortion.h"
#include "model/voice/NoiseOscillator.h"
#include "model/voice/VoiceFilter.h"

#include "VFoundation/VArray.h"

#include <cstdint>
#include <vector>

class IVoiceDelegate;
class MetronomeVoice;
class Voice;

namespace VDSP {
class SongInfo;
}

class VoiceManager : public IVoiceHandlerDelegate, public IVoiceStarter
{
public:
    static constexpr unsigned kNumberOfVoices = 128;
    static constexpr int kNumberOfEngines = Defines::kNumberOfEngines;
    static constexpr unsigned kEngineSliceFrames = 32;
    static constexpr float kVoiceNoiseFloor = 5e-05f;

    // The numbered work buffers used here.
    enum EWorkBuffer : unsigned
    {
        e_bufferVoiceSumLeft = 2,
        e_bufferVoiceSumRight = 3,
        e_bufferMasterLeft = 21,
        e_bufferMasterRight = 22,
        e_bufferChainLeft = 23,
        e_bufferChainRight = 24,
        e_bufferChainSideLeft = 25,
        e_bufferChainSideRight = 26
    };

    // Kill modes of the freeing test.
    enum EKillMode : unsigned
    {
        e_killNever = 0,
        e_killWhenEngineHasOtherVoice = 1,
        e_killAlways = 2
    };

    VoiceManager();
    ~VoiceManager() override;

    VoiceManager(const VoiceManager&) = delete;
    VoiceManager& operator=(const VoiceManager&) = delete;

    // ---- set-up (host thread, audio stopped)
    void SetVoiceDelegate(IVoiceDelegate* delegate);
    IVoiceDelegate* GetVoiceDelegate() const { return m_pDelegate; }
    void SetBlockSize(int frames);
    void SetSampleRate(float rate);
    float GetSampleRate() const { return m_fSampleRate; }
    void InitializeVoices();

    // ---- audio thread
    // A hit on an engine and on every other engine of its link group. The
    // first, sixth and last arguments are not used.
    void NoteOn(unsigned track, unsigned engine, int step, int pattern, bool live, int unused, unsigned velocity,
                double offset, double endOffset, double extraTime, double unused2) override;
    // One voice; the fifth argument is not used. An end offset below 0 means
    // the hit has no length.
    void StartVoice(unsigned engine, int step, int pattern, bool live, int unused, unsigned velocity, double offset,
                    double endOffset, double extraTime);
    void VoiceDidStart(Voice* voice);
    void CutSamples(Voice* voice);
    void ProcessAllVoices(int start, int end, float** outputs);
    // Voices run in stages (on by default): every sounding voice's slice up
    // to its filter, then the filters of all of them, the SH-101 ones four
    // to a vector, then the rest of each slice; each engine sums into a
    // buffer of its own. Off, each voice runs its whole span in turn into
    // the shared voice sum. Both give the same output; set-up only.
    void SetVoicesInStages(bool staged) { m_bVoicesInStages = staged; }
    bool GetVoicesInStages() const { return m_bVoicesInStages; }
    void TerminateVoices();
    void KillAllVoices();
    void DoPanic();
    void StartMetronomeVoice(bool hard, double offset) override;
    bool IsVoicePlayingOnEngine(int engine) const;
    // The same answer as the audio thread last published it: for other threads.
    bool WasVoicePlayingOnEngine(int engine) const
    {
        return engine >= 0 && engine < kNumberOfEngines && m_engineVoiceActive[engine];
    }
    // The option "ForcedLayersFallThrough", read at construction and set by
    // the options message; kept for the layer modes, which drums do not use.
    void SetForcedLayersFallThrough(bool fallThrough) { m_bForcedLayersFallThrough = fallThrough; }
    bool GetForcedLayersFallThrough() const { return m_bForcedLayersFallThrough; }

    // ---- IVoiceHandlerDelegate
    void KillVoice(Voice* voice) override;
    void RemoveVoiceFromPlayingList(Voice* voice) override;
    void KillVoiceWithPrejudice(Voice* voice) override;

    // ---- processing steps
    void AddVoiceToSortedList(Voice* voice);
    // qsort-style order of the sorted list.
    static int VoiceSortingFunction(Voice** a, Voice** b);
    // True when the entry closes its engine's group in the sorted list.
    bool GetProcessFlags(Voice* voice, unsigned index) const;
    void ClearBuffers(float* left, float* right, unsigned frames) const;
    void SumInputsToOutputs(unsigned start, unsigned end, float* outLeft, float* outRight, float* inLeft,
                            float* inRight, float gain, float gainStep) const;
    void ProcessEngineFX(Voice* voice, Voice* leader, unsigned start, unsigned end, unsigned blockSize,
                         float* inLeft, float* inRight, float** outputs, VDSP::SongInfo* songInfo);
    void DoDetermineKillStatus(Voice* voice, unsigned mode, float* left, float* right, unsigned frames);
    bool CanVoiceBeKilledWithPrejudice(Voice* voice, unsigned mode) const;
    bool IsBelowVoiceKillThreshold(float* left, float* right, unsigned frames) const;

    // Every voice's random sources follow repeatable sequences from this
    // seed (voice v from seed + v), for renders that must come out the same.
    void SetRandomSeeds(uint32_t seed);

    // ---- inspection
    Voice* GetVoice(unsigned identifier) const
    {
        return identifier < kNumberOfVoices ? m_voices[identifier] : nullptr;
    }
    VoiceHandler& GetVoiceHandler() { return m_handler; }
    const VArray1<Voice*>& GetSortedList() const { return m_sortedList; }
    uint32_t GetStartCounter() const { return m_uiStartCounter; }
    void SetStartCounter(uint32_t counter) { m_uiStartCounter = counter; }
    MetronomeVoice* GetMetronomeVoice() const { return m_pMetronomeVoice; }
    // The staged runs the last span took (voices run together in each).
    unsigned GetRunsOfLastSpan() const { return m_uiRuns; }

private:
    // The span ProcessAllVoices is working on.
    struct Span
    {
        int start;
        int end;
        unsigned blockSize;
        float** outputs;
        VDSP::SongInfo* songInfo;
        bool staged;
    };
    // The frames [first, last) of the span a voice may add to its engine's
    // sum.
    struct Reach
    {
        int first;
        int last;
    };
    // A run of the sorted list whose voices go through their slices
    // together. The voices that begin to sound in the span choke others
    // only once the run's slices are done, as each would have after the
    // voices before it finished the span. A run adds its voices into their
    // engine's sum slice by slice, a later voice often before an earlier
    // one: exact in any order while no frame takes more than two voices on
    // an empty sum, or one on a sum an earlier run added to. A voice that
    // would break that, or that begins a second group of an engine, opens a
    // new run.
    bool NeedsNewSegment(const Voice* voice, const Reach& reach, const Span& span) const;
    void RunSegment(const Span& span);
    // The round's voices whose slice has the stage due (due (voice) not
    // null), in groups of one slice length: run (voices, count, frames).
    template <class Due, class Run>
    void RunSliceStage(unsigned round, Due due, Run run);
    // The drive stages due before or after the filters, many at once.
    template <class Due>
    void RunDrives(unsigned round, Due due);
    float* EngineSum(const Voice* voice, int channel, const Span& span);

    bool HasOtherActiveVoiceOnEngine(const Voice* voice) const;

    IVoiceDelegate* m_pDelegate = nullptr;
    VoiceHandler m_handler;
    Voice* m_voices[kNumberOfVoices] = {};
    VArray1<Voice*> m_sortedList;
    float m_fSampleRate = 44100.0f;
    Step m_defaultStep;
    Step m_engineSteps[kNumberOfEngines];
    uint32_t m_uiStartCounter = 0;
    // Owned; built with the manager.
    MetronomeVoice* m_pMetronomeVoice = nullptr;
    bool m_bForcedLayersFallThrough = false;

    bool m_bVoicesInStages = true;
    // Each engine's voice sum, left then right, one block each; sized by
    // SetBlockSize.
    std::vector<float> m_engineSums;
    unsigned m_uiEngineSumFrames = 0;
    struct GroupEnd
    {
        Voice* voice;
        Voice* leader;
    };
    unsigned m_uiRuns = 0;
    Voice* m_segmentVoices[kNumberOfVoices] = {};
    unsigned m_uiSegmentVoices = 0;
    // The run's voices that begin to sound, their start notices owed.
    Voice* m_segmentStarters[kNumberOfVoices] = {};
    unsigned m_uiSegmentStarters = 0;
    GroupEnd m_groupEnds[kNumberOfVoices] = {};
    unsigned m_uiGroupEnds = 0;
    bool m_engineEnded[kNumberOfEngines] = {};
    Reach m_segmentReach[kNumberOfVoices] = {};
    // The frames of each engine's sum earlier runs of this span may have
    // added to (empty: none).
    Reach m_engineSummed[kNumberOfEngines] = {};
    // Whether each engine had a voice playing when the list last changed
    // or a pass ended.
    void PublishEngineActivity();
    VFoundation::VRelaxed<bool> m_engineVoiceActive[kNumberOfEngines];
    Voice* m_roundVoices[kNumberOfVoices] = {};
    Voice* m_stageVoices[kNumberOfVoices] = {};
    Voice* m_stageGroup[kNumberOfVoices] = {};
    VoiceFilterGroup m_filterGroup;
    StereoNoiseOscillator* m_noises[kNumberOfVoices] = {};
    Distortion* m_drives[kNumberOfVoices] = {};
    float* m_driveLeft[kNumberOfVoices] = {};
    float* m_driveRight[kNumberOfVoices] = {};
};
