#include "model/voice/Distortion.h"

#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "VDSP/DSPTables.h"
#include "VDSP/SimdLanes.h"
#include "VDSP/SimdPath.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kDriveRange = Distortion::kDistortionDriveMax - 1.0f;  // 5.812921
constexpr float kOpAmpScale = 20.1f;
constexpr float kOpAmpKnee = 19.0f;

// Soft knee: z limited to -2..2, then z - z^3/4 + |z| z^3/16; 0 at 0, 1 at 2
// with zero slope there.
inline float Knee(float z)
{
    z = z < -2.0f ? -2.0f : (z > 2.0f ? 2.0f : z);
    const float z3 = z * z * z;
    return z - z3 * 0.25f + std::fabs(z) * z3 * 0.0625f;
}

inline float Clamp(float x, float lo, float hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// 3.3 tanh(v / 3.3) from the limiter table.
inline float Limit(float v)
{
    return VDSP::VAnalog::TableLookup(v * VDSP::VAnalog::m_fScale, VDSP::VAnalog::ms_tanhlim_tab);
}

// Below this the normalised shapers of modes 4..6 are replaced by their
// small-gain limits, which avoids 0 / 0.
constexpr float kTinyDrive = 1e-6f;

// The lanes of a group of stages for the vector kernel, one aligned array per
// state or coefficient, as many as the widest path takes in one loop.
struct StageLanes
{
    static constexpr unsigned kMost = 2 * 4 * Distortion::kMaxVectors;  // two lanes per stage
    alignas(64) float inLowPass[kMost], inDc[kMost], outLowPass[kMost], outDc[kMost];
    alignas(64) float kInLowPass[kMost], kInDc[kMost], kOutLowPass[kMost], kOutDc[kMost];
    alignas(64) float gain[kMost], step[kMost], complement[kMost], offset[kMost];
};

// A stage alone's left and right in lanes 0 and 1, its coefficients and its
// ramp, for the kernels' RunAlone.
struct AloneLanes
{
    __m128 inLowPass, inDc, outLowPass, outDc;
    __m128 kInLowPass, kInDc, kOutLowPass, kOutDc;
    float complement, offset, gain;
};

// The vector kernel once per width (DistortionLanesKernel.inl), the wider
// one with its target on every function.
namespace sse2 {
using Lanes = VDSP::LanesSse2;
using LanesPair = VDSP::LanesSse2Pair;  // one stage alone
#define KERNEL_TARGET
#include "model/voice/DistortionLanesKernel.inl"
#undef KERNEL_TARGET
} // namespace sse2

namespace avx2 {
using Lanes = VDSP::LanesAvx2;
#define KERNEL_TARGET VDSP_TARGET_AVX2
#include "model/voice/DistortionLanesKernel.inl"
#undef KERNEL_TARGET
} // namespace avx2

static_assert(2 * avx2::kStagesPerVector * Distortion::kMaxVectors <= StageLanes::kMost, "the lanes hold a group");

// Stages in one loop on a path: kMaxVectors vectors of two (SSE2) or four
// (AVX2 and AVX-512) stages.
unsigned StagesPerVector(VDSP::SimdPath path)
{
    return path == VDSP::SimdPath::kSse2 ? sse2::kStagesPerVector : avx2::kStagesPerVector;
}

// The path's kernel on as many vectors as the group fills.
template <int Mode>
void RunStageVectors(StageLanes& s, VDSP::SimdPath path, unsigned vectors, const float* const* in,
                     float* const* out, unsigned laneCount, unsigned count)
{
    VectorOp::WithVectors<Distortion::kMaxVectors>(vectors, [&](auto v) {
        constexpr unsigned V = decltype(v)::value;
        if (path == VDSP::SimdPath::kSse2)
            sse2::RunStages<Mode, V>(s, in, out, laneCount, count);
        else
            avx2::RunStages<Mode, V>(s, in, out, laneCount, count);
    });
}

} // namespace

Distortion::Distortion()
{
    m_coeff = ComputeCoefficients(m_sampleRate);
}

Distortion::~Distortion() = default;

