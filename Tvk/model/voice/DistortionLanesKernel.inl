// The band-limited drive stages of many voices, written once over a vector
// width. Included by Distortion.cpp once per path, inside a namespace that
// names `Lanes` (VDSP/SimdLanes.h) and defines KERNEL_TARGET, after
// StageLanes and the op-amp constants; includes nothing.
//
// Each lane runs one channel of a stage, or both channels of a stage whose
// left and right hold the same bits (the caller copies the one output to the
// other). A vector's lanes past its last run at zero gain and coefficients
// on a copy of the vector's first lane's input, and nothing of them is
// written. Each
// lane runs Distortion::ProcessFiltered's arithmetic in its order, fused
// where the lanes are (L::kFused): the lanes of a path and a stage alone on
// that path give the same bits.

// Stages to a vector where each takes a lane per channel.
constexpr unsigned kStagesPerVector = Lanes::kWidth / 2;

// mask ? a : b
template <class L = Lanes>
KERNEL_TARGET inline typename L::F Select(typename L::F mask, typename L::F a, typename L::F b)
{
    return L::Or(L::And(mask, a), L::AndNot(mask, b));
}

// The op-amp knee, term for term as the scalar Knee. z is never NaN in a
// lane whose result is kept.
template <class L = Lanes>
KERNEL_TARGET inline typename L::F Knee(typename L::F z)
{
    z = L::Min(L::Max(z, L::Set1(-2.0f)), L::Set1(2.0f));
    const typename L::F z3 = L::Mul(L::Mul(z, z), z);
    const typename L::F magnitude = L::AndNot(L::Set1(-0.0f), z);
    return L::Add(L::Sub(z, L::Mul(z3, L::Set1(0.25f))), L::Mul(L::Mul(magnitude, z3), L::Set1(0.0625f)));
}

// Distortion::ShapeFiltered on every lane. L may read the look-up on fewer
// lanes (one stage alone).
template <int Mode, class L = Lanes>
KERNEL_TARGET inline typename L::F Shape(typename L::F h, typename L::F gain)
{
    using F = typename L::F;
    using VDSP::VAnalog;
    if (Mode == Distortion::e_diode || Mode == Distortion::e_ota) {
        const float* table = Mode == Distortion::e_diode ? VAnalog::ms_diodelim_tab : VAnalog::ms_otalim1_tab;
        return L::Lookup(L::Mul(L::Mul(h, gain), L::Set1(VAnalog::m_fScale)), table);
    }
    // The op-amp, and the half rectifier whose lower knee sits at -1.
    const F scale = L::Set1(kOpAmpScale);
    const F knee = L::Set1(kOpAmpKnee);
    const F lowKnee = L::Set1(Mode == Distortion::e_opamp ? kOpAmpKnee : 1.0f);
    const F y = L::Mul(L::Mul(scale, h), gain);
    const F above = L::Greater(y, knee);
    const F below = L::Less(y, L::Sub(L::Set1(0.0f), lowKnee));
    const F z = Select<L>(above, L::Sub(y, knee), L::Add(y, lowKnee));
    const F k = Knee<L>(z);
    const F numerator = Select<L>(above, L::Add(knee, k), Select<L>(below, L::Sub(k, lowKnee), y));
    // The fused paths multiply by the scale's reciprocal (within an ulp and
    // a half of the quotient) instead of dividing, the shaper's slowest step.
    F shaped;
    if constexpr (L::kFused)
        shaped = L::Mul(numerator, L::Set1(1.0f / kOpAmpScale));
    else
        shaped = L::Div(numerator, scale);
    // Past either end of the knee the curve is flat; its values there are
    // constants of the build (rounded to nearest), as the compiled scalar
    // code has always produced them, not quotients in the audio thread's
    // rounding mode.
    constexpr float kTop = (kOpAmpKnee + 1.0f) / kOpAmpScale;
    constexpr float kBottom = (-1.0f - (Mode == Distortion::e_opamp ? kOpAmpKnee : 1.0f)) / kOpAmpScale;
    const F flatTop = L::And(above, L::Greater(z, L::Set1(2.0f)));
    const F flatBottom = L::And(below, L::Less(z, L::Set1(-2.0f)));
    return Select<L>(flatTop, L::Set1(kTop), Select<L>(flatBottom, L::Set1(kBottom), shaped));
}

