/*
 * Renders a hard-synced oscillator that blends saw, pulse and triangle, with band-limited
 * corrections wherever the waveform jumps or bends. A master phase restarts a slave phase; the
 * engine finds these events between samples and adds table-based steps and ramps to a correction
 * buffer along with the plain waveform. Oscillator owns that buffer and glides frequency, sync
 * ratio and level across each call. A call runs either whole through Process, or as BeginCall,
 * then ProcessEngine or ProcessMany if it sounds, then FinishCallAdding, which lets several
 * partials share one vector run.
 */
#include "model/voice/Oscillator.h"

#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "VDSP/DSPTables.h"
#include "VDSP/SimdLanes.h"
#include "VDSP/SimdPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace {

// A fraction of a sample taken as min(|d|, 1); a NaN counts as 1.
inline float AcceptedFraction(float d)
{
    const float a = std::fabs(d);
    return a < 1.0f ? a : 1.0f;
}

// Adds a band-limited step of height stepAmount and a band-limited bend of
// slope rampAmount, both at the fraction d of the sample, to out[0..7].
inline void AddCorrection(float d, float stepAmount, float rampAmount, float* out)
{
    // The position between table rows: d = 0.53 gives x = 8.48, row 8 and w = 0.48, so the result
    // is 0.52 of row 8 plus 0.48 of row 9. The row is clamped to kPhases and the one after it is
    // read as well, so both tables must hold a row beyond kPhases.
    const float x = 16.0f * d;
    int row = static_cast<int>(x);
    if (row < 0)
        row = 0;
    else if (row > VDSP::VBLStep::kPhases)
        row = VDSP::VBLStep::kPhases;
    const float w = x - static_cast<float>(row);
    constexpr int kTaps = VDSP::VBLStep::kTaps;
    static_assert(kTaps == 8, "two vectors of four taps");
    // Four taps to a vector, each the scalar sum: out may alias no table,
    // which the compiler cannot see for itself.
    const __m128 before = _mm_set1_ps(1.0f - w);
    const __m128 after = _mm_set1_ps(w);
    // Pulse edges pass no ramp and triangle turns pass no step, so half of the work is often
    // skipped.
    if (stepAmount != 0.0f) {
        const float* s0 = VDSP::VBLStep::ms_step_split + row * kTaps;
        const __m128 h = _mm_set1_ps(stepAmount);
        for (int j = 0; j < kTaps; j += 4) {
            const __m128 s = _mm_add_ps(_mm_mul_ps(before, _mm_loadu_ps(s0 + j)),
                                        _mm_mul_ps(after, _mm_loadu_ps(s0 + kTaps + j)));
            _mm_storeu_ps(out + j, _mm_add_ps(_mm_loadu_ps(out + j), _mm_mul_ps(h, s)));
        }
    }
    if (rampAmount != 0.0f) {
        const float* r0 = VDSP::VBLStep::ms_ramp_split + row * kTaps;
        const __m128 h = _mm_set1_ps(rampAmount);
        for (int j = 0; j < kTaps; j += 4) {
            const __m128 r = _mm_add_ps(_mm_mul_ps(before, _mm_loadu_ps(r0 + j)),
                                        _mm_mul_ps(after, _mm_loadu_ps(r0 + kTaps + j)));
            _mm_storeu_ps(out + j, _mm_add_ps(_mm_loadu_ps(out + j), _mm_mul_ps(h, r)));
        }
    }
}

// The places where the waveform is not smooth: the slave phase passing 1, the phase crossing the
// pulse threshold, the triangle changing direction at 0.5, and the master phase passing 1, which
// restarts the slave.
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

