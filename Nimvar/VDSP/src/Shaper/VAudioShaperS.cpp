/*
 * Distorts a chosen frequency band of a stereo signal with one of four curves and mixes the result
 * with what lies outside the band. Voice::ProcessBuffer turns the controls into filter
 * coefficients and per-frame ramp steps, then picks the RunBlock instance for the selected curve.
 * RunBlock splits off the band, shapes it, filters its tone, adds the remainder, removes DC and
 * blends with the dry input. The filter states and the current control levels live in the voice,
 * so they carry over from block to block. Voice::InitializeSongInfo has to run first, since it
 * alone computes the DC filter's coefficient from the sample rate.
 */
#include "VDSP/Shaper/VAudioShaperS.h"

#include "VDSP/DSPTables.h"
#include "VDSP/VConvertLevel.h"

#include <cmath>

namespace VDSP {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kInvOpAmpScale = 0.049751244f;  // 1 / 20.1

// A control value v stands for 2^(v + 1) Hz, so 3.3219 is 20 Hz. The result is the one-pole
// coefficient 1 - exp(-2 pi f / rate): at 44100 Hz, 20 Hz gives about 0.0028 and 18 kHz about
// 0.92.
inline float OnePoleCoefficient(float octaves, float rate)
{
    return 1.0f - std::exp(-kTwoPi * FastPow2(octaves + 1.0f) / rate);
}

// Maps a level control to a linear factor by cubing it: 0.5 gives 0.125. Negative input gives 0,
// since |c| + c cancels.
inline float PositiveCube(float v)
{
    const float c = v * v * v;
    return (std::fabs(c) + c) * 0.5f;
}

// Curve is a template argument, so the comparisons below are settled at compile time and cost
// nothing per sample.
template <int Curve>
inline float Shape(float band, float drive)
{
    if (Curve == VAudioShaperS::kCurveDiode)
        return VAnalog::TableLookup(band * drive * VAnalog::m_fScale, VAnalog::ms_diodelim_tab);
    if (Curve == VAudioShaperS::kCurveOta)
        return VAnalog::TableLookup(band * drive * VAnalog::m_fScale, VAnalog::ms_otalim1_tab);
    const float u = band * drive;
    // In this scale the op-amp curve is linear within -19..19 and levels off at 20 in magnitude,
    // an output of about 0.995. The branch taken for HalfRect starts bending at -1 instead and
    // stops at -2, about -0.0995, so negative halves are nearly removed.
    const float v = 20.1f * u;
    if (v > 19.0f)
        return (ShaperSoftKnee(v - 19.0f) + 19.0f) * kInvOpAmpScale;
    if (Curve == VAudioShaperS::kCurveOpAmp) {
        if (v < -19.0f)
            return (ShaperSoftKnee(v + 19.0f) - 19.0f) * kInvOpAmpScale;
    } else if (v < -1.0f) {
        return (ShaperSoftKnee(v + 1.0f) - 1.0f) * kInvOpAmpScale;
    }
    return u;
}

// Values fixed for one block and shared by both channels: filter coefficients, and the amount each
// ramped level moves per frame.
struct BlockSetup
{
    int frames;
    float cLP, cHP, cTone;
    float driveStep, dirtyStep, cleanStep, mixStep;
};

template <int Curve>
void RunBlock(VAudioShaperS::Voice& v, const BlockSetup& b, const float* const in[2], float* const out[2])
{
    const float oneMinusHP = 1.0f - b.cHP;
    // The states live in locals for the block: the output stores could
    // otherwise alias them, and every frame would reload and store each one.
    float denormal = v.m_denormal, drive = v.m_drive, dirty = v.m_dirty, clean = v.m_clean, mix = v.m_mix;
    float lp[2] = {v.m_lp[0], v.m_lp[1]}, hp[2] = {v.m_hp[0], v.m_hp[1]};
    float dc[2] = {v.m_dc[0], v.m_dc[1]}, tone[2] = {v.m_tone[0], v.m_tone[1]};
    const float c2 = v.m_c2;
    const float cLP = b.cLP, cHP = b.cHP, cTone = b.cTone;
    const float driveStep = b.driveStep, dirtyStep = b.dirtyStep, cleanStep = b.cleanStep, mixStep = b.mixStep;
    const int frames = b.frames;
    for (int i = 0; i < frames; ++i) {
        // The tiny offset changes sign every frame, which keeps decaying filter states away from
        // denormal numbers without building up a DC offset.
        denormal = -denormal;
        const float d = denormal;
        drive += driveStep;
        dirty += dirtyStep;
        clean += cleanStep;
        mix += mixStep;
        for (int c = 0; c < 2; ++c) {
            lp[c] += d;
            hp[c] += d;
            dc[c] += d;
            tone[c] += d;
            const float x = in[c][i];
            lp[c] += cLP * (x - lp[c]);
            // Must come before the hp update: (lp - hp) * (1 - cHP) already equals lp minus the
            // updated hp. Taken afterwards, the factor would be applied twice.
            const float band = (lp[c] - hp[c]) * oneMinusHP;
            hp[c] += cHP * (lp[c] - hp[c]);
            // Band and rest add up to the input again, so Dirty and Clean weight two complementary
            // parts.
            const float rest = x - band;
            const float y = Shape<Curve>(band, drive);
            tone[c] += cTone * (y - tone[c]);
            const float w = dirty * tone[c] + clean * rest;
            const float wet = w - dc[c];
            dc[c] += c2 * (w - dc[c]);
            // Channel 0 is written before channel 1 is read. An output may share its own channel's
            // input buffer, but Out1 must not share In2's.
            out[c][i] = wet * mix + x * (1.0f - mix);
        }
    }
    v.m_denormal = denormal;
    v.m_drive = drive;
    v.m_dirty = dirty;
    v.m_clean = clean;
    v.m_mix = mix;
    for (int c = 0; c < 2; ++c) {
        v.m_lp[c] = lp[c];
        v.m_hp[c] = hp[c];
        v.m_dc[c] = dc[c];
        v.m_tone[c] = tone[c];
    }
}

} // namespace

