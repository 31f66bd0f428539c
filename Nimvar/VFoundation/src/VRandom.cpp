/*
 * Seeds three random generators from the clock mixed with a running seed per generator class, so
 * seedings within one clock tick still differ in the usual case.
 */
#include "VFoundation/VRandom.h"

#include "VFoundation/VStopWatch.h"

#include <cstring>

std::atomic<uint32_t> Randomiser::ms_seed{0};
std::atomic<uint32_t> VRand::s_seed{0};
std::atomic<uint32_t> VRandMT::s_seed{0};

namespace {

// Load and store, not one atomic update: simultaneous seedings may share a
// seed, which costs nothing, and no lock is taken.
uint32_t NextClockSeed(std::atomic<uint32_t>& runningSeed)
{
    const uint32_t ticks = static_cast<uint32_t>(VStopWatch::GetSeedTime());
    // Unsigned arithmetic wraps modulo 2^32; ticks 1 with running seed 0 give 1079947680.
    const uint32_t seed = (ticks + runningSeed.load(std::memory_order_relaxed)) * 176314165u + 903633515u;
    runningSeed.store(seed, std::memory_order_relaxed);
    return seed;
}

} // namespace

Randomiser::Randomiser()
{
    Seed();
}

void Randomiser::Seed()
{
    m_state = NextClockSeed(ms_seed);
}

uint32_t VRand::seed()
{
    // A fixed seed restarts the same state on each call and leaves the shared running seed alone.
    m_state = m_fixed ? Spread(m_fixedSeed) : NextClockSeed(s_seed);
    return m_state;
}

void VRand::SetFixedSeed(uint32_t fixedSeed)
{
    m_fixed = true;
    m_fixedSeed = fixedSeed;
    m_state = Spread(fixedSeed);
}

void VRandMT::seed()
{
    const uint32_t value = NextClockSeed(s_seed);
    m_words[0] = value;
    // The words all follow from the first: value 0 gives 1, then 1812433255.
    for (int i = 1; i < kStateWords; ++i)
        m_words[i] = 1812433253u * (m_words[i - 1] ^ (m_words[i - 1] >> 30)) + static_cast<uint32_t>(i);
    m_index = kStateWords;
}
