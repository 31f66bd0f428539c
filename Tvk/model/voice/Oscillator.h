#pragma once
// One partial of the drum oscillator: a band-limited mix of rising saw, pulse
// and triangle with hard sync to an internal master oscillator and per-sample
// frequency modulation. OscillatorEngine advances the phases, finds every
// discontinuity at its exact sub-sample position and adds tabulated
// band-limited step and ramp corrections around it.

#include "model/voice/SampleRateUser.h"
#include "model/voice/VoiceMath.h"
#include "model/voice/VoiceRandomiser.h"

#include "VDSP/SimdPath.h"

#include <cstdint>
#include <vector>

class OscillatorEngine : public SampleRateUser
{
public:
    // Samples per group that share one set of ramp values for the increments.
    static constexpr int kIncrementGroup = 4;
    // Samples of increments computed per pass.
    static constexpr int kMaximumChunk = 32;

    OscillatorEngine();
    ~OscillatorEngine() override;

    // Rate, reciprocal, the 20 Hz gain smoothing coefficient and the maximum increment.
    void SetSampleRate(float rate) override;
    void Reset();
    // Adds x to the gain (not to its target).
    void ProcessNoise(float x);

    // Adds count samples of waveform, and the corrections of their
    // discontinuities, to the correction buffer: sample i's plain value goes
    // to entry i + 4, its corrections to entries i .. i + 7. The ramps (sync
    // ratio, master factor, frequency) are given by start and per-sample
    // increment; the other arrays hold count values.
    void ProcessBufferInterp(float syncRatio, float syncRatioIncrement, float masterFactor,
                             float masterFactorIncrement, const float* threshold, const float* sawLevel,
                             const float* squareLevel, const float* triangleLevel, float frequency,
                             float frequencyIncrement, const float* multiplier, float* correction, int count);

    // One engine's ramps for ProcessBufferInterpLanes: start values and
    // per-sample increments of the sync ratio, master factor and frequency.
    struct LaneRamps {
        float syncRatio, syncRatioIncrement, masterFactor, masterFactorIncrement, frequency, frequencyIncrement;
    };
    // The most engines one call of ProcessBufferInterpLanes takes.
    static constexpr unsigned kMostLanes = 8;
    // How many engines run in one vector on a path: four on SSE2, eight on
    // the wider ones.
    static unsigned LanesPerRun(VDSP::SimdPath path);
    // Up to LanesPerRun(the active path) engines at once, one per vector
    // lane, with the same waveform arrays: each engine and correction buffer
    // ends as ProcessBufferInterp would leave it, events included: each
    // lane's events run in their order, round by round across the lanes.
    // More than four engines take the eight-lane
    // kernel, which only a processor with AVX2 runs.
    static void ProcessBufferInterpLanes(OscillatorEngine* const* engines, const LaneRamps* ramps,
                                         unsigned engineCount, const float* threshold, const float* sawLevel,
                                         const float* squareLevel, const float* triangleLevel,
                                         const float* multiplier, float* const* correction, int count);

    // Master and slave phase increments of count (at most kMaximumChunk)
    // samples, each limited to 0 .. 0.5 for the master; the ramp values are
    // taken once per group of four samples.
    void ComputeIncrements(float syncRatio, float syncRatioIncrement, float masterFactor,
                           float masterFactorIncrement, float frequency, float frequencyIncrement,
                           const float* multiplier, float* masterIncrement, float* slaveIncrement, int count) const;
    // The same as plain scalar code, the reference of the vectorised path.
    void ComputeIncrementsScalar(float syncRatio, float syncRatioIncrement, float masterFactor,
                                 float masterFactorIncrement, float frequency, float frequencyIncrement,
                                 const float* multiplier, float* masterIncrement, float* slaveIncrement,
                                 int count) const;

    float GetSlavePhase() const { return m_slavePhase; }
    float GetMasterPhase() const { return m_masterPhase; }
    float GetGain() const { return m_gain; }
    float GetGainCoefficient() const { return m_gainCoefficient; }

private:
    float m_slavePhase = 0.0f;
    float m_masterPhase = 0.0f;
    float m_maximumIncrement = 0.5f;
    float m_triangleSlope = 0.0f;  // 0 rising, 1 falling
    float m_triangleTurn = 0.0f;   // 1 once the slave has passed 0.5 in this cycle
    float m_pulseState = 0.0f;     // 0 low, 1 high
    float m_gainTarget = 1.0f;
    float m_gain = 1.0f;
    float m_gainCoefficient = 0.0f;
    float m_previousThreshold = 0.0f;
};

class Oscillator : public SampleRateUser
{
public:
    // Above this frequency a partial is silent; above the fade start its level moves more slowly.
    static constexpr float kSilentAbove = 21000.0f;
    static constexpr float kFadeStart = 20000.0f;

    Oscillator();
    ~Oscillator() override;

    void SetSampleRate(float rate) override;
    // Reallocates the correction buffer to n + 8 floats (not on the audio thread).
    void SetBlockSize(int n);

