// The band-limited drive stages of many voices, written once over a vector
// width. Included by Distortion.cpp once per path, inside a namespace that
// names `Lanes` (VDSP/SimdLanes.h) and defines KERNEL_TARGET, after
// StageLanes and the op-amp constants; includes nothing.
//
// Each lane runs one channel of a stage, or both channels of a stage whose
// left and right hold the same bits (the caller copies the one output to the
// other). A vector's lanes past its last read the vector's first lane's
// input (the caller gives them a stage's values), and nothing of them is
// written. Each lane runs Distortion::ProcessFiltered's arithmetic in its
// order, fused where the lanes are (L::kFused): the lanes of a path and a
// stage alone on that path give the same bits.

// Stages to a vector where each takes a lane per channel.
constexpr unsigned kStagesPerVector = Lanes::kWidth / 2;

// The op-amp knee, term for term as the scalar Knee, for a z that the
// caller keeps only where it lies in 0 < |z| <= 2: there the limit to -2..2
// changes nothing, and z is at least 2^-23 from zero, so z^3 / 4 and
// |z| z^3 / 16 are exact and each sum fused rounds as the sum of the exact
// products does.
template <class L = Lanes>
KERNEL_TARGET inline typename L::F Knee(typename L::F z)
{
    const typename L::F z3 = L::Mul(L::Mul(z, z), z);
    const typename L::F magnitude = L::AndNot(L::Set1(-0.0f), z);
    const typename L::F z4 = L::Mul(magnitude, z3);
    if constexpr (L::kFused)
        return L::MulAdd(z4, L::Set1(0.0625f), L::MulAdd(z3, L::Set1(-0.25f), z));
    else
        return L::Add(L::Sub(z, L::Mul(z3, L::Set1(0.25f))), L::Mul(z4, L::Set1(0.0625f)));
}

// The op-amp's straight part, y / kOpAmpScale. The fused paths multiply by
// the scale's reciprocal (within an ulp and a half of the quotient) instead
// of dividing, the shaper's slowest step.
template <class L = Lanes>
KERNEL_TARGET inline typename L::F OpAmpLine(typename L::F y)
{
    if constexpr (L::kFused)
        return L::Mul(y, L::Set1(1.0f / kOpAmpScale));
    else
        return L::Div(y, L::Set1(kOpAmpScale));
}

// Lanes of y past the op-amp's knees (the half rectifier's lower knee sits
// at -1).
template <int Mode, class L = Lanes>
KERNEL_TARGET inline typename L::F OpAmpBent(typename L::F y, typename L::F& above, typename L::F& below)
{
    constexpr float kLowKnee = Mode == Distortion::e_opamp ? kOpAmpKnee : 1.0f;
    above = L::Greater(y, L::Set1(kOpAmpKnee));
    below = L::Less(y, L::Set1(-kLowKnee));
    return L::Or(above, below);
}

// The op-amp's curve of y = kOpAmpScale h gain.
template <int Mode, class L = Lanes>
KERNEL_TARGET inline typename L::F OpAmpCurve(typename L::F y)
{
    using F = typename L::F;
    // The knee's side t (kOpAmpKnee above, -lowKnee below): y - t and k + t
    // are y - kOpAmpKnee, y + lowKnee, kOpAmpKnee + k and k - lowKnee to the
    // bit.
    constexpr float kLowKnee = Mode == Distortion::e_opamp ? kOpAmpKnee : 1.0f;
    F above, below;
    const F bent = OpAmpBent<Mode, L>(y, above, below);
    const F t = L::Blend(above, L::Set1(kOpAmpKnee), L::Set1(-kLowKnee));
    const F k = Knee<L>(L::Sub(y, t));
    const F shaped = OpAmpLine<L>(L::Blend(bent, L::Add(k, t), y));
    // Past either end of the knee (|z| > 2, which y - t gives exactly there)
    // the curve is flat; its values there are constants of the build (rounded
    // to nearest), as the compiled scalar code has always produced them, not
    // quotients in the audio thread's rounding mode.
    constexpr float kTop = (kOpAmpKnee + 1.0f) / kOpAmpScale;
    constexpr float kBottom = (-1.0f - kLowKnee) / kOpAmpScale;
    const F flatTop = L::Greater(y, L::Set1(kOpAmpKnee + 2.0f));
    const F flatBottom = L::Less(y, L::Set1(-kLowKnee - 2.0f));
    return L::Blend(flatTop, L::Set1(kTop), L::Blend(flatBottom, L::Set1(kBottom), shaped));
}