// Every event of one sample, in the order of their sub-sample positions:
// each adds its band-limited corrections to out[0..7] and changes the state.
// Called for every sample on the scalar path, and for a lane whose sample
// may hold an event on the four-lane path.
inline void HandleEvents(float& master, float& slave, float& previous, float masterBefore, float mInc, float sInc,
                         float gain, float F, float previousThreshold, float Ls, float Lq, float Lt, float& T,
                         float& turn, float& P, float* out)
{
    // Each pass takes the earliest pending event and then tests again, since one event can bring
    // about another. With a steady threshold of 0.05 and the slave going from 0.9 to 1.1, the wrap
    // comes at 0.5; the phase then runs from -0.1 to 0.1 and the pulse edge follows at 0.75.
    for (int events = 0; events < kMaximumEventsPerSample; ++events) {
        EEvent event = e_none;
        // Above the range of accepted fractions, so a crossing inside the sample wins when no wrap
        // was found.
        float best = 2.0f;
        if (slave > 1.0f) {
            event = e_slaveWrap;
            // The fraction at which the phase reached 1: from 0.9 to 1.1 it is 0.5.
            best = AcceptedFraction((1.0f - previous) / (slave - previous));
        }
        // True when the pulse state disagrees with the phase: low (P = 0) with the slave above F,
        // or high (P = 1) with the slave below it. The second case arises when a moving threshold
        // overtakes the phase.
        if ((F - slave) * (2.0f * P - 1.0f) > 0.0f) {
            // Phase and threshold are both taken as straight lines across the sample, and d is
            // where they meet. With the threshold steady at 0.5 and the phase going from 0.4 to
            // 0.6, d = -0.1 / -0.2 = 0.5.
            const float d = (previous - previousThreshold) / ((F - previousThreshold) + previous - slave);
            if (d < best) {
                event = e_pulseEdge;
                best = AcceptedFraction(d);
            }
        }
        // The same disagreement test as for the pulse, against the fixed middle of the cycle; turn
        // records whether the middle has been passed.
        if ((0.5f - slave) * (2.0f * turn - 1.0f) > 0.0f) {
            const float d = (0.5f - previous) / (slave - previous);
            if (d < best) {
                event = e_triangleTurn;
                best = AcceptedFraction(d);
            }
        }
        if (master > 1.0f) {
            const float ds = AcceptedFraction((1.0f - masterBefore) / mInc);
            // The comparison is strict, so at equal positions the other event is handled first and
            // the sync in a later pass.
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
            // The slave phase at the instant of the sync, from which the height of the jump
            // follows.
            const float O = previous + sInc * d;
            // The waveform restarts at phase 0, where all three shapes are 0, so the step is minus
            // the value at O. For the triangle alone with O = 0.7 and T = 1 it is 2.8 - 2 - 1.4 =
            // -0.6, and the triangle stood at 0.6.
            const float step = gain * (-P * Lq - O * Ls + (4.0f * O * T - 2.0f * T - 2.0f * O) * Lt);
            // A triangle that was falling (T = 1) changes slope from -2 to +2 per cycle, which is
            // 4 * sInc per sample; one that was rising keeps its slope and needs no bend.
            const float ramp = gain * Lt * 4.0f * sInc * T;
            AddCorrection(d, step, ramp, out);
            T = 0.0f;
            P = 0.0f;
            turn = 0.0f;
            // Both phases restart at the event and cover only the rest of the sample.
            master = (1.0f - d) * mInc;
            slave = (1.0f - d) * sInc;
            // A virtual start that puts phase 0 at fraction d, so later events in this sample
            // still measure their fractions from its beginning. With d = 0.25 and sInc = 0.2,
            // slave is 0.15 and previous -0.05, and the line between them crosses 0 at 0.25.
            previous = slave - sInc;
            break;
        }
        case e_slaveWrap: {
            // The slave is above 1 in this case, so T2 is 0 and a falling triangle gets the full
            // bend back to rising.
            const float T2 = (slave >= 0.5f && slave < 1.0f) ? 1.0f : 0.0f;
            // The saw drops from its value at the wrap and the pulse from P, both to 0. The
            // triangle has no term here because it meets 0 at the end of the cycle; it needs only
            // the bend.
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
            // The step is +Lq when the pulse goes up and -Lq when it comes down.
            AddCorrection(d, gain * (1.0f - 2.0f * P) * Lq, 0.0f, out);
            P = 1.0f - P;
            break;
        case e_triangleTurn: {
            const float T2 = (slave >= 0.5f && slave < 1.0f) ? 1.0f : 0.0f;
            // At the usual turn T goes from 0 to 1, so the bend is -4 * sInc: from rising to
            // falling.
            AddCorrection(d, 0.0f, gain * Lt * 4.0f * sInc * (T - T2), out);
            // Flipping turn makes the test above false, so the same crossing is not taken twice.
            turn = 1.0f - turn;
            T = T2;
            break;
        }
        case e_none:
            break;
        }
    }
}

// The lanes of several engines for the vector kernel, one aligned array per
// state, as wide as the widest kernel's vector.
struct alignas(64) EngineLanes
{
    static constexpr int kMost = static_cast<int>(OscillatorEngine::kMostLanes);
    alignas(64) float master[kMost], slave[kMost], gain[kMost], T[kMost], turn[kMost], P[kMost];
    alignas(64) float previousThreshold[kMost];
    alignas(64) float syncRatio[kMost], syncRatioIncrement[kMost], masterFactor[kMost];
    alignas(64) float masterFactorIncrement[kMost], frequency[kMost], frequencyIncrement[kMost];
    alignas(64) float sampleRate[kMost], maximum[kMost], gainTarget[kMost], gainCoefficient[kMost];
    // Each engine writes to a buffer of its own, while the kernel's wave inputs are common to all
    // lanes.
    float* correction[kMost];

