/*
 * Mixes a driven input with a copy sent through 2, 4, 6 or 8 first-order allpasses, whose cutoff
 * is swept by a cosine LFO and whose output feeds back through a highpass and a saturator.
 * BeginBlock reads the controls, advances the per-block voice state and fills a PhaserBlock; a
 * kernel compiled for the stage count then runs the frames and stores the state. Two voices with
 * equal stage counts can share one SSE kernel. BeginBlock must run once per voice and block,
 * before the kernel, as it computes ramp steps from the stored values.
 */
#include "VDSP/Filter/VFilterPhaser8.h"

#include "VDSP/VBufferPow2.h"
#include "VDSP/VDSPPortArray.h"

#include <cmath>
#include <cstring>

namespace VDSP {

using namespace FilterFamily;

namespace {
// Numbers of the control ports, used both when the ports are added and when a voice reads them.
// Audio inputs and outputs are numbered separately, each from 0.
enum { kDrive, kMode, kPitch, kRes, kFreq, kDepth, kWetMix, kPM, kFM };

// The order is fixed by BeginBlock, which derives the stage count from mode / 2 and the sign from
// the lowest bit. Polynomials() uses the same order.
const char* const kPhaserModeNames[VFilterPhaser8::kModeCount] = {"P2+", "P2-", "P4+", "P4-",
                                                                   "P6+", "P6-", "P8+", "P8-"};

// 1 / sqrt(a) from one Newton step of the fast inverse square root.
float FastInverseSqrt(float a)
{
    uint32_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    // Subtracting the bits from a constant and halving them negates and halves the exponent, which
    // gives a first guess. For a = 1 the guess is about 0.957 and the Newton step brings it to
    // about 0.997. The argument must be positive; the caller passes at least 1.
    bits = (0xBE6A3000u - bits) >> 1;
    float r;
    std::memcpy(&r, &bits, sizeof r);
    return 1.5f * r - 0.5f * a * r * r * r;
}

// The cosine LFO, 0 .. 1, at phase p (cycles, 0 .. 1): the sine table read a
// quarter cycle ahead. Read twice a frame by the paired kernel, which the
// compiler otherwise leaves calling it.
__attribute__((always_inline)) inline float LfoAt(float p)
{
    // One cycle spans 2048 steps from here, and the interpolation reads one entry beyond, so the
    // table must reach at least index 1536 + 2048.
    const float* t = VTrig::ms_sin_tab + 1536;
    const float x = 2048.0f * p;
    int32_t i = FloorToInt(x);
    // A non-number phase would index anywhere; keep the read on the table.
    i = i < 0 ? 0 : (i > 2047 ? 2047 : i);
    // Linear interpolation between neighbours: p = 0.3 gives x = 614.4, so entry 614 plus 0.4 of
    // the step to entry 615.
    return 0.5f + t[i] + (t[i + 1] - t[i]) * (x - static_cast<float>(i));
}
} // namespace

V_DEFINE_CLASS(VFilterPhaser8, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFilterPhaser8)
V_DEFINE_FILTER_MODE_CLASS(VFilterPhaser8, kPhaserModeNames, VFilterPhaser8::kModeCount)

const VFilterPhaser8::Polynomial* VFilterPhaser8::Polynomials()
{
    // One row per mode. The kernels evaluate it as a cubic in the swept cutoff, multiply by the
    // cutoff and subtract 1 to get the allpass coefficient, so a cutoff of zero gives -1 in every
    // mode.
    static const Polynomial table[kModeCount] = {
        {-0.49724257f, -0.0028277636f, 2.4676685f, -7.7054474e-6f},  // P2+
        {0.09575251f, -1.3119804f, 0.001682329f, 3.1415472f},        // P2-
        {-2.5111454f, 3.0190501f, -2.4265928f, 3.1405499f},          // P4+
        {-42.526958f, 39.453728f, -18.940275f, 7.5505123f},          // P4-
        {-20.616514f, 20.549196f, -10.952777f, 5.4275241f},          // P6+
        {-166.76474f, 132.36517f, -47.119869f, 11.511031f},          // P6-
        {-58.97007f, 52.018719f, -22.277859f, 7.5301218f},           // P8+
        {-354.18213f, 259.99634f, -80.077538f, 15.178016f},          // P8-
    };
    return table;
}

VFilterPhaser8::VFilterPhaser8(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VFilterPhaser8::~VFilterPhaser8() = default;

VFilterPhaser8* VFilterPhaser8::New()
{
    VFilterPhaser8* node = new VFilterPhaser8();
    node->InitializePorts();
    return node;
}

VFilterPhaser8* VFilterPhaser8::Copy() const
{
    VFilterPhaser8* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VFilterPhaser8::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VFilterPhaser8::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(kDrive, new VDSPPortControlIn("Drive", 1.0f, 0.0f, 3.0f, VDSPPortArray::sc_amp), true);
    // The default 5 is P6-: six stages with the wet signal subtracted.
    AddPort(kMode, new VDSPPortControlIn("Mode", 5, ConvertMode::Get()), true);
    AddPort(kPitch, new VDSPPortControlIn("Pitch", 0.0f, -3.0f, 3.0f, VDSPPortArray::sc_pitch_relative), true);
    AddPort(kRes, new VDSPPortControlIn("Res", 0.5f, 0.0f, 1.01f, VDSPPortArray::sc_double), true);
    AddPort(kFreq, new VDSPPortControlIn("Freq", 0.1f, 0.0f, 5.0f, VDSPPortArray::sc_frequency), true);
    AddPort(kDepth, new VDSPPortControlIn("Depth", 0.2f, 0.0f, 1.0f, VDSPPortArray::sc_percentage), true);
    AddPort(kWetMix, new VDSPPortControlIn("WetMix", 0.5f, 0.0f, 1.0f, VDSPPortArray::sc_percentage), true);
    AddPort(kPM, new VDSPPortControlIn("PM", 0.0f, 0.0f, 1.0f, VDSPPortArray::sc_double), true);
    AddPort(kFM, new VDSPPortControlIn("FM", 0.0f, 0.0f, 1.0f, VDSPPortArray::sc_double), true);
    AddPort(0, new VDSPPortAudioIn("In"), true);
    AddPort(1, new VDSPPortAudioIn("ModIn"), true);
    AddPort(0, new VDSPPortAudioOut("Out"), true);
}

void VFilterPhaser8::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VFilterPhaser8::Reset()
{
    // The host resets the voice itself after the node's reset.
}

VDSPNode::VDSPVoice* VFilterPhaser8::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VFilterPhaser8::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VFilterPhaser8::Voice

VFilterPhaser8::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VFilterPhaser8>(node, index), m_denormal(1e-8f)
{
    // The constructor must set the state itself, because InitializeSongInfo below adds no reset of
    // its own. The denormal offset is set in the initialiser list instead and keeps its sign
    // across resets.
    Reset();
}

VFilterPhaser8::Voice::~Voice() = default;

void VFilterPhaser8::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
}

void VFilterPhaser8::Voice::Reset()
{
    VDSPVoice::Reset();
    // Ramps after a reset start from these values rather than from zero, so the voice is not faded
    // in from silence.
    m_f = 0.1f;
    m_q = 0.0f;
    m_gd = 0.5f;
    m_gw = 0.5f;
    // Clears all stages, including those the current mode does not use, so a later mode with more
    // stages finds no old signal there.
    for (int j = 0; j < kMaxStages; ++j) {
        m_xp[j] = 0.0f;
        m_yp[j] = 0.0f;
    }
    m_xp[0] = 1e-10f;
    m_u = 0.0f;
    m_h = 0.0f;
    m_b = 0.0f;
    m_gi = 0.0f;
    m_twoT = 0.0f;
    m_mode = 0;
    m_phase = 0.0f;
    m_lfoPrev = 0.0f;
}

namespace {

// Settings that stay constant for one block. The kernels read them and change only the voice, so
// two voices can each have their own set in the paired kernel.
struct PhaserBlock
{
    VFilterPhaser8::Polynomial poly;
    float df, dgd, dgw;
    float G;      // LFO increment, cycles per frame
    float depth;  // LFO depth
    float sigma;  // sign of the wet signal
    float inGain; // 0.2 gi
};

// One block with Stages allpasses.
template <int Stages>
void RunPhaser(VFilterPhaser8::Voice& v, const float* in, float* out, int frames, const PhaserBlock& k)
{
    const float q = v.m_q;
    float f = v.m_f, gd = v.m_gd, gw = v.m_gw, phase = v.m_phase, lp = v.m_lfoPrev;
    float u = v.m_u, h = v.m_h, b = v.m_b;
    // Only the active stages are loaded and stored; the size is a template argument so that the
    // inner loops have a fixed length.
    float xp[Stages], yp[Stages];
    for (int j = 0; j < Stages; ++j) {
        xp[j] = v.m_xp[j];
        yp[j] = v.m_yp[j];
    }
    for (int n = 0; n < frames; ++n) {
        const float x = in[n];
        // fmodf(phase + G, 1) for a phase in 0 .. 1 and G in 0 .. 1.
        phase += k.G;
        // One subtraction is enough: phase is below 1 and G is at most 1, so the sum stays below
        // 2.
        if (phase >= 1.0f)
            phase -= 1.0f;
        const float c = LfoAt(phase);
        f += k.df;
        gd += k.dgd;
        gw += k.dgw;
        const float l = c * k.depth;
        // This is f * (1 + l) plus the change of l since the last frame. With f = 0.1, l = 0.2 and
        // lp = 0.19 it gives 0.12 + 0.01 = 0.13. lp must be replaced only after this line.
        const float w = f - lp + l + l * f;
        lp = l;
        // The clamp to -1 .. 1 keeps the pole of each allpass, which lies at -a, from leaving the
        // unit circle when the LFO drives the cutoff beyond the range of the polynomial.
        const float a =
            ClampSym(w * (((k.poly.k3 * w + k.poly.k2) * w + k.poly.k1) * w + k.poly.k0) - 1.0f, 1.0f);
        const float K = SoftSaturate(k.inGain * x);
        // h comes from the previous frame, so the loop has a delay and needs no solving. q carries
        // the opposite sign of sigma, so feedback is added in the plus modes and subtracted in the
        // minus modes.
        u = SoftSaturate(K - q * h);
        float s = u;
        for (int j = 0; j < Stages; ++j) {
            // First-order allpass: for a steady a it changes phase but not level. All stages share
            // the same a, and each passes its output on within the same frame.
            const float y = a * (s - yp[j]) + xp[j];
            xp[j] = s;
            yp[j] = y;
            s = y;
        }
        // b follows the slow part of the chain's output, at a rate tied to the cutoff, and
        // removing it keeps a constant offset from circulating in the feedback. The output below
        // uses the unfiltered s.
        h = s - b;
        b += 0.1f * f * h;
        // The dry part is the driven and saturated K, not x, so both paths have the same drive and
        // their phase difference can form the notches.
        out[n] = gd * K + k.sigma * gw * s;
    }
    v.m_f = f;
    v.m_gd = gd;
    v.m_gw = gw;
    v.m_phase = phase;
    v.m_lfoPrev = lp;
    v.m_u = u;
    v.m_h = h;
    v.m_b = b;
    for (int j = 0; j < Stages; ++j) {
        v.m_xp[j] = xp[j];
        v.m_yp[j] = yp[j];
    }
}

} // namespace

namespace {

// The block's settings from the controls, after the block's resets and
// steps on the voice; returns the number of allpass stages.
int BeginBlock(VFilterPhaser8::Voice& v, const SongInfo* songInfo, PhaserBlock& k)
{
    const float drive = v.ControlIn(kDrive);
    // Cubic drive law: 0.5 gives 0.125 and 3 gives 27; negative drive gives 0.
    const float gi = PosPart(drive * drive * drive);
    const int mode = ModeIndex(v.ControlIn(kMode), VFilterPhaser8::kModeCount);
    // Mode 5 gives 2 * (2 + 1) = 6 stages and, being odd, a sigma of -1.
    const int stages = 2 * (mode / 2 + 1);
    const float sigma = (mode & 1) == 0 ? 1.0f : -1.0f;
    // The fourth root makes the feedback rise quickly at low settings: Res 0.0625 gives 0.5 and
    // Res 0.5 about 0.84. PosPart keeps negative values out of the roots.
    const float d = std::sqrt(std::sqrt(PosPart(v.ControlIn(kRes))));
    const float wet = Clamp01(v.ControlIn(kWetMix));

    const float invN = songInfo->m_invOversampledBlockLength;
    // r * r is close to 1 / (1 + d), which lowers the dry gain as the feedback rises. At WetMix
    // 0.5 and Res 0.5 the dry target is about 1.36 against 2.5 for the wet one. The factor 5 makes
    // up for the 0.2 in inGain.
    const float r = FastInverseSqrt(1.0f + std::fabs(d));
    // Both steps start from the gains before any reset below.
    k.dgd = (5.0f * (1.0f - wet) * r * r - v.m_gd) * invN;
    k.dgw = (5.0f * wet - v.m_gw) * invN;

    // The state belongs to a chain of another length and sign, so a mode change starts over.
    if (mode != v.m_mode)
        v.Reset();
    // Has to follow the reset, which sets m_mode to 0; stored earlier, a nonzero mode would look
    // changed in every block.
    v.m_mode = mode;
    // This block's drive holds across a reset: a mode change does not mute
    // the input for a block.
    v.m_gi = gi;

    const float T = songInfo->m_invSampleRate;
    v.m_twoT = 2.0f * T;
    // At 48 kHz with a tune of 440, pitch 0 gives 880 / 48000, about 0.0183. Each unit of pitch
    // doubles it, up to the limit of 1/6.
    const float fn = ClampSym(v.m_twoT * songInfo->m_tune * FastPow2(v.ControlIn(kPitch)), 1.0f / 6.0f);
    // Taken after the reset, so following a mode change the cutoff ramps from 0.1 and still
    // reaches its target at the end of the block.
    k.df = (fn - v.m_f) * invN;

    // The sign flips each block, so the offsets cancel over time instead of building up. That also
    // matters for the slots beyond the active stages, which the kernel does not touch.
    v.m_denormal = -v.m_denormal;
    v.m_xp[0] += v.m_denormal;
    v.m_u += v.m_denormal;
    v.m_xp[3] += v.m_denormal;
    v.m_yp[2] += v.m_denormal;
    v.m_xp[7] += v.m_denormal;
    v.m_yp[6] += v.m_denormal;

    // Frequency divided by the sample rate: 5 Hz at 48 kHz is about 0.0001 cycles per frame. The
    // upper bound of 1 is what the single-step phase wrap relies on.
    k.G = Clamp01(T * ClampRange(v.ControlIn(kFreq), 0.0f, 5.0f));
    k.depth = Clamp01(v.ControlIn(kDepth));
    v.m_q = -sigma * d;
    k.sigma = sigma;
    k.inGain = 0.2f * v.m_gi;
    k.poly = VFilterPhaser8::Polynomials()[mode];
    return stages;
}

// Maps the run-time stage count to a kernel compiled for it; BeginBlock yields even counts, and 8
// takes the default branch.
void RunBlock(VFilterPhaser8::Voice& v, const float* in, float* out, int frames, const PhaserBlock& k, int stages)
{
    switch (stages) {
    case 2:
        RunPhaser<2>(v, in, out, frames, k);
        break;
    case 4:
        RunPhaser<4>(v, in, out, frames, k);
        break;
    case 6:
        RunPhaser<6>(v, in, out, frames, k);
        break;
    default:
        RunPhaser<8>(v, in, out, frames, k);
        break;
    }
}

// Lanes 0 and 1 of one vector: the two channels (lanes 2 and 3 idle).
inline __m128 Pair(float a, float b)
{
    return _mm_setr_ps(a, b, 0.0f, 0.0f);
}

inline float Lane1(__m128 v)
{
    // The shuffle moves lane 1 into lane 0, the only lane the scalar extract reads.
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1));
}

