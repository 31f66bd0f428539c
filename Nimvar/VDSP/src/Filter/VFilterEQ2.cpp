/*
 * Implements a one-band equaliser node with nine selectable responses. The node owns the ports and
 * draws the response curve, while its voice owns the running filter. Once per block the voice
 * turns its four controls into type, normalised frequency, Q and gain, passes them to the
 * coefficient design, then filters sample by sample. The display uses the same conversion with a
 * temporary filter, so drawing leaves the running filter's history alone.
 */
#include "VDSP/Filter/VFilterEQ2.h"

#include "VDSP/DSPTables.h"

#include <cmath>

namespace VDSP {

// ---------------------------------------------------------------------------
// VFilterEQ2::ConvertMode

V_DEFINE_CLASS_NAMED(VFilterEQ2::ConvertMode, VConvertEnum, "VFilterEQ2::ConvertMode")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFilterEQ2::ConvertMode)

VFilterEQ2::ConvertMode* VFilterEQ2::ConvertMode::s_ConvertMode = nullptr;

VFilterEQ2::ConvertMode::ConvertMode(VClass* pClass) : VConvertEnum(pClass != nullptr ? pClass : TheClass())
{
    ClearItems();
    // The position of a name is the number that UpdateCoeffs rounds to a filter type, so moving a
    // name makes it select another response.
    for (const char* name :
         {"Bell", "Low Shelf", "High Shelf", "LPF", "BPF", "BPF 0dB", "HPF", "Notch", "Allpass"})
        AppendItem(name);
}

VFilterEQ2::ConvertMode::~ConvertMode() = default;

VFilterEQ2::ConvertMode* VFilterEQ2::ConvertMode::Get()
{
    return ListedConvertor(s_ConvertMode);
}

// ---------------------------------------------------------------------------
// VFilterEQ2

V_DEFINE_CLASS(VFilterEQ2, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFilterEQ2)