// Bends from slope 1 at c = 0 to slope 0 at c = 2, where it reaches 1 and stays: 2 * (1 + 4 *
// (0.125 - 0.25)) = 1. An input of 1 gives 0.8125. Matching slopes at both ends let Shape join it
// to the straight part without a corner.
float ShaperSoftKnee(float c)
{
    const float k = (std::fabs(c + 2.0f) - std::fabs(c - 2.0f)) * 0.5f;
    return k * (1.0f + k * k * (std::fabs(k) * 0.0625f - 0.25f));
}

// ---------------------------------------------------------------------------
// VAudioShaperS::ConvertMode

V_DEFINE_CLASS_NAMED(VAudioShaperS::ConvertMode, VConvertEnum, "VAudioShaperS::ConvertMode")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VAudioShaperS::ConvertMode)

VAudioShaperS::ConvertMode* VAudioShaperS::ConvertMode::s_ConvertMode = nullptr;

VAudioShaperS::ConvertMode::ConvertMode(VClass* pClass) : VConvertEnum(pClass != nullptr ? pClass : TheClass())
{
    // An item's position is its mode number, which ProcessBuffer matches against the kCurve
    // constants, so this order and theirs must agree.
    ClearItems();
    AppendItem("Diode");
    AppendItem("Ota");
    AppendItem("OpAmp");
    AppendItem("HalfRect");
}

VAudioShaperS::ConvertMode::~ConvertMode() = default;

VAudioShaperS::ConvertMode* VAudioShaperS::ConvertMode::Get()
{
    return ListedConvertor(s_ConvertMode);
}

// ---------------------------------------------------------------------------
// VAudioShaperS

V_DEFINE_CLASS(VAudioShaperS, VDSPNode)

void VAudioShaperS::InitializeClass()
{
    ConvertMode::TheClass();
}

void VAudioShaperS::UninitializeClass() {}

