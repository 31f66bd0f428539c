/*
 * Crushes a chosen band of a stereo signal and mixes it with what is left of the input. For each
 * sample, two one-pole filters cut out the band, which is driven, saturated, rounded to a coarse
 * grid and held at a reduced rate, then smoothed by a tone filter. The remainder is added, slow
 * offset is removed, and the result is blended with the dry input. One hold clock serves both
 * channels, so they take new values on the same frame. Gains ramp across each block from the
 * values the voice kept, while the filter coefficients change once per block.
 */
#include "VDSP/FX/VBitCrusherS.h"

#include "VDSP/DSPTables.h"
#include "VDSP/VBufferPow2.h"

#include <cmath>

namespace VDSP {

namespace {

constexpr float kTwoPi = 6.2831853f;

// Gives 1 - exp(-2 * pi * f / rate), the share of the distance to the input that a one-pole filter
// covers per sample: a cutoff of 4800 Hz at 48 kHz gives about 0.467.
inline float OnePoleCoefficient(float octaves, float rate)
{
    return 1.0f - std::exp(-kTwoPi * FastPow2(octaves + 1.0f) / rate);
}

// Turns a control value into a gain: 0.5 gives 0.125, and a negative value gives 0 because |c| + c
// cancels.
inline float PositiveCube(float v)
{
    const float c = v * v * v;
    return (std::fabs(c) + c) * 0.5f;
}

} // namespace

V_DEFINE_CLASS(VBitCrusherS, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VBitCrusherS)

VBitCrusherS::VBitCrusherS(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VBitCrusherS::~VBitCrusherS() = default;

VBitCrusherS* VBitCrusherS::New()
{
    VBitCrusherS* node = new VBitCrusherS();
    node->InitializePorts();
    return node;
}

VBitCrusherS* VBitCrusherS::Copy() const
{
    VBitCrusherS* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VBitCrusherS::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VBitCrusherS::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(0, new VDSPPortControlIn("Drive", "0db", "-oodb", "50db", sc_amp), true);
    AddPort(1, new VDSPPortControlIn("Freq", "18KHz", "20Hz", "18KHz", sc_frequency_log), true);
    // Runs backwards: parameter 0 is 16 bits, 1 is one bit.
    AddPort(2, new VDSPPortControlIn("Bits", 16.0f, 16.0f, 1.0f, sc_double), true);
    AddPort(3, new VDSPPortControlIn("LPFreq", "18KHz", "20Hz", "18KHz", sc_frequency_log), true);
    AddPort(4, new VDSPPortControlIn("HPFreq", "20Hz", "20Hz", "18KHz", sc_frequency_log), true);
    AddPort(5, new VDSPPortControlIn("Dirty", "0db", "-oodb", "0db", sc_amp), true);
    AddPort(6, new VDSPPortControlIn("Clean", "0db", "-oodb", "0db", sc_amp), true);
    AddPort(7, new VDSPPortControlIn("Tone", "18KHz", "20Hz", "18KHz", sc_frequency_log), true);
    AddPort(8, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VBitCrusherS::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VBitCrusherS::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VBitCrusherS::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VBitCrusherS::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VBitCrusherS::Voice

VBitCrusherS::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VBitCrusherS>(node, index),
      m_holdPhase(1.0f),
      m_held{0.0f, 0.0f},
      m_c2(0.0f),
      m_lp{0.0f, 0.0f},
      m_hp{0.0f, 0.0f},
      m_dc{0.0f, 0.0f},
      m_tone{0.0f, 0.0f},
      m_drive(0.0f),
      m_dirty(1.0f),
      m_clean(1.0f),
      m_mix(1.0f)
{
}

VBitCrusherS::Voice::~Voice() = default;

void VBitCrusherS::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
}

void VBitCrusherS::Voice::UpdateSampleRate(const SongInfo* songInfo)
{
    VDSPVoice::UpdateSampleRate(songInfo);
    // The coefficient of the 2 Hz filter that tracks the offset. It depends on the rate and is set
    // only here; while it is still 0, no offset is removed.
    m_c2 = 1.0f - std::exp(-4.0f * 3.14159265f / songInfo->m_sampleRate);
}

void VBitCrusherS::Voice::Reset()
{
    VDSPVoice::Reset();
    // The first sample after a reset takes a new value.
    m_holdPhase = 1.0f;
    m_held[0] = m_held[1] = 0.0f;
    // Drive restarts at 0, so the crushed band fades in over the first block.
    m_drive = 0.0f;
    m_dirty = 1.0f;
    m_clean = 1.0f;
    m_mix = 1.0f;
    for (int c = 0; c < 2; ++c)
        m_lp[c] = m_hp[c] = m_dc[c] = m_tone[c] = 0.0f;
}

void VBitCrusherS::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    if (frames <= 0)
        return;
    const float rate = songInfo->m_sampleRate;
    const float inv = songInfo->m_invOversampledBlockLength;

    // Each step is the distance left divided over the block, so the ramp starts from the value the
    // last block ended on and a control change does not click.
    const float driveStep = (PositiveCube(ControlIn(0)) - m_drive) * inv;
    const float dirtyStep = (PositiveCube(ControlIn(5)) - m_dirty) * inv;
    const float cleanStep = (PositiveCube(ControlIn(6)) - m_clean) * inv;
    const float mix = std::fmin(std::fabs(ControlIn(8)), 1.0f);
    const float mixStep = (mix - m_mix) * inv;
    // Freq is the Nyquist frequency of the reduced rate.
    const float holdInc = std::fmin(2.0f * FastPow2(ControlIn(1) + 1.0f) / rate, 1.0f);
    // The number of grid levels per unit of signal. It need not be whole, so Bits can move
    // continuously.
    const float q = FastPow2(ControlIn(2));
    const float cLP = OnePoleCoefficient(ControlIn(3), rate);
    const float cHP = OnePoleCoefficient(ControlIn(4), rate);
    const float cTone = OnePoleCoefficient(ControlIn(7), rate);
    const float oneMinusHP = 1.0f - cHP;

    const float* const in[2] = {m_audioIn[0], m_audioIn[1]};
    float* const out[2] = {m_audioOut[0], m_audioOut[1]};
    // The states live in locals for the block: the output stores could
    // otherwise alias them, and every frame would reload and store each one.
    float drive = m_drive, dirty = m_dirty, clean = m_clean, mixNow = m_mix, holdPhase = m_holdPhase;
    float lp[2] = {m_lp[0], m_lp[1]}, hp[2] = {m_hp[0], m_hp[1]}, held[2] = {m_held[0], m_held[1]};
    float tone[2] = {m_tone[0], m_tone[1]}, dc[2] = {m_dc[0], m_dc[1]};
    const float c2 = m_c2;
    for (int i = 0; i < frames; ++i) {
        drive += driveStep;
        dirty += dirtyStep;
        clean += cleanStep;
        mixNow += mixStep;
        holdPhase += holdInc;
        // A cutoff of 6000 at a rate of 48000 gives an increment of 0.25, so every fourth frame
        // takes a new value. Keeping the fraction after a take holds the average rate right when
        // the ratio is not whole.
        const bool take = holdPhase >= 1.0f;
        if (take)
            holdPhase -= std::floor(holdPhase);
        for (int c = 0; c < 2; ++c) {
            const float x = in[c][i];
            lp[c] += cLP * (x - lp[c]);
            // This is lp minus the hp that the next line stores, a high-pass using the updated
            // state.
            const float band = (lp[c] - hp[c]) * oneMinusHP;
            hp[c] += cHP * (lp[c] - hp[c]);
            // Band and rest add up to the input exactly, apart from rounding, so Dirty and Clean
            // balance two complementary parts.
            const float rest = x - band;
            if (take) {
                const float s = SoftSaturate(band * drive);
                // Rounds to the nearest multiple of 1/q: with q = 8 and s = 0.3, floor(2.9) / 8
                // gives 0.25. Saturating first limits how many levels can occur however high the
                // drive.
                held[c] = std::floor(q * s + 0.5f) / q;
            }
            // Runs on every frame, including those without a new value, and so rounds off the
            // steps of the held signal.
            tone[c] += cTone * (held[c] - tone[c]);
            const float w = dirty * tone[c] + clean * rest;
            // Subtracts the slow average before it is updated. Rounding and saturation can shift
            // the signal's middle, and this brings it back.
            const float wet = w - dc[c];
            dc[c] += c2 * (w - dc[c]);
            out[c][i] = wet * mixNow + x * (1.0f - mixNow);
        }
    }
    m_drive = drive;
    m_dirty = dirty;
    m_clean = clean;
    m_mix = mixNow;
    m_holdPhase = holdPhase;
    for (int c = 0; c < 2; ++c) {
        m_lp[c] = lp[c];
        m_hp[c] = hp[c];
        m_held[c] = held[c];
        m_tone[c] = tone[c];
        m_dc[c] = dc[c];
    }
}

} // namespace VDSP
