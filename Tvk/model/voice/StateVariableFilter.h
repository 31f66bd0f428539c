#pragma once
// The FAT voice filter: a stereo non-linear Chamberlin state-variable filter
// with ten modes (low-, high-, band-pass, notch and peak, two or four poles).
// Input and integrators pass through limiter tables, so full resonance
// self-oscillates at a bounded level. Left and right run together in the
// lanes 0 and 1 of four-lane vectors.

#include "model/voice/SampleRateUser.h"

#include <emmintrin.h>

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

    // Many filters' channels of one length: two filters to a vector, up to
    // kMaxVectors vectors of one mode in one loop, in lockstep so that their
    // chains overlap. Each filter's output and state end as its own Process
    // would leave them. Filters must be different objects; their settings
    // and rates may differ. Nothing is allocated.
    static constexpr unsigned kMaxVectors = 3;
    static void ProcessMany(StateVariableFilter* const* filters, float* const* leftOut, float* const* rightOut,
                            const float* const* leftIn, const float* const* rightIn, unsigned filterCount,
                            unsigned count, float reciprocal);

    // One step of stage 1 on the four lanes of `input`; the returned vector
    // is the mode's stage-1 source (low, high, band, low + high or low - high).
    __m128 Process121NonLinearSSE(__m128 input);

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

private:
    // Every vector the filter keeps; lane 0 left, lane 1 right.
    struct alignas(16) Block {
        __m128 F1, F2;                 // frequency coefficients (ramped)
        __m128 q1, q2;                 // dampings
        __m128 low1, band1, high1;     // stage 1
        __m128 low2, band2, high2;     // stage 2
        __m128 prev1, prev2;           // previous stage outputs (blend)
        __m128 dc;                     // DC tracker
        __m128 c10;                    // DC coefficient (10 Hz)
        __m128 scale;                  // table scale, 32
        __m128 blend;                  // 0.25
    };

    // The ramps of the frequency coefficients across a call.
    struct Ramp {
        __m128 stepF1, stepF2;
    };
    // The call's set-up shared by Process and ProcessVectors: the dampings
    // and the ramps towards this call's cutoff.
    Ramp BeginCall(float reciprocal);
    // One sample of V blocks of one mode (the per-sample work of Process).
    template <unsigned V, __m128 (*Lookup)(__m128, const float*)>
    static void Step(Block* const* blocks, const __m128* stepF1, const __m128* stepF2, int mode, const __m128* input,
                     __m128* output);
    template <unsigned V>
    static void ProcessVectors(StateVariableFilter* const* filters, float* const* leftOut, float* const* rightOut,
                               const float* const* leftIn, const float* const* rightIn, unsigned filterCount,
                               unsigned count, float reciprocal);
    // The members that differ between filters, paired into the loop's blocks.
    static constexpr __m128 Block::*kStateMembers[] = {
        &Block::F1,   &Block::F2,    &Block::q1,    &Block::q2,    &Block::low1,  &Block::band1, &Block::high1,
        &Block::low2, &Block::band2, &Block::high2, &Block::prev1, &Block::prev2, &Block::dc,    &Block::c10};

    void ClearStates();
    static __m128 Source(int mode, __m128 low, __m128 band, __m128 high);

    int m_iMode = 0;
    float m_fCutoffOctaves = 0.0f;
    float m_fResonance = 0.0f;
    Block m_block;
};
