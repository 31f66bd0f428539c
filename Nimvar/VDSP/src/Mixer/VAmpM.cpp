/*
 * Scales a mono signal by a logarithmic gain control and glides to a new gain across the block, so
 * a control move makes no audible step. The node builds the ports and creates voices, while the
 * audio work happens in Voice::ProcessBuffer. That method carries the gain it has reached from one
 * block to the next in m_gain. New runs InitializePorts before returning, because the voice reads
 * control 0 and audio port 0 by number.
 */
#include "VDSP/Mixer/VAmpM.h"

#include "VDSP/DSPTables.h"

#include <cmath>

namespace VDSP {

V_DEFINE_CLASS(VAmpM, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VAmpM)

VAmpM::VAmpM(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VAmpM::~VAmpM() = default;

VAmpM* VAmpM::New()
{
    VAmpM* node = new VAmpM();
    node->InitializePorts();
    return node;
}

VAmpM* VAmpM::Copy() const
{
    VAmpM* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VAmpM::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VAmpM::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(0, new VDSPPortControlIn("Amp", "0 dB", "-oo dB", "36 dB", sc_amp_log), true);
    AddPort(0, new VDSPPortAudioIn("In"), true);
    AddPort(0, new VDSPPortAudioOut("Out"), true);
}

void VAmpM::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VAmpM::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VAmpM::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VAmpM::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VAmpM::Voice

VAmpM::Voice::Voice(VDSPNode* node, int index) : VDSPVoiceTmpl<VAmpM>(node, index), m_gain(0.0f) {}

VAmpM::Voice::~Voice() = default;

void VAmpM::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
}

void VAmpM::Voice::Reset()
{
    VDSPVoice::Reset();
    // The first block after a reset fades in from silence.
    m_gain = 0.0f;
}

void VAmpM::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    if (frames <= 0)
        return;
    // The next line clamps the control to -10..10: an input of 12 gives (22 - 2) / 2 = 10, while 3
    // passes through as (13 - 7) / 2 = 3.
    const float v0 = ControlIn(0);
    const float v = (std::fabs(v0 + 10.0f) - std::fabs(v0 - 10.0f)) * 0.5f;
    // The gain a VConvertAmpLog value stands for, floored at 0.
    const float x = FastPow2(v) - VConvertAmpLog::kGainOffset;
    const float target = (std::fabs(x) + x) * 0.5f;
    const float step = (target - m_gain) * songInfo->m_invOversampledBlockLength;

    const float* in = m_audioIn[0];
    float* out = m_audioOut[0];
    float gain = m_gain;
    // The gain moves before the sample is scaled, so a rise from 0 to 1 over four frames uses
    // 0.25, 0.5, 0.75 and 1.
    for (int i = 0; i < frames; ++i) {
        gain += step;
        out[i] = gain * in[i];
    }
    m_gain = gain;
}

} // namespace VDSP