VAudioShaperS::VAudioShaperS(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VAudioShaperS::~VAudioShaperS() = default;

VAudioShaperS* VAudioShaperS::New()
{
    VAudioShaperS* node = new VAudioShaperS();
    node->InitializePorts();
    return node;
}

VAudioShaperS* VAudioShaperS::Copy() const
{
    VAudioShaperS* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VAudioShaperS::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VAudioShaperS::InitializePorts()
{
    // ProcessBuffer fetches these controls by number, so an index changed here has to change there
    // too.
    VDSPNode::InitializePorts();
    AddPort(0, new VDSPPortControlIn("Mode", 0, ConvertMode::Get()), true);
    AddPort(1, new VDSPPortControlIn("Drive", "0db", "0db", "50db", sc_amp), true);
    AddPort(2, new VDSPPortControlIn("LPFreq", "18KHz", "20Hz", "18KHz", sc_frequency_log), true);
    AddPort(3, new VDSPPortControlIn("HPFreq", "20Hz", "20Hz", "18KHz", sc_frequency_log), true);
    AddPort(4, new VDSPPortControlIn("Dirty", "0db", "-oodb", "0db", sc_amp), true);
    AddPort(5, new VDSPPortControlIn("Clean", "0db", "-oodb", "0db", sc_amp), true);
    AddPort(6, new VDSPPortControlIn("Tone", "18KHz", "20Hz", "18KHz", sc_frequency_log), true);
    AddPort(7, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VAudioShaperS::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VAudioShaperS::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VAudioShaperS::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VAudioShaperS::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VAudioShaperS::Voice

VAudioShaperS::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VAudioShaperS>(node, index),
      m_c2(0.0f),
      m_lp{0.0f, 0.0f},
      m_hp{0.0f, 0.0f},
      m_dc{0.0f, 0.0f},
      m_tone{0.0f, 0.0f},
      m_drive(0.0f),
      m_dirty(1.0f),
      m_clean(1.0f),
      m_mix(1.0f),
      m_denormal(1e-8f)
{
}

VAudioShaperS::Voice::~Voice() = default;

void VAudioShaperS::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    // One-pole coefficient for a 2 Hz corner, 4 pi being 2 pi times 2; at 44100 Hz it is about
    // 0.000285. While it is 0 the DC estimate does not follow the signal.
    m_c2 = 1.0f - std::exp(-4.0f * 3.14159265f / songInfo->m_sampleRate);
}

void VAudioShaperS::Voice::Reset()
{
    VDSPVoice::Reset();
    // Drive restarts at 0, so the shaped band fades in over the first block. The other levels
    // restart at unity.
    m_drive = 0.0f;
    m_dirty = 1.0f;
    m_clean = 1.0f;
    m_mix = 1.0f;
    for (int c = 0; c < 2; ++c)
        m_lp[c] = m_hp[c] = m_dc[c] = m_tone[c] = 0.0f;
}

void VAudioShaperS::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    if (frames <= 0)
        return;
    const float rate = songInfo->m_sampleRate;
    const float inv = songInfo->m_invOversampledBlockLength;

    const float mode = ControlIn(0);
    // Clamps to 0..3, as 5 gives (5 + 3 - 2) / 2 = 3 and -1 gives 0. Adding 0.5 before the cast
    // rounds to nearest, so 1.7 selects curve 2.
    const float modeClamped = (std::fabs(mode) + 3.0f - std::fabs(mode - 3.0f)) * 0.5f;
    const int curve = static_cast<int>(modeClamped + 0.5f);
    const float w = ControlIn(7);
    const float mix = (std::fabs(w) + 1.0f - std::fabs(w - 1.0f)) * 0.5f;

    BlockSetup b;
    b.frames = frames;
    b.cLP = OnePoleCoefficient(ControlIn(2), rate);
    b.cHP = OnePoleCoefficient(ControlIn(3), rate);
    b.cTone = OnePoleCoefficient(ControlIn(6), rate);
    b.driveStep = (PositiveCube(ControlIn(1)) - m_drive) * inv;
    b.dirtyStep = (PositiveCube(ControlIn(4)) - m_dirty) * inv;
    b.cleanStep = (PositiveCube(ControlIn(5)) - m_clean) * inv;
    b.mixStep = (mix - m_mix) * inv;

    const float* const in[2] = {m_audioIn[0], m_audioIn[1]};
    float* const out[2] = {m_audioOut[0], m_audioOut[1]};
    // The curve is chosen once per block, which keeps the branch out of the sample loop.
    switch (curve) {
    case kCurveDiode: RunBlock<kCurveDiode>(*this, b, in, out); break;
    case kCurveOta: RunBlock<kCurveOta>(*this, b, in, out); break;
    case kCurveOpAmp: RunBlock<kCurveOpAmp>(*this, b, in, out); break;
    default: RunBlock<kCurveHalfRect>(*this, b, in, out); break;
    }
}

} // namespace VDSP
