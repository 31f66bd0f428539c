/*
 * Wraps a stereo compressor engine as a node with ports, per-voice processing and a transfer-curve
 * display. New() builds the node and then adds its ports, which the constructor does not do. In
 * each block a voice reads the ports by number, turns their values into engine settings, and
 * either runs the engine or copies the input through. The display reads the Input and Ratio ports
 * of one voice and draws a simplified static curve without running the engine. Port numbers are
 * shared by the port setup, the voice and the display, so they have to change together.
 */
#include "VDSP/FXAnalog/VCompressorUrei1176S.h"

#include "HighPassFrequencyText.h"
#include "VDSP/DSPTables.h"
#include "VDSP/StringFixed.h"
#include "VDSP/VDSPNumberText.h"
#include "VDSP/VDSPStrncpy.h"
#include "VFoundation/VStringOut.h"

#include <cmath>
#include <cstring>

namespace VDSP {

// ---------------------------------------------------------------------------
// VCompressorUrei1176S::ConvertRatioMode

V_DEFINE_CLASS_NAMED(VCompressorUrei1176S::ConvertRatioMode, VConvertEnum, "VCompressorUrei1176S::ConvertRatioMode")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VCompressorUrei1176S::ConvertRatioMode)

VCompressorUrei1176S::ConvertRatioMode* VCompressorUrei1176S::ConvertRatioMode::s_ConvertRatioMode = nullptr;

VCompressorUrei1176S::ConvertRatioMode::ConvertRatioMode(VClass* pClass)
    : VConvertEnum(pClass != nullptr ? pClass : TheClass())
{
    ClearItems();
    // Positions in this list match the Ratio port values 0 to 4. ProcessBuffer clamps to that
    // range and the display derives its slope from it, so adding or reordering entries affects
    // both.
    for (const char* name : {"4", "8", "12", "20", "Nuke"})
        AppendItem(name);
}

VCompressorUrei1176S::ConvertRatioMode::~ConvertRatioMode() = default;

VCompressorUrei1176S::ConvertRatioMode* VCompressorUrei1176S::ConvertRatioMode::Get()
{
    return ListedConvertor(s_ConvertRatioMode);
}

// ---------------------------------------------------------------------------
// VCompressorUrei1176S::VConvertFrequencyHP

V_DEFINE_CLASS_NAMED(VCompressorUrei1176S::VConvertFrequencyHP, VDSPPortConvert,
                     "VCompressorUrei1176S::VConvertFrequencyHP")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VCompressorUrei1176S::VConvertFrequencyHP)

VCompressorUrei1176S::VConvertFrequencyHP::VConvertFrequencyHP(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
}

VCompressorUrei1176S::VConvertFrequencyHP::~VConvertFrequencyHP() = default;

const char* VCompressorUrei1176S::VConvertFrequencyHP::GetTypeName()
{
    return "Frequency";
}

const char* VCompressorUrei1176S::VConvertFrequencyHP::GetTypeDescription()
{
    return "(0=0 Hz 100=100 Hz)";
}

void VCompressorUrei1176S::VConvertFrequencyHP::ConvertToText(float value, char* out, int len, float, ConvertType)
{
    HighPassFrequencyText::ToText(value, out, len);
}

float VCompressorUrei1176S::VConvertFrequencyHP::ConvertFromText(const char* text, float, ConvertType)
{
    return HighPassFrequencyText::FromText(text);
}

// ---------------------------------------------------------------------------
// VCompressorUrei1176S

V_DEFINE_CLASS(VCompressorUrei1176S, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VCompressorUrei1176S)

VCompressorUrei1176S::VCompressorUrei1176S(VClass* pClass)
    : VDSPNode(pClass != nullptr ? pClass : TheClass()), m_frequencyHP(new VConvertFrequencyHP())
{
    RegisterOwnedConvert(m_frequencyHP);
}

VCompressorUrei1176S::~VCompressorUrei1176S()
{
    m_frequencyHP->Release();
}

VCompressorUrei1176S* VCompressorUrei1176S::New()
{
    VCompressorUrei1176S* node = new VCompressorUrei1176S();
    node->InitializePorts();
    return node;
}