inline __m128 Abs(__m128 x)
{
    // -0.0 has only the sign bit set, so and-not clears the sign and leaves the magnitude.
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
}

// RunPhaser on two voices at once, lane by lane the same operations.
template <int Stages>
void RunPhaserPair(VFilterPhaser8::Voice& v0, VFilterPhaser8::Voice& v1, const float* in0, const float* in1,
                   float* out0, float* out1, int frames, const PhaserBlock& k0, const PhaserBlock& k1)
{
    // Any change to the arithmetic of RunPhaser must be made here too, in the same order, or a
    // voice would sound different depending on whether it was paired.
    const __m128 q = Pair(v0.m_q, v1.m_q);
    const __m128 df = Pair(k0.df, k1.df), dgd = Pair(k0.dgd, k1.dgd), dgw = Pair(k0.dgw, k1.dgw);
    const __m128 c3 = Pair(k0.poly.k3, k1.poly.k3), c2 = Pair(k0.poly.k2, k1.poly.k2);
    const __m128 c1 = Pair(k0.poly.k1, k1.poly.k1), c0 = Pair(k0.poly.k0, k1.poly.k0);
    const __m128 inGain = Pair(k0.inGain, k1.inGain), sigma = Pair(k0.sigma, k1.sigma);
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), tenth = _mm_set1_ps(0.1f);
    __m128 f = Pair(v0.m_f, v1.m_f), gd = Pair(v0.m_gd, v1.m_gd), gw = Pair(v0.m_gw, v1.m_gw);
    __m128 lp = Pair(v0.m_lfoPrev, v1.m_lfoPrev);
    __m128 u = Pair(v0.m_u, v1.m_u), h = Pair(v0.m_h, v1.m_h), b = Pair(v0.m_b, v1.m_b);
    float phase0 = v0.m_phase, phase1 = v1.m_phase;
    __m128 xp[Stages], yp[Stages];
    for (int j = 0; j < Stages; ++j) {
        xp[j] = Pair(v0.m_xp[j], v1.m_xp[j]);
        yp[j] = Pair(v0.m_yp[j], v1.m_yp[j]);
    }
    for (int n = 0; n < frames; ++n) {
        phase0 += k0.G;
        if (phase0 >= 1.0f)
            phase0 -= 1.0f;
        phase1 += k1.G;
        if (phase1 >= 1.0f)
            phase1 -= 1.0f;
        // The table reads need a separate index per voice, so the LFOs run as scalars and only
        // their results are packed.
        const __m128 l = Pair(LfoAt(phase0) * k0.depth, LfoAt(phase1) * k1.depth);
        f = _mm_add_ps(f, df);
        gd = _mm_add_ps(gd, dgd);
        gw = _mm_add_ps(gw, dgw);
        const __m128 w = _mm_add_ps(_mm_add_ps(_mm_sub_ps(f, lp), l), _mm_mul_ps(l, f));
        lp = l;
        __m128 poly = _mm_add_ps(_mm_mul_ps(c3, w), c2);
        poly = _mm_add_ps(_mm_mul_ps(poly, w), c1);
        poly = _mm_add_ps(_mm_mul_ps(poly, w), c0);
        const __m128 x = _mm_sub_ps(_mm_mul_ps(w, poly), one);
        // ClampSym(x, 1).
        const __m128 a = _mm_mul_ps(_mm_sub_ps(Abs(_mm_add_ps(x, one)), Abs(_mm_sub_ps(x, one))), half);
        const __m128 K = SoftSaturateLanes(_mm_mul_ps(inGain, Pair(in0[n], in1[n])));
        u = SoftSaturateLanes(_mm_sub_ps(K, _mm_mul_ps(q, h)));
        __m128 s = u;
        for (int j = 0; j < Stages; ++j) {
            const __m128 y = _mm_add_ps(_mm_mul_ps(a, _mm_sub_ps(s, yp[j])), xp[j]);
            xp[j] = s;
            yp[j] = y;
            s = y;
        }
        h = _mm_sub_ps(s, b);
        b = _mm_add_ps(b, _mm_mul_ps(_mm_mul_ps(tenth, f), h));
        const __m128 o = _mm_add_ps(_mm_mul_ps(gd, K), _mm_mul_ps(_mm_mul_ps(sigma, gw), s));
        out0[n] = _mm_cvtss_f32(o);
        out1[n] = Lane1(o);
    }
    VFilterPhaser8::Voice* voices[2] = {&v0, &v1};
    for (int c = 0; c < 2; ++c) {
        VFilterPhaser8::Voice& v = *voices[c];
        // _mm_store_ps requires 16-byte alignment. The lambda stores the whole vector here and
        // returns the lane of the voice being written.
        alignas(16) float lane[4];
        auto take = [&](__m128 x) {
            _mm_store_ps(lane, x);
            return lane[c];
        };
        v.m_f = take(f);
        v.m_gd = take(gd);
        v.m_gw = take(gw);
        v.m_lfoPrev = take(lp);
        v.m_u = take(u);
        v.m_h = take(h);
        v.m_b = take(b);
        for (int j = 0; j < Stages; ++j) {
            v.m_xp[j] = take(xp[j]);
            v.m_yp[j] = take(yp[j]);
        }
    }
    v0.m_phase = phase0;
    v1.m_phase = phase1;
}

} // namespace

