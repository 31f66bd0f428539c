#include "model/voice/Oscillator.h"

#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "VDSP/DSPTables.h"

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
    const float x = 16.0f * d;
    int row = static_cast<int>(x);
    if (row < 0)
        row = 0;
    else if (row > VDSP::VBLStep::kPhases)
        row = VDSP::VBLStep::kPhases;
    const float w = x - static_cast<float>(row);
    constexpr int kTaps = VDSP::VBLStep::kTaps;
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

} // namespace

// ---------------------------------------------------------------------------

OscillatorEngine::OscillatorEngine()
{
    OscillatorEngine::SetSampleRate(44100.0f);
}

OscillatorEngine::~OscillatorEngine() = default;

void OscillatorEngine::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
    // One pole at 20 Hz.
    m_gainCoefficient = 1.0f - std::exp(-125.66371f / rate);
    m_maximumIncrement = 0.5f;
}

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
    m_gain += x;
}

void OscillatorEngine::ComputeIncrementsScalar(float syncRatio, float syncRatioIncrement, float masterFactor,
                                               float masterFactorIncrement, float frequency,
                                               float frequencyIncrement, const float* multiplier,
                                               float* masterIncrement, float* slaveIncrement, int count) const
{
    for (int g = 0; g * kIncrementGroup < count; ++g) {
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
    if (done < count)
        ComputeIncrementsScalar(syncRatio + static_cast<float>(done) * syncRatioIncrement, syncRatioIncrement,
                                masterFactor + static_cast<float>(done) * masterFactorIncrement,
                                masterFactorIncrement, frequency + static_cast<float>(done) * frequencyIncrement,
                                frequencyIncrement, multiplier + done, masterIncrement + done, slaveIncrement + done,
                                count - done);
}

void OscillatorEngine::ProcessBufferInterp(float syncRatio, float syncRatioIncrement, float masterFactor,
                                           float masterFactorIncrement, const float* threshold,
                                           const float* sawLevel, const float* squareLevel,
                                           const float* triangleLevel, float frequency, float frequencyIncrement,
                                           const float* multiplier, float* correction, int count)
{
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
            float previous = slave;
            slave += sInc;
            const float F = threshold[n];
            const float Ls = sawLevel[n];
            const float Lq = squareLevel[n];
            const float Lt = triangleLevel[n];
            float* out = correction + n;

            for (int events = 0; events < kMaximumEventsPerSample; ++events) {
                EEvent event = e_none;
                float best = 2.0f;
                if (slave > 1.0f) {
                    event = e_slaveWrap;
                    best = AcceptedFraction((1.0f - previous) / (slave - previous));
                }
                if ((F - slave) * (2.0f * P - 1.0f) > 0.0f) {
                    const float d = (previous - previousThreshold) / ((F - previousThreshold) + previous - slave);
                    if (d < best) {
                        event = e_pulseEdge;
                        best = AcceptedFraction(d);
                    }
                }
                if ((0.5f - slave) * (2.0f * turn - 1.0f) > 0.0f) {
                    const float d = (0.5f - previous) / (slave - previous);
                    if (d < best) {
                        event = e_triangleTurn;
                        best = AcceptedFraction(d);
                    }
                }
                if (master > 1.0f) {
                    const float ds = AcceptedFraction((1.0f - masterBefore) / mInc);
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
                    const float O = previous + sInc * d;
                    const float step = gain * (-P * Lq - O * Ls + (4.0f * O * T - 2.0f * T - 2.0f * O) * Lt);
                    const float ramp = gain * Lt * 4.0f * sInc * T;
                    AddCorrection(d, step, ramp, out);
                    T = 0.0f;
                    P = 0.0f;
                    turn = 0.0f;
                    master = (1.0f - d) * mInc;
                    slave = (1.0f - d) * sInc;
                    previous = slave - sInc;
                    break;
                }
                case e_slaveWrap: {
                    const float T2 = (slave >= 0.5f && slave < 1.0f) ? 1.0f : 0.0f;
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
                    AddCorrection(d, gain * (1.0f - 2.0f * P) * Lq, 0.0f, out);
                    P = 1.0f - P;
                    break;
                case e_triangleTurn: {
                    const float T2 = (slave >= 0.5f && slave < 1.0f) ? 1.0f : 0.0f;
                    AddCorrection(d, 0.0f, gain * Lt * 4.0f * sInc * (T - T2), out);
                    turn = 1.0f - turn;
                    T = T2;
                    break;
                }
                case e_none:
                    break;
                }
            }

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
    if (n < 1)
        n = 1;
    m_blockSize = n;
    m_correction.assign(static_cast<size_t>(n) + 8, 0.0f);
    m_previousCount = 0;
}

void Oscillator::Initialize(float frequency, float level, float sync)
{
    m_targetFrequency = frequency;
    m_sync = VoiceMath::Clamp01(sync);
    m_targetLevel = level > 1e-6f ? level : 0.0f;
    if (m_firstBlock) {
        m_frequency = m_targetFrequency;
        m_firstBlock = false;
    }
}

void Oscillator::ConvertShapeToLevels(float shape, float& squareLevel, float& sawLevel, float& triangleLevel)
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

void Oscillator::Reset()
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

void Oscillator::ProcessChunk(float* out, const float* threshold, const float* sawLevel, const float* squareLevel,
                              const float* triangleLevel, const float* multiplier, int count,
                              float syncRatioIncrement, float masterFactorIncrement, float frequencyIncrement,
                              float levelIncrement)
{
    float* correction = m_correction.data();
    std::memmove(correction, correction + m_previousCount, 8 * sizeof(float));
    std::memset(correction + 8, 0, static_cast<size_t>(count) * sizeof(float));
    m_previousCount = count;

    m_engine.ProcessBufferInterp(m_syncRatio, syncRatioIncrement, m_masterFactor, masterFactorIncrement, threshold,
                                 sawLevel, squareLevel, triangleLevel, m_frequency, frequencyIncrement, multiplier,
                                 correction, count);

    float level = m_level;
    for (int i = 0; i < count; ++i) {
        level += levelIncrement;
        out[i] = level * (correction[i] - 0.5f);
    }
    m_level = level;
}

void Oscillator::Process(float* out, const float* threshold, const float* sawLevel, const float* squareLevel,
                         const float* triangleLevel, const float* multiplier, int count, float reciprocal)
{
    if (count <= 0)
        return;
    m_engine.ProcessNoise(m_random.GetWhite(0.0f, 1e-10f));

    const float syncRatioIncrement = (2.0f * FastPow2(m_sync) - m_syncRatio) * reciprocal;
    const float masterFactorIncrement = (0.5f - m_masterFactor) * reciprocal;
    const float frequencyIncrement = (m_targetFrequency - m_frequency) * reciprocal;
    float levelIncrement = (m_targetLevel - m_level) * reciprocal;

    if ((std::fabs(m_level) >= 1e-6f || std::fabs(levelIncrement) >= 1e-6f) && m_frequency <= kSilentAbove) {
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
            m_syncRatio = startRatio + offset * syncRatioIncrement;
            m_masterFactor = startMaster + offset * masterFactorIncrement;
            m_frequency = startFrequency + offset * frequencyIncrement;
            ProcessChunk(out + done, threshold + done, sawLevel + done, squareLevel + done, triangleLevel + done,
                         multiplier + done, chunk, syncRatioIncrement, masterFactorIncrement, frequencyIncrement,
                         levelIncrement);
        }
        m_syncRatio = startRatio;
        m_masterFactor = startMaster;
        m_frequency = startFrequency;
    } else {
        std::memset(out, 0, static_cast<size_t>(count) * sizeof(float));
        // The whole buffer, so that a later start finds no stale tail
        // whatever the block size.
        std::fill(m_correction.begin(), m_correction.end(), 0.0f);
        m_level = 0.0f;
        m_previousCount = count < m_blockSize ? count : m_blockSize;
    }

    const float n = static_cast<float>(count);
    m_syncRatio += n * syncRatioIncrement;
    m_masterFactor += n * masterFactorIncrement;
    m_frequency += n * frequencyIncrement;
}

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
        out.push_back(0.5f * (0.5f * (1.0f + sub) * subLevel + 0.5f * (1.0f - oscillatorLevel) +
                              0.5f * (1.0f - subLevel) + wave * oscillatorLevel));
    }
}