// Distortion::ShapeFiltered on every lane. L may read the look-up on fewer
// lanes (one stage alone).
template <int Mode, class L = Lanes>
KERNEL_TARGET inline typename L::F Shape(typename L::F h, typename L::F gain)
{
    using VDSP::VAnalog;
    if (Mode == Distortion::e_diode || Mode == Distortion::e_ota) {
        const float* table = Mode == Distortion::e_diode ? VAnalog::ms_diodelim_tab : VAnalog::ms_otalim1_tab;
        return L::Lookup(L::Mul(L::Mul(h, gain), L::Set1(VAnalog::m_fScale)), table);
    }
    return OpAmpCurve<Mode, L>(L::Mul(L::Mul(L::Set1(kOpAmpScale), h), gain));
}

// As Shape, with the op-amp's straight part alone where no lane is past a
// knee (the same bits: the curve is y / kOpAmpScale there). A quiet or
// lightly driven voice rarely leaves it.
template <int Mode, class L = Lanes>
KERNEL_TARGET inline typename L::F ShapeOrLine(typename L::F h, typename L::F gain)
{
    if constexpr (Mode == Distortion::e_diode || Mode == Distortion::e_ota) {
        return Shape<Mode, L>(h, gain);
    } else {
        const typename L::F y = L::Mul(L::Mul(L::Set1(kOpAmpScale), h), gain);
        typename L::F above, below;
        if (L::Bits(OpAmpBent<Mode, L>(y, above, below)) == 0)
            return OpAmpLine<L>(y);
        return OpAmpCurve<Mode, L>(y);
    }
}

// One vector's states and coefficients in RunStages.
struct StageVector
{
    Lanes::F inLowPass, inDc, outLowPass, outDc, gain;
    Lanes::F kInLowPass, kInDc, kOutLowPass, kOutDc, keepOut, step, complement;
    // gain complement, where no lane's gain moves.
    Lanes::F held;
};

// One frame of a vector's lanes with the anti-denormal offset o (and, for
// the fused recursion, keepOut o): Distortion::ProcessFiltered's arithmetic
// in its order.
template <int Mode, bool Ramp>
KERNEL_TARGET __attribute__((always_inline)) inline Lanes::F StageFrame(StageVector& v, Lanes::F x, Lanes::F o,
                                                                        Lanes::F keepOutOffset)
{
    using L = Lanes;
    using F = L::F;
    F g = v.held;
    if constexpr (Ramp) {
        v.gain = L::Add(v.gain, v.step);
        g = L::Mul(v.gain, v.complement);
    }
    if constexpr (L::kFused) {
        // As RunAlone's fused recursions.
        v.inLowPass = L::Add(v.inLowPass, o);
        v.inDc = L::Add(v.inDc, o);
        v.inLowPass = L::Add(v.inLowPass, L::Mul(L::Sub(x, v.inLowPass), v.kInLowPass));
        const F h = L::Sub(v.inLowPass, v.inDc);
        v.inDc = L::Add(v.inDc, L::Mul(L::Sub(v.inLowPass, v.inDc), v.kInDc));
        const F shaped = ShapeOrLine<Mode>(h, g);
        v.outLowPass = L::MulAdd(v.outLowPass, v.keepOut, L::MulAdd(v.kOutLowPass, shaped, keepOutOffset));
        const F dc = L::Add(v.outDc, o);
        const F y = L::Sub(v.outLowPass, dc);
        v.outDc = L::MulAdd(v.kOutDc, L::Sub(L::Sub(v.outLowPass, o), v.outDc), dc);
        return y;
    } else {
        static_cast<void>(keepOutOffset);
        v.inLowPass = L::Add(v.inLowPass, o);
        v.inDc = L::Add(v.inDc, o);
        v.outLowPass = L::Add(v.outLowPass, o);
        v.outDc = L::Add(v.outDc, o);
        v.inLowPass = L::Add(v.inLowPass, L::Mul(L::Sub(x, v.inLowPass), v.kInLowPass));
        const F h = L::Sub(v.inLowPass, v.inDc);
        v.inDc = L::Add(v.inDc, L::Mul(L::Sub(v.inLowPass, v.inDc), v.kInDc));
        const F shaped = ShapeOrLine<Mode>(h, g);
        v.outLowPass = L::Add(v.outLowPass, L::Mul(L::Sub(shaped, v.outLowPass), v.kOutLowPass));
        const F y = L::Sub(v.outLowPass, v.outDc);
        v.outDc = L::Add(v.outDc, L::Mul(L::Sub(v.outLowPass, v.outDc), v.kOutDc));
        return y;
    }
}

