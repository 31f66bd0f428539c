#include "VDSP/FX/VFlangerS.h"

#include "VDSP/DSPTables.h"

#include <cmath>

namespace VDSP {

namespace {

// 0.5 + 0.5 * cos(2 pi phase) from the shared sine table, a quarter cycle ahead.
inline float RaisedCosine(float phase)
{
    const float x = 2048.0f * phase;
    int32_t n = FloorToInt(x);
    n = n < 0 ? 0 : (n > 2047 ? 2047 : n);
    const float f = x - static_cast<float>(n);
    const float* t = VTrig::ms_sin_tab;
    return 0.5f + t[1536 + n] + f * (t[1537 + n] - t[1536 + n]);
}

inline float Fraction(float x)
{
    return x - std::floor(x);
}

// ReadLagrange4Lanes split in two: the whole parts (n) and fractions of
// four positions, then the four lanes' reads from them, each with the same
// operations, so the same bits.
inline __m128 LanePositions(__m128 position, __m128i& n)
{
    __m128 p = _mm_and_ps(position, _mm_cmpord_ps(position, position));
    p = _mm_min_ps(_mm_max_ps(p, _mm_set1_ps(-1e9f)), _mm_set1_ps(1e9f));
    n = _mm_cvttps_epi32(p);
    n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(n), p)));
    return _mm_sub_ps(p, _mm_cvtepi32_ps(n));
}

inline __m128 ReadLagrange4At(const float* const buffers[4], int32_t mask, const int32_t at[4], __m128 t)
{
    const auto gather = [&](int32_t offset) {
        return _mm_setr_ps(buffers[0][(at[0] + offset) & mask], buffers[1][(at[1] + offset) & mask],
                           buffers[2][(at[2] + offset) & mask], buffers[3][(at[3] + offset) & mask]);
    };
    return Lagrange4Lanes(gather(-1), gather(0), gather(1), gather(2), t);
}

} // namespace

// ---------------------------------------------------------------------------
// VFlangerS::ConvertMode

V_DEFINE_CLASS_NAMED(VFlangerS::ConvertMode, VConvertEnum, "VFlangerS::ConvertMode")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFlangerS::ConvertMode)

VFlangerS::ConvertMode* VFlangerS::ConvertMode::s_ConvertMode = nullptr;

VFlangerS::ConvertMode::ConvertMode(VClass* pClass) : VConvertEnum(pClass != nullptr ? pClass : TheClass())
{
    ClearItems();
    AppendItem("+ve");
    AppendItem("-ve");
}

VFlangerS::ConvertMode::~ConvertMode() = default;

VFlangerS::ConvertMode* VFlangerS::ConvertMode::Get()
{
    return ListedConvertor(s_ConvertMode);
}

// ---------------------------------------------------------------------------
// VFlangerS

V_DEFINE_CLASS(VFlangerS, VDSPNode)

void VFlangerS::InitializeClass()
{
    ConvertMode::TheClass();
}

void VFlangerS::UninitializeClass() {}

