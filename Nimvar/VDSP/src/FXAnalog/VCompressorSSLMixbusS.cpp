/*
 * Models a bus compressor and wraps it as an audio node. Each block, Voice::ProcessBuffer reads
 * the node's ports, turns them into component values and pot positions for MixbusComp, and runs it
 * or bypasses it. MixbusComp::process filters and scales the side chain, shapes it with a table,
 * charges one or two capacitors through diodes and derives a single gain for both channels. The
 * capacitor voltage also sets the side-chain gain of the next frame, so the detector is a feedback
 * loop while the audio path is a plain multiplication. The converters supply the component values
 * behind the port texts.
 */
#include "VDSP/FXAnalog/VCompressorSSLMixbusS.h"

#include "HighPassFrequencyText.h"
#include "VDSP/DSPTables.h"
#include "VDSP/StringFixed.h"
#include "VDSP/VDSPNumberText.h"
#include "VDSP/VDSPStrncpy.h"
#include "VFoundation/VStringOut.h"

#include <cmath>
#include <cstring>

namespace VDSP {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kLn10 = 2.3025851f;

// Circuit constants.
constexpr float kSmoothingRadians = 20734.512f;  // 2 pi 3300 Hz
constexpr float kFirstCapStep = 2127659.5f;      // 1 / 0.47 uF
constexpr float kSecondCapStep = 147058.83f;     // 1 / 6.8 uF
constexpr float kLeak = 1.0f / 3.3e6f;           // the control line's load
constexpr float kAutoFirstLeak = 1.0f / 91000.0f;
constexpr float kAutoSecondLeak = 1.0f / 750000.0f;
constexpr float kDiodeVt = 0.0475f;
constexpr float kDiodeIs = 5.9e-9f;
constexpr float kMeterRadians = 31.415928f;      // 2 pi 5 Hz

inline float Clamp(float x, float hi)
{
    // Limits x to 0..hi without a branch, for hi of zero or more: with hi = 5, 7 gives (7 + 5 - 2)
    // / 2 = 5 and -1 gives (1 + 5 - 6) / 2 = 0.
    return (std::fabs(x) + hi - std::fabs(x - hi)) * 0.5f;
}

inline int ItemIndex(float value, int last)
{
    // Rounds to the nearest item; 1.6 becomes 2. The clamp comes first, so the result stays within
    // 0..last.
    return static_cast<int>(Clamp(value, static_cast<float>(last)) + 0.5f);
}

// The static stage at side-chain amplitude t (t <= 0).
inline float StaticStage(const float* table, float Kr, float Cr, float t)
{
    if (t >= -6.0f) {
        // The table has 100 entries per unit and starts at -6: t = -2.505 gives 349.5, halfway
        // between entries 349 and 350, and t = 0 gives entry 600.
        const float q = 100.0f * t + 600.0f;
        const float whole = std::floor(q);
        int i = static_cast<int>(whole);
        // The last pair starts at 1199; the lookup never reads past the table.
        i = i < 0 ? 0 : (i > MixbusComp::kTableSize - 2 ? MixbusComp::kTableSize - 2 : i);
        const float f = q - whole;
        return f * table[i + 1] + (1.0f - f) * table[i];
    }
    // Below the table the curve goes on as a straight line, with slope and offset from setRatio.
    return Kr * t + Cr;
}

} // namespace

// ---------------------------------------------------------------------------
// MixbusComp

MixbusComp::MixbusComp()
    : m_fs(44100.0f), m_T(1.0f / 44100.0f), m_denormal(1e-8f), m_Ra(8200.0f), m_Rr(560000.0f), m_Va(0.0f),
      m_Vb(0.0f), m_s(0.0f), m_k(0.0f), m_b(0.0f), m_threshold(0.5f), m_ratio(4), m_table(s_ratio_clip_4_table),
      m_Kr(s_ratioK[4]), m_Cr(s_ratioC[4]), m_m1(1.0f), m_m2(1.0f), m_meter(1.0f), m_hpFreq(0.0f), m_hpL(0.0f),
      m_hpR(0.0f), m_hpC(0.0f), m_autoRelease(false), m_mix(1.0f), m_inputGain(0.0f), m_makeup(1.0f)
{
}

MixbusComp::~MixbusComp() = default;

