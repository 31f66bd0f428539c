/*
 * Four-band stereo equaliser node, with converters that give its gain and Q ports a warped scale.
 * In each block a voice compares the port values with the ones it last designed for, redesigns the
 * bands that changed, and runs the switched-in bands in series from low to high before mixing with
 * the dry input. DesignBand is shared by the audio path and the curve display, so both get their
 * coefficients from the same port mapping. The display designs into local storage and leaves the
 * filter state alone. InitializePorts must run before either path, since both read the ports by
 * the enum values below.
 */
#include "VDSP/FXAnalog/VEQSSLESeriesS.h"

#include "VDSP/DSPTables.h"
#include "VDSP/FXAnalog/VSSLEqCommon.h"
#include "VDSP/VDSPNumberText.h"
#include "VFoundation/VStringOut.h"

#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace VDSP {

namespace {

// Rounding to nearest for the designs (the audio thread rounds downward);
// the caller's environment comes back on every way out.
class RoundToNearest
{
public:
    RoundToNearest()
    {
        std::fegetenv(&m_saved);
        std::fesetround(FE_TONEAREST);
    }
    // fesetenv brings back the whole environment, so exception flags raised during a design are
    // dropped along with the rounding mode.
    ~RoundToNearest() { std::fesetenv(&m_saved); }
    RoundToNearest(const RoundToNearest&) = delete;
    RoundToNearest& operator=(const RoundToNearest&) = delete;

private:
    std::fenv_t m_saved;
};

void CopyOut(const char* text, char* out, int len)
{
    if (out == nullptr || len < 1)
        return;
    // strncpy adds no terminator when the text fills the space, hence the explicit one: "12 dB"
    // with len 4 comes out as "12 ".
    std::strncpy(out, text, static_cast<size_t>(len - 1));
    out[len - 1] = '\0';
}

// Turns a stored gain into decibels along a tangent: 0 gives 0 dB, 0.5 about 5.4 dB and 1 about 20
// dB, so control is finest near zero. VConvertSSLDecibel::ConvertFromText holds the inverse, and
// the two angle constants must stay reciprocal.
float GainDb(float v)
{
    return static_cast<float>(8.0 * std::tan(1.19029 * static_cast<double>(v)));
}

// Control input numbers, four per band, running from 0 to 17. The two middle bands share the order
// Q, Freq, Gain, In, which DesignBand relies on when it adds 1 and 2 to a base.
enum
{
    kLFBell = 0, kLFFreq, kLFGain, kLFIn,
    kLMFQ, kLMFFreq, kLMFGain, kLMFIn,
    kHMFQ, kHMFFreq, kHMFGain, kHMFIn,
    kHFBell, kHFFreq, kHFGain, kHFIn,
    kSidechain, kWetMix
};

} // namespace

// ---------------------------------------------------------------------------
// VConvertSSLDecibel

V_DEFINE_CLASS(VConvertSSLDecibel, VDSPPortConvert)

VConvertSSLDecibel* VConvertSSLDecibel::s_conv = nullptr;

void VConvertSSLDecibel::InitializeClass()
{
    if (s_conv == nullptr)
        s_conv = new VConvertSSLDecibel();
}

void VConvertSSLDecibel::UninitializeClass()
{
    if (s_conv != nullptr)
        s_conv->Release();
    s_conv = nullptr;
}

VConvertSSLDecibel::VConvertSSLDecibel(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}

VConvertSSLDecibel::~VConvertSSLDecibel() = default;

const char* VConvertSSLDecibel::GetTypeName()
{
    return "dB";
}

const char* VConvertSSLDecibel::GetTypeDescription()
{
    return "(gain)";
}

