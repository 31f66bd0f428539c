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

VDelayStereo* VDelayStereo::New()
{
    VDelayStereo* node = new VDelayStereo();
    node->InitializePorts();
    return node;
}

VDelayStereo* VDelayStereo::Copy() const
{
    VDelayStereo* copy = New();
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

void VDelayStereo::Voice::SetMaxDelay(float samples)
{
    m_maxDelay = samples;
    m_line1.Resize(samples);
    m_line2.Resize(samples);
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
    const int32_t tapD = static_cast<int32_t>(m_delay + 0.5);
    const int32_t tapL = static_cast<int32_t>(m_delay * m_swingL + 0.5);
    const int32_t tapR = static_cast<int32_t>(m_delay * m_swingR + 0.5);

    for (int i = 0; i < frames; ++i) {
        m_dry += dryStep;
        m_wet += wetStep;
        m_feedback += fbStep;
        if (Smooth) {
            if (std::fabs(m_delayStep) < std::fabs(m_delay - m_target)) {
                m_delay += m_delayStep;
            } else {
                m_delay = m_target;
                m_delayStep = 0.0;
            }
            m_swingL += (swingTargetL - m_swingL) * swingCoef;
            m_swingR += (swingTargetR - m_swingR) * swingCoef;
        }
        m_write = (m_write + 1) & mask;
        const double write = m_write;
        const double pos = write - m_delay;
        if (Summed) {
            const float x = (inL[i] + inR[i]) * 0.5f;
            const float r = Smooth ? ReadLagrange4(m_line1, pos) : l1[(m_write - tapD) & mask];
            m_lpL += cH * (x + m_feedback * SoftSaturate(r) - m_lpL);
            const float out = (m_lpL - m_hpL) * oneMinusCL;
            m_hpL += cL * (m_lpL - m_hpL);
            l1[m_write] = out;
            const float tl = Smooth ? ReadLagrange4(m_line1, write - m_delay * m_swingL) : l1[(m_write - tapL) & mask];
            const float tr = Smooth ? ReadLagrange4(m_line1, write - m_delay * m_swingR) : l1[(m_write - tapR) & mask];
            outL[i] = tl * m_wet + inL[i] * m_dry;
            outR[i] = tr * m_wet + inR[i] * m_dry;
        } else {
            const float xL = inL[i];
            const float xR = inR[i];
            const float rL = Smooth ? ReadLagrange4(m_line1, pos) : l1[(m_write - tapD) & mask];
            const float rR = Smooth ? ReadLagrange4(m_line2, pos) : l2[(m_write - tapD) & mask];
            m_lpL += cH * (xL + m_feedback * SoftSaturate(rL) - m_lpL);
            const float oL = (m_lpL - m_hpL) * oneMinusCL;
            m_hpL += cL * (m_lpL - m_hpL);
            l1[m_write] = oL;
            m_lpR += cH * (xR + m_feedback * SoftSaturate(rR) - m_lpR);
            const float oR = (m_lpR - m_hpR) * oneMinusCL;
            m_hpR += cL * (m_lpR - m_hpR);
            l2[m_write] = oR;
            const float tl = Smooth ? ReadLagrange4(m_line1, write - m_delay * m_swingL) : l1[(m_write - tapL) & mask];
            const float tr = Smooth ? ReadLagrange4(m_line2, write - m_delay * m_swingR) : l2[(m_write - tapR) & mask];
            outL[i] = tl * m_wet + xL * m_dry;
            outR[i] = tr * m_wet + xR * m_dry;
        }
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

    const float fH = FastPow2(highCut + 1.0f);
    const float fL = FastPow2(lowCut + 1.0f);
    const float kPi = 3.14159265f;
    const float cH = 1.0f - std::exp((std::fabs(fH) + fH) * (-kPi / rate));
    const float cL = 1.0f - std::exp((std::fabs(fL) + fL) * (-kPi / rate));

    const float w2 = 2.0f * wetMix;
    const float wetTarget = (std::fabs(w2) + 1.0f - std::fabs(w2 - 1.0f)) * 0.5f;
    const float d2 = 2.0f - 2.0f * wetMix;
    const float dryTarget = (std::fabs(d2) + 1.0f - std::fabs(d2 - 1.0f)) * 0.5f;
    const float wetStep = (wetTarget - m_wet) * inv;
    const float dryStep = (dryTarget - m_dry) * inv;
    const float fbStep = (feedback - m_feedback) * inv;

    const float swingTargetL = std::fmin(std::fmax(1.0f + swing * 0.5f, 0.5f), 1.0f);
    const float swingTargetR = std::fmin(std::fmax(1.0f - swing * 0.5f, 0.5f), 1.0f);

    const double d = std::fmin(std::fmax(seconds * rate, 2.0f), m_maxDelay);
    if (d != m_target) {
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

    const bool smooth = m_delayStep != 0.0 || std::fabs(m_swingL - swingTargetL) > 0.01f ||
                        std::fabs(m_swingR - swingTargetR) > 0.01f;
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
