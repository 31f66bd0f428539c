// The SH-101 filters of many voices, written once over a vector width.
// Included by SH101Filter.cpp once per path, inside a namespace that names
// `Lanes` (VDSP/SimdLanes.h) and defines KERNEL_TARGET; includes nothing.
//
// Each lane of the loop runs one channel of a filter (SH101Filter::
// KernelLane), or both channels of a filter whose left and right are the
// same bits, in state and input: one lane then gives both outputs. Lanes past
// the last run at zero gain, feedback and input, so they stay zero. The vectors go in lockstep, stage by stage, so
// that their feedback chains sit side by side and overlap in the processor's
// window. The arithmetic is SH101Filter::Process's, in its order, per lane.

// Filters to a vector where each takes a lane per channel.
constexpr unsigned kPerVector = Lanes::kWidth / 2;
using F = Lanes::F;

// The OTA limiter in the form a lanes type reads it.
template <class L>
inline const float* OtaLimiter()
{
    return VDSP::VAnalog::ms_otalim_s_tab;
}
template <>
inline const float* OtaLimiter<VDSP::LanesPairSteps>()
{
    return VDSP::VAnalog::ms_otalim_s_steps;
}
template <>
inline const float* OtaLimiter<VDSP::LanesPairStepsFused>()
{
    return VDSP::VAnalog::ms_otalim_s_steps;
}
template <>
inline const float* OtaLimiter<VDSP::LanesSse2FusedSteps>()
{
    return VDSP::VAnalog::ms_otalim_s_steps;
}

// One sample of the cascade on V vectors, all in table units: the input is
// high-passed by the DC tracker, the fed-back last stage (x[4] * R through the
// limiter) is subtracted, and each stage follows weightNew * (its input now) +
// weightOld * (its input before) with gain G. L may read the limiter on fewer
// lanes (one filter alone).
template <unsigned V, class L = Lanes>
KERNEL_TARGET inline void Step(typename L::F weightNew, typename L::F weightOld, typename L::F* dc,
                               const typename L::F* input, const typename L::F* G, const typename L::F* R,
                               typename L::F scale, const typename L::F* dcCoefficient, typename L::F (*x)[5])
{
    using FL = typename L::F;
    const float* table = OtaLimiter<L>();
    FL inNew[V];  // the stage's input after this sample
    FL inOld[V];  // and before it
    for (unsigned j = 0; j < V; ++j) {
        const FL fb = L::Lookup(L::Mul(R[j], x[j][4]), table);
        const FL d = L::Sub(L::Mul(scale, input[j]), dc[j]);
        dc[j] = L::Add(dc[j], L::Mul(dcCoefficient[j], d));
        inNew[j] = L::Sub(d, fb);
        inOld[j] = x[j][0];
        x[j][0] = inNew[j];
    }
    for (int k = 1; k <= 4; ++k) {
        for (unsigned j = 0; j < V; ++j) {
            const FL drive = L::Sub(L::Add(L::Mul(weightNew, inNew[j]), L::Mul(weightOld, inOld[j])), x[j][k]);
            const FL next = L::Add(x[j][k], L::Mul(G[j], L::Lookup(drive, table)));
            inOld[j] = x[j][k];
            inNew[j] = next;
            x[j][k] = next;
        }
    }
}

