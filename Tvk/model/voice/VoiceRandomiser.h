#pragma once
// The random source of a voice block: a Randomiser whose re-seeding normally
// follows the clock, and which tests and developer tools can pin to a fixed
// seed so that a rendered signal repeats exactly.

#include "VFoundation/VRandom.h"

#include <cstdint>

class VoiceRandomiser
{
public:
    // Re-seeds from the clock, or, once a fixed seed is set, from the next
    // value of a sequence that starts at that seed.
    void Seed()
    {
        if (!m_fixed) {
            m_random.Seed();
            return;
        }
        m_sequence = m_sequence * 1664525u + 1013904223u;
        m_random.m_state = Mix(m_sequence);
    }

    // The next value in [low, high).
    float GetWhite(float low, float high) { return m_random.GetWhite(low, high); }

    // The generator's state and Randomiser's congruential step, for code
    // that takes several generators' steps in the lanes of a vector.
    static constexpr uint32_t kMultiplier = Randomiser::kMultiplier;
    static constexpr uint32_t kIncrement = Randomiser::kIncrement;
    uint32_t GetState() const { return m_random.m_state; }
    void SetState(uint32_t state) { m_random.m_state = state; }

    // For tests and tools: the state becomes a function of the seed, and every
    // later Seed() continues a repeatable sequence instead of reading the clock.
    void SetFixedSeed(uint32_t seed)
    {
        m_fixed = true;
        m_sequence = seed;
        m_random.m_state = Mix(seed);
    }

private:
    static uint32_t Mix(uint32_t x) { return VRand::Spread(x); }

    Randomiser m_random;
    bool m_fixed = false;
    uint32_t m_sequence = 0;
};
