/*
 * Sums eight hard-synced, band-limited partials and a sub oscillator into one mono block.
 * Initialize only sets targets; Process then fills the shared per-sample ramp buffers, lets each
 * partial render into scratch and adds the results up. Within a partial, the engine advances two
 * phases, writes the plain waveform into a correction buffer and spreads the correction of each
 * jump or bend over eight entries. The partial reads that buffer back, centres it and scales it by
 * its level. Phases, ramps and the buffer's last eight entries carry over, so blocks have to be
 * processed in playing order.
 */
#pragma once
// The drum oscillator and its partials as they were before the partials ran
// several at once: the reference that the faster code must reproduce sample by
// sample. Kept apart from the product code; only the tests include it. The
// static helpers (frequency and gain spacing, detuning, shape levels) are the
// product's, unchanged.

#include "model/voice/DrumOscillator.h"
#include "model/voice/Oscillator.h"
#include "model/voice/SampleRateUser.h"
#include "model/voice/SubOscillator.h"
#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"
#include "model/voice/VoiceRandomiser.h"

#include "VDSP/DSPTables.h"
#include "VFoundation/VFloatBufferOps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <vector>

namespace drum_oscillator_before {

// Two coupled phases: the slave draws the waveform, and the master restarts the slave whenever it
// passes 1. The engine holds no sample memory of its own. The caller owns the correction buffer,
// which must have room for count + 7 entries, and has to keep its tail between calls.
class OscillatorEngineBefore : public SampleRateUser
{
public:
    // Samples per group that share one set of ramp values for the increments.
    static constexpr int kIncrementGroup = 4;
    // Samples of increments computed per pass.
    static constexpr int kMaximumChunk = 32;

    OscillatorEngineBefore();
    ~OscillatorEngineBefore() override;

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
    // Limits the master to half a cycle per sample, so after a wrap it is back at 0.5 or less and
    // can sync at most once in a sample.
    float m_maximumIncrement = 0.5f;
    float m_triangleSlope = 0.0f;  // 0 rising, 1 falling
    float m_triangleTurn = 0.0f;   // 1 once the slave has passed 0.5 in this cycle
    float m_pulseState = 0.0f;     // 0 low, 1 high
    // Stays at 1 here; ProcessNoise disturbs only m_gain, which then relaxes back towards this
    // value.
    float m_gainTarget = 1.0f;
    float m_gain = 1.0f;
    float m_gainCoefficient = 0.0f;
    // Threshold of the preceding sample. The pulse edge is located where the moving slave meets
    // the moving threshold, so both ends of the threshold's path are needed.
    float m_previousThreshold = 0.0f;
};

// One partial: glides frequency, sync ratio and level across each Process call and turns the
// engine's correction buffer into output. Initialize sets the targets, Process moves the current
// values towards them.
class OscillatorBefore : public SampleRateUser
{
public:
    // Above this frequency a partial is silent; above the fade start its level moves more slowly.
    static constexpr float kSilentAbove = 21000.0f;
    static constexpr float kFadeStart = 20000.0f;

    OscillatorBefore();
    ~OscillatorBefore() override;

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
    const OscillatorEngineBefore& GetEngine() const { return m_engine; }

private:
    void ProcessChunk(float* out, const float* threshold, const float* sawLevel, const float* squareLevel,
                      const float* triangleLevel, const float* multiplier, int count, float syncRatioIncrement,
                      float masterFactorIncrement, float frequencyIncrement, float levelIncrement);

    OscillatorEngineBefore m_engine;
    VoiceRandomiser m_random;
    float m_frequency = 440.0f;
    float m_targetFrequency = 440.0f;
    float m_sync = 0.0f;
    // Also the value after Reset, so the first block glides from 0.5 to its target level and does
    // not start from silence.
    float m_level = 0.5f;
    float m_targetLevel = 0.0f;
    float m_syncRatio = 0.1f;
    float m_masterFactor = 0.1f;
    // Makes the next Initialize copy the target frequency instead of gliding to it from the 440 Hz
    // placed by Reset.
    bool m_firstBlock = true;
    int m_blockSize = 0;
    std::vector<float> m_correction;
    // Length of the last chunk, which is also the index where the eight carried entries of
    // m_correction begin. It must never exceed m_blockSize, or the move in ProcessChunk would read
    // past the end.
    int m_previousCount = 0;
};

// Owns the partials, the sub oscillator and the five ramps they are driven by. Initialize is meant
// to run once per block of m_blockSize samples, because the elapsed time of the note is counted in
// such calls.
class DrumOscillatorBefore : public SampleRateUser
{
public:
    static constexpr int kNumberOfPartials = 8;

