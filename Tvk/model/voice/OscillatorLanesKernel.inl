// Several partials' engines in the lanes of one vector, written once over a
// vector width. Included by Oscillator.cpp once per path, inside a namespace
// that names `Lanes` (VDSP/SimdLanes.h), defines KERNEL_TARGET and
// kPlainValuesByChunk, after EngineLanes, AddCorrection and
// kMaximumEventsPerSample; includes nothing.
//
// Lane k runs engine k's arithmetic of OscillatorEngine::ProcessBufferInterp
// in its order, so every event falls where the scalar engine puts it. Where
// the namespace sets kPlainValuesByChunk, each sample's plain value is added
// to its buffer after the chunk's events instead of between them (sums in
// another order, within the last bit of each add); otherwise the lanes and
// the scalar engine give the same bits. A sample where a lane may hold an
// event runs the event code on the lanes at once.

constexpr int kLaneCount = static_cast<int>(Lanes::kWidth);

// The master and slave increments of samples from .. to - 1 of a chunk, the
// ramps (r sync ratio, m master factor, f frequency) taken at from.
KERNEL_TARGET inline void Increments(Lanes::F r, Lanes::F m, Lanes::F f, Lanes::F sampleRate, Lanes::F maximum,
                                     const float* multiplier, int from, int to, Lanes::F* masterIncrements,
                                     Lanes::F* slaveIncrements)
{
    using L = Lanes;
    const L::F base = L::Div(L::Mul(m, f), sampleRate);
    for (int n = from; n < to; ++n) {
        L::F inc = L::Mul(base, L::Set1(multiplier[n]));
        inc = L::Max(inc, L::Set1(0.0f));  // a NaN lane takes the second operand: 0
        inc = L::Min(inc, maximum);
        masterIncrements[n] = inc;
        slaveIncrements[n] = L::Mul(inc, r);
    }
}

KERNEL_TARGET inline Lanes::F Select(Lanes::F mask, Lanes::F a, Lanes::F b)
{
    return Lanes::Blend(mask, a, b);
}

// The sign bit where a state that is 0 or 1 is 0: flipping a test's
// difference by it is the product with 2 x - 1, one step shorter on the way
// to the event branch.
KERNEL_TARGET inline Lanes::F TestFlip(Lanes::F state)
{
    return Lanes::And(Lanes::Less(state, Lanes::Set1(0.5f)), Lanes::Set1(-0.0f));
}

// AcceptedFraction on every lane: min(|d|, 1), a NaN giving 1.
KERNEL_TARGET inline Lanes::F AcceptedFractions(Lanes::F d)
{
    return Lanes::Min(Lanes::AndNot(Lanes::Set1(-0.0f), d), Lanes::Set1(1.0f));
}

