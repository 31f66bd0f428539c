/*
 * Tuned comb filter built on a fractional delay line with saturating feedback. For each block the
 * voice turns its ports into targets for delay, feedback and output gains, and RunComb glides
 * towards them while it reads the line, removes slow drift from the feedback and writes the
 * limited sum back. A separate instance of that loop handles delay modulation from the second
 * input. The line is allocated in InitializeSongInfo, and a voice without one produces nothing.
 */
#include "VDSP/Filter/VFilterComb.h"

#include "VDSP/VDSPPortArray.h"

#include <cmath>
#include <cstring>

namespace VDSP {

using namespace FilterFamily;

namespace {
enum { kDrive, kMode, kPitch, kRes, kPM, kFM };
enum { kPositive, kNegative };

const char* const kCombModeNames[] = {"+ve", "-ve"};
constexpr int kCombModeCount = 2;

// 1 / (1 + d) for d >= 0, from one Newton step of a fast inverse square root.
float InverseOnePlus(float d)
{
    const float a = std::fabs(1.0f + d);
    uint32_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    // The integer step gives a rough 1 / sqrt(a), the Newton step refines it, and squaring gives 1
    // / a. The result is approximate: d = 0 returns about 0.995. memcpy moves the bits without
    // breaking the aliasing rules.
    bits = (0xBE6A3000u - bits) >> 1;
    float y;
    std::memcpy(&y, &bits, sizeof y);
    y = 1.5f * y - 0.5f * a * y * y * y;
    return std::copysign(y * y, 1.0f + d);
}
} // namespace

V_DEFINE_CLASS(VFilterComb, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFilterComb)
V_DEFINE_FILTER_MODE_CLASS(VFilterComb, kCombModeNames, kCombModeCount)

VFilterComb::VFilterComb(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VFilterComb::~VFilterComb() = default;

VFilterComb* VFilterComb::New()
{
    VFilterComb* node = new VFilterComb();
    node->InitializePorts();
    return node;
}

VFilterComb* VFilterComb::Copy() const
{
    VFilterComb* copy = New();
    if (copy != this)
        *copy = *this;
    return copy;
}

VFilterComb& VFilterComb::operator=(const VFilterComb& other)
{
    VDSPNode::operator=(other);
    return *this;
}

void VFilterComb::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VFilterComb::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(kDrive, new VDSPPortControlIn("Drive", 1.0f, 0.0f, 3.0f, VDSPPortArray::sc_amp), true);
    AddPort(kMode, new VDSPPortControlIn("Mode", 0, ConvertMode::Get()), true);
    AddPort(kPitch, new VDSPPortControlIn("Pitch", 0.0f, -4.0f, 6.0f, VDSPPortArray::sc_pitch_relative), true);
    AddPort(kRes, new VDSPPortControlIn("Res", 0.5f, 0.0f, 1.01f, VDSPPortArray::sc_double), true);
    AddPort(kPM, new VDSPPortControlIn("PM", 0.0f, 0.0f, 1.0f, VDSPPortArray::sc_double), true);
    AddPort(kFM, new VDSPPortControlIn("FM", 0.0f, 0.0f, 1.0f, VDSPPortArray::sc_double), true);
    AddPort(0, new VDSPPortAudioIn("In"), true);
    AddPort(1, new VDSPPortAudioIn("ModIn"), true);
    AddPort(0, new VDSPPortAudioOut("Out"), true);
}

void VFilterComb::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VFilterComb::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VFilterComb::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VFilterComb::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VFilterComb::Voice

VFilterComb::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VFilterComb>(node, index),
      m_D(0), m_fb(0), m_gd(0), m_gc(0), m_w(0), m_Dmax(0), m_gin(0), m_cs(0), m_ds(0), m_ct(0), m_tr(0),
      m_p(0), m_denormal(1e-8f)
{
}

VFilterComb::Voice::~Voice() = default;

void VFilterComb::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    // 50 ms of line; only a change of length reallocates.
    const float n = 0.05f * songInfo->m_sampleRate;
    m_line.Resize(n > 2.0f ? n : 2.0f);
    // Taken from the size the line really has, not the length asked for, so that the longest delay
    // plus the two-sample read offset still fits.
    m_Dmax = static_cast<float>(m_line.m_size - 2);
    m_line.Clear();
    // A shorter line could leave the old write position beyond its end.
    m_w &= m_line.m_mask;
}

void VFilterComb::Voice::UpdateSampleRate(const SongInfo* songInfo)
{
    VDSPVoice::UpdateSampleRate(songInfo);
    const float T = songInfo->m_invSampleRate;
    const float s = 376.99112f * T;  // 60 Hz
    const float t = 125.66371f * T;  // 20 Hz
    // Limits the coefficient to at most 1, so the one-pole smoother cannot overshoot at very low
    // rates. At 48 kHz it is about 0.0079.
    m_cs = (s + 1.0f - std::fabs(s - 1.0f)) * 0.5f;
    m_ct = (t + 1.0f - std::fabs(t - 1.0f)) * 0.5f;
}

void VFilterComb::Voice::Reset()
{
    VDSPVoice::Reset();
    // The write position may stay where it is, because a cleared line reads the same from any
    // point.
    m_line.Clear();
    m_D = 1.0f;
    m_ds = 1.0f;
    m_fb = 0.0f;
    m_gd = 1.0f;
    m_gc = 1.0f;
    m_tr = 0.0f;
    m_p = 0.0f;
}

