/*
 * Generates white noise, shapes it with a resonant band-pass filter, and mixes pairs of such
 * sources into a stereo signal of adjustable width and amplitude. The sounding paths meet in
 * NoiseOscillator::ProcessMany, which copies filter and generator state into SIMD lanes, runs a
 * vector kernel and copies the state back, so a stream continues from one call to the next.
 * Initialize must follow Reset before any sound is wanted, because Reset zeroes the coefficients.
 * The stereo class computes one set of coefficients for both channels and applies width and level
 * after the filters.
 */
#include "model/voice/NoiseOscillator.h"

#include "model/voice/VoiceMath.h"

#include "effects/Convertor.h"

#include "VDSP/SimdLanes.h"
#include "VDSP/SimdPath.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace {

// The visualiser's filter fills F and q from ComputeCoefficients and starts from rest; a sounding
// source keeps the same four values as members.
struct FilterState
{
    float F;
    float q;
    float lowPass;
    float bandPass;
};

// One sample: the state-variable filter run twice on the same input (twice
// the sample rate), the band-pass outputs averaged.
inline float FilterSample(FilterState& s, float w)
{
    // The low-pass moves first, and the band-pass then uses its new value; swapping the two
    // changes the samples. From rest with F = 0.1, q = 1, w = 1 the band-pass goes to 0.1, then
    // 0.189, and the result is 0.1445.
    s.lowPass += s.F * s.bandPass;
    s.bandPass += s.F * (w - s.q * s.bandPass - s.lowPass);
    const float b1 = s.bandPass;
    s.lowPass += s.F * s.bandPass;
    s.bandPass += s.F * (w - s.q * s.bandPass - s.lowPass);
    const float b2 = s.bandPass;
    return 0.5f * b1 + 0.5f * b2;
}

// The filters' vector kernel once per path: the SSE2 one, and the wider
// paths' with fused multiply-adds in code built for AVX2.
namespace sse2 {
using Lanes = VDSP::LanesSse2;
constexpr bool kMultiplyLow32 = false;
#define KERNEL_TARGET
#include "model/voice/NoiseOscillatorLanesKernel.inl"
#undef KERNEL_TARGET
} // namespace sse2

namespace avx2 {
using Lanes = VDSP::LanesSse2Fused;
constexpr bool kMultiplyLow32 = true;
// Both namespaces compile the same kernel text, so an edit to it reaches both paths. The macro is
// undefined after each include because the copies need different values.
#define KERNEL_TARGET VDSP_TARGET_AVX2
#include "model/voice/NoiseOscillatorLanesKernel.inl"
#undef KERNEL_TARGET
} // namespace avx2

} // namespace

// ---------------------------------------------------------------------------

NoiseOscillator::NoiseOscillator() = default;

NoiseOscillator::~NoiseOscillator() = default;

float NoiseOscillator::ComputeCentreFrequency(float colour, float sampleRate)
{
    // At 44100 Hz 0.49 of the rate is 21609, so 15000 applies; at 22050 Hz the top drops to
    // 10804.5.
    const float top = 0.49f * sampleRate < 15000.0f ? 0.49f * sampleRate : 15000.0f;
    const float c2 = colour * colour;
    // The fourth power gives low bands most of the control's travel: colour 0.5 yields 30 + 14970
    // * 0.0625, about 966 Hz with the 15 kHz top.
    return 30.0f + (top - 30.0f) * (c2 * c2);
}

void NoiseOscillator::ComputeCoefficients(float colour, float peak, float sampleRate, float& frequencyCoefficient,
                                          float& damping)
{
    const float fc = ComputeCentreFrequency(VoiceMath::Clamp01(colour), sampleRate);
    // The filter steps twice per sample, so the frequency is taken relative to twice the rate.
    const float c = fc / (2.0f * sampleRate);
    const float F = 2.0f * std::sin(3.1415927f * c);
    const float d = 2.0f / F - F / 2.0f;
    const float Q = 2.0f * (1.0f - std::pow(0.7f * VoiceMath::Clamp01(peak), 0.25f));
    // The damping may not exceed what this F allows. At 44100 Hz with a 15 kHz centre F is about
    // 1.018 and d about 1.455, so peak 0, which asks for 2, gets 1.455; peak 1 asks for about 0.17
    // and keeps it.
    const float limit = d < 2.0f ? d : 2.0f;
    frequencyCoefficient = F;
    damping = Q <= limit ? Q : limit;
}

