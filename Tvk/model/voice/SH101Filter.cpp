#include "model/voice/SH101Filter.h"

#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "VDSP/DSPTables.h"
#include "VDSP/SimdLanes.h"
#include "VDSP/SimdPath.h"

#include <cmath>
#include <complex>

namespace {

using VDSP::VAnalog;

inline float Limit(float x, float lo, float hi)
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

// Stage gain and feedback correction as cubics of t = 1 - 2^(-9.06472 fc),
// fc the normalised cutoff limited to 0..0.25.
inline float WarpOf(float cutoff)
{
    return 1.0f - FastPow2(-9.06472f * Limit(cutoff, 0.0f, 0.25f));
}

inline float StageGain(float t)
{
    return (((0.393442f * t - 0.131474f) * t + 0.111105f) * t + 0.991549f) * t;
}

inline float FeedbackCorrection(float t)
{
    return ((-0.22f * t - 0.0408209f) * t - 0.0635353f) * t + 1.00175f;
}

const float kModeCoefficients[SH101Filter::e_numberOfModes][5] = {
    {0.0f, 0.0f, 1.0f, 0.0f, 0.0f},        // LPF 2
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f},        // LPF 4
    {0.0f, -1.0f, 1.0f, 0.0f, 0.0f},       // BPF 2
    {0.0f, 0.0f, 2.0f, -4.0f, 2.0f},       // BPF 4
    {1.0f, -2.0f, 1.0f, 0.0f, 0.0f},       // HPF 2
    {1.0f, -4.0f, 6.0f, -4.0f, 1.0f},      // HPF 4
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f},        // PK 2
    {1.0f, -2.0f, 3.0f, -2.0f, 1.0f},      // 1N2P
    {1.0f, -2.0f, 1.25f, 0.0f, 0.0f},      // 2N2P
    {0.0f, 0.0f, 4.0f, -8.0f, 5.0f},       // 2N2L (8ve)
    {0.0f, -2.0f, 6.0f, -6.5f, 2.5f},      // 2N1H1L
    {0.25f, -0.5f, 1.25f, 0.0f, 0.0f},     // 2P2N
    {1.0f, -4.0f, 10.0f, -12.0f, 5.0f},    // 2H2N (8ve)
    {0.0f, -0.5f, 1.5f, -3.5f, 2.5f},      // 1H1L2N
    {1.0f, -4.0f, 10.25f, -12.5f, 6.25f},  // 2N2P2N
    {1.0f, -2.0f, 2.0f, 0.0f, 0.0f},       // NCH 2
    {1.0f, -4.0f, 8.0f, -8.0f, 4.0f},      // NCH 4
    {0.0f, 0.0f, 1.0f, -2.0f, 2.0f},       // 2N2L
    {1.0f, -4.0f, 7.0f, -6.0f, 2.0f},      // 2H2N
    {0.0f, -2.0f, 6.0f, -8.0f, 4.0f},      // 1H2N1L
    {0.25f, -1.0f, 2.75f, -3.5f, 2.5f},    // 2N2N+
    {1.0f, -4.0f, 7.25f, -6.5f, 2.5f},     // 2N2N-
};

} // namespace

SH101Filter::SH101Filter()
{
    // The DC tracker works at the default rate until the voice sets its own.
    m_fDcCoefficient = VoiceMath::DcTrackerCoefficient(m_sampleRate);
    const __m128 zero = _mm_setzero_ps();
    for (__m128& v : m_block.x)
        v = zero;
    m_block.dc = zero;
    StoreFilterMode(m_coefficients, 0);
}

SH101Filter::~SH101Filter() = default;

void SH101Filter::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
    m_fDcCoefficient = VoiceMath::DcTrackerCoefficient(rate);
}

void SH101Filter::StoreFilterMode(float* coefficients, int mode)
{
    if (coefficients == nullptr)
        return;
    mode = mode < 0 ? 0 : (mode >= e_numberOfModes ? e_numberOfModes - 1 : mode);
    for (int i = 0; i < 5; ++i)
        coefficients[i] = kModeCoefficients[mode][i];
}