    DrumOscillatorBefore();
    ~DrumOscillatorBefore() override;

    void SetSampleRate(float rate) override;
    // Reallocates the ramp buffers when n changes (not on the audio thread).
    void SetBlockSize(int n);

    void Initialize(float frequency, float shape, float peak, float rollOff, float stretch, float tilt,
                    float oscillatorLevel, float pulseWidth, float sync, float subLevel, float subOctave,
                    float modulationDepth, bool membrane);
    // Overwrites count samples of mono output; scratch holds count floats;
    // lfo holds count LFO1 values (0..1).
    void Process(float* out, float* scratch, const float* lfo, int count, float reciprocal);
    void Reset();

    // For tests and tools: makes the detuning (and the partials' generators) repeatable.
    void SetRandomSeed(uint32_t seed);

    int GetInitializationCount() const { return m_initializationCount; }
    int GetBlockSize() const { return m_blockSize; }
    float GetNormalisation() const { return m_normalisation; }
    float GetDecayCoefficient() const { return m_decayCoefficient; }
    float GetUpperFrequencyLimit() const { return m_upperLimit; }
    const OscillatorBefore& GetPartial(int k) const { return m_partials[k]; }
    const SubOscillator& GetSubOscillator() const { return m_subOscillator; }

private:
    // A parameter gliding from current to target; buffer holds its value for each sample of a
    // chunk and is m_blockSize long.
    struct Ramp
    {
        float current = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
        std::vector<float> buffer;
    };
    enum
    {
        e_modulationRamp,
        e_thresholdRamp,
        e_sawRamp,
        e_squareRamp,
        e_triangleRamp,
        e_numberOfRamps
    };

    void ProcessChunk(float* out, float* scratch, const float* lfo, int count, float reciprocal);

    OscillatorBefore m_partials[kNumberOfPartials];
    SubOscillator m_subOscillator;
    // Initialize calls since Reset, used as the clock of the note; see the product with
    // m_blockSize in Initialize.
    int m_initializationCount = 0;
    int m_blockSize = 0;
    Ramp m_ramps[e_numberOfRamps];
    float m_normalisation = 0.0f;
    float m_decayCoefficient = 0.0f;
    float m_upperLimit = 22050.0f;
    VoiceRandomiser m_random;
};

namespace detail {

// A fraction of a sample taken as min(|d|, 1); a NaN counts as 1.
inline float AcceptedFraction(float d)
{
    // The absolute value folds a slightly negative fraction back into range: -0.01 becomes 0.01.
    const float a = std::fabs(d);
    return a < 1.0f ? a : 1.0f;
}

// Adds a band-limited step of height stepAmount and a band-limited bend of
// slope rampAmount, both at the fraction d of the sample, to out[0..7].
inline void AddCorrection(float d, float stepAmount, float rampAmount, float* out)
{
    // The tables hold one row of taps per sixteenth of a sample, and the result is interpolated
    // between two neighbouring rows. For d = 0.53, x is 8.48, so row 8 is weighted 0.52 and row 9
    // is weighted 0.48.
    const float x = 16.0f * d;
    int row = static_cast<int>(x);
    if (row < 0)
        row = 0;
    else if (row > VDSP::VBLStep::kPhases)
        row = VDSP::VBLStep::kPhases;
    // Taken after the row is limited, so it is the distance from the row really used.
    const float w = x - static_cast<float>(row);
    constexpr int kTaps = VDSP::VBLStep::kTaps;
    // Most events need only one of the two shapes; a zero amount skips its table. Corrections are
    // added, never assigned, because those of neighbouring samples overlap in the same entries.
    if (stepAmount != 0.0f) {
        const float* s0 = VDSP::VBLStep::ms_step_split + row * kTaps;
        const float* s1 = s0 + kTaps;
        for (int j = 0; j < kTaps; ++j)
            out[j] += stepAmount * ((1.0f - w) * s0[j] + w * s1[j]);
    }
    if (rampAmount != 0.0f) {
        const float* r0 = VDSP::VBLStep::ms_ramp_split + row * kTaps;
        const float* r1 = r0 + kTaps;
        for (int j = 0; j < kTaps; ++j)
            out[j] += rampAmount * ((1.0f - w) * r0[j] + w * r1[j]);
    }
}

// The points within a sample where the waveform jumps or bends. One is handled per pass of the
// event loop, the earliest first.
enum EEvent
{
    e_none,
    e_slaveWrap,
    e_pulseEdge,
    e_triangleTurn,
    e_sync
};

// Every event changes the state so that it cannot recur at once; the bound
// only guards against arithmetic that fails to make progress.
constexpr int kMaximumEventsPerSample = 16;

} // namespace detail
using namespace detail;

// ---------------------------------------------------------------------------

OscillatorEngineBefore::OscillatorEngineBefore()
{
    OscillatorEngineBefore::SetSampleRate(44100.0f);
}

OscillatorEngineBefore::~OscillatorEngineBefore() = default;

void OscillatorEngineBefore::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
    // One pole at 20 Hz.
    m_gainCoefficient = 1.0f - std::exp(-125.66371f / rate);
    m_maximumIncrement = 0.5f;
}

