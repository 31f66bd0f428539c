/*
 * Runs a resonant filter built from two integrators, with saturation in the integrator steps, the
 * feedback tap and the output. ProcessBuffer turns the controls into block-long ramps for cutoff
 * and both gains, then picks one instance of RunMS20 by mode. The modes differ in where the driven
 * input enters, not in the loop itself. State and ramp end points stay in the voice between
 * blocks; Reset zeroes them, so the first block afterwards fades in.
 */
#include "VDSP/Filter/VFilterMS20.h"

#include "VDSP/VDSPPortArray.h"

#include <cmath>

namespace VDSP {

using namespace FilterFamily;
using namespace FilterFamily::PitchPorts;

namespace {

// The order has to match the case numbers in ProcessBuffer, which choose the loop for a mode.
const char* const kModeNames[VFilterMS20::kModeCount] = {"L2", "H2", "B2", "N2"};

// min(x, 1) without a branch.
inline float MinOne(float x)
{
    // 3 gives (4 - 2) / 2 = 1, and 0.4 gives (1.4 - 0.6) / 2 = 0.4.
    return (x + 1.0f - std::fabs(x - 1.0f)) * 0.5f;
}
} // namespace

V_DEFINE_CLASS(VFilterMS20, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFilterMS20)
V_DEFINE_FILTER_MODE_CLASS(VFilterMS20, kModeNames, VFilterMS20::kModeCount)

VFilterMS20::VFilterMS20(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VFilterMS20::~VFilterMS20() = default;

VFilterMS20* VFilterMS20::New()
{
    VFilterMS20* node = new VFilterMS20();
    node->InitializePorts();
    return node;
}

VFilterMS20* VFilterMS20::Copy() const
{
    VFilterMS20* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VFilterMS20::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VFilterMS20::InitializePorts()
{
    VDSPNode::InitializePorts();
    FilterFamily::AddPitchFilterPorts(this, ConvertMode::Get(), 0, 0.5f, 2.0f);
}

void VFilterMS20::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VFilterMS20::Reset()
{
    // The host resets the voice itself after the node's reset.
}

VDSPNode::VDSPVoice* VFilterMS20::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VFilterMS20::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VFilterMS20::Voice

VFilterMS20::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VFilterMS20>(node, index),
      m_s1(0), m_s2(0), m_l(0), m_m(0), m_1m(0), m_c10(0), m_zo(0), m_g(0), m_gin(0), m_gout(0),
      m_denormal(1e-8f)
{
}

VFilterMS20::Voice::~Voice() = default;

void VFilterMS20::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    Reset();
}

void VFilterMS20::Voice::Reset()
{
    VDSPVoice::Reset();
    m_s1 = m_s2 = m_l = 0.0f;
    m_m = m_1m = 0.0f;
    m_c10 = m_zo = m_g = 0.0f;
    m_gin = m_gout = 0.0f;
}

namespace {

// One block of one mode: A1 and A2 say how the driven input enters the two
// integrators, B whether it is added to the output.
template <int A1, int A2, int B>
void RunMS20(VFilterMS20::Voice& v, const float* in, float* out, int frames, float k, float dg, float dgin,
             float dgout)
{
    const float* diode = VAnalog::ms_diodelim_tab;
    const float* tanhlim = VAnalog::ms_tanhlim_tab;
    const float* otalim = VAnalog::ms_otalim_tab;
    const float a1 = static_cast<float>(A1), a2 = static_cast<float>(A2), b = static_cast<float>(B);
    const float m = v.m_m, m1 = v.m_1m, c10 = v.m_c10;
    float s1 = v.m_s1, s2 = v.m_s2, l = v.m_l, zo = v.m_zo;
    float g = v.m_g, gin = v.m_gin, gout = v.m_gout;
    for (int n = 0; n < frames; ++n) {
        // Stepping before use brings the last sample of the block onto the targets, up to
        // rounding.
        gin += dgin;
        gout += dgout;
        g += dg;
        const float xd = gin * in[n];
        // l is taken from s2 before this sample's update, so the feedback lags; lp keeps the value
        // before that for the blend below.
        const float lp = l;
        l = Lim(s2, diode);
        // The weights m and m1 add up to 1: k = 2 gives 0.5 each, an average of two samples, and
        // from k = 4 on just the newer one counts.
        s1 += g * Lim(a1 * xd - k * (m * l + m1 * lp) - s1, tanhlim);
        // Needs s1 as just updated. For a steady input s1 settles at a1 * xd - k * l, so s2
        // settles at (a1 + a2) * xd: the feedback cancels and slow signals keep their level
        // whatever the resonance. For H2 that is -xd, which the input added at the output offsets.
        s2 += g * Lim(a2 * xd - s2 + k * l + s1, tanhlim);
        const float y = Lim(gout * (b * xd + l), otalim);
        // zo tracks the DC level of the limited output, and subtracting it forms a high-pass.
        const float o = y - zo;
        zo += c10 * o;
        out[n] = o;
    }
    v.m_s1 = s1;
    v.m_s2 = s2;
    v.m_l = l;
    v.m_zo = zo;
    v.m_g = g;
    v.m_gin = gin;
    v.m_gout = gout;
}

} // namespace

void VFilterMS20::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const float invN = songInfo->m_invOversampledBlockLength;
    m_c10 = songInfo->m_smoothCoef[2];

    // Cutoff: the series of -ln(1 - h) to four terms, capped at 1.
    const float e = Clamp01(songInfo->m_invSampleRate * songInfo->m_tune * FastPow2(ControlIn(kPitch)));
    // With e = 0.05 cycles per sample h is 0.2696, and the series below gives about 0.3138, close
    // to 2 pi * 0.05 = 0.3142.
    const float h = 1.0f - std::exp(-6.2831855f * e);
    const float G = MinOne(((h * 0.25f + 0.33333334f) * h + 0.5f) * h * h + h);
    const float dg = (G - m_g) * invN;

    // A negative "Res" reads as no resonance rather than a NaN square root.
    const float k = ClampRange(2.0f * std::sqrt(PosPart(ControlIn(kRes))), 0.0f, 16.0f);
    m_m = MinOne(0.25f * k);
    m_1m = 1.0f - m_m;

    const float d = PosPart(ControlIn(kDrive));
    const float o = PosPart(ControlIn(kOutDrive));
    // At drive settings of 1 the factors 0.5 and 2 cancel, so apart from saturation the overall
    // gain is 1.
    const float dgin = (0.5f * d * d * d - m_gin) * invN;
    const float dgout = (2.0f * o * o * o - m_gout) * invN;

    // Alternating the sign per block keeps the nudge from building up; it has to reach the members
    // before RunMS20 copies them.
    m_denormal = -m_denormal;
    m_s1 += m_denormal;
    m_s2 += m_denormal;
    m_zo += m_denormal;

    const int frames = songInfo->m_oversampledBlockLength;
    const float* in = InputOrSilence(m_audioIn[0], songInfo);
    float* out = m_audioOut[0];
    // Choosing once per block lets the loop take the mode as compile-time constants instead of
    // testing it for each sample.
    switch (ModeIndex(ControlIn(kMode), kModeCount)) {
    case 0:  // "L2"
        RunMS20<1, 0, 0>(*this, in, out, frames, k, dg, dgin, dgout);
        break;
    case 1:  // "H2"
        RunMS20<0, -1, 1>(*this, in, out, frames, k, dg, dgin, dgout);
        break;
    case 2:  // "B2"
        RunMS20<1, -1, 0>(*this, in, out, frames, k, dg, dgin, dgout);
        break;
    default:  // "N2"
        RunMS20<1, -1, 1>(*this, in, out, frames, k, dg, dgin, dgout);
        break;
    }
}

} // namespace VDSP
