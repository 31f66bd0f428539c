/*
 * Runs a stereo state-variable filter by handing its state to vector kernels picked by the active
 * SIMD path. Initialize stores the settings; at each call BeginCall turns them into dampings and
 * per-sample coefficient steps, which must be in the state before a kernel reads it. Process runs
 * one filter, while ProcessMany gathers filters of equal mode, copies their states side by side,
 * runs them in one loop and copies the states back. The display curve is calculated from a linear
 * transfer function and touches no filter state.
 */
#include "model/voice/StateVariableFilter.h"

#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "VDSP/DSPTables.h"
#include "VDSP/SimdLanes.h"
#include "VDSP/SimdPath.h"

#include <cmath>
#include <complex>

namespace {

using VDSP::VAnalog;

// Testing the lower bound first sends NaN to -12.
inline float LimitOctaves(float oct)
{
    return oct > -12.0f ? (oct < 12.0f ? oct : 12.0f) : -12.0f;
}

// The vector kernel once per path.
#define KERNEL_SOURCE "model/voice/StateVariableFilterLanesKernel.inl"
#include "model/voice/KernelPaths.inl"

unsigned FiltersPerVector(VDSP::SimdPath path)
{
    // Each filter takes two lanes, left and right.
    return LanesOf(path) / 2;
}

// The most filters any path takes in one loop.
constexpr unsigned kMostPerLoop = avx512::kPerVector * StateVariableFilter::kMaxVectors;

} // namespace

StateVariableFilter::StateVariableFilter()
{
    ClearStates();
    const float c10 = VoiceMath::DcTrackerCoefficient(m_sampleRate);
    m_state.lanes[KernelFilter::kC10][0] = m_state.lanes[KernelFilter::kC10][1] = c10;
}

StateVariableFilter::~StateVariableFilter() = default;

void StateVariableFilter::ClearStates()
{
    // c10 follows the sample rate, not the signal, and is set only by the constructor and
    // SetSampleRate, so it must survive. F1 and F2 do go to 0, so the next call ramps them up from
    // there.
    for (unsigned k = 0; k < KernelFilter::kMembers; ++k)
        if (k != KernelFilter::kC10)
            m_state.lanes[k][0] = m_state.lanes[k][1] = 0.0f;
}

void StateVariableFilter::SetSampleRate(float rate)
{
    // The other coefficients need no work here: the rate is part of BeginCall's key, so they
    // follow at the next call.
    SampleRateUser::SetSampleRate(rate);
    const float c10 = VoiceMath::DcTrackerCoefficient(rate);
    m_state.lanes[KernelFilter::kC10][0] = m_state.lanes[KernelFilter::kC10][1] = c10;
}

int StateVariableFilter::ModeIndexForValue(float mode)
{
    // A mode of 0.5 gives 4.5 + 0.5 = 5, e_BPF4.
    return static_cast<int>(9.0f * VoiceMath::Clamp01(mode) + 0.5f);
}

void StateVariableFilter::Initialize(float cutoff, float resonance, float mode)
{
    m_fCutoffOctaves = 12.0f * VoiceMath::Clamp01(cutoff) - 6.0f;
    // Above 1 the damping in BeginCall turns negative: at full resonance 2 - 2 sqrt(1.2) is about
    // -0.19.
    m_fResonance = 1.2f * VoiceMath::Clamp01(resonance);
    const int index = ModeIndexForValue(mode);
    if (index != m_iMode) {
        ClearStates();
        m_iMode = index;
    }
}

void StateVariableFilter::Reset()
{
    ClearStates();
    m_iMode = 0;
}

float StateVariableFilter::FrequencyCoefficient(float octaves, float rate)
{
    const float fc = 440.0f * FastPow2(LimitOctaves(octaves));
    float fn = fc / rate;
    // Limits fn to 0..0.25, with NaN going to 0.25, so the index stays within 1024..1280 and the
    // read of the next entry within 1281.
    fn = fn < 0.25f ? fn : 0.25f;
    fn = fn > 0.0f ? fn : 0.0f;
    // Entry 1024 + k of the sine table holds 0.5 sin(2 pi k / 2048).
    const float position = 1024.0f + 1024.0f * fn;
    const int i = static_cast<int>(position);
    const float fraction = position - static_cast<float>(i);
    const float* tab = VDSP::VTrig::ms_sin_tab;
    const float s = tab[i] + fraction * (tab[i + 1] - tab[i]);
    // The table holds half sines, so the factor 4 gives 2 sin(pi fn). At the limit of 0.25 that is
    // 2 sin(pi / 4), about 1.414.
    return 4.0f * s;
}