void OscillatorEngineBefore::Reset()
{
    m_slavePhase = 0.0f;
    m_masterPhase = 0.0f;
    m_triangleSlope = 0.0f;
    m_triangleTurn = 0.0f;
    m_pulseState = 0.0f;
    m_previousThreshold = 0.0f;
    m_gain = 1.0f;
    m_gainTarget = 1.0f;
}

void OscillatorEngineBefore::ProcessNoise(float x)
{
    // A one-off disturbance: ProcessBufferInterp pulls the gain back to its target sample by
    // sample.
    m_gain += x;
}

void OscillatorEngineBefore::ComputeIncrementsScalar(float syncRatio, float syncRatioIncrement, float masterFactor,
                                               float masterFactorIncrement, float frequency,
                                               float frequencyIncrement, const float* multiplier,
                                               float* masterIncrement, float* slaveIncrement, int count) const
{
    for (int g = 0; g * kIncrementGroup < count; ++g) {
        // Samples 4 to 7 all use the ramp values of sample 4; only the multiplier changes within a
        // group. Evaluating the ramps per sample would change the output.
        const float offset = static_cast<float>(kIncrementGroup * g);
        const float m = masterFactor + offset * masterFactorIncrement;
        const float f = frequency + offset * frequencyIncrement;
        const float r = syncRatio + offset * syncRatioIncrement;
        const float base = m * f / m_sampleRate;
        for (int n = kIncrementGroup * g; n < kIncrementGroup * (g + 1) && n < count; ++n) {
            float inc = base * multiplier[n];
            inc = inc > 0.0f ? inc : 0.0f;  // a NaN becomes 0
            inc = inc < m_maximumIncrement ? inc : m_maximumIncrement;
            masterIncrement[n] = inc;
            // The limit applies to the master before the ratio is multiplied in, so the slave may
            // move further: 0.5 with a ratio of 4 gives 2 cycles per sample. The event loop
            // therefore has to cope with more than one wrap in a sample.
            slaveIncrement[n] = inc * r;
        }
    }
}

void OscillatorEngineBefore::ComputeIncrements(float syncRatio, float syncRatioIncrement, float masterFactor,
                                         float masterFactorIncrement, float frequency, float frequencyIncrement,
                                         const float* multiplier, float* masterIncrement, float* slaveIncrement,
                                         int count) const
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 maximum = _mm_set1_ps(m_maximumIncrement);
    int g = 0;
    // Full groups only, so neither the loads nor the stores touch entries beyond count.
    for (; (g + 1) * kIncrementGroup <= count; ++g) {
        const float offset = static_cast<float>(kIncrementGroup * g);
        const float m = masterFactor + offset * masterFactorIncrement;
        const float f = frequency + offset * frequencyIncrement;
        const float r = syncRatio + offset * syncRatioIncrement;
        const float base = m * f / m_sampleRate;
        const int n = kIncrementGroup * g;
        __m128 inc = _mm_mul_ps(_mm_set1_ps(base), _mm_loadu_ps(multiplier + n));
        inc = _mm_max_ps(inc, zero);  // a NaN lane takes the second operand: 0
        inc = _mm_min_ps(inc, maximum);
        _mm_storeu_ps(masterIncrement + n, inc);
        _mm_storeu_ps(slaveIncrement + n, _mm_mul_ps(inc, _mm_set1_ps(r)));
    }
    const int done = kIncrementGroup * g;
    // The rest of fewer than four samples goes through the scalar code with the ramps moved on to
    // sample done. With count 10, two groups are done here and samples 8 and 9 there. As done is a
    // multiple of four, the groups fall in the same places as in an all-scalar run.
    if (done < count)
        ComputeIncrementsScalar(syncRatio + static_cast<float>(done) * syncRatioIncrement, syncRatioIncrement,
                                masterFactor + static_cast<float>(done) * masterFactorIncrement,
                                masterFactorIncrement, frequency + static_cast<float>(done) * frequencyIncrement,
                                frequencyIncrement, multiplier + done, masterIncrement + done, slaveIncrement + done,
                                count - done);
}