void NoiseOscillator::Initialize(float colour, float peak, unsigned mode)
{
    // The filter keeps running: the voice initialises every sub-block, and a
    // filter restarted from rest every 32 samples could not sound a band
    // below about a kilohertz, and would sound different at every sample
    // rate. Reset clears it at the voice start.
    const float inputs[3] = {colour, peak, m_sampleRate};
    // The sample rate and the floating-point mode are part of the key, so a change of either
    // recomputes even when colour and peak stand still.
    if (!m_coefficientKey.Unchanged(inputs, mode))
        ComputeCoefficients(colour, peak, m_sampleRate, m_frequencyCoefficient, m_damping);
}

// Generator and filter state stay the source's own, so two sources share a band but not their
// noise. Both should run at the same rate, since the coefficients depend on it.
void NoiseOscillator::TakeCoefficients(const NoiseOscillator& other)
{
    m_frequencyCoefficient = other.m_frequencyCoefficient;
    m_damping = other.m_damping;
    // Reset zeroes the coefficients: the next Initialize computes them.
    m_coefficientKey.Forget();
}

void NoiseOscillator::Process(float* out, int count)
{
    // Lane 0 of the sources' kernel, as the stereo sources run.
    NoiseOscillator* const self[1] = {this};
    // ProcessMany handles at most kMostFrames per call, so 70 samples run as 32, 32 and 6; the
    // members carry the state between pieces.
    for (int start = 0; start < count; start += kMostFrames) {
        float* const outs[1] = {out + start};
        ProcessMany(self, outs, 1, count - start < kMostFrames ? count - start : kMostFrames);
    }
}

void NoiseOscillator::ProcessPair(NoiseOscillator& a, NoiseOscillator& b, float* outA, float* outB, int count)
{
    // Lanes 0 and 1 of one vector; each source's samples do not depend on
    // the other lanes.
    NoiseOscillator* const sources[2] = {&a, &b};
    for (int start = 0; start < count; start += kMostFrames) {
        float* const outs[2] = {outA + start, outB + start};
        ProcessMany(sources, outs, 2, count - start < kMostFrames ? count - start : kMostFrames);
    }
}

// Gathers the state of up to 16 sources into lanes, draws and filters, then writes state and
// samples back. The sources of one call must be distinct: one listed twice would start both lanes
// from the same state and give the same noise twice.
void NoiseOscillator::ProcessMany(NoiseOscillator* const* sources, float* const* outs, unsigned n, int count)
{
    constexpr unsigned kMostLanes = 16;
    if (count <= 0)
        return;
    // Samples beyond kMostFrames are left unwritten, so a caller with a longer buffer must split
    // it.
    count = count < kMostFrames ? count : kMostFrames;
    for (unsigned first = 0; first < n; first += kMostLanes) {
        const unsigned lanes = n - first < kMostLanes ? n - first : kMostLanes;
        // Rounded up to whole vectors: 5 lanes give 2 vectors and a width of 8.
        const int vectors = static_cast<int>((lanes + 3) / 4);
        const int width = 4 * vectors;
        // Lanes past the last source run from zero states and are not read.
        alignas(16) float F[kMostLanes] = {};
        alignas(16) float q[kMostLanes] = {};
        alignas(16) float lowPass[kMostLanes] = {};
        alignas(16) float bandPass[kMostLanes] = {};
        alignas(16) uint32_t states[kMostLanes] = {};
        alignas(16) float w[kMostFrames * kMostLanes];
        // Frame i of lane l lies at i * width + l; the stride follows the vectors in use, not
        // kMostLanes.
        alignas(16) float out[kMostFrames * kMostLanes];
        for (unsigned l = 0; l < lanes; ++l) {
            const NoiseOscillator& s = *sources[first + l];
            F[l] = s.m_frequencyCoefficient;
            q[l] = s.m_damping;
            lowPass[l] = s.m_lowPass;
            bandPass[l] = s.m_bandPass;
            states[l] = s.m_random.GetState();
        }
        // Each generator draws its samples in order, as Process draws them.
        if (VDSP::ActiveSimdPath() == VDSP::SimdPath::kSse2) {
            sse2::DrawWhite(states, vectors, w, count);
            sse2::RunVectors(vectors, F, q, lowPass, bandPass, w, out, count);
        } else {
            avx2::DrawWhite(states, vectors, w, count);
            avx2::RunVectors(vectors, F, q, lowPass, bandPass, w, out, count);
        }
        for (unsigned l = 0; l < lanes; ++l) {
            NoiseOscillator& s = *sources[first + l];
            s.m_lowPass = lowPass[l];
            s.m_bandPass = bandPass[l];
            s.m_random.SetState(states[l]);
        }
        // Four lanes of four samples at a time through a transpose; lanes
        // past the last source go to a row nobody reads.
        alignas(16) float unread[kMostFrames];
        float* lanesOut[kMostLanes];
        for (int l = 0; l < width; ++l)
            lanesOut[l] = l < static_cast<int>(lanes) ? outs[first + static_cast<unsigned>(l)] : unread;
        int i = 0;
        for (; i + 4 <= count; i += 4) {
            for (int v = 0; v < vectors; ++v) {
                const float* row = out + i * width + 4 * v;
                // The rows are four successive frames of four lanes; transposed, each register
                // holds four successive samples of one lane. The loads are aligned because width
                // is a multiple of 4, while the callers' buffers need no alignment.
                __m128 r0 = _mm_load_ps(row);
                __m128 r1 = _mm_load_ps(row + width);
                __m128 r2 = _mm_load_ps(row + 2 * width);
                __m128 r3 = _mm_load_ps(row + 3 * width);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                _mm_storeu_ps(lanesOut[4 * v] + i, r0);
                _mm_storeu_ps(lanesOut[4 * v + 1] + i, r1);
                _mm_storeu_ps(lanesOut[4 * v + 2] + i, r2);
                _mm_storeu_ps(lanesOut[4 * v + 3] + i, r3);
            }
        }
        // The last count % 4 frames are copied singly, and from real lanes only: of 30 frames, 28
        // went through the transpose.
        for (; i < count; ++i)
            for (unsigned l = 0; l < lanes; ++l)
                outs[first + l][i] = out[i * width + static_cast<int>(l)];
    }
}

