#pragma once
// The drive stage as it was before its loops were vectorised: the reference that
// the faster code must reproduce sample by sample. Only the tests include it,
// from one file.

#include "VDSP/DSPTables.h"
#include "model/voice/SampleRateUser.h"
#include "model/voice/VectorOp.h"
#include <cmath>
#include <vector>

namespace distortion_before {
// The stereo drive stage of a drum voice: seven shaping modes (Diode, OTA,
// Op-amp, Half rectifier, Shredder, Clipper, Tannin). The first four sit
// between an 18 kHz / 20 Hz input band-limit and an 18 kHz / 2 Hz output
// band-limit; the last three shape the raw input. The drive gain glides
// linearly across each call from where the previous call left it.



class DistortionBefore : public SampleRateUser
{
public:
    enum EDistortionModes {
        e_diode = 0,
        e_ota,
        e_opamp,
        e_halfRectifier,
        e_shredder,
        e_clipper,
        e_tannin,
        e_numberOfModes
    };

    // The largest drive factor (drive 1); the gain is its cube.
    static constexpr float kDistortionDriveMax = 6.812921f;
    // Number of values GetDisplayVisualization writes.
    static constexpr unsigned kDisplayPoints = 256;

    DistortionBefore();
    ~DistortionBefore() override;

    void SetSampleRate(float rate) override;

    // drive 0..1 sets the target gain (1 + 5.812921 drive^2)^3; mode 0..1
    // selects one of the seven modes (6 * mode, nearest). Values outside
    // 0..1 (and NaN) are treated as the nearest end.
    void Initialize(float drive, float mode);
    // Gains, mode and filter states to 0.
    void Reset();
    // Shapes both channels in place.
    void Process(float* left, float* right, unsigned count);

    // 256 values in 0..1 (y + 1) / 2: two cycles of a unit sine through the
    // stage at 44100 Hz, drawn by the synth editor. Editor thread.
    static void GetDisplayVisualization(float drive, float mode, std::vector<float>& output);
    static void GetDisplayVisualization(float drive, float mode, float* output /* kDisplayPoints */);

    int GetModeIndex() const { return m_iMode; }
    float GetCurrentGain() const { return m_fCurrentGain; }
    float GetTargetGain() const { return m_fTargetGain; }

    // The mode index of a normalised mode value (0..6).
    static int ModeIndexForValue(float mode);
    // The target gain of a normalised drive value.
    static float GainForDrive(float drive);

private:
    struct Coefficients {
        float inLowPass = 0.0f;      // 18 kHz one-pole
        float inDc = 0.0f;           // 20 Hz one-pole
        float inDcComplement = 0.0f; // exp(-2 pi 20 / rate)
        float outLowPass = 0.0f;     // 18 kHz one-pole
        float outDc = 0.0f;          // 2 Hz one-pole
    };
    struct ChannelState {
        float inLowPass = 0.0f;
        float inDc = 0.0f;
        float outLowPass = 0.0f;
        float outDc = 0.0f;
    };

    static Coefficients ComputeCoefficients(float rate);
    static float ShapeFiltered(int mode, float h, float drive);
    static float ShapeDirect(int mode, float x, float u, float normaliser);
    // The per-sample loops, one instance per mode.
    template <int Mode>
    void ProcessFiltered(float* left, float* right, unsigned count, float step);
    template <int Mode>
    void ProcessDirect(float* left, float* right, unsigned count, float step);