void OscillatorEngineBefore::ProcessBufferInterp(float syncRatio, float syncRatioIncrement, float masterFactor,
                                           float masterFactorIncrement, const float* threshold,
                                           const float* sawLevel, const float* squareLevel,
                                           const float* triangleLevel, float frequency, float frequencyIncrement,
                                           const float* multiplier, float* correction, int count)
{
    // These bound the chunk: ComputeIncrements writes one value per sample and does not check the
    // size.
    float masterIncrements[kMaximumChunk];
    float slaveIncrements[kMaximumChunk];

    float master = m_masterPhase;
    float slave = m_slavePhase;
    float gain = m_gain;
    float T = m_triangleSlope;
    float turn = m_triangleTurn;
    float P = m_pulseState;
    float previousThreshold = m_previousThreshold;

    for (int chunkStart = 0; chunkStart < count; chunkStart += kMaximumChunk) {
        const int chunk = count - chunkStart < kMaximumChunk ? count - chunkStart : kMaximumChunk;
        const float offset = static_cast<float>(chunkStart);
        // Ramp starts are recomputed from the chunk's offset instead of being accumulated. A chunk
        // is a multiple of the group length, so the four-sample groups do not shift at chunk
        // borders.
        ComputeIncrements(syncRatio + offset * syncRatioIncrement, syncRatioIncrement,
                          masterFactor + offset * masterFactorIncrement, masterFactorIncrement,
                          frequency + offset * frequencyIncrement, frequencyIncrement, multiplier + chunkStart,
                          masterIncrements, slaveIncrements, chunk);

        for (int c = 0; c < chunk; ++c) {
            const int n = chunkStart + c;
            const float mInc = masterIncrements[c];
            const float sInc = slaveIncrements[c];
            const float masterBefore = master;
            master += mInc;
            gain += (m_gainTarget - gain) * m_gainCoefficient;
            // previous and slave are the two ends of the slave's straight path through this
            // sample; every event's fraction is measured along that line.
            float previous = slave;
            slave += sInc;
            const float F = threshold[n];
            const float Ls = sawLevel[n];
            const float Lq = squareLevel[n];
            const float Lt = triangleLevel[n];
            float* out = correction + n;

            // Each pass finds the earliest pending event, adds its correction, updates the state
            // and looks again, since one event can uncover or cancel another. For instance, a sync
            // before a pulse edge restarts the slave, and the edge may then not happen at all.
            for (int events = 0; events < kMaximumEventsPerSample; ++events) {
                EEvent event = e_none;
                // Larger than any accepted fraction, so the first candidate can win. A NaN
                // fraction fails the comparisons below and raises no pulse or turn event.
                float best = 2.0f;
                // Strictly above 1: a slave landing exactly on 1 wraps in the next sample. From
                // 0.9 to 1.1 the fraction is (1 - 0.9) / 0.2 = 0.5.
                if (slave > 1.0f) {
                    event = e_slaveWrap;
                    best = AcceptedFraction((1.0f - previous) / (slave - previous));
                }
                // True when the pulse state disagrees with the phases: low while the slave is
                // above the threshold, or high while it is below. The second case arises when the
                // threshold itself rises past the slave.
                if ((F - slave) * (2.0f * P - 1.0f) > 0.0f) {
                    // Intersection of two straight lines, the slave's and the threshold's. With
                    // the slave going from 0.4 to 0.6 and the threshold steady at 0.5, this is
                    // -0.1 / -0.2 = 0.5.
                    const float d = (previous - previousThreshold) / ((F - previousThreshold) + previous - slave);
                    if (d < best) {
                        event = e_pulseEdge;
                        best = AcceptedFraction(d);
                    }
                }
                // The same kind of test for the triangle's peak: pending while turn is 0 and the
                // slave is above 0.5.
                if ((0.5f - slave) * (2.0f * turn - 1.0f) > 0.0f) {
                    const float d = (0.5f - previous) / (slave - previous);
                    if (d < best) {
                        event = e_triangleTurn;
                        best = AcceptedFraction(d);
                    }
                }
                if (master > 1.0f) {
                    const float ds = AcceptedFraction((1.0f - masterBefore) / mInc);
                    // A tie goes to the event already chosen. If the slave wraps at the very
                    // moment of the sync, the wrap is corrected first; the sync then finds the
                    // slave at 0 with pulse and slope cleared, and adds no second step.
                    if (event == e_none || ds < best) {
                        event = e_sync;
                        best = ds;
                    }
                }

                if (event == e_none)
                    break;
                const float d = best;
                switch (event) {
                case e_sync: {
                    // The slave phase at the moment of the sync, from which the height of the jump
                    // follows.
                    const float O = previous + sInc * d;
                    // The waveform restarts at 0, so the step is minus its value just before: the
                    // expression at the end of the sample loop with O in place of slave. A pure
                    // saw cut off at O = 0.6 gives a step of -0.6 times the gain.
                    const float step = gain * (-P * Lq - O * Ls + (4.0f * O * T - 2.0f * T - 2.0f * O) * Lt);
                    // The triangle rises by 2 * sInc per sample and falls by the same amount.
                    // Restarting while it falls (T = 1) changes the slope by 4 * sInc; while it
                    // rises, nothing changes.
                    const float ramp = gain * Lt * 4.0f * sInc * T;
                    AddCorrection(d, step, ramp, out);
                    T = 0.0f;
                    P = 0.0f;
                    turn = 0.0f;
                    // Only the part of the sample after the event counts: from 0.9 with an
                    // increment of 0.2, d is 0.5 and the master ends at 0.1.
                    master = (1.0f - d) * mInc;
                    slave = (1.0f - d) * sInc;
                    // Moves the start of the path back so that the slave crosses 0 at fraction d.
                    // Later events of this sample can then still be measured from the start of the
                    // whole sample.
                    previous = slave - sInc;
                    break;
                }
                case e_slaveWrap: {
                    // slave still holds its unwrapped value above 1 here, so T2 comes out as 0 and
                    // the triangle rises again.
                    const float T2 = (slave >= 0.5f && slave < 1.0f) ? 1.0f : 0.0f;
                    // No triangle term: a falling triangle reaches 0 at phase 1 and continues from
                    // 0, so it bends there but does not jump. The phase in brackets is 1 at the
                    // wrap.
                    const float step = gain * (-P * Lq - (previous + sInc * d) * Ls);
                    const float ramp = gain * Lt * 4.0f * sInc * (T - T2);
                    AddCorrection(d, step, ramp, out);
                    T = T2;
                    P = 0.0f;
                    turn = 0.0f;
                    slave = (1.0f - d) * sInc;
                    previous = slave - sInc;
                    break;
                }
                case e_pulseEdge:
                    // Up by the square level when the pulse goes high (P = 0), down by it when it
                    // goes low. The phase is left alone.
                    AddCorrection(d, gain * (1.0f - 2.0f * P) * Lq, 0.0f, out);
                    P = 1.0f - P;
                    break;
                case e_triangleTurn: {
                    const float T2 = (slave >= 0.5f && slave < 1.0f) ? 1.0f : 0.0f;
                    // At the peak T goes from 0 to 1, a slope change of -4 * sInc: from rising by
                    // 2 * sInc to falling by 2 * sInc.
                    AddCorrection(d, 0.0f, gain * Lt * 4.0f * sInc * (T - T2), out);
                    turn = 1.0f - turn;
                    T = T2;
                    break;
                }
                case e_none:
                    break;
                }
            }

            // All three shapes run from 0 to 1. The triangle is 2 * slave while rising and 2 - 2 *
            // slave while falling, so phases 0.25 (T = 0) and 0.75 (T = 1) both give 0.5. Entry 4
            // leaves room for the corrections to begin ahead of the event, which is what makes the
            // output late.
            out[4] += gain * (slave * Ls + P * Lq + (2.0f * slave + 2.0f * T - 4.0f * slave * T) * Lt);
            previousThreshold = F;
        }
    }

    m_masterPhase = master;
    m_slavePhase = slave;
    m_gain = gain;
    m_triangleSlope = T;
    m_triangleTurn = turn;
    m_pulseState = P;
    m_previousThreshold = previousThreshold;
}

