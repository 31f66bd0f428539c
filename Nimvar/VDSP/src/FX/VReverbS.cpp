/*
 * Stereo reverb: on each side the input feeds eight parallel damped combs, whose sum runs through
 * four allpasses in series and is mixed with the dry signal. ComputeLengths() turns the size,
 * pinch and squeeze settings into delay lengths, and ProcessBuffer() calls it when one of them
 * changes or after a reset. Both sides run together in SSE vectors, four frames at a time where no
 * index wraps and singly elsewhere; a change to the arithmetic of one path must be made in the
 * other too. Each block clears stale samples before it reads and reports what it wrote at its end.
 */
#include "VDSP/FX/VReverbS.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

namespace VDSP {

namespace {

// Base times in seconds. Combs 5 and 6 of each side share one time.
const float kCombTimes[2][VReverbS::kCombs] = {
    {0.0253061f, 0.0269388f, 0.0289569f, 0.0307483f, 0.0322449f, 0.0338095f, 0.0338095f, 0.0353061f},
    {0.0258277f, 0.0274603f, 0.0294785f, 0.0312698f, 0.0327664f, 0.0343311f, 0.0343311f, 0.0358277f},
};
// Row 0 is left and row 1 right. As with the combs, each right time is about 0.52 ms longer than
// its left partner, so equal inputs still give different echoes on the two sides.
const float kAllpassTimes[2][VReverbS::kAllpasses] = {
    {0.0126077f, 0.01f, 0.00773243f, 0.00510204f},
    {0.0131293f, 0.0105215f, 0.00825397f, 0.00562358f},
};
// Times towards which squeeze pulls every line of a kind. At the largest squeeze of 0.98, left
// combs 0 and 7 become 0.02 * 0.0253061 + 0.98 * 0.03175 = 0.03162 s and 0.03182 s, so a spread of
// 10 ms shrinks to 0.2 ms.
constexpr float kCombSqueeze = 0.03175f;
constexpr float kAllpassSqueeze = 0.0091f;

inline float Clamp01(float x)
{
    return (std::fabs(x) + 1.0f - std::fabs(x - 1.0f)) * 0.5f;
}

// Lines stored left 0..n-1 then right 0..n-1, taken side by side: left k at
// 2k, right k at 2k + 1.
void InterleaveSides(VBufferPow2* lines, const int32_t* lengths, int n, float** line, int32_t* length)
{
    // The pointers go straight into the lines' buffers, so they must be gathered again after a
    // resize. With n = 8, right comb 3 is lines[11] and lands in slot 7.
    for (int k = 0; k < n; ++k) {
        line[2 * k] = lines[k].m_buffer;
        line[2 * k + 1] = lines[n + k].m_buffer;
        length[2 * k] = lengths[k];
        length[2 * k + 1] = lengths[n + k];
    }
}

} // namespace

V_DEFINE_CLASS(VReverbS, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VReverbS)

VReverbS::VReverbS(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VReverbS::~VReverbS() = default;

VReverbS* VReverbS::New()
{
    VReverbS* node = new VReverbS();
    node->InitializePorts();
    return node;
}

VReverbS* VReverbS::Copy() const
{
    VReverbS* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VReverbS::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VReverbS::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(0, new VDSPPortControlIn("Size", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(1, new VDSPPortControlIn("Decay-Time", 0.5f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(2, new VDSPPortControlIn("Damp", 0.1f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(3, new VDSPPortControlIn("Pinch", 0.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(4, new VDSPPortControlIn("Squeeze", 0.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(5, new VDSPPortControlIn("Freeze", 0.0f, 0.0f, 1.0f, sc_switch), true);
    AddPort(6, new VDSPPortControlIn("WetMix", 0.25f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(0, new VDSPPortAudioIn("AudIn1"), true);
    AddPort(1, new VDSPPortAudioIn("AudIn2"), true);
    AddPort(0, new VDSPPortAudioOut("AudOut1"), true);
    AddPort(1, new VDSPPortAudioOut("AudOut2"), true);
}

void VReverbS::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VReverbS::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VReverbS::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VReverbS::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VReverbS::Voice

VReverbS::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VReverbS>(node, index),
      m_size(0.0f),
      m_pinch(0.0f),
      m_squeeze(0.0f),
      m_maxDelay(0.2f),
      m_combLength{},
      m_combState{},
      m_allpassLength{},
      m_write(0),
      m_damp(0.0f),
      m_inputGain(0.0f),
      m_feedback(0.0f),
      m_allpassCoef(0.0f),
      m_denormal(1e-8f),
      m_lengthsDirty(true)
{
}

VReverbS::Voice::~Voice() = default;

void VReverbS::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    // Half the longest delay in samples: 0.2 s at 48000 Hz is 9600, so a = 4800. Combs get room
    // for 2a and allpasses for a. The longest possible delays are 3 * 0.0358277 = 0.107 s for a
    // comb and 3 * 0.0131293 = 0.039 s for an allpass, so both fit.
    const int32_t a = static_cast<int32_t>(m_maxDelay * songInfo->m_sampleRate + 0.5f) >> 1;
    // The smallest power of two above 2a - 1 (combs) and a - 1 (allpasses).
    for (VBufferPow2& line : m_combs)
        line.Resize(static_cast<float>(2 * a));
    for (VBufferPow2& line : m_allpasses)
        line.Resize(static_cast<float>(a));
    Reset();
}

void VReverbS::Voice::Reset()
{
    VDSPVoice::Reset();
    m_size = m_pinch = m_squeeze = 0.0f;
    // The zeros above are also legal settings. Without the flag, a block with size, pinch and
    // squeeze all at 0 would see no change and keep lengths computed for an earlier sample rate.
    m_lengthsDirty = true;
    m_write = 0;
    // Zeroing every line at once would not fit a block at high rates: they
    // count as silent, and each block zeroes what its reads reach.
    for (VBufferPow2& line : m_combs)
        line.Forget();
    for (VBufferPow2& line : m_allpasses)
        line.Forget();
    for (float& s : m_combState)
        s = 0.0f;
    m_damp = m_inputGain = m_feedback = m_allpassCoef = 0.0f;
}

void VReverbS::Voice::ComputeLengths(float rate)
{
    const float s = m_size;
    // ProcessBuffer() limits m_pinch to 0.98, so this factor stays at 0.02 or more. It shortens
    // the combs only; the allpasses below ignore it.
    const float p = Clamp01(1.0f - m_pinch);
    const float q = m_squeeze;
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k < kCombs; ++k) {
            const float t = (1.0f - q) * kCombTimes[side][k] + kCombSqueeze * q;
            // Adding 5.5 rounds to the nearest sample and adds 5, so even size 0 leaves a delay of
            // 5 frames, enough for the four-frame path. At full size (s = 3) and 48000 Hz, left
            // comb 0 gets 3644.08 + 5.5, cut to 3649.
            m_combLength[side * kCombs + k] = static_cast<int32_t>(t * p * s * rate + 5.5f);
        }
        for (int k = 0; k < kAllpasses; ++k) {
            const float t = (1.0f - q) * kAllpassTimes[side][k] + kAllpassSqueeze * q;
            m_allpassLength[side * kAllpasses + k] = static_cast<int32_t>(t * s * rate + 5.5f);
        }
    }
}

void VReverbS::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    if (frames <= 0 || m_combs[0].m_buffer == nullptr)
        return;
    const float size = Clamp01(ControlIn(0));
    // A cubic curve gives fine control over small rooms: size 0.5 gives 0.375, size 1 gives 3.
    const float s = 3.0f * size * size * size;
    const float p = 0.98f * Clamp01(ControlIn(3));
    const float q = 0.98f * Clamp01(ControlIn(4));
    if (m_lengthsDirty || s != m_size || p != m_pinch || q != m_squeeze) {
        m_size = s;
        m_pinch = p;
        m_squeeze = q;
        m_lengthsDirty = false;
        ComputeLengths(songInfo->m_sampleRate);
    }
    m_allpassCoef = 0.5f;
    if (ControlIn(5) >= 0.5f) {
        // Freeze makes each comb write back what it has just read: with m_damp at 1 the filter
        // state equals the sample read, the feedback loses nothing and no input enters. The tail
        // then circulates until the switch goes off.
        m_feedback = 1.0f;
        m_inputGain = 0.0f;
        m_damp = 1.0f;
    } else {
        // Feedback stays at 0.99 or less here, so the tail dies away even at the longest decay
        // setting.
        m_feedback = 0.99f * Clamp01(ControlIn(1));
        m_inputGain = 1.0f;
        m_damp = 1.0f - Clamp01(ControlIn(2));
    }
    const float wetMix = ControlIn(6);
    // The factor 0.125 averages the eight combs. Wet rises over the lower half of the control and
    // dry falls over the upper half: 0.25 gives wet 0.0625 and dry 1, 0.75 gives wet 0.125 and dry
    // 0.5.
    const float wet = 0.125f * Clamp01(2.0f * wetMix);
    const float dry = Clamp01(2.0f - 2.0f * wetMix);
    const float g = m_allpassCoef;
    const float fb = m_feedback;
    const float damp = m_damp;
    const float gain = m_inputGain;

    // Each line is read at its fixed length behind the write index.
    const int32_t first = m_write + 1;
    // Must run before the block's first read: Reset() only marks the lines as silent, so their
    // buffers can still hold old sound.
    for (int k = 0; k < 2 * kCombs; ++k)
        m_combs[k].ZeroStaleReads(first, frames, m_combLength[k], m_combLength[k]);
    for (int k = 0; k < 2 * kAllpasses; ++k)
        m_allpasses[k].ZeroStaleReads(first, frames, m_allpassLength[k], m_allpassLength[k]);

    // Both sides in one vector: comb k of each side at lanes 2k and 2k + 1
    // (modulo 4), the allpasses and the output in lanes 0 (left) and 1
    // (right); lane by lane the operations of one side in its order. Every
    // comb line has one length and every allpass line another, so one mask
    // and one write index serve each kind.
    float* combLine[2 * kCombs];
    int32_t combLength[2 * kCombs];
    InterleaveSides(m_combs, m_combLength, kCombs, combLine, combLength);
    __m128 state[kCombs / 2];
    // Lanes hold left and right of comb 2j, then left and right of comb 2j + 1. For j = 1 these
    // are m_combState entries 2, 10, 3 and 11.
    for (int j = 0; j < kCombs / 2; ++j)
        state[j] = _mm_setr_ps(m_combState[2 * j], m_combState[kCombs + 2 * j], m_combState[2 * j + 1],
                               m_combState[kCombs + 2 * j + 1]);
    float* allpassLine[2 * kAllpasses];
    int32_t allpassLength[2 * kAllpasses];
    InterleaveSides(m_allpasses, m_allpassLength, kAllpasses, allpassLine, allpassLength);
    const int32_t combMask = m_combs[0].m_mask;
    const int32_t allpassMask = m_allpasses[0].m_mask;
    // The index wraps at the comb size. That also suits the allpasses, because their size is a
    // power of two no larger than the combs' and so divides it: with 16384 and 8192, index 10000
    // is allpass index 1808.
    const int32_t writeMask = combMask;
    int32_t write = m_write;
    float denormal = m_denormal;
    const __m128 dampV = _mm_set1_ps(damp);
    const __m128 fbV = _mm_set1_ps(fb);
    const __m128 gainV = _mm_set1_ps(gain);
    const __m128 gV = _mm_set1_ps(g);
    const __m128 wetV = _mm_set1_ps(wet);
    const __m128 dryV = _mm_set1_ps(dry);

    const float* inL = m_audioIn[0];
    const float* inR = m_audioIn[1];
    float* outL = m_audioOut[0];
    float* outR = m_audioOut[1];
    const auto lane = [](__m128 v, int k) {
        switch (k) {
        case 0: return _mm_cvtss_f32(v);
        case 1: return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
        case 2: return _mm_cvtss_f32(_mm_movehl_ps(v, v));
        default: return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
        }
    };
    // One frame, each line read and written at its own index.
    const auto frame = [&](int i) {
        denormal = -denormal;
        // Advancing first means that m_write names the last frame written, not the next free one.
        write = (write + 1) & writeMask;
        const int32_t w = write;
        const __m128 dry2 = _mm_unpacklo_ps(_mm_load_ss(inL + i), _mm_load_ss(inR + i));
        const __m128 x2 = _mm_add_ps(_mm_mul_ps(gainV, dry2), _mm_set1_ps(denormal));
        // The left and right input is repeated in the upper lanes, since each vector holds two
        // combs of each side.
        const __m128 xV = _mm_movelh_ps(x2, x2);
        const int32_t cw = w & combMask;
        __m128 sum = _mm_setzero_ps();
        for (int j = 0; j < kCombs / 2; ++j) {
            const int c = 4 * j;
            const __m128 y = _mm_setr_ps(combLine[c][(w - combLength[c]) & combMask],
                                         combLine[c + 1][(w - combLength[c + 1]) & combMask],
                                         combLine[c + 2][(w - combLength[c + 2]) & combMask],
                                         combLine[c + 3][(w - combLength[c + 3]) & combMask]);
            // One-pole low-pass inside the feedback loop: highs lose more on every pass. The
            // output sum below takes the undamped y, so damping is first heard on the second echo.
            state[j] = _mm_add_ps(state[j], _mm_mul_ps(_mm_sub_ps(y, state[j]), dampV));
            const __m128 written = _mm_add_ps(_mm_mul_ps(state[j], fbV), xV);
            for (int k = 0; k < 4; ++k)
                combLine[c + k][cw] = lane(written, k);
            sum = _mm_add_ps(sum, y);
            // Folds the second comb of each side onto lanes 0 and 1. The upper lanes of sum hold
            // leftovers that no later step stores.
            sum = _mm_add_ps(sum, _mm_movehl_ps(y, y));
        }
        const int32_t aw = w & allpassMask;
        __m128 a = sum;
        for (int k = 0; k < 2 * kAllpasses; k += 2) {
            const __m128 r = _mm_setr_ps(allpassLine[k][(w - allpassLength[k]) & allpassMask],
                                         allpassLine[k + 1][(w - allpassLength[k + 1]) & allpassMask], 0.0f, 0.0f);
            // Allpass step: u is the output and v goes into the line. With g = 0.5 and an empty
            // line, an input of 1 gives u = -0.5 and stores 0.75; one delay later the output is
            // 0.75 and 0.375 is stored.
            const __m128 u = _mm_sub_ps(r, _mm_mul_ps(gV, a));
            const __m128 v = _mm_add_ps(_mm_mul_ps(gV, u), a);
            allpassLine[k][aw] = lane(v, 0);
            allpassLine[k + 1][aw] = lane(v, 1);
            a = u;
        }
        const __m128 o = _mm_add_ps(_mm_mul_ps(wetV, a), _mm_mul_ps(dryV, dry2));
        _mm_store_ss(outL + i, o);
        _mm_store_ss(outR + i, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
    };

    // Four frames: no line is read at fewer than four frames behind its
    // write index, so a line's four reads come before any of its four writes
    // and each is one load; the lanes then take the frame's operations as
    // above, in the same order.
    const auto quad = [&](int i) {
        // First of four consecutive indices. The caller makes sure that none of the reads or
        // writes from here wraps within the four.
        const int32_t w0 = (write + 1) & writeMask;
        __m128 sum[4];
        __m128 dry2[4];
        __m128 xV[4];
        for (int f = 0; f < 4; ++f) {
            denormal = -denormal;
            dry2[f] = _mm_unpacklo_ps(_mm_load_ss(inL + i + f), _mm_load_ss(inR + i + f));
            const __m128 x2 = _mm_add_ps(_mm_mul_ps(gainV, dry2[f]), _mm_set1_ps(denormal));
            xV[f] = _mm_movelh_ps(x2, x2);
            sum[f] = _mm_setzero_ps();
        }
        const int32_t cw = w0 & combMask;
        for (int j = 0; j < kCombs / 2; ++j) {
            const int c = 4 * j;
            // Each load takes four successive frames of one line. The transpose turns them into
            // one vector per frame, with the same lane order that the single-frame path builds.
            __m128 y0 = _mm_loadu_ps(combLine[c] + ((w0 - combLength[c]) & combMask));
            __m128 y1 = _mm_loadu_ps(combLine[c + 1] + ((w0 - combLength[c + 1]) & combMask));
            __m128 y2 = _mm_loadu_ps(combLine[c + 2] + ((w0 - combLength[c + 2]) & combMask));
            __m128 y3 = _mm_loadu_ps(combLine[c + 3] + ((w0 - combLength[c + 3]) & combMask));
            _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
            __m128 y[4] = {y0, y1, y2, y3};
            __m128 written[4];
            for (int f = 0; f < 4; ++f) {
                // Frames must be taken in order, because each one needs the filter state left by
                // the one before.
                state[j] = _mm_add_ps(state[j], _mm_mul_ps(_mm_sub_ps(y[f], state[j]), dampV));
                written[f] = _mm_add_ps(_mm_mul_ps(state[j], fbV), xV[f]);
                sum[f] = _mm_add_ps(sum[f], y[f]);
                sum[f] = _mm_add_ps(sum[f], _mm_movehl_ps(y[f], y[f]));
            }
            _MM_TRANSPOSE4_PS(written[0], written[1], written[2], written[3]);
            for (int k = 0; k < 4; ++k)
                _mm_storeu_ps(combLine[c + k] + cw, written[k]);
        }
        const int32_t aw = w0 & allpassMask;
        __m128 a[4] = {sum[0], sum[1], sum[2], sum[3]};
        for (int k = 0; k < 2 * kAllpasses; k += 2) {
            const __m128 left = _mm_loadu_ps(allpassLine[k] + ((w0 - allpassLength[k]) & allpassMask));
            const __m128 right = _mm_loadu_ps(allpassLine[k + 1] + ((w0 - allpassLength[k + 1]) & allpassMask));
            // Frames 0 and 1, then 2 and 3, side by side in lanes 0 and 1
            // (the upper lanes are never stored).
            const __m128 lo = _mm_unpacklo_ps(left, right);
            const __m128 hi = _mm_unpackhi_ps(left, right);
            const __m128 r[4] = {lo, _mm_movehl_ps(lo, lo), hi, _mm_movehl_ps(hi, hi)};
            __m128 v[4];
            for (int f = 0; f < 4; ++f) {
                const __m128 u = _mm_sub_ps(r[f], _mm_mul_ps(gV, a[f]));
                v[f] = _mm_add_ps(_mm_mul_ps(gV, u), a[f]);
                a[f] = u;
            }
            const __m128 v01 = _mm_unpacklo_ps(v[0], v[1]);
            const __m128 v23 = _mm_unpacklo_ps(v[2], v[3]);
            // Regroups the four frames by side: this gathers the left values of v[0] to v[3], and
            // the next line the right ones.
            _mm_storeu_ps(allpassLine[k] + aw, _mm_movelh_ps(v01, v23));
            _mm_storeu_ps(allpassLine[k + 1] + aw, _mm_movehl_ps(v23, v01));
        }
        for (int f = 0; f < 4; ++f) {
            // All four input frames were loaded at the top, so writing here does no harm if input
            // and output share a buffer.
            const __m128 o = _mm_add_ps(_mm_mul_ps(wetV, a[f]), _mm_mul_ps(dryV, dry2[f]));
            _mm_store_ss(outL + i + f, o);
            _mm_store_ss(outR + i + f, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
        }
        write = (write + 4) & writeMask;
    };

    // A line read one to three frames behind its write index would read
    // what the same four frames write.
    bool quads = true;
    // Tests the distance after masking, since that is what the reads use: with a mask of 16383, a
    // length of 16386 would read only 2 frames back.
    for (int k = 0; k < 2 * kCombs; ++k)
        quads = quads && (combLength[k] & combMask) >= 4;
    for (int k = 0; k < 2 * kAllpasses; ++k)
        quads = quads && (allpassLength[k] & allpassMask) >= 4;
    int i = 0;
    while (i < frames) {
        // The frames before any line's read or write index wraps.
        int run = frames - i;
        if (quads && run >= 4) {
            const int32_t w0 = (write + 1) & writeMask;
            // Frames left before the comb write index wraps: w0 = 16380 with a mask of 16383
            // leaves 4, one last group. With 16382 only 2 are left, and single frames carry the
            // index past the end.
            run = std::min(run, static_cast<int>(combMask + 1 - (w0 & combMask)));
            run = std::min(run, static_cast<int>(allpassMask + 1 - (w0 & allpassMask)));
            for (int k = 0; k < 2 * kCombs; ++k)
                run = std::min(run, static_cast<int>(combMask + 1 - ((w0 - combLength[k]) & combMask)));
            for (int k = 0; k < 2 * kAllpasses; ++k)
                run = std::min(run, static_cast<int>(allpassMask + 1 - ((w0 - allpassLength[k]) & allpassMask)));
        }
        if (!quads || run < 4) {
            frame(i++);
            continue;
        }
        // Rounds the run down to whole groups of four: a run of 10 does 8 frames, and the outer
        // loop looks again at the other 2.
        for (const int end = i + (run & ~3); i < end; i += 4)
            quad(i);
    }
    // Undoes the lane order in which the states were loaded.
    for (int j = 0; j < kCombs / 2; ++j) {
        alignas(16) float v[4];
        _mm_store_ps(v, state[j]);
        m_combState[2 * j] = v[0];
        m_combState[kCombs + 2 * j] = v[1];
        m_combState[2 * j + 1] = v[2];
        m_combState[kCombs + 2 * j + 1] = v[3];
    }
    m_write = write;
    m_denormal = denormal;
    // Pairs with the ZeroStaleReads() calls above, so the count must be the same number of frames.
    for (VBufferPow2& line : m_combs)
        line.Wrote(frames);
    for (VBufferPow2& line : m_allpasses)
        line.Wrote(frames);
}

} // namespace VDSP