int SH101Filter::ModeIndexForValue(float mode)
{
    return static_cast<int>(21.0f * VoiceMath::Clamp01(mode) + 0.5f);
}

void SH101Filter::Initialize(float cutoff, float resonance, float mode)
{
    m_fCutoffOctaves = 12.0f * VoiceMath::Clamp01(cutoff) - 6.0f;
    m_fResonance = 1.3f * VoiceMath::Clamp01(resonance);
    const int index = ModeIndexForValue(mode);
    if (index != m_iMode) {
        Reset();
        m_iMode = index;
    }
}

void SH101Filter::Reset()
{
    const __m128 zero = _mm_setzero_ps();
    for (__m128& v : m_block.x)
        v = zero;
    m_block.dc = zero;
    // The anti-denormal offset starts on the same sign at every note, so a
    // hit does not depend on how many slices the voice ran before it.
    m_fOffset = 1e-8f;
    m_fCurrentCutoff = 0.0f;
    m_fCurrentResonance = 0.0f;
    m_iMode = 0;
    StoreFilterMode(m_coefficients, 0);
}

namespace {

// Stage input weights (this sample, the one before) and the input gain.
constexpr float kSH101WeightNew = 0.74f;
constexpr float kSH101WeightOld = 0.26f;
constexpr float kSH101InputGain = 1.5f;
// The fused kernels take a stage's weighted inputs as the old input plus
// weightNew times the change.
static_assert(kSH101WeightNew + kSH101WeightOld == 1.0f, "the stage weights sum to 1");

// The vector kernel once per path.
#define KERNEL_SOURCE "model/voice/SH101FilterKernel.inl"
#include "model/voice/KernelPaths.inl"

// And four lanes to a vector in code built for AVX2, fused as the wider
// paths are (the same bits), with the steps table's shorter look-up: where a
// group's lanes fit three of these, they carry them on more chains and with
// fewer idle lanes than AVX2 vectors would.
namespace avx2four {
using Lanes = VDSP::LanesSse2FusedSteps;
#define KERNEL_TARGET VDSP_TARGET_AVX2
#include "model/voice/SH101FilterKernel.inl"
#undef KERNEL_TARGET
} // namespace avx2four

} // namespace

void SH101Filter::ProcessOneSampleSSE2(__m128 weightNew, __m128 weightOld, __m128& dc, __m128 input, __m128 G,
                                       __m128 R, __m128 scale, __m128 dcCoefficient, __m128* x)
{
    sse2::Step<1, sse2::LanesPair>(weightNew, weightOld, &dc, &input, &G, &R, scale, &dcCoefficient,
                                   reinterpret_cast<__m128(*)[5]>(x));
}

SH101Filter::Glide SH101Filter::BeginCall(float reciprocal)
{
    const float oct = Limit(m_fCutoffOctaves, -12.0f, 12.0f);
    const float g = Limit(440.0f * FastPow2(oct) / m_sampleRate, 0.0f, 1.0f);
    const float r = Limit(4.03f * m_fResonance, 0.0f, 32.0f);
    StoreFilterMode(m_coefficients, m_iMode);

    // A tiny alternating offset keeps the stages away from denormals.
    m_fOffset = -m_fOffset;
    const __m128 offset = _mm_set1_ps(m_fOffset);
    for (__m128& v : m_block.x)
        v = _mm_add_ps(v, offset);

    float G0, correction0;
    Warp(m_fCurrentCutoff, G0, correction0);
    const float R0 = m_fCurrentResonance * correction0;
    m_fCurrentCutoff = g;
    m_fCurrentResonance = r;
    float G1, correction1;
    Warp(g, G1, correction1);
    const float R1 = r * correction1;
    return Glide{G0, (G1 - G0) * reciprocal, R0, (R1 - R0) * reciprocal};
}

