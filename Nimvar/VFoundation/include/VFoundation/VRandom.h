#pragma once
// Pseudo-random generators. All three seed from the monotonic clock mixed with
// a running seed of their own class, so generators made in the same clock tick
// still start apart. The running seeds are shared without a lock: two
// simultaneous seedings may get the same seed, which is harmless here.

#include <atomic>
#include <cstdint>
#include <cstring>

class Randomiser
{
public:
    Randomiser();
    ~Randomiser() {}

    // New state from the clock and the running seed.
    void Seed();
    // One linear congruential step, then a value in [low, high) from the
    // state's top 23 bits, in single precision. Inline: noise sources call
    // it per sample.
    float GetWhite(float low, float high)
    {
        m_state = m_state * kMultiplier + kIncrement;
        // Exponent of 2.0 with the state's top 23 bits as mantissa: [2, 4).
        const uint32_t bits = 0x40000000u | (m_state >> 9);
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        const float u = (f - 3.0f) * 0.5f + 0.5f;
        return low + u * (high - low);
    }

    // The congruential step's constants.
    static constexpr uint32_t kMultiplier = 196314163u;
    static constexpr uint32_t kIncrement = 907633515u;

    uint32_t m_state = 0;
    int32_t m_liOne = 1;
    int32_t m_liReserved[2] = {0, 0};
    uint32_t m_reservedWords[16] = {};

    static std::atomic<uint32_t> ms_seed;
};

class VRand
{
public:
    // Seeds the state by the clock rule and returns it. Users advance it with
    // Randomiser's generator step. Once a fixed seed is set, it restarts the
    // state from that seed instead, so a render repeats exactly.
    uint32_t seed();
    // The state becomes a function of the seed, now and at every later seed().
    void SetFixedSeed(uint32_t fixedSeed);

    // Spreads consecutive seeds apart before a generator's own congruential step.
    static uint32_t Spread(uint32_t x)
    {
        x ^= x >> 16;
        x *= 0x7feb352du;
        x ^= x >> 15;
        x *= 0x846ca68bu;
        x ^= x >> 16;
        return x;
    }

    uint32_t m_state = 0;

    static std::atomic<uint32_t> s_seed;

private:
    bool m_fixed = false;
    uint32_t m_fixedSeed = 0;
};

// Mersenne Twister MT19937 state; the program seeds it only.
class VRandMT
{
public:
    static constexpr int kStateWords = 624;

    // Seeds by the clock rule, then the standard MT19937 initialisation.
    void seed();

    int32_t Index() const { return m_index; }
    uint32_t Word(int i) const { return m_words[i]; }

    static std::atomic<uint32_t> s_seed;

private:
    int32_t m_index = 0;
    uint32_t m_words[kStateWords] = {};
};