float VConvertSSLDecibel::ConvertFromText(const char* text, float, ConvertType)
{
    if (text == nullptr)
        return 0.0f;
    char stripped[8];
    int n = 0;
    // Collects the first three non-blank characters in upper case, so "- oo dB" also matches
    // "-OO". The unsigned char casts matter because the ctype functions are undefined for negative
    // char values.
    for (const char* p = text; *p != '\0' && n < 3; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p)))
            stripped[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    stripped[n] = '\0';
    double x;
    if (std::strcmp(stripped, "-OO") == 0 || std::strcmp(stripped, "-00") == 0) {
        // x is decibels divided by 8, so minus infinity is entered as -144 dB, the limit
        // ConvertToText uses for "-oo".
        x = -18.0;
    } else {
        int end = 0;
        x = NextConvertFromTextSI(0, end, text) * 0.125;
    }
    // Inverse of GainDb: 6 dB gives x = 0.75, an arctangent of 0.6435 and a stored value of about
    // 0.54.
    return static_cast<float>(std::atan(x) * 0.8401313965504205);
}

void VConvertSSLDecibel::ConvertToText(float value, char* out, int len, float, ConvertType)
{
    const float db = GainDb(value);
    char text[40];
    if (db < -144.0f) {
        std::strcpy(text, "-oo");
    } else if (std::fabs(db) < 1e-8f) {
        std::strcpy(text, "0");
    } else {
        VStringOut::float2string(db, text, 4, false);
    }
    std::strcat(text, " dB");
    CopyOut(text, out, len);
}

// ---------------------------------------------------------------------------
// VConvertSSLQ

V_DEFINE_CLASS(VConvertSSLQ, VDSPPortConvert)

VConvertSSLQ* VConvertSSLQ::s_conv = nullptr;

void VConvertSSLQ::InitializeClass()
{
    if (s_conv == nullptr)
        s_conv = new VConvertSSLQ();
}

void VConvertSSLQ::UninitializeClass()
{
    if (s_conv != nullptr)
        s_conv->Release();
    s_conv = nullptr;
}

VConvertSSLQ::VConvertSSLQ(VClass* pClass) : VDSPPortConvert(pClass != nullptr ? pClass : TheClass()) {}

VConvertSSLQ::~VConvertSSLQ() = default;

const char* VConvertSSLQ::GetTypeName()
{
    return "Q";
}

const char* VConvertSSLQ::GetTypeDescription()
{
    return "(quality)";
}

float VConvertSSLQ::ConvertFromText(const char* text, float, ConvertType)
{
    int end = 0;
    const float q = NextConvertFromTextSI(0, end, text);
    // Stored as the negative natural logarithm, so 1.0 gives 0, 2.5 about -0.92 and 0.5 about
    // 0.69. This is why the Q ports name 2.5 as their minimum. The floor keeps the logarithm
    // finite for zero, negative or NaN input.
    return static_cast<float>(-std::log(std::fmax(q, 1e-6f)));
}

void VConvertSSLQ::ConvertToText(float value, char* out, int len, float, ConvertType)
{
    char text[40];
    VStringOut::float2string(std::exp(-static_cast<double>(value)), text, 4, false);
    CopyOut(text, out, len);
}

// ---------------------------------------------------------------------------
// VEQSSLESeriesS

V_DEFINE_CLASS(VEQSSLESeriesS, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VEQSSLESeriesS)

