// The chain of three slots: processing order, chain mix, reordering, and the
// hand-over of slots built on the editor thread to a chain the audio thread
// runs, without allocating on the audio side.

#include "EffectTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace EffectChainTests_ {

namespace {

using fxtest::ModuleExists;
using fxtest::Stereo;
using fxtest::TestSong;

// Much shorter than the 512 frames the fixture's song starts with, so the two block lengths can be
// told apart.
constexpr unsigned kFrames = 48;

class EffectChainTest : public brontel::test::AudioThreadTest
{
protected:
    void SetUp() override
    {
        fxtest::StartLibraries();
        // The chain gets the song's data before a test gives its slots a type or runs a block.
        m_chain.UpdateSongInfo(m_song.Info());
        m_in.FillTestSignal();
    }

    // Sets a slot of the chain up as the main object does with a slot the editor built.
    void SwitchOn(Effect& slot, Effect::EEffectType type)
    {
        // The type is set first, so that the mix and level passed on below are those the slot
        // holds once it has that type.
        slot.SetEffectType(type, m_song.Info(), false);
        slot.SetActive(true);
        // The active state exists twice: SetActive changes the stored flag and PushActiveStatus
        // the pushed one. Both are set here so that they agree.
        slot.PushActiveStatus(true);
        slot.SetTargetMix(slot.GetMix(ModulationSources::e_actual));
        slot.SetPushedLevel(slot.GetLevel());
    }

    // Leaves the song's block length alone, so a test that runs a slot by hand sets the length
    // itself.
    void Run() { m_chain.Process(m_in.Out(), m_out.Out(), m_scratch.Out(), kFrames, m_song.Info()); }