// Must run before process(): m_k starts at 0, and with that value the gain smoother would never
// move.
void MixbusComp::setSampleRate(float fs)
{
    m_fs = fs;
    m_T = 1.0f / fs;
    m_k = 1.0f - std::exp(-kSmoothingRadians * m_T);
    // The high-pass is a fraction of the rate: redesign it for the new one.
    if (m_hpFreq != 0.0f)
        m_hpC = 1.0f - std::exp(-kTwoPi * m_hpFreq * m_T);
}

void MixbusComp::setInputGainPot(float value)
{
    m_inputGain = value;
}

void MixbusComp::setThresholdPot(float value)
{
    m_threshold = value;
}

void MixbusComp::setMakeupGainPot(float value)
{
    m_makeup = value;
}

void MixbusComp::setMix(float value)
{
    m_mix = value;
}

void MixbusComp::setAttack(float ohms)
{
    m_Ra = ohms;
}

// Takes the release resistance; zero selects the automatic release with two capacitors. The stored
// zero is never divided by, since process() skips the reciprocal in that mode.
void MixbusComp::setRelease(float ohms)
{
    if (std::fabs(static_cast<double>(ohms)) < 1e-8) {
        m_autoRelease = true;
    } else {
        if (m_autoRelease) {
            // One capacitor again: it takes the whole control voltage.
            m_Va += m_Vb;
            m_Vb = 0.0f;
        }
        m_autoRelease = false;
    }
    m_Rr = ohms;
}

void MixbusComp::setRatio(int ratio, bool clip)
{
    // A ratio other than 2 or 10 is treated as 4.
    int which = 1;
    if (ratio == 2)
        which = 0;
    else if (ratio == 10)
        which = 2;
    static const int kRatios[3] = {2, 4, 10};
    static const float* const kTables[6] = {s_ratio_ideal_2_table, s_ratio_ideal_4_table, s_ratio_ideal_10_table,
                                            s_ratio_clip_2_table,  s_ratio_clip_4_table,  s_ratio_clip_10_table};
    m_ratio = kRatios[which];
    // The ideal curves take slots 0 to 2 and the clipped ones 3 to 5, so ratio 10 with clip is
    // slot 5. s_ratioK and s_ratioC are read with the same slot and must keep this order.
    const int slot = which + (clip ? 3 : 0);
    m_table = kTables[slot];
    m_Kr = s_ratioK[slot];
    m_Cr = s_ratioC[slot];
}

void MixbusComp::setSidechainHP(float hz)
{
    // ProcessBuffer calls this for each block; the comparison saves the exponential while the
    // frequency stays the same.
    if (hz != m_hpFreq) {
        m_hpFreq = hz;
        m_hpC = 1.0f - std::exp(-kTwoPi * hz * m_T);
    }
}

// The same solve for callers that have no logarithm at hand; process() computes it once per block
// instead.
void MixbusComp::RDI012(float a, float b, float R, float Vt, float Is, float& x1, float& x2)
{
    DiodeSolve(a, b, R, Vt, Is, std::log(Is), x1, x2);
}

// logIs is log(Is) under the caller's rounding. A blocked diode (current 0)
// takes log(0 + Is), which is that value: no library call for it.
void MixbusComp::DiodeSolve(float a, float b, float R, float Vt, float Is, float logIs, float& x1, float& x2)
{
    // Finds the currents p1 and p2 of two diodes that share the resistor R. Each obeys Vt * (log(p
    // + Is) - log(Is)) + R * (p1 + p2) = its drive voltage, a or b. The guess is the same for each
    // call, so the result depends on the arguments alone.
    const float offset = Vt * logIs;
    float p1 = 1e-12f;
    float p2 = 1e-12f;
    for (int step = 0; step < 12; ++step) {
        const float shared = R * (p1 + p2);
        const float l1 = p1 == 0.0f ? logIs : std::log(p1 + Is);
        const float l2 = p2 == 0.0f ? logIs : std::log(p2 + Is);
        // A Newton step for each diode on its own: the divisor is the derivative by that diode's
        // current, and the other current enters only through shared, taken from the previous step.
        float n1 = p1 - (Vt * l1 - a - offset + shared) / (Vt / (p1 + Is) + R);
        float n2 = p2 - (Vt * l2 - b - offset + shared) / (Vt / (p2 + Is) + R);
        // This is max(n1, 0): a diode carries no reverse current, and the logarithm needs p + Is
        // to stay positive.
        n1 = (std::fabs(n1) + n1) * 0.5f;
        n2 = (std::fabs(n2) + n2) * 0.5f;
        const bool settled = std::fabs(n1 - p1) < 0.001f * n1 && std::fabs(n2 - p2) < 0.001f * n2;
        p1 = n1;
        p2 = n2;
        if (settled)
            break;
    }
    x1 = p1;
    x2 = p2;
}