void NoiseOscillator::Reset()
{
    // Without this an Initialize with unchanged inputs would keep F at 0, and the filter would
    // stay silent.
    m_coefficientKey.Forget();
    m_random.Seed();
    m_frequencyCoefficient = 0.0f;
    m_damping = 0.0f;
    m_lowPass = 0.0f;
    m_bandPass = 0.0f;
}

void NoiseOscillator::GetDisplayVisualization(float level, float colour, float peak, std::vector<float>& out)
{
    // Points are appended after what out already holds and are not clamped.
    Randomiser random;
    FilterState s{0.0f, 0.0f, 0.0f, 0.0f};
    ComputeCoefficients(colour, peak, 44100.0f, s.F, s.q);
    constexpr int kPoints = 44100;
    out.reserve(out.size() + kPoints);
    for (int i = 0; i < kPoints; ++i)
        out.push_back(0.5f + 0.5f * level * FilterSample(s, random.GetWhite(-1.0f, 1.0f)));
}

// ---------------------------------------------------------------------------

StereoNoiseOscillator::StereoNoiseOscillator()
    : m_amplitude(Convertor::kConvertorGainBase)
{
}

StereoNoiseOscillator::~StereoNoiseOscillator() = default;

void StereoNoiseOscillator::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
    // m_left computes the coefficients for both channels from its own rate, so the band would be
    // tuned for the old rate if this were not passed on.
    m_left.SetSampleRate(rate);
    m_right.SetSampleRate(rate);
}

void StereoNoiseOscillator::Initialize(float colour, float peak, float width, float level, unsigned mode)
{
    m_left.Initialize(colour, peak, mode);
    // m_left must be initialised first, as its coefficients are copied here.
    m_right.TakeCoefficients(m_left);
    // The width glides to this target during the next processed block, whereas the level takes
    // effect at once.
    m_targetWidth = width;
    m_amplitude = Convertor::ConvertGainToAmpScaling(level);
}

void StereoNoiseOscillator::MixStereoWidthScalar(float width, float* left, float* right, int count) const
{
    // Width 1 gives k = 1 and keeps the channels apart, 0 gives half of each in both, and 0.5
    // gives 0.75 and 0.25.
    const float k = (width + 1.0f) * 0.5f;
    const float k1 = 1.0f - k;
    for (int i = 0; i < count; ++i) {
        const float l = left[i];
        const float r = right[i];
        left[i] = (k * l + k1 * r) * m_amplitude;
        right[i] = (k * r + k1 * l) * m_amplitude;
    }
}

void StereoNoiseOscillator::SSE_MixStereoWidth(float width, float* left, float* right, int count) const
{
    const float k = (width + 1.0f) * 0.5f;
    const float k1 = 1.0f - k;
    const __m128 vk = _mm_set1_ps(k);
    const __m128 vk1 = _mm_set1_ps(k1);
    const __m128 va = _mm_set1_ps(m_amplitude);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 l = _mm_loadu_ps(left + i);
        const __m128 r = _mm_loadu_ps(right + i);
        _mm_storeu_ps(left + i, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(vk, l), _mm_mul_ps(vk1, r)), va));
        _mm_storeu_ps(right + i, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(vk, r), _mm_mul_ps(vk1, l)), va));
    }
    if (i < count)
        MixStereoWidthScalar(width, left + i, right + i, count - i);
}