void SH101Filter::Warp(float cutoff, float& gain, float& correction)
{
    const float inputs[1] = {cutoff};
    if (!m_warpKey.Unchanged(inputs)) {
        const float t = WarpOf(cutoff);
        m_fWarpGain = StageGain(t);
        m_fWarpCorrection = FeedbackCorrection(t);
    }
    gain = m_fWarpGain;
    correction = m_fWarpCorrection;
}

void SH101Filter::Process(float* leftOut, float* rightOut, const float* leftIn, const float* rightIn,
                          unsigned count, float reciprocal)
{
    if (count == 0)
        return;

    const Glide glide = BeginCall(reciprocal);
    KernelVoice v;
    v.G0 = glide.G0;
    v.dG = glide.dG;
    v.R0 = glide.R0;
    v.dR = glide.dR;
    v.dcCoefficient = m_fDcCoefficient;
    for (int k = 0; k < 5; ++k)
        v.c[k] = m_coefficients[k];
    // A filter alone waits on its feedback chain of look-ups, which is
    // shorter in code built for AVX2 (VDSP::LanesPairStepsFused).
    if (VDSP::ActiveSimdPath() == VDSP::SimdPath::kSse2)
        sse2::RunAlone<VDSP::LanesSse2Pair>(m_block.x, m_block.dc, leftOut, rightOut, leftIn, rightIn, count, v,
                                            kSH101WeightNew, kSH101WeightOld, kSH101InputGain);
    else
        avx2::RunAlone<VDSP::LanesPairStepsFused>(m_block.x, m_block.dc, leftOut, rightOut, leftIn, rightIn, count,
                                                  v, kSH101WeightNew, kSH101WeightOld, kSH101InputGain);
}

namespace {

unsigned FiltersPerVector(VDSP::SimdPath path)
{
    return LanesOf(path) / 2;
}

// The most lanes that the wider paths run on four-lane vectors.
constexpr unsigned kFourLaneMost = 3 * VDSP::LanesSse2::kWidth;

// The most filters any path takes in one loop.
constexpr unsigned kMostPerLoop = avx512::kPerVector * SH101Filter::kMaxVectors;

} // namespace