    float m_fCurrentGain = 0.0f;
    float m_fTargetGain = 0.0f;
    int m_iMode = 0;
    ChannelState m_state[2];
    float m_fOffset = 1e-8f;
    Coefficients m_coeff;
};





namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kDriveRange = DistortionBefore::kDistortionDriveMax - 1.0f;  // 5.812921
constexpr float kOpAmpScale = 20.1f;
constexpr float kOpAmpKnee = 19.0f;

// Soft knee: z limited to -2..2, then z - z^3/4 + |z| z^3/16; 0 at 0, 1 at 2
// with zero slope there.
inline float Knee(float z)
{
    z = z < -2.0f ? -2.0f : (z > 2.0f ? 2.0f : z);
    const float z3 = z * z * z;
    return z - z3 * 0.25f + std::fabs(z) * z3 * 0.0625f;
}

inline float Clamp(float x, float lo, float hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// 3.3 tanh(v / 3.3) from the limiter table.
inline float Limit(float v)
{
    return VDSP::VAnalog::TableLookup(v * VDSP::VAnalog::m_fScale, VDSP::VAnalog::ms_tanhlim_tab);
}

// A normalised parameter limited to 0..1; NaN reads 0.
inline float Unit(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// Below this the normalised shapers of modes 4..6 are replaced by their
// small-gain limits, which avoids 0 / 0.
constexpr float kTinyDrive = 1e-6f;

} // namespace

DistortionBefore::DistortionBefore()
{
    m_coeff = ComputeCoefficients(m_sampleRate);
}

DistortionBefore::~DistortionBefore() = default;

DistortionBefore::Coefficients DistortionBefore::ComputeCoefficients(float rate)
{
    Coefficients c;
    const float fHigh = std::fmax(FastPow2(14.13571f), 0.0f);
    const float fLow = std::fmax(FastPow2(4.321928f), 0.0f);
    const double r = rate > 0.0f ? rate : 44100.0;
    const float eHigh = static_cast<float>(std::exp(-kTwoPi * fHigh / r));
    const float eLow = static_cast<float>(std::exp(-kTwoPi * fLow / r));
    c.inLowPass = 1.0f - eHigh;
    c.inDc = 1.0f - eLow;
    c.inDcComplement = eLow;
    c.outLowPass = 1.0f - eHigh;
    c.outDc = static_cast<float>(1.0 - std::exp(-2.0 * kTwoPi / r));
    return c;
}

void DistortionBefore::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
    m_coeff = ComputeCoefficients(rate);
}

int DistortionBefore::ModeIndexForValue(float mode)
{
    // Halves away from zero; the value is limited first so the index stays
    // inside the seven modes.
    return static_cast<int>(6.0f * Unit(mode) + 0.5f);
}

float DistortionBefore::GainForDrive(float drive)
{
    const float d = Unit(drive);
    const float b = 1.0f + kDriveRange * d * d;
    return b * b * b;
}

void DistortionBefore::Initialize(float drive, float mode)
{
    m_iMode = ModeIndexForValue(mode);
    m_fTargetGain = GainForDrive(drive);
}

void DistortionBefore::Reset()
{
    m_fCurrentGain = 0.0f;
    m_fTargetGain = 0.0f;
    m_iMode = 0;
    for (ChannelState& s : m_state)
        s = ChannelState();
}

inline float DistortionBefore::ShapeFiltered(int mode, float h, float gain)
{
    switch (mode) {
    case e_diode:
        return VDSP::VAnalog::TableLookup(h * gain * VDSP::VAnalog::m_fScale, VDSP::VAnalog::ms_diodelim_tab);
    case e_ota:
        return VDSP::VAnalog::TableLookup(h * gain * VDSP::VAnalog::m_fScale, VDSP::VAnalog::ms_otalim1_tab);
    case e_opamp: {
        const float y = kOpAmpScale * h * gain;
        if (y > kOpAmpKnee)
            return (kOpAmpKnee + Knee(y - kOpAmpKnee)) / kOpAmpScale;
        if (y < -kOpAmpKnee)
            return (Knee(y + kOpAmpKnee) - kOpAmpKnee) / kOpAmpScale;
        return y / kOpAmpScale;
    }
    default: {  // half rectifier
        const float y = kOpAmpScale * h * gain;
        if (y > kOpAmpKnee)
            return (kOpAmpKnee + Knee(y - kOpAmpKnee)) / kOpAmpScale;
        if (y < -1.0f)
            return (Knee(y + 1.0f) - 1.0f) / kOpAmpScale;
        return y / kOpAmpScale;
    }
    }
}

inline float DistortionBefore::ShapeDirect(int mode, float x, float u, float normaliser)
{
    const bool tiny = !(u > kTinyDrive) || !(std::fabs(normaliser) > kTinyDrive * 0.5f);
    switch (mode) {
    case e_shredder: {
        if (tiny)
            return Clamp(x, -1.0f, 1.0f);
        return Clamp(Limit(u * x) / normaliser, -1.0f, 1.0f);
    }
    case e_clipper: {
        if (!(u > kTinyDrive))
            return 0.75f * x;
        return 0.75f * Clamp(u * x, -1.0f, 1.0f) / Clamp(u, -1.0f, 1.0f);
    }
    default: {  // Tannin
        if (tiny)
            return Limit(x);
        const float ux = u * x;
        return Limit((3.0f * Limit(ux) - 2.0f * ux) / normaliser);
    }
    }
}

template <int Mode>
void DistortionBefore::ProcessFiltered(float* left, float* right, unsigned count, float step)
{
    // Work on local copies: the output arrays could otherwise alias them.
    ChannelState state[2] = {m_state[0], m_state[1]};
    const Coefficients k = m_coeff;
    float offset = m_fOffset;
    float gain = m_fCurrentGain;
    float* const channels[2] = {left, right};
    for (unsigned i = 0; i < count; ++i) {
        gain += step;
        offset = -offset;
        const float g = gain * k.inDcComplement;
        for (int c = 0; c < 2; ++c) {
            ChannelState& s = state[c];
            s.inLowPass += offset;
            s.inDc += offset;
            s.outLowPass += offset;
            s.outDc += offset;
            const float x = channels[c][i];
            s.inLowPass += (x - s.inLowPass) * k.inLowPass;
            const float h = s.inLowPass - s.inDc;
            s.inDc += (s.inLowPass - s.inDc) * k.inDc;
            const float shaped = ShapeFiltered(Mode, h, g);
            s.outLowPass += (shaped - s.outLowPass) * k.outLowPass;
            const float y = s.outLowPass - s.outDc;
            s.outDc += (s.outLowPass - s.outDc) * k.outDc;
            channels[c][i] = y;
        }
    }
    m_state[0] = state[0];
    m_state[1] = state[1];
    m_fOffset = offset;
}

template <int Mode>
void DistortionBefore::ProcessDirect(float* left, float* right, unsigned count, float step)
{
    float gain = m_fCurrentGain;
    for (unsigned i = 0; i < count; ++i) {
        gain += step;
        const float u = 10.0f * gain;
        const float normaliser = Limit(u);
        left[i] = ShapeDirect(Mode, left[i], u, normaliser);
        right[i] = ShapeDirect(Mode, right[i], u, normaliser);
    }
}

void DistortionBefore::Process(float* left, float* right, unsigned count)
{
    if (count == 0 || left == nullptr || right == nullptr)
        return;
    const float step = (m_fTargetGain - m_fCurrentGain) / static_cast<float>(count);
    switch (m_iMode) {
    case e_diode: ProcessFiltered<e_diode>(left, right, count, step); break;
    case e_ota: ProcessFiltered<e_ota>(left, right, count, step); break;
    case e_opamp: ProcessFiltered<e_opamp>(left, right, count, step); break;
    case e_halfRectifier: ProcessFiltered<e_halfRectifier>(left, right, count, step); break;
    case e_shredder: ProcessDirect<e_shredder>(left, right, count, step); break;
    case e_clipper: ProcessDirect<e_clipper>(left, right, count, step); break;
    default: ProcessDirect<e_tannin>(left, right, count, step); break;
    }
    // The ramp ends on the target, whatever the summation rounded to.
    m_fCurrentGain = m_fTargetGain;
}

void DistortionBefore::GetDisplayVisualization(float drive, float mode, float* output)
{
    if (output == nullptr)
        return;
    const int m = ModeIndexForValue(mode);
    const float b = 1.0f + kDriveRange * Unit(drive);
    const float gain = b * b * b;
    const Coefficients c = ComputeCoefficients(44100.0f);
    ChannelState s;
    for (unsigned k = 0; k < kDisplayPoints; ++k) {
        const float x = static_cast<float>(std::sin(static_cast<double>(k) * 3.14159265358979323846 / 64.0));
        float y;
        if (m <= e_halfRectifier) {
            s.inLowPass += (x - s.inLowPass) * c.inLowPass;
            const float h = s.inLowPass - s.inDc;
            s.inDc += (s.inLowPass - s.inDc) * c.inDc;
            const float shaped = ShapeFiltered(m, h, gain * c.inDcComplement);
            s.outLowPass += (shaped - s.outLowPass) * c.outLowPass;
            s.outDc += (s.outLowPass - s.outDc) * c.outDc;
            y = s.outLowPass - s.outDc;
        } else {
            y = ShapeDirect(m, x, 0.1f * gain, Limit(gain));
        }
        output[k] = 0.5f * (y + 1.0f);
    }
}

void DistortionBefore::GetDisplayVisualization(float drive, float mode, std::vector<float>& output)
{
    output.resize(kDisplayPoints);
    GetDisplayVisualization(drive, mode, output.data());
}

} // namespace distortion_before

using distortion_before::DistortionBefore;