    // A lane no engine takes: increments of zero, and no events (the kernel
    // masks it out).
    void Clear(int k)
    {
        master[k] = slave[k] = gain[k] = T[k] = turn[k] = P[k] = previousThreshold[k] = 0.0f;
        syncRatio[k] = syncRatioIncrement[k] = masterFactor[k] = masterFactorIncrement[k] = 0.0f;
        frequency[k] = frequencyIncrement[k] = gainTarget[k] = gainCoefficient[k] = 0.0f;
        // Not zero, so that an increment divided by the rate, as the scalar engine computes it,
        // gives 0 in an idle lane instead of the NaN of 0 / 0.
        sampleRate[k] = 1.0f;
        maximum[k] = 0.5f;
        // An idle lane has no buffer, so the kernel is told the number of real lanes and must not
        // write beyond them.
        correction[k] = nullptr;
    }
};

// The vector kernel once per width (OscillatorLanesKernel.inl), the wider
// one with its target on every function.
namespace sse2 {
using Lanes = VDSP::LanesSse2;
// The reference: every sum in the scalar engine's order.
constexpr bool kPlainValuesByChunk = false;
#define KERNEL_TARGET
#include "model/voice/OscillatorLanesKernel.inl"
#undef KERNEL_TARGET
} // namespace sse2

namespace avx2 {
using Lanes = VDSP::LanesAvx2;
// Eight scalar adds a sample become a transpose and a vector add per lane
// every eight samples.
constexpr bool kPlainValuesByChunk = true;
#define KERNEL_TARGET VDSP_TARGET_AVX2
#include "model/voice/OscillatorLanesKernel.inl"
#undef KERNEL_TARGET
} // namespace avx2

namespace avx2four {
// The four-lane kernel again for the wider paths' runs of two to four: the
// same operations as sse2's, in the shorter three-operand encoding.
using Lanes = VDSP::LanesSse2;
constexpr bool kPlainValuesByChunk = false;
// Code built with this target must not be entered on the SSE2 path; ProcessBufferInterpLanes makes
// that choice for the four-lane copy.
#define KERNEL_TARGET VDSP_TARGET_AVX2
#include "model/voice/OscillatorLanesKernel.inl"
#undef KERNEL_TARGET
} // namespace avx2four

static_assert(avx2::kLaneCount <= EngineLanes::kMost, "the lanes hold the widest kernel's vector");

} // namespace

// ---------------------------------------------------------------------------

OscillatorEngine::OscillatorEngine()
{
    // Called by its qualified name, since virtual dispatch in a constructor would not reach a
    // derived class anyway.
    OscillatorEngine::SetSampleRate(44100.0f);
}

OscillatorEngine::~OscillatorEngine() = default;

// The gain smoothing depends on the rate: at 44100 Hz the coefficient is about 0.00285, the part
// of the remaining distance covered per sample.
void OscillatorEngine::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
    // One pole at 20 Hz.
    m_gainCoefficient = 1.0f - std::exp(-125.66371f / rate);
    // Half a cycle per sample limits the master phase to half the sample rate, whatever the rate
    // is.
    m_maximumIncrement = 0.5f;
}

// Leaves a state that agrees with phase 0: pulse low, triangle rising and not yet turned. The gain
// starts on its target, so no glide is heard.
void OscillatorEngine::Reset()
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

void OscillatorEngine::ProcessNoise(float x)
{
    // The offset enters the smoothed gain and not the output, so it scales the following samples
    // and is drawn back towards m_gainTarget.
    m_gain += x;
}

void OscillatorEngine::ComputeIncrementsScalar(float syncRatio, float syncRatioIncrement, float masterFactor,
                                               float masterFactorIncrement, float frequency,
                                               float frequencyIncrement, const float* multiplier,
                                               float* masterIncrement, float* slaveIncrement, int count) const
{
    // The three ramps are evaluated at the first sample of a group and held across it; only the
    // multiplier changes per sample. The vector version must keep the same grouping to give the
    // same pitch.
    for (int g = 0; g * kIncrementGroup < count; ++g) {
        const float offset = static_cast<float>(kIncrementGroup * g);
        const float m = masterFactor + offset * masterFactorIncrement;
        const float f = frequency + offset * frequencyIncrement;
        const float r = syncRatio + offset * syncRatioIncrement;
        // With factor 0.5, 440 Hz, a rate of 44100 and a multiplier of 1, the master moves 0.00499
        // per sample; a ratio of 2 gives the slave 0.00998, which is 440 Hz again.
        const float base = m * f / m_sampleRate;
        for (int n = kIncrementGroup * g; n < kIncrementGroup * (g + 1) && n < count; ++n) {
            float inc = base * multiplier[n];
            inc = inc > 0.0f ? inc : 0.0f;  // a NaN becomes 0
            // The limit applies before the ratio, so the slave can move faster: 0.5 with a ratio
            // of 2 is a whole cycle per sample.
            inc = inc < m_maximumIncrement ? inc : m_maximumIncrement;
            masterIncrement[n] = inc;
            slaveIncrement[n] = inc * r;
        }
    }
}