void SH101Filter::ProcessGroup(SH101Filter* const* filters, float* const* leftOut, float* const* rightOut,
                               const float* const* leftIn, const float* const* rightIn, unsigned filterCount,
                               unsigned count, float reciprocal)
{
    if (count == 0 || filterCount == 0)
        return;
    const VDSP::SimdPath path = VDSP::ActiveSimdPath();
    const unsigned most = FiltersPerVector(path) * kMaxVectors;
    const unsigned n = filterCount < most ? filterCount : most;
    KernelVoice voices[kMostPerLoop];
    KernelLane lanes[2 * kMostPerLoop];
    unsigned laneCount = 0;
    for (unsigned q = 0; q < n; ++q) {
        SH101Filter& f = *filters[q];
        const Glide glide = f.BeginCall(reciprocal);
        KernelVoice& v = voices[q];
        v.G0 = glide.G0;
        v.dG = glide.dG;
        v.R0 = glide.R0;
        v.dR = glide.dR;
        v.dcCoefficient = f.m_fDcCoefficient;
        alignas(16) float channels[4];
        for (int k = 0; k < 5; ++k) {
            v.c[k] = f.m_coefficients[k];
            _mm_store_ps(channels, f.m_block.x[k]);
            v.x[k][0] = channels[0];
            v.x[k][1] = channels[1];
        }
        _mm_store_ps(channels, f.m_block.dc);
        v.dc[0] = channels[0];
        v.dc[1] = channels[1];
        // A filter whose channels hold the same bits gives the same bits on
        // both: one lane runs it (a voice without stereo noise is mono here).
        // The states first: they differ at once where the noise is stereo.
        bool both = VectorOp::SameBits(v.dc, v.dc + 1, 1);
        for (int k = 0; k < 5 && both; ++k)
            both = VectorOp::SameBits(v.x[k], v.x[k] + 1, 1);
        both = both && VectorOp::SameBits(leftIn[q], rightIn[q], count);
        lanes[laneCount++] = KernelLane{q, 0, both};
        if (!both)
            lanes[laneCount++] = KernelLane{q, 1, false};
    }
    // Up to twelve lanes run on four-lane vectors on the wider paths too: an
    // AVX2 look-up costs about two four-lane ones, so the kit's five filters
    // (ten lanes) take a quarter fewer instructions and one more chain in
    // three such vectors than in two AVX2 ones (1.28 faster, with the
    // shorter look-up of the steps table).
    // One lane for a mono filter only where that saves a vector of the width
    // run; otherwise the pairs run as they would with no mono filter.
    const bool fourLanes = path != VDSP::SimdPath::kSse2 && laneCount <= kFourLaneMost;
    const unsigned width =
        path == VDSP::SimdPath::kSse2 || fourLanes ? sse2::Lanes::kWidth : avx2::Lanes::kWidth;
    const bool paired = (laneCount + width - 1) / width == (2 * n + width - 1) / width;
    // Each vector is one chain of dependent look-ups per sample, and up to
    // six of them overlap. The fused chains of the wider paths are short
    // enough that eight lanes to a vector pay past twelve lanes (eight
    // voices measured 1.04 faster in two AVX2 vectors than in four SSE2
    // ones); AVX-512 vectors pay only past one AVX2 loop's worth. Lanes that
    // one AVX2 vector would hold (the filters of voices without stereo
    // noise, one lane each) would wait on its one chain: two four-lane
    // vectors overlap theirs (eight such filters 1.06 faster).
    // Paired, lanes 2p and 2p + 1 are filter p's channels, and the vectors
    // as with no mono filter: AVX-512 past one AVX2 loop's worth.
    if (fourLanes && paired)
        avx2four::RunGroup<true>(voices, lanes, 2 * n, leftOut, rightOut, leftIn, rightIn, count, kSH101WeightNew,
                                 kSH101WeightOld, kSH101InputGain);
    else if (fourLanes)
        avx2four::RunGroup<false>(voices, lanes, laneCount, leftOut, rightOut, leftIn, rightIn, count,
                                  kSH101WeightNew, kSH101WeightOld, kSH101InputGain);
    else if (paired && path == VDSP::SimdPath::kAvx512 && n > avx2::kPerVector * kMaxVectors)
        avx512::RunGroup<true>(voices, lanes, 2 * n, leftOut, rightOut, leftIn, rightIn, count, kSH101WeightNew,
                               kSH101WeightOld, kSH101InputGain);
    else if (paired && path != VDSP::SimdPath::kSse2)
        avx2::RunGroup<true>(voices, lanes, 2 * n, leftOut, rightOut, leftIn, rightIn, count, kSH101WeightNew,
                             kSH101WeightOld, kSH101InputGain);
    else if (paired)
        sse2::RunGroup<true>(voices, lanes, 2 * n, leftOut, rightOut, leftIn, rightIn, count, kSH101WeightNew,
                             kSH101WeightOld, kSH101InputGain);
    else if (path == VDSP::SimdPath::kAvx512 && laneCount > avx2::Lanes::kWidth * kMaxVectors)
        avx512::RunGroup<false>(voices, lanes, laneCount, leftOut, rightOut, leftIn, rightIn, count,
                                kSH101WeightNew, kSH101WeightOld, kSH101InputGain);
    else if (path != VDSP::SimdPath::kSse2)
        avx2::RunGroup<false>(voices, lanes, laneCount, leftOut, rightOut, leftIn, rightIn, count, kSH101WeightNew,
                              kSH101WeightOld, kSH101InputGain);
    else
        sse2::RunGroup<false>(voices, lanes, laneCount, leftOut, rightOut, leftIn, rightIn, count, kSH101WeightNew,
                              kSH101WeightOld, kSH101InputGain);
    // Back into each filter's lanes 0 and 1; lanes 2 and 3 are not used.
    for (unsigned q = 0; q < n; ++q) {
        SH101Filter& f = *filters[q];
        const KernelVoice& v = voices[q];
        alignas(16) float channels[4];
        for (int k = 0; k <= 5; ++k) {
            __m128& to = k < 5 ? f.m_block.x[k] : f.m_block.dc;
            const float* from = k < 5 ? v.x[k] : v.dc;
            _mm_store_ps(channels, to);
            channels[0] = from[0];
            channels[1] = from[1];
            to = _mm_load_ps(channels);
        }
    }
}