// V vectors of lanes (laneCount of them, lane l reading in[l] and writing
// out[l]) for count samples; the states in s end as the lanes' would.
template <int Mode, unsigned V, bool Ramp>
KERNEL_TARGET void RunStagesRamped(StageLanes& s, const float* const* in, float* const* out, unsigned laneCount,
                                   unsigned count)
{
    using L = Lanes;
    using F = L::F;
    constexpr unsigned W = Lanes::kWidth;
    static_assert(W % 2 == 0, "a block of frames ends on the offset it began with");
    const F sign = L::Set1(-0.0f);
    StageVector v[V];
    F offset[V];
    for (unsigned j = 0; j < V; ++j) {
        v[j].inLowPass = L::Load(s.inLowPass + j * W);
        v[j].inDc = L::Load(s.inDc + j * W);
        v[j].outLowPass = L::Load(s.outLowPass + j * W);
        v[j].outDc = L::Load(s.outDc + j * W);
        v[j].kInLowPass = L::Load(s.kInLowPass + j * W);
        v[j].kInDc = L::Load(s.kInDc + j * W);
        v[j].kOutLowPass = L::Load(s.kOutLowPass + j * W);
        v[j].kOutDc = L::Load(s.kOutDc + j * W);
        v[j].gain = L::Load(s.gain + j * W);
        v[j].step = L::Load(s.step + j * W);
        v[j].complement = L::Load(s.complement + j * W);
        v[j].held = L::Mul(v[j].gain, v[j].complement);
        // The output low-pass's 1 - k, for the fused recursion.
        v[j].keepOut = L::Sub(L::Set1(1.0f), v[j].kOutLowPass);
        offset[j] = L::Load(s.offset + j * W);
    }
    // Lanes present in each vector. A missing lane reads its vector's first
    // lane's input, and nothing of it is written.
    unsigned present[V];
    const float* from[V * W];
    float* to[V * W];
    for (unsigned j = 0; j < V; ++j) {
        const unsigned first = j * W;
        const unsigned remaining = laneCount > first ? laneCount - first : 0;
        present[j] = remaining < W ? remaining : W;
        for (unsigned l = 0; l < W; ++l) {
            from[first + l] = in[l < present[j] ? first + l : first];
            to[first + l] = l < present[j] ? out[first + l] : nullptr;
        }
    }
    // W frames at a time: each lane's W inputs in one load, turned into W
    // frames' vectors, and the W outputs turned back, instead of a scalar
    // load and store per lane and frame. The offset alternates from frame to
    // frame, so a block's frames take the two signs in turn, and their
    // products with 1 - k are made once.
    F firstOffset[V], secondOffset[V], firstKeepOut[V], secondKeepOut[V];
    for (unsigned j = 0; j < V; ++j) {
        firstOffset[j] = L::Xor(offset[j], sign);
        secondOffset[j] = offset[j];
        firstKeepOut[j] = L::Mul(v[j].keepOut, firstOffset[j]);
        secondKeepOut[j] = L::Mul(v[j].keepOut, secondOffset[j]);
    }
    unsigned i = 0;
    for (; i + W <= count; i += W) {
        alignas(64) F frames[V][W];
        for (unsigned j = 0; j < V; ++j) {
            for (unsigned l = 0; l < W; ++l)
                frames[j][l] = L::LoadUnaligned(from[j * W + l] + i);
            L::Transpose(frames[j]);
        }
        // Unrolled, so that the states stay in registers.
#pragma GCC unroll 8
        for (unsigned f = 0; f < W; ++f) {
#pragma GCC unroll 4
            for (unsigned j = 0; j < V; ++j) {
                const bool odd = f % 2 != 0;
                frames[j][f] = StageFrame<Mode, Ramp>(v[j], frames[j][f], odd ? secondOffset[j] : firstOffset[j],
                                                odd ? secondKeepOut[j] : firstKeepOut[j]);
            }
        }
        for (unsigned j = 0; j < V; ++j) {
            L::Transpose(frames[j]);
            // A full vector's loop has a constant length, which the compiler
            // unrolls; only a partly filled one tests the count.
            if (present[j] == W) {
                for (unsigned l = 0; l < W; ++l)
                    L::StoreUnaligned(to[j * W + l] + i, frames[j][l]);
            } else {
                for (unsigned l = 0; l < present[j]; ++l)
                    L::StoreUnaligned(to[j * W + l] + i, frames[j][l]);
            }
        }
    }
    // The last frames one at a time, each input vector gathered in
    // registers: filling part of an array and loading it whole would stall
    // the load on the partial stores.
    const float* fromEven[V * W / 2];
    const float* fromOdd[V * W / 2];
    for (unsigned l = 0; l < V * W; ++l)
        (l % 2 == 0 ? fromEven : fromOdd)[l / 2] = from[l];
    alignas(64) float y[W];
    for (; i < count; ++i) {
        for (unsigned j = 0; j < V; ++j) {
            const F x = L::Pairs(fromEven + j * W / 2, fromOdd + j * W / 2, i);
            offset[j] = L::Xor(offset[j], sign);
            const F o = offset[j];
            L::Store(y, StageFrame<Mode, Ramp>(v[j], x, o, L::Mul(v[j].keepOut, o)));
            for (unsigned l = 0; l < present[j]; ++l)
                to[j * W + l][i] = y[l];
        }
    }
    for (unsigned j = 0; j < V; ++j) {
        L::Store(s.inLowPass + j * W, v[j].inLowPass);
        L::Store(s.inDc + j * W, v[j].inDc);
        L::Store(s.outLowPass + j * W, v[j].outLowPass);
        L::Store(s.outDc + j * W, v[j].outDc);
        L::Store(s.offset + j * W, offset[j]);
    }
}