// Step for lanes with fused multiply-add (L::kFused), with the chain from
// one look-up to the next cut to one multiply-add. The stage weights sum to
// 1, so stage k's drive is x[k - 1] - x[k] + weightNew G lookup[k - 1] (the
// states before the sample), and the feedback's argument for the next sample,
// R' x[4] with R' that sample's feedback, comes the same way from the last
// look-up: feedbackArgument holds R x[4] on entry and R' x[4] on return.
template <unsigned V, class L = Lanes>
KERNEL_TARGET inline void StepFused(typename L::F weightNew, typename L::F* dc, const typename L::F* input,
                                    const typename L::F* G, const typename L::F* nextR, typename L::F scale,
                                    const typename L::F* dcCoefficient, typename L::F (*x)[5],
                                    typename L::F* feedbackArgument)
{
    using FL = typename L::F;
    const float* table = OtaLimiter<L>();
    const FL minusWeightNew = L::Sub(L::Set1(0.0f), weightNew);
    FL drive[V];
    FL weightedGain[V];
    for (unsigned j = 0; j < V; ++j) {
        const FL fb = L::Lookup(feedbackArgument[j], table);
        const FL d = L::Sub(L::Mul(scale, input[j]), dc[j]);
        dc[j] = L::MulAdd(dcCoefficient[j], d, dc[j]);
        const FL base = L::MulAdd(weightNew, L::Sub(d, x[j][0]), L::Sub(x[j][0], x[j][1]));
        drive[j] = L::MulAdd(minusWeightNew, fb, base);
        weightedGain[j] = L::Mul(weightNew, G[j]);
        x[j][0] = L::Sub(d, fb);
    }
    for (int k = 1; k <= 4; ++k) {
        for (unsigned j = 0; j < V; ++j) {
            const FL lookup = L::Lookup(drive[j], table);
            if (k < 4) {
                drive[j] = L::MulAdd(weightedGain[j], lookup, L::Sub(x[j][k], x[j][k + 1]));
            } else {
                feedbackArgument[j] =
                    L::MulAdd(L::Mul(nextR[j], G[j]), lookup, L::Mul(nextR[j], x[j][4]));
            }
            x[j][k] = L::MulAdd(G[j], lookup, x[j][k]);
        }
    }
}

// The output mix c0 x[0] + ... + c4 x[4], back from table units.
template <class L = Lanes>
KERNEL_TARGET inline typename L::F Mix(const typename L::F* c, const typename L::F* x, typename L::F outScale)
{
    typename L::F y = L::Mul(c[0], x[0]);
    for (int k = 1; k < 5; ++k) {
        if constexpr (L::kFused)
            y = L::MulAdd(c[k], x[k], y);
        else
            y = L::Add(y, L::Mul(c[k], x[k]));
    }
    return L::Mul(y, outScale);
}

// One sample on V vectors, fused or as Step; G and R move to the next
// sample's values.
template <unsigned V, class L = Lanes>
KERNEL_TARGET inline void Advance(typename L::F weightNew, typename L::F weightOld, typename L::F* dc,
                                  const typename L::F* input, typename L::F* G, const typename L::F* dG,
                                  typename L::F* R, const typename L::F* dR, typename L::F scale,
                                  const typename L::F* dcCoefficient, typename L::F (*x)[5],
                                  typename L::F* feedbackArgument)
{
    if constexpr (L::kFused) {
        typename L::F nextR[V];
        for (unsigned j = 0; j < V; ++j)
            nextR[j] = L::Add(R[j], dR[j]);
        StepFused<V, L>(weightNew, dc, input, G, nextR, scale, dcCoefficient, x, feedbackArgument);
        for (unsigned j = 0; j < V; ++j) {
            R[j] = nextR[j];
            G[j] = L::Add(G[j], dG[j]);
        }
    } else {
        (void)feedbackArgument;
        Step<V, L>(weightNew, weightOld, dc, input, G, R, scale, dcCoefficient, x);
        for (unsigned j = 0; j < V; ++j) {
            G[j] = L::Add(G[j], dG[j]);
            R[j] = L::Add(R[j], dR[j]);
        }
    }
}

