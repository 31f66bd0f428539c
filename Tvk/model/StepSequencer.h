#pragma once
// Plays the step patterns of the eight drum engines on the audio thread: per
// sub-block it turns the song position into each engine's pattern position,
// advances the current step, picks the steps falling into the sub-block (with
// swing, gate and probability) and starts their voices, possibly as repeats.
// All playback state lives in the engines' EngineState.

#include "model/Defines.h"
#include "model/IStepSequencerDelegate.h"

#include "VFoundation/VRandom.h"
#include "VFoundation/VRelaxed.h"

class StepSequencer
{
public:
    explicit StepSequencer(IStepSequencerDelegate* delegate);
    virtual ~StepSequencer();

    StepSequencer(const StepSequencer&) = delete;
    StepSequencer& operator=(const StepSequencer&) = delete;

    // One sub-block [start, end) of the host block; the doubles are start and
    // end - start.
    void Process(double subBlockStart, double subBlockLength, int start, int end);
    void ProcessEngine(unsigned engine, double subBlockStart, double subBlockLength, int start, int end);
    // Looks at the steps around one window of sixteenth positions; the ints
    // are not used.
    void ReadAndPlayStep(unsigned engine, double samplesPerSixteenth, int start, int end, double windowStart,
                         double windowEnd);
    // Plays one step (-1: none) of the engine's current pattern. Lengths and
    // offsets in frames; velocity is used only for live notes.
    void StartVoice(int step, unsigned track, unsigned engine, double stepLength, double startOffset,
                    unsigned velocity, double extra1, bool live, double extra2);
    // Whether the track may sound under the mute and solo rules.
    bool GetTrackPlaybackStatusFromMuteSolo(unsigned engine, unsigned pattern, unsigned track);

    // Sync pattern state, stored for the editor.
    void SetSyncPatternGateState(bool gate);
    void SetSyncPatternNeedsToResyncToHost(bool needs);
    void SyncToSyncPattern(bool follow);
    void SetNumberOfStepsInSyncPattern(unsigned steps);
    unsigned GetNumberOfStepsInSyncPattern() const { return m_uiSyncPatternStepCount; }
    int GetSyncPatternCurrentStep() const { return m_liSyncPatternCurrentStep; }
    bool GetSyncPatternGateState() const { return m_bSyncPatternGate; }
    bool GetSyncPatternNeedsToResyncToHost() const { return m_bSyncPatternNeedsResyncToHost; }
    bool IsSyncedToSyncPattern() const { return m_bFollowsSyncPattern; }

    // The generator of the probability test and of the randomised repeats
    // (tests seed it).
    Randomiser& GetRandomiser() { return m_randomiser; }
    // The generator follows the seed instead of the clock (audio thread).
    void SetRandomSeed(uint32_t seed);

private:
    IStepSequencerDelegate* m_pDelegate;
    // The editor shows these while blocks run.
    VFoundation::VRelaxed<uint32_t> m_uiSyncPatternStepCount = 32;
    VFoundation::VRelaxed<int32_t> m_liSyncPatternCurrentStep = 0;
    bool m_bSyncPatternNeedsResyncToHost = false;
    bool m_bFollowsSyncPattern = false;
    bool m_bSyncPatternGate = false;
    Randomiser m_randomiser;
    // Each engine's last step t - 1 taken modulo its pattern's steps: the
    // next sub-block's is most often the same step or the one after.
    struct StepWrap
    {
        long step = -1;
        long steps = 0;
        long wrapped = 0;
    };
    StepWrap m_stepWraps[Defines::kNumberOfEngines];
};