void StateVariableFilter::BeginCall(float reciprocal)
{
    const float inputs[3] = {m_fCutoffOctaves, m_fResonance, m_sampleRate};
    if (!m_callKey.Unchanged(inputs)) {
        const float F = FrequencyCoefficient(m_fCutoffOctaves, m_sampleRate);
        const float d = 2.0f - 2.0f * std::sqrt(m_fResonance > 0.0f ? m_fResonance : 0.0f);
        const float e = 1.0f + d * d * 0.25f;
        // Lowers both dampings as the frequency rises: at F = 1.414 k is 0.25 and they keep three
        // quarters.
        const float k = F * F * 0.125f;
        m_fDamping1 = d * (1.0f - k);
        m_fDamping2 = e * (1.0f - k);
        m_fTarget1 = F - d * k;
        m_fTarget2 = F - e * k;
    }
    float (&lanes)[KernelFilter::kMembers][2] = m_state.lanes;
    // The dampings jump to their new values at once; only F1 and F2 ramp.
    lanes[KernelFilter::kQ1][0] = lanes[KernelFilter::kQ1][1] = m_fDamping1;
    lanes[KernelFilter::kQ2][0] = lanes[KernelFilter::kQ2][1] = m_fDamping2;
    // Both channels' coefficients ramp alike, so they are always equal.
    m_state.stepF1 = (m_fTarget1 - lanes[KernelFilter::kF1][0]) * reciprocal;
    // Starts from where the last call left the coefficient: from 0.1 to 0.4 over 32 samples each
    // step is 0.3 / 32.
    m_state.stepF2 = (m_fTarget2 - lanes[KernelFilter::kF2][0]) * reciprocal;
}

void StateVariableFilter::Process(float* leftOut, float* rightOut, const float* leftIn, const float* rightIn,
                                  unsigned count, float reciprocal)
{
    // With no samples the ramp has no length, and a reciprocal of 1 / 0 must not reach the state.
    if (count == 0)
        return;
    BeginCall(reciprocal);
    // Lanes 0 and 1 of one vector; the look-up reads only those.
    if (VDSP::ActiveSimdPath() == VDSP::SimdPath::kSse2)
        sse2::RunAlone<sse2::LanesPair>(m_state, m_iMode, leftOut, rightOut, leftIn, rightIn, count);
    else
        avx2::RunAlone<VDSP::LanesSse2PairFused>(m_state, m_iMode, leftOut, rightOut, leftIn, rightIn, count);
}

void StateVariableFilter::ProcessMany(StateVariableFilter* const* filters, float* const* leftOut,
                                      float* const* rightOut, const float* const* leftIn,
                                      const float* const* rightIn, unsigned filterCount, unsigned count,
                                      float reciprocal)
{
    if (count == 0)
        return;
    const VDSP::SimdPath active = VDSP::ActiveSimdPath();
    // 6, 12 or 24 filters on SSE2, AVX2 and AVX-512.
    const unsigned most = FiltersPerVector(active) * kMaxVectors;
    const auto run = [&](const unsigned* indices, unsigned n) {
        // One filter alone runs its own loop, which reads only the lanes in use.
        if (n == 1) {
            const unsigned q = indices[0];
            filters[q]->Process(leftOut[q], rightOut[q], leftIn[q], rightIn[q], count, reciprocal);
            return;
        }
        KernelFilter states[kMostPerLoop];
        float* groupLeftOut[kMostPerLoop];
        float* groupRightOut[kMostPerLoop];
        const float* groupLeftIn[kMostPerLoop];
        const float* groupRightIn[kMostPerLoop];
        for (unsigned m = 0; m < n; ++m) {
            StateVariableFilter& f = *filters[indices[m]];
            // Must precede the copy, or the kernel would run on the last call's steps and
            // dampings.
            f.BeginCall(reciprocal);
            states[m] = f.m_state;
            groupLeftOut[m] = leftOut[indices[m]];
            groupRightOut[m] = rightOut[indices[m]];
            groupLeftIn[m] = leftIn[indices[m]];
            groupRightIn[m] = rightIn[indices[m]];
        }
        const int mode = filters[indices[0]]->m_iMode;
        // Each vector is a chain of dependent look-ups per sample, and the
        // loop's vectors overlap: as many filters in fewer, wider vectors
        // give fewer chains, so a group takes the narrowest path whose one
        // loop holds it (twelve filters measured faster in three AVX2
        // vectors than in two AVX-512 ones).
        // On the wider paths the four-lane vectors are fused as the wider
        // ones are.
        VDSP::SimdPath path = active;
        // With AVX-512 active, 6 filters take SSE2 vectors, 12 take AVX2 ones and 13 stay on
        // AVX-512.
        if (n <= sse2::kPerVector * kMaxVectors)
            path = VDSP::SimdPath::kSse2;
        else if (n <= avx2::kPerVector * kMaxVectors && active == VDSP::SimdPath::kAvx512)
            path = VDSP::SimdPath::kAvx2;
        // Process uses fused arithmetic on the wider paths, so the four-lane groups must as well,
        // or a filter's output could depend on how many run beside it.
        const bool fused = active != VDSP::SimdPath::kSse2;
        const unsigned perVector = FiltersPerVector(path);
        // Rounds up, so the last vector may be partly filled: 7 filters at four per vector take 2.
        VectorOp::WithVectors<kMaxVectors>((n + perVector - 1) / perVector, [&](auto vectors) {
            constexpr unsigned V = decltype(vectors)::value;
            switch (path) {
            case VDSP::SimdPath::kAvx512:
                avx512::Run<V>(states, n, mode, groupLeftOut, groupRightOut, groupLeftIn, groupRightIn, count);
                break;
            case VDSP::SimdPath::kAvx2:
                avx2::Run<V>(states, n, mode, groupLeftOut, groupRightOut, groupLeftIn, groupRightIn, count);
                break;
            case VDSP::SimdPath::kSse2:
                if (fused)
                    avx2::Run<V, VDSP::LanesSse2Fused>(states, n, mode, groupLeftOut, groupRightOut, groupLeftIn,
                                                      groupRightIn, count);
                else
                    sse2::Run<V>(states, n, mode, groupLeftOut, groupRightOut, groupLeftIn, groupRightIn, count);
                break;
            }
        });
        for (unsigned m = 0; m < n; ++m)
            filters[indices[m]]->m_state = states[m];
    };
    // A filter has one mode, so exactly one pass takes it.
    for (int mode = 0; mode < e_numberOfModes; ++mode) {
        const auto chosen = [&](unsigned i) { return filters[i]->m_iMode == mode; };
        switch (most) {
        case avx512::kPerVector * kMaxVectors:
            VectorOp::ForEvenGroups<avx512::kPerVector * kMaxVectors>(filterCount, chosen, run);
            break;
        case avx2::kPerVector * kMaxVectors:
            VectorOp::ForEvenGroups<avx2::kPerVector * kMaxVectors>(filterCount, chosen, run);
            break;
        default:
            VectorOp::ForEvenGroups<sse2::kPerVector * kMaxVectors>(filterCount, chosen, run);
            break;
        }
    }
}