// HandleEvents on the lanes set in `live` at once: each round takes the next
// event of every lane that has one, with HandleEvents's arithmetic and
// choices made by masks, so the states change without a branch per lane;
// only the corrections are added lane by lane, at sample n of each buffer.
KERNEL_TARGET inline void HandleEventLanes(Lanes::F live, Lanes::F& master, Lanes::F& slave, Lanes::F previous,
                                           Lanes::F masterBefore, Lanes::F mInc, Lanes::F sInc, Lanes::F gain,
                                           Lanes::F threshold, Lanes::F previousThreshold, Lanes::F Ls, Lanes::F Lq,
                                           Lanes::F Lt, Lanes::F& T, Lanes::F& turn, Lanes::F& P,
                                           float* const* correction, int n)
{
    using L = Lanes;
    using V = L::F;
    const V zero = L::Set1(0.0f);
    const V one = L::Set1(1.0f);
    const V two = L::Set1(2.0f);
    const V four = L::Set1(4.0f);
    const V half = L::Set1(0.5f);
    const V signBit = L::Set1(-0.0f);
    const V every = L::Greater(one, zero);  // all bits set
    for (int events = 0; events < kMaximumEventsPerSample; ++events) {
        // The tests that open each candidate; a lane with none is done.
        const V wrapTest = L::Greater(slave, one);
        const V pulseTest = L::Greater(L::Mul(L::Sub(threshold, slave), L::Sub(L::Mul(two, P), one)), zero);
        const V triangleTest = L::Greater(L::Mul(L::Sub(half, slave), L::Sub(L::Mul(two, turn), one)), zero);
        const V syncTest = L::Greater(master, one);
        live = L::And(live, L::Or(L::Or(wrapTest, pulseTest), L::Or(triangleTest, syncTest)));
        if (L::Bits(live) == 0)
            break;

        // The candidates in HandleEvents's order; a nearer one takes the place.
        V isWrap = wrapTest;
        V best = Select(isWrap, AcceptedFractions(L::Div(L::Sub(one, previous), L::Sub(slave, previous))), two);
        const V pulseD = L::Div(L::Sub(previous, previousThreshold),
                                L::Sub(L::Add(L::Sub(threshold, previousThreshold), previous), slave));
        V isPulse = L::And(pulseTest, L::Less(pulseD, best));
        best = Select(isPulse, AcceptedFractions(pulseD), best);
        const V triangleD = L::Div(L::Sub(half, previous), L::Sub(slave, previous));
        V isTriangle = L::And(triangleTest, L::Less(triangleD, best));
        best = Select(isTriangle, AcceptedFractions(triangleD), best);
        isPulse = L::AndNot(isTriangle, isPulse);
        isWrap = L::AndNot(L::Or(isPulse, isTriangle), isWrap);
        const V found = L::Or(isWrap, L::Or(isPulse, isTriangle));
        const V syncD = AcceptedFractions(L::Div(L::Sub(one, masterBefore), mInc));
        const V isSync = L::And(syncTest, L::Or(L::Xor(found, every), L::Less(syncD, best)));
        const V d = Select(isSync, syncD, best);
        isWrap = L::And(live, L::AndNot(isSync, isWrap));
        isPulse = L::And(live, L::AndNot(isSync, isPulse));
        isTriangle = L::And(live, L::AndNot(isSync, isTriangle));
        const V isSyncLive = L::And(live, isSync);
        live = L::Or(L::Or(isWrap, isPulse), L::Or(isTriangle, isSyncLive));
        const unsigned lanes = L::Bits(live);
        if (lanes == 0)
            break;

        // The corrections' heights and bends, each as its event computes it.
        const V negativeP = L::Xor(P, signBit);
        const V O = L::Add(previous, L::Mul(sInc, d));
        const V syncStep = L::Mul(
            gain, L::Add(L::Sub(L::Mul(negativeP, Lq), L::Mul(O, Ls)),
                         L::Mul(L::Sub(L::Sub(L::Mul(L::Mul(four, O), T), L::Mul(two, T)), L::Mul(two, O)), Lt)));
        const V wrapStep = L::Mul(gain, L::Sub(L::Mul(negativeP, Lq), L::Mul(O, Ls)));
        const V pulseStep = L::Mul(L::Mul(gain, L::Sub(one, L::Mul(two, P))), Lq);
        const V bend = L::Mul(L::Mul(L::Mul(gain, Lt), four), sInc);
        const V T2 = L::And(L::And(L::GreaterEqual(slave, half), L::Less(slave, one)), one);
        const V turning = L::Or(isWrap, isTriangle);
        const V step = Select(isSyncLive, syncStep, Select(isWrap, wrapStep, Select(isPulse, pulseStep, zero)));
        const V ramp = Select(isSyncLive, L::Mul(bend, T), Select(turning, L::Mul(bend, L::Sub(T, T2)), zero));
        unsigned correcting = lanes & L::Bits(L::Or(L::NotEqual(step, zero), L::NotEqual(ramp, zero)));
        if (correcting != 0) {
            alignas(64) float ds[kLaneCount], steps[kLaneCount], ramps[kLaneCount];
            L::Store(ds, d);
            L::Store(steps, step);
            L::Store(ramps, ramp);
            do {
                const int k = __builtin_ctz(correcting);
                AddCorrection(ds[k], steps[k], ramps[k], correction[k] + n);
                correcting &= correcting - 1;
            } while (correcting != 0);
        }

        // The states as each event leaves them.
        const V restart = L::Or(isSyncLive, isWrap);
        const V rest = L::Sub(one, d);
        slave = Select(restart, L::Mul(rest, sInc), slave);
        master = Select(isSyncLive, L::Mul(rest, mInc), master);
        previous = Select(restart, L::Sub(slave, sInc), previous);
        T = Select(isSyncLive, zero, Select(turning, T2, T));
        P = Select(restart, zero, Select(isPulse, L::Sub(one, P), P));
        turn = Select(restart, zero, Select(isTriangle, L::Sub(one, turn), turn));
    }
}