void StereoNoiseOscillator::Process(float* left, float* right, int count)
{
    if (count <= 0)
        return;
    // Written as a negation so that a NaN amplitude is silent too. The generators, filters and
    // width stand still meanwhile and resume from where they were.
    if (!(m_amplitude > 1e-6f)) {
        std::memset(left, 0, static_cast<size_t>(count) * sizeof(float));
        std::memset(right, 0, static_cast<size_t>(count) * sizeof(float));
        return;
    }
    // The raw noise goes into the caller's buffers and is mixed there in place, so left and right
    // must not overlap.
    NoiseOscillator::ProcessPair(m_left, m_right, left, right, count);
    MixWidth(left, right, count);
}

void StereoNoiseOscillator::MixWidth(float* left, float* right, int count)
{
    // count must be above zero; both callers return early otherwise.
    m_widthStep = (m_targetWidth - m_width) / static_cast<float>(count);
    if (m_width == m_targetWidth) {
        SSE_MixStereoWidth(m_targetWidth, left, right, count);
    } else {
        float width = m_width;
        for (int i = 0; i < count; ++i) {
            // Stepping before use makes the last sample reach the target: from 0 to 1 over four
            // samples gives 0.25, 0.5, 0.75, 1.
            width += m_widthStep;
            const float k = (width + 1.0f) * 0.5f;
            const float l = left[i];
            const float r = right[i];
            left[i] = ((1.0f - k) * r + k * l) * m_amplitude;
            right[i] = ((1.0f - k) * l + k * r) * m_amplitude;
        }
    }
    // Assigning the target drops the rounding left by the steps, so the exact comparison above
    // succeeds in the next block if the target holds.
    m_width = m_targetWidth;
}

void StereoNoiseOscillator::AddMany(StereoNoiseOscillator* const* sources, float* const* left, float* const* right,
                                    unsigned n, int count)
{
    constexpr unsigned kGroup = 8;
    constexpr int kFrames = NoiseOscillator::kMostFrames;
    if (count <= 0)
        return;
    count = count < kFrames ? count : kFrames;
    for (unsigned first = 0; first < n; first += kGroup) {
        const unsigned end = n - first < kGroup ? n : first + kGroup;
        alignas(16) float noise[2 * kGroup][kFrames];
        NoiseOscillator* filters[2 * kGroup];
        float* outs[2 * kGroup];
        // Sounding voices are packed into consecutive lanes, while their noise rows keep the
        // voice's position. With voices 0 and 2 sounding, filters 0 to 3 write rows 0, 1, 4 and 5.
        unsigned sounding = 0;
        for (unsigned v = first; v < end; ++v) {
            StereoNoiseOscillator& s = *sources[v];
            if (!(s.m_amplitude > 1e-6f))
                continue;
            const unsigned k = v - first;
            filters[sounding] = &s.m_left;
            outs[sounding++] = noise[2 * k];
            filters[sounding] = &s.m_right;
            outs[sounding++] = noise[2 * k + 1];
        }
        NoiseOscillator::ProcessMany(filters, outs, sounding, count);
        for (unsigned v = first; v < end; ++v) {
            StereoNoiseOscillator& s = *sources[v];
            float* const l = left[v];
            float* const r = right[v];
            const unsigned k = v - first;
            // This must be the same test as in the gathering loop, or rows that were not filled
            // would be read.
            if (!(s.m_amplitude > 1e-6f)) {
                // Process writes zeros here.
                for (int i = 0; i < count; ++i) {
                    // Adding zero is not idle: it turns a held -0 into +0, as adding Process's
                    // output would.
                    l[i] = 0.0f + l[i];
                    r[i] = 0.0f + r[i];
                }
                continue;
            }
            float* const nl = noise[2 * k];
            float* const nr = noise[2 * k + 1];
            s.MixWidth(nl, nr, count);
            for (int i = 0; i < count; ++i) {
                l[i] = nl[i] + l[i];
                r[i] = nr[i] + r[i];
            }
        }
    }
}

void StereoNoiseOscillator::Reset()
{
    m_left.Reset();
    m_right.Reset();
    // The first sounding block after a reset therefore opens from mono to the target width.
    m_width = 0.0f;
    m_targetWidth = 0.0f;
    m_widthStep = 0.0f;
}

void StereoNoiseOscillator::SetRandomSeed(uint32_t seed)
{
    m_left.SetRandomSeed(seed);
    // With equal seeds both channels would carry the same samples and the width mix, k * l + (1 -
    // k) * l, would have no effect.
    m_right.SetRandomSeed(seed ^ 0x9e3779b9u);
}