void OscillatorEngine::ComputeIncrements(float syncRatio, float syncRatioIncrement, float masterFactor,
                                         float masterFactorIncrement, float frequency, float frequencyIncrement,
                                         const float* multiplier, float* masterIncrement, float* slaveIncrement,
                                         int count) const
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 maximum = _mm_set1_ps(m_maximumIncrement);
    int g = 0;
    // Only whole groups run here. One vector of four multipliers is loaded per group, so this loop
    // relies on kIncrementGroup being 4.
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
    // The rest goes to the scalar version with its ramps advanced by done, because that version
    // counts its offsets from 0. For 6 samples the vector loop does 0 to 3, and the scalar code
    // does 4 and 5 from ramps moved on by 4.
    const int done = kIncrementGroup * g;
    if (done < count)
        ComputeIncrementsScalar(syncRatio + static_cast<float>(done) * syncRatioIncrement, syncRatioIncrement,
                                masterFactor + static_cast<float>(done) * masterFactorIncrement,
                                masterFactorIncrement, frequency + static_cast<float>(done) * frequencyIncrement,
                                frequencyIncrement, multiplier + done, masterIncrement + done, slaveIncrement + done,
                                count - done);
}

// Adds to correction rather than overwriting it, and sample n touches entries n to n + 7. The
// buffer must therefore extend past count and hold the previous block's tail in front, which
// PrepareCorrection arranges.
void OscillatorEngine::ProcessBufferInterp(float syncRatio, float syncRatioIncrement, float masterFactor,
                                           float masterFactorIncrement, const float* threshold,
                                           const float* sawLevel, const float* squareLevel,
                                           const float* triangleLevel, float frequency, float frequencyIncrement,
                                           const float* multiplier, float* correction, int count)
{
    float masterIncrements[kMaximumChunk];
    float slaveIncrements[kMaximumChunk];

    // The state lives in locals during the loop and is stored back once at the end.
    float master = m_masterPhase;
    float slave = m_slavePhase;
    float gain = m_gain;
    float T = m_triangleSlope;
    float turn = m_triangleTurn;
    float P = m_pulseState;
    float previousThreshold = m_previousThreshold;

    for (int chunkStart = 0; chunkStart < count; chunkStart += kMaximumChunk) {
        const int chunk = count - chunkStart < kMaximumChunk ? count - chunkStart : kMaximumChunk;
        // Counted from the start of the buffer, so the ramps continue across chunks.
        const float offset = static_cast<float>(chunkStart);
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
            // The gain moves before the events are handled, so corrections and plain value of one
            // sample share the same gain.
            gain += (m_gainTarget - gain) * m_gainCoefficient;
            float previous = slave;
            slave += sInc;
            const float F = threshold[n];
            const float Ls = sawLevel[n];
            const float Lq = squareLevel[n];
            const float Lt = triangleLevel[n];
            float* out = correction + n;

            HandleEvents(master, slave, previous, masterBefore, mInc, sInc, gain, F, previousThreshold, Ls, Lq, Lt, T,
                         turn, P, out);
            // The plain value goes to the fifth of the eight taps, in the middle of its
            // corrections, so the output runs four samples late. The triangle term is 2 * slave
            // while T = 0 and 2 - 2 * slave while T = 1: 0.5 at phase 0.25 and 0.6 at phase 0.7.
            out[4] += gain * (slave * Ls + P * Lq + (2.0f * slave + 2.0f * T - 4.0f * slave * T) * Lt);
            // The next sample needs this value to place a pulse edge while the threshold is
            // moving.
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

unsigned OscillatorEngine::LanesPerRun(VDSP::SimdPath path)
{
    // Eight partials at most sound together: the AVX-512 path takes the
    // eight-lane kernel too.
    return path == VDSP::SimdPath::kSse2 ? static_cast<unsigned>(sse2::kLaneCount)
                                         : static_cast<unsigned>(avx2::kLaneCount);
}

// Copies the engines' state into lanes, runs one kernel and copies the state back. The engines and
// their correction buffers must be distinct, and they all read the same threshold, level and
// multiplier arrays.
void OscillatorEngine::ProcessBufferInterpLanes(OscillatorEngine* const* engines, const LaneRamps* ramps,
                                                unsigned engineCount, const float* threshold, const float* sawLevel,
                                                const float* squareLevel, const float* triangleLevel,
                                                const float* multiplier, float* const* correction, int count)
{
    // The count alone selects the wide kernel, without a look at the active path. Callers must
    // therefore keep engineCount within LanesPerRun for that path, or AVX2 code would run where it
    // is not supported.
    const bool wide = engineCount > static_cast<unsigned>(sse2::kLaneCount);
    EngineLanes s;
    const int lanes = static_cast<int>(engineCount);
    // Lanes are filled up to the width of the chosen kernel: 3 engines leave one cleared lane of
    // 4, and 5 engines leave three of 8.
    const int width = wide ? avx2::kLaneCount : sse2::kLaneCount;
    for (int k = 0; k < width; ++k) {
        if (k < lanes) {
            const OscillatorEngine& e = *engines[k];
            const LaneRamps& r = ramps[k];
            s.syncRatio[k] = r.syncRatio;
            s.syncRatioIncrement[k] = r.syncRatioIncrement;
            s.masterFactor[k] = r.masterFactor;
            s.masterFactorIncrement[k] = r.masterFactorIncrement;
            s.frequency[k] = r.frequency;
            s.frequencyIncrement[k] = r.frequencyIncrement;
            s.sampleRate[k] = e.m_sampleRate;
            s.maximum[k] = e.m_maximumIncrement;
            s.gainTarget[k] = e.m_gainTarget;
            s.gainCoefficient[k] = e.m_gainCoefficient;
            s.master[k] = e.m_masterPhase;
            s.slave[k] = e.m_slavePhase;
            s.gain[k] = e.m_gain;
            s.T[k] = e.m_triangleSlope;
            s.turn[k] = e.m_triangleTurn;
            s.P[k] = e.m_pulseState;
            s.previousThreshold[k] = e.m_previousThreshold;
            s.correction[k] = correction[k];
        } else {
            s.Clear(k);
        }
    }
    if (wide)
        avx2::RunEngineLanes(s, lanes, threshold, sawLevel, squareLevel, triangleLevel, multiplier, count);
    else if (VDSP::ActiveSimdPath() != VDSP::SimdPath::kSse2)
        avx2four::RunEngineLanes(s, lanes, threshold, sawLevel, squareLevel, triangleLevel, multiplier, count);
    else
        sse2::RunEngineLanes(s, lanes, threshold, sawLevel, squareLevel, triangleLevel, multiplier, count);
    // Only what the run changes is copied back; rate, limit, gain target and coefficient were
    // inputs.
    for (int k = 0; k < lanes; ++k) {
        OscillatorEngine& e = *engines[k];
        e.m_masterPhase = s.master[k];
        e.m_slavePhase = s.slave[k];
        e.m_gain = s.gain[k];
        e.m_triangleSlope = s.T[k];
        e.m_triangleTurn = s.turn[k];
        e.m_pulseState = s.P[k];
        e.m_previousThreshold = s.previousThreshold[k];
    }
}

// ---------------------------------------------------------------------------

Oscillator::Oscillator()
{
    Oscillator::SetSampleRate(44100.0f);
    SetBlockSize(32);
}

Oscillator::~Oscillator() = default;

void Oscillator::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
    m_engine.SetSampleRate(rate);
}

void Oscillator::SetBlockSize(int n)
{
    // At least 1, because Process advances by the block size and would not end with 0.
    if (n < 1)
        n = 1;
    m_blockSize = n;
    // The eight extra entries hold corrections that reach past the block and belong to the start
    // of the next one.
    m_correction.assign(static_cast<size_t>(n) + 8, 0.0f);
    m_correctionClear = true;
    m_previousCount = 0;
}

void Oscillator::Initialize(float frequency, float level, float sync)
{
    m_targetFrequency = frequency;
    m_sync = VoiceMath::Clamp01(sync);
    // A level at or below 1e-6, or a NaN, becomes exactly 0.
    m_targetLevel = level > 1e-6f ? level : 0.0f;
    // The first block after a reset starts at its own frequency instead of gliding there from 440
    // Hz; later calls set only the target.
    if (m_firstBlock) {
        m_frequency = m_targetFrequency;
        m_firstBlock = false;
    }
}

void Oscillator::ConvertShapeToLevels(float shape, float& squareLevel, float& sawLevel, float& triangleLevel)
{
    // The levels add up to 1. Shape 0.25 gives a = 0.5 and equal parts of saw and square; shape
    // 0.75 gives a = 1.5 and equal parts of square and triangle.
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

void Oscillator::Reset()
{
    // The frequency jumps at the next Initialize, whereas ratio, master factor and level glide
    // from the values set here during the next sounding call.
    m_firstBlock = true;
    m_frequency = 440.0f;
    m_targetFrequency = 440.0f;
    m_syncRatio = 0.1f;
    m_masterFactor = 0.1f;
    m_level = 0.5f;
    std::fill(m_correction.begin(), m_correction.end(), 0.0f);
    m_correctionClear = true;
    m_previousCount = 0;
    m_engine.Reset();
}

void Oscillator::PrepareCorrection(int count)
{
    // A few vectors each way: calls into the library cost more than the
    // copies at these sizes. Both tail vectors are read before either is
    // written, as the two ranges may overlap.
    m_correctionClear = false;
    // The eight entries after the previous block are moved to the front, where this block's
    // samples add to them, and the rest is cleared. After a block of 4 the tail is at 4 to 11 and
    // overlaps its destination 0 to 7. count must not exceed the block size.
    float* correction = m_correction.data();
    const __m128 tail0 = _mm_loadu_ps(correction + m_previousCount);
    const __m128 tail1 = _mm_loadu_ps(correction + m_previousCount + 4);
    _mm_storeu_ps(correction, tail0);
    _mm_storeu_ps(correction + 4, tail1);
    const __m128 zero = _mm_setzero_ps();
    int i = 8;
    for (; i + 4 <= count + 8; i += 4)
        _mm_storeu_ps(correction + i, zero);
    for (; i < count + 8; ++i)
        correction[i] = 0.0f;
    // Tells the next call where this block's tail begins.
    m_previousCount = count;
}

template <bool Adding>
void Oscillator::ApplyLevel(float* out, int count, float levelIncrement)
{
    const float* correction = m_correction.data();
    float level = m_level;
    // A level that one step leaves as it is (the same bits) stays so at
    // every step: the samples are then independent products, four at a time.
    const float stepped = level + levelIncrement;
    // The increment need not be zero: 1e-9 added to a level of 1 rounds back to 1 and takes this
    // branch too.
    if (std::memcmp(&stepped, &level, sizeof level) == 0) {
        const __m128 gain = _mm_set1_ps(level);
        const __m128 half = _mm_set1_ps(0.5f);
        int i = 0;
        for (; i + 4 <= count; i += 4) {
            // Subtracting a half centres the 0..1 waveform on zero before the level is applied.
            const __m128 y = _mm_mul_ps(gain, _mm_sub_ps(_mm_loadu_ps(correction + i), half));
            _mm_storeu_ps(out + i, Adding ? _mm_add_ps(_mm_loadu_ps(out + i), y) : y);
        }
        for (; i < count; ++i) {
            const float y = level * (correction[i] - 0.5f);
            out[i] = Adding ? out[i] + y : y;
        }
        // The level has not changed, so there is nothing to store.
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Stepped before use, so an unscaled increment brings the last sample of the call to the
        // target.
        level += levelIncrement;
        const float y = level * (correction[i] - 0.5f);
        out[i] = Adding ? out[i] + y : y;
    }
    m_level = level;
}

void Oscillator::ProcessChunk(float* out, const float* threshold, const float* sawLevel, const float* squareLevel,
                              const float* triangleLevel, const float* multiplier, int count,
                              float syncRatioIncrement, float masterFactorIncrement, float frequencyIncrement,
                              float levelIncrement)
{
    // The order matters: the tail has to be in place before the engine adds to the buffer, and the
    // level is applied to the finished samples. The eight entries past count stay for the next
    // block.
    PrepareCorrection(count);
    m_engine.ProcessBufferInterp(m_syncRatio, syncRatioIncrement, m_masterFactor, masterFactorIncrement, threshold,
                                 sawLevel, squareLevel, triangleLevel, m_frequency, frequencyIncrement, multiplier,
                                 m_correction.data(), count);
    ApplyLevel<false>(out, count, levelIncrement);
}

// Fixes the increments for a whole call; reciprocal is expected to be 1 / count, so that each ramp
// ends on its target.
Oscillator::Call Oscillator::BeginCall(int count, float reciprocal, unsigned mode)
{
    (void)count;
    m_engine.ProcessNoise(m_random.GetWhite(0.0f, 1e-10f));

    const float syncInputs[1] = {m_sync};
    // The power is computed again only when sync or the floating-point mode changed. Sync 0 asks
    // for a ratio of about 2 and sync 1 for about 4.
    if (!m_syncKey.Unchanged(syncInputs, mode))
        m_syncRatioTarget = 2.0f * FastPow2(m_sync);
    Call call;
    call.syncRatioIncrement = (m_syncRatioTarget - m_syncRatio) * reciprocal;
    // The master settles at half the frequency, so a ratio of 2 puts the slave at the frequency
    // itself.
    call.masterFactorIncrement = (0.5f - m_masterFactor) * reciprocal;
    call.frequencyIncrement = (m_targetFrequency - m_frequency) * reciprocal;
    call.levelIncrement = (m_targetLevel - m_level) * reciprocal;
    // A call sounds if the level is audible or is moving enough to become so, unless the frequency
    // lies above the limit. The frequency tested is the one at the start of the call, not its
    // target.
    call.sounding = (std::fabs(m_level) >= 1e-6f || std::fabs(call.levelIncrement) >= 1e-6f) &&
                    m_frequency <= kSilentAbove;
    if (call.sounding && m_frequency > kFadeStart)
        call.levelIncrement *= (kSilentAbove - m_frequency) * 0.001f;
    return call;
}

OscillatorEngine::LaneRamps Oscillator::FirstChunkRamps(const Call& call) const
{
    // As Process's first piece computes them: the start plus 0 increments.
    const float offset = 0.0f;
    return {m_syncRatio + offset * call.syncRatioIncrement,       call.syncRatioIncrement,
            m_masterFactor + offset * call.masterFactorIncrement, call.masterFactorIncrement,
            m_frequency + offset * call.frequencyIncrement,       call.frequencyIncrement};
}

// Does the engine's part only; FinishCallAdding must follow to apply the level and advance the
// ramps. The block runs in one piece, so count must fit the block size.
void Oscillator::ProcessEngine(const Call& call, const float* threshold, const float* sawLevel,
                               const float* squareLevel, const float* triangleLevel, const float* multiplier,
                               int count)
{
    const OscillatorEngine::LaneRamps r = FirstChunkRamps(call);
    PrepareCorrection(count);
    m_engine.ProcessBufferInterp(r.syncRatio, r.syncRatioIncrement, r.masterFactor, r.masterFactorIncrement,
                                 threshold, sawLevel, squareLevel, triangleLevel, r.frequency, r.frequencyIncrement,
                                 multiplier, m_correction.data(), count);
}

// The vector counterpart of ProcessEngine for partials that share their wave inputs. Each entry of
// calls must come from BeginCall on the partial at the same index, and partialCount must fit the
// lanes of the active path.
void Oscillator::ProcessMany(Oscillator* const* partials, const Call* const* calls, unsigned partialCount,
                             const float* threshold, const float* sawLevel, const float* squareLevel,
                             const float* triangleLevel, const float* multiplier, int count)
{
    OscillatorEngine* engines[OscillatorEngine::kMostLanes];
    OscillatorEngine::LaneRamps ramps[OscillatorEngine::kMostLanes];
    float* correction[OscillatorEngine::kMostLanes];
    for (unsigned k = 0; k < partialCount; ++k) {
        ramps[k] = partials[k]->FirstChunkRamps(*calls[k]);
        // Each partial's own tail is moved to the front before the shared run adds to it.
        partials[k]->PrepareCorrection(count);
        engines[k] = &partials[k]->m_engine;
        correction[k] = partials[k]->m_correction.data();
    }
    OscillatorEngine::ProcessBufferInterpLanes(engines, ramps, partialCount, threshold, sawLevel, squareLevel,
                                               triangleLevel, multiplier, correction, count);
}

void Oscillator::FinishCallAdding(float* out, const Call& call, int count, bool zeroChangesNothing)
{
    if (call.sounding) {
        ApplyLevel<true>(out, count, call.levelIncrement);
    } else if (zeroChangesNothing) {
        // The caller vouches that adding +0 would leave out as it is, so the pass over the buffer
        // is skipped.
        ProcessSilentState(count);
    } else {
        // As Process's silence added: a zero, which may still turn -0 into +0.
        const __m128 zero = _mm_setzero_ps();
        int i = 0;
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), zero));
        for (; i < count; ++i)
            out[i] = out[i] + 0.0f;
        ProcessSilentState(count);
    }
    // The ramps advance for silent calls too, so pitch and sync are up to date when the sound
    // returns.
    AdvanceRamps(call, count);
}