VFilterEQ2::VFilterEQ2(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VFilterEQ2::~VFilterEQ2() = default;

VFilterEQ2* VFilterEQ2::New()
{
    VFilterEQ2* node = new VFilterEQ2();
    node->InitializePorts();
    return node;
}

VFilterEQ2* VFilterEQ2::Copy() const
{
    VFilterEQ2* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VFilterEQ2::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VFilterEQ2::InitializePorts()
{
    VDSPNode::InitializePorts();
    // The voice reads the controls by these numbers. Control inputs, audio inputs and audio
    // outputs are counted separately, hence three ports with index 0.
    AddPort(0, new VDSPPortControlIn("Mode", 0, ConvertMode::Get()), true);
    AddPort(1, new VDSPPortControlIn("Freq", 0.0f, -4.0f, 4.5f, sc_frequency_pitch), true);
    // Built below its minimum: the port starts at Q 0.5.
    AddPort(2, new VDSPPortControlIn("Q", 0.25f, 0.5f, 4.0f, sc_double_log), true);
    AddPort(3, new VDSPPortControlIn("Gain", 0.0f, -15.0f, 15.0f, sc_decibel), true);
    AddPort(0, new VDSPPortAudioIn("In"), true);
    AddPort(0, new VDSPPortAudioOut("Out"), true);
}

void VFilterEQ2::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VFilterEQ2::Reset() {}

VDSPNode::VDSPVoice* VFilterEQ2::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VFilterEQ2::GetDescriptorString()
{
    return kDescriptor;
}

float VFilterEQ2::ConvertToUnitsFromVal01X(float x)
{
    // Three decades on a log axis: 0 gives 20 Hz, 0.5 about 632 Hz and 1 gives 20 kHz.
    return static_cast<float>(20.0 * std::pow(10.0, 3.0 * static_cast<double>(x)));
}

float VFilterEQ2::ConvertToVal01FromUnitsY(float db)
{
    if (std::isnan(db))
        return 0.0f;
    // Clamps to -20..20 dB, then maps to 0..1: 6 dB gives (26 - 14) / 2 = 6 and 26 * 0.025 = 0.65.
    // For -inf, a zero magnitude, the difference is NaN; fmax then returns 0, the bottom edge.
    const float d = (std::fabs(db + 20.0f) - std::fabs(db - 20.0f)) * 0.5f;
    return std::fmin(1.0f, std::fmax(0.0f, (d + 20.0f) * 0.025f));
}

// Evaluates (c0 + c1 z + c2 z^2) / (1 + c3 z + c4 z^2), with z in the role of the one-sample
// delay. The caller passes e^(+j theta) rather than e^(-j theta); with real coefficients that just
// conjugates the result and leaves the magnitude as it is.
VComplex VFilterEQ2::Hz(VComplex& z, double* c)
{
    const double zr = z.m_real, zi = z.m_imag;
    const double z2r = zr * zr - zi * zi, z2i = 2.0 * zr * zi;
    const double nr = c[0] + c[1] * zr + c[2] * z2r, ni = c[1] * zi + c[2] * z2i;
    const double dr = 1.0 + c[3] * zr + c[4] * z2r, di = c[3] * zi + c[4] * z2i;
    const double den = dr * dr + di * di;
    return VComplex((nr * dr + ni * di) / den, (ni * dr - nr * di) / den);
}

bool VFilterEQ2::GetDisplayVisualisationPart(VArray2<float>& curve)
{
    const SongInfo* song = GetSongInfo();
    if (song == nullptr || curve.Rows() < 2 || GetVoiceCount() == 0)
        return false;
    // Voice 0 is a valid fallback because a voice count of 0 has already returned.
    int index = song->m_displayVoice;
    if (index < 0 || index >= GetVoiceCount())
        index = 0;
    const Voice* voice = static_cast<const Voice*>(GetVoice(index));
    const float T = song->m_invSampleRate;
    VFilterEQCommon filter;
    voice->UpdateCoeffs(T, filter);
    double c[5];
    filter.GetCoeffs(c);

    const int n = curve.Columns();
    for (int i = 0; i < n; ++i) {
        const float x = std::fmin(1.0f, std::fmax(0.0f, static_cast<float>(i) / static_cast<float>(n)));
        const double theta = 2.0 * M_PI * T * ConvertToUnitsFromVal01X(x);
        VComplex z(std::cos(theta), std::sin(theta));
        const VComplex h = Hz(z, c);
        const double db = 20.0 * std::log10(std::sqrt(h.m_real * h.m_real + h.m_imag * h.m_imag));
        curve(0, i) = x;
        curve(1, i) = ConvertToVal01FromUnitsY(static_cast<float>(db));
    }
    return true;
}

// ---------------------------------------------------------------------------
// VFilterEQ2::Voice

VFilterEQ2::Voice::Voice(VDSPNode* node, int index) : VDSPVoiceTmpl<VFilterEQ2>(node, index) {}

VFilterEQ2::Voice::~Voice() = default;

void VFilterEQ2::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
}

void VFilterEQ2::Voice::Reset()
{
    VDSPVoice::Reset();
    // Clear also forgets the stored type, so the next block designs its coefficients again.
    m_filter.Clear();
}

void VFilterEQ2::Voice::UpdateCoeffs(float T, VFilterEQCommon& filter) const
{
    const float mode = ControlIn(0);
    // Clamp to 0..8 without a branch: 12 gives (12 + 8 - 4) / 2 = 8, and -2 gives (2 + 8 - 10) / 2
    // = 0.
    const float clamped = (std::fabs(mode) + 8.0f - std::fabs(mode - 8.0f)) * 0.5f;
    const int type = static_cast<int>(clamped + 0.5f);
    // Cycles per sample. The control counts octaves from 800 Hz, so 0 at 48 kHz gives about 2 *
    // 400 / 48000 = 0.0167.
    const float f = FastPow2(1.0f + ControlIn(1)) * T * 400.0f;
    filter.SetCoeffs(type, f, ControlIn(2), ControlIn(3));
}

void VFilterEQ2::Voice::UpdateCoeffs(float T)
{
    UpdateCoeffs(T, m_filter);
}

void VFilterEQ2::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    UpdateCoeffs(songInfo->m_invSampleRate);
    const int frames = songInfo->m_oversampledBlockLength;
    const float* in = m_audioIn[0];
    float* out = m_audioOut[0];
    float offset = m_filter.m_denormal;
    for (int i = 0; i < frames; ++i) {
        // The tiny offset alternates in sign so that it averages out; storing it after the loop
        // carries the alternation into the next block.
        offset = -offset;
        out[i] = static_cast<float>(m_filter.Process(0, in[i], offset));
    }
    m_filter.m_denormal = offset;
}

} // namespace VDSP
