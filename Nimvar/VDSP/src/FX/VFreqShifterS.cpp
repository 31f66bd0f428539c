/*
 * Shifts all frequencies of a stereo signal by a fixed number of hertz, using one carrier and
 * half-band filters at twice the sample rate. ProcessBuffer flips the sign of every other input
 * sample, which mirrors the spectrum, splits the result into two half-steps with HalfBand,
 * multiplies them by HalfSin carriers and filters back down to one sample. Sign, phase and gain
 * are shared by both channels and move once per frame, while the filter states are kept per
 * channel.
 */
#include "VDSP/FX/VFreqShifterS.h"

#include "VDSP/VBufferPow2.h"

#include <cmath>

namespace VDSP {

namespace {

// One step of the two-path allpass pair on the inputs (xa, xb): a + b.
inline float HalfBand(VDownsampler2Flt& f, float xa, float xb)
{
    // Even coefficients serve path a, odd ones path b. Each stage's previous input is the stored
    // output of the stage before it, so the states may be overwritten only after all seven stages
    // are computed.
    const float* c = VDownsampler2Flt::_coef_arr;
    const float a1 = c[0] * (xa - f.m_prevOutA1) + f.m_prevInA;
    const float a2 = c[2] * (a1 - f.m_prevOutA2) + f.m_prevOutA1;
    const float a3 = c[4] * (a2 - f.m_prevOutA3) + f.m_prevOutA2;
    const float a4 = c[6] * (a3 - f.m_prevOutA4) + f.m_prevOutA3;
    const float b1 = c[1] * (xb - f.m_prevOutB1) + f.m_prevInB;
    const float b2 = c[3] * (b1 - f.m_prevOutB2) + f.m_prevOutB1;
    const float b3 = c[5] * (b2 - f.m_prevOutB3) + f.m_prevOutB2;
    f.m_prevInA = xa;
    f.m_prevInB = xb;
    f.m_prevOutA1 = a1;
    f.m_prevOutA2 = a2;
    f.m_prevOutA3 = a3;
    f.m_prevOutA4 = a4;
    f.m_prevOutB1 = b1;
    f.m_prevOutB2 = b2;
    f.m_prevOutB3 = b3;
    return a4 + b3;
}

// Half the sine of 2*pi*p from the shared table.
inline float HalfSin(float p)
{
    const float x = 2048.0f * p + 1024.0f;
    int32_t n = FloorToInt(x);
    // Entry 1024 is phase 0. The upper limit leaves room for the read at n + 1.
    n = n < 0 ? 0 : (n > VTrig::kCycleTableSize - 2 ? VTrig::kCycleTableSize - 2 : n);
    const float f = x - static_cast<float>(n);
    return VTrig::ms_sin_tab[n] + f * (VTrig::ms_sin_tab[n + 1] - VTrig::ms_sin_tab[n]);
}

} // namespace

V_DEFINE_CLASS(VFreqShifterS, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFreqShifterS)

VFreqShifterS::VFreqShifterS(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VFreqShifterS::~VFreqShifterS() = default;

VFreqShifterS* VFreqShifterS::New()
{
    VFreqShifterS* node = new VFreqShifterS();
    node->InitializePorts();
    return node;
}

VFreqShifterS* VFreqShifterS::Copy() const
{
    VFreqShifterS* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VFreqShifterS::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VFreqShifterS::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(0, new VDSPPortControlIn("Pitch", 0.0f, -3.0f, 3.0f, sc_pitch_relative), true);
    AddPort(1, new VDSPPortControlIn("Amp", 0.75f, 0.0f, 1.0f, sc_amp), true);
    AddPort(2, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VFreqShifterS::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VFreqShifterS::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VFreqShifterS::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VFreqShifterS::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VFreqShifterS::Voice

VFreqShifterS::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VFreqShifterS>(node, index), m_sign(0.0f), m_phase(0.0f), m_gain(0.0f)
{
}

VFreqShifterS::Voice::~Voice() = default;

void VFreqShifterS::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
}

// The constructor leaves m_sign at 0, and flipping 0 still gives 0, so the wet part stays silent
// until this has set it to 1.
void VFreqShifterS::Voice::Reset()
{
    VDSPVoice::Reset();
    // The filter states are kept; the wet part fades in from silence.
    m_sign = 1.0f;
    m_phase = 0.0f;
    m_gain = 0.0f;
}

void VFreqShifterS::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    if (frames <= 0)
        return;
    // Pitch counts octaves relative to m_tune: with a tune of 440, a Pitch of 1 gives a shift of
    // 440 Hz and -1 gives -220 Hz.
    const float shift = songInfo->m_tune * (FastPow2(ControlIn(0)) - 1.0f);
    // Carrier cycles per frame, centred on half the sample rate to undo the mirroring. At 48000 Hz
    // with a shift of 440, a 1000 Hz input is mirrored to 23000; the 24440 Hz carrier gives a
    // difference of 1440 and a sum of 47440, which the half-band filters suppress.
    const float c = std::fmin(std::fmax(shift / songInfo->m_sampleRate + 0.5f, 0.0f), 1.0f);
    const float h2 = c * 0.5f;
    const float a = ControlIn(1);
    // The cube makes the control finer at low levels: 0.75 gives about 0.42.
    const float target = std::fmax(a * a * a, 0.0f);
    // A linear ramp that reaches the target at the block's end, so gain changes do not click.
    const float gainStep = (target - m_gain) * songInfo->m_invOversampledBlockLength;
    const float w = std::fmin(std::fmax(ControlIn(2), 0.0f), 1.0f);

    for (int i = 0; i < frames; ++i) {
        m_sign = -m_sign;
        m_gain += gainStep;
        m_phase += c;
        // Both the phase and c are at most 1, so one subtraction is enough.
        if (m_phase >= 1.0f)
            m_phase -= 1.0f;
        // This sum can reach 1.75 and is wrapped; the other table phases stay at or below 1.5 and
        // are read as they are.
        float q = h2 + m_phase + 0.25f;
        if (q >= 1.0f)
            q -= 1.0f;
        const float cosA = HalfSin(q);
        const float cosB = HalfSin(m_phase + 0.25f);
        const float sinA = HalfSin(m_phase + h2);
        const float sinB = HalfSin(m_phase);
        for (int ch = 0; ch < 2; ++ch) {
            Channel& k = m_channels[ch];
            const float x = m_audioIn[ch][i];
            const float u = m_sign * x;
            // The earlier half-step comes from the previous input, so it must run before m_prevIn
            // is replaced. It pairs with the carriers at m_phase, and s with those h2 later.
            const float f = HalfBand(k.splitter.m_first, 0.0f, k.splitter.m_prevIn);
            k.splitter.m_prevIn = u;
            const float s = HalfBand(k.splitter.m_second, u, 0.0f);
            const float wet = HalfBand(k.cosine, s * cosA, f * cosB) + HalfBand(k.sine, s * sinA, f * sinB);
            // The gain ramp acts on the wet part alone; the dry part depends only on WetMix.
            m_audioOut[ch][i] = m_gain * w * wet + (1.0f - w) * x;
        }
    }
}

} // namespace VDSP
