/*
 * Stereo high-pass and low-pass pair with a wet mix, plus the response curve shown for it. A voice
 * refreshes its coefficients at the start of each block, then sends every frame through a one-pole
 * and a state-variable high-pass, next through a biquad low-pass, and blends the result with the
 * input. The display code designs both filters again from the port values, using the same helper
 * functions as the voice, so curve and sound follow the same formulas. The helpers work in
 * fractions of the sample rate.
 */
#include "VDSP/FXAnalog/VFiltersSSLChanS.h"

#include "VDSP/DSPTables.h"

#include <cmath>

namespace VDSP {

namespace {

constexpr float kButterworthQ = 0.70710677f;

// The port value is an exponent of two and the added 1 doubles the result: a value of 9 gives
// about 1024 T.
float HighPassFraction(float T, float hpFreq)
{
    return T * FastPow2(hpFreq + 1.0f);
}

float LowPassFraction(float T, float lpFreq)
{
    return T * FastPow2(lpFreq + 1.0f);
}

// The one-pole coefficient and the state-variable coefficient of the
// high-pass at a fraction of the sample rate.
void HighPassCoeffs(float fh, float& c1, float& F)
{
    c1 = 1.0f - std::exp(-6.2831855f * fh);
    // The bracket equals twice the smaller of fh and 0.125, so F is sin(pi fh) up to an eighth of
    // the sample rate and then stays at sin(pi / 8), about 0.383. For fh = 0.02 the bracket is
    // 0.04 and F about 0.063.
    F = std::sin((fh + 0.125f - std::fabs(fh - 0.125f)) * 1.5707964f);
}

} // namespace

V_DEFINE_CLASS(VFiltersSSLChanS, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFiltersSSLChanS)

VFiltersSSLChanS::VFiltersSSLChanS(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VFiltersSSLChanS::~VFiltersSSLChanS() = default;

VFiltersSSLChanS* VFiltersSSLChanS::New()
{
    VFiltersSSLChanS* node = new VFiltersSSLChanS();
    node->InitializePorts();
    return node;
}

VFiltersSSLChanS* VFiltersSSLChanS::Copy() const
{
    VFiltersSSLChanS* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VFiltersSSLChanS::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VFiltersSSLChanS::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(0, new VDSPPortControlIn("HPIn", "Off", "Off", "On", sc_switch), true);
    AddPort(1, new VDSPPortControlIn("HPFreq", "20hz", "20hz", "1Khz", sc_frequency_log), true);
    AddPort(2, new VDSPPortControlIn("LPIn", "Off", "Off", "On", sc_switch), true);
    AddPort(3, new VDSPPortControlIn("LPFreq", "18Khz", "500hz", "18Khz", sc_frequency_log), true);
    AddPort(4, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VFiltersSSLChanS::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VFiltersSSLChanS::Reset() {}

VDSPNode::VDSPVoice* VFiltersSSLChanS::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VFiltersSSLChanS::GetDescriptorString()
{
    return kDescriptor;
}

// Logarithmic frequency axis of three decades: 0 gives 20 Hz, 0.5 about 632 Hz and 1 gives 20 kHz.
float VFiltersSSLChanS::ConvertToUnitsFromVal01X(float x)
{
    return static_cast<float>(20.0 * std::pow(10.0, 3.0 * static_cast<double>(x)));
}

float VFiltersSSLChanS::ConvertToUnitsFromVal01Y(float y)
{
    return 40.0f * y - 20.0f;
}

float VFiltersSSLChanS::ConvertToVal01FromUnitsX(float hz)
{
    // Inverse of the axis above, held to 0..1. Zero hertz gives minus infinity and a negative one
    // NaN, and fmax turns both into 0.
    return std::fmin(1.0f, std::fmax(0.0f, std::log10(0.05f * hz) / 3.0f));
}

float VFiltersSSLChanS::ConvertToVal01FromUnitsY(float db)
{
    if (std::isnan(db))
        return 0.0f;
    // The difference of absolute values limits db to -20..20: 6 dB gives (26 - 14) / 2 = 6 and
    // hence 0.65. Minus infinity, from a response of exactly zero, makes d NaN, which fmax turns
    // into 0.
    const float d = (std::fabs(db + 20.0f) - std::fabs(db - 20.0f)) * 0.5f;
    return std::fmin(1.0f, std::fmax(0.0f, (d + 20.0f) * 0.025f));
}

// Value at z of (c0 + c1 z + c2 z^2) / (1 + c3 z + c4 z^2), divided by way of the conjugate
// denominator. The coefficients must already be scaled for a leading denominator term of 1.
VComplex VFiltersSSLChanS::Hz(VComplex& z, double* c)
{
    const double zr = z.m_real, zi = z.m_imag;
    const double z2r = zr * zr - zi * zi, z2i = 2.0 * zr * zi;
    const double nr = c[0] + c[1] * zr + c[2] * z2r, ni = c[1] * zi + c[2] * z2i;
    const double dr = 1.0 + c[3] * zr + c[4] * z2r, di = c[3] * zi + c[4] * z2i;
    const double den = dr * dr + di * di;
    return VComplex((nr * dr + ni * di) / den, (ni * dr - nr * di) / den);
}

bool VFiltersSSLChanS::GetDisplayVisualisationPart(int part, VArray2<float>& curve)
{
    // Part 0 is the low-pass and part 1 the high-pass. Another part, or a filter that is switched
    // off, gives a flat line at 0.5, which is 0 dB.
    bool flags[2] = {part == 0, part == 1};
    return GetDisplayVisualisation_Core(flags, curve);
}

// Fills row 0 with the axis position and row 1 with the scaled level, one point per column. It
// returns false and leaves the curve untouched when there is no song, no voice or fewer than two
// rows.
bool VFiltersSSLChanS::GetDisplayVisualisation_Core(bool* flags, VArray2<float>& curve)
{
    const SongInfo* song = GetSongInfo();
    if (song == nullptr || curve.Rows() < 2 || GetVoiceCount() == 0)
        return false;
    int index = song->m_displayVoice;
    // A display voice outside the current range falls back to the first voice.
    if (index < 0 || index >= GetVoiceCount())
        index = 0;
    const Voice* voice = static_cast<const Voice*>(GetVoice(index));
    const float T = song->m_invSampleRate;

    // Designed afresh from the ports: the running filters belong to the audio thread.
    const bool drawLP = flags[0] && voice->ControlIn(2) >= 0.5f;
    const bool drawHP = flags[1] && voice->ControlIn(0) >= 0.5f;
    // These start values describe a filter that passes everything unchanged.
    double lpc[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    double hpc[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    if (drawLP) {
        VFilterEQCommon lp;
        lp.SetCoeffs(VFilterEQCommon::kLowPass, LowPassFraction(T, voice->ControlIn(3)), kButterworthQ, 0.0f);
        lp.GetCoeffs(lpc);
    }
    // The high-pass as it plays: the one-pole (1 - z) / (1 - (1 - c1) z)
    // followed by the state-variable high-pass
    // (1 - z)^2 / (1 + (F^2 + F - 2) z + (1 - F) z^2).
    double onePole[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    if (drawHP) {
        float c1 = 0.0f, F = 0.0f;
        HighPassCoeffs(HighPassFraction(T, voice->ControlIn(1)), c1, F);
        const double f = F;
        onePole[1] = -1.0;
        onePole[3] = -(1.0 - static_cast<double>(c1));
        hpc[1] = -2.0;
        hpc[2] = 1.0;
        hpc[3] = f * f + f - 2.0;
        hpc[4] = 1.0 - f;
    }

    const int n = curve.Columns();
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(i) / static_cast<float>(n);
        const double theta = 2.0 * M_PI * T * ConvertToUnitsFromVal01X(x);
        // z stands for one sample of delay in these polynomials. Using the positive angle only
        // conjugates the response, as the coefficients are real, and the magnitude plotted is the
        // same.
        VComplex z(std::cos(theta), std::sin(theta));
        double hr = 1.0, hi = 0.0;
        if (drawLP) {
            const VComplex h = Hz(z, lpc);
            const double r = hr * h.m_real - hi * h.m_imag;
            hi = hr * h.m_imag + hi * h.m_real;
            hr = r;
        }
        if (drawHP) {
            // Filters in series multiply, so each response is folded into the running complex
            // product.
            for (double* c : {onePole, hpc}) {
                const VComplex h = Hz(z, c);
                const double r = hr * h.m_real - hi * h.m_imag;
                hi = hr * h.m_imag + hi * h.m_real;
                hr = r;
            }
        }
        curve(0, i) = x;
        curve(1, i) = ConvertToVal01FromUnitsY(static_cast<float>(20.0 * std::log10(std::sqrt(hr * hr + hi * hi))));
    }
    return true;
}

// ---------------------------------------------------------------------------
// VFiltersSSLChanS::Voice

VFiltersSSLChanS::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VFiltersSSLChanS>(node, index), m_denormal(1e-8f), m_c1(0.0f), m_F(0.0f), m_z{0.0f, 0.0f},
      m_low{0.0f, 0.0f}, m_band{0.0f, 0.0f}, m_dirty(1), m_lastLPFreq(0.0f), m_lpOn(false), m_lastHPFreq(0.0f),
      m_hpOn(false), m_lastPeriod(0.0f)
{
}

VFiltersSSLChanS::Voice::~Voice() = default;

void VFiltersSSLChanS::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
}

void VFiltersSSLChanS::Voice::Reset()
{
    VDSPVoice::Reset();
    // The low-pass keeps its history; the high-pass section starts afresh.
    m_dirty = 1;
    m_lpOn = m_hpOn = false;
    m_lastLPFreq = m_lastHPFreq = 0.0f;
    m_c1 = m_F = 0.0f;
    m_z[0] = m_z[1] = m_low[0] = m_low[1] = m_band[0] = m_band[1] = 0.0f;
}

// Redesigns a filter only when its frequency or the sample period has changed. Filters that are
// switched off are kept up to date too, so switching one on needs no extra design step.
void VFiltersSSLChanS::Voice::UpdateCoeffs(const SongInfo* songInfo)
{
    const float T = songInfo->m_invSampleRate;
    // A new sample rate changes every fraction of it.
    if (T != m_lastPeriod) {
        m_lastPeriod = T;
        m_dirty = 1;
    }
    m_hpOn = ControlIn(0) >= 0.5f;
    const float hpFreq = ControlIn(1);
    if (m_dirty != 0 || hpFreq != m_lastHPFreq) {
        m_lastHPFreq = hpFreq;
        HighPassCoeffs(HighPassFraction(T, hpFreq), m_c1, m_F);
    }
    m_lpOn = ControlIn(2) >= 0.5f;
    const float lpFreq = ControlIn(3);
    if (m_dirty != 0 || lpFreq != m_lastLPFreq) {
        m_lastLPFreq = lpFreq;
        m_lp.SetCoeffs(VFilterEQCommon::kLowPass, LowPassFraction(T, lpFreq), kButterworthQ, 0.0f);
    }
    // Cleared only after both sections have tested it; clearing it sooner would leave the low-pass
    // with coefficients for the old rate.
    m_dirty = 0;
}

void VFiltersSSLChanS::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    UpdateCoeffs(songInfo);
    const float w = ControlIn(4);
    // Limits the mix to 0..1 without a branch: 1.3 gives (1.3 + 1 - 0.3) / 2 = 1, and -0.5 gives
    // (0.5 + 1 - 1.5) / 2 = 0.
    const float g = (std::fabs(w) + 1.0f - std::fabs(w - 1.0f)) * 0.5f;
    m_denormal = -m_denormal;
    for (int ch = 0; ch < 2; ++ch) {
        m_z[ch] += m_denormal;
        m_low[ch] += m_denormal;
        m_band[ch] += m_denormal;
    }

    const int frames = songInfo->m_oversampledBlockLength;
    const float* in[2] = {m_audioIn[0], m_audioIn[1]};
    float* out[2] = {m_audioOut[0], m_audioOut[1]};
    const float c1 = m_c1, F = m_F;
    float lpOffset = m_lp.m_denormal;
    for (int i = 0; i < frames; ++i) {
        float s[2] = {in[0][i], in[1][i]};
        if (m_hpOn) {
            // One-pole high-pass first, then the state-variable step with unit damping. Low must
            // be updated before h and band after it, or the sound departs from the transfer
            // function that the display uses.
            for (int ch = 0; ch < 2; ++ch) {
                const float h1 = s[ch] - m_z[ch];
                m_z[ch] += c1 * h1;
                m_low[ch] += F * m_band[ch];
                const float h = h1 - m_low[ch] - m_band[ch];
                m_band[ch] += F * h;
                s[ch] = h;
            }
        }
        if (m_lpOn) {
            // The low-pass offset alternates every frame, and its last sign is stored after the
            // loop so that the next block carries on the alternation.
            lpOffset = -lpOffset;
            s[0] = static_cast<float>(m_lp.Process(0, s[0], lpOffset));
            s[1] = static_cast<float>(m_lp.Process(1, s[1], lpOffset));
        }
        out[0][i] = (1.0f - g) * in[0][i] + g * s[0];
        out[1][i] = (1.0f - g) * in[1][i] + g * s[1];
    }
    m_lp.m_denormal = lpOffset;
}

} // namespace VDSP
