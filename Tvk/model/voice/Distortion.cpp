#include "model/voice/Distortion.h"

#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "VDSP/DSPTables.h"

#include <cmath>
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

// The op-amp knee on lanes: the arithmetic of Knee, term for term. z is
// never NaN in a lane whose result is kept.
inline __m128 DistortionKneeLanes(__m128 z)
{
    z = _mm_min_ps(_mm_max_ps(z, _mm_set1_ps(-2.0f)), _mm_set1_ps(2.0f));
    const __m128 z3 = _mm_mul_ps(_mm_mul_ps(z, z), z);
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), z);
    return _mm_add_ps(_mm_sub_ps(z, _mm_mul_ps(z3, _mm_set1_ps(0.25f))),
                      _mm_mul_ps(_mm_mul_ps(magnitude, z3), _mm_set1_ps(0.0625f)));
}

// mask ? a : b
inline __m128 DistortionSelect(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Below this the normalised shapers of modes 4..6 are replaced by their
// small-gain limits, which avoids 0 / 0.
constexpr float kTinyDrive = 1e-6f;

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

template <int Mode, bool FourLanes>
inline __m128 Distortion::ShapeFilteredLanes(__m128 h, __m128 gain)
{
    using VDSP::VAnalog;
    if (Mode == e_diode || Mode == e_ota) {
        const float* table = Mode == e_diode ? VAnalog::ms_diodelim_tab : VAnalog::ms_otalim1_tab;
        const __m128 x = _mm_mul_ps(_mm_mul_ps(h, gain), _mm_set1_ps(VAnalog::m_fScale));
        return FourLanes ? VAnalog::TableLookup_io4(x, table) : VAnalog::TableLookup_io2(x, table);
    }
    // The op-amp, and the half rectifier whose lower knee sits at -1.
    const __m128 scale = _mm_set1_ps(kOpAmpScale);
    const __m128 knee = _mm_set1_ps(kOpAmpKnee);
    const __m128 lowKnee = _mm_set1_ps(Mode == e_opamp ? kOpAmpKnee : 1.0f);
    const __m128 y = _mm_mul_ps(_mm_mul_ps(scale, h), gain);
    const __m128 above = _mm_cmpgt_ps(y, knee);
    const __m128 below = _mm_cmplt_ps(y, _mm_sub_ps(_mm_setzero_ps(), lowKnee));
    // One knee and one division serve both ends: z is the distance past the
    // end that applies.
    const __m128 z = DistortionSelect(above, _mm_sub_ps(y, knee), _mm_add_ps(y, lowKnee));
    const __m128 k = DistortionKneeLanes(z);
    const __m128 numerator =
        DistortionSelect(above, _mm_add_ps(knee, k), DistortionSelect(below, _mm_sub_ps(k, lowKnee), y));
    const __m128 shaped = _mm_div_ps(numerator, scale);
    // Past either end of the knee the curve is flat; its values there are
    // constants of the build (rounded to nearest), as the compiled scalar
    // code has always produced them, not quotients in the audio thread's
    // rounding mode.
    constexpr float kTop = (kOpAmpKnee + 1.0f) / kOpAmpScale;
    constexpr float kBottom = (-1.0f - (Mode == e_opamp ? kOpAmpKnee : 1.0f)) / kOpAmpScale;
    const __m128 flatTop = _mm_and_ps(above, _mm_cmpgt_ps(z, _mm_set1_ps(2.0f)));
    const __m128 flatBottom = _mm_and_ps(below, _mm_cmplt_ps(z, _mm_set1_ps(-2.0f)));
    return DistortionSelect(flatTop, _mm_set1_ps(kTop),
                            DistortionSelect(flatBottom, _mm_set1_ps(kBottom), shaped));
}

template <int Mode>
void Distortion::ProcessFiltered(float* left, float* right, unsigned count, float step)
{
    // Left in lane 0, right in lane 1; the same arithmetic as ShapeFiltered
    // and the band-limits one channel at a time. Local copies: the output
    // arrays could otherwise alias the states.
    const auto lanes = [this](float ChannelState::*member) {
        return _mm_setr_ps(m_state[0].*member, m_state[1].*member, 0.0f, 0.0f);
    };
    __m128 inLowPass = lanes(&ChannelState::inLowPass);
    __m128 inDc = lanes(&ChannelState::inDc);
    __m128 outLowPass = lanes(&ChannelState::outLowPass);
    __m128 outDc = lanes(&ChannelState::outDc);
    const __m128 kInLowPass = _mm_set1_ps(m_coeff.inLowPass);
    const __m128 kInDc = _mm_set1_ps(m_coeff.inDc);
    const __m128 kOutLowPass = _mm_set1_ps(m_coeff.outLowPass);
    const __m128 kOutDc = _mm_set1_ps(m_coeff.outDc);
    const float complement = m_coeff.inDcComplement;
    float offset = m_fOffset;
    float gain = m_fCurrentGain;
    alignas(16) float out[4];
    for (unsigned i = 0; i < count; ++i) {
        gain += step;
        offset = -offset;
        const __m128 g = _mm_set1_ps(gain * complement);
        const __m128 o = _mm_set1_ps(offset);
        inLowPass = _mm_add_ps(inLowPass, o);
        inDc = _mm_add_ps(inDc, o);
        outLowPass = _mm_add_ps(outLowPass, o);
        outDc = _mm_add_ps(outDc, o);
        const __m128 x = _mm_setr_ps(left[i], right[i], 0.0f, 0.0f);
        inLowPass = _mm_add_ps(inLowPass, _mm_mul_ps(_mm_sub_ps(x, inLowPass), kInLowPass));
        const __m128 h = _mm_sub_ps(inLowPass, inDc);
        inDc = _mm_add_ps(inDc, _mm_mul_ps(_mm_sub_ps(inLowPass, inDc), kInDc));
        const __m128 shaped = ShapeFilteredLanes<Mode, false>(h, g);
        outLowPass = _mm_add_ps(outLowPass, _mm_mul_ps(_mm_sub_ps(shaped, outLowPass), kOutLowPass));
        _mm_store_ps(out, _mm_sub_ps(outLowPass, outDc));
        outDc = _mm_add_ps(outDc, _mm_mul_ps(_mm_sub_ps(outLowPass, outDc), kOutDc));
        left[i] = out[0];
        right[i] = out[1];
    }
    const auto store = [this, &out](__m128 v, float ChannelState::*member) {
        _mm_store_ps(out, v);
        m_state[0].*member = out[0];
        m_state[1].*member = out[1];
    };
    store(inLowPass, &ChannelState::inLowPass);
    store(inDc, &ChannelState::inDc);
    store(outLowPass, &ChannelState::outLowPass);
    store(outDc, &ChannelState::outDc);
    m_fOffset = offset;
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

template <int Mode, unsigned V>
void Distortion::ProcessFilteredVectors(Distortion* const* stages, float* const* left, float* const* right,
                                        unsigned stageCount, unsigned count)
{
    // The arithmetic of ProcessFiltered on every lane: stage 2j's left and
    // right in lanes 0 and 1 of vector j, stage 2j + 1's in lanes 2 and 3.
    // A missing last stage leaves its lanes at zero gain and input.
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 inLowPass[V], inDc[V], outLowPass[V], outDc[V];
    __m128 kInLowPass[V], kInDc[V], kOutLowPass[V], kOutDc[V];
    __m128 gain[V], step[V], complement[V], offset[V];
    Distortion* second[V];
    for (unsigned j = 0; j < V; ++j) {
        const Distortion& a = *stages[2 * j];
        second[j] = 2 * j + 1 < stageCount ? stages[2 * j + 1] : nullptr;
        const Distortion* b = second[j];
        const auto pair = [](float p, float q) { return _mm_setr_ps(p, p, q, q); };
        const auto state = [&a, b](float ChannelState::*member) {
            return _mm_setr_ps(a.m_state[0].*member, a.m_state[1].*member, b != nullptr ? b->m_state[0].*member : 0.0f,
                               b != nullptr ? b->m_state[1].*member : 0.0f);
        };
        const auto each = [&a, b, &pair](auto value) { return pair(value(a), b != nullptr ? value(*b) : 0.0f); };
        inLowPass[j] = state(&ChannelState::inLowPass);
        inDc[j] = state(&ChannelState::inDc);
        outLowPass[j] = state(&ChannelState::outLowPass);
        outDc[j] = state(&ChannelState::outDc);
        kInLowPass[j] = each([](const Distortion& d) { return d.m_coeff.inLowPass; });
        kInDc[j] = each([](const Distortion& d) { return d.m_coeff.inDc; });
        kOutLowPass[j] = each([](const Distortion& d) { return d.m_coeff.outLowPass; });
        kOutDc[j] = each([](const Distortion& d) { return d.m_coeff.outDc; });
        complement[j] = each([](const Distortion& d) { return d.m_coeff.inDcComplement; });
        gain[j] = each([](const Distortion& d) { return d.m_fCurrentGain; });
        const float n = static_cast<float>(count);
        step[j] = each([n](const Distortion& d) { return (d.m_fTargetGain - d.m_fCurrentGain) / n; });
        offset[j] = each([](const Distortion& d) { return d.m_fOffset; });
    }
    alignas(16) float out[4];
    for (unsigned i = 0; i < count; ++i) {
        for (unsigned j = 0; j < V; ++j) {
            gain[j] = _mm_add_ps(gain[j], step[j]);
            offset[j] = _mm_xor_ps(offset[j], sign);
            const __m128 g = _mm_mul_ps(gain[j], complement[j]);
            const __m128 o = offset[j];
            inLowPass[j] = _mm_add_ps(inLowPass[j], o);
            inDc[j] = _mm_add_ps(inDc[j], o);
            outLowPass[j] = _mm_add_ps(outLowPass[j], o);
            outDc[j] = _mm_add_ps(outDc[j], o);
            const unsigned a = 2 * j;
            const unsigned b = a + 1;
            const __m128 x = second[j] != nullptr ? _mm_setr_ps(left[a][i], right[a][i], left[b][i], right[b][i])
                                                  : _mm_setr_ps(left[a][i], right[a][i], 0.0f, 0.0f);
            inLowPass[j] = _mm_add_ps(inLowPass[j], _mm_mul_ps(_mm_sub_ps(x, inLowPass[j]), kInLowPass[j]));
            const __m128 h = _mm_sub_ps(inLowPass[j], inDc[j]);
            inDc[j] = _mm_add_ps(inDc[j], _mm_mul_ps(_mm_sub_ps(inLowPass[j], inDc[j]), kInDc[j]));
            const __m128 shaped = ShapeFilteredLanes<Mode, true>(h, g);
            outLowPass[j] = _mm_add_ps(outLowPass[j], _mm_mul_ps(_mm_sub_ps(shaped, outLowPass[j]), kOutLowPass[j]));
            _mm_store_ps(out, _mm_sub_ps(outLowPass[j], outDc[j]));
            outDc[j] = _mm_add_ps(outDc[j], _mm_mul_ps(_mm_sub_ps(outLowPass[j], outDc[j]), kOutDc[j]));
            left[a][i] = out[0];
            right[a][i] = out[1];
            if (second[j] != nullptr) {
                left[b][i] = out[2];
                right[b][i] = out[3];
            }
        }
    }
    for (unsigned j = 0; j < V; ++j) {
        Distortion& a = *stages[2 * j];
        Distortion* b = second[j];
        const auto store = [&out, &a, b](__m128 v, float ChannelState::*member) {
            _mm_store_ps(out, v);
            a.m_state[0].*member = out[0];
            a.m_state[1].*member = out[1];
            if (b != nullptr) {
                b->m_state[0].*member = out[2];
                b->m_state[1].*member = out[3];
            }
        };
        store(inLowPass[j], &ChannelState::inLowPass);
        store(inDc[j], &ChannelState::inDc);
        store(outLowPass[j], &ChannelState::outLowPass);
        store(outDc[j], &ChannelState::outDc);
        _mm_store_ps(out, offset[j]);
        a.m_fOffset = out[0];
        a.m_fCurrentGain = a.m_fTargetGain;
        if (b != nullptr) {
            b->m_fOffset = out[2];
            b->m_fCurrentGain = b->m_fTargetGain;
        }
    }
}

template <int Mode>
void Distortion::ProcessFilteredGroup(Distortion* const* stages, float* const* left, float* const* right,
                                      unsigned stageCount, unsigned count)
{
    const unsigned n = stageCount < 2 * kMaxVectors ? stageCount : 2 * kMaxVectors;
    VectorOp::WithVectors<kMaxVectors>((n + 1) / 2, [&](auto vectors) {
        ProcessFilteredVectors<Mode, decltype(vectors)::value>(stages, left, right, n, count);
    });
}

void Distortion::ProcessMany(Distortion* const* stages, float* const* left, float* const* right, unsigned stageCount,
                             unsigned count)
{
    if (count == 0)
        return;
    constexpr unsigned kMostPerLoop = 2 * kMaxVectors;
    for (int mode = e_diode; mode <= e_halfRectifier; ++mode) {
        const auto chosen = [&](unsigned i) {
            return stages[i]->m_iMode == mode && left[i] != nullptr && right[i] != nullptr;
        };
        VectorOp::ForEvenGroups<kMostPerLoop>(stageCount, chosen, [&](const unsigned* indices, unsigned n) {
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
        });
    }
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
