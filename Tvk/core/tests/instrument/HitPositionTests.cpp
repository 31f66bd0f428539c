// A drum hit sounds the same wherever the host's blocks fall: at the start
// of a block, in its middle, in its last frames, or just before a controller
// cuts the block into two sub-blocks. Each hit is played by the same voice
// from the same random seed (as `kitrender --seed` hands it over), so its
// samples are compared with those of the hit at frame 0, shifted; the
// difference is measured against the hit's peak.

#include "PlayingFixture.h"
#include "RunLength.h"

#include "model/Voice.h"
#include "model/VoiceManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace HitPositionTests_ {

using brontel::test::PlayingFixture;
using brontel::test::TestHost;

namespace {

constexpr uint32_t kHitSeed = 1;
constexpr unsigned char kFirstDrumNote = 36;
// A controller nothing is bound to: it only cuts the block.
constexpr unsigned char kSplittingController = 3;
// What is compared of each hit: its attack and the slices of several blocks.
constexpr int kHitFrames = 4096;
// The hit of the same drum played before each.
constexpr int kPrimerFrames = 1024;

struct Hit
{
    int frame = 0;
    // A controller at this frame cuts the block (-1: none).
    int split = -1;
};

class HitPosition : public PlayingFixture
{
protected:
    // Every voice silent and free, so that voice 0 plays the next hit.
    void Silence(Kriel* kriel, int block)
    {
        VoiceManager* voices = kriel->GetTheVoiceManager();
        voices->KillAllVoices();
        for (int i = 0; i < 100 && voices->GetVoice(0)->GetState() != Voice::e_idle; ++i)
            Block(block);
    }

    // One hit of a drum at the frame of the first block, on the seed; the
    // output from the hit's frame on. A hit of the same drum at frame 0 goes
    // before it, so that what the voice keeps from one hit to the next (the
    // gains it glides from) is the same before every hit.
    std::vector<float> PlayHit(Kriel* kriel, int block, unsigned engine, const Hit& hit)
    {
        Play(kriel, block, engine, Hit{}, kPrimerFrames);
        return Play(kriel, block, engine, hit, kHitFrames);
    }

    std::vector<float> Play(Kriel* kriel, int block, unsigned engine, const Hit& hit, int length)
    {
        Silence(kriel, block);
        Voice* first = kriel->GetTheVoiceManager()->GetVoice(0);
        EXPECT_EQ(Voice::e_idle, first->GetState());
        Host().Dispatch(effVendorSpecific, VstFourCharCode('O', 'V', 'D', 'L'), VstFourCharCode('S', 'e', 'e', 'd'),
                        reinterpret_cast<void*>(static_cast<uintptr_t>(kHitSeed)));
        std::vector<TestHost::MidiEvent> events;
        if (hit.split >= 0 && hit.split < hit.frame)
            events.push_back(Midi(hit.split, 0xB0, kSplittingController, 64));
        events.push_back(Midi(hit.frame, 0x90, static_cast<unsigned char>(kFirstDrumNote + engine), 100));
        if (hit.split > hit.frame)
            events.push_back(Midi(hit.split, 0xB0, kSplittingController, 64));
        // The hit is cut off at the same time after its start every time: the
        // voice's state at that moment is what the next hit glides from.
        Block(hit.frame + length, events);
        std::vector<float> out;
        out.reserve(2 * static_cast<size_t>(length));
        for (int c = 0; c < 2; ++c) {
            const std::vector<float>& channel = Host().Output(c);
            out.insert(out.end(), channel.begin() + hit.frame, channel.begin() + hit.frame + length);
        }
        return out;
    }

    static float Peak(const std::vector<float>& out)
    {
        float peak = 0.0f;
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
        return peak;
    }

    // The largest difference relative to the reference's peak, in dB
    // (-infinity when the samples are equal).
    static double DifferenceDb(const std::vector<float>& reference, const std::vector<float>& out)
    {
        double worst = 0.0;
        for (size_t i = 0; i < reference.size(); ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(out[i]) - reference[i]));
        return 20.0 * std::log10(worst / Peak(reference));
    }

    // Frame 1, the middle, the last 33 frames, and the last frames before a
    // controller three quarters into the block. The short form gives each
    // drum every fourth of the last 33 frames, the drums taken in turn:
    // each of those frames is still played, by two drums.
    static std::vector<Hit> HitsOf(int block, unsigned engine)
    {
        std::vector<Hit> hits;
        auto add = [&hits](int frame, int split) {
            for (const Hit& h : hits)
                if (h.frame == frame && h.split == split)
                    return;
            if (frame > 0)
                hits.push_back({frame, split});
        };
        add(1, -1);
        add(block / 2, -1);
        for (int f = std::max(block - 33, 1); f < block; ++f)
            if (brontel::test::kFullLengthRuns || (block - f) % 4 == static_cast<int>(engine % 4))
                add(f, -1);
        const int split = block - block / 4;
        for (int back : {1, 2, 17, 31})
            add(split - back, split);
        return hits;
    }
};

} // namespace

// Each block length on its own: the hits at frame 1, in the middle, in the
// last 33 frames and before a controller, against the hit at frame 0.
class HitPositionInBlock : public HitPosition, public ::testing::WithParamInterface<int>
{
};

TEST_P(HitPositionInBlock, EveryFactoryDrumSoundsTheSameWhereverTheBlocksFall)
{
    const int block = GetParam();
    const char* const kinds[] = {"frame 1", "middle", "last 33 frames", "before a controller"};
    Kriel* kriel = MakeStarted(block);
    ASSERT_NE(nullptr, kriel);
    double worstOfKind[4] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (unsigned engine = 0; engine < 8; ++engine) {
        const std::vector<float> reference = PlayHit(kriel, block, engine, Hit{});
        ASSERT_GT(Peak(reference), 1e-3f) << "drum " << engine << " sounds";
        EXPECT_EQ(reference, PlayHit(kriel, block, engine, Hit{})) << "drum " << engine << " repeats on the seed";
        double worst = -HUGE_VAL;
        Hit worstHit;
        for (const Hit& hit : HitsOf(block, engine)) {
            const double db = DifferenceDb(reference, PlayHit(kriel, block, engine, hit));
            const int kind = hit.split >= 0 ? 3 : hit.frame == 1 ? 0 : hit.frame == block / 2 ? 1 : 2;
            worstOfKind[kind] = std::max(worstOfKind[kind], db);
            if (db > worst) {
                worst = db;
                worstHit = hit;
            }
        }
        // Equal samples: the difference is minus infinity.
        EXPECT_TRUE(std::isinf(worst) && worst < 0.0)
            << "drum " << engine << ": " << worst << " dB of the peak at frame " << worstHit.frame
            << (worstHit.split >= 0 ? " before a controller at " + std::to_string(worstHit.split) : std::string());
    }
    if (HasFailure() || std::getenv("BRONTEL_HIT_TABLE") != nullptr) {
        std::cout << "block " << block << ", worst difference from the hit at frame 0:\n";
        for (int k = 0; k < 4; ++k)
            std::cout << "  " << kinds[k] << ": " << worstOfKind[k] << " dB\n";
    }
}

INSTANTIATE_TEST_SUITE_P(BlockLengths, HitPositionInBlock, ::testing::Values(32, 100, 128, 256, 512, 4096));

} // namespace HitPositionTests_
