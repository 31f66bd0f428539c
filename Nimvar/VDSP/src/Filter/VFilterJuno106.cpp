/*
 * Runs a four-stage resonant ladder filter whose cutoff can be modulated by a second audio input.
 * For each block the voice derives gains, feedback, mix weights and a cutoff ramp from its
 * controls, nudges its state, and picks the loop with or without modulation. The loop works on
 * local copies of the state and writes them back at the end, so the next block continues where
 * this one stopped. The cutoff ramps across the block, while gains, feedback and weights step at
 * its start.
 */
#include "VDSP/Filter/VFilterJuno106.h"

#include "VDSP/VDSPPortArray.h"

#include <cmath>

namespace VDSP {

using namespace FilterFamily;
using namespace FilterFamily::PitchPorts;

namespace {
}

V_DEFINE_CLASS(VFilterJuno106, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFilterJuno106)
V_DEFINE_FILTER_MODE_CLASS(VFilterJuno106, ModeNames24(), kModeCount24)

VFilterJuno106::VFilterJuno106(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VFilterJuno106::~VFilterJuno106() = default;

VFilterJuno106* VFilterJuno106::New()
{
    VFilterJuno106* node = new VFilterJuno106();
    node->InitializePorts();
    return node;
}

VFilterJuno106* VFilterJuno106::Copy() const
{
    VFilterJuno106* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VFilterJuno106::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VFilterJuno106::InitializePorts()
{
    VDSPNode::InitializePorts();
    FilterFamily::AddPitchFilterPorts(this, ConvertMode::Get(), 3, 0.5f, 2.0f);
}

void VFilterJuno106::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VFilterJuno106::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VFilterJuno106::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VFilterJuno106::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VFilterJuno106::Voice

VFilterJuno106::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VFilterJuno106>(node, index),
      m_c0(0), m_c1(0), m_c2(0), m_c3(0), m_c4(0), m_k(0), m_gout(0), m_zi(0), m_zo(0), m_c10(0), m_y0(0),
      m_s1(0), m_s2(0), m_s3(0), m_s4(0), m_X(0), m_y1(0), m_y2(0), m_y3(0), m_y4(0), m_f(0), m_p(0),
      m_denormal(1e-8f)
{
}

VFilterJuno106::Voice::~Voice() = default;

void VFilterJuno106::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    Reset();
}

void VFilterJuno106::Voice::Reset()
{
    VDSPVoice::Reset();
    m_c0 = m_c1 = m_c2 = m_c3 = m_c4 = 0.0f;
    m_k = m_gout = m_zi = m_zo = m_c10 = m_y0 = 0.0f;
    m_s1 = m_s2 = m_s3 = m_s4 = 0.0f;
    m_X = m_y1 = m_y2 = m_y3 = m_y4 = 0.0f;
    // With m_f at 0, the first block after a reset sweeps the cutoff up from 0 to its target.
    m_f = m_p = 0.0f;
}

namespace {

// One block of the ladder; Modulated selects the loop that reads "ModIn".
template <bool Modulated>
void RunJuno106(VFilterJuno106::Voice& v, const float* in, const float* mod, float* out, int frames, float df,
                float gin, ModAmounts amounts)
{
    const float* otalim = VAnalog::ms_otalim_tab;
    const float* otalim1 = VAnalog::ms_otalim1_tab;
    const float* mooglim = VAnalog::ms_mooglim_tab;
    const float* trans = VAnalog::ms_transisterlim_tab;
    const float c10 = v.m_c10, k = v.m_k;
    // Feedback lowers the level of slow signals by about 1 + k, so the output gain makes up for
    // it.
    const float go = v.m_gout * (1.0f + k);
    const float c0 = v.m_c0, c1 = v.m_c1, c2 = v.m_c2, c3 = v.m_c3, c4 = v.m_c4;
    float f = v.m_f, p = v.m_p;
    float zi = v.m_zi, zo = v.m_zo, y0 = v.m_y0;
    float s1 = v.m_s1, s2 = v.m_s2, s3 = v.m_s3, s4 = v.m_s4;
    float X = v.m_X, y1 = v.m_y1, y2 = v.m_y2, y3 = v.m_y3, y4 = v.m_y4;
    for (int n = 0; n < frames; ++n) {
        const float x = in[n];
        f += df;
        float fm = f;
        if (Modulated) {
            const float m = mod[n];
            // Subtracting the previous p leaves pm times the change in m, because a phase shift
            // acts on frequency through its slope: pm = 0.1 with m going from 0.2 to 0.5 adds
            // 0.03. The FM term scales with f, so its depth is relative to the cutoff.
            fm = f - p + amounts.pm * m + f * m * amounts.fm;
            p = amounts.pm * m;
        }
        const float g = LadderGain(OnePoleF(ClampRange(fm, 0.0f, 0.25f)));
        // zi slowly follows the DC level of the driven input and is subtracted, which forms a
        // high-pass; zo does the same at the output.
        const float xh = gin * x - zi;
        zi += c10 * xh;
        // y4 still holds the previous sample's value here, which puts a one-sample delay in the
        // feedback loop.
        const float n0 = xh - Lim(k * y4, otalim1);
        // The square term makes this tap asymmetric: 1 becomes 1.01 and -1 becomes -0.99. It goes
        // to the output mix, while the stages receive n0.
        X = n0 + 0.01f * n0 * n0;
        // Each stage blends 26% of its previous input with 74% of the current one. The stages read
        // last sample's y0 to y4, so those must not be overwritten until the fourth stage is done.
        s1 += g * Lim(0.26f * y0 + 0.74f * n0 - y1, mooglim);
        const float n1 = Lim(s1, trans);
        s2 += g * Lim(0.26f * y1 + 0.74f * n1 - y2, mooglim);
        const float n2 = Lim(s2, trans);
        s3 += g * Lim(0.26f * y2 + 0.74f * n2 - y3, mooglim);
        const float n3 = Lim(s3, trans);
        s4 += g * Lim(0.26f * y3 + 0.74f * n3 - y4, mooglim);
        const float n4 = Lim(s4, trans);
        y0 = n0;
        y1 = n1;
        y2 = n2;
        y3 = n3;
        y4 = n4;
        const float y = Lim(go * (c0 * X + c1 * y1 + c2 * y2 + c3 * y3 + c4 * y4), otalim);
        const float o = y - zo;
        zo += c10 * o;
        out[n] = o;
    }
    v.m_f = f;
    v.m_p = p;
    v.m_zi = zi;
    v.m_zo = zo;
    v.m_y0 = y0;
    v.m_s1 = s1;
    v.m_s2 = s2;
    v.m_s3 = s3;
    v.m_s4 = s4;
    v.m_X = X;
    v.m_y1 = y1;
    v.m_y2 = y2;
    v.m_y3 = y3;
    v.m_y4 = y4;
}

} // namespace

void VFilterJuno106::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    m_c10 = songInfo->m_smoothCoef[2];
    const ModAmounts amounts = ModulationAmounts(ControlIn(kPM), ControlIn(kFM));
    // The row weights the ladder input and the four stage outputs; with just c[4] set, the output
    // would be the fourth stage alone. Mode names and table rows have to stay in the same order.
    const MixRow& row = MixTable24()[ModeIndex(ControlIn(kMode), kModeCount24)];
    m_c0 = row.c[0];
    m_c1 = row.c[1];
    m_c2 = row.c[2];
    m_c3 = row.c[3];
    m_c4 = row.c[4];
    // Spreads the distance to the target over the block. The loop adds df before using f, so the
    // last sample reaches the target, up to rounding.
    const float df = (0.5f * PitchCutoff(ControlIn(kPitch), songInfo) - m_f) * songInfo->m_invOversampledBlockLength;
    const float d = PosPart(ControlIn(kDrive));
    const float o = PosPart(ControlIn(kOutDrive));
    const float gin = d * d * d;
    m_gout = o * o * o;
    m_k = ClampSym(4.02f * ControlIn(kRes), 32.0f);

    // The sign flips from block to block so that the nudge does not build up. This has to come
    // before RunJuno106, which copies these members into locals.
    m_denormal = -m_denormal;
    m_s1 += m_denormal;
    m_s2 += m_denormal;
    m_s3 += m_denormal;
    m_s4 += m_denormal;
    m_zi += m_denormal;
    m_zo += m_denormal;

    const int frames = songInfo->m_oversampledBlockLength;
    const float* in = InputOrSilence(m_audioIn[0], songInfo);
    float* out = m_audioOut[0];
    // The unmodulated loop does not read mod, which is why it can be given nullptr.
    if (amounts.active)
        RunJuno106<true>(*this, in, InputOrSilence(m_audioIn[1], songInfo), out, frames, df, gin, amounts);
    else
        RunJuno106<false>(*this, in, nullptr, out, frames, df, gin, amounts);
}

} // namespace VDSP