// Starts from New() so that ports exist before the base assignment. That assignment covers the
// VDSPNode part; m_frequencyHP stays the copy's own object, so the two destructors release
// different converters.
VCompressorUrei1176S* VCompressorUrei1176S::Copy() const
{
    VCompressorUrei1176S* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VCompressorUrei1176S::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VCompressorUrei1176S::InitializePorts()
{
    VDSPNode::InitializePorts();
    // Numbering starts again at 0 for each kind of port. The text arguments are default, minimum
    // and maximum, in that order.
    AddPort(0, new VDSPPortControlIn("Input", "0dB", "-20dB", "40dB", sc_decibel), true);
    AddPort(1, new VDSPPortControlIn("Attack", "0.8ms", "0.02ms", "1.2ms", sc_time_log_fine), true);
    AddPort(2, new VDSPPortControlIn("Release", "100ms", "50ms", "1.2s", sc_time_log), true);
    AddPort(3, new VDSPPortControlIn("Q", 0.5f, 0.0f, 1.0f, sc_double), true);
    AddPort(4, new VDSPPortControlIn("Asym", 0.5f, 0.0f, 1.0f, sc_double), true);
    AddPort(5, new VDSPPortControlIn("Ratio", 0, ConvertRatioMode::Get()), true);
    AddPort(6, new VDSPPortControlIn("Output", "0dB", "-40dB", "20dB", sc_decibel), true);
    AddPort(7, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(8, new VDSPPortControlIn("In", 1.0f, 0.0f, 1.0f, sc_switch), true);
    AddPort(0, new VDSPPortControlOut("Meter"), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VCompressorUrei1176S::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VCompressorUrei1176S::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VCompressorUrei1176S::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VCompressorUrei1176S::GetDescriptorString()
{
    return kDescriptor;
}

bool VCompressorUrei1176S::HasDisplayVisualisation()
{
    return true;
}

// Fills row 0 with x and row 1 with the output level. Without song info, a voice or two rows it
// returns 0 and leaves the curve untouched.
int VCompressorUrei1176S::GetDisplayVisualisation(VArray2<float>& curve, int)
{
    const SongInfo* song = GetSongInfo();
    if (song == nullptr || curve.Rows() < 2 || GetVoiceCount() == 0)
        return 0;
    int index = song->m_displayVoice;
    if (index < 0 || index >= GetVoiceCount())
        index = 0;
    const VDSPVoice* voice = GetVoice(index);

    // The Input drive in decibels moves the knee across the 0..1 axis: the
    // bottom of its range puts it at the top, the top of its range at 0.
    const VDSPPortControlIn* input = GetControlIn(0);
    const float lo = input->GetMin();
    const float span = input->GetMax() - lo;
    const float drive = span != 0.0f ? (voice->ControlIn(0) - lo) / span : 0.0f;
    // The absolute values clamp drive to 0..1 without branches: 0.25 gives (0.25 + 1 - 0.75) * 0.5
    // = 0.25 and a knee at 0.75, while 1.5 gives 1 and a knee at 0.
    const float theta = 1.0f - (std::fabs(drive) + 1.0f - std::fabs(drive - 1.0f)) * 0.5f;
    // Ratio position 0 gives slope 1, a straight line through the knee; position 4 gives 0, a flat
    // ceiling.
    const float slope = (4.0f - voice->ControlIn(5)) * 0.25f;

    const int n = curve.Columns();
    const float step = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(i) * step;
        curve(0, i) = x;
        // Below the knee output equals input; above it the excess is scaled. With the knee at 0.75
        // and slope 0.5, x = 0.9 gives 0.5 * 0.15 + 0.75 = 0.825.
        curve(1, i) = theta >= x ? x : slope * (x - theta) + theta;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// VCompressorUrei1176S::Voice

VCompressorUrei1176S::Voice::Voice(VDSPNode* node, int index) : VDSPVoiceTmpl<VCompressorUrei1176S>(node, index) {}

VCompressorUrei1176S::Voice::~Voice() = default;

void VCompressorUrei1176S::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
}

void VCompressorUrei1176S::Voice::UpdateSampleRate(const SongInfo* songInfo)
{
    VDSPVoice::UpdateSampleRate(songInfo);
    m_comp.setSampleRate(songInfo->m_sampleRate);
}

void VCompressorUrei1176S::Voice::Reset()
{
    VDSPVoice::Reset();
}

void VCompressorUrei1176S::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;

    m_comp.setInputGain(ControlIn(0));
    m_comp.setOutputGain(ControlIn(6));
    // The time ports hold base-2 logarithms, and subtracting 1 before the power halves the result:
    // a stored 3 gives about 4.
    m_comp.setAttackTime(FastPow2(ControlIn(1) - 1.0f));
    m_comp.setReleaseTime(FastPow2(ControlIn(2) - 1.0f));
    m_comp.setQPot(ControlIn(3));
    // clamp(x, 0, 4) = clamp(x - 2, -2, 2) + 2
    const float ratio = ControlIn(5) - 2.0f;
    // The cast cuts off the fraction, so adding 0.5 first rounds to the nearest position: a port
    // value of 2.7 becomes 0.7 + 2.5 = 3.2 and selects 3.
    m_comp.setRatio(static_cast<int>((std::fabs(ratio + 2.0f) - std::fabs(ratio - 2.0f)) * 0.5f + 2.0f + 0.5f));
    const float wet = ControlIn(7);
    m_comp.setMix((std::fabs(wet) + 1.0f - std::fabs(wet - 1.0f)) * 0.5f);

    const float* in1 = m_audioIn[0];
    const float* in2 = m_audioIn[1];
    float* out1 = m_audioOut[0];
    float* out2 = m_audioOut[1];
    if (ControlIn(8) >= 0.5f) {
        m_comp.process(in1, in2, out1, out2, frames);
        SetControlOutValue(0, m_comp.m_meter);
    } else {
        // The frame test keeps a negative count from turning into a huge size_t. The pointer tests
        // skip the copy for in-place buffers, where memcpy onto the same memory is undefined.
        if (frames > 0) {
            if (in1 != out1)
                std::memcpy(out1, in1, sizeof(float) * static_cast<size_t>(frames));
            if (in2 != out2)
                std::memcpy(out2, in2, sizeof(float) * static_cast<size_t>(frames));
        }
        // Clears the meter, which would otherwise keep the last level from before the switch.
        SetControlOutValue(0, 0.0f);
    }
}

} // namespace VDSP
