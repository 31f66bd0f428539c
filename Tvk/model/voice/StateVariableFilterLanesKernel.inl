// The state-variable filters of many voices, written once over a vector
// width. Included by StateVariableFilter.cpp once per path, inside a
// namespace that names `Lanes` (VDSP/SimdLanes.h) and defines KERNEL_TARGET;
// includes nothing.
//
// Lanes 2p and 2p + 1 of vector j hold filter j * P + p's left and right
// (P = kWidth / 2), all of one mode. A missing filter's lanes run at zero
// coefficients and input, so they stay zero. The vectors go in lockstep so
// that their chains overlap. The arithmetic is StateVariableFilter::Process's,
// in its order, per lane, with the integrators and the DC tracker fused where
// the lanes are (L::kFused): the lanes of a path and a filter alone on that
// path give the same bits.

constexpr unsigned kPerVector = Lanes::kWidth / 2;

// The vectors one loop keeps, V of each.
template <unsigned V, class L = Lanes>
struct Vectors {
    using FL = typename L::F;
    FL F1[V], F2[V];                 // frequency coefficients (ramped)
    FL q1[V], q2[V];                 // dampings
    FL low1[V], band1[V], high1[V];  // stage 1
    FL low2[V], band2[V], high2[V];  // stage 2
    FL prev1[V], prev2[V];           // previous stage outputs (blend)
    FL dc[V];                        // DC tracker
    FL c10[V];                       // DC coefficient (10 Hz)
    FL stepF1[V], stepF2[V];         // the ramps' steps
};

// 3.3 tanh(v / 3.3) and the diode limiter that adds damping at large
// band-pass levels; L may read the lanes in use only.
template <class L = Lanes>
KERNEL_TARGET inline typename L::F Tanh(typename L::F v, typename L::F scale)
{
    return L::Lookup(L::Mul(v, scale), VDSP::VAnalog::ms_tanhlim_tab);
}

template <class L = Lanes>
KERNEL_TARGET inline typename L::F Diode(typename L::F v, typename L::F scale)
{
    return L::Lookup(L::Mul(v, scale), VDSP::VAnalog::ms_diodesvflim_tab);
}

// The mode's stage output: low, high, band, low + high or low - high.
template <class L = Lanes>
KERNEL_TARGET inline typename L::F Source(int mode, typename L::F low, typename L::F band, typename L::F high)
{
    switch (mode >> 1) {
    case 0: return low;
    case 1: return high;
    case 2: return band;
    case 3: return L::Add(low, high);
    default: return L::Sub(low, high);
    }
}

// One stage of the state-variable step on V vectors: integrators through
// the limiter, the damping and the diode's extra damping both read the old
// band-pass.
template <unsigned V, class L = Lanes>
KERNEL_TARGET inline void Stage(const typename L::F* input, const typename L::F* F, const typename L::F* q,
                                typename L::F* low, typename L::F* band, typename L::F* high, typename L::F scale)
{
    using FL = typename L::F;
    for (unsigned j = 0; j < V; ++j) {
        const FL tb = Tanh<L>(band[j], scale);
        const FL db = Diode<L>(band[j], scale);
        if constexpr (L::kFused) {
            // The damping terms beside the integrator, off its chain.
            low[j] = L::MulAdd(F[j], tb, low[j]);
            const FL damping = L::MulAdd(q[j], band[j], db);
            high[j] = L::Sub(L::Sub(Tanh<L>(input[j], scale), damping), low[j]);
        } else {
            low[j] = L::Add(low[j], L::Mul(F[j], tb));
            high[j] = L::Sub(L::Sub(L::Sub(Tanh<L>(input[j], scale), low[j]), L::Mul(q[j], band[j])), db);
        }
    }
    for (unsigned j = 0; j < V; ++j) {
        if constexpr (L::kFused)
            band[j] = L::MulAdd(F[j], Tanh<L>(high[j], scale), band[j]);
        else
            band[j] = L::Add(band[j], L::Mul(F[j], Tanh<L>(high[j], scale)));
    }
}

