#include "model/voice/DrumOscillator.h"

#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "VDSP/SimdPath.h"

#include "effects/Convertor.h"
#include "VFoundation/VFloatBufferOps.h"

#include <algorithm>
#include <climits>
#include <cmath>

const float DrumOscillator::kMembraneRatios[DrumOscillator::kNumberOfPartials - 1] = {1.59f, 2.14f, 2.30f, 2.65f,
                                                                                      2.92f, 3.16f, 3.50f};
const float DrumOscillator::kHarmonicSemitones[DrumOscillator::kNumberOfPartials] = {0.0f,  3.0f, -3.0f, 6.0f,
                                                                                     -6.0f, 9.0f, -9.0f, 12.0f};

DrumOscillator::DrumOscillator()
{
    DrumOscillator::SetSampleRate(44100.0f);
    SetBlockSize(32);
}

DrumOscillator::~DrumOscillator() = default;

float DrumOscillator::ComputeOscillatorFrequency(float pitch, float fine)
{
    const float key = 127.0f * pitch;
    const float f0 = Convertor::ConvertMIDIKeyToFrequency(key);
    float d;
    if (fine >= 0.5f)
        d = Convertor::ConvertMIDIKeyToFrequency(key + 1.0f < 127.0f ? key + 1.0f : 127.0f) - f0;
    else
        d = f0 - Convertor::ConvertMIDIKeyToFrequency(key - 1.0f > 0.0f ? key - 1.0f : 0.0f);
    return f0 + d * (2.0f * fine - 1.0f);
}

void DrumOscillator::GetFrequencySpacing(float fundamental, float stretch, bool membrane, float frequencies[8])
{
    if (membrane) {
        const float b = 2.0f * (stretch - 0.5f);
        frequencies[0] = fundamental;
        for (int k = 1; k < kNumberOfPartials; ++k) {
            const float r = kMembraneRatios[k - 1];
            frequencies[k] = (r + b * (r - 1.0f)) * fundamental;
        }
    } else {
        for (int k = 0; k < kNumberOfPartials; ++k)
            frequencies[k] = fundamental * std::exp2(kHarmonicSemitones[k] * stretch / 12.0f);
    }
}

float DrumOscillator::GetGainSpacing(float peak, float rollOff, float tilt, float decayCoefficient,
                                     float elapsedSamples, float gains[8])
{
    const float P = 7.0f * peak;
    const float o = 1.0f - rollOff;
    const float R = kGainRange * o * o;
    float sum = 0.0f;
    for (int k = 0; k < kNumberOfPartials; ++k) {
        const float dk = std::fabs(static_cast<float>(k) - P);
        const float base = FastPow2(R * dk);
        const float exponent = 2.0f * tilt * decayCoefficient * elapsedSamples * dk;
        // Far below the smallest normal float: written as 0, not as a denormal.
        // Without tilt the exponent is zero and the factor exactly 1.
        gains[k] = exponent == 0.0f ? base : (exponent > -87.0f ? base * std::exp(exponent) : 0.0f);
        sum += base;
    }
    return 1.0f / sum;
}

float DrumOscillator::ComputeDetuneAmount(float frequency, float sampleRate)
{
    float o;
    if (frequency <= 100.0f)
        o = 0.2f;
    else if (frequency < 500.0f)
        o = 0.18f * (1.0f - 0.0025f * (frequency - 100.0f)) + 0.02f;
    else
        o = 0.02f;
    float ratio = 2.0f * frequency / sampleRate;
    if (!(ratio > 0.0f))
        ratio = 0.0f;  // the root of a negative ratio would be a NaN
    return o * (0.01f + 0.09f * (1.0f - std::pow(ratio, 0.25f)));
}

void DrumOscillator::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
    m_subOscillator.SetSampleRate(rate);
    for (Oscillator& partial : m_partials)
        partial.SetSampleRate(rate);
    m_decayCoefficient = std::log(0.5f) / rate;
    m_upperLimit = rate * 0.5f;
}

void DrumOscillator::SetBlockSize(int n)
{
    if (n < 1)
        n = 1;
    if (n == m_blockSize)
        return;
    m_blockSize = n;
    for (Oscillator& partial : m_partials)
        partial.SetBlockSize(n);
    for (Ramp& ramp : m_ramps) {
        ramp.buffer.assign(static_cast<size_t>(n), 0.0f);
        ramp.filled = 0;
    }
    m_onesFilled = 0;
}

