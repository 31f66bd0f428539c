/*
 * Stereo envelope-following filter with a circuit-like detector. A voice works through each block
 * in pieces that fit its envelope buffer, making two passes over a piece: the detector turns the
 * input or side-chain signal into a pitch offset per frame, then the filter loop reads those
 * offsets, steps one saturating state-variable filter per channel, mixes its taps by mode and
 * crossfades with the dry input. Gains, mix and pitch glide linearly over the block, while filter
 * and detector states live in members between pieces and blocks. SetUpBuffer supplies the
 * smoothing coefficients that both passes rely on.
 */
#include "VDSP/FXAnalog/VFilterAutoS.h"

#include "VDSP/DSPTables.h"
#include "VDSP/VDSPPortArray.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace VDSP {

using namespace FilterFamily;

namespace {

const char* const kModeNames[VFilterAutoS::kModeCount] = {"Low", "Band", "High", "Peak", "Notch"};

// clamp(x, lo, hi) with min/max instructions: branch-free, exact for any
// magnitude, and NaN reads lo (so nothing downstream indexes a table with it).
inline float Clip(float x, float lo, float hi)
{
    __m128 v = _mm_set_ss(x);
    v = _mm_min_ss(v, _mm_set_ss(hi));  // NaN gives hi
    v = _mm_max_ss(v, _mm_set_ss(lo));
    const float r = _mm_cvtss_f32(v);
    // x == x is false only for NaN, so this line alone turns the hi left by the min step into lo;
    // a build mode that assumes there are no NaNs may drop it.
    return x == x ? r : lo;
}

// Soft limiter: passes small values, saturates at +-10/3 with zero slope at +-20/3.
inline float SoftLimit(float v)
{
    const float c = Clip(v, -6.6666665f, 6.6666665f);
    return c * ((std::fabs(c) * 0.0016875f - 0.0225f) * c * c + 1.0f);
}

// One channel of the state-variable step: low, then high from the band value
// before this step, then band.
inline void SvfStep(float& l, float& b, float& h, float x, float F, float D)
{
    // The order matters: low takes the band value of the step before, high takes the low just
    // updated, and band takes the high just computed. Reordering these lines changes the loop
    // delay and so the tuning and damping.
    l += F * SoftLimit(b);
    h = x - l - D * b - b + Lim(b, VAnalog::ms_diodelim_tab);
    b += F * SoftLimit(h);
}

// Detector diodes: 0.0475 ln((Is + i) / Is) + 820 (iL + iR) = u on each side.
constexpr float kDiodeIs = 5.9e-9f;
constexpr float kDiodeVt = 0.0475f;
constexpr float kDiodeR = 820.0f;
constexpr float kInvCap = 2127659.5f;      // 1 / 470 nF
constexpr float kLeak = 3.030303e-7f;      // 1 / 3.3 MOhm
constexpr float kAttackR = 8199999.5f;     // attack resistance per second of "Attack"
constexpr float kReleaseR = 1800000.0f;    // release resistance per second of "Release"

// Residual of one side's equation, zero when i is the current that u drives. The logarithm needs i
// above -kDiodeIs, which is why SolveDiodes puts its start values and each new estimate through
// PosPart.
inline float DiodeError(float i, float shared, float u)
{
    return kDiodeVt * std::log((kDiodeIs + i) / kDiodeIs) + shared - u;
}

// Up to three Newton steps from the previous currents; each side uses its own
// derivative and the shared term of the step's starting values.
inline void SolveDiodes(float uL, float uR, float& iL, float& iR)
{
    // Starting from the last frame's currents puts the estimate close to the answer, so few steps
    // are needed.
    float a = PosPart(iL);
    float b = PosPart(iR);
    for (int step = 0; step < 3; ++step) {
        const float shared = kDiodeR * (a + b);
        const float na = PosPart(a - DiodeError(a, shared, uL) / (kDiodeVt / (kDiodeIs + a) + kDiodeR));
        const float nb = PosPart(b - DiodeError(b, shared, uR) / (kDiodeVt / (kDiodeIs + b) + kDiodeR));
        // The test is strict, so a side resting at exactly zero does not count as settled (0 < 0
        // is false) and all three steps then run.
        const bool settled = std::fabs(na - a) < 0.001f * na && std::fabs(nb - b) < 0.001f * nb;
        a = na;
        b = nb;
        if (settled)
            break;
    }
    iL = a;
    iR = b;
}

// Frames a block is cut into when the envelope buffer is missing.
constexpr int kFallbackChunk = 64;

} // namespace