void Oscillator::ProcessSilent(float* out, int count)
{
    std::memset(out, 0, static_cast<size_t>(count) * sizeof(float));
    ProcessSilentState(count);
}

void Oscillator::ProcessSilentState(int count)
{
    // The whole buffer, so that a later start finds no stale tail
    // whatever the block size; a buffer still clear from the last silent
    // call is not cleared again.
    if (!m_correctionClear) {
        std::fill(m_correction.begin(), m_correction.end(), 0.0f);
        m_correctionClear = true;
    }
    // The next sounding call thus rises from zero level.
    m_level = 0.0f;
    // Limited to the block size, since the next PrepareCorrection reads eight entries from this
    // position and the buffer ends at block size + 8.
    m_previousCount = count < m_blockSize ? count : m_blockSize;
}

void Oscillator::AdvanceRamps(const Call& call, int count)
{
    // Any rounding left here is taken up by the next BeginCall, which measures its increments from
    // the values reached.
    const float n = static_cast<float>(count);
    m_syncRatio += n * call.syncRatioIncrement;
    m_masterFactor += n * call.masterFactorIncrement;
    m_frequency += n * call.frequencyIncrement;
}

void Oscillator::Process(float* out, const float* threshold, const float* sawLevel, const float* squareLevel,
                         const float* triangleLevel, const float* multiplier, int count, float reciprocal)
{
    if (count <= 0)
        return;
    const Call call = BeginCall(count, reciprocal, VoiceMath::CurrentInputMode());
    if (call.sounding) {
        // Calls longer than the block size run in pieces that fit the
        // correction buffer, the ramps continuing across them.
        const float startRatio = m_syncRatio;
        const float startMaster = m_masterFactor;
        const float startFrequency = m_frequency;
        for (int done = 0; done < count; done += m_blockSize) {
            const int chunk = count - done < m_blockSize ? count - done : m_blockSize;
            const float offset = static_cast<float>(done);
            // ProcessChunk reads its ramp starts from the members, so each piece sets them first.
            // With a block size of 32, 80 samples run as 32, 32 and 16 at offsets 0, 32 and 64.
            m_syncRatio = startRatio + offset * call.syncRatioIncrement;
            m_masterFactor = startMaster + offset * call.masterFactorIncrement;
            m_frequency = startFrequency + offset * call.frequencyIncrement;
            ProcessChunk(out + done, threshold + done, sawLevel + done, squareLevel + done, triangleLevel + done,
                         multiplier + done, chunk, call.syncRatioIncrement, call.masterFactorIncrement,
                         call.frequencyIncrement, call.levelIncrement);
        }
        // Restored because AdvanceRamps adds the whole count below; otherwise the earlier pieces
        // would be counted twice. The level is left alone, as ApplyLevel already carries it from
        // piece to piece.
        m_syncRatio = startRatio;
        m_masterFactor = startMaster;
        m_frequency = startFrequency;
    } else {
        ProcessSilent(out, count);
    }
    AdvanceRamps(call, count);
}