    // Default presets are looked up in folders of the test's own.
    sandbox::HomeSandbox m_sandbox;
    // Members are built in this order and destroyed in reverse, so the sandbox is in place before
    // the chain and its slots exist and outlasts them.
    TestSong m_song{44100.0f, 512};
    EffectChain m_chain;
    Stereo m_in{kFrames}, m_out{kFrames}, m_scratch{kFrames};
};

TEST_F(EffectChainTest, ChainWithNothingToDoCopiesItsInput)
{
    // Active, but every slot empty: the block lengths are not touched either.
    Run();
    // Exact comparison of the buffers: a copy must not pass through any arithmetic that could
    // round.
    EXPECT_EQ(m_in.Left(), m_out.Left());
    EXPECT_EQ(m_in.Right(), m_out.Right());
    EXPECT_EQ(512, m_song.Info()->m_blockLength);

    // Mix 0 copies even with an active slot.
    SwitchOn(*m_chain.GetEffect(1), Effect::e_distortion);
    m_chain.SetMix(0.0f);
    // Mix 0 alone is enough to skip the slots, even though the chain and its slot 1 are both
    // active.
    EXPECT_FALSE(m_chain.NeedsToProcess());
    Run();
    EXPECT_EQ(m_in.Left(), m_out.Left());

    m_chain.SetMix(1.0f);
    m_chain.SetActive(false);
    // Each condition is broken on its own: here the mix is back at 1 and only the chain's own flag
    // is off.
    EXPECT_FALSE(m_chain.NeedsToProcess());
    m_chain.SetActive(true);
    EXPECT_TRUE(m_chain.NeedsToProcess());
    // Slot 1 is the only one with a type, so with it off nothing is left to run. Only the stored
    // flag is changed; the pushed status stays on.
    m_chain.GetEffect(1)->SetActive(false);
    EXPECT_FALSE(m_chain.NeedsToProcess()) << "a slot counts by its stored active flag";
}

TEST_F(EffectChainTest, HalfMixAveragesTheInputAndTheSlots)
{
    VObjectRef<Effect> alone(Effect::New(), true);
    SwitchOn(*alone, Effect::e_distortion);
    SwitchOn(*m_chain.GetEffect(1), Effect::e_distortion);
    // Both slots get the same stored and pushed parameter, so the lone one yields exactly the wet
    // signal the chain mixes in.
    for (Effect* slot : {alone.Get(), m_chain.GetEffect(1)}) {
        slot->SetParameter(0.8f, 1, ModulationSources::e_actual);
        slot->PushParameterValue(0.8f, 1);
    }
    m_chain.SetMix(0.5f);
    Stereo expected(kFrames);
    // The lone slot is processed directly, so the length of its block has to be entered in the
    // song first.
    m_song.SetBlock(static_cast<int>(kFrames));
    alone->Process(m_in.In(), expected.Out(), kFrames, false, m_song.Info());
    Run();
    EXPECT_EQ(static_cast<int>(kFrames), m_song.Info()->m_blockLength) << "the modules see the sub-block";
    EXPECT_EQ(static_cast<int>(kFrames), m_song.Info()->m_oversampledBlockLength);
    // At mix 0.5 an input sample of 0.2 and a slot output of 0.6 must come out as 0.4.
    for (int c = 0; c < 2; ++c)
        for (unsigned k = 0; k < kFrames; ++k)
            EXPECT_NEAR(0.5f * m_in.Channel(c)[k] + 0.5f * expected.Channel(c)[k], m_out.Channel(c)[k], 1e-6f);
}

TEST_F(EffectChainTest, SlotsRunInOrderThroughTheScratchBuffer)
{
    // A gain of 4, a hard-driven distortion and a gain of 1/4: clipping the
    // loud signal and then attenuating it sounds nothing like attenuating,
    // clipping the quiet signal and amplifying it, so the output shows that
    // the slots run first to last, each on the output of the one before.
    const Effect::EEffectType types[3] = {Effect::e_gain, Effect::e_distortion, Effect::e_gain};
    // The two gains multiply to 1, so a difference between the orders comes from the distortion.
    // With a plain clip at 1 in the middle, a sample of 0.5 would go 2, 1, 0.25 in this order, but
    // 0.125, 0.125, 0.5 in reverse.
    const float levels[3] = {4.0f, 1.0f, 0.25f};
    auto setUp = [&](Effect& slot, unsigned i) {
        SwitchOn(slot, types[i]);
        if (types[i] == Effect::e_gain) {
            slot.SetTargetMix(0.0f); // dry: only the level acts
        } else {
            slot.SetParameter(1.0f, 1, ModulationSources::e_actual);
            slot.PushParameterValue(1.0f, 1);
        }
        // Replaces the level pushed by SwitchOn, so this has to come after that call.
        slot.SetPushedLevel(levels[i]);
    };
    // Each direction has slots of its own: a slot carries its mix ramp from one block to the next,
    // so sharing them would let one run disturb the other.
    VObjectRef<Effect> forward[3], backward[3];
    for (unsigned i = 0; i < 3; ++i) {
        setUp(*m_chain.GetEffect(i), i);
        forward[i] = VObjectRef<Effect>(Effect::New(), true);
        backward[i] = VObjectRef<Effect>(Effect::New(), true);
        setUp(*forward[i], i);
        setUp(*backward[i], i);
    }
    // The same slots one after the other, in order and in reverse; the
    // first block ramps every mix to its target, the second is compared.
    Stereo inOrder(kFrames), reversed(kFrames), a(kFrames), b(kFrames);
    m_song.SetBlock(static_cast<int>(kFrames));
    for (int block = 0; block < 2; ++block) {
        forward[0]->Process(m_in.In(), a.Out(), kFrames, false, m_song.Info());
        forward[1]->Process(a.In(), b.Out(), kFrames, false, m_song.Info());
        forward[2]->Process(b.In(), inOrder.Out(), kFrames, false, m_song.Info());
        // The reversed run takes the same three settings from index 2 down to 0, passing its
        // signal through the same two buffers.
        backward[2]->Process(m_in.In(), a.Out(), kFrames, false, m_song.Info());
        backward[1]->Process(a.In(), b.Out(), kFrames, false, m_song.Info());
        backward[0]->Process(b.In(), reversed.Out(), kFrames, false, m_song.Info());
        // Only the second block runs under the allocation check; the first brings the chain's
        // slots to the same state as the ones run by hand.
        if (block == 0)
            Run();
        else
            EXPECT_NO_ALLOCATION(Run());
    }
    double apart = 0.0;
    for (int c = 0; c < 2; ++c)
        for (unsigned k = 0; k < kFrames; ++k) {
            EXPECT_NEAR(inOrder.Channel(c)[k], m_out.Channel(c)[k], 1e-6f) << c << " " << k;
            // Keeps the largest distance between the two orders over both channels. The match
            // above would prove little if the orders sounded alike.
            apart = std::max(apart, static_cast<double>(std::fabs(reversed.Channel(c)[k] - inOrder.Channel(c)[k])));
        }
    EXPECT_GT(apart, 0.1) << "the order must change the sound";
}

TEST_F(EffectChainTest, SlotsSwitchedOffAreLeftOutWithTheSameBits)
{
    // Every choice of slots switched off (one of them left empty): the
    // chain gives, bit for bit, what its switched-on slots give run in
    // turn by hand, and the input itself when none is on.
    const Effect::EEffectType types[3] = {Effect::e_gain, Effect::e_distortion, Effect::e_gain};
    const float levels[3] = {4.0f, 1.0f, 0.25f};
    m_song.SetBlock(static_cast<int>(kFrames));
    // Bit i of the mask switches slot i off: 5 is binary 101, which leaves only the distortion in
    // the middle, and 7 leaves nothing.
    for (unsigned off = 0; off < 8u; ++off) {
        SCOPED_TRACE("slots off (bits): " + std::to_string(off));
        // A new chain for each mask, so no ramp or other slot state is carried over from the
        // previous choice.
        EffectChain chain;
        chain.UpdateSongInfo(m_song.Info());
        VObjectRef<Effect> alone[3];
        for (unsigned i = 0; i < 3; ++i) {
            alone[i] = VObjectRef<Effect>(Effect::New(), true);
            for (Effect* slot : {chain.GetEffect(i), alone[i].Get()}) {
                SwitchOn(*slot, types[i]);
                // The gains are fully dry, so only their level acts, while the distortion runs at
                // 0.7 and makes the dry and wet blend part of the comparison.
                slot->SetTargetMix(types[i] == Effect::e_gain ? 0.0f : 0.7f);
                slot->SetPushedLevel(levels[i]);
                if ((off >> i & 1u) != 0u) {
                    // Both ways of being out of play are covered: the middle slot loses its type,
                    // the outer ones keep theirs but are pushed inactive.
                    if (i == 1)
                        slot->SetEffectType(Effect::e_noEffect, m_song.Info(), false);
                    else
                        slot->PushActiveStatus(false);
                }
            }
        }
        Stereo expected(kFrames), a(kFrames), b(kFrames);
        for (int block = 0; block < 2; ++block) {
            // Starts at the input and follows the latest output. With all three slots off it never
            // moves, so the expected result is the input itself.
            Stereo* from = &m_in;
            Stereo* buffers[2] = {&a, &b};
            int n = 0;
            for (unsigned i = 0; i < 3; ++i) {
                if ((off >> i & 1u) != 0u)
                    continue;
                // The two buffers take turns, so a slot does not write over what it is reading:
                // with all slots on, the signal goes input, a, b, a. The count goes up only for
                // slots that run.
                Stereo* to = buffers[n++ % 2];
                alone[i]->Process(from->In(), to->Out(), kFrames, false, m_song.Info());
                from = to;
            }
            for (int c = 0; c < 2; ++c) {
                expected.Channel(c) = from->Channel(c);
                // Cleared before each run, so samples left by an earlier block cannot pass for
                // output if the chain writes nothing.
                std::fill(m_out.Channel(c).begin(), m_out.Channel(c).end(), 0.0f);
            }
            chain.Process(m_in.Out(), m_out.Out(), m_scratch.Out(), kFrames, m_song.Info());
        }
        for (int c = 0; c < 2; ++c)
            for (unsigned k = 0; k < kFrames; ++k)
                ASSERT_EQ(expected.Channel(c)[k], m_out.Channel(c)[k]) << c << " " << k;
    }
}

TEST_F(EffectChainTest, LayoutsOfEveryMove)
{
    struct Case
    {
        int a, b;
        int layout[3];
    };
    // Entry i of a layout is the old index of the slot that ends up at position i. Moving 0 to 2
    // gives {1, 2, 0}: the others close up and slot 0 goes last. A move onto itself or with an
    // index outside 0..2 gives the unchanged order {0, 1, 2}.
    const Case cases[] = {{0, 1, {1, 0, 2}}, {0, 2, {1, 2, 0}}, {1, 0, {1, 0, 2}}, {1, 2, {0, 2, 1}},
                          {2, 0, {2, 0, 1}}, {2, 1, {0, 2, 1}}, {0, 0, {0, 1, 2}}, {2, 2, {0, 1, 2}},
                          {-1, 1, {0, 1, 2}}, {0, 3, {0, 1, 2}}};
    for (const Case& c : cases) {
        // Filled with 9, which is no slot index, so an entry the function fails to write shows up.
        int layout[3] = {9, 9, 9};
        EffectChain::GetLayoutWhenEffectIsMoved(c.a, c.b, layout);
        EXPECT_EQ(c.layout[0], layout[0]) << c.a << " to " << c.b;
        EXPECT_EQ(c.layout[1], layout[1]) << c.a << " to " << c.b;
        EXPECT_EQ(c.layout[2], layout[2]) << c.a << " to " << c.b;
    }

    Effect* old[3] = {m_chain.GetEffect(0), m_chain.GetEffect(1), m_chain.GetEffect(2)};
    int layout[3];
    EffectChain::GetLayoutWhenEffectIsMoved(2, 0, layout);
    // The move puts the existing slot objects in a new order. The pointers noted before must turn
    // up at their new places, and nothing may be allocated.
    EXPECT_NO_ALLOCATION(m_chain.MoveEffect(2, 0, layout));
    EXPECT_EQ(old[2], m_chain.GetEffect(0));
    EXPECT_EQ(old[0], m_chain.GetEffect(1));
    EXPECT_EQ(old[1], m_chain.GetEffect(2));
    EXPECT_EQ(1, m_chain.GetIndexOfEffect(old[0]));

    // The layout still holds the previous move, {2, 0, 1}; since source and destination are equal
    // it must not be applied a second time.
    m_chain.MoveEffect(1, 1, layout);
    EXPECT_EQ(old[0], m_chain.GetEffect(1)) << "onto itself: nothing";
    // Names slot 0 twice and slot 2 not at all, so applying it would drop one slot and have
    // another in two places.
    const int broken[3] = {0, 0, 1};
    m_chain.MoveEffect(0, 2, broken);
    EXPECT_EQ(old[2], m_chain.GetEffect(0)) << "a layout that would lose a slot is refused";
    EXPECT_EQ(old[1], m_chain.GetEffect(2));
}

TEST_F(EffectChainTest, SetEffectPutsAReadyMadeSlotInPlace)
{
    VObjectRef<Effect> made(Effect::New(), true);
    VObjectRef<Effect> previous;
    // Index 3 is past the last slot. The call is refused: no slot is handed back and the new one
    // does not enter the chain.
    m_chain.SetEffect(made.Get(), 3, previous);
    EXPECT_EQ(nullptr, previous.Get());
    // A null slot is refused as well, so a valid position is not left without an object.
    m_chain.SetEffect(nullptr, 0, previous);
    EXPECT_EQ(nullptr, previous.Get());
    EXPECT_EQ(-1, m_chain.GetIndexOfEffect(made.Get()));

    Effect* old = m_chain.GetEffect(1);
    m_chain.SetEffect(made.Get(), 1, previous);
    // The slot that was displaced comes back through the third argument, which leaves it to the
    // caller when the object is released.
    EXPECT_EQ(old, previous.Get());
    EXPECT_EQ(made.Get(), m_chain.GetEffect(1));
    EXPECT_EQ(nullptr, m_chain.GetEffect(3));
}

// A new type chosen in the editor: built there, handed over and installed
// by the audio thread, which neither allocates nor frees.
TEST_F(EffectChainTest, NewTypeIsBuiltByTheEditorAndInstalledWithoutAllocating)
{
    // The chain is kept between rounds, so from the second type on the slot being replaced is the
    // one installed in the round before.
    for (uint32_t type : {Effect::e_delay, Effect::e_tinCanVerb, Effect::e_phaser, Effect::e_filter303}) {
        SCOPED_TRACE(type);
        // Editor thread.
        VObjectRef<Effect> built(Effect::New(), true);
        built->UpdateSongInfo(m_song.Info());
        built->SetEffectType(static_cast<Effect::EEffectType>(type), m_song.Info(), true);
        VObjectRef<Effect> replaced;

        // Audio thread: install as the main object does, then run blocks.
        EXPECT_NO_ALLOCATION({
            m_chain.SetEffect(built.Get(), 1, replaced);
            Effect& slot = *m_chain.GetEffect(1);
            slot.SetActive(true);
            slot.PushActiveStatus(true);
            slot.SetTargetMix(slot.GetMix(ModulationSources::e_actual));
            slot.SetPushedLevel(slot.GetLevel());
            for (int block = 0; block < 4; ++block)
                Run();
        });
        EXPECT_TRUE(m_out.AllFinite());
        EXPECT_EQ(built.Get(), m_chain.GetEffect(1));
        // The replaced slot comes back to the editor, which frees it.
        ASSERT_NE(nullptr, replaced.Get());
        // Its reference lives outside the checked block, so the old slot is not released in the
        // part that stands for the audio thread.
        EXPECT_NE(built.Get(), replaced.Get());
    }
}

TEST_F(EffectChainTest, CopyWithoutTheFlagAsksTheEditorForEachSlot)
{
    EffectChain source;
    source.UpdateSongInfo(m_song.Info());
    SwitchOn(*source.GetEffect(0), Effect::e_gain);
    SwitchOn(*source.GetEffect(2), Effect::e_chorus);
    source.GetEffect(2)->SetParameter(0.6f, 1, ModulationSources::e_actual);
    source.SetMix(0.7f);
    source.SetActive(false);
    source.SetPresetName("$U$/Wide");

    // No delegate: only mix, active flag and name.
    m_chain.CopyFrom(source, false);
    // These three are plain values that the chain can take over at once; the slots need new
    // objects, so without a delegate to build them they stay empty.
    EXPECT_EQ(0.7f, m_chain.GetMix());
    EXPECT_FALSE(m_chain.IsActive());
    EXPECT_STREQ("$U$/Wide", m_chain.GetPresetName().GetString());
    EXPECT_EQ(Effect::e_noEffect, m_chain.GetEffect(0)->GetEffectType());

    fxtest::AllocationRecorder recorder;
    m_chain.SetAllocationDelegate(&recorder);
    // The recorded requests must carry these numbers, which tell the receiver which chain is
    // asking.
    m_chain.SetIdentity(4, -10, -10);
    EXPECT_NO_ALLOCATION(m_chain.CopyFrom(source, false));
    // One request for each slot, including slot 1, which is empty in the source: its emptiness has
    // to be copied too.
    ASSERT_EQ(3, recorder.Count());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i, recorder.At(i).slot);
        // A request names both ends: the slot of this chain that is to be replaced and the source
        // slot to copy from.
        EXPECT_EQ(m_chain.GetEffect(static_cast<unsigned>(i)), recorder.At(i).target);
        EXPECT_EQ(source.GetEffect(static_cast<unsigned>(i)), recorder.At(i).source.Get());
        EXPECT_EQ(source.GetEffect(static_cast<unsigned>(i))->GetEffectType(), recorder.At(i).type);
        EXPECT_EQ(4, recorder.At(i).identity[0]);
        EXPECT_EQ(-10, recorder.At(i).identity[1]);
    }
    EXPECT_EQ(Effect::e_noEffect, m_chain.GetEffect(2)->GetEffectType()) << "unchanged until the copies arrive";

    // The editor builds the copies; the audio thread installs them.
    VObjectRef<Effect> built[3];
    for (int i = 0; i < 3; ++i) {
        Effect* copy = recorder.Build(i, m_song.Info());
        built[i].Exchange(copy);
        // The array holds its own reference after the exchange, so the one returned by Build is
        // given back.
        copy->Release();
    }
    // Declared outside the checked statement, so the displaced slots stay alive until the test
    // ends and none is freed during the installation.
    VObjectRef<Effect> replaced[3];
    EXPECT_NO_ALLOCATION(for (int i = 0; i < 3; ++i) {
        m_chain.SetEffect(built[i].Get(), static_cast<unsigned>(recorder.At(i).slot), replaced[i]);
        // Done after the slot is in place: its stored parameters are passed on as the pushed
        // values.
        m_chain.GetEffect(static_cast<unsigned>(i))->PushAllParameterValues();
    });
    recorder.Clear();
    EXPECT_EQ(Effect::e_chorus, m_chain.GetEffect(2)->GetEffectType());
    // The source's own setting of 0.6 has to arrive, which a slot given only the type would not
    // show.
    EXPECT_EQ(0.6f, m_chain.GetEffect(2)->GetParameter(1, ModulationSources::e_actual));
    EXPECT_EQ(Effect::e_gain, m_chain.GetEffect(0)->GetEffectType());
}

