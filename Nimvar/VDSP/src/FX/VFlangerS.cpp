/*
 * Mixes a swept, interpolated read of two delay lines with a fixed tap two samples back, and feeds
 * the swept read back into the lines through a soft saturation and a high-pass. ProcessBuffer
 * turns the controls into a FlangerRun, has Advance work out the read positions for up to 32
 * frames, then hands those frames to FourFrames or OneOrTwoFrames, which read and write the lines.
 * The run takes its state from the voice before the loop and gives it back afterwards, so each
 * block continues the last. InitializeSongInfo has to size the lines before a voice produces
 * output, and UpdateSampleRate sets the high-pass coefficient.
 */
#include "VDSP/FX/VFlangerS.h"

#include "LagrangeWide.h"

#include "VDSP/DSPTables.h"
#include "VDSP/SimdLanes.h"
#include "VDSP/SimdPath.h"

#include <cmath>

namespace VDSP {

namespace {

// 0.5 + 0.5 * cos(2 pi phase) from the shared sine table, a quarter cycle ahead.
inline float RaisedCosine(float phase)
{
    const float x = 2048.0f * phase;
    int32_t n = FloorToInt(x);
    // At phase 1 this gives n = 2047 and f = 1, which lands on t[3584], a full cycle after
    // t[1536]. Phase 0.5 reads t[2560], the trough, and the result is 0.
    n = n < 0 ? 0 : (n > 2047 ? 2047 : n);
    const float f = x - static_cast<float>(n);
    const float* t = VTrig::ms_sin_tab;
    return 0.5f + t[1536 + n] + f * (t[1537 + n] - t[1536 + n]);
}

inline float Fraction(float x)
{
    return x - std::floor(x);
}

// A block's settings and the states carried from frame to frame. Both
// channels sit in lanes 0 and 1 of a vector (2 and 3 idle, or the next
// frame's), each lane the scalar code's operations in its order.
struct FlangerRun
{
    // Wraps indices of both lines, so the two must have the same power-of-two length.
    int32_t mask;
    float* lineL;
    float* lineR;
    // LFO cycles per frame; phaseOffset is how far the right channel's LFO runs ahead, also in
    // cycles.
    float inc;
    float phaseOffset;
    __m128 depth, offset, k, p, m, dry, fb, inGain, fbCoef, fromL, fromR;
    __m128 delay;
    // The slow part of the saturated signal, which is subtracted before writing. Lanes 2 and 3
    // hold nothing that later frames use.
    __m128 fbState;
    int32_t write;
    float phase;
};

// Moves the write index w, phase ph and delays d on by a frame; the new
// frame's read positions.
inline __m128 Advance(const FlangerRun& s, int32_t& w, float& ph, __m128& d)
{
    // The index moves before the frame is written, so between blocks it names the slot written
    // last.
    w = (w + 1) & s.mask;
    ph = Fraction(ph + s.inc);
    const float phR = Fraction(ph + s.phaseOffset);
    const __m128 c = _mm_setr_ps(RaisedCosine(ph), RaisedCosine(phR), 0.0f, 0.0f);
    // A one-pole step: the delay covers the fraction k of its distance to c * depth + offset, so
    // control changes glide instead of jumping.
    d = _mm_add_ps(d, _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(c, s.depth), s.offset), d), s.k));
    // The extra 2 keeps the newest tap behind the write: with w = 100 and d = 1 the position is 97
    // and the taps are 96 to 99. The result may be negative, as the wrap by mask comes at the
    // read.
    return _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(static_cast<float>(w)), d), _mm_set1_ps(2.0f));
}