// V vectors of lanes (laneCount of them, lane l reading in[l] and writing
// out[l]) for count samples; the states in s end as the lanes' would.
template <int Mode, unsigned V>
KERNEL_TARGET void RunStages(StageLanes& s, const float* const* in, float* const* out, unsigned laneCount,
                             unsigned count)
{
    using L = Lanes;
    using F = L::F;
    constexpr unsigned W = Lanes::kWidth;
    const F sign = L::Set1(-0.0f);
    F inLowPass[V], inDc[V], outLowPass[V], outDc[V];
    F kInLowPass[V], kInDc[V], kOutLowPass[V], kOutDc[V];
    F gain[V], step[V], complement[V], offset[V];
    for (unsigned j = 0; j < V; ++j) {
        inLowPass[j] = L::Load(s.inLowPass + j * W);
        inDc[j] = L::Load(s.inDc + j * W);
        outLowPass[j] = L::Load(s.outLowPass + j * W);
        outDc[j] = L::Load(s.outDc + j * W);
        kInLowPass[j] = L::Load(s.kInLowPass + j * W);
        kInDc[j] = L::Load(s.kInDc + j * W);
        kOutLowPass[j] = L::Load(s.kOutLowPass + j * W);
        kOutDc[j] = L::Load(s.kOutDc + j * W);
        gain[j] = L::Load(s.gain + j * W);
        step[j] = L::Load(s.step + j * W);
        complement[j] = L::Load(s.complement + j * W);
        offset[j] = L::Load(s.offset + j * W);
    }
    // The output low-pass's 1 - k, for the fused recursion.
    F keepOut[V];
    for (unsigned j = 0; j < V; ++j)
        keepOut[j] = L::Sub(L::Set1(1.0f), kOutLowPass[j]);
    // Lanes present in each vector. A missing lane reads its vector's first
    // lane's input, so that every input vector is gathered in registers:
    // filling part of an array and loading it whole stalls the load on the
    // partial stores, every sample. Even and odd lanes' inputs apart, as
    // Pairs reads them.
    unsigned present[V];
    const float* inEven[V * kStagesPerVector];
    const float* inOdd[V * kStagesPerVector];
    for (unsigned j = 0; j < V; ++j) {
        const unsigned first = j * W;
        const unsigned remaining = laneCount > first ? laneCount - first : 0;
        present[j] = remaining < W ? remaining : W;
        for (unsigned l = 0; l < W; ++l) {
            const unsigned q = l < present[j] ? first + l : (present[j] > 0 ? first : 0);
            (l % 2 == 0 ? inEven : inOdd)[j * kStagesPerVector + l / 2] = in[q];
        }
    }
    alignas(64) float y[W];
    for (unsigned i = 0; i < count; ++i) {
        // Unrolled, so that the states stay in registers instead of going
        // through the stack from one sample to the next.
#pragma GCC unroll 4
        for (unsigned j = 0; j < V; ++j) {
            gain[j] = L::Add(gain[j], step[j]);
            offset[j] = L::Xor(offset[j], sign);
            const F g = L::Mul(gain[j], complement[j]);
            const F o = offset[j];
            float* const* to = out + j * W;
            const F x = L::Pairs(inEven + j * kStagesPerVector, inOdd + j * kStagesPerVector, i);
            if constexpr (L::kFused) {
                // As RunAlone's fused recursions.
                inLowPass[j] = L::Add(inLowPass[j], o);
                inDc[j] = L::Add(inDc[j], o);
                inLowPass[j] = L::Add(inLowPass[j], L::Mul(L::Sub(x, inLowPass[j]), kInLowPass[j]));
                const F h = L::Sub(inLowPass[j], inDc[j]);
                inDc[j] = L::Add(inDc[j], L::Mul(L::Sub(inLowPass[j], inDc[j]), kInDc[j]));
                const F shaped = Shape<Mode>(h, g);
                outLowPass[j] =
                    L::MulAdd(outLowPass[j], keepOut[j], L::MulAdd(kOutLowPass[j], shaped, L::Mul(keepOut[j], o)));
                const F dc = L::Add(outDc[j], o);
                L::Store(y, L::Sub(outLowPass[j], dc));
                outDc[j] = L::MulAdd(kOutDc[j], L::Sub(L::Sub(outLowPass[j], o), outDc[j]), dc);
            } else {
                inLowPass[j] = L::Add(inLowPass[j], o);
                inDc[j] = L::Add(inDc[j], o);
                outLowPass[j] = L::Add(outLowPass[j], o);
                outDc[j] = L::Add(outDc[j], o);
                inLowPass[j] = L::Add(inLowPass[j], L::Mul(L::Sub(x, inLowPass[j]), kInLowPass[j]));
                const F h = L::Sub(inLowPass[j], inDc[j]);
                inDc[j] = L::Add(inDc[j], L::Mul(L::Sub(inLowPass[j], inDc[j]), kInDc[j]));
                const F shaped = Shape<Mode>(h, g);
                outLowPass[j] = L::Add(outLowPass[j], L::Mul(L::Sub(shaped, outLowPass[j]), kOutLowPass[j]));
                L::Store(y, L::Sub(outLowPass[j], outDc[j]));
                outDc[j] = L::Add(outDc[j], L::Mul(L::Sub(outLowPass[j], outDc[j]), kOutDc[j]));
            }
            // A full vector's loop has a constant length, which the compiler
            // unrolls; only a partly filled one tests the count.
            if (present[j] == W) {
                for (unsigned l = 0; l < W; ++l)
                    to[l][i] = y[l];
            } else {
                for (unsigned l = 0; l < present[j]; ++l)
                    to[l][i] = y[l];
            }
        }
    }
    for (unsigned j = 0; j < V; ++j) {
        L::Store(s.inLowPass + j * W, inLowPass[j]);
        L::Store(s.inDc + j * W, inDc[j]);
        L::Store(s.outLowPass + j * W, outLowPass[j]);
        L::Store(s.outDc + j * W, outDc[j]);
        L::Store(s.offset + j * W, offset[j]);
    }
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
            _mm_store_ps(drive + i, Shape<Mode, L>(_mm_load_ps(drive + i), _mm_load_ps(gains + i)));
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