void DrumOscillator::Initialize(float frequency, float shape, float peak, float rollOff, float stretch, float tilt,
                                float oscillatorLevel, float pulseWidth, float sync, float subLevel,
                                float subOctave, float modulationDepth, bool membrane, unsigned mode)
{
    m_mode = mode;
    m_ramps[e_modulationRamp].target = modulationDepth;
    m_ramps[e_thresholdRamp].target = pulseWidth;
    Oscillator::ConvertShapeToLevels(shape, m_ramps[e_squareRamp].target, m_ramps[e_sawRamp].target,
                                     m_ramps[e_triangleRamp].target);

    const float spacingInputs[3] = {frequency, stretch, membrane ? 1.0f : 0.0f};
    if (!m_spacingKey.Unchanged(spacingInputs, mode))
        GetFrequencySpacing(frequency, stretch, membrane, m_spacing);
    float frequencies[kNumberOfPartials];
    for (int k = 0; k < kNumberOfPartials; ++k)
        frequencies[k] = m_spacing[k];

    const float detuneInputs[2] = {frequency, m_sampleRate};
    if (!m_detuneKey.Unchanged(detuneInputs, mode))
        m_detune = ComputeDetuneAmount(frequency, m_sampleRate);
    const float o = m_detune;
    for (float& f : frequencies) {
        const float u = m_random.GetWhite(-o, o);
        f = (1.0f + u) * f;
        if (!(f >= 0.0f))
            f = 0.0f;
        if (f > m_upperLimit)
            f = m_upperLimit;
    }

    // With tilt the gains follow the time since the note began, so they
    // change every call; without it they hold while peak and roll-off do.
    const float elapsed = static_cast<float>(m_blockSize) * static_cast<float>(m_initializationCount);
    const float gainInputs[5] = {peak, rollOff, tilt, tilt != 0.0f ? elapsed : 0.0f, m_decayCoefficient};
    if (!m_gainKey.Unchanged(gainInputs, mode))
        m_gainNormalisation = GetGainSpacing(peak, rollOff, tilt, m_decayCoefficient, elapsed, m_gains);
    m_normalisation = m_gainNormalisation;
    for (int k = 0; k < kNumberOfPartials; ++k)
        m_partials[k].Initialize(frequencies[k], oscillatorLevel * m_normalisation * m_gains[k], sync);

    m_subOscillator.Initialize(SubOscillator::GetSubOscillatorFrequency(frequencies[0], subOctave), subLevel);

    if (m_initializationCount < INT_MAX)
        ++m_initializationCount;
}

void DrumOscillator::FillRamp(Ramp& ramp, int count) const
{
    // The values depend on the start, the step and the mode only: a ramp
    // that holds (the shape and the pulse width mostly do) is not written again.
    const float key[2] = {ramp.current, ramp.step};
    if (ramp.fillKey.Unchanged(key, m_mode) && ramp.filled >= count) {
        ramp.current = ramp.buffer[static_cast<size_t>(count - 1)];
        return;
    }
    VectorOp::VectorIncrement(ramp.buffer.data(), ramp.current, ramp.current, ramp.step, count);
    ramp.filled = count;
}

float* DrumOscillator::FillMultiplier(const float* lfo, int count, float reciprocal)
{
    Ramp& ramp = m_ramps[e_modulationRamp];
    ramp.step = (ramp.target - ramp.current) * reciprocal;
    float* multiplier = ramp.buffer.data();
    if (ramp.current == 0.0f && ramp.step == 0.0f) {
        // Without modulation each factor is 0 * lfo + 1, exactly 1 for a
        // finite lfo: ones kept from the last call are not written again.
        ramp.current = ramp.current + static_cast<float>(count) * ramp.step;
        if (m_onesFilled < count) {
            std::fill(multiplier, multiplier + count, 1.0f);
            m_onesFilled = count;
        }
        return multiplier;
    }
    VectorOp::VectorIncrement(multiplier, ramp.current, ramp.current, ramp.step, count);
    VectorOp::VectorMultiplyAdd(multiplier, lfo, count);
    m_onesFilled = 0;
    return multiplier;
}