// One filter alone, left and right in lanes 0 and 1 of x and dc (lanes 2
// and 3 run on zero input), with the pair look-up of P: VDSP::LanesSse2Pair,
// or in code built for AVX2 VDSP::LanesPairStepsFused, whose shorter chain
// is what a filter alone waits on.
template <class P>
KERNEL_TARGET void RunAlone(__m128* xState, __m128& dcState, float* leftOut, float* rightOut, const float* leftIn,
                            const float* rightIn, unsigned count, const SH101Filter::KernelVoice& v,
                            float weightNewValue, float weightOldValue, float inputGainValue)
{
    const __m128 dG = _mm_set1_ps(v.dG);
    const __m128 dR = _mm_set1_ps(v.dR);
    __m128 G = _mm_set1_ps(v.G0);
    __m128 R = _mm_set1_ps(v.R0);
    const __m128 weightNew = _mm_set1_ps(weightNewValue);
    const __m128 weightOld = _mm_set1_ps(weightOldValue);
    const __m128 inputGain = _mm_set1_ps(inputGainValue);
    const __m128 scale = _mm_set1_ps(VDSP::VAnalog::m_fScale);
    const __m128 dcCoefficient = _mm_set1_ps(v.dcCoefficient);
    __m128 c[5];
    for (int k = 0; k < 5; ++k)
        c[k] = _mm_set1_ps(v.c[k]);
    const __m128 outScale = _mm_set1_ps(VDSP::VAnalog::m_invFScale);

    __m128 x[1][5] = {{xState[0], xState[1], xState[2], xState[3], xState[4]}};
    __m128 dc = dcState;
    __m128 feedbackArgument = _mm_mul_ps(R, x[0][4]);
    alignas(16) float out[4];
    for (unsigned i = 0; i < count; ++i) {
        const __m128 input = _mm_mul_ps(inputGain, _mm_setr_ps(leftIn[i], rightIn[i], 0.0f, 0.0f));
        Advance<1, P>(weightNew, weightOld, &dc, &input, &G, &dG, &R, &dR, scale, &dcCoefficient, x,
                      &feedbackArgument);
        _mm_store_ps(out, Mix<P>(c, x[0], outScale));
        leftOut[i] = out[0];
        rightOut[i] = out[1];
    }
    for (int k = 0; k < 5; ++k)
        xState[k] = x[0][k];
    dcState = dc;
}

// Lane q's filter and channel. Paired: no lane serves both channels, so
// lanes 2p and 2p + 1 are filter p's left and right, known without the list.
template <bool Paired>
KERNEL_TARGET inline unsigned FilterOf(const SH101Filter::KernelLane* lanes, unsigned q)
{
    return Paired ? q / 2 : lanes[q].filter;
}
template <bool Paired>
KERNEL_TARGET inline unsigned ChannelOf(const SH101Filter::KernelLane* lanes, unsigned q)
{
    return Paired ? q % 2 : lanes[q].channel;
}

// A lane's value of a filter setting; a lane past the last runs at zero.
template <bool Paired>
KERNEL_TARGET inline F PerLane(const SH101Filter::KernelVoice* voices, const SH101Filter::KernelLane* lanes,
                               unsigned laneCount, unsigned first, float SH101Filter::KernelVoice::*field)
{
    alignas(64) float values[Lanes::kWidth];
    for (unsigned l = 0; l < Lanes::kWidth; ++l)
        values[l] = first + l < laneCount ? voices[FilterOf<Paired>(lanes, first + l)].*field : 0.0f;
    return Lanes::Load(values);
}

// The lanes as a type that depends on V, so that the transposes are not
// instantiated for lanes without one (AVX-512).
constexpr bool kTransposes = Lanes::kWidth <= 8;
template <unsigned V>
struct TransposingLanes : Lanes {
};