Distortion::Coefficients Distortion::ComputeCoefficients(float rate)
{
    Coefficients c;
    const float fHigh = std::fmax(FastPow2(14.13571f), 0.0f);
    const float fLow = std::fmax(FastPow2(4.321928f), 0.0f);
    const double r = rate > 0.0f ? rate : 44100.0;
    const float eHigh = static_cast<float>(std::exp(-kTwoPi * fHigh / r));
    const float eLow = static_cast<float>(std::exp(-kTwoPi * fLow / r));
    c.inLowPass = 1.0f - eHigh;
    c.inDc = 1.0f - eLow;
    c.inDcComplement = eLow;
    c.outLowPass = 1.0f - eHigh;
    c.outDc = static_cast<float>(1.0 - std::exp(-2.0 * kTwoPi / r));
    return c;
}

void Distortion::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
    m_coeff = ComputeCoefficients(rate);
}

int Distortion::ModeIndexForValue(float mode)
{
    // Halves away from zero; the value is limited first so the index stays
    // inside the seven modes.
    return static_cast<int>(6.0f * VoiceMath::Clamp01(mode) + 0.5f);
}

float Distortion::GainForDrive(float drive)
{
    const float d = VoiceMath::Clamp01(drive);
    const float b = 1.0f + kDriveRange * d * d;
    return b * b * b;
}

void Distortion::Initialize(float drive, float mode)
{
    m_iMode = ModeIndexForValue(mode);
    m_fTargetGain = GainForDrive(drive);
}

void Distortion::Reset()
{
    m_fCurrentGain = 0.0f;
    m_fTargetGain = 0.0f;
    m_iMode = 0;
    for (ChannelState& s : m_state)
        s = ChannelState();
    // The anti-denormal offset starts on the same sign at every note, so a
    // hit does not depend on how many frames the voice ran before it.
    m_fOffset = 1e-8f;
}

inline float Distortion::ShapeFiltered(int mode, float h, float gain)
{
    switch (mode) {
    case e_diode:
        return VDSP::VAnalog::TableLookup(h * gain * VDSP::VAnalog::m_fScale, VDSP::VAnalog::ms_diodelim_tab);
    case e_ota:
        return VDSP::VAnalog::TableLookup(h * gain * VDSP::VAnalog::m_fScale, VDSP::VAnalog::ms_otalim1_tab);
    case e_opamp: {
        const float y = kOpAmpScale * h * gain;
        if (y > kOpAmpKnee)
            return (kOpAmpKnee + Knee(y - kOpAmpKnee)) / kOpAmpScale;
        if (y < -kOpAmpKnee)
            return (Knee(y + kOpAmpKnee) - kOpAmpKnee) / kOpAmpScale;
        return y / kOpAmpScale;
    }
    default: {  // half rectifier
        const float y = kOpAmpScale * h * gain;
        if (y > kOpAmpKnee)
            return (kOpAmpKnee + Knee(y - kOpAmpKnee)) / kOpAmpScale;
        if (y < -1.0f)
            return (Knee(y + 1.0f) - 1.0f) / kOpAmpScale;
        return y / kOpAmpScale;
    }
    }
}

inline float Distortion::ShapeDirect(int mode, float x, float u, float normaliser)
{
    const bool tiny = !(u > kTinyDrive) || !(std::fabs(normaliser) > kTinyDrive * 0.5f);
    switch (mode) {
    case e_shredder: {
        if (tiny)
            return Clamp(x, -1.0f, 1.0f);
        return Clamp(Limit(u * x) / normaliser, -1.0f, 1.0f);
    }
    case e_clipper: {
        if (!(u > kTinyDrive))
            return 0.75f * x;
        return 0.75f * Clamp(u * x, -1.0f, 1.0f) / Clamp(u, -1.0f, 1.0f);
    }
    default: {  // Tannin
        if (tiny)
            return Limit(x);
        const float ux = u * x;
        return Limit((3.0f * Limit(ux) - 2.0f * ux) / normaliser);
    }
    }
}