VEQSSLESeriesS::VEQSSLESeriesS(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VEQSSLESeriesS::~VEQSSLESeriesS() = default;

VEQSSLESeriesS* VEQSSLESeriesS::New()
{
    VEQSSLESeriesS* node = new VEQSSLESeriesS();
    node->InitializePorts();
    return node;
}

VEQSSLESeriesS* VEQSSLESeriesS::Copy() const
{
    VEQSSLESeriesS* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VEQSSLESeriesS::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VEQSSLESeriesS::InitializePorts()
{
    VDSPNode::InitializePorts();
    // Making the class records first lets their InitializeClass make the
    // shared instances; a constructor reaching it mid-assignment would leak one.
    VConvertSSLDecibel::TheClass();
    VConvertSSLQ::TheClass();
    // Covers the case where InitializeClass did not leave an instance; an existing one is kept, so
    // the ports of different nodes share it.
    if (VConvertSSLDecibel::s_conv == nullptr)
        VConvertSSLDecibel::s_conv = new VConvertSSLDecibel();
    if (VConvertSSLQ::s_conv == nullptr)
        VConvertSSLQ::s_conv = new VConvertSSLQ();
    VConvertSSLDecibel* db = VConvertSSLDecibel::s_conv;
    VConvertSSLQ* q = VConvertSSLQ::s_conv;
    AddPort(kLFBell, new VDSPPortControlIn("LF-Bell", "Off", "Off", "On", sc_switch), true);
    AddPort(kLFFreq, new VDSPPortControlIn("LF-Freq", "200hz", "40hz", "600hz", sc_frequency_log), true);
    AddPort(kLFGain, new VDSPPortControlIn("LF-Gain", "0dB", "-16.5dB", "16.5dB", db), true);
    AddPort(kLFIn, new VDSPPortControlIn("LF-In", "Off", "Off", "On", sc_switch), true);
    AddPort(kLMFQ, new VDSPPortControlIn("LMF-Q", "1.0", "2.5", "0.5", q), true);
    AddPort(kLMFFreq, new VDSPPortControlIn("LMF-Freq", "0.8khz", "0.02khz", "8khz", sc_frequency_log), true);
    AddPort(kLMFGain, new VDSPPortControlIn("LMF-Gain", "0dB", "-20dB", "20dB", db), true);
    AddPort(kLMFIn, new VDSPPortControlIn("LMF-In", "Off", "Off", "On", sc_switch), true);
    AddPort(kHMFQ, new VDSPPortControlIn("HMF-Q", "1.0", "2.5", "0.5", q), true);
    AddPort(kHMFFreq, new VDSPPortControlIn("HMF-Freq", "2.5khz", "0.6khz", "14khz", sc_frequency_log), true);
    AddPort(kHMFGain, new VDSPPortControlIn("HMF-Gain", "0dB", "-20dB", "20dB", db), true);
    AddPort(kHMFIn, new VDSPPortControlIn("HMF-In", "Off", "Off", "On", sc_switch), true);
    AddPort(kHFBell, new VDSPPortControlIn("HF-Bell", "Off", "Off", "On", sc_switch), true);
    AddPort(kHFFreq, new VDSPPortControlIn("HF-Freq", "4khz", "0.6khz", "14khz", sc_frequency_log), true);
    AddPort(kHFGain, new VDSPPortControlIn("HF-Gain", "0dB", "-20dB", "20dB", db), true);
    AddPort(kHFIn, new VDSPPortControlIn("HF-In", "Off", "Off", "On", sc_switch), true);
    AddPort(kSidechain, new VDSPPortControlIn("Sidechain", "Off", "Off", "On", sc_switch), true);
    AddPort(kWetMix, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VEQSSLESeriesS::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VEQSSLESeriesS::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VEQSSLESeriesS::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VEQSSLESeriesS::GetDescriptorString()
{
    return kDescriptor;
}

float VEQSSLESeriesS::ConvertToUnitsFromVal01X(float x)
{
    // Logarithmic axis over three decades: 0 is 20 Hz, 0.5 about 632 Hz and 1 is 20 kHz.
    return static_cast<float>(20.0 * std::pow(10.0, 3.0 * static_cast<double>(x)));
}

float VEQSSLESeriesS::ConvertToUnitsFromVal01Y(float y)
{
    return 40.0f * y - 20.0f;
}

float VEQSSLESeriesS::ConvertToVal01FromUnitsX(float hz)
{
    // 0.05 * hz is the frequency relative to 20 Hz: 200 Hz gives log10(10) / 3, about 0.33. For 0
    // Hz the logarithm is minus infinity and the clamp returns 0.
    return std::fmin(1.0f, std::fmax(0.0f, std::log10(0.05f * hz) / 3.0f));
}

float VEQSSLESeriesS::ConvertToVal01FromUnitsY(float db)
{
    if (std::isnan(db))
        return 0.0f;
    // Levels beyond 20 dB either way sit on the edge of the plot; 5 dB gives 25 * 0.025 = 0.625.
    const float d = std::fmin(20.0f, std::fmax(-20.0f, db));
    return std::fmin(1.0f, std::fmax(0.0f, (d + 20.0f) * 0.025f));
}

bool VEQSSLESeriesS::HasDisplayVisualisation()
{
    return true;
}

int VEQSSLESeriesS::GetDisplayVisualisation(VArray2<float>& curve, int)
{
    const bool all[4] = {true, true, true, true};
    return GetDisplayVisualisation_Core(all, curve) ? 1 : 0;
}

bool VEQSSLESeriesS::GetDisplayVisualisationPart(int band, VArray2<float>& curve)
{
    const bool flags[4] = {band == 0, band == 1, band == 2, band == 3};
    return GetDisplayVisualisation_Core(flags, curve);
}

// Evaluates (c0 + c1 z + c2 z^2) / (1 + c3 z + c4 z^2) by multiplying with the conjugate of the
// denominator. The filter's own response uses negative powers of z; on the unit circle, with real
// coefficients, that is the conjugate, so the magnitude is the same and the phase is mirrored.
VComplex VEQSSLESeriesS::Hz(VComplex& z, double* c)
{
    const double zr = z.m_real, zi = z.m_imag;
    const double z2r = zr * zr - zi * zi, z2i = 2.0 * zr * zi;
    const double nr = c[0] + c[1] * zr + c[2] * z2r, ni = c[1] * zi + c[2] * z2i;
    const double dr = 1.0 + c[3] * zr + c[4] * z2r, di = c[3] * zi + c[4] * z2i;
    const double den = dr * dr + di * di;
    return VComplex((nr * dr + ni * di) / den, (ni * dr - nr * di) / den);
}

// Plots the combined magnitude of the requested bands, fully wet. Returns false and leaves the
// curve as it was when there is no song info, no voice or fewer than two rows.
bool VEQSSLESeriesS::GetDisplayVisualisation_Core(const bool* bands, VArray2<float>& curve)
{
    const SongInfo* song = GetSongInfo();
    if (song == nullptr || curve.Rows() < 2 || GetVoiceCount() == 0)
        return false;
    int index = song->m_displayVoice;
    if (index < 0 || index >= GetVoiceCount())
        index = 0;
    const Voice* voice = static_cast<const Voice*>(GetVoice(index));

    double coeffs[4][5];
    bool counted[4];
    {
        RoundToNearest nearest;
        for (int k = 0; k < 4; ++k) {
            // A band that is not requested or is switched out is not designed; its coefficients
            // stay uninitialised, so the loop below has to test counted before using them.
            counted[k] = bands[k] && voice->BandIn(k);
            if (counted[k])
                voice->DesignBand(k, song->m_sampleRate, coeffs[k]);
        }
    }
    const int n = curve.Columns();
    const float invN = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(i) * invN;
        const double theta = 6.2831855f * ConvertToUnitsFromVal01X(x) * song->m_invSampleRate;
        VComplex z(std::cos(theta), std::sin(theta));
        double hr = 1.0, hi = 0.0;
        for (int k = 0; k < 4; ++k) {
            if (!counted[k])
                continue;
            const VComplex h = Hz(z, coeffs[k]);
            // Complex product of the responses, as filters in series multiply. r holds the new
            // real part until the imaginary part has used the old hr.
            const double r = hr * h.m_real - hi * h.m_imag;
            hi = hr * h.m_imag + hi * h.m_real;
            hr = r;
        }
        curve(0, i) = x;
        curve(1, i) = ConvertToVal01FromUnitsY(static_cast<float>(20.0 * std::log10(std::sqrt(hr * hr + hi * hi))));
    }
    return true;
}

// ---------------------------------------------------------------------------
// VEQSSLESeriesS::Voice

VEQSSLESeriesS::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VEQSSLESeriesS>(node, index), m_recompute(true), m_lowBell(false), m_lowFreq(0.0f),
      m_lowGain(0.0f), m_lowIn(false), m_lmFreq(0.0f), m_lmGain(0.0f), m_lmQ(0.0f), m_lmIn(false), m_hmFreq(0.0f),
      m_hmGain(0.0f), m_hmQ(0.0f), m_hmIn(false), m_highBell(false), m_highFreq(0.0f), m_highGain(0.0f),
      m_highIn(false)
{
}

VEQSSLESeriesS::Voice::~Voice() = default;

void VEQSSLESeriesS::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    // The sample rate feeds the designs but is not among the values UpdateCoeffs compares, so a
    // change in it needs this flag.
    m_recompute = true;
}

void VEQSSLESeriesS::Voice::Reset()
{
    VDSPVoice::Reset();
    // Histories stay; every band is designed again at the next block.
    m_recompute = true;
}

bool VEQSSLESeriesS::Voice::BandIn(int band) const
{
    static const int kInPort[4] = {kLFIn, kLMFIn, kHMFIn, kHFIn};
    return ControlIn(kInPort[band]) >= 0.5f;
}

// Reads the ports directly rather than the cached members, which lets the display call it without
// disturbing the voice. Both callers set the rounding mode first.
void VEQSSLESeriesS::Voice::DesignBand(int band, double fs, double* c) const
{
    double b[3], a[3];
    switch (band) {
    case 0: {
        // Frequency ports hold base-2 logarithms, and adding 1 doubles the power: a stored 9 gives
        // about 1024.
        const double f = FastPow2(ControlIn(kLFFreq) + 1.0f);
        const double db = GainDb(ControlIn(kLFGain));
        if (ControlIn(kLFBell) >= 0.5f)
            VSSLEqCommon::SSLlowbell(f, db, fs, b, a);
        else
            VSSLEqCommon::SSLlowshelf(f, db, fs, b, a);
        break;
    }
    case 1:
    case 2: {
        const int base = band == 1 ? kLMFQ : kHMFQ;
        const double f = FastPow2(ControlIn(base + 1) + 1.0f);
        const double q = std::exp(-static_cast<double>(ControlIn(base)));
        VSSLEqCommon::SSLpeak(f, q, GainDb(ControlIn(base + 2)), fs, b, a);
        break;
    }
    default: {
        const double f = FastPow2(ControlIn(kHFFreq) + 1.0f);
        const double db = GainDb(ControlIn(kHFGain));
        if (ControlIn(kHFBell) >= 0.5f)
            VSSLEqCommon::SSLhighbell(f, db, fs, b, a);
        else
            VSSLEqCommon::SSLhighshelf(f, db, fs, b, a);
        break;
    }
    }
    // a[0] is not carried over: Hz and BandPair::Process both take the leading feedback
    // coefficient as 1.
    c[0] = b[0];
    c[1] = b[1];
    c[2] = b[2];
    c[3] = a[1];
    c[4] = a[2];
}

// Refreshes the In flags and redesigns the bands whose bell switch, frequency, gain or Q differs
// from the last design. A switched-out band is kept up to date too, so switching it in needs no
// design.
void VEQSSLESeriesS::Voice::UpdateCoeffs(const SongInfo* songInfo)
{
    const double fs = songInfo->m_sampleRate;
    bool redesign[4];

    const bool lowBell = ControlIn(kLFBell) >= 0.5f;
    m_lowIn = ControlIn(kLFIn) >= 0.5f;
    redesign[0] = m_recompute || lowBell != m_lowBell || ControlIn(kLFFreq) != m_lowFreq ||
                  ControlIn(kLFGain) != m_lowGain;
    if (redesign[0]) {
        m_lowBell = lowBell;
        m_lowFreq = ControlIn(kLFFreq);
        m_lowGain = ControlIn(kLFGain);
    }

    m_lmIn = ControlIn(kLMFIn) >= 0.5f;
    redesign[1] = m_recompute || ControlIn(kLMFFreq) != m_lmFreq || ControlIn(kLMFQ) != m_lmQ ||
                  ControlIn(kLMFGain) != m_lmGain;
    if (redesign[1]) {
        m_lmFreq = ControlIn(kLMFFreq);
        m_lmQ = ControlIn(kLMFQ);
        m_lmGain = ControlIn(kLMFGain);
    }

    m_hmIn = ControlIn(kHMFIn) >= 0.5f;
    redesign[2] = m_recompute || ControlIn(kHMFFreq) != m_hmFreq || ControlIn(kHMFQ) != m_hmQ ||
                  ControlIn(kHMFGain) != m_hmGain;
    if (redesign[2]) {
        m_hmFreq = ControlIn(kHMFFreq);
        m_hmQ = ControlIn(kHMFQ);
        m_hmGain = ControlIn(kHMFGain);
    }

    const bool highBell = ControlIn(kHFBell) >= 0.5f;
    m_highIn = ControlIn(kHFIn) >= 0.5f;
    redesign[3] = m_recompute || highBell != m_highBell || ControlIn(kHFFreq) != m_highFreq ||
                  ControlIn(kHFGain) != m_highGain;
    if (redesign[3]) {
        m_highBell = highBell;
        m_highFreq = ControlIn(kHFFreq);
        m_highGain = ControlIn(kHFGain);
    }

    // Cleared after the four tests, since each of them reads it.
    m_recompute = false;
    if (!redesign[0] && !redesign[1] && !redesign[2] && !redesign[3])
        return;
    // Only the designs round to nearest: saving and restoring the
    // environment costs more than the comparisons of a block with nothing
    // to redesign.
    RoundToNearest nearest;
    for (int k = 0; k < 4; ++k) {
        if (!redesign[k])
            continue;
        double c[5];
        DesignBand(k, fs, c);
        VFilterEQCommon& band = m_bands[k];
        band.m_b0 = c[0];
        band.m_b1 = c[1];
        band.m_b2 = c[2];
        band.m_a1 = c[3];
        band.m_a2 = c[4];
    }
}

namespace {

// One band's section on both channels, left in lane 0 and right in lane 1
// of double vectors: the scalar section's operations in its order.
struct BandPair
{
    // The coefficients are duplicated in both lanes; the history vectors hold the previous one and
    // two inputs and outputs of each channel.
    __m128d b0, b1, b2, a1, a2;
    __m128d x1, x2, y1, y2;
    float offset;

    void Load(const VFilterEQCommon& band)
    {
        b0 = _mm_set1_pd(band.m_b0);
        b1 = _mm_set1_pd(band.m_b1);
        b2 = _mm_set1_pd(band.m_b2);
        a1 = _mm_set1_pd(band.m_a1);
        a2 = _mm_set1_pd(band.m_a2);
        x1 = _mm_setr_pd(band.m_x[0][0], band.m_x[1][0]);
        x2 = _mm_setr_pd(band.m_x[0][1], band.m_x[1][1]);
        y1 = _mm_setr_pd(band.m_y[0][0], band.m_y[1][0]);
        y2 = _mm_setr_pd(band.m_y[0][1], band.m_y[1][1]);
        offset = band.m_denormal;
    }

    // Writes back histories and offset; Process does not change the coefficients, so they are left
    // out. storel takes the left channel and storeh the right.
    void Store(VFilterEQCommon& band) const
    {
        _mm_storel_pd(&band.m_x[0][0], x1);
        _mm_storeh_pd(&band.m_x[1][0], x1);
        _mm_storel_pd(&band.m_x[0][1], x2);
        _mm_storeh_pd(&band.m_x[1][1], x2);
        _mm_storel_pd(&band.m_y[0][0], y1);
        _mm_storeh_pd(&band.m_y[1][0], y1);
        _mm_storel_pd(&band.m_y[0][1], y2);
        _mm_storeh_pd(&band.m_y[1][1], y2);
        band.m_denormal = offset;
    }

    // The two channels' float inputs in lanes 0 and 1; their float outputs.
    __m128 Process(__m128 x)
    {
        // The offset flips sign per sample and so averages out. It enters the stored input at the
        // end, not this output; a small alternating value there keeps a decaying recursion from
        // lingering in slow denormal numbers.
        offset = -offset;
        const __m128d xd = _mm_cvtps_pd(x);
        __m128d y = _mm_add_pd(_mm_mul_pd(b0, xd), _mm_mul_pd(b1, x1));
        y = _mm_add_pd(y, _mm_mul_pd(b2, x2));
        y = _mm_sub_pd(y, _mm_mul_pd(a1, y1));
        y = _mm_sub_pd(y, _mm_mul_pd(a2, y2));
        // History moves oldest first: x2 and y2 must take the old values before x1 and y1 are
        // overwritten.
        x2 = x1;
        y2 = y1;
        y1 = y;
        x1 = _mm_cvtps_pd(_mm_add_ps(x, _mm_set1_ps(offset)));
        return _mm_cvtpd_ps(y);
    }
};

// The switched-in bands in series on both channels; a count known to the
// compiler keeps every state in registers.
template <int N>
void RunBands(VFilterEQCommon* const* bands, const float* in1, const float* in2, float* out1, float* out2,
              int frames, float mix)
{
    BandPair pairs[N > 0 ? N : 1];
    for (int k = 0; k < N; ++k)
        pairs[k].Load(*bands[k]);
    const __m128 m = _mm_set1_ps(mix);
    const __m128 dry = _mm_set1_ps(1.0f - mix);
    for (int i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written at the same index, so processing in
        // place works.
        const __m128 x = _mm_unpacklo_ps(_mm_load_ss(in1 + i), _mm_load_ss(in2 + i));
        __m128 v = x;
        for (int k = 0; k < N; ++k)
            v = pairs[k].Process(v);
        // Linear crossfade: with mix 0.25, a filtered 0.8 and a dry 0.4 give 0.2 + 0.3 = 0.5.
        const __m128 o = _mm_add_ps(_mm_mul_ps(v, m), _mm_mul_ps(dry, x));
        _mm_store_ss(out1 + i, o);
        _mm_store_ss(out2 + i, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    // State lives in the local copies during the loop; without this the next block would start
    // from old histories.
    for (int k = 0; k < N; ++k)
        pairs[k].Store(*bands[k]);
}

} // namespace

void VEQSSLESeriesS::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    UpdateCoeffs(songInfo);
    const float w = ControlIn(kWetMix);
    // Clamps to 0..1 without branches: 1.2 gives (1.2 + 1 - 0.2) * 0.5 = 1, and -0.5 gives (0.5 +
    // 1 - 1.5) * 0.5 = 0.
    const float m = (std::fabs(w) + 1.0f - std::fabs(w - 1.0f)) * 0.5f;
    const bool in[4] = {m_lowIn, m_lmIn, m_hmIn, m_highIn};
    VFilterEQCommon* bands[4];
    int count = 0;
    // Packs the active bands to the front in order: with LF and HMF in, the pointers lead to
    // m_bands 0 and 2 and count is 2. The remaining pointers stay unset, and RunBands<2> does not
    // read them. A switched-out band is not run, so its history stands still.
    for (int k = 0; k < 4; ++k)
        if (in[k])
            bands[count++] = &m_bands[k];

    const int frames = songInfo->m_oversampledBlockLength;
    const float* in1 = m_audioIn[0];
    const float* in2 = m_audioIn[1];
    float* out1 = m_audioOut[0];
    float* out2 = m_audioOut[1];
    switch (count) {
    case 0: RunBands<0>(bands, in1, in2, out1, out2, frames, m); break;
    case 1: RunBands<1>(bands, in1, in2, out1, out2, frames, m); break;
    case 2: RunBands<2>(bands, in1, in2, out1, out2, frames, m); break;
    case 3: RunBands<3>(bands, in1, in2, out1, out2, frames, m); break;
    default: RunBands<4>(bands, in1, in2, out1, out2, frames, m); break;
    }
}

} // namespace VDSP
