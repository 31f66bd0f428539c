/*
 * Stereo noise gate: a filtered detector signal, taken from the main or the side inputs, opens and
 * closes one gain that both channels share. The node half declares ports and creates voices; the
 * voice's ProcessBuffer() reads the ports once per block, then runs filters, envelope, hold
 * counter and gain frame by frame on local copies and stores them back for the next block. Port
 * numbers given in InitializePorts() are the indices ProcessBuffer() uses, so the two must change
 * together.
 */
#include "VDSP/FX/VNoiseGateS.h"

#include "VDSP/DSPTables.h"

#include <cmath>

namespace VDSP {

V_DEFINE_CLASS(VNoiseGateS, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VNoiseGateS)

VNoiseGateS::VNoiseGateS(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VNoiseGateS::~VNoiseGateS() = default;

VNoiseGateS* VNoiseGateS::New()
{
    VNoiseGateS* node = new VNoiseGateS();
    node->InitializePorts();
    return node;
}

VNoiseGateS* VNoiseGateS::Copy() const
{
    VNoiseGateS* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VNoiseGateS::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VNoiseGateS::InitializePorts()
{
    VDSPNode::InitializePorts();
    // Each kind of port counts from 0 by itself, which is why 0 recurs below for the control
    // output, the audio inputs and the audio outputs.
    AddPort(0, new VDSPPortControlIn("Attack", "1ms", "0.1ms", "1s", sc_time_log), true);
    AddPort(1, new VDSPPortControlIn("Hold", "10ms", "0.1ms", "1s", sc_time_log), true);
    AddPort(2, new VDSPPortControlIn("Release", "100ms", "1ms", "10s", sc_time_log), true);
    AddPort(3, new VDSPPortControlIn("Threshold", "-40dB", "-96dB", "0dB", sc_amp), true);
    AddPort(4, new VDSPPortControlIn("Hysteresis", "-6dB", "-12dB", "0dB", sc_amp), true);
    AddPort(5, new VDSPPortControlIn("LPFreq", "100KHz", "1Hz", "100KHz", sc_frequency_log), true);
    AddPort(6, new VDSPPortControlIn("HPFreq", "1Hz", "1Hz", "100KHz", sc_frequency_log), true);
    AddPort(7, new VDSPPortControlIn("Preview", "Off", "Off", "On", sc_switch), true);
    AddPort(8, new VDSPPortControlIn("Sidechain", "Off", "Off", "On", sc_switch), true);
    AddPort(9, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(0, new VDSPPortControlOut("GateEnv"), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(2, new VDSPPortAudioIn("SideIn1"), true);
    AddPort(3, new VDSPPortAudioIn("SideIn2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VNoiseGateS::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VNoiseGateS::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VNoiseGateS::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VNoiseGateS::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VNoiseGateS::Voice

VNoiseGateS::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VNoiseGateS>(node, index), m_holdCounter(0), m_envelope(0.0f), m_gain(0.0f), m_lowPass{0.0f, 0.0f},
      m_highPass{0.0f, 0.0f}, m_denormal(1e-8f)
{
    VDSPVoice::Reset();
    m_holdCounter = 0;
    m_envelope = 0.0f;
    m_gain = 0.0f;
}

VNoiseGateS::Voice::~Voice() = default;

void VNoiseGateS::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
}

void VNoiseGateS::Voice::Reset()
{
    // The base voice is reset first, then the state that ProcessBuffer() carries from block to
    // block; a leftover filter state would leak old sound into the detector.
    VDSPVoice::Reset();
    // The gate starts closed; the offset keeps its sign.
    m_holdCounter = 0;
    m_envelope = 0.0f;
    m_gain = 0.0f;
    m_lowPass[0] = m_lowPass[1] = 0.0f;
    m_highPass[0] = m_highPass[1] = 0.0f;
}

void VNoiseGateS::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    const float rate = songInfo->m_sampleRate;

    const float* in1 = m_audioIn[0];
    const float* in2 = m_audioIn[1];
    const float* det1 = in1;
    const float* det2 = in2;
    if (ControlIn(8) >= 0.5f) {
        // A null side input falls back to the main input of the same channel, each channel by
        // itself.
        det1 = m_audioIn[2] != nullptr ? m_audioIn[2] : in1;
        det2 = m_audioIn[3] != nullptr ? m_audioIn[3] : in2;
    }
    const bool preview = ControlIn(7) >= 0.5f;

    // Time ports hold a base-2 logarithm plus one: a value of 1 means 2^0 = 1 second, and 0 means
    // half a second.
    const float ta = FastPow2(ControlIn(0) - 1.0f);
    const float th = FastPow2(ControlIn(1) - 1.0f);
    const float tr = FastPow2(ControlIn(2) - 1.0f);
    const float twoPi = 6.2831853f;
    // Decay factors per frame. For 1 ms at 48000 Hz, a = exp(-6.283 / 48) = 0.877, so the gain
    // covers 12.3% of its remaining way each frame and is within 0.2% of the target after that 1
    // ms.
    const float a = std::exp(-twoPi / (rate * ta));
    const float r = std::exp(-twoPi / (rate * tr));
    const int32_t hold = static_cast<int32_t>(th * rate + 0.5f);

    // The detector is compared with the port values themselves.
    const float threshold = ControlIn(3);
    const float stayOpen = threshold * ControlIn(4);

    // Frequency ports are logarithmic too, offset the other way: a value of 9 means 2^10 = 1024
    // Hz.
    const float cLP = 1.0f - std::exp(-twoPi * FastPow2(ControlIn(5) + 1.0f) / rate);
    const float cHP = 1.0f - std::exp(-twoPi * FastPow2(ControlIn(6) + 1.0f) / rate);
    const float wet = ControlIn(9);
    // Clamps to 0..1 without a branch: 1.5 gives (1.5 + 1 - 0.5) / 2 = 1, and -0.5 gives (0.5 + 1
    // - 1.5) / 2 = 0.
    const float m = (std::fabs(wet) + 1.0f - std::fabs(wet - 1.0f)) * 0.5f;

    // Starting from the last block's gain lets a block in which the gain only falls report the
    // level it fell from.
    float peak = m_gain;
    float gain = m_gain;
    float envelope = m_envelope;
    int32_t counter = m_holdCounter;
    float offset = m_denormal;
    float lp0 = m_lowPass[0], lp1 = m_lowPass[1];
    float hp0 = m_highPass[0], hp1 = m_highPass[1];
    float* out1 = m_audioOut[0];
    float* out2 = m_audioOut[1];

    for (int i = 0; i < frames; ++i) {
        // A tiny offset of alternating sign keeps the filter states out of the denormal range,
        // where arithmetic can be very slow, without adding up to a constant.
        offset = -offset;
        lp0 += offset;
        lp1 += offset;
        hp0 += offset;
        hp1 += offset;

        lp0 += cLP * (det1[i] - lp0);
        // Taken before hp0 moves: (lp0 - hp0) * (1 - cHP) equals lp0 minus the updated hp0. Below
        // the update, the factor would count twice.
        const float dL = (lp0 - hp0) * (1.0f - cHP);
        hp0 += cHP * (lp0 - hp0);
        lp1 += cLP * (det2[i] - lp1);
        const float dR = (lp1 - hp1) * (1.0f - cHP);
        hp1 += cHP * (lp1 - hp1);

        const float level = std::fmax(std::fabs(dL), std::fabs(dR));
        envelope = std::fmax(r * envelope, level);

        // The countdown starts with the first frame that meets neither condition. With hold = 480,
        // the 480th such frame brings the counter to 0 and the next one to -1.
        if (level > threshold || (envelope > stayOpen && counter >= 1))
            counter = hold;
        else if (counter >= 0)
            counter -= 1;  // stops at -1: hours of silence must not wrap it round

        if (counter >= 0 || envelope > stayOpen) {
            gain += (1.0f - gain) * (1.0f - a);
            peak = std::fmax(peak, gain);
        } else {
            gain *= r;
        }

        if (preview) {
            // Preview plays the filtered detector signal itself, untouched by gain and wet mix.
            out1[i] = dL;
            out2[i] = dR;
        } else {
            out1[i] = in1[i] * gain * m + in1[i] * (1.0f - m);
            out2[i] = in2[i] * gain * m + in2[i] * (1.0f - m);
        }
    }

    m_gain = gain;
    m_envelope = envelope;
    m_holdCounter = counter;
    m_denormal = offset;
    m_lowPass[0] = lp0;
    m_lowPass[1] = lp1;
    m_highPass[0] = hp0;
    m_highPass[1] = hp1;
    SetControlOutValue(0, peak);
}

} // namespace VDSP