// One sample of V vectors of one mode.
template <unsigned V, class L = Lanes>
KERNEL_TARGET inline void Step(Vectors<V, L>& s, int mode, const typename L::F* input, typename L::F* output)
{
    using FL = typename L::F;
    const FL scale = L::Set1(VDSP::VAnalog::m_fScale);
    const FL blend = L::Set1(0.25f);
    for (unsigned j = 0; j < V; ++j) {
        s.F1[j] = L::Add(s.F1[j], s.stepF1[j]);
        s.F2[j] = L::Add(s.F2[j], s.stepF2[j]);
    }
    FL out[V];
    Stage<V, L>(input, s.F1, s.q1, s.low1, s.band1, s.high1, scale);
    for (unsigned j = 0; j < V; ++j) {
        const FL w1 = Source<L>(mode, s.low1[j], s.band1[j], s.high1[j]);
        out[j] = L::Add(w1, L::Mul(L::Mul(L::Sub(s.prev1[j], w1), s.F1[j]), blend));
        s.prev1[j] = w1;
    }
    if ((mode & 1) != 0) {
        Stage<V, L>(out, s.F2, s.q2, s.low2, s.band2, s.high2, scale);
        for (unsigned j = 0; j < V; ++j) {
            const FL w2 = Source<L>(mode, s.low2[j], s.band2[j], s.high2[j]);
            out[j] = L::Add(w2, L::Mul(L::Mul(L::Sub(s.prev2[j], w2), s.F2[j]), blend));
            s.prev2[j] = w2;
        }
    }
    for (unsigned j = 0; j < V; ++j) {
        const FL y = Tanh<L>(out[j], scale);
        const FL diff = L::Sub(y, s.dc[j]);
        if constexpr (L::kFused)
            s.dc[j] = L::MulAdd(s.c10[j], diff, s.dc[j]);
        else
            s.dc[j] = L::Add(s.dc[j], L::Mul(s.c10[j], diff));
        output[j] = diff;
    }
}

// The members of Vectors that each filter holds, in the order of
// StateVariableFilter::KernelFilter's lanes.
template <unsigned V, class L = Lanes>
KERNEL_TARGET inline typename L::F (*Member(Vectors<V, L>& s, unsigned k))[V]
{
    typename L::F (*const members[])[V] = {&s.F1,   &s.F2,    &s.q1,    &s.q2,    &s.low1,  &s.band1, &s.high1,
                                           &s.low2, &s.band2, &s.high2, &s.prev1, &s.prev2, &s.dc,    &s.c10};
    return members[k];
}