template <int Mode>
void Distortion::ProcessFiltered(float* left, float* right, unsigned count, float step)
{
    // Left in lane 0, right in lane 1; the same arithmetic as ShapeFiltered
    // and the band-limits one channel at a time (fused on the wider paths).
    // Local copies: the output arrays could otherwise alias the states.
    const auto lanes = [this](float ChannelState::*member) {
        return _mm_setr_ps(m_state[0].*member, m_state[1].*member, 0.0f, 0.0f);
    };
    AloneLanes a;
    a.inLowPass = lanes(&ChannelState::inLowPass);
    a.inDc = lanes(&ChannelState::inDc);
    a.outLowPass = lanes(&ChannelState::outLowPass);
    a.outDc = lanes(&ChannelState::outDc);
    a.kInLowPass = _mm_set1_ps(m_coeff.inLowPass);
    a.kInDc = _mm_set1_ps(m_coeff.inDc);
    a.kOutLowPass = _mm_set1_ps(m_coeff.outLowPass);
    a.kOutDc = _mm_set1_ps(m_coeff.outDc);
    a.complement = m_coeff.inDcComplement;
    a.offset = m_fOffset;
    a.gain = m_fCurrentGain;
    if (VDSP::ActiveSimdPath() == VDSP::SimdPath::kSse2)
        sse2::RunAlone<Mode, VDSP::LanesSse2>(a, left, right, count, step);
    else
        avx2::RunAlone<Mode, VDSP::LanesSse2Fused>(a, left, right, count, step);
    alignas(16) float out[4];
    const auto store = [this, &out](__m128 v, float ChannelState::*member) {
        _mm_store_ps(out, v);
        m_state[0].*member = out[0];
        m_state[1].*member = out[1];
    };
    store(a.inLowPass, &ChannelState::inLowPass);
    store(a.inDc, &ChannelState::inDc);
    store(a.outLowPass, &ChannelState::outLowPass);
    store(a.outDc, &ChannelState::outDc);
    m_fOffset = a.offset;
}

template <int Mode>
void Distortion::ProcessDirect(float* left, float* right, unsigned count, float step)
{
    float gain = m_fCurrentGain;
    for (unsigned i = 0; i < count; ++i) {
        gain += step;
        const float u = 10.0f * gain;
        const float normaliser = Limit(u);
        left[i] = ShapeDirect(Mode, left[i], u, normaliser);
        right[i] = ShapeDirect(Mode, right[i], u, normaliser);
    }
}

void Distortion::Process(float* left, float* right, unsigned count)
{
    if (count == 0 || left == nullptr || right == nullptr)
        return;
    const float step = (m_fTargetGain - m_fCurrentGain) / static_cast<float>(count);
    switch (m_iMode) {
    case e_diode: ProcessFiltered<e_diode>(left, right, count, step); break;
    case e_ota: ProcessFiltered<e_ota>(left, right, count, step); break;
    case e_opamp: ProcessFiltered<e_opamp>(left, right, count, step); break;
    case e_halfRectifier: ProcessFiltered<e_halfRectifier>(left, right, count, step); break;
    case e_shredder: ProcessDirect<e_shredder>(left, right, count, step); break;
    case e_clipper: ProcessDirect<e_clipper>(left, right, count, step); break;
    default: ProcessDirect<e_tannin>(left, right, count, step); break;
    }
    // The ramp ends on the target, whatever the summation rounded to.
    m_fCurrentGain = m_fTargetGain;
}