// ---------------------------------------------------------------------------

OscillatorBefore::OscillatorBefore()
{
    OscillatorBefore::SetSampleRate(44100.0f);
    SetBlockSize(32);
}

OscillatorBefore::~OscillatorBefore() = default;

void OscillatorBefore::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
    m_engine.SetSampleRate(rate);
}

void OscillatorBefore::SetBlockSize(int n)
{
    // The block size is the stride of the loop in Process, which would not advance with 0.
    if (n < 1)
        n = 1;
    m_blockSize = n;
    // Sample n - 1 writes corrections up to entry n + 6. The reallocation also clears the carried
    // tail, so a change while sounding drops it.
    m_correction.assign(static_cast<size_t>(n) + 8, 0.0f);
    m_previousCount = 0;
}

void OscillatorBefore::Initialize(float frequency, float level, float sync)
{
    m_targetFrequency = frequency;
    m_sync = VoiceMath::Clamp01(sync);
    // A NaN level fails the comparison and becomes 0 too.
    m_targetLevel = level > 1e-6f ? level : 0.0f;
    if (m_firstBlock) {
        m_frequency = m_targetFrequency;
        m_firstBlock = false;
    }
}

void OscillatorBefore::ConvertShapeToLevels(float shape, float& squareLevel, float& sawLevel, float& triangleLevel)
{
    const float a = 2.0f * shape;
    if (a <= 1.0f) {
        sawLevel = 1.0f - a;
        squareLevel = a;
        triangleLevel = 0.0f;
    } else {
        sawLevel = 0.0f;
        squareLevel = 2.0f - a;
        triangleLevel = a - 1.0f;
    }
}