void MixbusComp::process(const float* scL, const float* scR, const float* inL, const float* inR, float* outL,
                         float* outR, int n)
{
    // Alternating the sign per block keeps idle states out of the denormal range without a lasting
    // offset.
    m_denormal = -m_denormal;
    const float d = m_denormal;
    m_m1 += d;
    m_m2 += d;
    m_Va += d;
    m_Vb += d;
    m_s += d;
    m_b += d;
    m_hpL += d;
    m_hpR += d;

    // Makeup as a control voltage. Through the factor 8.2 below it gives 40 * m_makeup - 10 dB: a
    // pot at 0.25 is 0 dB and at 1 is 30 dB.
    const float M = (40.0f * m_makeup - 10.0f) / 164.0f;
    // Threshold as a control voltage. With V = 0 it scales the side chain by 30 - 50 * m_threshold
    // dB, so a pot at 0.6 is 0 dB and a higher threshold lowers the detector's level.
    const float H = (30.0f - 50.0f * m_threshold) / 7.8f;
    const float Ra = m_Ra;
    const float release = m_autoRelease ? 0.0f : 1.0f / m_Rr;
    // Time step over capacitance: a current times this is the voltage change in one frame.
    const float a1 = m_T * kFirstCapStep;
    const float a2 = m_T * kSecondCapStep;
    const float* const table = m_table;
    const float Kr = m_Kr, Cr = m_Cr;
    const float c = m_hpC, k = m_k, mix = m_mix;
    const bool automatic = m_autoRelease;

    // Once per block, by the library under the block's rounding as the solve
    // did per call: the volatile keeps the compiler from folding it to nearest.
    volatile float diodeIs = kDiodeIs;
    const float logIs = std::log(static_cast<float>(diodeIs));

    float Va = m_Va, Vb = m_Vb, s = m_s, b = m_b, hpL = m_hpL, hpR = m_hpR;
    float Vmin = 0.0f;
    for (int j = 0; j < n; ++j) {
        // Side-chain gain from the b of the previous frame, 10^(-0.39 * b) times a fixed factor.
        // That one-frame delay lets the loop run without an implicit solve.
        const float g = 0.864f * std::exp(-0.39f * kLn10 * b);

        // One-pole high-pass: hpL follows the slow part of the side chain and eL is the rest.
        const float eL = scL[j] - hpL;
        hpL += c * eL;
        const float eR = scR[j] - hpR;
        hpR += c * eR;

        // The amplitude is rectified and negated, because StaticStage expects t <= 0.
        const float uL = StaticStage(table, Kr, Cr, -std::fabs(eL * g));
        const float uR = StaticStage(table, Kr, Cr, -std::fabs(eR * g));

        // In automatic mode the capacitors are in series, so their voltages add.
        float V = automatic ? Va + Vb : Va;
        float iL = 0.0f, iR = 0.0f;
        // A diode conducts only while its stage is below V. When neither is, both currents are
        // zero and the solve is skipped.
        if (!(uL - V >= 0.0f && uR - V >= 0.0f)) {
            float x1, x2;
            DiodeSolve(V - uL, V - uR, Ra, kDiodeVt, kDiodeIs, logIs, x1, x2);
            // The currents discharge the line, so V goes negative as compression grows.
            iL = -x1;
            iR = -x2;
        }
        if (!automatic) {
            // Forward Euler step with the load and the release resistor as leaks. Leaving the load
            // aside, 560000 ohms and 0.47 uF give a time constant of about 0.26 s.
            Va = Va + a1 * (iL + iR - Va * kLeak - Va * release);
            V = Va;
        } else {
            // The same charging current flows into both capacitors, but they empty at different
            // speeds: 91000 ohms with 0.47 uF is about 0.04 s, and 750000 ohms with 6.8 uF is
            // about 5 s. Short peaks thus recover quickly and sustained compression slowly. Both
            // updates use the V from before this frame.
            const float newVa = Va + a1 * (iL + iR - Va * kAutoFirstLeak - V * kLeak);
            Vb = Vb + a2 * (iL + iR - Vb * kAutoSecondLeak - V * kLeak);
            Va = newVa;
            V = Va + Vb;
        }

        // Feeds the next frame's g: as V falls, b rises and the side chain is turned down.
        b = -V - H;
        // Smooths the gain control at 3300 Hz, which softens the detector's steps before they
        // reach the audio.
        s = s + k * (-0.0455166f * V - M - s);
        // Converts control voltage to gain, 10^(-8.2 * s). One volt of V is about 7.5 dB of
        // reduction.
        const float G = std::exp(-8.2f * kLn10 * s);
        // Wet and dry are the same sample at two gains, so the mix can act on the gain: G = 0.5 at
        // mix 0.5 gives 0.75.
        const float Ge = G * mix - mix + 1.0f;
        // The side chain of this frame has been read already, so each output may share the buffer
        // of its own input.
        outL[j] = Ge * inL[j];
        outR[j] = Ge * inR[j];
        // The most negative V marks the strongest compression of the block, which is what the
        // meter shows.
        Vmin = std::fmin(Vmin, V);
    }
    m_Va = Va;
    m_Vb = Vb;
    m_s = s;
    m_b = b;
    m_hpL = hpL;
    m_hpR = hpR;

    // A 5 Hz smoother over the block's duration.
    const float frames = n > 0 ? static_cast<float>(n) : 0.0f;
    // An empty block gives alpha = 1 and leaves the meter as it was.
    const float alpha = std::exp(-kMeterRadians * frames * m_T);
    // No compression aims at 1; V = -1 aims at about 0.62. A second identical stage and a limit to
    // 0..1 follow.
    m_m1 = m_m1 + (1.0f - alpha) * (1.0f + 0.3815f * Vmin - m_m1);
    m_m2 = m_m2 + (1.0f - alpha) * (m_m1 - m_m2);
    m_meter = (std::fabs(m_m2) + 1.0f - std::fabs(m_m2 - 1.0f)) * 0.5f;
}