// Draws the plain waveform from its formulas, without the engine or its band-limiting, and appends
// the points to out.
void Oscillator::GetDisplayVisualization(float shape, float pulseWidth, float sync, float oscillatorLevel,
                                         float subLevel, float subOctave, std::vector<float>& out, int points)
{
    if (points <= 0)
        return;
    float square;
    float saw;
    float triangle;
    ConvertShapeToLevels(shape, square, saw, triangle);
    const float ratio = 2.0f * FastPow2(sync);
    // subOctave 0, 0.5 and 1 become 0, 1 and 2, for which the sub shows 2, 1 and 0.5 cycles across
    // the picture.
    const int octave = static_cast<int>(std::round(2.0f * subOctave));
    float k = 1.0f;
    if (octave == 0)
        k = 0.5f;
    else if (octave == 1)
        k = 0.25f;
    else if (octave == 2)
        k = 0.125f;
    const float p = static_cast<float>(points);
    out.reserve(out.size() + static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        const float fi = static_cast<float>(i);
        // Two master cycles span the points. The slave phase is derived from the wrapped master
        // phase, so it restarts with each one, as the sync does.
        float m = 2.0f * fi / p;
        m -= std::floor(m);
        float o = m * ratio;
        o -= std::floor(o);
        const float pulse = pulseWidth <= o ? 1.0f : 0.0f;
        const float tri = o < 0.5f ? 2.0f * o : 2.0f - 2.0f * o;
        const float wave = pulse * square + o * saw + tri * triangle;
        float s = 4.0f * k * fi / p;
        s -= std::floor(s);
        const float sub = std::sin(6.2831855f * s);
        // The level terms keep the curve centred: with both levels 0 it is a flat 0.5, with the
        // oscillator alone it spans 0.25 to 0.75, and with both full it can span 0 to 1.
        out.push_back(0.5f * (0.5f * (1.0f + sub) * subLevel + 0.5f * (1.0f - oscillatorLevel) +
                              0.5f * (1.0f - subLevel) + wave * oscillatorLevel));
    }
}
