/*
 * Filters a voice through a four-stage ladder in which each stage limits the difference between
 * its input and its own state, with a separate limiter on the resonance and a dry/wet mix.
 * ProcessBuffer reads the controls, sets up ramps for cutoff and resonance and runs the frames in
 * a single loop. The display curve does not touch the voice: it evaluates an ideal linear ladder
 * from the port values, using the same mode table for the tap weights.
 */
#include "VDSP/Filter/VFilterSH101.h"

#include "VDSP/VConvertLevel.h"
#include "VDSP/VDSPPortArray.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <algorithm>

namespace VDSP {

using namespace FilterFamily;

namespace {

enum { kDrive, kMode, kPitch, kRes, kFmDepth, kWetMix };

// Four draws of the generator, averaged: -1 .. 1, roughly bell-shaped.
inline float NoiseSample(VRand& r)
{
    // Each draw lies in 2 .. 4, so a quarter of the sum does too, and one subtraction of 3 centres
    // it. Averaging four draws makes values near the ends rare.
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
        r.m_state = r.m_state * 196314163u + 907633515u;
        const uint32_t bits = (r.m_state >> 9) | 0x40000000u;
        float d;
        std::memcpy(&d, &bits, sizeof d);
        sum += d;
    }
    return 0.25f * sum - 3.0f;
}

} // namespace

V_DEFINE_CLASS(VFilterSH101, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFilterSH101)
V_DEFINE_FILTER_MODE_CLASS(VFilterSH101, ModeNames22(), kModeCount22)

VFilterSH101::VFilterSH101(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VFilterSH101::~VFilterSH101() = default;

VFilterSH101* VFilterSH101::New()
{
    VFilterSH101* node = new VFilterSH101();
    node->InitializePorts();
    return node;
}

VFilterSH101* VFilterSH101::Copy() const
{
    VFilterSH101* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VFilterSH101::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VFilterSH101::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(kDrive, new VDSPPortControlIn("Drive", "-6dB", "-00dB", "24dB", VDSPPortArray::sc_amp_log), true);
    AddPort(kMode, new VDSPPortControlIn("Mode", 1, ConvertMode::Get()), true);
    AddPort(kPitch, new VDSPPortControlIn("Pitch", "0 st", "-72 st", "+72 st", VDSPPortArray::sc_pitch_relative), true);
    AddPort(kRes, new VDSPPortControlIn("Res", 0.5f, 0.0f, 1.3f, VDSPPortArray::sc_percentage), true);
    AddPort(kFmDepth, new VDSPPortControlIn("FmDepth", 0.0f, 0.0f, 1.0f, VDSPPortArray::sc_percentage), true);
    AddPort(kWetMix, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, VDSPPortArray::sc_percentage), true);
    AddPort(0, new VDSPPortAudioIn("In"), true);
    AddPort(1, new VDSPPortAudioIn("ModIn"), true);
    AddPort(0, new VDSPPortAudioOut("Out"), true);
}

void VFilterSH101::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VFilterSH101::Reset()
{
    // The host resets the voice itself after the node's reset.
}

VDSPNode::VDSPVoice* VFilterSH101::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VFilterSH101::GetDescriptorString()
{
    return kDescriptor;
}

bool VFilterSH101::HasDisplayVisualisation()
{
    return true;
}

VComplex VFilterSH101::Hs(VComplex s, float wc, float k, const float* c)
{
    using C = std::complex<double>;
    // p is the response of one lowpass stage, the numerator mixes the taps after zero to four
    // stages, and the denominator is the feedback around all four. At s = j wc, p^4 is -1/4, so
    // the denominator 1 - k/4 vanishes at k = 4, where the ideal ladder starts to oscillate. wc
    // must not be zero.
    const C sc(s.m_real, s.m_imag);
    const C p = 1.0 / (1.0 + sc / static_cast<double>(wc));
    const C p2 = p * p;
    const C p4 = p2 * p2;
    const C h = (static_cast<double>(c[0]) + static_cast<double>(c[1]) * p + static_cast<double>(c[2]) * p2 +
                 static_cast<double>(c[3]) * p2 * p + static_cast<double>(c[4]) * p4) /
                (1.0 + static_cast<double>(k) * p4);
    return VComplex(h.real(), h.imag());
}