TEST_F(EffectChainTest, ImmediateCopySwapAndReset)
{
    EffectChain source;
    source.UpdateSongInfo(m_song.Info());
    SwitchOn(*source.GetEffect(1), Effect::e_ringMod);
    source.GetEffect(1)->SetParameter(0.3f, 2, ModulationSources::e_c4);
    source.SetMix(0.4f);

    m_chain.CopyFrom(source, true);
    EXPECT_EQ(Effect::e_ringMod, m_chain.GetEffect(1)->GetEffectType());
    EXPECT_NE(source.GetEffect(1), m_chain.GetEffect(1)) << "slots are copied, not shared";
    // The source stored a value under e_c4. Controls count from 0, so that is control 3, and
    // control 0 has no use in any slot.
    EXPECT_TRUE(m_chain.IsSourceControlUsed(3));
    EXPECT_FALSE(m_chain.IsSourceControlUsed(0));
    EXPECT_EQ(0.4f, m_chain.GetMix());

    EffectChain other;
    other.UpdateSongInfo(m_song.Info());
    SwitchOn(*other.GetEffect(0), Effect::e_flanger);
    other.SetPresetName("Other");
    Effect* ownSlot = m_chain.GetEffect(1);
    // The slots exchange their contents while the objects stay where they are, which is why no
    // allocation is needed.
    EXPECT_NO_ALLOCATION(m_chain.SwapWith(other, false));
    EXPECT_EQ(Effect::e_flanger, m_chain.GetEffect(0)->GetEffectType());
    EXPECT_EQ(Effect::e_ringMod, other.GetEffect(1)->GetEffectType());
    EXPECT_EQ(ownSlot, m_chain.GetEffect(1)) << "slot objects stay with their chains";
    EXPECT_STREQ("Other", m_chain.GetPresetName().GetString());
    // The other chain never had its mix set, so this is its initial 1 arriving, while 0.4 goes the
    // opposite way.
    EXPECT_EQ(1.0f, m_chain.GetMix());
    EXPECT_EQ(0.4f, other.GetMix());

    // Mix and flag are moved off their defaults first, so that the reset has something to undo.
    m_chain.SetMix(0.2f);
    m_chain.SetActive(false);
    m_chain.ResetState(false);
    EXPECT_EQ(1.0f, m_chain.GetMix());
    EXPECT_TRUE(m_chain.IsActive());
    EXPECT_STREQ("Default", m_chain.GetPresetName().GetString());
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(Effect::e_noEffect, m_chain.GetEffect(i)->GetEffectType());
        // A slot's own mix goes back to 0.5, unlike the chain's mix, which goes back to 1.
        EXPECT_EQ(0.5f, m_chain.GetEffect(i)->GetMix(ModulationSources::e_actual));
    }

    // A move takes the types over (with their defaults) and empties the source.
    other.GetEffect(1)->SetParameter(0.9f, 0, ModulationSources::e_actual);
    // After the swap above, the ring modulator sits in slot 1 of the other chain, and that is the
    // slot this call empties.
    m_chain.MoveFrom(other, true);
    EXPECT_EQ(Effect::e_ringMod, m_chain.GetEffect(1)->GetEffectType());
    EXPECT_EQ(Effect::e_noEffect, other.GetEffect(1)->GetEffectType());
    // The 0.9 set just before the move must not arrive: the slot takes over the type but starts
    // from its default parameters.
    EXPECT_NE(0.9f, m_chain.GetEffect(1)->GetParameter(0, ModulationSources::e_actual));
}

} // namespace

} // namespace EffectChainTests_