void OscillatorBefore::Reset()
{
    m_firstBlock = true;
    m_frequency = 440.0f;
    m_targetFrequency = 440.0f;
    m_syncRatio = 0.1f;
    m_masterFactor = 0.1f;
    m_level = 0.5f;
    std::fill(m_correction.begin(), m_correction.end(), 0.0f);
    m_previousCount = 0;
    m_engine.Reset();
}

void OscillatorBefore::ProcessChunk(float* out, const float* threshold, const float* sawLevel, const float* squareLevel,
                              const float* triangleLevel, const float* multiplier, int count,
                              float syncRatioIncrement, float masterFactorIncrement, float frequencyIncrement,
                              float levelIncrement)
{
    float* correction = m_correction.data();
    // Brings the unfinished end of the last chunk to the front: after 32 samples, entries 32 to 39
    // become 0 to 7. They hold the plain values of the last four samples and corrections still to
    // be played. The ranges overlap when the last chunk was shorter than 8, hence memmove.
    std::memmove(correction, correction + m_previousCount, 8 * sizeof(float));
    std::memset(correction + 8, 0, static_cast<size_t>(count) * sizeof(float));
    m_previousCount = count;

    m_engine.ProcessBufferInterp(m_syncRatio, syncRatioIncrement, m_masterFactor, masterFactorIncrement, threshold,
                                 sawLevel, squareLevel, triangleLevel, m_frequency, frequencyIncrement, multiplier,
                                 correction, count);

    float level = m_level;
    for (int i = 0; i < count; ++i) {
        // Stepped before use, so the last sample of the ramp gets the final level.
        level += levelIncrement;
        // Entries below count are complete by now, since a sample only writes to its own index and
        // later. Subtracting 0.5 centres the 0..1 waveform around zero.
        out[i] = level * (correction[i] - 0.5f);
    }
    m_level = level;
}