void VFilterPhaser8::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    PhaserBlock k;
    const int stages = BeginBlock(*this, songInfo, k);
    const float* in = InputOrSilence(m_audioIn[0], songInfo);
    RunBlock(*this, in, m_audioOut[0], songInfo->m_oversampledBlockLength, k, stages);
}

bool VFilterPhaser8::Voice::ProcessBufferPaired(VDSPVoice& other, const SongInfo* songInfo)
{
    // These checks come before any state changes, so after a false return both voices can still be
    // processed singly. The class check is what makes the cast below valid, and a voice paired
    // with itself would have both lanes written to the same state.
    if (other.m_node == nullptr || !other.m_node->IsKindOfClass(VFilterPhaser8::TheClass()) || &other == this)
        return false;
    Voice& second = static_cast<Voice&>(other);
    PhaserBlock k0, k1;
    const int stages0 = BeginBlock(*this, songInfo, k0);
    const int stages1 = BeginBlock(second, songInfo, k1);
    const int frames = songInfo->m_oversampledBlockLength;
    const float* in0 = InputOrSilence(m_audioIn[0], songInfo);
    const float* in1 = InputOrSilence(second.m_audioIn[0], songInfo);
    float* out0 = m_audioOut[0];
    float* out1 = second.m_audioOut[0];
    // Different chain lengths cannot share a kernel, so the voices run one after the other. The
    // result is still true: both blocks have been begun and rendered, and must not be processed
    // again.
    if (stages0 != stages1) {
        RunBlock(*this, in0, out0, frames, k0, stages0);
        RunBlock(second, in1, out1, frames, k1, stages1);
        return true;
    }
    switch (stages0) {
    case 2:
        RunPhaserPair<2>(*this, second, in0, in1, out0, out1, frames, k0, k1);
        break;
    case 4:
        RunPhaserPair<4>(*this, second, in0, in1, out0, out1, frames, k0, k1);
        break;
    case 6:
        RunPhaserPair<6>(*this, second, in0, in1, out0, out1, frames, k0, k1);
        break;
    default:
        RunPhaserPair<8>(*this, second, in0, in1, out0, out1, frames, k0, k1);
        break;
    }
    return true;
}

} // namespace VDSP
