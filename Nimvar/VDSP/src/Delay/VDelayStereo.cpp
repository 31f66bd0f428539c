/*
 * Runs a stereo echo with saturated, filtered feedback, free or tempo-synced delay times and a
 * swing that shortens one side's tap. Once per block, ProcessBuffer turns the controls into
 * targets, steps and coefficients, zeroes the stale samples in reach, and calls one of four Run
 * variants, chosen by summed or stereo input and by moving or settled taps. Run does the
 * per-sample work and stores delay, swing, gains and filter states back in the voice for the next
 * block. InitializeSongInfo must size the lines first, because ProcessBuffer returns at once while
 * either has no buffer.
 */
#include "VDSP/Delay/VDelayStereo.h"

#include "VDSP/DSPTables.h"

#include <cmath>
#include <cstring>

namespace VDSP {

V_DEFINE_CLASS(VDelayStereo, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VDelayStereo)

VDelayStereo::VDelayStereo(VClass* pClass)
    : VDSPNode(pClass != nullptr ? pClass : TheClass()), m_timeConvert(new VConvertTimeBeat())
{
    RegisterOwnedConvert(m_timeConvert);
}

VDelayStereo::~VDelayStereo()
{
    m_timeConvert->Release();
}

// The ports are added as a second step after construction, so nodes should be made here, as Copy
// does, and not with the bare constructor.
VDelayStereo* VDelayStereo::New()
{
    VDelayStereo* node = new VDelayStereo();
    node->InitializePorts();
    return node;
}

VDelayStereo* VDelayStereo::Copy() const
{
    VDelayStereo* copy = New();
    // Only the base part is assigned. The copy keeps the converter its own constructor made, so
    // each destructor releases a different object.
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VDelayStereo::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VDelayStereo::InitializePorts()
{
    // Control inputs, audio inputs and audio outputs each count from 0. ProcessBuffer and Run read
    // them by these numbers, so a renumbering has to be made in both places.
    VDSPNode::InitializePorts();
    // Time reads its texts in Sync's mode, so Sync is made first but added second.
    VDSPPortControlIn* sync = new VDSPPortControlIn("Sync", 1, VConvertTimeBeat::ConvertMode::Get());
    RegisterOwnedModeValue(sync->GetValuePtr());
    AddPort(0, new VDSPPortControlIn("Time", "1/64 note", "1/64 note", "2 note", m_timeConvert, sync->GetValuePtr()),
            true);
    AddPort(1, sync, true);
    AddPort(2, new VDSPPortControlIn("Feedback", 0.5f, 0.0f, 0.99f, sc_percentage), true);
    AddPort(3, new VDSPPortControlIn("Swing", 1.0f, -1.0f, 1.0f, sc_percentage), true);
    AddPort(4, new VDSPPortControlIn("SumInput", "Off", "Off", "On", sc_switch), true);
    AddPort(5, new VDSPPortControlIn("LowCut", "400Hz", "20Hz", "18KHz", sc_frequency_log), true);
    AddPort(6, new VDSPPortControlIn("HighCut", "4KHz", "20Hz", "18KHz", sc_frequency_log), true);
    AddPort(7, new VDSPPortControlIn("WetMix", 0.3f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VDelayStereo::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VDelayStereo::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VDelayStereo::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VDelayStereo::GetDescriptorString()
{
    return kDescriptor;
}

// Converts the Time value to seconds. The fabs expression limits sync to 0..1, and below 0.5 the
// time is free, an exponential of h. Otherwise h counts octaves of a beat and snaps to the nearest
// plain, dotted or triplet value: h = 0.585 gives x = -0.585, n = -1, k = 1, so 2^(1 - 0.415) =
// 1.5 beats, or 0.75 s at 0.5 s per beat. Values of 8 or more in size give a huge or tiny time,
// which ProcessBuffer limits to the line.
float VDelayStereo::DelaySeconds(float h, float sync, float secondsPerBeat)
{
    const float m = (std::fabs(sync) + 1.0f - std::fabs(sync - 1.0f)) * 0.5f;
    if (static_cast<int>(m + 0.5f) == 0) {
        if (std::fabs(h) >= 8.0f)
            return h >= 8.0f ? 1e10f : 1e-10f;
        return FastPow2(h - 1.0f);
    }
    const float x = -h;
    float beats;
    if (std::fabs(x) >= 8.0f) {
        beats = x <= -8.0f ? 1e10f : 1e-10f;
    } else {
        const float n = std::round(x);
        const float k = std::round(3.0f * (x - n));
        // k = 1 is a dotted value, k = -1 a triplet.
        beats = std::pow(2.0f, k * -0.4150375f - n);
    }
    return beats * secondsPerBeat;
}

// ---------------------------------------------------------------------------
// VDelayStereo::Voice

VDelayStereo::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VDelayStereo>(node, index),
      m_swingL(1.0),
      m_swingR(1.0),
      m_delay(5.0),
      m_target(5.0),
      m_delayStep(0.0),
      m_lpL(0.0f),
      m_lpR(0.0f),
      m_hpL(0.0f),
      m_hpR(0.0f),
      m_wet(1.0f),
      m_dry(1.0f),
      m_feedback(0.0f),
      m_write(0),
      m_summed(false),
      m_denormal(1e-8f),
      m_maxDelay(0.0f)
{
}

VDelayStereo::Voice::~Voice() = default;

void VDelayStereo::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    SetMaxDelay(kMaxSeconds * songInfo->m_sampleRate);
}

// Both lines get the same size, which Run relies on when it uses the first line's mask for both.
void VDelayStereo::Voice::SetMaxDelay(float samples)
{
    m_maxDelay = samples;
    m_line1.Resize(samples);
    m_line2.Resize(samples);
    // Resize leaves the old samples in place when the size does not change, so this reset is what
    // silences them.
    Reset();
}

void VDelayStereo::Voice::ClearBuffers()
{
    // Zeroing 8 seconds of both lines would take longer than a block at high
    // rates: the lines only count as silent, and each block zeroes the few
    // old samples its reads reach (ProcessBuffer).
    m_line1.Forget();
    m_line2.Forget();
}

void VDelayStereo::Voice::Reset()
{
    VDSPVoice::Reset();
    m_write = 0;
    // Delay and target restart equal with no step, meaning no glide is under way; the first block
    // then glides from 5 samples to the wanted time.
    m_delay = m_target = 5.0;
    m_delayStep = 0.0;
    m_lpL = m_lpR = m_hpL = m_hpR = 0.0f;
    m_wet = m_dry = 1.0f;
    m_feedback = 0.0f;
    m_swingL = m_swingR = 1.0;
    ClearBuffers();
}

template <bool Summed, bool Smooth>
void VDelayStereo::Voice::Run(const SongInfo* songInfo, int frames, float cH, float cL, float wetStep,
                              float dryStep, float fbStep, float swingTargetL, float swingTargetR)
{
    const float* inL = m_audioIn[0];
    const float* inR = m_audioIn[1];
    float* outL = m_audioOut[0];
    float* outR = m_audioOut[1];
    const int32_t mask = m_line1.m_mask;
    float* l1 = m_line1.m_buffer;
    float* l2 = m_line2.m_buffer;
    const float oneMinusCL = 1.0f - cL;
    // Summed input follows the swing more slowly.
    const float swingCoef = Summed ? songInfo->m_smoothCoef[0] : songInfo->m_smoothCoef[2];
    // The delays are positive, so adding 0.5 and truncating rounds to nearest. An index below 0
    // wraps through the mask: write 3 with tap 5 and mask 7 is -2 & 7 = 6.
    const int32_t tapD = static_cast<int32_t>(m_delay + 0.5);
    const int32_t tapL = static_cast<int32_t>(m_delay * m_swingL + 0.5);
    const int32_t tapR = static_cast<int32_t>(m_delay * m_swingR + 0.5);

    // The state in locals for the block, where the lines' stores cannot
    // alias it; the two sides' filters in lanes 0 (left) and 1 (right) of
    // one vector, lane by lane the scalar operations in their order.
    float dry = m_dry, wet = m_wet, feedback = m_feedback;
    double delay = m_delay, delayStep = m_delayStep, swingL = m_swingL, swingR = m_swingR;
    const double target = m_target;
    int32_t write = m_write;
    float lpL = m_lpL, hpL = m_hpL;
    __m128 lp = _mm_setr_ps(m_lpL, m_lpR, 0.0f, 0.0f);
    __m128 hp = _mm_setr_ps(m_hpL, m_hpR, 0.0f, 0.0f);
    const __m128 cHV = _mm_set1_ps(cH);
    const __m128 cLV = _mm_set1_ps(cL);
    const __m128 oneMinusCLV = _mm_set1_ps(oneMinusCL);

    for (int i = 0; i < frames; ++i) {
        dry += dryStep;
        wet += wetStep;
        feedback += fbStep;
        if (Smooth) {
            // The last step would pass the target, so the delay lands on it exactly and the step
            // becomes 0, which lets a later block use the whole-sample taps.
            if (std::fabs(delayStep) < std::fabs(delay - target)) {
                delay += delayStep;
            } else {
                delay = target;
                delayStep = 0.0;
            }
            swingL += (swingTargetL - swingL) * swingCoef;
            swingR += (swingTargetR - swingR) * swingCoef;
        }
        // The index moves before the write, so m_write is the last sample written and the next
        // block starts at m_write + 1.
        write = (write + 1) & mask;
        // Positions are doubles because a float near index 400000 can only step by 1/32 of a
        // sample, too coarse for a smooth glide.
        const double writeAt = write;
        const double pos = writeAt - delay;
        if (Summed) {
            const float x = (inL[i] + inR[i]) * 0.5f;
            const float r = Smooth ? ReadLagrange4(m_line1, pos) : l1[(write - tapD) & mask];
            lpL += cH * (x + feedback * SoftSaturate(r) - lpL);
            // This equals lpL minus the hpL that the next line stores, so the low-cut output
            // already uses the updated state.
            const float out = (lpL - hpL) * oneMinusCL;
            hpL += cL * (lpL - hpL);
            l1[write] = out;
            // Both inputs are loaded before either output is stored, so the result holds even if
            // an output shares a buffer with an input.
            const __m128 x2 = _mm_unpacklo_ps(_mm_load_ss(inL + i), _mm_load_ss(inR + i));
            // The output taps are read after the new sample is stored, since a swing of 0.5 can
            // bring a tap down to one sample behind the write index.
            const __m128 t = Smooth ? ReadLagrange4Pair(l1, l1, mask, writeAt - delay * swingL, writeAt - delay * swingR)
                                    : _mm_setr_ps(l1[(write - tapL) & mask], l1[(write - tapR) & mask], 0.0f, 0.0f);
            const __m128 y = _mm_add_ps(_mm_mul_ps(t, _mm_set1_ps(wet)), _mm_mul_ps(x2, _mm_set1_ps(dry)));
            _mm_store_ss(outL + i, y);
            _mm_store_ss(outR + i, _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
        } else {
            const __m128 x = _mm_unpacklo_ps(_mm_load_ss(inL + i), _mm_load_ss(inR + i));
            const __m128 r = Smooth ? ReadLagrange4Pair(l1, l2, mask, pos, pos)
                                    : _mm_setr_ps(l1[(write - tapD) & mask], l2[(write - tapD) & mask], 0.0f, 0.0f);
            const __m128 fed = _mm_add_ps(x, _mm_mul_ps(_mm_set1_ps(feedback), SoftSaturateLanes(r)));
            lp = _mm_add_ps(lp, _mm_mul_ps(cHV, _mm_sub_ps(fed, lp)));
            const __m128 o = _mm_mul_ps(_mm_sub_ps(lp, hp), oneMinusCLV);
            hp = _mm_add_ps(hp, _mm_mul_ps(cLV, _mm_sub_ps(lp, hp)));
            l1[write] = _mm_cvtss_f32(o);
            l2[write] = _mm_cvtss_f32(_mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
            const __m128 t = Smooth ? ReadLagrange4Pair(l1, l2, mask, writeAt - delay * swingL, writeAt - delay * swingR)
                                    : _mm_setr_ps(l1[(write - tapL) & mask], l2[(write - tapR) & mask], 0.0f, 0.0f);
            const __m128 y = _mm_add_ps(_mm_mul_ps(t, _mm_set1_ps(wet)), _mm_mul_ps(x, _mm_set1_ps(dry)));
            _mm_store_ss(outL + i, y);
            _mm_store_ss(outR + i, _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
        }
    }
    m_dry = dry;
    m_wet = wet;
    m_feedback = feedback;
    m_delay = delay;
    m_delayStep = delayStep;
    m_swingL = swingL;
    m_swingR = swingR;
    m_write = write;
    if (Summed) {
        m_lpL = lpL;
        m_hpL = hpL;
    } else {
        alignas(16) float v[4];
        _mm_store_ps(v, lp);
        m_lpL = v[0];
        m_lpR = v[1];
        _mm_store_ps(v, hp);
        m_hpL = v[0];
        m_hpR = v[1];
    }
}

void VDelayStereo::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    if (frames <= 0 || m_line1.m_buffer == nullptr || m_line2.m_buffer == nullptr)
        return;
    const float rate = songInfo->m_sampleRate;
    const float inv = songInfo->m_invOversampledBlockLength;

    const float time = ControlIn(0);
    const float sync = ControlIn(1);
    const float feedback = ControlIn(2);
    const float swing = ControlIn(3);
    const float sum = ControlIn(4);
    const float lowCut = ControlIn(5);
    const float highCut = ControlIn(6);
    const float wetMix = ControlIn(7);
    const float seconds = DelaySeconds(time, sync, songInfo->m_secondsPerBeat);

    // These are the cutoffs in Hz. |f| + f is 2f for a positive f and 0 for a negative one, so the
    // coefficient is 1 - exp(-2 * pi * f / rate), about 0.123 for 1000 Hz at 48 kHz.
    const float fH = FastPow2(highCut + 1.0f);
    const float fL = FastPow2(lowCut + 1.0f);
    const float kPi = 3.14159265f;
    const float cH = 1.0f - std::exp((std::fabs(fH) + fH) * (-kPi / rate));
    const float cL = 1.0f - std::exp((std::fabs(fL) + fL) * (-kPi / rate));

    // Each gain is limited to 0..1, so both are full at the middle: a WetMix of 0.3 gives wet 0.6
    // and dry 1, 0.5 gives 1 and 1, 0.8 gives wet 1 and dry 0.4.
    const float w2 = 2.0f * wetMix;
    const float wetTarget = (std::fabs(w2) + 1.0f - std::fabs(w2 - 1.0f)) * 0.5f;
    const float d2 = 2.0f - 2.0f * wetMix;
    const float dryTarget = (std::fabs(d2) + 1.0f - std::fabs(d2 - 1.0f)) * 0.5f;
    const float wetStep = (wetTarget - m_wet) * inv;
    const float dryStep = (dryTarget - m_dry) * inv;
    const float fbStep = (feedback - m_feedback) * inv;

    // Swing only ever shortens a tap: +1 leaves the left at the full delay and halves the right,
    // -1 does the opposite, and 0 leaves both full.
    const float swingTargetL = std::fmin(std::fmax(1.0f + swing * 0.5f, 0.5f), 1.0f);
    const float swingTargetR = std::fmin(std::fmax(1.0f - swing * 0.5f, 0.5f), 1.0f);

    // At 2 samples or more the four-point feedback read stays behind the slot about to be written:
    // a delay of 2.5 uses write - 4 to write - 1. A NaN time also becomes 2 here.
    const double d = std::fmin(std::fmax(seconds * rate, 2.0f), m_maxDelay);
    if (d != m_target) {
        // This is (d - m_delay) / d per sample, so a glide takes about d samples whatever its
        // distance: 1000 to 500 moves by -1 for 500 samples. The read point advances by m_delay /
        // d per sample at the start, so it never runs backwards.
        m_delayStep = 1.0 - m_delay / d;
        m_target = d;
    }

    const bool summed = sum >= 0.5f;
    if (summed != m_summed) {
        m_summed = summed;
        // Going stereo: the running echoes continue on both sides.
        if (!summed) {
            std::memcpy(m_line2.m_buffer, m_line1.m_buffer, static_cast<size_t>(m_line1.m_size) * sizeof(float));
            m_line2.m_written = m_line1.m_written;
        }
    }

    // Once the glide is over and both swings are within 0.01 of their targets, the swings stay
    // where they are and the cheaper whole-sample reads take over.
    const bool smooth = m_delayStep != 0.0 || std::fabs(m_swingL - swingTargetL) > 0.01f ||
                        std::fabs(m_swingR - swingTargetR) > 0.01f;
    // An offset of 1e-8 keeps decaying states out of the slow denormal range, and its changing
    // sign stops it from building up as a constant.
    m_denormal = -m_denormal;
    m_lpL += m_denormal;
    m_hpL += m_denormal;
    if (!m_summed) {
        m_lpR += m_denormal;
        m_hpR += m_denormal;
    }
    if (smooth) {
        m_swingL += m_denormal;
        m_swingR += m_denormal;
    }

    // The farthest any read of the block reaches behind its write index:
    // the longest delay the glide passes, at the longer swing tap, plus the
    // interpolator's reach and the taps' rounding. After a reset the delay
    // restarts at 5 samples and grows by less than a sample per sample, so
    // only a few old samples are ever read and zeroed.
    const double longest = m_delayStep > 0.0 ? std::fmin(m_target, m_delay + frames * m_delayStep) : m_delay;
    const int32_t farthest =
        static_cast<int32_t>(longest * std::fmax(1.0, std::fmax(m_swingL, m_swingR))) + 3;
    const int32_t first = m_write + 1;
    m_line1.ZeroStaleReads(first, frames, 0, farthest);
    if (!m_summed)
        m_line2.ZeroStaleReads(first, frames, 0, farthest);

    if (m_summed) {
        if (smooth)
            Run<true, true>(songInfo, frames, cH, cL, wetStep, dryStep, fbStep, swingTargetL, swingTargetR);
        else
            Run<true, false>(songInfo, frames, cH, cL, wetStep, dryStep, fbStep, swingTargetL, swingTargetR);
    } else {
        if (smooth)
            Run<false, true>(songInfo, frames, cH, cL, wetStep, dryStep, fbStep, swingTargetL, swingTargetR);
        else
            Run<false, false>(songInfo, frames, cH, cL, wetStep, dryStep, fbStep, swingTargetL, swingTargetR);
    }
    m_line1.Wrote(frames);
    if (!m_summed)
        m_line2.Wrote(frames);
}

} // namespace VDSP