// filterCount (at most V * kPerVector) filters of one mode for count samples;
// each filter's output takes the place of its input where they are the same
// arrays, and its state ends in its KernelFilter.
template <unsigned V, class L = Lanes>
KERNEL_TARGET void Run(StateVariableFilter::KernelFilter* filters, unsigned filterCount, int mode,
                       float* const* leftOut, float* const* rightOut, const float* const* leftIn,
                       const float* const* rightIn, unsigned count)
{
    using Lanes = L;
    using Filter = StateVariableFilter::KernelFilter;
    constexpr unsigned W = Lanes::kWidth;
    constexpr unsigned kPerVector = W / 2;
    Vectors<V, L> s;
    alignas(64) float lanes[W];
    for (unsigned j = 0; j < V; ++j) {
        const unsigned first = j * kPerVector;
        for (unsigned k = 0; k < Filter::kMembers; ++k) {
            for (unsigned p = 0; p < kPerVector; ++p)
                for (unsigned ch = 0; ch < 2; ++ch)
                    lanes[2 * p + ch] = first + p < filterCount ? filters[first + p].lanes[k][ch] : 0.0f;
            (*Member<V, L>(s, k))[j] = Lanes::Load(lanes);
        }
        for (unsigned p = 0; p < kPerVector; ++p)
            lanes[2 * p] = lanes[2 * p + 1] = first + p < filterCount ? filters[first + p].stepF1 : 0.0f;
        s.stepF1[j] = Lanes::Load(lanes);
        for (unsigned p = 0; p < kPerVector; ++p)
            lanes[2 * p] = lanes[2 * p + 1] = first + p < filterCount ? filters[first + p].stepF2 : 0.0f;
        s.stepF2[j] = Lanes::Load(lanes);
    }

    // The inputs are gathered into lanes before each run of samples and the
    // outputs spread after it, away from the chains.
    constexpr unsigned kRun = 32;
    alignas(64) float frames[kRun][V][W];
    for (unsigned start = 0; start < count; start += kRun) {
        const unsigned n = count - start < kRun ? count - start : kRun;
        for (unsigned j = 0; j < V; ++j) {
            for (unsigned p = 0; p < kPerVector; ++p) {
                const unsigned q = j * kPerVector + p;
                if (q < filterCount) {
                    const float* l = leftIn[q] + start;
                    const float* r = rightIn[q] + start;
                    for (unsigned i = 0; i < n; ++i) {
                        frames[i][j][2 * p] = l[i];
                        frames[i][j][2 * p + 1] = r[i];
                    }
                } else {
                    for (unsigned i = 0; i < n; ++i)
                        frames[i][j][2 * p] = frames[i][j][2 * p + 1] = 0.0f;
                }
            }
        }
        for (unsigned i = 0; i < n; ++i) {
            typename Lanes::F input[V], output[V];
            for (unsigned j = 0; j < V; ++j)
                input[j] = Lanes::Load(frames[i][j]);
            Step<V, L>(s, mode, input, output);
            for (unsigned j = 0; j < V; ++j)
                Lanes::Store(frames[i][j], output[j]);
        }
        for (unsigned j = 0; j < V; ++j) {
            for (unsigned p = 0; p < kPerVector; ++p) {
                const unsigned q = j * kPerVector + p;
                if (q >= filterCount)
                    break;
                float* l = leftOut[q] + start;
                float* r = rightOut[q] + start;
                for (unsigned i = 0; i < n; ++i) {
                    l[i] = frames[i][j][2 * p];
                    r[i] = frames[i][j][2 * p + 1];
                }
            }
        }
    }

    for (unsigned j = 0; j < V; ++j) {
        const unsigned first = j * kPerVector;
        for (unsigned k = 0; k < Filter::kMembers; ++k) {
            Lanes::Store(lanes, (*Member<V, L>(s, k))[j]);
            for (unsigned p = 0; p < kPerVector && first + p < filterCount; ++p)
                for (unsigned ch = 0; ch < 2; ++ch)
                    filters[first + p].lanes[k][ch] = lanes[2 * p + ch];
        }
    }
}

// One filter alone in lanes 0 and 1 of L's vectors (L reads the look-ups
// on those lanes only).
template <class L>
KERNEL_TARGET void RunAlone(StateVariableFilter::KernelFilter& state, int mode, float* leftOut, float* rightOut,
                            const float* leftIn, const float* rightIn, unsigned count)
{
    using Filter = StateVariableFilter::KernelFilter;
    Vectors<1, L> s;
    for (unsigned k = 0; k < Filter::kMembers; ++k)
        (*Member<1, L>(s, k))[0] = _mm_setr_ps(state.lanes[k][0], state.lanes[k][1], 0.0f, 0.0f);
    s.stepF1[0] = _mm_set1_ps(state.stepF1);
    s.stepF2[0] = _mm_set1_ps(state.stepF2);
    alignas(16) float out[4];
    for (unsigned i = 0; i < count; ++i) {
        const __m128 input = _mm_setr_ps(leftIn[i], rightIn[i], 0.0f, 0.0f);
        __m128 y;
        Step<1, L>(s, mode, &input, &y);
        _mm_store_ps(out, y);
        leftOut[i] = out[0];
        rightOut[i] = out[1];
    }
    for (unsigned k = 0; k < Filter::kMembers; ++k) {
        _mm_store_ps(out, (*Member<1, L>(s, k))[0]);
        state.lanes[k][0] = out[0];
        state.lanes[k][1] = out[1];
    }
}