template <int Mode>
void Distortion::ProcessFilteredGroup(Distortion* const* stages, float* const* left, float* const* right,
                                      unsigned stageCount, unsigned count)
{
    // A lane per channel, or one for both where a stage's left and right hold
    // the same bits, state and input: one lane's arithmetic then gives both
    // (a voice without stereo noise is mono here).
    const VDSP::SimdPath path = VDSP::ActiveSimdPath();
    const unsigned width = 2 * StagesPerVector(path);
    const unsigned n = stageCount < width / 2 * kMaxVectors ? stageCount : width / 2 * kMaxVectors;
    StageLanes s;
    const float* in[StageLanes::kMost];
    float* out[StageLanes::kMost];
    unsigned stageOf[StageLanes::kMost];
    unsigned channelOf[StageLanes::kMost];
    bool both[StageLanes::kMost];
    bool alike[StageLanes::kMost];
    // The states first: they differ at once where the noise is stereo.
    unsigned alikeStates = 0;
    for (unsigned q = 0; q < n; ++q) {
        const Distortion& d = *stages[q];
        alike[q] = VectorOp::SameBits(&d.m_state[0].inLowPass, &d.m_state[1].inLowPass, 1) &&
                   VectorOp::SameBits(&d.m_state[0].inDc, &d.m_state[1].inDc, 1) &&
                   VectorOp::SameBits(&d.m_state[0].outLowPass, &d.m_state[1].outLowPass, 1) &&
                   VectorOp::SameBits(&d.m_state[0].outDc, &d.m_state[1].outDc, 1);
        alikeStates += alike[q] ? 1 : 0;
    }
    // One lane for a mono stage only where that saves a vector: otherwise the
    // copies to the right channel cost and nothing is won. Where even every
    // stage of like states would not save one, their samples are not read.
    const unsigned pairedVectors = (2 * n + width - 1) / width;
    bool paired = (2 * n - alikeStates + width - 1) / width == pairedVectors;
    if (!paired) {
        unsigned monoCount = 0;
        for (unsigned q = 0; q < n; ++q) {
            alike[q] = alike[q] && VectorOp::SameBits(left[q], right[q], count);
            monoCount += alike[q] ? 1 : 0;
        }
        paired = (2 * n - monoCount + width - 1) / width == pairedVectors;
    }
    unsigned laneCount = 0;
    for (unsigned q = 0; q < n; ++q) {
        const bool one = alike[q] && !paired;
        for (unsigned c = 0; c < (one ? 1u : 2u); ++c) {
            stageOf[laneCount] = q;
            channelOf[laneCount] = c;
            both[laneCount] = one;
            in[laneCount] = c == 0 ? left[q] : right[q];
            out[laneCount] = c == 0 ? left[q] : right[q];
            ++laneCount;
        }
    }
    const unsigned vectors = (laneCount + width - 1) / width;
    const float steps = static_cast<float>(count);
    const auto setLane = [&s](unsigned lane, const Distortion& d, unsigned c, float step) {
        s.inLowPass[lane] = d.m_state[c].inLowPass;
        s.inDc[lane] = d.m_state[c].inDc;
        s.outLowPass[lane] = d.m_state[c].outLowPass;
        s.outDc[lane] = d.m_state[c].outDc;
        s.kInLowPass[lane] = d.m_coeff.inLowPass;
        s.kInDc[lane] = d.m_coeff.inDc;
        s.kOutLowPass[lane] = d.m_coeff.outLowPass;
        s.kOutDc[lane] = d.m_coeff.outDc;
        s.complement[lane] = d.m_coeff.inDcComplement;
        s.gain[lane] = d.m_fCurrentGain;
        s.step[lane] = step;
        s.offset[lane] = d.m_fOffset;
    };
    // Each stage's ramp once, for both of its lanes.
    float step[StageLanes::kMost];
    for (unsigned q = 0; q < n; ++q)
        step[q] = (stages[q]->m_fTargetGain - stages[q]->m_fCurrentGain) / steps;
    // Paired, lanes 2q and 2q + 1 are stage q's left and right. A vector's
    // lanes past the last run as its first lane (whose input they read), so
    // that they hold a stage's values and nothing need be cleared.
    if (paired) {
        for (unsigned q = 0; q < vectors * width / 2; ++q) {
            const unsigned from = q < n ? q : q / (width / 2) * (width / 2);
            setLane(2 * q, *stages[from], 0, step[from]);
            setLane(2 * q + 1, *stages[from], q < n ? 1 : 0, step[from]);
        }
    } else {
        for (unsigned lane = 0; lane < vectors * width; ++lane) {
            const unsigned from = lane < laneCount ? lane : lane / width * width;
            setLane(lane, *stages[stageOf[from]], channelOf[from], step[stageOf[from]]);
        }
    }
    RunStageVectors<Mode>(s, path, vectors, in, out, laneCount, count);
    if (paired) {
        for (unsigned q = 0; q < n; ++q) {
            Distortion& d = *stages[q];
            for (unsigned c = 0; c < 2; ++c) {
                const unsigned lane = 2 * q + c;
                d.m_state[c].inLowPass = s.inLowPass[lane];
                d.m_state[c].inDc = s.inDc[lane];
                d.m_state[c].outLowPass = s.outLowPass[lane];
                d.m_state[c].outDc = s.outDc[lane];
            }
            d.m_fOffset = s.offset[2 * q];
            d.m_fCurrentGain = d.m_fTargetGain;
        }
        return;
    }
    for (unsigned lane = 0; lane < laneCount; ++lane) {
        Distortion& d = *stages[stageOf[lane]];
        for (unsigned c = channelOf[lane]; c < (both[lane] ? 2u : channelOf[lane] + 1); ++c) {
            d.m_state[c].inLowPass = s.inLowPass[lane];
            d.m_state[c].inDc = s.inDc[lane];
            d.m_state[c].outLowPass = s.outLowPass[lane];
            d.m_state[c].outDc = s.outDc[lane];
        }
        if (both[lane] && right[stageOf[lane]] != left[stageOf[lane]])
            std::memcpy(right[stageOf[lane]], left[stageOf[lane]], count * sizeof(float));
        d.m_fOffset = s.offset[lane];
        d.m_fCurrentGain = d.m_fTargetGain;
    }
}