// RunStagesRamped, its gains held where no lane's gain moves: a gain
// other than zero plus a zero step is itself in every rounding mode, so each
// frame's gain times the complement is the same product.
template <int Mode, unsigned V>
KERNEL_TARGET void RunStages(StageLanes& s, const float* const* in, float* const* out, unsigned laneCount,
                             unsigned count)
{
    using L = Lanes;
    constexpr unsigned W = Lanes::kWidth;
    bool held = true;
    for (unsigned j = 0; j < V; ++j) {
        const L::F gain = L::Load(s.gain + j * W);
        const L::F step = L::Load(s.step + j * W);
        held = held && L::Bits(L::NotEqual(step, L::Set1(0.0f))) == 0 &&
               L::Bits(L::NotEqual(gain, L::Set1(0.0f))) == (1u << W) - 1;
    }
    if (held)
        RunStagesRamped<Mode, V, false>(s, in, out, laneCount, count);
    else
        RunStagesRamped<Mode, V, true>(s, in, out, laneCount, count);
}

// One stage alone, left in lane 0 and right in lane 1 (Distortion::
// ProcessFiltered): three passes over each run of frames, the input
// band-limits, the shaper two frames to a vector of L, the output
// band-limits. In one loop the shaper's long path hangs off both recursions
// and fills the processor's window, so that the recursions no longer overlap
// from frame to frame. Lanes with fused multiply-add (L::kFused) take the
// output's low-pass as y (1 - k) + k x, whose chain from one frame to the next
// is one multiply-add (1 - k is exact for k from 1/4 up), and its DC tracker
// as y + k (x - y) fused. The input's band-limits keep their arithmetic: the
// shaper's gain (up to 50 dB) would magnify any change of their rounding.
template <int Mode, class L>
KERNEL_TARGET void RunAlone(AloneLanes& a, float* left, float* right, unsigned count, float step)
{
    __m128 inLowPass = a.inLowPass, inDc = a.inDc, outLowPass = a.outLowPass, outDc = a.outDc;
    const __m128 kInLowPass = a.kInLowPass, kInDc = a.kInDc, kOutLowPass = a.kOutLowPass, kOutDc = a.kOutDc;
    const float complement = a.complement;
    float offset = a.offset;
    float gain = a.gain;
    const __m128 keepOut = _mm_sub_ps(_mm_set1_ps(1.0f), kOutLowPass);
    constexpr unsigned kRun = 64;
    alignas(16) float drive[2 * kRun + 2];  // left, right of each frame
    alignas(16) float gains[2 * kRun + 2];
    for (unsigned start = 0; start < count; start += kRun) {
        const unsigned n = count - start < kRun ? count - start : kRun;
        float* l = left + start;
        float* r = right + start;
        float inOffset = offset;
        for (unsigned i = 0; i < n; ++i) {
            gain += step;
            inOffset = -inOffset;
            const __m128 o = _mm_set1_ps(inOffset);
            const __m128 x = _mm_setr_ps(l[i], r[i], 0.0f, 0.0f);
            inLowPass = _mm_add_ps(inLowPass, o);
            inDc = _mm_add_ps(inDc, o);
            inLowPass = _mm_add_ps(inLowPass, _mm_mul_ps(_mm_sub_ps(x, inLowPass), kInLowPass));
            _mm_storel_pi(reinterpret_cast<__m64*>(drive + 2 * i), _mm_sub_ps(inLowPass, inDc));
            inDc = _mm_add_ps(inDc, _mm_mul_ps(_mm_sub_ps(inLowPass, inDc), kInDc));
            gains[2 * i] = gains[2 * i + 1] = gain * complement;
        }
        // An odd last frame shares its vector with a silent one.
        drive[2 * n] = drive[2 * n + 1] = gains[2 * n] = gains[2 * n + 1] = 0.0f;
        for (unsigned i = 0; i < 2 * n; i += 4)
            _mm_store_ps(drive + i, ShapeOrLine<Mode, L>(_mm_load_ps(drive + i), _mm_load_ps(gains + i)));
        for (unsigned i = 0; i < n; ++i) {
            offset = -offset;
            const __m128 o = _mm_set1_ps(offset);
            const __m128 shaped = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(drive + 2 * i)));
            __m128 out;
            if constexpr (L::kFused) {
                outLowPass = L::MulAdd(outLowPass, keepOut, L::MulAdd(kOutLowPass, shaped, _mm_mul_ps(keepOut, o)));
                const __m128 dc = _mm_add_ps(outDc, o);
                out = _mm_sub_ps(outLowPass, dc);
                outDc = L::MulAdd(kOutDc, _mm_sub_ps(_mm_sub_ps(outLowPass, o), outDc), dc);
            } else {
                outLowPass = _mm_add_ps(outLowPass, o);
                outDc = _mm_add_ps(outDc, o);
                outLowPass = _mm_add_ps(outLowPass, _mm_mul_ps(_mm_sub_ps(shaped, outLowPass), kOutLowPass));
                out = _mm_sub_ps(outLowPass, outDc);
                outDc = _mm_add_ps(outDc, _mm_mul_ps(_mm_sub_ps(outLowPass, outDc), kOutDc));
            }
            _mm_store_ss(l + i, out);
            _mm_store_ss(r + i, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
        }
    }
    a.inLowPass = inLowPass;
    a.inDc = inDc;
    a.outLowPass = outLowPass;
    a.outDc = outDc;
    a.offset = offset;
}