// Adds rows[c] (lane k: engine k's plain value of sample first + c) to entry
// first + c + 4 of the first `lanes` buffers, c < count: a vector of samples
// at a time through transposes of the rows.
KERNEL_TARGET inline void AddPlainRows(Lanes::F* rows, float* const* correction, int lanes, int first, int count)
{
    using L = Lanes;
    int c = 0;
    for (; c + kLaneCount <= count; c += kLaneCount) {
        L::Transpose(rows + c);
        for (int k = 0; k < lanes; ++k) {
            float* p = correction[k] + first + c + 4;
            L::StoreUnaligned(p, L::Add(L::LoadUnaligned(p), rows[c + k]));
        }
    }
    for (; c < count; ++c) {
        alignas(64) float plain[kLaneCount];
        L::Store(plain, rows[c]);
        for (int k = 0; k < lanes; ++k)
            correction[k][first + c + 4] += plain[k];
    }
}

// Runs the first `lanes` lanes of s (at most kLaneCount) for count samples;
// the states in s end as the engines' would.
KERNEL_TARGET inline void RunEngineLanes(EngineLanes& s, int lanes, const float* threshold, const float* sawLevel,
                                         const float* squareLevel, const float* triangleLevel,
                                         const float* multiplier, int count)
{
    using L = Lanes;
    using F = L::F;
    const F syncRatio = L::Load(s.syncRatio);
    const F syncRatioIncrement = L::Load(s.syncRatioIncrement);
    const F masterFactor = L::Load(s.masterFactor);
    const F masterFactorIncrement = L::Load(s.masterFactorIncrement);
    const F frequency = L::Load(s.frequency);
    const F frequencyIncrement = L::Load(s.frequencyIncrement);
    const F sampleRate = L::Load(s.sampleRate);
    const F maximum = L::Load(s.maximum);
    const F gainTarget = L::Load(s.gainTarget);
    const F gainCoefficient = L::Load(s.gainCoefficient);

    F vMaster = L::Load(s.master), vSlave = L::Load(s.slave), vGain = L::Load(s.gain);
    F vT = L::Load(s.T), vTurn = L::Load(s.turn), vP = L::Load(s.P);
    F vPreviousThreshold = L::Load(s.previousThreshold);
    // The pulse and triangle tests' flips change only with their states.
    F pulseFlip = TestFlip(vP), turnFlip = TestFlip(vTurn);

    const F zero = L::Set1(0.0f);
    const F one = L::Set1(1.0f);
    const F two = L::Set1(2.0f);
    const F four = L::Set1(4.0f);
    const F half = L::Set1(0.5f);
    alignas(64) float laneIndex[kLaneCount];
    for (int k = 0; k < kLaneCount; ++k)
        laneIndex[k] = static_cast<float>(k);
    const F laneIndices = L::Load(laneIndex);
    const F inUse = L::Less(laneIndices, L::Set1(static_cast<float>(lanes)));
    // Local copies of the outputs, and a loop of constant length when every
    // lane sounds: the compiler then keeps the pointers in registers and
    // unrolls the adds instead of testing the count per lane and sample.
    float* correction[kLaneCount];
    for (int k = 0; k < kLaneCount; ++k)
        correction[k] = s.correction[k];
    const bool full = lanes == kLaneCount;

    F masterIncrements[OscillatorEngine::kMaximumChunk];
    F slaveIncrements[OscillatorEngine::kMaximumChunk];
    F plainRows[OscillatorEngine::kMaximumChunk];
    for (int chunkStart = 0; chunkStart < count; chunkStart += OscillatorEngine::kMaximumChunk) {
        const int chunk = count - chunkStart < OscillatorEngine::kMaximumChunk ? count - chunkStart
                                                                                : OscillatorEngine::kMaximumChunk;
        // The increments as ComputeIncrements gives them to each lane: whole
        // groups from the chunk's start, a last part group from its own start.
        const F offset = L::Set1(static_cast<float>(chunkStart));
        const F r0 = L::Add(syncRatio, L::Mul(offset, syncRatioIncrement));
        const F m0 = L::Add(masterFactor, L::Mul(offset, masterFactorIncrement));
        const F f0 = L::Add(frequency, L::Mul(offset, frequencyIncrement));
        constexpr int kGroup = OscillatorEngine::kIncrementGroup;
        int g = 0;
        for (; (g + 1) * kGroup <= chunk; ++g) {
            const F o = L::Set1(static_cast<float>(kGroup * g));
            Increments(L::Add(r0, L::Mul(o, syncRatioIncrement)), L::Add(m0, L::Mul(o, masterFactorIncrement)),
                       L::Add(f0, L::Mul(o, frequencyIncrement)), sampleRate, maximum, multiplier + chunkStart,
                       kGroup * g, kGroup * (g + 1), masterIncrements, slaveIncrements);
        }
        const int done = kGroup * g;
        if (done < chunk) {
            const F d = L::Set1(static_cast<float>(done));
            const F r = L::Add(r0, L::Mul(d, syncRatioIncrement));
            const F m = L::Add(m0, L::Mul(d, masterFactorIncrement));
            const F f = L::Add(f0, L::Mul(d, frequencyIncrement));
            Increments(L::Add(r, L::Mul(zero, syncRatioIncrement)), L::Add(m, L::Mul(zero, masterFactorIncrement)),
                       L::Add(f, L::Mul(zero, frequencyIncrement)), sampleRate, maximum, multiplier + chunkStart,
                       done, chunk, masterIncrements, slaveIncrements);
        }

        for (int c = 0; c < chunk; ++c) {
            const int n = chunkStart + c;
            const F mInc = masterIncrements[c];
            const F sInc = slaveIncrements[c];
            const F masterBefore = vMaster;
            vMaster = L::Add(vMaster, mInc);
            vGain = L::Add(vGain, L::Mul(L::Sub(gainTarget, vGain), gainCoefficient));
            const F previous = vSlave;
            vSlave = L::Add(vSlave, sInc);
            const F Fv = L::Set1(threshold[n]);
            const F Ls = L::Set1(sawLevel[n]);
            const F Lq = L::Set1(squareLevel[n]);
            const F Lt = L::Set1(triangleLevel[n]);

            // The lanes where an event may fall (the tests that open the event loop).
            F mayHold = L::Or(L::Greater(vSlave, one), L::Greater(vMaster, one));
            mayHold = L::Or(mayHold, L::Greater(L::Xor(L::Sub(Fv, vSlave), pulseFlip), zero));
            mayHold = L::Or(mayHold, L::Greater(L::Xor(L::Sub(half, vSlave), turnFlip), zero));
            mayHold = L::And(mayHold, inUse);
            const unsigned holding = L::Bits(mayHold);
            if (holding != 0 && (holding & (holding - 1)) == 0) {
                // One lane: its events alone, as the scalar engine runs them.
                // Its states go back by blends: reloading a vector over
                // scalar stores would stall on the store forwarding.
                const int k = __builtin_ctz(holding);
                alignas(64) float mb[kLaneCount], mi[kLaneCount], si[kLaneCount], pr[kLaneCount];
                alignas(64) float ma[kLaneCount], sl[kLaneCount], ga[kLaneCount], tt[kLaneCount];
                alignas(64) float tu[kLaneCount], pp[kLaneCount], pt[kLaneCount];
                L::Store(ma, vMaster);
                L::Store(sl, vSlave);
                L::Store(ga, vGain);
                L::Store(tt, vT);
                L::Store(tu, vTurn);
                L::Store(pp, vP);
                L::Store(pt, vPreviousThreshold);
                L::Store(mb, masterBefore);
                L::Store(mi, mInc);
                L::Store(si, sInc);
                L::Store(pr, previous);
                float master = ma[k], slave = sl[k], T = tt[k], turn = tu[k], P = pp[k];
                float previousSlave = pr[k];
                HandleEvents(master, slave, previousSlave, mb[k], mi[k], si[k], ga[k], threshold[n], pt[k],
                             sawLevel[n], squareLevel[n], triangleLevel[n], T, turn, P, correction[k] + n);
                const F lane = L::Set1(static_cast<float>(k));
                const F others = L::Or(L::Less(laneIndices, lane), L::Greater(laneIndices, lane));
                vMaster = Select(others, vMaster, L::Set1(master));
                vSlave = Select(others, vSlave, L::Set1(slave));
                vT = Select(others, vT, L::Set1(T));
                vTurn = Select(others, vTurn, L::Set1(turn));
                vP = Select(others, vP, L::Set1(P));
                pulseFlip = TestFlip(vP);
                turnFlip = TestFlip(vTurn);
            } else if (holding != 0) {
                HandleEventLanes(mayHold, vMaster, vSlave, previous, masterBefore, mInc, sInc, vGain, Fv,
                                 vPreviousThreshold, Ls, Lq, Lt, vT, vTurn, vP, correction, n);
                pulseFlip = TestFlip(vP);
                turnFlip = TestFlip(vTurn);
            }

            // gain * (slave Ls + P Lq + (2 slave + 2 T - 4 slave T) Lt), in the scalar order.
            const F sawAndPulse = L::Add(L::Mul(vSlave, Ls), L::Mul(vP, Lq));
            const F triangle =
                L::Sub(L::Add(L::Mul(two, vSlave), L::Mul(two, vT)), L::Mul(L::Mul(four, vSlave), vT));
            const F plainValue = L::Mul(vGain, L::Add(sawAndPulse, L::Mul(triangle, Lt)));
            if constexpr (kPlainValuesByChunk) {
                plainRows[c] = plainValue;
            } else {
                alignas(64) float plain[kLaneCount];
                L::Store(plain, plainValue);
                if (full) {
                    for (int k = 0; k < kLaneCount; ++k)
                        correction[k][n + 4] += plain[k];
                } else {
                    for (int k = 0; k < lanes; ++k)
                        correction[k][n + 4] += plain[k];
                }
            }
            vPreviousThreshold = Fv;
        }
        if constexpr (kPlainValuesByChunk)
            AddPlainRows(plainRows, correction, full ? kLaneCount : lanes, chunkStart, chunk);
    }

    L::Store(s.master, vMaster);
    L::Store(s.slave, vSlave);
    L::Store(s.gain, vGain);
    L::Store(s.T, vT);
    L::Store(s.turn, vTurn);
    L::Store(s.P, vP);
    L::Store(s.previousThreshold, vPreviousThreshold);
}