void Distortion::ProcessMany(Distortion* const* stages, float* const* left, float* const* right, unsigned stageCount,
                             unsigned count)
{
    if (count == 0)
        return;
    constexpr unsigned kMostPerLoop = 4 * kMaxVectors;
    const bool wide = StagesPerVector(VDSP::ActiveSimdPath()) > 2;
    // The modes present, so that the others are not looked for.
    unsigned modes = 0;
    for (unsigned i = 0; i < stageCount; ++i)
        modes |= 1u << stages[i]->m_iMode;
    for (int mode = e_diode; mode <= e_halfRectifier; ++mode) {
        if ((modes & (1u << mode)) == 0)
            continue;
        const auto chosen = [&](unsigned i) {
            return stages[i]->m_iMode == mode && left[i] != nullptr && right[i] != nullptr;
        };
        const auto run = [&](const unsigned* indices, unsigned n) {
            Distortion* group[kMostPerLoop];
            float* groupLeft[kMostPerLoop];
            float* groupRight[kMostPerLoop];
            for (unsigned m = 0; m < n; ++m) {
                group[m] = stages[indices[m]];
                groupLeft[m] = left[indices[m]];
                groupRight[m] = right[indices[m]];
            }
            switch (mode) {
            case e_diode: ProcessFilteredGroup<e_diode>(group, groupLeft, groupRight, n, count); break;
            case e_ota: ProcessFilteredGroup<e_ota>(group, groupLeft, groupRight, n, count); break;
            case e_opamp: ProcessFilteredGroup<e_opamp>(group, groupLeft, groupRight, n, count); break;
            default: ProcessFilteredGroup<e_halfRectifier>(group, groupLeft, groupRight, n, count); break;
            }
        };
        if (wide)
            VectorOp::ForEvenGroups<4 * kMaxVectors>(stageCount, chosen, run);
        else
            VectorOp::ForEvenGroups<2 * kMaxVectors>(stageCount, chosen, run);
    }
    if (modes >> (e_halfRectifier + 1) == 0)
        return;
    for (unsigned i = 0; i < stageCount; ++i)
        if (stages[i]->m_iMode > e_halfRectifier)
            stages[i]->Process(left[i], right[i], count);
}

void Distortion::GetDisplayVisualization(float drive, float mode, float* output)
{
    if (output == nullptr)
        return;
    const int m = ModeIndexForValue(mode);
    const float b = 1.0f + kDriveRange * VoiceMath::Clamp01(drive);
    const float gain = b * b * b;
    const Coefficients c = ComputeCoefficients(44100.0f);
    ChannelState s;
    for (unsigned k = 0; k < kDisplayPoints; ++k) {
        const float x = static_cast<float>(std::sin(static_cast<double>(k) * 3.14159265358979323846 / 64.0));
        float y;
        if (m <= e_halfRectifier) {
            s.inLowPass += (x - s.inLowPass) * c.inLowPass;
            const float h = s.inLowPass - s.inDc;
            s.inDc += (s.inLowPass - s.inDc) * c.inDc;
            const float shaped = ShapeFiltered(m, h, gain * c.inDcComplement);
            s.outLowPass += (shaped - s.outLowPass) * c.outLowPass;
            s.outDc += (s.outLowPass - s.outDc) * c.outDc;
            y = s.outLowPass - s.outDc;
        } else {
            y = ShapeDirect(m, x, 0.1f * gain, Limit(gain));
        }
        output[k] = 0.5f * (y + 1.0f);
    }
}

void Distortion::GetDisplayVisualization(float drive, float mode, std::vector<float>& output)
{
    output.resize(kDisplayPoints);
    GetDisplayVisualization(drive, mode, output.data());
}
