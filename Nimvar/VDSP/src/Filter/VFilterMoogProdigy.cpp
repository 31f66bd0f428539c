/*
 * Runs a four-stage ladder filter voice by voice, with a limiter after the input mix and after
 * each stage. ProcessBuffer turns the controls into per-block targets and ramp steps stored on the
 * voice, then RunProdigy loads that state into locals, filters the block and writes the state
 * back. Cutoff and both gains continue from where the last block ended, so blocks must be
 * processed in order on the same voice. The node itself holds no signal state; it creates ports
 * and voices.
 */
#include "VDSP/Filter/VFilterMoogProdigy.h"

#include "VDSP/VDSPPortArray.h"

#include <cmath>
#include <cstring>

namespace VDSP {

using namespace FilterFamily;
using namespace FilterFamily::PitchPorts;

namespace {


// One step of the generator: a value in -1 .. 1.
inline float NoiseDraw(VRand& r)
{
    // A linear congruential step, wrapping modulo 2^32. The top 23 bits become the mantissa of a
    // float with the exponent of 2, giving 2 up to just below 4, so subtracting 3 centres it: a
    // state whose top bits are all zero yields -1.
    r.m_state = r.m_state * 196314163u + 907633515u;
    const uint32_t bits = (r.m_state >> 9) | 0x40000000u;
    float d;
    std::memcpy(&d, &bits, sizeof d);
    return d - 3.0f;
}

// 1 - exp(-2 pi f T), at most 1.
inline float OnePoleCoefficient(float radiansPerSecond, float period)
{
    const float x = 1.0f - std::exp(-radiansPerSecond * period);
    // This is min(x, 1) without a branch: x = 0.3 gives (1.3 - 0.7) / 2 = 0.3.
    return (x + 1.0f - std::fabs(x - 1.0f)) * 0.5f;
}

} // namespace

V_DEFINE_CLASS(VFilterMoogProdigy, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFilterMoogProdigy)
V_DEFINE_FILTER_MODE_CLASS(VFilterMoogProdigy, ModeNames24(), kModeCount24)

VFilterMoogProdigy::VFilterMoogProdigy(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VFilterMoogProdigy::~VFilterMoogProdigy() = default;

VFilterMoogProdigy* VFilterMoogProdigy::New()
{
    VFilterMoogProdigy* node = new VFilterMoogProdigy();
    node->InitializePorts();
    return node;
}

VFilterMoogProdigy* VFilterMoogProdigy::Copy() const
{
    // New() has already created the ports, so the base assignment runs on a fully built node.
    VFilterMoogProdigy* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VFilterMoogProdigy::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VFilterMoogProdigy::InitializePorts()
{
    VDSPNode::InitializePorts();
    FilterFamily::AddPitchFilterPorts(this, ConvertMode::Get(), 3, 0.5f, 2.0f);
}

void VFilterMoogProdigy::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VFilterMoogProdigy::Reset()
{
    // The host resets the voice itself after the node's reset.
}

VDSPNode::VDSPVoice* VFilterMoogProdigy::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VFilterMoogProdigy::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VFilterMoogProdigy::Voice

VFilterMoogProdigy::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VFilterMoogProdigy>(node, index),
      m_c0(0), m_c1(0), m_c2(0), m_c3(0), m_c4(0), m_k(0), m_zi(0), m_zo(0), m_c10(0), m_z65(0), m_c65(0),
      m_s1(0), m_s2(0), m_s3(0), m_s4(0), m_X(0), m_t1(0), m_t2(0), m_t3(0), m_t4(0),
      m_f(0), m_p(0), m_gin(0), m_gout(0)
{
    m_rand.seed();
}

VFilterMoogProdigy::Voice::~Voice() = default;

void VFilterMoogProdigy::Voice::SetRandomSeed(uint32_t seed)
{
    // A fixed seed makes the noise added in ProcessBuffer repeatable from run to run.
    m_rand.SetFixedSeed(seed);
}

void VFilterMoogProdigy::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    Reset();
}

void VFilterMoogProdigy::Voice::Reset()
{
    VDSPVoice::Reset();
    // With cutoff and gains at zero, the next block ramps up from silence instead of jumping to
    // its targets. The mix weights, k and the two highpass coefficients are set again at the start
    // of each block.
    m_c0 = m_c1 = m_c2 = m_c3 = m_c4 = 0.0f;
    m_k = m_zi = m_zo = m_c10 = m_z65 = m_c65 = 0.0f;
    m_s1 = m_s2 = m_s3 = m_s4 = 0.0f;
    m_X = m_t1 = m_t2 = m_t3 = m_t4 = 0.0f;
    m_f = m_p = m_gin = m_gout = 0.0f;
    // The generator runs on: its state is not part of the filter's.
}

namespace {

// One block of the ladder; Modulated selects the loop that reads "ModIn".
template <bool Modulated>
void RunProdigy(VFilterMoogProdigy::Voice& v, const float* in, const float* mod, float* out, int frames, float df,
                float dgin, float dgout, ModAmounts amounts)
{
    const float* otalim = VAnalog::ms_otalim_tab;
    const float* mooglim = VAnalog::ms_mooglim_tab;
    // Shifts the operating point of the limiters away from zero. The constant offset this leaves
    // in the signal is taken out by the zo highpass at the output.
    const float bias = 0.02f;
    const float c10 = v.m_c10, c65 = v.m_c65, halfK = 0.5f * v.m_k;
    const float c0 = v.m_c0, c1 = v.m_c1, c2 = v.m_c2, c3 = v.m_c3, c4 = v.m_c4;
    float gin = v.m_gin, gout = v.m_gout, f = v.m_f, p = v.m_p;
    float zi = v.m_zi, zo = v.m_zo, z65 = v.m_z65;
    float s1 = v.m_s1, s2 = v.m_s2, s3 = v.m_s3, s4 = v.m_s4;
    float X = v.m_X, t1 = v.m_t1, t2 = v.m_t2, t3 = v.m_t3, t4 = v.m_t4;
    for (int n = 0; n < frames; ++n) {
        const float x = in[n];
        gin += dgin;
        gout += dgout;
        f += df;
        float fm = f;
        if (Modulated) {
            const float m = mod[n];
            // The pm term adds only the change of the scaled modulator since the last frame: with
            // pm 0.1, a step of m from 0.5 to 0.7 adds 0.02. The fm term scales with the cutoff
            // itself. The result goes to fm, so the ramp in f stays unmodulated.
            fm = f - p + amounts.pm * m + f * m * amounts.fm;
            p = amounts.pm * m;
        }
        // The clamp has to come after the modulation, because ModIn can push the cutoff below zero
        // or far above the range.
        const float F = OnePoleF(ClampRange(fm, 0.0f, 0.25f));
        const float g = LadderGain(F);
        const float ga = 0.26f * g;
        const float gb = 0.74f * g;

        // Highpass at the input: zi follows the slow average and is subtracted, so an offset does
        // not get multiplied by the drive and shift the limiters.
        const float xh = gin * x - zi;
        zi += c10 * xh;

        // The old z65 is kept because the feedback below uses the value from before this update.
        const float w = z65;
        z65 += c65 * (s4 - w);
        // Resonance from the raw last stage plus its part above 65 Hz, eased
        // off towards high cutoffs.
        const float comp = 1.00175f + F * (-0.0635353f + F * (-0.0808209f - 0.28608f * F));
        // s4 still holds the last frame's value, which puts one frame of delay in the loop and
        // avoids solving for u. Slow signals, where w has caught up with s4, get half the
        // feedback: with k = 4 and s4 = 1 it is 2, against 4 when w is near zero.
        const float u = xh - halfK * (2.0f * s4 - w) * comp;

        const float X0 = X;
        X = Lim(u + bias, otalim);
        // Each stage integrates a blend of 0.26 previous and 0.74 current input, minus its own
        // limited output from the last frame. As ga + gb = g, a stage whose output equals a steady
        // input does not move.
        s1 += ga * X0 - g * t1 + gb * X;
        // The next stage needs this output from before the update, so it must be saved before t1
        // is overwritten; the same holds for t20 and t30.
        const float t10 = t1;
        t1 = Lim(s1 + bias, mooglim);
        s2 += ga * t10 - g * t2 + gb * t1;
        const float t20 = t2;
        t2 = Lim(s2 + bias, mooglim);
        s3 += ga * t20 - g * t3 + gb * t2;
        const float t30 = t3;
        t3 = Lim(s3 + bias, mooglim);
        s4 += ga * t30 - g * t4 + gb * t3;
        t4 = Lim(s4 + bias, otalim);

        // The output gain sits inside the limiter, so it sets how hard the mix of taps is driven
        // as well as the level.
        const float y = Lim(gout * (c0 * X + c1 * t1 + c2 * t2 + c3 * t3 + c4 * t4) + bias, otalim);
        const float o = y - zo;
        zo += c10 * o;
        out[n] = o;
    }
    // Every local changed in the loop must be stored here, or the next block would restart from an
    // old value. The mix weights and coefficients are only read.
    v.m_gin = gin;
    v.m_gout = gout;
    v.m_f = f;
    v.m_p = p;
    v.m_zi = zi;
    v.m_zo = zo;
    v.m_z65 = z65;
    v.m_s1 = s1;
    v.m_s2 = s2;
    v.m_s3 = s3;
    v.m_s4 = s4;
    v.m_X = X;
    v.m_t1 = t1;
    v.m_t2 = t2;
    v.m_t3 = t3;
    v.m_t4 = t4;
}

} // namespace

void VFilterMoogProdigy::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const float T = songInfo->m_invSampleRate;
    // 62.83 is 2 pi times 10 Hz, the corner of the input and output highpasses; the next value is
    // 2 pi times 65 Hz, for the resonance path.
    m_c10 = OnePoleCoefficient(62.831856f, T);
    m_c65 = OnePoleCoefficient(408.40704f, T);

    const ModAmounts amounts = ModulationAmounts(ControlIn(kPM), ControlIn(kFM));
    const MixRow& row = MixTable24()[ModeIndex(ControlIn(kMode), kModeCount24)];
    m_c0 = row.c[0];
    m_c1 = row.c[1];
    m_c2 = row.c[2];
    m_c3 = row.c[3];
    m_c4 = row.c[4];

    const float invN = songInfo->m_invOversampledBlockLength;
    const float fn = PitchCutoff(ControlIn(kPitch), songInfo);
    // The step is the distance left to the target divided by the block length, so f arrives on the
    // last frame. From 0.1 to 0.2 over 64 frames it is 0.0015625.
    const float df = (0.5f * fn - m_f) * invN;
    // Resonance is not ramped: it takes its new value at the block boundary. Res 1 gives 4.08.
    m_k = ClampRange(4.08f * ControlIn(kRes), 0.0f, 32.0f);
    const float d = PosPart(ControlIn(kDrive));
    const float o = PosPart(ControlIn(kOutDrive));
    // Cubic drive law: 0.5 gives 0.25, 1 gives 2 and 2 gives 16. At the output 1 gives 0.5, so
    // both drives at 1 multiply to unity.
    const float dgin = (2.0f * d * d * d - m_gin) * invN;
    const float dgout = (0.5f * o * o * o - m_gout) * invN;

    // A little noise keeps every recursive state off the denormal range.
    m_s1 += 1e-8f * NoiseDraw(m_rand);
    m_s2 += 1e-8f * NoiseDraw(m_rand);
    m_s3 += 1e-8f * NoiseDraw(m_rand);
    m_s4 += 1e-8f * NoiseDraw(m_rand);
    // The highpass memories recirculate as well, so they get noise too. X and t1 to t4 do not need
    // it, since each frame recomputes them from sums that carry it.
    m_zi += 1e-8f * NoiseDraw(m_rand);
    m_z65 += 1e-8f * NoiseDraw(m_rand);
    m_zo += 1e-8f * NoiseDraw(m_rand);

    const int frames = songInfo->m_oversampledBlockLength;
    const float* in = InputOrSilence(m_audioIn[0], songInfo);
    float* out = m_audioOut[0];
    // The false instantiation can take a null modulator because its only read of mod is behind the
    // template flag.
    if (amounts.active)
        RunProdigy<true>(*this, in, InputOrSilence(m_audioIn[1], songInfo), out, frames, df, dgin, dgout, amounts);
    else
        RunProdigy<false>(*this, in, nullptr, out, frames, df, dgin, dgout, amounts);
}

} // namespace VDSP