void StateVariableFilter::GetDisplayVisualization(float* const rows[2], unsigned columns, float cutoff,
                                                  float resonance, float mode)
{
    if (rows == nullptr || rows[0] == nullptr || rows[1] == nullptr || columns == 0)
        return;
    const double pi = 3.14159265358979323846;
    const float oct = LimitOctaves(12.0f * VoiceMath::Clamp01(cutoff) - 6.0f);
    const double fc = 440.0 * FastPow2(oct);
    const float res = 1.2f * VoiceMath::Clamp01(resonance);
    const double d = 2.0 - 2.0 * std::sqrt(static_cast<double>(res));
    const double F = 2.0 * std::sin(pi * fc / 44100.0);
    const double Ft = FrequencyCoefficient(oct, 44100.0f);
    // The same damping as BeginCall's d * (1 - k).
    const double q = d * (1.0 - Ft * Ft / 8.0);
    const int m = ModeIndexForValue(mode);

    using C = std::complex<double>;
    for (unsigned i = 0; i < columns; ++i) {
        double x = static_cast<double>(i) / static_cast<double>(columns);
        x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
        rows[0][i] = static_cast<float>(x);
        // A logarithmic axis from 20 Hz to just below 20 kHz; x = 0.5 lies near 632 Hz.
        const double f = 20.0 * std::pow(10.0, 3.0 * x);
        const C z = std::polar(1.0, 2.0 * pi * f / 44100.0);
        // At z = 1 this reduces to F * F, so L is 1 at 0 Hz.
        const C den = (1.0 - 2.0 * F * q) * z * z + (F * F + 2.0 * F * q - 2.0) * z + 1.0;
        const C L = F * F / den;
        // K is a scaled difference that vanishes at 0 Hz: multiplying L by it once gives the
        // band-pass and twice the high-pass.
        const C K = (1.0 - 1.0 / z) / F;
        C H;
        switch (m) {
        case e_LPF2: H = L; break;
        case e_LPF4: H = L * L; break;
        case e_HPF2: H = L * K * K; break;
        case e_HPF4: H = (L * K * K) * (L * K * K); break;
        // The notch modes share the band-pass response here and are turned over once the level is
        // mapped below.
        case e_BPF2:
        case e_NCH2: H = L * K; break;
        case e_BPF4:
        case e_NCH4: H = (L * K) * (L * K); break;
        case e_PK2: H = L * (1.0 - K * K); break;
        default: H = L * L * (1.0 - K * K * K * K); break;
        }
        double db = 20.0 * std::log10(std::abs(H));
        // fmax comes first and returns -100 for NaN or minus infinity, so the level stays finite.
        db = std::fmin(std::fmax(db, -100.0), 60.0);
        double y = (db + 80.0) / 120.0;
        if (m == e_NCH2 || m == e_NCH4)
            y = 1.0 - y;
        rows[1][i] = static_cast<float>(y);
    }
}
