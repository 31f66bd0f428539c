/*
 * Filters a voice through a four-stage ladder that limits twice per stage: once on the difference
 * that drives the integrator and once on the integrator's output. UpdateSampleRate sets the
 * highpass coefficient and clears the state, ProcessBuffer derives targets and ramp steps from the
 * controls, and RunTB303 runs the frames and writes the state back. The coefficient is not
 * recomputed per block, so UpdateSampleRate has to come before processing; until then it is zero
 * and the highpasses remove nothing.
 */
#include "VDSP/Filter/VFilterTB303.h"

#include "VDSP/VDSPPortArray.h"

#include <cmath>

namespace VDSP {

using namespace FilterFamily;
using namespace FilterFamily::PitchPorts;

namespace {
}

V_DEFINE_CLASS(VFilterTB303, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFilterTB303)
V_DEFINE_FILTER_MODE_CLASS(VFilterTB303, ModeNames24(), kModeCount24)

VFilterTB303::VFilterTB303(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VFilterTB303::~VFilterTB303() = default;

VFilterTB303* VFilterTB303::New()
{
    VFilterTB303* node = new VFilterTB303();
    node->InitializePorts();
    return node;
}

VFilterTB303* VFilterTB303::Copy() const
{
    VFilterTB303* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VFilterTB303::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VFilterTB303::InitializePorts()
{
    VDSPNode::InitializePorts();
    FilterFamily::AddPitchFilterPorts(this, ConvertMode::Get(), 3, 0.0f, 3.0f);
}

void VFilterTB303::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VFilterTB303::Reset()
{
    // The host resets the voice itself after the node's reset.
}

VDSPNode::VDSPVoice* VFilterTB303::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VFilterTB303::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VFilterTB303::Voice

VFilterTB303::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VFilterTB303>(node, index),
      m_c0(0), m_c1(0), m_c2(0), m_c3(0), m_c4(0), m_k(0), m_zi(0), m_zo(0), m_c10(0), m_up(0),
      m_s1(0), m_s2(0), m_s3(0), m_s4(0), m_X(0), m_t1(0), m_t2(0), m_t3(0), m_t4(0),
      m_f(0), m_p(0), m_gin(0), m_gout(0), m_denormal(1e-8f)
{
}

VFilterTB303::Voice::~Voice() = default;

void VFilterTB303::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    Reset();
}

void VFilterTB303::Voice::UpdateSampleRate(const SongInfo* songInfo)
{
    VDSPVoice::UpdateSampleRate(songInfo);
    // 62.83 is 2 pi times 10 Hz, so at 48 kHz the coefficient is about 0.0013. The next line is
    // min(x, 1) without a branch.
    const float x = 1.0f - std::exp(-62.831856f * songInfo->m_invSampleRate);
    m_c10 = (x + 1.0f - std::fabs(x - 1.0f)) * 0.5f;
    // The old state was built up at another rate, so it is dropped. Reset leaves m_c10 alone, so
    // the value just computed survives.
    Reset();
}

void VFilterTB303::Voice::Reset()
{
    VDSPVoice::Reset();
    m_c0 = m_c1 = m_c2 = m_c3 = m_c4 = 0.0f;
    m_k = m_zi = m_zo = m_up = 0.0f;
    m_s1 = m_s2 = m_s3 = m_s4 = 0.0f;
    m_X = m_t1 = m_t2 = m_t3 = m_t4 = 0.0f;
    // Cutoff and gains restart at zero and ramp to their targets over the next block, which fades
    // the voice in.
    m_f = m_p = m_gin = m_gout = 0.0f;
}

namespace {

// One block of the ladder; Modulated selects the loop that reads "ModIn".
template <bool Modulated>
void RunTB303(VFilterTB303::Voice& v, const float* in, const float* mod, float* out, int frames, float df,
              float dgin, float dgout, ModAmounts amounts)
{
    const float* otalim = VAnalog::ms_otalim_tab;
    const float* otalim1 = VAnalog::ms_otalim1_tab;
    const float* mooglim = VAnalog::ms_mooglim_tab;
    const float* trans = VAnalog::ms_transisterlim_tab;
    const float c10 = v.m_c10, k = v.m_k;
    const float c0 = v.m_c0, c1 = v.m_c1, c2 = v.m_c2, c3 = v.m_c3, c4 = v.m_c4;
    float gin = v.m_gin, gout = v.m_gout, f = v.m_f, p = v.m_p;
    float zi = v.m_zi, zo = v.m_zo, up = v.m_up;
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
            // Only the change of the scaled modulator acts as phase modulation: with pm 0.2 and m
            // going from 0.1 to 0.4 it adds 0.06 for this frame and nothing while m then holds
            // still. The fm part is proportional to the cutoff.
            fm = f - p + amounts.pm * m + f * m * amounts.fm;
            p = amounts.pm * m;
        }
        const float g = LadderGain(OnePoleF(ClampRange(fm, 0.0f, 0.25f)));
        // Removes slow offsets ahead of the ladder; zi moves a small fraction towards the signal
        // each frame.
        const float xh = gin * x - zi;
        zi += c10 * xh;
        // t4 is the limited last stage of the previous frame, so the loop needs no solving. The
        // limiter caps how much resonance can be fed back, whatever k is.
        const float u = xh - Lim(k * t4, otalim1);
        // X serves only as the tap before the first stage in the output mix; the stage itself
        // takes the unlimited u.
        X = Lim(u, otalim1);
        // 0.26 of the previous input and 0.74 of the current one, minus the stage's last limited
        // output. The integrator s1 keeps the unlimited sum.
        s1 += g * Lim(0.26f * up + 0.74f * u - t1, mooglim);
        const float n1 = Lim(s1, trans);
        // t1 is still the previous frame's output here and n1 the new one, which is why the new
        // outputs wait in n1 to n4.
        s2 += g * Lim(0.26f * t1 + 0.74f * n1 - t2, mooglim);
        const float n2 = Lim(s2, trans);
        s3 += g * Lim(0.26f * t2 + 0.74f * n2 - t3, mooglim);
        const float n3 = Lim(s3, trans);
        s4 += g * Lim(0.26f * t3 + 0.74f * n3 - t4, mooglim);
        const float n4 = Lim(s4, trans);
        // Committed only after all four stages have run. Moving any of these lines up would feed a
        // later stage the new value in place of the old one.
        t1 = n1;
        t2 = n2;
        t3 = n3;
        t4 = n4;
        // The taps are this frame's values, since t1 to t4 have just been replaced. The output
        // drive acts ahead of the limiter and so sets the amount of saturation.
        const float y = Lim(gout * (c0 * X + c1 * t1 + c2 * t2 + c3 * t3 + c4 * t4), otalim);
        const float o = y - zo;
        zo += c10 * o;
        out[n] = o;
        // up must be replaced after the first stage has used it; it becomes the 0.26 part of the
        // next frame.
        up = u;
    }
    v.m_gin = gin;
    v.m_gout = gout;
    v.m_f = f;
    v.m_p = p;
    v.m_zi = zi;
    v.m_zo = zo;
    v.m_up = up;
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

void VFilterTB303::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    // With the cubic laws below, the limit of 2.4 caps the input gain at about 27.6 and the output
    // gain at about 6.9.
    const float d = ClampRange(ControlIn(kDrive), 0.0f, 2.4f);
    const float o = ClampRange(ControlIn(kOutDrive), 0.0f, 2.4f);
    const ModAmounts amounts = ModulationAmounts(ControlIn(kPM), ControlIn(kFM));
    const MixRow& row = MixTable24()[ModeIndex(ControlIn(kMode), kModeCount24)];
    m_c0 = row.c[0];
    m_c1 = row.c[1];
    m_c2 = row.c[2];
    m_c3 = row.c[3];
    m_c4 = row.c[4];
    const float invN = songInfo->m_invOversampledBlockLength;
    const float fn = PitchCutoff(ControlIn(kPitch), songInfo);
    // The ramp covers what is left between the stored cutoff and the target, so a block that ended
    // elsewhere is corrected by the next one.
    const float df = (0.5f * fn - m_f) * invN;
    // Applied at once rather than ramped; Res 1 gives 4.02.
    m_k = ClampRange(4.02f * ControlIn(kRes), 0.0f, 32.0f);
    const float dgin = (2.0f * d * d * d - m_gin) * invN;
    const float dgout = (0.5f * o * o * o - m_gout) * invN;

    // A tiny offset of alternating sign on the integrators and highpass memories keeps decaying
    // tails off the denormal range, and averages out over two blocks.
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
    // ModIn is fetched only when modulation is active; the other instantiation never reads the
    // pointer, so null is enough.
    if (amounts.active)
        RunTB303<true>(*this, in, InputOrSilence(m_audioIn[1], songInfo), out, frames, df, dgin, dgout, amounts);
    else
        RunTB303<false>(*this, in, nullptr, out, frames, df, dgin, dgout, amounts);
}

} // namespace VDSP
