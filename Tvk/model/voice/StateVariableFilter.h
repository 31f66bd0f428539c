#pragma once
// The FAT voice filter: a stereo non-linear Chamberlin state-variable filter
// with ten modes (low-, high-, band-pass, notch and peak, two or four poles).
// Input and integrators pass through limiter tables, so full resonance
// self-oscillates at a bounded level. Left and right run together in two
// lanes of a vector.

#include "model/voice/SampleRateUser.h"
#include "model/voice/VoiceMath.h"

class StateVariableFilter : public SampleRateUser
{
public:
    enum EStateVariableFilterModes {
        e_LPF2 = 0,
        e_LPF4,
        e_HPF2,
        e_HPF4,
        e_BPF2,
        e_BPF4,
        e_NCH2,
        e_NCH4,
        e_PK2,
        e_PK4,
        e_numberOfModes
    };

    StateVariableFilter();
    ~StateVariableFilter() override;

    void SetSampleRate(float rate) override;

    // cutoff 0..1 (440 Hz * 2^(12 cutoff - 6)), resonance 0..1, mode 0..1
    // (9 * mode, nearest). A change of mode clears the filter.
    void Initialize(float cutoff, float resonance, float mode);
    // Clears every state and selects mode 0.
    void Reset();
    // Filters count samples; `reciprocal` is 1 / count. Input and output may
    // be the same arrays.
    void Process(float* leftOut, float* rightOut, const float* leftIn, const float* rightIn,
                 unsigned count, float reciprocal);

    // Many filters' channels of one length, up to kMaxVectors vectors of one
    // mode in one loop, in lockstep so that their chains overlap: two filters
    // to a vector on the SSE2 path, and where more than one SSE2 loop's worth
    // share a mode, four (AVX2) or, past one AVX2 loop's worth, eight
    // (AVX-512) on the wider paths (VDSP::ActiveSimdPath). Each filter's output and state end as its own
    // Process would leave them, on every path. Filters must be different
    // objects; their settings and rates may differ. Nothing is allocated.
    static constexpr unsigned kMaxVectors = 3;
    static void ProcessMany(StateVariableFilter* const* filters, float* const* leftOut, float* const* rightOut,
                            const float* const* leftIn, const float* const* rightIn, unsigned filterCount,
                            unsigned count, float reciprocal);

    // Response of the linear model at 44100 Hz for N columns: rows[0][i] the
    // horizontal position i / N, rows[1][i] the level (0 dB at 2/3, -100 dB
    // at -1/6, +60 dB at 7/6; inverted for the notch modes). Editor thread.
    static void GetDisplayVisualization(float* const rows[2], unsigned columns, float cutoff,
                                        float resonance, float mode);

    int GetModeIndex() const { return m_iMode; }
    static int ModeIndexForValue(float mode);

    // The frequency coefficient 2 sin(pi min(fc / rate, 0.25)), read from
    // the sine table; fc = 440 * 2^octaves with octaves limited to -12..12.
    static float FrequencyCoefficient(float octaves, float rate);

    // One filter's state as the vector kernels take it: every value for the
    // left and the right channel, and the call's ramp steps.
    struct KernelFilter {
        // F1, F2 (frequency coefficients, ramped), q1, q2 (dampings), low1,
        // band1, high1, low2, band2, high2 (the stages), prev1, prev2 (the
        // stages' previous outputs), dc (DC tracker), c10 (its coefficient).
        static constexpr unsigned kMembers = 14;
        enum Member : unsigned { kF1 = 0, kF2, kQ1, kQ2, kDc = 12, kC10 = 13 };
        float lanes[kMembers][2];
        float stepF1, stepF2;
    };

private:
    // The call's set-up shared by Process and ProcessMany: the dampings and
    // the ramps towards this call's cutoff.
    void BeginCall(float reciprocal);
    void ClearStates();

    int m_iMode = 0;
    float m_fCutoffOctaves = 0.0f;
    float m_fResonance = 0.0f;
    // The dampings and the ramps' targets of the last cutoff, resonance and
    // rate: a held setting asks the same again call after call.
    VoiceMath::InputKey<3> m_callKey;
    float m_fDamping1 = 0.0f, m_fDamping2 = 0.0f;
    float m_fTarget1 = 0.0f, m_fTarget2 = 0.0f;
    KernelFilter m_state{};
};
