/*
 * Applies one gain and a stereo width to a pair of channels by blending each output from both
 * inputs. The node sets up two controls and two audio ports in each direction, and its voices do
 * the processing. ProcessBuffer reads the controls once per block and ramps gain and width
 * linearly to them. Both ramps continue from m_gain and m_width, which Reset returns to silence
 * and full width.
 */
#include "VDSP/Mixer/VStereoMixer.h"

#include "VDSP/DSPTables.h"

#include <cmath>

namespace VDSP {

V_DEFINE_CLASS(VStereoMixer, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VStereoMixer)

VStereoMixer::VStereoMixer(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VStereoMixer::~VStereoMixer() = default;

VStereoMixer* VStereoMixer::New()
{
    VStereoMixer* node = new VStereoMixer();
    node->InitializePorts();
    return node;
}

VStereoMixer* VStereoMixer::Copy() const
{
    VStereoMixer* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VStereoMixer::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VStereoMixer::InitializePorts()
{
    // Controls, audio inputs and audio outputs are numbered separately, so each kind starts again
    // at 0. ProcessBuffer reads Amp as control 0 and Width as control 1.
    VDSPNode::InitializePorts();
    AddPort(0, new VDSPPortControlIn("Amp", "0 dB", "-oo dB", "18 dB", sc_amp_log), true);
    AddPort(1, new VDSPPortControlIn("Width", 1.0f, 0.0f, 1.0f, sc_double), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VStereoMixer::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VStereoMixer::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VStereoMixer::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VStereoMixer::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VStereoMixer::Voice

VStereoMixer::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VStereoMixer>(node, index), m_gain(0.0f), m_width(1.0f)
{
}

VStereoMixer::Voice::~Voice() = default;

void VStereoMixer::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
}

void VStereoMixer::Voice::UpdateSampleRate(const SongInfo* songInfo)
{
    VDSPVoice::UpdateSampleRate(songInfo);
}

void VStereoMixer::Voice::Reset()
{
    VDSPVoice::Reset();
    m_gain = 0.0f;
    // Full width equals the Width port's default, so with default controls the first block fades
    // in the gain without also moving the stereo image.
    m_width = 1.0f;
}

void VStereoMixer::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    if (frames <= 0)
        return;
    const float a0 = ControlIn(0);
    const float a = (std::fabs(a0 + 10.0f) - std::fabs(a0 - 10.0f)) * 0.5f;
    const float x = FastPow2(a) - VConvertAmpLog::kGainOffset;
    const float gainTarget = (std::fabs(x) + x) * 0.5f;
    const float w = ControlIn(1);
    // Width is floored at 0 here but has no upper clamp; the top of 1 comes from the port's range.
    const float widthTarget = (std::fabs(w) + w) * 0.5f;
    const float inv = songInfo->m_invOversampledBlockLength;
    const float gainStep = (gainTarget - m_gain) * inv;
    const float widthStep = (widthTarget - m_width) * inv;

    const float* in1 = m_audioIn[0];
    const float* in2 = m_audioIn[1];
    float* out1 = m_audioOut[0];
    float* out2 = m_audioOut[1];
    float gain = m_gain;
    float width = m_width;
    for (int i = 0; i < frames; ++i) {
        gain += gainStep;
        width += widthStep;
        // d is the share of a channel's own input: width 1 gives 1, width 0 gives 0.5 and so the
        // same mono average on both sides. With width 0.5, l = 1 and r = 0 the outputs are 0.75
        // and 0.25 before gain.
        const float d = (width + 1.0f) * 0.5f;
        // Both inputs are read before either output is written: a channel
        // may be processed in place.
        const float l = in1[i];
        const float r = in2[i];
        out1[i] = (d * l + (1.0f - d) * r) * gain;
        out2[i] = (d * r + (1.0f - d) * l) * gain;
    }
    m_gain = gain;
    m_width = width;
}

} // namespace VDSP