// The first frames of in/out (frames of them left), whose read positions
// and write indices are `position` and `w`: two frames in one vector when
// the second reads nothing the first writes, so that all reads come before
// both writes as they did frame by frame; else one. Returns how many it
// took.
inline int OneOrTwoFrames(FlangerRun& s, const __m128* position, const int32_t* w, const float* inL,
                          const float* inR, float* outL, float* outR, int frames)
{
    const int32_t mask = s.mask;
    float* const lineL = s.lineL;
    float* const lineR = s.lineR;
    const __m128 half = _mm_set1_ps(0.5f);
    const int32_t w0 = w[0];
    if (frames >= 2) {
        const int32_t w1 = w[1];
        __m128i n;
        const __m128 t = LanePositions(_mm_movelh_ps(position[0], position[1]), n);
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), n);
        // The second frame's taps run from at - 1 to at + 2.
        if (((w0 - at[2] + 1) & mask) > 3 && ((w0 - at[3] + 1) & mask) > 3) {
            const float* const lines[4] = {lineL, lineR, lineL, lineR};
            const __m128 r = _mm_mul_ps(s.p, ReadLagrange4At(lines, mask, at, t));
            // Spreads each frame's left read over both of its output lanes, and rR does so for the
            // right read, so that fromL and fromR can weight them per output.
            const __m128 rL = _mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 2, 0, 0));
            const __m128 rR = _mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 3, 1, 1));
            const __m128 x =
                _mm_unpacklo_ps(_mm_setr_ps(inL[0], inL[1], 0.0f, 0.0f), _mm_setr_ps(inR[0], inR[1], 0.0f, 0.0f));
            // The fixed tap sits where the swept read would be at zero delay. The second frame's
            // tap is w0 - 1, so neither tap depends on the writes below.
            const int32_t tap0 = (w0 - 2) & mask;
            const int32_t tap1 = (w1 - 2) & mask;
            const __m128 direct = _mm_setr_ps(lineL[tap0], lineR[tap0], lineL[tap1], lineR[tap1]);
            const __m128 wet = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s.fromL, rL), direct), _mm_mul_ps(s.fromR, rR));
            const __m128 out = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(wet, s.m), half), _mm_mul_ps(s.dry, x));
            alignas(16) float o[4];
            _mm_store_ps(o, out);
            outL[0] = o[0];
            outR[0] = o[1];
            outL[1] = o[2];
            outR[1] = o[3];
            const __m128 sat = SoftSaturateLanes(_mm_add_ps(_mm_mul_ps(s.fb, r), _mm_mul_ps(s.inGain, x)));
            __m128 fbState = s.fbState;
            // The high-pass is recursive, so the frames go one after the other: the second
            // subtracts a state already updated by the first. Only lanes 0 and 1 count here.
            const __m128 written0 = _mm_sub_ps(sat, fbState);
            fbState = _mm_add_ps(fbState, _mm_mul_ps(s.fbCoef, written0));
            const __m128 written1 = _mm_sub_ps(_mm_movehl_ps(sat, sat), fbState);
            fbState = _mm_add_ps(fbState, _mm_mul_ps(s.fbCoef, written1));
            lineL[w0] = _mm_cvtss_f32(written0);
            lineR[w0] = _mm_cvtss_f32(_mm_shuffle_ps(written0, written0, 1));
            lineL[w1] = _mm_cvtss_f32(written1);
            lineR[w1] = _mm_cvtss_f32(_mm_shuffle_ps(written1, written1, 1));
            s.fbState = fbState;
            return 2;
        }
    }
    // A single frame needs no overlap test, because its own write comes after its reads.
    const float* const lines[2] = {lineL, lineR};
    const __m128 r = _mm_mul_ps(s.p, ReadLagrange4Lanes<2>(lines, mask, position[0]));
    const __m128 rL = _mm_shuffle_ps(r, r, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 rR = _mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 1, 1, 1));
    const float xL = inL[0];
    const float xR = inR[0];
    const __m128 x = _mm_setr_ps(xL, xR, xL, xR);
    const int32_t tap = (w0 - 2) & mask;
    const __m128 direct = _mm_setr_ps(lineL[tap], lineR[tap], lineL[tap], lineR[tap]);
    const __m128 wet = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s.fromL, rL), direct), _mm_mul_ps(s.fromR, rR));
    const __m128 out = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(wet, s.m), half), _mm_mul_ps(s.dry, x));
    outL[0] = _mm_cvtss_f32(out);
    outR[0] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
    const __m128 sat = SoftSaturateLanes(_mm_add_ps(_mm_mul_ps(s.fb, r), _mm_mul_ps(s.inGain, x)));
    const __m128 written = _mm_sub_ps(sat, s.fbState);
    s.fbState = _mm_add_ps(s.fbState, _mm_mul_ps(s.fbCoef, written));
    // Written last, after the swept and fixed taps have been read from the old contents.
    lineL[w0] = _mm_cvtss_f32(written);
    lineR[w0] = _mm_cvtss_f32(_mm_shuffle_ps(written, written, 1));
    return 1;
}