// ---------------------------------------------------------------------------
// Enumerations

V_DEFINE_CLASS_NAMED(VCompressorSSLMixbusS::ConvertAttackMode, VConvertEnum,
                     "VCompressorSSLMixbusS::ConvertAttackMode")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VCompressorSSLMixbusS::ConvertAttackMode)

VCompressorSSLMixbusS::ConvertAttackMode* VCompressorSSLMixbusS::ConvertAttackMode::s_ConvertAttackMode = nullptr;

VCompressorSSLMixbusS::ConvertAttackMode::ConvertAttackMode(VClass* pClass)
    : VConvertEnum(pClass != nullptr ? pClass : TheClass())
{
    // The values are the resistances that setAttack takes. The port holds an item's position, so
    // order matters, and ProcessBuffer passes the last position, 5, to ItemIndex; a new item needs
    // that number raised.
    ClearItems();
    AppendItem("0.1 ms", 820.0f);
    AppendItem("0.3 ms", 2700.0f);
    AppendItem("1 ms", 8200.0f);
    AppendItem("3 ms", 27000.0f);
    AppendItem("10 ms", 82000.0f);
    AppendItem("30 ms", 270000.0f);
}

VCompressorSSLMixbusS::ConvertAttackMode::~ConvertAttackMode() = default;

VCompressorSSLMixbusS::ConvertAttackMode* VCompressorSSLMixbusS::ConvertAttackMode::Get()
{
    return ListedConvertor(s_ConvertAttackMode);
}

V_DEFINE_CLASS_NAMED(VCompressorSSLMixbusS::ConvertRatioMode, VConvertEnum, "VCompressorSSLMixbusS::ConvertRatioMode")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VCompressorSSLMixbusS::ConvertRatioMode)

VCompressorSSLMixbusS::ConvertRatioMode* VCompressorSSLMixbusS::ConvertRatioMode::s_ConvertRatioMode = nullptr;

