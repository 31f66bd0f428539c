// The kit at small, odd and very large host blocks: the per-slice records of
// the voices and the effect buffers are sized and cleared by slices, not by
// blocks, and none of that may change a single output bit. The digests below
// were taken from renders of the instrument as it was when every voice record
// was reserved a whole block and every effect slice cleared whole blocks, and
// taken again when a hit's slices came to count from its own first frame.

#include "PlayingFixture.h"

#include "AllocationCounter.h"

#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include "model/Engine.h"

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <sstream>

using brontel::test::PlayingFixture;
using brontel::test::TestHost;

namespace {

class BlockSizes : public PlayingFixture
{
protected:
    // Every drum on its own spacing; effects with tails on some engines,
    // modulated by the voices' own sources so that the chains read the
    // voices' per-slice records; a burst of repeats at the shortest interval.
    void SetUpKit(Kriel* kriel)
    {
        FixSeeds(kriel);
        kriel->GetStepSequencer().GetRandomiser().m_state = 12345u;
        for (unsigned e = 0; e < 8; ++e)
            SetSteps(kriel, e, 0, 1 + e % 4);
        struct Slot
        {
            int engine;
            unsigned slot;
            Effect::EEffectType type;
            ModulationSources::EModulationSources source;
        };
        const Slot slots[] = {
            {0, 0, Effect::e_delay, ModulationSources::e_fastEnv},
            {1, 0, Effect::e_phaser, ModulationSources::e_vlfo1},
            {1, 1, Effect::e_busCompressor, ModulationSources::e_actual},
            {2, 2, Effect::e_tinCanVerb, ModulationSources::e_ramp},
            {5, 0, Effect::e_filter, ModulationSources::e_sandH},
        };
        for (const Slot& s : slots) {
            Effect* effect = kriel->GetEngine(s.engine)->GetEffectChain().GetEffect(s.slot);
            ASSERT_NE(nullptr, effect);
            effect->SetEffectType(s.type, kriel->GetSongInfo(), false);
            effect->SetMix(0.5f, ModulationSources::e_actual);
            if (s.source != ModulationSources::e_actual)
                effect->SetMix(0.4f, s.source);
            effect->SetActive(true);
            effect->PushActiveStatus(true);
            effect->PushAllParameterValues();
        }
        Engine* burst = kriel->GetEngine(2);
        burst->SetTransformerCount(1.0f);
        burst->SetTransformerRate(0.0f);
    }

    // FNV-1a over the bits of every output.
    std::string Digest()
    {
        uint64_t hash = 1469598103934665603ull;
        for (int c = 0; c < TestHost::kNumberOfOutputs; ++c)
            for (float v : Host().Output(c)) {
                uint32_t bits = 0;
                std::memcpy(&bits, &v, sizeof bits);
                for (int b = 0; b < 4; ++b) {
                    hash ^= (bits >> (8 * b)) & 0xffu;
                    hash *= 1099511628211ull;
                }
            }
        std::ostringstream text;
        text << std::hex << std::setw(16) << std::setfill('0') << hash;
        return text.str();
    }
};

} // namespace

TEST_F(BlockSizes, TheKitRendersTheSameBitsAsBeforeAtEveryBlockSize)
{
    struct Case
    {
        int block;
        const char* digest;
    };
    const Case cases[] = {
        {128, "729340997d86a3c6"},
        {1000, "1802c88426048541"},
        {8192, "bfcb729dc9799c31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        Kriel* kriel = MakeStarted(c.block);
        ASSERT_NE(nullptr, kriel);
        SetUpKit(kriel);
        SetHostPlaying(true);
        // Three seconds, whole blocks; the first block takes the start.
        const int blocks = (3 * static_cast<int>(kRate) + c.block - 1) / c.block;
        Block(c.block);
        Host().Render(static_cast<int64_t>(blocks - 1) * c.block);
        if (brontel::test::AllocationCounter::IsAvailable()) {
            EXPECT_EQ(0, Host().AudioAllocations());
        }
        EXPECT_GT(Rms(0), 1e-3);
        EXPECT_TRUE(AllFinite(0));
        EXPECT_EQ(c.digest, Digest());
        for (auto& host : m_hosts)
            host->CloseAndUnload();
        m_hosts.clear();
    }
}
