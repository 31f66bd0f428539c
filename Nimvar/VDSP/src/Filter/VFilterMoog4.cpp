/*
 * Runs a four-stage resonant ladder filter with a selectable mix of its taps. ProcessBuffer reads
 * the controls once per block and turns drive, output drive, resonance and cutoff into linear
 * ramps, while the mix weights step at the block start. Inside the loop a sample passes a DC
 * blocker, the feedback subtraction, four limited stages, the weighted mix and a second DC
 * blocker. Filter state and ramp positions are loaded into locals and stored afterwards, so blocks
 * join up.
 */
#include "VDSP/Filter/VFilterMoog4.h"

#include "VDSP/VConvertLevel.h"
#include "VDSP/VDSPPortArray.h"

#include <cmath>

namespace VDSP {

using namespace FilterFamily;

V_DEFINE_CLASS(VFilterMoog4, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFilterMoog4)
V_DEFINE_FILTER_MODE_CLASS(VFilterMoog4, ModeNames22(), kModeCount22)

VFilterMoog4::VFilterMoog4(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VFilterMoog4::~VFilterMoog4() = default;

VFilterMoog4* VFilterMoog4::New()
{
    VFilterMoog4* node = new VFilterMoog4();
    node->InitializePorts();
    return node;
}

VFilterMoog4* VFilterMoog4::Copy() const
{
    VFilterMoog4* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VFilterMoog4::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VFilterMoog4::InitializePorts()
{
    VDSPNode::InitializePorts();
    // The voice reads the controls by these literal numbers, so renumbering a port here means
    // changing ProcessBuffer as well.
    AddPort(0, new VDSPPortControlIn("Drive", "-6dB", "-oodB", "24dB", VDSPPortArray::sc_amp_log), true);
    AddPort(1, new VDSPPortControlIn("Mode", 1, ConvertMode::Get()), true);
    AddPort(2, new VDSPPortControlIn("Freq", "40Hz", "40Hz", "16kHz", VDSPPortArray::sc_frequency_log), true);
    AddPort(3, new VDSPPortControlIn("Res", 0.5f, 0.0f, 1.2f, VDSPPortArray::sc_double), true);
    AddPort(4, new VDSPPortControlIn("OutDrive", "-6dB", "-oodB", "24dB", VDSPPortArray::sc_amp_log), true);
    AddPort(5, new VDSPPortControlIn("PM", 0.0f, 0.0f, 1.0f, VDSPPortArray::sc_double), true);
    AddPort(6, new VDSPPortControlIn("FM", 0.0f, 0.0f, 1.0f, VDSPPortArray::sc_double), true);
    AddPort(0, new VDSPPortAudioIn("In"), true);
    AddPort(1, new VDSPPortAudioIn("ModIn"), true);
    AddPort(0, new VDSPPortAudioOut("Out"), true);
}

void VFilterMoog4::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VFilterMoog4::Reset()
{
    // The host resets the voice itself after the node's reset.
}

VDSPNode::VDSPVoice* VFilterMoog4::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VFilterMoog4::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VFilterMoog4::Voice

VFilterMoog4::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VFilterMoog4>(node, index),
      m_c0(0), m_c1(0), m_c2(0), m_c3(0), m_c4(0), m_k(0), m_zi(0), m_zo(0), m_c10(0),
      m_s1(0), m_s2(0), m_s3(0), m_s4(0), m_y0(0), m_y1(0), m_y2(0), m_y3(0), m_y4(0),
      m_F(0), m_gin(0), m_gout(0), m_denormal(1e-8f)
{
}

VFilterMoog4::Voice::~Voice() = default;

void VFilterMoog4::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    // Filter history and ramp positions from earlier settings are dropped, so processing starts
    // from zero state.
    Reset();
}

void VFilterMoog4::Voice::Reset()
{
    VDSPVoice::Reset();
    m_c0 = m_c1 = m_c2 = m_c3 = m_c4 = 0.0f;
    m_k = m_zi = m_zo = m_c10 = 0.0f;
    m_s1 = m_s2 = m_s3 = m_s4 = 0.0f;
    m_y0 = m_y1 = m_y2 = m_y3 = m_y4 = 0.0f;
    // Zero gains and cutoff make the first block after a reset ramp up from silence.
    m_F = m_gin = m_gout = 0.0f;
}

void VFilterMoog4::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const float* lim = VAnalog::ms_otalim_tab;
    m_c10 = songInfo->m_smoothCoef[2];

    // The control is an exponent of 2, limited to -10..10 before the offset is taken off. If the
    // subtraction goes below 0, PosPart further down turns it into silence instead of an inverted
    // signal.
    const float ad = FastPow2(ClampSym(ControlIn(0), 10.0f)) - VConvertAmpLog::kGainOffset;
    const float ao = FastPow2(ClampSym(ControlIn(4), 10.0f)) - VConvertAmpLog::kGainOffset;
    const MixRow& row = MixTable22()[ModeIndex(ControlIn(1), kModeCount22)];
    m_c0 = row.c[0];
    m_c1 = row.c[1];
    m_c2 = row.c[2];
    m_c3 = row.c[3];
    m_c4 = row.c[4];
    // A rise of 1 in the control doubles the cutoff: 9 gives about 2^10 = 1024, and at 48 kHz 1024
    // / 48000 = 0.0213 cycles per sample.
    const float fn = Clamp01(FastPow2(1.0f + ControlIn(2)) * songInfo->m_invSampleRate);
    // A control value of 0.5 gives 2.01; negative values give no feedback.
    const float kt = ClampRange(4.02f * ControlIn(3), 0.0f, 32.0f);

    const float invN = songInfo->m_invOversampledBlockLength;
    const float dk = (kt - m_k) * invN;
    // Feedback lowers the level of slow signals, so the input gain is raised by 1 + kt, a factor
    // of 3.01 at kt = 2.01. Being applied ahead of the stages, this also drives their limiters
    // harder.
    const float dgin = (PosPart(ad) * (1.0f + kt) - m_gin) * invN;
    const float dgout = (PosPart(ao) - m_gout) * invN;
    // The cutoff is capped at a quarter of the sample rate before conversion. F is what gets
    // ramped, so the stage gain is recomputed from it for each sample.
    const float dF = (OnePoleF(std::fmin(fn, 0.25f)) - m_F) * invN;

    // The sign flips per block so that the nudge does not build up. It has to be applied before
    // the members are copied into locals.
    m_denormal = -m_denormal;
    m_s1 += m_denormal;
    m_s2 += m_denormal;
    m_s3 += m_denormal;
    m_s4 += m_denormal;
    m_zi += m_denormal;
    m_zo += m_denormal;

    const int frames = songInfo->m_oversampledBlockLength;
    // An empty block leaves before the ramps are applied, so m_k, m_gin, m_gout and m_F keep their
    // positions.
    if (frames < 1)
        return;

    const float* in = InputOrSilence(m_audioIn[0], songInfo);
    float* out = m_audioOut[0];
    const float c10 = m_c10;
    float k = m_k, gin = m_gin, gout = m_gout, F = m_F;
    float zi = m_zi, zo = m_zo;
    float s1 = m_s1, s2 = m_s2, s3 = m_s3, s4 = m_s4;
    float y0 = m_y0, y1 = m_y1, y2 = m_y2, y3 = m_y3, y4 = m_y4;
    for (int n = 0; n < frames; ++n) {
        const float x = in[n];
        // The ramps advance before use, so the last sample reaches the targets, up to rounding.
        gin += dgin;
        gout += dgout;
        F += dF;
        k += dk;
        // zi follows the slow part of the driven input; subtracting it removes DC before the
        // ladder.
        const float xh = gin * x - zi;
        zi += c10 * xh;
        const float g = LadderGain(F);
        // The polynomial weakens the feedback as F rises: it is 1.00175 at F = 0 and about 0.932
        // at F = 0.5. y4 is still the previous sample's output.
        const float u = xh - (((-0.22f * F - 0.0408209f) * F - 0.0635353f) * F + 1.00175f) * k * y4;
        const float n0 = Lim(u, lim);
        // Each stage moves its state towards a blend of 26% previous and 74% current input,
        // measured against its own last limited output. Limiting applies to the value handed on,
        // not to the stored state.
        s1 += 0.26f * g * y0 + 0.74f * g * n0 - g * y1;
        const float n1 = Lim(s1, lim);
        s2 += 0.26f * g * y1 + 0.74f * g * n1 - g * y2;
        const float n2 = Lim(s2, lim);
        s3 += 0.26f * g * y2 + 0.74f * g * n2 - g * y3;
        const float n3 = Lim(s3, lim);
        s4 += 0.26f * g * y3 + 0.74f * g * n3 - g * y4;
        const float n4 = Lim(s4, lim);
        // Updated after the four stages because each one needs the previous sample's values; the
        // mix below then uses the new ones.
        y0 = n0;
        y1 = n1;
        y2 = n2;
        y3 = n3;
        y4 = n4;
        const float v = Lim(gout * (m_c0 * y0 + m_c1 * y1 + m_c2 * y2 + m_c3 * y3 + m_c4 * y4), lim);
        const float o = v - zo;
        zo += c10 * o;
        out[n] = o;
    }
    // These end values are the starting points from which the next block computes its ramp steps.
    m_k = k;
    m_gin = gin;
    m_gout = gout;
    m_F = F;
    m_zi = zi;
    m_zo = zo;
    m_s1 = s1;
    m_s2 = s2;
    m_s3 = s3;
    m_s4 = s4;
    m_y0 = y0;
    m_y1 = y1;
    m_y2 = y2;
    m_y3 = y3;
    m_y4 = y4;
}

} // namespace VDSP
