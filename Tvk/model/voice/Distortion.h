#pragma once
// The stereo drive stage of a drum voice: seven shaping modes (Diode, OTA,
// Op-amp, Half rectifier, Shredder, Clipper, Tannin). The first four sit
// between an 18 kHz / 20 Hz input band-limit and an 18 kHz / 2 Hz output
// band-limit; the last three shape the raw input. The drive gain glides
// linearly across each call from where the previous call left it.

#include "model/voice/SampleRateUser.h"

#include <emmintrin.h>
#include <vector>

class Distortion : public SampleRateUser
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

    Distortion();
    ~Distortion() override;

    void SetSampleRate(float rate) override;

    // drive 0..1 sets the target gain (1 + 5.812921 drive^2)^3; mode 0..1
    // selects one of the seven modes (6 * mode, nearest). Values outside
    // 0..1 (and NaN) are treated as the nearest end.
    void Initialize(float drive, float mode);
    // Gains, mode and filter states to 0.
    void Reset();
    // Shapes both channels in place.
    void Process(float* left, float* right, unsigned count);
    // Many stages' channels of one length, each in place: the band-limited
    // modes two stages to a vector (four on the AVX2 and AVX-512 paths), up
    // to kMaxVectors vectors in one loop
    // (stages of one mode together), the others one by one. Each stage's
    // output and state end as its own Process would leave them. Stages must
    // be different objects; their rates and gains may differ.
    // The stage is bound by its arithmetic once both halves of a vector
    // work: more vectors in one loop gain nothing.
    static constexpr unsigned kMaxVectors = 2;
    static void ProcessMany(Distortion* const* stages, float* const* left, float* const* right, unsigned stageCount,
                            unsigned count);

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
    // Stages of one band-limited mode, up to kMaxVectors vectors of them in
    // one loop (the path's kernel).
    template <int Mode>
    static void ProcessFilteredGroup(Distortion* const* stages, float* const* left, float* const* right,
                                     unsigned stageCount, unsigned count);
    template <int Mode>
    void ProcessDirect(float* left, float* right, unsigned count, float step);

    float m_fCurrentGain = 0.0f;
    float m_fTargetGain = 0.0f;
    int m_iMode = 0;
    ChannelState m_state[2];
    float m_fOffset = 1e-8f;
    Coefficients m_coeff;
};
