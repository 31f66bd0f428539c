// The kit at small, odd and very large host blocks: the per-slice records of
// the voices and the effect buffers are sized and cleared by slices, not by
// blocks, and none of that may change a single output bit. The digests below
// were taken from renders of the instrument as it was when every voice record
// was reserved a whole block and every effect slice cleared whole blocks, and
// taken again when a hit's slices came to count from its own first frame,
// when a choked voice came to fade from the choking hit's frame and when a hit
// choked in the span it starts in came to be choked whatever its voice last
// played.

#include "PlayingFixture.h"

#include "AllocationCounter.h"
#include "RunLength.h"

#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include "model/Engine.h"

#include "VDSP/SimdPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

namespace BlockSizeTests_ {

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

    // Played hits that choke sounding voices: a drum that cuts itself and a
    // second drum in its choke group, in an order where each hit chokes what
    // sounds. The hits lie further apart than the largest block, so that a
    // choked voice is free again before the next hit takes one, and are few
    // enough that no voice ends by its envelope before it is choked: either
    // would give a later hit another voice, with other random draws, at
    // another block size.
    std::vector<TestHost::MidiEvent> ChokingHits(int frames) const
    {
        constexpr unsigned char kNote[2] = {36 + 2, 36 + 3};
        const int order[] = {0, 1, 0, 0, 1, 1, 0};
        std::vector<TestHost::MidiEvent> hits;
        for (int i = 0; i < static_cast<int>(std::size(order)); ++i) {
            const int frame = 700 + i * 8461 + (i * 37) % 101;
            if (frame < frames)
                hits.push_back(Midi(frame, 0x90, kNote[order[i]], 100));
        }
        return hits;
    }

    // The first two outputs of `frames` rendered in blocks of `block` frames.
    std::vector<float> RenderChokes(int block, int frames)
    {
        Kriel* kriel = MakeStarted(block);
        if (kriel == nullptr)
            return {};
        FixSeeds(kriel);
        kriel->GetEngine(2)->SetCutsSelf(true);
        kriel->GetEngine(3)->SetCutsSelf(false);
        for (unsigned e : {2u, 3u})
            kriel->GetEngine(e)->SetChokeGroup(2);
        const int blocks = (frames + block - 1) / block;
        Host().Render(static_cast<int64_t>(blocks) * block, ChokingHits(frames));
        std::vector<float> out(Host().Output(0).begin(), Host().Output(0).begin() + frames);
        out.insert(out.end(), Host().Output(1).begin(), Host().Output(1).begin() + frames);
        for (auto& host : m_hosts)
            host->CloseAndUnload();
        m_hosts.clear();
        return out;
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
        const char* digest;       // the SSE2 path
        const char* fusedDigest;  // AVX2 and AVX-512, whose filters fuse their multiply-adds
    };
    const Case cases[] = {
        {128, "f91742a8aaf747e3", "8210dce0c987ed9d"},
        {1000, "54da5c604e36515b", "bf9087fbf4e929df"},
        {8192, "7a053079f0b7dbd3", "2ad8f029f7ea86ea"},
    };
    // Every vector path the processor runs gives its own bits at every block
    // size and allocates nothing on the audio thread.
    const VDSP::SimdPath chosen = VDSP::ActiveSimdPath();
    std::vector<VDSP::SimdPath> paths;
    for (VDSP::SimdPath path : {VDSP::SimdPath::kSse2, VDSP::SimdPath::kAvx2, VDSP::SimdPath::kAvx512}) {
        if (VDSP::SimdPathSupported(path))
            paths.push_back(path);
        else
            std::cout << "[  SKIPPED ] the " << VDSP::SimdPathName(path) << " path: this processor lacks it\n";
    }
    for (size_t p = 0; p < paths.size(); ++p) {
        ASSERT_TRUE(VDSP::UseSimdPath(paths[p]));
        SCOPED_TRACE(VDSP::SimdPathName(paths[p]));
        for (size_t k = 0; k < std::size(cases); ++k) {
            // The short form renders each block size on one path, the paths
            // taken in turn: every path and every block size still renders.
            if (!brontel::test::kFullLengthRuns && k % paths.size() != p)
                continue;
            const Case& c = cases[k];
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
            EXPECT_EQ(paths[p] == VDSP::SimdPath::kSse2 ? c.digest : c.fusedDigest, Digest());
            for (auto& host : m_hosts)
                host->CloseAndUnload();
            m_hosts.clear();
        }
    }
    VDSP::UseSimdPath(chosen);
}

// A choked voice fades from the frame of the hit that chokes it, not from
// the start of the next host block.
TEST_F(BlockSizes, ChokedVoicesFadeFromTheChokingHitAtEveryBlockSize)
{
    const int frames = 59000;
    const std::vector<float> reference = RenderChokes(64, frames);
    ASSERT_EQ(static_cast<size_t>(2 * frames), reference.size());
    float peak = 0.0f;
    for (float v : reference)
        peak = std::max(peak, std::fabs(v));
    ASSERT_GT(peak, 0.01f);
    for (int block : {128, 1000, 8192}) {
        SCOPED_TRACE(block);
        const std::vector<float> out = RenderChokes(block, frames);
        ASSERT_EQ(reference.size(), out.size());
        double worst = 0.0;
        size_t at = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            const double error = std::fabs(double(out[i]) - reference[i]);
            if (!(error <= worst)) {
                worst = error;
                at = i;
            }
        }
        // -100 dB of the peak.
        EXPECT_LE(worst, 1e-5 * peak) << 20.0 * std::log10(worst / peak) << " dB at frame "
                                      << at % static_cast<size_t>(frames)
                                      << (at >= static_cast<size_t>(frames) ? " (right)" : " (left)");
    }
}

} // namespace BlockSizeTests_