template <unsigned V, bool Paired>
KERNEL_TARGET void Run(SH101Filter::KernelVoice* voices, const SH101Filter::KernelLane* lanes, unsigned laneCount,
                       float* const* leftOut, float* const* rightOut, const float* const* leftIn,
                       const float* const* rightIn, unsigned count, float weightNewValue, float weightOldValue,
                       float inputGainValue)
{
    using Voice = SH101Filter::KernelVoice;
    constexpr unsigned W = Lanes::kWidth;
    F G[V], R[V], dG[V], dR[V], dcCoefficient[V], c[V][5], x[V][5], dc[V], feedbackArgument[V];
    alignas(64) float values[W];
    for (unsigned j = 0; j < V; ++j) {
        const unsigned first = j * W;
        G[j] = PerLane<Paired>(voices, lanes, laneCount, first, &Voice::G0);
        dG[j] = PerLane<Paired>(voices, lanes, laneCount, first, &Voice::dG);
        R[j] = PerLane<Paired>(voices, lanes, laneCount, first, &Voice::R0);
        dR[j] = PerLane<Paired>(voices, lanes, laneCount, first, &Voice::dR);
        dcCoefficient[j] = PerLane<Paired>(voices, lanes, laneCount, first, &Voice::dcCoefficient);
        for (int k = 0; k < 5; ++k) {
            for (unsigned l = 0; l < W; ++l)
                values[l] = first + l < laneCount ? voices[FilterOf<Paired>(lanes, first + l)].c[k] : 0.0f;
            c[j][k] = Lanes::Load(values);
            for (unsigned l = 0; l < W; ++l) {
                const unsigned q = first + l;
                values[l] =
                    q < laneCount ? voices[FilterOf<Paired>(lanes, q)].x[k][ChannelOf<Paired>(lanes, q)] : 0.0f;
            }
            x[j][k] = Lanes::Load(values);
        }
        for (unsigned l = 0; l < W; ++l) {
            const unsigned q = first + l;
            values[l] = q < laneCount ? voices[FilterOf<Paired>(lanes, q)].dc[ChannelOf<Paired>(lanes, q)] : 0.0f;
        }
        dc[j] = Lanes::Load(values);
        feedbackArgument[j] = Lanes::Mul(R[j], x[j][4]);
    }
    const F weightNew = Lanes::Set1(weightNewValue);
    const F weightOld = Lanes::Set1(weightOldValue);
    const F inputGain = Lanes::Set1(inputGainValue);
    const F scale = Lanes::Set1(VDSP::VAnalog::m_fScale);
    const F outScale = Lanes::Set1(VDSP::VAnalog::m_invFScale);

    // The inputs are gathered into lanes before each run of samples and the
    // outputs spread after it, away from the feedback chains; a sample's
    // output takes the place of its input. Lanes past the last read zeros.
    // Paired lanes go a filter at a time, both channels in one loop.
    const float* inputs[V * W];
    float* outputs[2 * V * W];
    unsigned outputLanes[2 * V * W];
    unsigned outputCount = 0;
    if constexpr (!Paired) {
        for (unsigned q = 0; q < V * W; ++q) {
            if (q >= laneCount) {
                inputs[q] = nullptr;
                continue;
            }
            const SH101Filter::KernelLane& lane = lanes[q];
            inputs[q] = (lane.channel == 0 ? leftIn : rightIn)[lane.filter];
            outputs[outputCount] = (lane.channel == 0 ? leftOut : rightOut)[lane.filter];
            outputLanes[outputCount++] = q;
            if (lane.both) {
                outputs[outputCount] = rightOut[lane.filter];
                outputLanes[outputCount++] = q;
            }
        }
    }
    const unsigned filterCount = laneCount / 2;
    constexpr unsigned kRun = 32;
    alignas(64) float frames[kRun][V][W];
    for (unsigned start = 0; start < count; start += kRun) {
        const unsigned n = count - start < kRun ? count - start : kRun;
        if constexpr (Paired) {
            // W samples of a vector's W channels at a time, made frames by
            // one transpose where the lanes have one; the rest of the run a
            // sample at a time.
            const unsigned whole = kTransposes ? n - n % W : 0;
            for (unsigned j = 0; j < V; ++j) {
                if constexpr (kTransposes) {
                    using T = TransposingLanes<V>;
                    for (unsigned i = 0; i < whole; i += W) {
                        typename T::F rows[W];
                        for (unsigned l = 0; l < W; ++l) {
                            const unsigned q = j * kPerVector + l / 2;
                            rows[l] = q < filterCount
                                          ? T::LoadUnaligned((l % 2 == 0 ? leftIn : rightIn)[q] + start + i)
                                          : T::Set1(0.0f);
                        }
                        T::Transpose(rows);
                        for (unsigned l = 0; l < W; ++l)
                            T::Store(frames[i + l][j], rows[l]);
                    }
                }
                for (unsigned p = 0; p < kPerVector; ++p) {
                    const unsigned q = j * kPerVector + p;
                    if (q < filterCount) {
                        const float* l = leftIn[q] + start;
                        const float* r = rightIn[q] + start;
                        for (unsigned i = whole; i < n; ++i) {
                            frames[i][j][2 * p] = l[i];
                            frames[i][j][2 * p + 1] = r[i];
                        }
                    } else {
                        for (unsigned i = whole; i < n; ++i)
                            frames[i][j][2 * p] = frames[i][j][2 * p + 1] = 0.0f;
                    }
                }
            }
        } else {
            for (unsigned q = 0; q < V * W; ++q) {
                if (inputs[q] == nullptr) {
                    for (unsigned i = 0; i < n; ++i)
                        frames[i][q / W][q % W] = 0.0f;
                    continue;
                }
                const float* in = inputs[q] + start;
                for (unsigned i = 0; i < n; ++i)
                    frames[i][q / W][q % W] = in[i];
            }
        }
        for (unsigned i = 0; i < n; ++i) {
            F input[V];
            for (unsigned j = 0; j < V; ++j)
                input[j] = Lanes::Mul(inputGain, Lanes::Load(frames[i][j]));
            Advance<V>(weightNew, weightOld, dc, input, G, dG, R, dR, scale, dcCoefficient, x, feedbackArgument);
            for (unsigned j = 0; j < V; ++j)
                Lanes::Store(frames[i][j], Mix(c[j], x[j], outScale));
        }
        if constexpr (Paired) {
            const unsigned whole = kTransposes ? n - n % W : 0;
            for (unsigned j = 0; j < V; ++j) {
                if constexpr (kTransposes) {
                    using T = TransposingLanes<V>;
                    for (unsigned i = 0; i < whole; i += W) {
                        typename T::F rows[W];
                        for (unsigned l = 0; l < W; ++l)
                            rows[l] = T::Load(frames[i + l][j]);
                        T::Transpose(rows);
                        for (unsigned l = 0; l < W; ++l) {
                            const unsigned q = j * kPerVector + l / 2;
                            if (q < filterCount)
                                T::StoreUnaligned((l % 2 == 0 ? leftOut : rightOut)[q] + start + i, rows[l]);
                        }
                    }
                }
                for (unsigned p = 0; p < kPerVector; ++p) {
                    const unsigned q = j * kPerVector + p;
                    if (q >= filterCount)
                        break;
                    float* l = leftOut[q] + start;
                    float* r = rightOut[q] + start;
                    for (unsigned i = whole; i < n; ++i) {
                        l[i] = frames[i][j][2 * p];
                        r[i] = frames[i][j][2 * p + 1];
                    }
                }
            }
        } else {
            for (unsigned q = 0; q < outputCount; ++q) {
                float* out = outputs[q] + start;
                const unsigned from = outputLanes[q];
                for (unsigned i = 0; i < n; ++i)
                    out[i] = frames[i][from / W][from % W];
            }
        }
    }

    for (unsigned j = 0; j < V; ++j) {
        for (int k = 0; k <= 5; ++k) {
            Lanes::Store(values, k < 5 ? x[j][k] : dc[j]);
            for (unsigned l = 0; l < W && j * W + l < laneCount; ++l) {
                const unsigned q = j * W + l;
                Voice& v = voices[FilterOf<Paired>(lanes, q)];
                float* to = k < 5 ? v.x[k] : v.dc;
                to[ChannelOf<Paired>(lanes, q)] = values[l];
                if (!Paired && lanes[q].both)
                    to[1] = values[l];
            }
        }
    }
}

// Up to kMaxVectors vectors' lanes in one loop; Paired when no lane serves
// both channels (the lane list is then not read).
template <bool Paired>
KERNEL_TARGET void RunGroup(SH101Filter::KernelVoice* voices, const SH101Filter::KernelLane* lanes,
                            unsigned laneCount, float* const* leftOut, float* const* rightOut,
                            const float* const* leftIn, const float* const* rightIn, unsigned count, float weightNew,
                            float weightOld, float inputGain)
{
    switch ((laneCount + Lanes::kWidth - 1) / Lanes::kWidth) {
#define BRONTEL_SH101_VECTORS(V)                                                                                 \
    case V:                                                                                                      \
        Run<V, Paired>(voices, lanes, laneCount, leftOut, rightOut, leftIn, rightIn, count, weightNew, weightOld, \
                       inputGain);                                                                              \
        break;
        BRONTEL_SH101_VECTORS(1)
        BRONTEL_SH101_VECTORS(2)
        BRONTEL_SH101_VECTORS(3)
        BRONTEL_SH101_VECTORS(4)
        BRONTEL_SH101_VECTORS(5)
        BRONTEL_SH101_VECTORS(6)
#undef BRONTEL_SH101_VECTORS
    default:
        break;
    }
}
