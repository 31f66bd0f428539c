/*
 * Stereo ring modulator: both inputs are driven, soft-clipped and multiplied by a blend of 1 and
 * one shared oscillator. The voice's ProcessBuffer() picks the waveform, restarts the oscillator
 * through init() after a reset or mode change, and calls tick() once per frame with a gliding
 * increment. The oscillator smooths its jumps and corners with table-driven events kept in a fixed
 * pool: AddEvent() starts one, and later ticks walk it through its table until its effect becomes
 * part of the running value.
 */
#include "VDSP/FX/VRingModS.h"

#include "VDSP/DSPTables.h"
#include "VDSP/VBufferPow2.h"

#include <cmath>
#include <cstring>

namespace VDSP {

// ---------------------------------------------------------------------------
// VVoicePool

VVoicePool::VVoicePool(int32_t capacity)
    : m_capacity(capacity),
      m_active(new int32_t[static_cast<size_t>(capacity)]),
      m_activeCount(0),
      m_free(new int32_t[static_cast<size_t>(capacity)]),
      m_freeCount(0)
{
    reset();
}

VVoicePool::~VVoicePool()
{
    delete[] m_active;
    delete[] m_free;
}

// ---------------------------------------------------------------------------
// VOscSingle

namespace {

constexpr int32_t kStepEnd = 127;
constexpr int32_t kRampEnd = 111;

inline float TableAt(const float* table, const VOscSingle::Event& e)
{
    // Linear interpolation. It also reads entry position + 1, so callers must stop walking before
    // the last entry.
    return e.fraction * table[e.position + 1] + (1.0f - e.fraction) * table[e.position];
}

} // namespace

VOscSingle::VOscSingle()
    : m_pool(kEvents),
      m_wave(0),
      m_saw(0.0f),
      m_second(0.0f),
      m_slope(1.0f),
      m_prevV(0.0f),
      m_p(0.0f),
      m_q(0.0f),
      m_pulseWidth(0.5f),
      m_sign(1.0f),
      m_dc(0.0f),
      m_incRing{0.0f, 0.0f, 0.0f, 0.0f},
      m_pwRing{0.5f, 0.5f, 0.5f, 0.5f},
      m_ringPos(0),
      m_counter(1),
      m_pinkSum(0.0f),
      m_pinkRows{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}
{
    std::memset(m_events, 0, sizeof m_events);
    m_rand.m_state = 0;
}

float VOscSingle::NextF()
{
    m_rand.m_state = m_rand.m_state * 196314163u + 907633515u;
    // The top 23 random bits become the mantissa and 0x40000000 sets the exponent, which gives an
    // even spread over 2 up to but not including 4. PhaseDraw() maps that to 0..1 and NoiseDraw()
    // to -0.5..0.5.
    const uint32_t bits = (m_rand.m_state >> 9) | 0x40000000u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

float VOscSingle::PhaseDraw()
{
    return (NextF() - 2.0f) * 0.5f;
}

float VOscSingle::NoiseDraw()
{
    return (NextF() - 3.0f) * 0.5f;
}

void VOscSingle::init(int wave, float increment, bool warm)
{
    m_wave = wave;
    m_pool.reset();
    const float r = PhaseDraw();
    // The start phase is random, and the sign and running values below are derived from the same
    // draw so that they agree with each other.
    m_p = m_q = r;
    const float s0 = r >= 0.5f ? 1.0f : -1.0f;
    m_sign = m_slope = s0;
    m_saw = r - 0.5f;
    m_second = 0.5f * s0;
    m_ringPos = 0;
    m_prevV = 0.0f;
    m_dc = 0.0f;
    for (int i = 0; i < 4; ++i) {
        m_incRing[i] = 0.0f;
        m_pwRing[i] = 0.5f;
    }
    std::memset(m_events, 0, sizeof m_events);
    m_pulseWidth = 0.5f;
    if (wave >= kWaveSaw && wave <= kWaveTriangle && warm) {
        // tick() doubles the triangle's increment, so half the limit keeps it at one corner per
        // frame at most.
        const float limit = wave == kWaveTriangle ? 0.5f : 1.0f;
        const float lo = wave == kWaveParabola ? 0.0f : -limit;
        const float f = std::fmin(std::fmax(increment, lo), limit);
        // Five ticks are one more than the four-frame delay ring holds, so the last of them
        // already runs on a real increment instead of the zeros set above.
        for (int i = 0; i < 5; ++i)
            tick(f);
    } else if (wave == kWaveWhite || wave == kWavePink) {
        m_rand.seed();
    }
}

void VOscSingle::AddEvent(float overshoot, float u, float amplitude, bool sawKind)
{
    const int32_t index = m_pool.take();
    if (index < 0)
        return;
    // How far into the frame the edge lies, as a share of the frame. An overshoot of 0.03 at
    // increment 0.1 gives 0.3, and 16 * 0.3 = 4.8 becomes position 4, fraction 0.8.
    float t = u > 0.0f ? overshoot / u : 0.0f;
    // The cap below 1 keeps the start position at 15 or less; the tables advance 16 entries per
    // frame.
    t = std::fmin(std::fmax(t, 0.0f), 0.99999f);
    Event& e = m_events[index];
    e.position = FloorToInt(16.0f * t);
    e.fraction = 16.0f * t - static_cast<float>(e.position);
    e.sawAmplitude = sawKind ? amplitude : 0.0f;
    e.amplitude = sawKind ? 0.0f : amplitude;
    e.lastCorrection = 0.0f;
    e.offset = 0.0f;
}

float VOscSingle::WalkSteps(bool sawKind)
{
    float sum = 0.0f;
    int32_t at = 0;
    while (at < m_pool.m_activeCount) {
        Event& e = m_events[m_pool.m_active[at]];
        const float amplitude = sawKind ? e.sawAmplitude : e.amplitude;
        if (e.position < kStepEnd) {
            sum += TableAt(VBLStep::ms_step, e) * amplitude;
            e.position += 16;
            ++at;
        } else {
            // A finished step moves into the running value for good. The index stays put after a
            // release, because the slot may now hold another active event.
            if (sawKind)
                m_saw += amplitude;
            else
                m_second += amplitude;
            m_pool.releaseAt(at);
        }
    }
    return sum;
}

float VOscSingle::TickSaw(float u)
{
    // The ring returns the increment of four frames ago. The ramp thus lags the phase by four
    // frames, and a smoothed step can begin before the ramp reaches the jump it replaces.
    const float v = m_incRing[m_ringPos];
    m_incRing[m_ringPos] = u;
    m_ringPos = (m_ringPos + 1) & 3;
    m_saw += v;
    m_p += u;
    if (m_p >= 1.0f) {
        m_p -= 1.0f;
        AddEvent(m_p, u, -1.0f, true);
    }
    return WalkSteps(true) + m_saw;
}

float VOscSingle::TickSquare(float u)
{
    const float pw = m_pwRing[m_ringPos];
    m_pwRing[m_ringPos] = 0.5f;
    m_ringPos = (m_ringPos + 1) & 3;
    m_q += u;
    auto edge = [this]() {
        if (m_sign < 0.0f) {
            m_pulseWidth = 0.5f;
            return 0.5f;
        }
        return 1.0f - m_pulseWidth;
    };
    float e = edge();
    // An increment of at most 0.5 passes at most one edge per frame.
    int guard = 0;
    while (m_q >= e && guard++ < 4) {
        m_q -= e;
        m_sign = -m_sign;
        // The step is +1 or -1, so m_second moves between -0.5 and 0.5.
        AddEvent(m_q, u, m_sign, false);
        e = edge();
    }
    // Only reached with a phase still too large after the guarded loop; whole cycles are dropped
    // to bound the work per frame.
    if (m_q >= e)
        m_q -= std::floor(m_q);
    // Walk first, then read m_second: a step that ends in this frame has just been added to it.
    const float sum = WalkSteps(false);
    return m_second - 0.5f + pw + sum;
}

float VOscSingle::TickParabola(float u)
{
    // Must be read before TickSaw(), which overwrites this slot and moves the ring on.
    const float v = m_incRing[m_ringPos];
    const float saw = TickSaw(u);
    // Integrates the saw with a slow leak that stops errors from piling up. Weighting by the
    // increment keeps the level independent of pitch; the factor 8 suits a ramp of -0.5..0.5,
    // whose half has an area of 1/8.
    m_second += (8.0f * saw - m_second) * std::fabs(v);
    return m_second;
}

float VOscSingle::TickTriangle(float u)
{
    const float v = m_incRing[m_ringPos];
    m_incRing[m_ringPos] = u;
    m_ringPos = (m_ringPos + 1) & 3;
    m_second += v * m_slope;
    m_q += u;
    if (m_q >= 1.0f) {
        m_q -= 1.0f;
        m_sign = -m_sign;
        // The slope turns from -1 to 1 or back, a change of 2, hence the doubled sign.
        AddEvent(m_q, u, 2.0f * m_sign, false);
    }
    float sum = 0.0f;
    int32_t at = 0;
    while (at < m_pool.m_activeCount) {
        Event& e = m_events[m_pool.m_active[at]];
        // Keeps the correction continuous when the increment changes: the old total was
        // lastCorrection * m_prevV + offset, and moving the difference into offset leaves that
        // total the same under the new v.
        e.offset += (m_prevV - v) * e.lastCorrection;
        e.lastCorrection = TableAt(VBLStep::ms_ramp, e) * e.amplitude;
        if (e.position < kRampEnd) {
            sum += e.lastCorrection * v + e.offset;
            e.position += 16;
            ++at;
        } else {
            m_second += e.offset + e.lastCorrection * v;
            // The real slope turns only now that the event has ended; until then the ramp table
            // bends the line.
            m_slope = -m_slope;
            m_pool.releaseAt(at);
        }
    }
    m_prevV = v;
    const float t = m_second - m_dc + sum;
    // Follows any slow offset of the integrated value and removes it. Scaled by v, it needs about
    // ten half cycles at every pitch.
    m_dc += v * 0.1f * t;
    return t;
}

float VOscSingle::TickSine(float u)
{
    m_p += u;
    if (m_p >= 1.0f)
        m_p -= 1.0f;
    // One cycle spans 2048 table entries from entry 1024 on, so a phase of 0.25 reads entry 1536.
    const float x = 2048.0f * m_p + 1024.0f;
    int32_t n = FloorToInt(x);
    // Leaves room for the n + 1 read below.
    n = n < 0 ? 0 : (n > VTrig::kCycleTableSize - 2 ? VTrig::kCycleTableSize - 2 : n);
    const float f = x - static_cast<float>(n);
    return VTrig::ms_sin_tab[n] + f * (VTrig::ms_sin_tab[n + 1] - VTrig::ms_sin_tab[n]);
}

float VOscSingle::TickWhite(float u)
{
    // Twice the increment draws two values per cycle and holds each in between; at the highest
    // increment of 0.5 every frame gets a new one.
    m_p += 2.0f * u;
    if (m_p >= 1.0f) {
        m_p -= std::floor(m_p);
        m_second = NoiseDraw();
    }
    return m_second;
}

float VOscSingle::TickPink(float u)
{
    m_p += 2.0f * u;
    if (m_p >= 1.0f) {
        m_p -= std::floor(m_p);
        // The lowest set bit of the counter picks the row: counts 1, 2, 3, 4 renew rows 0, 1, 0,
        // 2, and multiples of 16 renew row 4. Rows that change at different speeds put more energy
        // into the low frequencies.
        int k = 4;
        for (int b = 0; b < 4; ++b) {
            if ((m_counter >> b) & 1u) {
                k = b;
                break;
            }
        }
        const float old = m_pinkRows[k];
        for (int attempt = 0; attempt < 10; ++attempt) {
            m_pinkRows[k] = NoiseDraw();
            const float s = m_pinkSum + m_pinkRows[k] - old;
            // With the sum held to -2..2 and one more draw of -0.5..0.5, the scaled result stays
            // within -0.5..0.5.
            if (s >= -2.0f && s <= 2.0f) {
                m_pinkSum = s;
                break;
            }
        }
        ++m_counter;
        m_second = 0.2f * (NoiseDraw() + m_pinkSum);
    }
    return m_second;
}

float VOscSingle::tick(float f)
{
    switch (m_wave) {
    case kWaveSaw: return TickSaw(f);
    case kWaveSquare: return TickSquare(f);
    case kWaveParabola: return TickParabola(f);
    case kWaveTriangle: return TickTriangle(2.0f * f);
    case kWaveSine: return TickSine(f);
    case kWaveWhite: return TickWhite(f);
    case kWavePink: return TickPink(f);
    default: return 0.0f;
    }
}

// ---------------------------------------------------------------------------
// VRingModS::ConvertMode

V_DEFINE_CLASS_NAMED(VRingModS::ConvertMode, VConvertEnum, "VRingModS::ConvertMode")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VRingModS::ConvertMode)

VRingModS::ConvertMode* VRingModS::ConvertMode::s_ConvertMode = nullptr;

VRingModS::ConvertMode::ConvertMode(VClass* pClass) : VConvertEnum(pClass != nullptr ? pClass : TheClass())
{
    ClearItems();
    // The position of a name is the mode number, so this order must match kWaves in WaveForMode().
    for (const char* name : {"Sin", "Tri", "Saw", "Sqr", "Prb", "White", "Pink"})
        AppendItem(name);
}

VRingModS::ConvertMode::~ConvertMode() = default;

VRingModS::ConvertMode* VRingModS::ConvertMode::Get()
{
    return ListedConvertor(s_ConvertMode);
}

// ---------------------------------------------------------------------------
// VRingModS

V_DEFINE_CLASS(VRingModS, VDSPNode)

void VRingModS::InitializeClass()
{
    ConvertMode::TheClass();
}

void VRingModS::UninitializeClass() {}

VRingModS::VRingModS(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VRingModS::~VRingModS() = default;

VRingModS* VRingModS::New()
{
    VRingModS* node = new VRingModS();
    node->InitializePorts();
    return node;
}

VRingModS* VRingModS::Copy() const
{
    VRingModS* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VRingModS::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VRingModS::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(0, new VDSPPortControlIn("Drive", 1.0f, 0.0f, 3.0f, sc_amp), true);
    AddPort(1, new VDSPPortControlIn("Mode", 0, ConvertMode::Get()), true);
    AddPort(2, new VDSPPortControlIn("Pitch", 0.0f, -6.0f, 6.0f, sc_pitch_relative), true);
    AddPort(3, new VDSPPortControlIn("WetMix", 0.5f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VRingModS::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VRingModS::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VRingModS::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VRingModS::GetDescriptorString()
{
    return kDescriptor;
}

int VRingModS::WaveForMode(int mode)
{
    static const int kWaves[7] = {VOscSingle::kWaveSine,     VOscSingle::kWaveTriangle, VOscSingle::kWaveSaw,
                                  VOscSingle::kWaveSquare,   VOscSingle::kWaveParabola, VOscSingle::kWaveWhite,
                                  VOscSingle::kWavePink};
    return kWaves[mode < 0 ? 0 : (mode > 6 ? 6 : mode)];
}

// ---------------------------------------------------------------------------
// VRingModS::Voice

VRingModS::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VRingModS>(node, index), m_mode(0), m_increment(0.0f), m_drive(0.0f), m_reinit(false)
{
    m_osc.m_rand.seed();
}

VRingModS::Voice::~Voice() = default;

void VRingModS::Voice::SetRandomSeed(uint32_t seed)
{
    m_osc.m_rand.SetFixedSeed(seed);
}

void VRingModS::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
}

void VRingModS::Voice::Reset()
{
    VDSPVoice::Reset();
    m_increment = 0.0f;
    m_drive = 1.0f;
    // No clamped mode equals -1. The restart waits for ProcessBuffer(), because the warm-up in
    // init() needs the increment computed there.
    m_mode = -1;
    m_reinit = true;
}

void VRingModS::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    if (frames <= 0)
        return;
    const float inv = songInfo->m_invOversampledBlockLength;
    // Cycles per frame, with pitch in octaves: a tune of 440 at 48000 Hz gives 0.00917, and pitch
    // 1 doubles it. The limit of 0.5 is half the sample rate.
    float c = songInfo->m_tune * FastPow2(ControlIn(2)) / songInfo->m_sampleRate;
    c = std::fmin(std::fmax(c, 0.0f), 0.5f);
    const float modeValue = ControlIn(1);
    const int m = static_cast<int>(std::fmin(std::fmax(modeValue, 0.0f), 6.0f) + 0.5f);
    if (m != m_mode || m_reinit) {
        m_osc.init(WaveForMode(m), c, true);
        m_mode = m;
        m_reinit = false;
    }
    // Increment and drive move in equal steps and arrive at the end of the block, which avoids
    // audible jumps.
    const float incStep = (c - m_increment) * inv;
    const float d0 = ControlIn(0);
    // Cubing gives a finer low range, 0.5 becoming 0.125 and 3 becoming 27; negative settings end
    // at 0.
    const float driveTarget = std::fmax(d0 * d0 * d0, 0.0f);
    const float driveStep = (driveTarget - m_drive) * inv;
    const float wet = std::fmin(std::fmax(ControlIn(3), 0.0f), 1.0f);
    const float dry = 1.0f - wet;

    const float* inL = m_audioIn[0];
    const float* inR = m_audioIn[1];
    float* outL = m_audioOut[0];
    float* outR = m_audioOut[1];
    for (int i = 0; i < frames; ++i) {
        m_increment += incStep;
        m_drive += driveStep;
        const float sL = SoftSaturate(m_drive * inL[i]);
        const float sR = SoftSaturate(m_drive * inR[i]);
        // One tick per frame for both channels; a second call would double the pitch.
        const float carrier = m_osc.tick(m_increment);
        // At wet 0 the factor is 1 and only the saturation remains; at wet 1 the carrier alone
        // scales the signal.
        const float factor = dry + wet * carrier;
        outL[i] = sL * factor;
        outR[i] = sR * factor;
    }
}

} // namespace VDSP
