// The audio block under a scripted host: playing under the host's transport,
// tempo and position taken from the host, transport edges, sub-blocks at
// event frames, the locked synth, the master effects and the export bracket.

#include "PlayingFixture.h"

#include "AllocationCounter.h"

#include "core/MessagePort.h"

#include "editor/BindingMap.h"

#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include "model/StepPattern.h"
#include "model/VoiceManager.h"

#include <algorithm>

using brontel::test::PlayingFixture;
using brontel::test::TestHost;

namespace {

class AudioBlock : public PlayingFixture
{
};

} // namespace

TEST_F(AudioBlock, PlaysItsPatternsUnderTheHostTransportAndStopsWithIt)
{
    Kriel* kriel = MakeStarted();
    ASSERT_NE(nullptr, kriel);
    SetSteps(kriel, 0, 0, 4);
    SetHostPlaying(true);
    Block(static_cast<int>(kRate));
    EXPECT_GT(Rms(0), 1e-3);
    EXPECT_GT(Rms(1), 1e-3);
    EXPECT_TRUE(AllFinite(0));
    EXPECT_TRUE(AllFinite(1));
    EXPECT_TRUE(kriel->IsTransportRunning());
    if (brontel::test::AllocationCounter::IsAvailable()) {
        EXPECT_EQ(0, Host().AudioAllocations());
        EXPECT_EQ(0, Host().AudioFrees());
    }

    // Stopped, the kit rings out and then stays silent.
    SetHostPlaying(false);
    Block(static_cast<int>(kRate) * 2);
    EXPECT_FALSE(kriel->IsTransportRunning());
    EXPECT_EQ(0.0, Rms(0, static_cast<size_t>(kRate)));
}