    // Target frequency (Hz), target level (not above 1e-6 is 0) and sync
    // value (0..1: the slave runs 2^sync times the audible base). The first
    // call after Reset puts the frequency on its target at once.
    void Initialize(float frequency, float level, float sync);
    // a = 2 * shape; a <= 1: saw 1 - a, square a; above: square 2 - a, triangle a - 1.
    static void ConvertShapeToLevels(float shape, float& squareLevel, float& sawLevel, float& triangleLevel);
    void Reset();

    // Overwrites count samples; the buffers hold count per-sample values;
    // reciprocal is 1 / count. The output lags the phase by four samples.
    void Process(float* out, const float* threshold, const float* sawLevel, const float* squareLevel,
                 const float* triangleLevel, const float* multiplier, int count, float reciprocal);

    // Several partials at once (the drum oscillator's path), a call of
    // Process in three steps: BeginCall takes the call's noise and ramp steps
    // and says whether the partial sounds; the engines of the sounding ones
    // then run, as many at a time as the path's vector holds (ProcessMany) or
    // alone (ProcessEngine);
    // FinishCallAdding adds the output to out (as Process's output added
    // there would be) and advances the ramps; the state ends as Process
    // leaves it. count is at most the block size.
    struct Call {
        float syncRatioIncrement, masterFactorIncrement, frequencyIncrement, levelIncrement;
        bool sounding;
    };
    // mode: the floating-point mode as CurrentInputMode read it.
    Call BeginCall(int count, float reciprocal, unsigned mode);
    // What a call of a voice that no longer sounds must still do: its draw
    // from the generator, which later hits continue.
    void SkipCall() { m_random.GetWhite(0.0f, 1e-10f); }
    void ProcessEngine(const Call& call, const float* threshold, const float* sawLevel, const float* squareLevel,
                       const float* triangleLevel, const float* multiplier, int count);
    static void ProcessMany(Oscillator* const* partials, const Call* const* calls, unsigned partialCount,
                            const float* threshold, const float* sawLevel, const float* squareLevel,
                            const float* triangleLevel, const float* multiplier, int count);
    // zeroChangesNothing: out holds nothing a zero added changes (only +0,
    // or a silent partial's zeros were added since the last sounding one),
    // so a silent partial need not add its zeros.
    void FinishCallAdding(float* out, const Call& call, int count, bool zeroChangesNothing = false);

    // For the visualiser: points values of two master cycles with the sub-oscillator.
    static void GetDisplayVisualization(float shape, float pulseWidth, float sync, float oscillatorLevel,
                                        float subLevel, float subOctave, std::vector<float>& out, int points);

    // For tests and tools: makes the generator repeatable.
    void SetRandomSeed(uint32_t seed) { m_random.SetFixedSeed(seed); }

    float GetFrequency() const { return m_frequency; }
    float GetTargetFrequency() const { return m_targetFrequency; }
    float GetLevel() const { return m_level; }
    float GetTargetLevel() const { return m_targetLevel; }
    float GetSyncRatio() const { return m_syncRatio; }
    float GetMasterFactor() const { return m_masterFactor; }
    int GetBlockSize() const { return m_blockSize; }
    // The correction buffer (block size + 8 entries), for tests.
    const float* GetCorrectionBuffer() const { return m_correction.data(); }
    const OscillatorEngine& GetEngine() const { return m_engine; }

private:
    void ProcessChunk(float* out, const float* threshold, const float* sawLevel, const float* squareLevel,
                      const float* triangleLevel, const float* multiplier, int count, float syncRatioIncrement,
                      float masterFactorIncrement, float frequencyIncrement, float levelIncrement);
    // The correction buffer's tail moved to its head and the rest cleared for count samples.
    void PrepareCorrection(int count);
    // out[i] from the correction buffer with the level ramp, written or added.
    template <bool Adding>
    void ApplyLevel(float* out, int count, float levelIncrement);
    // The engine's ramps for a call's first chunk.
    OscillatorEngine::LaneRamps FirstChunkRamps(const Call& call) const;
    // Silence for a partial that does not sound.
    void ProcessSilent(float* out, int count);
    void ProcessSilentState(int count);
    // The ramps advanced by count samples.
    void AdvanceRamps(const Call& call, int count);

    OscillatorEngine m_engine;
    VoiceRandomiser m_random;
    float m_frequency = 440.0f;
    float m_targetFrequency = 440.0f;
    float m_sync = 0.0f;
    float m_level = 0.5f;
    float m_targetLevel = 0.0f;
    float m_syncRatio = 0.1f;
    float m_masterFactor = 0.1f;
    // The sync ratio's target, 2 * 2^sync, while sync and the mode stay.
    VoiceMath::InputKey<1> m_syncKey;
    float m_syncRatioTarget = 2.0f;
    bool m_firstBlock = true;
    int m_blockSize = 0;
    std::vector<float> m_correction;
    int m_previousCount = 0;
    // The whole correction buffer holds zeros (a silent partial's, kept).
    bool m_correctionClear = true;
};