VCompressorSSLMixbusS::ConvertRatioMode::ConvertRatioMode(VClass* pClass)
    : VConvertEnum(pClass != nullptr ? pClass : TheClass())
{
    ClearItems();
    AppendItem("2", 2.0f);
    AppendItem("4", 4.0f);
    AppendItem("10", 10.0f);
}

VCompressorSSLMixbusS::ConvertRatioMode::~ConvertRatioMode() = default;

VCompressorSSLMixbusS::ConvertRatioMode* VCompressorSSLMixbusS::ConvertRatioMode::Get()
{
    return ListedConvertor(s_ConvertRatioMode);
}

V_DEFINE_CLASS_NAMED(VCompressorSSLMixbusS::ConvertReleaseMode, VConvertEnum,
                     "VCompressorSSLMixbusS::ConvertReleaseMode")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VCompressorSSLMixbusS::ConvertReleaseMode)

VCompressorSSLMixbusS::ConvertReleaseMode* VCompressorSSLMixbusS::ConvertReleaseMode::s_ConvertReleaseMode = nullptr;

VCompressorSSLMixbusS::ConvertReleaseMode::ConvertReleaseMode(VClass* pClass)
    : VConvertEnum(pClass != nullptr ? pClass : TheClass())
{
    ClearItems();
    AppendItem("0.1 s", 180000.0f);
    AppendItem("0.3 s", 270000.0f);
    AppendItem("0.6 s", 560000.0f);
    AppendItem("1.2 s", 1200000.0f);
    // The zero is the signal to setRelease for automatic release and must stay zero.
    AppendItem("Auto", 0.0f);
}

VCompressorSSLMixbusS::ConvertReleaseMode::~ConvertReleaseMode() = default;

VCompressorSSLMixbusS::ConvertReleaseMode* VCompressorSSLMixbusS::ConvertReleaseMode::Get()
{
    return ListedConvertor(s_ConvertReleaseMode);
}

// ---------------------------------------------------------------------------
// VCompressorSSLMixbusS::VConvertFrequencyHP

V_DEFINE_CLASS_NAMED(VCompressorSSLMixbusS::VConvertFrequencyHP, VDSPPortConvert,
                     "VCompressorSSLMixbusS::VConvertFrequencyHP")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VCompressorSSLMixbusS::VConvertFrequencyHP)

VCompressorSSLMixbusS::VConvertFrequencyHP::VConvertFrequencyHP(VClass* pClass)
    : VDSPPortConvert(pClass != nullptr ? pClass : TheClass())
{
}

VCompressorSSLMixbusS::VConvertFrequencyHP::~VConvertFrequencyHP() = default;

const char* VCompressorSSLMixbusS::VConvertFrequencyHP::GetTypeName()
{
    return "Frequency";
}

const char* VCompressorSSLMixbusS::VConvertFrequencyHP::GetTypeDescription()
{
    return "(0=0 Hz 100=100 Hz)";
}

void VCompressorSSLMixbusS::VConvertFrequencyHP::ConvertToText(float value, char* out, int len, float, ConvertType)
{
    HighPassFrequencyText::ToText(value, out, len);
}

float VCompressorSSLMixbusS::VConvertFrequencyHP::ConvertFromText(const char* text, float, ConvertType)
{
    return HighPassFrequencyText::FromText(text);
}

// ---------------------------------------------------------------------------
// VCompressorSSLMixbusS

V_DEFINE_CLASS(VCompressorSSLMixbusS, VDSPNode)

void VCompressorSSLMixbusS::InitializeClass()
{
    VConvertFrequencyHP::TheClass();
    ConvertAttackMode::TheClass();
    ConvertRatioMode::TheClass();
    ConvertReleaseMode::TheClass();
}

void VCompressorSSLMixbusS::UninitializeClass() {}

VCompressorSSLMixbusS::VCompressorSSLMixbusS(VClass* pClass)
    : VDSPNode(pClass != nullptr ? pClass : TheClass()), m_thresholdConvert(new VConvertDoubleScaled()),
      m_makeupConvert(new VConvertDoubleScaled()), m_frequencyHP(new VConvertFrequencyHP())
{
    RegisterOwnedConvert(m_thresholdConvert);
    RegisterOwnedConvert(m_makeupConvert);
    RegisterOwnedConvert(m_frequencyHP);
}