void SH101Filter::ProcessMany(SH101Filter* const* filters, float* const* leftOut, float* const* rightOut,
                              const float* const* leftIn, const float* const* rightIn, unsigned filterCount,
                              unsigned count, float reciprocal)
{
    // The groups are runs of the list: their indices follow one another.
    const auto run = [&](const unsigned* indices, unsigned n) {
        const unsigned first = indices[0];
        ProcessGroup(filters + first, leftOut + first, rightOut + first, leftIn + first, rightIn + first, n, count,
                     reciprocal);
    };
    const auto all = [](unsigned) { return true; };
    switch (FiltersPerVector(VDSP::ActiveSimdPath())) {
    case avx512::kPerVector:
        VectorOp::ForEvenGroups<avx512::kPerVector * kMaxVectors>(filterCount, all, run);
        break;
    case avx2::kPerVector:
        VectorOp::ForEvenGroups<avx2::kPerVector * kMaxVectors>(filterCount, all, run);
        break;
    default:
        VectorOp::ForEvenGroups<sse2::kPerVector * kMaxVectors>(filterCount, all, run);
        break;
    }
}

void SH101Filter::ProcessFour(SH101Filter* const filters[4], float* const leftOut[4], float* const rightOut[4],
                              const float* const leftIn[4], const float* const rightIn[4], unsigned count,
                              float reciprocal)
{
    ProcessGroup(filters, leftOut, rightOut, leftIn, rightIn, 4, count, reciprocal);
}

VComplex SH101Filter::Hs(VComplex s, double a, double b, const float* coefficients)
{
    using C = std::complex<double>;
    const C p = 1.0 / (1.0 + C(s.m_real, s.m_imag) / a);
    const C p2 = p * p;
    const C p4 = p2 * p2;
    const C num = double(coefficients[0]) + double(coefficients[1]) * p + double(coefficients[2]) * p2
                  + double(coefficients[3]) * p2 * p + double(coefficients[4]) * p4;
    const C h = num / (1.0 + b * p4);
    return VComplex(h.real(), h.imag());
}

void SH101Filter::GetDisplayVisualization(float* const rows[2], unsigned columns, float cutoff, float resonance,
                                          float mode)
{
    if (rows == nullptr || rows[0] == nullptr || rows[1] == nullptr || columns == 0)
        return;
    const double a = 2764.6016 * std::pow(2.0, 12.0 * VoiceMath::Clamp01(cutoff) - 6.0);
    const double b = Limit(5.2f * VoiceMath::Clamp01(resonance), 0.0f, 32.0f);
    float coefficients[5];
    StoreFilterMode(coefficients, ModeIndexForValue(mode));
    for (unsigned i = 0; i < columns; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(columns);
        rows[0][i] = static_cast<float>(x);
        const VComplex h = Hs(VComplex(0.0, 125.66371 * std::pow(10.0, 3.0 * x)), a, b, coefficients);
        double db = 20.0 * std::log10(std::hypot(h.m_real, h.m_imag));
        db = std::fmin(std::fmax(db, -100.0), 60.0);
        rows[1][i] = static_cast<float>((db + 80.0) / 120.0);
    }
}
