// Several partials' engines in the lanes of one vector, written once over a
// vector width. Included by Oscillator.cpp once per path, inside a namespace
// that names `Lanes` (VDSP/SimdLanes.h) and defines KERNEL_TARGET, after
// EngineLanes and HandleEvents; includes nothing.
//
// Lane k runs engine k's arithmetic of OscillatorEngine::ProcessBufferInterp
// in its order: the paths and the scalar engine give the same bits. A sample
// where a lane may hold an event runs that lane through the scalar event code.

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

    const F zero = L::Set1(0.0f);
    const F one = L::Set1(1.0f);
    const F two = L::Set1(2.0f);
    const F four = L::Set1(4.0f);
    const F half = L::Set1(0.5f);
    const unsigned inUse = lanes >= 32 ? ~0u : (1u << lanes) - 1u;
    // Local copies of the outputs, and a loop of constant length when every
    // lane sounds: the compiler then keeps the pointers in registers and
    // unrolls the adds instead of testing the count per lane and sample.
    float* correction[kLaneCount];
    for (int k = 0; k < kLaneCount; ++k)
        correction[k] = s.correction[k];
    const bool full = lanes == kLaneCount;

    F masterIncrements[OscillatorEngine::kMaximumChunk];
    F slaveIncrements[OscillatorEngine::kMaximumChunk];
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
            unsigned mask = L::GreaterMask(vSlave, one) | L::GreaterMask(vMaster, one);
            mask |= L::GreaterMask(L::Mul(L::Sub(Fv, vSlave), L::Sub(L::Mul(two, vP), one)), zero);
            mask |= L::GreaterMask(L::Mul(L::Sub(half, vSlave), L::Sub(L::Mul(two, vTurn), one)), zero);
            mask &= inUse;
            if (mask != 0) {
                alignas(64) float mb[kLaneCount], mi[kLaneCount], si[kLaneCount], pr[kLaneCount];
                L::Store(s.master, vMaster);
                L::Store(s.slave, vSlave);
                L::Store(s.gain, vGain);
                L::Store(s.T, vT);
                L::Store(s.turn, vTurn);
                L::Store(s.P, vP);
                L::Store(s.previousThreshold, vPreviousThreshold);
                L::Store(mb, masterBefore);
                L::Store(mi, mInc);
                L::Store(si, sInc);
                L::Store(pr, previous);
                const float f = threshold[n], ls = sawLevel[n], lq = squareLevel[n], lt = triangleLevel[n];
                for (int k = 0; k < kLaneCount; ++k) {
                    if ((mask & (1u << k)) == 0)
                        continue;
                    float previousSlave = pr[k];
                    HandleEvents(s.master[k], s.slave[k], previousSlave, mb[k], mi[k], si[k], s.gain[k], f,
                                 s.previousThreshold[k], ls, lq, lt, s.T[k], s.turn[k], s.P[k], s.correction[k] + n);
                }
                vMaster = L::Load(s.master);
                vSlave = L::Load(s.slave);
                vT = L::Load(s.T);
                vTurn = L::Load(s.turn);
                vP = L::Load(s.P);
            }

            // gain * (slave Ls + P Lq + (2 slave + 2 T - 4 slave T) Lt), in the scalar order.
            const F sawAndPulse = L::Add(L::Mul(vSlave, Ls), L::Mul(vP, Lq));
            const F triangle =
                L::Sub(L::Add(L::Mul(two, vSlave), L::Mul(two, vT)), L::Mul(L::Mul(four, vSlave), vT));
            alignas(64) float plain[kLaneCount];
            L::Store(plain, L::Mul(vGain, L::Add(sawAndPulse, L::Mul(triangle, Lt))));
            if (full) {
                for (int k = 0; k < kLaneCount; ++k)
                    correction[k][n + 4] += plain[k];
            } else {
                for (int k = 0; k < lanes; ++k)
                    correction[k][n + 4] += plain[k];
            }
            vPreviousThreshold = Fv;
        }
    }

    L::Store(s.master, vMaster);
    L::Store(s.slave, vSlave);
    L::Store(s.gain, vGain);
    L::Store(s.T, vT);
    L::Store(s.turn, vTurn);
    L::Store(s.P, vP);
    L::Store(s.previousThreshold, vPreviousThreshold);
}