// Repeats a setting's four lanes in both halves, so each frame pair sees the layout used by the
// narrow path.
VDSP_LANES_AVX2 __m256 Both(__m128 x)
{
    return _mm256_set_m128(x, x);
}

// Four frames in one wide vector (two lanes each), on the wider paths: the
// operations of OneOrTwoFrames lane by lane. False, with nothing done, when
// a frame would read what an earlier one of the four writes.
VDSP_TARGET_AVX2 bool FourFrames(FlangerRun& s, const __m128* position, const int32_t* w, const float* inL,
                                 const float* inR, float* outL, float* outR)
{
    const int32_t mask = s.mask;
    float* const lineL = s.lineL;
    float* const lineR = s.lineR;
    const __m256 pos = _mm256_set_m128(_mm_movelh_ps(position[2], position[3]), _mm_movelh_ps(position[0], position[1]));
    __m256i n;
    const __m256 t = LanePositions8(pos, n);
    // Frame f's taps (n - 1 to n + 2) must miss the f writes before it,
    // w[f] - f to w[f] - 1: (w[f] - n) & mask at least f + 3.
    const __m256i e = _mm256_and_si256(
        _mm256_sub_epi32(_mm256_setr_epi32(w[0], w[0], w[0] + 1, w[0] + 1, w[0] + 2, w[0] + 2, w[0] + 3, w[0] + 3), n),
        _mm256_set1_epi32(mask));
    // The test is "greater than", so these are f + 2; frame 0 has no earlier write and gets -1,
    // which a masked value always exceeds. For frame 3 with w[0] = 100, n = 97 gives 103 - 97 = 6
    // and passes with taps 96 to 99, while n = 98 gives 5 and fails.
    const __m256i least = _mm256_setr_epi32(-1, -1, 3, 3, 4, 4, 5, 5);
    if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(e, least))) != 0xFF)
        return false;
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), n);
    const float* const lines[8] = {lineL, lineR, lineL, lineR, lineL, lineR, lineL, lineR};
    const __m256 read = ReadLagrange4At8(lines, mask, at, t);
    const __m256 r = _mm256_mul_ps(Both(s.p), read);
    const __m128 xl = _mm_loadu_ps(inL);
    const __m128 xr = _mm_loadu_ps(inR);
    const __m256 x = _mm256_set_m128(_mm_unpackhi_ps(xl, xr), _mm_unpacklo_ps(xl, xr));
    // The feedback: the saturation lane by lane, the high-pass frame by frame.
    __m256 v = _mm256_add_ps(_mm256_mul_ps(Both(s.fb), r), _mm256_mul_ps(Both(s.inGain), x));
    // NaN compares as unordered with itself, so its mask is zero and the lane becomes 0 instead of
    // circulating in the feedback.
    v = _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_ORD_Q));
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-2.0f)), _mm256_set1_ps(2.0f));
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
    // The curve is v * (1 + v * v * (|v| / 16 - 1 / 4)). An input of 1 gives 0.8125 and 2 gives 1,
    // where the slope is zero, so it meets the clamp at 2 without a corner.
    const __m256 shape = _mm256_sub_ps(_mm256_mul_ps(magnitude, _mm256_set1_ps(1.0f / 16.0f)), _mm256_set1_ps(0.25f));
    const __m256 sat =
        _mm256_mul_ps(v, _mm256_add_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(_mm256_mul_ps(v, v), shape)));
    const __m128 satLo = _mm256_castps256_ps128(sat);
    const __m128 satHi = _mm256_extractf128_ps(sat, 1);
    // Moves each frame's left and right values down to lanes 0 and 1, where the feedback state is
    // kept.
    const __m128 sats[4] = {satLo, _mm_movehl_ps(satLo, satLo), satHi, _mm_movehl_ps(satHi, satHi)};
    __m128 written[4];
    __m128 fbState = s.fbState;
    for (int f = 0; f < 4; ++f) {
        written[f] = _mm_sub_ps(sats[f], fbState);
        fbState = _mm_add_ps(fbState, _mm_mul_ps(s.fbCoef, written[f]));
    }
    // Frames 2 and 3 take the direct tap from what frames 0 and 1 write.
    const int32_t tap0 = (w[0] - 2) & mask;
    const int32_t tap1 = (w[1] - 2) & mask;
    const __m256 direct = _mm256_set_m128(_mm_movelh_ps(written[0], written[1]),
                                          _mm_setr_ps(lineL[tap0], lineR[tap0], lineL[tap1], lineR[tap1]));
    const __m256 rL = _mm256_shuffle_ps(r, r, _MM_SHUFFLE(2, 2, 0, 0));
    const __m256 rR = _mm256_shuffle_ps(r, r, _MM_SHUFFLE(3, 3, 1, 1));
    const __m256 wet =
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(Both(s.fromL), rL), direct), _mm256_mul_ps(Both(s.fromR), rR));
    const __m256 out = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(wet, Both(s.m)), _mm256_set1_ps(0.5f)),
                                     _mm256_mul_ps(Both(s.dry), x));
    // Sorts L0 R0 L1 R1 L2 R2 L3 R3 into four left samples followed by four right ones.
    const __m256 split = _mm256_permutevar8x32_ps(out, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    _mm_storeu_ps(outL, _mm256_castps256_ps128(split));
    _mm_storeu_ps(outR, _mm256_extractf128_ps(split, 1));
    for (int f = 0; f < 4; ++f) {
        lineL[w[f]] = _mm_cvtss_f32(written[f]);
        lineR[w[f]] = _mm_cvtss_f32(_mm_shuffle_ps(written[f], written[f], 1));
    }
    s.fbState = fbState;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// VFlangerS::ConvertMode

V_DEFINE_CLASS_NAMED(VFlangerS::ConvertMode, VConvertEnum, "VFlangerS::ConvertMode")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VFlangerS::ConvertMode)