void OscillatorBefore::Process(float* out, const float* threshold, const float* sawLevel, const float* squareLevel,
                         const float* triangleLevel, const float* multiplier, int count, float reciprocal)
{
    if (count <= 0)
        return;
    // Drawn before the silence test, so the generator advances once per call whether or not the
    // partial is heard.
    m_engine.ProcessNoise(m_random.GetWhite(0.0f, 1e-10f));

    // The master runs at half the frequency and the slave at twice 2^sync times the master. At 100
    // Hz and sync 0 that is 50 Hz and 100 Hz, so the sync falls on every second slave wrap; at
    // sync 1 the slave runs at 200 Hz.
    const float syncRatioIncrement = (2.0f * FastPow2(m_sync) - m_syncRatio) * reciprocal;
    const float masterFactorIncrement = (0.5f - m_masterFactor) * reciprocal;
    const float frequencyIncrement = (m_targetFrequency - m_frequency) * reciprocal;
    float levelIncrement = (m_targetLevel - m_level) * reciprocal;

    // The increment is per sample, so its limit depends on the call length: over 32 samples, a
    // silent partial starts only if its target is at least about 3.2e-5. The frequency tested is
    // the one reached by the previous call, not the target.
    if ((std::fabs(m_level) >= 1e-6f || std::fabs(levelIncrement) >= 1e-6f) && m_frequency <= kSilentAbove) {
        // Scales from 1 at 20 kHz to 0 at 21 kHz. At 20500 Hz the factor is 0.5, and the level
        // covers half the way to its target in this call.
        if (m_frequency > kFadeStart)
            levelIncrement *= (kSilentAbove - m_frequency) * 0.001f;
        // Calls longer than the block size run in pieces that fit the
        // correction buffer, the ramps continuing across them.
        const float startRatio = m_syncRatio;
        const float startMaster = m_masterFactor;
        const float startFrequency = m_frequency;
        for (int done = 0; done < count; done += m_blockSize) {
            const int chunk = count - done < m_blockSize ? count - done : m_blockSize;
            const float offset = static_cast<float>(done);
            // ProcessChunk reads its ramp starts from the members, so they are set for each piece.
            // The level is not, because ProcessChunk advances it itself.
            m_syncRatio = startRatio + offset * syncRatioIncrement;
            m_masterFactor = startMaster + offset * masterFactorIncrement;
            m_frequency = startFrequency + offset * frequencyIncrement;
            ProcessChunk(out + done, threshold + done, sawLevel + done, squareLevel + done, triangleLevel + done,
                         multiplier + done, chunk, syncRatioIncrement, masterFactorIncrement, frequencyIncrement,
                         levelIncrement);
        }
        // The whole ramp is added below, so the starts must be put back first. With 80 samples in
        // blocks of 32, the offset of 64 would otherwise be counted on top of the 80.
        m_syncRatio = startRatio;
        m_masterFactor = startMaster;
        m_frequency = startFrequency;
    } else {
        std::memset(out, 0, static_cast<size_t>(count) * sizeof(float));
        // The whole buffer, so that a later start finds no stale tail
        // whatever the block size.
        std::fill(m_correction.begin(), m_correction.end(), 0.0f);
        // The partial comes back from silence with a ramp from 0. The engine is not run here, so
        // its phases stand still meanwhile.
        m_level = 0.0f;
        m_previousCount = count < m_blockSize ? count : m_blockSize;
    }

    const float n = static_cast<float>(count);
    // Done for silent partials too, so their frequency keeps following its target and can return
    // below the 21 kHz limit.
    m_syncRatio += n * syncRatioIncrement;
    m_masterFactor += n * masterFactorIncrement;
    m_frequency += n * frequencyIncrement;
}


DrumOscillatorBefore::DrumOscillatorBefore()
{
    DrumOscillatorBefore::SetSampleRate(44100.0f);
    SetBlockSize(32);
}

DrumOscillatorBefore::~DrumOscillatorBefore() = default;

void DrumOscillatorBefore::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
    m_subOscillator.SetSampleRate(rate);
    for (OscillatorBefore& partial : m_partials)
        partial.SetSampleRate(rate);
    // Multiplied by a number of samples this is the exponent of a decay that halves every second:
    // at 44100 Hz, 44100 samples give ln(0.5).
    m_decayCoefficient = std::log(0.5f) / rate;
    m_upperLimit = rate * 0.5f;
}

void DrumOscillatorBefore::SetBlockSize(int n)
{
    if (n < 1)
        n = 1;
    // Leaving early matters: the partials' SetBlockSize always clears their correction buffers,
    // which would cut into a sounding note.
    if (n == m_blockSize)
        return;
    m_blockSize = n;
    for (OscillatorBefore& partial : m_partials)
        partial.SetBlockSize(n);
    for (Ramp& ramp : m_ramps)
        ramp.buffer.assign(static_cast<size_t>(n), 0.0f);
}

void DrumOscillatorBefore::Initialize(float frequency, float shape, float peak, float rollOff, float stretch, float tilt,
                                float oscillatorLevel, float pulseWidth, float sync, float subLevel,
                                float subOctave, float modulationDepth, bool membrane)
{
    // Only targets change here; the ramps move in ProcessChunk.
    m_ramps[e_modulationRamp].target = modulationDepth;
    m_ramps[e_thresholdRamp].target = pulseWidth;
    ::Oscillator::ConvertShapeToLevels(shape, m_ramps[e_squareRamp].target, m_ramps[e_sawRamp].target,
                                     m_ramps[e_triangleRamp].target);

    float frequencies[kNumberOfPartials];
    ::DrumOscillator::GetFrequencySpacing(frequency, stretch, membrane, frequencies);

    const float o = ::DrumOscillator::ComputeDetuneAmount(frequency, m_sampleRate);
    for (float& f : frequencies) {
        // One draw per partial on every call, in ascending order. Skipping or reordering draws
        // would detune the partials differently for the same seed.
        const float u = m_random.GetWhite(-o, o);
        f = (1.0f + u) * f;
        // Written as a negation so that a NaN frequency becomes 0 as well as a negative one.
        if (!(f >= 0.0f))
            f = 0.0f;
        if (f > m_upperLimit)
            f = m_upperLimit;
    }

    float gains[kNumberOfPartials];
    // The second factor pair is the age of the note in samples: the fourth call with blocks of 32
    // passes 96. It is 0 on the first call after Reset, and changing the block size during a note
    // rescales it.
    m_normalisation = ::DrumOscillator::GetGainSpacing(peak, rollOff, tilt, m_decayCoefficient,
                                     static_cast<float>(m_blockSize) * static_cast<float>(m_initializationCount),
                                     gains);
    for (int k = 0; k < kNumberOfPartials; ++k)
        m_partials[k].Initialize(frequencies[k], oscillatorLevel * m_normalisation * gains[k], sync);

    // Derived from the first partial after detuning and limiting, so the sub oscillator follows
    // that partial's random offset.
    m_subOscillator.Initialize(SubOscillator::GetSubOscillatorFrequency(frequencies[0], subOctave), subLevel);

    // Stops at the top, as overflowing a signed int would be undefined.
    if (m_initializationCount < INT_MAX)
        ++m_initializationCount;
}