V_DEFINE_FILTER_MODE_CLASS(VFilterAutoS, kModeNames, VFilterAutoS::kModeCount)

V_DEFINE_CLASS(VFilterAutoS, VDSPNode)

void VFilterAutoS::InitializeClass()
{
    ConvertMode::TheClass();
}

void VFilterAutoS::UninitializeClass() {}

VFilterAutoS::VFilterAutoS(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VFilterAutoS::~VFilterAutoS() = default;

VFilterAutoS* VFilterAutoS::New()
{
    VFilterAutoS* node = new VFilterAutoS();
    node->InitializePorts();
    return node;
}

VFilterAutoS* VFilterAutoS::Copy() const
{
    VFilterAutoS* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VFilterAutoS::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VFilterAutoS::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(kDrive, new VDSPPortControlIn("Drive", "0db", "-oodb", "30db", sc_amp), true);
    AddPort(kMode, new VDSPPortControlIn("Mode", kModeLow, ConvertMode::Get()), true);
    AddPort(kPitch, new VDSPPortControlIn("Pitch", 0.0f, -6.0f, 6.0f, sc_pitch_relative), true);
    AddPort(kRes, new VDSPPortControlIn("Res", 0.5f, 0.0f, 1.2f, sc_double), true);
    AddPort(kOutDrive, new VDSPPortControlIn("OutDrive", "0db", "0db", "30db", sc_amp), true);
    AddPort(kWetMix, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(kIn, new VDSPPortControlIn("In", 1.0f, 0.0f, 1.0f, sc_switch), true);
    AddPort(kExtSidechain, new VDSPPortControlIn("ExtSidechain", "Off", "Off", "On", sc_switch), true);
    AddPort(kAttack, new VDSPPortControlIn("Attack", "1ms", "0.1ms", "1s", sc_time_log), true);
    AddPort(kRelease, new VDSPPortControlIn("Release", "0.1s", "1ms", "10s", sc_time_log), true);
    AddPort(kEnvDepth, new VDSPPortControlIn("EnvDepth", "50%", "-100%", "100%", sc_percentage), true);
    AddPort(kFMDepth, new VDSPPortControlIn("FMDepth", "0%", "0%", "100%", sc_percentage), true);
    // Control outputs, audio inputs and audio outputs are numbered separately from 0, and
    // ProcessBuffer uses these same numbers: audio inputs 2 and 3 are the side chain and control
    // output 0 carries the envelope.
    AddPort(0, new VDSPPortControlOut("EnvOut"), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(2, new VDSPPortAudioIn("SideIn1"), true);
    AddPort(3, new VDSPPortAudioIn("SideIn2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VFilterAutoS::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VFilterAutoS::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VFilterAutoS::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VFilterAutoS::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VFilterAutoS::Voice

VFilterAutoS::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VFilterAutoS>(node, index), m_zL(0), m_zR(0), m_c10(0), m_ps(0), m_lL(0), m_bL(0), m_hL(0),
      m_lR(0), m_bR(0), m_hR(0), m_gi(0), m_go(0), m_denormal(1e-8f), m_aL(0), m_aR(0), m_c24(0), m_vc(0), m_iL(0),
      m_iR(0), m_vs(0), m_gw(0)
{
}

VFilterAutoS::Voice::~Voice() = default;

void VFilterAutoS::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    Reset();
    SetUpBuffer(songInfo);
}

void VFilterAutoS::Voice::UpdateSampleRate(const SongInfo* songInfo)
{
    VDSPVoice::UpdateSampleRate(songInfo);
    SetUpBuffer(songInfo);
}

// Sizes the envelope buffer to the longest block, clears it and derives the two rate-dependent
// coefficients. It runs again on a rate change, where the filter and detector states are left as
// they are.
void VFilterAutoS::Voice::SetUpBuffer(const SongInfo* songInfo)
{
    const int length = songInfo->m_blockLengthMax;
    if (length > 0 && m_env.Count() != length)
        m_env.internal_init(length, false);
    for (int i = 0; i < m_env.Count(); ++i)
        m_env[i] = 0.0f;
    const float T = songInfo->m_invSampleRate;
    // One-pole coefficients 1 - exp(-2 pi f T), with f = 10 Hz for the output DC blocker and 2.4
    // Hz for the detector's input high-pass. At 48 kHz the first is about 0.0013.
    m_c10 = 1.0f - std::exp(-62.831856f * T);
    m_c24 = 1.0f - std::exp(-15.079646f * T);
}

void VFilterAutoS::Voice::Reset()
{
    VDSPVoice::Reset();
    for (int i = 0; i < m_env.Count(); ++i)
        m_env[i] = 0.0f;
    m_zL = m_zR = 0.0f;
    m_ps = 1.0f;
    m_lL = m_lR = 1e-8f;
    m_bL = m_hL = m_bR = m_hR = 0.0f;
    // With both gains at zero, the first block after a reset fades in from silence instead of
    // starting with a step.
    m_gi = m_go = 0.0f;
    m_aL = m_aR = 0.0f;
    m_vc = 0.0f;
    m_iL = m_iR = 1e-12f;
    m_vs = 0.0f;
    m_gw = 1.0f;
}

// Advances the member states of both channels by one frame. ProcessBuffer runs the same step on
// local copies, which it stores back after each piece.
void VFilterAutoS::Voice::Process121NonlinSem2(float xL, float xR, float F, float D)
{
    SvfStep(m_lL, m_bL, m_hL, xL, F, D);
    SvfStep(m_lR, m_bR, m_hR, xR, F, D);
}

void VFilterAutoS::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const float drive = ControlIn(kDrive);
    const float modeValue = ControlIn(kMode);
    const float pitch = ControlIn(kPitch);
    const float res = ControlIn(kRes);
    const float outDrive = ControlIn(kOutDrive);
    const float wetMix = ControlIn(kWetMix);
    const float inSwitch = ControlIn(kIn);
    const float extSide = ControlIn(kExtSidechain);
    const float A = FastPow2(ControlIn(kAttack) - 1.0f);
    const float R = FastPow2(ControlIn(kRelease) - 1.0f);
    const float envDepth = ControlIn(kEnvDepth);
    const float fmDepth = ControlIn(kFMDepth);

    const int frames = songInfo->m_oversampledBlockLength;
    const float* in1 = InputOrSilence(m_audioIn[0], songInfo);
    const float* in2 = InputOrSilence(m_audioIn[1], songInfo);
    float* out1 = m_audioOut[0];
    float* out2 = m_audioOut[1];
    const float* sL = in1;
    const float* sR = in2;
    if (extSide >= 0.5f) {
        if (m_audioIn[2] != nullptr)
            sL = m_audioIn[2];
        if (m_audioIn[3] != nullptr)
            sR = m_audioIn[3];
    }

    // The tiny offset changes sign every block, so it keeps decaying states out of the slow
    // denormal range without building up a DC shift.
    m_denormal = -m_denormal;
    m_lL += m_denormal;
    m_lR += m_denormal;
    m_bL += m_denormal;
    m_bR += m_denormal;
    m_zL += m_denormal;
    m_zR += m_denormal;
    m_vs += m_denormal;
    m_vc += m_denormal;

    // Switched off, the voice copies input to output and leaves its filter and detector states
    // where they were, apart from the offset above. memmove allows the buffers to overlap, and
    // identical pointers need no copy.
    if (inSwitch < 0.5f) {
        if (out1 != nullptr && out1 != in1 && frames > 0)
            std::memmove(out1, in1, static_cast<size_t>(frames) * sizeof(float));
        if (out2 != nullptr && out2 != in2 && frames > 0)
            std::memmove(out2, in2, static_cast<size_t>(frames) * sizeof(float));
        SetControlOutValue(0, 0.0f);
        return;
    }

    const float T = songInfo->m_invSampleRate;
    // Per-frame smoothing for the attack resistor into 470 nF. The time constant is 8.2 MOhm x 470
    // nF x A = 3.854 A seconds, so A = 0.001 at 48 kHz gives a rise of about 0.0054.
    const float rise = 1.0f - std::exp(-kInvCap * T / (kAttackR * A));
    const float invRr = 1.0f / (kReleaseR * R);
    // Used twice: its size sets how hard the detector is driven, and its signed value scales the
    // resulting pitch offset. A negative depth therefore detects just like a positive one but
    // sweeps the other way.
    const float e = 10.0f * envDepth;
    const float capStep = T * kInvCap;

    const int mode = ModeIndex(modeValue, kModeCount);
    // Low, band and high taps of each mode.
    static const float kTaps[kModeCount][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, -1}, {1, 0, 1}};
    // Peak is low minus high and notch is low plus high, so one weighted sum serves every mode
    // without a branch in the loop.
    const float cl = kTaps[mode][0], cb = kTaps[mode][1], ch = kTaps[mode][2];
    const float fm = PosPart(fmDepth);
    const float k = 5.0f * fm * fm;
    const float invN = songInfo->m_invOversampledBlockLength;
    const float d = PosPart(drive);
    const float od = PosPart(outDrive);
    // Each step is the remaining distance to the target divided over the block. The factors 10/3
    // here and 0.3 below cancel, so both drives at 1 give unity gain for small signals.
    const float dgi = ((10.0f / 3.0f) * d * d * d - m_gi) * invN;
    const float dgo = (0.3f * od * od * od - m_go) * invN;
    const float dgw = (Clamp01(wetMix) - m_gw) * invN;
    const float dps = (pitch - m_ps) * invN;
    // Damping falls as Res rises: 0 gives 2, 0.5 gives about 0.59 and 1 gives 0. Above 1 it turns
    // negative, and the filter feeds energy into its own ringing.
    const float t = 2.0f - 2.0f * std::sqrt(PosPart(res));
    const float v = t / 6.0f;
    const float tuneT = songInfo->m_tune * T;
    const float* sinTab = VTrig::ms_sin_tab + VTrig::kEntriesPerCycle / 2;
    const float c10 = m_c10, c24 = m_c24;

    // Blocks longer than the envelope buffer run in pieces that fit it.
    float fallback[kFallbackChunk];
    float* env = m_env.Count() > 0 ? m_env.Data() : fallback;
    const int chunk = m_env.Count() > 0 ? m_env.Count() : kFallbackChunk;

    float m = 0.0f;
    for (int start = 0; start < frames; start += chunk) {
        const int count = frames - start < chunk ? frames - start : chunk;
        const float* s1 = sL + start;
        const float* s2 = sR + start;

        // Detector.
        float aL = m_aL, aR = m_aR, vc = m_vc, vs = m_vs, iL = m_iL, iR = m_iR;
        // The detector finishes the whole piece before the filter writes any output, so processing
        // in place does not disturb what it reads.
        for (int n = 0; n < count; ++n) {
            const float dL = s1[n] - aL;
            const float dR = s2[n] - aR;
            aL += c24 * dL;
            aR += c24 * dR;
            // The input less its slow average is rectified and limited to 10/3; the part above the
            // capacitor voltage vc is what pushes current through the diode.
            const float uL = SoftLimit(std::fabs(2.0f * e * dL)) - vc;
            const float uR = SoftLimit(std::fabs(2.0f * e * dR)) - vc;
            if (uL > 0.0f || uR > 0.0f) {
                SolveDiodes(uL, uR, iL, iR);
            } else {
                // Neither diode conducts, so the capacitor only discharges, and the next solve
                // starts from zero current.
                iL = 0.0f;
                iR = 0.0f;
            }
            // The capacitor gains both diode currents and loses the leak and release currents.
            // Both channels charge this one capacitor, so left and right share a single envelope.
            vc = vc + capStep * (iL + iR - kLeak * vc - vc * invRr);
            vs = vs + rise * (vc - vs);
            // Offset added to the pitch exponent: vs = 0 gives -e, vs = 1 gives 0 and vs = 3 gives
            // +e. Silence thus pulls the filter to one end of the sweep rather than leaving it at
            // Pitch.
            const float en = (std::log2(vs + 1.0f) - 1.0f) * e;
            env[n] = en;
            // EnvOut reports the offset of largest magnitude in the block, with its sign kept.
            if (std::fabs(en) > std::fabs(m))
                m = en;
        }
        m_aL = aL;
        m_aR = aR;
        m_vc = vc;
        m_vs = vs;
        m_iL = iL;
        m_iR = iR;

        // Filter.
        const float* x1 = in1 + start;
        const float* x2 = in2 + start;
        float* o1 = out1 + start;
        float* o2 = out2 + start;
        float gw = m_gw, gi = m_gi, go = m_go, ps = m_ps, zL = m_zL, zR = m_zR;
        float lL = m_lL, bL = m_bL, hL = m_hL, lR = m_lR, bR = m_bR, hR = m_hR;
        for (int n = 0; n < count; ++n) {
            // Both inputs are read before either output is written, which in-place buffers depend
            // on.
            const float xa = x1[n];
            const float xb = x2[n];
            gw += dgw;
            gi += dgi;
            go += dgo;
            ps += dps;
            const float fe = tuneT * FastPow2(Clip(ps + env[n], -10.0f, 10.0f));
            // The detector's left source also modulates the frequency: at FMDepth 0.5, k is 1.25,
            // and a sample of 0.4 raises it by half. The clip keeps x at or below 491.52, so the
            // table is read no further than entry 492, and NaN lands on entry 0.
            const float ph = Clip(0.5f * fe * (1.0f + k * s1[n]), 0.0f, 0.24f);
            const float x = 2048.0f * ph;
            const int j = static_cast<int>(x);
            const float F = 4.0f * (sinTab[j] + (x - static_cast<float>(j)) * (sinTab[j + 1] - sinTab[j]));
            const float F2v = F * F * v;
            SvfStep(lL, bL, hL, gi * xa, F - F2v, t - F2v);
            SvfStep(lR, bR, hR, gi * xb, F - F2v, t - F2v);
            const float yL = cl * lL + cb * bL + ch * hL;
            const float yR = cl * lR + cb * bR + ch * hR;
            // Subtracting the slow average zL removes the DC that asymmetric clipping or the band
            // offsets leave behind.
            const float oL = go * SoftLimit(yL) - zL;
            zL += c10 * oL;
            const float oR = go * SoftLimit(yR) - zR;
            zR += c10 * oR;
            o1[n] = gw * oL + (1.0f - gw) * xa;
            o2[n] = gw * oR + (1.0f - gw) * xb;
        }
        m_gw = gw;
        m_gi = gi;
        m_go = go;
        m_ps = ps;
        m_zL = zL;
        m_zR = zR;
        m_lL = lL;
        m_bL = bL;
        m_hL = hL;
        m_lR = lR;
        m_bR = bR;
        m_hR = hR;
    }
    SetControlOutValue(0, m);
}

} // namespace VDSP