VCompressorSSLMixbusS::~VCompressorSSLMixbusS()
{
    // Matches the three new calls in the constructor. The enumeration converters come from Get()
    // and are not released here.
    m_thresholdConvert->Release();
    m_makeupConvert->Release();
    m_frequencyHP->Release();
}

VCompressorSSLMixbusS* VCompressorSSLMixbusS::New()
{
    // This class adds its ports in InitializePorts and not in its constructor, so nodes are to be
    // made through New().
    VCompressorSSLMixbusS* node = new VCompressorSSLMixbusS();
    node->InitializePorts();
    return node;
}

VCompressorSSLMixbusS* VCompressorSSLMixbusS::Copy() const
{
    VCompressorSSLMixbusS* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VCompressorSSLMixbusS::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VCompressorSSLMixbusS::InitializePorts()
{
    VDSPNode::InitializePorts();
    // These ranges must agree with the formulas in MixbusComp::process, where pot values 0 to 1
    // span -30 to 20 dB for the threshold and -10 to 30 dB for the makeup.
    m_thresholdConvert->SetMinMax(-30.0f, 20.0f, "dB", 3);
    m_makeupConvert->SetMinMax(-10.0f, 30.0f, "dB", 1);
    // The index given to each port is the number that ProcessBuffer and GetDisplayVisualisation
    // pass to ControlIn or use on the audio buffers, so renumbering a port means changing those
    // too.
    AddPort(0, new VDSPPortControlIn("Threshold", "0dB", "-30dB", "20dB", m_thresholdConvert), true);
    AddPort(1, new VDSPPortControlIn("Attack", 1, ConvertAttackMode::Get()), true);
    AddPort(2, new VDSPPortControlIn("Ratio", 1, ConvertRatioMode::Get()), true);
    AddPort(3, new VDSPPortControlIn("Release", 2, ConvertReleaseMode::Get()), true);
    AddPort(4, new VDSPPortControlIn("Makeup", "0dB", "-10dB", "30dB", m_makeupConvert), true);
    AddPort(5, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(6, new VDSPPortControlIn("In", 1.0f, 0.0f, 1.0f, sc_switch), true);
    AddPort(7, new VDSPPortControlIn("ExtSidechain", 0.0f, 0.0f, 1.0f, sc_switch), true);
    AddPort(8, new VDSPPortControlIn("SidechainHP", "Off", "Off", "2000", m_frequencyHP), true);
    AddPort(9, new VDSPPortControlIn("AnalogLimit", 1.0f, 0.0f, 1.0f, sc_switch), true);
    AddPort(10, new VDSPPortControlIn("Log", 0.0f, 0.0f, 1.0f, sc_switch), true);
    AddPort(0, new VDSPPortControlOut("Comp"), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(2, new VDSPPortAudioIn("SideChain1"), true);
    AddPort(3, new VDSPPortAudioIn("SideChain2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VCompressorSSLMixbusS::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VCompressorSSLMixbusS::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VCompressorSSLMixbusS::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VCompressorSSLMixbusS::GetDescriptorString()
{
    return kDescriptor;
}

bool VCompressorSSLMixbusS::HasDisplayVisualisation()
{
    return true;
}

// Fills row 0 with input positions and row 1 with the output, as an ideal curve with a hard knee
// computed from the ports and not from the running detector. Returns 0 and leaves the curve alone
// if there is no song information, no voice or fewer than two rows.
int VCompressorSSLMixbusS::GetDisplayVisualisation(VArray2<float>& curve, int unused)
{
    (void)unused;
    const SongInfo* song = GetSongInfo();
    if (song == nullptr || curve.Rows() < 2 || GetVoiceCount() == 0)
        return 0;
    int index = song->m_displayVoice;
    // A display voice outside the range falls back to the first one.
    if (index < 0 || index >= GetVoiceCount())
        index = 0;
    const VDSPVoice* voice = GetVoice(index);

    // Port values into locals: the running circuit belongs to the audio thread.
    const float item = ConvertRatioMode::Get()->Val(ItemIndex(voice->ControlIn(2), 2));
    int ratio = static_cast<int>(std::floor(item));
    // Keeps the slope below from dividing by zero.
    if (ratio == 0)
        ratio = 2;
    const float r = static_cast<float>(ratio);
    const float theta = voice->ControlIn(0);

    const int n = curve.Columns();
    const float step = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
    for (int i = 0; i < n; ++i) {
        // Runs from 0 to just below 1: with 100 columns the last position is 0.99.
        const float x = static_cast<float>(i) * step;
        curve(0, i) = x;
        // Above the threshold the slope is 1 / r: with theta = 0.6 and ratio 4, x = 0.8 gives
        // 0.65.
        curve(1, i) = theta >= x ? x : (x - theta) / r + theta;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// VCompressorSSLMixbusS::Voice

VCompressorSSLMixbusS::Voice::Voice(VDSPNode* node, int index) : VDSPVoiceTmpl<VCompressorSSLMixbusS>(node, index) {}

VCompressorSSLMixbusS::Voice::~Voice() = default;

void VCompressorSSLMixbusS::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
}

void VCompressorSSLMixbusS::Voice::UpdateSampleRate(const SongInfo* songInfo)
{
    VDSPVoice::UpdateSampleRate(songInfo);
    m_comp.setSampleRate(songInfo->m_sampleRate);
}

void VCompressorSSLMixbusS::Voice::Reset()
{
    VDSPVoice::Reset();
}

// Passes all settings to the compressor in each block, also while it is bypassed, so it has the
// current ones as soon as it is switched on.
void VCompressorSSLMixbusS::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const float threshold = ControlIn(0);
    const float makeup = ControlIn(4);
    const float wet = ControlIn(5);
    const bool on = ControlIn(6) >= 0.5f;
    const bool external = ControlIn(7) >= 0.5f;
    const bool clip = ControlIn(9) >= 0.5f;
    const float hpValue = ControlIn(8);

    // The second argument is the last item position of each list, so an out-of-range port value
    // picks the nearest end.
    const float ratio = ConvertRatioMode::Get()->Val(ItemIndex(ControlIn(2), 2));
    const float attack = ConvertAttackMode::Get()->Val(ItemIndex(ControlIn(1), 5));
    const float release = ConvertReleaseMode::Get()->Val(ItemIndex(ControlIn(3), 4));

    float hz = FastPow2(hpValue + 1.0f);
    // The same limit at which HighPassFrequencyText::ToText shows "Off", so text and sound agree.
    // A typed 20 Hz also lands here.
    if (hz < 20.01f)
        hz = 2.34f;  // "Off" still keeps the side chain free of DC

    m_comp.setInputGainPot(0.0f);
    m_comp.setThresholdPot(threshold);
    m_comp.setAttack(attack);
    m_comp.setRelease(release);
    m_comp.setMakeupGainPot(makeup);
    m_comp.setRatio(static_cast<int>(std::floor(ratio)), clip);
    m_comp.setSidechainHP(hz);
    // Outside 0..1 the gain formula in process() would extrapolate past wet or dry.
    m_comp.setMix(Clamp(wet, 1.0f));

    const float* inL = m_audioIn[0];
    const float* inR = m_audioIn[1];
    const float* scL = inL;
    const float* scR = inR;
    if (external) {
        // Each side falls back to its own main input, so a side chain connected on one channel
        // only still works.
        scL = m_audioIn[2] != nullptr ? m_audioIn[2] : inL;
        scR = m_audioIn[3] != nullptr ? m_audioIn[3] : inR;
    }
    float* outL = m_audioOut[0];
    float* outR = m_audioOut[1];
    const int frames = songInfo->m_oversampledBlockLength;

    if (on) {
        m_comp.process(scL, scR, inL, inR, outL, outR, frames);
        SetControlOutValue(0, m_comp.m_meter);
    } else {
        // Bypass copies the input and does not run the circuit, whose capacitor voltages wait for
        // the next active block.
        if (frames > 0) {
            // memcpy must not be given overlapping buffers, and in-place audio needs no copy.
            if (outL != inL)
                std::memcpy(outL, inL, sizeof(float) * static_cast<size_t>(frames));
            if (outR != inR)
                std::memcpy(outR, inR, sizeof(float) * static_cast<size_t>(frames));
        }
        // The meter value for no gain reduction.
        SetControlOutValue(0, 1.0f);
    }
}

} // namespace VDSP