void DrumOscillator::ProcessChunk(float* out, const float* lfo, int count, float reciprocal)
{
    nimvarSIMD_ZeroBuffer(out, count);
    for (int r = e_thresholdRamp; r < e_numberOfRamps; ++r) {
        Ramp& ramp = m_ramps[r];
        ramp.step = (ramp.target - ramp.current) * reciprocal;
        FillRamp(ramp, count);
    }
    const float* multiplier = FillMultiplier(lfo, count, reciprocal);

    const float* threshold = m_ramps[e_thresholdRamp].buffer.data();
    const float* saw = m_ramps[e_sawRamp].buffer.data();
    const float* square = m_ramps[e_squareRamp].buffer.data();
    const float* triangle = m_ramps[e_triangleRamp].buffer.data();

    // The sounding partials' engines run in the lanes of one vector (their
    // feedback chains overlap there): up to four at a time, or all of five
    // to eight together where the processor has the wider vectors; a rest of
    // one runs alone. The outputs are then summed in partial order as
    // before. (Two to four in the eight-lane kernel cost more than in the
    // four-lane one.)
    Oscillator::Call calls[kNumberOfPartials];
    Oscillator* sounding[kNumberOfPartials];
    const Oscillator::Call* soundingCalls[kNumberOfPartials];
    unsigned soundingCount = 0;
    for (int k = 0; k < kNumberOfPartials; ++k) {
        calls[k] = m_partials[k].BeginCall(count, reciprocal, m_mode);
        if (!calls[k].sounding)
            continue;
        sounding[soundingCount] = &m_partials[k];
        soundingCalls[soundingCount] = &calls[k];
        ++soundingCount;
    }
    const unsigned perRun = OscillatorEngine::LanesPerRun(VDSP::ActiveSimdPath());
    unsigned done = 0;
    if (soundingCount > 4 && perRun >= soundingCount) {
        Oscillator::ProcessMany(sounding, soundingCalls, soundingCount, threshold, saw, square, triangle, multiplier,
                                count);
        done = soundingCount;
    }
    while (done + 2 <= soundingCount) {
        const unsigned run = soundingCount - done < 4 ? soundingCount - done : 4;
        Oscillator::ProcessMany(sounding + done, soundingCalls + done, run, threshold, saw, square, triangle,
                                multiplier, count);
        done += run;
    }
    for (; done < soundingCount; ++done)
        sounding[done]->ProcessEngine(*soundingCalls[done], threshold, saw, square, triangle, multiplier, count);

    // out starts as +0, which a zero added leaves as it is, and a second
    // silent partial's zeros change nothing the first one's did not.
    bool zeroChangesNothing = true;
    for (int k = 0; k < kNumberOfPartials; ++k) {
        m_partials[k].FinishCallAdding(out, calls[k], count, zeroChangesNothing);
        zeroChangesNothing = !calls[k].sounding;
    }
    m_subOscillator.Process(out, count, reciprocal);
}

void DrumOscillator::Process(float* out, float* scratch, const float* lfo, int count, float reciprocal)
{
    (void)scratch;
    if (count <= 0)
        return;
    if (count <= m_blockSize) {
        ProcessChunk(out, lfo, count, reciprocal);
        return;
    }
    // Longer than the ramp buffers: each piece runs as a sub-block of its own.
    for (int done = 0; done < count; done += m_blockSize) {
        const int chunk = count - done < m_blockSize ? count - done : m_blockSize;
        ProcessChunk(out + done, lfo + done, chunk, 1.0f / static_cast<float>(chunk));
    }
}

void DrumOscillator::Skip(int count)
{
    // One call per piece, as Process runs them.
    const int piece = m_blockSize > 0 ? m_blockSize : count;
    for (int done = 0; done < count; done += piece)
        for (Oscillator& partial : m_partials)
            partial.SkipCall();
}

void DrumOscillator::SkipInitialize(float modulationDepth)
{
    m_ramps[e_modulationRamp].target = modulationDepth;
    for (int k = 0; k < kNumberOfPartials; ++k)
        m_random.GetWhite(0.0f, 0.0f);
    if (m_initializationCount < INT_MAX)
        ++m_initializationCount;
}

void DrumOscillator::Reset()
{
    m_subOscillator.Reset();
    for (Oscillator& partial : m_partials)
        partial.Reset();
    m_initializationCount = 0;
    for (Ramp& ramp : m_ramps) {
        ramp.current = 0.0f;
        ramp.target = 0.0f;
        ramp.step = 0.0f;
        std::fill(ramp.buffer.begin(), ramp.buffer.end(), 0.0f);
        ramp.filled = 0;
    }
    m_onesFilled = 0;
}

void DrumOscillator::SetRandomSeed(uint32_t seed)
{
    m_random.SetFixedSeed(seed);
    for (int k = 0; k < kNumberOfPartials; ++k)
        m_partials[k].SetRandomSeed(seed + 1u + static_cast<uint32_t>(k));
}