void DrumOscillatorBefore::ProcessChunk(float* out, float* scratch, const float* lfo, int count, float reciprocal)
{
    nimvarSIMD_ZeroBuffer(out, count);
    for (Ramp& ramp : m_ramps) {
        // With reciprocal equal to 1 / count the ramp covers the whole distance within this chunk.
        ramp.step = (ramp.target - ramp.current) * reciprocal;
        VectorOp::VectorIncrement(ramp.buffer.data(), ramp.current, ramp.current, ramp.step, count);
    }
    float* multiplier = m_ramps[e_modulationRamp].buffer.data();
    // Turns the modulation ramp into the frequency multiplier in place, so it must come after the
    // ramp loop and before the partials read the buffer.
    VectorOp::VectorMultiplyAdd(multiplier, lfo, count);

    // All partials read the same threshold, shape and multiplier buffers; they differ in
    // frequency, level and their own state. A partial overwrites scratch, so its output has to be
    // added to out before the next one runs.
    for (OscillatorBefore& partial : m_partials) {
        nimvarSIMD_ZeroBuffer(scratch, count);
        partial.Process(scratch, m_ramps[e_thresholdRamp].buffer.data(), m_ramps[e_sawRamp].buffer.data(),
                        m_ramps[e_squareRamp].buffer.data(), m_ramps[e_triangleRamp].buffer.data(), multiplier,
                        count, reciprocal);
        nimvarSIMD_VectorAdd(out, scratch, count);
    }
    // Runs last and is given the buffer that already holds the sum of the partials.
    m_subOscillator.Process(out, count, reciprocal);
}

void DrumOscillatorBefore::Process(float* out, float* scratch, const float* lfo, int count, float reciprocal)
{
    if (count <= 0)
        return;
    if (count <= m_blockSize) {
        ProcessChunk(out, scratch, lfo, count, reciprocal);
        return;
    }
    // Longer than the ramp buffers: each piece runs as a sub-block of its own.
    for (int done = 0; done < count; done += m_blockSize) {
        const int chunk = count - done < m_blockSize ? count - done : m_blockSize;
        // The reciprocal is recomputed per piece and the caller's value is unused. With 80 samples
        // and blocks of 32, the pieces are 32, 32 and 16, and the glide to the targets is complete
        // after the first. Scratch is reused from its start, so it needs only m_blockSize entries
        // here.
        ProcessChunk(out + done, scratch, lfo + done, chunk, 1.0f / static_cast<float>(chunk));
    }
}

void DrumOscillatorBefore::Reset()
{
    m_subOscillator.Reset();
    for (OscillatorBefore& partial : m_partials)
        partial.Reset();
    // Restarts the note's clock. The random generators are not touched, so a repeatable note also
    // needs SetRandomSeed.
    m_initializationCount = 0;
    for (Ramp& ramp : m_ramps) {
        ramp.current = 0.0f;
        ramp.target = 0.0f;
        ramp.step = 0.0f;
        std::fill(ramp.buffer.begin(), ramp.buffer.end(), 0.0f);
    }
}

void DrumOscillatorBefore::SetRandomSeed(uint32_t seed)
{
    // Every generator gets a seed of its own: with seed 10 the detuning uses 10 and the partials
    // 11 to 18.
    m_random.SetFixedSeed(seed);
    for (int k = 0; k < kNumberOfPartials; ++k)
        m_partials[k].SetRandomSeed(seed + 1u + static_cast<uint32_t>(k));
}

} // namespace drum_oscillator_before
