#pragma once
// The CLEAN voice filter: a stereo model of a four-stage OTA cascade with
// resonance fed back from the last stage. The output mixes the feedback node
// and the four stage outputs with one of 22 coefficient rows (low-, band-,
// high-pass, peaks, notches and octave-spaced combinations). Left and right
// run together in lanes 0 and 1 of four-lane vectors; the stage signals are
// kept at the limiter tables' scale of 32 per unit.

#include "model/voice/SampleRateUser.h"
#include "model/voice/VoiceMath.h"

#include "VFoundation/VComplex.h"

#include <emmintrin.h>

class SH101Filter : public SampleRateUser
{
public:
    enum ESH101FilterModes {
        e_LPF2 = 0,
        e_LPF4,
        e_BPF2,
        e_BPF4,
        e_HPF2,
        e_HPF4,
        e_PK2,
        e_1N2P,
        e_2N2P,
        e_2N2L_8ve,
        e_2N1H1L,
        e_2P2N,
        e_2H2N_8ve,
        e_1H1L2N,
        e_2N2P2N,
        e_NCH2,
        e_NCH4,
        e_2N2L,
        e_2H2N,
        e_1H2N1L,
        e_2N2NPlus,
        e_2N2NMinus,
        e_numberOfModes
    };

    SH101Filter();
    ~SH101Filter() override;

    void SetSampleRate(float rate) override;

    // The five mixing coefficients (feedback node, stages 1..4) of a mode;
    // a mode outside 0..21 is limited to the nearest.
    static void StoreFilterMode(float* coefficients, int mode);

    // cutoff 0..1 (440 Hz * 2^(12 cutoff - 6)), resonance 0..1, mode 0..1
    // (21 * mode, nearest). A change of mode resets the filter.
    void Initialize(float cutoff, float resonance, float mode);
    // Clears the stages, the DC tracker and the glide start, selects mode 0.
    void Reset();
    // Filters count samples; `reciprocal` is 1 / count. Input and output may
    // be the same arrays. Cutoff and resonance glide from the previous call's
    // values across the call.
    void Process(float* leftOut, float* rightOut, const float* leftIn, const float* rightIn,
                 unsigned count, float reciprocal);

    // Four filters at once, as ProcessGroup with four.
    static void ProcessFour(SH101Filter* const filters[4], float* const leftOut[4], float* const rightOut[4],
                            const float* const leftIn[4], const float* const rightIn[4], unsigned count,
                            float reciprocal);

    // Any number of filters, two to an SSE2 vector (one filter's left and
    // right in lanes 0 and 1, the next one's in lanes 2 and 3), up to
    // kMaxVectors vectors in one loop, so that the feedback chains overlap
    // and an odd filter shares the others' loop instead of running alone.
    // On the AVX2 and AVX-512 paths (VDSP::ActiveSimdPath) a loop takes up
    // to 24 or 48 filters, four or eight to a vector, where SSE2 lanes would
    // need more than one loop. Each filter's output and state end as its own Process would
    // leave them, on every path. Filters must be different objects; their
    // settings and rates may differ. Any count; nothing is allocated. Six
    // SSE2 vectors measured fastest: with more the working set spills out of
    // the sixteen registers.
    static constexpr unsigned kMaxVectors = 6;
    static void ProcessMany(SH101Filter* const* filters, float* const* leftOut, float* const* rightOut,
                            const float* const* leftIn, const float* const* rightIn, unsigned filterCount,
                            unsigned count, float reciprocal);
    // Up to kMaxVectors vectors' filters in one loop: 12 on the SSE2 path,
    // 24 on AVX2, 48 on AVX-512.
    static void ProcessGroup(SH101Filter* const* filters, float* const* leftOut, float* const* rightOut,
                             const float* const* leftIn, const float* const* rightIn, unsigned filterCount,
                             unsigned count, float reciprocal);

    // What the vector kernels read and leave of one filter: its glide for
    // the call, mixing coefficients and the lanes 0 and 1 of its state.
    struct KernelVoice {
        float G0, dG, R0, dR, dcCoefficient;
        float c[5];
        float x[5][2];
        float dc[2];
    };
    // A lane of the vector kernels: one channel of a filter, or both where
    // its left and right hold the same bits (state and input), so that one
    // lane's arithmetic gives both.
    struct KernelLane {
        unsigned filter;
        unsigned channel;
        bool both;
    };

    // One sample of the cascade on four lanes, all in table units: the
    // input is high-passed by the DC tracker, the fed-back last stage
    // (x[4] * R through the limiter) is subtracted, and each stage follows
    // weightNew * (its input now) + weightOld * (its input before) with gain G.
    // x[0] is the feedback node, x[1..4] the stages; all are updated.
    static void ProcessOneSampleSSE2(__m128 weightNew, __m128 weightOld, __m128& dc, __m128 input, __m128 G,
                                     __m128 R, __m128 scale, __m128 dcCoefficient, __m128* x);

    // The analogue prototype (c0 + c1 p + c2 p^2 + c3 p^3 + c4 p^4) / (1 + b p^4)
    // with p = 1 / (1 + s / a).
    static VComplex Hs(VComplex s, double a, double b, const float* coefficients);

    // Response of the prototype for N columns from 20 Hz to 20 kHz:
    // rows[0][i] = i / N, rows[1][i] the level (0 dB at 2/3 of the height).
    // Editor thread.
    static void GetDisplayVisualization(float* const rows[2], unsigned columns, float cutoff,
                                        float resonance, float mode);

    int GetModeIndex() const { return m_iMode; }
    static int ModeIndexForValue(float mode);
    const float* GetCoefficients() const { return m_coefficients; }

private:
    // Stage gain and feedback of a call: start values and steps per sample.
    struct Glide {
        float G0, dG, R0, dR;
    };
    // The set-up shared by Process and ProcessVectors: the glide from the
    // previous call's targets, the mode's coefficients and the offset step.
    Glide BeginCall(float reciprocal);
    // The stage gain and feedback correction at a normalised cutoff, kept
    // from the last cutoff asked: one call's glide ends where the next
    // starts, and a held cutoff asks the same again.
    void Warp(float cutoff, float& gain, float& correction);

    struct alignas(16) Block {
        __m128 x[5];  // feedback node and the four stages
        __m128 dc;    // input DC tracker
    };

    float m_fCurrentCutoff = 0.0f;
    float m_fCurrentResonance = 0.0f;
    float m_fDcCoefficient = 0.0f;
    int m_iMode = 0;
    float m_fCutoffOctaves = 0.0f;
    float m_fResonance = 0.0f;
    float m_coefficients[5] = {};
    float m_fOffset = 1e-8f;
    VoiceMath::InputKey<1> m_warpKey;
    float m_fWarpGain = 0.0f;
    float m_fWarpCorrection = 0.0f;
    Block m_block;
};