int VFilterSH101::GetDisplayVisualisation(VArray2<float>& curve, int unused)
{
    (void)unused;
    // The display voice's values are the ports' values: read the ports.
    const double tune = m_songInfo != nullptr ? m_songInfo->m_tune : 440.0;
    const float pitch = GetControlIn(kPitch)->GetValue();
    const float res = GetControlIn(kRes)->GetValue();
    // Pitch counts octaves from the tuning frequency: 440 Hz and pitch 1 give 880 Hz, about 5529
    // radians per second.
    const float wc = static_cast<float>(2.0 * M_PI * tune * std::pow(2.0, static_cast<double>(pitch)));
    const float k = ClampRange(4.0f * res, 0.0f, 32.0f);
    const float* c = MixTable22()[ModeIndex(GetControlIn(kMode)->GetValue(), kModeCount22)].c;
    const int n = curve.Columns();
    // Two rows are needed, position and level. A smaller array is left as it was, and the result
    // is the same 1.
    if (curve.Rows() < 2 || n <= 0)
        return 1;
    for (int j = 0; j < n; ++j) {
        const double x = static_cast<double>(j) / n;
        // Logarithmic axis over three decades from 20 Hz, as 125.66 is 2 pi times 20. x = 0.5 is
        // about 632 Hz, and the last column stops just short of 20 kHz.
        const double w = 125.66371 * std::pow(10.0, 3.0 * x);
        const VComplex h = Hs(VComplex(0.0, w), wc, k, c);
        const double v = 20.0 * std::log10(h.m_real * h.m_real + h.m_imag * h.m_imag);
        // A zero response gives minus infinity, which the clamp turns into -100; a NaN is mapped
        // there as well, so the curve stays finite.
        const double vc = std::isnan(v) ? -100.0 : std::min(60.0, std::max(-100.0, v));
        curve(0, j) = static_cast<float>(x);
        // Maps -80 to 0 and 40 to 1. The clamp above is wider, so values may run from about -0.17
        // to 1.17.
        curve(1, j) = static_cast<float>((vc + 80.0) / 120.0);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// VFilterSH101::Voice

VFilterSH101::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VFilterSH101>(node, index),
      m_c0(0), m_c1(0), m_c2(0), m_c3(0), m_c4(0), m_k(0), m_zi(0), m_zo(0), m_c10(0), m_u(0),
      m_s1(0), m_s2(0), m_s3(0), m_s4(0), m_f(0), m_denormal(1e-8f)
{
    m_noiseA.seed();
    m_noiseB.seed();
}

VFilterSH101::Voice::~Voice() = default;

void VFilterSH101::Voice::SetRandomSeed(uint32_t seed)
{
    // The two generators need different seeds, or both noise signals would be identical. The + 1
    // wraps to 0 at the largest seed.
    m_noiseA.SetFixedSeed(seed);
    m_noiseB.SetFixedSeed(seed + 1u);
}

void VFilterSH101::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    Reset();
}

void VFilterSH101::Voice::Reset()
{
    VDSPVoice::Reset();
    // m_k is cleared along with the cutoff because both are ramped here, so the first block after
    // a reset opens from zero. The noise generators keep running.
    m_k = m_zi = m_zo = m_u = 0.0f;
    m_s1 = m_s2 = m_s3 = m_s4 = 0.0f;
    m_f = 0.0f;
}

void VFilterSH101::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const float* ota = VAnalog::ms_otalim_s_tab;
    const float* diode = VAnalog::ms_diodelim_s_tab;

    m_c10 = songInfo->m_smoothCoef[2];
    const float wet = Clamp01(ControlIn(kWetMix));
    const float dry = 1.0f - wet;
    // Drive is an exponent: each unit doubles the gain. Subtracting the offset could take very
    // small gains below zero, which PosPart prevents.
    const float gin = PosPart(FastPow2(ClampSym(ControlIn(kDrive), 10.0f)) - VConvertAmpLog::kGainOffset);
    float nl = 0.0f;
    // Without this per-voice value nl stays 0 and the noise terms vanish. The cubic law gives 4
    // for a value of 0.5 and 32 for 1.
    if (songInfo->m_voiceValues[5] != nullptr) {
        const float v = PosPart(songInfo->m_voiceValues[5][m_index]);
        nl = 32.0f * v * v * v;
    }
    const MixRow& row = MixTable22()[ModeIndex(ControlIn(kMode), kModeCount22)];
    m_c0 = row.c[0];
    m_c1 = row.c[1];
    m_c2 = row.c[2];
    m_c3 = row.c[3];
    m_c4 = row.c[4];
    const float invN = songInfo->m_invOversampledBlockLength;
    // Cutoff as a fraction of the sample rate: 440 Hz at 48 kHz is about 0.0092. The pitch is held
    // to 12 octaves either way before the power is taken.
    const float fn = Clamp01(songInfo->m_invSampleRate * songInfo->m_tune * FastPow2(ClampSym(ControlIn(kPitch), 12.0f)));
    const float df = (fn - m_f) * invN;
    const float dk = (ClampRange(4.03f * ControlIn(kRes), 0.0f, 32.0f) - m_k) * invN;

    // The sign alternates from block to block, so these offsets keep the recirculating values off
    // the denormal range without adding up.
    m_denormal = -m_denormal;
    m_s1 += m_denormal;
    m_s2 += m_denormal;
    m_s3 += m_denormal;
    m_s4 += m_denormal;
    m_zi += m_denormal;
    m_zo += m_denormal;

    // Depth 0 gives 2^-8 - 0.00390625 = 0, so the modulation is fully off; 0.5 gives about 0.059
    // and 1 about 0.996. The factor 48000 / sample rate keeps the sweep the same in Hz at any
    // rate.
    const float a = 48000.0f * songInfo->m_invSampleRate *
                    (std::pow(2.0f, 8.0f * (PosPart(ControlIn(kFmDepth)) - 1.0f)) - 0.00390625f);
    // 0.03125 is 1/32 and undoes the factor 32 applied to the input in the loop, which sets the
    // level at which the limiters are driven.
    const float w = wet * 0.03125f;

    const int frames = songInfo->m_oversampledBlockLength;
    const float* in = InputOrSilence(m_audioIn[0], songInfo);
    const float* mod = InputOrSilence(m_audioIn[1], songInfo);
    const float* aux = songInfo->m_auxBuffer;
    float* out = m_audioOut[0];
    const float c10 = m_c10;
    float f = m_f, k = m_k, zi = m_zi, zo = m_zo, u = m_u;
    float s1 = m_s1, s2 = m_s2, s3 = m_s3, s4 = m_s4;
    for (int n = 0; n < frames; ++n) {
        const float x = in[n];
        const float m = mod[n];
        f += df;
        k += dk;
        float nA = 0.0f, nB = 0.0f;
        // The generators advance only when the auxiliary buffer exists. e is common to both
        // signals, while the random parts differ.
        if (aux != nullptr) {
            const float e = aux[n];
            nA = nl * (NoiseSample(m_noiseA) + e);
            nB = nl * (NoiseSample(m_noiseB) + e);
        }
        const float fc = ClampRange(f + a * m, 0.0f, 0.25f);
        const float F = OnePoleF(fc);
        const float g = LadderGain(F);
        // The highpass memory zi is subtracted here and then moved towards the input, which
        // removes offsets before they reach the resonance loop.
        const float xi = 32.0f * gin * x + nA - zi;
        zi += c10 * xi;
        const float up = u;
        // The feedback uses s4 from the previous frame. The polynomial trims the loop gain as F
        // rises, and the diode table limits only the feedback, not the input.
        u = xi - VAnalog::TableLookup(k * s4 * (1.00175f + F * (-0.0635353f + F * (-0.0408209f - 0.22f * F))), diode);
        const float s1p = s1;
        // The limiter acts on the difference between the blended input and the state, so it
        // governs how fast the stage can move. The weights 0.26 and 0.74 sum to 1, so a steady
        // input equal to the state leaves a difference of zero apart from the noise.
        s1 += g * VAnalog::TableLookup(0.26f * up + 0.74f * u - s1 + nB, ota);
        // Saved before the update, as the third stage blends the old and new outputs of the
        // second. The fourth stage has no successor and needs no copy.
        const float s2p = s2;
        s2 += g * VAnalog::TableLookup(0.26f * s1p + 0.74f * s1 - s2 + nA, ota);
        const float s3p = s3;
        s3 += g * VAnalog::TableLookup(0.26f * s2p + 0.74f * s2 - s3 + nB, ota);
        s4 += g * VAnalog::TableLookup(0.26f * s3p + 0.74f * s3 - s4 + nA, ota);
        const float y = m_c0 * u + m_c1 * s1 + m_c2 * s2 + m_c3 * s3 + m_c4 * s4 - zo;
        zo += c10 * y;
        // x was read at the top of the frame, so the dry part is the plain input without drive or
        // highpass.
        out[n] = w * y + dry * x;
    }
    // Hands the state to the next block; f and k are stored at the values their ramps reached,
    // from which the next steps are computed.
    m_f = f;
    m_k = k;
    m_zi = zi;
    m_zo = zo;
    m_u = u;
    m_s1 = s1;
    m_s2 = s2;
    m_s3 = s3;
    m_s4 = s4;
}

} // namespace VDSP