namespace {

struct CombBlock
{
    float dD, dfb, dgd, dgc;
    float c;     // tracker coefficient of the block
    float aPM, aFM;
};

// One block of the comb; Modulated selects the loop that reads "ModIn".
template <bool Modulated>
void RunComb(VFilterComb::Voice& v, const float* in, const float* mod, float* out, int frames, const CombBlock& k)
{
    VBufferPow2& line = v.m_line;
    float* buf = line.m_buffer;
    const int32_t mask = line.m_mask;
    const float Dmax = v.m_Dmax;
    const float cs = v.m_cs, gin = v.m_gin, c = k.c;
    float D = v.m_D, ds = v.m_ds, fb = v.m_fb, gd = v.m_gd, gc = v.m_gc, tr = v.m_tr, p = v.m_p;
    int32_t w = v.m_w;
    for (int n = 0; n < frames; ++n) {
        const float x = in[n];
        D += k.dD;
        // The delay is smoothed a second time after its linear glide, which rounds off the corners
        // at block borders.
        ds += cs * (D - ds);
        fb += k.dfb;
        gd += k.dgd;
        gc += k.dgc;
        float L = ds;
        if (Modulated) {
            const float m = mod[n];
            // p holds the previous phase term, so PM shifts the delay by the change in the
            // modulator and a constant input has no lasting effect. The FM term follows the
            // modulator itself and grows with the delay.
            L = ds - p + k.aPM * m + ds * m * k.aFM;
            p = k.aPM * m;
        }
        const float half = 0.5f * Dmax;
        // Centring on half the range turns a symmetric clamp into one for 0..Dmax.
        L = half + ClampSym(L - half, half);
        w = (w + 1) & mask;
        // The position can fall below zero after w wraps, so this relies on ReadLagrange4 wrapping
        // it. The direct tap below reads the same two samples back, which keeps both paths aligned
        // at L = 0.
        const float q = ReadLagrange4(line, static_cast<float>(w) - L - 2.0f);
        // Only the part of q above its slow average tr is fed back; otherwise a DC offset could
        // build up round the loop.
        const float h = q - tr;
        tr += c * h;
        out[n] = gc * q + gd * buf[(w - 2) & mask];
        const float s = SoftSaturate(gin * x);
        const float y = ClampSym(fb * h + s, 1.5f);
        // The cubic is 1 with zero slope at y = 1.5 (1.5 - 0.148 x 3.375), so the clamp joins it
        // smoothly and stored samples stay within -1..1 even when feedback exceeds 1.
        buf[w] = y - 0.14814815f * y * y * y;
    }
    v.m_D = D;
    v.m_ds = ds;
    v.m_fb = fb;
    v.m_gd = gd;
    v.m_gc = gc;
    v.m_tr = tr;
    v.m_p = p;
    v.m_w = w;
}

} // namespace

void VFilterComb::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const float drive = PosPart(ControlIn(kDrive));
    m_gin = drive * drive * drive;
    const int mode = ModeIndex(ControlIn(kMode), kCombModeCount);
    const float res = PosPart(ControlIn(kRes));
    // Feedback amount: Res 0.5 gives about 0.26 and the top of the port range, 1.01, gives about
    // 1.05, where only the saturation in the loop holds the level.
    const float d = 1.025f * res * res;
    const float o = InverseOnePlus(d);
    const float pm = Clamp01(ControlIn(kPM));
    const float fm = Clamp01(ControlIn(kFM));
    CombBlock k;
    k.aPM = 6.2831855f * pm * pm;
    k.aFM = 39.47842f * fm * fm;
    // With both depths practically zero, the loop without modulation is used and "ModIn" is not
    // read.
    const bool modulated = std::fabs(k.aPM) + std::fabs(k.aFM) >= 1e-6f;

    if (m_line.m_buffer == nullptr)
        return;  // not initialised with a song context yet

    m_denormal = -m_denormal;
    m_ds += m_denormal;
    m_line[m_w] += m_denormal;
    m_tr += m_denormal;

    const float invN = songInfo->m_invOversampledBlockLength;
    // Delay of one cycle in samples: a tune of 440 at 48 kHz gives about 109 at Pitch 0, and each
    // unit of Pitch halves it.
    const float period = songInfo->m_sampleRate * songInfo->m_invTune * FastPow2(-ControlIn(kPitch));
    const float sign = mode == kPositive ? 1.0f : -1.0f;
    // Inverted feedback resonates at a cycle of twice the delay, so half the length keeps the same
    // fundamental.
    const float targetD = mode == kPositive ? period : 0.5f * period;
    k.dD = (targetD - m_D) * invN;
    k.dfb = (sign * d - m_fb) * invN;
    // Output gains shrink as feedback grows: at Res 0.5, o is about 0.80, giving about 0.32 for
    // the direct tap and 0.40 for the delayed one.
    k.dgd = (0.5f * o * o - m_gd) * invN;
    k.dgc = (sign * 0.5f * o - m_gc) * invN;

    k.c = m_ct;
    // Plain positive mode lets the drift tracker follow the pitch, two octaves below it and no
    // faster than 0.25; the other cases use the fixed 20 Hz value.
    if (mode == kPositive && !modulated)
        k.c = ClampRange(songInfo->m_tune * FastPow2(ControlIn(kPitch) - 2.0f) * songInfo->m_invSampleRate, 0.0f,
                         0.25f);

    const int frames = songInfo->m_oversampledBlockLength;
    if (frames < 1)
        return;
    const float* in = InputOrSilence(m_audioIn[0], songInfo);
    float* out = m_audioOut[0];
    if (modulated)
        RunComb<true>(*this, in, InputOrSilence(m_audioIn[1], songInfo), out, frames, k);
    else
        RunComb<false>(*this, in, nullptr, out, frames, k);
}

} // namespace VDSP