VFlangerS::ConvertMode* VFlangerS::ConvertMode::s_ConvertMode = nullptr;

// The order of the items is part of the behaviour: ProcessBuffer takes item 1 as the inverted
// polarity and item 0 as the plain one.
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

// New has already built the ports by the time VDSPNode's assignment runs on the copy.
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

// The port numbers are the indices that ProcessBuffer passes to ControlIn, m_audioIn and
// m_audioOut, so a renumbering has to be made in both places.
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
    // The largest value, in samples, that depth and offset may each reach: 441 at 44100 Hz, and
    // never below 2.
    m_excursion = std::fmax(0.01f * songInfo->m_sampleRate, 2.0f);
    // The delay reaches at most twice the excursion. The fixed 2, the rounding down of the
    // position and the tap before it need up to 4 samples more.
    m_lengthNeeded = 2.0f * m_excursion + 4.0f;
    m_lineL.Resize(m_lengthNeeded);
    m_lineR.Resize(m_lengthNeeded);
    // Comes after the resize, so the lines start out cleared at their new size.
    Reset();
}

void VFlangerS::Voice::UpdateSampleRate(const SongInfo* songInfo)
{
    VDSPVoice::UpdateSampleRate(songInfo);
    // At 48000 Hz this is about 0.0052. The cap at 1 keeps the state from overshooting the signal
    // it follows at very low rates.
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
    // The line buffers are tested because nothing can be read before InitializeSongInfo has sized
    // them. The output is left untouched in that case.
    if (frames <= 0 || m_lineL.m_buffer == nullptr || m_lineR.m_buffer == nullptr)
        return;
    const float rate = songInfo->m_sampleRate;
    const float g = m_excursion;
    // Seconds to samples: 0.002 at 44100 Hz is 88.2. Both this and depth are held to the
    // excursion, which the line length relies on.
    const float offset = std::fmin(rate * std::fmax(ControlIn(2), 0.0f), g);
    const float depth = std::fmin(std::fabs(ControlIn(1)), 1.0f) * g;
    const float sp = 0.5f - ControlIn(4) * 0.5f;
    // Equals sp clamped to 0 to 1, the share taken from the opposite channel. A Spread of 1 gives
    // l = 0 and separate channels; 0 gives l = 0.5 and the same swept mix on both sides.
    const float l = (std::fabs(sp) + 1.0f - std::fabs(sp - 1.0f)) * 0.5f;
    const float phaseOffset = std::fmin(std::fabs(ControlIn(5)), 1.0f);
    const float m = std::fmin(std::fabs(ControlIn(7)), 1.0f);
    const float mode = std::fmin(std::fmax(ControlIn(6), 0.0f), 1.0f);
    // With p = -1 the swept read is subtracted from the fixed tap, and the feedback changes sign
    // too.
    const float p = static_cast<int>(mode + 0.5f) == 1 ? -1.0f : 1.0f;
    const float fb = std::sqrt(std::fmin(std::fabs(ControlIn(3)), 1.0f));
    // Lowers the input as feedback rises, to about 0.22 at full feedback, to make room for the
    // recirculating signal.
    const float inGain = std::sqrt(1.0f - 0.95f * fb);
    const float inc = std::fmin(std::fmax(std::fmin(std::fabs(ControlIn(0)), 5.0f) / rate, 0.0f), 1.0f);
    // The smoothing speed follows the LFO rate. At a Freq of 0 both inc and k are 0, so the delay
    // stands still and Pos or Depth changes do not move it.
    const float k = std::fmin(8.0f * inc, 1.0f);
    // A tiny offset whose sign flips every block keeps the decaying states out of the slow
    // denormal range without building up a bias.
    m_denormal = -m_denormal;
    m_delayL += m_denormal;
    m_delayR += m_denormal;
    m_fbStateL += m_denormal;
    m_fbStateR += m_denormal;

    FlangerRun run;
    run.mask = m_lineL.m_mask;
    run.lineL = m_lineL.m_buffer;
    run.lineR = m_lineR.m_buffer;
    run.inc = inc;
    run.phaseOffset = phaseOffset;
    run.depth = _mm_set1_ps(depth);
    run.offset = _mm_set1_ps(offset);
    run.k = _mm_set1_ps(k);
    run.p = _mm_set1_ps(p);
    run.m = _mm_set1_ps(m);
    run.dry = _mm_set1_ps(1.0f - m);
    run.fb = _mm_set1_ps(fb);
    run.inGain = _mm_set1_ps(inGain);
    run.fbCoef = _mm_set1_ps(m_fbCoef);
    run.fromL = _mm_setr_ps(1.0f - l, l, 1.0f - l, l);
    run.fromR = _mm_setr_ps(l, 1.0f - l, l, 1.0f - l);
    run.delay = _mm_setr_ps(m_delayL, m_delayR, m_delayL, m_delayR);
    run.fbState = _mm_setr_ps(m_fbStateL, m_fbStateR, m_fbStateL, m_fbStateR);
    run.write = m_write;
    run.phase = m_phase;
    // FourFrames uses wider instructions, so it may run only if the active path is not the SSE2
    // one.
    const bool wide = ActiveSimdPath() != SimdPath::kSse2;
    // The LFO and the smoothed delays move on for a run of frames first (the
    // lines are not read there), then the lines are read and written for
    // them in order: a frame's reads then wait on nothing of the LFO's chain.
    constexpr int kRun = 32;
    __m128 position[kRun];
    int32_t w[kRun];
    for (int at = 0; at < frames; at += kRun) {
        const int n = frames - at < kRun ? frames - at : kRun;
        // Advance has to run once per frame and in order, as each call builds on the write index,
        // phase and delay left by the one before.
        for (int f = 0; f < n; ++f) {
            position[f] = Advance(run, run.write, run.phase, run.delay);
            w[f] = run.write;
        }
        const float* inL = m_audioIn[0] + at;
        const float* inR = m_audioIn[1] + at;
        float* outL = m_audioOut[0] + at;
        float* outR = m_audioOut[1] + at;
        int i = 0;
        while (i < n) {
            // position and w are filled only up to n, so neither the group of four nor a pair may
            // cross the end of the run. A refusal from FourFrames changes nothing, and the narrow
            // path then takes the same frames.
            if (wide && i + 4 <= n && FourFrames(run, position + i, w + i, inL + i, inR + i, outL + i, outR + i))
                i += 4;
            else
                i += OneOrTwoFrames(run, position + i, w + i, inL + i, inR + i, outL + i, outR + i, n - i);
        }
    }
    m_write = run.write;
    m_phase = run.phase;
    m_delayL = _mm_cvtss_f32(run.delay);
    m_delayR = _mm_cvtss_f32(_mm_shuffle_ps(run.delay, run.delay, 1));
    m_fbStateL = _mm_cvtss_f32(run.fbState);
    m_fbStateR = _mm_cvtss_f32(_mm_shuffle_ps(run.fbState, run.fbState, 1));
    // The longest delay is normally 0.02 seconds, so the factor 50 maps it to 1: 882 samples at
    // 44100 Hz give 0.02 * 50 = 1.
    SetControlOutValue(0, m_delayL / rate * 50.0f);
}

} // namespace VDSP