VFlangerS::VFlangerS(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VFlangerS::~VFlangerS() = default;

VFlangerS* VFlangerS::New()
{
    VFlangerS* node = new VFlangerS();
    node->InitializePorts();
    return node;
}

VFlangerS* VFlangerS::Copy() const
{
    VFlangerS* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VFlangerS::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VFlangerS::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(0, new VDSPPortControlIn("Freq", 0.1f, 0.0f, 5.0f, sc_frequency), true);
    AddPort(1, new VDSPPortControlIn("Depth", 0.2f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(2, new VDSPPortControlIn("Pos", 0.0f, 0.0f, 0.01f, sc_time), true);
    AddPort(3, new VDSPPortControlIn("Feedback", 0.2f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(4, new VDSPPortControlIn("Spread", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(5, new VDSPPortControlIn("Phase", 0.5f, 0.0f, 1.0f, sc_angle), true);
    AddPort(6, new VDSPPortControlIn("Mode", 0, ConvertMode::Get()), true);
    AddPort(7, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(0, new VDSPPortControlOut("TimeOut"), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VFlangerS::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VFlangerS::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VFlangerS::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VFlangerS::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VFlangerS::Voice

VFlangerS::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VFlangerS>(node, index),
      m_write(0),
      m_excursion(2.0f),
      m_delayL(0.0f),
      m_delayR(0.0f),
      m_fbStateL(0.0f),
      m_fbStateR(0.0f),
      m_phase(0.0f),
      m_denormal(1e-8f),
      m_fbCoef(0.0f),
      m_lengthNeeded(8.0f)
{
}

VFlangerS::Voice::~Voice() = default;

void VFlangerS::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    m_excursion = std::fmax(0.01f * songInfo->m_sampleRate, 2.0f);
    m_lengthNeeded = 2.0f * m_excursion + 4.0f;
    m_lineL.Resize(m_lengthNeeded);
    m_lineR.Resize(m_lengthNeeded);
    Reset();
}

void VFlangerS::Voice::UpdateSampleRate(const SongInfo* songInfo)
{
    VDSPVoice::UpdateSampleRate(songInfo);
    m_fbCoef = std::fmin(251.32742f * songInfo->m_invSampleRate, 1.0f);
}

void VFlangerS::Voice::Reset()
{
    VDSPVoice::Reset();
    m_write = 0;
    m_phase = 0.0f;
    m_delayL = m_delayR = 0.0f;
    m_fbStateL = m_fbStateR = 0.0f;
    m_lineL.Clear();
    m_lineR.Clear();
}

void VFlangerS::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    if (frames <= 0 || m_lineL.m_buffer == nullptr || m_lineR.m_buffer == nullptr)
        return;
    const float rate = songInfo->m_sampleRate;
    const float g = m_excursion;
    const float offset = std::fmin(rate * std::fmax(ControlIn(2), 0.0f), g);
    const float depth = std::fmin(std::fabs(ControlIn(1)), 1.0f) * g;
    const float sp = 0.5f - ControlIn(4) * 0.5f;
    const float l = (std::fabs(sp) + 1.0f - std::fabs(sp - 1.0f)) * 0.5f;
    const float phaseOffset = std::fmin(std::fabs(ControlIn(5)), 1.0f);
    const float m = std::fmin(std::fabs(ControlIn(7)), 1.0f);
    const float mode = std::fmin(std::fmax(ControlIn(6), 0.0f), 1.0f);
    const float p = static_cast<int>(mode + 0.5f) == 1 ? -1.0f : 1.0f;
    const float fb = std::sqrt(std::fmin(std::fabs(ControlIn(3)), 1.0f));
    const float inGain = std::sqrt(1.0f - 0.95f * fb);
    const float inc = std::fmin(std::fmax(std::fmin(std::fabs(ControlIn(0)), 5.0f) / rate, 0.0f), 1.0f);
    const float k = std::fmin(8.0f * inc, 1.0f);
    m_denormal = -m_denormal;
    m_delayL += m_denormal;
    m_delayR += m_denormal;
    m_fbStateL += m_denormal;
    m_fbStateR += m_denormal;

    const float* inL = m_audioIn[0];
    const float* inR = m_audioIn[1];
    float* outL = m_audioOut[0];
    float* outR = m_audioOut[1];
    const int32_t mask = m_lineL.m_mask;
    float* const lineL = m_lineL.m_buffer;
    float* const lineR = m_lineR.m_buffer;
    const float* const lines[2] = {lineL, lineR};
    // Both channels in lanes 0 and 1 of one vector (lanes 2 and 3 idle),
    // each lane the scalar code's operations in its order.
    const __m128 vDepth = _mm_set1_ps(depth), vOffset = _mm_set1_ps(offset), vK = _mm_set1_ps(k);
    const __m128 vP = _mm_set1_ps(p), vM = _mm_set1_ps(m), vDry = _mm_set1_ps(1.0f - m);
    const __m128 vFb = _mm_set1_ps(fb), vInGain = _mm_set1_ps(inGain), vFbCoef = _mm_set1_ps(m_fbCoef);
    const __m128 fromL = _mm_setr_ps(1.0f - l, l, 1.0f - l, l), fromR = _mm_setr_ps(l, 1.0f - l, l, 1.0f - l);
    const __m128 half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f);
    __m128 delay = _mm_setr_ps(m_delayL, m_delayR, m_delayL, m_delayR);
    __m128 fbState = _mm_setr_ps(m_fbStateL, m_fbStateR, m_fbStateL, m_fbStateR);
    int32_t write = m_write;
    float phase = m_phase;
    // The smoothed delays and read positions of the frame after the one
    // whose write index is w, phase ph and delays d.
    const auto advance = [&](int32_t& w, float& ph, __m128& d) {
        w = (w + 1) & mask;
        ph = Fraction(ph + inc);
        const float phR = Fraction(ph + phaseOffset);
        const __m128 c = _mm_setr_ps(RaisedCosine(ph), RaisedCosine(phR), 0.0f, 0.0f);
        d = _mm_add_ps(d, _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(c, vDepth), vOffset), d), vK));
        return _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(static_cast<float>(w)), d), two);
    };
    const float* const pairLines[4] = {lineL, lineR, lineL, lineR};
    int i = 0;
    while (i < frames) {
        int32_t w0 = write;
        float ph0 = phase;
        __m128 d0 = delay;
        const __m128 position0 = advance(w0, ph0, d0);
        if (i + 1 < frames) {
            // Two frames in one vector (lanes 0 and 1 the first, 2 and 3 the
            // second) when the second reads nothing the first writes: all
            // reads then come before both writes, as they did frame by frame.
            int32_t w1 = w0;
            float ph1 = ph0;
            __m128 d1 = d0;
            const __m128 position1 = advance(w1, ph1, d1);
            __m128i n;
            const __m128 t = LanePositions(_mm_movelh_ps(position0, position1), n);
            alignas(16) int32_t at[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(at), n);
            // The second frame's taps run from at - 1 to at + 2.
            if (((w0 - at[2] + 1) & mask) > 3 && ((w0 - at[3] + 1) & mask) > 3) {
                const __m128 r = _mm_mul_ps(vP, ReadLagrange4At(pairLines, mask, at, t));
                const __m128 rL = _mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 2, 0, 0));
                const __m128 rR = _mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 3, 1, 1));
                const __m128 x = _mm_unpacklo_ps(_mm_setr_ps(inL[i], inL[i + 1], 0.0f, 0.0f),
                                                 _mm_setr_ps(inR[i], inR[i + 1], 0.0f, 0.0f));
                const int32_t tap0 = (w0 - 2) & mask;
                const int32_t tap1 = (w1 - 2) & mask;
                const __m128 direct = _mm_setr_ps(lineL[tap0], lineR[tap0], lineL[tap1], lineR[tap1]);
                const __m128 wet = _mm_add_ps(_mm_add_ps(_mm_mul_ps(fromL, rL), direct), _mm_mul_ps(fromR, rR));
                const __m128 out = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(wet, vM), half), _mm_mul_ps(vDry, x));
                alignas(16) float o[4];
                _mm_store_ps(o, out);
                outL[i] = o[0];
                outR[i] = o[1];
                outL[i + 1] = o[2];
                outR[i + 1] = o[3];
                const __m128 sat = SoftSaturateLanes(_mm_add_ps(_mm_mul_ps(vFb, r), _mm_mul_ps(vInGain, x)));
                const __m128 written0 = _mm_sub_ps(sat, fbState);
                fbState = _mm_add_ps(fbState, _mm_mul_ps(vFbCoef, written0));
                const __m128 written1 = _mm_sub_ps(_mm_movehl_ps(sat, sat), fbState);
                fbState = _mm_add_ps(fbState, _mm_mul_ps(vFbCoef, written1));
                lineL[w0] = _mm_cvtss_f32(written0);
                lineR[w0] = _mm_cvtss_f32(_mm_shuffle_ps(written0, written0, 1));
                lineL[w1] = _mm_cvtss_f32(written1);
                lineR[w1] = _mm_cvtss_f32(_mm_shuffle_ps(written1, written1, 1));
                write = w1;
                phase = ph1;
                delay = d1;
                i += 2;
                continue;
            }
        }
        write = w0;
        phase = ph0;
        delay = d0;
        const __m128 r = _mm_mul_ps(vP, ReadLagrange4Lanes<2>(lines, mask, position0));
        const __m128 rL = _mm_shuffle_ps(r, r, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 rR = _mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 1, 1, 1));
        const float xL = inL[i];
        const float xR = inR[i];
        const __m128 x = _mm_setr_ps(xL, xR, xL, xR);
        const int32_t tap = (write - 2) & mask;
        const __m128 direct = _mm_setr_ps(lineL[tap], lineR[tap], lineL[tap], lineR[tap]);
        const __m128 wet = _mm_add_ps(_mm_add_ps(_mm_mul_ps(fromL, rL), direct), _mm_mul_ps(fromR, rR));
        const __m128 out = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(wet, vM), half), _mm_mul_ps(vDry, x));
        outL[i] = _mm_cvtss_f32(out);
        outR[i] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
        const __m128 sat = SoftSaturateLanes(_mm_add_ps(_mm_mul_ps(vFb, r), _mm_mul_ps(vInGain, x)));
        const __m128 written = _mm_sub_ps(sat, fbState);
        fbState = _mm_add_ps(fbState, _mm_mul_ps(vFbCoef, written));
        lineL[write] = _mm_cvtss_f32(written);
        lineR[write] = _mm_cvtss_f32(_mm_shuffle_ps(written, written, 1));
        ++i;
    }
    m_write = write;
    m_phase = phase;
    m_delayL = _mm_cvtss_f32(delay);
    m_delayR = _mm_cvtss_f32(_mm_shuffle_ps(delay, delay, 1));
    m_fbStateL = _mm_cvtss_f32(fbState);
    m_fbStateR = _mm_cvtss_f32(_mm_shuffle_ps(fbState, fbState, 1));
    SetControlOutValue(0, m_delayL / rate * 50.0f);
}

} // namespace VDSP
